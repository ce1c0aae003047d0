/*
 * Groups a drawing's vertex lists into connected sets and links single vertices to each other. A
 * rebuild drops the drawing's old relations, walks breadth first from each list not yet reached
 * and colours each group once it is complete. One process-wide table owns the relations, while
 * tp_list() holds bare pointers to them, so that list is emptied before the relations are freed.
 * api_link_pt_to_other() changes connections but does not call the rebuild.
 */
#include "kernel/entities/gx_tp_relation.h"

#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_lines.h"

namespace {

// The relations of each drawing, dropped with the drawing; a removed vertex list leaves its
// relation so no relation names a freed entity.
class Relations final : public GX_Drawing_Observer {
 public:
  // The observer is added once, when the drawing's entry is made. The reference stays good while
  // other drawings get entries, since unordered_map does not move its elements;
  // drawing_destroyed() ends it.
  std::vector<std::unique_ptr<GX_Tp_Relation>>& of(GX_Drawing* d) {
    auto it = map_.find(d);
    if (it == map_.end()) {
      d->add_observer(this);
      it = map_.emplace(d, std::vector<std::unique_ptr<GX_Tp_Relation>>()).first;
    }
    return it->second;
  }
  // The entry itself stays, so the next of() does not register the observer again.
  void clear(GX_Drawing* d) {
    auto it = map_.find(d);
    if (it == map_.end()) return;
    d->tp_list().clear();
    it->second.clear();
  }
  GX_Tp_Relation* find(GX_Lines* l) {
    if (!l->drawing()) return nullptr;
    auto it = map_.find(l->drawing());
    if (it == map_.end()) return nullptr;
    for (auto& r : it->second)
      if (r->lines().contains(l)) return r.get();
    return nullptr;
  }
  void object_removed(GX_Drawing& d, GX_Object* o) override {
    auto it = map_.find(&d);
    if (it == map_.end()) return;
    for (auto& r : it->second) {
      r->lines().remove_value(o);
      r->members().remove_value(o);
    }
  }
  void drawing_destroyed(GX_Drawing& d) override { map_.erase(&d); }

 private:
  std::unordered_map<GX_Drawing*, std::vector<std::unique_ptr<GX_Tp_Relation>>> map_;
};

Relations& relations() {
  static Relations r;
  return r;
}

uint32_t rgb(double r, double g, double b) {
  auto c = [](double v) { return uint32_t(std::nearbyint(v * 255.0)); };
  return c(r) | (c(g) << 8) | (c(b) << 16);
}

// h is in degrees, from 0 to below 360. x is the channel that rises or falls within a 60-degree
// sector, and m lifts all three equally. For h = 30 and s = v = 1: c = 1, x = 0.5, m = 0, so rgb()
// gets (1, 0.5, 0) and, with red in the lowest byte, returns 0x0080FF.
uint32_t hsv(double h, double s, double v) {
  const double c = v * s, x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0)), m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  return rgb(r + m, g + m, b + m);
}

}  // namespace

uint32_t gx_tp_color(int i) {
  static const uint32_t low[10] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                   0xFF0000, 0xFF00FF, 0x000000, 0x989898, 0xC0C0C0};
  static const uint32_t high[6] = {0x545454, 0x767676, 0x989898, 0xBBBBBB, 0xDDDDDD, 0xBBBBBB};
  if (i < 0 || i > 255) return 0;
  if (i < 10) return low[i];
  if (i >= 250) return high[i - 250];
  static const double values[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  // Ten entries share a hue, and hues are 15 degrees apart; odd entries have half the saturation,
  // and the brightness drops every two. Index 37 gives k = 2 and j = 7: hue 30, saturation 0.5,
  // value 0.3.
  const int k = (i - 10) / 10, j = (i - 10) % 10;
  return hsv(k * 15.0, j % 2 ? 0.5 : 1.0, values[j / 2]);
}

GX_Tp_Relation* GX_Tp_Relation::of(GX_Lines* lines) {
  return lines ? relations().find(lines) : nullptr;
}

void GX_Tp_Relation::change_color(GX_Drawable* e) const {
  if (!e || id_ < 0 || id_ > 254) return;
  e->set_int(gx_prop::prop_colour, int32_t(gx_tp_color(id_)), 0);
  e->general().color_by_block(true);
  e->general().color_by_layer(false);
}

// lines_ must be filled first, and with GX_Lines only because of the cast. A negative colour just
// collects the references again; one shared by several vertices is listed once.
void GX_Tp_Relation::build(int32_t colour) {
  members_.clear();
  for (Zy_Void_Node* n = lines_.head(); n; n = n->next()) {
    auto* l = static_cast<GX_Lines*>(n->data());
    if (colour >= 0) {
      l->set_int(gx_prop::prop_colour, colour, 0);
      l->general().color_by_block(true);
      l->general().color_by_layer(false);
    }
    for (const GX_Lines::Vertex& v : l->pt_list())
      if (v.insert) members_.addIfAbsent(v.insert);
  }
}

bool api_gx_rebuild_tp_relation(GX_Drawing* d, GX_Layer*) {
  if (!d) return false;
  relations().clear(d);
  auto& owned = relations().of(d);
  std::vector<GX_Lines*> pending;
  for (GX_Object* o = d->object_list().get_head(); o; o = o->next())
    if (auto* l = dynamic_cast<GX_Lines*>(o); l && l->count() > 0) pending.push_back(l);
  static const int32_t cycle[7] = {0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FF00,
                                   0x0000FF, 0x00FFFF, 0xBBBBBB};
  // The walk marks in its own set and runs from a queue, so long chains cost no stack and
  // the entities' user ids stay the host's.
  std::vector<GX_Lines*> visited;
  // Decides what is queued: a list reached from several neighbours enters the queue once, and a
  // later start that already belongs to a group is skipped.
  std::unordered_set<GX_Lines*> taken;
  size_t next_colour = 0;
  for (GX_Lines* start : pending) {
    if (taken.count(start)) continue;
    auto rel = std::make_unique<GX_Tp_Relation>(int32_t(owned.size()) + 1, d);
    std::deque<GX_Lines*> queue{start};
    visited.push_back(start);
    taken.insert(start);
    while (!queue.empty()) {
      GX_Lines* l = queue.front();
      queue.pop_front();
      rel->lines().add(l);
      Zy_Void_List found;
      l->get_relation_lines(d, found, visited);
      for (Zy_Void_Node* n = found.head(); n; n = n->next()) {
        auto* other = static_cast<GX_Lines*>(n->data());
        if (taken.insert(other).second) queue.push_back(other);
      }
    }
    // Runs after the queue is empty because build() reads the finished lines(). The colours repeat
    // from the eighth group.
    rel->build(cycle[next_colour++ % 7]);
    // The bare pointer is taken before the move, which leaves rel null.
    d->tp_list().add(rel.get());
    owned.push_back(std::move(rel));
  }
  return false;
}

// Once the checks pass, three links are possible. If the other list has no reference at pt, this
// vertex's own reference r is added to it; if both sides have one, r gives way to the target; if
// only the other side has one, it is added at this vertex. Two vertices without a reference cannot
// be joined.
int api_link_pt_to_other(GX_Lines* lines, int index, const Zy_Pt& pt, GX_Drawable* other,
                         GX_Mouse_Tool* tool) {
  if (!lines || !other) return 0;
  if (index < 0 || index >= lines->count() || !lines->list_mode()) return 0;
  const int id = int(other->object_id());
  if (id != gx_id::id_lines && id != gx_id::id_insert) return 0;
  GX_Operation* op = tool ? tool->operation() : nullptr;
  GX_Drawing* drawing = op ? op->drawing() : lines->drawing();
  GX_Insert* r = lines->get_insert(index);
  GX_Insert* target = nullptr;
  if (id == gx_id::id_lines) {
    auto* o = static_cast<GX_Lines*>(other);
    if (o == lines || o->count() == 0 || lines->count() == 0) return 0;
    const int v = o->find_point(pt);
    GX_Insert* r2 = v >= 0 ? o->get_insert(v) : nullptr;
    if (!r2) {
      if (!r) return 0;
      double tol = 0.0;
      if (op) {
        // The aperture setting times the view's scaling gives a distance in the drawing: 10 at 0.5
        // makes 5. Without an operation the tolerance stays 0.
        const double upp = op->screen_to_drawing().scaling();
        tol = double(op->settings().get_long_val(gx_setting::long_snap_aperture)) *
              (std::isfinite(upp) ? upp : 0.0);
      }
      return o->add_insert(pt, r, tol, drawing) == 1 ? 1 : 0;
    }
    target = r2;
  } else {
    target = static_cast<GX_Insert*>(other);
    const auto& attached = target->attached_lines();
    if (std::find(attached.begin(), attached.end(), lines) != attached.end()) return 0;
  }
  if (r) {
    // Both sides already share the reference; going on would delete the one in use.
    if (r == target) return 0;
    // The target takes over before r is removed, through the operation if there is one, else
    // straight from the drawing.
    r->replace_insert(target, drawing);
    if (op) {
      op->delete_object(r, false);
    } else if (drawing && r->owner_list()) {
      drawing->remove_object(r, *r->owner_list());
    }
    if (tool) tool->snap_restart();
    return 1;
  }
  return lines->add_insert(lines->get_point(index, 0), target, 0.0, drawing) == 1 ? 1 : 0;
}
