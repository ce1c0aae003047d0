/*
 * Keeps private copies of layers, blocks and entities, and makes further copies of them for each
 * paste. Copying and pasting run in the same order: layers, then blocks, then entities, because
 * references are rebound by name and the lookup must already find its targets. gx_rebind_by_name
 * does that binding for both directions, with lookups into the clipboard or into the target
 * drawing.
 */
#include "kernel/entities/gx_copy.h"

#include <deque>
#include <string>
#include <unordered_set>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_insert.h"
#include "platform/codec.h"

GX_Copy g_copy;

void gx_rebind_by_name(GX_Object* root, const std::function<GX_Layer*(const char*)>& layer_of,
                       const std::function<GX_Block*(const char*)>& block_of) {
  // The queue replaces recursion for nested groups, and the seen set stops a group that is reached
  // twice, or that contains itself, from being walked again.
  std::deque<GX_Object*> queue{root};
  std::unordered_set<GX_Object*> seen;
  while (!queue.empty()) {
    GX_Object* o = queue.front();
    queue.pop_front();
    if (!o || !seen.insert(o).second) continue;
    auto* d = dynamic_cast<GX_Drawable*>(o);
    if (!d) continue;
    // Whatever the lookup gives replaces the layer, null included; an object without a layer is
    // left without one.
    if (GX_Layer* l = d->general().layer()) d->general().layer(layer_of(l->name().to_cp936().c_str()));
    if (auto* ins = dynamic_cast<GX_Insert*>(o)) {
      const std::string name = ins->block_name().to_cp936();
      if (!name.empty()) {
        ins->block(block_of(name.c_str()));
        // Set after the block, so the reference carries its name even when the lookup gave null.
        ins->block_name(name.c_str());
      }
    }
    // Only group members are queued. What a referenced block holds is not reached from here, so
    // the callers rebind block contents in loops of their own.
    if (auto* g = dynamic_cast<GX_Group*>(o))
      for (GX_Object* m : g->members()) queue.push_back(m);
  }
}

GX_Copy::~GX_Copy() { clear(); }

void GX_Copy::clear() {
  // Entities first: their references unbind from the blocks as they go.
  entities_.clear();
  blocks_.clear();
  layers_.clear();
}

GX_Layer* GX_Copy::find_copy_layer(const char* name) const {
  if (!name) return nullptr;
  for (auto& l : layers_) {
    auto* layer = static_cast<GX_Layer*>(l.get());
    if (zy::iequals_mbcs(layer->name().to_cp936(), name)) return layer;
  }
  return nullptr;
}

GX_Block* GX_Copy::find_copy_block(const char* name) const {
  if (!name) return nullptr;
  for (auto& b : blocks_) {
    auto* block = static_cast<GX_Block*>(b.get());
    if (zy::iequals_mbcs(block->name().to_cp936(), name)) return block;
  }
  return nullptr;
}

bool GX_Copy::copy_insert(GX_Insert* insert) {
  if (!insert) return false;
  gx_rebind_by_name(
      insert, [&](const char* n) { return find_copy_layer(n); },
      [&](const char* n) { return find_copy_block(n); });
  // A reference with an empty name keeps the block it had, so the result then tells only whether
  // it had one.
  return insert->block() != nullptr;
}

bool GX_Copy::copy_group(GX_Group* group) {
  gx_rebind_by_name(
      group, [&](const char* n) { return find_copy_layer(n); },
      [&](const char* n) { return find_copy_block(n); });
  return true;
}

void GX_Copy::set_copy_list(Zy_Void_List& list, GX_Drawing* source) {
  if (list.is_empty()) return;
  // Stays in scope until the function returns, so it spans the clearing, copying and rebinding
  // below.
  GX_Undo_Pause pause;
  clear();
  auto layer_of = [&](const char* n) { return find_copy_layer(n); };
  auto block_of = [&](const char* n) { return find_copy_block(n); };
  if (source) {
    for (GX_Object* l = source->layer_list().get_head(); l; l = l->next()) {
      GX_Object* copy = nullptr;
      if (l->copy_to(copy) && copy) layers_.emplace_back(copy);
    }
    for (GX_Object* b = source->block_list().get_head(); b; b = b->next()) {
      GX_Object* copy = nullptr;
      if (b->copy_to(copy) && copy) blocks_.emplace_back(copy);
    }
    // Waits until every block has been copied, since a block may refer to one that comes later in
    // the list.
    for (auto& b : blocks_)
      for (GX_Object* e = static_cast<GX_Block*>(b.get())->object_list().get_head(); e; e = e->next())
        gx_rebind_by_name(e, layer_of, block_of);
  }
  // Without a source the clipboard has no layers or blocks, so the lookups below give null.
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* src = static_cast<GX_Object*>(n->data());
    GX_Object* copy = nullptr;
    if (!src || !src->copy_to(copy) || !copy) continue;
    gx_rebind_by_name(copy, layer_of, block_of);
    if (auto* d = dynamic_cast<GX_Drawable*>(copy)) {
      // The copy must not keep pointing at the drawing it came from; its display is rebuilt after
      // that.
      d->drawing(nullptr);
      d->build_draw();
    }
    entities_.emplace_back(copy);
  }
}

int GX_Copy::paste_obj_list(GX_Drawing* target, Zy_Void_List& out, const Zy_Tran& tran) {
  if (!target) return 0;
  for (auto& l : layers_) {
    auto* layer = static_cast<GX_Layer*>(l.get());
    if (target->find_layer(layer->name().to_cp936().c_str())) continue;
    GX_Object* copy = nullptr;
    if (layer->copy_to(copy) && copy) target->layer_list().add_tail(copy);
  }
  // Holds just the blocks this paste brings in, so blocks the target already had are neither
  // rebound nor rebuilt.
  std::vector<GX_Block*> added;
  for (auto& b : blocks_) {
    auto* block = static_cast<GX_Block*>(b.get());
    // A name the target already has keeps the target's block.
    if (target->find_block(block->name().to_cp936().c_str())) continue;
    GX_Object* copy = nullptr;
    if (block->copy_to(copy) && copy) {
      target->block_list().add_tail(copy);
      added.push_back(static_cast<GX_Block*>(copy));
    }
  }
  auto layer_of = [&](const char* n) { return target->find_layer(n); };
  auto block_of = [&](const char* n) { return dynamic_cast<GX_Block*>(target->find_block(n)); };
  // Runs after all new blocks are in the target, so nested references find them, and binds a
  // block's entities before building that block.
  for (GX_Block* b : added) {
    for (GX_Object* e = b->object_list().get_head(); e; e = e->next()) {
      gx_rebind_by_name(e, layer_of, block_of);
      if (auto* d = dynamic_cast<GX_Drawable*>(e)) d->drawing(target);
    }
    b->build_draw(target);
  }
  for (auto& e : entities_) {
    // The clipboard's own entity is left as it is, so the same content can be pasted again.
    GX_Object* copy = nullptr;
    if (!e->copy_to(copy) || !copy) continue;
    gx_rebind_by_name(copy, layer_of, block_of);
    auto* d = dynamic_cast<GX_Drawable*>(copy);
    if (d) {
      d->drawing(target);
      // Moves the entity before its display is built. Only these top-level entities are
      // transformed; block contents keep their own coordinates.
      d->translate(tran, 0);
      d->build_draw();
    }
    target->add_object(copy);
    // The list receives the same pointer as the drawing, not a second copy.
    out.add(copy);
  }
  return 0;
}
