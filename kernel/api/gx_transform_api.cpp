/*
 * Rotates, mirrors and scales lists of drawing entities about a base point. A public call packs
 * the request into a Job, and transform_list or the mirror loop hands each unlocked drawable to
 * transform_one. That picks the treatment by kind, goes back into transform_list for the members
 * of a group, and rebuilds the display data at the end. The edits run under GX_Undo_Pause, so
 * whatever has to reach the undo log is recorded outside that scope. A scaled circle may be
 * swapped for an ellipse on the way; the list node then leads to the new entity and the old
 * pointer is dead.
 */
#include "kernel/api/gx_transform_api.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_sub_command.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_polygon.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_tolerance.h"
#include "kernel/text/gx_trace_text.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;
// Groups nested deeper than this are left alone (a damaged file could hold a cycle).
constexpr int kMaxDepth = 64;

enum class Op { rotate, mirror, scale };

// The matrix t already contains the move to and from the base point. The angle and the factors
// repeat part of it for kinds that store a direction or a size as a number, which cannot be
// multiplied by a matrix.
struct Job {
  Op op;
  Zy_Tran t;
  double angle = 0.0;     // rotate
  double theta_m = 0.0;   // mirror: the line angle in [pi, 2pi)
  double sx = 1.0, sy = 1.0;
  // Whether an entity may be replaced by one of another kind (an unevenly scaled circle). The
  // undo log's steps hold their entities without being told of a replacement, so the scale
  // they replay keeps every entity.
  bool replace = true;
};

double wrap(double a) {
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by one turn:
  // -pi/2 becomes 3pi/2.
  a = std::fmod(a, kTwoPi);
  return a < 0.0 ? a + kTwoPi : a;
}

// 2 theta_m - phi, brought into [0, 2pi).
double reflect(const Job& j, double phi) { return wrap(2.0 * j.theta_m - phi); }

Zy_Vec map_vec(const Zy_Pt& from, const Zy_Vec& v, const Zy_Tran& t) {
  // Subtracting the image of the start point cancels the translation in t, leaving only the linear
  // part.
  return (from + v) * t - from * t;
}

void redraw(GX_Drawable& e) {
  if (g_active_operation && g_active_operation->draw_render()) g_active_operation->draw_object(&e);
}

// The image of an elliptic outline under t, from the images p and q of its major and minor
// vectors (conjugate semi-diameters): the true axes, and the parameter shift, so that the
// point at parameter u of the result is the image of the point at u' of the source with
// u = sign * (u' - t0).
struct Mapped_Ellipse {
  Zy_Pt centre;
  Zy_Vec major;
  double ratio = 0.0;
  double t0 = 0.0;
  double sign = 1.0;
};

bool map_ellipse(const Zy_Pt& c, const Zy_Vec& major, const Zy_Vec& minor, const Zy_Tran& t,
                 Mapped_Ellipse& out) {
  const Zy_Vec p = map_vec(c, major, t), q = map_vec(c, minor, t);
  const double pp = p % p, qq = q % q, pq = p % q;
  // This is the parameter at which p cos + q sin is longest, so a is the major axis and the ratio
  // stays at or below 1. For a unit circle scaled by (1, 2), p = (1, 0) and q = (0, 2) give t0 =
  // pi/2, a = (0, 2), b = (-1, 0) and a ratio of 0.5.
  const double t0 = 0.5 * std::atan2(2.0 * pq, pp - qq);
  const Zy_Vec a = p * std::cos(t0) + q * std::sin(t0);
  const Zy_Vec b = q * std::cos(t0) - p * std::sin(t0);
  const double la = a.len(), lb = b.len();
  // Written as negated comparisons so that NaN fails as well. An outline that collapses to a line
  // is refused before anything is written to out.
  if (!(la > resabs) || !(lb > resabs) || !std::isfinite(la + lb)) return false;
  out.centre = c * t;
  out.major = a;
  out.ratio = lb / la;
  out.t0 = t0;
  // A negative cross product means that t reverses the winding, so parameters on the result run
  // the other way.
  out.sign = (a.x * b.y - a.y * b.x) < 0.0 ? -1.0 : 1.0;
  return true;
}

// Takes `fresh` into the place `old` holds (its list, its group, the caller's list entry),
// with its attributes, id and selection; `old` is deleted. False (nothing changed) when old
// sits where it cannot be replaced: in no list, or a group member it does not own.
bool replace_entity(GX_Drawable& old, std::unique_ptr<GX_Drawable> fresh, Zy_Void_Node* node,
                    GX_Group* parent) {
  GX_Object* target = fresh.get();
  // The qualified call copies at the GX_Drawable level only, whatever kind old is, since fresh is
  // a different kind and already has its geometry.
  old.GX_Drawable::copy_to(target);
  fresh->drawing(old.drawing());
  fresh->system_id(old.system_id());
  fresh->build_draw();
  GX_Drawable* raw = fresh.get();
  if (parent) {
    // Until release() is called the unique_ptr still owns the new entity, so a refusal here or at
    // the end frees it.
    if (!parent->owns(&old)) return false;
    for (size_t i = 0; i < parent->members().size(); ++i)
      if (parent->members()[i] == &old) {
        parent->replace_member(i, fresh.release());
        break;
      }
  } else if (GX_Object_List* list = old.owner_list()) {
    // Selection and drawing are read from old now, because the removal below deletes it. The new
    // entity goes in first, while old is still linked and can mark the position.
    const bool selected = old.is_selected();
    list->insert(fresh.release(), &old);
    if (old.drawing()) {
      GX_Drawing& d = *old.drawing();
      d.remove_object(&old, *list);
      if (selected) {
        raw->sel_flag(GX_Drawable::kSelected);
        d.selection().addIfAbsent(raw);
      }
    } else {
      list->kill_object(&old);
    }
  } else {
    return false;
  }
  // transform_one compares this node's data with the entity it started from to find out that a
  // replacement took place.
  if (node) node->data(raw);
  return true;
}

// An uneven scale of a circle or arc: the elliptic outline it maps to takes its place.
bool circle_to_ellipse(GX_Circle& c, const Job& j, Zy_Void_Node* node, GX_Group* parent) {
  Mapped_Ellipse m;
  const double r = c.radius();
  // The radii along x and y serve as the axis vectors, so the source parameter is simply the angle
  // on the circle.
  if (!map_ellipse(c.center(), Zy_Vec(r, 0, 0), Zy_Vec(0, r, 0), j.t, m)) return false;
  const Zy_Pt axis(m.major.x, m.major.y, m.major.z);
  std::unique_ptr<GX_Drawable> e;
  if (auto* arc = dynamic_cast<GX_Arc*>(&c)) {
    // A reversed winding would make the arc run from end to start, hence the swap. An arc from 0
    // to 90 degrees scaled by (-1, 2) has t0 = 90 and sign = -1, giving 90 and 0, swapped to 0 and
    // 90.
    double s = m.sign * (arc->start_angle() - m.t0), en = m.sign * (arc->end_angle() - m.t0);
    if (m.sign < 0) std::swap(s, en);
    e = std::make_unique<GX_Ellipse_Arc>(m.centre, axis, m.ratio, wrap(s), wrap(en));
  } else {
    e = std::make_unique<GX_Ellipse>(m.centre, axis, m.ratio);
  }
  return replace_entity(c, std::move(e), node, parent);
}

void scale_ellipse(GX_Ellipse& e, const Job& j) {
  Mapped_Ellipse m;
  // An ellipse that would collapse keeps its old shape. Unlike a circle, it is edited in place, so
  // no list entry has to follow.
  if (!map_ellipse(e.center(), e.get_major_vector(), e.get_minor_vector(), j.t, m)) return;
  e.center(m.centre);
  e.major(m.major.len());
  e.minor(m.major.len() * m.ratio);
  e.angle(angle_between(Zy_Vec(1, 0, 0), m.major, Zy_Vec(0, 0, 1)));
  // The ends are parameters of the outline, not plain directions, so they shift with t0 and swap
  // exactly as in circle_to_ellipse.
  if (auto* arc = dynamic_cast<GX_Ellipse_Arc*>(&e)) {
    double s = m.sign * (arc->start_angle() - m.t0), en = m.sign * (arc->end_angle() - m.t0);
    if (m.sign < 0) std::swap(s, en);
    arc->start_angle(wrap(s));
    arc->end_angle(wrap(en));
  }
}

void map_text_points(GX_Text& t, const Zy_Tran& m) {
  t.base_pos(t.base_pos() * m);
  if (const Zy_Pt* b = t.bound_pts()) t.bound_pts(b[0] * m, b[1] * m, b[2] * m, b[3] * m);
}

void mirror_text(GX_Text& t, const Job& j) {
  map_text_points(t, j.t);
  GX_Text_Style& s = t.text_style();
  // Toggling the bit, rather than setting it, lets a second mirror restore the style.
  s.font_style(s.font_style() ^ 0x80);
  // The half turn taken off keeps the text from ending upside down: about a vertical line theta_m
  // is 3pi/2, and a text at angle 0 stays at 0.
  s.angle(wrap(reflect(j, s.angle()) - kPi));
}

// A scaled text keeps its look: refitted from its bound points when it has them, else its
// height follows y and its width factor the ratio of the two.
void scale_text(GX_Text& t, const Job& j) {
  GX_Text_Style& s = t.text_style();
  const Zy_Pt* b = t.bound_pts();
  const double w = std::fabs(t.rect().rb().x - t.rect().lt().x);
  const double h = std::fabs(t.rect().lt().y - t.rect().rb().y);
  if (b && w > 0.0 && h > 0.0) {
    const Zy_Vec e0 = b[1] - b[0];
    const double l0 = e0.len();
    // The height is the distance of corner 3 from the base edge, not the length of the side, so a
    // slanted box is not measured too tall.
    const double h0 = (b[3] - proj_pt_to_line(b[3], b[0], e0)).len();
    const Zy_Pt n[4] = {b[0] * j.t, b[1] * j.t, b[2] * j.t, b[3] * j.t};
    const Zy_Vec e = n[1] - n[0], k = n[3] - n[0];
    const double l1 = e.len();
    const double h1 = (n[3] - proj_pt_to_line(n[3], n[0], e)).len();
    if (l0 > 0.0 && h0 > 0.0 && l1 > 0.0 && h1 > 0.0) {
      const double wf = s.width_scale(), ht = s.height();
      t.bound_pts(n[0], n[1], n[2], n[3]);
      s.angle(e.angle2D());
      // Oblique is a right angle less the angle between base edge and side. A box turned by 45
      // degrees and scaled by (2, 1) has its edges at about 26.6 and 153.4 degrees, giving about
      // -36.9.
      s.oblique_angle(kPi / 2 - k.angle2D() + e.angle2D());
      // The width factor is relative to the height, so only the difference in growth counts: (2,
      // 2) leaves it alone, while (2, 1) doubles it for an unrotated text.
      s.width_scale((l1 / l0) * wf / (h1 / h0));
      s.height((h1 / h0) * ht);
      t.base_pos(t.base_pos() * j.t);
      return;
    }
  }
  // Reached without usable bound points. Magnitudes keep a negative factor from producing a
  // negative height, and scale_list has refused a sy near zero, so the division is sound.
  const double ax = std::fabs(j.sx), ay = std::fabs(j.sy);
  t.base_pos(t.base_pos() * j.t);
  if (b) t.bound_pts(b[0] * j.t, b[1] * j.t, b[2] * j.t, b[3] * j.t);
  s.height(s.height() * ay);
  s.width_scale(s.width_scale() * ax / ay);
}

// A reference's own scale, rotation and attribute texts.
void transform_insert(GX_Insert& ins, const Job& j) {
  switch (j.op) {
    case Op::rotate:
      ins.translate(j.t, 0);
      ins.translate_attribute_list(j.t, 0);
      break;
    case Op::mirror: {
      // A reflection equals a turn by 2 theta_m - phi - pi with the x scale negated. Both values
      // are worked out before translate, so they do not depend on what it does to the reference.
      const double a = wrap(reflect(j, ins.angle()) - kPi);
      const double s[3] = {-ins.scale()[0], ins.scale()[1], ins.scale()[2]};
      ins.translate(j.t, 0);
      ins.scale(s);
      ins.angle(a);
      for (auto& at : ins.attribute_list())
        if (auto* t = dynamic_cast<GX_Text*>(at.get())) {
          mirror_text(*t, j);
          t->build_draw();
        }
      break;
    }
    case Op::scale: {
      const double s[3] = {j.sx * ins.scale()[0], j.sy * ins.scale()[1], ins.scale()[2]};
      ins.point(ins.point() * j.t);
      ins.scale(s);
      for (auto& at : ins.attribute_list())
        if (auto* t = dynamic_cast<GX_Text*>(at.get())) {
          scale_text(*t, j);
          t->build_draw();
        }
      break;
    }
  }
}

// A paragraph keeps its direction as a vector: turned, reflected (reading backwards), or its
// sizes scaled by the smaller factor.
void transform_mtext(GX_Mtext& m, const Job& j) {
  m.set_text_pos(m.text_pos() * j.t);
  double phi = m.rotation();
  if (j.op == Op::scale) {
    // The sizes take a single factor so that the proportions hold: (3, 2) multiplies all four by
    // 2, while the position follows both factors.
    const double f = std::min(std::fabs(j.sx), std::fabs(j.sy));
    m.set_width(m.width() * f);
    m.set_base_ht(m.base_ht() * f);
    m.set_boxht(m.box_height() * f);
    m.set_boxwid(m.box_width() * f);
    return;
  }
  if (j.op == Op::rotate) {
    phi += j.angle;
  } else {
    m.backword(!m.backword());
    phi = reflect(j, phi) - kPi;
  }
  // The angle needs no wrapping here because only its cosine and sine are used.
  m.direction(Zy_Pt(std::cos(phi), std::sin(phi), 0));
}

// Traced text leaves the curve it followed and keeps its own path.
void transform_trace_text(GX_Trace_Text& t, const Job& j) {
  // The link to the curve is cut first, since that curve may not be part of the job and would no
  // longer match the moved path.
  t.path_entity(nullptr);
  t.translate(j.t, 0);
  if (j.op != Op::scale) return;
  const double f = std::min(std::fabs(j.sx), std::fabs(j.sy));
  if (GX_Text_Style* s = t.text_style()) {
    s->height(s->height() * f);
    s->width_scale(s->width_scale() * f);
  }
  t.height(t.height() * f);
  t.space(t.space() * f);
}

// Declared ahead because a group makes transform_one and transform_list call each other.
void transform_list(Zy_Void_List& list, const Job& j, GX_Group* parent, int depth);

// Entities, and the viewports, which are drawables kept as table records.
bool transformable(const GX_Object* o) {
  return o && (o->is_drawable() || o->object_id() == gx_id::id_named_view);
}

// Applies the job to one entity; false when it was left alone.
bool transform_one(GX_Drawable& e, const Job& j, Zy_Void_Node* node, GX_Group* parent,
                   int depth) {
  switch (e.object_id()) {
    case gx_id::id_circle:
    case gx_id::id_arc:
      // Magnitudes are compared, so a scale such as (-2, 2) counts as even and the circle stays a
      // circle.
      if (j.op == Op::scale && std::fabs(std::fabs(j.sx) - std::fabs(j.sy)) > resabs) {
        auto& c = static_cast<GX_Circle&>(e);
        if (j.replace && circle_to_ellipse(c, j, node, parent)) return true;
        // Held where it cannot be replaced: the radius follows x.
        const Zy_Pt centre = c.center() * j.t;
        c.radius(c.radius() * std::fabs(j.sx));
        c.center(centre);
        // The stored end points follow from centre, radius and angles, so they are rebuilt after
        // both changes.
        if (auto* a = dynamic_cast<GX_Arc*>(&c)) a->build_start_end_pos();
        break;
      }
      e.translate(j.t, 0);
      break;
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc:
      if (j.op == Op::scale)
        scale_ellipse(static_cast<GX_Ellipse&>(e), j);
      else
        e.translate(j.t, 0);
      break;
    case gx_id::id_polyline:
      e.translate(j.t, 0);
      if (j.op == Op::mirror) {
        auto& p = static_cast<GX_Polyline&>(e);
        // The sign of a bulge gives the side its arc bends to, and a reflection swaps the sides.
        for (uint32_t i = 0; i < p.count(); ++i) p.pline_pos()[i].bulge = -p.pline_pos()[i].bulge;
      }
      break;
    case gx_id::id_hatch: {
      e.translate(j.t, 0);
      GX_Hatch_Type* type = static_cast<GX_Hatch&>(e).get_hatchtype();
      if (!type) break;
      if (j.op == Op::rotate) type->angle(wrap(type->angle() + j.angle));
      if (j.op == Op::mirror) type->angle(reflect(j, type->angle()));
      break;
    }
    case gx_id::id_insert:
    case gx_id::id_minsert:
      transform_insert(static_cast<GX_Insert&>(e), j);
      break;
    case gx_id::id_image: {
      auto& img = static_cast<GX_Image&>(e);
      // Read before translate, so the new angle is computed from the original one.
      const double before = img.angle();
      img.translate(j.t, 0);
      if (j.op == Op::rotate) {
        img.angle(wrap(before + j.angle));
        img.set_real(gx_prop::prop_image_angle, kTwoPi - j.angle, 0);
      } else if (j.op == Op::mirror) {
        img.angle(reflect(j, before));
        // Turning the image cannot reverse its handedness, so the pixels are flipped as well.
        img.mirror_pixels();
      }
      break;
    }
    case gx_id::id_dimension: {
      auto& d = static_cast<GX_Dimension&>(e);
      d.translate(j.t, 0);
      // The dimension's own reference takes the same scale and angle rules as in transform_insert;
      // without one, only the translate above applies.
      if (GX_Insert* ins = d.insert()) {
        if (j.op == Op::scale) {
          const double s[3] = {j.sx * ins->scale()[0], j.sy * ins->scale()[1], ins->scale()[2]};
          ins->scale(s);
        } else if (j.op == Op::rotate) {
          ins->angle(wrap(ins->angle() + j.angle));
        } else {
          const double s[3] = {-ins->scale()[0], ins->scale()[1], ins->scale()[2]};
          ins->scale(s);
          ins->angle(wrap(reflect(j, ins->angle()) - kPi));
        }
      }
      break;
    }
    case gx_id::id_text: {
      auto& t = static_cast<GX_Text&>(e);
      if (j.op == Op::rotate) t.translate(j.t, 0);
      if (j.op == Op::mirror) mirror_text(t, j);
      if (j.op == Op::scale) scale_text(t, j);
      break;
    }
    case gx_id::id_mtext:
      transform_mtext(static_cast<GX_Mtext&>(e), j);
      break;
    case gx_id::id_trace_text:
      transform_trace_text(static_cast<GX_Trace_Text&>(e), j);
      break;
    case gx_id::id_arc_text: {
      auto& a = static_cast<GX_Arc_Text&>(e);
      a.translate(j.t, 0);
      if (j.op == Op::rotate) {
        a.start_angle(wrap(a.start_angle() + j.angle));
        a.end_angle(wrap(a.end_angle() + j.angle));
      }
      break;
    }
    case gx_id::id_tolerance: {
      auto& t = static_cast<GX_Tolerance&>(e);
      t.text_pos(t.text_pos() * j.t);
      if (j.op == Op::rotate) t.angle(wrap(t.angle() + j.angle));
      if (j.op == Op::scale)
        t.set_height(t.get_height() * std::fabs(j.sx != 1.0 ? j.sx : j.sy));
      break;
    }
    case gx_id::id_polygon:
      if (j.op == Op::scale) {
        auto& p = static_cast<GX_Polygon&>(e);
        p.set_real(gx_prop::prop_radius, p.radius() * std::fabs(j.sx), 0);
        p.set_point(gx_prop::prop_centre, p.center() * j.t, 0);
      } else {
        e.translate(j.t, 0);
      }
      break;
    case gx_id::id_ole:
      if (j.op == Op::scale) {
        auto& o = static_cast<GX_Ole&>(e);
        const Zy_Pt a = o.upleft() * j.t;
        const Zy_Pt b = (o.upleft() + Zy_Vec(o.width(), -o.height(), 0)) * j.t;
        // A negative factor swaps the corners, so they are sorted again. A box at (0, 10), 4 wide
        // and 2 high, scaled by (-1, 1) about the origin gets corners (0, 10) and (-4, 8), and its
        // upper left becomes (-4, 10).
        o.set_upleft(Zy_Pt(std::min(a.x, b.x), std::max(a.y, b.y), 0));
        if (std::fabs(b.x - a.x) > 0.0) o.set_width(std::fabs(b.x - a.x));
        if (std::fabs(b.y - a.y) > 0.0) o.set_height(std::fabs(b.y - a.y));
      } else {
        // The box cannot turn: its centre follows and it keeps its size, so it stays over
        // the place it covered.
        auto& o = static_cast<GX_Ole&>(e);
        const Zy_Vec half(o.width() / 2, -o.height() / 2, 0);
        o.set_upleft((o.upleft() + half) * j.t - half);
      }
      break;
    case gx_id::id_named_view:
      if (j.op == Op::scale) {
        auto& v = static_cast<GX_Named_View&>(e);
        const Zy_Vec half(v.paper_width() / 2, v.paper_height() / 2, 0);
        const Zy_Pt a = (v.paper_center() - half) * j.t, b = (v.paper_center() + half) * j.t;
        const Zy_Pt mid = a + (b - a) * 0.5;
        bool ok = false;
        // The inverse must come from the mapping as it was before the paper values change. It
        // finds the model point that lay under the new centre; if the mapping has no inverse, the
        // model centre stays.
        const Zy_Tran back = v.model_to_paper().inverse(&ok);
        if (ok) v.mode_center(mid * back);
        v.paper_center(mid);
        v.paper_width(std::fabs(b.x - a.x));
        v.paper_height(std::fabs(b.y - a.y));
      } else {
        e.translate(j.t, 0);
      }
      break;
    case gx_id::id_group: {
      auto& g = static_cast<GX_Group&>(e);
      if (depth >= kMaxDepth) return false;
      // The walk goes over a copy of the member list because replace_member may change the group's
      // own. transform_list also tests each member's lock, so a locked member stays put in an
      // unlocked group.
      Zy_Void_List members;
      for (GX_Object* m : g.members()) members.add(m);
      transform_list(members, j, &g, depth + 1);
      g.base_pt(g.base_pt() * j.t);
      break;
    }
    default:
      e.translate(j.t, 0);
      break;
  }
  // After a replacement e has been deleted, so only its address is compared and the function must
  // return before touching it.
  if (node && node->data() != &e) return true;  // replaced: the new entity is built
  e.build_draw();
  return true;
}

void transform_list(Zy_Void_List& list, const Job& j, GX_Group* parent, int depth) {
  // A replacement changes the data of a node and not its links, so stepping on with next() stays
  // valid.
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    if (!transformable(o)) continue;
    auto& e = static_cast<GX_Drawable&>(*o);
    if (e.general().lock()) continue;
    transform_one(e, j, n, parent, depth);
  }
}

Zy_Tran about(const Zy_Pt& base, const Zy_Tran& m) {
  const Zy_Vec v = base - Zy_Pt();
  // Points multiply from the left, so the leftmost matrix acts first: base to the origin, m, and
  // back. Doubling about (10, 0) takes (12, 0) to (2, 0), (4, 0) and then (14, 0).
  return translate_transf(-v) * m * translate_transf(v);
}

Zy_Void_List list_of(const GX_Object_Vector& objects) {
  Zy_Void_List l;
  for (GX_Object* o : objects) l.add(o);
  return l;
}

bool scale_list(Zy_Void_List& list, const Zy_Pt& base, double sx, double sy, bool replace) {
  if (list.is_empty()) return false;
  if (sx == 1.0 && sy == 1.0) return false;
  // The negated form also rejects NaN. True from this function means that the job ran, even if
  // each entity was locked.
  if (!(std::fabs(sx) >= resabs) || !(std::fabs(sy) >= resabs)) return false;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
  Job j{Op::scale, about(base, scale_transf(sx, sy, 1.0))};
  j.sx = sx;
  j.sy = sy;
  j.replace = replace;
  GX_Undo_Pause pause;
  transform_list(list, j, nullptr, 0);
  return true;
}

}  // namespace

double gx_mirror_line_angle(double ux, double uy) {
  // The clamp keeps a component rounded slightly past 1 from making acos return NaN.
  const double a = std::acos(std::clamp(ux, -1.0, 1.0));
  if (uy < 0.0) return kTwoPi - a;
  // The upper half is moved to the opposite direction of the same line: (0, 1) and (0, -1) both
  // give 3pi/2. For (-1, 0) the sum reaches 2pi and is brought back to pi, the value for (1, 0).
  const double m = a + kPi;
  return m >= kTwoPi ? kPi : m;
}

bool api_gx_rotate_entity_list(Zy_Void_List& list, const Zy_Pt& base, double angle) {
  if (list.is_empty()) return false;
  if (!std::isfinite(angle)) return false;
  Job j{Op::rotate, about(base, rotate_transf(angle)), angle};
  GX_Undo_Pause pause;
  transform_list(list, j, nullptr, 0);
  return true;
}

bool api_gx_mirror_entity_list(Zy_Void_List& list, const Zy_Pt& base, const Zy_Uvec& direction,
                               Zy_Void_List& copies, bool as_copies) {
  if (list.is_empty()) return false;
  const double len = std::hypot(direction.x, direction.y);
  if (!(len > resabs) || !std::isfinite(len)) return false;
  const double ux = direction.x / len, uy = direction.y / len;
  // The reflection is given by the line's normal, which is the direction turned by a quarter.
  Job j{Op::mirror, about(base, reflect_transf(Zy_Vec(uy, -ux, 0)))};
  j.theta_m = gx_mirror_line_angle(ux, uy);
  GX_Drawing* d = g_active_operation ? g_active_operation->drawing() : nullptr;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    if (!transformable(o)) continue;
    auto& e = static_cast<GX_Drawable&>(*o);
    if (e.general().lock()) continue;
    if (!as_copies) {
      // The backup has to be taken before the change and outside the pause, otherwise the log
      // would miss the original state.
      e.bakup();
      {
        GX_Undo_Pause pause;
        transform_one(e, j, n, nullptr, 0);
      }
      redraw(e);
      continue;
    }
    // Without an active drawing a copy has nowhere to be filed, so the loop ends at the first
    // unlocked entity.
    if (!d) return !copies.is_empty();
    GX_Object* copy = nullptr;
    {
      GX_Undo_Pause pause;
      if (!e.copy_to(copy) || !copy) continue;
      auto* c = static_cast<GX_Drawable*>(copy);
      c->system_id(0);
      c->drawing(d);
      // transform_one expects a list node, so the copy gets a list of its own. A mirror does not
      // replace entities, so copy is still valid after this block.
      Zy_Void_List one;
      one.add(c);
      transform_one(*c, j, one.head(), nullptr, 0);
    }
    auto* c = static_cast<GX_Drawable*>(copy);
    d->add_object(c);
    // The copy is created in the log after the fact, so undo removes it.
    if (GX_Undo_Redo* log = api_get_active_undo_redo()) log->rec_create(c);
    copies.add(c);
    redraw(*c);
  }
  return true;
}

bool api_gx_scale_entity_list(Zy_Void_List& list, const Zy_Pt& base, double sx, double sy) {
  return scale_list(list, base, sx, sy, true);
}

void gx_install_transform_hooks() {
  auto& hooks = GX_Undo_Hooks::instance();
  hooks.rotate_entities = [](GX_Object_Vector& objects, const Zy_Pt& base, double angle) {
    Zy_Void_List l = list_of(objects);
    api_gx_rotate_entity_list(l, base, angle);
  };
  hooks.scale_entities = [](GX_Object_Vector& objects, const Zy_Pt& base, double sx, double sy) {
    Zy_Void_List l = list_of(objects);
    // With replacement off, the pointers in objects stay valid; an unevenly scaled circle keeps
    // its kind and its radius follows x.
    scale_list(l, base, sx, sy, false);
  };
  // A moved reference's attribute texts move with it when the move is undone or redone.
  hooks.translate_attributes = [](GX_Object* insert, const Zy_Tran& t) {
    if (auto* i = dynamic_cast<GX_Insert*>(insert)) i->translate_attribute_list(t, 0);
  };
}
