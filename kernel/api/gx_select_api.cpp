/*
 * Finds entities by rectangle and answers questions about entity lists: extents, grips, members by
 * code or handle, and type names. A rectangle selection builds a Selector, which orders the
 * corners, takes candidates from the area index or the entity list, drops hidden and locked ones,
 * and tests bounding rectangles before the finer test for the kind. Groups and block references
 * are searched through their members, recursively, with transforms multiplied on the way down.
 * Anchor points and reference transforms come from the installed GX_Select_Link; without one,
 * those tests report no hit.
 */
#include "kernel/api/gx_select_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_extend_obj.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/codec.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

// Borrowed, not owned: nothing here deletes the link, so whoever installs it must keep it alive
// until it is replaced.
GX_Select_Link* g_select_link = nullptr;

// Blocks that (wrongly) hold references to themselves must not recurse without end.
constexpr int kMaxNesting = 64;

struct Sel_Rect {
  double x1, y1, x2, y2;  // corner 1: min x, max y; corner 2: max x, min y
};

// With g_y_dir set the borders are excluded, otherwise they count as inside. An entity from x 0 to
// 5 in a selection from 0 to 10 fails the first form and passes the second.
bool inside(const Sel_Rect& s, const Zy_Rect& r) {
  const double x1 = r.lt().x, y1 = r.lt().y, x2 = r.rb().x, y2 = r.rb().y;
  if (g_y_dir) return s.x1 < x1 && x2 < s.x2 && y1 < s.y1 && s.y2 < y2;
  const double lo = std::min(y1, r.lb().y), hi = std::max(y1, r.lb().y);
  return s.x1 <= x1 && x2 <= s.x2 && lo >= std::min(s.y1, s.y2) && hi <= std::max(s.y1, s.y2);
}

bool point_in(const Sel_Rect& s, const Zy_Pt& p) {
  if (p.x < s.x1 || p.x > s.x2) return false;
  if (g_y_dir) return s.y2 <= p.y && p.y <= s.y1;
  return std::min(s.y1, s.y2) <= p.y && p.y <= std::max(s.y1, s.y2);
}

// The entity's corners are put in order first, while s is expected ordered with y1 as the upper
// side. Touching edges count as overlap.
bool overlaps(const Sel_Rect& s, const Zy_Rect& r) {
  const double ex0 = std::min(r.lt().x, r.rb().x), ex1 = std::max(r.lt().x, r.rb().x);
  const double ey0 = std::min(r.lt().y, r.rb().y), ey1 = std::max(r.lt().y, r.rb().y);
  return ex1 >= s.x1 && ex0 <= s.x2 && ey1 >= s.y2 && ey0 <= s.y1;
}

// A ray (one way) or construction line (both ways) through its two points meets the
// rectangle: the parameter range left after cutting the line to each slab is not empty.
bool unbounded_hit(const GX_Drawable& d, const Sel_Rect& s) {
  const Zy_Pt a = d.get_point(gx_prop::prop_start, 0);
  const Zy_Vec v = d.get_point(gx_prop::prop_end, 0) - a;
  // Two coinciding points give no direction, so the entity is treated as a single point.
  if (std::fabs(v.x) < resabs && std::fabs(v.y) < resabs) return point_in(s, a);
  // Positions on the line are a + t * v. With a = (0, 0), v = (1, 1) and a rectangle x 2 to 4, y 3
  // to 5, the slabs leave t from 3 to 4, a hit; with y 5 to 6 they leave 5 to 4, which is empty.
  double t0 = d.object_id() == gx_id::id_ray ? 0.0 : -HUGE_VAL, t1 = HUGE_VAL;
  const double lo[2] = {s.x1, std::min(s.y1, s.y2)}, hi[2] = {s.x2, std::max(s.y1, s.y2)};
  const double p[2] = {a.x, a.y}, dv[2] = {v.x, v.y};
  for (int k = 0; k < 2; ++k) {
    // A line parallel to this slab lies within it for every t or for none, and dividing by zero is
    // avoided.
    if (dv[k] == 0.0) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double ta = (lo[k] - p[k]) / dv[k], tb = (hi[k] - p[k]) / dv[k];
    // A negative direction meets the far side first, so the two parameters are put in order.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  return t0 <= t1;
}

// The common filter for top-level entities and for members of containers: null for anything not
// drawable, hidden, or locked while locked ones are not wanted.
GX_Drawable* selectable(GX_Object* o, bool locked_ok) {
  auto* d = o && o->is_drawable() ? dynamic_cast<GX_Drawable*>(o) : nullptr;
  if (!d || !d->general().visibility()) return nullptr;
  if (!locked_ok && d->general().lock()) return nullptr;
  return d;
}

// The outline is a closed run of five points, the first repeated at the end. Crossings are
// collected into a scratch list and only whether there are any matters.
bool crosses(const Zy_Pt* outline, const Zy_Pt* pts, int n) {
  if (!pts || n < 2) return false;
  Zy_Pt_List scratch;
  return api_gx_lines_intersection(outline, 5, pts, n, scratch);
}

// Curves are hit through their display polyline; geometry without one (display stand-ins,
// kinds drawn only through their node) through the polylines of its draw node.
bool crosses_outline(GX_Drawable& d, const Zy_Pt* outline) {
  if (auto* g = dynamic_cast<GX_Geom*>(&d)) {
    const Zy_Pt_Set& segs = g->segment_set();
    // A display polyline of fewer than two points does not settle the matter; the draw node is
    // tried next.
    if (segs.count() >= 2) return crosses(outline, &segs[0], segs.count());
  }
  GX_Draw_Node* node = d.draw_node();
  if (auto* set = dynamic_cast<Zy_Pt_Set*>(node))
    return set->count() >= 2 && crosses(outline, &(*set)[0], set->count());
  if (auto* sets = dynamic_cast<Zy_Pt_Sets*>(node)) {
    for (int i = 0; i < sets->set_count(); ++i)
      if (crosses(outline, sets->set_points(i), sets->count(i))) return true;
  }
  return false;
}

// A text is hit by its insertion point when the window system draws it, else by any point
// of its strokes.
bool text_hit(GX_Drawable& d, const Sel_Rect& s, const Zy_Tran* t) {
  auto* text = dynamic_cast<GX_Text*>(&d);
  if (!text) return false;
  if (text->text_style().use_gdi() == 1) {
    Zy_Pt p = text->base_pos();
    // The transform leads from a block's own coordinates to those of the selection; it is null for
    // a text standing directly in the searched space.
    if (t) p = p * *t;
    return point_in(s, p);
  }
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(d.draw_node());
  if (!node) return false;
  const Zy_Pt* pts = node->points();
  for (int i = 0; i < node->total_count(); ++i) {
    Zy_Pt p = pts[i];
    if (t) p = p * *t;
    if (point_in(s, p)) return true;
  }
  return false;
}

// For kinds judged by their anchor points: one point in the rectangle is enough, and lines running
// between the points are not considered.
bool anchor_hit(GX_Object& o, const Sel_Rect& s, const Zy_Tran* t) {
  GX_Select_Link* link = GX_Select_Link::get();
  if (!link) return false;
  std::vector<Zy_Pt> pts;
  link->anchor_points(o, pts);
  for (Zy_Pt p : pts) {
    if (t) p = p * *t;
    if (point_in(s, p)) return true;
  }
  return false;
}

// Holds the state of one selection: the rectangle in several forms, the caller's list, and the set
// that keeps duplicates out of it. Made for one rectangle and one output list.
class Selector {
 public:
  // The corners may be given in any order: (10, 2) and (4, 8) become corner 1 at (4, 8) and corner
  // 2 at (10, 2). Entities already in the output list are noted, so they are neither added again
  // nor counted.
  Selector(const Zy_Pt& p1, const Zy_Pt& p2, Zy_Void_List& out)
      : corner1_(std::min(p1.x, p2.x), std::max(p1.y, p2.y), std::min(p1.z, p2.z)),
        corner2_(std::max(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.z, p2.z)),
        sel_{corner1_.x, corner1_.y, corner2_.x, corner2_.y},
        outline_{{sel_.x1, sel_.y1, 0}, {sel_.x2, sel_.y1, 0}, {sel_.x2, sel_.y2, 0},
                 {sel_.x1, sel_.y2, 0}, {sel_.x1, sel_.y1, 0}},
        out_(out),
        locked_ok_(gx_context::settings().get_bool_val(gx_setting::flag_select_locked) != 0) {
    // Membership through a set: a large selection stays linear.
    for (Zy_Void_Node* n = out.head(); n; n = n->next()) present_.insert(n->data());
  }

  int run(GX_Object_List& space, bool window) {
    auto consider = [&](GX_Object* o) {
      GX_Drawable* d = selectable(o, locked_ok_);
      if (!d) return;
      // Nothing infinite lies inside a window.
      if (gx_id::unbounded(d->object_id())) {
        if (!window && unbounded_hit(*d, sel_)) add(d);
        return;
      }
      if (window ? inside(sel_, std::as_const(*d).rect()) : crossing(*d)) add(d);
    };
    // Both kinds of hit need the rectangle to meet the window: the area index finds those.
    if (GX_Area_Index* index = GX_Area_Index::of(space)) {
      std::vector<GX_Drawable*> found;
      index->query(sel_.x1, sel_.y1, sel_.x2, sel_.y2, found);
      // The index only narrows the candidates; each still goes through the same filter and exact
      // test as in the plain walk.
      for (GX_Drawable* d : found) consider(d);
    } else {
      for (GX_Object* o = space.get_head(); o; o = o->next()) consider(o);
    }
    return added_;
  }

 private:
  void add(GX_Object* o) {
    if (present_.insert(o).second) {
      out_.add(o);
      ++added_;
    }
  }

  // Goes from cheap to costly: a rectangle fully inside is a hit, one apart is a miss, and only
  // the partly covered remainder is examined by kind.
  bool crossing(GX_Drawable& d) {
    if (inside(sel_, d.rect())) return true;
    if (!overlaps(sel_, d.rect())) return false;
    switch (d.object_id()) {
      case gx_id::id_text: return text_hit(d, sel_, nullptr);
      case gx_id::id_dimension:
      case gx_id::id_trace_text: return anchor_hit(d, sel_, nullptr);
      // No finer test exists for these two, so overlapping rectangles are enough.
      case gx_id::id_image:
      case gx_id::id_mtext: return true;
      case gx_id::id_group:
      case gx_id::id_insert: return members_hit(d, Zy_Tran(), 0);
      default: break;
    }
    // A large circle drawn around a small selection overlaps it by rectangle but has no line
    // crossing the outline, so it is not picked.
    if (d.object_type() == gx_id::type_geometry) return crosses_outline(d, outline_);
    Zy_Rect r(corner1_, corner2_);
    return d.rect_select(r, 1);
  }

  // True as soon as one member is hit, since the container is selected as a whole. The transform t
  // leads from the container's coordinates to the selection's, and depth counts the levels already
  // entered. A rectangle shrunk to a point hits no member.
  bool members_hit(GX_Object& container, const Zy_Tran& t, int depth) {
    if (depth >= kMaxNesting || same_point(corner1_, corner2_, resabs)) return false;
    std::vector<GX_Object*> members;
    Zy_Tran tran = t;
    GX_Entity_Link* link = GX_Entity_Link::get();
    if (!link) return false;
    if (container.object_id() == gx_id::id_group) {
      link->group_members(container, members);
    } else if (container.object_id() == gx_id::id_insert) {
      GX_Object* block = link->bound_block(container);
      GX_Select_Link* sl = GX_Select_Link::get();
      GX_Object_List* ents = block ? link->block_entities(*block) : nullptr;
      Zy_Tran own;
      if (!ents || !sl || !sl->reference_transform(container, own)) return false;
      // The reference's own transform acts first, then that of what encloses it: a move by (10, 0)
      // inside one by (0, 5) takes (1, 1) to (11, 1) and then (11, 6). Group members have no
      // transform of their own, so tran stays t.
      tran = own * t;
      for (GX_Object* o = ents->get_head(); o; o = o->next()) members.push_back(o);
    } else {
      return false;
    }
    bool inverse_ok = false;
    Zy_Pt local[5];
    bool local_done = false;
    for (GX_Object* m : members) {
      GX_Drawable* d = selectable(m, locked_ok_);
      if (!d) continue;
      Zy_Rect r = d->rect();
      // The member's rectangle is brought into selection coordinates, so the quick tests match
      // those made for top-level entities.
      r.translate(tran);
      if (inside(sel_, r)) return true;
      if (!overlaps(sel_, r)) continue;
      // The inverse is worked out at most once per container, and only when a member survives the
      // quick tests. Carrying five outline points back costs less than transforming the polylines
      // of each member.
      if (!local_done) {
        const Zy_Tran inv = tran.inverse(&inverse_ok);
        for (int i = 0; i < 5; ++i) local[i] = outline_[i] * inv;
        local_done = true;
      }
      switch (d->object_id()) {
        case gx_id::id_text:
          if (text_hit(*d, sel_, &tran)) return true;
          continue;
        case gx_id::id_dimension:
        case gx_id::id_trace_text:
          if (anchor_hit(*d, sel_, &tran)) return true;
          continue;
        case gx_id::id_image: return true;
        case gx_id::id_group:
        case gx_id::id_insert:
          // Passes the combined transform down, so deeper members still compare against the one
          // untouched selection rectangle.
          if (members_hit(*d, tran, depth + 1)) return true;
          continue;
        default: break;
      }
      // A transform that cannot be inverted leaves local unusable, so the crossing test is skipped
      // then.
      if (inverse_ok && d->object_type() == gx_id::type_geometry && crosses_outline(*d, local))
        return true;
    }
    return false;
  }

  // Members are initialised in the order declared here: sel_ reads the corners and outline_ reads
  // sel_, so moving one ahead of its source would read values not yet set.
  Zy_Pt corner1_, corner2_;
  Sel_Rect sel_;
  Zy_Pt outline_[5];
  Zy_Void_List& out_;
  bool locked_ok_;
  std::unordered_set<const void*> present_;
  int added_ = 0;
};

// Display names, written here in UTF-8 and handed out in CP936.
struct Kind_Name {
  gx_id::GX_ID id;
  const char* utf8;
};
// Searched from the front by object id; a kind without an entry gets the name for unknown.
constexpr Kind_Name kKindNames[] = {
    {gx_id::id_arc, "圆弧"},        {gx_id::id_arc_text, "弧形文字"},
    {gx_id::id_bspline, "样条曲线"}, {gx_id::id_circle, "圆"},
    {gx_id::id_dimension, "尺寸"},  {gx_id::id_ellipse, "椭圆"},
    {gx_id::id_ellipse_arc, "椭圆弧"}, {gx_id::id_hatch, "剖面线"},
    {gx_id::id_insert, "块插入"},   {gx_id::id_image, "图片"},
    {gx_id::id_line, "直线"},       {gx_id::id_lines, "折线"},
    {gx_id::id_polygon, "正多边形"}, {gx_id::id_polyface_mesh, "网格面"},
    {gx_id::id_polyline, "多义线"}, {gx_id::id_solid, "封闭区域"},
    {gx_id::id_text, "文字"},       {gx_id::id_trace_text, "轨迹文字"},
    {gx_id::id_mtext, "多行文字"},  {gx_id::id_point, "点"},
    {gx_id::id_polygon_mesh, "网格"}, {gx_id::id_face, "面"},
    {gx_id::id_group, "组"},        {gx_id::id_ole, "OLE对象"},
    {gx_id::id_leader, "引线"},     {gx_id::id_solid_3d, "三维实体"},
};

std::string kind_name(GX_Object* o) {
  static const std::string unknown = zy::utf8_to_cp936("未知");
  if (!o) return unknown;
  // Extended objects answer with a name of their own, so they are asked before the table is
  // searched.
  if (o->object_id() == gx_id::id_extend_obj) {
    if (auto* x = dynamic_cast<GX_Extend_Obj*>(o)) return x->obj_name().ascii();
  }
  for (const Kind_Name& k : kKindNames)
    if (k.id == o->object_id()) return zy::utf8_to_cp936(k.utf8);
  return unknown;
}

}  // namespace

GX_Select_Link::~GX_Select_Link() = default;
GX_Select_Link* GX_Select_Link::get() { return g_select_link; }
// Returns the previous link so that the caller can put it back; null uninstalls.
GX_Select_Link* GX_Select_Link::install(GX_Select_Link* link) {
  GX_Select_Link* old = g_select_link;
  g_select_link = link;
  return old;
}

// Searches the drawing's active object list alone. Hits are appended to what out already holds,
// and the result counts just the new ones.
int gx_api_rect_select(GX_Drawing& drawing, const Zy_Pt& p1, const Zy_Pt& p2, bool window,
                       Zy_Void_List& out) {
  Selector s(p1, p2, out);
  return s.run(drawing.get_active_object_list(), window);
}

// The visible, unfrozen entities are gathered in a temporary list and measured there, so the
// caller's list stays as it is.
bool api_gx_get_entity_list_rect_only_visibility(Zy_Void_List& list, Zy_Rect& rect) {
  Zy_Void_List shown;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    auto* d = o && o->is_drawable() ? dynamic_cast<GX_Drawable*>(o) : nullptr;
    if (d && d->general().visibility() && !d->general().freeze()) shown.add(d);
  }
  return api_gx_get_entity_list_rect(shown, rect);
}

int api_gx_get_entity_list_rect_relation(Zy_Void_List& list, const Zy_Pt& point,
                                         double tolerance) {
  Zy_Rect r;
  if (!api_gx_get_entity_list_rect(list, r)) return gx_grip::grip_none;
  const double x1 = r.lt().x, y1 = r.lt().y, x2 = r.rb().x, y2 = r.rb().y;
  const double z = r.lt().z;
  const struct {
    int code;
    Zy_Pt p;
  } grips[] = {
      {gx_grip::grip_corner1, {x1, y1, z}},
      {gx_grip::grip_corner2, {x2, y2, z}},
      {gx_grip::grip_x1_y2, {x1, y2, z}},
      {gx_grip::grip_x2_y1, {x2, y1, z}},
      {gx_grip::grip_centre, {(x1 + x2) / 2, (y1 + y2) / 2, z}},
      {gx_grip::grip_mid_x1, {x1, (y1 + y2) / 2, z}},
      {gx_grip::grip_mid_x2, {x2, (y1 + y2) / 2, z}},
      {gx_grip::grip_mid_y1, {(x1 + x2) / 2, y1, z}},
      {gx_grip::grip_mid_y2, {(x1 + x2) / 2, y2, z}},
  };
  // The first grip in table order wins, not the nearest. On a rectangle 0 to 10 by 0 to 4 with
  // tolerance 3, the point (0, 1) is 1 away from both the corner (0, 0) and the side's middle (0,
  // 2), and the corner is returned. The comparison is strict, so a tolerance of 0 finds nothing,
  // and z is ignored.
  for (const auto& g : grips)
    if (std::hypot(point.x - g.p.x, point.y - g.p.y) < tolerance) return g.code;
  return gx_grip::grip_none;
}

bool api_gx_get_entity_list_by_obj_id(Zy_Void_List& list, long object_id,
                                      GX_Operation& operation) {
  // Emptied before the arguments are checked, so a false result leaves no old entries behind.
  list.clear();
  GX_Drawing* d = operation.drawing();
  if (!d || object_id == 0) return false;
  switch (object_id) {
    case gx_list_code::all_entities:
      for (GX_Object* o = d->object_list().get_head(); o; o = o->next()) {
        // Disabled entities are left out, while objects that are not drawable are kept.
        auto* e = o->is_drawable() ? dynamic_cast<GX_Drawable*>(o) : nullptr;
        if (!e || !e->general().is_disable()) list.add(o);
      }
      break;
    case gx_list_code::selection: list = d->selection(); break;
    case gx_list_code::layers:
      for (GX_Object* o = d->layer_list().get_head(); o; o = o->next()) list.add(o);
      break;
    default:
      if (object_id < 0 || object_id > long(UINT32_MAX)) return false;
      // A number that is no list code is taken as a handle; when the lookup finds nothing the list
      // stays empty and the result is false.
      if (GX_Object* o = gx_handles::lookup(GX_Handle(object_id))) list.add(o);
      break;
  }
  return !list.is_empty();
}

// Truncates between characters, never within one, and still ends the text with a NUL; false then
// tells that the name was cut short. A name of two double-byte characters needs capacity 5: with
// 4, the second would end at 4 + 1 > 4, so just the first is written.
bool api_gx_get_object_type_name(GX_Object* object, char* buffer, int capacity) {
  if (!buffer || capacity < 1) return false;
  // The CP936 name serves as the key for the language lookup, so the length tests apply to the
  // translated text.
  const std::string name = g_language.get_text(kind_name(object).c_str());
  size_t n = 0;
  while (n < name.size()) {
    const size_t next = zy::mbcs_next_offset(name, n);
    if (next + 1 > size_t(capacity)) break;
    n = next;
  }
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return n == name.size();
}

// Translates the host's type numbers one way; numbers in the gaps, such as 3 to 5 or 11, give
// id_none.
long api_gx_get_objid_by_zytype(long host_type) {
  switch (host_type) {
    case 0: return gx_id::id_point;
    case 1: return gx_id::id_line;
    case 2: return gx_id::id_lines;
    case 6: return gx_id::id_circle;
    case 7: return gx_id::id_arc;
    case 8: return gx_id::id_ellipse;
    case 9: return gx_id::id_ellipse_arc;
    case 10: return gx_id::id_bspline;
    case 12: return gx_id::id_polyline;
    case 13: return gx_id::id_text;
    case 14: return gx_id::id_mtext;
    case 22: return gx_id::id_insert;
    case 23: return gx_id::id_image;
    case 24: return gx_id::id_solid;
    case 25: return gx_id::id_hatch;
    case 29: return gx_id::id_arc_text;
    case 30: return gx_id::id_polygon;
    case 31: return gx_id::id_tolerance;
    case 32: return gx_id::id_polyface_mesh;
    case 33: return gx_id::id_trace_text;
    default: return gx_id::id_none;
  }
}

bool api_gx_delete_entity(long handle, GX_Operation& operation) {
  if (handle <= 0 || handle > long(UINT32_MAX)) return false;
  GX_Object* o = gx_handles::lookup(GX_Handle(handle));
  // The removal goes through the operation, and its result is passed on; an unknown handle gives
  // false without calling it.
  return o && operation.delete_object(o, false);
}

short api_gx_move_object_to_trace(Zy_Void_List&, Zy_Void_List&, double, double) { return 1; }
