#pragma once

// GX_Drawing: the in-memory database of one drawing: its information record, the model-space
// entity list, the tables (blocks, layers, line types, text and dimension styles, views,
// viewports, layouts, multiline and hatch types), the selection, the extents and the id
// counter. Ownership: the drawing owns and deletes every object of its entity, block, layer,
// dimension-style, viewport, named-view, text-style, layout and line-type lists (its line
// types are its own copies); the hidden, shape-font, multiline-type and hatch-type lists, the
// selection, the groups being read and the topology relations only borrow.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_name_index.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_saveload_progress.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class GX_Drawable;
class GX_Drawing;
class GX_Drawing_Source;
class GX_Layer;
class GX_Layout;
class GX_Line_Type;
class GX_Text_Style;

// The kernel's default text style, made by the text layer on first use; null until then.
ZYKERN_API extern GX_Text_Style* g_text_style;

// Told when an object leaves the drawing (deleted, or handed to the undo log) and when the
// drawing itself goes, so that holders drop their pointers. Observers are borrowed.
class ZYKERN_API GX_Drawing_Observer {
 public:
  virtual ~GX_Drawing_Observer();
  virtual void object_removed(GX_Drawing& drawing, GX_Object* object) = 0;
  virtual void drawing_destroyed(GX_Drawing& drawing) = 0;
};

class ZYKERN_API GX_Drawing {
 public:
  static constexpr int32_t kKernelVersion = 475;

  GX_Drawing();
  explicit GX_Drawing(const GX_String& filename);
  virtual ~GX_Drawing();
  GX_Drawing(const GX_Drawing&) = delete;
  GX_Drawing& operator=(const GX_Drawing&) = delete;

  GX_Drawing_Info& drawing_info() { return info_; }
  GX_Object_List& open_obj_list() { return objects_; }
  GX_Object_List& object_list() { return objects_; }
  GX_Object_List& hide_list() { return hidden_; }
  GX_Object_List& named_view_list() { return named_views_; }
  GX_Object_List& view_port_list() { return viewports_; }
  GX_Object_List& layout_list() { return layouts_; }
  GX_Object_List& block_list() { return blocks_; }
  GX_Object_List& layer_list() { return layers_; }
  GX_Object_List& dim_style_list() { return dim_styles_; }
  GX_Object_List& text_style_list() { return text_styles_; }
  GX_Object_List& shp_list() { return shapes_; }
  GX_Object_List& line_type_list() { return line_types_; }
  GX_Object_List& mline_type_list() { return mline_types_; }
  GX_Object_List& hatch_type_list() { return hatch_types_; }
  const Zy_Tran& zoom_transf() const { return zoom_; }
  void zoom_transf(const Zy_Tran& t) { zoom_ = t; }
  const GX_String& filename() const { return filename_; }
  void set_filename(const char* name) { filename_ = name ? name : ""; }
  void set_filename(const char16_t* name) { filename_ = name; }
  GX_Object* temp_block() const { return temp_block_; }
  void temp_block(GX_Object* block) { temp_block_ = block; }
  GX_Layout* get_active_layout() const { return active_layout_; }
  void set_active_layout(GX_Layout* layout) { active_layout_ = layout; }
  GX_Layer* current_layer() const { return current_layer_; }
  // Makes `layer` current; a layer's name is also kept in the information record's
  // "*CURRENT_LAYER" property so that it survives a save.
  void current_layer(GX_Layer* layer);
  Zy_Void_List& selection() { return selection_; }
  Zy_Rect& sel_rect() { return sel_rect_; }
  Zy_Rect& max_rect() { return max_rect_; }
  int32_t max_system_id() const { return max_system_id_; }
  void max_system_id(int32_t id) { max_system_id_ = id; }
  Zy_Void_List& tp_list() { return tp_list_; }
  Zy_Pt& fi_position() { return file_position_; }
  Zy_Pt& fo_position() { return file_position_; }
  // Relative point encoding: fo turns p into its difference from the last position (x, y),
  // fi adds the last position back; both remember the absolute point.
  void fo_position(Zy_Pt& p);
  void fi_position(Zy_Pt& p);
  GX_String& ref_name() { return ref_name_; }
  GX_Object* ref_tail() const { return ref_tail_; }
  void ref_tail(GX_Object* e) { ref_tail_ = e; }
  int32_t read_version() const { return read_version_; }
  void read_version(int32_t v) { read_version_ = v; }
  int32_t kernel_version() const { return kKernelVersion; }
  GX_SaveLoad_Progress& progress() { return progress_; }
  // Stroke points laid out for the drawing's texts since its last whole rebuild, and which
  // cuts of the text budget have been told (the text layer keeps both).
  struct Text_Budget {
    int64_t points = 0;
    bool told_chars = false;
    bool told_points = false;
  };
  Text_Budget& text_budget() { return text_budget_; }
  const Text_Budget& text_budget() const { return text_budget_; }

  // Lookups: names compare without regard to case, double-byte characters exactly. Null when
  // nothing matches.
  GX_Object* find_block(const char* name);
  // A block of the table was renamed: its lookups follow (the index also notices a rename
  // the next time the old name is looked up).
  void block_renamed(GX_Object* block) { block_index_.rekey(block); }
  GX_Name_Index& block_index() { return block_index_; }
  GX_Name_Index& layer_index() { return layer_index_; }
  GX_Name_Index& line_type_index() { return line_type_index_; }
  GX_Name_Index& text_style_index() { return text_style_index_; }
  GX_Layer* find_layer(const char* name);
  GX_Layer* find_layer(unsigned long position);
  // "bylayer" with a layer gives the layer's line type.
  GX_Line_Type* find_line_type(const char* name, GX_Layer* layer = nullptr);
  // The drawing's line type of that name, else a copy of the kernel resources' line type of
  // that name added to this drawing's table; null when neither has it.
  GX_Line_Type* find_or_adopt_line_type(const char* name);
  GX_Object* find_text_style(const char* name);
  GX_Drawable* find_obj(unsigned long system_id);

  // Files a new object: binds it, gives it an id, then puts it into the group being read,
  // the open block, or the entity list (growing the extents). Ownership passes to the list.
  void add_object(GX_Object* object);
  // Appends to the open block or the entity list only: no id, no binding, no extents.
  void add_object_merge(GX_Object* object);
  // Announces a group read from a file whose `count` members follow; they are filed into it.
  void push_reading_group(GX_Object* group, int32_t count);
  bool is_reading_group() const { return !reading_.empty(); }
  GX_Object_List& get_active_object_list();

  // Removes a block definition: -1 when there is no such block, or when references to it
  // remain and `mode` does not allow removing them (0, or references it cannot reach);
  // mode 1 explodes every reference first, mode 2 removes them. Removed objects go through
  // lose(), so an undo command can bring everything back. 1 on success.
  int delete_block(const char* name, int16_t mode);
  // Every block reference bound to `block` anywhere in the drawing (entity list, layouts,
  // other blocks, groups), with the list that holds it (null inside a group).
  struct Reference {
    GX_Object* reference;
    GX_Object_List* list;
  };
  std::vector<Reference> find_block_references(GX_Object* block);
  // Every entity that names `layer`, wherever it sits: the entity and hidden lists, named
  // views, viewports, layouts, blocks and the members of groups in any of them.
  std::vector<GX_Drawable*> layer_users(GX_Layer* layer);

  // Takes an object out of `list` through its lose() and tells the observers.
  void remove_object(GX_Object* object, GX_Object_List& list);

  bool deal_max_rect(GX_Object* object);
  void rebuild_max_rect();
  void build_sel_rect();
  int32_t get_objs_count() const;
  void build_draw(bool skip_saved_nodes);
  void build_color() {}
  void build_layer(GX_Layer*) {}
  // After a native file is read: the current layer named by "*CURRENT_LAYER".
  void after_load_jxn();

  // The DWG or DXF file the drawing was opened from, null for a drawing that has none (new,
  // read from KRX or DWF, or merged into). Owned.
  GX_Drawing_Source* source() const { return source_.get(); }
  void source(std::unique_ptr<GX_Drawing_Source> s);

  void add_observer(GX_Drawing_Observer* observer);
  void remove_observer(GX_Drawing_Observer* observer);
  // Drops `object` from the selection and the groups being read, and tells the observers.
  void notify_removed(GX_Object* object);

 private:
  // Calls `visit` for every object of the entity and hidden lists, named views, viewports,
  // layouts and blocks (all but `skip_block`), descending into groups; `list` is the list
  // that holds the object, null for a group member.
  using Entity_Visitor = std::function<void(GX_Object* object, GX_Object_List* list)>;
  void visit_entities(GX_Object* skip_block, const Entity_Visitor& visit);

  struct Reading_Group {
    GX_Object* group;
    int32_t remaining;
  };

  GX_Drawing_Info info_;
  GX_Object_List objects_;
  GX_Object_List hidden_;
  GX_Object_List named_views_;
  GX_Object_List viewports_;
  GX_Object_List layouts_;
  GX_Object_List blocks_;
  // Blocks by name, kept in step with blocks_ (declared after it, so it goes first).
  GX_Name_Index block_index_;
  GX_Object_List layers_;
  // Layers, text styles and line types by name, each declared after its list.
  GX_Name_Index layer_index_;
  GX_Object_List dim_styles_;
  GX_Object_List text_styles_;
  GX_Name_Index text_style_index_;
  GX_Object_List shapes_;
  GX_Object_List line_types_;
  GX_Name_Index line_type_index_;
  GX_Object_List mline_types_;
  GX_Object_List hatch_types_;
  Zy_Tran zoom_;
  GX_String filename_;
  GX_Object* temp_block_ = nullptr;
  GX_Layout* active_layout_ = nullptr;
  GX_Layer* current_layer_ = nullptr;
  Zy_Void_List selection_;
  Zy_Rect sel_rect_;
  Zy_Rect max_rect_;
  int32_t max_system_id_ = 0;
  Zy_Void_List tp_list_;
  std::vector<Reading_Group> reading_;
  Zy_Pt file_position_;
  GX_String ref_name_;
  GX_Object* ref_tail_ = nullptr;
  int32_t read_version_ = 0;
  GX_SaveLoad_Progress progress_;
  Text_Budget text_budget_;
  std::vector<GX_Drawing_Observer*> observers_;
  std::unique_ptr<GX_Drawing_Source> source_;
};

// The name of a table entry (layer, line type, layout, view, or a later layer's block, text
// style...); null when it has none.
ZYKERN_API const char* gx_table_name(GX_Object* entry);
