#pragma once

// The header variables of DWG files R13 to 2018: read in file order into the database's
// header, with the handles of the table control objects and standard records that the rest
// of the reader starts from.

#include <cstdint>
#include <span>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_file.h"

// Handles the header names; 0 when absent.
struct DwgTableHandles {
  uint64_t blockControl = 0, layerControl = 0, styleControl = 0, ltypeControl = 0, viewControl = 0,
           ucsControl = 0, vportControl = 0, appidControl = 0, dimstyleControl = 0;
  uint64_t groupDictionary = 0, mlineStyleDictionary = 0, namedObjects = 0, layoutDictionary = 0,
           plotStyleDictionary = 0;
  uint64_t modelSpace = 0, paperSpace = 0;
  uint64_t clayer = 0, textstyle = 0, celtype = 0, dimstyle = 0;
  // Dimension variables that name records: text style and arrow blocks.
  uint64_t dimtxsty = 0, dimldrblk = 0, dimblk = 0, dimblk1 = 0, dimblk2 = 0;
};

// The runs of plain values near the start of the section (switches, shorts, reals), each
// variable described once for reading and writing: its name (null for one the kit does not
// keep), its kind, the versions that have it and the value written when the kit has none.
enum class DwgVarKind { kBit, kShort, kLong, kReal };
struct DwgHeaderVar {
  const char16_t* name;
  DwgVarKind kind;
  int since, until;  // kit version codes, inclusive
  double value = 0;  // written when the database has no value of that name
  bool in(int version) const { return version >= since && version <= until; }
};
std::span<const DwgHeaderVar> dwgHeaderSwitches();
std::span<const DwgHeaderVar> dwgHeaderShorts();
std::span<const DwgHeaderVar> dwgHeaderReals();

// Reads the variables from `in` (positioned at their data) into `db` and `handles`. Values
// the database refuses keep their defaults; a damaged section fails one of the streams.
void dwgReadHeaderVariables(DwgStreams& in, int version, OdCodePageId cp, OdDbDatabase& db,
                            DwgTableHandles& handles);
