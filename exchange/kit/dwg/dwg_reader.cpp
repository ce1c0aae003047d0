#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/db_layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/db_file_objects.h"
#include "exchange/kit/dwg/dwg_fields.h"
#include "exchange/kit/dwg/dwg_header.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_records.h"
#include "exchange/kit/dwg/dwg_summary.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_dimension.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_color.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_work.h"

namespace {

using namespace dwgtype;

// One object record located in the file.
struct ObjectSpan {
  size_t start = 0;  // first byte after the size (and from 2010 the handle stream's size)
  size_t size = 0;
  size_t handleStreamBits = 0;  // from 2010: the handles' size, which ends the record
  int type = 0;
};

struct ParsedEntity {
  uint64_t handle = 0;
  uint64_t owner = 0;
  int type = 0;
  OdDbEntityPtr entity;
  bool child = false;  // a vertex or an attribute, which joins its owner entity
  uint64_t next = 0;   // up to 2000, the next entity of its block
};

class DwgReader : public DwgIdResolver {
 public:
  DwgReader(OdDbHostAppServices* host, const uint8_t* data, size_t size,
            const OdDwgReadOptions& options)
      : file_(data, size), options_(options), host_(host) {}

  OdDbDatabasePtr read();
  const std::vector<std::string>& warnings() const { return file_.warnings(); }

  OdDbObjectId idOf(uint64_t handle) const override {
    auto it = ids_.find(handle);
    if (it != ids_.end()) return it->second;
    auto e = std::lower_bound(entityIds_.begin(), entityIds_.end(), handle,
                              [](const auto& a, uint64_t h) { return a.first < h; });
    return e != entityIds_.end() && e->first == handle ? e->second : OdDbObjectId();
  }
  void later(uint64_t handle, std::function<void(const OdDbObjectId&)> set) const override {
    if (const OdDbObjectId id = idOf(handle); !id.isNull()) return set(id);
    later_.emplace_back(handle, std::move(set));
  }

 private:
  // ---- Objects ----
  void keepFileHandles();
  bool locate(uint64_t handle, ObjectSpan& span);
  bool locateAt(size_t offset, ObjectSpan& span);
  // Opens an object's streams: the data stream placed after the common fields it reads,
  // the handle stream after the common references. False (with a warning) when damaged.
  struct Open {
    DwgBitReader data, handles, strings;
    uint64_t handle = 0, owner = 0;
    int type = 0;
    OdResBufPtr xdata;
    // Entities
    int entmode = 0;
    DwgColor color;
    double ltscale = 1;
    int ltflags = 0, lineweight = 29, invisible = 0;
    uint64_t layer = 0, ltype = 0;
    size_t previewBit = 0, previewSize = 0;  // an entity's own graphics, within its span
    // Where the record's own part and its handles start, and whether its head names an
    // extension dictionary: what a kept record needs.
    size_t bodyBit = 0, handleBit = 0;
    bool xdict = false;
    // An entity's common part: where its graphics' flag, its mode and its links' flag (2000)
    // stand, how many references precede the owner (a colour book's), and its reactors.
    size_t graphicsBit = 0, entmodeBit = 0, linksBit = SIZE_MAX;
    int bookRefs = 0, reactors = 0;
    bool links = false;
    // A proxy's class number in its data; where the 2010 form has (or would have) an entity's
    // visual styles' flags (from 2007).
    size_t classBit = SIZE_MAX, stylesBit = SIZE_MAX;
    // Where an entity's own fields and own references start, past its common part.
    size_t ownBit = 0, ownHandleBit = 0;
    // Up to 2000, the entity after this one in its block (the next handle when the record
    // gives no links).
    uint64_t next = 0;
  };
  bool openObject(const ObjectSpan& span, bool entity, Open& o);
  // An entity's own graphics; empty when it has none or they do not fit its record.
  std::vector<uint8_t> graphicsOf(const Open& o) const;
  void readXData(DwgBitReader& r, Open& o);
  DwgArchive archive(Open& o) {
    return DwgArchive(o.data, o.handles, file_.version(), cp_, o.handle, this,
                      file_.isR2007() ? &o.strings : nullptr);
  }

  // ---- Passes ----
  void readHeader();
  void readSummary();
  void readTables();
  // The records a control object lists; `fixed` receives the two fixed records of the block
  // and linetype tables.
  std::vector<uint64_t> controlEntries(uint64_t control, int type,
                                       std::vector<uint64_t>* fixed = nullptr);
  void readObjects();
  void readEntities();
  // Leaves out the blocks nested too deep to be drawn, with their entities and the
  // references to them.
  void leaveOutTooDeep(std::vector<ParsedEntity>& parsed, const std::vector<bool>& taken);
  OdDbEntityPtr buildEntity(Open& o, DwgOwned& owned);
  void applyCommon(OdDbEntity* e, const Open& o);
  void warn(std::string text) { file_.warn(std::move(text)); }

  DwgFile file_;
  OdDwgReadOptions options_;
  OdDbHostAppServices* host_;
  OdDbDatabasePtr db_;
  OdCodePageId cp_ = CP_ANSI_1252;
  DwgTableHandles tables_;
  std::unordered_map<uint64_t, OdDbObjectId> ids_;
  // Each block's entities in the file's order, by the block record's handle: the first of
  // the chain up to 2000, every one from 2004.
  struct BlockOrder {
    uint64_t first = 0;
    std::vector<uint64_t> owned;
  };
  std::unordered_map<uint64_t, BlockOrder> blockOrder_;
  // The same for the vertices and attributes of each owner, by the owner's handle.
  std::unordered_map<uint64_t, BlockOrder> ownedOrder_;
  // The order `parsed`'s entities (`children`: the vertices and attributes) are taken in:
  // each owner's in the file, by `lists`; empty when that is the map's.
  static std::vector<size_t> listedOrder(const std::vector<ParsedEntity>& parsed,
                                         const std::unordered_map<uint64_t, BlockOrder>& lists, bool children,
                                         const std::function<size_t(uint64_t)>& indexOf);
  // Entities, sorted by handle: far more of them than of other objects, kept without a node
  // each. Looked up after `ids_`.
  std::vector<std::pair<uint64_t, OdDbObjectId>> entityIds_;
  // References read before the entity they name had its id.
  mutable std::vector<std::pair<uint64_t, std::function<void(const OdDbObjectId&)>>> later_;
  std::unordered_map<uint64_t, OdString> appNames_;
  std::vector<uint8_t> xdataBytes_;  // one application's extended data, reused
  size_t skipped_ = 0;
  size_t damagedControls_ = 0;  // said once, with their count
  // Values the kit refused and left out, counted by what was lost; told once each at the end.
  std::map<std::string, size_t> dropped_;
  void drop(const char* what) { ++dropped_[what]; }
  // Entities of kinds the kit does not build, counted by kind name.
  std::map<std::string, size_t> leftOut_;
  // Modeler entities whose data lies in the data storage, which is not read: by kind.
  std::map<std::string, size_t> withoutData_;
  void leftOut(const Open& o) {
    const DwgClassDef* cls = o.type >= 500 ? file_.classOf(o.type) : nullptr;
    ++leftOut_[o.type == kShape ? "SHAPE"
               : cls        ? cls->dxfName
                            : "type " + std::to_string(o.type)];
  }
  std::function<void()> refusedName() {
    return [this] { drop("table records with names the drawing cannot hold"); };
  }
  struct StandardIds {
    OdDbObjectId layerZero, byLayer, byBlock, continuous;
  } std_;

  // ---- Table records (dwg_reader_tables) ----
  // Opens a table record of `type` and reads its fields into `r`; false when it is damaged
  // (counted) or has no name.
  template <class Rec>
  bool record(uint64_t h, int type, Open& o, Rec& r);
  void appid(uint64_t h);
  void style(uint64_t h);
  void ltype(uint64_t h);
  void layer(uint64_t h);
  void block(uint64_t h, const OdDbObjectId& fixed);
  void dimstyle(uint64_t h);
  void vport(uint64_t h);
  void view(uint64_t h);
  void ucs(uint64_t h);
  void applyDimRefs(OdDbDimVars& v, const DwgDimRefs& refs);
  void dictionaries();
  void groups();
  void readMlineStyle(const ObjectSpan& span);
  void readImageVars(const ObjectSpan& span);
  // Dictionaries and XRECORDs, kept for filing once the entities are read.
  void keepDictionary(const Open& o, const DwgDictionaryRecord& r);
  void keepXrecord(Open& o);
  void fileObjects();
  OdDbFileObjects fileObjects_;
  // Objects of kinds the kit does not model, kept as their records came; filed once the
  // dictionaries that list them exist.
  static bool keptAsRecord(const std::string& dxfName);
  // A record's bytes with the parts every kept record shares.
  std::shared_ptr<OdDwgRawRecord> rawRecord(const ObjectSpan& span, const Open& o) const;
  void keepRecord(const ObjectSpan& span, const DwgClassDef& cls, Open& o, int type = 0,
                  size_t classBit = SIZE_MAX);
  // A proxy object of a class the file declares, kept as a record of that class.
  void keepProxyRecord(const ObjectSpan& span, Open& o);
  void keepEntityRecord(const ObjectSpan& span, const Open& o, OdDbDwgRawEntity& e);
  void addRecords();
  void fileRecords();
  void readGroups(OdDbDwgRawObject& raw, const OdDbObjectId& root);
  struct KeptRecord {
    OdDbDwgRawObjectPtr object;
    uint64_t owner = 0;
    OdResBufPtr xdata;  // set once the object is in the database, which checks it
  };
  std::vector<KeptRecord> records_;
  // Extended data of the table records, dictionaries and XRECORDs, by file handle: given to
  // the objects read for them once all of them exist.
  std::vector<std::pair<uint64_t, OdResBufPtr>> objectXData_;
  void addObjectXData();
  // Viewport records and the visual styles they name, which are filed with the objects.
  std::vector<std::pair<OdDbObjectId, uint64_t>> vportStyles_;
  std::unordered_set<uint64_t> rootEntries_;
  std::vector<std::pair<uint64_t, uint64_t>> placeholders_;  // a plot-style name's, its owner
  // The keys of dictionaries with a default (the plot-style names'), by the dictionary and entry.
  std::map<std::pair<uint64_t, uint64_t>, OdString> defaultedKeys_;
  OdString mlineStyleName(uint64_t h);
  // Groups: their records, read once the entities they list exist.
  struct GroupRecord {
    uint64_t handle = 0;
    OdString description;
    bool selectable = true;
    std::vector<uint64_t> entities;
  };
  std::vector<GroupRecord> groups_;
  // Layouts: read with the objects, applied once the entities (their viewports) exist.
  std::vector<OdLayoutRecord> layouts_;
  void readLayout(Open& o);
  void headerReferences();
  OdString decode(const std::string& s) const { return dwgDecode(s, cp_); }
  bool activeSeen_ = false;
  OdDbObjectId defaultViewport_;  // the overall paper viewport a new database has
  std::unordered_map<uint64_t, OdString> dictKeys_;  // entry handle -> key
  std::vector<std::pair<OdDbObjectId, uint64_t>> layerStyles_;  // layer, plot-style name
  size_t xrecordsCut_ = 0;  // said once, with their count
  bool hatchLoopsCut_ = false;  // said once
};

// ---- Objects --------------------------------------------------------------------------

bool DwgReader::locateAt(size_t offset, ObjectSpan& span) {
  if (offset >= file_.size()) return false;
  DwgBitReader r(file_.data() + offset, file_.size() - offset);
  const uint32_t size = r.modularShort();
  if (r.failed() || size == 0) return false;
  if (file_.isR2010()) {
    const uint64_t bits = r.modularCharUnsigned();
    if (r.failed() || bits > uint64_t(size) * 8) return false;
    span.handleStreamBits = size_t(bits);
  }
  span.start = offset + r.bytePos();
  if (size > file_.size() - span.start) return false;
  span.size = size;
  DwgBitReader d(file_.data() + span.start, span.size);
  span.type = odDwgObjectType(d, file_.isR2010());
  return !d.failed();
}

bool DwgReader::locate(uint64_t handle, ObjectSpan& span) {
  // The map is sorted by handle, one entry to a handle.
  const auto& map = file_.objectMap();
  auto it = std::lower_bound(map.begin(), map.end(), handle,
                             [](const DwgObjectLocation& l, uint64_t h) { return l.handle < h; });
  if (it == map.end() || it->handle != handle) return false;
  return locateAt(size_t(it->offset), span);
}

void DwgReader::readXData(DwgBitReader& r, Open& o) {
  OdResBufPtr head;
  OdResBuf* tail = nullptr;
  auto add = [&](OdResBufPtr rb) {
    if (tail)
      tail->setNext(rb);
    else
      head = rb;
    tail = rb.get();
  };
  for (int apps = 0; apps < 1000; ++apps) {
    const size_t size = uint16_t(r.bitShort());
    if (size == 0 || r.failed()) break;
    const uint64_t app = r.handle().absolute(o.handle);
    if (size * 8 > r.bitsLeft()) {
      r.fail();
      return;
    }
    std::vector<uint8_t>& bytes = xdataBytes_;
    bytes.resize(size);
    r.rawBytes(bytes.data(), size);
    auto name = appNames_.find(app);
    if (name == appNames_.end()) continue;  // data of an unknown application is dropped
    add(OdResBuf::newRb(1001, name->second));
    DwgBitReader x(bytes.data(), size);
    while (x.bitsLeft() >= 8) {
      const int code = x.rawChar();
      switch (code) {
        case 0: {
          if (file_.isR2007()) {
            // From 2007: a count of UTF-16 units and the units.
            const size_t n = uint16_t(x.rawShort());
            if (n * 16 > x.bitsLeft()) {
              x.fail();
              break;
            }
            OdString s(n, u'\0');
            for (char16_t& c : s) c = char16_t(uint16_t(x.rawShort()));
            add(OdResBuf::newRb(1000, s));
            break;
          }
          const size_t n = x.rawChar();
          const int page = x.rawShort();
          if (n * 8 > x.bitsLeft()) {
            x.fail();
            break;
          }
          std::string s(n, '\0');
          x.rawBytes(reinterpret_cast<uint8_t*>(s.data()), n);
          OdCodePageId cp = page > 0 && page < 64 ? OdCodePageId(page) : cp_;
          add(OdResBuf::newRb(1000, dwgDecode(s, cp)));
          break;
        }
        case 2:
          add(OdResBuf::newRb(1002, OdString(x.rawChar() ? u"}" : u"{")));
          break;
        case 3:
        case 5: {
          uint64_t h = 0;
          for (int i = 0; i < 8; ++i) h = (h << 8) | x.rawChar();
          add(OdResBuf::newRb(1000 + code, odHandleText(h)));
          break;
        }
        case 4: {
          const size_t n = x.rawChar();
          if (n * 8 > x.bitsLeft()) {
            x.fail();
            break;
          }
          std::vector<uint8_t> b(n);
          x.rawBytes(b.data(), n);
          add(OdResBuf::newRb(1004, b));
          break;
        }
        case 10:
        case 11:
        case 12:
        case 13:
          add(OdResBuf::newRb(1000 + code, x.raw3d()));
          break;
        case 40:
        case 41:
        case 42:
          add(OdResBuf::newRb(1000 + code, x.rawDouble()));
          break;
        case 70:
          add(OdResBuf::newRb(1070, int32_t(x.rawShort())));
          break;
        case 71:
          add(OdResBuf::newRb(1071, int32_t(x.rawLong())));
          break;
        default:
          x.fail();
          break;  // unknown item: the rest of this application's data is lost
      }
      if (x.failed()) break;
    }
  }
  o.xdata = head;
}

std::vector<uint8_t> DwgReader::graphicsOf(const Open& o) const {
  std::vector<uint8_t> graphics(o.previewSize);
  if (graphics.empty()) return graphics;
  DwgBitReader r = o.data;
  r.setBitPos(o.previewBit);
  r.rawBytes(graphics.data(), graphics.size());
  if (r.failed()) graphics.clear();
  return graphics;
}

bool DwgReader::openObject(const ObjectSpan& span, bool entity, Open& o) {
  DwgBitReader d(file_.data() + span.start, span.size);
  const bool r2010 = file_.isR2010(), r2007 = file_.isR2007();
  o.type = odDwgObjectType(d, r2010);
  size_t handleBits = 0;
  const bool r2000 = file_.isR2000();
  // The data (with the strings at its end from 2007) ends where the handles begin.
  if (r2010)
    handleBits = span.size * 8 - span.handleStreamBits;
  else if (r2000)
    handleBits = uint32_t(d.rawLong());
  o.handle = d.handle().value;
  readXData(d, o);
  o.graphicsBit = d.bitPos();
  if (entity) {
    if (d.bit()) {
      const uint64_t n = r2010 ? d.bitLongLong() : uint32_t(d.rawLong());
      if (n > d.bitsLeft() / 8) return false;
      o.previewBit = d.bitPos();
      o.previewSize = n;
      d.setBitPos(d.bitPos() + size_t(n) * 8);
    }
  }
  if (!r2000) handleBits = uint32_t(d.rawLong());
  if (d.failed() || handleBits > span.size * 8) return false;
  o.bodyBit = d.bitPos();
  o.handleBit = handleBits;
  DwgBitReader h = d;
  h.setBitPos(handleBits);
  if (r2007) o.strings = odDwgStringStream(d, handleBits);
  int reactors = 0;
  bool isByLayerLt = false, noLinks = false, noXDict = false;
  int materialFlags = 0, visualStyles = 0;
  const bool r2004 = file_.version() >= OdDb::vAC25;
  const bool r2013 = file_.version() >= OdDb::vAC31;
  if (entity) {
    o.entmodeBit = d.bitPos();
    o.entmode = d.bits2();
    reactors = d.bitLong();
    if (r2004) noXDict = d.bit();
    if (r2013) d.bit();  // binary data of its own
    if (!r2000) isByLayerLt = d.bit();
    // From 2004 entities no longer link to their neighbours.
    if (!r2004) o.linksBit = d.bitPos();
    noLinks = r2004 || d.bit();
    o.links = !noLinks;
    bool bookRef = false;
    o.color = r2004 ? d.entityColor(&bookRef, r2007 ? &o.strings : nullptr) : d.cmColor(false);
    // A colour-book colour's reference is read when the colour is, ahead of the owner.
    if (bookRef) {
      h.handle();
      o.bookRefs = 1;
    }
    o.ltscale = d.bitDouble();
    if (r2000) {
      o.ltflags = d.bits2();
      const int plotFlags = d.bits2();
      if (r2007) {
        materialFlags = d.bits2();
        d.rawChar();  // shadow flags
      }
      o.stylesBit = d.bitPos();
      // Full, face and edge visual styles, each present or not.
      if (r2010)
        for (int i = 0; i < 3; ++i) visualStyles += d.bit();
      o.invisible = d.bitShort();
      o.lineweight = d.rawChar();
      o.ltflags |= plotFlags << 4;
    } else {
      o.invisible = d.bitShort();
      o.ltflags = isByLayerLt ? 0 : 3;
    }
  } else {
    reactors = d.bitLong();
    if (r2004) noXDict = d.bit();
    if (r2013) d.bit();  // binary data of its own
  }
  // Each reactor takes at least a byte of the handle stream.
  if (reactors < 0 || size_t(reactors) * 8 > h.bitsLeft()) return false;
  o.xdict = !noXDict;
  o.reactors = reactors;
  if (!entity || o.entmode == 0) o.owner = h.handle().absolute(o.handle);
  for (int i = 0; i < reactors; ++i) h.handle();
  if (!noXDict) h.handle();  // extension dictionary
  if (entity) {
    if (!r2000) {
      o.layer = h.handle().absolute(o.handle);
      if (!isByLayerLt) o.ltype = h.handle().absolute(o.handle);
    }
    if (!noLinks) {
      h.handle();
      o.next = h.handle().absolute(o.handle);
    } else if (!r2004) {
      o.next = o.handle + 1;
    }
    if (r2000) {
      o.layer = h.handle().absolute(o.handle);
      if ((o.ltflags & 3) == 3) o.ltype = h.handle().absolute(o.handle);
      if (materialFlags == 3) h.handle();
      if ((o.ltflags >> 4) == 3) h.handle();  // plot style
      for (int i = 0; i < visualStyles; ++i) h.handle();
      o.ltflags &= 3;
    }
  }
  // The data stream ends where the handles begin.
  d.limitBits(handleBits);
  o.ownBit = d.bitPos();
  o.ownHandleBit = h.bitPos();
  o.data = d;
  o.handles = h;
  return !d.failed() && !h.failed() && !o.strings.failed();
}

// ---- Whole file -----------------------------------------------------------------------

// The database numbers the objects anew: the file's handles stay with it, so that a save can
// find each object's record in the file again.
void DwgReader::keepFileHandles() {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  pairs.reserve(ids_.size() + entityIds_.size());
  for (const auto& [file, id] : ids_)
    if (!id.isNull()) pairs.emplace_back(id.getHandle(), file);
  for (const auto& [file, id] : entityIds_)
    if (!id.isNull()) pairs.emplace_back(id.getHandle(), file);
  std::sort(pairs.begin(), pairs.end());
  // An object several records were read into keeps the first of them.
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  db_->setFileHandles(std::move(pairs));
}

OdDbDatabasePtr DwgReader::read() {
  cp_ =
      file_.codePage() > 0 && file_.codePage() < 64 ? OdCodePageId(file_.codePage()) : CP_ANSI_1252;
  int measurement = 0;
  measurement = file_.measurement();
  db_ = odNew<OdDbDatabase>(host_, measurement, OdDbDatabase::ForReading{});
  if (auto ps = odOpen<OdDbBlockTableRecord>(db_->getPaperSpaceId()))
    if (auto layout = odOpen<OdDbLayout>(ps->getLayoutId()))
      defaultViewport_ = layout->activeViewportId();
  db_->setMEASUREMENT(measurement);
  // The texts were read in the file's code page; a save in an 8-bit form keeps it.
  if (const char* page = odDxfCodePageName(cp_))
    db_->setSysVar(u"DWGCODEPAGE", OdResBuf::newRb(3, odWide(page)).get());
  const auto& map = file_.objectMap();
  if (map.empty()) odThrow(eFilerError, "DWG object map empty");
  readHeader();
  readSummary();
  readTables();
  readObjects();
  if (!options_.tablesOnly) {
    readEntities();
    groups();
  }
  odApplyLayouts(*db_, layouts_, [this](uint64_t h) { return idOf(h); }, defaultViewport_);
  if (!options_.tablesOnly) {
    addRecords();
    fileObjects();
    fileRecords();
  }
  addObjectXData();
  // What the header names by reference (records, materials, visual styles), all read now.
  dwgApplyNamedRefs(*db_, tables_, *this);
  keepFileHandles();
  if (damagedControls_ == 1) warn("table control object damaged");
  if (damagedControls_ > 1) warn(std::to_string(damagedControls_) + " table control objects damaged");
  if (skipped_) warn(std::to_string(skipped_) + " damaged objects skipped");
  if (xrecordsCut_)
    warn(std::to_string(xrecordsCut_) + " XRECORDs cut short at a value that cannot be read");
  for (const auto& [what, n] : dropped_) warn(std::to_string(n) + " " + what + " left out");
  for (const auto& [kind, n] : withoutData_)
    warn(std::to_string(n) + " " + kind + " read without their modeler data (kept in the file's data storage, not read)");
  if (!leftOut_.empty()) {
    std::string list;
    for (const auto& [kind, n] : leftOut_)
      list += (list.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    if (host_) host_->warning(odWide("entities of kinds not read left out: " + list));
    db_->setKindsNotRead({leftOut_.begin(), leftOut_.end()});
  }
  db_->setOriginalFileVersion(file_.version());
  // The repairs reach whoever opens the database, as the DXF reader's do.
  std::vector<OdString> lines;
  for (const std::string& w : file_.warnings()) {
    lines.push_back(odWide("DWG: " + w));
    if (host_) host_->warning(odWide(w));
  }
  db_->setReadWarnings(std::move(lines));
  return db_;
}

void DwgReader::readHeader() {
  DwgStreams in;
  bool found = file_.hasHeaderVariables();
  try {
    if (found) in = file_.headerVariables();
  } catch (const OdError&) {
    // A paged file's header cut off with its end is done without, as a lost one is.
    if (!file_.isR2004()) throw;
    found = false;
  }
  if (!found) {
    // Lost with the file's end: the tables are found by their control objects' kinds.
    warn("header variables missing: the drawing's settings are the defaults");
    const std::pair<int, uint64_t DwgTableHandles::*> controls[] = {
        {kBlockControl, &DwgTableHandles::blockControl},
        {kLayerControl, &DwgTableHandles::layerControl},
        {kStyleControl, &DwgTableHandles::styleControl},
        {kLtypeControl, &DwgTableHandles::ltypeControl},
        {kViewControl, &DwgTableHandles::viewControl},
        {kUcsControl, &DwgTableHandles::ucsControl},
        {kVportControl, &DwgTableHandles::vportControl},
        {kAppidControl, &DwgTableHandles::appidControl},
        {kDimstyleControl, &DwgTableHandles::dimstyleControl}};
    for (const DwgObjectLocation& loc : file_.objectMap()) {
      ObjectSpan span;
      if (!locateAt(size_t(loc.offset), span)) continue;
      for (const auto& [type, member] : controls)
        if (span.type == type && !(tables_.*member)) tables_.*member = loc.handle;
    }
    return;
  }
  dwgReadHeaderVariables(in, file_.version(), cp_, *db_, tables_);
  if (in.data.failed() || in.strings.failed() || in.handles.failed())
    warn("header variables damaged");
}

// The drawing's properties and its last saver; its dates are the header's. A hyperlink base
// the header lacks is the summary's.
void DwgReader::readSummary() {
  const std::vector<uint8_t>* bytes = file_.summary();
  if (!bytes) return;
  DwgSummary s;
  if (!odDwgReadSummary(*bytes, file_.version(), cp_, s)) {
    warn("summary damaged: the drawing's properties (title, author, last saver) left out");
    return;
  }
  db_->setSummaryInfo(std::move(s.info));
  db_->setSysVar(u"LASTSAVEDBY", OdResBuf::newRb(1, s.lastSavedBy).get());
  if (!s.hyperlinkBase.empty())
    if (OdResBufPtr h = db_->getSysVar(u"HYPERLINKBASE"); h && h->getString().empty())
      db_->setSysVar(u"HYPERLINKBASE", OdResBuf::newRb(1, s.hyperlinkBase).get());
}

std::vector<uint64_t> DwgReader::controlEntries(uint64_t control, int type,
                                                std::vector<uint64_t>* fixed) {
  std::vector<uint64_t> out;
  ObjectSpan span;
  Open o;
  if (!control || !locate(control, span) || span.type != type || !openObject(span, false, o)) {
    damagedControls_ += control != 0;
    return out;
  }
  DwgArchive ar = archive(o);
  DwgControlRecord r;
  r.type = type;
  dwgFields(ar, r);
  damagedControls_ += ar.failed();
  for (uint64_t h : r.entries)
    if (h) out.push_back(h);
  if (fixed && !ar.failed()) *fixed = r.fixed;
  return out;
}

void DwgReader::readTables() {
  // Applications first (extended data names them), then styles (linetypes name them),
  // linetypes, layers, blocks (dimension styles name them) and the rest.
  for (uint64_t h : controlEntries(tables_.appidControl, kAppidControl)) appid(h);
  for (uint64_t h : controlEntries(tables_.styleControl, kStyleControl)) style(h);
  std::vector<uint64_t> ltExtra;
  for (uint64_t h : controlEntries(tables_.ltypeControl, kLtypeControl, &ltExtra)) ltype(h);
  if (ltExtra.size() == 2) {
    ids_[ltExtra[0]] = db_->getLinetypeByBlockId();
    ids_[ltExtra[1]] = db_->getLinetypeByLayerId();
  }
  for (uint64_t h : controlEntries(tables_.layerControl, kLayerControl)) layer(h);
  std::vector<uint64_t> blockExtra;
  std::vector<uint64_t> blocks = controlEntries(tables_.blockControl, kBlockControl, &blockExtra);
  if (blockExtra.size() == 2) {
    if (blockExtra[0]) tables_.modelSpace = blockExtra[0];
    if (blockExtra[1]) tables_.paperSpace = blockExtra[1];
  }
  if (tables_.modelSpace) block(tables_.modelSpace, db_->getModelSpaceId());
  if (tables_.paperSpace) block(tables_.paperSpace, db_->getPaperSpaceId());
  // Their records may be lost (a file cut short): their entities still have a home.
  if (tables_.modelSpace) ids_.try_emplace(tables_.modelSpace, db_->getModelSpaceId());
  if (tables_.paperSpace) ids_.try_emplace(tables_.paperSpace, db_->getPaperSpaceId());
  for (uint64_t h : blocks) block(h, {});
  for (uint64_t h : controlEntries(tables_.dimstyleControl, kDimstyleControl)) dimstyle(h);
  for (uint64_t h : controlEntries(tables_.vportControl, kVportControl)) vport(h);
  for (uint64_t h : controlEntries(tables_.viewControl, kViewControl)) view(h);
  for (uint64_t h : controlEntries(tables_.ucsControl, kUcsControl)) ucs(h);
  headerReferences();
}

void DwgReader::readObjects() { dictionaries(); }

// ---- Entities -------------------------------------------------------------------------

// Extended data of an entity: hyperlinks travel as the "PE_URL" application's data (the
// address, then within braces the description and the sub-location) and go to the hyperlink
// collection, as the DXF reader puts them; every other application's data stays.
// False when the database refused the data (it is dropped).
bool setEntityXData(OdDbEntity* e, const OdResBufPtr& chain) {
  OdDbHyperlinkCollection links;
  OdResBufPtr keptHead;
  OdResBuf* keptTail = nullptr;
  for (OdResBufPtr app = chain; app;) {
    OdResBufPtr next = app->next();
    while (next && next->restype() != 1001) next = next->next();
    if (odNamesEqual(app->getString(), u"PE_URL")) {
      OdDbHyperlink link;
      int texts = 0, depth = 0;
      for (OdResBufPtr k = app->next(); k && k.get() != next.get(); k = k->next()) {
        if (k->restype() == 1002) depth += k->getString() == u"{" ? 1 : -1;
        if (k->restype() != 1000) continue;
        OdString* field = texts == 0                ? &link.name
                          : depth > 0 && texts == 1 ? &link.description
                          : depth > 0 && texts == 2 ? &link.subLocation
                                                    : nullptr;
        if (field) *field = k->getString();
        ++texts;
      }
      if (!link.name.empty()) links.push_back(link);
    } else {
      OdResBufPtr last = app;
      while (last->next() && last->next().get() != next.get()) last = last->next();
      last->setNext(nullptr);
      if (keptTail)
        keptTail->setNext(app);
      else
        keptHead = app;
      keptTail = last.get();
    }
    app = next;
  }
  try {
    if (keptHead) e->adoptXData(keptHead);
    if (!links.empty()) OdDbEntityHyperlinkPE::setHyperlinkCollection(e, links);
  } catch (const OdError&) {
    return false;  // an unregistered application
  }
  return true;
}

void DwgReader::applyCommon(OdDbEntity* e, const Open& o) {
  OdDbObjectId layer = idOf(o.layer);
  e->setLayer(layer.isNull() ? std_.layerZero : layer);
  switch (o.ltflags) {
    case 0:
      e->setLinetype(std_.byLayer);
      break;
    case 1:
      e->setLinetype(std_.byBlock);
      break;
    case 2:
      e->setLinetype(std_.continuous);
      break;
    default: {
      OdDbObjectId lt = idOf(o.ltype);
      e->setLinetype(lt.isNull() ? std_.byLayer : lt);
    }
  }
  if (o.color.hasRgb) {
    OdCmColor c;
    c.setRGB(uint8_t(o.color.rgb >> 16), uint8_t(o.color.rgb >> 8), uint8_t(o.color.rgb));
    e->setColor(c, false);
  } else {
    // A negative index marks a layer off; entities only use 0..256.
    const int index = std::abs(int(o.color.index));
    if (index <= 256) e->setColorIndex(index, false);
  }
  e->setTransparency(o.color.transparency);
  if (o.ltscale > 0 && std::isfinite(o.ltscale)) e->setLinetypeScale(o.ltscale);
  e->setLineWeight(file_.isR2000() ? dwgLineWeight(o.lineweight) : OdDb::kLnWtByLayer);
  e->setVisibility(o.invisible & 1 ? OdDb::kInvisible : OdDb::kVisible);
}

OdDbEntityPtr DwgReader::buildEntity(Open& o, DwgOwned& owned) {
  DwgArchive ar = archive(o);
  int type = o.type;
  std::string className;
  if (type >= 500) {
    const DwgClassDef* cls = file_.classOf(type);
    if (!cls) return {};
    className = cls->dxfName;
    if (className == "LWPOLYLINE")
      type = kLwPolyline;
    else if (className == "HATCH")
      type = kHatch;
    else if (className == "OLE2FRAME")
      type = kOle2Frame;
    else if (className == "ACAD_TABLE") {
      type = kInsert;  // a table draws as its block
      db_->noteKindReadAs("ACAD_TABLE as INSERT of its block");
    }
    else if (className == "ARC_DIMENSION" || className == "LARGE_RADIAL_DIMENSION") {
      // Dimension kinds the kit lacks draw as their block, which the last reference names
      // (after the style); the data fields are not needed for that.
      db_->noteKindReadAs(className + " as INSERT of its block");
      auto e = odNew<OdDbBlockReference>();
      o.handles.handle();
      OdDbObjectId block;
      ar.id(block);
      e->setBlockTableRecord(block);
      return e;
    }
  }
  // Kinds with a fixed number are made and read through the kind table; shapes name their
  // glyph by a number only their shape file knows and are left out.
  if (const OdDbEntityKind* kind = odDbKindByDwgType(type);
      kind && type != kShape && type != kProxyEntity) {
    OdDbEntityPtr e = odCast<OdDbEntity>(kind->desc()->create());
    if (!e) return {};
    if (auto styled = odCast<OdDbDimStyled>(e)) styled->setDimensionStyle(db_->getDimStyleStandardId());
    DwgEntityRefs refs;
    dwgEntityFields(ar, *e, type, owned, refs);
    if (auto m = odCast<OdDbMline>(e)) m->setStyleName(mlineStyleName(refs.mlineStyle));
    if (auto h = odCast<OdDbHatch>(e); h && h->loopsLeftOut() && !hatchLoopsCut_) {
      hatchLoopsCut_ = true;
      warn("hatch boundary loops past " + std::to_string(OdDbHatch::kMaxLoops) + " left out");
    }
    // Texts that name no style (or one the file lacks) take the standard one, as in DXF.
    if (auto t = odCast<OdDbText>(e); t && t->textStyle().isNull())
      t->setTextStyle(db_->getTextStyleStandardId());
    else if (auto p = odCast<OdDbMText>(e); p && p->textStyle().isNull())
      p->setTextStyle(db_->getTextStyleStandardId());
    return e;
  }
  if (className == "IMAGE" || className == "WIPEOUT") {
    OdDbRasterImagePtr e =
        className == "IMAGE" ? odNew<OdDbRasterImage>() : OdDbRasterImagePtr(odNew<OdDbWipeout>());
    uint64_t def = 0;
    dwgFields(ar, *e, def);
    if (auto id = idOf(def); odOpen<OdDbRasterImageDef>(id)) e->setImageDefId(id);
    e->setGraphicsData(graphicsOf(o));
    return e;
  }
  if (type == kProxyEntity || !className.empty()) {
    // A kind the kit does not know: kept with its class name and its own graphics. A proxy
    // record names its class by number first in its data (2000 and later).
    const DwgClassDef* proxied = nullptr;
    if (className.empty() && ar.r2000()) {
      int classId = 0;
      o.classBit = ar.data().bitPos();
      ar.bl(classId);
      if (const DwgClassDef* cls = ar.failed() || classId < 500 ? nullptr : file_.classOf(classId)) {
        className = cls->dxfName;
        proxied = cls;
      }
    }
    // An application's class from 2000 on is kept as its record too, for a save in its version,
    // and so is a proxy of a class the file declares; an R13 or R14 file's entity of a kind whose
    // fields the kit knows, for DXF.
    OdSmartPtr<OdDbProxyEntity> e;
    const bool keep = type >= 500 && (ar.r2000() || odDwgEntityForm(className));
    if (const DwgClassDef* cls = proxied ? proxied : keep ? file_.classOf(type) : nullptr) {
      auto raw = odNew<OdDbDwgRawEntity>();
      raw->setDxfClass({cls->dxfName, cls->cppName, cls->appName, cls->proxyFlags, cls->isEntity});
      e = raw;
    } else {
      e = odNew<OdDbProxyEntity>();
    }
    e->setOriginalClassName(odWide(className.empty() ? "ACAD_PROXY_ENTITY" : className));
    e->setGraphicsData(graphicsOf(o));
    return e;
  }
  return {};
}

void DwgReader::readEntities() {
  // The standard records every entity may name, looked up once.
  std_ = {db_->getLayerZeroId(), db_->getLinetypeByLayerId(), db_->getLinetypeByBlockId(),
          db_->getLinetypeContinuousId()};
  const auto& map = file_.objectMap();
  std::vector<ParsedEntity> parsed;
  parsed.reserve(map.size());
  for (const DwgObjectLocation& loc : map) {
    odCheckWork();
    ObjectSpan span;
    if (!locateAt(size_t(loc.offset), span)) {
      ++skipped_;
      continue;
    }
    const int t = span.type;
    bool entity = isFixedEntityType(t);
    if (t >= 500) {
      const DwgClassDef* cls = file_.classOf(t);
      entity = cls && cls->isEntity;
    }
    if (!entity || t == kBlock || t == kEndblk || t == kSeqend) continue;
    Open o;
    if (!openObject(span, true, o)) {
      ++skipped_;
      continue;
    }
    DwgOwned owned;
    OdDbEntityPtr e;
    try {
      e = buildEntity(o, owned);
    } catch (const OdError&) {
      // Values the kit refuses (a zero radius, a degenerate ellipse).
      drop("entities with values the drawing cannot hold");
      continue;
    }
    if (!e) {
      leftOut(o);
      continue;
    }
    if (o.data.failed() || o.handles.failed()) {
      ++skipped_;
      continue;
    }
    applyCommon(e.get(), o);
    if (auto raw = odCast<OdDbDwgRawEntity>(e)) keepEntityRecord(span, o, *raw);
    if (auto m = odCast<OdDbModelerEntity>(e); m && m->dataInStorage()) ++withoutData_[odDbKindName(e.get())];
    if (o.xdata && !setEntityXData(e.get(), o.xdata)) drop("extended data of unregistered applications");
    uint64_t owner = o.owner;
    if (o.entmode == 1)
      owner = tables_.paperSpace;
    else if (o.entmode == 2)
      owner = tables_.modelSpace;
    const bool child = t == kAttrib || (t >= kVertex2d && t <= kVertexPfaceFace);
    // Followers keep their file's handles, and owners their sequence end's.
    if (auto* v = dynamic_cast<OdDbVertex*>(e.get())) v->setFileHandle(o.handle);
    else if (auto* a = dynamic_cast<OdDbAttribute*>(e.get())) a->setFileHandle(o.handle);
    else if (auto* pl = dynamic_cast<OdDbHeavyPolyline*>(e.get())) pl->setSeqendFileHandle(owned.seqend);
    else if (auto* ref = dynamic_cast<OdDbBlockReference*>(e.get())) ref->setSeqendFileHandle(owned.seqend);
    if (owned.first || !owned.all.empty()) ownedOrder_[o.handle] = {owned.first, std::move(owned.all)};
    parsed.push_back({o.handle, owner, t, e, child, o.next});
  }
  // Owners are found by handle (the first entity of a handle wins). The entities come in
  // map order, which is handle order unless a record names a handle of its own: only then
  // is a sorted list made.
  const auto byHandleOf = [](const ParsedEntity& e, uint64_t h) { return e.handle < h; };
  std::vector<std::pair<uint64_t, size_t>> byHandle;
  if (!std::is_sorted(parsed.begin(), parsed.end(),
                      [](const ParsedEntity& a, const ParsedEntity& b) { return a.handle < b.handle; })) {
    byHandle.resize(parsed.size());
    for (size_t i = 0; i < parsed.size(); ++i) byHandle[i] = {parsed[i].handle, i};
    std::sort(byHandle.begin(), byHandle.end());
  }
  const auto ownerOf = [&](uint64_t owner) -> ParsedEntity* {
    if (byHandle.empty()) {
      auto it = std::lower_bound(parsed.begin(), parsed.end(), owner, byHandleOf);
      return it != parsed.end() && it->handle == owner ? &*it : nullptr;
    }
    auto it = std::lower_bound(byHandle.begin(), byHandle.end(), std::pair<uint64_t, size_t>(owner, 0));
    return it != byHandle.end() && it->first == owner ? &parsed[it->second] : nullptr;
  };
  const auto indexOf = [&](uint64_t h) {
    const ParsedEntity* e = ownerOf(h);
    return e ? size_t(e - parsed.data()) : SIZE_MAX;
  };
  // Vertices and attributes join the entity that owns them, in its order.
  std::vector<bool> taken(parsed.size());
  const std::vector<size_t> childOrder = listedOrder(parsed, ownedOrder_, true, indexOf);
  ownedOrder_.clear();
  for (size_t k = 0; k < parsed.size(); ++k) {
    const size_t i = childOrder.empty() ? k : childOrder[k];
    ParsedEntity& p = parsed[i];
    ParsedEntity* parent = ownerOf(p.owner);
    if (!parent) continue;
    OdDbEntity* host = parent->entity.get();
    if (auto* pl = dynamic_cast<OdDbHeavyPolyline*>(host)) {
      // A vertex of the wrong kind for its polyline is dropped.
      if (auto v = odCast<OdDbVertex>(p.entity)) {
        try {
          pl->appendVertex(v);
        } catch (const OdError&) {
          drop("polyline vertices of the wrong kind");
        }
      }
      taken[i] = true;
    } else if (auto* ref = dynamic_cast<OdDbBlockReference*>(host)) {
      if (auto att = odCast<OdDbAttribute>(p.entity)) ref->appendAttribute(att);
      taken[i] = true;
    }
    // Let go while the entity is still in the cache.
    if (taken[i]) p.entity = nullptr;
  }
  leaveOutTooDeep(parsed, taken);
  std::unordered_set<std::u16string> layers(options_.layers.begin(), options_.layers.end());
  const OdDbObjectId model = db_->getModelSpaceId();
  OdDbObjectId lastOwner;
  OdDbBlockTableRecordPtr btr;
  std::vector<std::pair<uint64_t, OdDbObjectId>> placed;
  placed.reserve(parsed.size());
  const std::vector<size_t> order = listedOrder(parsed, blockOrder_, false, indexOf);
  for (size_t k = 0; k < parsed.size(); ++k) {
    const size_t i = order.empty() ? k : order[k];
    if (taken[i]) continue;
    ParsedEntity& p = parsed[i];
    if (p.child || !p.entity) continue;  // orphans, and entities of blocks left out
    OdDbObjectId owner = idOf(p.owner);
    // Entities come in runs of one owner: open it once per run.
    if (!(owner == lastOwner)) {
      lastOwner = owner;
      btr = odOpen<OdDbBlockTableRecord>(owner);
    }
    if (!btr) {
      ++skipped_;
      continue;
    }
    if (!layers.empty() && owner == model && !layers.count(p.entity->layer())) continue;
    btr->appendOdDbEntity(p.entity);
    placed.emplace_back(p.handle, p.entity->objectId());
    p.entity = nullptr;
  }
  auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(placed.begin(), placed.end(), byFirst))
    std::stable_sort(placed.begin(), placed.end(), byFirst);  // the first of a handle wins
  entityIds_ = std::move(placed);
  for (auto& [handle, set] : std::exchange(later_, {}))
    if (const OdDbObjectId id = idOf(handle); !id.isNull()) set(id);
}

std::vector<size_t> DwgReader::listedOrder(const std::vector<ParsedEntity>& parsed,
                                           const std::unordered_map<uint64_t, BlockOrder>& lists, bool children,
                                           const std::function<size_t(uint64_t)>& indexOf) {
  // Each entity's place in its owner's list; the unlisted keep the map's order after them.
  std::vector<size_t> rank(parsed.size(), SIZE_MAX);
  for (const auto& entry : lists) {
    const uint64_t block = entry.first;
    const BlockOrder& listed = entry.second;
    size_t k = 0;
    const auto place = [&](uint64_t h) {
      const size_t i = indexOf(h);
      if (i == SIZE_MAX || parsed[i].owner != block || parsed[i].child != children || rank[i] != SIZE_MAX)
        return SIZE_MAX;
      rank[i] = k++;
      return i;
    };
    for (uint64_t h : listed.owned) place(h);
    // A chain ends at a record of another block or one met before.
    for (uint64_t h = listed.first; h && k < parsed.size();) {
      const size_t i = place(h);
      if (i == SIZE_MAX) break;
      h = parsed[i].next;
    }
  }
  // Files mostly number a block's entities in its order: then the map's order is the blocks'.
  std::unordered_map<uint64_t, size_t> last;
  bool ordered = true;
  for (size_t i = 0; i < parsed.size() && ordered; ++i) {
    if (rank[i] == SIZE_MAX) continue;
    auto [it, fresh] = last.try_emplace(parsed[i].owner, rank[i]);
    ordered = fresh || it->second < rank[i];
    it->second = rank[i];
  }
  if (ordered) return {};
  std::vector<size_t> order(parsed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return parsed[a].owner != parsed[b].owner ? parsed[a].owner < parsed[b].owner : rank[a] < rank[b];
  });
  return order;
}

void DwgReader::leaveOutTooDeep(std::vector<ParsedEntity>& parsed, const std::vector<bool>& taken) {
  // Block records by handle; the references among them, from the parsed entities.
  auto table = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  if (!table) return;
  OdDbBlockNesting nesting;
  std::unordered_map<uint64_t, size_t> index;
  std::vector<OdDbObjectId> ids;
  const uint64_t model = db_->getModelSpaceId().getHandle(), paper = db_->getPaperSpaceId().getHandle();
  for (const OdDbObjectId& id : table->recordIds()) {
    auto rec = odOpen<OdDbBlockTableRecord>(id);
    if (!rec) continue;
    const uint64_t h = id.getHandle();
    index.emplace(h, nesting.add(rec->isLayout() || h == model || h == paper));
    ids.push_back(id);
  }
  auto blockOf = [&](const OdDbObjectId& id) {
    auto it = index.find(id.getHandle());
    return it == index.end() ? SIZE_MAX : it->second;
  };
  for (size_t i = 0; i < parsed.size(); ++i) {
    const auto* ref = taken[i] || parsed[i].child
                          ? nullptr
                          : dynamic_cast<const OdDbBlockReference*>(parsed[i].entity.get());
    if (!ref) continue;
    const size_t from = blockOf(idOf(parsed[i].owner)), to = blockOf(ref->blockTableRecord());
    if (from == SIZE_MAX || to == SIZE_MAX) continue;
    nesting.refer(from, to);
  }
  const std::vector<bool> deep = nesting.tooDeep();
  const size_t left = size_t(std::count(deep.begin(), deep.end(), true));
  if (!left) return;
  // Their entities and the references to them go; the records are erased.
  for (size_t i = 0; i < parsed.size(); ++i) {
    ParsedEntity& p = parsed[i];
    if (taken[i] || !p.entity) continue;
    const size_t owner = blockOf(idOf(p.owner));
    const auto* ref = dynamic_cast<const OdDbBlockReference*>(p.entity.get());
    const size_t to = ref ? blockOf(ref->blockTableRecord()) : SIZE_MAX;
    if ((owner != SIZE_MAX && deep[owner]) || (to != SIZE_MAX && deep[to])) p.entity = nullptr;
  }
  for (size_t b = 0; b < deep.size(); ++b)
    if (deep[b])
      if (auto rec = odOpen<OdDbBlockTableRecord>(ids[b])) rec->erase();
  warn(OdDbBlockNesting::warning(left));
}

// ---- Table records --------------------------------------------------------------------

template <class Rec>
bool DwgReader::record(uint64_t h, int type, Open& o, Rec& r) {
  ObjectSpan span;
  if (!locate(h, span) || span.type != type || !openObject(span, false, o)) {
    ++skipped_;
    return false;
  }
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  if (ar.failed()) {
    ++skipped_;
    return false;
  }
  if (o.xdata) objectXData_.emplace_back(h, o.xdata);
  // A record without a name (a shape file's style entry) makes nothing.
  return !r.head.name.empty();
}

// A record of `Table` by name: the database's own when it has one, else a new one.
template <class Rec, class Table>
OdSmartPtr<Rec> tableRecord(OdDbDatabase& db, const OdDbObjectId& tableId, const OdString& name,
                            const std::function<void()>& refused) {
  auto table = odOpen<Table>(tableId);
  if (!table) return {};
  if (auto rec = odOpen<Rec>(table->getAt(name))) return rec;
  auto rec = odNew<Rec>();
  try {
    rec->setName(name);
    table->add(rec);
  } catch (const OdError&) {
    refused();  // a name the table cannot hold: the record is dropped
    return {};
  }
  return rec;
}

void DwgReader::appid(uint64_t h) {
  Open o;
  DwgAppIdRecord r;
  if (!record(h, kAppid, o, r)) return;
  try {
    ids_[h] = db_->registerApp(r.head.name);
    appNames_[h] = r.head.name;
  } catch (const OdError&) {
    drop("application names the drawing cannot hold");
  }
}

void DwgReader::style(uint64_t h) {
  Open o;
  DwgStyleRecord r;
  if (!record(h, kStyle, o, r)) return;
  auto rec = tableRecord<OdDbTextStyleTableRecord, OdDbTextStyleTable>(
      *db_, db_->getTextStyleTableId(), r.head.name, refusedName());
  if (!rec) return;
  try {
    rec->setIsShapeFile(r.shapeFile);
    rec->setIsVertical(r.vertical);
    rec->setTextSize(r.size);
    if (r.xScale > 0) rec->setXScale(r.xScale);
    rec->setObliquingAngle(r.oblique);
    rec->setIsBackwards(r.generation & 2);
    rec->setIsUpsideDown(r.generation & 4);
    rec->setPriorSize(r.priorSize);
  } catch (const OdError&) {
    drop("text style values the drawing cannot hold (defaults kept)");
  }
  rec->setFileName(r.font);
  rec->setBigFontFileName(r.bigFont);
  // The TrueType face travels as the "ACAD" application's data: its name, then the packed
  // italic, bold, charset and pitch-and-family.
  OdString face;
  int fontFlags = 0;
  bool inAcad = false;
  for (OdResBufPtr p = o.xdata; p; p = p->next()) {
    if (p->restype() == 1001)
      inAcad = p->holdsString() && p->getString() == u"ACAD";
    else if (inAcad && p->restype() == 1000 && face.empty() && p->holdsString())
      face = p->getString();
    else if (inAcad && p->restype() == 1071 && p->holdsInt())
      fontFlags = p->getInt32();
  }
  if (!face.empty())
    rec->setFont(face, fontFlags & 0x2000000, fontFlags & 0x1000000, (fontFlags >> 8) & 0xFF,
                 fontFlags & 0xFF);
  ids_[h] = rec->objectId();
}

void DwgReader::ltype(uint64_t h) {
  Open o;
  DwgLtypeRecord r;
  if (!record(h, kLtype, o, r)) return;
  const OdString& name = r.head.name;
  OdSmartPtr<OdDbLinetypeTableRecord> rec;
  if (odNamesEqual(name, u"ByLayer"))
    rec = odOpen<OdDbLinetypeTableRecord>(db_->getLinetypeByLayerId());
  else if (odNamesEqual(name, u"ByBlock"))
    rec = odOpen<OdDbLinetypeTableRecord>(db_->getLinetypeByBlockId());
  else
    rec = tableRecord<OdDbLinetypeTableRecord, OdDbLinetypeTable>(*db_, db_->getLinetypeTableId(),
                                                                  name, refusedName());
  if (!rec) return;
  rec->setComments(r.comments);
  rec->setPatternLength(r.patternLength);
  const int n = std::min(int(r.dashes.size()), OdDbLinetypeTableRecord::kMaxDashes);
  rec->setNumDashes(n);
  for (int k = 0; k < n; ++k) {
    const DwgLtypeDash& d = r.dashes[size_t(k)];
    rec->setDashLengthAt(k, d.length);
    rec->setShapeNumberAt(k, d.shape);
    rec->setShapeOffsetAt(k, d.offset);
    rec->setShapeScaleAt(k, d.scale);
    rec->setShapeRotationAt(k, d.rotation);
    rec->setShapeIsUcsOrientedAt(k, d.flags & 1);
    if (d.flags & 2) rec->setTextAt(k, d.text);
    rec->setShapeStyleAt(k, d.style);
  }
  ids_[h] = rec->objectId();
}

void DwgReader::layer(uint64_t h) {
  Open o;
  DwgLayerRecord r;
  if (!record(h, kLayer, o, r)) return;
  auto rec = tableRecord<OdDbLayerTableRecord, OdDbLayerTable>(*db_, db_->getLayerTableId(),
                                                               r.head.name, refusedName());
  if (!rec) return;
  try {
    OdCmColor c;
    if (r.color.hasRgb)
      c.setRGB(uint8_t(r.color.rgb >> 16), uint8_t(r.color.rgb >> 8), uint8_t(r.color.rgb));
    else
      c.setColorIndex(std::clamp(int(r.color.index), 1, 255));
    rec->setColor(c);
  } catch (const OdError&) {
    drop("layer colours the drawing cannot hold (defaults kept)");
  }
  rec->setIsFrozen(r.frozen);
  rec->setIsOff(!r.on);
  rec->setIsLocked(r.locked);
  rec->setIsPlottable(r.plottable);
  rec->setLineWeight(r.lineWeight);
  rec->setLinetypeObjectId(r.linetype.isNull() ? db_->getLinetypeContinuousId() : r.linetype);
  if (r.plotStyle) layerStyles_.emplace_back(rec->objectId(), r.plotStyle);
  ids_[h] = rec->objectId();
}

void DwgReader::block(uint64_t h, const OdDbObjectId& fixed) {
  if (ids_.count(h)) return;  // model and paper space come first and are listed again
  Open o;
  DwgBlockRecord r;
  if (!record(h, kBlockHeader, o, r)) return;
  OdString name = r.head.name;
  OdDbObjectId id = fixed;
  // Further paper spaces carry the name "*Paper_Space" too; they are numbered as DXF files
  // name them ("*Paper_Space0", ...), the first free number each.
  if (id.isNull() && odNamesEqual(name, u"*Paper_Space")) {
    auto table = odOpen<OdDbBlockTable>(db_->getBlockTableId());
    for (int n = 0; table && table->has(name); ++n)
      name = u"*Paper_Space" + odWide(std::to_string(n));
  }
  if (id.isNull() && odNamesEqual(name, u"*Model_Space")) id = db_->getModelSpaceId();
  if (id.isNull()) {
    auto rec = tableRecord<OdDbBlockTableRecord, OdDbBlockTable>(*db_, db_->getBlockTableId(),
                                                                 name, refusedName());
    if (!rec) return;
    id = rec->objectId();
  }
  if (auto rec = odOpen<OdDbBlockTableRecord>(id)) {
    rec->setOrigin(r.base);
    if (r.xref && !r.path.empty()) rec->setPathName(r.path);
    if (!r.description.empty()) rec->setComments(r.description);
    rec->setFileBlockEnds(r.blockBegin, r.blockEnd);
  }
  if (r.first || !r.owned.empty()) blockOrder_[h] = {r.first, std::move(r.owned)};
  ids_[h] = id;
}

void DwgReader::dimstyle(uint64_t h) {
  Open o;
  DwgDimStyleRecord r;
  r.vars.setDefaults(db_->getMEASUREMENT());
  if (!record(h, kDimstyle, o, r)) return;
  auto rec = tableRecord<OdDbDimStyleTableRecord, OdDbDimStyleTable>(
      *db_, db_->getDimStyleTableId(), r.head.name, refusedName());
  if (!rec) return;
  applyDimRefs(r.vars, r.refs);
  rec->vars() = r.vars;
  ids_[h] = rec->objectId();
}

// The records the dimension variables name, where they are records of the right kind.
void DwgReader::applyDimRefs(OdDbDimVars& v, const DwgDimRefs& refs) {
  if (auto id = idOf(refs.txsty); odOpen<OdDbTextStyleTableRecord>(id))
    v.set(OdDimVar::DIMTXSTY, id);
  const std::pair<OdDimVar, uint64_t> blocks[] = {{OdDimVar::DIMLDRBLK, refs.ldrblk},
                                                  {OdDimVar::DIMBLK, refs.blk},
                                                  {OdDimVar::DIMBLK1, refs.blk1},
                                                  {OdDimVar::DIMBLK2, refs.blk2}};
  for (const auto& [k, bh] : blocks)
    if (auto id = idOf(bh); odOpen<OdDbBlockTableRecord>(id)) v.set(k, id);
  // R13 and R14 name the arrow blocks; the drawing's blocks are read by now.
  const std::pair<OdDimVar, const OdString*> named[] = {{OdDimVar::DIMBLK, &refs.blkName},
                                                        {OdDimVar::DIMBLK1, &refs.blk1Name},
                                                        {OdDimVar::DIMBLK2, &refs.blk2Name}};
  auto table = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  for (const auto& [k, name] : named) {
    if (name->empty()) continue;  // the default arrow
    const OdDbObjectId id = table ? table->getAt(*name) : OdDbObjectId();
    if (odOpen<OdDbBlockTableRecord>(id)) v.set(k, id);
    else drop("dimension arrow names without a block of that name");
  }
}

void DwgReader::vport(uint64_t h) {
  Open o;
  DwgVportRecord r;
  if (!record(h, kVport, o, r)) return;
  const DwgViewData& v = r.view;
  OdSmartPtr<OdDbViewportTableRecord> rec;
  // The first "*Active" record fills the database's own; further ones are added.
  if (odNamesEqual(r.head.name, u"*Active") && !activeSeen_) {
    rec = odOpen<OdDbViewportTableRecord>(db_->activeViewportId());
    activeSeen_ = true;
  }
  if (!rec) {
    auto table = odOpen<OdDbViewportTable>(db_->getViewportTableId());
    rec = odNew<OdDbViewportTableRecord>();
    try {
      rec->setName(r.head.name);
      table->add(rec);
    } catch (const OdError&) {
      drop("viewport records with names the drawing cannot hold");
      return;
    }
  }
  rec->setCenterPoint(v.center);
  rec->setTarget(v.target);
  if (odLength(v.direction) > 0 && std::isfinite(odLength(v.direction)))
    rec->setViewDirection(v.direction);
  rec->setViewTwist(v.twist);
  rec->setLowerLeftCorner(r.lowerLeft);
  rec->setUpperRightCorner(r.upperRight);
  OdDbViewportSettings s;
  s.snapBase = r.snapBase, s.snapSpacing = r.snapSpacing, s.gridSpacing = r.gridSpacing;
  s.lens = v.lens, s.front = v.front, s.back = v.back, s.snapAngle = r.snapRotation;
  s.renderMode = v.renderMode;
  s.ucsIcon = r.ucsIcon, s.isoPair = r.snapIsoPair, s.fastZoom = r.fastZoom;
  s.snapOn = r.snap, s.gridOn = r.grid, s.isometricSnap = r.snapStyle;
  s.ucsPerViewport = r.ucsPerViewport;
  s.ucsOrigin = r.ucs.origin, s.ucsX = r.ucs.xAxis, s.ucsY = r.ucs.yAxis;
  s.elevation = r.ucs.elevation, s.orthoType = r.ucs.orthoType;
  s.has2007 = file_.isR2007();
  s.gridFlags = r.gridFlags, s.gridMajor = r.gridMajor;
  s.defaultLights = v.defaultLights, s.lightingType = v.lightingType;
  s.brightness = v.brightness, s.contrast = v.contrast;
  // A true colour goes with its nearest palette index, as AutoCAD's files give both.
  s.ambientIndex = v.ambient.index;
  s.ambientRgb = v.ambient.hasRgb ? int32_t(v.ambient.rgb & 0xFFFFFF) : -1;
  if (v.ambient.hasRgb && (s.ambientIndex <= 0 || s.ambientIndex > 255))
    s.ambientIndex = odcmNearestIndex(uint8_t(s.ambientRgb >> 16), uint8_t(s.ambientRgb >> 8), uint8_t(s.ambientRgb));
  rec->setSettings(s);
  if (r.visualStyle) vportStyles_.emplace_back(rec->objectId(), r.visualStyle);
  try {
    if (v.height > 0) rec->setHeight(v.height);
    if (v.width > 0) rec->setWidth(v.width);
  } catch (const OdError&) {
    drop("viewport sizes the drawing cannot hold (defaults kept)");
  }
  ids_[h] = rec->objectId();
}

void DwgReader::view(uint64_t h) {
  Open o;
  DwgViewRecord r;
  if (!record(h, kView, o, r)) return;
  auto rec = tableRecord<OdDbViewTableRecord, OdDbViewTable>(*db_, db_->getViewTableId(),
                                                             r.head.name, refusedName());
  if (!rec) return;
  rec->setCenterPoint(r.view.center);
  rec->setHeight(r.view.height);
  rec->setWidth(r.view.width);
  ids_[h] = rec->objectId();
}

void DwgReader::ucs(uint64_t h) {
  Open o;
  DwgUcsRecord r;
  if (!record(h, kUcs, o, r)) return;
  auto rec = tableRecord<OdDbUCSTableRecord, OdDbUCSTable>(*db_, db_->getUCSTableId(),
                                                           r.head.name, refusedName());
  if (!rec) return;
  rec->setOrigin(r.ucs.origin);
  rec->setAxes(r.ucs.xAxis, r.ucs.yAxis);
  ids_[h] = rec->objectId();
}

void DwgReader::headerReferences() {
  auto setName = [&](const char16_t* var, uint64_t h) {
    auto rec = odOpen<OdDbSymbolTableRecord>(idOf(h));
    if (!rec) return;
    try {
      const OdDbHeaderVarInfo* info = OdDbDatabase::headerVarInfo(var);
      if (info) db_->setSysVar(var, OdResBuf::newRb(info->code, rec->getName()).get());
    } catch (const OdError&) {
      drop("current record names the drawing cannot hold");
    }
  };
  setName(u"CLAYER", tables_.clayer);
  setName(u"TEXTSTYLE", tables_.textstyle);
  setName(u"CELTYPE", tables_.celtype);
  setName(u"DIMSTYLE", tables_.dimstyle);
  applyDimRefs(db_->dimVars(), tables_.dims);
}

void DwgReader::dictionaries() {
  const auto& map = file_.objectMap();
  std::vector<std::pair<uint64_t, ObjectSpan>> imageDefs;
  std::vector<ObjectSpan> mlineStyles, imageVars;
  size_t badChecksums = 0, unchecked = 0;
  for (const DwgObjectLocation& loc : map) {
    ObjectSpan span;
    if (!locateAt(size_t(loc.offset), span)) continue;
    // Each record ends with the checksum of its size and data.
    const size_t end = span.start + span.size;
    if (end + 2 <= file_.size() && !file_.checksumWithinBudget(end - size_t(loc.offset))) {
      ++unchecked;
    } else if (end + 2 <= file_.size()) {
      const uint16_t stored = uint16_t(file_.data()[end] | file_.data()[end + 1] << 8);
      if (odDwgCrc16(0xC0C1, file_.data() + loc.offset, end - size_t(loc.offset)) != stored)
        ++badChecksums;
    }
    const DwgClassDef* cls = span.type >= 500 ? file_.classOf(span.type) : nullptr;
    const bool dict = span.type == kDictionary || (cls && cls->dxfName == "ACDBDICTIONARYWDFLT");
    const bool imageDef = cls && cls->dxfName == "IMAGEDEF";
    // Files before 2000 number LAYOUT as a class; a later program saving them keeps its
    // layouts there, each with its own paper space.
    const bool layout = span.type == kLayout || (cls && cls->dxfName == "LAYOUT");
    // Files before 2000 number XRECORD as a class.
    const bool xrecord = span.type == kXrecord || (cls && cls->dxfName == "XRECORD");
    const bool raw = cls && !cls->isEntity && !dict && !imageDef && !xrecord && !layout &&
                     keptAsRecord(cls->dxfName);
    const bool proxy = span.type == kProxyObject && file_.isR2000();
    const bool placeholder = span.type == kPlaceholder || (cls && cls->dxfName == "ACDBPLACEHOLDER");
    if (span.type == kMlineStyle) {
      mlineStyles.push_back(span);
      continue;
    }
    if (cls && cls->dxfName == "RASTERVARIABLES") {
      imageVars.push_back(span);
      continue;
    }
    if (!dict && !imageDef && !layout && span.type != kGroup && !xrecord && !raw && !proxy && !placeholder) continue;
    Open o;
    if (!openObject(span, false, o)) {
      ++skipped_;
      continue;
    }
    if (placeholder) {
      placeholders_.emplace_back(o.handle, o.owner);
      continue;
    }
    if (raw) {
      keepRecord(span, *cls, o);
      continue;
    }
    if (proxy) {
      keepProxyRecord(span, o);
      continue;
    }
    DwgArchive ar = archive(o);
    if (imageDef) {
      imageDefs.emplace_back(o.handle, span);
    } else if (layout) {
      readLayout(o);
    } else if (dict) {
      DwgDictionaryRecord r;
      r.withDefault = !(span.type == kDictionary);
      dwgFields(ar, r);
      if (ar.failed()) {
        ++skipped_;
        continue;
      }
      for (size_t i = 0; i < r.keys.size(); ++i)
        if (r.entries[i]) {
          dictKeys_.emplace(r.entries[i], r.keys[i]);
          if (r.withDefault) defaultedKeys_.emplace(std::make_pair(o.handle, r.entries[i]), r.keys[i]);
        }
      if (o.handle == tables_.namedObjects) rootEntries_.insert(r.entries.begin(), r.entries.end());
      keepDictionary(o, r);
    } else if (xrecord) {
      keepXrecord(o);
    } else {
      DwgGroupRecord r;
      dwgFields(ar, r);
      if (ar.failed()) {
        ++skipped_;
        continue;
      }
      GroupRecord g;
      g.handle = o.handle;
      g.description = r.description;
      g.selectable = r.selectable != 0;
      g.entities = std::move(r.entities);
      groups_.push_back(std::move(g));
    }
  }
  if (badChecksums) warn(std::to_string(badChecksums) + " object checksums mismatch");
  if (unchecked)
    warn(std::to_string(unchecked) +
         " object checksums left unchecked: the records overlap far more than a drawing's do");
  // The plot-style names keep the file's handles, as the database's own entries of their keys.
  for (const auto& [handle, owner] : placeholders_) {
    auto key = defaultedKeys_.find({owner, handle});
    auto dict = dictKeys_.find(owner);
    if (key != defaultedKeys_.end() && dict != dictKeys_.end() && dict->second == u"ACAD_PLOTSTYLENAME" &&
        rootEntries_.count(owner))
      if (const OdDbObjectId id = odPlotStyleNameId(*db_, key->second); !id.isNull() && idOf(handle).isNull())
        ids_[handle] = id;
  }
  // Layers name their plot style by the placeholder's handle; the dictionary gives its key.
  for (const auto& [layer, style] : layerStyles_) {
    auto it = dictKeys_.find(style);
    auto rec = odOpen<OdDbLayerTableRecord>(layer);
    if (it != dictKeys_.end() && rec) rec->setPlotStyleName(odPlotStyleNameId(*db_, it->second));
  }
  // Image definitions go to the image dictionary under the keys the file gives them.
  OdDbObjectId dictId;
  size_t filed = 0;
  for (const auto& [handle, span] : imageDefs) {
    Open o;
    if (!openObject(span, false, o)) continue;
    DwgArchive ar = archive(o);
    auto def = odNew<OdDbRasterImageDef>();
    dwgFields(ar, *def);
    if (ar.failed()) {
      ++skipped_;
      continue;
    }
    if (dictId.isNull()) dictId = OdDbRasterImageDef::createImageDictionary(db_.get());
    auto dict = odOpen<OdDbDictionary>(dictId);
    if (!dict) break;
    auto it = dictKeys_.find(handle);
    OdString key =
        it != dictKeys_.end() ? it->second : u"IMAGE_" + odWide(std::to_string(filed));
    ++filed;
    // Keys stay unique so that no definition replaces another.
    ids_[handle] = dict->setAt(dict->freeKey(key), def);
  }
  for (const ObjectSpan& span : mlineStyles) readMlineStyle(span);
  for (const ObjectSpan& span : imageVars) readImageVars(span);
}

// The drawing's image settings, under the root's key for them (the first record of several).
void DwgReader::readImageVars(const ObjectSpan& span) {
  Open o;
  if (!openObject(span, false, o)) return;
  DwgArchive ar = archive(o);
  DwgRasterVariablesRecord r;
  dwgFields(ar, r);
  auto root = odOpen<OdDbDictionary>(db_->getNamedObjectsDictionaryId());
  if (ar.failed() || !root) {
    ++skipped_;
    return;
  }
  auto key = dictKeys_.find(o.handle);
  const OdString name = key != dictKeys_.end() && rootEntries_.count(o.handle) ? key->second : OdString(u"ACAD_IMAGE_VARS");
  if (root->has(name)) return;
  auto vars = odNew<OdDbRasterVariables>();
  vars->setImageFrame(r.frame);
  vars->setImageQuality(r.quality);
  vars->setUserScale(r.units);
  ids_[o.handle] = root->setAt(name, vars);
}

// A multiline style under its key, over the database's own standard style of that name.
void DwgReader::readMlineStyle(const ObjectSpan& span) {
  Open o;
  if (!openObject(span, false, o)) return;
  DwgMlineStyleRecord r;
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  auto dict = odOpen<OdDbDictionary>(db_->getMLStyleDictionaryId());
  auto key = dictKeys_.find(o.handle);
  if (ar.failed() || !dict || key == dictKeys_.end() || key->second.empty() || r.lines.size() > 16) {
    ++skipped_;
    return;
  }
  const auto colour = [](const DwgColor& c) { return int16_t(c.index < 0 || c.index > 256 ? 256 : c.index); };
  // Before 2018 a line type is its place in the table (by layer 0x7FFF, by block 0x7FFE).
  std::vector<OdDbObjectId> linetypes;
  if (auto t = odOpen<OdDbSymbolTable>(db_->getLinetypeTableId()))
    for (auto it = t->newIterator(); !it.done(); it.step())
      if (it.getRecordId() != db_->getLinetypeByLayerId() && it.getRecordId() != db_->getLinetypeByBlockId())
        linetypes.push_back(it.getRecordId());
  auto style = odNew<OdDbMlineStyle>();
  style->setName(r.name);
  style->setDescription(r.description);
  style->setFlags(r.flags);
  style->setFillColor(colour(r.fill));
  if (std::isfinite(r.startAngle)) style->setStartAngle(r.startAngle);
  if (std::isfinite(r.endAngle)) style->setEndAngle(r.endAngle);
  std::vector<OdDbMlineStyle::Line> lines;
  for (const DwgMlineStyleLine& l : r.lines) {
    OdDbObjectId lt;
    if (file_.version() >= OdDb::vAC33) lt = idOf(l.linetype);
    else if (l.linetypeIndex == 0x7FFE) lt = db_->getLinetypeByBlockId();
    else if (l.linetypeIndex >= 0 && size_t(l.linetypeIndex) < linetypes.size()) lt = linetypes[size_t(l.linetypeIndex)];
    auto rec = odOpen<OdDbSymbolTableRecord>(lt);
    lines.push_back({std::isfinite(l.offset) ? l.offset : 0, colour(l.color),
                     rec ? rec->getName() : OdString(u"BYLAYER")});
  }
  style->setLines(std::move(lines));
  ids_[o.handle] = dict->setAt(key->second, style);
}

void DwgReader::keepDictionary(const Open& o, const DwgDictionaryRecord& r) {
  if (o.xdata) objectXData_.emplace_back(o.handle, o.xdata);
  OdDbFileObjects::Dictionary d;
  d.handle = o.handle;
  d.owner = o.owner;
  d.withDefault = r.withDefault;
  d.defaultEntry = r.defaultEntry;
  d.cloning = r.cloning;
  d.hardOwner = r.hardOwner != 0;
  for (size_t i = 0; i < r.keys.size() && i < r.entries.size(); ++i)
    d.entries.emplace_back(r.keys[i], r.entries[i]);
  fileObjects_.add(std::move(d));
}

void DwgReader::keepXrecord(Open& o) {
  DwgArchive ar = archive(o);
  DwgXrecordRecord r;
  dwgFields(ar, r);
  if (ar.failed()) {
    ++skipped_;
    return;
  }
  if (o.xdata) objectXData_.emplace_back(o.handle, o.xdata);
  OdDbFileObjects::Xrecord x;
  x.handle = o.handle;
  x.owner = o.owner;
  x.cloning = r.cloning;
  bool cut = false;
  x.items = odDwgXrecordItems(r.bytes, file_.version(), cp_, cut);
  if (cut) ++xrecordsCut_;
  fileObjects_.add(std::move(x));
}

void DwgReader::fileObjects() {
  // The layouts and the tables' control objects may own extension dictionaries too.
  for (const auto& [h, id] : odLayoutIds(layouts_, [this](uint64_t f) { return idOf(f); }))
    ids_.emplace(h, id);
  const std::pair<uint64_t, const char*> controls[] = {
      {tables_.blockControl, "BLOCK_RECORD"}, {tables_.layerControl, "LAYER"},
      {tables_.styleControl, "STYLE"},        {tables_.ltypeControl, "LTYPE"},
      {tables_.viewControl, "VIEW"},          {tables_.ucsControl, "UCS"},
      {tables_.vportControl, "VPORT"},        {tables_.appidControl, "APPID"},
      {tables_.dimstyleControl, "DIMSTYLE"}};
  for (const auto& [h, name] : controls)
    if (h) ids_.emplace(h, odDbSymbolTableId(*db_, name));
  // Other applications' dictionaries and records, once everything they name has its id.
  for (const auto& [h, id] : fileObjects_.apply(*db_, tables_.namedObjects,
                                                [this](uint64_t f) { return idOf(f); }))
    ids_.emplace(h, id);
}

bool DwgReader::keptAsRecord(const std::string& name) {
  // The kinds the kit reads itself or the writers make anew, and draw orders, whose entity
  // lists an edit would leave behind.
  static const char* const kOwn[] = {"ACDBDICTIONARYWDFLT", "ACDBPLACEHOLDER", "IMAGEDEF",
                                     "IMAGEDEF_REACTOR",    "LAYOUT",          "RASTERVARIABLES",
                                     "SORTENTSTABLE",       "XRECORD"};
  return !name.empty() && std::none_of(std::begin(kOwn), std::end(kOwn), [&](const char* k) { return name == k; });
}

std::shared_ptr<OdDwgRawRecord> DwgReader::rawRecord(const ObjectSpan& span, const Open& o) const {
  auto rec = std::make_shared<OdDwgRawRecord>();
  rec->version = file_.version();
  rec->bytes.assign(file_.data() + span.start, file_.data() + span.start + span.size);
  rec->handleBit = o.handleBit;
  rec->endBit = span.size * 8;
  rec->xdict = o.xdict;
  rec->reactors = o.reactors;
  return rec;
}

void DwgReader::keepRecord(const ObjectSpan& span, const DwgClassDef& cls, Open& o, int type, size_t classBit) {
  auto rec = rawRecord(span, o);
  rec->bodyBit = o.bodyBit;
  rec->type = type;
  rec->classBit = classBit;
  auto raw = odNew<OdDbDwgRawObject>();
  raw->setKind(cls.dxfName);
  raw->setDxfClass({cls.dxfName, cls.cppName, cls.appName, cls.proxyFlags, cls.isEntity});
  raw->setDxfVersion(file_.version());
  raw->setFileHandle(o.handle);
  raw->setRecord(std::move(rec));
  records_.push_back({raw, o.owner, o.xdata});
}

void DwgReader::keepProxyRecord(const ObjectSpan& span, Open& o) {
  const size_t at = o.data.bitPos();
  const int32_t number = o.data.bitLong();
  const DwgClassDef* cls = o.data.failed() || number < 500 ? nullptr : file_.classOf(number);
  if (!cls || !keptAsRecord(cls->dxfName)) {
    drop("proxy objects without a class the drawing keeps");
    return;
  }
  keepRecord(span, *cls, o, kProxyObject, at);
}

void DwgReader::keepEntityRecord(const ObjectSpan& span, const Open& o, OdDbDwgRawEntity& e) {
  auto rec = rawRecord(span, o);
  rec->bodyBit = o.graphicsBit;
  rec->entity = true;
  rec->entmodeBit = o.entmodeBit;
  rec->linksBit = o.linksBit;
  rec->entmode = o.entmode;
  rec->bookRefs = o.bookRefs;
  rec->links = o.links;
  rec->stylesBit = o.stylesBit;
  rec->ownBit = o.ownBit;
  rec->ownHandleBit = o.ownHandleBit;
  if (o.type == kProxyEntity) rec->type = kProxyEntity, rec->classBit = o.classBit;
  e.setFileHandle(o.handle);
  e.setRecord(std::move(rec));
}

void DwgReader::addObjectXData() {
  for (auto& [h, chain] : objectXData_) {
    const OdDbObjectId id = idOf(h);
    OdDbObjectPtr obj = id.isNull() ? OdDbObjectPtr() : id.openObject();
    if (!obj) continue;
    try {
      obj->adoptXData(std::move(chain));
    } catch (const OdError&) {
      drop("extended data of unregistered applications");
    }
  }
  objectXData_.clear();
  for (const auto& [vp, h] : vportStyles_)
    if (auto rec = odOpen<OdDbViewportTableRecord>(vp)) rec->setVisualStyle(idOf(h));
  vportStyles_.clear();
}

void DwgReader::addRecords() {
  // In the database first, so that the dictionaries filed next find them (their extension
  // dictionaries among them); placed under their owners after.
  for (KeptRecord& r : records_) {
    const OdDbObjectId id = db_->addOdDbObject(r.object.get());
    try {
      if (r.xdata) r.object->adoptXData(r.xdata);
    } catch (const OdError&) {
      drop("extended data of unregistered applications");
    }
    r.xdata = nullptr;
    ids_[r.object->fileHandle()] = id;
  }
}

void DwgReader::readGroups(OdDbDwgRawObject& raw, const OdDbObjectId& root) {
  // Kinds with a table get their DXF groups too, so that a DXF save writes them.
  std::vector<OdDbXrecordItem> groups;
  std::vector<uint64_t> reactors;
  if (!odDwgFormClass(raw.kind()) ||
      !odDwgFormRead(raw.kind(), *raw.record(), cp_, raw.fileHandle(), *this, groups, &reactors))
    return;
  // An association whose dimension was read as another kind (an arc dimension as its block's
  // insert) would name that: it stays in its bits, named where those do not go.
  if (raw.kind() == "DIMASSOC") {
    auto dim = std::find_if(groups.begin(), groups.end(), [](const OdDbXrecordItem& g) { return g.code == 330; });
    const OdDbObjectId* id = dim == groups.end() ? nullptr : std::get_if<OdDbObjectId>(&dim->value);
    if (!id || !odCast<OdDbDimension>(id->openObject())) return;
  }
  std::vector<OdDbObjectId> ids;
  for (uint64_t h : reactors)
    if (OdDbObjectId id = h == tables_.namedObjects ? root : idOf(h); !id.isNull()) ids.push_back(id);
  raw.setDxfVersion(odDwgFormEarliest(raw.kind(), file_.version(), groups));
  raw.setGroups(std::move(groups));
  raw.setReactors(std::move(ids));
}

void DwgReader::fileRecords() {
  // In a dictionary under the file's key, else under its owner. One that finds no owner is
  // erased: no file holds an object without one.
  auto root = odOpen<OdDbDictionary>(db_->getNamedObjectsDictionaryId());
  for (const KeptRecord& r : records_) {
    const OdDbDwgRawObjectPtr& raw = r.object;
    readGroups(*raw, root ? root->objectId() : OdDbObjectId());
    // The root is the database's own, which the file's handle does not name.
    OdDbObjectId owner = r.owner == tables_.namedObjects && root ? root->objectId() : idOf(r.owner);
    // A dictionary of the root the database holds itself, by the file's key.
    if (auto k = dictKeys_.find(r.owner); owner.isNull() && root && k != dictKeys_.end() && rootEntries_.count(r.owner))
      owner = root->getAt(k->second);
    bool placed = !owner.isNull() && !(owner == raw->objectId());
    if (auto dict = placed ? odOpen<OdDbDictionary>(owner) : OdDbDictionaryPtr()) {
      auto key = dictKeys_.find(raw->fileHandle());
      placed = key != dictKeys_.end() && !dict->has(key->second);
      if (placed) dict->setAt(key->second, raw.get());
    } else if (placed) {
      raw->setOwnerId(owner);
    }
    if (!placed) {
      raw->erase();
      drop("objects of kinds the drawing does not model without their owner");
    }
  }
  records_.clear();
}

void DwgReader::groups() {
  if (groups_.empty()) return;
  auto dict = odOpen<OdDbDictionary>(db_->getGroupDictionaryId());
  if (!dict) return;
  int anonymous = 0;
  for (const GroupRecord& g : groups_) {
    auto group = odNew<OdDbGroup>();
    group->setDescription(g.description);
    group->setSelectable(g.selectable);
    auto it = dictKeys_.find(g.handle);
    OdString key = it != dictKeys_.end() ? it->second : u"*A" + odWide(std::to_string(++anonymous));
    if (dict->has(key)) continue;
    // Under the file's handle, as the dictionaries above it are.
    ids_[g.handle] = dict->setAt(key, group);
    for (uint64_t h : g.entities)
      if (OdDbObjectId id = idOf(h); !id.isNull()) group->append(id);
  }
}

void DwgReader::readLayout(Open& o) {
  DwgArchive ar = archive(o);
  DwgLayoutRecord r;
  dwgFields(ar, r);
  if (ar.failed() || r.name.empty() || !r.block) {
    ++skipped_;
    return;
  }
  OdLayoutRecord l;
  l.handle = o.handle;
  l.name = r.name;
  l.tab = r.tab;
  l.block = r.block;
  l.viewport = r.lastViewport;
  l.paperW = r.sheet.paperWidth;
  l.paperH = r.sheet.paperHeight;
  if (r.sheet.units == 0) l.paperW *= 25.4, l.paperH *= 25.4;  // inches
  l.plot = r.sheet;
  l.frame = OdDbLayoutFrame{r.insBase, r.extMin, r.extMax, r.ucsOrigin, r.ucsX, r.ucsY, r.elevation, r.orthoType};
  layouts_.push_back(std::move(l));
}

OdString DwgReader::mlineStyleName(uint64_t h) {
  ObjectSpan span;
  Open o;
  if (!h || !locate(h, span) || span.type != kMlineStyle || !openObject(span, false, o)) return {};
  DwgMlineStyleRecord r;
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  return ar.failed() ? OdString() : r.name;
}

}  // namespace

// ---- Entry points ----------------------------------------------------------------------

OdDbDatabasePtr odDwgReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size,
                                const OdDwgReadOptions& options,
                                std::vector<std::string>* warnings) {
  if (!data && size) odThrow(eNullObjectPointer);
  DwgReader reader(host, data, size, options);
  OdDbDatabasePtr db = reader.read();
  if (warnings) *warnings = reader.warnings();
  return db;
}

bool odDwgReadPreview(const uint8_t* data, size_t size, OdDwgPreview& out) {
  out = {};
  try {
    DwgFile file(data, size);
    return file.readPreview(out);
  } catch (const OdError&) {
    return false;
  }
}
