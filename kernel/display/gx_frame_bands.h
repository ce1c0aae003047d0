#pragma once

// The kept scratch of a renderer's frames painted in bands (internal to kernel/display).
//
// A banded frame sorts the view's candidates in chunks, each on a thread: the chunk's
// entities for the display array, and for each band what of the chunk may reach the band's
// rows, in candidate order. Lines and curves drawn plain, and entities under a pixel, are
// worked out there, as pixel runs or a dot, from memory read in order; the rest stay
// entities. Then each band paints, on a thread and a surface of its own over its rows of the
// frame, its part chunk after chunk: the same pixels in the same order as a single thread
// paints those rows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/display/gx_draw_render.h"
#include "platform/gdi/gdi.h"

class GX_Drawable;
class Zy_Tran;

// Asks memory early for the entities of `list` a few steps after the i-th, and for what they
// point to: the one-thread frame and each band walk their entities so.
void gx_ask_ahead(const std::vector<GX_Drawable*>& list, size_t i);
// The same for one entity about to be reached (`far`) and one nearer (`near`); either null.
void gx_ask_ahead(const GX_Drawable* far, const GX_Drawable* near);

// Whether two transforms map every point alike, field by field.
bool gx_same_tran(const Zy_Tran& a, const Zy_Tran& b);

// What a band paints, in order: an entity, the runs of one, a single segment or a dot.
// 16 bytes: a whole frame keeps about one for each entity in view, and most are lines of one
// segment, kept here whole rather than as points and counts beside.
struct GX_Band_Item {
  static constexpr int32_t kEntity = -1;
  static constexpr int32_t kSegment = -2;
  int32_t runs;     // the runs' count; 0 for a dot; kEntity or kSegment
  COLORREF colour;  // of the runs, the segment or the dot
  union {
    GX_Drawable* e;
    struct {
      int32_t first;  // runs: the first in the part's counts; a dot: x
      int32_t point;  // runs: the first in the part's points; a dot: y
    } at;
    int16_t ends[4];  // a segment: x0, y0, x1, y1
  };
  static GX_Band_Item entity(GX_Drawable* e) {
    GX_Band_Item it{kEntity, 0, {}};
    it.e = e;
    return it;
  }
  // False when an end does not fit the item: the segment is then kept as runs.
  static bool segment(COLORREF colour, const POINT* pts, GX_Band_Item& it) {
    for (int i = 0; i < 2; ++i)
      if (pts[i].x < INT16_MIN || pts[i].x > INT16_MAX || pts[i].y < INT16_MIN ||
          pts[i].y > INT16_MAX)
        return false;
    it.runs = kSegment;
    it.colour = colour;
    it.ends[0] = int16_t(pts[0].x);
    it.ends[1] = int16_t(pts[0].y);
    it.ends[2] = int16_t(pts[1].x);
    it.ends[3] = int16_t(pts[1].y);
    return true;
  }
  static GX_Band_Item place(int32_t runs, COLORREF colour, int32_t first, int32_t point) {
    GX_Band_Item it{runs, colour, {}};
    it.at.first = first;
    it.at.point = point;
    return it;
  }
};
static_assert(sizeof(GX_Band_Item) == 16);

// What one band paints of one sorting chunk. The runs are copied to each band they reach:
// a band then reads its own, in order, and none of another's.
struct GX_Band_Part {
  std::vector<GX_Band_Item> items;
  std::vector<POINT> points;
  std::vector<int> counts;
  void clear() {
    items.clear();
    points.clear();
    counts.clear();
  }
};

// A sorting chunk's share of the frame.
struct GX_Band_Chunk {
  std::vector<GX_Drawable*> taken;  // for the display array
  std::vector<GX_Band_Part> by_band;
  int qualified = 0;
};

struct GX_Draw_Render::Band_Scratch {
  using Item = GX_Band_Item;
  using Chunk = GX_Band_Chunk;
  std::vector<Chunk> chunks;
  std::vector<int> band_top;     // band b's rows are [band_top[b], band_top[b + 1])
  std::vector<int> band_of_row;  // from the client's top row
  std::vector<std::string> notes;  // each band's walk message
};
