/*
 * Keeps two numbers per drawing in one process-wide table guarded by a mutex. Reading returns a
 * copy and creates no entry; the first write for a drawing creates the entry and registers the
 * table as its observer, and the drawing's destruction erases it again.
 */
#include "kernel/text/gx_annotation_index.h"

#include <mutex>
#include <unordered_map>

#include "kernel/core/db/gx_drawing.h"

namespace {

// The indexes of the drawings that read any; a drawing's entry goes with it.
class Index_Table : public GX_Drawing_Observer {
 public:
  GX_Annotation_Indexes get(const GX_Drawing* d) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = indexes_.find(d);
    return it == indexes_.end() ? GX_Annotation_Indexes{} : it->second;
  }
  template <class Set>
  void set(GX_Drawing& d, Set&& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto [it, added] = indexes_.try_emplace(&d);
    if (added) d.add_observer(this);
    // The mutex is held here, so change must not call back into the table, which would lock it
    // twice.
    change(it->second);
  }
  void object_removed(GX_Drawing&, GX_Object*) override {}
  void drawing_destroyed(GX_Drawing& d) override {
    std::lock_guard<std::mutex> guard(mutex_);
    indexes_.erase(&d);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const GX_Drawing*, GX_Annotation_Indexes> indexes_;
};

Index_Table& table() {
  static auto* t = new Index_Table();  // drawings may outlive the library's other statics
  return *t;
}

}  // namespace

GX_Annotation_Indexes gx_annotation_indexes(const GX_Drawing* drawing) {
  return drawing ? table().get(drawing) : GX_Annotation_Indexes{};
}

void gx_set_dimension_index(GX_Drawing& drawing, int32_t index) {
  // Each setter touches one field, so the other index keeps its value.
  table().set(drawing, [index](GX_Annotation_Indexes& i) { i.dimension = index; });
}

void gx_set_leader_index(GX_Drawing& drawing, int32_t index) {
  table().set(drawing, [index](GX_Annotation_Indexes& i) { i.leader = index; });
}
