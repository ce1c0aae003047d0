/*
 * Stores, edits and paints one marked position. The public property setters pass the accepted
 * value to a modify_ function before overwriting the field, and copying onto an existing point
 * goes through those same setters. No draw node takes part: build_draw supplies only a box and a
 * one-point segment set, while draw maps the position through the view and paints the marker
 * directly.
 */
#include "kernel/entities/gx_point.h"

#include <cmath>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_entity_io.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_qdc.h"

namespace {
// The tag has to equal the byte serialize writes after the attribute records, or a saved point
// would not find its maker.
GX_Krx_Registration reg_point(0x19, &gx_krx_make<GX_Point>);

// The marker size in pixels: the size truncated, held to a range any device can draw.
int marker_size(double s) {
  // Written as a negation so that NaN also gives 0. Clamping before the cast keeps huge values out
  // of int: 0.9 gives 0, 7.8 gives 7, 1e9 gives 4096.
  if (!(s > 0.0)) return 0;
  return s > 4096.0 ? 4096 : int(s);
}
}  // namespace

GX_Result GX_Point::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t(0x19)));
  GX_TRY(const_cast<GX_Point*>(this)->save_xdata(io));
  GX_TRY(io.write_position(pos_));
  GX_TRY(io.write(uint8_t(type_ & 0xFF)));
  return io.write_double(size_);
}

GX_Result GX_Point::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, pos_));
  // When the two fields are absent, the members keep the values they had before the read.
  if (GX_Krx_Stream::version_of(io) > 450) {
    uint8_t t = 0;
    GX_TRY(io.read(t));
    type_ = t;
    GX_TRY(gx_entity_io::read_finite(io, size_));
  }
  return general().materialize(op, io);
}

bool GX_Point::copy_to(GX_Object*& target) {
  if (!target) {
    auto* p = new GX_Point(pos_);
    p->type_ = type_;
    p->size_ = size_;
    target = p;
  } else {
    // An existing target is changed through its setters, so modify_point, modify_real and
    // modify_long see each change; a new object has its fields filled directly.
    auto* p = dynamic_cast<GX_Point*>(target);
    if (!p) return false;
    p->set_point(gx_prop::prop_start, pos_, 0);
    p->set_real(gx_prop::prop_point_size, size_, 0);
    p->set_int(gx_prop::prop_point_type, type_, 0);
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Point::get_point(int, int) const { return pos_; }

double GX_Point::get_real(int n, int sub) const {
  return n == gx_prop::prop_point_size ? size_ : GX_Geom::get_real(n, sub);
}

int32_t GX_Point::get_int(int n, int sub) const {
  return n == gx_prop::prop_point_type ? int32_t(type_) : GX_Geom::get_int(n, sub);
}

void GX_Point::set_real(int32_t n, double value, int32_t sub) {
  if (n != gx_prop::prop_point_size) return GX_Geom::set_real(n, value, sub);
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  size_ = value;
}

void GX_Point::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n != gx_prop::prop_point_type) return GX_Geom::set_int(n, value, sub);
  // Held to the one byte the record has for it: -5 becomes 0 and 300 becomes 255.
  const uint16_t t = value < 0 ? 0 : value > kMaxType ? kMaxType : uint16_t(value);
  modify_long(n, t);
  type_ = t;
}

void GX_Point::set_point(int32_t n, const Zy_Pt& value, int32_t) {
  modify_point(n, value);
  pos_ = value;
}

bool GX_Point::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                    GX_Mouse_Tool*) {
  // The distance must be strictly below tol, so a tolerance of 0 picks nothing; the negated form
  // also turns a NaN distance into a miss.
  if (!((p - pos_).len() < tol)) return false;
  snapped = pos_;
  code = gx_snap::snap_point;
  return true;
}

void GX_Point::build_draw() {
  rect().set_rect(pos_, pos_);
  segment_set().init(&pos_, 1);
}

void GX_Point::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (dc) api_gx_draw_point(dc, pos_ * view, 0, 3, 0);
}

void GX_Point::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  const Zy_Pt p = pos_ * view;
  if (dc) {
    api_gx_draw_point(dc, p, type_, marker_size(size_), 1);
    return;
  }
  HDC sdc = qdc.GetDC();
  if (!sdc) return;
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  // A marker in the background colour would be invisible, so the colour is inverted: 0x000000 on
  // black becomes 0xFFFFFF. The masks keep the top byte out of the comparison.
  if (c == (COLORREF(gx_context::settings().get_long_val(gx_setting::long_background_colour)) &
            0xFFFFFF))
    c = ~c & 0xFFFFFF;
  GX_Paint_Scope paint(sdc, PS_SOLID, 1, c);
  api_gx_draw_point(sdc, p, type_, marker_size(size_), 1);
}

void GX_Point::translate(const Zy_Tran& t, int16_t mode) {
  pos_ *= t;
  GX_Geom::translate(t, mode);
}
