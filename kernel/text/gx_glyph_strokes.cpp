#include "kernel/text/gx_glyph_strokes.h"

#include "kernel/core/db/gx_font_library.h"
#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shx_library.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

void GX_Stroke_Points::add(const Zy_Pt* p, int n) {
  if (n <= 0) return;
  pts.insert(pts.end(), p, p + n);
  counts.push_back(n);
}

void GX_Stroke_Points::take(Zy_Void_List& lists) {
  for (Zy_Void_Node* n = lists.head(); n; n = n->next()) {
    auto* l = static_cast<Zy_Pt_List*>(n->data());
    if (l->count() > 0) {
      counts.push_back(l->count());
      for (Zy_Pt_Node* p = l->head(); p; p = p->next()) pts.push_back(p->pt);
    }
    delete l;
  }
  lists.emptyYourself();
}

void gx_place_glyph_strokes(const GX_Glyph_Strokes& g, GX_Stroke_Points& out, Zy_Pt& pos,
                            double s, double h, double w, bool vertical) {
  // The same transform, applied point by point, as the list form: the points come out equal.
  const Zy_Tran t = scale_transf(s * w, s, 1.0) * translate_transf(pos - Zy_Pt(0, 0, 0));
  for (const Zy_Pt& p : g.strokes.pts) out.pts.push_back(p * t);
  out.counts.insert(out.counts.end(), g.strokes.counts.begin(), g.strokes.counts.end());
  const bool drew = !g.strokes.counts.empty();
  const Zy_Pt e = g.end * t;
  if (vertical)
    pos.y -= drew ? h + 0.2 * h : h;
  else
    pos.x = e.x;
}

bool gx_char_strokes(GX_Font_Library* lib, uint32_t code, GX_Stroke_Points& out, Zy_Pt& pos,
                     double h, double w, bool vertical) {
  if (!lib) return false;
  const int type = lib->font_type();
  if (type == GX_Font_Library::font_shx) {
    if (auto* shx = dynamic_cast<GX_Shx_Library*>(lib))
      return shx->char_strokes(code, out, pos, h, w, vertical);
  } else if (type == GX_Font_Library::font_shp) {
    if (auto* shp = dynamic_cast<GX_Shp_Library*>(lib))
      return shp->char_strokes(code, out, pos, h, w, vertical);
  }
  Zy_Void_List lists;
  const bool ok = lib->char_2_ptlist(code, lists, pos, h, w, vertical);
  out.take(lists);
  return ok;
}
