#pragma once

// Kernel entities into kit entities: the walk over a chain or list of kernel objects, the
// data every converted entity carries (colour, line type, layer, lineweight, the plug-in's
// extended data, hyperlink), and the per-kind conversions, which live in the export_*
// files by family.
//
// An object the kit refuses is left out whole (nothing half-made stays in the target),
// noted in the context, and the walk goes on.

#include <string>
#include <vector>

#include "exchange/convert/export_context.h"
#include "exchange/kit/db_symtab.h"

class GX_Drawable;
class GX_String;
class GX_Text_Style;
class GX_Dim_Style;
class Zy_Void_List;

namespace zydwg {

// Converts the objects of the chain that starts at `first` (linked by next()) into `target`.
void export_entity(Export_Context& ctx, GX_Object* first, const OdDbObjectId& target);
// The same for the objects of a list (list mode).
void export_entity(Export_Context& ctx, const Zy_Void_List& members, const OdDbObjectId& target);
void export_entity(Export_Context& ctx, const std::vector<GX_Object*>& members,
                   const OdDbObjectId& target);

// ---- What the per-kind conversions share ----

// Which common data an entity gets.
enum FinishStep : unsigned {
  kColor = 1u << 0,
  kLinetype = 1u << 1,
  kLinetypeScale = 1u << 2,
  kXdata = 1u << 3,
  kFillItems = 1u << 4,
  kHyperlink = 1u << 5,
  kLayer = 1u << 6,
  kLineweight = 1u << 7,
  kColorToSubents = 1u << 8,
};
constexpr unsigned kCurveSteps =
    kColor | kLinetype | kLinetypeScale | kXdata | kHyperlink | kLayer | kLineweight;
constexpr unsigned kTextSteps = kColor | kXdata | kHyperlink | kLayer | kLineweight;

// Where one object's entities go.
struct Export_Target {
  Export_Context& ctx;
  OdDbBlockTableRecord* record;
  OdDbObjectId recordId;
  OdCmColor color;  // the object's entity colour
};

// Appends `ent` to the target record with the database's defaults set first.
OdDbObjectId append(Export_Target& t, OdDbEntity* ent);
// Gives `ent` the common data of `src` named by `steps`.
void finish(Export_Target& t, const GX_Drawable& src, OdDbEntity* ent, unsigned steps);
// The extended-data chain of `src` ("KADREL", its text in pieces, its system id, and the
// fill items when asked for and present).
OdResBufPtr kadrel_xdata(const GX_Drawable& src, bool fillItems);
// The colour of a kernel COLORREF: black and white index 7, else an index or a true colour.
OdCmColor kit_color(int32_t colorref);
// A true colour of a kernel COLORREF (no palette lookup).
OdCmColor true_color(int32_t colorref);

// Kernel text (code page 936, or wide) as kit text; escapes stay as typed.
OdString od_text(const GX_String& s);
OdString od_text(const std::string& cp936);
OdString od_text(const char* cp936);
// A table record's name (layer, block, style, line type, layout, group): the kernel's
// "\U+XXXX" for a character CP936 lacks becomes the character again, as a name holds no
// escapes; the writers encode it the way the target form does.
OdString od_name(const GX_String& s);
OdString od_name(const std::string& cp936);

// Records by kernel name; null when the database lacks it.
OdDbObjectId text_style_id(Export_Context& ctx, const std::string& name);
OdDbObjectId dim_style_id(Export_Context& ctx, const std::string& name);
OdDbObjectId linetype_id(Export_Context& ctx, const std::string& name);

// A kit layer id for a kernel layer (null: none or not exported).
OdDbObjectId layer_id(Export_Context& ctx, const GX_Drawable& src);

// The file's groups (GROUP objects, named as the kernel's) of the groups written so far.
void export_groups(Export_Context& ctx);

// The file kind (DXF name) a kernel object is written as, for the save's note.
std::string dxf_kind_name(const GX_Object& obj);
// Counts `obj` among what the save could not write.
void not_written(Export_Target& t, const GX_Object& obj);
// The save's lines for what no exporter wrote ("3 MINSERT not written"), by kind.
std::vector<std::string> not_written_lines(const Export_Context& ctx);

// Per family; each returns true when it knew the kind (even when it wrote nothing).
bool export_curve_kind(Export_Target& t, GX_Object& obj);
bool export_text_kind(Export_Target& t, GX_Object& obj);
bool export_composite_kind(Export_Target& t, GX_Object& obj);
bool export_annotation_kind(Export_Target& t, GX_Object& obj);

// Pieces of extended-data text that readers accept: at most kXdataChunk bytes of code page
// 936 each, cut between characters and never inside a "\U+XXXX" escape.
constexpr size_t kXdataChunk = 255;
std::vector<std::string> split_xdata_text(const std::string& cp936);

}  // namespace zydwg
