/*
 * Finds the drawables of an object list whose boxes meet a window, and returns them in list order.
 * The index watches its list: linking, unlinking and moving only note the change, and the work
 * waits for the next query. That query re-reads changed boxes, rebuilds the packed tree when too
 * much has piled up outside it, and merges tree hits with the loose items. Objects carry their
 * slot number plus one, and each item has an order number that follows the list. A query alters
 * the index and its shared hit buffers, so queries on one index must not overlap.
 */
#include "kernel/core/db/gx_area_index.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"

namespace {

// The spacing of order numbers leaves room for newcomers: 20 insertions, each halving the same
// gap, bring it down to 1, and the next one forces a renumber.
constexpr int64_t kGap = int64_t(1) << 20;
constexpr size_t kFan = 16;

std::atomic<bool> g_enabled{true};

float down(double v) {
  float f = float(v);
  // Conversion to float rounds to the nearest value and could shrink a box. Stepping outward means
  // a query may return slightly too much but does not lose an object: 0.1 becomes a float just
  // above 0.1, so down takes the one below.
  if (double(f) > v) f = std::nextafter(f, -INFINITY);
  return f;
}
float up(double v) {
  float f = float(v);
  if (double(f) < v) f = std::nextafter(f, INFINITY);
  return f;
}
// A sort key that stays a number for infinite boxes.
double mid(float a, float b) {
  // Without the clamp, minus and plus infinity would add up to NaN, which breaks the ordering
  // std::sort relies on.
  return (std::clamp(double(a), -double(FLT_MAX), double(FLT_MAX)) +
          std::clamp(double(b), -double(FLT_MAX), double(FLT_MAX))) /
         2;
}
template <class B>
bool meets(const B& b, float x0, float y0, float x1, float y1) {
  // Boxes that merely touch count as meeting.
  return !(b.x1 < x0 || b.x0 > x1 || b.y1 < y0 || b.y0 > y1);
}

}  // namespace

GX_Area_Index* GX_Area_Index::of(GX_Object_List& list) {
  if (!enabled()) return nullptr;
  // A list has one watcher. If it is of another type the cast gives null, so callers must cope
  // with null here as well as when indexing is off.
  if (GX_List_Watch* w = list.watch()) return dynamic_cast<GX_Area_Index*>(w);
  auto* index = new GX_Area_Index(list);
  list.watch(index);
  return index;
}

void GX_Area_Index::set_enabled(bool on) { g_enabled = on; }
bool GX_Area_Index::enabled() { return g_enabled; }

bool GX_Area_Index::always_drawn(int id) {
  return id == gx_id::id_polygon_mesh || id == gx_id::id_polyface_mesh || id == gx_id::id_face ||
         gx_id::unbounded(id);
}

GX_Area_Index::GX_Area_Index(GX_Object_List& list) : list_(list) {
  // Filed in list order with an exact reservation; the first query builds the tree, so
  // nobody waits outside it meanwhile.
  size_t n = 0;
  for (GX_Object* o = list_.get_head(); o; o = o->next()) ++n;
  items_.reserve(n);
  for (GX_Object* o = list_.get_head(); o; o = o->next()) file(o, false);
}

// The index was created with new in of() and ends with its list; nothing may use it after this
// call.
void GX_Area_Index::list_gone() { delete this; }

int64_t GX_Area_Index::slot_of(const GX_Object* p) const {
  const uint32_t s = p->watch_slot();
  // Zero means not filed. Checking the item's object as well catches a slot number that does not
  // belong to this index.
  if (s == 0 || s > items_.size()) return -1;
  const Item& it = items_[s - 1];
  return it.object == p && (it.flags() & kLive) ? int64_t(s - 1) : -1;
}

bool GX_Area_Index::take_box(Item& it) const {
  const Zy_Rect& r = static_cast<const GX_Drawable*>(it.object)->rect();
  const double ax = r.lt().x, bx = r.rb().x, ay = r.lt().y, by = r.rb().y;
  Item n = it;
  if (std::isnan(ax) || std::isnan(bx) || std::isnan(ay) || std::isnan(by)) {
    // A box with NaN compares with nothing, so the object is flagged to be returned for any window
    // instead of being lost.
    n.x0 = n.y0 = n.x1 = n.y1 = 0.0f;
    n.set(kAlways);
  } else {
    n.x0 = down(std::min(ax, bx));
    n.x1 = up(std::max(ax, bx));
    n.y0 = down(std::min(ay, by));
    n.y1 = up(std::max(ay, by));
    n.clear(kAlways);
    if (always_drawn(int(static_cast<const GX_Drawable*>(it.object)->object_id())))
      n.set(kAlways);
  }
  // Compared after rounding to float, so a shift too small to alter the stored box does not push
  // the item out of the tree.
  const bool changed = n.x0 != it.x0 || n.x1 != it.x1 || n.y0 != it.y0 || n.y1 != it.y1 ||
                       (n.flags() & kAlways) != (it.flags() & kAlways);
  it = n;
  return changed;
}

// Appends p to the items (no order yet), waiting outside the tree when `wait`; non-drawables
// are left out.
void GX_Area_Index::file(GX_Object* p, bool wait) {
  if (!dynamic_cast<GX_Drawable*>(p)) {
    p->watch_slot(0);
    return;
  }
  const auto slot = uint32_t(items_.size());
  Item it{0, 0, 0, 0, p, 0};
  // A provisional order that is right when filing in list order; linked() replaces it for an
  // object that joins later.
  it.set_order(int64_t(slot) * kGap);
  it.set(wait ? kLive | kLoose : kLive);
  take_box(it);
  items_.push_back(it);
  if (wait) loose_.push_back(slot);
  p->watch_slot(slot + 1);
  ++live_;
}

void GX_Area_Index::linked(GX_Object* p) {
  file(p);
  const int64_t s = slot_of(p);
  if (s < 0) return;
  int64_t before = -1, after = -1;
  // Neighbours without a slot, such as non-drawables, are stepped over. Between orders 0 and
  // 1048576 the newcomer gets 524288.
  for (GX_Object* q = p->prev(); q && before < 0; q = q->prev()) before = slot_of(q);
  for (GX_Object* q = p->next(); q && after < 0; q = q->next()) after = slot_of(q);
  Item& it = items_[size_t(s)];
  if (before < 0 && after < 0) {
    it.set_order(0);
  } else if (after < 0) {
    it.set_order(items_[size_t(before)].order() + kGap);
  } else if (before < 0) {
    it.set_order(items_[size_t(after)].order() - kGap);
  } else {
    const int64_t lo = items_[size_t(before)].order(), hi = items_[size_t(after)].order();
    if (hi - lo > 1)
      it.set_order(lo + (hi - lo) / 2);
    else
      renumber();
  }
}

void GX_Area_Index::unlinked(GX_Object* p) {
  // May come from p's destructor: only its base part is read.
  const int64_t s = slot_of(p);
  if (s < 0) return;
  leave_tree(uint32_t(s));
  Item& it = items_[size_t(s)];
  // The slot stays behind as a hole until the next rebuild. Entries for it in dirty_ and loose_
  // may remain, and are skipped because kLive is gone.
  it.keep(0);
  it.object = nullptr;
  p->watch_slot(0);
  --live_;
  ++dead_;
}

void GX_Area_Index::moved(GX_Object* p) {
  const int64_t s = slot_of(p);
  if (s < 0) return;
  Item& it = items_[size_t(s)];
  // The flag keeps a slot from being queued twice, so many moves between two queries cost one box
  // reading.
  if (it.flags() & kDirty) return;
  it.set(kDirty);
  dirty_.push_back(uint32_t(s));
}

void GX_Area_Index::leave_tree(uint32_t s) {
  Item& it = items_[s];
  if (!(it.flags() & kTree)) return;
  // The leaf is blanked, not removed. The boxes above it stay as they were and still cover their
  // remaining leaves.
  leaves_[leaf_of_[s]].slot = kGone;
  it.clear(kTree);
}

void GX_Area_Index::renumber() {
  int64_t k = 0;
  // Only the orders change. The slots stay, so the tree and leaf_of_ remain valid.
  for (GX_Object* o = list_.get_head(); o; o = o->next())
    if (const int64_t s = slot_of(o); s >= 0) items_[size_t(s)].set_order((k++) * kGap);
}

void GX_Area_Index::flush() {
  for (const uint32_t s : dirty_) {
    Item& it = items_[s];
    if (!(it.flags() & kLive)) continue;
    it.clear(kDirty);
    // An object whose box came out the same keeps its place in the tree.
    if (!take_box(it)) continue;
    leave_tree(s);
    if (!(it.flags() & kLoose)) {
      it.set(kLoose);
      loose_.push_back(s);
    }
  }
  dirty_.clear();
}

namespace {

// Empties v and leaves room for exactly n, without holding the old block while the new one
// is taken.
template <class T>
void fit(std::vector<T>& v, size_t n) {
  v.clear();
  if (v.capacity() < n || v.capacity() > 2 * n + 1024) {
    std::vector<T>().swap(v);
    v.reserve(n);
  }
}

}  // namespace

void GX_Area_Index::rebuild() {
  // Slots follow the list again, so that the tree's slots rise with the list order. Where
  // they already rise (nobody joined mid-list since the last build) the items close up in
  // place; otherwise they are copied over in list order.
  std::vector<Leaf>().swap(leaves_);
  std::vector<uint32_t>().swap(leaf_of_);
  levels_.clear();
  bool rising = true;
  int64_t last = -1;
  for (GX_Object* o = list_.get_head(); o && rising; o = o->next()) {
    const int64_t s = slot_of(o);
    if (s < 0) continue;
    // Slots 0, 3, 5 in list order count as rising and close up to 0, 1, 2; slots 0, 5, 3 need the
    // copy.
    rising = s > last;
    last = s;
  }
  auto place = [](Item& it, GX_Object* o, size_t k) {
    it.set_order(int64_t(k) * kGap);
    it.keep(kLive | kAlways);
    o->watch_slot(uint32_t(k + 1));
  };
  if (rising) {
    // Slot k is written only after every slot below the current one was read.
    size_t k = 0;
    for (GX_Object* o = list_.get_head(); o; o = o->next()) {
      const int64_t s = slot_of(o);
      if (s < 0) continue;
      if (size_t(s) != k) items_[k] = items_[size_t(s)];
      place(items_[k], o, k);
      ++k;
    }
    items_.resize(k);
    if (items_.capacity() > 2 * k + 1024) items_.shrink_to_fit();
  } else {
    std::vector<Item> fresh;
    fresh.reserve(live_);
    for (GX_Object* o = list_.get_head(); o; o = o->next()) {
      const int64_t s = slot_of(o);
      if (s < 0) continue;
      // slot_of still reads the old items_, so the swap has to wait until the loop is done.
      fresh.push_back(items_[size_t(s)]);
      place(fresh.back(), o, fresh.size() - 1);
    }
    items_.swap(fresh);
  }
  live_ = items_.size();
  dead_ = 0;
  size_t waiting = 0;
  for (const Item& it : items_) waiting += (it.flags() & kAlways) ? 1 : 0;
  fit(loose_, waiting);
  fit(leaves_, items_.size() - waiting);
  for (uint32_t s = 0; s < items_.size(); ++s) {
    Item& it = items_[s];
    // Items returned for any window gain nothing from the tree, so they stay in the loose list for
    // good.
    if (it.flags() & kAlways) {
      it.set(kLoose);
      loose_.push_back(s);
    } else {
      it.set(kTree);
      leaves_.push_back(Leaf{it.x0, it.y0, it.x1, it.y1, s});
    }
  }
  // Sort-tile packing: vertical slices by centre x, each sorted by centre y.
  const size_t n = leaves_.size();
  const size_t groups = (n + kFan - 1) / kFan;
  const auto slices = size_t(std::ceil(std::sqrt(double(groups))));
  std::sort(leaves_.begin(), leaves_.end(),
            [](const Leaf& a, const Leaf& b) { return mid(a.x0, a.x1) < mid(b.x0, b.x1); });
  // For 1000 leaves there are 63 groups and 8 slices, so each slice takes up to 128 leaves.
  const size_t per_slice = std::max<size_t>(1, slices) * kFan;
  for (size_t i = 0; i < n; i += per_slice)
    std::sort(leaves_.begin() + ptrdiff_t(i), leaves_.begin() + ptrdiff_t(std::min(n, i + per_slice)),
              [](const Leaf& a, const Leaf& b) { return mid(a.y0, a.y1) < mid(b.y0, b.y1); });
  // Filled only after sorting, because the sorts move the leaves.
  leaf_of_.assign(items_.size(), kGone);
  for (size_t i = 0; i < n; ++i) leaf_of_[leaves_[i].slot] = uint32_t(i);
  auto group = [](auto const& below, std::vector<Node>& above) {
    above.reserve((below.size() + kFan - 1) / kFan);
    // Children are found by position alone: node k covers entries 16k to 16k + 15 of the level
    // below, so no links are stored.
    for (size_t i = 0; i < below.size(); i += kFan) {
      Node b{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (size_t j = i; j < std::min(below.size(), i + kFan); ++j) {
        b.x0 = std::min(b.x0, below[j].x0);
        b.y0 = std::min(b.y0, below[j].y0);
        b.x1 = std::max(b.x1, below[j].x1);
        b.y1 = std::max(b.y1, below[j].y1);
      }
      above.push_back(b);
    }
  };
  if (n > 0) {
    levels_.emplace_back();
    group(leaves_, levels_.back());
    // Ends with a single root: 1000 leaves give levels of 63, 4 and 1 nodes. With no leaves
    // levels_ stays empty, which query() checks.
    while (levels_.back().size() > 1) {
      std::vector<Node> up_level;
      group(levels_.back(), up_level);
      levels_.push_back(std::move(up_level));
    }
  }
  built_ = true;
}

void GX_Area_Index::collect(int level, uint32_t node, float x0, float y0, float x1, float y1) {
  const size_t first = size_t(node) * kFan;
  if (level == 0) {
    const size_t last = std::min(leaves_.size(), first + kFan);
    for (size_t i = first; i < last; ++i) {
      const Leaf& l = leaves_[i];
      if (l.slot != kGone && meets(l, x0, y0, x1, y1)) hits_.push_back(l.slot);
    }
    return;
  }
  const std::vector<Node>& below = levels_[size_t(level) - 1];
  const size_t last = std::min(below.size(), first + kFan);
  for (size_t i = first; i < last; ++i) {
    const Node& b = below[i];
    if (!meets(b, x0, y0, x1, y1)) continue;
    if (b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1) {
      // Wholly inside: every leaf below it, without a test each.
      size_t span = kFan;
      for (int l = 1; l < level; ++l) span *= kFan;
      const size_t end = std::min(leaves_.size(), (i + 1) * span);
      for (size_t j = i * span; j < end; ++j)
        if (leaves_[j].slot != kGone) hits_.push_back(leaves_[j].slot);
      continue;
    }
    collect(level - 1, uint32_t(i), x0, y0, x1, y1);
  }
}

void GX_Area_Index::query(double ax, double ay, double bx, double by,
                          std::vector<GX_Drawable*>& out) {
  out.clear();
  // Has to come before the rebuild, which takes over the stored boxes and drops the dirty flags
  // without reading the objects again.
  flush();
  // The loose items are scanned one by one, so their number is capped at the larger of 1024 and an
  // eighth of the live ones: 10000 for 80000 objects.
  if (!built_ || loose_.size() > std::max<size_t>(1024, live_ / 8) ||
      dead_ > std::max<size_t>(1024, live_))
    rebuild();
  const float x0 = down(std::min(ax, bx)), x1 = up(std::max(ax, bx));
  const float y0 = down(std::min(ay, by)), y1 = up(std::max(ay, by));
  const bool nan_window = std::isnan(ax) || std::isnan(ay) || std::isnan(bx) || std::isnan(by);
  hits_.clear();
  loose_hits_.clear();
  bool in_order = false;
  if (!nan_window && !levels_.empty() && meets(levels_.back()[0], x0, y0, x1, y1)) {
    const Node& all = levels_.back()[0];
    if (all.x0 >= x0 && all.x1 <= x1 && all.y0 >= y0 && all.y1 <= y1) {
      // The window holds the whole tree: its members in slot order, which is list order,
      // without descending or sorting, read from the items below.
      in_order = true;
    } else {
      collect(int(levels_.size()) - 1, 0, x0, y0, x1, y1);
    }
  }
  for (const uint32_t s : loose_) {
    const Item& it = items_[s];
    if (!(it.flags() & kLive)) continue;
    // A window with NaN returns just the items flagged kAlways.
    if ((it.flags() & kAlways) || (!nan_window && meets(it, x0, y0, x1, y1)))
      loose_hits_.push_back(s);
  }
  std::sort(loose_hits_.begin(), loose_hits_.end(),
            [&](uint32_t a, uint32_t b) { return items_[a].order() < items_[b].order(); });
  auto put = [&](uint32_t s) { out.push_back(static_cast<GX_Drawable*>(items_[s].object)); };
  if (in_order) {
    out.reserve(leaves_.size() + loose_hits_.size());
    size_t j = 0;
    for (uint32_t s = 0; s < items_.size(); ++s) {
      if (!(items_[s].flags() & kTree)) continue;
      // Loose items that come earlier in the list go out before the current tree item.
      for (; j < loose_hits_.size() && items_[loose_hits_[j]].order() <= items_[s].order(); ++j)
        put(loose_hits_[j]);
      put(s);
    }
    for (; j < loose_hits_.size(); ++j) put(loose_hits_[j]);
    return;
  }
  // Tree slots rise with the list order; many hits are put in order through a bit set.
  if (hits_.size() > 4096 && hits_.size() * 16 > items_.size()) {
    bits_.assign((items_.size() + 63) / 64, 0);
    for (const uint32_t s : hits_) bits_[s / 64] |= uint64_t(1) << (s % 64);
    hits_.clear();
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t b = bits_[w]; b; b &= b - 1)
        hits_.push_back(uint32_t(w * 64 + size_t(__builtin_ctzll(b))));
  } else {
    std::sort(hits_.begin(), hits_.end());
  }
  out.reserve(hits_.size() + loose_hits_.size());
  size_t i = 0, j = 0;
  while (i < hits_.size() || j < loose_hits_.size()) {
    uint32_t s;
    // Slot numbers say nothing about where loose items stand in the list, so the merge compares
    // orders.
    if (j == loose_hits_.size() ||
        (i < hits_.size() && items_[hits_[i]].order() < items_[loose_hits_[j]].order()))
      s = hits_[i++];
    else
      s = loose_hits_[j++];
    put(s);
  }
}
