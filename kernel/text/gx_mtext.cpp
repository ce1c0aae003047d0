#include "kernel/text/gx_mtext.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_mtext_codes.h"
#include "kernel/text/gx_mtext_layout.h"
#include "kernel/text/gx_text_budget.h"
#include "kernel/text/gx_text_pattern_io.h"
#include "kernel/text/gx_text_pieces.h"
#include "kernel/text/gx_ttf_files.h"
#include "platform/codec.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

using namespace gx_prop;

namespace {

GX_Krx_Registration reg_mtext('Y', &gx_krx_make<GX_Mtext>);

// Files older than this kept paragraphs that the system never showed.
constexpr int32_t kFirstShownVersion = 450;
constexpr int32_t kFirstPatternVersion = 461;

bool is_break(std::string_view s) { return !s.empty() && s[0] == '\n'; }
bool is_break(const GX_Text& t) { return is_break(t.string().to_cp936()); }

// The union of the boxes of `count` pieces that draw: blanks, breaks and pieces whose box is
// a point are left out, and so is a box at the origin once one is taken. `text_of(i)` and
// `rect_of(i)` give piece i's text (CP936) and box; `taken(i)` sees each piece that counts,
// from the first onwards.
template <class Text_Of, class Rect_Of, class Taken>
bool ink_box(size_t count, Text_Of text_of, Rect_Of rect_of, Zy_Rect& box, Taken taken) {
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view s = text_of(i);
    const Zy_Rect& r = rect_of(i);
    const bool point = same_point(r.lt(), r.rb(), resabs);
    const bool at_origin = r.lt() == Zy_Pt() && r.rb() == Zy_Pt();
    if (s == " " || is_break(s) || point || (any && at_origin)) continue;
    if (!any) {
      box = r;
      any = true;
    } else {
      gx_join_rect(box, r);
    }
    taken(i);
  }
  return any;
}

template <class Taken>
bool ink_box(const std::vector<std::unique_ptr<GX_Text>>& pieces, Zy_Rect& box, Taken taken) {
  std::string text;
  return ink_box(
      pieces.size(),
      [&](size_t i) -> std::string_view {
        const GX_String& t = pieces[i]->string();
        if (t.mode() != GX_String::kWide) return t.view();
        text = t.to_cp936();
        return text;
      },
      [&](size_t i) -> const Zy_Rect& { return std::as_const(*pieces[i]).rect(); }, box,
      [&](size_t i) { taken(*pieces[i]); });
}

// What the line layout reads of a piece: its text (CP936, as its text object holds it),
// style height, advance, box and kind.
GX_Mtext_Line_Piece line_piece(std::string_view s, double height, double advance,
                               const Zy_Rect& r, int32_t kind) {
  GX_Mtext_Line_Piece q;
  q.kind = kind;
  q.is_break = !s.empty() && s[0] == '\n';
  q.is_blank = !s.empty() && s[0] == ' ';
  q.height = height;
  q.advance = advance;
  q.width = std::fabs(r.rb().x - r.lt().x);
  return q;
}

// A piece's text as its text object holds it: the format's line marks, then the text up to
// any zero byte.
void piece_text(const GX_Mtext_Piece_Spec& spec, std::string& text) {
  text.clear();
  if (spec.format.underline) text += "%%U";
  if (spec.format.overline) text += "%%O";
  text += spec.text;
  text.resize(std::strlen(text.c_str()));
}

std::string piece_text(const GX_Mtext_Piece_Spec& spec) {
  std::string text;
  piece_text(spec, text);
  return text;
}

// The style values a piece takes from its format.
bool same_style(const GX_Mtext_Format& a, const GX_Mtext_Format& b) {
  return a.font == b.font && a.big_font == b.big_font && a.ttf == b.ttf && a.height == b.height &&
         a.width == b.width;
}

// A pattern as made, which a piece need not copy: it reads as that without one of its own.
bool is_default_pattern(const GX_Hatch_Type& p) {
  static const GX_Hatch_Type blank;
  return p.patterntype() == blank.patterntype() && p.name() == blank.name() &&
         p.desc() == blank.desc() && p.data() == blank.data() &&
         p.string_list() == blank.string_list() && p.scale() == blank.scale() &&
         p.angle() == blank.angle() && p.savedwg_angle() == blank.savedwg_angle() &&
         p.savedwg_scale() == blank.savedwg_scale();
}

// A piece's strokes laid out at `at` and not moved since.
GX_Text::Stroke_Recipe laid_out_at(const Zy_Pt& at) {
  GX_Text::Stroke_Recipe r;
  r.at = at;
  return r;
}

Zy_Tran about(const Zy_Pt& centre, const Zy_Tran& t) {
  const Zy_Vec to_origin = Zy_Pt() - centre;
  return translate_transf(to_origin) * t * translate_transf(-to_origin);
}

}  // namespace

namespace {

// The style every paragraph starts from, shared until one writes to its own. Never freed:
// paragraphs may still be made and dropped while the process ends.
const std::shared_ptr<const GX_Text_Style>& blank_style() {
  static const auto* blank = [] {
    GX_Undo_Pause pause;
    return new std::shared_ptr<const GX_Text_Style>(std::make_shared<GX_Text_Style>());
  }();
  return *blank;
}

// A paragraph's stroke points as it keeps them: the text budget stops it far below the
// count's limit.
int32_t kept_points(int64_t points) {
  return int32_t(std::min<int64_t>(points, std::numeric_limits<int32_t>::max()));
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether `a` and `b` hold the same values in all that GX_Text_Style::copy_to copies.
bool same_copied_values(const GX_Text_Style& a, const GX_Text_Style& b) {
  return same_bits(a.height(), b.height()) && same_bits(a.width_scale(), b.width_scale()) &&
         same_bits(a.angle(), b.angle()) && same_bits(a.oblique_angle(), b.oblique_angle()) &&
         a.font_style() == b.font_style() && a.ali_flag() == b.ali_flag() &&
         a.font_lib() == b.font_lib() && a.big_font_lib() == b.big_font_lib() &&
         a.name() == b.name();
}

}  // namespace

GX_Mtext::GX_Mtext() : style_(blank_style()) {}

GX_Mtext::GX_Mtext(const Zy_Pt& at, const char* text)
    : pos_(at), style_(blank_style()), text_(text ? text : "") {}

GX_Mtext::~GX_Mtext() {
  GX_Undo_Pause pause;
  pieces_.clear();
}

void GX_Mtext::make_full() const {
  objects_asked_ = true;
  if (!lean_) return;
  GX_Undo_Pause pause;
  pieces_.reserve(lean_->size());
  // The pieces' strokes are made for the paragraph, as the build gave them back.
  auto* owner = const_cast<GX_Mtext*>(this);
  lean_->each([&](const GX_Text::Lean& l) {
    pieces_.push_back(GX_Text::from_lean(l, *lean_, owner));
    return false;
  });
  lean_.reset();
}

void GX_Mtext::make_lean() {
  // A caller that asked for the objects may hold on to the list across builds.
  if (objects_asked_) return;
  for (const auto& p : pieces_)
    if (!p->leanable()) return;
  GX_Text::Lean_Set::Builder lean;
  lean.heads.reserve(pieces_.size());
  for (const auto& p : pieces_)
    if (!p->to_lean(lean)) return;
  lean_ = lean.finish();
  pieces_.clear();
}

const std::vector<std::unique_ptr<GX_Text>>& GX_Mtext::pieces() const {
  make_full();
  return pieces_.made();
}

GX_Text_Style& GX_Mtext::own_style() {
  if (style_.use_count() > 1) {
    GX_Undo_Pause pause;
    style_ = std::make_shared<GX_Text_Style>(*style_);
  }
  // Made writable and held by this paragraph alone.
  return const_cast<GX_Text_Style&>(*style_);
}

void GX_Mtext::take_text_style(const GX_Text_Style& from) {
  // A fresh style's fields that copy_to leaves alone are the blank's: the values it copies
  // tell two such styles apart.
  thread_local std::shared_ptr<const GX_Text_Style> last;
  if (!last || !same_copied_values(*last, from)) {
    GX_Undo_Pause pause;
    auto made = std::make_shared<GX_Text_Style>();
    from.copy_to(*made);
    last = std::move(made);
  }
  style_ = last;
}

GX_Hatch_Type& GX_Mtext::htype() {
  if (!pattern_) {
    GX_Undo_Pause pause;
    pattern_ = std::make_unique<GX_Hatch_Type>();
  }
  return *pattern_;
}

const GX_Hatch_Type& GX_Mtext::htype() const {
  static const auto* blank = new GX_Hatch_Type();
  return pattern_ ? *pattern_ : *blank;
}

bool GX_Mtext::init_text_style(GX_Drawing* d, const char* name) {
  GX_Undo_Pause pause;
  if (d && name) {
    for (GX_Object* o = d->text_style_list().get_head(); o; o = o->next()) {
      auto* s = dynamic_cast<GX_Text_Style*>(o);
      if (s && zy::iequals_mbcs(s->name().to_cp936(), name)) {
        take_text_style(*s);
        return true;
      }
    }
  }
  gx_copy_default_text_style(own_style());
  return false;
}

double GX_Mtext::rotation() const {
  // The angle of the direction itself: a zero vector (the default) means no turn, and a
  // direction that is not of unit length turns by its own angle.
  if (!std::isfinite(dir_.x) || !std::isfinite(dir_.y) || (dir_.x == 0.0 && dir_.y == 0.0))
    return 0.0;
  double a = std::atan2(dir_.y, dir_.x);
  if (a < 0) a += 2 * M_PI;
  return a;
}

// ---- pieces ----

namespace {

// A piece style in the paragraph's own style: `paragraph`'s values over a blank style, with
// that height and width factor. Made pieces hold it read-only and copy it before a change,
// so consecutive paragraphs of one style share it: the last one this thread made is kept.
// It holds the fonts' addresses only, and equal addresses make an equal style.
std::shared_ptr<const GX_Text_Style> own_piece_style(const GX_Text_Style& paragraph,
                                                     double height, double width) {
  thread_local std::shared_ptr<const GX_Text_Style> last;
  if (last) {
    const GX_Text_Style& s = *last;
    if (same_bits(s.height(), height) && same_bits(s.width_scale(), width) &&
        same_bits(s.angle(), paragraph.angle()) &&
        same_bits(s.oblique_angle(), paragraph.oblique_angle()) &&
        s.font_style() == paragraph.font_style() && s.ali_flag() == paragraph.ali_flag() &&
        s.font_lib() == paragraph.font_lib() && s.big_font_lib() == paragraph.big_font_lib() &&
        s.name() == paragraph.name())
      return last;
  }
  GX_Undo_Pause pause;
  auto made = std::make_shared<GX_Text_Style>();
  paragraph.copy_to(*made);
  made->height(height);
  made->width_scale(width);
  last = made;
  return made;
}

// The piece's style: the paragraph's own, or the format's font with the paragraph's big font.
std::shared_ptr<const GX_Text_Style> piece_style(const GX_Mtext_Format& format,
                                                 const GX_Text_Style& paragraph) {
  const bool own = format.font == g_mtext_own_style;
  std::string file;
  if (!own) {
    if (!format.ttf) {
      file = format.font.str();
    } else if (std::string path; api_gx_get_font_filename(format.font.c_str(), &path)) {
      file = gx_font_base_name(path.c_str());
    } else if (const char* f = gx_mtext_face_file(format.font.c_str())) {
      file = f;
    }
  }
  // The paragraph's own font keeps the own style's width: "\W" does not reach it.
  if (file.empty())
    return own_piece_style(paragraph, format.height, own ? paragraph.width_scale() : format.width);
  GX_Undo_Pause pause;
  GX_Text_Style face("xxx", file.c_str(), nullptr, 8.0, 1.0, 0.0, 0.0, 0, 0);
  // A shape font without a big font of its own keeps the paragraph's big font.
  if (!format.big_font.empty())
    face.big_font_lib(format.big_font.c_str());
  else if (!format.ttf)
    face.big_font_lib(paragraph.big_font_lib());
  auto made = std::make_shared<GX_Text_Style>();
  face.copy_to(*made);
  made->height(format.height);
  made->width_scale(format.width);
  return made;
}

// A piece of a lean build as its text object would hold it after the build. Its style is
// held by the build's list of styles (a piece names its place there): pieces of one style
// in a row share it without a count of their own.
struct Lean_Piece {
  std::string text;
  const GX_Text_Style* style = nullptr;
  uint32_t style_at = 0;
  GX_Text::Stroke_Recipe r;
  Zy_Pt base;
  Zy_Rect rect;  // its bound points are not kept: a lean piece has none
  double advance = 0.0;
  int32_t colour = 0;
  int32_t kind = 0;
  bool ink = false;
};

// A thread's room for lean builds, which the next paragraph takes over (a build makes no
// paragraph within, so none reaches in).
struct Lean_Scratch {
  std::vector<Lean_Piece> made;
  std::vector<std::shared_ptr<const GX_Text_Style>> styles;  // what the pieces name
  std::vector<GX_Mtext_Line_Piece> lines;
  GX_Text::Lean_Set::Builder lean;
};

// Looked up once a build: each look at a thread's own variable from a library costs a call.
[[gnu::noinline]] Lean_Scratch& lean_scratch() {
  thread_local Lean_Scratch scratch;
  return scratch;
}

}  // namespace

void GX_Mtext::create_text(const GX_Mtext_Piece_Spec& spec) { create_text(spec, nullptr); }

void GX_Mtext::create_text(const GX_Mtext_Piece_Spec& spec, const GX_Mtext_Piece_Spec* previous) {
  GX_Undo_Pause pause;
  auto piece = std::make_unique<GX_Text>(Zy_Pt(), GX_String(piece_text(spec).c_str()));
  piece->general().color(int32_t(spec.format.colour));
  if (previous && !pieces_.empty() && same_style(previous->format, spec.format))
    piece->share_text_style(*pieces_.back());
  else
    piece->share_text_style(piece_style(spec.format, *style_));
  if (pattern_ && !is_default_pattern(*pattern_)) pattern_->copy_to(piece->htype());
  piece->piece_kind(spec.kind);
  // Mirrored paragraphs move their pieces' strokes after the layout: those keep them.
  piece->defer_strokes(g_y_dir && std::fabs(normal().z + 1.0) > resabs);
  piece->build_draw();
  pieces_.push_back(std::move(piece));
}

void GX_Mtext::deal_string() {
  pieces_.reserve(pieces_.size() + 16);
  each_piece([this](const GX_Mtext_Piece_Spec& s, const GX_Mtext_Piece_Spec* previous) {
    create_text(s, previous);
    return int64_t(pieces_.back()->stroke_count());
  });
}

GX_Mtext_Format GX_Mtext::start_format() const {
  GX_Mtext_Format start;
  start.height = height_;
  start.width = style_->width_scale();
  start.colour = COLORREF(general().color());
  return start;
}

const char* GX_Mtext::budget_source(std::string& buffer, bool& cut) const {
  cut = text_.size() > GX_Text_Limits::kMaxSourceBytes;
  if (!cut) return text_.c_str();
  buffer.assign(text_, 0, gx_text_fit_bytes(text_, GX_Text_Limits::kMaxSourceBytes));
  return buffer.c_str();
}

GX_Mtext::Rare& GX_Mtext::rare() const {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

const std::vector<std::string>& GX_Mtext::fragments() const {
  static const auto* none = new std::vector<std::string>();
  return rare_ ? rare_->fragments : *none;
}

const std::string& GX_Mtext::gettext() const {
  Rare& r = rare();
  if (!r.plain_made) {
    r.plain_made = true;
    r.plain.clear();
    if (built_ && !text_.empty()) {
      std::string source;
      bool cut = false;
      std::vector<GX_Mtext_Piece_Spec> specs;
      gx_mtext_parse(budget_source(source, cut), start_format(), specs, r.plain);
    }
  }
  return r.plain;
}

bool GX_Mtext::each_piece(
    const std::function<int64_t(const GX_Mtext_Piece_Spec&, const GX_Mtext_Piece_Spec*)>& make) {
  if (text_.empty()) return true;
  // The text budget: the source up to its byte limit, then pieces up to the character limit
  // (a break counts as one) and the stroke points the drawing has left.
  std::string source;
  bool cut = false;
  // The pieces go into this thread's room, kept for the next paragraph (a piece's `make`
  // builds no paragraph); the plain text is made when asked for.
  struct Room {
    std::vector<GX_Mtext_Piece_Spec> specs;
  };
  thread_local Room room;
  std::vector<GX_Mtext_Piece_Spec> specs;
  specs.swap(room.specs);
  struct Give_Back {
    std::vector<GX_Mtext_Piece_Spec>& mine;
    std::vector<GX_Mtext_Piece_Spec>& room;
    ~Give_Back() { mine.swap(room); }
  } give_back{specs, room.specs};
  gx_mtext_parse_pieces(budget_source(source, cut), start_format(), specs);
  const int64_t points_left = gx_text_points_left(drawing()) + points_;
  size_t chars = 0;
  int64_t points = 0;
  const GX_Mtext_Piece_Spec* previous = nullptr;
  for (GX_Mtext_Piece_Spec& s : specs) {
    if (chars >= GX_Text_Limits::kMaxChars) {
      cut = true;
      break;
    }
    // A text of no more bytes than the characters left is never cut.
    if (s.text.size() > GX_Text_Limits::kMaxChars - chars &&
        gx_text_cut_chars(s.text, GX_Text_Limits::kMaxChars - chars))
      cut = true;
    chars += std::max<size_t>(1, gx_text_chars(s.text));
    if (points >= points_left) {
      gx_text_report_points_cut(drawing());
      break;
    }
    const int64_t made = make(s, previous);
    if (made < 0) return false;
    previous = &s;
    points += made;
  }
  if (cut) gx_text_report_chars_cut(drawing());
  return true;
}

void GX_Mtext::set_base_point() {
  // Lean pieces are placed by a build: placing them again needs their objects.
  make_full();
  place_pieces(nullptr);
}

const std::vector<std::unique_ptr<GX_Text>>& GX_Mtext::text_list() const {
  make_full();
  for (const auto& p : pieces_) p->keep_strokes();
  return pieces_.made();
}

GX_Mtext_Line_Params GX_Mtext::line_params() const {
  GX_Mtext_Line_Params prm;
  prm.insert = pos_;
  prm.ref_width = ref_width_;
  prm.box_width = box_width_;
  prm.box_height = box_height_;
  prm.text_height = height_;
  prm.spacing_style = spacing_style_;
  prm.spacing_factor = spacing_factor_;
  prm.attach = attach_;
  return prm;
}

void GX_Mtext::place_pieces(std::vector<GX_Text::Stroke_Recipe>* recipes) {
  std::vector<GX_Mtext_Line_Piece> m;
  m.reserve(pieces_.size());
  for (const auto& p : pieces_) {
    std::string wide;
    const GX_String& text = p->string();
    const std::string_view s =
        text.mode() == GX_String::kWide ? std::string_view(wide = text.to_cp936()) : text.view();
    m.push_back(line_piece(s, std::as_const(*p).text_style().height(), p->space_len(), p->rect(),
                           p->piece_kind()));
  }
  const GX_Mtext_Line_Params prm = line_params();
  gx_mtext_layout(
      m, prm,
      [this, recipes](size_t i, const Zy_Pt& at, int32_t align) {
        GX_Text& p = *pieces_[i];
        // Measured at the origin already: moving its strokes spares a second layout.
        if (align == kMtextKeepAlign) {
          const Zy_Pt from = p.base_pos();
          const Zy_Vec by = at - from;
          if (p.shift_laid_out(at)) {
            if (recipes) {
              GX_Text::Stroke_Recipe& r = (*recipes)[i];
              r.at = from;
              r.shifted = true;
              r.shift = by;
            }
            return;
          }
        }
        p.base_pos(at);
        // Pieces of one style share it: only a change takes a copy.
        if (align != kMtextKeepAlign && std::as_const(p).text_style().ali_flag() != align)
          p.text_style().ali_flag(align);
        p.build_draw();
        if (recipes) (*recipes)[i] = laid_out_at(p.base_pos());
      },
      [this](size_t i) {
        const Zy_Rect& r = pieces_[i]->rect();
        return (r.lt().x + r.rb().x) / 2;
      });
}

bool GX_Mtext::build_lean() {
  if (objects_asked_ || text_.empty() || !g_y_dir || backwards_ || rotation() != 0.0 ||
      std::fabs(normal().z + 1.0) <= resabs || (pattern_ && !is_default_pattern(*pattern_)))
    return false;
  Lean_Scratch& scratch = lean_scratch();
  std::vector<Lean_Piece>& made = scratch.made;
  std::vector<std::shared_ptr<const GX_Text_Style>>& styles = scratch.styles;
  made.clear();
  styles.clear();
  // Emptied on the way out: the styles are not held past the build.
  struct Empty_Out {
    std::vector<Lean_Piece>& v;
    std::vector<std::shared_ptr<const GX_Text_Style>>& styles;
    ~Empty_Out() {
      v.clear();
      styles.clear();
    }
  } empty_out{made, styles};
  // A piece's style made for it, kept in the build's list.
  auto take_style = [&styles](Lean_Piece& p, std::shared_ptr<const GX_Text_Style> made_style) {
    p.style = made_style.get();
    p.style_at = uint32_t(styles.size());
    styles.push_back(std::move(made_style));
  };
  // Laid out as GX_Text::build_draw lays a deferred piece out at `at`.
  auto measure = [](Lean_Piece& p, const Zy_Pt& at) {
    p.base = at;
    std::array<Zy_Pt, 4> bound;
    // A text of no more bytes than the limit's characters is never cut.
    if (p.text.size() <= GX_Text_Limits::kMaxChars) {
      GX_Text::measure_piece(p.text, at, *p.style, p.rect, bound, p.advance, p.r);
      return;
    }
    std::string s = p.text;
    if (gx_text_cut_chars(s)) gx_text_report_chars_cut(nullptr);
    GX_Text::measure_piece(s, at, *p.style, p.rect, bound, p.advance, p.r);
  };
  // The style the pieces before measured with: their thread's table of it is looked up once.
  const GX_Text_Style* held_style = nullptr;
  GX_Origin_Hold hold;
  // A made piece measured at the origin: the stroke points it makes.
  auto measure_made = [&](Lean_Piece& p) -> int64_t {
    if (p.text.size() <= GX_Text_Limits::kMaxChars) {
      // The bound points are left out: a lean piece keeps none, and they do not change
      // these extents.
      if (p.style != held_style) {
        held_style = p.style;
        hold = GX_Origin_Hold();
      }
      // A fresh piece's box is the origin's point, which the measure starts from.
      auto* style = const_cast<GX_Text_Style*>(held_style);
      if (gx_origin_piece_measure(p.text, style, &p.rect, &p.advance, &p.r.points,
                                  &hold)) {
        p.r.measured = true;
        return p.r.points;
      }
    }
    measure(p, Zy_Pt());
    return p.r.points;
  };
  // Without a main font, or drawn by the window system, a piece keeps its text object.
  auto leanable = [](const Lean_Piece& p) {
    return !p.text.empty() && p.style->font_lib() && p.style->use_gdi() != 1;
  };
  bool whole = true;
  if (text_.size() <= GX_Text_Limits::kMaxChars && gx_mtext_plain(text_)) {
    // Its pieces are its words, blank runs and breaks, all in the start format: cut here
    // in one pass, with the parse's pieces left out.
    auto style = own_piece_style(*style_, height_, style_->width_scale());
    const int32_t colour = general().color();
    const int64_t points_left = gx_text_points_left(drawing()) + points_;
    int64_t points = 0;
    const std::string_view s = text_;
    for (size_t at = 0; at < s.size();) {
      const bool brk = s[at] == '\\';
      size_t end = at + (brk ? 2 : 1);
      if (!brk) {
        const bool blank = s[at] == ' ';
        while (end < s.size() && s[end] != '\\' && (s[end] == ' ') == blank) ++end;
      }
      if (points >= points_left) {
        gx_text_report_points_cut(drawing());
        break;
      }
      Lean_Piece& p = made.emplace_back();
      if (brk) p.text.assign(1, '\n');
      else p.text.assign(s.data() + at, end - at);
      if (made.size() == 1) {
        take_style(p, std::move(style));
      } else {
        p.style = made.front().style;
        p.style_at = 0;
      }
      if (!leanable(p)) {
        whole = false;
        break;
      }
      p.colour = colour;
      points += measure_made(p);
      at = end;
    }
  } else {
    whole = each_piece([&](const GX_Mtext_Piece_Spec& spec,
                           const GX_Mtext_Piece_Spec* previous) -> int64_t {
      Lean_Piece& p = made.emplace_back();
      piece_text(spec, p.text);
      if (previous && made.size() > 1 && same_style(previous->format, spec.format)) {
        const Lean_Piece& before = made[made.size() - 2];
        p.style = before.style;
        p.style_at = before.style_at;
      } else {
        take_style(p, piece_style(spec.format, *style_));
      }
      if (!leanable(p)) return -1;
      p.colour = int32_t(spec.format.colour);
      p.kind = spec.kind;
      return measure_made(p);
    });
  }
  if (!whole || made.empty()) return false;
  const double box_height = box_height_;
  if (box_height_ < 0) box_height_ = made.front().style->height();
  std::vector<GX_Mtext_Line_Piece>& lines = scratch.lines;
  lines.clear();
  for (const Lean_Piece& p : made)
    lines.push_back(line_piece(p.text, p.style->height(), p.advance, p.rect, p.kind));
  gx_mtext_layout(
      lines, line_params(),
      [&](size_t i, const Zy_Pt& at, int32_t align) {
        Lean_Piece& p = made[i];
        // Measured at the origin already: moving it spares a second layout.
        if (align == kMtextKeepAlign && !p.r.shifted &&
            GX_Text::shift_measured(p.r, p.base, p.rect, nullptr, at))
          return;
        if (align != kMtextKeepAlign && p.style->ali_flag() != align) {
          GX_Undo_Pause pause;
          auto aligned = std::make_shared<GX_Text_Style>(*p.style);
          aligned->ali_flag(align);
          take_style(p, std::move(aligned));
        }
        measure(p, at);
      },
      [&](size_t i) { return (made[i].rect.lt().x + made[i].rect.rb().x) / 2; });
  Zy_Rect box;
  const bool any = ink_box(
      made.size(), [&](size_t i) -> std::string_view { return made[i].text; },
      [&](size_t i) -> const Zy_Rect& { return made[i].rect; }, box,
      [&](size_t i) { made[i].ink = true; });
  // A piece's pen is a fresh one with its colour; those that draw take the paragraph's width.
  const int32_t fresh_width = GX_General().display_width();
  // Grown in this thread's builder, whose room the next paragraph takes over.
  GX_Text::Lean_Set::Builder& lean = scratch.lean;
  lean.clear();
  int64_t points = 0;
  for (Lean_Piece& p : made) {
    p.r.owner = this;
    if (!GX_Text::add_lean_run(lean, p.text, styles[p.style_at], p.r, p.base, p.rect, p.kind, p.colour,
                               p.ink ? general().display_width() : fresh_width, p.advance)) {
      box_height_ = box_height;
      lean.clear();
      return false;
    }
    points += p.r.points;
  }
  gx_text_points_used(drawing(), points_, points);
  points_ = kept_points(points);
  if (any) rect() = box;
  lean_ = lean.finish();
  return true;
}

void GX_Mtext::build_draw() {
  GX_Undo_Pause pause;
  GX_Font_Folder_Hold fonts;
  pieces_.clear();
  lean_.reset();
  built_ = true;
  if (rare_) {
    rare_->fragments.clear();
    rare_->plain_made = false;
  }
  if (height_ * 0.16666666666666666 >= ref_width_) ref_width_ = 0.0;
  if (build_lean()) return;
  deal_string();
  int64_t points = 0;
  for (const auto& p : pieces_) points += p->stroke_count();
  gx_text_points_used(drawing(), points_, points);
  points_ = kept_points(points);
  if (pieces_.empty()) return;
  if (box_height_ < 0) box_height_ = std::as_const(*pieces_.front()).text_style().height();
  // How each piece's strokes came to be, so that they can be given back and made again.
  std::vector<GX_Text::Stroke_Recipe> recipes;
  recipes.reserve(pieces_.size());
  for (const auto& p : pieces_) recipes.push_back(laid_out_at(p->base_pos()));
  place_pieces(&recipes);
  auto laid_out_again = [&] {
    for (size_t i = 0; i < pieces_.size(); ++i)
      recipes[i] = laid_out_at(pieces_[i]->base_pos());
  };
  auto all_moves = std::make_shared<std::vector<Zy_Tran>>();

  const bool flipped = std::fabs(normal().z + 1.0) <= resabs;
  const double a = rotation();
  if (a != 0.0) {
    const Zy_Tran turn = about(pos_, rotate_transf(flipped ? -a : a));
    for (auto& p : pieces_) {
      p->translate(turn, 0);
      p->build_draw();
    }
    laid_out_again();
  }
  if (backwards_) {
    Zy_Vec n = dir_ - Zy_Pt();
    const double len = n.len();
    for (auto& p : pieces_) {
      if (len > 0.0 && std::isfinite(len)) {
        n /= len;
        const Zy_Vec d = p->base_pos() - pos_;
        p->base_pos(p->base_pos() - n * (2.0 * (d % n)));
      }
      GX_Text_Style& s = p->text_style();
      s.font_style(s.font_style() ^ GX_Text_Style::style_backward);
      p->build_draw();
    }
    laid_out_again();
  }
  if (flipped) {
    const Zy_Tran m = about(pos_, scale_transf(1.0, -1.0, 1.0));
    all_moves->push_back(m);
    for (auto& p : pieces_)
      if (auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(p->draw_node())) {
        node->Zy_Pt_Sets::translate(m);
        p->rect().init_by_pts(node->points(), node->total_count());
        p->translate_pattern(m);  // pattern lines follow their outlines
      }
  }

  Zy_Rect box;
  const bool any = ink_box(pieces_.made(), box, [this](GX_Text& p) {
    p.general().display_width(general().display_width());
  });
  if (any) rect() = box;
  for (auto& p : pieces_)
    if (GX_Draw_Node* node = p->draw_node()) node->owner(this);

  auto ink_moves = all_moves;
  if (!g_y_dir && any) {
    const double mid = (rect().lt().y + rect().rb().y) / 2;
    const Zy_Tran m = about(Zy_Pt(0, mid, 0), scale_transf(1.0, -1.0, 1.0));
    auto moved = std::make_shared<std::vector<Zy_Tran>>(*all_moves);
    moved->push_back(m);
    ink_moves = std::move(moved);
    for (auto& p : pieces_)
      if (!is_break(*p))
        if (auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(p->draw_node())) {
          node->Zy_Pt_Sets::translate(m);
          p->translate_pattern(m);
        }
  }

  // The pieces give back their stroke points: a paragraph keeps what makes them, and draw,
  // pick and the text list make them again from the fonts' glyph cache.
  for (size_t i = 0; i < pieces_.size(); ++i) {
    // A piece built again on its own afterwards keeps its strokes, as any text does.
    pieces_[i]->defer_strokes(false);
    if (pieces_[i]->strokes_released()) {  // measured only, its moves noted
      pieces_[i]->strokes_owner(this);
      continue;
    }
    GX_Text::Stroke_Recipe& r = recipes[i];
    r.mirrored = !g_y_dir;
    r.after = is_break(*pieces_[i]) ? all_moves : ink_moves;
    r.owner = this;
    pieces_[i]->release_strokes(std::move(r));
  }
  // Pieces that keep nothing but what makes their strokes need no text object each.
  make_lean();
}

void GX_Mtext::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  if (text_.empty()) return;
  // Lean TrueType pieces lay their outlines out again: one look at the fonts folder for all.
  GX_Font_Folder_Hold fonts;
  if (lean_)
    lean_->each([&](const GX_Text::Lean& p) {
      if (is_break(lean_->text_of(p))) return false;
      if (qdc.GetDC()) {
        const COLORREF c =
            COLORREF(general().color_by_block() ? general().color() : lean_->pen_of(p).colour);
        qdc.SetColor(c, true);
        GX_Text::draw_lean(p, *lean_, this, dc, qdc, view, &c);
        return false;
      }
      GX_Text::draw_lean(p, *lean_, this, dc, qdc, view, nullptr);
      return false;
    });
  for (auto& p : pieces_) {
    if (is_break(*p)) continue;
    if (qdc.GetDC()) {
      const COLORREF c =
          COLORREF(general().color_by_block() ? general().color() : p->general().color());
      qdc.SetColor(c, true);
      p->draw_in(dc, qdc, view, &c);
      continue;
    }
    p->draw(dc, qdc, view);
  }
  if (pattern_) pattern_->draw(dc, qdc, view, this);
}

bool GX_Mtext::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                    int& index, GX_Mouse_Tool* tool) {
  if (text_.empty()) return false;
  GX_Font_Folder_Hold fonts;
  if (lean_ && lean_->each([&](const GX_Text::Lean& piece) {
        return !is_break(lean_->text_of(piece)) &&
               GX_Text::pick_lean(piece, *lean_, this, p, tol, snapped, code);
      }))
    return true;
  for (auto& piece : pieces_)
    if (!is_break(*piece) && piece->pick(p, scratch, tol, snapped, code, index, tool)) return true;
  return false;
}

void GX_Mtext::translate(const Zy_Tran& t, int16_t mode) {
  pos_ *= t;
  if (mode != 1) return;
  GX_Undo_Pause pause;
  make_full();
  for (auto& p : pieces_) p->translate(t, 1);
  GX_Drawable::translate(t, mode);
  // The moved corners of a turned box hold more than the pieces: take theirs again.
  Zy_Rect box;
  if (ink_box(pieces_.made(), box, [](GX_Text&) {})) rect() = box;
}

void GX_Mtext::convert_mtext_string() {
  if (text_.empty()) return;
  for (size_t i = 0; (i = text_.find("\\P", i)) != std::string::npos; i += 2) {
    text_[i] = '\r';
    text_[i + 1] = '\n';
  }
  size_t from = 0;
  for (size_t i = 0; i <= text_.size(); ++i) {
    if (i < text_.size() && text_[i] != '\\' && text_[i] != 'f') continue;
    const std::string part = text_.substr(from, i - from);
    const bool font_brace =
        part == "{" && i + 1 < text_.size() && text_[i] == '\\' && text_[i + 1] == 'f';
    if (!part.empty() && !font_brace) rare().fragments.push_back(part);
    from = i + 1;
  }
}

bool GX_Mtext::copy_to(GX_Object*& target) {
  GX_Mtext* c = nullptr;
  if (!target) {
    c = new GX_Mtext(pos_, text_.c_str());
    target = c;
  } else {
    c = dynamic_cast<GX_Mtext*>(target);
    if (!c) return false;
    if (c == this) return true;
    c->set_text_pos(pos_);
    c->string(text_.c_str());
  }
  style_->copy_to(c->own_style());
  c->ref_width_ = ref_width_;
  c->height_ = height_;
  c->spacing_style_ = spacing_style_;
  c->spacing_factor_ = spacing_factor_;
  c->attach_ = attach_;
  c->drawdir_ = drawdir_;
  c->box_height_ = box_height_;
  c->box_width_ = box_width_;
  c->dir_ = dir_;
  c->backwards_ = backwards_;
  if (pattern_) pattern_->copy_to(&c->htype());
  else c->pattern_.reset();
  return GX_Drawable::copy_to(target);
}

// ---- properties ----

Zy_Pt GX_Mtext::get_point(int n, int sub) const {
  return n == prop_text_insert ? pos_ : GX_Drawable::get_point(n, sub);
}

double GX_Mtext::get_real(int n, int sub) const {
  switch (n) {
    case prop_text_direction: return rotation();
    case prop_mtext_ref_width: return ref_width_;
    case prop_text_angle: return style_->angle();
    case prop_text_height: return height_;
    case prop_text_width_scale: return style_->width_scale();
    case prop_text_oblique: return style_->oblique_angle();
    case prop_mtext_spacing_factor: return spacing_factor_;
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Mtext::get_int(int n, int sub) const {
  return n == prop_mtext_spacing_style ? spacing_style_ : GX_Drawable::get_int(n, sub);
}

const char* GX_Mtext::get_string(int n, int sub) {
  switch (n) {
    case prop_text_string: return text_.c_str();
    case prop_text_font:
      rare().scratch =
          style_->font_lib() ? style_->font_lib()->name().to_cp936() : std::string();
      return rare().scratch.c_str();
    case prop_text_big_font:
      if (!style_->big_font_lib()) return GX_Drawable::get_string(n, sub);
      rare().scratch = style_->big_font_lib()->name().to_cp936();
      return rare().scratch.c_str();
    case prop_mtext_plain_text:
      return gettext().empty() ? GX_Drawable::get_string(n, sub) : gettext().c_str();
    default: return GX_Drawable::get_string(n, sub);
  }
}

void GX_Mtext::set_real(int32_t n, double value, int32_t sub) {
  double* slot = nullptr;
  switch (n) {
    case prop_text_direction:
      if (!std::isfinite(value)) return;
      modify_real(n, value);
      dir_ = Zy_Pt(std::cos(value), std::sin(value), 0.0);
      return;
    case prop_mtext_ref_width: slot = &ref_width_; break;
    case prop_text_angle: slot = &own_style().reals()[2]; break;
    case prop_text_height: slot = &height_; break;
    case prop_text_width_scale: slot = &own_style().reals()[1]; break;
    case prop_text_oblique: slot = &own_style().reals()[3]; break;
    case prop_text_pattern_scale:
      if (!std::isfinite(value)) return;
      modify_real(n, value);
      htype().scale(value);
      return;
    case prop_mtext_spacing_factor: slot = &spacing_factor_; break;
    default: return GX_Drawable::set_real(n, value, sub);
  }
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  *slot = value;
}

void GX_Mtext::set_int(int32_t n, int32_t value, int32_t sub) {
  switch (n) {
    case prop_mtext_spacing_style:
      modify_long(n, value);
      spacing_style_ = value;
      return;
    case prop_mtext_colour_by_block:
      modify_long(n, value);
      general().color_by_block(value != 0);
      return;
    case prop_colour:
      GX_Drawable::set_int(n, value, sub);
      build_draw();
      if (general().color_by_block()) {
        if (lean_)
          lean_->colour_pens(value);
        for (auto& p : pieces_) {
          p->general().color(value);
          if (GX_Draw_Node* node = p->draw_node()) node->color(COLORREF(value));
        }
      }
      return;
    default: GX_Drawable::set_int(n, value, sub);
  }
}

void GX_Mtext::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n == prop_text_insert) {
    modify_point(n, value);
    pos_ = value;
  }
  GX_Drawable::set_point(n, value, sub);
}

void GX_Mtext::set_string(int32_t n, const char* value, int32_t sub) {
  const char* v = value ? value : "";
  switch (n) {
    case prop_text_string:
      modify_string(n, v);
      text_ = v;
      break;
    case prop_text_font:
      modify_string(n, v);
      own_style().font_lib(v);
      break;
    case prop_text_big_font:
      modify_string(n, v);
      own_style().big_font_lib(v);
      break;
    case prop_text_pattern:
      modify_string(n, v);
      gx_pattern_by_name(htype(), v);
      break;
    case prop_text_user_pattern:
      modify_string(n, v);
      gx_pattern_by_text(htype(), v);
      break;
    default: break;
  }
  GX_Drawable::set_string(n, value, sub);
}

// ---- record ----

GX_Result GX_Mtext::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(style_->sync_write(io));
  GX_TRY(io.write(uint8_t('Y')));
  GX_TRY(const_cast<GX_Mtext*>(this)->save_xdata(io));
  GX_TRY(GX_String(text_.c_str()).serialize(io));
  GX_TRY(io.write_position(pos_));
  GX_TRY(io.write_position(dir_));
  GX_TRY(io.write(spacing_style_));
  GX_TRY(io.write(int32_t(static_cast<signed char>(attach_))));
  GX_TRY(io.write(int32_t(static_cast<signed char>(drawdir_))));
  for (double v : {spacing_factor_, ref_width_, height_, box_width_, box_height_})
    GX_TRY(io.write_double(v));
  GX_TRY(io.write(uint8_t(1)));
  return gx_write_pattern(io, htype());
}

GX_Result GX_Mtext::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(general().materialize(op, io));
  GX_TRY(own_style().sync_read(op, io));
  GX_String text;
  Zy_Pt pos, dir;
  int32_t spacing = 0, attach = 0, drawdir = 0;
  double reals[5] = {};
  GX_TRY(text.materialize(io));
  GX_TRY(gx_entity_io::read_position(io, pos));
  GX_TRY(gx_entity_io::read_position(io, dir));
  GX_TRY(io.read(spacing));
  GX_TRY(io.read(attach));
  GX_TRY(io.read(drawdir));
  for (double& v : reals) GX_TRY(gx_entity_io::read_finite(io, v));
  GX_Hatch_Type pattern;
  std::as_const(*this).htype().copy_to(&pattern);
  if (GX_Krx_Stream::version_of(io) >= kFirstPatternVersion) {
    uint8_t has = 0;
    GX_TRY(io.read(has));
    if (has == 1) GX_TRY(gx_read_pattern(io, pattern));
  }
  text_ = text.to_cp936();
  pos_ = pos;
  dir_ = dir;
  spacing_style_ = spacing;
  attach_ = char(attach & 0xFF);
  drawdir_ = char(drawdir & 0xFF);
  spacing_factor_ = reals[0];
  ref_width_ = reals[1];
  height_ = reals[2];
  box_width_ = reals[3];
  box_height_ = reals[4];
  if (pattern_ || !is_default_pattern(pattern)) pattern.copy_to(&htype());
  return gx_result::ok;
}

GX_Result GX_Mtext::process(GX_File_IO& io) {
  if (GX_Krx_Stream::version_of(io) < kFirstShownVersion) return gx_result::ok;
  return gx_entity_io::process(*this, io);
}
