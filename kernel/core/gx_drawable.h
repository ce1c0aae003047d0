#pragma once

// GX_Drawable: the base of every displayable object (entities, texts, inserts, groups, images,
// named views, extension objects). Ownership: it owns its display node, its fill, its
// extension bytes, its property list, its URL (through GX_General) and its user value; it
// borrows its drawing, owner entity, layer and line type. Entities are copied with copy_to.
// Millions of entities may be open at once: the object itself holds only what nearly every
// entity uses; the rarer fields live in a side block made on first write. The non-const
// reference accessors of those fields make the block, so read-only code uses const access.

#include <atomic>
#include <cstdint>
#include <memory>

#include "kernel/core/gx_general.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/gx_variant.h"
#include "kernel/core/gx_xdata.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class GX_Draw_Node;
class GX_Drawable;
class GX_Drawing;
class GX_Fill;
class GX_Mouse_Tool;
class GX_Operation;
class Zy_Pt_List;
class Zy_Pt_Set;
class Zy_Qdc;

// The fields few entities set, allocated the first time something is stored in them, so a
// plain entity carries nothing for all of them (they hang off its display attributes' rare
// block). Reads without one see the defaults.
struct GX_Drawable_Side {
  GX_Drawable_Side();
  ~GX_Drawable_Side();
  GX_String string;
  double real_val = 0.0;
  GX_Xdata xdata;
  GX_Prop_List prop_list;
  GX_Variant user_data;
  Zy_Tran block_tran;
  bool tran_used = false;
  std::unique_ptr<GX_Fill> fill;
  Zy_Uvec normal{0.0, 0.0, 1.0};
  Zy_Pt origin;
  Zy_Uvec u_axis{1.0, 0.0, 0.0};
  Zy_Uvec v_axis{0.0, 1.0, 0.0};
  Zy_Void_List mark_list;
  GX_Drawable* owner = nullptr;  // borrowed
  int32_t draw_precision = 0;
  uint32_t user_id = 0;
  int32_t scr_size[2] = {0, 0};
};

// An entity's box on screen as the last frame drew it, in pixels; (-1, -1, -1, -1) when it
// was not drawn. Kept in 16 bits a side: values beyond them are held at the nearest bound,
// far off any window.
struct ZYKERN_API GX_Screen_Box {
  GX_Screen_Box() = default;
  explicit GX_Screen_Box(const RECT& r);
  operator RECT() const { return RECT{left, top, right, bottom}; }
  int16_t left = -1;
  int16_t top = -1;
  int16_t right = -1;
  int16_t bottom = -1;
};

class ZYKERN_API GX_Drawable : public GX_Object {
 public:
  // Bits of the save flag: which optional fields the extension block carries.
  enum Save_Bits : uint32_t {
    bit_system_id = 0x01,
    bit_user_id = 0x02,
    bit_string = 0x04,
    bit_real_val = 0x08,
    bit_xdata = 0x10,
  };
  static constexpr int16_t kSelected = 2;

  ~GX_Drawable() override;
  GX_Drawable(const GX_Drawable&) = delete;
  GX_Drawable& operator=(const GX_Drawable&) = delete;

  // Copies the drawable part into an existing target (false for null): owner, rectangle,
  // display attributes, save flag, user id, string, number, extension bytes, fill and
  // property list. Entity classes make the copy and then call this.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;

  // The fourteen display and interaction operations, in their fixed order.
  virtual bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                    int& index, GX_Mouse_Tool* tool);
  virtual void build_draw();
  virtual void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view);
  virtual void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view);
  // Mode 1 also maps the display node's points; the bounding rectangle always follows t.
  virtual void translate(const Zy_Tran& t, int16_t mode);
  virtual void rebuild(GX_Drawing* drawing, GX_Operation* operation);
  virtual bool rect_select(Zy_Rect& rect, int mode);
  // True for geometry (type 6) with flag 0; geometry classes append their display points
  // before calling this.
  virtual bool get_pt_list(Zy_Pt_List& out, int flag);
  virtual int drag(const Zy_Pt& from, const Zy_Pt& to, GX_Mouse_Tool* tool);
  virtual int drag_rubber(const Zy_Pt& from, const Zy_Pt& to, GX_Mouse_Tool* tool);
  virtual int lost_focus(GX_Mouse_Tool* tool);
  virtual bool is_closed();
  // Replaces any fill by a new one of that colour and alpha.
  virtual bool create_fill(int32_t color, int16_t alpha);
  virtual bool kill_fill();
  // The points a frame reads to draw the entity where they lie apart from it, so that a
  // frame can ask for them ahead of their turn; null when it has none such.
  virtual const Zy_Pt* display_points(int& bytes) const {
    bytes = 0;
    return nullptr;
  }

  GX_Drawing* drawing() const { return drawing_; }
  void drawing(GX_Drawing* d) { drawing_ = d; }
  GX_General& general() { return general_; }
  const GX_General& general() const { return general_; }
  // Only the five bits the extension block knows are kept.
  uint32_t save_flag() const { return save_flag_; }
  void save_flag(uint32_t f) { save_flag_ = uint8_t(f & 0x1F); }
  uint32_t system_id() const { return system_id_; }
  void system_id(uint32_t id) { system_id_ = id; }
  uint32_t user_id() const { return side_ptr() ? side_ptr()->user_id : 0; }
  void user_id(uint32_t id) {
    if (side_ptr() || id != 0) side().user_id = id;
  }
  GX_String& string() { return side().string; }
  const GX_String& string() const { return side_or_default().string; }
  double real_val() const { return side_ptr() ? side_ptr()->real_val : 0.0; }
  void real_val(double v) {
    if (side_ptr() || v != 0.0) side().real_val = v;
  }
  GX_Xdata& xdata() { return side().xdata; }
  const GX_Xdata& xdata() const { return side_or_default().xdata; }
  int16_t sel_flag() const { return sel_flag_; }
  void sel_flag(int16_t f) { sel_flag_ = f; }
  bool is_selected() const { return sel_flag_ == kSelected; }
  GX_Drawable* owner() const { return side_ptr() ? side_ptr()->owner : nullptr; }
  void owner(GX_Drawable* d) {
    if (side_ptr() || d) side().owner = d;
  }
  GX_Draw_Node* draw_node() const { return draw_node_.get(); }
  // Replaces the display node (ownership taken; null removes it).
  void draw_node(std::unique_ptr<GX_Draw_Node> node);
  int32_t draw_precision() const { return side_ptr() ? side_ptr()->draw_precision : 0; }
  void draw_precision(int32_t p) {
    if (side_ptr() || p != 0) side().draw_precision = p;
  }
  // draw_precision when above 0, else the default of the entity's kind.
  int32_t get_draw_precision() const;
  // By object id from the active settings: arc long[14], B-spline long[18], ellipse long[16],
  // elliptic arc long[17], polyline long[19], any other kind long[15].
  int32_t get_def_draw_precision() const;
  // Writable access tells the list's watch (the area index) that the rectangle may change;
  // code that only reads uses the const form.
  Zy_Rect& rect() {
    if (GX_Object_List* l = owner_list()) l->touched(this);
    return rect_;
  }
  const Zy_Rect& rect() const { return rect_; }
  GX_Prop_List& prop_list() { return side().prop_list; }
  const GX_Prop_List& prop_list() const { return side_or_default().prop_list; }
  // The fixed size on screen (0, 0: none); written through the property protocol.
  const int32_t* scr_size() const { return side_or_default().scr_size; }
  GX_Variant* get_user_data() { return &side().user_data; }
  void set_user_data(const GX_Variant& v) {
    if (side_ptr() || v.kind() != GX_Variant_Kind::empty) side().user_data = v;
  }
  const Zy_Tran& block_tran() const { return side_or_default().block_tran; }
  void block_tran(const Zy_Tran& t) { side().block_tran = t; }
  bool tran_used() const { return side_ptr() && side_ptr()->tran_used; }
  void tran_used(bool v) {
    if (side_ptr() || v) side().tran_used = v;
  }
  // Objects related to this one (for an insert, the vertex lists that carry it); borrowed.
  // Few entities have any: code that only walks it uses the const form.
  Zy_Void_List& mark_list() { return side().mark_list; }
  const Zy_Void_List& mark_list() const { return side_or_default().mark_list; }
  GX_Fill* fill() const { return side_ptr() ? side_ptr()->fill.get() : nullptr; }
  const Zy_Uvec& normal() const { return side_or_default().normal; }
  void normal(const Zy_Uvec& v) { side().normal = v; }
  const Zy_Pt& origin() const { return side_or_default().origin; }
  void origin(const Zy_Pt& p) { side().origin = p; }
  const Zy_Uvec& uAxis() const { return side_or_default().u_axis; }
  void uAxis(const Zy_Uvec& v) { side().u_axis = v; }
  const Zy_Uvec& vAxis() const { return side_or_default().v_axis; }
  void vAxis(const Zy_Uvec& v) { side().v_axis = v; }
  const GX_Screen_Box& screen_rect() const { return screen_rect_; }
  // Bands of one frame paint an entity on several threads, each storing the same box.
  void screen_rect(const RECT& r) {
    const GX_Screen_Box b(r);
    std::atomic_ref<int16_t>(screen_rect_.left).store(b.left, std::memory_order_relaxed);
    std::atomic_ref<int16_t>(screen_rect_.top).store(b.top, std::memory_order_relaxed);
    std::atomic_ref<int16_t>(screen_rect_.right).store(b.right, std::memory_order_relaxed);
    std::atomic_ref<int16_t>(screen_rect_.bottom).store(b.bottom, std::memory_order_relaxed);
  }
  Zy_Tran get_screen_tran() const { return Zy_Tran(); }

  // Layer lookups in the given drawing; nothing changes when none matches.
  void set_layer(const GX_String& name, GX_Drawing& drawing);
  void set_layer(uint16_t id, GX_Drawing& drawing);
  void build_color() {}
  bool delete_prop(const char*) { return true; }

  // The save flag from the optional fields present.
  uint32_t build_save_flag();
  // The extension block that follows an entity's own data in a KRX file.
  GX_Result save_xdata(GX_File_IO& io);
  GX_Result read_xdata(const GX_Opcode& op, GX_File_IO& io);
  // The transform of the object coordinate system (identity for the default system).
  Zy_Tran build_tran_by_normal() const;
  // Replaces the display node by the polyline `pts` dashed with the entity's line type at
  // its line scale (`limit`: leave polylines of too many repetitions undashed). A pending
  // block transform maps a copy of the points first and is then cleared. Without a line type,
  // or with a pattern of length 0, no node is built. Keeps the display attributes' largest
  // dash gap (line scale x the largest gap of the pattern, -1.0 when there is none).
  void build_draw_node_with_ltype(const Zy_Pt_Set& pts, bool limit);

 protected:
  // Records a creation step; every field takes its default, the display attributes from the
  // active settings.
  GX_Drawable();

 private:
  using Side = GX_Drawable_Side;
  Side* side_ptr() const { return general_.rare_ ? general_.rare_->side.get() : nullptr; }
  Side& side();
  const Side& side_or_default() const {
    const Side* s = side_ptr();
    return s ? *s : no_side();
  }
  static const Side& no_side();

  // Ordered so that nothing pads: the first field fills the four bytes the object base
  // leaves at its end, and the selection state and save flag the bytes the display
  // attributes leave at theirs. The rarely set fields hang off the display attributes' rare
  // block (side()).
  uint32_t system_id_ = 0;
  GX_Drawing* drawing_ = nullptr;
  std::unique_ptr<GX_Draw_Node> draw_node_;
  [[no_unique_address]] GX_General general_;
  int16_t sel_flag_ = 1;
  uint8_t save_flag_ = 0;
  Zy_Rect rect_;
  // Every frame writes it for every entity it draws: kept here, not in the side block.
  GX_Screen_Box screen_rect_;
};
