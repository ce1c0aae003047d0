#include "viewer/print/page_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/numfmt.h"

namespace vuelix {

namespace {

constexpr double kInchPerMm = 0.03937;
constexpr double kPixelsPerCmPerDpi = 0.39370078740157477;

// The leading decimal number, or 0 when the text does not start with one: "100mm" is 100,
// as users type a unit after it.
double number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  double v = 0;
  if (s.empty() || zy::parse_double(s, &v) == 0 || !std::isfinite(v)) return 0.0;
  return v;
}

}  // namespace

Print_Scale Print_Scale::parse(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  Print_Scale s{number(text.substr(0, colon)), number(text.substr(colon + 1))};
  if (!s.tiled()) return {};
  return s;
}

Pixel_Rect printable_rect(const Pixel_Rect& page, const Print_Margins& m, double dpi_x) {
  auto px = [dpi_x](int32_t cm) { return std::max(0, cm) * dpi_x * kPixelsPerCmPerDpi; };
  return {page.l + px(m.left), page.t + px(m.top), page.r - px(m.right), page.b - px(m.bottom)};
}

Page_Layout Page_Layout::compute(const Pixel_Rect& printable, Print_Extent e,
                                 const Print_Scale& scale, double dpi_x, bool centre, double xs,
                                 double ys) {
  Page_Layout p;
  p.printable = printable;
  p.extent = {std::min(e.l, e.r), std::max(e.t, e.b), std::max(e.l, e.r), std::min(e.t, e.b)};
  p.centre = centre;
  p.xs = xs > 0 && std::isfinite(xs) ? xs : 1.0;
  p.ys = ys > 0 && std::isfinite(ys) ? ys : 1.0;
  const double W = printable.width(), H = printable.height();
  // Margins that eat the page leave nothing to lay out: no page count, no division by it.
  if (!(W >= 1) || !(H >= 1)) {
    p.error = Layout_Error::no_printable_area;
    p.pages = 0;
    return p;
  }
  if (!scale.tiled() || !(dpi_x > 0)) return p;
  p.tiled = true;
  p.f = dpi_x * (scale.a / scale.b) * kInchPerMm;
  const double cols = std::ceil(p.extent.width() * p.xs * p.f / W);
  const double rows = std::ceil(p.extent.height() * p.ys * p.f / H);
  // Counted in doubles first: a huge scale must not wrap an integer before the cap sees it.
  const double c = std::max(1.0, cols), r = std::max(1.0, rows);
  if (!std::isfinite(c * r) || c * r > double(kMaxPrintPages)) {
    p.error = Layout_Error::too_many_pages;
    p.pages = std::isfinite(c * r) && c * r < 9e18 ? int64_t(c * r) : INT64_MAX;
    return p;
  }
  p.columns = int64_t(c);
  p.rows = int64_t(r);
  p.pages = p.columns * p.rows;
  p.units_x = W / (p.f * p.xs);
  p.units_y = H / (p.f * p.ys);
  return p;
}

double Page_Layout::scale_x() const {
  if (tiled) return f * xs;
  const double w = extent.width(), h = extent.height();
  const double W = printable.width(), H = printable.height();
  // A point or a line along one axis fits by the side it has; a point prints at 1 pixel/unit.
  double s = 1.0;
  if (w > 0 && h > 0) s = std::min(W / w, H / h);
  else if (w > 0) s = W / w;
  else if (h > 0) s = H / h;
  return s * xs;
}

double Page_Layout::scale_y() const { return scale_x() / xs * ys; }

Zy_Tran Page_Layout::page_transform(int64_t n) const {
  const double sx = scale_x(), sy = scale_y();
  double ox = extent.l, oy = extent.t, X = printable.l, Y = printable.t;
  if (tiled) {
    ox = extent.l + double(column_of(n)) * units_x;
    oy = extent.t - double(row_of(n)) * units_y;
  } else if (centre) {
    ox = (extent.l + extent.r) / 2;
    oy = (extent.t + extent.b) / 2;
    X = (printable.l + printable.r) / 2;
    Y = (printable.t + printable.b) / 2;
  }
  // x' = X + (x - ox) * sx, y' = Y + (oy - y) * sy: the page's y axis points down.
  return translate_transf(Zy_Vec(-ox, -oy, 0.0)) * scale_transf(sx, sy, 1.0) *
         reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) * translate_transf(Zy_Vec(X, Y, 0.0));
}

Print_Extent Page_Layout::tile(int64_t n) const {
  if (!tiled) return extent;
  const double l = extent.l + double(column_of(n)) * units_x;
  const double t = extent.t - double(row_of(n)) * units_y;
  return {l, t, l + units_x, t - units_y};
}

}  // namespace vuelix
