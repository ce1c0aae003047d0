#pragma once

// GX_Leader: a line or smooth curve through its vertices, optionally starting with an arrow
// head at vertex 0 and carrying a boxed number at a base point (vertex 1 then moves onto the
// box). Its values come from a private dimension style. The annotation is a weak link: it
// is kept as the annotation's system id and looked up in the drawing, so a deleted
// annotation reads as none and the link survives a save and load.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_drawable.h"
#include "kernel/text/gx_dim_style.h"
#include "zybase/zy_pt_set.h"

class GX_Draw_Node;

// Kept for hosts that link it; the kernel no longer touches it. The index written and read
// with every leader is its drawing's (gx_annotation_index.h).
ZYKERN_API extern int32_t g_leader_index;

class ZYKERN_API GX_Leader : public GX_Drawable {
 public:
  GX_Leader();
  GX_Leader(int count, const Zy_Pt* pts);
  // With `style` as its private style, shared with other leaders until one changes its own.
  GX_Leader(int count, const Zy_Pt* pts, std::shared_ptr<GX_Dim_Style> style);
  ~GX_Leader() override;

  GX_ID object_id() const override { return gx_id::id_leader; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Attribute records, '>', private style, flags, number, base point, annotation id,
  // vertices and the drawing's leader index.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Into a null target a new leader, into a leader everything; false for another class.
  bool copy_to(GX_Object*& target) override;
  int32_t get_int(int n, int sub) const override;
  // A leader has no settable reals, and its points move only through its accessors.
  void set_real(int32_t, double, int32_t) override {}
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}
  // Arrow head (snap_key_point at vertex 0), then vertices and segments or the curve.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Maps the vertices and the base point, then builds again.
  void translate(const Zy_Tran& t, int16_t mode) override;

  // Writable access first gives the line on display its own copy of the vertices, which it
  // otherwise shows where they lie.
  Zy_Pt_Set& set();
  const Zy_Pt_Set& set() const { return set_; }
  // Writable access first makes a shared private style the leader's own.
  GX_Dim_Style& dim_style();
  const GX_Dim_Style& dim_style() const { return *style_; }
  bool is_line() const { return is_line_; }
  void is_line(bool v) { is_line_ = v; }
  bool arrow_head() const { return arrow_head_; }
  void arrow_head(bool v) { arrow_head_ = v; }
  bool show_number() const { return show_number_; }
  void show_number(bool v) { show_number_ = v; }
  int32_t number() const { return number_; }
  void number(int32_t n) { number_ = n; }
  const Zy_Pt& base_pt() const { return base_pt_; }
  void base_pt(const Zy_Pt& p) { base_pt_ = p; }
  // The annotation when it is still in the leader's drawing (or the current one), else null.
  GX_Drawable* annotation() const;
  // Links `a` by its system id; null (or an object without an id) unlinks.
  void annotation(GX_Drawable* a) { annotation_id_ = a ? static_cast<int32_t>(a->system_id()) : -1; }
  int32_t annotation_id() const { return annotation_id_; }
  // The number frame that show_number() adds once built: its box and the number's strokes;
  // null when there is none.
  const GX_Draw_Node* number_box_node() const { return part(part_box); }
  const GX_Draw_Node* number_node() const { return part(part_number); }

 private:
  // The display nodes a build made, in their order in the node list.
  enum Part : uint8_t { part_number = 1, part_box = 2, part_line = 4, part_arrow = 8 };
  GX_Draw_Node* part(Part p) const;
  void own_line_points();

  Zy_Pt_Set set_;
  std::shared_ptr<GX_Dim_Style> style_;
  Zy_Pt base_pt_;
  int32_t annotation_id_ = -1;
  int32_t number_ = -1;
  bool is_line_ = true;
  bool arrow_head_ = false;
  bool show_number_ = false;
  // Which parts the last build made; the nodes are found in the list rather than kept.
  uint8_t parts_ = 0;
};
