// Row slicing.

#include "kernel/api/gx_rows_api.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_line.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

struct Box {
  double x0, x1, y0, y1;
};

// The corners may come in any order; grow widens the box on all four sides.
Box box_of(const Zy_Pt& a, const Zy_Pt& b, double grow = 0.0) {
  return {std::min(a.x, b.x) - grow, std::max(a.x, b.x) + grow, std::min(a.y, b.y) - grow,
          std::max(a.y, b.y) + grow};
}

// Boxes that merely touch overlap, which also lets through the flat box of an exactly level or
// upright line.
bool overlap(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool inside(const Zy_Pt& p, const Box& b) {
  return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}

// A piece takes the user id, colour and display width of what it was cut from.
void inherit(GX_Drawable& piece, const GX_Drawable& from) {
  for (int32_t code : {int32_t(gx_prop::prop_user_id), int32_t(gx_prop::prop_colour),
                       int32_t(gx_prop::prop_display_width)})
    piece.set_int(code, from.get_int(code, 0), 0);
}

// Where the cut crosses the line, if it does.
bool cut_point(const Zy_Line& cut, const GX_Line& line, Zy_Pt& x) {
  const Zy_Pt &s = line.start(), &e = line.end();
  if (same_point(cut.start, s, resabs) || same_point(cut.start, e, resabs)) {
    x = cut.start;
    return true;
  }
  if (same_point(cut.end, s, resabs) || same_point(cut.end, e, resabs)) {
    x = cut.end;
    return true;
  }
  const Box cb = box_of(cut.start, cut.end), lb = box_of(s, e);
  if (!overlap(cb, lb)) return false;
  // The cut and the line are each tested against resabs, so a line that is very nearly level still
  // takes the short way below.
  const bool cut_vertical = std::fabs(cut.start.x - cut.end.x) <= resabs;
  const bool cut_horizontal = std::fabs(cut.start.y - cut.end.y) <= resabs;
  // With overlapping boxes an upright cut and a level line must meet, so the point is read off
  // directly: x from the cut, y from the line.
  if (cut_vertical && std::fabs(s.y - e.y) <= resabs) {
    x = Zy_Pt(cut.start.x, s.y, 0.0);
    return true;
  }
  if (cut_horizontal && std::fabs(s.x - e.x) <= resabs) {
    x = Zy_Pt(s.x, cut.start.y, 0.0);
    return true;
  }
  // The solve works on points and directions, so its result can lie beyond either segment. Both
  // boxes, widened by resmch against rounding, confine it to the two segments.
  if (!api_gx_lines_intersection(cut.start, cut.end - cut.start, s, e - s, x)) return false;
  return inside(x, box_of(cut.start, cut.end, resmch)) && inside(x, box_of(s, e, resmch));
}

// The original keeps its place in the list and becomes start to x; the copy becomes x to the old
// end and is returned for the caller to add. A line from 0 to 10 cut at 4 gives 0 to 4 and 4 to
// 10. When copying fails the line is still untouched.
GX_Line* split_line(GX_Line& line, const Zy_Pt& x) {
  GX_Object* c = nullptr;
  if (!line.copy_to(c) || !c) return nullptr;
  auto* rest = static_cast<GX_Line*>(c);
  line.set_point(gx_prop::prop_end, x, 0);
  // The display is rebuilt after the end point moves, as it was made for the longer line.
  line.build_draw();
  rest->set_point(gx_prop::prop_start, x, 0);
  inherit(*rest, line);
  rest->build_draw();
  return rest;
}

// The pieces of a vertex list cut at every crossing inside a segment (a crossing on a vertex
// splits nothing). Empty when the cut splits nothing.
std::vector<std::vector<Zy_Pt>> split_lines(const Zy_Line& cut, GX_Lines& lines) {
  // The two storage forms of a vertex list are read into one array, so that segment i runs from
  // pts[i] to pts[i + 1] in either case.
  std::vector<Zy_Pt> pts;
  if (lines.list_mode()) {
    for (const GX_Lines::Vertex& v : lines.pt_list()) pts.push_back(v.p);
  } else {
    pts.assign(lines.pt_set().points(), lines.pt_set().points() + lines.pt_set().count());
  }
  const Zy_Pt two[2] = {cut.start, cut.end};
  Zy_Pt_List crossings;
  if (pts.size() < 2 ||
      !api_gx_lines_intersection(two, 2, pts.data(), int(pts.size()), crossings))
    return {};
  // Split points per segment, in segment order (one straight cut crosses a segment once).
  std::vector<std::pair<int, Zy_Pt>> at;
  for (Zy_Pt_Node* n = crossings.head(); n; n = n->next()) {
    // The flag of a crossing is used as the index of the segment it lies on; values without a
    // following vertex are dropped.
    const int seg = n->flag;
    if (seg < 0 || seg + 1 >= int(pts.size())) continue;
    if (same_point(n->pt, pts[size_t(seg)], resabs) || same_point(n->pt, pts[size_t(seg) + 1], resabs))
      continue;
    at.emplace_back(seg, n->pt);
  }
  if (at.empty()) return {};
  // The walk below consumes the split points with one forward index and so needs them in segment
  // order.
  std::stable_sort(at.begin(), at.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<Zy_Pt>> pieces(1);
  size_t next = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    pieces.back().push_back(pts[i]);
    // The crossing ends one piece and starts the next, so neighbouring pieces share it. Vertices
    // A, B, C with a crossing X on segment 0 give A X and X B C.
    while (next < at.size() && at[next].first == int(i)) {
      pieces.back().push_back(at[next].second);
      pieces.push_back({at[next].second});
      ++next;
    }
  }
  return pieces;
}

}  // namespace

// The cut lines stay behind because each object deletes its own; sharing the pointers would delete
// them twice.
Drawing_To_Rows::Drawing_To_Rows(const Drawing_To_Rows& other)
    : drawing(other.drawing), step(other.step), extents(other.extents), vertical(other.vertical) {}

Drawing_To_Rows& Drawing_To_Rows::operator=(const Drawing_To_Rows& other) {
  // Without this test, assigning an object to itself would throw away its cut lines.
  if (this == &other) return *this;
  clear_lines();
  drawing = other.drawing;
  step = other.step;
  extents = other.extents;
  vertical = other.vertical;
  return *this;
}

Drawing_To_Rows::~Drawing_To_Rows() { clear_lines(); }

// The lines are deleted while the nodes still lead to them, and the list is emptied afterwards so
// that a second call finds nothing to delete.
void Drawing_To_Rows::clear_lines() {
  for (Zy_Void_Node* n = row_lines.head(); n; n = n->next()) delete static_cast<Zy_Line*>(n->data());
  row_lines.emptyYourself();
}

bool Drawing_To_Rows::init() {
  clear_lines();
  // The negated comparison refuses a NaN step along with zero and negative ones.
  if (!drawing || !(step > 0.0) || !std::isfinite(step)) return false;
  api_gx_get_entity_list_rect(drawing->object_list(), extents);
  const double left = extents.lt().x, right = extents.rb().x;
  const double top = extents.lt().y, bottom = extents.rb().y;
  const double span = vertical ? right - left : top - bottom;
  // Estimated before anything is allocated; the count kept in add catches what the division lets
  // through by a line or so.
  if (span / step > double(kMaxCutLines)) return false;
  int made = 0;
  auto add = [&](const Zy_Pt& a, const Zy_Pt& b) {
    if (++made > kMaxCutLines) return false;
    row_lines.add(new Zy_Line(a, b));
    return true;
  };
  // A step that no longer moves x (far below x's precision) would never end either.
  if (vertical) {
    // Extents from 0 to 100 with step 30 give cuts at 30, 60, 90 and 120; from 0 to 90 they stop
    // at 90, on the edge itself.
    if (right - left > step) {
      double x = left;
      do {
        const double before = x;
        x += step;
        if (x == before || !add(Zy_Pt(x, top, 0.0), Zy_Pt(x, bottom, 0.0))) {
          clear_lines();
          return false;
        }
      } while (x < right);
    }
  } else if (top - bottom > step) {
    // The bottom edge itself does not end this loop: from 90 down to 0 with step 30 the cuts lie
    // at 60, 30, 0 and -30.
    double y = top;
    do {
      const double before = y;
      y -= step;
      if (y == before || !add(Zy_Pt(left, y, 0.0), Zy_Pt(right, y, 0.0))) {
        clear_lines();
        return false;
      }
    } while (y >= bottom);
  }
  return true;
}

bool Drawing_To_Rows::line_intersect_drawing(Zy_Line* cut, GX_Drawing* d) {
  if (!cut || !d) return true;
  GX_Object_List& list = d->object_list();
  // Pieces are held back until the walk ends, so the same cut does not meet them again; the next
  // cut does.
  std::vector<GX_Drawable*> pieces;
  GX_Object* next = nullptr;
  for (GX_Object* o = list.get_head(); o; o = next) {
    // Taken first: a split vertex list leaves the list.
    next = o->next();
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e) continue;
    if (e->object_id() == gx_id::id_line) {
      auto* line = dynamic_cast<GX_Line*>(e);
      Zy_Pt x;
      if (!line || !cut_point(*cut, *line, x)) continue;
      if (GX_Line* rest = split_line(*line, x)) pieces.push_back(rest);
    } else if (e->object_id() == gx_id::id_lines) {
      auto* lines = dynamic_cast<GX_Lines*>(e);
      if (!lines) continue;
      const Zy_Rect& r = e->rect();
      // Only the cut's start is looked at, so the cut must run along the axis that vertical names.
      // A cut just touching the rectangle's edge is passed over.
      const bool straddles = vertical ? r.lt().x < cut->start.x && cut->start.x < r.rb().x
                                      : r.rb().y < cut->start.y && cut->start.y < r.lt().y;
      if (!straddles) continue;
      const auto parts = split_lines(*cut, *lines);
      if (parts.empty()) continue;
      for (const auto& part : parts) {
        auto* piece = new GX_Lines();
        piece->init(int(part.size()), part.data());
        piece->build_draw();
        inherit(*piece, *lines);
        pieces.push_back(piece);
      }
      // Through the drawing's removal: views and the selection let go of it.
      d->remove_object(lines, list);
    }
  }
  for (GX_Drawable* p : pieces) d->add_object(p);
  return true;
}

// Runs in two passes, first gathering entities by user id and then sorting stably by row, so the
// grouping survives only among entities with equal keys.
void Drawing_To_Rows::order_rows() {
  GX_Object_List& list = drawing->object_list();
  // Grouped by user id: each entity goes right after the first one listed with its id.
  std::vector<GX_Object*> firsts;
  std::unordered_map<uint32_t, std::vector<GX_Object*>> groups;
  for (GX_Object* o = list.get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    const uint32_t id = e ? e->user_id() : 0;
    auto& g = groups[id];
    if (g.empty()) firsts.push_back(o);
    g.push_back(o);
  }
  std::vector<GX_Object*> grouped;
  for (GX_Object* f : firsts) {
    auto* e = dynamic_cast<GX_Drawable*>(f);
    const auto& g = groups[e ? e->user_id() : 0];
    grouped.push_back(g.front());
    // Appends the rest of the group backwards, the order that results when each is inserted
    // straight after the first: A, B, C become A, C, B.
    grouped.insert(grouped.end(), g.rbegin(), g.rend() - 1);
  }
  // Then by rows; equal keys keep that order.
  const bool by_x = vertical != 0;
  auto key = [by_x](GX_Object* o) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e) return 0.0;
    // The top is negated so that an ascending sort runs downwards: tops 100 and 40 give keys -100
    // and -40.
    return by_x ? e->rect().lt().x : -e->rect().lt().y;
  };
  std::vector<std::pair<double, GX_Object*>> keyed;
  keyed.reserve(grouped.size());
  for (GX_Object* o : grouped) keyed.emplace_back(key(o), o);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // From here until they are added back, the objects are reachable only through keyed, so
  // remove_all must unlink them without deleting them.
  list.remove_all();
  for (auto& [k, o] : keyed) {
    if (auto* e = dynamic_cast<GX_Drawable*>(o)) {
      e->drawing(drawing);
      // Entities that already carry a system id keep it; one at 0 takes the next number above the
      // drawing's maximum, which is raised first.
      if (e->system_id() == 0) {
        drawing->max_system_id(drawing->max_system_id() + 1);
        e->system_id(uint32_t(drawing->max_system_id()));
      }
    }
    list.add_tail(o);
  }
}

// Later cuts work on the pieces of earlier ones: a line from 0 to 100 cut at 30 leaves 30 to 100
// for the cut at 60. When this returns false the drawing has not been touched.
bool Drawing_To_Rows::cut_2_rows() {
  if (!init() || row_lines.is_empty()) return false;
  for (Zy_Void_Node* n = row_lines.head(); n; n = n->next())
    line_intersect_drawing(static_cast<Zy_Line*>(n->data()), drawing);
  order_rows();
  return true;
}
