#pragma once

// The narrow interface through which the drawing database reaches entity kinds that live in a
// later layer: block definitions, block references (single and multiple) and groups. The
// entity layer installs one implementation; without it the drawing treats every object as a
// plain entity: no block has entities, no reference is bound, no group has members.

#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Drawing;
class GX_Object;
class GX_Object_List;
class Zy_Qdc;
class Zy_Tran;

class ZYKERN_API GX_Entity_Link {
 public:
  virtual ~GX_Entity_Link();

  // The entity list a block definition owns; null for any other object.
  virtual GX_Object_List* block_entities(GX_Object& block) = 0;
  // The block definition a reference draws (single or multiple insert, dimension); null when
  // the object references no block.
  virtual GX_Object* bound_block(GX_Object& reference) = 0;
  // Appends the members of a group to `out` (nothing for any other object).
  virtual void group_members(GX_Object& group, std::vector<GX_Object*>& out) = 0;
  // The member of a group that the group's last pick hit; null when none or not a group.
  virtual GX_Object* picked_member(GX_Object& group);
  // Files `member` into a group whose members are still arriving from a file. True when the
  // group now holds every member it announced.
  virtual bool add_group_member(GX_Object& group, GX_Object& member) = 0;
  // Replaces a reference by the entities of its block, appended to `into`; the reference
  // itself stays where it is. False when nothing could be made.
  virtual bool explode(GX_Object& reference, GX_Drawing& drawing, GX_Object_List& into) = 0;
  // Rebuilds a block definition's display lists and bounds (drawing may be null).
  virtual void build_block(GX_Object& block, GX_Drawing* drawing) = 0;
  // The name of a table entry of a later layer (block, text style, dimension style...);
  // null when the object has none.
  virtual const char* table_name(GX_Object& entry) = 0;
  // After a file was read into `drawing`: links that travel as system ids are resolved.
  virtual void after_load(GX_Drawing& drawing);
  // The highlight a view draws for a block reference under the cursor; nothing for others.
  virtual void draw_highlight(GX_Object& reference, HDC dc, Zy_Qdc& surface, const Zy_Tran& view);

  // The installed link, null before the entity layer installs one.
  static GX_Entity_Link* get();
  // Installs `link` (borrowed; null removes it) and returns the previous one.
  static GX_Entity_Link* install(GX_Entity_Link* link);
};
