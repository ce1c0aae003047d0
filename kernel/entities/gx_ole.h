#pragma once

// GX_Ole: an embedded OLE document kept as opaque bytes in a rectangle (upper-left corner,
// width, height). The kernel stores, moves, picks, copies and saves the bytes and never
// interprets them; there is no OLE activation on this platform, so the rectangle is shown as
// a placeholder frame with its diagonals.
//
// Ownership: owns its bytes.

#include <cstdint>
#include <vector>

#include "kernel/entities/gx_geom.h"

class ZYKERN_API GX_Ole : public GX_Geom {
 public:
  // Largest embedded document a record may carry.
  static constexpr int32_t kMaxDataBytes = 256 * 1024 * 1024;

  GX_Ole() = default;

  GX_ID object_id() const override { return gx_id::id_ole; }
  // Attribute records, '4', extension block, corner, height, width, length, bytes.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Bytes and geometry into an existing object (false for another kind) or a new one.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int, int) const override { return Zy_Pt(); }
  double get_real(int, int) const override { return 0.0; }
  void set_real(int32_t, double, int32_t) override {}
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}
  // The extents' centre (snap_inside_frame with snap_centre), the right-bottom corner or inside:
  // snap_inside_frame.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  // The placeholder: frame and diagonals in the entity's pen.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // The corner follows t; width and height stay.
  void translate(const Zy_Tran& t, int16_t mode) override;

  const unsigned char* get_data() const { return data_.empty() ? nullptr : data_.data(); }
  int get_len() const { return int(data_.size()); }
  // A copy of n bytes; n <= 0 (or null bytes) leaves no data.
  void set_data(const unsigned char* bytes, int n);
  const Zy_Pt& upleft() const { return corner_; }
  void set_upleft(const Zy_Pt& p) { corner_ = Zy_Pt(p.x, p.y, 0.0); }
  double height() const { return height_; }
  double width() const { return width_; }
  // Values not above 0 are ignored.
  void set_height(double h) {
    if (h > 0.0) height_ = h;
  }
  void set_width(double w) {
    if (w > 0.0) width_ = w;
  }

 private:
  std::vector<unsigned char> data_;
  Zy_Pt corner_;
  double height_ = 100.0;
  double width_ = 100.0;
};
