#pragma once

// GX_Polygon: a regular polygon from its centre, the radius of its circumscribed circle and a
// point count (the closing point included, so n - 1 corners), rebuilt as a closed outline
// through its object transform about the centre.

#include "kernel/entities/gx_geom.h"
#include "zybase/zy_tran.h"

class ZYKERN_API GX_Polygon : public GX_Geom {
 public:
  // Counts above this are refused: the outline is allocated from it.
  static constexpr int32_t kMaxCount = 65536;

  GX_Polygon() = default;
  GX_Polygon(const Zy_Pt& centre, double radius, int32_t count)
      : count_(count), centre_(centre), radius_(radius) {}

  GX_ID object_id() const override { return gx_id::id_polygon; }
  // Attribute records, 0x10, centre, radius, 32-bit count (no extension block).
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Count, centre, radius and object transform; false for another kind of target.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // A corner within tol: snap_key_point; a point on an edge: the projection, snap_near_polyline.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // Radius scaled, centre and outline mapped; the turn or mirror is kept in the object
  // transform so a rebuild keeps it.
  void translate(const Zy_Tran& t, int16_t mode) override;

  int32_t count() const { return count_; }
  const Zy_Pt& center() const { return centre_; }
  double radius() const { return radius_; }
  const Zy_Tran& tran() const { return tran_; }
  void tran(const Zy_Tran& t) { tran_ = t; }

 private:
  int32_t count_ = 3;
  Zy_Pt centre_;
  double radius_ = 1.0;
  Zy_Tran tran_;
};
