#pragma once

// The page maths of printing, free of any device: the print scale, the printable rectangle
// after the margins, the tiling of the printed extent over pages (column by column, top to
// bottom) and the transform from drawing units to the pixels of one page.

#include <cstdint>
#include <string_view>

#include "viewer/print/print_settings.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_tran.h"

namespace vuelix {

// "a:b": a paper millimetres print b drawing units, each part read as its leading number
// ("1:100mm" is 1:100). Either part missing, not starting with a number, zero or negative
// means "fit to one page".
struct VUELIX_API Print_Scale {
  double a = 0, b = 0;
  bool tiled() const { return a > 0 && b > 0; }
  static Print_Scale parse(std::string_view text);
  // b / a for a tiled scale ("1:100" gives 100), else 0.
  double factor() const { return tiled() ? b / a : 0.0; }
};

// A rectangle in device pixels (y down).
struct Pixel_Rect {
  double l = 0, t = 0, r = 0, b = 0;
  double width() const { return r - l; }
  double height() const { return b - t; }
};

// The printed area in drawing units (y up): left, top, right, bottom.
struct Print_Extent {
  double l = 0, t = 0, r = 0, b = 0;
  double width() const { return r - l; }
  double height() const { return t - b; }
};

// The page rectangle less the margins (centimetres, negative counts as 0) at dpi_x.
VUELIX_API Pixel_Rect printable_rect(const Pixel_Rect& page, const Print_Margins& m, double dpi_x);

// A print needing more pages than this is refused rather than sent.
inline constexpr int64_t kMaxPrintPages = 65535;

enum class Layout_Error { none, no_printable_area, too_many_pages };

struct VUELIX_API Page_Layout {
  Layout_Error error = Layout_Error::none;
  bool tiled = false;
  bool centre = false;
  double f = 0;  // pixels per drawing unit of a tiled scale
  int64_t columns = 1, rows = 1, pages = 1;
  double units_x = 0, units_y = 0;  // drawing units one page covers across and down
  double xs = 1, ys = 1;            // the kernel's print factors across and down
  Pixel_Rect printable;
  Print_Extent extent;

  // Lays `extent` out on pages whose printable rectangle is `printable` at `dpi_x`. The
  // extent may be given in any corner order; it is normalised.
  static Page_Layout compute(const Pixel_Rect& printable, Print_Extent extent,
                             const Print_Scale& scale, double dpi_x, bool centre, double xs,
                             double ys);

  // Column and row of page n (1-based): pages run down a column, then to the next one.
  int64_t column_of(int64_t n) const { return (n - 1) / rows; }
  int64_t row_of(int64_t n) const { return (n - 1) % rows; }
  // Drawing units to page pixels for page n.
  Zy_Tran page_transform(int64_t n) const;
  // The drawing area page n shows (for a fitted page: the whole extent).
  Print_Extent tile(int64_t n) const;
  // Pixels per drawing unit across and down on the pages.
  double scale_x() const;
  double scale_y() const;
};

}  // namespace vuelix
