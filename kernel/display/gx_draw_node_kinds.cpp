#include "kernel/display/gx_draw_node_kinds.h"

#include <cmath>
#include <vector>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/display/gx_paint_scope.h"
#include "kernel/display/gx_pixel.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zyimage/cx_image.h"

namespace {

COLORREF background() { return COLORREF(gx_context::settings().get_long_val(0)) & 0xFFFFFF; }
COLORREF selection_colour() { return COLORREF(gx_context::settings().get_long_val(3)) & 0xFFFFFF; }
COLORREF contrast(COLORREF c, COLORREF bg) { return c == bg ? (~c & 0xFFFFFF) : c; }
bool owner_selected(const GX_Draw_Node& n) { return n.drawable() && n.drawable()->is_selected(); }

void polyline_runs(HDC hdc, const Zy_Pt* pts, int n, const Zy_Tran& t) {
  std::vector<std::vector<POINT>> runs;
  gx_pixel::runs(pts, n, t, runs);
  for (const auto& r : runs) {
    if (r.size() == 2) {
      MoveToEx(hdc, r[0].x, r[0].y, nullptr);
      LineTo(hdc, r[1].x, r[1].y);
    } else {
      Polyline(hdc, r.data(), int(r.size()));
    }
  }
}

// The outlines body draws, taken as one path, stroked with pen and filled with brush by the
// winding rule; both are deleted afterwards.
template <class Body>
void fill_path(HDC dc, HPEN pen, HBRUSH brush, Body body) {
  GX_Paint_Scope paint(dc, pen, brush);
  const int old_fill = SetPolyFillMode(dc, WINDING);
  BeginPath(dc);
  body();
  EndPath(dc);
  StrokeAndFillPath(dc);
  SetPolyFillMode(dc, old_fill);
}

// A selected owner's fill is hatched in the selection colour.
HBRUSH fill_brush(bool selected, COLORREF c) {
  return selected ? CreateHatchBrush(HS_BDIAGONAL, selection_colour()) : CreateSolidBrush(c);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// GX_Draw_Pt_Set_Node

GX_Draw_Pt_Set_Node::GX_Draw_Pt_Set_Node(const Zy_Pt* pts, int n, COLORREF color,
                                         GX_Drawable* owner)
    : Zy_Pt_Set(pts, n) {
  drawable(owner);
  this->color(color);
}

void GX_Draw_Pt_Set_Node::build_rect() {
  clear_rect();
  Zy_Rect r;
  if (Zy_Pt_Set::build_rect(r)) set_rect(r);
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Lines_Set

void GX_Draw_Lines_Set::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  qdc.Polyline(points(), count(), t, nullptr);
}

void GX_Draw_Lines_Set::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (hdc) polyline_runs(hdc, points(), count(), t);
}

bool GX_Draw_Lines_Set::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  const int n = count();
  if (n < 2) return false;
  const Zy_Pt* pts = points();
  for (int i = 0; i + 1 < n; ++i) {
    const Zy_Pt& a = pts[i];
    const Zy_Pt& b = pts[i + 1];
    const Zy_Rect box(a, b);
    if (p.x < box.lt().x - tol || p.x > box.rb().x + tol || p.y < box.rb().y - tol ||
        p.y > box.lt().y + tol)
      continue;
    if ((p - a).len() < tol) {
      out = a;
      return true;
    }
    if ((p - b).len() < tol) {
      out = b;
      return true;
    }
    // A segment of no length has no direction to project on.
    Zy_Vec dir = a - b;
    if (dir.len() < resabs) continue;
    dir.normalise();
    const Zy_Pt foot = a + dir * ((p - a) % dir);
    if ((p - foot).len() < tol) {
      out = foot;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Lines_Sets

GX_Draw_Lines_Sets::GX_Draw_Lines_Sets(COLORREF color, GX_Drawable* owner) {
  drawable(owner);
  this->color(color);
}

GX_Draw_Lines_Sets::GX_Draw_Lines_Sets(const Zy_Pt* pts, int n, COLORREF color, double scale,
                                       GX_Line_Type* type, GX_Drawable* owner, bool limit) {
  drawable(owner);
  if (type) {
    type->render_line_type(pts, n, scale, *this, limit, true);
  } else if (pts && n > 0) {
    const int counts[1] = {n};
    init(1, counts, pts, false);
  }
  this->color(color);
}

void GX_Draw_Lines_Sets::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  HDC dc = qdc.GetDC();
  if (!dc) return;
  const bool selected = owner_selected(*this);
  COLORREF c = contrast(color() & 0xFFFFFF, qdc.bg_color());
  if (closed() && selected) c = selection_colour();
  auto draw_sets = [&] {
    qdc.SetColor(selected ? selection_colour() : c, false);
    std::vector<POINT> px;
    for (int s = 0; s < set_count(); ++s) {
      const Zy_Pt* sp = set_points(s);
      const int n = count(s);
      if (n == 1) {
        const POINT p = gx_pixel::map(sp[0], t);
        SetPixel(dc, p.x, p.y, c);
      } else if (n > 1) {
        if (closed() && n > 2) {
          gx_pixel::map_all(sp, n, t, px);
          Polyline(dc, px.data(), n);
        } else {
          qdc.Polyline(sp, n, t, nullptr);
        }
      }
    }
  };
  if (closed())
    fill_path(dc, CreatePen(PS_SOLID, 0, c), fill_brush(selected, c), draw_sets);
  else
    draw_sets();
}

void GX_Draw_Lines_Sets::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (!hdc) return;
  const COLORREF own = color() & 0xFFFFFF;
  const COLORREF c = contrast(own, background());
  std::vector<POINT> px;
  auto draw_sets = [&](bool outline_pass) {
    for (int s = 0; s < set_count(); ++s) {
      const Zy_Pt* sp = set_points(s);
      const int n = count(s);
      if (n == 1) {
        if (outline_pass) {
          const POINT p = gx_pixel::map(sp[0], t);
          SetPixel(hdc, p.x, p.y, c);
        } else {
          // One pixel drawn as a line to the next pixel, as the pen would draw it.
          const Zy_Pt q = sp[0] * t;
          const POINT p = gx_pixel::map(sp[0], t);
          MoveToEx(hdc, p.x, p.y, nullptr);
          LineTo(hdc, zy_saturate_pixel(q.x + 1.0), p.y);
        }
      } else if (n > 1) {
        if (closed()) {
          gx_pixel::map_all(sp, n, t, px);
          Polyline(hdc, px.data(), n);
        } else {
          polyline_runs(hdc, sp, n, t);
        }
      }
    }
  };
  if (!closed()) {
    draw_sets(false);
    return;
  }
  fill_path(hdc, CreatePen(PS_SOLID, 0, own), fill_brush(owner_selected(*this), c),
            [&] { draw_sets(false); });
  // The outline once more in the contrasted colour.
  GX_Paint_Scope outline(hdc, PS_SOLID, 0, c);
  draw_sets(true);
}

void GX_Draw_Lines_Sets::build_rect() {
  clear_rect();
  Zy_Rect r;
  if (set_count() > 0 && Zy_Pt_Sets::build_rect(r)) set_rect(r);
}

bool GX_Draw_Lines_Sets::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  return snap(p, out, Zy_Tran(), tol);
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Solid

void GX_Draw_Solid::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  const int n = count();
  if (n < 3) return;
  std::vector<POINT> ring;
  gx_pixel::map_all(points(), n, t, ring);
  ring.push_back(ring.front());
  qdc.Polygon(ring.data(), n + 1, 1, qdc.cur_color());
}

void GX_Draw_Solid::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  const int n = count();
  if (!hdc || n < 3) return;
  std::vector<POINT> ring;
  gx_pixel::map_all(points(), n, t, ring);
  ring.push_back(ring.front());
  BeginPath(hdc);
  Polyline(hdc, ring.data(), n + 1);
  EndPath(hdc);
  StrokeAndFillPath(hdc);
  Polyline(hdc, ring.data(), n + 1);
}


bool GX_Draw_Solid::pick(const Zy_Pt& p, Zy_Pt&, double) {
  return is_pos_in_region(p, points(), count());
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Trans

GX_Draw_Trans::GX_Draw_Trans(const Zy_Tran& t, GX_Draw_Node* child, COLORREF color,
                             GX_Drawable* owner)
    : tran_(t), child_(child) {
  drawable(owner);
  this->color(color);
}

void GX_Draw_Trans::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  if (child_) child_->draw(qdc, tran_ * t, nullptr);
}

void GX_Draw_Trans::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (child_) child_->draw(hdc, tran_ * t, nullptr);
}

void GX_Draw_Trans::build_rect() {
  clear_rect();
  if (!child_ || !child_->rect()) return;
  Zy_Rect r = *child_->rect();
  r.translate(tran_);
  set_rect(r);
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Image

GX_Draw_Image::GX_Draw_Image(CxImage* image, const Zy_Pt& centre, double height, double width,
                             double extra, GX_Drawable* owner)
    : image_(image), centre_(centre), height_(height), width_(width), extra_(extra) {
  drawable(owner);
}

void GX_Draw_Image::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (!hdc || !image_) return;
  const Zy_Pt c = centre_ * t;
  const double k = t.scaling();
  const RECT r{zy_saturate_pixel(c.x - k * width_ / 2), zy_saturate_pixel(c.y - k * height_ / 2),
               zy_saturate_pixel(c.x + k * width_ / 2), zy_saturate_pixel(c.y + k * height_ / 2)};
  image_->Draw(hdc, r, nullptr, false);
}

void GX_Draw_Image::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) { draw(qdc.GetDC(), t, clip); }

void GX_Draw_Image::build_rect() {
  set_rect(Zy_Rect(Zy_Pt(centre_.x - width_ / 2, centre_.y + height_ / 2, 0),
                   Zy_Pt(centre_.x + width_ / 2, centre_.y - height_ / 2, 0)));
}
