#pragma once

// The records of the entity kinds: the DXF type name of an entity, the groups after its
// common data, and the sub-entities that follow it (vertices, attributes).
//
// Ownership: nothing is kept; entities are borrowed for the call.

#include <vector>

#include "exchange/kit/db_object.h"

class OdDxfSink;
class OdDbText;
class OdDbBlockReference;
class OdDbDimension;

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

// Parts of records the R12 form writes too; `r12` leaves out the subclass markers (and, for a
// text, the thickness, which R12 texts do not carry).
// The groups TEXT, ATTRIB and ATTDEF share, up to the kind's own groups; `style` is the name
// written for the text style.
void odDxfTextPart(OdDxfSink& out, const OdDbText* t, const OdString& style, bool r12);
// An INSERT's groups after its common data (and MINSERT's rows and columns).
void odDxfInsertPart(OdDxfSink& out, const OdDbBlockReference* br, bool r12);
// The definition point each dimension kind keeps in group 10.
OdGePoint3d odDxfDimensionDefPoint(const OdDbDimension* d);
// Group 70 of a dimension: its kind, the ordinate's axis (64) and a moved text (128).
int odDxfDimensionFlags(const OdDbDimension* d);
// The groups of the dimension's own kind (extension line points, rotation, leader length).
void odDxfDimensionKindPart(OdDxfSink& out, const OdDbDimension* d, bool r12);
