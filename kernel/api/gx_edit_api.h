#pragma once

// Drawing edits for hosts: moving the entities of a layer from one drawing (in memory or in a
// KRX file) into another with the layer and blocks they need, deleting blocks nothing
// references, breaking a line or vertex list at a picked point, exploding a hatch's rendered
// pattern, adding or removing a vertex, and reading a KRX file's reference name.

#include <cstddef>

#include "kernel/zykern_export.h"

class GX_Drawable;
class GX_Drawing;
class GX_Hatch;
class Zy_Pt;
class Zy_Tran;
class Zy_Void_List;

// Moves the entities of `source`'s entity list on the named layer into `target`, with the
// layer (when the target has none of that name) and the blocks their references reach (when
// the target has none of that name). A layer or block the source still uses after the move is
// copied instead of moved; moved entities lose their line type; references bind to the
// target's blocks by name. Group members whose group stays behind stay too. Runs
// api_gx_simplify_drawing on the source first. False when the layer is missing, has nothing
// to move, or the drawings are the same.
ZYKERN_API bool api_gx_insert_layer(GX_Drawing& target, GX_Drawing& source, const char* layer_name);

// Deletes every block that no block reference anywhere in the drawing is bound to (through
// the drawing's removal, so an undo command can bring them back). False when there is none.
ZYKERN_API bool api_gx_simplify_drawing(GX_Drawing& drawing);

// Breaks a line (id 50) or vertex list (id 51) at the point picked within `tolerance`: the
// entity keeps one part and a copy, filed in `drawing`, the other (a line keeps the part from
// its start, a vertex list the part after the point). A pick at a line's end, or on a vertex
// of a vertex list, changes nothing and gives true; arcs, splines, circles and ellipses are
// left whole (true). False for a null entity, a missed pick, a point on a vertex list's first
// or last vertex, or any other kind.
ZYKERN_API bool api_gx_break_geom(GX_Drawable* entity, const Zy_Pt& point, double tolerance,
                                  GX_Drawing& drawing);

// Copies the reference name stored in a KRX file's header (after its preview) into `name`
// with a terminating zero. False for a null argument, a file that is missing, not ".krx", not
// a KRX header, older than version 464, without preview or name, damaged or cut short, or a
// name that does not fit `capacity` bytes with its zero. `name` is untouched on failure.
ZYKERN_API bool api_gx_get_referance_file_of_KRX(const char* path, char* name, size_t capacity);
// The same for callers' MAX_PATH buffers (260 bytes).
ZYKERN_API bool api_gx_get_referance_file_of_KRX(const char* path, char* name);

// One point entity per rendered pattern list of one point and one vertex list per longer list,
// mapped by `transform`, built and filed in `drawing` and appended to `created`. The hatch is
// left as it is. The short is not used.
ZYKERN_API void api_explode_hatch(GX_Hatch* hatch, short, GX_Drawing* drawing,
                                  Zy_Void_List& created, Zy_Tran& transform);

// Loads a KRX file into a scratch operation and moves the entities of the named layers (char*
// names) into `target`, as api_gx_insert_layer does; the blocks of the file the target lacks
// come over too, and line types are bound by name before the scratch drawing closes. The
// active operation is the same afterwards. False for a null target or path, no names, or a
// file that cannot be read.
ZYKERN_API bool api_insert_layer_krx(GX_Drawing* target, const char* path, Zy_Void_List& layer_names);

// Adds a vertex on a segment of a vertex list within `tolerance` of the point, or removes the
// vertex there, and rebuilds it; other kinds are left alone. False only for a null entity.
ZYKERN_API bool api_geom_add_or_remove_point(GX_Drawable* entity, const Zy_Pt& point,
                                             double& tolerance);
