/*
 * Holds the one installed link, which get() hands out and install() swaps, and gives the optional
 * hooks defaults that do nothing.
 */
#include "kernel/core/db/gx_entity_link.h"

namespace {
GX_Entity_Link* g_entity_link = nullptr;
}

GX_Entity_Link::~GX_Entity_Link() {
  // A link that install() has already replaced must not clear its successor.
  if (g_entity_link == this) g_entity_link = nullptr;
}

void GX_Entity_Link::after_load(GX_Drawing&) {}

GX_Object* GX_Entity_Link::picked_member(GX_Object&) { return nullptr; }
void GX_Entity_Link::draw_highlight(GX_Object&, HDC, Zy_Qdc&, const Zy_Tran&) {}

GX_Entity_Link* GX_Entity_Link::get() { return g_entity_link; }

GX_Entity_Link* GX_Entity_Link::install(GX_Entity_Link* link) {
  GX_Entity_Link* previous = g_entity_link;
  g_entity_link = link;
  return previous;
}
