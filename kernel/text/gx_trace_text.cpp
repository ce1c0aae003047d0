/*
 * Sets the characters of a string along a path, each as its own GX_Text turned to the path's
 * direction, and can fill their outlines with a hatch pattern. The path is a stored set of points,
 * refreshed from a linked curve when that curve can be found. build_draw does the work: it
 * refreshes the path, cuts the offsets from its ends, measures the characters, places them and
 * builds the fill. The property setters only store values, so a change shows after the next
 * build_draw. draw and pick use what that build left.
 */
#include "kernel/text/gx_trace_text.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_text_pattern_io.h"
#include "kernel/text/gx_text_pieces.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

using namespace gx_prop;

namespace {

GX_Krx_Registration reg_trace_text('S', &gx_krx_make<GX_Trace_Text>);

constexpr int kArcPathPoints = 50;

double seg_len(const Zy_Pt& a, const Zy_Pt& b) { return (b - a).len(); }

// The point `d` along a -> b; a itself for a segment of no length.
Zy_Pt along(const Zy_Pt& a, const Zy_Pt& b, double d) {
  // d is not limited to the segment: from (0,0) to (10,0), 3 gives (3,0) and 12 gives (12,0), so
  // callers choose the segment first.
  const double len = seg_len(a, b);
  return len > 0.0 ? a + (b - a) * (d / len) : a;
}

}  // namespace

GX_Trace_Text::GX_Trace_Text() {
  GX_Undo_Pause pause;
  pattern_ = std::make_unique<GX_Hatch_Type>();
}

GX_Trace_Text::~GX_Trace_Text() {
  GX_Undo_Pause pause;
  items_.clear();
  clear_fill();
}

// loops_ holds loops made with new in build_draw, so both lists are emptied through the hatch
// type's delete functions, before each rebuild and on destruction.
void GX_Trace_Text::clear_fill() {
  GX_Hatch_Type::delete_loops(loops_);
  GX_Hatch_Type::delete_ptsets(ptsets_);
}

// A name that is empty or starts with a space means no pattern; the characters then draw
// themselves.
bool GX_Trace_Text::is_have_htype() const {
  return pattern_ && !pattern_->name().empty() && pattern_->name()[0] != ' ';
}

// ---- the path and its curve ----

void GX_Trace_Text::path_entity(GX_Drawable* curve) {
  // Unlinking with null keeps the points taken last, so the text stays where it was.
  path_id_ = curve ? curve->system_id() : 0;
  if (curve) take_path(*curve);
}

// Looks the curve up by id on every call instead of keeping a pointer, so an erased curve gives
// null rather than a dangling pointer. The text's own drawing is searched first, the current one
// only when it has none. The text itself is never returned as its own path.
GX_Drawable* GX_Trace_Text::path_entity() const {
  if (path_id_ == 0) return nullptr;
  GX_Drawing* d = drawing() ? drawing() : gx_context::drawing();
  GX_Drawable* e = d ? d->find_obj(path_id_) : nullptr;
  return e != this ? e : nullptr;
}

// Copies the curve's points into path_. Equal start and end parameters mean the whole curve;
// different ones take only the span between them. When the points of an arc or spline span cannot
// be had, path_ keeps its former points.
void GX_Trace_Text::take_path(GX_Drawable& curve) {
  auto* geom = dynamic_cast<GX_Geom*>(&curve);
  if (!geom) return;
  const bool span = start_param_ != end_param_;
  switch (curve.object_id()) {
    case gx_id::id_circle:
    case gx_id::id_arc:
      if (auto* c = dynamic_cast<GX_Circle*>(geom); c && span) {
        Zy_Pt pts[kArcPathPoints];
        if (arc_to_ptset(c->center(), c->radius(), start_param_, end_param_, kArcPathPoints, pts))
          path_.init(pts, kArcPathPoints);
        return;
      }
      break;
    case gx_id::id_bspline:
      if (span) {
        Zy_Pt_List l;
        if (geom->get_ptlist_by_params(start_param_, end_param_, l)) path_.init(l);
        return;
      }
      break;
    case gx_id::id_line:
      if (span) {
        const Zy_Pt ends[2] = {geom->get_point_by_param(start_param_),
                               geom->get_point_by_param(end_param_)};
        path_.init(ends, 2);
        return;
      }
      break;
    // A span on this type keeps the points already in path_; only equal parameters take the
    // curve's points anew.
    case gx_id::id_lines:
      if (span) return;
      break;
    default: break;
  }
  path_ = geom->segment_set();
}

// Returns the path without start_offset_ at the front and end_offset_ at the back. For (0,0),
// (10,0), (20,0) with offsets 3 and 4 the result is (3,0), (10,0), (16,0). Offsets that together
// reach the path's length are ignored and the whole path is used. A path of two or more points
// gives at least two, which build_draw relies on.
std::vector<Zy_Pt> GX_Trace_Text::working_path() const {
  const int n = path_.count();
  const Zy_Pt* p = path_.points();
  std::vector<Zy_Pt> w(p, p + n);
  const double total = cal_perimeter(p, n);
  if (start_offset_ + end_offset_ >= total || (start_offset_ == 0 && end_offset_ == 0)) return w;
  // Cut `off` from the front of pts: the new first point and the index of the first point
  // kept after it.
  auto cut = [](const std::vector<Zy_Pt>& pts, double off, Zy_Pt& s, size_t& inner) {
    s = pts.front();
    inner = 1;
    if (off <= 0) return;
    double r = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const double len = seg_len(pts[i], pts[i + 1]);
      if (r + len > off) {
        s = along(pts[i], pts[i + 1], off - r);
        inner = i + 1;
        return;
      }
      // A cut exactly on a vertex makes that vertex the new end and skips it as an inner point, so
      // it does not appear twice.
      if (r + len == off) {
        s = pts[i + 1];
        inner = i + 2;
        return;
      }
      r += len;
    }
  };
  Zy_Pt S, E;
  size_t first_inner = 1, last_inner_back = 1;
  cut(w, start_offset_, S, first_inner);
  std::vector<Zy_Pt> back(w.rbegin(), w.rend());
  cut(back, end_offset_, E, last_inner_back);
  // Points strictly between: indices first_inner .. n - 1 - last_inner_back.
  std::vector<Zy_Pt> out{S};
  // The back cut counts from the end, so its index is turned round here; the clamp keeps the
  // unsigned subtraction from wrapping.
  const size_t last_inner = w.size() - 1 - std::min(last_inner_back, w.size() - 1);
  for (size_t i = first_inner; i <= last_inner && i < w.size(); ++i) out.push_back(w[i]);
  out.push_back(E);
  return out;
}

// Replaces the private style with a copy of the named one. If the drawing has no such style,
// style_ becomes null and build_draw uses the default text style.
void GX_Trace_Text::find_style(GX_Drawing* d) {
  GX_Undo_Pause pause;
  auto* s = d ? dynamic_cast<GX_Text_Style*>(d->find_text_style(style_name_.c_str())) : nullptr;
  if (!s) {
    style_.reset();
    return;
  }
  style_ = std::make_unique<GX_Text_Style>();
  auto hold = gx_hold_if_default_text_style(s);
  s->copy_to(*style_);
}

// Gives a style that can be edited, making a private copy of the default on first use when none
// was found by name.
GX_Text_Style& GX_Trace_Text::own_style() {
  if (!style_) {
    GX_Undo_Pause pause;
    style_ = gx_default_text_style_copy();
  }
  return *style_;
}

// Naming a style drops any slant or font set on the private copy before.
void GX_Trace_Text::style_name(const char* s) {
  style_name_ = s ? s : "";
  find_style(drawing() ? drawing() : gx_context::drawing());
}

// ---- build ----

void GX_Trace_Text::build_draw() {
  // The linked curve is read again at each build, so the text follows a curve that has been
  // edited.
  if (GX_Drawable* curve = path_entity()) take_path(*curve);
  clear_fill();
  // The placing below needs W[0] and W[1] for a direction.
  if (path_.count() < 2) return;
  GX_Undo_Pause pause;
  items_.clear();
  const std::vector<std::string> chars = gx_split_chars(text_);
  const std::vector<Zy_Pt> W = working_path();
  const size_t m = W.size();
  const double L = cal_perimeter(W.data(), int(m));

  // First pass: every character is built at the path's start just to measure its width, from base
  // point to right edge. The sum gives the gap when spreading: on a path of length 20, four
  // characters of width 2 leave (20 - 8) / 3 = 4 between neighbours. Characters wider than the
  // path in total give a negative gap and overlap.
  double sum = 0.0;
  for (const std::string& c : chars) {
    auto t = std::make_unique<GX_Text>(W[0], GX_String(c.c_str()));
    if (style_) t->init_text_style(style_.get());
    else gx_copy_default_text_style(t->text_style());
    t->text_style().height(height_);
    t->text_style().width_scale(width_scale_);
    t->general().color(general().color());
    t->general().display_width(general().display_width());
    t->build_draw();
    sum += std::fabs(std::max(t->rect().lt().x, t->rect().rb().x) - t->base_pos().x);
    items_.push_back(std::move(t));
  }
  const size_t n = items_.size();
  // One character has no gap to spread over.
  const double gap = att_ == kSpread ? (n > 1 ? (L - sum) / double(n - 1) : 0.0) : space_;

  // Second pass: P is the current character's base point, k the index of the path point that
  // starts its segment, and d the distance from the previous base point.
  Zy_Pt P = W[0];
  size_t k = 0;
  double d = 0.0;
  for (size_t i = 0; i < n; ++i) {
    GX_Text& t = *items_[i];
    if (d != 0.0) {
      double r = 0.0;
      // Walks d along the path, the first step from P and later ones from whole vertices. On
      // (0,0), (10,0), (10,10) with P at (8,0) and d 5, the first segment uses up 2 and the second
      // the other 3, so P becomes (10,3) and k 1. If the path ends first, P and k stay as they
      // are.
      for (size_t j = k; j + 1 < m; ++j) {
        const Zy_Pt& from = j == k ? P : W[j];
        const double len = seg_len(from, W[j + 1]);
        if (r + len < d) {
          r += len;
          continue;
        }
        P = along(from, W[j + 1], d - r);
        k = j;
        break;
      }
    }
    // Must come before base_pos(P) and the turn: the box still belongs to the first pass, so only
    // now does it match the old base point and give the true width.
    d = std::fabs(std::max(t.rect().lt().x, t.rect().rb().x) - t.base_pos().x) + gap;
    t.base_pos(P);
    // The direction is that of the segment under P. The first character takes the first segment;
    // one that falls on W[k] takes the segment arriving there, or the leaving one at the path's
    // start, since P - W[k] would have no usable direction.
    Zy_Vec v;
    if (i == 0) {
      v = W[1] - W[0];
    } else if (!same_point(P, W[k], resabs)) {
      v = P - W[k];
    } else {
      v = k > 0 ? P - W[k - 1] : W[k + 1] - P;
    }
    double angle = v.angle2D();
    // Turns the character upside down and keeps the angle below a full turn: 3/2 pi plus pi wraps
    // to 1/2 pi.
    if (rotate180_) {
      angle += M_PI;
      if (angle >= 2 * M_PI) angle -= 2 * M_PI;
    }
    t.text_style().angle(angle);
    // Mirrored characters keep their other style bits.
    if (backwards_)
      t.text_style().font_style(t.text_style().font_style() | GX_Text_Style::style_backward);
    t.build_draw();
  }

  // The fill needs the final outlines, so it follows the second pass. Each outline of two or more
  // points becomes a closed loop, and the loops of all characters go to the pattern in one call.
  if (is_have_htype()) {
    for (auto& t : items_) {
      auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(t->draw_node());
      if (!node) continue;
      for (int s = 0; s < node->set_count(); ++s) {
        if (node->count(s) < 2) continue;
        auto* loop = new Zy_Loop();
        const Zy_Pt* pts = node->set_points(s);
        for (int q = 0; q < node->count(s); ++q) loop->add(pts[q]);
        loop->closed(true);
        loops_.add(loop);
      }
    }
    pattern_->render_loops_to_ptsets_list(loops_, ptsets_, 0, nullptr);
  }
  // With no character box to join, the box shrinks to the path's start point.
  if (!gx_pieces_rect(items_, rect())) rect().set_rect(W[0], W[0]);
}

// Without a pattern the characters draw themselves, after taking over this text's selection flag.
// With one, the fill and outlines are drawn here through GDI.
void GX_Trace_Text::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  if (items_.empty()) return;
  if (!is_have_htype()) {
    for (auto& t : items_) {
      t->sel_flag(sel_flag());
      t->draw(dc, qdc, view);
    }
    return;
  }
  HDC hdc = dc ? dc : qdc.GetDC();
  if (!hdc) return;
  const auto& settings = gx_context::settings();
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  HPEN pen = nullptr;
  HGDIOBJ old = nullptr;
  // During rubber-banding no pen is made and the one already in the device context is used.
  // Otherwise a selected text gets a dotted pen in the selection colour, and any other its own
  // colour, inverted when it equals the background.
  if (!g_is_rubbering) {
    if (is_selected()) {
      pen = CreatePen(PS_DOT, general().display_width(),
                      COLORREF(settings.get_long_val(gx_setting::long_selection_colour)));
    } else {
      const COLORREF bg =
          COLORREF(settings.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
      if (c == bg) c = ~c & 0xFFFFFF;
      pen = CreatePen(PS_SOLID, general().display_width(), c);
    }
    old = SelectObject(hdc, pen);
  }
  gx_draw_ptsets(hdc, ptsets_, view, c);
  for (Zy_Void_Node* node = loops_.head(); node; node = node->next())
    static_cast<Zy_Loop*>(node->data())->draw(hdc, view);
  // The old pen goes back first, because GDI cannot delete a pen that is still selected.
  if (pen) {
    SelectObject(hdc, old);
    DeleteObject(pen);
  }
}

bool GX_Trace_Text::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                         int& index, GX_Mouse_Tool* tool) {
  return gx_pick_pieces(items_, p, scratch, tol, snapped, code, index, tool);
}

void GX_Trace_Text::translate(const Zy_Tran& t, int16_t mode) {
  // The path moves in every mode. Only mode 1 also moves the built characters, loops and fill;
  // after other modes they wait for build_draw, which takes a linked curve's points again.
  path_.translate(t);
  if (mode != 1) return;
  GX_Undo_Pause pause;
  for (auto& item : items_) item->translate(t, 1);
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
    static_cast<Zy_Loop*>(n->data())->translate(t);
  for (Zy_Void_Node* n = ptsets_.head(); n; n = n->next())
    static_cast<Zy_Pt_Sets*>(n->data())->translate(t);
  GX_Drawable::translate(t, mode);
  // The moved corners of a turned box hold more than the characters: take theirs again.
  Zy_Rect box;
  if (gx_pieces_rect(items_, box)) rect() = box;
}

bool GX_Trace_Text::copy_to(GX_Object*& target) {
  auto* c = gx_copy_target<GX_Trace_Text>(target);
  // A target of another class gives false; copying onto itself succeeds without doing anything.
  if (!c || c == this) return c != nullptr;
  c->text_ = text_;
  c->style_name_ = style_name_;
  {
    GX_Undo_Pause pause;
    // The copy gets a style object of its own, so later edits to one text do not reach the other.
    c->style_ = style_ ? std::make_unique<GX_Text_Style>(*style_) : nullptr;
  }
  c->space_ = space_;
  c->rotate180_ = rotate180_;
  c->backwards_ = backwards_;
  c->att_ = att_;
  c->offset_ = offset_;
  c->loop_ = loop_;
  c->height_ = height_;
  c->width_scale_ = width_scale_;
  c->start_offset_ = start_offset_;
  c->end_offset_ = end_offset_;
  c->path_ = path_;
  c->path_id_ = path_id_;
  pattern_->copy_to(c->pattern_.get());
  return GX_Drawable::copy_to(target);
}

// ---- properties ----

Zy_Pt GX_Trace_Text::get_point(int n, int sub) const {
  // These are the ends of the whole path, before the offsets are cut off.
  const int count = path_.count();
  if (n == prop_start && count > 0) return path_[0];
  if (n == prop_end && count > 0) return path_[count - 1];
  return GX_Drawable::get_point(n, sub);
}

double GX_Trace_Text::get_real(int n, int sub) const {
  switch (n) {
    case prop_text_height: return height_;
    case prop_text_width_scale: return width_scale_;
    // Slant and fonts are read from the first built character, so a value just set through
    // own_style is seen here only after the next build.
    case prop_text_oblique:
      return items_.empty() ? 1.0 : items_.front()->text_style().oblique_angle();
    case prop_trace_text_space: return space_;
    case prop_trace_text_start_offset: return start_offset_;
    case prop_trace_text_end_offset: return end_offset_;
    case prop_trace_text_start_param: return start_param_;
    case prop_trace_text_end_param: return end_param_;
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Trace_Text::get_int(int n, int sub) const {
  switch (n) {
    case prop_vertex_count: return path_.count();
    case prop_trace_text_att: return int32_t(att_);
    default: return GX_Drawable::get_int(n, sub);
  }
}

const char* GX_Trace_Text::get_string(int n, int sub) {
  const GX_Text_Style* s = items_.empty() ? nullptr : &items_.front()->text_style();
  switch (n) {
    case prop_text_string: return text_.c_str();
    case prop_text_font:
    case prop_text_big_font:
      if (const char* name = gx_style_font_name(s, n, scratch_)) return name;
      break;
    case prop_text_pattern: return pattern_->name().c_str();
    case prop_text_user_pattern: return pattern_->data().c_str();
    default: break;
  }
  return GX_Drawable::get_string(n, sub);
}

// A value that is not finite is dropped for the listed codes before modify_real sees it. In each
// case modify_real runs while the field still holds its old value, so keep that order.
void GX_Trace_Text::set_real(int32_t n, double value, int32_t sub) {
  if (!std::isfinite(value) &&
      (n == prop_text_direction || n == prop_text_height || n == prop_text_width_scale ||
       n == prop_text_oblique || n == prop_trace_text_space || n == prop_text_pattern_scale ||
       n == prop_trace_text_start_offset || n == prop_trace_text_end_offset ||
       n == prop_trace_text_start_param || n == prop_trace_text_end_param))
    return;
  switch (n) {
    case prop_text_direction:
      modify_real(n, value);
      pattern_->angle(value);
      return;
    case prop_text_height:
      modify_real(n, value);
      height_ = value;
      return;
    case prop_text_width_scale:
      modify_real(n, value);
      width_scale_ = value;
      return;
    case prop_text_oblique:
      // Only this text's own style copy: the drawing's style and the default stay as they are.
      modify_real(n, value);
      own_style().oblique_angle(value);
      return;
    case prop_trace_text_space:
      modify_real(n, value);
      space_ = value;
      return;
    case prop_text_pattern_scale:
      modify_real(n, value);
      pattern_->scale(value);
      return;
    case prop_trace_text_start_offset:
      modify_real(n, value);
      start_offset_ = value;
      return;
    case prop_trace_text_end_offset:
      modify_real(n, value);
      end_offset_ = value;
      return;
    case prop_trace_text_start_param:
      modify_real(n, value);
      start_param_ = value;
      return;
    case prop_trace_text_end_param:
      modify_real(n, value);
      end_param_ = value;
      return;
    default: GX_Drawable::set_real(n, value, sub);
  }
}

// Only the pattern type is set here; prop_trace_text_att can be read through get_int, but setting
// it goes to the base class.
void GX_Trace_Text::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n != prop_trace_text_pattern_type) return GX_Drawable::set_int(n, value, sub);
  modify_long(n, value);
  pattern_->patterntype(value);
}

void GX_Trace_Text::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  GX_Drawable::set_point(n, value, sub);
}

// Null counts as an empty string for the text and the fonts, and as "SOLID" for the user pattern.
// Each case then goes on to the base class, which gets the value as passed, null included.
void GX_Trace_Text::set_string(int32_t n, const char* value, int32_t sub) {
  const char* v = value ? value : "";
  switch (n) {
    case prop_text_string:
      modify_string(n, v);
      text_ = v;
      break;
    case prop_text_font:
    case prop_text_big_font: {
      modify_string(n, v);
      if (n == prop_text_font) own_style().font_lib(v);
      else own_style().big_font_lib(v);
      break;
    }
    case prop_text_user_pattern: {
      const char* text = value ? value : "SOLID";
      modify_string(n, text);
      // Longer pattern text is cut at kMaxUserPattern characters.
      const std::string s(text, strnlen(text, GX_Text::kMaxUserPattern));
      pattern_->data(s);
      // The old definition lines are cleared before the new text is parsed, so the two do not mix.
      pattern_->clear_define_strings();
      gx_pattern_by_text(*pattern_, s.c_str());
      break;
    }
    default: break;
  }
  GX_Drawable::set_string(n, value, sub);
}

// ---- record ----

GX_Result GX_Trace_Text::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_Drawing* d = io.drawing() ? io.drawing() : drawing();
  // The style's option records have to stand before the 'S' that starts this record. If the
  // drawing lacks the style, only its name is written.
  if (d)
    if (auto* s = dynamic_cast<GX_Text_Style*>(d->find_text_style(style_name_.c_str()))) {
      auto hold = gx_hold_if_default_text_style(s);
      GX_TRY(s->sync_write(io));
    }
  GX_TRY(io.write(uint8_t('S')));
  GX_TRY(const_cast<GX_Trace_Text*>(this)->save_xdata(io));
  GX_TRY(GX_String(text_.c_str()).serialize(io));
  GX_TRY(GX_String(style_name_.c_str()).serialize(io));
  // materialize reads these into reals[0] to reals[7] by position, height_ being reals[2] for
  // instance, so the two orders must change together.
  for (double v : {space_, offset_, height_, width_scale_, start_offset_, end_offset_, start_param_,
                   end_param_})
    GX_TRY(io.write_double(v));
  for (bool b : {rotate180_, backwards_, loop_}) GX_TRY(io.write(uint8_t(b ? 1 : 0)));
  GX_TRY(io.write(att_));
  // The points are stored but path_id_ is not, so a text read into a new object lies on these
  // points until path_entity links a curve.
  GX_TRY(io.write(path_));
  return gx_write_pattern(io, *pattern_);
}

// The whole record is read into locals before the members are set, so a read that fails midway
// leaves the text, path and pattern as they were.
GX_Result GX_Trace_Text::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_String text, style;
  GX_TRY(text.materialize(io));
  GX_TRY(style.materialize(io));
  double reals[8] = {};
  for (double& v : reals) GX_TRY(gx_entity_io::read_finite(io, v));
  uint8_t flags[3] = {};
  for (uint8_t& f : flags) GX_TRY(io.read(f));
  uint32_t att = 0;
  GX_TRY(io.read(att));
  Zy_Pt_Set path;
  GX_TRY(io.read(path));
  // One NaN or infinite coordinate would spread through the path's length into the place of every
  // character, so such a record is refused.
  for (int i = 0; i < path.count(); ++i)
    if (!std::isfinite(path[i].x) || !std::isfinite(path[i].y) || !std::isfinite(path[i].z))
      return gx_result::corrupt_data;
  GX_Hatch_Type pattern;
  GX_TRY(gx_read_pattern(io, pattern));
  GX_TRY(general().materialize(op, io));
  text_ = text.to_cp936();
  style_name_ = style.to_cp936();
  space_ = reals[0];
  offset_ = reals[1];
  height_ = reals[2];
  width_scale_ = reals[3];
  start_offset_ = reals[4];
  end_offset_ = reals[5];
  start_param_ = reals[6];
  end_param_ = reals[7];
  rotate180_ = flags[0] != 0;
  backwards_ = flags[1] != 0;
  loop_ = flags[2] != 0;
  // The number is not checked against a list: build_draw treats anything but kSpread as fixed
  // spacing by space_.
  att_ = att;
  path_ = path;
  pattern.copy_to(pattern_.get());
  // The style comes from the drawing being read, not whichever drawing is current.
  find_style(io.drawing());
  return gx_result::ok;
}

GX_Result GX_Trace_Text::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }
