#pragma once

// Rotation, reflection and scaling of entity lists about a base point. Each kind keeps its
// own parameters consistent (text styles, reference scales, hatch angles, bulges, arc ends);
// group members follow their group. Locked entities are skipped by all three.
//
// Undo: rotation and scaling record nothing themselves: the caller records a drag step
// (GX_Undo_Redo::rec_drag), which undoes by transforming back through these functions.
// Reflection in place records a backup of every entity it changes; reflected copies are
// recorded as created.

#include "kernel/zykern_export.h"

class GX_Drawable;
class Zy_Pt;
class Zy_Tran;
class Zy_Uvec;
class Zy_Void_List;

// Turns every unlocked entity counter-clockwise by `angle` (radians) about `base`. False for
// an empty list.
ZYKERN_API bool api_gx_rotate_entity_list(Zy_Void_List& list, const Zy_Pt& base, double angle);

// Reflects the entities about the line through `base` along `direction`. In place (the
// kernel's form) `copies` is left alone; with `as_copies` every unlocked entity is copied,
// the copy reflected and filed in the active drawing and appended to `copies`, and the
// sources stay. False for an empty list or a direction without length.
ZYKERN_API bool api_gx_mirror_entity_list(Zy_Void_List& list, const Zy_Pt& base,
                                          const Zy_Uvec& direction, Zy_Void_List& copies,
                                          bool as_copies = false);

// Scales every unlocked entity about `base` by sx along x and sy along y. A circle or arc
// scaled unevenly becomes an ellipse or elliptic arc in its place (the list entry follows).
// False for an empty list, for factors both exactly 1, and for a factor of magnitude below
// the base tolerance (such a scale could not be undone).
ZYKERN_API bool api_gx_scale_entity_list(Zy_Void_List& list, const Zy_Pt& base, double sx,
                                         double sy);

// The angle a reflection about a line along (ux, uy) uses: in [pi, 2pi).
ZYKERN_API double gx_mirror_line_angle(double ux, double uy);

// Installs the rotate and scale functions behind the undo log's drag step, and the moving of
// a reference's attribute texts behind its move step.
void gx_install_transform_hooks();
