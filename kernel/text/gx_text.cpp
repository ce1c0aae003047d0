#include "kernel/text/gx_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <strings.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/text/gx_ft_text_layout.h"
#include "kernel/text/gx_text_budget.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_pattern_io.h"
#include "kernel/text/gx_text_pieces.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

using namespace gx_prop;

namespace {

GX_Krx_Registration reg_text('T', &gx_krx_make<GX_Text>);
GX_Krx_Registration reg_text_old(0x14, &gx_krx_make<GX_Text>);

// Signed angle about +z from a to b.
double angle_between(const Zy_Vec& a, const Zy_Vec& b) {
  return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}

bool is_solid_pattern(const char* v) { return strcasecmp(v, "SOLID") == 0 || strcasecmp(v, "_SOLID") == 0; }

// The box a window-system text is written in: from the insertion point, `bytes` cells of the
// height times the width factor wide and the height high.
Zy_Rect window_text_box(const Zy_Pt& at, const GX_Text_Style& s, size_t bytes) {
  const double h = s.height();
  Zy_Rect r;
  r.set_rect(Zy_Pt(at.x, at.y + h, at.z),
             Zy_Pt(at.x + h * s.width_scale() * double(bytes), at.y, at.z));
  return r;
}

// The style every text starts from, shared until a text writes to its own. Never freed:
// texts may still be made and dropped while the process ends.
const std::shared_ptr<const GX_Text_Style>& blank_style() {
  static const auto* blank = [] {
    GX_Undo_Pause pause;
    return new std::shared_ptr<const GX_Text_Style>(std::make_shared<GX_Text_Style>());
  }();
  return *blank;
}

// What a text without a tag or prompt reads.
const GX_String& no_string() {
  static const auto* none = new GX_String();
  return *none;
}

// What a text without a pattern of its own reads.
const GX_Hatch_Type& default_pattern() {
  static const auto* pattern = new GX_Hatch_Type();
  return *pattern;
}

}  // namespace

GX_Text::GX_Text() { make_style(); }

GX_Text::GX_Text(const Zy_Pt& base, const GX_String& text) : base_(base), text_(text) {
  make_style();
}

GX_Text::GX_Text(const Zy_Pt& base, const GX_String& text, const Zy_Pt*, int, const int*, int,
                 const int*)
    : GX_Text(base, text) {}

GX_Text::~GX_Text() = default;

void GX_Text::make_style() { style_ = blank_style(); }

GX_Text_Style& GX_Text::own_style() {
  if (style_.use_count() > 1) {
    GX_Undo_Pause pause;
    style_ = std::make_shared<GX_Text_Style>(*style_);
  }
  // Made writable and held by this text alone.
  return const_cast<GX_Text_Style&>(*style_);
}

GX_Hatch_Type* GX_Text::htype() {
  if (!pattern_) pattern_ = std::make_unique<GX_Hatch_Type>();
  return pattern_.get();
}

const GX_Hatch_Type* GX_Text::htype() const { return pattern_ ? pattern_.get() : &default_pattern(); }

bool GX_Text::init_text_style(GX_Drawing* d, const char* name) {
  if (d && name) {
    for (GX_Object* o = d->text_style_list().get_head(); o; o = o->next()) {
      auto* s = dynamic_cast<GX_Text_Style*>(o);
      if (s && zy::iequals_mbcs(s->name().to_cp936(), name)) {
        s->copy_to(own_style());
        return true;
      }
    }
  }
  GX_Undo_Pause pause;
  bool made = false;
  std::unique_ptr<GX_Text_Style> standard = gx_default_text_style_copy(&made);
  standard->copy_to(own_style());
  if (made && d) d->text_style_list().add_tail(standard.release());
  return false;
}

void GX_Text::init_text_style(const GX_Text_Style* style) {
  if (style) style->copy_to(own_style());
}

const GX_String& GX_Text::tag() const { return attribute_ ? attribute_->tag : no_string(); }

void GX_Text::set_tag(const char* s) { attribute_strings().tag = s ? s : ""; }

const GX_String& GX_Text::prompt() const { return attribute_ ? attribute_->prompt : no_string(); }

void GX_Text::set_prompt(const char* s) { attribute_strings().prompt = s ? s : ""; }

GX_Text::Attribute_Strings& GX_Text::attribute_strings() {
  if (!attribute_) attribute_ = std::make_unique<Attribute_Strings>();
  return *attribute_;
}

void GX_Text::bound_pts(const Zy_Pt& p0, const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3) {
  // Every layout sets them: the array is made once.
  if (bound_)
    *bound_ = {p0, p1, p2, p3};
  else
    bound_ = std::make_unique<std::array<Zy_Pt, 4>>(std::array<Zy_Pt, 4>{p0, p1, p2, p3});
}

void GX_Text::build_text_by_bound_pts() {
  if (!bound_) return;
  const std::array<Zy_Pt, 4>& b = *bound_;
  if (same_point(b[0], b[1], resabs)) return;
  size_t n = text_.to_cp936().size();
  Zy_Vec top = b[2] - b[3];
  double top_len = std::hypot(top.x, top.y);
  if (n == 0 || top_len <= resabs) return;
  Zy_Vec d = b[0] - b[2];
  double height = std::fabs(d.x * top.y - d.y * top.x) / top_len;
  // A box with no height would make the width factor infinite.
  if (height <= resabs) return;
  Zy_Vec base = b[1] - b[0];
  GX_Text_Style& style = own_style();
  style.height(height);
  style.width_scale(std::hypot(base.x, base.y) / (double(n) * height));
  style.angle(angle_between(Zy_Vec(1, 0, 0), base));
  style.oblique_angle(angle_between(base, b[2] - b[1]));
  build_draw();
}

bool GX_Text::is_have_htype() const {
  return pattern_ && !pattern_->name().empty() && pattern_->name()[0] != ' ';
}

void GX_Text::layout(bool any_font) {
  recipe_.reset();
  rect().set_rect(base_, base_);
  if (!any_font && style_->use_gdi() == 1) {
    rect().set_rect(Zy_Pt(base_.x - 0.1, base_.y + 0.1, base_.z),
                    Zy_Pt(base_.x + 0.1, base_.y - 0.1, base_.z));
    // Written in the box its height and width factor give, which must hold it for zoom all
    // and picking; a text of a fixed pixel height has no box in drawing units.
    const size_t n = text_.to_cp936().size();
    if (style_->fixed_height() != 1 && n > 0 && style_->height() > 0.0)
      rect() = window_text_box(base_, *style_, n);
    return;
  }
  std::string s = text_.to_cp936();
  if (s.empty() || !style_->font_lib()) return;
  // The text budget: characters per text, stroke points per drawing.
  GX_Drawing* d = drawing();
  auto* old = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node());
  const int64_t old_points = old ? old->total_count() : 0;
  if (gx_text_cut_chars(s)) gx_text_report_chars_cut(d);
  if (gx_text_points_left(d) + old_points <= 0) {
    gx_text_points_used(d, old_points, 0);
    draw_node(nullptr);
    gx_text_report_points_cut(d);
    return;
  }
  Zy_Pt pen = base_;
  Zy_Pt b[4];
  if (defer_strokes_ && !any_font && g_y_dir && !pattern_ && !d) {
    // Measured only: the recipe makes the same strokes when they are asked for.
    auto recipe = std::make_unique<Stroke_Recipe>();
    std::array<Zy_Pt, 4> bound;
    measure_piece(s, base_, *style_, rect(), bound, space_len_, *recipe);
    recipe->owner = this;
    bound_pts(bound[0], bound[1], bound[2], bound[3]);
    draw_node(nullptr);
    recipe_ = std::move(recipe);
    return;
  }
  auto node = std::make_unique<GX_Draw_Lines_Sets>(COLORREF(general().color()), this);
  GX_Draw_Lines_Sets* raw = node.get();
  const bool ttf = style_->font_lib()->is_ttf_font() && !any_font;
  // The layouts only read the style.
  auto* style = const_cast<GX_Text_Style*>(style_.get());
  if (ttf)
    ft_text_2_ptsets(s.c_str(), &pen, style, raw, &rect(), b, &space_len_);
  else
    text_2_ptsets(s.c_str(), &pen, style, raw, &rect(), b, &space_len_);
  bound_pts(b[0], b[1], b[2], b[3]);
  if (!any_font && !g_y_dir) {
    Zy_Vec to_origin = Zy_Pt(0, 0, 0) - base_;
    Zy_Tran m = translate_transf(to_origin) * scale_transf(1.0, -1.0, 1.0) *
                translate_transf(-to_origin);
    raw->Zy_Pt_Sets::translate(m);
    rect().init_by_pts(raw->points(), raw->total_count());
  }
  if (pattern_) pattern_->clear();
  if (style_->font_lib()->is_ttf_font()) fill_outlines(*raw);
  gx_text_points_used(d, old_points, raw->total_count());
  draw_node(std::move(node));
}

void GX_Text::measure_piece(const std::string& text, const Zy_Pt& at, const GX_Text_Style& style,
                            Zy_Rect& rect, std::array<Zy_Pt, 4>& bound, double& advance,
                            Stroke_Recipe& r) {
  r = Stroke_Recipe();
  r.at = at;
  r.measured = true;
  rect.set_rect(at, at);
  Zy_Pt pen = at;
  Zy_Pt b[4];
  // The layouts only read the style.
  auto* laid_style = const_cast<GX_Text_Style*>(&style);
  if (style.font_lib()->is_ttf_font()) {
    r.outlines = true;
    r.filled = outlines_filled();
    ft_text_2_ptsets(text.c_str(), &pen, laid_style, nullptr, &rect, b, &advance, &r.points);
  } else {
    text_2_ptsets(text.c_str(), &pen, laid_style, nullptr, &rect, b, &advance, &r.points);
  }
  bound = {b[0], b[1], b[2], b[3]};
}

bool GX_Text::outlines_filled() {
  // Painted filled unless the user asked for outlines only.
  return gx_context::settings().get_bool_val(gx_setting::flag_text_display) == 0;
}

void GX_Text::fill_outlines(GX_Draw_Lines_Sets& outlines) {
  if (!is_have_htype()) {
    outlines.closed(outlines_filled());
    return;
  }
  // A solid background has no lines to draw: it is the plain fill.
  if (is_solid_pattern(pattern_->name().c_str())) {
    outlines.closed(true);
    return;
  }
  const Zy_Pt* sp = outlines.points();
  for (int k = 0; k < outlines.set_count(); sp += outlines.count(k), ++k) {
    int n = outlines.count(k);
    if (n > 1 && same_point(sp[0], sp[n - 1], resabs)) --n;  // the ring closes itself
    if (n < 2) continue;
    auto* loop = new Zy_Loop();
    for (int i = 0; i < n; ++i) loop->add(sp[i]);
    loop->closed(true);
    loop->build_rect();
    pattern_->loop_list().add(loop);
  }
  pattern_->build_draw();
}

void GX_Text::build_draw() { layout(false); }

bool GX_Text::release_strokes(Stroke_Recipe recipe) {
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node());
  if (!node || style_->use_gdi() == 1 || !style_->font_lib() || pattern_) return false;
  recipe.outlines = style_->font_lib()->is_ttf_font();
  // Only outlines are painted filled.
  if (node->closed() && !recipe.outlines) return false;
  recipe.filled = node->closed();
  recipe_ = std::make_unique<Stroke_Recipe>(std::move(recipe));
  draw_node(nullptr);
  return true;
}

void GX_Text::remake_strokes(GX_Draw_Lines_Sets& node) const {
  remake_strokes(text_.to_cp936(), *style_, *recipe_, &node);
}

void GX_Text::remake_strokes(std::string s, const GX_Text_Style& style, const Stroke_Recipe& r,
                             GX_Draw_Lines_Sets* node, std::array<Zy_Pt, 4>* bound,
                             double* advance, int* points) {
  if (node) node->Zy_Pt_Sets::clear();
  // The first layout was cut the same way (and said so then).
  gx_text_cut_chars(s);
  Zy_Pt pen = r.at;
  Zy_Pt b[4];
  double moved = 0.0;
  int made = 0;
  // The layouts only read the style. The extents were taken at the build: none here.
  auto* laid_style = const_cast<GX_Text_Style*>(&style);
  const bool laid_out =
      !s.empty() && (r.outlines ? ft_text_2_ptsets(s.c_str(), &pen, laid_style, node, nullptr, b,
                                                   &moved, &made)
                                : text_2_ptsets(s.c_str(), &pen, laid_style, node, nullptr, b,
                                                &moved, &made));
  if (advance) *advance = moved;
  if (points) *points = made;
  if (bound) {
    // As the layout set them and a shift moved them; a layout without points moved none.
    if (laid_out && r.shifted)
      for (Zy_Pt& p : b) p *= translate_transf(r.shift);
    *bound = {b[0], b[1], b[2], b[3]};
  }
  if (!node) return;
  // Outlines are painted filled as a whole, an empty one (a blank) included.
  node->closed(r.filled);
  if (!laid_out) return;
  // The same steps as the layout and the moves after it, in the same order: the same points.
  if (r.mirrored) {
    Zy_Vec to_origin = Zy_Pt(0, 0, 0) - r.at;
    Zy_Tran m = translate_transf(to_origin) * scale_transf(1.0, -1.0, 1.0) *
                translate_transf(-to_origin);
    node->Zy_Pt_Sets::translate(m);
  }
  if (r.shifted) node->Zy_Pt_Sets::translate(translate_transf(r.shift));
  if (r.after)
    for (const Zy_Tran& m : *r.after) node->Zy_Pt_Sets::translate(m);
}

GX_Draw_Lines_Sets* GX_Text::scratch_strokes(const std::string& text, const GX_Text_Style& style,
                                             const Stroke_Recipe& r, int32_t colour) {
  thread_local GX_Draw_Lines_Sets scratch;
  scratch.drawable(r.owner);
  scratch.color(COLORREF(colour));
  remake_strokes(text, style, r, &scratch);
  return &scratch;
}

GX_Draw_Lines_Sets* GX_Text::strokes() const {
  if (!recipe_) return dynamic_cast<GX_Draw_Lines_Sets*>(draw_node());
  return scratch_strokes(text_.to_cp936(), *style_, *recipe_, general().color());
}

void GX_Text::keep_strokes() {
  if (!recipe_) return;
  auto node = std::make_unique<GX_Draw_Lines_Sets>(COLORREF(general().color()), recipe_->owner);
  remake_strokes(*node);
  recipe_.reset();
  draw_node(std::move(node));
}

bool GX_Text::leanable() const {
  return recipe_ && bound_ && !draw_node() && !pattern_ && !attribute_ && visible_ &&
         flag_ == 0 && text_.mode() != GX_String::kWide && !owner_list();
}

namespace {

// Pens equal in all a piece's draw and its text object read: their colours, widths, scales,
// layer, line type and marks, neither with a link.
bool same_pen(const GX_General& a, const GX_General& b) {
  return a.color() == b.color() && a.fill_color() == b.fill_color() &&
         a.display_width() == b.display_width() && a.line_scale() == b.line_scale() &&
         a.width() == b.width() && a.thickness() == b.thickness() && a.layer() == b.layer() &&
         a.line_type() == b.line_type() && !a.url() && !b.url() && a.flag() == b.flag() &&
         a.color_by_block() == b.color_by_block() && a.color_by_layer() == b.color_by_layer() &&
         a.ltype_by_block() == b.ltype_by_block() && a.ltype_by_layer() == b.ltype_by_layer() &&
         a.linewidth_by_block() == b.linewidth_by_block() &&
         a.linewidth_by_layer() == b.linewidth_by_layer() &&
         a.max_linetype_dashed_length() == b.max_linetype_dashed_length();
}

GX_General pen_of(const GX_Text::Lean_Set::Pen& pen) {
  GX_General g;
  g.color(pen.colour);
  g.display_width(pen.display_width);
  return g;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The place of `what` in the set's held list, added unless one of the last few holds it.
template <class T>
uint32_t hold(GX_Text::Lean_Set::Builder& set, const std::shared_ptr<const T>& what) {
  const size_t n = set.held.size();
  for (size_t i = n; i > 0 && i + 8 > n; --i)
    if (set.held[i - 1].get() == what.get()) return uint32_t(i - 1);
  set.held.push_back(what);
  return uint32_t(n);
}

// What mapping `p` by translate_transf(by) gives, term for term, without making the transform.
Zy_Pt moved_by(const Zy_Vec& by, const Zy_Pt& p) {
  return Zy_Pt(p.x * 1.0 + p.y * 0.0 + p.z * 0.0 + by.x, p.x * 0.0 + p.y * 1.0 + p.z * 0.0 + by.y,
               p.x * 0.0 + p.y * 0.0 + p.z * 1.0 + by.z);
}

// `rect` as its corners moved by `by` bound it.
void move_box(Zy_Rect& rect, const Zy_Vec& by) {
  // What init_by_pts gives of the two corners, worked out in place.
  const Zy_Pt a = moved_by(by, rect.lt()), b = moved_by(by, rect.rb());
  rect.lt() = Zy_Pt(std::min(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z));
  rect.rb() = Zy_Pt(std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z));
}

// Whether a piece of that base and extents shares the set's z (the first piece sets it).
bool same_z(GX_Text::Lean_Set::Builder& set, const Zy_Pt& base, const Zy_Rect& box) {
  if (set.empty()) {
    set.z = base.z;
    set.rect_z0 = box.lt().z;
    set.rect_z1 = box.rb().z;
    return true;
  }
  return set.z == base.z && set.rect_z0 == box.lt().z && set.rect_z1 == box.rb().z;
}

// The place of `pen` in the set's pens, added unless there; past 256 pens none (-1).
int hold_pen(GX_Text::Lean_Set::Builder& set, const GX_Text::Lean_Set::Pen& pen) {
  for (size_t i = set.pens.size(); i > 0; --i)
    if (set.pens[i - 1].colour == pen.colour && set.pens[i - 1].display_width == pen.display_width)
      return int(i - 1);
  if (set.pens.size() > 0xFF) return -1;
  set.pens.push_back(pen);
  return int(set.pens.size() - 1);
}

}  // namespace

bool GX_Text::to_lean(Lean_Set::Builder& set) const {
  const Stroke_Recipe& r = *recipe_;
  // A shifted piece keeps no move of its own: its base less where it was laid out gives it,
  // which must be the very move its strokes were given.
  if (r.shifted && !(base_ - r.at == r.shift)) return false;
  // Where it was laid out is not kept: the origin for a shifted piece, else its base.
  if (!(r.at == (r.shifted ? Zy_Pt(0, 0, 0) : base_))) return false;
  // Only a measured piece's count can be had again; the others' recipes count none.
  if (!r.measured && r.points != 0) return false;
  // A lean piece's text is narrow: its bytes are the CP936 ones.
  const std::string_view s = text_.view();
  const Lean_Set::Pen pen{general().color(), general().display_width()};
  if (!same_pen(general(), pen_of(pen))) return false;
  return add_lean(set, s, style_, r, base_, rect(), piece_kind_, pen.colour, pen.display_width);
}

bool GX_Text::add_lean(Lean_Set::Builder& set, std::string_view s,
                       const std::shared_ptr<const GX_Text_Style>& style, const Stroke_Recipe& r,
                       const Zy_Pt& base, const Zy_Rect& box, int32_t kind, int32_t colour,
                       int32_t display_width) {
  if (s.size() > 0xFFFF || set.text.size() + s.size() > 0xFFFFFFFFu) return false;
  // Room for the two places it may add to the held list, below the mark of no moves.
  if (set.held.size() + 2 > Lean::kNoMoves || kind < INT8_MIN || kind > INT8_MAX) return false;
  if (!same_z(set, base, box)) return false;
  const int pen_at = hold_pen(set, Lean_Set::Pen{colour, display_width});
  if (pen_at < 0) return false;
  set.run_open = false;
  Lean_Set::Head h;
  h.pen = uint8_t(pen_at);
  h.style = uint16_t(hold(set, style));
  if (r.after) h.moves = uint16_t(hold(set, r.after));
  h.kind = int8_t(kind);
  h.bits = uint8_t((r.mirrored ? Lean::mirrored : 0) | (r.shifted ? Lean::shifted : 0) |
                   (r.outlines ? Lean::outlines : 0) | (r.filled ? Lean::filled : 0) |
                   (r.measured ? Lean::measured : 0));
  h.text_len = uint16_t(s.size());
  // Compared bit for bit: what each() gives back is what was added.
  const bool same_y = !set.empty() && same_bits(base.y, set.last_y);
  const bool point_box = same_bits(box.lt().x, base.x) && same_bits(box.rb().x, base.x) &&
                         same_bits(box.lt().y, base.y) && same_bits(box.rb().y, base.y);
  h.form = uint8_t((same_y ? Lean_Set::Head::same_y : 0) |
                   (point_box ? Lean_Set::Head::point_box : 0));
  set.reals.push_back(base.x);
  if (!same_y) set.reals.push_back(base.y);
  if (!point_box)
    for (double v : {box.lt().x, box.lt().y, box.rb().x, box.rb().y}) set.reals.push_back(v);
  set.last_y = base.y;
  set.text += s;
  set.heads.push_back(h);
  return true;
}

bool GX_Text::add_lean_run(Lean_Set::Builder& set, std::string_view s,
                           const std::shared_ptr<const GX_Text_Style>& style,
                           const Stroke_Recipe& r, const Zy_Pt& base, const Zy_Rect& box,
                           int32_t kind, int32_t colour, int32_t display_width, double advance) {
  using Head = Lean_Set::Head;
  // All blanks, or none: one look at each byte.
  size_t blanks = 0;
  for (const char c : s) blanks += c == ' ';
  const bool blank = !s.empty() && blanks == s.size();
  const bool word = !s.empty() && blanks == 0;
  // Only what measuring the piece at the origin and moving it to its base gives again.
  const bool runs = r.shifted && r.measured && !r.outlines && !r.filled && !r.mirrored &&
                    !r.after && kind == 0 && (blank || word) && r.at == Zy_Pt(0, 0, 0) &&
                    base - r.at == r.shift;
  if (!runs)
    return add_lean(set, s, style, r, base, box, kind, colour, display_width);
  if (s.size() > 0xFFFF || set.text.size() + s.size() > 0xFFFFFFFFu) return false;
  if (set.held.size() + 2 > Lean::kNoMoves || !same_z(set, base, box)) return false;
  if (set.run_open) {
    // Most pieces join the run: its style and pens are looked at before any list is.
    Head& h = set.heads.back();
    const Lean_Set::Pen& fixed = set.pens[blank ? h.blank_pen : h.pen];
    const bool pen_fits = !(blank ? set.run_blank_pen : set.run_word_pen) ||
                          (fixed.colour == colour && fixed.display_width == display_width);
    // Compared bit for bit: the run's pieces are given back where the one before ends.
    if (set.held[h.style].get() == style.get() && pen_fits && blank != set.run_blank &&
        same_bits(base.y, set.last_y) && same_bits(base.x, set.run_next_x) &&
        size_t(h.text_len) + s.size() <= 0xFFFF) {
      if (!(blank ? set.run_blank_pen : set.run_word_pen)) {
        const int pen_at = hold_pen(set, Lean_Set::Pen{colour, display_width});
        if (pen_at < 0) return false;
        (blank ? h.blank_pen : h.pen) = uint8_t(pen_at);
        (blank ? set.run_blank_pen : set.run_word_pen) = true;
      }
      h.text_len = uint16_t(h.text_len + s.size());
      set.text += s;
      set.run_blank = blank;
      set.run_next_x = base.x + advance;
      return true;
    }
  }
  const int pen_at = hold_pen(set, Lean_Set::Pen{colour, display_width});
  if (pen_at < 0) return false;
  const auto style_at = uint16_t(hold(set, style));
  const auto pen = uint8_t(pen_at);
  Head h;
  h.pen = h.blank_pen = pen;
  h.style = style_at;
  h.bits = uint8_t(Lean::shifted | Lean::measured);
  h.text_len = uint16_t(s.size());
  const bool same_y = !set.empty() && same_bits(base.y, set.last_y);
  h.form = uint8_t(Head::run | (same_y ? Head::same_y : 0));
  set.reals.push_back(base.x);
  if (!same_y) set.reals.push_back(base.y);
  set.last_y = base.y;
  set.text += s;
  set.heads.push_back(h);
  set.run_open = true;
  set.run_blank = blank;
  set.run_word_pen = !blank;
  set.run_blank_pen = blank;
  set.run_next_x = base.x + advance;
  return true;
}

double GX_Text::Lean_Set::run_piece(const GX_Run_Measure& measured, double x, double y,
                                    double z, Lean& piece) {
  // The steps of the paragraph's build (measure_piece at the origin, then shift_measured to
  // the base) for a piece of shape-font text, less what a run's piece never needs: its
  // bound points (the box does not depend on them).
  const Zy_Pt base;
  const Zy_Rect& rect = measured.rect;
  const double advance = measured.advance;
  const int points = measured.points;
  const Zy_Pt to(x, y, z);
  piece.x = x;
  piece.y = y;
  if (points == 0) {
    // A layout that gave no point (a blank) left the box the point of the base.
    piece.left = piece.right = to.x;
    piece.top = piece.bottom = to.y;
    return advance;
  }
  // As move_box bounds the moved corners, for the four numbers a piece keeps.
  const Zy_Vec by = to - base;
  const Zy_Pt a = moved_by(by, rect.lt()), b = moved_by(by, rect.rb());
  piece.left = std::min(a.x, b.x);
  piece.top = std::max(a.y, b.y);
  piece.right = std::max(a.x, b.x);
  piece.bottom = std::min(a.y, b.y);
  return advance;
}

void GX_Text::Lean_Set::Builder::clear() {
  heads.clear();
  reals.clear();
  text.clear();
  held.clear();
  pens.clear();
  z = rect_z0 = rect_z1 = last_y = 0.0;
  run_open = run_blank = run_word_pen = run_blank_pen = false;
  run_next_x = 0.0;
}

std::unique_ptr<GX_Text::Lean_Set> GX_Text::Lean_Set::Builder::finish() {
  using Held = std::shared_ptr<const void>;
  static_assert(alignof(Held) <= alignof(std::max_align_t) && sizeof(Held) % alignof(double) == 0);
  static_assert(sizeof(Lean_Set) % alignof(Held) == 0);
  const size_t held_bytes = held.size() * sizeof(Held), real_bytes = reals.size() * sizeof(double),
               pen_bytes = pens.size() * sizeof(Pen), head_bytes = heads.size() * sizeof(Head);
  // A z of any bits but zero's (-0 too) is kept.
  const bool has_z = std::bit_cast<uint64_t>(z) != 0 || std::bit_cast<uint64_t>(rect_z0) != 0 ||
                     std::bit_cast<uint64_t>(rect_z1) != 0;
  const size_t z_bytes = has_z ? 3 * sizeof(double) : 0;
  void* room = ::operator new(sizeof(Lean_Set) + held_bytes + z_bytes + real_bytes + pen_bytes +
                              head_bytes + text.size());
  std::unique_ptr<Lean_Set> set(new (room) Lean_Set());
  // The held list is made in place; the set's end unmakes it.
  for (size_t i = 0; i < held.size(); ++i) new (set->held_at() + i) Held(std::move(held[i]));
  set->held_ = uint16_t(held.size());
  set->has_z_ = has_z;
  unsigned char* at = set->block() + held_bytes;
  // Empty parts may have no storage at all: memcpy is not given their null pointers.
  auto put = [&at](const void* from, size_t bytes) {
    if (bytes) std::memcpy(at, from, bytes);
    at += bytes;
  };
  if (has_z) {
    const double zs[3] = {z, rect_z0, rect_z1};
    put(zs, z_bytes);
  }
  put(reals.data(), real_bytes);
  put(pens.data(), pen_bytes);
  put(heads.data(), head_bytes);
  put(text.data(), text.size());
  set->reals_ = uint32_t(reals.size());
  set->pens_ = uint16_t(pens.size());
  set->heads_ = uint32_t(heads.size());
  set->text_len_ = uint32_t(text.size());
  clear();
  return set;
}

GX_Text::Lean_Set::~Lean_Set() {
  using Held = std::shared_ptr<const void>;
  for (uint16_t i = 0; i < held_; ++i) held_at()[i].~Held();
}

void GX_Text::Lean_Set::colour_pens(int32_t colour) {
  for (uint16_t i = 0; i < pens_; ++i)
    std::memcpy(pens_at() + i * sizeof(Pen) + offsetof(Pen, colour), &colour, sizeof colour);
}

GX_Text::Stroke_Recipe GX_Text::recipe_of(const Lean& piece, const Lean_Set& set,
                                          GX_Drawable* owner) {
  Stroke_Recipe r;
  const Zy_Pt base = set.base_of(piece);
  r.shifted = piece.bits & Lean::shifted;
  r.at = r.shifted ? Zy_Pt(0, 0, 0) : base;
  if (r.shifted) r.shift = base - r.at;
  if (piece.moves != Lean::kNoMoves)
    r.after = std::static_pointer_cast<const std::vector<Zy_Tran>>(set.held(piece.moves));
  r.owner = owner;
  r.mirrored = piece.bits & Lean::mirrored;
  r.outlines = piece.bits & Lean::outlines;
  r.filled = piece.bits & Lean::filled;
  r.measured = piece.bits & Lean::measured;
  return r;
}

std::unique_ptr<GX_Text> GX_Text::from_lean(const Lean& piece, const Lean_Set& set,
                                            GX_Drawable* owner) {
  const std::string text(set.text_of(piece));
  auto t = std::make_unique<GX_Text>(set.base_of(piece), GX_String(text.c_str()));
  t->general() = pen_of(set.pen_of(piece));
  t->style_ = std::static_pointer_cast<const GX_Text_Style>(set.held(piece.style));
  t->rect() = set.rect_of(piece);
  t->bound_ = std::make_unique<std::array<Zy_Pt, 4>>();
  Stroke_Recipe r = recipe_of(piece, set, owner);
  double advance = 0.0;
  int points = 0;
  remake_strokes(text, *t->style_, r, nullptr, t->bound_.get(), &advance, &points);
  if (r.measured) r.points = points;
  t->piece_kind_ = piece.kind;
  t->space_len_ = advance;
  t->recipe_ = std::make_unique<Stroke_Recipe>(std::move(r));
  return t;
}

void GX_Text::draw_lean(const Lean& piece, const Lean_Set& set, GX_Drawable* owner, HDC dc,
                        Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour) {
  // Drawn as its box, it needs neither its text nor how its strokes are made. The box goes
  // number by number: a walk over a run has just written them so, and reading them back in
  // pairs would wait on those writes.
  if (draw_as_box(set.style_of(piece), piece.left, piece.top, set.rect_z0(), piece.right,
                  piece.bottom, set.rect_z1(), dc, qdc, view))
    return;
  const Stroke_Recipe r = recipe_of(piece, set, owner);
  draw_strokes(nullptr, std::string(set.text_of(piece)), set.style_of(piece), &r,
               set.pen_of(piece).colour, set.rect_of(piece), dc, qdc, view, colour);
}

bool GX_Text::pick_lean(const Lean& piece, const Lean_Set& set, GX_Drawable* owner,
                        const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code) {
  const Stroke_Recipe r = recipe_of(piece, set, owner);
  GX_Draw_Lines_Sets* node = scratch_strokes(std::string(set.text_of(piece)), set.style_of(piece),
                                             r, set.pen_of(piece).colour);
  return pick_strokes(node, set.base_of(piece), set.rect_of(piece), p, tol, snapped, code);
}

int GX_Text::stroke_count() const {
  if (recipe_) return recipe_->points;
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node());
  return node ? node->total_count() : 0;
}

bool GX_Text::shift_measured(Stroke_Recipe& r, Zy_Pt& base, Zy_Rect& rect,
                             std::array<Zy_Pt, 4>* bound, const Zy_Pt& to) {
  if (to.z != base.z) return false;
  if (r.points == 0) {
    // A stroke layout that gave no point (a blank) left the box a point at the base and
    // the bound points as they were: laid out at `to` it leaves the same there.
    const Zy_Pt none[4] = {};
    if (r.outlines || !r.measured || (bound && !std::equal(bound->begin(), bound->end(), none)) ||
        !(rect.lt() == base) || !(rect.rb() == base))
      return false;
    rect.lt() = to;  // the box of the one point
    rect.rb() = to;
    r.shifted = true;
    r.shift = to - base;
    base = to;
    return true;
  }
  // The box and bound points move as the strokes would, and the move joins the recipe.
  const Zy_Vec by = to - base;
  move_box(rect, by);
  if (bound)
    for (Zy_Pt& p : *bound) p = moved_by(by, p);
  base = to;
  r.shifted = true;
  r.shift = by;
  return true;
}

bool GX_Text::shift_laid_out(const Zy_Pt& to) {
  if (recipe_ && !recipe_->shifted && !recipe_->after) {
    // Measured, not kept.
    if (style_->use_gdi() == 1 || is_have_htype()) return false;
    return shift_measured(*recipe_, base_, rect(), bound_.get(), to);
  }
  keep_strokes();
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node());
  // Glyph layouts do not all carry the insertion point's z into the strokes.
  if (!node || node->total_count() == 0 || style_->use_gdi() == 1 || is_have_htype() ||
      to.z != base_.z)
    return false;
  const Zy_Tran t = translate_transf(to - base_);
  node->Zy_Pt_Sets::translate(t);
  rect().init_by_pts(node->points(), node->total_count());
  if (bound_)
    for (Zy_Pt& p : *bound_) p *= t;
  base_ = to;
  return true;
}

void GX_Text::build_draw0() { layout(true); }

void GX_Text::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (visible_ && dc) api_gx_draw_point(dc, base_ * view, 0, 3, 0);
}

void GX_Text::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) { draw_in(dc, qdc, view, nullptr); }

void GX_Text::draw_in(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour) {
  if (colour)
    if (GX_Draw_Node* node = draw_node()) node->color(*colour);
  if (!visible_) return;
  HDC surface = qdc.GetDC();
  if (style_->use_gdi() == 1 && surface) {
    if (style_->fixed_height() == 1)
      draw_ttf_fixed_hei(surface, view);
    else
      draw_ttf(surface, view);
    return;
  }
  if (draw_node() || recipe_) {
    draw_strokes(draw_node(), recipe_ ? text_.to_cp936() : std::string(), *style_, recipe_.get(),
                 general().color(),
                 std::as_const(*this).rect(), dc, qdc, view, colour);
    if (pattern_) pattern_->draw(dc, qdc, view, this);
    return;
  }
  if (!text_.empty() && surface) draw_ttf(surface, view);
}

bool GX_Text::draw_as_box(const GX_Text_Style& style, const Zy_Rect& rect, HDC dc, Zy_Qdc& qdc,
                          const Zy_Tran& view) {
  const Zy_Pt& lt = rect.lt();
  const Zy_Pt& rb = rect.rb();
  return draw_as_box(style, lt.x, lt.y, lt.z, rb.x, rb.y, rb.z, dc, qdc, view);
}

bool GX_Text::draw_as_box(const GX_Text_Style& style, double left, double top, double z0,
                          double right, double bottom, double z1, HDC dc, Zy_Qdc& qdc,
                          const Zy_Tran& view) {
  // A text a few pixels high shows as a smudge of strokes: its box gives much the same
  // ink for a fraction of the points.
  const double detail = qdc.detail_px();
  if (dc || !(detail > 0.0) || !(style.height() * view.scaling() < detail)) return false;
  const Zy_Pt lt(left, top, z0), rb(right, bottom, z1);
  // The box of a blank is a point, whose outline strokes no pixel.
  if (lt.x == rb.x && lt.y == rb.y && lt.z == rb.z) return true;
  // A view that maps x and y each on its own (a plan view): a corner's pixel column is its
  // x's alone and its row its y's, the same doubles whatever the other coordinates, so two
  // corners give the outline the surface would map from all five points.
  const double* m = view.affine();
  if (m[1] == 0.0 && m[3] == 0.0 && m[6] == 0.0 && m[7] == 0.0) {
    const Zy_Pt a = lt * view, b = rb * view;
    const RECT& c = qdc.client_rect();
    const double x0 = c.left - Zy_Qdc::kClipBorder, y0 = c.top - Zy_Qdc::kClipBorder;
    const double x1 = c.right + Zy_Qdc::kClipBorder, y1 = c.bottom + Zy_Qdc::kClipBorder;
    // Written so that NaN is outside: the surface clips what lies outside.
    auto inside = [&](const Zy_Pt& q) { return q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1; };
    if (inside(a) && inside(b)) {
      const POINT p = zy_pixel_point(a), q = zy_pixel_point(b);
      // Every segment of a box on one pixel has no length: nothing is stroked.
      if (p.x == q.x && p.y == q.y) return true;
      const POINT box[5] = {p, POINT{q.x, p.y}, q, POINT{p.x, q.y}, p};
      qdc.Polyline(box, 5);
      return true;
    }
  }
  // The two corners the box does not keep lie in the plane of the ones it does.
  const Zy_Pt box[5] = {lt, Zy_Pt(rb.x, lt.y, lt.z), rb, Zy_Pt(lt.x, rb.y, rb.z), lt};
  qdc.Polyline(box, 5, view, nullptr);
  return true;
}

void GX_Text::draw_strokes(GX_Draw_Node* kept, const std::string& text, const GX_Text_Style& style,
                           const Stroke_Recipe* r, int32_t own_colour, const Zy_Rect& rect,
                           HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour) {
  if (draw_as_box(style, rect, dc, qdc, view)) return;
  GX_Draw_Node* node = kept;
  if (!node) {
    node = scratch_strokes(text, style, *r, own_colour);
    if (colour) node->color(*colour);
  }
  if (dc)
    node->draw(dc, view, nullptr);
  else
    node->draw(qdc, view, nullptr);
}

void GX_Text::draw_ttf(HDC dc, const Zy_Tran& view) {
  std::string s = text_.to_cp936();
  int n = int(s.size());
  // An empty text has no width to divide among its characters.
  if (n == 0) return;
  SetBkMode(dc, TRANSPARENT);
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  SetTextColor(dc, c == 0 ? 0xFFFFFF : c);
  // A GDI text, or one laid out to a point, is written in the box its height and width
  // factor give. The build gives a GDI text that box already: the rectangle is written only
  // when it changes, so that a paint does not stir the area index.
  const Zy_Rect& r = std::as_const(*this).rect();
  if (style_->use_gdi() == 1 || same_point(r.lt(), r.rb(), resabs)) {
    const Zy_Rect box = window_text_box(base_, *style_, size_t(n));
    if (!(r.lt() == box.lt() && r.rb() == box.rb())) rect() = box;
  }
  POINT lb = gx_pixel::map(Zy_Pt(r.lt().x, r.rb().y, 0), view);
  POINT rt = gx_pixel::map(Zy_Pt(r.rb().x, r.lt().y, 0), view);
  RECT box{lb.x, rt.y, rt.x, lb.y};
  if (std::abs(long(box.bottom) - long(box.top)) <= 2) return;
  HFONT font = CreateFontA(int(box.bottom - box.top), int((long(box.right) - box.left) / n), 0, 0,
                           FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN,
                           style_->gdi_font().to_cp936().c_str());
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextA(dc, s.c_str(), n, &box, DT_CENTER | DT_NOCLIP);
  SelectObject(dc, old);
  DeleteObject(font);
}

void GX_Text::draw_ttf_fixed_hei(HDC dc, const Zy_Tran& view) {
  std::string s = text_.to_cp936();
  if (s.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  COLORREF bg = COLORREF(gx_context::settings().get_long_val(gx_setting::long_background_colour));
  if (c == (bg & 0xFFFFFF)) c ^= 0xFFFFFF;
  SetTextColor(dc, c);
  double h = style_->height();
  int pixels = std::isfinite(h) && std::fabs(h) < 1e6 ? int(h) : 0;
  HFONT font = CreateFontA(pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                           OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY,
                           FIXED_PITCH | FF_MODERN, style_->gdi_font().to_cp936().c_str());
  HGDIOBJ old = SelectObject(dc, font);
  UINT align = SetTextAlign(dc, TA_CENTER | TA_TOP);
  POINT at = gx_pixel::map(base_, view);
  TextOutA(dc, at.x, at.y, s.c_str(), int(s.size()));
  SetTextAlign(dc, align);
  SelectObject(dc, old);
  DeleteObject(font);
}

void GX_Text::draw_small_ttf(HDC dc, const Zy_Tran& view, int pixels, COLORREF bg) {
  std::string s = text_.to_cp936();
  if (!dc || s.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  if (c == (bg & 0xFFFFFF)) c ^= 0xFFFFFF;
  SetTextColor(dc, c);
  HFONT font = CreateFontA(pixels, 0, 0, 0, 1, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN,
                           zy::utf8_to_cp936("宋体").c_str());
  HGDIOBJ old = SelectObject(dc, font);
  UINT align = SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
  const Zy_Rect& r = std::as_const(*this).rect();
  POINT at = gx_pixel::map(Zy_Pt(r.lt().x, std::min(r.lt().y, r.rb().y), 0), view);
  TextOutA(dc, at.x, at.y, s.c_str(), int(s.size()));
  SetTextAlign(dc, align);
  SelectObject(dc, old);
  DeleteObject(font);
}

void GX_Text::draw_filled_rect(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, double pixels) {
  HDC target = dc ? dc : qdc.GetDC();
  if (!target) return;
  const COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  const Zy_Rect& r = std::as_const(*this).rect();
  const POINT a = gx_pixel::map(Zy_Pt(r.lt().x, r.lt().y, 0), view);
  const POINT b = gx_pixel::map(Zy_Pt(r.rb().x, r.rb().y, 0), view);
  const RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (pixels < 0.01) {
    SetPixel(target, box.left, box.bottom, c);
  } else if (pixels < 2.0) {
    const LONG y = box.top + (box.bottom - box.top) / 2;
    GX_Paint_Scope pen(target, PS_SOLID, 1, c);
    MoveToEx(target, box.left, y, nullptr);
    LineTo(target, box.right + 1, y);
  } else {
    HBRUSH brush = CreateSolidBrush(c);
    const RECT filled{box.left, box.top, box.right + 1, box.bottom + 1};
    FillRect(target, &filled, brush);
    DeleteObject(brush);
  }
}

bool GX_Text::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                   GX_Mouse_Tool*) {
  return pick_strokes(recipe_ ? strokes() : draw_node(), base_, rect(), p, tol, snapped, code);
}

bool GX_Text::pick_strokes(GX_Draw_Node* node, const Zy_Pt& base, const Zy_Rect& r,
                           const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code) {
  if (!node) {
    double x0 = std::min(r.lt().x, r.rb().x), x1 = std::max(r.lt().x, r.rb().x);
    double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
    if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
    snapped = p;
    code = 2066;
    return true;
  }
  if ((p - base).len() < tol) {
    snapped = base;
    code = 1050;
    return true;
  }
  Zy_Pt out;
  if (!node->pick(p, out, tol)) return false;
  snapped = out;
  code = 2066;
  return true;
}

void GX_Text::translate(const Zy_Tran& t, int16_t mode) {
  // Strokes moved in place are no longer what the recipe makes.
  if (mode == 1) keep_strokes();
  if (t.mirrors()) {
    // A mirror image reads backwards: the glyphs are flipped and the baseline, turned by
    // half a circle, runs along the mirrored baseline.
    const double a = style_->angle();
    const Zy_Vec d = Zy_Vec(std::cos(a), std::sin(a), 0.0) * t;
    if (std::hypot(d.x, d.y) > 0.0) {
      double turned = std::atan2(d.y, d.x) - M_PI;
      if (turned < 0.0) turned += 2 * M_PI;
      GX_Text_Style& style = own_style();
      style.angle(turned);
      style.font_style(style.font_style() ^ 0x80);
    }
  } else if (t.rotates()) {
    Zy_Vec x(t.affine(0, 0), t.affine(0, 1), 0);
    double len = std::hypot(x.x, x.y);
    if (len > 0.0) own_style().angle(style_->angle() + angle_between(Zy_Vec(1, 0, 0), x / len));
  }
  // A plain move leaves a shared style shared.
  double s = t.scaling();
  if (std::isfinite(s) && s > 0.0 && style_->height() * s != style_->height())
    own_style().height(style_->height() * s);
  base_ *= t;
  if (bound_)
    for (Zy_Pt& p : *bound_) p *= t;
  if (pattern_) pattern_->translate(t, mode);
  // The base moves the strokes (mode 1) and the box's corners; a turned box is wider than
  // the turned strokes, so the box is taken from them again.
  GX_Drawable::translate(t, mode);
  if (mode == 1)
    if (auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node()))
      if (node->total_count() > 0) rect().init_by_pts(node->points(), node->total_count());
}

bool GX_Text::copy_to(GX_Object*& target) {
  auto* t = gx_copy_target<GX_Text>(target);
  if (!t || t == this) return t != nullptr;
  t->base_ = base_;
  t->text_ = text_;
  if (attribute_ || t->attribute_) t->attribute_strings().tag = tag();
  GX_Text_Style& style = t->own_style();
  style_->copy_to(style);
  // A copy is drawn as its source is: the window-system settings and the box go along.
  style.use_gdi(style_->use_gdi());
  style.fixed_height(style_->fixed_height());
  style.gdi_font() = style_->gdi_font();
  if (bound_) t->bound_pts((*bound_)[0], (*bound_)[1], (*bound_)[2], (*bound_)[3]);
  if (pattern_ || t->pattern_) std::as_const(*this).htype()->copy_to(t->htype());
  t->visible_ = visible_;
  return GX_Drawable::copy_to(target);
}

Zy_Pt GX_Text::get_point(int n, int sub) const {
  return n == prop_text_insert ? base_ : GX_Drawable::get_point(n, sub);
}

double GX_Text::get_real(int n, int sub) const {
  switch (n) {
    case prop_text_height: return style_->height();
    case prop_text_width_scale: return style_->width_scale();
    case prop_text_angle:
    case prop_text_direction: return style_->angle();
    case prop_text_oblique: return style_->oblique_angle();
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Text::get_int(int n, int sub) const {
  return n == prop_text_visible ? (visible_ ? 1 : 0) : GX_Drawable::get_int(n, sub);
}

const char* GX_Text::get_string(int n, int sub) {
  switch (n) {
    case prop_text_string: scratch_ = text_.to_cp936(); return scratch_.c_str();
    case prop_text_tag: scratch_ = tag().to_cp936(); return scratch_.c_str();
    case prop_text_prompt: scratch_ = prompt().to_cp936(); return scratch_.c_str();
    case prop_text_font:
      scratch_ = style_->font_lib() ? style_->font_lib()->name().to_cp936() : std::string();
      return scratch_.c_str();
    case prop_text_big_font:
      if (!style_->big_font_lib()) return GX_Drawable::get_string(n, sub);
      scratch_ = style_->big_font_lib()->name().to_cp936();
      return scratch_.c_str();
    default:
      return GX_Drawable::get_string(n, sub);
  }
}

void GX_Text::set_real(int32_t n, double value, int32_t sub) {
  double* slot = nullptr;
  switch (n) {
    case prop_text_height: slot = &own_style().reals()[0]; break;
    case prop_text_width_scale: slot = &own_style().reals()[1]; break;
    case prop_text_angle:
    case prop_text_direction: slot = &own_style().reals()[2]; break;
    case prop_text_oblique: slot = &own_style().reals()[3]; break;
    case prop_text_pattern_scale:
      if (!std::isfinite(value)) return;
      modify_real(n, value);
      htype()->scale(value);
      return;
    default: return GX_Drawable::set_real(n, value, sub);
  }
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  *slot = value;
}

void GX_Text::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n == prop_text_undo_only) {
    modify_long(n, value);
    return;
  }
  GX_Drawable::set_int(n, value, sub);
}

void GX_Text::set_point(int32_t n, const Zy_Pt& value, int32_t) {
  if (n == prop_text_insert) {
    modify_point(n, value);
    base_ = value;
  } else if (n == prop_text_bound_corner) {
    modify_point(n, value);
    if (!bound_) {
      const Zy_Rect& r = rect();
      bound_pts(Zy_Pt(r.lt().x, r.rb().y, 0), r.rb(), Zy_Pt(r.rb().x, r.lt().y, 0), r.lt());
    }
    (*bound_)[1] = value;
  }
}

void GX_Text::set_string(int32_t n, const char* value, int32_t sub) {
  const char* v = value ? value : "";
  switch (n) {
    case prop_text_string:
      modify_string(n, v);
      text_ = v;
      break;
    case prop_text_tag:
      modify_string(n, v);
      attribute_strings().tag = v;
      break;
    case prop_text_prompt:
      modify_string(n, v);
      attribute_strings().prompt = v;
      break;
    case prop_text_font:
      modify_string(n, v);
      own_style().font_lib(v);
      break;
    case prop_text_gdi_font:
      modify_string(n, v);
      own_style().gdi_font(v);
      break;
    case prop_text_pattern:
      modify_string(n, v);
      gx_pattern_by_name(*htype(), v);
      break;
    case prop_text_user_pattern:
      modify_string(n, v);
      gx_pattern_by_text(*htype(), v);
      break;
    default:
      break;
  }
  GX_Drawable::set_string(n, value, sub);
}

GX_Result GX_Text::save_display(GX_File_IO& io) const {
  const GX_Draw_Lines_Sets* node = strokes();
  GX_TRY(node ? io.write(static_cast<const Zy_Pt_Sets&>(*node)) : io.write(Zy_Pt_Sets()));
  return io.write(rect());
}

GX_Result GX_Text::load_display(GX_File_IO& io) {
  auto node = std::make_unique<GX_Draw_Lines_Sets>(COLORREF(general().color()), this);
  GX_TRY(io.read(static_cast<Zy_Pt_Sets&>(*node)));
  GX_TRY(io.read(rect()));
  // Stored glyph outlines are filled again as the build would fill them.
  if (pattern_) pattern_->clear();
  if (style_->font_lib() && style_->font_lib()->is_ttf_font()) fill_outlines(*node);
  draw_node(std::move(node));
  return gx_result::ok;
}

GX_Result GX_Text::serialize(GX_File_IO& io) const {
  if (text_.empty()) return gx_result::ok;
  if (!draw_node() && !recipe_ && gx_context::settings().explode_text()) return gx_result::ok;
  GX_TRY(general().serialize(io));
  GX_TRY(style_->sync_write(io));
  GX_TRY(io.write(uint8_t('T')));
  GX_TRY(const_cast<GX_Text*>(this)->save_xdata(io));
  GX_TRY(io.write_position(base_));
  GX_TRY(text_.serialize(io));
  GX_TRY(io.write(style_->use_gdi()));
  GX_TRY(io.write(style_->fixed_height()));
  GX_TRY(style_->gdi_font().serialize(io));
  GX_TRY(io.write(uint8_t(1)));
  GX_TRY(gx_write_pattern(io, *htype()));
  GX_Drawing* d = io.drawing() ? io.drawing() : drawing();
  if (d && d->drawing_info().is_save_display_node()) GX_TRY(save_display(io));
  return gx_result::ok;
}

GX_Result GX_Text::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, base_));
  GX_TRY(text_.materialize(io));
  GX_TRY(general().materialize(op, io));
  GX_TRY(own_style().sync_read(op, io));
  const int32_t version = GX_Krx_Stream::version_of(io);
  if (version >= 463) {
    int32_t gdi = 0, fixed = 0;
    GX_String face;
    GX_TRY(io.read(gdi));
    GX_TRY(io.read(fixed));
    GX_TRY(face.materialize(io));
    GX_Text_Style& style = own_style();
    style.use_gdi(gdi);
    style.fixed_height(fixed);
    style.gdi_font() = face;
  }
  if (version >= 461) {
    uint8_t has = 0;
    GX_TRY(io.read(has));
    if (has == 1) GX_TRY(gx_read_pattern(io, *htype()));
  }
  GX_Drawing* d = io.drawing();
  if (version >= 469 && d && d->drawing_info().is_save_display_node()) GX_TRY(load_display(io));
  return gx_result::ok;
}

GX_Result GX_Text::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }
