#pragma once

// One entry per entity kind: its DXF record name, its DWG type number, its class and the
// functions that read and write it in each format. A kind with a home of its own keeps its
// class, its DXF groups, its DWG fields and its entry in one file pair (db_line.h and .cpp
// for the example; db_kind_fields.h has the pieces), and the registry lists it once
// (db_entity_kinds.cpp). Every kind has such a home.
//
// A kind is found by the DXF name of a record, by a DWG type number, or by an entity's class
// (the nearest registered class up its parents). Kinds that share a DXF record but not a DWG
// number (the dimensions, polylines, vertices, array references) have an entry each; the
// first reading entry of a DXF name reads it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/kit/db_object.h"

class DwgArchive;
class OdDxfEntityIn;
class OdDxfEntityOut;
class OdDxfR12Out;
struct DwgEntityRefs;
struct DwgOwned;

struct OdDbEntityKind {
  const char* dxfName;      // the record name; null for a kind without a record
  // The fixed DWG object type number (one numbering from R13 on); 0 for kinds that DWG files
  // number through their class table (by the DXF name) or that have no DWG record.
  int dwgType;
  const OdRxClass* (*desc)();
  // Builds the entity of the record the reader holds; null leaves it out. Null: not read.
  OdDbEntityPtr (*dxfRead)(OdDxfEntityIn& in) = nullptr;
  // Writes the groups after the common entity data. Null: the 2000 and later forms leave the
  // kind out, with a warning to the host.
  void (*dxfWrite)(OdDxfEntityOut& out, const OdDbEntity* ent) = nullptr;
  // Writes the whole R12 record (what R12 has in its place). Null: left out with a warning.
  void (*r12Write)(OdDxfR12Out& out, const OdDbEntity* ent) = nullptr;
  // Entities that follow the record and end at a SEQEND (vertices, attributes).
  std::vector<OdDbEntityPtr> (*followers)(const OdDbEntity* ent) = nullptr;
  // Only read after its parent record (VERTEX, ATTRIB); elsewhere skipped.
  bool followerOnly = false;
  // A class the CLASSES section of later forms declares.
  bool customClass = false;
  // Reads or writes the DWG fields of `e`, recorded with DWG `type` (dwg_fields.h says what
  // `owned` and `refs` carry). Null: the DWG reader's own dispatch has the kind.
  void (*dwgFields)(DwgArchive& ar, OdDbEntity& e, int type, DwgOwned& owned,
                    DwgEntityRefs& refs) = nullptr;
  // Whether the form of `version` (2000 or later) can hold this entity (some data has no DXF
  // form); a false one is left out with a warning to the host. Null: always.
  bool (*dxfWritable)(const OdDbEntity* ent, int version) = nullptr;
};

// Null when no kind has that record name.
const OdDbEntityKind* odDbKindByDxfName(std::string_view name);
// Null when no kind has that fixed DWG type number.
const OdDbEntityKind* odDbKindByDwgType(int type);
// Null when neither the entity's class nor any of its parents has an entry.
const OdDbEntityKind* odDbKindOf(const OdDbEntity* ent);
// The name messages give an object's kind: a proxy's by the class it stands for, a kind
// with a record by its DXF name, any other by its class name without the kit's prefix,
// upper-case (3DSOLID).
std::string odDbKindName(const OdDbObject* o);
// Every entry, family by family.
std::span<const OdDbEntityKind* const> odDbEntityKinds();

// The kinds with a home of their own, one function per file pair.
std::span<const OdDbEntityKind> odDbLineKinds();
std::span<const OdDbEntityKind> odDbPointKinds();
std::span<const OdDbEntityKind> odDbRayKinds();
std::span<const OdDbEntityKind> odDbCircleKinds();
std::span<const OdDbEntityKind> odDbEllipseKinds();
std::span<const OdDbEntityKind> odDbSplineKinds();
std::span<const OdDbEntityKind> odDbSolidKinds();
std::span<const OdDbEntityKind> odDbFaceKinds();
std::span<const OdDbEntityKind> odDbPolylineKinds();
std::span<const OdDbEntityKind> odDbHeavyPolylineKinds();
std::span<const OdDbEntityKind> odDbVertexKinds();
std::span<const OdDbEntityKind> odDbBlockReferenceKinds();
std::span<const OdDbEntityKind> odDbDimensionKinds();
std::span<const OdDbEntityKind> odDbLeaderKinds();
std::span<const OdDbEntityKind> odDbFcfKinds();
std::span<const OdDbEntityKind> odDbTextKinds();
std::span<const OdDbEntityKind> odDbMTextKinds();
std::span<const OdDbEntityKind> odDbArcAlignedTextKinds();
std::span<const OdDbEntityKind> odDbRTextKinds();
std::span<const OdDbEntityKind> odDbHatchKinds();
std::span<const OdDbEntityKind> odDbViewportKinds();
std::span<const OdDbEntityKind> odDbRasterImageKinds();
std::span<const OdDbEntityKind> odDbOle2FrameKinds();
std::span<const OdDbEntityKind> odDbProxyEntityKinds();
std::span<const OdDbEntityKind> odDbShapeKinds();
std::span<const OdDbEntityKind> odDbModelerEntityKinds();
std::span<const OdDbEntityKind> odDbMlineKinds();
