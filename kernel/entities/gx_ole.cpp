/*
 * Saves, loads, copies, moves, picks and draws a box that carries opaque bytes. The stored corner,
 * width and height are the source; build_draw() derives from them the rectangle that pick() tests,
 * so it has to run after a change of geometry and before picking. draw() works from the stored
 * values directly. serialize() and materialize() must keep the same field order from the corner
 * on, with height before width.
 */
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_rect_pick.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {
GX_Krx_Registration reg_ole('4', &gx_krx_make<GX_Ole>);
}  // namespace

void GX_Ole::set_data(const unsigned char* bytes, int n) {
  if (!bytes || n <= 0) {
    data_.clear();
    return;
  }
  data_.assign(bytes, bytes + n);
}

GX_Result GX_Ole::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('4')));
  GX_TRY(const_cast<GX_Ole*>(this)->save_xdata(io));
  GX_TRY(io.write_position(corner_));
  GX_TRY(io.write_double(height_));
  GX_TRY(io.write_double(width_));
  GX_TRY(io.write(int32_t(data_.size())));
  if (data_.empty()) return gx_result::ok;
  return io.write(int(data_.size()), data_.data());
}

GX_Result GX_Ole::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  Zy_Pt corner;
  double h = 0.0, w = 0.0;
  int32_t n = 0;
  GX_TRY(gx_entity_io::read_position(io, corner));
  GX_TRY(gx_entity_io::read_finite(io, h));
  GX_TRY(gx_entity_io::read_finite(io, w));
  GX_TRY(io.read(n));
  // The length comes from the file, so it is bounded before it sizes the buffer; otherwise a
  // damaged record could ask for a huge allocation.
  if (n < 0 || n > kMaxDataBytes) return gx_result::corrupt_data;
  GX_TRY(io.check_count(n, 1));
  std::vector<unsigned char> bytes(static_cast<size_t>(n));
  if (n > 0)
    GX_TRY(io.read(n, bytes.data()));
  // The members are assigned only after the reads above have succeeded, so a record cut short in
  // its bytes leaves the old corner, size and data.
  corner_ = corner;
  height_ = h;
  width_ = w;
  data_ = std::move(bytes);
  return general().materialize(op, io);
}

bool GX_Ole::copy_to(GX_Object*& target) {
  GX_Ole* o = nullptr;
  const bool fresh = !target;
  if (fresh) {
    o = new GX_Ole();
  } else {
    o = dynamic_cast<GX_Ole*>(target);
    if (!o) return false;
  }
  if (o != this) {
    o->data_ = data_;
    o->corner_ = corner_;
    o->height_ = height_;
    o->width_ = width_;
  }
  // target is set before the base call, so GX_Geom::copy_to works on this GX_Ole and not on a null
  // target.
  if (fresh) target = o;
  return GX_Geom::copy_to(target);
}

bool GX_Ole::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int& second,
                  GX_Mouse_Tool*) {
  const Zy_Rect& r = rect();
  if (gx_pick_rect_keys(r, p, tol, snapped, code, second)) return true;
  const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
  if (p.x < r.lt().x - tol || p.x > r.rb().x + tol || p.y < y0 - tol || p.y > y1 + tol) return false;
  snapped = p;
  // Set, so the caller never reads a stale code.
  code = 3083;
  return true;
}

void GX_Ole::build_draw() {
  rect().set_rect(corner_, Zy_Pt(corner_.x + width_, corner_.y - height_, 0.0));
}

void GX_Ole::draw(HDC hdc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC dc = hdc ? hdc : qdc.GetDC();
  if (!dc) return;
  const Zy_Pt a = corner_, b(corner_.x + width_, corner_.y, 0), c(corner_.x + width_, corner_.y - height_, 0),
              d(corner_.x, corner_.y - height_, 0);
  const Zy_Pt frame[5] = {a, b, c, d, a};
  const Zy_Pt diag1[2] = {a, c}, diag2[2] = {b, d};
  gx_pixel::polyline(dc, frame, 5, view);
  gx_pixel::polyline(dc, diag1, 2, view);
  gx_pixel::polyline(dc, diag2, 2, view);
}

void GX_Ole::translate(const Zy_Tran& t, int16_t mode) {
  // Only the corner goes through t, so a rotation or scaling shifts the box without turning or
  // resizing it. Unless mode is 1, the rectangle used by pick() stays at the old place until
  // build_draw() runs.
  const Zy_Pt p = corner_ * t;
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  corner_ = p;
  if (mode == 1) build_draw();
}
