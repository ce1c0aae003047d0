#pragma once

// GX_Face: a 3-D face of (as a rule) four corners whose edges can be hidden one by one: bit 0
// of the edge flags hides corner 0 - corner 1, bit 1 corner 1 - corner 2, bit 2 corner 2 -
// corner 3, bit 3 corner 3 - corner 0. It builds no nodes and draws its visible edges itself.

#include "kernel/entities/gx_geom.h"
#include "zybase/zy_pt_set.h"

class ZYKERN_API GX_Face : public GX_Geom, public Zy_Pt_Set {
 public:
  GX_Face() = default;
  explicit GX_Face(int count);

  GX_ID object_id() const override { return gx_id::id_face; }
  // Attribute records, 'z', extension block, the low byte of the edge flags, the corners.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing face or a new one (corners and edge flags); false for another kind.
  bool copy_to(GX_Object*& target) override;
  // The drawable's codes; no face code sets anything.
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}
  // Bounds from the corners (three at least).
  void build_draw() override;
  // The visible edges of the corners present: a triangle closes on its first corner, fewer
  // than three corners draw nothing.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // The corners move with the face.
  void translate(const Zy_Tran& t, int16_t mode) override;

  uint16_t face_flag() const { return flag_; }
  void face_flag(uint16_t f) { flag_ = f; }
  void offset(double d);

 private:
  uint16_t flag_ = 0;
};
