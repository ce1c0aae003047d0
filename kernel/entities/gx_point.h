#pragma once

// GX_Point: one marked position, drawn as a marker of its point type and size. It builds no
// draw node. The file keeps the type in one byte, so types are held to 0..255.

#include "kernel/entities/gx_geom.h"

class ZYKERN_API GX_Point : public GX_Geom {
 public:
  static constexpr uint16_t kMaxType = 255;

  GX_Point() = default;
  explicit GX_Point(const Zy_Pt& p) : pos_(p) {}

  GX_ID object_id() const override { return gx_id::id_point; }
  // Attribute records, 0x19, extension block, position, type byte, size.
  GX_Result serialize(GX_File_IO& io) const override;
  // Type and size only from version 451 on; older files give type 1 and size 1.0.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  bool copy_to(GX_Object*& target) override;
  // Every point code reads and sets the position.
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Closer than tol: the position, code snap_point.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  void translate(const Zy_Tran& t, int16_t mode) override;

  const Zy_Pt& point() const { return pos_; }
  const Zy_Pt& pos() const { return pos_; }
  void point(const Zy_Pt& p) { pos_ = p; }
  uint16_t point_type() const { return type_; }
  // Types above 255 are held to 255 (still a one-pixel mark), as the file cannot keep more.
  void point_type(uint16_t t) { type_ = t > kMaxType ? kMaxType : t; }
  double size() const { return size_; }
  void size(double s) { size_ = s; }

 private:
  Zy_Pt pos_;
  uint16_t type_ = 1;
  double size_ = 1.0;
};
