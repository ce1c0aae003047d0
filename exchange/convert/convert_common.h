#pragma once

// Conversions both directions of the exchange share between kit values and kernel values:
// colours, line weights, names and texts (CP936), points, angles and object coordinate
// systems. Pure functions; nothing here touches a drawing.

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/kit/od_color.h"
#include "exchange/kit/od_ge.h"
#include "exchange/kit/od_string.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/entities/gx_block.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"

namespace zydwg {

// A kit colour as the kernel keeps it: a COLORREF plus the by-layer / by-block markers.
struct Kernel_Colour {
  COLORREF rgb = 0;
  bool by_layer = false;
  bool by_block = false;
};

// The palette colour of an index 1..255 (index 7 white); index 0 gives the palette's entry 0.
// Any other index (256 by layer, negatives, damaged values) has no palette entry: `fallback`.
COLORREF aci_colour(int index, COLORREF fallback = 0);

// By layer (method or index 256) gives `layer_rgb` and the by-layer marker, by block (method or
// index 0) 0 and the by-block marker, an index its palette entry, a true colour its RGB.
Kernel_Colour kernel_colour(const OdCmColor& c, COLORREF layer_rgb = 0);

// A layer's colour: an index through the palette, a true colour as RGB. A negative index
// (a layer switched off in older files) uses its absolute value.
COLORREF layer_colour(const OdCmColor& c);

inline constexpr const char* kXrefPathProp = GX_Block::kXrefPathProp;

// A file group's description and its "not selectable" flag, which the kernel's group does
// not use: kept in the group's property list (a flag only when set).
inline constexpr const char* kGroupDescriptionProp = "*GROUP_DESCRIPTION";
inline constexpr const char* kGroupUnselectableProp = "*GROUP_UNSELECTABLE";

// An entity's transparency as the file stores it (a number), which the kernel does not draw:
// kept in the entity's property list, only by the few entities that have one.
inline constexpr const char* kTransparencyProp = "*TRANSPARENCY";

// A circle, arc, text or block reference seen from below (extrusion 0,0,-1): the kernel holds
// it in the world, facing up (a text backwards, a reference mirrored); the mark lets a save
// write it facing down again, with the file's own values.
inline constexpr const char* kFacingDownProp = "*FACING_DOWN";
inline bool marked_facing_down(const GX_Drawable& e) {
  const char* v = e.prop_list().get_val(kFacingDownProp);
  return v && *v == '1';
}

// The header variables of a drawing's units that the kernel does not use itself: an open
// keeps each in the drawing's property list as "*$NAME", a save writes it back, so a
// millimetre drawing stays one whatever this system's measurement setting.
struct Header_Var {
  const char* name;
  bool real;
};
inline constexpr Header_Var kUnitVars[] = {
    {"INSUNITS", false}, {"LUNITS", false},  {"LUPREC", false}, {"AUNITS", false},
    {"AUPREC", false},   {"ANGBASE", true},  {"ANGDIR", false}, {"MEASUREMENT", false},
    {"UNITMODE", false},
};

// Kit text to kernel CP936; characters CP936 lacks become "\U+XXXX".
std::string kit_text(const OdString& s);
// Kernel CP936 to kit text (escapes stay as typed).
OdString kernel_text(std::string_view s);

// ASCII lower case; double-byte characters are left whole.
std::string lower_mbcs(std::string_view s);

inline Zy_Pt to_pt(const OdGePoint3d& p) { return Zy_Pt(p.x, p.y, p.z); }
inline Zy_Pt to_pt(const OdGePoint2d& p, double z = 0.0) { return Zy_Pt(p.x, p.y, z); }
inline OdGePoint3d to_od(const Zy_Pt& p) { return {p.x, p.y, p.z}; }

inline bool finite(double v) { return v == v && v - v == 0.0; }
inline bool finite(const OdGePoint3d& p) { return finite(p.x) && finite(p.y) && finite(p.z); }

// An angle brought into [0, 2 pi) by remainder; non-finite angles give 0.
double norm_angle(double a);
// The direction of (x, y) in [0, 2 pi): acos of the x share, mirrored for y below 0.
double direction_angle(double x, double y);

// The arbitrary-axis rule: the x and y axes of the object coordinate system of `normal`.
void ocs_axes(const OdGeVector3d& normal, OdGeVector3d& x_axis, OdGeVector3d& y_axis);
// A point of the OCS of `normal` in world coordinates.
OdGePoint3d ocs_to_world(const OdGeVector3d& normal, const OdGePoint3d& p);

}  // namespace zydwg
