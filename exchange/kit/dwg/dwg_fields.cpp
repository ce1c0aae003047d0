#include "exchange/kit/dwg/dwg_fields.h"

#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_error.h"

void dwgEntityFields(DwgArchive& ar, OdDbEntity& entity, int type, DwgOwned& owned,
                     DwgEntityRefs& refs) {
  // Each kind carries its fields in its entry; one the file numbers through its class table
  // is known by the entity's class.
  const OdDbEntityKind* kind = type > 0   ? odDbKindByDwgType(type)
                               : type < 0 ? odDbKindOf(&entity)
                                          : nullptr;
  if (!kind || !kind->dwgFields) odThrow(eInvalidInput);
  kind->dwgFields(ar, entity, type, owned, refs);
}
