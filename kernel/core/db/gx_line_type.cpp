/*
 * Turns dash definitions into a ring of nodes and cuts polylines into the pieces to draw.
 * init_data() splits the text at commas, appends one node per element to the ring and stores the
 * pattern length. compute_symmetry_node() marks the nodes about which the ring mirrors itself, and
 * render_line_type() uses those marks to balance the dashes about the polyline's middle. The marks
 * are refreshed only on request, so they must be recomputed after the pattern changes. Both
 * rendering and get_point_of_pts() move along the points with the same forward-only cursor.
 */
#include "kernel/core/db/gx_line_type.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_prop_list.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

// Locale-independent atof: a leading number of the text, 0 when there is none or it is not
// finite (a hostile definition must not poison the pattern length).
double parse_number(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // from_chars accepts a leading minus but no plus, so "+.5" would read as 0 if the sign stayed.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Text after the number is ignored, while a value out of range sets an error and gives 0.
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Splits at commas; empty tokens are dropped, as the library files' own readers do.
std::vector<std::string_view> split(std::string_view s) {
  // The tokens are views into the caller's text, which must stay unchanged while they are in use.
  std::vector<std::string_view> out;
  size_t start = 0;
  // A start equal to the size is still a valid substr position and yields an empty token; the last
  // pass sets start one past the size, which ends the loop.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    std::string_view tok = trim(s.substr(start, comma - start));
    if (!tok.empty()) out.push_back(tok);
    start = comma + 1;
  }
  return out;
}

// A cursor on a polyline: segment index and distance along that segment. Walking moves it
// forward only, so dashing a polyline costs time linear in its points and the output.
class Polyline_Cursor {
 public:
  // Needs at least one point, since n - 1 sizes the length table. The points are borrowed and must
  // outlive the cursor.
  Polyline_Cursor(const Zy_Pt* pts, int n) : pts_(pts), nseg_(n - 1), len_(size_t(n - 1)) {
    for (int i = 0; i < nseg_; ++i) {
      len_[size_t(i)] = (pts[i + 1] - pts[i]).len();
      total_ += len_[size_t(i)];
    }
  }
  double total() const { return total_; }
  bool at_end() const { return seg_ >= nseg_; }

  Zy_Pt current() const {
    if (seg_ >= nseg_) return pts_[nseg_];
    double l = len_[size_t(seg_)];
    // Repeated points make a segment of length 0; returning its start avoids dividing by that
    // length.
    if (l <= 0.0 || off_ <= 0.0) return pts_[seg_];
    return pts_[seg_] + (pts_[seg_ + 1] - pts_[seg_]) * (off_ / l);
  }

  // Moves `length` forward, appending the start, every vertex passed and the end to `out`
  // when given. False when the walk reaches the polyline's end.
  bool walk(double length, std::vector<Zy_Pt>* out) {
    if (out) out->push_back(current());
    double rem = length;
    while (seg_ < nseg_) {
      double avail = len_[size_t(seg_)] - off_;
      // The strict comparison sends a walk that ends exactly on a vertex to the branch below,
      // which leaves the cursor at the start of the next segment and puts the vertex out once.
      // With segments of 3 and 4, walk(5) from the start appends the start, the vertex and the
      // point 2 along the second segment.
      if (rem < avail) {
        off_ += rem;
        if (out) out->push_back(current());
        return true;
      }
      rem -= avail;
      // The end of a zero-length segment coincides with its start, so appending it would only
      // repeat a point.
      bool skip = len_[size_t(seg_)] <= 0.0;
      ++seg_;
      off_ = 0.0;
      if (out && !skip) out->push_back(pts_[seg_]);
      if (seg_ >= nseg_) return false;
      if (rem <= 0.0) return true;
    }
    return false;
  }

 private:
  const Zy_Pt* pts_;
  int nseg_;
  std::vector<double> len_;
  double total_ = 0.0;
  int seg_ = 0;
  double off_ = 0.0;
};

}  // namespace

// ---- GX_Linetype_Node ----

GX_Linetype_Node::GX_Linetype_Node(double value, double scale, double rotation, double x_offset,
                                   double y_offset, int16_t shape_flag, int16_t complex_code)
    : value_(value),
      complex_code_(complex_code),
      scale_(scale),
      rotation_(rotation),
      x_offset_(x_offset),
      y_offset_(y_offset),
      shape_flag_(shape_flag) {}

GX_Linetype_Node::~GX_Linetype_Node() = default;

void GX_Linetype_Node::string(const char* s) { GX_Prop_Node::assign(text_, s, kMaxText); }

bool GX_Linetype_Node::init_font_char(const char* name) { return is_file_ext(name, "shx"); }

GX_Linetype_Node* GX_Linetype_Node::clone() const {
  auto* n = new GX_Linetype_Node(value_, scale_, rotation_, x_offset_, y_offset_, shape_flag_,
                                 complex_code_);
  n->str_offset_ = str_offset_;
  n->text_style_ = text_style_;
  n->text_ = text_;
  n->shape_ = shape_;
  n->symmetric_ = symmetric_;
  return n;
}

// ---- GX_Linetype_Loop ----

GX_Linetype_Loop::~GX_Linetype_Loop() { clear(); }

void GX_Linetype_Loop::add(GX_Linetype_Node* node) {
  if (!node) return;
  if (!head_) {
    head_ = node;
    node->next_ = node->prev_ = nullptr;
  } else {
    // A lone head has a null prev_, so it is its own last node; linking the second node to it
    // closes the ring.
    GX_Linetype_Node* last = head_->prev_ ? head_->prev_ : head_;
    last->next_ = node;
    node->prev_ = last;
    node->next_ = head_;
    head_->prev_ = node;
  }
  ++count_;
}

void GX_Linetype_Loop::clear() {
  GX_Linetype_Node* n = head_;
  // The closed ring has no null end, so the count must stop the loop before it returns to the
  // deleted head.
  for (int i = 0; i < count_ && n; ++i) {
    GX_Linetype_Node* next = n->next_;
    delete n;
    n = next;
  }
  head_ = nullptr;
  count_ = 0;
}

// ---- GX_Line_Type ----

GX_Line_Type::Shape_Resolver GX_Line_Type::shape_resolver = nullptr;

GX_Line_Type::GX_Line_Type() {
  if (gx_context::active()) {
    double m = double(gx_context::settings().get_long_val(gx_setting::long_line_type_max_repeats));
    // A setting below 1 is ignored and the default of 100 stays, as it does without an active
    // context.
    if (m >= 1.0) max_persize_ = m;
  }
}

GX_Line_Type::~GX_Line_Type() = default;

void GX_Line_Type::name(const char* s) {
  if (!s) return;
  name_changing();
  GX_Prop_Node::assign(name_, s, kMaxText);
}

void GX_Line_Type::desc(const char* s) {
  if (s) GX_Prop_Node::assign(desc_, s, kMaxText);
}

void GX_Line_Type::data(const char* s) {
  if (s) GX_Prop_Node::assign(data_, s, kMaxText);
}

bool GX_Line_Type::copy_to(GX_Object*& target) {
  auto* t = gx_copy_target<GX_Line_Type>(target);
  // Copying onto itself must stop here: the clear() below would delete the very nodes to be
  // cloned.
  if (!t || t == this) return t != nullptr;
  t->name_changing();
  t->name_ = name_;
  t->desc_ = desc_;
  t->data_ = data_;
  t->index_ = index_;
  t->pattern_length_ = pattern_length_;
  t->scale_ = scale_;
  t->max_persize_ = max_persize_;
  t->symmetric_count_ = symmetric_count_;
  t->loop_.clear();
  GX_Linetype_Node* n = loop_.head();
  for (int i = 0; i < loop_.count() && n; ++i, n = n->next()) t->loop_.add(n->clone());
  return true;
}

bool GX_Line_Type::init_data(const char* definition) {
  if (!definition) return true;
  GX_Prop_Node::assign(data_, definition, kMaxText);
  // Parsing reads the stored copy, so elements cut off by the kMaxText limit yield no nodes. For
  // "A,.5,-.25" the nodes are .5 and -.25 and the length is .75. Only this definition's elements
  // are summed, so the ring must be empty beforehand for the length to match it.
  std::vector<std::string_view> toks = split(data_);
  double sum = 0.0;
  for (size_t i = 0; i < toks.size(); ++i) {
    std::string_view t = toks[i];
    if (t.front() == 'A') continue;  // alignment letter
    if (t.front() != '[') {
      double v = parse_number(t);
      loop_.add(new GX_Linetype_Node(v, 1.0, 0.0, 0.0, 0.0, 0, 0));
      sum += std::fabs(v);
      continue;
    }
    // Bracketed element: name, then style or file, then parameters up to the token that
    // closes the bracket.
    std::string_view name = t.substr(1);
    // A bracket may close within its first token, as in "[NAME]"; then no further tokens belong to
    // it.
    bool closed = !name.empty() && name.back() == ']';
    if (closed) name.remove_suffix(1);
    std::string_view file;
    double scale = 1.0, rotation = 0.0, xoff = 1.0, yoff = 1.0;
    if (!closed && i + 1 < toks.size()) {
      // The second token is taken as style or file whatever it holds; parameters are read from the
      // third on.
      file = toks[++i];
      if (file.back() == ']') {
        closed = true;
        file.remove_suffix(1);
      }
    }
    while (!closed && i + 1 < toks.size()) {
      std::string_view p = toks[++i];
      // The bracket is tested before the parameter form, so that even a token skipped below can
      // close the element. "S=.1]" closes it and sets the scale to .1.
      if (p.back() == ']') {
        closed = true;
        p.remove_suffix(1);
      }
      if (p.size() < 2 || p[1] != '=') continue;
      double v = parse_number(p.substr(2));
      switch (p[0]) {
        case 'R': case 'r': rotation = v; break;
        case 'S': case 's': scale = v; break;
        case 'X': case 'x': xoff = v; break;
        case 'Y': case 'y': yoff = v; break;
        default: break;
      }
    }
    // The value 0 keeps the element out of the pattern length, and dashing puts out a single point
    // for it.
    auto* node = new GX_Linetype_Node(0.0, scale, rotation, xoff, yoff, 1, 2);
    std::string text(name);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    node->string(text.c_str());
    // A name that opens with a quote is text to write, not a shape to look up. The resolver gets
    // the name as the node stored it, cut to the node's limit.
    if (shape_resolver && !(name.size() && name.front() == '"')) {
      std::string f(file);
      node->shape_char(shape_resolver(node->string(), f.c_str()));
    }
    loop_.add(node);
  }
  // A pattern of dots or bracketed elements alone has length 0, which render_line_type() refuses
  // to dash.
  pattern_length_ = sum;
  return true;
}

bool GX_Line_Type::init_dec(const char* header) {
  if (!header) return true;
  std::string_view h(header);
  size_t comma = h.find(',');
  // Without a comma the whole header is the name. The description ends at a second comma, so
  // "A1,long dash,x" gives "long dash". An empty name leaves the old one, whereas an empty
  // description after a comma is passed on to desc().
  std::string first(trim(h.substr(0, comma)));
  if (!first.empty()) name(first.c_str());
  if (comma != std::string_view::npos) {
    std::string_view rest = h.substr(comma + 1);
    size_t c2 = rest.find(',');
    // The line end is not part of the description: kept, it would break every text format
    // the description is written to.
    std::string second(trim(rest.substr(0, c2)));
    desc(second.c_str());
  }
  return true;
}

int GX_Line_Type::compute_symmetry_node() {
  int n = loop_.count();
  std::vector<GX_Linetype_Node*> nodes;
  nodes.reserve(size_t(n));
  GX_Linetype_Node* p = loop_.head();
  for (int i = 0; i < n && p; ++i, p = p->next()) nodes.push_back(p);
  int count = 0;
  // With one or two nodes, each has the same neighbour on both sides, so every node is a centre.
  if (n <= 2) {
    for (auto* node : nodes) node->is_symmetry(true);
    count = n;
  } else {
    for (int k = 0; k < n; ++k) {
      bool sym = true;
      // Comparing half the ring outward covers every pair. For .5, -.25, 0, -.25 the dash and the
      // dot are centres, but each gap has .5 on one side and 0 on the other, so the count is 2.
      for (int j = 1; j <= n / 2 && sym; ++j) {
        // The remainder of a negative number is negative in C++, hence the added n before the
        // second remainder.
        double before = nodes[size_t(((k - j) % n + n) % n)]->val();
        double after = nodes[size_t((k + j) % n)]->val();
        sym = std::fabs(before - after) < resabs;
      }
      nodes[size_t(k)]->is_symmetry(sym);
      if (sym) ++count;
    }
  }
  symmetric_count_ = count;
  return count;
}

bool GX_Line_Type::render_line_type(const Zy_Pt* pts, int n, double scale, Zy_Pt_Sets& out,
                                    bool limit, bool recompute) {
  // Each refusal goes through here, so `out` holds either the input as one polyline or, when the
  // input itself is unusable, nothing.
  auto unchanged = [&]() {
    if (pts && n > 0 && n <= ZY_MAX_POINTS)
      out.init(1, &n, pts);
    else
      out.clear();
    return false;
  };
  if (!pts || n < 2 || n > ZY_MAX_POINTS || loop_.count() == 0) return unchanged();
  Polyline_Cursor cursor(pts, n);
  const double total = cursor.total();
  const double unit = scale * pattern_length_;
  // The negated comparisons also reject NaN. A polyline shorter than one repetition stays whole: a
  // pattern of .75 at scale 2 needs a length of at least 1.5.
  if (!(pattern_length_ > 0.0) || !(unit > 0.0) || !std::isfinite(total) || unit > total)
    return unchanged();
  const double reps = total / unit;
  if (limit && reps > max_persize_) return unchanged();
  const int nodes_n = loop_.count();
  // The cap holds with the limit switch off too: a tiny scale from a file must not ask for
  // billions of pieces.
  if ((std::floor(reps) + 2.0) * double(nodes_n) > double(kMaxPieces)) return unchanged();

  if (recompute) compute_symmetry_node();
  std::vector<GX_Linetype_Node*> nodes;
  nodes.reserve(size_t(nodes_n));
  {
    GX_Linetype_Node* p = loop_.head();
    for (int i = 0; i < nodes_n && p; ++i, p = p->next()) nodes.push_back(p);
  }
  const double head_val = nodes[0]->val();
  const double first = std::fabs(head_val) * scale;

  // Start offset: the one that centres the pattern about the polyline's midpoint, taken at
  // the symmetric node whose offset lies nearest the length of the first element.
  double s = 0.0;
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (!nodes[k]->is_symmetry()) continue;
    double rest = 0.0;
    if (k != 0)
      for (size_t j = k; j < nodes.size(); ++j) rest += std::fabs(nodes[j]->val());
    // This places the middle of node k at the polyline's midpoint and finds, in repetitions, where
    // a head element then ends; the fraction is the first such end after the start. For .5, -.25
    // on a length of 3, the head gives .25 and the gap .625. The gap's value wins, being nearer
    // the head's .5.
    double x = (total * 0.5 - scale * (rest - std::fabs(nodes[k]->val()) * 0.5)) / unit;
    double candidate = (x - std::trunc(x)) * unit;
    // Zero here means that no candidate has been taken yet.
    if (s == 0.0)
      s = candidate;
    else if (first != 0.0 && std::fabs(candidate / first - 1.0) < std::fabs(s / first - 1.0))
      s = candidate;
  }
  // Without a symmetric node the pattern simply starts with its head at full length. From here the
  // sign of s tells whether the first stretch is drawn or skipped, and a dot as head forces 0.
  if (s == 0.0)
    s = head_val * scale;
  else if (head_val < 0.0)
    s = -s;
  if (head_val == 0.0) s = 0.0;

  std::vector<int> counts;
  std::vector<Zy_Pt> points;
  std::vector<Zy_Pt> piece;
  auto emit = [&](std::vector<Zy_Pt>& p) {
    counts.push_back(int(p.size()));
    points.insert(points.end(), p.begin(), p.end());
  };

  bool more = true;
  double d = 0.0;
  if (s == 0.0) {
    piece.assign(1, cursor.current());
    emit(piece);
  } else {
    piece.clear();
    // The first stretch replaces the head element, so it may be shorter or longer than the head's
    // own length.
    more = cursor.walk(std::fabs(s), s > 0.0 ? &piece : nullptr);
    if (s > 0.0) emit(piece);
    d = std::fabs(s);
  }

  // Bounds the loop even when rounding or zero-length elements keep the cursor from reaching the
  // end.
  const double limit_n = std::floor(reps + 1.0) * double(nodes_n);
  double visits = 0.0;
  // The head was used up by the first stretch, so the loop begins with the second node if there is
  // one.
  size_t k = nodes_n > 1 ? 1 : 0;
  while (more && visits <= limit_n && counts.size() < size_t(kMaxPieces)) {
    // Back at the head with less than a repetition left, the whole rest becomes one dash that
    // mirrors the first. In the example of length 3, the dashes cover 0 to .625, .875 to 1.375,
    // 1.625 to 2.125 and 2.375 to 3.
    if (k == 0 && symmetric_count_ > 0 && s > 0.0 && total - d < unit) {
      if (head_val > 0.0) {
        piece.clear();
        cursor.walk(total - d, &piece);
        emit(piece);
      }
      break;
    }
    double len = nodes[k]->val() * scale;
    if (len > 0.0) {
      piece.clear();
      more = cursor.walk(len, &piece);
      emit(piece);
      d += len;
    } else if (len < 0.0) {
      more = cursor.walk(-len, nullptr);
      // len is negative here, so subtracting it moves d forward by the gap.
      d -= len;
    } else {
      piece.assign(1, cursor.current());
      emit(piece);
    }
    visits += 1.0;
    k = (k + 1) % size_t(nodes_n);
  }
  // The pieces can hold more points than the input did; past the point limit the polyline is
  // returned undashed.
  if (points.size() > size_t(ZY_MAX_POINTS)) return unchanged();
  out.init(int(counts.size()), counts.data(), points.data());
  return true;
}

bool GX_Line_Type::get_point_of_pts(const Zy_Pt* pts, int32_t n, const Zy_Pt& start,
                                    double length, Zy_Pt_List& out) {
  // The start is appended before any test, so `out` receives it even when the function returns
  // false.
  out.add_tail(start);
  if (!pts || n < 2) return false;
  // Find the segment that holds the start point. The tolerance grows with the coordinates'
  // size so that points far from the origin (survey coordinates) are still found.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const Zy_Pt& a = pts[i];
    const Zy_Pt& b = pts[i + 1];
    double mag = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y), 1.0});
    double tol = std::max(resabs, mag * 1e-12);
    if (start.x < std::min(a.x, b.x) - tol || start.x > std::max(a.x, b.x) + tol ||
        start.y < std::min(a.y, b.y) - tol || start.y > std::max(a.y, b.y) + tol)
      continue;
    double ab = std::hypot(b.x - a.x, b.y - a.y);
    double cross = (b.y - a.y) * (start.x - a.x) - (start.y - a.y) * (b.x - a.x);
    // The cross product is the distance from the segment's line times the segment's length, so the
    // tolerance is scaled by that length, but by no less than 1. Only x and y are tested, and the
    // first segment that fits is used where the polyline crosses itself.
    if (std::fabs(cross) > tol * std::max(ab, 1.0)) continue;
    // Walk from the start point over the rest of the polyline.
    std::vector<Zy_Pt> rest;
    rest.reserve(size_t(n - i));
    rest.push_back(start);
    for (int32_t j = i + 1; j < n; ++j) rest.push_back(pts[j]);
    Polyline_Cursor cursor(rest.data(), int(rest.size()));
    std::vector<Zy_Pt> walked;
    bool more = cursor.walk(length, &walked);
    // walked[0] is the start point, which `out` already has.
    for (size_t j = 1; j < walked.size(); ++j) out.add_tail(walked[j]);
    return more;
  }
  return false;
}
