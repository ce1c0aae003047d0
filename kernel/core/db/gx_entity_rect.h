#pragma once

// Bounding rectangles of entity lists: the joint rectangle of the entities' cached rectangles
// (first corner: smallest x, largest y, smallest z; second: largest x, smallest y, largest z).

#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Object;
class GX_Object_List;
class Zy_Rect;
class Zy_Void_List;

// False for an empty list (rect unchanged). Otherwise rect is the joint rectangle of the
// entities, leaving out references bound to no block and entities whose corners both lie at
// the origin (a list of nothing else gives the first zero rectangle). True.
ZYKERN_API bool api_gx_get_entity_list_rect(GX_Object_List& list, Zy_Rect& rect);
ZYKERN_API bool api_gx_get_entity_list_rect(Zy_Void_List& list, Zy_Rect& rect);
// A drawable's cached rectangle; a layer's joint rectangle of its entities in `drawing`;
// anything else leaves rect unchanged.
ZYKERN_API void api_gx_get_entity_rect(GX_Object* object, Zy_Rect& rect, GX_Drawing* drawing);
