// Hatches, raster images and OLE frames.

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_kinds.h"

namespace zydwg {

void import_hatch(Entity_Job&) {}
void import_image(Entity_Job&) {}
void import_ole(Entity_Job&) {}

}  // namespace zydwg
