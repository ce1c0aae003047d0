#pragma once

// GX_Polyline: the 2-D polyline of vertices that each may start a circular arc (a bulge) and
// carry a start and an end width, with a closed flag, a global width that overrides the
// vertex widths, an elevation and a fit type (2 and 3: a double line). build_draw flattens
// every bulge into 40 segments and turns widths into joined outlines.
//
// Ownership: the polyline owns its vertex array.

#include <memory>

#include "kernel/entities/gx_geom.h"

// One polyline vertex: position, bulge (tangent of a quarter of the included angle of the arc
// to the next vertex, positive counter-clockwise), start and end width. 48 bytes, copied
// bytewise.
struct GX_Pline_Pos {
  Zy_Pt pos;
  double bulge = 0.0;
  double start_width = 0.0;
  double end_width = 0.0;
};

class ZYKERN_API GX_Polyline : public GX_Geom {
 public:
  // Segments every bulge arc is flattened into, whatever its size.
  static constexpr int kArcRecords = 40;

  GX_Polyline() = default;
  // Takes over `vertices` (an array of `count` records made with new[]).
  GX_Polyline(bool closed, uint32_t count, GX_Pline_Pos* vertices);
  ~GX_Polyline() override;

  GX_ID object_id() const override { return gx_id::id_polyline; }
  // Attribute records, 'P', extension block, closed byte, count, global width, the vertices
  // (bulge, widths, position with z 0), fit type, elevation.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // A full copy (the target is resized; closed flag and elevation included); false for a
  // target of another kind.
  bool copy_to(GX_Object*& target) override;
  // Index i with sub 0: vertex i; with sub -19: display point i; -1 / -2 first / last vertex.
  Zy_Pt get_point(int n, int sub) const override;
  // Index i with sub -132 / -133 / -134: bulge / start width / end width of vertex i.
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // A vertex closer than tol: snap_key_point; a point of the display: snap_near_polyline.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Positions mapped; bulges and widths stay (a mirror's bulges are the caller's business).
  void translate(const Zy_Tran& t, int16_t mode) override;
  bool rect_select(Zy_Rect&, int) override { return false; }
  bool get_pt_list(Zy_Pt_List&, int) override { return false; }

  GX_Pline_Pos* pline_pos() { return vertices_.get(); }
  const GX_Pline_Pos* pline_pos() const { return vertices_.get(); }
  uint32_t count() const { return count_; }
  bool closed() const { return closed_; }
  void closed(bool c) { closed_ = c; }
  uint16_t fittype() const { return fittype_; }
  void fittype(uint16_t f) { fittype_ = f; }
  double global_width() const { return global_width_; }
  void global_width(double w) { global_width_ = w; }
  double elevation() const { return elevation_; }
  void elevation(double e) { elevation_ = e; }
  // Appends one zero vertex and returns it; the display is not rebuilt.
  GX_Pline_Pos& get_new_pline_pos();
  // A global width or any vertex width above 0.
  bool is_have_width() const;

 private:
  // Replaces the vertices by a copy of v[0..n).
  void assign(const GX_Pline_Pos* v, uint32_t n);

  bool closed_ = false;
  uint32_t count_ = 0;
  std::unique_ptr<GX_Pline_Pos[]> vertices_;
  uint16_t fittype_ = 0;
  double global_width_ = 0.0;
  double elevation_ = 0.0;
};

// A new polyline of `count` zero vertices, neither built nor filed; null for a negative count
// or when it cannot be allocated.
ZYKERN_API GX_Polyline* api_gx_create_polyline(int count);
