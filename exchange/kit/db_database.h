#pragma once

// The drawing database: handles and objects, header variables, the symbol tables, the
// named-object dictionary with its standard entries, and layouts.
//
// Ownership: the database owns every object added to it and frees them with itself; it
// borrows the host application services it was created with.

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>
#include <variant>

#include "exchange/kit/db_dimvars.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/od_services.h"
#include "exchange/kit/od_version.h"

// Header variables, defined once: name, DXF group code, kind, English and metric default.
// Kinds: I integer, D real, P point, S text, H object id (the value is the named record),
// T date (Julian day), R object id (any object, by handle). Variables of the current dimension set are not listed here: every
// DIM variable of the dimension table is a header variable as well.
struct OdDbHeaderVarInfo {
  const char* name;
  int code;
  char kind;
  double english;
  double metric;
};

// The drawing's properties a file keeps beside its header (DWG from 2004 in its summary
// section; DXF from 2004 only the named properties): texts and the user's named properties.
// Its last saver, dates and hyperlink base are the header's LASTSAVEDBY, TDINDWG, TDCREATE,
// TDUPDATE and HYPERLINKBASE.
struct OdDbSummaryInfo {
  OdString title, subject, author, keywords, comments, revisionNumber;
  std::vector<std::pair<OdString, OdString>> custom;  // name and value, in the file's order
  bool operator==(const OdDbSummaryInfo&) const = default;
  // Which of the texts (a DXF file has no place for any) it holds, by name ("title",
  // "author"...), for a save's note.
  std::vector<const char*> textsHeld() const;
};

class OdDbDatabase : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdDbDatabase);
  // An empty database; with default objects, the standard tables and records for
  // `measurement` (0 English, 1 metric). `host` is borrowed.
  OdDbDatabase(OdDbHostAppServices* host, bool createDefaultObjects, int measurement);
  // A database a reader fills from a file: the default objects without the further dimension
  // style a new drawing starts with ("ISO-25"), so that a drawing read holds the styles its
  // file had, no more. `host` is borrowed.
  struct ForReading {};
  OdDbDatabase(OdDbHostAppServices* host, int measurement, ForReading);
  ~OdDbDatabase() override;

  OdDbHostAppServices* appServices() const { return host_; }

  // ---- Objects and handles ----
  // Adds a fresh object, owned by `ownerId`, and returns its id. An object already in a
  // database raises eInvalidInput ("already in database").
  OdDbObjectId addOdDbObject(OdDbObject* obj, const OdDbObjectId& ownerId = {});
  OdDbObjectId getOdDbObjectId(uint64_t handle) const;
  OdDbObjectPtr getObject(uint64_t handle) const;
  // Drops the database's hold on an object that nothing will open through it again (an
  // import consuming the database as it converts it): its id opens to null from then on, and
  // the object goes with its last outside reference. Objects the database needs are kept.
  void releaseObject(const OdDbObjectId& id);
  // Puts `obj` (in no database) where `id`'s object is, with its handle and owner; the object
  // there before leaves the database, free to be put back the same way.
  void replaceObject(const OdDbObjectId& id, OdDbObject* obj);
  uint64_t handseed() const { return nextHandle_; }
  size_t numObjects() const { return objects_.size(); }

  // ---- Tables and standard objects ----
  OdDbObjectId getBlockTableId() const { return blockTable_; }
  OdDbObjectId getLayerTableId() const { return layerTable_; }
  OdDbObjectId getTextStyleTableId() const { return styleTable_; }
  OdDbObjectId getLinetypeTableId() const { return ltypeTable_; }
  OdDbObjectId getDimStyleTableId() const { return dimTable_; }
  OdDbObjectId getViewportTableId() const { return vportTable_; }
  OdDbObjectId getRegAppTableId() const { return appTable_; }
  OdDbObjectId getViewTableId() const { return viewTable_; }
  OdDbObjectId getUCSTableId() const { return ucsTable_; }
  OdDbObjectId getNamedObjectsDictionaryId() const { return nod_; }
  OdDbObjectId getGroupDictionaryId() const;
  OdDbObjectId getLayoutDictionaryId() const;
  OdDbObjectId getMLStyleDictionaryId() const;
  OdDbObjectId getPlotStyleNameDictionaryId() const;
  OdDbObjectId getModelSpaceId() const;
  // The paper space of the current layout.
  OdDbObjectId getPaperSpaceId() const;
  OdDbObjectId getLayerZeroId() const;
  OdDbObjectId getLinetypeByLayerId() const;
  OdDbObjectId getLinetypeByBlockId() const;
  OdDbObjectId getLinetypeContinuousId() const;
  OdDbObjectId getTextStyleStandardId() const;
  OdDbObjectId getDimStyleStandardId() const;
  OdDbObjectId getRegAppAcadId() const;

  // Registers an application name; returns the existing record's id when present.
  OdDbObjectId registerApp(const OdString& name);
  bool isAppRegistered(const OdString& name) const;

  // ---- Layouts ----
  OdDbObjectId currentLayoutId() const { return currentLayout_; }
  void setCurrentLayout(const OdDbObjectId& layoutId);
  OdDbObjectId findLayoutNamed(const OdString& name) const;
  // A new paper layout with its own paper-space block and one viewport.
  OdDbObjectId createLayout(const OdString& name);
  // A paper layout for an existing block that has none (a file's further paper spaces), with
  // no viewport of its own. A taken name raises eDuplicateRecordName.
  OdDbObjectId addLayout(const OdString& name, const OdDbObjectId& blockId, int tab);
  // The model layout's active viewport record ("*Active").
  OdDbObjectId activeViewportId() const;

  // ---- Header variables ----
  // By name (any case). Integers come back as 70 (or 90/370...) items, reals as 40, points
  // as 10, texts and record names as 1/2/7/8, dates as 40. Unknown names raise eKeyNotFound;
  // values of the wrong kind raise eInvalidInput. DWGNAME and DWGPREFIX are read-only.
  OdResBufPtr getSysVar(const OdString& name) const;
  void setSysVar(const OdString& name, const OdResBuf* value);
  static const OdDbHeaderVarInfo* headerVarInfo(std::u16string_view name);
  // Every listed variable, in the table's order.
  static std::span<const OdDbHeaderVarInfo> headerVarInfos();
  // Whether a listed variable still holds what a new drawing of this measurement has (a real
  // within 1e-9 of it, a point compared with the default repeated in x and y). Unknown names
  // count as default.
  bool headerVarIsDefault(std::u16string_view name) const;
  // The object a variable of kind H or R names; null when none (or another kind).
  OdDbObjectId headerVarId(std::u16string_view name) const;
  // Sets it; false, leaving it, for another kind or an object it cannot name (an H variable
  // names a record of its own table).
  bool setHeaderVarId(std::u16string_view name, const OdDbObjectId& id);

  // Typed forms of the variables the plug-in uses.
  int getMEASUREMENT() const { return getInt(u"MEASUREMENT"); }
  void setMEASUREMENT(int m) { setInt(u"MEASUREMENT", m); }
  double getLTSCALE() const { return getReal(u"LTSCALE"); }
  void setLTSCALE(double v) { setReal(u"LTSCALE", v); }
  bool getFILLMODE() const { return getInt(u"FILLMODE") != 0; }
  void setFILLMODE(bool b) { setInt(u"FILLMODE", b); }
  double getUSERR1() const { return getReal(u"USERR1"); }
  void setUSERR1(double v) { setReal(u"USERR1", v); }
  OdGePoint3d getEXTMIN() const { return getPoint(u"EXTMIN"); }
  void setEXTMIN(const OdGePoint3d& p) { setPoint(u"EXTMIN", p); }
  OdGePoint3d getEXTMAX() const { return getPoint(u"EXTMAX"); }
  void setEXTMAX(const OdGePoint3d& p) { setPoint(u"EXTMAX", p); }
  double getTDCREATE() const { return getReal(u"TDCREATE"); }
  void setTDCREATE(double julian) { setReal(u"TDCREATE", julian); }
  double getTDUPDATE() const { return getReal(u"TDUPDATE"); }
  void setTDUPDATE(double julian) { setReal(u"TDUPDATE", julian); }
  bool getTILEMODE() const { return getInt(u"TILEMODE") != 0; }
  void setTILEMODE(bool b) { setInt(u"TILEMODE", b); }
  int getDIMFIT() const { return dimVars_.dimfit(); }
  void setDIMFIT(int v) { dimVars_.setDimfit(v); }
  int getDIMUNIT() const { return dimVars_.dimunit(); }
  void setDIMUNIT(int v) { dimVars_.setDimunit(v); }
  // The current dimension variables (the header's DIM set).
  const OdDbDimVars& dimVars() const { return dimVars_; }
  OdDbDimVars& dimVars() { return dimVars_; }
  // The file name the database was read from or last saved to; DWGNAME and DWGPREFIX
  // derive from it.
  const OdString& getFilename() const { return filename_; }
  void setFilename(const OdString& f) { filename_ = f; }
  // The handles of the file's records where the reader numbered the objects anew: pairs of
  // database handle and file handle, sorted. Empty when the database's handles are the file's.
  void setFileHandles(std::vector<std::pair<uint64_t, uint64_t>> byDatabaseHandle) {
    fileHandles_ = std::move(byDatabaseHandle);
  }
  // The file's handle of the object with database handle `h`: `h` when the handles are the
  // file's, 0 when the object had no handle in the file.
  uint64_t fileHandleOf(uint64_t h) const;
  bool hasFileHandles() const { return !fileHandles_.empty(); }
  // The pairs setFileHandles gave, as noted since.
  const std::vector<std::pair<uint64_t, uint64_t>>& fileHandles() const { return fileHandles_; }
  // Object `h`, added since the reading, stands for the file's record `fileHandle`.
  void noteFileHandle(uint64_t h, uint64_t fileHandle);
  // Empty for a new drawing.
  const OdDbSummaryInfo& summaryInfo() const { return summary_; }
  void setSummaryInfo(OdDbSummaryInfo s) { summary_ = std::move(s); }
  // The version of the file the database was read from (kit numbering); 0 when new.
  int originalFileVersion() const { return originalVersion_; }
  void setOriginalFileVersion(int v) { originalVersion_ = v; }
  // How the file was read: whole, or with repairs (entities mended or left out, a damaged or
  // cut-off part dropped). A file that could not be read raised an error instead.
  enum ReadState { kReadWhole = 0, kReadWithRepairs = 1 };
  ReadState readState() const { return readWarnings_.empty() ? kReadWhole : kReadWithRepairs; }
  // One line per kind of repair, as the host was told.
  const std::vector<OdString>& readWarnings() const { return readWarnings_; }
  void setReadWarnings(std::vector<OdString> w) { readWarnings_ = std::move(w); }
  // Entities the reader met but does not build, counted by their kind's own name (a class
  // name where the file gives one). Not damage: the file is sound, the kit lacks the kind.
  using KindCounts = std::vector<std::pair<std::string, size_t>>;
  const KindCounts& kindsNotRead() const { return kindsNotRead_; }
  void setKindsNotRead(KindCounts k) { kindsNotRead_ = std::move(k); }
  // Records read as another kind the kit has ("ACAD_TABLE as INSERT of its block"), counted.
  const KindCounts& kindsReadAs() const { return kindsReadAs_; }
  void noteKindReadAs(const std::string& what) {
    for (auto& [known, n] : kindsReadAs_)
      if (known == what) {
        ++n;
        return;
      }
    kindsReadAs_.emplace_back(what, 1);
  }

  // Writes the drawing to `stream` through the writer registered for `saveType`
  // (exchange/kit/db_file_formats.h; the kit's: 0 DWG of the 2000 format only, version 23,
  // others raising eInvalidDwgVersion; 1 DXF or 2 binary DXF), with the kit version code, the
  // preview when `saveThumbnail`, and `dxfPrecision` significant digits for reals. A save type
  // no writer takes raises eInvalidDwgVersion; no writer registered at all, eNotInitializedYet.
  // Files are better saved through odSaveDwgFile (exchange/kit/dwg/dwg_writer.h) or
  // odSaveDxfFile (exchange/kit/dxfout/safe_save.h), which keep the old file when writing fails.
  void writeFile(OdStreamBuf* stream, int saveType, int version, bool saveThumbnail = false,
                 int dxfPrecision = 16);

  // Julian day of a time in seconds since 1970 (UTC).
  static double julianFromUnix(double seconds) { return seconds / 86400.0 + 2440587.5; }

 private:
  friend class OdDbObject;
  friend class OdDbSymbolTable;
  using HeaderValue = std::variant<int32_t, double, OdGePoint3d, OdString, OdDbObjectId>;

  int getInt(std::u16string_view name) const;
  double getReal(std::u16string_view name) const;
  OdGePoint3d getPoint(std::u16string_view name) const;
  void setInt(std::u16string_view name, int v);
  void setReal(std::u16string_view name, double v);
  void setPoint(std::u16string_view name, const OdGePoint3d& p);
  void createDefaults(int measurement, bool forReading);
  void setHeaderDefaults(int measurement);
  OdDbObjectId namedDictEntry(const char16_t* name) const;
  OdDbObjectId addTable(OdDbSymbolTable* table);
  OdDbObjectId addBlockWithLayout(const OdString& blockName, const OdString& layoutName,
                                  int tab, bool model);
  // Records the database needs cannot be erased or renamed away.
  void protect(const OdDbObjectId& id);
  OdDbObjectId recordByName(const OdDbObjectId& tableId, const OdString& name) const;
  OdString recordName(const OdDbObjectId& id) const;
  // The table whose records an H variable names.
  OdDbObjectId recordTableOf(std::string_view name) const;

  OdDbHostAppServices* host_;
  // Indexed by handle - 1: handles are handed out from 1 in turn and objects stay until the
  // database goes, so a flat array is the whole index (a tree cost about 50 bytes an object).
  std::vector<OdDbObjectPtr> objects_;
  uint64_t nextHandle_ = 1;
  OdDbObjectId blockTable_, layerTable_, styleTable_, ltypeTable_, dimTable_, vportTable_,
      appTable_, viewTable_, ucsTable_, nod_;
  OdDbObjectId modelSpace_, paperSpace_, currentLayout_;
  std::map<std::string, HeaderValue> header_;
  OdDbDimVars dimVars_;
  OdString filename_;
  int originalVersion_ = 0;
  OdDbSummaryInfo summary_;
  std::vector<std::pair<uint64_t, uint64_t>> fileHandles_;
  std::vector<OdString> readWarnings_;
  KindCounts kindsNotRead_;
  KindCounts kindsReadAs_;
};
using OdDbDatabasePtr = OdSmartPtr<OdDbDatabase>;

// The handles a save writes: each object read from a file under the file's handle (a handle
// the file gave several records, for the first object read of them), every other object
// (added since, or a default the file lacked) past the greatest of those, and what the writer
// adds itself from `seed` on. A database with no file handles keeps its own.
struct OdDbWrittenHandles {
  std::vector<uint64_t> byHandle;  // by database handle - 1; empty: the database's own
  uint64_t databaseSeed = 1;
  uint64_t seed = 1;
  // The handles a writer gives a block record's BLOCK and ENDBLK, by the record's database
  // handle, where they go under the file's (from `endsFrom` on, in pairs, to `endsTo`).
  std::unordered_map<uint64_t, std::pair<uint64_t, uint64_t>> blockEnds;
  uint64_t endsFrom = 0;
  std::vector<uint64_t> endsTo;
  // What entities name as their followers in the file (OdDbEntity::fileFollowers), where no
  // object of the database nor block end took the handle and no follower before it did: by
  // key, the handle a writer passes, which maps to the file's as the block ends' do.
  std::vector<std::pair<const void*, uint64_t>> followers;  // sorted by key
  // 0 when `key` keeps no handle of its file.
  uint64_t follower(const void* key) const {
    auto it = std::lower_bound(followers.begin(), followers.end(), std::pair<const void*, uint64_t>(key, 0));
    return it != followers.end() && it->first == key ? it->second : 0;
  }
  // Handles from `databaseSeed` on are the writer's own and stay as they are.
  uint64_t operator()(uint64_t h) const {
    if (h && h < databaseSeed && !byHandle.empty()) return byHandle[h - 1];
    return h >= endsFrom && h - endsFrom < endsTo.size() ? endsTo[h - endsFrom] : h;
  }
};
// `keptFileHandle` names the file handle an object carried in from another reading keeps
// (0 for none); it is asked only of objects the database has no file handle for.
OdDbWrittenHandles odDbWrittenHandles(const OdDbDatabase& db,
                                      uint64_t (*keptFileHandle)(const OdDbObject*) = nullptr);

// Reads a database from the rest of `stream` through the first registered reader that takes
// its content (the kit's: DWG, DXF ASCII or binary, DWF). Content no reader takes raises
// eUnknownFileType, and no reader registered at all eNotInitializedYet; a damaged file raises
// the reader's error.
OdDbDatabasePtr odReadDatabase(OdDbHostAppServices* host, OdStreamBuf* stream,
                               bool allowCodePageConversion, bool partialLoad,
                               const OdString& password);
