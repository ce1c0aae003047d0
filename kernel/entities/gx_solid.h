#pragma once

// GX_Solid: a filled polygon of (as a rule) three or four corners, drawn as one filled node,
// picked at its corners or anywhere inside. The corners are its point-set base.

#include "kernel/entities/gx_geom.h"
#include "zybase/zy_pt_set.h"

class Zy_Loop;

class ZYKERN_API GX_Solid : public GX_Geom, public Zy_Pt_Set {
 public:
  GX_Solid() = default;
  explicit GX_Solid(int n);
  GX_Solid(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d);
  // One corner per edge of the loop: each edge's start point, in the loop's order.
  explicit GX_Solid(const Zy_Loop& loop);

  GX_ID object_id() const override { return gx_id::id_solid; }
  // Attribute records, 'D', extension block, the corners as a point set.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing solid (resized to this corner count) or a new one; false for another
  // kind of target.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // A corner closer than tol: snap_key_point; inside the corners' polygon: the point itself,
  // snap_inside_area.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void translate(const Zy_Tran& t, int16_t mode) override;

  // A new closed loop of straight edges through the corners (owned by the caller).
  Zy_Loop* create_loop() const;
  // Moves every edge sideways by d (positive: to its left) and recomputes the corners.
  void offset(double d);
};

// What solids and 3-D faces share about their corners.
namespace gx_corners {
// Every edge moved to its left by d, each corner the crossing of its two edges (the end of
// the first when they are parallel); edges without length are kept where they are.
ZYKERN_API void offset(Zy_Pt_Set& corners, double d);
// Grip marks at every corner.
ZYKERN_API void draw_key_points(HDC dc, const Zy_Pt_Set& corners, const Zy_Tran& view);
// Every coordinate finite.
ZYKERN_API bool finite(const Zy_Pt_Set& corners);
}  // namespace gx_corners
