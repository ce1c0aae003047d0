#pragma once

// GX_Group: an entity standing for a set of others, drawn, picked, moved, coloured and saved
// as one; groups nest. A member read from a file (or a copy the group made) belongs to the
// group and sits in the group's own list; a member added by the editing operations stays in
// its drawing's list and is only named here. The group deletes exactly the members it owns.

#include <string>
#include <vector>

#include "kernel/core/gx_drawable.h"

class GX_Hatch;
class GX_Layer;
class Zy_Void_List;

class ZYKERN_API GX_Group : public GX_Drawable {
 public:
  enum Code : int32_t {
    prop_base_point = gx_prop::prop_insertion,
    prop_back_colour = -219,
    prop_follow_colour = -221,
  };
  // Longer names are cut at a character boundary.
  static constexpr size_t kMaxName = 255;

  GX_Group() = default;
  ~GX_Group() override;

  GX_ID object_id() const override { return gx_id::id_group; }
  GX_Type object_type() const override { return gx_id::type_reference; }
  // Attribute records, 'v', extension block, colour, follow byte, base point, member count,
  // then every member's own record.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Files the group; the next `count` objects of the stream become its members. A group
  // announcing no members is complete at once; a negative count is corrupt data.
  GX_Result process(GX_File_IO& io) override;
  // A null target gets a new group of member copies. An existing target must be a group;
  // members are copied pairwise over the shorter list, and false tells unequal counts.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  // Rectangle width and height; the pattern scale, pattern name and user pattern are those
  // of the first hatch member (find_hatch).
  double get_real(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  const char* get_string(int n, int sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  // While a preview is drawn, a group of more than kRubberMembers members shows only its
  // rectangle (NOT-XOR), so dragging a huge group stays quick.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  static constexpr int32_t kRubberMembers = 10000;
  void translate(const Zy_Tran& t, int16_t mode) override;

  void build_draw_not_build_entities();
  // Members in order.
  const std::vector<GX_Object*>& members() const { return members_; }
  // Adds a member; `owned` hands it to the group (it must be in no list).
  void add_member(GX_Object* member, bool owned);
  // Takes a member out; an owned one goes back to the caller, in no list. False when it is
  // not a member.
  bool release_member(GX_Object* member);
  // True when the group deletes this member.
  bool owns(const GX_Object* member) const { return member && owned_.contains(member); }
  // Replaces member i by `object` (owned by the group); the old one is deleted if owned.
  bool replace_member(size_t i, GX_Object* object);
  GX_Drawable* picked() const { return picked_; }
  // The first hatch among the members, also added to `out`. A nested group is searched in
  // place of the rest of the list that holds it.
  GX_Hatch* find_hatch() const;
  static GX_Hatch* find_hatch(Zy_Void_List& members, Zy_Void_List& out);
  // The group itself for any layer (nothing for none): a group answers for every layer.
  void get_objlist_by_layer(Zy_Void_List& out, GX_Layer* layer);
  int32_t pending() const { return pending_; }
  const Zy_Pt& base_pt() const { return base_; }
  void base_pt(const Zy_Pt& p) { set_point(prop_base_point, p, 0); }
  const std::string& name() const { return name_; }
  void name(const char* text);
  int32_t back_color() const { return back_color_; }
  void back_color(int32_t c) { back_color_ = c; }
  bool follow_color() const { return follow_; }

 private:
  std::vector<GX_Object*> members_;
  GX_Object_List owned_;
  Zy_Pt base_;
  std::string name_;
  int32_t back_color_ = -1;
  bool follow_ = false;
  int32_t member_count_ = 0;
  GX_Drawable* picked_ = nullptr;
  int32_t pending_ = 0;
};

// Fills the on-screen box of `r` (drawing units, through `view`) on the quick DC's window with
// `colour`: the back a selected group or reference with a back colour is shown on.
void gx_fill_selected_back(Zy_Qdc& qdc, const Zy_Rect& r, const Zy_Tran& view, int32_t colour);
