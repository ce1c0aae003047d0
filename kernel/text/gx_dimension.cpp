#include "kernel/text/gx_dimension.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_annotation_index.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/text/gx_text_layout.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_qdc.h"

int32_t g_dimension_index = 0;

namespace {

GX_Krx_Registration reg_dimension('X', &gx_krx_make<GX_Dimension>);

// Only a value of all zero bits (not -0.0, whose sign a save writes) is left unkept.
bool all_zero_bits(const Zy_Pt& p) {
  return std::bit_cast<uint64_t>(p.x) == 0 && std::bit_cast<uint64_t>(p.y) == 0 &&
         std::bit_cast<uint64_t>(p.z) == 0;
}

// Doubles standing for integers (number, index) are cut into the 32-bit range.
int32_t to_int(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

GX_Draw_Lines_Sets* segment_node(const Zy_Pt& a, const Zy_Pt& b, COLORREF c, GX_Drawable* owner) {
  auto* n = new GX_Draw_Lines_Sets(c, owner);
  const Zy_Pt pts[2] = {a, b};
  const int counts[1] = {2};
  n->init(1, counts, pts);
  return n;
}

// An arrow head's corners kept in the node itself: a dimension has two, and a heap block
// each for three or four points cost more than the points.
template <int N>
class Inline_Solid : public GX_Draw_Solid {
 public:
  Inline_Solid(const Zy_Pt corners[N], COLORREF c, GX_Drawable* owner) {
    for (int i = 0; i < N; ++i) corners_[i] = corners[i];
    view(corners_, N);
    drawable(owner);
    color(c);
  }

 private:
  Zy_Pt corners_[N];
};

// An architectural tick: a stroke as wide as the tick block's wide line, which, like any wide
// polyline, shows as its bare centre line while narrower than 4 pixels. The centre line and
// the width are worked out from the corners when drawn rather than kept beside them.
struct Tick_Shape {
  struct Centre_Line {
    explicit Centre_Line(const Zy_Pt* p) {
      pts[0] = p[0] + (p[3] - p[0]) / 2.0;
      pts[1] = p[1] + (p[2] - p[1]) / 2.0;
    }
    Zy_Pt pts[2];
  };
  static bool thin(const Zy_Pt* p, const Zy_Tran& t) {
    const double s = t.scaling();
    return !std::isfinite(s) || s * (p[3] - p[0]).len() < 4.0;
  }
};

class Tick_Node : public Inline_Solid<4> {
 public:
  Tick_Node(const Zy_Pt corners[4], COLORREF c, GX_Drawable* owner)
      : Inline_Solid<4>(corners, c, owner) {}
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override {
    if (!Tick_Shape::thin(points(), t)) return GX_Draw_Solid::draw(qdc, t, clip);
    const Tick_Shape::Centre_Line ends(points());
    qdc.Polyline(ends.pts, 2, t, nullptr);
  }
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override {
    if (!Tick_Shape::thin(points(), t)) return GX_Draw_Solid::draw(hdc, t, clip);
    const Tick_Shape::Centre_Line ends(points());
    if (hdc) gx_pixel::polyline(hdc, ends.pts, 2, t);
  }
};

// One head of a pair as a solid of its own, on the pair's corners: drawn and picked by the
// solid's own code.
struct Head_View : GX_Draw_Solid {
  Head_View(const Zy_Pt* p, int n) { view(const_cast<Zy_Pt*>(p), n); }
};

// A head as Tick_Node or a filled head's solid draws it.
template <class Device>
void draw_head(Device& dc, const Zy_Pt* p, int n, const Zy_Tran& t, RECT* clip) {
  if (n == 4 && Tick_Shape::thin(p, t)) {
    const Tick_Shape::Centre_Line ends(p);
    if constexpr (std::is_same_v<Device, Zy_Qdc>) dc.Polyline(ends.pts, 2, t, nullptr);
    else if (dc) gx_pixel::polyline(dc, ends.pts, 2, t);
    return;
  }
  Head_View(p, n).draw(dc, t, clip);
}

// Gathers the polylines of consecutive line pieces of one colour into one node: drawn set by
// set in order, they show as separate nodes would, and a node each (with its bounds and two
// arrays) was most of a dimension's display. A piece is told by its node, first set and count.
class Line_Batch {
 public:
  Line_Batch(GX_Draw_Nodes& nodes, GX_Drawable* owner, GX_Draw_Lines_Sets* made[2])
      : nodes_(nodes), owner_(owner), made_(made), counts_(scratch().counts), pts_(scratch().pts) {
    counts_.clear();
    pts_.clear();
  }
  // Starts the next piece in colour c; pieces of another colour before it are filed.
  GX_Dimension::Line_Piece begin(COLORREF c) {
    if (!counts_.empty() && c != colour_) flush();
    colour_ = c;
    return {uint8_t(filed_), uint8_t(counts_.size()), 0};
  }
  // One set of the piece begun last; a null piece is drawn but not told apart.
  void add(GX_Dimension::Line_Piece* piece, const Zy_Pt* pts, int n) {
    counts_.push_back(n);
    pts_.insert(pts_.end(), pts, pts + n);
    if (piece) ++piece->count;
  }
  // Files what is gathered as one node.
  void flush() {
    if (counts_.empty()) return;
    auto* n = new GX_Draw_Lines_Sets(colour_, owner_);
    n->init(int(counts_.size()), counts_.data(), pts_.data());
    nodes_.node_list().add(n);
    // Extension lines, then the dimension line and extra lines: two colours at most.
    if (filed_ < 2) made_[filed_] = n;
    ++filed_;
    counts_.clear();
    pts_.clear();
  }

 private:
  // The gathered sets, the thread's own and kept between builds: two heap blocks a build
  // were a good part of its allocations. No build is begun inside another.
  struct Scratch {
    std::vector<int> counts;
    std::vector<Zy_Pt> pts;
  };
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }

  GX_Draw_Nodes& nodes_;
  GX_Drawable* owner_;
  GX_Draw_Lines_Sets** made_;
  int filed_ = 0;
  COLORREF colour_ = 0;
  std::vector<int>& counts_;
  std::vector<Zy_Pt>& pts_;
};

// Picks the sets of one piece as a node of them alone would.
bool pick_piece(GX_Draw_Lines_Sets* const nodes[2], const GX_Dimension::Line_Piece& piece,
                const Zy_Pt& p, double tol, Zy_Pt& out) {
  GX_Draw_Lines_Sets* node = piece.node < 2 ? nodes[piece.node] : nullptr;
  if (!node || piece.count == 0) return false;
  const Zy_Pt* first = node->set_points(piece.first);
  if (!first) return false;
  int counts[GX_Dimension::Line_Piece::kMaxSets];
  const int sets = std::min<int>(piece.count, GX_Dimension::Line_Piece::kMaxSets);
  for (int i = 0; i < sets; ++i) counts[i] = node->count(piece.first + i);
  Zy_Pt_Sets alone;
  return alone.init(sets, counts, first) && alone.snap(p, out, Zy_Tran(), tol);
}

// A node's box for the dimension's extents, worked out from its points and not kept: no one
// reads a piece's own bounds afterwards, and a heap box each cost as much as its points. The
// text keeps its laid-out box as ever.
bool dim_node_box(GX_Draw_Node& n, Zy_Rect& box) {
  switch (n.draw_node_id()) {
    case GX_Draw_Node::kSolid:
      if (auto* heads = dynamic_cast<GX_Draw_Dim_Heads*>(&n)) return heads->box(box);
      [[fallthrough]];
    case GX_Draw_Node::kLinesSet:
      return static_cast<GX_Draw_Pt_Set_Node&>(n).Zy_Pt_Set::build_rect(box);
    case GX_Draw_Node::kLinesSets: {
      auto& s = static_cast<GX_Draw_Lines_Sets&>(n);
      return s.set_count() > 0 && s.Zy_Pt_Sets::build_rect(box);
    }
    default:
      return GX_Draw_Nodes::kept_box(n, box);
  }
}

bool pick_node(GX_Draw_Node* n, const Zy_Pt& p, double tol, Zy_Pt& out) {
  return n && n->pick(p, out, tol);
}

// Lays `text` out from `pen` with the posed `style`; the bound points are asked for, as they
// place an aligned text, whether the caller reads them or not.
bool lay_out(const std::string& text, Zy_Pt pen, const GX_Text_Style& style,
             GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound) {
  Zy_Pt b[4];
  // The layout only reads the style.
  return text_2_ptsets(text.c_str(), &pen, const_cast<GX_Text_Style*>(&style), node, rect,
                       bound ? bound : b, nullptr);
}

// The bounds of `text` laid out from `pen` with a posed style, as lay_out gives them. The
// dimensions of one style share their posed styles, and mostly print the same few values:
// the bounds laid out once from the origin are kept (with the style, so that its address
// stays its own) and moved to each pen, as laying a TrueType text out costs many times the
// rest of a dimension's build.
bool lay_out_bounds(const std::string& text, const Zy_Pt& pen,
                    const std::shared_ptr<const GX_Text_Style>& style, Zy_Rect& rect,
                    Zy_Pt bound[4]) {
  struct Laid {
    std::shared_ptr<const GX_Text_Style> style;
    bool ok = false;
    Zy_Rect rect;
    Zy_Pt bound[4];
  };
  thread_local std::map<std::pair<const GX_Text_Style*, std::string>, Laid> kept;
  // Glyphs loaded or edited since change what the style's font lays out.
  thread_local uint64_t kept_generation = 0;
  const uint64_t generation = gx_glyph_generation();
  if (generation != kept_generation) {
    kept.clear();
    kept_generation = generation;
  }
  auto key = std::make_pair(style.get(), text);
  auto it = kept.find(key);
  if (it == kept.end()) {
    if (kept.size() >= 256) kept.clear();
    Laid l;
    l.style = style;
    l.ok = lay_out(text, Zy_Pt(0, 0, 0), *style, nullptr, &l.rect, l.bound);
    it = kept.emplace(std::move(key), std::move(l)).first;
  }
  const Laid& l = it->second;
  if (!l.ok) return false;
  const Zy_Vec d = pen - Zy_Pt(0, 0, 0);
  rect = Zy_Rect(l.rect.lt() + d, l.rect.rb() + d);
  for (int i = 0; i < 4; ++i) bound[i] = l.bound[i] + d;
  return true;
}

}  // namespace

namespace {

// The pair with room for its own heads' corners alone.
template <int N>
class Heads_Of final : public GX_Draw_Dim_Heads {
 public:
  Heads_Of(const Zy_Pt* first, const Zy_Pt* second, COLORREF colour, GX_Drawable* owner) {
    for (int i = 0; i < N; ++i) {
      store_[i] = first[i];
      store_[N + i] = second[i];
    }
    view(store_, N);
    drawable(owner);
    color(colour);
  }

 private:
  Zy_Pt store_[2 * N];
};

}  // namespace

GX_Draw_Dim_Heads* GX_Draw_Dim_Heads::make(const Zy_Pt* first, const Zy_Pt* second,
                                           int corners, COLORREF colour, GX_Drawable* owner) {
  if (corners == 3) return new Heads_Of<3>(first, second, colour, owner);
  if (corners == 4) return new Heads_Of<4>(first, second, colour, owner);
  return nullptr;
}


void GX_Draw_Dim_Heads::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) {
  for (int i = 0; i < 2; ++i) draw_head(qdc, head(i), count(), t, clip);
}

void GX_Draw_Dim_Heads::draw(HDC hdc, const Zy_Tran& t, RECT* clip) {
  for (int i = 0; i < 2; ++i) draw_head(hdc, head(i), count(), t, clip);
}

bool GX_Draw_Dim_Heads::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  for (int i = 0; i < 2; ++i)
    if (Head_View(head(i), count()).pick(p, out, tol)) return true;
  return false;
}

void GX_Draw_Dim_Heads::translate(const Zy_Tran& t) {
  Zy_Pt* p = points();
  for (int i = 0; i < 2 * count(); ++i) p[i] = p[i] * t;
}

bool GX_Draw_Dim_Heads::box(Zy_Rect& r) const {
  return count() > 0 && r.init_by_pts(points(), 2 * count());
}

void GX_Draw_Dim_Heads::build_rect() {
  clear_rect();
  Zy_Rect r;
  if (box(r)) set_rect(r);
}

GX_Draw_Dim_Text::GX_Draw_Dim_Text(std::string text, std::shared_ptr<const GX_Text_Style> style,
                                   const Zy_Pt& pen, const Zy_Rect& laid, bool filled,
                                   COLORREF colour, GX_Drawable* owner)
    : text_(std::move(text)), style_(std::move(style)), pen_(pen), filled_(filled) {
  drawable(owner);
  color(colour);
  set_rect(laid);
}

GX_Draw_Lines_Sets& GX_Draw_Dim_Text::strokes() const {
  thread_local GX_Draw_Lines_Sets scratch;
  scratch.Zy_Pt_Sets::clear();
  scratch.drawable(drawable());
  scratch.set_raw_color(color());
  scratch.flag(flag());
  if (style_ && lay_out(text_, pen_, *style_, &scratch, nullptr, nullptr) && moves_)
    for (const Zy_Tran& m : *moves_) scratch.Zy_Pt_Sets::translate(m);
  scratch.closed(filled_);
  return scratch;
}

void GX_Draw_Dim_Text::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) {
  strokes().draw(qdc, t, clip);
}

void GX_Draw_Dim_Text::draw(HDC hdc, const Zy_Tran& t, RECT* clip) {
  strokes().draw(hdc, t, clip);
}

void GX_Draw_Dim_Text::build_rect() {
  if (rect_current_ && rect()) return;
  GX_Draw_Lines_Sets& s = strokes();
  clear_rect();
  Zy_Rect r;
  if (s.set_count() > 0 && s.Zy_Pt_Sets::build_rect(r)) set_rect(r);
  rect_current_ = true;
}

bool GX_Draw_Dim_Text::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  return strokes().pick(p, out, tol);
}

void GX_Draw_Dim_Text::translate(const Zy_Tran& t) {
  if (!moves_) moves_ = std::make_unique<std::vector<Zy_Tran>>();
  moves_->push_back(t);
  rect_current_ = false;
}

GX_Dimension::GX_Dimension() {
  GX_Undo_Pause pause;
  style_ = std::make_shared<GX_Dim_Style>();
}

GX_Dimension::GX_Dimension(std::shared_ptr<GX_Dim_Style> style) : style_(std::move(style)) {
  if (style_) return;
  GX_Undo_Pause pause;
  style_ = std::make_shared<GX_Dim_Style>();
}

GX_Dim_Style& GX_Dimension::own_style() {
  // The style may be renamed through what is handed out: the name it stood for is kept.
  if (style_name_is_style_) {
    rare().style_name = style_->name();
    style_name_is_style_ = false;
  }
  if (style_.use_count() > 1) {
    GX_Undo_Pause pause;
    style_ = std::make_shared<GX_Dim_Style>(*style_);
  }
  return *style_;
}

GX_Dimension::~GX_Dimension() = default;

void GX_Dimension::dim_text(const char* t) {
  bakup();
  dim_text_ = t ? t : "";
}

const GX_String& GX_Dimension::dimstyle_name() const {
  if (style_name_is_style_) return style_->name();
  return rare_ ? rare_->style_name : GX_String::kNull;
}

void GX_Dimension::dimstyle_name(const char* t) { store_style_name(GX_String(t ? t : "")); }

void GX_Dimension::store_style_name(const GX_String& name) {
  style_name_is_style_ = !name.empty() && style_->name() == name;
  if (style_name_is_style_) {
    if (rare_) rare_->style_name = GX_String::kNull;
  } else if (rare_ || !name.empty()) {
    rare().style_name = name;
  }
}

void GX_Dimension::pseundo_blk(const char* t) {
  bakup();
  pseudo_block_ = t ? t : "";
}

namespace {
// What a point not kept reads as; at namespace scope, so a read checks no guard.
const Zy_Pt kOrigin;
constexpr int kPointSlots[GX_Dimension::pt_count] = {0, 1, -1, 2, 3, -2, -3};
}  // namespace

int GX_Dimension::point_slot(int i) { return kPointSlots[i]; }

GX_Dimension::Rare& GX_Dimension::rare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

const Zy_Pt& GX_Dimension::point(int i) const {
  const int k = point_slot(i);
  if (k >= 0) return pts_[k];
  return rare_ ? rare_->pts[-1 - k] : kOrigin;
}

void GX_Dimension::point(int i, const Zy_Pt& p) {
  if (i < 0 || i >= pt_count) return;
  bakup();
  store_point(i, p);
}

void GX_Dimension::store_point(int i, const Zy_Pt& p) {
  const int k = point_slot(i);
  if (k >= 0) pts_[k] = p;
  else if (rare_ || !all_zero_bits(p)) rare().pts[-1 - k] = p;
}

double GX_Dimension::real(int i) const {
  if (i == r_dim_angle) return dim_angle_;
  return rare_ ? rare_->reals[i] : 0.0;
}

void GX_Dimension::real(int i, double v) {
  if (i < 0 || i >= r_count) return;
  bakup();
  store_real(i, v);
}

void GX_Dimension::store_real(int i, double v) {
  if (i == r_dim_angle) dim_angle_ = v;
  else if (rare_ || std::bit_cast<uint64_t>(v) != 0) rare().reals[i] = v;
}

void GX_Dimension::flag(uint8_t f) {
  bakup();
  flag_ = f;
}

void GX_Dimension::measurement(double m) {
  bakup();
  measurement_ = m;
}

void GX_Dimension::dim_style(GX_Drawing* drawing, const char* name) {
  if (!drawing || !name || !*name) return;
  for (GX_Object* o = drawing->dim_style_list().get_head(); o; o = o->next()) {
    auto* s = dynamic_cast<GX_Dim_Style*>(o);
    if (s && s->char_name() == name) {
      s->copy_to(own_style());
      return;
    }
  }
}

void GX_Dimension::block_name(const char* name, GX_Drawing* drawing) {
  if (!name) return;
  pseudo_block_ = name;
  if (!drawing) return;
  auto* block = dynamic_cast<GX_Block*>(drawing->find_block(name));
  if (!block) return;
  rare().insert = std::make_unique<GX_Insert>(Zy_Pt(), 0.0, 1.0, 1.0, 1.0);
  rare_->insert->block(block);
}

void GX_Dimension::clear_node_refs() {
  text_node_ = nullptr;
  if (rare_) rare_->index_node = rare_->index_box_node = nullptr;
  arrow_node_[0] = arrow_node_[1] = nullptr;
  line_nodes_[0] = line_nodes_[1] = nullptr;
  ext_piece_[0] = ext_piece_[1] = line_piece_ = extra_piece_ = Line_Piece{};
}

double GX_Dimension::text_width(const std::string& text) {
  const GX_Text_Style& own = style_->text_style();
  const double h = own.height();
  if (!(h > 0.0)) return 0.0;
  const std::shared_ptr<const GX_Text_Style> ts = style_->posed_text_style(0.0, h);
  Zy_Rect r;
  Zy_Pt pen;
  if (!text_2_ptsets(text.c_str(), &pen, const_cast<GX_Text_Style*>(ts.get()), nullptr, &r, nullptr,
                     nullptr))
    return 0.0;
  return std::fabs(r.rb().x - r.lt().x) * style_->real_val(gx_dim::DIMTXT) / h;
}

GX_Draw_Node* GX_Dimension::make_text_node(const std::string& given, const Zy_Pt& at,
                                           const Zy_Vec& dir, GX_Draw_Nodes& nodes) {
  // The user's own text replaces the measured one; "<>" in it stands for the measured value.
  // Read through the const accessor, which makes no record of rarely set fields.
  const GX_String& user = std::as_const(*this).string();
  std::string text = !user.empty() && user.length() > 0 ? user.to_cp936() : given;
  if (text != given)
    for (size_t k = text.find("<>"); k != std::string::npos; k = text.find("<>", k + given.size()))
      text.replace(k, 2, given);
  const double gap = style_->real_val(gx_dim::DIMGAP);
  const double scale = style_->real_val(gx_dim::DIMSCALE);
  const double txt = style_->real_val(gx_dim::DIMTXT);
  const double asz = style_->real_val(gx_dim::DIMASZ);
  const Zy_Vec n = Zy_Uvec(dir * Zy_Vec(0, 0, -1));
  const Zy_Pt q = at + n * gap;
  const double angle = dir.angle2D();
  const double h0 = style_->text_style().height();
  // The text keeps what lays it out again, not its strokes; it is laid out here for its
  // bounds and box only.
  std::shared_ptr<const GX_Text_Style> ts = style_->posed_text_style(angle, txt * scale);
  Zy_Rect r;
  Zy_Pt bound[4];
  if (!lay_out_bounds(text, q, ts, r, bound)) return nullptr;
  // TrueType outlines are painted filled, as texts paint them, unless the user asked for
  // outlines only.
  const bool filled = ts->font_lib() && ts->font_lib()->is_ttf_font() &&
                      gx_context::settings().get_bool_val(gx_setting::flag_text_display) == 0;
  const COLORREF text_c = COLORREF(style_->color(gx_dim::DIMCLRT));
  auto node = std::make_unique<GX_Draw_Dim_Text>(text, ts, q, r, filled, text_c, this);
  if (kind() == gx_dim_geom::kind_aligned) {
    const Zy_Vec e = bound[1] - bound[0];
    const double w = e.len();
    if (w > measurement_ - 2.0 * asz) {
      const Zy_Vec shift = Zy_Uvec(e) * ((w + measurement_) / 2.0 + 2.0 * asz);
      node->translate(translate_transf(shift));
      node->build_rect();
      for (Zy_Pt& b : bound) b = b + shift;
      const Zy_Pt foot = proj_pt_to_line(bound[1], point(pt_definition), Zy_Uvec(e));
      nodes.node_list().add(segment_node(point(pt_definition), foot,
                                         COLORREF(style_->color(gx_dim::DIMCLRD)), this));
    }
  }
  if (style_->show_index()) {
    GX_Text_Style num = style_->text_style();
    num.angle(angle);
    num.ali_flag(4096);
    num.height(2.0 * txt * scale);
    const std::string digits = std::to_string(number_);
    const Zy_Pt c = bound[0] + (bound[2] - bound[0]) / 2.0;
    Zy_Pt pos = c + Zy_Uvec((bound[1] - bound[0]) * Zy_Vec(0, 0, -1)) * (2.0 * h0);
    auto idx = std::make_unique<GX_Draw_Lines_Sets>(text_c, this);
    Zy_Rect ir;
    Zy_Pt ib[4];
    if (text_2_ptsets(digits.c_str(), &pos, &num, idx.get(), &ir, ib, nullptr)) {
      const Zy_Pt mid = ib[0] + (ib[2] - ib[0]) / 2.0;
      Zy_Pt box[5];
      for (int i = 0; i < 4; ++i) box[i] = mid + (ib[i] - mid) * 1.8;
      box[4] = box[0];
      Rare& kept = rare();
      kept.index_node = idx.release();
      nodes.node_list().add(kept.index_node);
      kept.index_box_node = new GX_Draw_Lines_Set(box, 5, text_c, this);
      nodes.node_list().add(kept.index_box_node);
    }
  }
  if (!style_->show_value()) return nullptr;
  GX_Draw_Node* out = node.release();
  nodes.node_list().add(out);
  return out;
}

void GX_Dimension::build_draw() {
  GX_Undo_Pause pause;
  clear_node_refs();
  draw_node(nullptr);
  if (GX_Insert* ins = insert()) {
    ins->point(point(pt_insert));
    ins->general().color(general().color());
    ins->build_draw();
    rect() = ins->rect();
    return;
  }
  const GX_Dim_Style& s = *style_;
  const double asz = s.real_val(gx_dim::DIMASZ);
  gx_dim_geom::Input in;
  in.kind = kind();
  in.P = point(pt_definition);
  in.T = point(pt_text_mid);
  in.A = point(pt_2);
  in.B = point(pt_3);
  in.D = point(pt_4);
  in.K = point(pt_arcdef);
  in.dim_angle = dim_angle_;
  in.stored_measurement = measurement_;
  in.text_moved = (flag_ & flag_text_moved) != 0;
  in.asz = asz;
  in.lfac = s.real_val(gx_dim::DIMLFAC);
  in.format = [this](double v) { return style_->format_value(v); };
  in.text_width = [this](const std::string& t) { return text_width(t); };
  const gx_dim_geom::Layout l = gx_dim_geom::layout(in);

  auto nodes = std::make_unique<GX_Draw_Nodes>();
  nodes->owner(this);
  const COLORREF ext_c = COLORREF(s.color(gx_dim::DIMCLRE));
  const COLORREF line_c = COLORREF(s.color(gx_dim::DIMCLRD));
  if (l.built) {
    measurement_ = l.measurement;
    Line_Batch batch(*nodes, this, line_nodes_);
    for (size_t i = 0; i < l.ext_lines.size() && i < 2; ++i) {
      Zy_Pt mark, from, to;
      if (!gx_dim_geom::extension_line(l.ext_lines[i].a, l.ext_lines[i].b,
                                       s.real_val(gx_dim::DIMEXO), s.real_val(gx_dim::DIMEXE),
                                       mark, from, to))
        continue;
      ext_piece_[i] = batch.begin(ext_c);
      const Zy_Pt seg[2] = {from, to};
      batch.add(&ext_piece_[i], &mark, 1);
      batch.add(&ext_piece_[i], seg, 2);
    }
    if (l.has_dim_line) {
      line_piece_ = batch.begin(line_c);
      const Zy_Pt seg[2] = {l.dim_line.a, l.dim_line.b};
      batch.add(&line_piece_, seg, 2);
    } else if (l.arc.size() >= 2) {
      line_piece_ = batch.begin(line_c);
      batch.add(&line_piece_, l.arc.data(), int(l.arc.size()));
    }
    for (const gx_dim_geom::Segment& e : l.extra) {
      // Only the diameter's first extra piece is picked.
      const bool picked = extra_piece_.count == 0 && kind() == gx_dim_geom::kind_diameter;
      const Line_Piece begun = batch.begin(line_c);
      if (picked) extra_piece_ = begun;
      const Zy_Pt seg[2] = {e.a, e.b};
      batch.add(picked ? &extra_piece_ : nullptr, seg, 2);
    }
    batch.flush();
    const gx_dim_geom::Arrow_Shape shape =
        gx_dim_geom::arrow_shape(s.real_val(gx_dim::ARROW_SHAPE));
    Zy_Pt c[2][4];
    int corners[2] = {0, 0};
    const size_t heads = std::min<size_t>(l.arrows.size(), 2);
    for (size_t i = 0; i < heads; ++i) {
      const gx_dim_geom::Arrow& a = l.arrows[i];
      if (shape == gx_dim_geom::arrow_closed_filled) {
        if (gx_dim_geom::arrow_corners(a.tip, a.dir, asz, asz / 3.0, c[i])) corners[i] = 3;
      } else {
        // The tick blocks' own proportions: an architectural tick is 0.15 of its size wide.
        const double width = shape == gx_dim_geom::arrow_arch_tick ? 0.15 * asz : 0.0;
        corners[i] = gx_dim_geom::tick_points(a.tip, a.dir, asz, width, c[i]);
      }
    }
    if (heads == 2 && corners[0] == corners[1] && (corners[0] == 3 || corners[0] == 4)) {
      // Two heads of one shape, as nearly every dimension has: one node.
      arrow_node_[0] = GX_Draw_Dim_Heads::make(c[0], c[1], corners[0], line_c, this);
      nodes->node_list().add(arrow_node_[0]);
    } else {
      for (size_t i = 0; i < heads; ++i) {
        if (corners[i] == 3) arrow_node_[i] = new Inline_Solid<3>(c[i], line_c, this);
        else if (corners[i] == 4) arrow_node_[i] = new Tick_Node(c[i], line_c, this);
        else if (corners[i] == 2) arrow_node_[i] = segment_node(c[i][0], c[i][1], line_c, this);
        else continue;
        nodes->node_list().add(arrow_node_[i]);
      }
    }
    if (l.has_text_leader)
      nodes->node_list().add(segment_node(l.text_leader.a, l.text_leader.b, line_c, this));
    if (l.store_text) dim_text_ = l.text.c_str();
    drawn_text_pos_ = l.text_pos;
    if (!l.text.empty()) text_node_ = make_text_node(l.text, l.text_pos, l.text_dir, *nodes);
  }
  for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) n->build_color();
  Zy_Rect box;
  if (nodes->join_boxes(box, dim_node_box)) rect() = box;
  if (text_node_) text_node_->build_rect();
  draw_node(std::move(nodes));
}

const Zy_Rect& GX_Dimension::text_rect() const {
  static const Zy_Rect none;
  return text_node_ && text_node_->rect() ? *text_node_->rect() : none;
}

void gx_draw_annotation_nodes(GX_Draw_Node* list, HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) {
  auto* nodes = dynamic_cast<GX_Draw_Nodes*>(list);
  if (!nodes) {
    if (list && dc) list->draw(dc, view, nullptr);
    else if (list) list->draw(qdc, view, nullptr);
    return;
  }
  for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) {
    const COLORREF c = n->color() & 0xFFFFFF;
    if (dc) {
      GX_Paint_Scope paint(dc, PS_SOLID, 0, c);
      n->draw(dc, view, nullptr);
    } else {
      qdc.SetColor(c, false);
      n->draw(qdc, view, nullptr);
    }
  }
}

void GX_Dimension::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  if (GX_Insert* ins = insert()) {
    ins->draw(dc, qdc, view);
    return;
  }
  gx_draw_annotation_nodes(draw_node(), dc, qdc, view);
}

void GX_Dimension::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  auto mark = [&](const Zy_Pt& p) { api_gx_draw_point(dc, p * view, 0, 3, 0); };
  mark(point(pt_text_mid));
  if (kind() == gx_dim_geom::kind_rotated || kind() == gx_dim_geom::kind_aligned) {
    mark(point(pt_3));
    mark(point(pt_2));
  } else if (kind() == gx_dim_geom::kind_angular_2_lines) {
    for (const Line_Piece& e : ext_piece_) {
      GX_Draw_Lines_Sets* node = e.count && e.node < 2 ? line_nodes_[e.node] : nullptr;
      if (const Zy_Pt* first = node ? node->set_points(e.first) : nullptr) mark(first[0]);
    }
  }
}

bool GX_Dimension::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped,
                        int& code, int& index, GX_Mouse_Tool* tool) {
  if (GX_Insert* ins = insert()) return ins->pick(p, scratch, tol, snapped, code, index, tool);
  Zy_Pt out;
  if (pick_node(text_node_, p, tol, out)) {
    snapped = out;
    code = 1050;
    return true;
  }
  for (const Line_Piece* piece : {&ext_piece_[0], &ext_piece_[1], &line_piece_, &extra_piece_})
    if (pick_piece(line_nodes_, *piece, p, tol, out)) {
      snapped = out;
      code = 2063;
      return true;
    }
  for (GX_Draw_Node* n : arrow_node_) {
    // A filled head picks the points inside it and names no nearer one: the point itself.
    out = p;
    if (pick_node(n, p, tol, out)) {
      snapped = out;
      code = 2063;
      return true;
    }
  }
  return false;
}

void GX_Dimension::translate(const Zy_Tran& t, int16_t mode) {
  for (Zy_Pt& p : pts_) p *= t;
  // The rare points map too, the origin of one not kept included.
  if (rare_ || !all_zero_bits(Zy_Pt() * t))
    for (Zy_Pt& p : rare().pts) p *= t;
  // Mode 1: the base maps the whole display list and the extents.
  GX_Drawable::translate(t, mode);
}

void GX_Dimension::rebuild(GX_Drawing* drawing, GX_Operation*) {
  if (!drawing) return;
  if (auto* block = dynamic_cast<GX_Block*>(drawing->find_block(pseudo_block_.to_cp936().c_str()))) {
    rare().insert = std::make_unique<GX_Insert>(Zy_Pt(), 0.0, 1.0, 1.0, 1.0);
    rare_->insert->block(block);
  }
  build_draw();
}

bool GX_Dimension::copy_to(GX_Object*& target) {
  GX_Dimension* d;
  if (!target) {
    d = new GX_Dimension;
    target = d;
  } else {
    d = dynamic_cast<GX_Dimension*>(target);
    if (!d) return false;
    d->bakup();
  }
  d->dim_text_ = dim_text_;
  const GX_String name = dimstyle_name();
  d->block_name(pseudo_block_.to_cp936().c_str(), drawing() ? drawing() : gx_context::drawing());
  for (int i = 0; i < pt_count; ++i) d->store_point(i, point(i));
  for (int i = 0; i < r_count; ++i) d->store_real(i, real(i));
  d->measurement_ = measurement_;
  d->flag_ = flag_;
  d->number_ = number_;
  // The private style is what the dimension was built from, set values included.
  style_->copy_to(d->own_style());
  d->store_style_name(name);
  if (GX_Insert* ins = insert()) {
    GX_Object* copy = nullptr;
    if (ins->copy_to(copy)) d->rare().insert.reset(dynamic_cast<GX_Insert*>(copy));
  }
  return GX_Drawable::copy_to(target);
}

double GX_Dimension::get_real(int n, int sub) const {
  using namespace gx_prop;
  if (n <= prop_dim_real_first && n >= prop_dim_real_last) return style_->real_val(prop_dim_real_first - n);
  if (n == prop_dim_measurement) return measurement_;
  return GX_Drawable::get_real(n, sub);
}

void GX_Dimension::set_real(int32_t n, double value, int32_t sub) {
  using namespace gx_prop;
  if (n <= prop_dim_real_first && n >= prop_dim_real_last) {
    modify_real(n, get_real(n, sub));
    own_style().real_val(prop_dim_real_first - n, value);
    return;
  }
  GX_Drawable::set_real(n, value, sub);
}

int32_t GX_Dimension::get_int(int n, int sub) const {
  using namespace gx_prop;
  if (n <= prop_dim_int_first && n >= prop_dim_int_last) return style_->int_val(prop_dim_int_first - n);
  switch (n) {
    case prop_dim_number: return number_;
    case prop_dim_line_colour: return style_->color(gx_dim::DIMCLRD);
    case prop_dim_ext_colour: return style_->color(gx_dim::DIMCLRE);
    case prop_dim_text_colour: return style_->color(gx_dim::DIMCLRT);
    default: return GX_Drawable::get_int(n, sub);
  }
}

void GX_Dimension::set_int(int32_t n, int32_t value, int32_t sub) {
  using namespace gx_prop;
  const bool ours = (n <= prop_dim_int_first && n >= prop_dim_int_last) || n == prop_dim_number ||
                    n == prop_dim_line_colour || n == prop_dim_ext_colour || n == prop_dim_text_colour;
  if (!ours) return GX_Drawable::set_int(n, value, sub);
  modify_long(n, get_int(n, sub));
  if (n <= prop_dim_int_first && n >= prop_dim_int_last)
    own_style().int_val(prop_dim_int_first - n, static_cast<uint16_t>(value));
  else if (n == prop_dim_number)
    number_ = value;
  else if (n == prop_dim_line_colour)
    own_style().color(gx_dim::DIMCLRD, value);
  else if (n == prop_dim_ext_colour)
    own_style().color(gx_dim::DIMCLRE, value);
  else
    own_style().color(gx_dim::DIMCLRT, value);
}

void GX_Dimension::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  modify_point(n, get_point(n, sub));
  GX_Drawable::set_point(n, value, sub);
}

const char* GX_Dimension::get_string(int n, int sub) {
  if (n == gx_prop::prop_dim_user_string) n = gx_prop::prop_user_string;
  return GX_Drawable::get_string(n, sub);
}

void GX_Dimension::set_string(int32_t n, const char* value, int32_t sub) {
  if (n == gx_prop::prop_dim_user_string) n = gx_prop::prop_user_string;
  GX_Drawable::set_string(n, value, sub);
}

GX_Result GX_Dimension::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('X')));
  GX_TRY(const_cast<GX_Dimension*>(this)->save_xdata(io));
  GX_TRY(style_->serialize_ex(io));
  GX_TRY(io.write(flag_));
  GX_TRY(dim_text_.serialize(io));
  GX_TRY(pseudo_block_.serialize(io));
  GX_TRY(dimstyle_name().serialize(io));
  for (int i = 0; i < pt_count; ++i) GX_TRY(io.write_position(point(i)));
  // The reals, measurement, number and index, each little-endian as write_double gives it,
  // as one write but into a compressed stream (whose bytes depend on how they are handed in).
  const double tail[] = {
      real(0), real(1), real(2), real(3), real(4), real(5), measurement_,
      double(number_),
      double(gx_annotation_indexes(io.drawing() ? io.drawing() : drawing()).dimension)};
  static_assert(r_count == 6, "the reals written above");
  uint8_t bytes[sizeof tail];
  for (size_t k = 0; k < std::size(tail); ++k) {
    const uint64_t v = std::bit_cast<uint64_t>(tail[k]);
    for (int i = 0; i < 8; ++i) bytes[8 * k + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  if (!io.heuristics().allow_data_compression()) {
    GX_TRY(io.write(int(sizeof bytes), bytes));
  } else {
    for (size_t k = 0; k < std::size(tail); ++k) GX_TRY(io.write(8, bytes + 8 * k));
  }
  const bool has_block = insert() && insert()->block();
  GX_TRY(io.write(uint8_t(has_block ? 1 : 0)));
  if (has_block) GX_TRY(insert()->block_name().serialize(io));
  return gx_result::ok;
}

GX_Result GX_Dimension::materialize(const GX_Opcode& op, GX_File_IO& io) {
  const int32_t version = GX_Krx_Stream::version_of(io);
  GX_TRY(general().materialize(op, io));
  if (version >= 466) GX_TRY(read_xdata(op, io));
  // Read into locals so that a damaged record leaves the dimension as it was.
  GX_Dim_Style style(*style_);
  GX_TRY(style.materialize(io));
  uint8_t flag = 0;
  GX_String text, block, style_name;
  Zy_Pt pts[pt_count];
  double reals[r_count], measurement = 0.0, number = number_, index = 0.0;
  GX_TRY(io.read(flag));
  GX_TRY(text.materialize(io));
  GX_TRY(block.materialize(io));
  GX_TRY(style_name.materialize(io));
  for (Zy_Pt& p : pts) GX_TRY(gx_entity_io::read_position(io, p));
  for (double& v : reals) GX_TRY(gx_entity_io::read_finite(io, v));
  GX_TRY(gx_entity_io::read_finite(io, measurement));
  if (version >= 467) {
    GX_TRY(gx_entity_io::read_finite(io, number));
    GX_TRY(gx_entity_io::read_finite(io, index));
  }
  uint8_t has_block = 0;
  GX_String bound;
  if (version >= 474) {
    GX_TRY(io.read(has_block));
    if (has_block == 1) GX_TRY(bound.materialize(io));
  }
  style.copy_to(own_style());
  flag_ = flag;
  dim_text_ = text;
  pseudo_block_ = block;
  store_style_name(style_name);
  for (int i = 0; i < pt_count; ++i) store_point(i, pts[i]);
  for (int i = 0; i < r_count; ++i) store_real(i, reals[i]);
  measurement_ = measurement;
  number_ = to_int(number);
  // A file without the index leaves the drawing's as it was.
  if (version >= 467 && io.drawing()) gx_set_dimension_index(*io.drawing(), to_int(index));
  if (has_block == 1) block_name(bound.to_cp936().c_str(), io.drawing());
  return gx_result::ok;
}

GX_Result GX_Dimension::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }
