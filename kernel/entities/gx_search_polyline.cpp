#include "kernel/entities/gx_search_polyline.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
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
    const Zy_Pt start = e->get_point(gx_prop::prop_start, 0),
                end = e->get_point(gx_prop::prop_end, 0);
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
  // Polylines take part but bring no points of their own, so deal_object never merges one;
  // vertex lists bring their vertices.
  Zy_Void_List candidates;
  for (Zy_Void_Node* n = objects_.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    if (!o) continue;
    const auto id = o->object_id();
    if (id == gx_id::id_arc || id == gx_id::id_line || id == gx_id::id_lines ||
        id == gx_id::id_polyline)
      candidates.add_tail(o);
  }
  if (candidates.count() < 2) return;
  search_polyline(new_chain(), candidates);
  for (auto& chain : chains_)
    if (GX_Polyline* p = chain->create_polyline(drawing)) polylines_.add_tail(p);
}

namespace {

// The candidates' end points in a grid of cells larger than the tolerance, so the entities
// touching a chain's end are found without scanning every candidate.
class End_Index {
 public:
  explicit End_Index(const std::vector<GX_Drawable*>& c) : alive_(c.size(), true) {
    for (size_t i = 0; i < c.size(); ++i)
      for (int code : {gx_prop::prop_start, gx_prop::prop_end}) {
        const Zy_Pt p = c[i]->get_point(code, 0);
        ends_.push_back(p);
        cells_[key(p, 0, 0, 0)].push_back(i);
      }
  }
  void take(size_t i) { alive_[i] = false; }
  bool alive(size_t i) const { return alive_[i]; }
  size_t size() const { return alive_.size(); }
  // The live candidates with an end at p, in list order.
  void touching(const Zy_Pt& p, std::vector<size_t>& out) const {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(key(p, dx, dy, dz));
          if (it == cells_.end()) continue;
          for (size_t i : it->second)
            if (alive_[i] && (same_point(ends_[2 * i], p) || same_point(ends_[2 * i + 1], p)))
              out.push_back(i);
        }
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<int64_t>()(k.x * 73856093 ^ k.y * 19349663 ^ k.z * 83492791);
    }
  };
  static int64_t cell(double v) {
    const double c = std::floor(v / kCell);
    return c > 4e18 ? int64_t(4e18) : c < -4e18 ? int64_t(-4e18) : int64_t(c);
  }
  static Key key(const Zy_Pt& p, int dx, int dy, int dz) {
    return Key{cell(p.x) + dx, cell(p.y) + dy, cell(p.z) + dz};
  }
  static constexpr double kCell = 1e-3;  // well above the point tolerance
  std::vector<Zy_Pt> ends_;
  std::vector<bool> alive_;
  std::unordered_map<Key, std::vector<size_t>, Hash> cells_;
};

}  // namespace

bool SearchPolyline::search_polyline(PolyLineNode* chain, Zy_Void_List& candidates) {
  std::vector<GX_Drawable*> c;
  for (Zy_Void_Node* n = candidates.head(); n; n = n->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(static_cast<GX_Object*>(n->data()))) c.push_back(e);
  candidates.emptyYourself();
  End_Index index(c);
  size_t first_alive = 0;
  std::vector<size_t> near;
  // Greedy in list order: the first candidate that fits the current chain joins it; when none
  // fits, the first one left starts a new chain.
  while (chain) {
    while (first_alive < index.size() && !index.alive(first_alive)) ++first_alive;
    if (first_alive == index.size()) break;
    near.clear();
    if (chain->is_empty()) {
      near.push_back(first_alive);
    } else {
      index.touching(chain->head()->pt, near);
      index.touching(chain->tail()->pt, near);
      std::sort(near.begin(), near.end());
    }
    bool taken = false;
    for (size_t i : near)
      if (index.alive(i) && chain->deal_object(c[i])) {
        index.take(i);
        taken = true;
        break;
      }
    if (taken) continue;
    if (chain->is_empty()) {
      index.take(first_alive);  // an entity without points of its own
      continue;
    }
    chain = new_chain();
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
