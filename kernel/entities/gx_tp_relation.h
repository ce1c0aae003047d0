#pragma once

// Topology relations: groups of vertex lists (GX_Lines) connected through the block
// references on their vertices, each with an id and a colour. The group id lives in the
// relation, never in the entities' user ids, which belong to the host. The relations of a
// drawing are owned by the kernel and go away with the drawing or the next rebuild; the
// drawing's tp_list() names them.

#include <cstdint>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_void_list.h"

class GX_Drawable;
class GX_Drawing;
class GX_Layer;
class GX_Lines;
class GX_Mouse_Tool;

class ZYKERN_API GX_Tp_Relation {
 public:
  GX_Tp_Relation(int32_t id, GX_Drawing* drawing) : id_(id), drawing_(drawing) {}
  virtual ~GX_Tp_Relation() = default;

  // Colours the lines (when colour >= 0) and collects the references on their vertices.
  void build(int32_t colour);
  // e takes entry id of the colour-index table (ids 0..254).
  void change_color(GX_Drawable* e) const;
  Zy_Void_List& lines() { return lines_; }
  Zy_Void_List& members() { return members_; }
  int32_t id() const { return id_; }
  void id(int32_t v) { id_ = v; }
  GX_Drawing* drawing() const { return drawing_; }
  // The relation holding `lines` in its drawing, or null.
  static GX_Tp_Relation* of(GX_Lines* lines);

 private:
  Zy_Void_List lines_;
  Zy_Void_List members_;
  int32_t id_;
  GX_Drawing* drawing_;
};

// The colour of index i (0..255) of the relations' colour table.
ZYKERN_API uint32_t gx_tp_color(int i);
// Rebuilds every relation of the drawing; false (as it always was).
ZYKERN_API bool api_gx_rebuild_tp_relation(GX_Drawing* drawing, GX_Layer* layer);
// Connects vertex `index` of lines to another vertex list or reference; 1 when connected, 0
// when not (also for an index outside the vertices).
ZYKERN_API int api_link_pt_to_other(GX_Lines* lines, int index, const Zy_Pt& pt,
                                    GX_Drawable* other, GX_Mouse_Tool* tool);
