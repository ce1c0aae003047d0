/*
 * Stores, copies and draws a flat list of corners together with one hide bit per edge. The
 * registration ties the record letter 'z' to the class, and serialize and materialize must agree
 * on the order of flags and corners. Drawing works straight from the corners, so moving them is
 * enough to move the picture; build_draw only refreshes the bounds.
 */
#include "kernel/entities/gx_face.h"

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_solid.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"

namespace {
GX_Krx_Registration reg_face('z', &gx_krx_make<GX_Face>);
}  // namespace

GX_Face::GX_Face(int count) { Zy_Pt_Set::init(count); }

GX_Result GX_Face::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('z')));
  GX_TRY(const_cast<GX_Face*>(this)->save_xdata(io));
  GX_TRY(io.write(uint8_t(flag_ & 0xFF)));
  return io.write(static_cast<const Zy_Pt_Set&>(*this));
}

GX_Result GX_Face::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  uint8_t f = 0;
  GX_TRY(io.read(f));
  Zy_Pt_Set corners;
  GX_TRY(io.read(corners));
  // Flags and corners sit in locals until this check passes, so a refused record leaves the face's
  // shape as it was.
  if (!gx_corners::finite(corners)) return gx_result::corrupt_data;
  flag_ = f;
  Zy_Pt_Set::operator=(corners);
  return general().materialize(op, io);
}

bool GX_Face::copy_to(GX_Object*& target) {
  GX_Face* f = nullptr;
  if (!target) {
    f = new GX_Face();
    target = f;
  } else {
    f = dynamic_cast<GX_Face*>(target);
    if (!f) return false;
  }
  if (f != this) {
    f->Zy_Pt_Set::operator=(*this);
    f->flag_ = flag_;
  }
  return GX_Geom::copy_to(target);
}

void GX_Face::build_draw() {
  if (count() < 3) return;
  rect().init_by_pts(points(), count());
}

void GX_Face::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  const int n = count();
  if (n < 3) return;
  // A triangle's fourth corner is its third, as exchange formats store it.
  const Zy_Pt c[4] = {(*this)[0], (*this)[1], (*this)[2], n > 3 ? (*this)[3] : (*this)[2]};
  // Row e is the edge hidden by bit e: flags of 5 (bits 0 and 2) hide 0-1 and 2-3. In a triangle
  // corner 3 equals corner 2, so row 2 has no length and is skipped, while row 3 closes the
  // outline from corner 0 to corner 2.
  const int ends[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
  for (int e = 0; e < 4; ++e) {
    const Zy_Pt seg[2] = {c[ends[e][0]], c[ends[e][1]]};
    if ((flag_ & (1u << e)) || seg[0] == seg[1]) continue;
    if (dc)
      gx_pixel::polyline(dc, seg, 2, view);
    else
      qdc.Polyline(seg, 2, view, nullptr);
  }
}

void GX_Face::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  gx_corners::draw_key_points(dc, *this, view);
}

void GX_Face::translate(const Zy_Tran& t, int16_t mode) {
  Zy_Pt_Set::translate(t);
  GX_Geom::translate(t, mode);
}

void GX_Face::offset(double d) { gx_corners::offset(*this, d); }
