#pragma once

// The header variables of DWG files R13 to 2018 and the dimension variables that the header
// and dimension style records share, each described once as a table in file order and walked
// both ways: reading stores into the database, writing takes from it.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dwg/dwg_file.h"

// Records the dimension variables name by handle: text style and arrow blocks; R13 and R14
// name the arrow blocks by their text instead ("" for the default arrow).
struct DwgDimRefs {
  uint64_t txsty = 0, ldrblk = 0, blk = 0, blk1 = 0, blk2 = 0;
  OdString blkName, blk1Name, blk2Name;
};

// Handles the header names; 0 when absent.
struct DwgTableHandles {
  uint64_t handseed = 0;
  uint64_t blockControl = 0, layerControl = 0, styleControl = 0, ltypeControl = 0, viewControl = 0,
           ucsControl = 0, vportControl = 0, appidControl = 0, dimstyleControl = 0, vxControl = 0;
  uint64_t groupDictionary = 0, mlineStyleDictionary = 0, namedObjects = 0, layoutDictionary = 0,
           plotSettings = 0, plotStyleDictionary = 0;
  uint64_t modelSpace = 0, paperSpace = 0, byLayer = 0, byBlock = 0, continuous = 0;
  uint64_t clayer = 0, textstyle = 0, celtype = 0, dimstyle = 0, cmlstyle = 0, plotStyle = 0;
  DwgDimRefs dims;
  // Reading: the references of the variables the database holds as objects (the named and
  // base coordinate systems, the dimension line types, the current material and visual
  // styles), by name, for the reader to resolve once the objects are read.
  std::map<std::u16string, uint64_t> named;
};

// ---- Dimension variables ----
enum class DwgDimKind {
  kBit, kRawChar, kShort, kReal, kText, kColor, kHandle, kFit, kUnit,
  kBlockName,  // an arrow block by its name (R13 and R14), kept in the references
};
// One dimension variable: the kit's variable (kCount for one the dimension styles do not
// keep, or for the derived DIMFIT and DIMUNIT), its kind, the versions that have it (kit
// version codes, inclusive), the value written for one not kept, and the header variable
// that keeps it for the current set (null for none).
struct DwgDimField {
  OdDimVar var;
  DwgDimKind kind;
  int since, until;
  double value = 0;
  const char16_t* header = nullptr;
  bool in(int version) const { return version >= since && version <= until; }
};
std::span<const DwgDimField> dwgDimFields();

// Walks the dimension variables of `ar`'s version: reading sets `vars` (values the kit cannot
// hold keep theirs) and `refs`, writing stores them. References go to the handle stream.
// With `header` (the header's current set), the variables the styles do not keep go to and
// come from its database's header variables.
struct DwgHeaderData;
void dwgDimFields(DwgArchive& ar, OdDbDimVars& vars, DwgDimRefs& refs,
                  DwgHeaderData* header = nullptr);

// Resolves the references `read` keeps by name into `db`'s variables; those naming nothing
// the file held, or an object of the wrong kind, stay unset.
void dwgApplyNamedRefs(OdDbDatabase& db, const DwgTableHandles& read,
                       const DwgIdResolver& ids);

// ---- Header variables ----
enum class DwgVarKind {
  kBit, kShort, kLong, kLongLong, kRawChar, kReal, kText, kPoint2, kPoint3, kDate, kColor,
  kHandle,     // a reference, kept in `ref`
  kHandSeed,   // the next free handle, in the data stream
  kDims,       // the run of dimension variables
  kLineFlags,  // CELWEIGHT, ENDCAPS, JOINSTYLE and switches packed in a long
  kPlotStyle,  // CEPSNTYPE, followed by the style's handle when it names one
};
// One header variable: its name (null for one the kit does not keep), its kind, the versions
// that have it, and what is written when the database has no value of that name. A named
// reference without `ref` is the database's object of that variable.
struct DwgHeaderVar {
  const char16_t* name;
  DwgVarKind kind;
  int since, until;        // kit version codes, inclusive
  double value[3] = {};    // a number or a point
  uint64_t DwgTableHandles::*ref = nullptr;
  const char16_t* text = u"";
  bool in(int version) const { return version >= since && version <= until; }
};
std::span<const DwgHeaderVar> dwgHeaderVars();

// What the walk stores into (reading) or takes from (writing). Values in `given` stand for
// the database's when writing (the time of saving, extents worked out from the blocks).
struct DwgHeaderData {
  OdDbDatabase& db;
  DwgTableHandles& refs;
  std::map<std::u16string, OdResBufPtr> given;
  // The references of the variables the kit keeps nothing of (a current material, visual
  // styles), by their place in the list: read into it, written from it (null: written null).
  std::map<size_t, uint64_t>* unkeptRefs = nullptr;
};

// Walks the header variables of `ar`'s version. The archive's handle stream is its data
// stream before 2007. Reading, values the database refuses keep their defaults and a damaged
// section fails one of the streams.
void dwgHeaderFields(DwgArchive& ar, DwgHeaderData& data);

// The variables the form of `version` has no place for whose value in `db` is more than a new
// drawing's, in file order.
std::vector<const char16_t*> dwgHeaderUnkept(const OdDbDatabase& db, int version);

// Reads the variables from `in` (positioned at their data) into `db` and `handles`.
void dwgReadHeaderVariables(DwgStreams& in, int version, OdCodePageId cp, OdDbDatabase& db,
                            DwgTableHandles& handles, std::map<size_t, uint64_t>* unkeptRefs = nullptr);

// A lineweight of the kit (hundredths of a millimetre, or by layer, by block, default) and
// the file's index of it.
int dwgLineWeight(int index);
int dwgLineWeightIndex(int lineWeight);
