#pragma once

// The geometry of a dimension, apart from its draw nodes: what each kind measures, where its
// extension lines, dimension line or arc, extra pieces, arrow heads and text go. The
// dimension entity turns the result into its display list. Degenerate input (coinciding
// points, zero directions, points that are no numbers) gives fewer pieces, never NaN.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"

class Zy_Tran;

// The exported arrow painter: an arrow head's triangle (see arrow_corners) straight onto a
// device context, filled with the selected brush. Every kind draws the same shape; the data
// members are carried for hosts and not read by draw.
class ZYKERN_API GX_Arrow {
 public:
  GX_Arrow() = default;
  GX_Arrow(const GX_Arrow&) = default;
  GX_Arrow& operator=(const GX_Arrow&) = default;
  virtual ~GX_Arrow();
  void draw(HDC dc, Zy_Tran& view, uint8_t kind, Zy_Pt& tip, Zy_Uvec dir, double& length,
            double& width);

  int32_t kind = 0;
  Zy_Pt pos;
  double length = 0.0;
  double width = 0.0;
};
// The one painter of the process.
ZYKERN_API extern GX_Arrow g_arrow;

namespace gx_dim_geom {

enum Kind : int {
  kind_rotated = 0,
  kind_aligned = 1,
  kind_angular_2_lines = 2,
  kind_diameter = 3,
  kind_radius = 4,
  kind_angular_3_points = 5,
};

// The arrow head: a triangle with its tip at `tip`, its body along `dir` (need not be unit),
// `len` long and `width` wide at the base; corners tip, base + n*w/2, base - n*w/2 with n the
// right normal of dir. False, corners untouched, when dir has no length.
ZYKERN_API bool arrow_corners(const Zy_Pt& tip, const Zy_Vec& dir, double len, double width,
                              Zy_Pt out[3]);

// What a style draws at the dimension line's ends (the style's ARROW_SHAPE value): the closed
// filled arrow, or a stroke across the tip, thin (oblique) or wide (architectural tick).
enum Arrow_Shape : int { arrow_closed_filled = 0, arrow_oblique = 1, arrow_arch_tick = 2 };

// The stroke of a tick across `tip`: the unit mark from (-1/2, -1/2) to (1/2, 1/2) with x along
// `dir` and y its left normal, scaled by `size`; the same whichever way dir points. With no
// `width` two points (the stroke's ends), else the four corners of the stroke `width` wide,
// in order round it. 0, points untouched, when dir has no length.
// The shape a style's ARROW_SHAPE value names; any other value is the filled arrow.
ZYKERN_API Arrow_Shape arrow_shape(double value);

ZYKERN_API int tick_points(const Zy_Pt& tip, const Zy_Vec& dir, double size, double width,
                           Zy_Pt out[4]);

// The two point sets of an extension line from `origin` toward `foot`: the single origin,
// then the segment from offset `exo` past the origin to `exe` beyond the foot. False when
// the points coincide.
ZYKERN_API bool extension_line(const Zy_Pt& origin, const Zy_Pt& foot, double exo, double exe,
                               Zy_Pt& mark, Zy_Pt& from, Zy_Pt& to);

struct Segment {
  Zy_Pt a, b;
};
struct Arrow {
  Zy_Pt tip;
  Zy_Vec dir;  // unit, from the tip into the body
};

// At most two pieces of a kind (extension lines, extra pieces, arrow heads), kept in place:
// a build made a heap block for each kind it had, and dropped them at once. Beyond two,
// nothing is taken; no kind makes more.
template <class T>
class Two {
 public:
  Two() = default;
  Two(std::initializer_list<T> l) {
    for (const T& v : l) push_back(v);
  }
  void push_back(const T& v) {
    if (n_ < 2) items_[n_++] = v;
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  void clear() { n_ = 0; }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + n_; }
  const T* data() const { return items_; }

 private:
  T items_[2] = {};
  size_t n_ = 0;
};

struct Input {
  int kind = 0;                    // the low three bits of the flag byte
  Zy_Pt P, T, A, B, D, K;          // definition, text middle, points 13, 14, 15, 16
  double dim_angle = 0.0;          // rotated kind
  double stored_measurement = 0.0; // aligned kind keeps a non-zero one
  bool text_moved = false;         // angular kinds: the text stays at T, not the arc middle
  double asz = 3.0, lfac = 1.0;
  // Width of a text as drawn (diameter and radius kinds move their text by it).
  std::function<double(const std::string&)> text_width;
  // Formats the printed value.
  std::function<std::string(double)> format;
};

struct Layout {
  bool built = false;  // false: nothing for this kind
  double measurement = 0.0;
  Two<Segment> ext_lines;  // origin -> foot, drawn with EXO and EXE
  bool has_dim_line = false;
  Segment dim_line;
  std::vector<Zy_Pt> arc;           // the dimension arc of the angular kinds
  Two<Segment> extra;               // pieces for arrows outside, the diameter's extra line
  bool has_text_leader = false;     // aligned kind: text to the middle of the dimension line
  Segment text_leader;
  Two<Arrow> arrows;
  std::string text;
  bool store_text = false;          // rotated and aligned kinds keep it as dim_text
  Zy_Pt text_pos;
  Zy_Vec text_dir;
  Zy_Pt vertex;                     // two-line angular kind
};

// Fewest and most points of a dimension arc.
constexpr int kMinArcPoints = 2;
constexpr int kMaxArcPoints = 720;

ZYKERN_API Layout layout(const Input& in);

}  // namespace gx_dim_geom
