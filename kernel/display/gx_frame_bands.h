#pragma once

// The kept scratch of a renderer's frames painted in bands (internal to kernel/display).
//
// A banded frame sorts the view's candidates in chunks, each on a thread: the chunk's
// entities for the display array, and for each band the chunk's entities whose pixels may
// reach the band's rows, in candidate order. Then each band paints, on a thread and a
// surface of its own over its rows of the frame, its entities chunk after chunk: the same
// entities in the same order as a single thread paints those rows.

#include <memory>
#include <string>
#include <vector>

#include "kernel/display/gx_draw_render.h"

class GX_Drawable;

// Asks memory early for the entities of `list` a few steps after the i-th, and for what they
// point to: the one-thread frame and each band walk their entities so.
void gx_ask_ahead(const std::vector<GX_Drawable*>& list, size_t i);

struct GX_Draw_Render::Band_Scratch {
  struct Chunk {
    std::vector<GX_Drawable*> taken;                   // for the display array
    std::vector<std::vector<GX_Drawable*>> by_band;    // to paint, per band
    int qualified = 0;
  };
  std::vector<Chunk> chunks;
  std::vector<int> band_top;     // band b's rows are [band_top[b], band_top[b + 1])
  std::vector<int> band_of_row;  // from the client's top row
  std::vector<std::string> notes;  // each band's walk message
};
