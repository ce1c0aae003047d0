#pragma once

// What the per-kind conversions of the import share: the job of converting one kit entity,
// and the step that files a made object and gives it its general attributes. Internal to the
// import files.

#include <memory>

#include "exchange/convert/import_context.h"
#include "exchange/kit/db_object.h"

class GX_Drawable;
class GX_Object_List;
class GX_Text;
class OdDbAttribute;

namespace zydwg {

// Which general attributes a kind takes from its entity (besides layer, colour, line type,
// extended data, hyperlink and display, which every kind gets).
enum Attr : unsigned {
  attr_none = 0,
  attr_scale = 1,       // line scale = entity scale x the drawing's LTSCALE
  attr_width = 2,       // display width and the by-layer / by-block width markers
  attr_width_only = 4,  // display width alone
};

struct Entity_Job {
  Import_Context& ctx;
  const OdDbEntity& ent;
  GX_Object_List& target;
  const Import_Walk& walk;
  Entity_Common common;
};

// The values of `ent` every conversion starts from.
Entity_Common capture(Import_Context& ctx, const OdDbEntity& ent);

// Files `e` into the job's target, sets the general attributes `attrs` names from `common`,
// then the common attributes. Returns the filed object.
GX_Drawable* file_entity(Entity_Job& job, std::unique_ptr<GX_Drawable> e, unsigned attrs);
GX_Drawable* file_entity(Entity_Job& job, std::unique_ptr<GX_Drawable> e, unsigned attrs,
                         const Entity_Common& common, const OdDbEntity& source);
// Sets the attributes `attrs` names (line scale, widths) without filing.
void set_general(Import_Context& ctx, GX_Drawable& e, const Entity_Common& c, unsigned attrs);

// Layer, colour, line type, extended data (text, KADREL system id and fill), hyperlink and
// the display list (or, for texts when the operation asks, the file's extents).
void import_entity_attributes(Import_Context& ctx, GX_Drawable& e, const Entity_Common& c,
                              const OdDbEntity& source);

// ---- kinds, by file ----
// import_entities.cpp
void import_block_reference(Entity_Job& job);
void import_minsert(Entity_Job& job);
// import_text.cpp
void import_text(Entity_Job& job);
void import_attribute_definition(Entity_Job& job);
void import_mtext(Entity_Job& job);
void import_arc_text(Entity_Job& job);
void import_rtext(Entity_Job& job);
// A reference's attribute as a text of its own (not filed).
std::unique_ptr<GX_Text> make_attribute_text(Import_Context& ctx, const OdDbAttribute& att);
// import_dims.cpp
void import_dimension(Entity_Job& job);
void import_leader(Entity_Job& job);
void import_tolerance(Entity_Job& job);
// import_hatch.cpp
void import_hatch(Entity_Job& job);
void import_image(Entity_Job& job);
void import_ole(Entity_Job& job);

}  // namespace zydwg
