#pragma once

// GX_Copy: the kernel's clipboard (one instance, g_copy). set_copy_list copies entities out of
// a drawing together with copies of its layers and blocks; paste_obj_list puts fresh copies
// into any drawing, adding the layers and blocks it lacks and binding every entity (group
// members and references inside blocks included) to the target's layers and blocks by name,
// so nothing pasted points into the clipboard.

#include <functional>
#include <memory>
#include <vector>

#include "kernel/core/gx_object.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class GX_Block;
class GX_Drawing;
class GX_Group;
class GX_Insert;
class GX_Layer;

class ZYKERN_API GX_Copy {
 public:
  GX_Copy() = default;
  virtual ~GX_Copy();
  GX_Copy(const GX_Copy&) = delete;
  GX_Copy& operator=(const GX_Copy&) = delete;

  // Replaces the content; an empty list leaves it as it was.
  void set_copy_list(Zy_Void_List& entities, GX_Drawing* source);
  // Appends the new entities to `out`; 0.
  int paste_obj_list(GX_Drawing* target, Zy_Void_List& out, const Zy_Tran& tran);
  // Names compare without regard to case, as the drawing's do.
  GX_Layer* find_copy_layer(const char* name) const;
  GX_Block* find_copy_block(const char* name) const;
  GX_Object* find_copy_lt(const char*) const { return nullptr; }
  GX_Object* find_copy_ts(const char*) const { return nullptr; }
  GX_Object* find_copy_htype(const char*) const { return nullptr; }
  // Binds a reference (and what its block holds) to the clipboard's block of its name.
  bool copy_insert(GX_Insert* insert);
  bool copy_group(GX_Group* group);

  size_t entity_count() const { return entities_.size(); }
  GX_Object* entity(size_t i) const { return entities_[i].get(); }
  size_t layer_count() const { return layers_.size(); }
  size_t block_count() const { return blocks_.size(); }

 private:
  void clear();

  std::vector<std::unique_ptr<GX_Object>> entities_;
  std::vector<std::unique_ptr<GX_Object>> layers_;
  std::vector<std::unique_ptr<GX_Object>> blocks_;
};

ZYKERN_API extern GX_Copy g_copy;

// Binds `root` and everything reachable inside it (group members, nested groups) to the layer
// and block that `layer_of` and `block_of` give for their names. Walks with a queue.
ZYKERN_API void gx_rebind_by_name(GX_Object* root,
                                  const std::function<GX_Layer*(const char*)>& layer_of,
                                  const std::function<GX_Block*(const char*)>& block_of);
