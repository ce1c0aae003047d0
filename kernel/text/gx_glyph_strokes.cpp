#include "kernel/text/gx_glyph_strokes.h"

#include <atomic>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_system_resource.h"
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

namespace {

std::atomic<uint64_t> g_glyph_generation{0};

// Freeing the font cache deletes the libraries whose addresses keyed what was kept.
[[maybe_unused]] const bool g_listens = (GX_System_Resource::add_free_listener(&gx_glyphs_changed), true);

// scale_transf(sx, sy, 1) * translate_transf(to) with the same arithmetic, step for step, but
// without a Zy_Tran: making one works out its kind flags (a determinant and three square
// roots), which for each glyph of a paragraph cost more than placing its points.
struct Glyph_Place {
  double m[9];
  Zy_Vec o;
  Glyph_Place(double sx, double sy, const Zy_Vec& to) {
    const double A[9] = {sx, 0, 0, 0, sy, 0, 0, 0, 1.0};
    const double B[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m[r * 3 + c] = A[r * 3] * B[c] + A[r * 3 + 1] * B[3 + c] + A[r * 3 + 2] * B[6 + c];
    const Zy_Vec zero(0.0, 0.0, 0.0);
    o = Zy_Vec(zero.x * B[0] + zero.y * B[3] + zero.z * B[6],
               zero.x * B[1] + zero.y * B[4] + zero.z * B[7],
               zero.x * B[2] + zero.y * B[5] + zero.z * B[8]) +
        to;
  }
  // As operator*(Zy_Pt, Zy_Tran).
  Zy_Pt operator()(const Zy_Pt& p) const {
    return Zy_Pt(p.x * m[0] + p.y * m[3] + p.z * m[6] + o.x,
                 p.x * m[1] + p.y * m[4] + p.z * m[7] + o.y,
                 p.x * m[2] + p.y * m[5] + p.z * m[8] + o.z);
  }
};

}  // namespace

uint64_t gx_glyph_generation() { return g_glyph_generation.load(std::memory_order_acquire); }

void gx_glyphs_changed() { g_glyph_generation.fetch_add(1, std::memory_order_acq_rel); }

void gx_place_glyph_strokes(const GX_Glyph_Strokes& g, GX_Stroke_Points& out, Zy_Pt& pos,
                            double s, double h, double w, bool vertical) {
  // The same transform, applied point by point, as the list form: the points come out equal.
  const Glyph_Place t(s * w, s, pos - Zy_Pt(0, 0, 0));
  for (const Zy_Pt& p : g.strokes.pts) out.pts.push_back(t(p));
  out.counts.insert(out.counts.end(), g.strokes.counts.begin(), g.strokes.counts.end());
  const bool drew = !g.strokes.counts.empty();
  const Zy_Pt e = t(g.end);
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
