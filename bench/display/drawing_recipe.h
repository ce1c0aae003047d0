#pragma once

// The benches' own drawing of the ezdxf recipe (tools/make_ezdxf_drawing.py): per 26
// entities 20 lines, 2 circles, 2 arcs, 1 text and 1 four-point light polyline, spread over
// a square of 100 units per square root of the count, so the density is the same at every
// size. Each entity is 1 to 8 pixels across when the square fills the height of a 1920 x 1080
// view, as in a real drawing shown whole; entities of a fixed size in units would shrink to
// dots as the count grows. Seeded: the same count gives the same drawing.

#include <algorithm>
#include <cmath>
#include <random>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"

namespace bench_recipe {

inline double side_of(int n) { return 100.0 * std::sqrt(double(n)); }
// Drawing units per pixel when the square fills the height of a 1080-pixel view.
inline double pixel_of(int n) { return side_of(n) / 1080.0; }

inline void fill(GX_Drawing& d, int n) {
  std::mt19937 rng(260);
  const double side = side_of(n), px = pixel_of(n);
  std::uniform_real_distribution<double> at(0.0, side), across(1.0 * px, 8.0 * px),
      unit(0.0, 1.0), angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int32_t> colour(1, 7);
  const int32_t palette[8] = {0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
                              0xFFFFFF};
  const GX_String label("Text 123");
  for (int i = 0; i < n; ++i) {
    const int k = i % 26;  // 20 lines, 2 circles, 2 arcs, 1 text, 1 polyline
    const Zy_Pt p(at(rng), at(rng));
    const double span = across(rng);
    GX_Drawable* e;
    if (k < 20) {
      // span across the larger side of its box, in any direction
      const double a = angle(rng), c = std::cos(a), s = std::sin(a);
      const double m = std::max(std::fabs(c), std::fabs(s));
      e = new GX_Line(p, Zy_Pt(p.x + span * c / m, p.y + span * s / m));
    } else if (k < 22) {
      e = new GX_Circle(p, span / 2);
    } else if (k < 24) {
      const double a = angle(rng);
      e = new GX_Arc(p, span / 2, a, a + 2.0);
    } else if (k < 25) {
      auto* t = new GX_Text(p, label);
      // About as wide as span: a character is about as wide as the text is high.
      t->text_style().height(span / 8);
      e = t;
    } else {
      auto* v = new GX_Pline_Pos[4];  // the polyline takes the array over
      v[0].pos = p;
      for (int j = 1; j < 4; ++j) v[j].pos = Zy_Pt(p.x + span * unit(rng), p.y + span * unit(rng));
      e = new GX_Polyline(false, 4, v);
    }
    e->general().color(palette[colour(rng)]);
    e->general().color_by_layer(false);
    d.add_object(e);
  }
  d.build_draw(false);
}

}  // namespace bench_recipe
