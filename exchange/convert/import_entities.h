#pragma once

// The entity walk of the import: every entity of one block record, filtered, converted by kind
// and filed into a kernel list with its general attributes; and the dimension-style pass.

#include <functional>

#include "exchange/convert/import_context.h"

class GX_Object_List;

namespace zydwg {

// Converts the entities of `record` into `target` (a block's list, the drawing's entity list
// or a layout's list). Undo recording is paused for the walk and resumed on every path.
void import_entity(Import_Context& ctx, const OdDbBlockTableRecord& record, GX_Object_List& target,
                   const Import_Walk& walk);

// One kernel dimension style per dimension style record of the database.
void import_dim_styles(Import_Context& ctx);
// Before the blocks pass: the dimension blocks that no import keeps, since their dimensions
// draw the same from their own points and style and nothing else refers to them.
void mark_dimension_blocks(Import_Context& ctx);
// The same judgement of one dimension for the reader (OdDbHostAppServices::
// dimensionDrawsItself), which then leaves out the blocks the import would not keep. Each
// verdict is kept in `verdicts` by the dimension's handle, when given, for the import to take
// rather than judge again.
std::function<bool(const OdDbDimension&)> dimension_judge(
    std::shared_ptr<Dimension_Verdicts> verdicts = nullptr);

}  // namespace zydwg
