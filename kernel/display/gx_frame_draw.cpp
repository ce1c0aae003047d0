// The view's selection pass, grips, single-entity drawing, the plainer full frame and the
// preview overlay after a frame.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_rubber.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"

namespace {

// Up to and including 3000 selected entities get dashes, key points and no view test; from 3001 on
// they are drawn plain, and those out of view are skipped.
constexpr int kFewSelected = 3000;

// Without an operation the settings come from gx_context, so a renderer that has none can still
// paint.
GX_System_Setting& settings_of(GX_Operation* op) {
  return op ? op->system_setting() : gx_context::settings();
}

bool is_text(const GX_Drawable& e) {
  const int id = int(e.object_id());
  return id == gx_id::id_text || id == gx_id::id_mtext;
}

// Scales r by k pixels per drawing unit about its centre, y down, with the centre where the
// view d2s shows it.
Zy_Tran about_view_centre(const Zy_Rect& r, double k, const Zy_Tran& d2s) {
  // The leftmost factor applies first. With centre (10, 5), k = 2 and d2s showing the centre at
  // (100, 80), the point (11, 6) becomes (1, 1), then (2, 2), then (2, -2), and ends at (102, 78).
  const Zy_Pt c = r.center();
  return translate_transf(-Zy_Vec(c)) * scale_transf(k) * reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
         translate_transf(Zy_Vec(c * d2s));
}

}  // namespace

// Takes the smaller of the two side ratios, so the whole entity fits its pixel size: a 4 by 2
// rectangle with a size of 40 by 30 gives min(30 / 2, 40 / 4) = 10. A side of no length counts as
// infinite and leaves the choice to the other. False, with `out` untouched, when the rectangle is
// a point.
bool GX_Draw_Render::screen_size_tran(GX_Drawable& e, Zy_Tran& out) const {
  const Zy_Rect& r = e.rect();
  if (same_point(r.lt(), r.rb(), resabs)) return false;
  const int32_t* size = e.scr_size();
  const double dx = std::fabs(r.rb().x - r.lt().x), dy = std::fabs(r.lt().y - r.rb().y);
  const double inf = std::numeric_limits<double>::infinity();
  double k = std::min(dy > 0 ? size[1] / dy : inf, dx > 0 ? size[0] / dx : inf);
  // A pixel size of 0 gives k = 0, which would collapse the entity onto its centre; scale 1 stands
  // in for it.
  if (!std::isfinite(k) || k <= 0) k = 1.0;
  out = about_view_centre(r, k, d2s_);
  return true;
}

// draw_all skips selected entities in its own walk, so this pass is what puts them into its frame,
// over the others.
void GX_Draw_Render::draw_select_list(Zy_Tran& t, Zy_Qdc& s) {
  if (!drawing_ || drawing_->selection().is_empty()) return;
  HDC dc = s.GetDC();
  if (!dc) return;
  GX_System_Setting& set = settings_of(operation_);
  const COLORREF sel = COLORREF(set.get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
  Zy_Void_List& sl = drawing_->selection();
  const bool few = sl.size() <= kFewSelected;
  const Zy_Rect& v = s.visible_rect();
  HPEN pen = few ? CreatePen(PS_SOLID, 0, sel) : nullptr;
  {
    GX_Paint_Scope paint(dc, pen, nullptr);
    if (few) s.SetLineStyleDashed(1);
    for (Zy_Void_Node* n = sl.head(); n; n = n->next()) {
      auto* e = static_cast<GX_Drawable*>(n->data());
      if (!e) continue;
      // The view test is made only for large selections. Entities without bounds pass it whatever
      // their rectangle says.
      if (!few && !overlaps(e->rect(), v) && !gx_id::unbounded(e->object_id())) continue;
      const int32_t* size = e->scr_size();
      const bool fixed = size[0] > 0 && size[1] > 0;
      if (few) {
        // Set anew for each entity, because a text before it may have switched the dashes off.
        s.SetLineStyleDashed(is_text(*e) ? 0 : 1);
        s.SetColor(sel, true);
        if (fixed) {
          Zy_Tran st;
          if (screen_size_tran(*e, st)) e->draw(nullptr, s, st);
        } else {
          e->draw(nullptr, s, t);
          if (set.get_bool_val(gx_setting::flag_selected_key_points)) e->draw_key_point(dc, s, t);
        }
      } else if (fixed) {
        // This path paints in the entity's own colour, not the selection colour, and leaves out
        // entities of 2 pixels or less on a side.
        draw_object(dc, e, size[0], size[1]);
      } else {
        s.SetColor(sel, true);
        e->draw(nullptr, s, t);
      }
      // Each entity once: a selected image was already collected with the frame.
      show(e);
    }
  }
  // The surface is used again after this pass, and what follows must not inherit the dashes.
  s.SetLineStyleDashed(0);
}

void GX_Draw_Render::draw_sel_rect(Zy_Qdc& s, Zy_Tran& t) {
  if (!drawing_ || drawing_->selection().is_empty()) return;
  GX_System_Setting& set = settings_of(operation_);
  // These flags count as on only with the value 1.
  auto on = [&](int i) { return set.get_bool_val(i) == 1; };
  // With flag_grips_for_many at 0 only a single selected entity gets grips. That flag is compared
  // with 0, so unlike the others any other value turns it on.
  if (!on(gx_setting::flag_selection_grips) ||
      (set.get_bool_val(gx_setting::flag_grips_for_many) == 0 && drawing_->selection().size() >= 2))
    return;
  const Zy_Rect& r = drawing_->sel_rect();
  if (same_point(r.lt(), r.rb(), resabs)) return;
  HDC dc = s.GetDC();
  if (!dc) return;
  bool ok = true;
  const Zy_Tran inv = t.inverse(&ok);
  if (!ok) return;
  // Four pixels in drawing units, so the grips stand just outside the rectangle at any zoom: at 10
  // pixels per unit the inverse scale is 0.1 and d is 0.4.
  const double d = 4 * inv.scaling();
  const Zy_Pt a(r.lt().x - d, r.lt().y + d, 0), b(r.rb().x + d, r.rb().y - d, 0);
  const COLORREF sel = COLORREF(set.get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
  GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, 0, sel), CreateSolidBrush(sel));
  auto grip = [&](double x, double y) { api_gx_draw_point(dc, Zy_Pt(x, y) * t, 0, 3, 1); };
  if (on(gx_setting::flag_corner_grips)) {
    grip(a.x, a.y);
    grip(b.x, a.y);
    grip(a.x, b.y);
    grip(b.x, b.y);
  }
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  if (on(gx_setting::flag_side_grips)) {
    grip(mx, a.y);
    grip(mx, b.y);
    grip(a.x, my);
    grip(b.x, my);
  }
  if (on(gx_setting::flag_centre_grip)) grip(mx, my);
}

// The order is what stacks the picture: background, unselected entities, selection, grips, then
// the copy to `target` and the previews over it. The previews never enter the frame itself.
void GX_Draw_Render::draw_all(HDC target) {
  HDC dc = qdc_.GetDC();
  if (!dc) return;
  GX_System_Setting& set = settings_of(operation_);
  const COLORREF bg = COLORREF(set.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
  const RECT client = qdc_.client_rect();
  // Kept on the surface as well as painted, because the sized draw_object compares entity colours
  // with qdc_.bg_color().
  qdc_.bg_color(bg);
  qdc_.SetColor(bg, false);
  qdc_.FillRect(client);
  // A reference to the surface's own rectangle: building it here also sets what draw_select_list
  // later reads from visible_rect().
  Zy_Rect& v = qdc_.visible_rect();
  v.build_by_RECT(client, screen_to_drawing());
  Zy_Tran t = d2s_;
  if (drawing_) {
    GX_Walk_Total walks;
    GX_Object_List& list = drawing_->get_active_object_list();
    // In state -2 the last entity of the list is left out of the frame.
    const bool stop_before_last = operation_ && operation_->state() == -2;
    auto paint = [&](GX_Drawable* e) {
      if (e->is_selected() || !e->general().visibility() || e->general().freeze()) return;
      const int id = int(e->object_id());
      // The rectangle is tested even for entities the index returned, so both walks below apply
      // the same rule.
      if (!overlaps(std::as_const(*e).rect(), v) && !GX_Area_Index::always_drawn(id)) return;
      qdc_.SetColor(COLORREF(e->general().color()) & 0xFFFFFF, true);
      e->draw(nullptr, qdc_, t);
    };
    if (GX_Area_Index* index = use_index_ ? GX_Area_Index::of(list) : nullptr) {
      index->query(v.lt().x, v.lt().y, v.rb().x, v.rb().y, candidates_);
      // The query may not return the last entity at all, so it is recognised by address and not by
      // its place among the candidates; the plain walk can simply stop at it.
      GX_Object* tail = list.get_tail();
      for (GX_Drawable* e : candidates_)
        if (!stop_before_last || e != tail) paint(e);
    } else {
      for (GX_Object* o = list.get_head(); o; o = o->next()) {
        if (stop_before_last && o == list.get_tail()) break;
        if (auto* e = dynamic_cast<GX_Drawable*>(o)) paint(e);
      }
    }
    draw_select_list(t, qdc_);
    draw_sel_rect(qdc_, t);
  }
  qdc_.bitblt(target);
  lay_previews(target);
}

// Only inserts among the shown entities are highlighted, and only when there is an entity link to
// draw them.
void GX_Draw_Render::draw_other(HDC dc, Zy_Qdc& s, const Zy_Tran& t) {
  s.SetLineStyleDashed(1);
  const Zy_Tran tt = t;
  GX_Entity_Link* link = GX_Entity_Link::get();
  tidy_shown();
  for (int i = 0; i < display_.size(); ++i) {
    auto* e = static_cast<GX_Drawable*>(display_.at(i));
    if (e && int(e->object_id()) == gx_id::id_insert && link) link->draw_highlight(*e, dc, s, tt);
  }
  s.SetLineStyleDashed(0);
}

void GX_Draw_Render::draw_object(GX_Drawable* e) {
  HDC dc = qdc_.GetDC();
  if (!e || !dc) return;
  // The global active operation serves only as a source of settings here; the member stays as it
  // is.
  GX_Operation* op = operation_ ? operation_ : g_active_operation;
  COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
  // An entity in the background's colour would not be seen, so it is inverted: white on white,
  // 0xFFFFFF, becomes 0x000000.
  if (c == (COLORREF(settings_of(op).get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF))
    c = ~c & 0xFFFFFF;
  {
    // Drawn into the frame, then shown: the frame stays the clean image previews lie over.
    GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, 0, c), CreateSolidBrush(c));
    qdc_.SetColor(c, false);
    Zy_Tran t = d2s_;
    e->draw(nullptr, qdc_, t);
  }
  show(e);
  if (qdc_.window() && qdc_.bitblt(nullptr)) lay_previews(nullptr);
}

// Fits the entity into w by h less 2 pixels each way: a 4 by 2 rectangle in 42 by 22 gives min(40
// / 4, 20 / 2) = 10. It draws on the caller's `dc` with a surface of its own, so the renderer's
// frame is not touched.
void GX_Draw_Render::draw_object(HDC dc, GX_Drawable* e, int w, int h) {
  if (!dc || !e || w <= 2 || h <= 2) return;
  const Zy_Rect& r = e->rect();
  if (same_point(r.lt(), r.rb(), resabs)) return;
  const double dx = std::fabs(r.rb().x - r.lt().x), dy = std::fabs(r.lt().y - r.rb().y);
  const double inf = std::numeric_limits<double>::infinity();
  const double k = std::min(dx > 0 ? (w - 2) / dx : inf, dy > 0 ? (h - 2) / dy : inf);
  if (!std::isfinite(k)) return;
  Zy_Tran s = about_view_centre(r, k, d2s_);
  COLORREF colour = COLORREF(e->general().color()) & 0xFFFFFF;
  if (colour == qdc_.bg_color()) colour = ~colour & 0xFFFFFF;
  Zy_Qdc temp;
  GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, e->general().display_width(), colour), nullptr);
  e->draw(dc, temp, s);
}

// A given target gets the previews only if it belongs to the view's window, so a memory or printer
// context stays without them. With null the window's own context is borrowed and released here.
void GX_Draw_Render::lay_previews(HDC target) {
  HWND w = qdc_.window();
  if (!w) return;
  if (target) {
    if (WindowFromDC(target) == w) GX_Rubber::overlay(*this, target);
    return;
  }
  if (HDC wdc = GetDC(w)) {
    GX_Rubber::overlay(*this, wdc);
    ReleaseDC(w, wdc);
  }
}
