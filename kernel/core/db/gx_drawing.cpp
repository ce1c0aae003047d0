/*
 * Keeps one drawing together: it files entities and table entries in lists, finds entries by name
 * through indexes over those lists, and tracks ids and extents. A new object goes to the open
 * group, else to the block being defined, else to the model's entity list. The lists own their
 * members, while the selection, the current layer, the active layout and a few other lists and
 * pointers merely borrow them; so a removal must go through notify_removed before the object
 * leaves its list. Work on blocks and groups goes through GX_Entity_Link and is skipped or refused
 * while none is installed.
 */
#include "kernel/core/db/gx_drawing.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <unordered_set>

#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_drawable_of.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_undo_redo.h"
#include "platform/codec.h"
#include "zybase/zy_globals.h"

// Another thread may set this, so code that can run at the same time has to go through an atomic
// access, as find_text_style does.
GX_Text_Style* g_text_style = nullptr;

namespace {

// current_layer stores the layer's name under this key and after_load_jxn looks it up again, which
// is how the choice outlives a save.
constexpr const char* kCurrentLayerProp = "*CURRENT_LAYER";
// Groups and blocks nest; a damaged drawing may even make them cycle.
constexpr int kMaxNesting = 64;

// A null name equals nothing, not even another null.
bool name_equals(const char* a, const char* b) {
  return a && b && zy::iequals_mbcs(a, b);
}

}  // namespace

GX_Drawing_Observer::~GX_Drawing_Observer() = default;

// Gives a name borrowed from the entry, or null. Layers, line types, layouts and named views are
// answered here; other kinds, blocks and text styles among them, are asked through the entity link
// or, without one, by their table-name property.
const char* gx_table_name(GX_Object* entry) {
  if (!entry) return nullptr;
  switch (entry->object_id()) {
    case gx_id::id_layer:
      return static_cast<GX_Layer*>(entry)->name().ascii();
    case gx_id::id_line_type:
      return static_cast<GX_Line_Type*>(entry)->name();
    case gx_id::id_layout:
      return static_cast<GX_Layout*>(entry)->name().ascii();
    case gx_id::id_named_view:
      return static_cast<GX_Named_View*>(entry)->name().ascii();
    default:
      break;
  }
  if (GX_Entity_Link* link = GX_Entity_Link::get()) return link->table_name(*entry);
  return entry->get_string(gx_prop::prop_table_name, 0);
}

namespace {

// The key function of all four name indexes. It returns a copy, and an entry without a name gets
// an empty key rather than null.
std::string entry_name(GX_Object* entry) {
  // A layer's name may be wide text; it is compared in its CP936 form.
  if (entry && entry->object_id() == gx_id::id_layer) {
    const GX_String& n = static_cast<const GX_Layer*>(entry)->name();
    return n.is_ascii() ? std::string(n.ascii() ? n.ascii() : "") : n.to_cp936();
  }
  const char* n = gx_table_name(entry);
  return n ? n : "";
}

}  // namespace

// Each index is tied to its list and to the function that names an entry. The drawing also enters
// the global list of open drawings, which the destructor leaves again.
GX_Drawing::GX_Drawing()
    : block_index_(blocks_, entry_name),
      layer_index_(layers_, entry_name),
      text_style_index_(text_styles_, entry_name),
      line_type_index_(line_types_, entry_name) {
  g_opening_drawing_list.add(this);
}

GX_Drawing::GX_Drawing(const GX_String& filename) : GX_Drawing() {
  filename_ = filename;
}

void GX_Drawing::source(std::unique_ptr<GX_Drawing_Source> s) { source_ = std::move(s); }

GX_Drawing::~GX_Drawing() {
  // Observers hear of the end while every table is still whole. The loop runs over a copy, since
  // an observer may remove itself in the call.
  for (GX_Drawing_Observer* o : std::vector<GX_Drawing_Observer*>(observers_))
    o->drawing_destroyed(*this);
  observers_.clear();
  // Whatever only borrows objects lets go before the owning lists delete them; otherwise these
  // would point at freed memory during the teardown.
  selection_.emptyYourself();
  tp_list_.emptyYourself();
  reading_.clear();
  current_layer_ = nullptr;
  temp_block_ = nullptr;
  active_layout_ = nullptr;
  ref_tail_ = nullptr;
  // Entities first: they point into the tables, never the other way round.
  objects_.kill_all();
  blocks_.kill_all();
  layers_.kill_all();
  dim_styles_.kill_all();
  viewports_.kill_all();
  named_views_.kill_all();
  text_styles_.kill_all();
  layouts_.kill_all();
  line_types_.kill_all();
  // The borrowed lists let go of their members without deleting them.
  hidden_.remove_all();
  shapes_.remove_all();
  mline_types_.remove_all();
  hatch_types_.remove_all();
  g_opening_drawing_list.remove_value(this);
}

// Setting a layer also records its name in the drawing's properties, updating the entry if there
// is one so that the key stays single. Null clears only the pointer and leaves the recorded name.
void GX_Drawing::current_layer(GX_Layer* layer) {
  current_layer_ = layer;
  if (!layer) return;
  const std::string name = layer->name().to_cp936();
  GX_Prop_List& props = info_.prop_list();
  if (props.find_prop_node(kCurrentLayerProp))
    props.set_prop(kCurrentLayerProp, kCurrentLayerProp, name.c_str(), 1, "0", "0", "0");
  else
    props.add(kCurrentLayerProp, kCurrentLayerProp, name.c_str(), 1, "0", "0", "0");
}

// Call this once the layers are in their table, because the saved name is resolved against it. A
// name that no longer matches leaves the drawing without a current layer.
void GX_Drawing::after_load_jxn() {
  const char* name = info_.prop_list().get_val(kCurrentLayerProp);
  if (name) current_layer(find_layer(name));
  if (GX_Entity_Link* link = GX_Entity_Link::get()) link->after_load(*this);
}

// Turns an absolute position into the step from the last one: from (0,0), the points (10,5) and
// (12,9) become (10,5) and (2,4). z passes unchanged. The absolute value is saved first because p
// is overwritten in place.
void GX_Drawing::fo_position(Zy_Pt& p) {
  Zy_Pt absolute = p;
  p.x -= file_position_.x;
  p.y -= file_position_.y;
  file_position_ = absolute;
}

// The inverse of fo_position: (10,5) and (2,4) give back (10,5) and (12,9). Both share
// file_position_, so positions must pass in file order, each exactly once, from the same starting
// point as when they were written.
void GX_Drawing::fi_position(Zy_Pt& p) {
  p.x += file_position_.x;
  p.y += file_position_.y;
  file_position_ = p;
}

// ---- lookups ----

GX_Object* GX_Drawing::find_block(const char* name) { return block_index_.find(name); }

GX_Layer* GX_Drawing::find_layer(const char* name) {
  return static_cast<GX_Layer*>(layer_index_.find(name));
}

GX_Layer* GX_Drawing::find_layer(unsigned long position) {
  // Takes a place in the table, not a layer's id. The bound stops a large value from turning
  // negative in the conversion to int.
  if (position > 0x7FFFFFFFul) return nullptr;
  return static_cast<GX_Layer*>(layers_.get(int(position)));
}

GX_Line_Type* GX_Drawing::find_line_type(const char* name, GX_Layer* layer) {
  if (!name) return nullptr;
  // "bylayer" stands for the layer's own line type, but only when a layer is given; without one it
  // is searched like any other name.
  if (layer && name_equals(name, "bylayer")) return layer->line_type();
  return static_cast<GX_Line_Type*>(line_type_index_.find(name));
}

GX_Line_Type* GX_Drawing::find_or_adopt_line_type(const char* name) {
  if (GX_Line_Type* t = find_line_type(name)) return t;
  GX_Line_Type* res = g_system_resource.find_line_type(name);
  if (!res) return nullptr;
  // The drawing takes its own copy: one object cannot sit in two drawings' tables. Adopting
  // is bookkeeping, not a user edit, so it is not recorded.
  GX_Undo_Pause pause;
  // copy_to fills the null pointer with a new object, which the table then owns. The next call
  // finds it there, so a name is adopted only once.
  GX_Object* copy = nullptr;
  res->copy_to(copy);
  line_types_.add_tail(copy);
  return static_cast<GX_Line_Type*>(copy);
}

// DEFAULT_STYLE is a reserved name answered from the shared default, so a table entry of that name
// is not reached here.
GX_Object* GX_Drawing::find_text_style(const char* name) {
  if (!name) return nullptr;
  // The text layer may make the default on another thread meanwhile; it publishes it whole.
  if (name_equals(name, "DEFAULT_STYLE"))
    return reinterpret_cast<GX_Object*>(
        std::atomic_ref<GX_Text_Style*>(g_text_style).load(std::memory_order_acquire));
  return text_style_index_.find(name);
}

// Walks the model's own entities alone; those inside blocks, layouts or groups are not found. If
// several share an id, the first in list order wins.
GX_Drawable* GX_Drawing::find_obj(unsigned long system_id) {
  for (GX_Object* o = objects_.get_head(); o; o = o->next()) {
    auto* d = dynamic_cast<GX_Drawable*>(o);
    if (d && d->system_id() == system_id) return d;
  }
  return nullptr;
}

// ---- filing ----

void GX_Drawing::add_object(GX_Object* object) {
  if (!object) return;
  if (auto* d = dynamic_cast<GX_Drawable*>(object)) {
    d->drawing(this);
    // Id 0 means not yet numbered. With the counter at 41 a new entity gets 42; one arriving with
    // id 100 keeps it and lifts the counter, so the next new one gets 101.
    if (d->system_id() == 0) {
      // A file may have raised the counter to its top: later objects then share the top id
      // rather than wrap to ids that are taken.
      if (max_system_id_ < INT32_MAX) ++max_system_id_;
      d->system_id(uint32_t(max_system_id_));
    } else if (int64_t(d->system_id()) > int64_t(max_system_id_)) {
      // A kept id raises the counter, or a later new object would get the same id.
      max_system_id_ = int32_t(std::min<uint32_t>(d->system_id(), 0x7FFFFFFFu));
    }
  }
  GX_Entity_Link* link = GX_Entity_Link::get();
  if (!reading_.empty() && link) {
    // The innermost open group takes the object until its count runs out or the link calls it
    // complete: a count of 3 closes after three objects. g refers into reading_, so
    // add_group_member must not push another group. Members enter neither the entity list nor the
    // extents.
    Reading_Group& g = reading_.back();
    bool complete = link->add_group_member(*g.group, *object);
    if (--g.remaining <= 0 || complete) reading_.pop_back();
    return;
  }
  if (temp_block_ && link) {
    // While a block is being defined its entities stay in the block and leave the extents alone.
    if (GX_Object_List* list = link->block_entities(*temp_block_)) {
      if (list->get_tail() != object) list->add_tail(object);
      return;
    }
  }
  if (objects_.get_tail() != object) objects_.add_tail(object);
  deal_max_rect(object);
}

// Files an object without numbering it, setting its drawing, feeding an open group or growing the
// extents; those are left to the caller.
void GX_Drawing::add_object_merge(GX_Object* object) {
  if (!object) return;
  GX_Object_List* list = &objects_;
  if (temp_block_)
    if (GX_Entity_Link* link = GX_Entity_Link::get())
      if (GX_Object_List* b = link->block_entities(*temp_block_)) list = b;
  if (list->get_tail() != object) list->add_tail(object);
}

void GX_Drawing::push_reading_group(GX_Object* group, int32_t count) {
  // A group of no members must not be opened, as it would swallow the next object before it
  // closed.
  if (group && count > 0) reading_.push_back({group, count});
}

GX_Object_List& GX_Drawing::get_active_object_list() {
  // A block being defined comes before the active layout, and the model is the fallback.
  if (temp_block_)
    if (GX_Entity_Link* link = GX_Entity_Link::get())
      if (GX_Object_List* b = link->block_entities(*temp_block_)) return *b;
  if (active_layout_) return active_layout_->object_list();
  return objects_;
}

// ---- removal ----

void GX_Drawing::notify_removed(GX_Object* object) {
  if (!object) return;
  // The selection may hold the object more than once, and each call takes out one entry.
  while (selection_.remove_value(object)) {
  }
  reading_.erase(std::remove_if(reading_.begin(), reading_.end(),
                                [&](const Reading_Group& g) { return g.group == object; }),
                 reading_.end());
  if (current_layer_ == object) current_layer_ = nullptr;
  if (temp_block_ == object) temp_block_ = nullptr;
  if (active_layout_ == object) active_layout_ = nullptr;
  if (ref_tail_ == object) ref_tail_ = nullptr;
  // A layer's entity index must not keep naming an entity that left.
  if (auto* d = object->is_drawable() ? dynamic_cast<GX_Drawable*>(object) : nullptr)
    if (GX_Layer* l = d->general().layer()) l->clear_index();
  // The object is still alive here, so observers may look at it; a copy is walked because they may
  // register or leave meanwhile.
  for (GX_Drawing_Observer* o : std::vector<GX_Drawing_Observer*>(observers_))
    o->object_removed(*this, object);
}

void GX_Drawing::remove_object(GX_Object* object, GX_Object_List& list) {
  if (!object) return;
  // Must come before lose, while the object can still be asked for its kind and its layer.
  notify_removed(object);
  object->lose(list);
}

// Calls visit for every entity of the model, hidden list, named views, viewports, layouts and
// blocks except skip_block, and for members of groups. A group member comes with a null list, as
// no list holds it directly. The walk reads next() after the visit, so a visitor must not unlink
// the object: collect first, change later, as delete_block does.
void GX_Drawing::visit_entities(GX_Object* skip_block, const Entity_Visitor& visit) {
  GX_Entity_Link* link = GX_Entity_Link::get();
  std::unordered_set<GX_Object*> seen_groups;
  std::function<void(GX_Object*, GX_Object_List*, int)> one = [&](GX_Object* o,
                                                                  GX_Object_List* list,
                                                                  int depth) {
    visit(o, list);
    // The depth limit and the set of seen groups both end cycles. A group met twice is visited
    // twice but opened once. Depth is tested before the insert, so a group refused as too deep can
    // still be opened when met on a shorter path.
    if (link && o->object_id() == gx_id::id_group && depth < kMaxNesting &&
        seen_groups.insert(o).second) {
      std::vector<GX_Object*> members;
      link->group_members(*o, members);
      for (GX_Object* m : members)
        if (m) one(m, nullptr, depth + 1);
    }
  };
  auto walk = [&](GX_Object_List& list) {
    for (GX_Object* o = list.get_head(); o; o = o->next()) one(o, &list, 0);
  };
  for (GX_Object_List* list : {&objects_, &hidden_, &named_views_, &viewports_}) walk(*list);
  for (GX_Object* l = layouts_.get_head(); l; l = l->next())
    walk(static_cast<GX_Layout*>(l)->object_list());
  if (!link) return;
  for (GX_Object* b = blocks_.get_head(); b; b = b->next()) {
    if (b == skip_block) continue;
    if (GX_Object_List* list = link->block_entities(*b)) walk(*list);
  }
}

std::vector<GX_Drawing::Reference> GX_Drawing::find_block_references(GX_Object* block) {
  std::vector<Reference> out;
  GX_Entity_Link* link = GX_Entity_Link::get();
  if (!block || !link) return out;
  // The block's own references go with it.
  visit_entities(block, [&](GX_Object* o, GX_Object_List* list) {
    if (link->bound_block(*o) == block) out.push_back({o, list});
  });
  return out;
}

std::vector<GX_Drawable*> GX_Drawing::layer_users(GX_Layer* layer) {
  std::vector<GX_Drawable*> out;
  if (!layer) return out;
  visit_entities(nullptr, [&](GX_Object* o, GX_Object_List*) {
    auto* d = o->is_drawable() ? dynamic_cast<GX_Drawable*>(o) : nullptr;
    if (d && d->general().layer() == layer) out.push_back(d);
  });
  return out;
}

// Returns 1 when the block is gone and -1 when it is unknown or still needed. A block in use goes
// only with mode 1, which explodes each reference first, or mode 2, which just removes them.
int GX_Drawing::delete_block(const char* name, int16_t mode) {
  GX_Object* block = find_block(name);
  if (!block) return -1;
  std::vector<Reference> refs = find_block_references(block);
  if (!refs.empty()) {
    if (mode != 1 && mode != 2) return -1;
    // A reference inside a group cannot be taken out without breaking the group: refuse
    // before anything changes rather than free the block under it.
    for (const Reference& r : refs)
      if (!r.list) return -1;
    GX_Entity_Link* link = GX_Entity_Link::get();
    for (const Reference& r : refs) {
      if (mode == 1 && !link->explode(*r.reference, *this, *r.list)) return -1;
      remove_object(r.reference, *r.list);
    }
  }
  // The block goes last, when no collected reference points at it any more.
  remove_object(block, blocks_);
  return 1;
}

// ---- extents ----

bool GX_Drawing::deal_max_rect(GX_Object* object) {
  if (!object || !object->is_drawable()) return false;
  auto* d = dynamic_cast<GX_Drawable*>(object);
  if (!d) return false;
  // Unbounded kinds count as handled but do not stretch the extents.
  if (gx_id::unbounded(d->object_id())) return true;
  const Zy_Rect& r = d->rect();
  const Zy_Pt& a = max_rect_.lt();
  const Zy_Pt& b = max_rect_.rb();
  // An all-zero rectangle means nothing measured yet, so the first one is taken whole. Merging
  // instead would pull in the origin: (100,50)-(120,40) would become (0,50)-(120,0).
  if (objects_.is_empty() || (a.x == 0.0 && a.y == 0.0 && b.x == 0.0 && b.y == 0.0)) {
    max_rect_ = r;
    return true;
  }
  if (same_point(r.lt(), Zy_Pt(), resabs) && same_point(r.rb(), Zy_Pt(), resabs)) return true;
  // y points up, so the left-top corner takes the larger y: (0,10)-(10,0) joined with
  // (5,20)-(8,15) gives (0,20)-(10,0). Both corners are worked out before set_rect, because a and
  // b refer into max_rect_.
  Zy_Pt lt(std::min(a.x, r.lt().x), std::max(a.y, r.lt().y), std::min(a.z, r.lt().z));
  Zy_Pt rb(std::max(b.x, r.rb().x), std::min(b.y, r.rb().y), std::max(b.z, r.rb().z));
  max_rect_.set_rect(lt, rb);
  return true;
}

// Removing an entity does not shrink the extents, so they have to be measured anew from the whole
// list.
void GX_Drawing::rebuild_max_rect() {
  max_rect_ = Zy_Rect();
  api_gx_get_entity_list_rect(objects_, max_rect_);
}

void GX_Drawing::build_sel_rect() {
  sel_rect_ = Zy_Rect();
  api_gx_get_entity_list_rect(selection_, sel_rect_);
}

int32_t GX_Drawing::get_objs_count() const {
  return blocks_.count() + layers_.count() + text_styles_.count() + layouts_.count() +
         objects_.count();
}

void GX_Drawing::build_draw(bool skip_saved_nodes) {
  static const std::string message = zy::utf8_to_cp936("重建模型...");
  progress_.restart(message.c_str(), get_objs_count());
  // Every text is laid out again and counts its strokes anew.
  text_budget_.points = 0;
  GX_Entity_Link* link = GX_Entity_Link::get();
  // Blocks come before entities, so that a block is already built when an entity referring to it
  // is.
  for (GX_Object* b = blocks_.get_head(); b; b = b->next()) {
    progress_.run_callback_fun(b);
    if (link) link->build_block(*b, this);
  }
  // Hatches and texts are skipped only if the drawing says its display nodes were saved and the
  // caller asks to use them; they still get their drawing set and count as progress.
  const bool saved_nodes = info_.is_save_display_node() && skip_saved_nodes;
  GX_Drawable_Of drawable;
  for (GX_Object* o = objects_.get_head(); o; o = o->next()) {
    GX_Drawable* d = drawable(o);
    if (!d) continue;
    d->drawing(this);
    progress_.run_callback_fun(o);
    gx_id::GX_ID id = o->object_id();
    if (saved_nodes && (id == gx_id::id_hatch || id == gx_id::id_text)) continue;
    d->build_draw();
  }
  progress_.end();
}

void GX_Drawing::add_observer(GX_Drawing_Observer* observer) {
  // Registered once at most, so an event reaches each observer once. The pointer is borrowed: an
  // observer that ends before the drawing has to remove itself.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void GX_Drawing::remove_observer(GX_Drawing_Observer* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}
