#include "kernel/text/gx_mtext_layout.h"

#include <algorithm>

namespace {

// The "exactly" spacing step after the first line: 5/3 of the text height.
constexpr double kExactStep = 1.6666666666666665;

class Line_Layout {
 public:
  Line_Layout(const std::vector<GX_Mtext_Line_Piece>& pieces, const GX_Mtext_Line_Params& prm,
              const std::function<void(size_t, const Zy_Pt&, int32_t)>& place,
              const std::function<double(size_t)>& middle_x, std::vector<double>& x)
      : p_(pieces), prm_(prm), place_(place), middle_x_(middle_x), x_(x) {
    x_.assign(pieces.size(), 0.0);
    wrap_ = prm.box_width != 0.0 && prm.ref_width >= 0.00001;
    y_ = prm.insert.y;
    if (prm.attach >= 4 && prm.attach <= 6) y_ += prm.box_height * 0.5;
    if (prm.attach >= 7 && prm.attach <= 9) y_ += prm.box_height;
  }

  void run() {
    size_t i = 0;
    while (i < p_.size()) {
      advance_from(i);
      if (p_[i].is_break) {
        empty_line(i);
        ++i;
      } else if (wrap_ && a_ >= prm_.ref_width) {
        i = wide_piece(i);
      } else {
        i = ordinary_line(i);
      }
    }
  }

 private:
  void advance_from(size_t i) {
    if (p_[i].is_blank || p_[i].kind != 2) a_ = p_[i].advance;
  }
  static bool stacked(const GX_Mtext_Line_Piece& q) { return q.kind == 1 || q.kind == 2; }
  bool centred() const { return prm_.attach == 2 || prm_.attach == 5 || prm_.attach == 8; }
  bool right() const { return prm_.attach == 3 || prm_.attach == 6 || prm_.attach == 9; }
  double shifted(double w) const {
    return prm_.insert.x - (centred() ? w * 0.5 : right() ? w : 0.0);
  }

  void spacing(double L) {
    e_ = std::max(L, prev_);
    d_ = L > prev_ ? L : 1.4 * prev_;
    prev_ = L;
  }
  double later_drop() const {
    return prm_.spacing_style == 2 ? prm_.spacing_factor * prm_.text_height * kExactStep
                                   : e_ + (prm_.spacing_factor - 1.0) * d_ * 0.867;
  }
  // The drop of a line whose first-line drop is `first_drop`, times `k`.
  void drop(double first_drop, double k = 1.0) {
    y_ -= (first_ ? first_drop : later_drop()) * k;
    first_ = false;
  }
  void extra_gap() {
    if (prm_.spacing_style == 1) y_ -= prm_.text_height * 0.3252 + e_ * 0.334;
  }
  void put(size_t i, double x, double y, int32_t align) {
    x_[i] = x;
    place_(i, Zy_Pt(x, y, prm_.insert.z), align);
  }
  size_t skip_break(size_t i) const { return i < p_.size() && p_[i].is_break ? i + 1 : i; }

  // Two breaks in a row: a line with nothing on it.
  void empty_line(size_t i) {
    spacing(p_[i].height);
    drop(e_);
  }

  // A piece at least as wide as the reference width forms a line of its own.
  size_t wide_piece(size_t i) {
    const GX_Mtext_Line_Piece& q = p_[i];
    spacing(stacked(q) ? q.height * 2.3 : q.height);
    drop(prm_.spacing_style == 2 ? q.height : e_);
    double x = shifted(a_), y = y_;
    int32_t align = kMtextKeepAlign;
    if (q.kind == 2) {
      if (i > 0) {
        x = middle_x_(i - 1);
        align = 4096;
      }
      y += q.height;
    }
    extra_gap();
    put(i, x, y, align);
    return skip_break(i + 1);
  }

  size_t ordinary_line(size_t first) {
    double w = 0.0, L = 0.0;
    bool has_stack = false;
    size_t j = first;
    while (j < p_.size()) {
      const GX_Mtext_Line_Piece& q = p_[j];
      advance_from(j);
      if (q.is_break) break;
      if (q.kind != 2) w += a_;
      // NaN widths count as fitting, so a line always takes its first piece.
      if (!wrap_ || !(w > prm_.ref_width)) {
        L = std::max(L, stacked(q) ? q.height * 2.3 : q.height);
        has_stack = has_stack || stacked(q);
        ++j;
        continue;
      }
      w -= a_;
      if (j > first && 0.95 * q.width >= prm_.ref_width - w) break;
      w += a_;
      ++j;
      break;
    }
    size_t end = j;
    if (end < p_.size() && p_[end].is_blank) {
      const GX_Mtext_Line_Piece& n = p_[end];
      advance_from(end);
      L = std::max(L, stacked(n) ? n.height * 2.0 : n.height);
      ++end;
      spacing(L);
      drop(prm_.spacing_style == 2 ? L : e_);
    } else {
      spacing(L);
      if (!has_stack) drop(e_);
      else drop(prm_.spacing_style == 2 ? L : e_, 0.5);
    }
    const GX_Mtext_Line_Piece& last = p_[end - 1];
    w = w - last.advance + last.width;
    double x = shifted(w);
    for (size_t k = first; k < end; ++k) {
      const GX_Mtext_Line_Piece& q = p_[k];
      advance_from(k);
      if (q.kind == 2) {
        put(k, k > 0 ? x_[k - 1] : x, y_ + 0.2 * q.height, 2048);
      } else if (q.kind == 1) {
        put(k, x, y_ - 0.2 * q.height, 32);
      } else {
        put(k, x, y_, has_stack ? 256 : kMtextKeepAlign);
      }
      if (q.kind != 2) x += a_;
    }
    extra_gap();
    return skip_break(end);
  }

  const std::vector<GX_Mtext_Line_Piece>& p_;
  const GX_Mtext_Line_Params& prm_;
  const std::function<void(size_t, const Zy_Pt&, int32_t)>& place_;
  const std::function<double(size_t)>& middle_x_;
  std::vector<double>& x_;  // insertion x of each piece (0 until placed: pieces start at the origin)
  bool wrap_ = false;
  bool first_ = true;
  double y_ = 0.0, a_ = 0.0, prev_ = 0.0, e_ = 0.0, d_ = 0.0;
};

}  // namespace

void gx_mtext_layout(const std::vector<GX_Mtext_Line_Piece>& pieces,
                     const GX_Mtext_Line_Params& params,
                     const std::function<void(size_t, const Zy_Pt&, int32_t)>& place,
                     const std::function<double(size_t)>& middle_x) {
  if (pieces.empty()) return;
  // The thread's room for the pieces' x, kept for the next paragraph; a layout within a
  // layout (none places a paragraph) would take a room of its own.
  thread_local std::vector<double> room;
  std::vector<double> x;
  x.swap(room);
  Line_Layout(pieces, params, place, middle_x, x).run();
  x.swap(room);
}
