/*
 * Keeps the shared state of an import while file records are turned into kernel objects. The
 * constructor indexes the drawing's existing tables, and the add functions extend the same maps,
 * so a later lookup finds old and new objects alike. Names must reach a lookup in the same byte
 * form as the stored keys, with case folded for line types and blocks. Converted entities are
 * appended to a list, given system ids and, when a source is kept, tied to their file record.
 * Meanwhile the note functions gather counts that left_out_note finally turns into the text for
 * the user.
 */
#include "exchange/convert/import_context.h"

#include <algorithm>
#include <limits>

#include "exchange/convert/convert_common.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_counted.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "platform/ui_service.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text_style.h"

namespace zydwg {

namespace {

// ASCII names are taken byte for byte and others converted to CP936, the encoding record_name
// yields, so keys made from kernel names and from file names can be compared as bytes.
std::string name_of(const GX_String& s) {
  return s.is_ascii() ? std::string(s.view()) : s.to_cp936();
}

// The first object of a name wins, as a walk from the head of the list would find it.
template <class T>
void keep_first(std::unordered_map<std::string, T*>& map, std::string key, T* value) {
  // emplace leaves an existing entry untouched; an assignment through the key would let the last
  // duplicate win.
  map.emplace(std::move(key), value);
}

template <class T>
T* find(const std::unordered_map<std::string, T*>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

Import_Context::Import_Context(OdDbDatabase& d, GX_Drawing& dr, GX_Operation* o, std::string& k)
    : db(d), drawing(dr), op(o), kind(k) {
  // What the drawing already holds is found as well as what the import adds.
  for (GX_Object* o2 = drawing.layer_list().get_head(); o2; o2 = o2->next())
    add_layer(static_cast<GX_Layer*>(o2));
  for (GX_Object* o2 = drawing.text_style_list().get_head(); o2; o2 = o2->next())
    add_text_style(static_cast<GX_Text_Style*>(o2));
  for (GX_Object* o2 = drawing.dim_style_list().get_head(); o2; o2 = o2->next())
    add_dim_style(static_cast<GX_Dim_Style*>(o2));
  for (GX_Object* o2 = drawing.line_type_list().get_head(); o2; o2 = o2->next())
    add_line_type(static_cast<GX_Line_Type*>(o2));
  // The id test guards the static_cast: an object in the list with another id is passed over.
  for (GX_Object* o2 = drawing.block_list().get_head(); o2; o2 = o2->next())
    if (o2->object_id() == gx_id::id_block) add_block(static_cast<GX_Block*>(o2));
}

// Cached by handle. The returned reference stays valid as more names are added, because growth of
// an unordered_map does not move its elements. A record that does not open leaves an empty string
// cached, so it is not tried again.
const std::string& Import_Context::record_name(const OdDbObjectId& id) {
  auto [it, added] = record_names_.try_emplace(id.getHandle());
  if (added)
    if (auto rec = odOpen<OdDbSymbolTableRecord>(id)) it->second = kit_text(rec->getName());
  return it->second;
}

GX_Layer* Import_Context::layer(const std::string& name) const { return find(layers_, name); }
GX_Text_Style* Import_Context::text_style(const std::string& name) const {
  return find(styles_, name);
}
GX_Dim_Style* Import_Context::dim_style(const std::string& name) const {
  return find(dim_styles_, name);
}
GX_Line_Type* Import_Context::line_type(const std::string& name) const {
  return find(line_types_, lower_mbcs(name));
}
GX_Block* Import_Context::block(const std::string& name) const {
  return find(blocks_, lower_mbcs(name));
}

void Import_Context::add_layer(GX_Layer* l) {
  if (l) keep_first(layers_, name_of(l->name()), l);
}
void Import_Context::add_text_style(GX_Text_Style* s) {
  if (s) keep_first(styles_, name_of(s->name()), s);
}
void Import_Context::add_dim_style(GX_Dim_Style* s) {
  if (s) keep_first(dim_styles_, name_of(s->name()), s);
}
void Import_Context::add_line_type(GX_Line_Type* t) {
  if (t) keep_first(line_types_, lower_mbcs(t->name()), t);
}
void Import_Context::add_block(GX_Block* b) {
  if (b) keep_first(blocks_, lower_mbcs(name_of(b->name())), b);
}
// Searches by pointer rather than by name: a duplicate that lost to an earlier block has no entry,
// and erasing by name would drop the other block's. The loop must stop after the erase, which
// invalidates the iterator.
void Import_Context::forget_block(GX_Block* b) {
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
    if (it->second == b) {
      blocks_.erase(it);
      break;
    }
  // The list of blocks awaiting a fix holds raw pointers too, so the block has to leave it as
  // well.
  std::erase(fix_blocks, b);
}

// One entity may yield several kernel objects, and each one after `last` gets the same record. The
// caller must take the tail before converting; a null `last` with a list that was not empty would
// credit the earlier objects to this entity too.
void Import_Context::note_made(const OdDbEntity& e, GX_Object* last, GX_Object_List& target) {
  if (!source) return;
  const uint64_t record = db.fileHandleOf(e.objectId().getHandle());
  for (GX_Object* o = last ? last->next() : target.get_head(); o; o = o->next())
    source->note(*o, record);
}

// Only binds and appends; the system id comes from a separate call to assign_system_id.
void Import_Context::place(GX_Drawable* e, GX_Object_List& target) {
  e->drawing(&drawing);
  target.add_tail(e);
}

// For example, with the counter at 10 and 25 wanted and free, the entity gets 25 and the counter
// rises to 25; a second entity wanting 25 then gets 26. The entity's previous id is released
// first, so it can be given the same one again.
void Import_Context::assign_system_id(GX_Drawable& e, int64_t wanted) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (e.system_id() != 0) ids_.remove(e.system_id());
  uint32_t id = 0;
  // `wanted` is compared in 64 bits before it is narrowed, so a value past the 32-bit limit falls
  // to the counter instead of wrapping to some other id.
  if (wanted > 0 && wanted <= kMax && !ids_.has(uint32_t(wanted))) {
    id = uint32_t(wanted);
  } else if (drawing.max_system_id() < kMax) {
    // A counter read as negative from a file still numbers from 1.
    id = uint32_t(std::max<int32_t>(drawing.max_system_id(), 0) + 1);
    // Ids kept from the file may sit above the counter only when the file's counter was low.
    while (ids_.has(id) && id < uint32_t(kMax)) ++id;
    // The search stops at the limit even if that id is taken; 0 then means no id, and nothing is
    // recorded for it.
    if (ids_.has(id)) id = 0;
  }
  e.system_id(id);
  if (id == 0) return;
  ids_.add(id);
  // The counter only rises here, so a small wanted id does not pull it back below numbers already
  // handed out.
  if (int64_t(id) > drawing.max_system_id()) drawing.max_system_id(int32_t(id));
}

void Import_Context::note_left_out(const OdDbEntity& e) {
  // A proxy by the class it stands for, as the file names it.
  std::string name;
  if (auto p = dynamic_cast<const OdDbProxyEntity*>(&e)) name = odUtf8(p->originalClassName());
  // Reached with an empty name by entities that are not proxies and by proxies that give no class
  // name; the kind's DXF name comes next, then the runtime class name.
  if (name.empty()) {
    const OdDbEntityKind* k = odDbKindOf(&e);
    name = k && k->dxfName ? k->dxfName : e.isA()->name();
  }
  note_left_out(name, 1);
}

namespace {

// A linear search over a vector, not a map, keeps the order in which names were first met. Noting
// "RAY" once and then twice more leaves one entry with a count of 3.
void count_in(std::vector<std::pair<std::string, size_t>>& list, const std::string& name,
              size_t n) {
  for (auto& [known, count] : list)
    if (known == name) {
      count += n;
      return;
    }
  list.emplace_back(name, n);
}

void append_counts(std::string& s, const char* zh, const char* en,
                   const std::vector<std::pair<std::string, size_t>>& list) {
  // An empty list must add nothing, or its heading would stand without items.
  if (list.empty()) return;
  s += std::string(s.empty() ? "" : "\n") + zy::ui_pick(zh, en);
  for (size_t i = 0; i < list.size(); ++i)
    s += (i ? ", " : " ") + odCounted(list[i].second, list[i].first);
  s += ".";
}

}  // namespace

void Import_Context::note_left_out(const std::string& name, size_t n) { count_in(left_out, name, n); }

void Import_Context::note_changed(const std::string& what, size_t n) { count_in(changed, what, n); }

void Import_Context::note_unusable(const std::string& what, size_t n) {
  count_in(unusable, what, n);
}

void Import_Context::note_missing_file(const std::string& path) {
  // A drawing may name the same file many times; the note lists a few dozen at most.
  constexpr size_t kListed = 32;
  // The size is tested first, so a full list costs no search. Paths beyond the limit are dropped
  // without being counted.
  if (missing_files.size() < kListed &&
      std::find(missing_files.begin(), missing_files.end(), path) == missing_files.end())
    missing_files.push_back(path);
}

// Each section starts a new line only when text precedes it, so the result has no leading newline
// and stays empty when there is nothing to report.
std::string Import_Context::left_out_note() const {
  std::string s;
  if (!left_out.empty()) {
    s = zy::ui_pick("以下类型本系统不显示，未打开：", "Left out, as kinds this system does not show:");
    for (size_t i = 0; i < left_out.size(); ++i)
      s += (i ? ", " : " ") + odCounted(left_out[i].second, left_out[i].first);
    s += ".";
  }
  append_counts(s, "以下图元的数据无法显示，未打开：", "Left out, as their data cannot be drawn:",
                unusable);
  // A save from the file writes these back as they came; what a save loses, its own note names.
  append_counts(s, "以下内容未按原样打开（存为 DWG 或 DXF 时，未编辑的按原样写回）：",
                "Opened otherwise than the file had them (a DWG or DXF save writes them back where "
                "not edited):", changed);
  if (oversized_arrays) {
    s += std::string(s.empty() ? "" : "\n") +
         zy::ui_pick("块阵列超过 16777216 个单元（单个或全图合计），未打开：",
                     "Left out, as block arrays past 16,777,216 cells (one array alone or the "
                     "drawing's arrays together): ") + std::to_string(oversized_arrays) + ".";
  }
  if (!missing_files.empty()) {
    s += std::string(s.empty() ? "" : "\n") +
         zy::ui_pick("找不到以下图片，只显示其边框：", "Pictures not found, shown as their frames:");
    for (size_t i = 0; i < missing_files.size(); ++i) s += (i ? ", " : " ") + missing_files[i];
    s += ".";
  }
  if (pictures.cut_count()) s += std::string(s.empty() ? "" : "\n") + pictures.note();
  return s;
}

}  // namespace zydwg
