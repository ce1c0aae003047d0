#pragma once

// The query side of the operations API: rectangle selection over a drawing's current space,
// list extents, the nine-grip hit test, the lists a host names by an id or a special code,
// kind names and host type numbers, deletion. Hosts name objects by 32-bit handles only.

#include <vector>

#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_rect_select.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/zykern_export.h"

class GX_Object;
class GX_Operation;
class Zy_Pt;
class Zy_Rect;
class Zy_Tran;
class Zy_Void_List;

// What the selector needs of kinds that live above it (block references, dimensions, traced
// text). Those layers install one implementation; without it a reference has no members and
// such annotation has no anchor points.
class ZYKERN_API GX_Select_Link {
 public:
  virtual ~GX_Select_Link();
  // The transform that maps a reference's block members into the reference's space (the
  // block's own transform, then the reference's). False when the reference has no block.
  virtual bool reference_transform(GX_Object& reference, Zy_Tran& out) = 0;
  // The single points by which annotation is hit: a dimension's text middle, the positions
  // of a traced text's characters.
  virtual void anchor_points(GX_Object& annotation, std::vector<Zy_Pt>& out) = 0;

  static GX_Select_Link* get();
  // Installs `link` (borrowed; null removes it) and returns the previous one.
  static GX_Select_Link* install(GX_Select_Link* link);
};

// Handle codes of api_gx_get_entity_list_rect_relation.
namespace gx_grip {
enum GX_Grip : int {
  grip_none = -1,
  grip_centre = 1023,
  grip_mid_y1 = 1024,
  grip_mid_y2 = 1025,
  grip_mid_x1 = 1026,
  grip_mid_x2 = 1027,
  grip_corner1 = 1028,
  grip_x1_y2 = 1029,
  grip_x2_y1 = 1030,
  grip_corner2 = 1031,
};
}  // namespace gx_grip

// Special ids of api_gx_get_entity_list_by_obj_id.
namespace gx_list_code {
constexpr long all_entities = -1;
constexpr long selection = -2;
constexpr long layers = -11;
}  // namespace gx_list_code

// The selector the drawing's api_gx_rect_select hands over to once the api is started:
// selectable entities of the current space, wholly inside (window) or crossing, each once;
// crossing descends into groups and block references. Returns how many were added.
ZYKERN_API int gx_api_rect_select(GX_Drawing& drawing, const Zy_Pt& p1, const Zy_Pt& p2,
                                  bool window, Zy_Void_List& out);

// Extents of the visible, unfrozen entities only; false (rect unchanged) when there are none.
ZYKERN_API bool api_gx_get_entity_list_rect_only_visibility(Zy_Void_List& list, Zy_Rect& rect);
// The grip of the list's extents within `tolerance` of `point` (corners before the centre),
// gx_grip::grip_none when none or the list is empty.
ZYKERN_API int api_gx_get_entity_list_rect_relation(Zy_Void_List& list, const Zy_Pt& point,
                                                    double tolerance);
// Empties `list` and fills it from the operation's drawing: -1 the enabled model-space
// entities, -2 a copy of the selection, -11 the layers, a handle its live object; 0, other
// codes and unknown handles give nothing. False when nothing could be resolved.
ZYKERN_API bool api_gx_get_entity_list_by_obj_id(Zy_Void_List& list, long object_id,
                                                 GX_Operation& operation);
// The kind's display name (CP936) copied into buffer with its terminating zero. A name that
// does not fit is cut on a character boundary and false is returned; false also for a null
// buffer or a capacity below 1.
ZYKERN_API bool api_gx_get_object_type_name(GX_Object* object, char* buffer, int capacity);
// The object id of a host type number; gx_id::id_none for unknown numbers.
ZYKERN_API long api_gx_get_objid_by_zytype(long host_type);
// Deletes the object of `handle` through the operation (undoable, no redraw). False for an
// unknown handle or when nothing was deleted.
ZYKERN_API bool api_gx_delete_entity(long handle, GX_Operation& operation);
// Kept for hosts: changes nothing.
ZYKERN_API short api_gx_move_object_to_trace(Zy_Void_List& a, Zy_Void_List& b, double x,
                                             double y);
