#pragma once

// One entry per symbol table record kind: its DXF record name and how the DXF reader fills it
// and the writers write it. The entries live next to the record classes (db_symtab_kinds.cpp).

#include <string_view>

#include "exchange/kit/db_object.h"

class OdDxfEntityIn;
class OdDxfEntityOut;
class OdDxfSink;
class OdDwgFiler;
class OdDbSymbolTableRecord;

struct OdDbTableRecordKind {
  const char* dxfName;
  const char* subclass;  // the record's subclass marker in the 2000 and later forms
  // Finds or adds the record called `name` and fills it from the record the reader holds;
  // a null id when the record is dropped (a name its table cannot hold).
  OdDbObjectId (*dxfRead)(OdDxfEntityIn& in, const OdString& name);
  // The groups after the record's name, in the 2000 and later forms and in R12 (null: R12 has
  // no such table).
  void (*dxfWrite)(OdDxfEntityOut& out, const OdDbSymbolTableRecord* rec) = nullptr;
  void (*r12Write)(OdDxfSink& out, const OdDbSymbolTableRecord* rec) = nullptr;
  // The DWG record's fields, read and written by one description; set by the DWG filers.
  void (*dwgFields)(OdDwgFiler& filer, OdDbSymbolTableRecord* rec) = nullptr;
};

// Null for a table this kit does not keep.
const OdDbTableRecordKind* odDbTableRecordKindByDxfName(std::string_view name);
