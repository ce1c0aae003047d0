#pragma once

// GX_Area_Index: the members of one entity list (model space, a layout, a block) by their
// bounding rectangles, so that a draw or a search with a window visits only what may lie in
// it. It watches its list: members that join or leave are filed or dropped at once; a member
// whose rectangle was handed out for writing is looked at again before the next query.
//
// The bulk of the members sits in a packed tree built in one pass; members that joined or
// moved since then wait in a short list that queries scan, until it grows past a share of
// the whole and the tree is built again. Slots of members that left are reclaimed then.
//
// Ownership: the list owns its index (made on first use, gone with the list); the index
// borrows the members. Threads: the thread that owns the drawing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/core/gx_object.h"
#include "kernel/zykern_export.h"

class GX_Drawable;

class ZYKERN_API GX_Area_Index final : public GX_List_Watch {
 public:
  // The index of `list`, made on first use; null when indexes are switched off or the list
  // already has another watch (callers then walk the list).
  static GX_Area_Index* of(GX_Object_List& list);
  // Switches the indexes off for everyone (benches and tests compare against the plain walk).
  static void set_enabled(bool on);
  static bool enabled();
  // Kinds drawn whatever their rectangle says (meshes, faces, rays, construction lines).
  static bool always_drawn(int object_id);

  GX_Area_Index(const GX_Area_Index&) = delete;
  GX_Area_Index& operator=(const GX_Area_Index&) = delete;

  // Fills `out` with the drawable members whose rectangle (taken corner-order free, edges
  // included) meets the window, together with every member of an always-drawn kind or with a
  // rectangle that is not a number, in list order. Callers apply their own exact test.
  void query(double x0, double y0, double x1, double y1, std::vector<GX_Drawable*>& out);
  // Drawable members indexed.
  size_t size() const { return live_; }
  // Counts of the last build and of the members waiting outside the tree (for benches).
  size_t tree_size() const { return leaves_.size(); }
  size_t waiting() const { return loose_.size(); }

  void linked(GX_Object* p) override;
  void unlinked(GX_Object* p) override;
  void moved(GX_Object* p) override;
  void list_gone() override;

 private:
  explicit GX_Area_Index(GX_Object_List& list);
  ~GX_Area_Index() = default;

  enum Flags : uint32_t {
    kLive = 1,     // a member of the list
    kTree = 2,     // the tree's entry for this slot is current
    kLoose = 4,    // listed in loose_
    kDirty = 8,    // listed in dirty_
    kAlways = 16,  // returned by every query
  };
  // Boxes are floats rounded outwards: a query may return a little more, never less. The
  // order and the flags share a word, so that an item fills 32 bytes.
  struct Item {
    float x0, y0, x1, y1;
    GX_Object* object;
    uint64_t word;  // the order above 8 bits of flags
    // Rises along the list.
    int64_t order() const { return int64_t(word) >> 8; }
    void set_order(int64_t o) { word = (uint64_t(o) << 8) | (word & 0xFF); }
    uint32_t flags() const { return uint32_t(word & 0xFF); }
    void set(uint32_t f) { word |= f; }
    void clear(uint32_t f) { word &= ~uint64_t(f); }
    // Keeps the flags f and drops the rest.
    void keep(uint32_t f) { word &= ~uint64_t(0xFF) | f; }
  };
  static_assert(sizeof(Item) == 32);
  // A leaf whose member has left the tree keeps its place with the slot kGone, so that
  // queries read the leaves alone.
  static constexpr uint32_t kGone = 0xFFFFFFFFu;
  struct Leaf {
    float x0, y0, x1, y1;
    uint32_t slot;
  };
  struct Node {
    float x0, y0, x1, y1;
  };

  // The slot of p when p is a live member filed here, else -1.
  int64_t slot_of(const GX_Object* p) const;
  // Reads the member's rectangle into the item; true when the box or its always flag changed.
  bool take_box(Item& it) const;
  void file(GX_Object* p, bool wait = true);
  // Takes slot s out of the tree (its leaf becomes kGone); nothing when it is not there.
  void leave_tree(uint32_t s);
  void renumber();
  void flush();
  void rebuild();
  void collect(int level, uint32_t node, float x0, float y0, float x1, float y1);

  GX_Object_List& list_;
  std::vector<Item> items_;
  std::vector<uint32_t> loose_;
  std::vector<uint32_t> dirty_;
  std::vector<Leaf> leaves_;
  std::vector<uint32_t> leaf_of_;  // slot -> its leaf, for slots in the tree
  // levels_[0] groups leaves, each higher level groups the one below; the last has one node.
  std::vector<std::vector<Node>> levels_;
  size_t live_ = 0;
  size_t dead_ = 0;
  bool built_ = false;
  // Scratch of a query.
  std::vector<uint32_t> hits_;
  std::vector<uint32_t> loose_hits_;
  std::vector<uint64_t> bits_;
};
