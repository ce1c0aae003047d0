#include "exchange/kit/formats/kit_formats.h"

#include "exchange/kit/dwf/dwf_import.h"
#include "exchange/kit/dwg/dwg_format.h"
#include "exchange/kit/dwg/dwg_dxf_kept.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"

void odRegisterKitFormats() {
  // DWG first: its readers are tried in this order, and a DWG version tag is the surest sign.
  odDwgRegisterFormat();
  odDxfRegisterReader();
  odDxfRegisterWriter();
  // Multileaders and lights a DWG read keeps go into DXF as their groups.
  odDxfSetKeptEntities(&OdDxfKeptDwgEntities::make);
  odDwfRegisterReader();
}
