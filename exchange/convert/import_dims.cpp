// Dimension styles, dimensions, leaders and tolerances.

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_entities.h"
#include "exchange/convert/import_kinds.h"

namespace zydwg {

void import_dim_styles(Import_Context&) {}
void import_dimension(Entity_Job&) {}
void import_leader(Entity_Job&) {}
void import_tolerance(Entity_Job&) {}

}  // namespace zydwg
