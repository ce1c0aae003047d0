/*
 * Sets a string along a circular arc as one GX_Text per character. build_draw() throws the pieces
 * away and makes them anew in a fixed order: split the string, apply style and size, which gives
 * the widths, then place and turn each piece, and last join their extents. Drawing and picking go
 * through the pieces, while translate() and the setters for radius, angles, offsets and text store
 * parameters that the next build_draw() turns into pieces. Saving to a KRX file leaves the entity
 * out.
 */
#include "kernel/text/gx_arc_text.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/text/gx_text_pieces.h"

using namespace gx_prop;

namespace {

constexpr double kTwoPi = 2 * M_PI;

// Both helpers correct by a single turn, so the input may be no more than one turn out of range:
// 7.0 becomes about 0.717.
double wrap_down(double a) { return a >= kTwoPi ? a - kTwoPi : a; }
double wrap_up(double a) { return a < 0 ? a + kTwoPi : a; }

// Half the angle a chord of length l spans on a circle of radius r; a chord longer than the
// diameter spans half a turn.
double half_angle(double l, double r) { return std::asin(std::clamp(l / (2 * r), -1.0, 1.0)); }

// Needs a built piece that is not turned yet, because it measures along x only.
double width_of(const GX_Text& t) { return std::fabs(t.rect().rb().x - t.rect().lt().x); }

}  // namespace

GX_Arc_Text::GX_Arc_Text() = default;

GX_Arc_Text::GX_Arc_Text(const Zy_Pt& centre, double start, double end, double radius,
                         const char* style, const char* text)
    : start_(start),
      end_(end),
      radius_(radius),
      centre_(centre),
      text_(text ? text : ""),
      style_name_(style ? style : "") {}

GX_Arc_Text::~GX_Arc_Text() {
  GX_Undo_Pause pause;
  texts_.clear();
}

GX_Result GX_Arc_Text::serialize(GX_File_IO& io) const {
  return gx_krx_drop(io, "arc-aligned text");
}

GX_Result GX_Arc_Text::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }

// Appends to texts_, so the list has to be empty on entry. Reversal works on whole characters,
// which keeps the bytes of each one in order.
void GX_Arc_Text::deal_string() {
  GX_Undo_Pause pause;
  std::vector<std::string> chars = gx_split_chars(text_);
  if (reverse_) std::reverse(chars.begin(), chars.end());
  for (const std::string& c : chars) {
    auto t = std::make_unique<GX_Text>(Zy_Pt(), GX_String(c.c_str()));
    t->general().color(general().color());
    texts_.push_back(std::move(t));
  }
}

void GX_Arc_Text::init_text_style(GX_Drawing* d, const char* name) {
  GX_Undo_Pause pause;
  for (auto& t : texts_) {
    t->init_text_style(d, name);
    // Set after the named style is loaded, so that the entity's own height and width scale win;
    // build_draw() then gives the extents that width_of() reads.
    t->text_style().height(height_);
    t->text_style().width_scale(width_scale_);
    t->build_draw();
  }
}

// An unrotated character reads clockwise with its top away from the centre; rotate180_ makes it
// read counter-clockwise with its top towards the centre. Hence a quarter turn is subtracted in
// one case and added in the other: at the top of the circle, angle pi/2, an unrotated character
// stands almost level.
void GX_Arc_Text::set_pt_and_angle() {
  const size_t n = texts_.size();
  const double h = height_, R = radius_;
  // The radius of the base line. With R = 100, height 5 and arc offset 2 it is 102 outside and 93
  // inside; rotate180_ adds the height, as the characters then extend inwards from it, giving 107
  // and 98.
  double r = outside_ ? R + arc_offset_ : R - (h + arc_offset_);
  if (rotate180_) r += h;
  // Offsets are lengths along the arc of radius R; no positive radius, no arc to place on.
  if (n == 0 || !(R > 0) || !(r > 0) || !std::isfinite(r)) return;
  const double S = start_, E = end_;
  // The right offset trims the start and the left one the end: a length of 10 on R = 100 takes off
  // 0.1 radians.
  const double S1 = wrap_down(S + right_offset_ / R);
  double E1 = E - left_offset_ / R;
  if (E1 <= 0) E1 += kTwoPi;
  const double t = space_ / r;

  GX_Undo_Pause pause;
  auto place = [&](GX_Text& c, double at, double turn) {
    c.base_pos(centre_ + Zy_Vec(r * std::cos(at), r * std::sin(at), 0));
    c.text_style().angle(turn);
    c.build_draw();
  };
  // Half the angle each character takes: its width, or the spacing for a blank.
  std::vector<double> w(n), u(n);
  // All widths are taken before place() turns a piece, since a turned piece has other extents
  // along x.
  for (size_t i = 0; i < n; ++i) {
    w[i] = width_of(*texts_[i]);
    u[i] = half_angle(w[i] > 0 ? w[i] : space_, r);
  }

  switch (att_) {
    case att_fit: {
      double T = E1 - S1;
      // Covers an arc across angle 0: S1 = 5.5 and E1 = 1.0 give -4.5, which becomes about 1.78.
      if (T < 0) T += kTwoPi;
      if (n == 1) {
        // One character has no gaps to spread: it stands in the middle.
        const double mid = S1 + T / 2;
        // The base point is where the character begins, so it is set back by half the width to
        // centre the character on mid.
        if (rotate180_) place(*texts_[0], mid - w[0] / (2 * r), mid + M_PI / 2);
        else place(*texts_[0], mid + w[0] / (2 * r), mid - M_PI / 2);
        return;
      }
      // The starts are spaced evenly, and the last character's own angle is taken off so that it
      // finishes at the end of the arc. With T = 1.0, 0.1 for the last character and n = 4 the
      // step is 0.3, with starts at 0, 0.3, 0.6 and 0.9.
      const double step = (T - 2 * half_angle(w[n - 1], r)) / double(n - 1);
      double a = rotate180_ ? S1 : E1;
      for (size_t i = 0; i < n; ++i) {
        if (rotate180_) {
          place(*texts_[i], a, a + M_PI / 2 + w[i] / (2 * r));
          a = wrap_down(a + step);
        } else {
          place(*texts_[i], a, a - w[i] / (2 * r) - M_PI / 2);
          a = wrap_up(a - step);
        }
      }
      return;
    }
    case att_start:
    case att_centre: {
      double from = rotate180_ ? S : E1;
      if (att_ == att_centre) {
        double D = E - S;
        // Equal start and end angles count as a full circle.
        if (D <= 0) D += kTwoPi;
        const double mid = wrap_down(S + D / 2);
        // The angle of the whole string: n - 1 gaps plus 2 * u for each character. Three
        // characters of 0.2 with gaps of 0.05 make 0.7, so the text begins 0.35 before the middle.
        double L = double(n - 1) * t;
        for (double x : u) L += 2 * x;
        from = rotate180_ ? wrap_up(mid - L / 2) : wrap_down(mid + L / 2);
      }
      double a = from;
      for (size_t i = 0; i < n; ++i) {
        if (rotate180_) {
          place(*texts_[i], a, a + u[i] + M_PI / 2);
          a = wrap_down(a + 2 * u[i] + t);
        } else {
          place(*texts_[i], a, a - u[i] - M_PI / 2);
          a = wrap_up(a - (2 * u[i] + t));
        }
      }
      return;
    }
    case att_end: {
      double a = rotate180_ ? E : S1;
      for (size_t i = 0; i < n; ++i) {
        if (rotate180_) {
          place(*texts_[i], a - 2 * u[i], a - u[i] + M_PI / 2);
          a = wrap_up(a - (t + 2 * u[i]));
        } else {
          place(*texts_[i], a + 2 * u[i], a + u[i] - M_PI / 2);
          a += t + 2 * u[i];
        }
      }
      return;
    }
    default: return;
  }
}

void GX_Arc_Text::build_draw() {
  GX_Undo_Pause pause;
  texts_.clear();
  deal_string();
  GX_Drawing* d = drawing() ? drawing() : gx_context::drawing();
  init_text_style(d, style_name_.c_str());
  set_pt_and_angle();
  // When the pieces yield no rectangle, the extents shrink to the centre point.
  if (!gx_pieces_rect(texts_, rect())) rect().set_rect(centre_, centre_);
}

void GX_Arc_Text::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  for (auto& t : texts_) t->draw(dc, qdc, view);
}

bool GX_Arc_Text::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                       int& index, GX_Mouse_Tool* tool) {
  if (text_.empty()) return false;
  return gx_pick_pieces(texts_, p, scratch, tol, snapped, code, index, tool);
}

void GX_Arc_Text::translate(const Zy_Tran& t, int16_t) { centre_ *= t; }

bool GX_Arc_Text::copy_to(GX_Object*& target) {
  GX_Arc_Text* c = nullptr;
  if (!target) {
    c = new GX_Arc_Text(centre_, start_, end_, radius_, style_name_.c_str(), text_.c_str());
    target = c;
  } else {
    c = dynamic_cast<GX_Arc_Text*>(target);
    if (!c) return false;
    if (c == this) return true;
    c->centre_ = centre_;
    c->start_ = start_;
    c->end_ = end_;
    c->radius_ = radius_;
    c->style_name_ = style_name_;
    c->text_ = text_;
  }
  // Both branches meet here. The pieces are not copied in this method; a copy makes its own in
  // build_draw().
  c->space_ = space_;
  c->reverse_ = reverse_;
  c->outside_ = outside_;
  c->rotate180_ = rotate180_;
  c->att_ = att_;
  c->arc_offset_ = arc_offset_;
  c->left_offset_ = left_offset_;
  c->right_offset_ = right_offset_;
  c->height_ = height_;
  c->width_scale_ = width_scale_;
  return GX_Drawable::copy_to(target);
}

// ---- properties ----

Zy_Pt GX_Arc_Text::get_point(int n, int sub) const {
  return n == prop_centre ? centre_ : GX_Drawable::get_point(n, sub);
}

double GX_Arc_Text::get_real(int n, int sub) const {
  switch (n) {
    case prop_radius: return radius_;
    case prop_text_height: return height_;
    case prop_text_width_scale: return width_scale_;
    case prop_text_oblique:
      return texts_.empty() ? 1.0 : texts_.front()->text_style().oblique_angle();
    case prop_arc_text_space: return space_;
    case prop_arc_text_left_offset: return left_offset_;
    case prop_arc_text_right_offset: return right_offset_;
    case prop_arc_text_arc_offset: return arc_offset_;
    case prop_start_angle: return start_;
    case prop_end_angle: return end_;
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Arc_Text::get_int(int n, int sub) const {
  return n == prop_arc_text_att ? int32_t(att_) : GX_Drawable::get_int(n, sub);
}

const char* GX_Arc_Text::get_string(int n, int sub) {
  // All pieces get the same style, so the first one answers for the entity; without pieces s is
  // null.
  const GX_Text_Style* s = texts_.empty() ? nullptr : &texts_.front()->text_style();
  switch (n) {
    case prop_text_string: return text_.c_str();
    case prop_text_font:
    case prop_text_big_font:
      if (const char* name = gx_style_font_name(s, n, scratch_)) return name;
      break;
    default: break;
  }
  return GX_Drawable::get_string(n, sub);
}

void GX_Arc_Text::set_real(int32_t n, double value, int32_t sub) {
  double* slot = nullptr;
  switch (n) {
    case prop_radius: slot = &radius_; break;
    case prop_text_height: slot = &height_; break;
    case prop_text_width_scale: slot = &width_scale_; break;
    case prop_arc_text_space: slot = &space_; break;
    case prop_arc_text_left_offset: slot = &left_offset_; break;
    case prop_arc_text_right_offset: slot = &right_offset_; break;
    case prop_arc_text_arc_offset: slot = &arc_offset_; break;
    case prop_start_angle: slot = &start_; break;
    case prop_end_angle: slot = &end_; break;
    default: return GX_Drawable::set_real(n, value, sub);
  }
  // NaN and infinity are refused before modify_real(), so they reach neither the record of the
  // change nor the field.
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  *slot = value;
}

void GX_Arc_Text::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n != prop_arc_text_att) return GX_Drawable::set_int(n, value, sub);
  modify_long(n, value);
  att_ = uint32_t(value);
}

void GX_Arc_Text::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != prop_centre) return GX_Drawable::set_point(n, value, sub);
  modify_point(n, value);
  centre_ = value;
}

void GX_Arc_Text::set_string(int32_t n, const char* value, int32_t sub) {
  if (n == prop_text_string) {
    // Recorded like every other setter, so undo brings the old text back.
    modify_string(n, value ? value : "");
    text_ = value ? value : "";
  }
  GX_Drawable::set_string(n, value, sub);
}
