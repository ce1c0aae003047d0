#include "zybase/zy_shx_char.h"

#include <cmath>
#include <cstring>
#include <new>

#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

// The sixteen vector directions of the shape grid: a length-1 vector byte steps one unit
// along the axes, or to the next point of the 2x2 grid between them.
constexpr double kDir[16][2] = {{1, 0},     {1, 0.5},  {1, 1},    {0.5, 1},
                                {0, 1},     {-0.5, 1}, {-1, 1},   {-1, 0.5},
                                {-1, 0},    {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                {0, -1},    {0.5, -1}, {1, -1},   {1, -0.5}};
constexpr double kPi = 3.14159265358979323846;
constexpr double kOctant = kPi / 4;
// Arcs are flattened in steps of at most this angle (four per octant).
constexpr double kArcStep = kPi / 16;
// Codes 3 and 4 never take the scale outside this range.
constexpr double kMinScale = 1e-6, kMaxScale = 1e6;

class Shape_Pen {
 public:
  Shape_Pen(Zy_Void_List& out, const Zy_Shx_Char_List& list, bool vertical, double x, double y)
      : out_(out), list_(list), vertical_(vertical), x_(x), y_(y) {}
  ~Shape_Pen() { flush(); }

  double x() const { return x_; }
  double y() const { return y_; }
  bool cut() const { return cut_; }

  void run(const Zy_Shx_Char& g, int depth) {
    const uint8_t* p = g.data();
    size_t n = g.length();
    size_t i = g.shape_offset();
    while (i < n && !cut_) {
      if (++steps_ > Zy_Shx_Char::kMaxSteps) {
        cut_ = true;
        break;
      }
      if (!command(p, n, i, depth)) break;
    }
  }

 private:
  void flush() {
    if (stroke_ && stroke_->count() >= 2) out_.add(stroke_.release());
    stroke_.reset();
  }

  void move_to(double nx, double ny) {
    if (!std::isfinite(nx) || !std::isfinite(ny)) return;
    if (down_) {
      if (points_ >= Zy_Shx_Char::kMaxPoints) {
        cut_ = true;
        return;
      }
      if (!stroke_) {
        stroke_.reset(new (std::nothrow) Zy_Pt_List());
        if (!stroke_) {
          cut_ = true;
          return;
        }
        stroke_->add_tail(Zy_Pt(x_, y_, 0));
      }
      stroke_->add_tail(Zy_Pt(nx, ny, 0));
      ++points_;
    }
    x_ = nx;
    y_ = ny;
  }

  // A step in shape units, under the current scale.
  void step(double dx, double dy) { move_to(x_ + dx * sx_, y_ + dy * sy_); }

  // An arc about (cx, cy) of radius r from angle a0 through the signed sweep; the pen ends on
  // its last point.
  void arc(double cx, double cy, double r, double a0, double sweep) {
    int steps = int(std::ceil(std::fabs(sweep) / kArcStep - 1e-9));
    if (steps < 1) steps = 1;
    for (int k = 1; k <= steps && !cut_; ++k) {
      double a = a0 + sweep * k / steps;
      move_to(cx + r * std::cos(a), cy + r * std::sin(a));
    }
  }

  // Arc from the pen to the pen + (dx, dy) with a bulge of -127..127 (127: a half circle;
  // positive: counter-clockwise). Bulge 0 is a straight step; a zero chord moves nothing.
  void bulge_arc(int dx, int dy, int bulge) {
    double cdx = dx * sx_, cdy = dy * sy_;
    double chord = std::hypot(cdx, cdy);
    if (chord == 0.0) return;
    if (bulge == 0) {
      move_to(x_ + cdx, y_ + cdy);
      return;
    }
    // The bulge byte is 127 times twice the arc's height over the chord; its tangent form
    // is height / half chord.
    double t = std::fabs(bulge) / 127.0;
    double sweep = 4.0 * std::atan(t);
    double radius = chord * (1.0 + t * t) / (4.0 * t);
    double mx = x_ + cdx / 2, my = y_ + cdy / 2;
    // Centre on the left of the chord for a counter-clockwise arc.
    double ux = -cdy / chord, uy = cdx / chord;
    double d = radius - chord * t / 2.0;
    if (bulge < 0) {
      ux = -ux;
      uy = -uy;
      sweep = -sweep;
    }
    double cx = mx + ux * d, cy = my + uy * d;
    double a0 = std::atan2(y_ - cy, x_ - cx);
    double ex = x_ + cdx, ey = y_ + cdy;
    arc(cx, cy, radius, a0, sweep);
    // The end is the displacement itself, not a rounded point of the circle.
    if (!cut_) {
      if (stroke_ && stroke_->tail() && down_) stroke_->tail()->pt = Zy_Pt(ex, ey, 0);
      x_ = ex;
      y_ = ey;
    }
  }

  static int s8(uint8_t b) { return int(int8_t(b)); }

  // Size in bytes of the command at i (the code byte included), so that code 14 can pass
  // over it; sequences run to their terminator or the end of the data.
  size_t command_size(const uint8_t* p, size_t n, size_t i) const {
    uint8_t c = p[i];
    if (c >= 0x10) return 1;
    switch (c) {
      case 3: case 4: return 2;
      case 7: {
        if (!list_.wide_subshapes()) return 2;
        if (list_.cell_subshapes() && i + 1 < n && p[i + 1] == 0) return 8;
        return 3;
      }
      case 8: return 3;
      case 10: return 3;
      case 11: return 6;
      case 12: return 4;
      case 9: case 13: {
        size_t k = i + 1;
        size_t item = c == 9 ? 2 : 3;
        while (k + 1 < n) {
          if (p[k] == 0 && p[k + 1] == 0) return k + 2 - i;
          k += item;
        }
        return n - i;
      }
      case 14: return 1 + (i + 1 < n ? command_size(p, n, i + 1) : 0);
      default: return 1;
    }
  }

  // Runs the command at i and moves i past it; false at the end of the shape.
  bool command(const uint8_t* p, size_t n, size_t& i, int depth) {
    uint8_t c = p[i++];
    auto have = [&](size_t k) { return i + k <= n; };
    if (c >= 0x10) {
      int len = c >> 4, dir = c & 0x0F;
      step(len * kDir[dir][0], len * kDir[dir][1]);
      return true;
    }
    switch (c) {
      case 0:
        return false;
      case 1:
        down_ = true;
        return true;
      case 2:
        down_ = false;
        flush();
        return true;
      case 3:
      case 4: {
        if (!have(1)) return false;
        int f = p[i++];
        if (f == 0) return true;  // a zero factor would end all drawing or divide by zero
        double k = c == 3 ? 1.0 / f : double(f);
        double nx = sx_ * k, ny = sy_ * k;
        if (std::fabs(nx) < kMinScale || std::fabs(nx) > kMaxScale ||
            std::fabs(ny) < kMinScale || std::fabs(ny) > kMaxScale)
          return true;
        sx_ = nx;
        sy_ = ny;
        return true;
      }
      case 5:
        if (int(stack_.size()) < Zy_Shx_Char::kMaxStack) stack_.push_back({x_, y_});
        return true;
      case 6:
        if (!stack_.empty()) {
          // Restoring a position moves the pen without drawing; a stroke goes on from there.
          flush();
          x_ = stack_.back().x;
          y_ = stack_.back().y;
          stack_.pop_back();
        }
        return true;
      case 7:
        subshape(p, n, i, depth);
        return true;
      case 8: {
        if (!have(2)) return false;
        int dx = s8(p[i]), dy = s8(p[i + 1]);
        i += 2;
        step(dx, dy);
        return true;
      }
      case 9:
        while (have(2) && !cut_) {
          int dx = s8(p[i]), dy = s8(p[i + 1]);
          i += 2;
          if (dx == 0 && dy == 0) return true;
          step(dx, dy);
        }
        return have(0) && !cut_;
      case 10: {
        if (!have(2)) return false;
        int r = p[i];
        int spec = p[i + 1];
        i += 2;
        octant_arc(r, spec, 0, 0);
        return true;
      }
      case 11: {
        if (!have(5)) return false;
        int start_off = p[i], end_off = p[i + 1];
        int r = p[i + 2] * 256 + p[i + 3];
        int spec = p[i + 4];
        i += 5;
        octant_arc(r, spec, start_off, end_off);
        return true;
      }
      case 12: {
        if (!have(3)) return false;
        int dx = s8(p[i]), dy = s8(p[i + 1]), b = s8(p[i + 2]);
        i += 3;
        bulge_arc(dx, dy, b);
        return true;
      }
      case 13:
        while (have(2) && !cut_) {
          int dx = s8(p[i]), dy = s8(p[i + 1]);
          i += 2;
          if (dx == 0 && dy == 0) return true;
          if (!have(1)) return false;
          int b = s8(p[i++]);
          bulge_arc(dx, dy, b);
        }
        return have(0) && !cut_;
      case 14:
        if (!vertical_ && i < n) i += command_size(p, n, i);
        if (i > n) i = n;
        return true;
      default:  // 15: no command
        return true;
    }
  }

  // Codes 10 and 11. spec: bit 7 clockwise, bits 4-6 the start octant, bits 0-2 the octant
  // count (0: all eight). Offsets are in 256ths of an octant; an end offset ends the arc
  // inside the last octant counted.
  void octant_arc(int r, int spec, int start_off, int end_off) {
    bool cw = (spec & 0x80) != 0;
    int s = (spec >> 4) & 7;
    int count = spec & 7;
    if (count == 0) count = 8;
    double dir = cw ? -1.0 : 1.0;
    double a0 = s * kOctant + dir * start_off * kOctant / 256.0;
    double a1;
    if (end_off == 0)
      a1 = (s + dir * count) * kOctant;
    else
      a1 = (s + dir * (count - 1)) * kOctant + dir * end_off * kOctant / 256.0;
    double sweep = a1 - a0;
    if (cw ? sweep > 0 : sweep < 0) sweep += dir * 2 * kPi;
    if (r == 0 || sweep == 0.0) return;
    double rx = r * sx_, ry = r * sy_;
    double cx = x_ - rx * std::cos(a0), cy = y_ - ry * std::sin(a0);
    int steps = int(std::ceil(std::fabs(sweep) / kArcStep - 1e-9));
    if (steps < 1) steps = 1;
    for (int k = 1; k <= steps && !cut_; ++k) {
      double a = a0 + sweep * k / steps;
      move_to(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
  }

  void subshape(const uint8_t* p, size_t n, size_t& i, int depth) {
    uint32_t number = 0;
    bool extended = false;
    int bx = 0, by = 0, w = 0, h = 0;
    if (list_.wide_subshapes()) {
      if (i >= n) return;
      if (list_.cell_subshapes() && p[i] == 0) {
        // Extended big font: 7,0,number(2),x,y,width,height places the primitive in a cell.
        if (i + 7 > n) {
          i = n;
          return;
        }
        number = uint32_t(p[i + 1]) << 8 | p[i + 2];
        bx = p[i + 3];
        by = p[i + 4];
        w = p[i + 5];
        h = p[i + 6];
        extended = true;
        i += 7;
      } else {
        if (i + 2 > n) {
          i = n;
          return;
        }
        number = uint32_t(p[i]) << 8 | p[i + 1];
        i += 2;
      }
    } else {
      if (i >= n) return;
      number = p[i++];
    }
    if (depth + 1 > Zy_Shx_Char::kMaxDepth) return;
    const Zy_Shx_Char* sub = list_.find(number);
    if (!sub) return;
    if (!extended) {
      run(*sub, depth + 1);
      return;
    }
    double ox = x_, oy = y_, osx = sx_, osy = sy_;
    double unit = list_.above() ? list_.above() : 1.0;
    flush();
    x_ = ox + bx * osx;
    y_ = oy + by * osy;
    sx_ = osx * w / unit;
    sy_ = osy * h / unit;
    if (sx_ != 0.0 && sy_ != 0.0) run(*sub, depth + 1);
    flush();
    x_ = ox;
    y_ = oy;
    sx_ = osx;
    sy_ = osy;
  }

  struct Saved {
    double x, y;
  };
  Zy_Void_List& out_;
  const Zy_Shx_Char_List& list_;
  bool vertical_;
  double x_, y_;
  bool down_ = true;  // a shape starts with the pen down
  double sx_ = 1.0, sy_ = 1.0;
  std::vector<Saved> stack_;
  std::unique_ptr<Zy_Pt_List> stroke_;
  int steps_ = 0;
  int points_ = 0;
  bool cut_ = false;
};

}  // namespace

Zy_Shx_Char::Zy_Shx_Char(uint32_t code, uint16_t length) : code_(code), data_(length, 0) {}

Zy_Shx_Char::~Zy_Shx_Char() = default;

uint16_t Zy_Shx_Char::shape_offset() const {
  const void* z = std::memchr(data_.data(), 0, data_.size());
  if (!z) return length();
  return uint16_t(static_cast<const uint8_t*>(z) - data_.data() + 1);
}

std::string_view Zy_Shx_Char::name() const {
  uint16_t off = shape_offset();
  size_t len = off == length() ? 0 : off - 1;
  return std::string_view(reinterpret_cast<const char*>(data_.data()), len);
}

bool Zy_Shx_Char::add_shx_char_to_list(Zy_Void_List& strokes, Zy_Pt& end,
                                       const Zy_Shx_Char_List& list, bool vertical) const {
  bool cut;
  {
    Shape_Pen pen(strokes, list, vertical, end.x, end.y);
    pen.run(*this, 0);
    end = Zy_Pt(pen.x(), pen.y(), 0);
    cut = pen.cut();
  }
  return !cut;
}

Zy_Shx_Char_List::~Zy_Shx_Char_List() { kill_all(); }

Zy_Shx_Char* Zy_Shx_Char_List::create_shx_char(uint32_t code, uint16_t length) {
  auto* g = new (std::nothrow) Zy_Shx_Char(code, length);
  if (!g) return nullptr;
  g->prev_ = tail_;
  if (tail_)
    tail_->next_ = g;
  else
    head_ = g;
  tail_ = g;
  ++count_;
  by_code_.emplace(code, g);
  return g;
}

Zy_Shx_Char* Zy_Shx_Char_List::find(uint32_t code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : it->second;
}

Zy_Shx_Char* Zy_Shx_Char_List::find_by_name(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Zy_Shx_Char* g = head_; g; g = g->next_) {
    std::string_view n = g->name();
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < n.size() && same; ++k) {
      char a = n[k], b = name[k];
      if (a >= 'a' && a <= 'z') a = char(a - 32);
      if (b >= 'a' && b <= 'z') b = char(b - 32);
      same = a == b;
    }
    if (same) return g;
  }
  return nullptr;
}

void Zy_Shx_Char_List::kill_all() {
  Zy_Shx_Char* g = head_;
  while (g) {
    Zy_Shx_Char* next = g->next_;
    delete g;
    g = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
  by_code_.clear();
}
