#pragma once

// Pieces of a DXF file that the R12 form and the later forms write alike: the header
// variables, the shared parts of symbol-table records and extended-data values.
//
// Ownership: every function borrows its sink and database for the call.

#include <functional>
#include <span>

#include "exchange/kit/od_ge.h"
#include "exchange/kit/od_string.h"

class OdDbDatabase;
class OdDbObjectId;
class OdDbEntity;
class OdDbBlockTable;
class OdResBuf;
class OdDxfSink;
class OdDbHostAppServices;
struct OdDbSummaryInfo;
struct OdDxfWriteOptions;

// A class the CLASSES section (DXF and DWG alike) must declare when objects of it are written.
struct OdDbDeclaredClass {
  const char* dxfName;
  const char* cppName;
  const char* app;
  int proxyFlags;
  bool isEntity;
};
inline constexpr OdDbDeclaredClass kOdDbDeclaredClasses[] = {
    {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes", 0, false},
    {"ACDBPLACEHOLDER", "AcDbPlaceHolder", "ObjectDBX Classes", 0, false},
    {"LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, false},
    {"IMAGEDEF", "AcDbRasterImageDef", "ISM", 0, false},
    {"RASTERVARIABLES", "AcDbRasterVariables", "ISM", 0, false},
    {"IMAGE", "AcDbRasterImage", "ISM", 127, true},
    {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", 1, false},
    {"ARCALIGNEDTEXT", "AcDbArcAlignedText", "ATEXT", 0, true},
    {"RTEXT", "RText", "RTEXT", 0, true},
    {"WIPEOUT", "AcDbWipeout", "WipeOut|AutoCAD Express Tool|expresstools@autodesk.com", 127, true},
};

// Extents of a block's entities, leaving out viewports (the overall paper viewport frames the
// sheet, not the drawing). False when the block is missing or has nothing with extents.
bool odDxfBlockExtents(const OdDbObjectId& blockId, OdGeExtents3d& ext);

// The update date a save writes (Julian day): the options' date, else the current time.
double odDxfSaveDate(const OdDxfWriteOptions& options);

// The code page texts go in before 2007: the one the drawing declares ($DWGCODEPAGE); a name
// the kit does not know becomes ANSI_1252. `name` is what the header declares.
OdCodePageId odDxfFileCodePage(OdDbDatabase* db, OdString& name);

// Writes `$name` and value for each of `names` the database knows, in that order. The
// update dates are `now`; the drawing extents are the model and paper contents when these
// have any.
void odDxfWriteHeaderVars(OdDxfSink& out, OdDbDatabase* db, std::span<const char* const> names,
                          double now);

// Writes the database's current dimension variables as header variables; `keep`, when set,
// picks the ones to write by their style code.
void odDxfWriteHeaderDimVars(OdDxfSink& out, OdDbDatabase* db, bool (*keep)(int code) = nullptr);

// The first free name "*D<n>" in `blocks` past `number`, which it advances; dimensions
// without a block get an empty block of this name so that readers keep them.
OdString odDxfFreeDimBlockName(const OdDbBlockTable* blocks, int& number);

// Calls `fn(entity, onPaper)` for each entity of model space, then of the current paper space:
// the ENTITIES section of every form.
void odDxfForEachLayoutEntity(OdDbDatabase* db,
                              const std::function<void(const OdDbEntity*, bool)>& fn);

// Writes a text as consecutive `code` items of at most kOdDxfMaxXDataString bytes each in the
// file's encoding, cut between characters (a surrogate pair stays whole), so that each piece
// fits the limit and decodes on its own.
void odDxfWriteXDataString(OdDxfSink& out, int code, const OdString& s);

// Writes the extended-data values every form has (texts, names, control strings, points,
// reals, integers). False, writing nothing, for the others (binary chunks, handles, unknown
// codes), which the caller decides on.
bool odDxfWriteXDataValue(OdDxfSink& out, const OdResBuf* rb);

// What DXF holds of the drawing's summary from 2004 (`version`, kit numbering): who saved it
// last, then its named properties, which AutoCAD looks for there. Nothing before 2004.
void odDxfWriteSummary(OdDxfSink& out, const OdDbDatabase& db, int version);

// Tells `host` which drawing properties a save of `form` ("DXF", "DWG") leaves out: the
// summary's texts, and with `named` its named properties.
void odNoteSummaryUnkept(OdDbHostAppServices* host, const OdDbSummaryInfo& summary,
                         const char* form, bool named);
