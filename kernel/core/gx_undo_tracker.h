#pragma once

// Internal: which undo steps name which objects and lists, so that an object or list
// destroyed outside the log is dropped from every step that names it.

class GX_Object;
class GX_Object_List;
class GX_Sub_Command;

class GX_Undo_Tracker {
 public:
  static void track(GX_Object* object, GX_Sub_Command* step);
  static void untrack(GX_Object* object, GX_Sub_Command* step);
  static void track(GX_Object_List* list, GX_Sub_Command* step);
  static void untrack(GX_Object_List* list, GX_Sub_Command* step);
  // Called by the destructors; every step naming the pointer is told to forget it.
  static void destroyed(GX_Object* object);
  static void destroyed(GX_Object_List* list);
};
