#pragma once

// The records of the entity kinds: the DXF type name of an entity, the groups after its
// common data, and the sub-entities that follow it (vertices, attributes).
//
// Ownership: nothing is kept; entities are borrowed for the call.

#include <vector>

#include "exchange/kit/db_object.h"

class OdDxfSink;

// The DXF type name ("LINE", "LWPOLYLINE", ...), or null for a kind without a record.
const char* odDxfEntityType(const OdDbEntity* ent);
// The entity's own groups, from its first subclass marker on. `version` is the kit number.
// `dimBlock`, when given, names the block a dimension shows (in place of its own);
// `imageReactor` is the handle of an image's link object to its definition.
void odDxfEntityBody(OdDxfSink& out, int version, const OdDbEntity* ent,
                     const OdString* dimBlock = nullptr, uint64_t imageReactor = 0);
// Entities written after this one and closed by a SEQEND: a polyline's vertices, a block
// reference's attributes. Empty for other kinds.
std::vector<OdDbEntityPtr> odDxfFollowers(const OdDbEntity* ent);
