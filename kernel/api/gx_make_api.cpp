/*
 * Turns plain arguments such as points, radii, counts and file paths into entities, largely
 * through the builders of gx_api_build. Arguments that can be refused are checked first, and a new
 * object usually sits in a unique_ptr until nothing more can fail, so a refused call leaves the
 * caller's pointer as it was. The circle and arc variants work out centre, radius and angles and
 * then go through api_gx_make_circle and api_gx_make_arc. The last functions work on finished
 * objects instead: they delete those that nothing holds, or move the entities of a list.
 */
#include "kernel/api/gx_make_api.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "kernel/api/gx_api_build.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_fubian.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_tolerance.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

using gx_api_build::count_ok;

// The built entity's handle; the caller owns it.
template <class T>
long built_handle(std::unique_ptr<T> e) {
  // Built while the unique_ptr still owns it, so an exception here frees the entity. The argument
  // must not be null, so builders that can refuse, like the hatch one, do not come through here.
  e->build_draw();
  return long(e.release()->handle());
}

// A point list into a point set; false for an empty or oversized list.
bool fill_set(Zy_Pt_Set& set, const Zy_Pt_List& points) {
  if (!count_ok(points.count())) return false;
  return set.init(points);
}

}  // namespace

// An existing line gets its ends in two separate steps, so between them it has the new start and
// the old end.
void api_gx_make_line(GX_Line*& line, const Zy_Pt& start, const Zy_Pt& end) {
  if (!line) {
    line = new GX_Line(start, end);
    return;
  }
  line->set_point(gx_prop::prop_start, start, 0);
  line->set_point(gx_prop::prop_end, end, 0);
}

// Here `made` owns only an entity created in this call. When the fill fails, it frees that entity
// and `lines` stays null.
bool api_gx_make_lines(GX_Lines*& lines, const Zy_Pt_List& points) {
  // Checked before the constructor, which takes the count as its size; the check inside fill_set
  // would come too late for that.
  if (!count_ok(points.count())) return false;
  auto made = lines ? nullptr : std::make_unique<GX_Lines>(points.count());
  GX_Lines& target = made ? *made : *lines;
  if (!fill_set(target.pt_set(), points)) return false;
  if (made) lines = made.release();
  return true;
}

// Unlike the point list version, this one overwrites the pointer without looking at it. A caller
// who still needs the entity it pointed to must keep another pointer to it.
bool api_gx_make_lines(GX_Lines*& lines, int count) {
  if (!count_ok(count, 0)) return false;
  lines = new GX_Lines(count);
  return true;
}

bool api_gx_make_solid(GX_Solid*& solid, const Zy_Pt_List& points) {
  if (!count_ok(points.count())) return false;
  auto made = solid ? nullptr : std::make_unique<GX_Solid>();
  GX_Solid& target = made ? *made : *solid;
  // The solid is itself the point set, so the corners go straight into the object and not into a
  // member.
  if (!fill_set(target, points)) return false;
  if (made) solid = made.release();
  return true;
}

bool api_gx_make_solid(GX_Solid*& solid, const double* c1, const double* c2, const double* c3,
                       const double* c4, int count) {
  std::unique_ptr<GX_Solid> s = gx_api_build::solid(c1, c2, c3, c4, count);
  // The builder answers null for input it refuses, and the caller's pointer is then not touched.
  if (!s) return false;
  solid = s.release();
  return true;
}

bool api_gx_make_spline(GX_Bspline*& spline, const Zy_Pt_List& points) {
  if (!count_ok(points.count())) return false;
  // Comes after the count check, so an empty list gives false even when a spline is already there.
  if (spline) return true;
  // Filled but not built here, unlike the two bspline functions below, which call build_draw
  // before handing over.
  auto b = std::make_unique<GX_Bspline>(0, 0);
  if (!fill_set(b->fitpts(), points)) return false;
  spline = b.release();
  return true;
}

bool api_gx_make_bspline(GX_Bspline*& spline, const Zy_Pt* fit, int n, double sx, double sy,
                         double sz, double ex, double ey, double ez) {
  std::unique_ptr<GX_Bspline> b = gx_api_build::fit_spline(fit, n, sx, sy, sz, ex, ey, ez);
  if (!b) return false;
  b->build_draw();
  spline = b.release();
  return true;
}

bool api_gx_make_bspline(GX_Bspline*& spline, short degree, const Zy_Pt* control, int n,
                         const double* knots, int knot_count, double sx, double sy, double sz,
                         double ex, double ey, double ez) {
  std::unique_ptr<GX_Bspline> b = gx_api_build::control_spline(degree, control, n, knots,
                                                               knot_count, sx, sy, sz, ex, ey, ez);
  if (!b) return false;
  b->build_draw();
  spline = b.release();
  return true;
}

bool api_gx_make_circle(GX_Circle*& circle, const Zy_Pt& centre, double radius) {
  // Written as a negated >= so that NaN, which fails every comparison, is refused too; infinity
  // passes that test and needs isfinite. Only the size counts: -2 is accepted and passed on with
  // its sign.
  if (!(std::fabs(radius) >= resabs) || !std::isfinite(radius)) return false;
  if (!circle) {
    circle = new GX_Circle(centre, radius);
    return true;
  }
  circle->center(centre);
  circle->radius(radius);
  return true;
}

bool api_gx_make_circle_3pt(GX_Circle*& circle, const Zy_Pt& p1, const Zy_Pt& p2,
                            const Zy_Pt& p3) {
  Zy_Pt centre;
  double r = 0.0;
  // Points that give no circle return before `circle` is touched. A radius that is found still has
  // to pass the check in api_gx_make_circle.
  if (!api_gx_get_3ptcircle(p1, p2, p3, centre, r)) return false;
  return api_gx_make_circle(circle, centre, r);
}

// Nothing is checked here, neither the radius nor the angles; callers must pass usable values. The
// arc is not built either, whether new or updated.
void api_gx_make_arc(GX_Arc*& arc, const Zy_Pt& centre, double radius, double start,
                     double end) {
  if (!arc) {
    arc = new GX_Arc(centre, radius, start, end);
    return;
  }
  arc->center(centre);
  arc->radius(radius);
  arc->start_angle(start);
  arc->end_angle(end);
}

void api_gx_make_arc_cse(GX_Arc*& arc, const Zy_Pt& centre, const Zy_Pt& start,
                         const Zy_Pt& end) {
  const Zy_Vec x(1, 0, 0), z(0, 0, 1);
  // The radius comes from the start point alone and the end point gives only a direction. With
  // centre (0,0), start (2,0) and end (0,5) the radius is 2 and the angles are 0 and pi/2, so the
  // arc stops at (0,2).
  api_gx_make_arc(arc, centre, (start - centre).len(), angle_between(x, start - centre, z),
                  angle_between(x, end - centre, z));
}

void api_gx_make_arc_sme(GX_Arc*& arc, const Zy_Pt& start, const Zy_Pt& middle,
                         const Zy_Pt& end) {
  // A given arc is kept as it is, so the calls below always create a new one.
  if (arc) return;
  Zy_Pt centre;
  double r = 0.0;
  if (!api_gx_get_3ptcircle(start, middle, end, centre, r)) return;
  // A turn above pi: the points run clockwise, so the arc goes from end to start.
  const double turn = angle_between(start - middle, middle - end, Zy_Vec(0, 0, 1));
  // Start (1,0), middle (0,1), end (-1,0) compares directions (1,-1) and (1,1), a turn of pi/2,
  // and the order stays. With the ends exchanged the directions are (-1,-1) and (-1,1), the turn
  // is 3pi/2, and swapping them gives the same upper half circle.
  if (turn > std::numbers::pi)
    api_gx_make_arc_cse(arc, centre, end, start);
  else
    api_gx_make_arc_cse(arc, centre, start, end);
}

// Differs from the function above only in the order of its arguments. All three are points, so the
// compiler will not notice when the wrong one is called.
void api_gx_make_arc_sem(GX_Arc*& arc, const Zy_Pt& start, const Zy_Pt& end,
                         const Zy_Pt& middle) {
  api_gx_make_arc_sme(arc, start, middle, end);
}

// Takes the axes and angles unchecked and always makes a new entity, so the result is always true
// and the old pointer value is lost.
bool api_gx_make_ellipse_arc(GX_Ellipse_Arc*& arc, const Zy_Pt& centre, double major,
                             double minor, double rotation, double start, double end) {
  auto e = std::make_unique<GX_Ellipse_Arc>(centre, major, minor, rotation, start, end);
  e->build_draw();
  arc = e.release();
  return true;
}

bool api_gx_make_polyline(GX_Polyline*& pline, int count, bool closed) {
  if (!count_ok(count, 0)) return false;
  // A count of 0 is allowed and passes a null array instead of one of zero length.
  auto* v = count ? new GX_Pline_Pos[size_t(count)] : nullptr;
  auto p = std::make_unique<GX_Polyline>(closed, uint32_t(count), v);
  p->build_draw();
  pline = p.release();
  return true;
}

bool api_gx_make_text(GX_Text*& text, const char* string, const char* style_name,
                      const double* pos, double height, double width_factor, double angle) {
  // The array must hold three values, since all of x, y and z are read from it.
  if (!pos) return false;
  text = gx_api_build::text(gx_api_target_drawing(), string, style_name,
                            Zy_Pt(pos[0], pos[1], pos[2]), height, width_factor, angle)
             .release();
  return true;
}

bool api_gx_make_text(GX_Text*& text, const char* string, const Zy_Pt& pos,
                      const char* style_name, double height, GX_Drawing& drawing) {
  if (text) return true;
  // A null string becomes an empty text.
  auto t = std::make_unique<GX_Text>(pos, GX_String(string ? string : ""));
  // The style has to be set up before the height, so that the height given here replaces the one
  // the style brings.
  t->init_text_style(&drawing, style_name ? style_name : "DEFAULT_STYLE");
  t->text_style().height(height);
  text = t.release();
  return true;
}

long api_gx_make_point(const Zy_Pt& pos, unsigned short type, double size) {
  return built_handle(gx_api_build::point(pos, type, size));
}

long api_gx_make_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines, const char* name,
                       double scale, double angle) {
  std::unique_ptr<GX_Hatch> h =
      gx_api_build::pattern_hatch(loops, definition_lines, name, scale, angle);
  // The hatch is not built, and the builder may return null, so the handle is taken here and not
  // through built_handle.
  return h ? long(h.release()->handle()) : 0;
}

long api_gx_make_face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                      const Zy_Pt& c3, const Zy_Pt& c4) {
  return built_handle(gx_api_build::face(edge_flags, c1, c2, c3, c4));
}

long api_gx_make_mtext(const char* text, const char* style_name, const Zy_Pt& at,
                       const Zy_Pt& direction, double r1, double r2, int spacing_style,
                       double spacing_factor, char attachment, char drawing_direction) {
  // A reference width this small means none.
  const double width = r1 > 0.00001 ? r1 : 0.0;
  // Takes the handle directly because built_handle would also build the text.
  return long(gx_api_build::mtext(gx_api_target_drawing(), text, style_name, at, direction,
                                  width, r2, spacing_style, spacing_factor, attachment,
                                  drawing_direction)
                  .release()
                  ->handle());
}

long api_gx_make_arc_text(const char* text, const char* style_name, double cx, double cy,
                          double cz, double radius, double start, double end) {
  return built_handle(gx_api_build::arc_text(text, style_name, cx, cy, cz, radius, start, end));
}

long api_gx_make_tolerance(const Zy_Pt& pos, double angle, const char* text, double height) {
  return built_handle(gx_api_build::tolerance(pos, angle, text, height));
}

bool api_gx_make_image(GX_Image*& image, const char* path, const Zy_Pt& centre) {
  std::vector<std::unique_ptr<GX_Image>> frames;
  // Loads all the frames although only the first is used; the vector frees the others on return.
  // Success must mean at least one frame, because frames[0] is read without a test.
  if (!gx_api_build::image_frames(path, centre, frames)) return false;
  if (!image) {
    image = frames[0].release();
    return true;
  }
  // Into the caller's image: its picture and size from the first frame.
  GX_Object* target = image;
  // Copying through a local pointer keeps the caller's `image` pointing at the same object.
  return frames[0]->copy_to(target);
}

long api_gx_make_image(const char* path, const Zy_Pt& centre, Zy_Void_List* more) {
  std::vector<std::unique_ptr<GX_Image>> frames;
  if (!gx_api_build::image_frames(path, centre, frames)) return 0;
  // Starts at 1 because frame 0 is the return value. Without a `more` list the other frames stay
  // in the vector and are freed with it.
  for (size_t i = 1; i < frames.size(); ++i) {
    if (!more) continue;
    frames[i]->build_draw();
    more->add(frames[i].release());
  }
  return built_handle(std::move(frames[0]));
}

long api_gx_make_Polygon_mesh(GX_Polygon_Mesh*& mesh, int m, int n, int m_density,
                              int n_density) {
  // A mesh already given is built as it is, as the creator does.
  if (mesh) {
    // The grid and density arguments are ignored in this case.
    mesh->build_draw();
    return long(mesh->handle());
  }
  auto made = std::make_unique<GX_Polygon_Mesh>(m, n, m_density, n_density);
  // A grid the constructor refuses shows as a mesh without vertices. It is freed on return and
  // `mesh` stays null.
  if (made->count() == 0) return 0;
  made->build_draw();
  mesh = made.release();
  return long(mesh->handle());
}

long api_gx_make_polyface_mesh(int vertex_count, int face_count) {
  auto m = std::make_unique<GX_Polyface_Mesh>(vertex_count, face_count);
  // The mesh keeps nothing of counts it refuses.
  if (m->count() != vertex_count || int(m->meshn()) != face_count) return 0;
  return long(m.release()->handle());
}

bool api_gx_make_leader(GX_Leader*& leader, int count, const Zy_Pt* vertices) {
  // The constructor reads `count` vertices, so the array must be at least that long.
  if (!vertices || !count_ok(count)) return false;
  leader = new GX_Leader(count, vertices);
  return true;
}

long api_gx_make_insert(const char* block_name, const Zy_Pt& point, double sx, double sy,
                        double sz, double rotation, bool add) {
  return api_gx_create_insert(block_name, point, sx, sy, sz, rotation, add, nullptr);
}

long api_gx_make_fubian(GX_Fubian*& outline, int count, const Zy_Pt* points) {
  // A count of 0 is valid and leaves an empty outline; only then may `points` be null.
  if (count < 0 || count > ZY_MAX_POINTS || (count > 0 && !points)) return 0;
  if (!outline) outline = new GX_Fubian();
  // Cleared first so that a given outline is replaced by the new points and not extended with
  // them.
  outline->max_loop().clear();
  for (int i = 0; i < count; ++i) outline->max_loop().add(points[i], 0);
  outline->general().color(0x0000FF);
  // Turned off so that the outline shows its own colour and not that of its layer.
  outline->general().color_by_layer(false);
  outline->build_draw();
  return long(outline->handle());
}

namespace {

// Held by a list, a group or an owning entity, or the drawing's open block: not ours to
// delete.
bool is_held(const GX_Object& o) {
  if (o.owner_list()) return true;
  // The cast is valid only after is_drawable has said yes, so the order of the two tests matters.
  if (o.is_drawable() && static_cast<const GX_Drawable&>(o).owner()) return true;
  GX_Drawing* d = gx_api_target_drawing();
  return d && d->temp_block() == &o;
}

}  // namespace

bool api_gx_kill_object(GX_Object* object) {
  if (!object || is_held(*object)) return false;
  delete object;
  return true;
}

bool api_gx_kill_object_list(Zy_Void_List& list) {
  bool all = true;
  // Holds addresses for comparison only; the objects behind them are gone and must not be read.
  std::unordered_set<const void*> deleted;
  for (Zy_Void_Node* n = list.head(); n;) {
    // Read before the node can be removed, as it cannot be asked for its successor afterwards.
    Zy_Void_Node* next = n->next();
    auto* o = static_cast<GX_Object*>(n->data());
    // An object listed twice is deleted once.
    if (deleted.contains(o)) {
      list.remove_node(n);
    } else if (o && !is_held(*o)) {
      deleted.insert(o);
      delete o;
      list.remove_node(n);
    } else {
      // Null entries also end up here: they stay in the list and make the result false.
      all = false;
    }
    n = next;
  }
  return all;
}

bool api_gx_translate_list(Zy_Void_List& list, const Zy_Tran& t) {
  if (list.is_empty()) return false;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    // The list stores untyped pointers, so every entry has to be a GX_Object or null.
    auto* o = static_cast<GX_Object*>(n->data());
    if (!o || !o->is_drawable()) continue;
    auto& e = static_cast<GX_Drawable&>(*o);
    if (e.general().lock()) continue;
    e.translate(t, 1);
    // The attribute texts are moved separately from the reference, and the rebuild follows once
    // both are in place.
    if (e.object_id() == gx_id::id_insert || e.object_id() == gx_id::id_minsert) {
      static_cast<GX_Insert&>(e).translate_attribute_list(t, 1);
      e.build_draw();
    } else if (e.object_id() == gx_id::id_text) {
      e.build_draw();
    }
  }
  // Says only that the list was not empty; locked entities and null entries are passed over
  // without changing the result.
  return true;
}
