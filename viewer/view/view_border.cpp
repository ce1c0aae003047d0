#include "viewer/view/view_border.h"

#include <algorithm>
#include <cmath>

namespace vuelix {

namespace {

constexpr int kRange = 1000;

int round_half_up(double v) { return int(std::floor(v + 0.5)); }

// The share of the bar the view takes. Far out from a flat drawing the view is many orders
// larger than the extents; past a whole bar and one position nothing changes, so the share
// stops there instead of overflowing.
int page_share(double view, double whole) {
  const double p = view * kRange / whole;
  return std::isnan(p) ? kRange + 1 : int(std::clamp(p, 0.0, double(kRange + 1)));
}

int clamp_position(const Scroll_State& s, int p) { return std::clamp(p, 0, s.max_position()); }

// The bar's move and the distance it stands for, in positions (signed: + is forward).
int moved(const Scroll_State& s, Scroll_Action a, int track, int& position) {
  const int page = std::min(s.page, kRange + 1);
  switch (a) {
    case Scroll_Action::line_back:
      position = clamp_position(s, s.position - 1);
      return -1;  // a line step pans even at the end of the bar
    case Scroll_Action::line_forward:
      position = clamp_position(s, s.position + 1);
      return 1;
    case Scroll_Action::page_back:
      position = clamp_position(s, s.position - page);
      return position - s.position;
    case Scroll_Action::page_forward:
      position = clamp_position(s, s.position + page);
      return position - s.position;
    case Scroll_Action::track:
      position = track;
      return track - s.position;
    case Scroll_Action::other:
      position = s.position;
      return 0;
  }
  return 0;
}

}  // namespace

int Scroll_State::max_position() const {
  return std::max(0, kRange - std::clamp(page, 1, kRange + 1) + 1);
}

Scroll_State horizontal_scroll(const Zy_Rect& v, const Zy_Rect& d) {
  Scroll_State s;
  const double vl = v.lt().x, vr = v.rb().x, dl = d.lt().x, dr = d.rb().x;
  const double w = dr - dl;
  s.units = w * 0.001;
  double g = w;
  if (dl > vl) g += dl - vl;
  if (vr > dr) g += vr - dr;
  s.page = w > 0 ? page_share(vr - vl, g) : kRange;
  if (s.page < kRange) s.units = (g - (vr - vl)) / (kRange - s.page);
  if (dl > vl) {
    s.position = 0;
  } else if (vr > dr) {
    s.position = kRange;
  } else {
    const double a = vl - dl, b = dr - vr;
    s.position = w > 0 && a + b != 0 ? round_half_up((kRange + 1 - s.page) / (a + b) * a) : 0;
  }
  return s;
}

Scroll_State vertical_scroll(const Zy_Rect& v, const Zy_Rect& d) {
  Scroll_State s;
  const double vt = v.lt().y, vb = v.rb().y, dt = d.lt().y, db = d.rb().y;
  const double h = dt - db;
  s.units = h * 0.001;
  double span = h;
  if (vt >= dt && vb <= db) {
    s.position = 0;
  } else if (vt >= dt) {
    s.position = 0;
    span = h + (vt - dt);
  } else if (vb <= db) {
    s.position = kRange;
    span = h + (db - vb);
  } else {
    const double t = dt - vt, u = vb - db;
    s.position = h > 0 ? round_half_up(t * (kRange - (vt - vb) * kRange / h + 1) / (u + t)) : 0;
  }
  s.page = h > 0 ? page_share(vt - vb, span) : kRange;
  if (s.page < kRange) s.units = (span - (vt - vb)) / (kRange - s.page);
  return s;
}

Scroll_Step vertical_step(const Scroll_State& s, Scroll_Action a, int track) {
  Scroll_Step r;
  const int n = moved(s, a, track, r.position);
  r.pan = Zy_Vec(0.0, n * s.units, 0.0);
  return r;
}

Scroll_Step horizontal_step(const Scroll_State& s, Scroll_Action a, int track) {
  Scroll_Step r;
  const int n = moved(s, a, track, r.position);
  r.pan = Zy_Vec(-n * s.units, 0.0, 0.0);
  return r;
}

}  // namespace vuelix
