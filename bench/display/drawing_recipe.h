#pragma once

// The benches' own drawing of the ezdxf recipe (tools/make_ezdxf_drawing.py): per 26
// entities 20 lines, 2 circles, 2 arcs, 1 text and 1 four-point light polyline, spread over
// a square of 100 units per square root of the count, so the density is the same at every
// size. Seeded: the same count gives the same drawing.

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

inline void fill(GX_Drawing& d, int n) {
  std::mt19937 rng(260);
  const double side = side_of(n);
  std::uniform_real_distribution<double> at(0.0, side), off(-25.0, 25.0), r(0.5, 12.0),
      angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int32_t> colour(1, 7);
  const int32_t palette[8] = {0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
                              0xFFFFFF};
  for (int i = 0; i < n; ++i) {
    const int k = i % 26;  // 20 lines, 2 circles, 2 arcs, 1 text, 1 polyline
    const Zy_Pt p(at(rng), at(rng));
    GX_Drawable* e;
    if (k < 20) {
      e = new GX_Line(p, Zy_Pt(p.x + off(rng), p.y + off(rng)));
    } else if (k < 22) {
      e = new GX_Circle(p, r(rng));
    } else if (k < 24) {
      const double a = angle(rng);
      e = new GX_Arc(p, r(rng), a, a + 2.0);
    } else if (k < 25) {
      e = new GX_Text(p, GX_String("Text 123"));
    } else {
      auto* v = new GX_Pline_Pos[4];  // the polyline takes the array over
      for (int j = 0; j < 4; ++j) v[j].pos = Zy_Pt(p.x + off(rng), p.y + off(rng));
      e = new GX_Polyline(false, 4, v);
    }
    e->general().color(palette[colour(rng)]);
    e->general().color_by_layer(false);
    d.add_object(e);
  }
  d.build_draw(false);
}

}  // namespace bench_recipe
