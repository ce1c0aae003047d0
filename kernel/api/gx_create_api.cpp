/*
 * Turns plain coordinates, strings and loops into entities and files them in the drawing of the
 * active operation, the process-wide state behind these calls. A typical creator checks the target
 * drawing and its arguments, builds the entity under a unique_ptr, directly or through a
 * gx_api_build builder, and passes it to file() or file_handle(), where the drawing takes it over.
 * Failure comes back as 0, false or null. Grouping also moves existing entities and records an
 * undo step for that. The builders at the end file nothing, so the constructing functions can
 * share them.
 */
#include "kernel/api/gx_create_api.h"

#include "kernel/api/gx_api_build.h"
#include "kernel/api/gx_select_api.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_sub_command.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_tolerance.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/codec.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

using gx_api_build::count_ok;

// Reads three doubles without a null test, so callers check the pointer first.
Zy_Pt pt_of(const double* xyz) { return Zy_Pt(xyz[0], xyz[1], xyz[2]); }

// The shared add step: build when asked, then file into the drawing (O(1): a tail append,
// the extents grown by this entity alone).
template <class T>
T* file(GX_Drawing& d, std::unique_ptr<T> e, bool build) {
  // Building happens while the unique_ptr still owns the entity, so an exception thrown here frees
  // it.
  if (build) e->build_draw();
  // From here on the drawing holds the entity. The returned pointer is for further use only and
  // must not be deleted by the caller.
  T* raw = e.release();
  d.add_object(raw);
  return raw;
}

// Files into the current target and returns the new handle. Without a target drawing the entity is
// freed with the unique_ptr and the result is 0. The pointer must not be null, so callers whose
// builder can refuse its arguments test the result before coming here.
template <class T>
long file_handle(std::unique_ptr<T> e, bool build = true) {
  GX_Drawing* d = gx_api_target_drawing();
  return d ? long(file(*d, std::move(e), build)->handle()) : 0;
}

}  // namespace

// Looked up afresh on each call, because the active operation can change between calls. Null means
// that no operation is active or that it has no drawing.
GX_Drawing* gx_api_target_drawing() {
  return g_active_operation ? g_active_operation->drawing() : nullptr;
}

bool api_gx_create_solid(GX_Solid*& out, const double* c1, const double* c2, const double* c3,
                         const double* c4, int count) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return false;
  // The builder checks the count and the corner pointers. On refusal nothing is filed and `out`
  // keeps the value the caller had in it.
  std::unique_ptr<GX_Solid> s = gx_api_build::solid(c1, c2, c3, c4, count);
  if (!s) return false;
  out = file(*d, std::move(s), false);
  return true;
}

long api_gx_create_solid(const double* xs, const double* ys, int count) {
  // The count is checked before it sizes the allocation, and the target before any point is
  // copied. Both arrays must hold `count` values.
  if (!xs || !ys || !count_ok(count) || !gx_api_target_drawing()) return 0;
  auto s = std::make_unique<GX_Solid>(count);
  for (int i = 0; i < count; ++i) (*s)[i] = Zy_Pt(xs[i], ys[i], 0);
  return file_handle(std::move(s));
}

long api_gx_create_solid(const Zy_Loop* loop) {
  if (!loop || loop->is_empty() || !gx_api_target_drawing()) return 0;
  return file_handle(std::make_unique<GX_Solid>(*loop));
}

bool api_gx_create_point(GX_Point*& out, const double* pos) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || !pos) return false;
  out = file(*d, std::make_unique<GX_Point>(pt_of(pos)), true);
  return true;
}

long api_gx_create_point(const Zy_Pt& pos, unsigned short type, double size) {
  return file_handle(gx_api_build::point(pos, type, size));
}

// Refuses a line whose ends coincide within resabs and leaves a message for the caller to fetch.
// `out` is written only on success.
bool api_gx_create_line(GX_Line*& out, const Zy_Pt& start, const Zy_Pt& end) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return false;
  if (same_point(start, end, resabs)) {
    // Converted once and kept for the life of the process, so the pointer given to
    // set_last_error_msg stays valid after the return.
    static const std::string msg = zy::utf8_to_cp936("创建GX_Line,起点终点相等!");
    set_last_error_msg(msg.c_str());
    return false;
  }
  out = file(*d, std::make_unique<GX_Line>(start, end), true);
  return true;
}

// Unlike the Zy_Pt overload, this one does not compare the ends and files the line without calling
// build_draw.
bool api_gx_create_line(GX_Line*& out, const double* start, const double* end) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || !start || !end) return false;
  out = file(*d, std::make_unique<GX_Line>(start, end), false);
  return true;
}

long api_gx_create_lines(const double* xs, const double* ys, long count) {
  // The range is tested on the long, before the casts to int below could cut a large value down to
  // one that looks valid.
  if (!xs || !ys || !count_ok(count) || !gx_api_target_drawing()) return 0;
  auto l = std::make_unique<GX_Lines>(int(count));
  for (int i = 0; i < int(count); ++i) l->pt_set()[i] = Zy_Pt(xs[i], ys[i], 0);
  return file_handle(std::move(l));
}

bool api_gx_create_lines(GX_Lines*& out, int count) {
  GX_Drawing* d = gx_api_target_drawing();
  // A minimum of 0 is passed, so an empty entity is allowed here. It is filed unbuilt, and the
  // caller reaches it through `out`.
  if (!d || !count_ok(count, 0)) return false;
  out = file(*d, std::make_unique<GX_Lines>(count), false);
  return true;
}

long api_gx_create_rect(double x0, double y0, double x1, double y1) {
  // The first corner is repeated to close the outline: (0, 0) and (4, 3) give (0,0), (4,0), (4,3),
  // (0,3), (0,0). The two corners may come in any order; only the direction of travel changes.
  const double xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
  return api_gx_create_lines(xs, ys, 5);
}

long api_gx_create_arc(const double* centre, double radius, double start, double end) {
  if (!centre) return 0;
  return file_handle(std::make_unique<GX_Arc>(pt_of(centre), radius, start, end));
}

long api_gx_create_circle(double x, double y, double radius) {
  return file_handle(std::make_unique<GX_Circle>(Zy_Pt(x, y, 0), radius));
}

long api_gx_create_bspline(const Zy_Pt* fit, int n, double sx, double sy, double sz, double ex,
                           double ey, double ez) {
  if (!gx_api_target_drawing()) return 0;
  std::unique_ptr<GX_Bspline> b = gx_api_build::fit_spline(fit, n, sx, sy, sz, ex, ey, ez);
  return b ? file_handle(std::move(b)) : 0;
}

long api_gx_create_bspline(short degree, const Zy_Pt* control, int n, const double* knots,
                           int knot_count, double sx, double sy, double sz, double ex, double ey,
                           double ez) {
  if (!gx_api_target_drawing()) return 0;
  std::unique_ptr<GX_Bspline> b = gx_api_build::control_spline(
      degree, control, n, knots, knot_count, sx, sy, sz, ex, ey, ez);
  return b ? file_handle(std::move(b)) : 0;
}

long api_gx_create_ellipse(const Zy_Pt& centre, double major, double minor, double rotation) {
  return file_handle(std::make_unique<GX_Ellipse>(centre, major, minor, rotation));
}

long api_gx_create_ellipse_arc(const Zy_Pt& centre, double major, double minor, double rotation,
                               double start, double end) {
  return file_handle(
      std::make_unique<GX_Ellipse_Arc>(centre, major, minor, rotation, start, end));
}

// Finds the ellipse from its centre, the end of one axis and a point on the curve. The result is
// not filed in a drawing, so the caller owns it. Null comes back for an axis without length or a
// point that fixes no second radius.
GX_Ellipse* api_gx_create_ellipse3pt(const Zy_Pt& centre, const Zy_Pt& axis_end,
                                     const Zy_Pt& on) {
  const Zy_Vec axis = axis_end - centre;
  const double a = axis.len();
  // Written as a negated comparison so that a NaN length is refused as well.
  if (!(a > 1e-6)) return nullptr;
  const double rotation = angle_between(Zy_Vec(1, 0, 0), axis);
  const Zy_Vec u = axis * (1.0 / a);
  // `u` turned a quarter counterclockwise in the XY plane. x and y below are the point's
  // coordinates along these two directions.
  const Zy_Vec v(-u.y, u.x, 0);
  const Zy_Vec w = on - centre;
  const double x = w.x * u.x + w.y * u.y + w.z * u.z;
  const double y = w.x * v.x + w.y * v.y + w.z * v.z;
  // Solves x²/a² + y²/b² = 1 for b. With a = 5 and the point at x = 3, y = 2, d is 1 - 9/25 = 0.64
  // and b is sqrt(4 / 0.64) = 2.5. When |x| reaches a, d is no longer positive and there is no
  // such ellipse.
  const double d = 1 - x * x / (a * a);
  if (!(d > 0)) return nullptr;
  return new GX_Ellipse(centre, a, std::sqrt(y * y / d), rotation);
}

bool api_gx_create_polyline(GX_Polyline*& out, int count, bool closed) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || !count_ok(count, 0)) return false;
  // With a count of 0 the polyline gets a null vertex array. Otherwise the array is handed to the
  // polyline and is not deleted here.
  auto* v = count ? new GX_Pline_Pos[size_t(count)] : nullptr;
  out = file(*d, std::make_unique<GX_Polyline>(closed, uint32_t(count), v), true);
  return true;
}

// Widths and bulges are optional: a null array reads as 0 for every vertex. An array that is given
// must hold `count` values, like `points`.
long api_gx_create_polyline(int count, const Zy_Pt* points, const double* start_widths,
                            const double* end_widths, const double* bulges, int closed) {
  if (!points || !count_ok(count) || !gx_api_target_drawing()) return 0;
  auto* v = new GX_Pline_Pos[size_t(count)];
  for (int i = 0; i < count; ++i) {
    v[i].pos = points[i];
    v[i].bulge = bulges ? bulges[i] : 0.0;
    v[i].start_width = start_widths ? start_widths[i] : 0.0;
    v[i].end_width = end_widths ? end_widths[i] : 0.0;
  }
  // Only the exact value 1 closes the polyline; 0, 2 or -1 leave it open.
  return file_handle(std::make_unique<GX_Polyline>(closed == 1, uint32_t(count), v));
}

bool api_gx_create_text(GX_Text*& out, const char* text, const char* style_name,
                        const double* pos, double height, double width_factor, double angle) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || !pos) return false;
  out = file(*d, gx_api_build::text(d, text, style_name, pt_of(pos), height, width_factor, angle),
             true);
  return true;
}

// `mesh` works both ways. Null on entry asks for a new mesh, which is returned through it; a mesh
// passed in is filed itself, and the four size arguments are then ignored.
long api_gx_create_Polygon_mesh(GX_Polygon_Mesh*& mesh, int m, int n, int m_density,
                                int n_density) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  if (mesh) {
    // A mesh already filed somewhere stays where it is.
    if (mesh->owner_list()) return long(mesh->handle());
    // Ownership passes from the caller to the drawing here, so the caller may go on using the
    // pointer but must not delete it.
    return long(file(*d, std::unique_ptr<GX_Polygon_Mesh>(mesh), true)->handle());
  }
  auto made = std::make_unique<GX_Polygon_Mesh>(m, n, m_density, n_density);
  // A mesh with no vertices means its sizes were refused. It is freed here and `mesh` stays null.
  if (made->count() == 0) return 0;
  mesh = file(*d, std::move(made), true);
  return long(mesh->handle());
}

long api_gx_create_face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                        const Zy_Pt& c3, const Zy_Pt& c4) {
  return file_handle(gx_api_build::face(edge_flags, c1, c2, c3, c4));
}

long api_gx_create_polyface_mesh(int vertex_count, int face_count) {
  auto m = std::make_unique<GX_Polyface_Mesh>(vertex_count, face_count);
  // The mesh keeps nothing of counts it refuses.
  if (m->count() != vertex_count || int(m->meshn()) != face_count) return 0;
  // Filed without building, since only the counts are known at this point and no coordinates have
  // been given.
  return file_handle(std::move(m), false);
}

long api_gx_create_polygon(const Zy_Pt& centre, double radius, int sides) {
  if (sides < 3 || sides > GX_Polygon::kMaxCount) return 0;
  const long h = file_handle(std::make_unique<GX_Polygon>(centre, radius, sides));
  // A nonzero handle proves that file_handle found a drawing through g_active_operation, so the
  // operation needs no null test here.
  if (h && g_active_operation->draw_render())
    g_active_operation->draw_render()->redraw_object(
        static_cast<GX_Drawable*>(gx_handles::lookup(GX_Handle(h))));
  return h;
}

long api_gx_create_hatch(Zy_Void_List& loops, const char*, double, double, int) {
  if (!gx_api_target_drawing()) return 0;
  // Passing false closes every loop copy, whatever flag the source loop carries; the pattern
  // overload keeps each loop's own flag.
  std::unique_ptr<GX_Hatch> h = gx_api_build::hatch(loops, false);
  return h ? file_handle(std::move(h)) : 0;
}

long api_gx_create_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines, const char* name,
                         double scale, double angle) {
  if (!gx_api_target_drawing()) return 0;
  std::unique_ptr<GX_Hatch> h =
      gx_api_build::pattern_hatch(loops, definition_lines, name, scale, angle);
  return h ? file_handle(std::move(h)) : 0;
}

long api_gx_create_image(const char* path, const Zy_Pt& centre) {
  GX_Drawing* d = gx_api_target_drawing();
  std::vector<std::unique_ptr<GX_Image>> frames;
  // The drawing is tested first, so no file is read when there is nowhere to put the pictures. A
  // true result guarantees at least one frame, which the use of frames[0] below relies on.
  if (!d || !gx_api_build::image_frames(path, centre, frames)) return 0;
  // The first frame is filed last, after the others.
  for (size_t i = 1; i < frames.size(); ++i) file(*d, std::move(frames[i]), true);
  return file_handle(std::move(frames[0]));
}

long api_gx_create_image(const unsigned char* data, int size, int type, const Zy_Pt& centre,
                         double height, double width) {
  if (!data || size <= 0 || size > GX_Image::kMaxPictureBytes || !gx_api_target_drawing())
    return 0;
  // A negative type is raised to 0 before the unsigned conversions; -1 would otherwise become
  // 4294967295 here and 65535 as the image format.
  auto pic = std::make_unique<CxImage>(data, DWORD(size), DWORD(std::max(type, 0)));
  if (!pic->IsValid()) return 0;
  auto img = std::make_unique<GX_Image>();
  // The entity takes over the decoded picture. Its size in the drawing comes from the caller's
  // height and width, not from the pixel counts.
  img->image(pic.release());
  img->image_format(uint16_t(std::max(type, 0)));
  img->height(height);
  img->width(width);
  img->center(centre);
  return file_handle(std::move(img));
}

namespace {

// Grouping as one undo step: undo hands the moved entities back to the list they came from,
// redo takes them into the group again. The group's own creation is a step of its own.
class Make_Group_Step final : public GX_Sub_Command {
 public:
  // `moved` should list only entities taken out of `from`, since undo puts all of these back
  // there. The loop below runs over moved_, because the parameter has already been moved from.
  Make_Group_Step(GX_Group* group, GX_Object_List* from, std::vector<GX_Object*> moved)
      : group_(group), from_(from), moved_(std::move(moved)) {
    track(group_);
    track(from_);
    for (GX_Object* o : moved_) track(o);
  }
  // Pointers cleared by forget() are skipped, so only objects still being tracked are untracked.
  ~Make_Group_Step() override {
    if (group_) untrack(group_);
    if (from_) untrack(from_);
    for (GX_Object* o : moved_) untrack(o);
  }
  void undo(GX_Drawing*, GX_Object_Vector& touched) override {
    if (!group_ || !from_) return;
    // An entity goes back only if the group really releases it, so one that has since left the
    // group is not put into a second list. Entities return at the tail, in the order in which they
    // were grouped.
    for (GX_Object* o : moved_)
      if (group_->release_member(o)) {
        from_->add_tail(o);
        touched.push_back(o);
      }
  }
  void redo(GX_Drawing*, GX_Object_Vector& touched) override {
    if (!group_ || !from_) return;
    // The mirror of undo: only entities the list still holds are taken into the group. The flag is
    // true because they have no owning list once removed, as when the group was first made.
    for (GX_Object* o : moved_)
      if (from_->remove(o)) {
        group_->add_member(o, true);
        touched.push_back(o);
      }
  }
  // Drops a tracked object from the step so that no dangling pointer remains. Once the group or
  // the list is gone, undo and redo do nothing; a lost entity is merely left out.
  void forget(const void* gone) override {
    if (gone == group_) group_ = nullptr;
    if (gone == from_) from_ = nullptr;
    std::erase(moved_, gone);
  }

 private:
  GX_Group* group_;
  GX_Object_List* from_;
  std::vector<GX_Object*> moved_;
};

}  // namespace

// Groups the drawable entities named in the list and returns the group's handle, or 0 when there
// is no target drawing, the list is empty or no entry can be used. Null entries and non-drawable
// objects are passed over.
long api_gx_create_group(const char* name, Zy_Void_List& entities) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || entities.is_empty()) return 0;
  Zy_Rect r;
  api_gx_get_entity_list_rect(entities, r);
  auto g = std::make_unique<GX_Group>();
  // The middle of the common extents: corners (0, 10) and (4, 0) give the base point (2, 5).
  g->base_pt(r.lt() + (r.rb() - r.lt()) * 0.5);
  g->name(name ? name : "");
  std::vector<GX_Object*> moved;
  for (Zy_Void_Node* n = entities.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Object*>(n->data());
    if (!e || !e->is_drawable() || e == g.get()) continue;
    // An entity listed twice joins once. The search runs through the members so far, so the cost
    // grows with the square of the group's size.
    if (std::find(g->members().begin(), g->members().end(), e) != g->members().end()) continue;
    // Entities of the entity list now live in the group; others stay where they are.
    if (e->owner_list() == &d->object_list()) {
      // Taken out before it joins the group, so that it is never in both lists. Only entities
      // removed here go into `moved`, and only those are handed back by undo.
      d->object_list().remove(e);
      moved.push_back(e);
    }
    // The owner is read after the removal above. The flag is true for an entity that no list owns
    // at this moment and false for one that stays in another list.
    g->add_member(e, e->owner_list() == nullptr);
  }
  if (g->members().empty()) return 0;
  // The group is filed before the grouping step is recorded. Undo runs backwards, so it first
  // returns the entities to the drawing and only then takes back the group.
  GX_Group* raw = file(*d, std::move(g), true);
  if (GX_Undo_Redo* log = api_get_active_undo_redo(); log && log->is_recording())
    log->rec_step(new Make_Group_Step(raw, &d->object_list(), std::move(moved)));
  if (g_active_operation->draw_render()) g_active_operation->draw_render()->redraw_object(raw);
  return long(raw->handle());
}

long api_gx_create_mtext(const char* text, const char* style_name, const Zy_Pt& at,
                         const Zy_Pt& direction, double r1, double r2, int spacing_style,
                         double spacing_factor, char attachment, char drawing_direction) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  return file_handle(gx_api_build::mtext(d, text, style_name, at, direction, r1, r2,
                                         spacing_style, spacing_factor, attachment,
                                         drawing_direction));
}

long api_gx_create_arc_text(const char* text, const char* style_name, double cx, double cy,
                            double cz, double radius, double start, double end) {
  if (!gx_api_target_drawing()) return 0;
  return file_handle(gx_api_build::arc_text(text, style_name, cx, cy, cz, radius, start, end));
}

long api_gx_create_trace_text(long path, const char* text, double spacing, double height,
                              double width_factor, double offset, long attachment,
                              bool rotate180, bool is_loop, bool backword,
                              const char* style_name, short) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  Zy_Void_List found;
  // The id is looked up in the active operation, and only the first entity found is used.
  if (!api_gx_get_entity_list_by_obj_id(found, path, *g_active_operation) || found.is_empty())
    return 0;
  auto* curve = static_cast<GX_Object*>(found.head()->data());
  // This test also covers the static_cast to GX_Drawable below, so other kinds of object must not
  // get past it.
  if (!curve || curve->object_type() != gx_id::type_geometry) return 0;
  auto t = std::make_unique<GX_Trace_Text>();
  t->drawing(d);
  t->str(text);
  t->style_name(style_name);
  t->space(spacing);
  t->height(height);
  t->width_scale(width_factor);
  t->offset(offset);
  t->att(uint32_t(attachment));
  t->rotate180(rotate180);
  t->is_loop(is_loop);
  t->backword(backword);
  // Linked by the curve's system id, which stays valid whatever happens to either of them.
  t->path_entity(static_cast<GX_Drawable*>(curve));
  return file_handle(std::move(t));
}

long api_gx_create_tolerance(const Zy_Pt& pos, double angle, const char* text, double height) {
  return file_handle(gx_api_build::tolerance(pos, angle, text, height));
}

// Adds one polyline segment to the loop as straight pieces, the bulge being the tangent of a
// quarter of the arc's angle. The end point p1 is not added, because the next segment begins with
// it; for an open path the caller has to add the last point.
void convert_arc_2_lines(const GX_Pline_Pos& p0, const GX_Pline_Pos& p1, Zy_Loop* loop) {
  if (!loop) return;
  const Zy_Vec c = p1.pos - p0.pos;
  const double len = c.len();
  // A straight segment or a chord without length has no arc: its start alone.
  if (std::fabs(p0.bulge) < 1e-10 || len <= resabs || !std::isfinite(p0.bulge)) {
    loop->add(p0.pos, 0);
    return;
  }
  // The unit vector to the right of travel. The arc's middle lies half the chord times the bulge
  // out on that side. From (0, 0) to (2, 0) with bulge 1 it is (1, -1), the lowest point of a
  // counterclockwise half circle. A negative bulge puts it on the left.
  const Zy_Vec right(c.y / len, -c.x / len, 0);
  const Zy_Pt mid = p0.pos + c * 0.5 + right * (len / 2 * p0.bulge);
  const bool ccw = p0.bulge > 0;
  Zy_Pt centre;
  double r = 0;
  Zy_Pt pts[50];
  // The points are passed in counterclockwise order, so for a negative bulge the ends change
  // places. If no circle or no points can be found, the segment falls back to its start point
  // alone.
  if (!api_gx_get_3ptcircle(ccw ? p0.pos : p1.pos, mid, ccw ? p1.pos : p0.pos, centre, r) ||
      !arc_to_ptset(centre, r, ccw ? p0.pos : p1.pos, ccw ? p1.pos : p0.pos, 50, pts)) {
    loop->add(p0.pos, 0);
    return;
  }
  // Points of a clockwise arc were produced from p1 to p0 and are turned round to follow the
  // polyline.
  if (!ccw) api_gx_reverse_pts(pts, 50);
  // Stops at 49 of the 50 points to leave out the segment's end, which would otherwise appear
  // twice in the loop.
  for (int i = 0; i < 49; ++i) loop->add(pts[i], 0);
}

// ---------------------------------------------------------------- shared builders

namespace gx_api_build {

// Both ends are inclusive. Callers use a minimum of 0 where an empty entity is allowed and 2 for
// splines.
bool count_ok(long n, long min) { return n >= min && n <= ZY_MAX_POINTS; }

std::unique_ptr<GX_Point> point(const Zy_Pt& pos, unsigned short type, double size) {
  auto p = std::make_unique<GX_Point>(pos);
  p->point_type(type);
  p->size(size);
  return p;
}

std::unique_ptr<GX_Mtext> mtext(GX_Drawing* drawing, const char* text, const char* style_name,
                                const Zy_Pt& at, const Zy_Pt& direction, double r1, double r2,
                                int spacing_style, double spacing_factor, char attachment,
                                char drawing_direction) {
  auto m = std::make_unique<GX_Mtext>(at, text);
  m->init_text_style(drawing, style_name ? style_name : "");
  m->set_width(r1);
  m->set_base_ht(r2);
  m->set_boxht(r2);
  m->set_linespacing_style(spacing_style);
  m->set_linespacing_factor(spacing_factor);
  m->set_attachpt(attachment);
  m->set_drawdir(drawing_direction);
  m->direction(direction);
  return m;
}

std::unique_ptr<GX_Arc_Text> arc_text(const char* text, const char* style_name, double cx,
                                      double cy, double cz, double radius, double start,
                                      double end) {
  return std::make_unique<GX_Arc_Text>(Zy_Pt(cx, cy, cz), start, end, radius,
                                       style_name ? style_name : "", text ? text : "");
}

std::unique_ptr<GX_Tolerance> tolerance(const Zy_Pt& pos, double angle, const char* text,
                                        double height) {
  auto t = std::make_unique<GX_Tolerance>(pos, text ? text : "");
  t->angle(angle);
  t->set_height(height);
  return t;
}

std::unique_ptr<GX_Face> face(unsigned short edge_flags, const Zy_Pt& c1, const Zy_Pt& c2,
                              const Zy_Pt& c3, const Zy_Pt& c4) {
  auto f = std::make_unique<GX_Face>(4);
  const Zy_Pt corners[4] = {c1, c2, c3, c4};
  for (int i = 0; i < 4; ++i) (*f)[i] = corners[i];
  f->face_flag(edge_flags);
  return f;
}

std::unique_ptr<GX_Solid> solid(const double* c1, const double* c2, const double* c3,
                                const double* c4, int count) {
  const double* corners[4] = {c1, c2, c3, c4};
  if (!count_ok(count)) return nullptr;
  // Only the corners that `count` covers are examined, so with a count of 3 the fourth pointer may
  // be null. Above 4, the corners after the fourth are left as the constructor made them.
  for (int i = 0; i < std::min(count, 4); ++i)
    if (!corners[i]) return nullptr;
  auto s = std::make_unique<GX_Solid>(count);
  for (int i = 0; i < std::min(count, 4); ++i) (*s)[i] = pt_of(corners[i]);
  return s;
}

std::unique_ptr<GX_Bspline> fit_spline(const Zy_Pt* fit, int n, double sx, double sy,
                                       double sz, double ex, double ey, double ez) {
  if (!fit || !count_ok(n, 2)) return nullptr;
  // The second count sizes the fit points filled below. control_spline passes 0 there, as it
  // supplies control points instead.
  auto b = std::make_unique<GX_Bspline>(n, n);
  b->starttangent(sx, sy, sz);
  b->endtangent(ex, ey, ez);
  for (int i = 0; i < n; ++i) b->fitpts()[i] = fit[i];
  return b;
}

std::unique_ptr<GX_Bspline> control_spline(short degree, const Zy_Pt* control, int n,
                                           const double* knots, int knot_count, double sx,
                                           double sy, double sz, double ex, double ey,
                                           double ez) {
  if (!control || !count_ok(n, 2)) return nullptr;
  // No knots at all is accepted, even with a null array; a positive count needs the array.
  if (knot_count < 0 || knot_count > ZY_MAX_POINTS || (knot_count > 0 && !knots)) return nullptr;
  auto b = std::make_unique<GX_Bspline>(n, 0);
  b->degree(degree);
  b->starttangent(sx, sy, sz);
  b->endtangent(ex, ey, ez);
  for (int i = 0; i < n; ++i) b->ctlpts()[i] = control[i];
  // The knot array has to exist before the loop below can write into it.
  b->create_kont_array(uint32_t(knot_count));
  for (int i = 0; i < knot_count; ++i) b->knot()[i] = knots[i];
  return b;
}

std::unique_ptr<GX_Text> text(GX_Drawing* drawing, const char* string, const char* style_name,
                              const Zy_Pt& pos, double height, double width_factor,
                              double angle) {
  auto t = std::make_unique<GX_Text>(pos, GX_String(string ? string : ""));
  t->init_text_style(drawing, style_name ? style_name : "");
  // Set after the named style has been loaded, so that the caller's values replace the style's
  // own.
  t->text_style().height(height);
  t->text_style().width_scale(width_factor);
  t->text_style().angle(angle);
  return t;
}

std::unique_ptr<GX_Hatch> hatch(Zy_Void_List& loops, bool keep_closed) {
  auto h = std::make_unique<GX_Hatch>();
  for (Zy_Void_Node* n = loops.head(); n; n = n->next()) {
    const auto* src = static_cast<const Zy_Loop*>(n->data());
    if (!src) continue;
    // The hatch gets copies and the caller keeps the source loops. Each vertex is added with bulge
    // 0, which makes the edges straight. The walk is bounded by count() as well as by null, so it
    // ends even if the nodes form a ring.
    auto* copy = new Zy_Loop();
    const Zy_Loop_Node* v = src->head();
    for (int i = 0; i < src->count() && v; ++i, v = v->next()) copy->add(v->pt, 0);
    copy->closed(keep_closed ? src->closed() : true);
    h->loop_add(copy);
  }
  if (h->loop_list().is_empty()) return nullptr;
  h->general().color(0xFF00FF);
  // Without this the layer's colour would be used instead of the one just set.
  h->general().color_by_layer(false);
  return h;
}

std::unique_ptr<GX_Hatch> pattern_hatch(Zy_Void_List& loops, Zy_Void_List& definition_lines,
                                        const char* name, double scale, double angle) {
  // Built by hatch() with the loops' closed flags kept; a null result, meaning no loop was given,
  // is passed on.
  std::unique_ptr<GX_Hatch> h = hatch(loops, true);
  if (!h) return nullptr;
  GX_Hatch_Type& def = *h->get_hatchtype();
  for (Zy_Void_Node* n = definition_lines.head(); n; n = n->next())
    if (n->data()) def.add_define_string(static_cast<const char*>(n->data()));
  def.name(name ? name : "");
  def.scale(scale);
  def.angle(angle);
  return h;
}

bool image_frames(const char* path, const Zy_Pt& centre,
                  std::vector<std::unique_ptr<GX_Image>>& frames) {
  if (!path || !*path) return false;
  const int type = std::max(FindImageType(path), 0);
  auto first = std::make_unique<GX_Image>();
  first->set_filename(path);
  first->image_format(uint16_t(type));
  // Metafiles are recognised by extension alone and give a single frame. The factor of 0.01 turns
  // a loaded width of 800 into 8 drawing units.
  if (is_file_ext(path, "emf") || is_file_ext(path, "wmf")) {
    if (!first->LoadPictureFile(path)) return false;
    first->width(first->width() * 0.01);
    first->height(first->height() * 0.01);
    first->center(centre);
    frames.push_back(std::move(first));
    return true;
  }
  if (!first->init_cximage(path, type) || !first->image()) return false;
  const CxImage& pic = *first->image();
  const double h = pic.GetHeight();
  // One pixel becomes one drawing unit, so a 640 by 480 picture measures 640 by 480.
  first->width(pic.GetWidth());
  first->height(h);
  first->center(centre);
  // Further frames become entities of their own, within the frame cap and a pixel budget,
  // so a file of 10^5 frames cannot make 10^5 entities.
  const std::vector<uint8_t> bytes = first->encoded_bytes();
  const long count = std::min<long>(pic.GetNumFrames(), CxImage::kMaxFrames);
  // The encoded bytes and the frame count have been fetched by now, because `first` is null after
  // this move.
  frames.push_back(std::move(first));
  uint64_t budget = CxImage::kMaxPixelBytes;
  for (long i = 1; i < count && !bytes.empty(); ++i) {
    auto img = std::make_unique<CxImage>();
    img->SetFrame(LONG(i));
    // Each further frame is decoded afresh from the encoded bytes. The first one that fails ends
    // the loop, and the frames already collected still count as success.
    if (!img->Decode(bytes.data(), DWORD(bytes.size()), DWORD(type))) break;
    // Widened to 64 bits before multiplying, so large sizes do not overflow. A frame of 1000 by
    // 1000 pixels uses 4,000,000 bytes of the budget; the first frame is not charged.
    const uint64_t px = uint64_t(img->GetWidth()) * img->GetHeight() * 4;
    if (px > budget) break;
    budget -= px;
    auto frame = std::make_unique<GX_Image>();
    frame->set_filename(path);
    frame->image_format(uint16_t(type));
    frame->width(img->GetWidth());
    frame->height(img->GetHeight());
    // The size is read before this line because release() leaves `img` null.
    frame->image(img.release());
    // With a first frame 480 high and a centre at y = 0, frame 1 sits at y = -480 and frame 2 at
    // -960. The step is the first frame's height, whatever the later frames measure.
    frame->center(Zy_Pt(centre.x, centre.y - double(i) * h, centre.z));
    frames.push_back(std::move(frame));
  }
  return true;
}

}  // namespace gx_api_build
