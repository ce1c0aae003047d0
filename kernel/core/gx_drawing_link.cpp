/*
 * Holds the one borrowed link that install swaps in and get hands out.
 */
#include "kernel/core/gx_drawing_link.h"

namespace {
GX_Drawing_Link* g_link = nullptr;
}

GX_Drawing_Link::~GX_Drawing_Link() {
  // A link already replaced must leave its successor installed.
  if (g_link == this) g_link = nullptr;
}

GX_Drawing_Link* GX_Drawing_Link::get() { return g_link; }

GX_Drawing_Link* GX_Drawing_Link::install(GX_Drawing_Link* link) {
  GX_Drawing_Link* previous = g_link;
  g_link = link;
  return previous;
}
