/*
 * Collects the entities of a drawing whose bounds lie in or meet a rectangle. An installed
 * selector takes over the whole call; otherwise candidates come from the list's area index if it
 * has one, or from a walk of the list. Both routes pass through the same filter, which decides
 * what is added.
 */
#include "kernel/core/db/gx_rect_select.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_void_list.h"

namespace {
GX_Rect_Select_Fn g_selector = nullptr;
}

// Keep the returned selector to put it back later.
GX_Rect_Select_Fn gx_install_rect_select(GX_Rect_Select_Fn fn) {
  GX_Rect_Select_Fn old = g_selector;
  g_selector = fn;
  return old;
}

int api_gx_rect_select(GX_Drawing& drawing, const Zy_Pt& p1, const Zy_Pt& p2, bool window,
                       Zy_Void_List& out) {
  if (g_selector) return g_selector(drawing, p1, p2, window, out);
  const bool locked_ok = gx_context::settings().get_bool_val(gx_setting::flag_select_locked) != 0;
  const double x0 = std::min(p1.x, p2.x), x1 = std::max(p1.x, p2.x);
  const double y0 = std::min(p1.y, p2.y), y1 = std::max(p1.y, p2.y);
  // Membership through a set: a large selection must stay linear.
  std::unordered_set<const void*> present;
  // Entities already in out are neither added again nor counted.
  for (Zy_Void_Node* n = out.head(); n; n = n->next()) present.insert(n->data());
  int added = 0;
  auto consider = [&](GX_Drawable* e) {
    if (!e->general().visibility()) return;
    if (!locked_ok && e->general().lock()) return;
    const Zy_Rect& r = std::as_const(*e).rect();
    const double ex0 = std::min(r.lt().x, r.rb().x), ex1 = std::max(r.lt().x, r.rb().x);
    const double ey0 = std::min(r.lt().y, r.rb().y), ey1 = std::max(r.lt().y, r.rb().y);
    // Touching edges count in both modes. Against a rectangle from 0 to 10, an entity from 8 to 12
    // meets it but is not inside.
    const bool hit = window ? (ex0 >= x0 && ex1 <= x1 && ey0 >= y0 && ey1 <= y1)
                            : (ex1 >= x0 && ex0 <= x1 && ey1 >= y0 && ey0 <= y1);
    // Only hits reach the insert, which fails for one already present.
    if (!hit || !present.insert(e).second) return;
    out.add(e);
    ++added;
  };
  GX_Object_List& list = drawing.object_list();
  if (GX_Area_Index* index = GX_Area_Index::of(list)) {
    std::vector<GX_Drawable*> found;
    index->query(x0, y0, x1, y1, found);
    for (GX_Drawable* e : found) consider(e);
  } else {
    for (GX_Object* o = list.get_head(); o; o = o->next())
      if (auto* e = dynamic_cast<GX_Drawable*>(o)) consider(e);
  }
  return added;
}
