#include "kernel/entities/gx_search_polyline.h"

#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/entities/gx_polyline.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"

namespace {
constexpr double kPi = 3.141592653589793;
}  // namespace

bool PolyLineNode::deal_object(GX_Object* object) {
  auto* e = dynamic_cast<GX_Drawable*>(object);
  if (!e || members_.count(object)) return false;
  bool at_head = true;
  if (!objects_.is_empty()) {
    // The ends decide before any points are gathered: most candidates do not touch.
    const Zy_Pt start = e->get_point(-1, 0), end = e->get_point(-2, 0);
    const Zy_Pt head_pt = head()->pt, tail_pt = tail()->pt;
    if (same_point(head_pt, start))
      at_head = false;
    else if (!same_point(head_pt, end) && !same_point(tail_pt, end) && !same_point(tail_pt, start))
      return false;
  }
  Zy_Pt_List own;
  e->get_pt_list(own, 0);
  if (own.is_empty()) return false;
  if (objects_.is_empty()) {
    static_cast<Zy_Pt_List&>(*this) = own;
    at_head = false;
  } else if (!merge_list(*this, own)) {
    return false;
  }
  if (at_head)
    objects_.add_head(object);
  else
    objects_.add_tail(object);
  members_.insert(object);
  return true;
}

GX_Polyline* PolyLineNode::create_polyline(GX_Drawing* drawing) {
  filter_same_points(*this);
  if (objects_.count() < 2) return nullptr;
  // The vertices (flag 0) with the bulge of the arc each starts, kept beside the points.
  std::vector<Zy_Pt> vertices;
  std::vector<double> bulges;
  for (Zy_Pt_Node* n = head(); n; n = n->next()) {
    if (n->flag == 1) continue;
    double bulge = 0.0;
    Zy_Pt_Node* m = n->next();
    if (m && m->flag == 1 && m->next()) {
      const Zy_Pt &a = n->pt, &mid = m->pt, &b = m->next()->pt;
      const double half_chord = (a - b).len() * 0.5;
      // A chord without length gives no arc.
      if (half_chord > resabs) {
        const Zy_Pt q = a + (b - a) / 2.0;
        const double s = (q - mid).len() / half_chord;
        const double turn = angle_between(a - mid, mid - b, Zy_Vec(0.0, 0.0, 1.0));
        bulge = turn > kPi ? -s : s;
      }
    }
    vertices.emplace_back(n->pt.x, n->pt.y, 0.0);
    bulges.push_back(bulge);
  }
  GX_Polyline* p = api_gx_create_polyline(int(vertices.size()));
  if (!p) return nullptr;
  for (size_t i = 0; i < vertices.size(); ++i) {
    p->pline_pos()[i].pos = vertices[i];
    p->pline_pos()[i].bulge = bulges[i];
  }
  p->build_draw();
  if (drawing) drawing->add_object(p);
  return p;
}

SearchPolyline::~SearchPolyline() = default;

PolyLineNode* SearchPolyline::new_chain() {
  chains_.push_back(std::make_unique<PolyLineNode>());
  return chains_.back().get();
}

void SearchPolyline::search_polyline(GX_Drawing* drawing) {
  // Polylines and vertex lists give no points of their own to a chain, so joining them would
  // report them as merged while their geometry is missing: only lines and arcs take part.
  Zy_Void_List candidates;
  for (Zy_Void_Node* n = objects_.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    if (o && (o->object_id() == gx_id::id_arc || o->object_id() == gx_id::id_line))
      candidates.add_tail(o);
  }
  if (candidates.count() < 2) return;
  search_polyline(new_chain(), candidates);
  for (auto& chain : chains_)
    if (GX_Polyline* p = chain->create_polyline(drawing)) polylines_.add_tail(p);
}

bool SearchPolyline::search_polyline(PolyLineNode* chain, Zy_Void_List& candidates) {
  while (chain && !candidates.is_empty()) {
    bool taken = false;
    for (Zy_Void_Node* n = candidates.head(); n; n = n->next())
      if (chain->deal_object(static_cast<GX_Object*>(n->data()))) {
        candidates.remove_node(n);
        taken = true;
        break;
      }
    if (!taken) {
      // An entity that fits no chain starts one of its own.
      chain = new_chain();
      chain->deal_object(static_cast<GX_Object*>(candidates.head()->data()));
      candidates.remove_node(candidates.head());
    }
  }
  return false;
}

void SearchPolyline::searched_list(Zy_Void_List& out) const {
  for (const auto& chain : chains_) {
    Zy_Void_List& objects = chain->poly_obj_list();
    if (objects.count() < 2) continue;
    for (Zy_Void_Node* n = objects.head(); n; n = n->next()) out.add_tail(n->data());
  }
}
