#include "exchange/kit/dwg/dwg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_file_objects.h"
#include "exchange/kit/dwg/dwg_fields.h"
#include "exchange/kit/dwg/dwg_header.h"
#include "exchange/kit/dwg/dwg_mleader.h"
#include "exchange/kit/dwg/dwg_r2004_writer.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_records.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/dwg/dwg_summary.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_gemath.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/od_safe_save.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"

namespace {

using namespace dwgtype;

// The classes a DWG file declares: the DXF list's kinds this writer writes, and wipeouts.
constexpr OdDbDeclaredClass kDwgClasses[] = {
    {"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes", 0, false},
    {"ACDBPLACEHOLDER", "AcDbPlaceHolder", "ObjectDBX Classes", 0, false},
    {"LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, false},
    {"IMAGEDEF", "AcDbRasterImageDef", "ISM", 0, false},
    {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", "ISM", 1, false},
    {"RASTERVARIABLES", "AcDbRasterVariables", "ISM", 0, false},
    {"IMAGE", "AcDbRasterImage", "ISM", 127, true},
    {"WIPEOUT", "AcDbWipeout", "WipeOut", 127, true},
    {"MULTILEADER", "AcDbMLeader", "ACDB_MLEADER_CLASS", 1025, true},
};

// The entity's DWG type by its kind: the fixed number, or for a kind the file numbers by its
// class table, -1 - the class's place in kDwgClasses; 0 for kinds this writer does not write
// as themselves (proxies, which have no data of their own here and are written as what
// their graphics show, and shapes, which the file names by a number only their shape file
// knows).
int entityType(const OdDbEntity* e) {
  const OdDbEntityKind* kind = odDbKindOf(e);
  if (!kind) return 0;
  if (kind->dwgType) return kind->dwgType == kProxyEntity || kind->dwgType == kShape ? 0 : kind->dwgType;
  for (size_t i = 0; i < std::size(kDwgClasses); ++i)
    if (kDwgClasses[i].isEntity && kind->dxfName && std::strcmp(kind->dxfName, kDwgClasses[i].dxfName) == 0)
      return -1 - int(i);
  return 0;
}

// Kinds the 2000 form has no record for, written as what they look like: an arc-aligned text
// as one single-line text per character along its arc, a remote text as a single-line text
// of its contents. Empty for other kinds.
std::vector<OdDbEntityPtr> standIns(const OdDbEntity* e) {
  std::vector<OdDbEntityPtr> out;
  auto common = [&](OdDbText* t) {
    t->setLayer(e->layerId());
    t->setLinetype(e->linetypeId());
    t->setColor(e->color(), false);
    t->setLineWeight(e->lineWeight());
    t->setVisibility(e->visibility());
  };
  if (auto a = dynamic_cast<const OdDbArcAlignedText*>(e)) {
    std::u16string text = a->textString();
    if (a->isReversedCharOrder()) std::reverse(text.begin(), text.end());
    const double size = a->textSize() > 0 ? a->textSize() : 1;
    const double advance = size * (a->xScale() > 0 ? a->xScale() : 1) + a->charSpacing();
    const bool convex = a->textPosition() != 2;
    // Convex text reads clockwise along the outside, concave text anticlockwise inside.
    const double r = convex ? a->radius() + a->offsetFromArc() : a->radius() - a->offsetFromArc();
    if (!(r > 0) || text.empty()) return out;
    double sweep = a->endAngle() - a->startAngle();
    while (sweep <= 0) sweep += 2 * M_PI;
    const double length = advance * double(text.size());
    double step = advance / r, first;
    const double left = a->leftOffset() / r, right = a->rightOffset() / r;
    const double from = convex ? a->startAngle() + sweep : a->startAngle();  // reading start
    const double dir = convex ? -1 : 1;
    switch (a->alignment()) {
      case OdDbArcAlignedText::kFit:
        step = (sweep - left - right) / double(text.size());
        first = from + dir * left;
        break;
      case OdDbArcAlignedText::kRight:
        first = from + dir * (sweep - right - length / r);
        break;
      case OdDbArcAlignedText::kCenter:
        first = from + dir * (sweep - length / r) / 2;
        break;
      default:
        first = from + dir * left;
    }
    const OdGeOcs ocs(a->normal());
    const OdGePoint3d c = ocs.toOcs(a->center());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u' ') continue;
      const double angle = first + dir * step * double(i);
      auto t = odNew<OdDbText>();
      common(t.get());
      t->setNormal(a->normal());
      t->setPosition(ocs.toWcs({c.x + r * std::cos(angle), c.y + r * std::sin(angle), c.z}));
      t->setRotation(angle + dir * M_PI / 2);
      t->setHeight(size);
      if (a->xScale() > 0) t->setWidthFactor(a->xScale());
      t->setTextStyle(a->textStyle());
      t->setTextString(std::u16string(1, text[i]));
      out.push_back(t);
    }
  } else if (auto rt = dynamic_cast<const OdDbRText*>(e)) {
    auto t = odNew<OdDbText>();
    common(t.get());
    t->setNormal(rt->normal());
    t->setPosition(rt->point());
    t->setRotation(rt->rotation());
    if (rt->height() > 0) t->setHeight(rt->height());
    t->setTextStyle(rt->textStyle());
    t->setTextString(rt->contents());
    out.push_back(t);
  }
  return out;
}

// The year that names a written form in messages.
const char* formYear(int version) {
  return version >= OdDb::vAC33   ? "2018"
         : version >= OdDb::vAC31 ? "2013"
         : version >= OdDb::vAC29 ? "2010"
         : version >= OdDb::vAC25 ? "2004"
                                  : "2000";
}

// The kind's name in messages: a proxy's by the class it stands for.
std::string kindName(const OdDbEntity* e) {
  if (dynamic_cast<const OdDbProxyEntity*>(e)) return odDbKindName(e) + " (proxy)";
  return odDbKindName(e);
}

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void setLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}


// A section framed by sentinels: sentinel, size, data, checksum of size and data, sentinel.
void framedSection(std::vector<uint8_t>& out, const uint8_t* start,
                   const std::vector<uint8_t>& data, const uint8_t* end) {
  out.insert(out.end(), start, start + 16);
  const size_t sizeAt = out.size();
  putLe(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  putLe(out, odDwgCrc16(0xC0C1, out.data() + sizeAt, data.size() + 4), 2);
  out.insert(out.end(), end, end + 16);
}

class DwgWriter : public DwgHandleSource {
 public:
  DwgWriter(OdDbDatabase* db, const OdDwgWriteOptions& opt) : db_(db), opt_(opt) {}
  std::vector<uint8_t> write();

  uint64_t handleOf(const OdDbObjectId& id) const override {
    if (id.isNull() || id.isErased()) return 0;
    return written_(id.getHandle());
  }

 private:
  // The entity's type, by its class once per class.
  int typeOf(const OdDbEntity* e) {
    auto [it, added] = types_.try_emplace(e->isA(), 0);
    if (added) it->second = entityType(e);
    return it->second;
  }
  std::unordered_map<const OdRxClass*, int> types_;

  // ---- Planning ----
  void plan();
  void planBlock(const OdDbObjectId& blockId);

  // ---- Objects ----
  // One object's two streams; finish() frames it into the objects section.
  struct Obj {
    DwgBitWriter d, h, s;  // data, handles and (from 2007) texts
    size_t sizeAt = 0;
    uint64_t handle = 0;
    uint64_t xdict = 0;  // the object's extension dictionary
    // A kept record's copied part, which from 2007 ends with its own texts and their flag.
    bool textsCopied = false;
    int type = 0;
    // An entity's neighbours in its block (2000), as written.
    bool links = false;
    uint64_t prev = 0, next = 0;
  };
  // The one object being written: its streams keep their buffers from object to object.
  Obj& fresh() {
    scratch_.d.clear();
    scratch_.h.clear();
    scratch_.s.clear();
    scratch_.textsCopied = false;
    scratch_.links = false;
    return scratch_;
  }
  void begin(Obj& o, int type, uint64_t handle, const OdDbObject* xdataOf);
  void finish(Obj& o);
  void objectCommon(Obj& o, uint64_t owner);
  // The same for an object of the objects section, owned where `obj` says.
  void inDictionaryCommon(Obj& o, const OdDbObject* obj);
  // An object of a kind the kit keeps, from its DXF groups.
  void keptFromGroups(const OdDbOpaqueObject& kept);
  // Extended data as a DXF file's groups give it, as a chain.
  OdResBufPtr xdataOf(std::span<const OdDbXrecordItem> groups) const;
  // The flags after the reactors' count of a non-entity (or an entity's, after its mode).
  void commonFlags(DwgBitWriter& d, int reactors);
  // An entity's data from its mode to its line weight, the colour through `color`.
  void entityHead(DwgBitWriter& d, int entmode, const std::function<void()>& color,
                  double ltscale, int ltFlags, bool invisible, int lineWeight, int reactors = 0,
                  std::span<const uint8_t> graphics = {});
  // The groups each entity is a member of, which it names as its reactors.
  std::unordered_map<uint64_t, std::vector<uint64_t>> groupsOf_;
  // The 2004 form's entity colour: index, true colour and transparency, each when set.
  void entityColor(DwgBitWriter& d, const OdDbEntity* e);
  // The colour each form keeps of an entity.
  void color(DwgBitWriter& d, const OdDbEntity* e);
  DwgArchive archive(Obj& o) {
    return DwgArchive(o.d, o.h, opt_.version, cp_, o.handle, this, &o.s);
  }
  void xdata(DwgBitWriter& d, const OdDbObject* obj);
  DwgDimRefs dimRefs(const OdDbDimVars& v) const;

  void controls();
  void linetypeOf(const OdString& name, DwgMlineStyleLine& l) const;
  void control(int type, const OdDbObjectId& tableId, const std::vector<uint64_t>& entries,
               const std::vector<uint64_t>& fixed);
  void tableRecords();
  template <class Rec>
  void record(int type, const OdDbSymbolTableRecord* rec, Rec& r);
  template <class Rec>
  void record(int type, uint64_t handle, uint64_t owner, const OdDbObject* xdataOf, Rec& r);
  // Each record of a table, through `make`, which gives its file values.
  template <class Kit, class Make>
  void table(const OdDbObjectId& tableId, int type, Make make);
  void blockRecord(const OdDbBlockTableRecord* rec);
  void blockEntities(const OdDbObjectId& blockId);
  void entity(OdDbEntity* e, uint64_t handle, uint64_t owner, int entmode, uint64_t prev,
              uint64_t next, const DwgOwned* owned);
  void boundary(int type, uint64_t handle, uint64_t owner, int entmode, const OdString& layer,
                uint64_t prev, uint64_t next);
  // Multileaders kept as the groups a DXF file gave, written as their record.
  bool leaderWritable(const OdDbOpaqueEntity& e);
  // A DWG multileader whose record this version does not take as it is: read into its groups
  // and written anew from them.
  bool leaderRewritable(const OdDbDwgRawEntity& e);
  std::span<const OdDbXrecordItem> leaderGroups(const OdDbEntity* e) const;
  bool leaderGroupsWrite(std::span<const OdDbXrecordItem> groups);
  std::unordered_set<uint64_t> leadersFromGroups_;
  std::unique_ptr<OdDxfKeptLeaders> recordLeaders_;
  void objects();
  void dictionary(const OdDbDictionary* d);
  void layout(const OdDbLayout* l);

  // ---- Sections ----
  std::vector<uint8_t> headerVariables();
  std::vector<uint8_t> classSection();
  std::vector<uint8_t> preview(uint32_t at);
  std::vector<uint8_t> objectMap(size_t at);
  std::vector<uint8_t> templateSection();
  std::vector<uint8_t> auxHeader();
  // The update date written, and the creation date the drawing keeps (Julian days).
  double now() const;
  double created() const;
  void allObjects();
  // The file in each form from its sections.
  std::vector<uint8_t> file2000();
  std::vector<uint8_t> file2004();
  // A section of the 2007 and later forms, framed: data, strings at its end, then handles.
  std::vector<uint8_t> splitSection(const uint8_t* start, DwgBitWriter& d, DwgBitWriter& s,
                                    DwgBitWriter& h, const uint8_t* end) const;
  OdDbDatabase* db_;
  const OdDwgWriteOptions& opt_;
  const bool r2004_ = opt_.version >= OdDb::vAC25;
  // From 2007 texts lie in a stream of their own; from 2010 the type has a short form and the
  // record gives the handles' size; from 2013 objects flag binary data of their own.
  const bool r2007_ = opt_.version >= OdDb::vAC27;
  const bool r2010_ = opt_.version >= OdDb::vAC29;
  const bool r2013_ = opt_.version >= OdDb::vAC31;
  // The section sizes of 2010 and later files carry a high part (as the files made with a
  // maintenance release past 3 do, which this writer's are).
  const bool highSize_ = opt_.version >= OdDb::vAC29 && (!opt_.source || opt_.source->maintenance < 0 ||
                                                         opt_.source->maintenance > 3);
  Obj scratch_;
  // Records every entity may name, looked up once.
  OdDbObjectId byLayer_, byBlock_, layerZero_;
  OdDbRegAppTablePtr apps_;
  OdCodePageId cp_ = CP_ANSI_1252;
  uint64_t seed_ = 0;
  // The handle each object is written under (see planHandles).
  OdDbWrittenHandles written_;
  uint64_t vxControl_ = 0;
  // BLOCK and ENDBLK of each block record (by record handle).
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> blockEnds_;
  // Handles of vertices and attributes the database does not hold, and of the SEQEND that
  // ends each owner's list (by owner).
  std::unordered_map<const OdDbEntity*, uint64_t> subHandles_, seqends_;
  // The handle of what the database does not hold: the file's it keeps, else a new one.
  uint64_t ownHandle(const void* key) {
    const uint64_t kept = written_.follower(key);
    return kept ? kept : seed_++;
  }
  // Block records' written entities in order, and the objects of the objects section.
  std::map<uint64_t, std::vector<OdDbEntityPtr>> blockEntities_;
  std::vector<OdDbObjectPtr> objects_;
  std::map<std::string, int> classNumbers_;
  std::set<std::string> usedClasses_;
  // Each image is tied to its definition by a link object the database does not hold: image
  // handle to link handle, and definition handle to its images.
  std::map<uint64_t, uint64_t> imageReactors_;
  std::map<uint64_t, std::vector<uint64_t>> defImages_;
  // Readers drop a dimension whose block is missing. A dimension without one gets an empty
  // anonymous block of its own in the file (record, BLOCK and ENDBLK), by dimension handle.
  struct MadeBlock {
    OdString name;
    uint64_t record, begin, end;
  };
  std::map<uint64_t, MadeBlock> dimBlocks_;
  std::vector<uint64_t> blocklessDims_;
  // The objects section as it grows, and where each object starts in the file.
  std::vector<uint8_t> out_;
  size_t base_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> map_;
  // Each record's type and links, beside map_ until the map is sorted.
  struct Mapped {
    int type;
    bool links;
    uint64_t prev, next;
  };
  std::vector<Mapped> mapped_;
  // Puts the source's own record in place of each written one it may stand for.
  void keepSourceRecords();
  std::unordered_set<uint64_t> takenHandles_;
  // True when an object of the database, a block's head or tail or a follower is written
  // under `handle`.
  bool taken(uint64_t handle);
  // The record (`data` its data part) in `out` without its checksum, the links of an entity of
  // 2000 made `prev` and `next`; false when its head cannot be read.
  bool relinked(const uint8_t* data, size_t size, const OdDwgRecordRefs& refs, uint64_t prev, uint64_t next,
                std::vector<uint8_t>& out) const;
  bool sourceRecordFits(std::span<const uint8_t> rec, const Mapped& ours, const std::vector<uint64_t>& written,
                        std::vector<uint8_t>& out) const;
  // Entities left out, those written as stand-ins, and proxies written as what their
  // graphics show, by kind.
  std::map<std::string, size_t> skipped_, stoodIn_, proxies_;
  // What lies under objects left out (an entity's extension dictionary), by kind.
  std::map<std::string, size_t> ownedUnwritten_;
  // Objects the file has no record for: their dictionaries do not list them.
  std::unordered_set<uint64_t> unwritten_;
  // Entities written as the file's records they were kept as.
  std::unordered_set<uint64_t> rawEntities_;
  void standIn(const OdDbEntityPtr& e, std::vector<OdDbEntityPtr>& list);
  // The handle of an entity the writer writes: its own, or one given to what the database
  // does not hold (vertices and attributes of entities outside it, stand-ins).
  uint64_t entityHandle(const OdDbEntity* e) const {
    if (e->isDBRO()) return e->objectId().getHandle();
    auto it = subHandles_.find(e);
    if (it == subHandles_.end()) odThrow(eInvalidInput, "DWG: drawing changed while written");
    return it->second;
  }
  // Texts cut and extended data left out for being longer than the format's length fields.
  int cut_ = 0;
  // Header variables of a later form than the one written, holding more than a new drawing's.
  std::string headerUnkept_;
  size_t headerUnkeptCount_ = 0;
  // Layers whose true colour is written as the nearest index.
  int layerColours_ = 0;
  // Entity true colours, transparencies and gradient fills the 2000 form cannot hold.
  int entityColours_ = 0, transparencies_ = 0, gradients_ = 0;
  // Objects of kinds the kit does not model, kept as their DWG records.
  OdDwgRawPlan raw_{*db_, opt_.version, [this](const OdDbObjectId& id) -> uint64_t {
                      if (unwritten_.count(id.getHandle())) return 0;
                      if (rawEntities_.count(id.getHandle())) return handleOf(id);
                      // Entities written as stand-ins or left out have no record of their own.
                      if (auto e = odCast<OdDbEntity>(id.openObject()); e && !typeOf(e.get())) return 0;
                      return handleOf(id);
                    }};
};

// ---- Planning -----------------------------------------------------------------------------

void DwgWriter::standIn(const OdDbEntityPtr& e, std::vector<OdDbEntityPtr>& list) {
  // A proxy has no record of its own in the 2000 form that other readers take; it keeps
  // its look as the plain entities its graphics show.
  auto proxy = odCast<OdDbProxyEntity>(e);
  std::vector<OdDbEntityPtr> stand = proxy ? proxy->explodeGraphics() : standIns(e.get());
  if (stand.empty()) {
    ++skipped_[kindName(e.get())];
    unwritten_.insert(e->objectId().getHandle());  // and what it owns with it
    return;
  }
  ++(proxy ? proxies_[kindName(e.get())] : stoodIn_[kindName(e.get())]);
  for (OdDbEntityPtr& s : stand) {
    subHandles_[s.get()] = seed_++;
    list.push_back(s);
  }
}

void DwgWriter::planBlock(const OdDbObjectId& blockId) {
  auto btr = odOpen<OdDbBlockTableRecord>(blockId);
  std::vector<OdDbEntityPtr>& list = blockEntities_[blockId.getHandle()];
  for (auto it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (!e) continue;
    // A kept record of the version written goes as it came, once the objects it needs are
    // known to be written (see plan).
    if (auto raw = odCast<OdDbDwgRawEntity>(e); raw && odDwgRawWritable(*raw, opt_.version)) {
      rawEntities_.insert(e->objectId().getHandle());
      list.push_back(e);
      continue;
    }
    auto raw = odCast<OdDbDwgRawEntity>(e);
    if (auto kept = odCast<OdDbOpaqueEntity>(e); (kept && leaderWritable(*kept)) || (raw && leaderRewritable(*raw))) {
      leadersFromGroups_.insert(e->objectId().getHandle());
      usedClasses_.insert("MULTILEADER");
      list.push_back(e);
      continue;
    }
    if (!typeOf(e.get())) {
      standIn(e, list);
      continue;
    }
    list.push_back(e);
    if (const int type = typeOf(e.get()); type < 0)
      usedClasses_.insert(kDwgClasses[-1 - type].dxfName);
    if (auto im = odCast<OdDbRasterImage>(e)) {
      if (auto def = odOpen<OdDbRasterImageDef>(im->imageDefId())) {
        imageReactors_[e->objectId().getHandle()] = ownHandle(im.get());
        defImages_[def->objectId().getHandle()].push_back(e->objectId().getHandle());
      }
    } else if (auto dim = odCast<OdDbDimension>(e);
               dim && !odOpen<OdDbBlockTableRecord>(dim->dimBlockId())) {
      blocklessDims_.push_back(e->objectId().getHandle());
    }
    std::vector<OdDbEntityPtr> subs;
    if (auto pl = odCast<OdDbHeavyPolyline>(e))
      for (auto v = pl->vertexIterator(); !v.done(); v.step()) subs.push_back(v.entity());
    else if (auto br = odCast<OdDbBlockReference>(e))
      for (const OdDbAttributePtr& a : br->attributes()) subs.push_back(a);
    if (subs.empty()) continue;
    // Under their file's handles where they keep them.
    for (const OdDbEntityPtr& s : subs)
      if (!s->isDBRO()) subHandles_[s.get()] = ownHandle(s.get());
    seqends_[e.get()] = ownHandle(odDbSeqendKey(e.get()));
  }
}

void DwgWriter::plan() {
  written_ = odDwgWrittenHandles(*db_);
  auto blocks = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  seed_ = written_.seed;
  vxControl_ = seed_++;
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    const uint64_t h = it.getRecordId().getHandle();
    if (auto kept = written_.blockEnds.find(h); kept != written_.blockEnds.end()) {
      blockEnds_[h] = kept->second;
    } else {
      const uint64_t b = seed_++;
      blockEnds_[h] = {b, seed_++};
    }
    planBlock(it.getRecordId());
  }
  int dimBlockNumber = 0;
  for (uint64_t dim : blocklessDims_) {
    const OdString name = odDxfFreeDimBlockName(blocks.get(), dimBlockNumber);
    const uint64_t rec = seed_++, begin = seed_++;
    dimBlocks_[dim] = {name, rec, begin, seed_++};
  }
  // The objects reachable from the root dictionary, each dictionary before its entries;
  // kinds the file has no record for are left out.
  std::unordered_set<uint64_t> seen;
  std::vector<OdDbObjectId> todo{db_->getNamedObjectsDictionaryId()};
  // Then the extension dictionaries, after their objects.
  odDbExtensionDictionaries(*db_, todo);
  // Then the kept objects no dictionary lists (a viewport's sun).
  size_t next = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass) odDbLooseOpaqueObjects(*db_, todo);
    for (; next < todo.size(); ++next) {
      OdDbObjectPtr o = todo[next].openObject();
      if (!o || !seen.insert(todo[next].getHandle()).second) continue;
      const bool kept = odCast<OdDbDictionary>(o) || odCast<OdDbLayout>(o) ||
                        odCast<OdDbPlaceHolder>(o) || odCast<OdDbMlineStyle>(o) ||
                        odCast<OdDbGroup>(o) || odCast<OdDbRasterImageDef>(o) ||
                        odCast<OdDbRasterVariables>(o) || odCast<OdDbXrecord>(o) || raw_.take(*o);
      if (!kept) {
        unwritten_.insert(todo[next].getHandle());
        continue;
      }
      objects_.push_back(o);
      if (auto d = odCast<OdDbDictionary>(o))
        for (OdDbDictionaryIterator it = d->newIterator(); !it.done(); it.next())
          todo.push_back(it.objectId());
    }
  }
  // Counted by kind: what the drawing holds, the note names as not written.
  odDbDropOwnedByLeftOut(objects_, unwritten_, [this](const OdDbObject& o) {
    ++ownedUnwritten_[dynamic_cast<const OdDbXrecord*>(&o)      ? "XRECORD"
                     : dynamic_cast<const OdDbDictionary*>(&o) ? "DICTIONARY"
                                                               : "object"];
  });
  // Kept entity records whose owner or needed objects are not written go as any proxy.
  if (!rawEntities_.empty())
    for (auto& [block, list] : blockEntities_) {
      std::vector<OdDbEntityPtr> kept;
      kept.reserve(list.size());
      for (OdDbEntityPtr& e : list) {
        auto raw = e->isDBRO() ? odCast<OdDbDwgRawEntity>(e) : OdDbDwgRawEntityPtr();
        if (!raw || !rawEntities_.count(e->objectId().getHandle()) || raw_.take(*raw)) {
          kept.push_back(std::move(e));
          continue;
        }
        rawEntities_.erase(e->objectId().getHandle());
        standIn(e, kept);
      }
      list = std::move(kept);
    }
  for (const OdDbObjectPtr& o : objects_) {
    if (auto g = odCast<OdDbGroup>(o))
      for (const OdDbObjectId& member : g->allEntityIds()) groupsOf_[member.getHandle()].push_back(o->objectId().getHandle());
    if (odCast<OdDbDictionaryWithDefault>(o)) usedClasses_.insert("ACDBDICTIONARYWDFLT");
    else if (odCast<OdDbPlaceHolder>(o)) usedClasses_.insert("ACDBPLACEHOLDER");
    else if (odCast<OdDbLayout>(o)) usedClasses_.insert("LAYOUT");
    else if (odCast<OdDbRasterImageDef>(o)) usedClasses_.insert("IMAGEDEF");
    else if (odCast<OdDbRasterVariables>(o)) usedClasses_.insert("RASTERVARIABLES");
  }
  if (!imageReactors_.empty()) usedClasses_.insert("IMAGEDEF_REACTOR");
  int number = 500;
  // Declared classes are numbered from 500 in the table's order, those in use only.
  for (const OdDbDeclaredClass& c : kDwgClasses)
    if (usedClasses_.count(c.dxfName)) classNumbers_[c.dxfName] = number++;
  raw_.number(classNumbers_, number);
}

// ---- Objects ------------------------------------------------------------------------------

void DwgWriter::begin(Obj& o, int type, uint64_t handle, const OdDbObject* xdataOf) {
  o.handle = written_(handle);
  o.type = type;
  o.xdict = xdataOf ? handleOf(xdataOf->extensionDictionary()) : 0;
  if (!r2010_) {
    o.d.bitShort(type);
  } else if (type < 0x100) {
    o.d.bits2(0);
    o.d.rawChar(type);
  } else if (type >= 0x1F0 && type < 0x2F0) {
    o.d.bits2(1);
    o.d.rawChar(type - 0x1F0);
  } else {
    o.d.bits2(2);
    o.d.rawShort(type);
  }
  o.sizeAt = o.d.bitPos();
  // Up to 2007, where the handles start, known when the data is written; from 2010 the
  // record says it.
  if (!r2010_) o.d.rawLong(0);
  o.d.handle(0, o.handle);
  xdata(o.d, xdataOf);
}

void DwgWriter::commonFlags(DwgBitWriter& d, int reactors) {
  d.bitLong(reactors);
  if (r2004_) d.bit(false);  // the extension dictionary's reference follows, null or not
  if (r2013_) d.bit(false);  // no binary data of its own
}

void DwgWriter::objectCommon(Obj& o, uint64_t owner) {
  commonFlags(o.d, 0);
  o.h.handle(4, owner);
  o.h.handle(3, o.xdict);
}

void DwgWriter::inDictionaryCommon(Obj& o, const OdDbObject* obj) {
  // An object kept in a dictionary tells it about itself as its reactor, as the DXF writer
  // and the files have it.
  const uint64_t owner = handleOf(obj->ownerId());
  const bool reacts = owner && odOpen<OdDbDictionary>(obj->ownerId());
  commonFlags(o.d, reacts ? 1 : 0);
  o.h.handle(4, owner);
  if (reacts) o.h.handle(4, owner);
  o.h.handle(3, o.xdict);
}

void DwgWriter::entityHead(DwgBitWriter& d, int entmode, const std::function<void()>& color,
                           double ltscale, int ltFlags, bool invisible, int lineWeight, int reactors,
                           std::span<const uint8_t> graphics) {
  // Its own graphics, for readers that do not draw its kind themselves.
  d.bit(!graphics.empty());
  if (!graphics.empty()) {
    r2010_ ? d.bitLongLong(graphics.size()) : d.rawLong(int32_t(graphics.size()));
    d.rawBytes(graphics.data(), graphics.size());
  }
  d.bits2(entmode);
  // 2000: links follow in the handles; from 2004 the extension dictionary does.
  commonFlags(d, reactors);
  if (!r2004_) d.bit(false);
  color();
  d.bitDouble(ltscale);
  d.bits2(ltFlags);
  d.bits2(0);  // plot style by layer
  if (r2007_) {
    d.bits2(0);    // material by layer
    d.rawChar(0);  // casts and receives shadows
  }
  if (r2010_)
    for (int i = 0; i < 3; ++i) d.bit(false);  // no visual styles of its own
  d.bitShort(invisible ? 1 : 0);
  d.rawChar(lineWeight);
}

void DwgWriter::entityColor(DwgBitWriter& d, const OdDbEntity* e) {
  const OdCmColor c = e->color();
  const uint32_t transparency = e->transparency();
  int flags = transparency ? 0x20 : 0;
  if (c.isByColor()) flags |= 0x80;
  d.bitShort(flags << 8 | (e->colorIndex() & 0x1FF));
  // The transparency comes before the true colour.
  if (flags & 0x20) d.bitLong(int32_t(transparency));
  if (flags & 0x80)
    d.bitLong(int32_t(0xC2000000u | uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue()));
}

void DwgWriter::color(DwgBitWriter& d, const OdDbEntity* e) {
  if (r2004_) return entityColor(d, e);
  // The 2000 format keeps a colour index only: the nearest for a true colour, and a
  // gradient's first colour for the solid fill that stands for it.
  int colorIndex = e->colorIndex();
  if (e->color().isByColor()) ++entityColours_;
  if (e->transparency()) ++transparencies_;
  if (auto* hatch = dynamic_cast<const OdDbHatch*>(e); hatch && hatch->isGradient()) {
    ++gradients_;
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    hatch->getGradientColors(colors, values);
    if (!colors.empty()) colorIndex = colors.front().colorIndex();
  }
  d.bitShort(colorIndex);
}

void DwgWriter::finish(Obj& o) {
  if (r2007_ && !o.textsCopied) {
    odDwgAppendTexts(o.d, o.s);
    cut_ += o.s.textsCut();
  }
  const uint32_t dataBits = uint32_t(o.d.bitPos());
  if (!r2010_)
    for (int i = 0; i < 4; ++i)
      o.d.patchBits(o.sizeAt + size_t(i) * 8, (dataBits >> (8 * i)) & 0xFF, 8);
  o.d.append(o.h);
  o.d.alignByte();
  // Raised before anything of the object is kept: a value no reader can use.
  if (o.d.wroteNonFinite() || o.h.wroteNonFinite())
    odThrow(eInvalidInput,
            "DWG: a value that is not a number in object " + odUtf8(odHandleText(o.handle)));
  cut_ += o.d.textsCut();
  const std::vector<uint8_t>& body = o.d.bytes();
  if (body.size() > 0x3FFFFFFF) odThrow(eInvalidInput, "DWG object too large");
  const size_t start = out_.size();
  map_.emplace_back(o.handle, base_ + start);
  mapped_.push_back({o.type, o.links, o.prev, o.next});

  DwgBitWriter ms;
  ms.modularShort(uint32_t(body.size()));
  if (r2010_) ms.modularCharUnsigned(body.size() * 8 - dataBits);
  out_.insert(out_.end(), ms.bytes().begin(), ms.bytes().end());
  out_.insert(out_.end(), body.begin(), body.end());
  putLe(out_, odDwgCrc16(0xC0C1, out_.data() + start, out_.size() - start), 2);
}

// Extended data: per application its size, its record's handle, then the items.
void DwgWriter::xdata(DwgBitWriter& d, const OdDbObject* obj) {
  if (!obj) return d.bitShort(0);
  const auto* style = dynamic_cast<const OdDbTextStyleTableRecord*>(obj);
  const auto* ent = dynamic_cast<const OdDbEntity*>(obj);
  const OdDbHyperlinkCollection links =
      ent ? OdDbEntityHyperlinkPE::getHyperlinkCollection(ent) : OdDbHyperlinkCollection();
  const std::vector<OdString> names = obj->xDataApps();
  if (!style && links.empty() && names.empty()) return d.bitShort(0);
  OdDbRegAppTable* apps = apps_.get();
  auto put = [&](const OdString& app, const std::function<void(std::vector<uint8_t>&)>& items) {
    const OdDbObjectId appId = apps ? apps->getAt(app) : OdDbObjectId();
    if (appId.isNull()) return;
    std::vector<uint8_t> bytes;
    items(bytes);
    if (bytes.empty()) return;
    if (bytes.size() > 0xFFFF) {
      ++cut_;  // more than a size field counts: this application's data is left out
      return;
    }
    d.bitShort(int(bytes.size()));
    d.handle(5, written_(appId.getHandle()));
    d.rawBytes(bytes.data(), bytes.size());
  };
  auto text = [&](std::vector<uint8_t>& b, const OdString& s) {
    if (r2007_) {
      // From 2007 a count of UTF-16 units and the units; a longer text continues in further
      // items.
      size_t at = 0;
      do {
        const size_t n = std::min<size_t>(s.size() - at, 0x7FFF);
        b.push_back(0);
        putLe(b, n, 2);
        for (size_t i = 0; i < n; ++i) putLe(b, s[at + i], 2);
        at += n;
      } while (at < s.size());
      return;
    }
    std::string enc = odEncode(s, cp_);
    // At most 255 bytes an item; longer texts continue in further items.
    do {
      const size_t n = std::min<size_t>(enc.size(), 255);
      b.push_back(0);
      b.push_back(uint8_t(n));
      putLe(b, uint16_t(cp_), 2);
      b.insert(b.end(), enc.begin(), enc.begin() + ptrdiff_t(n));
      enc.erase(0, n);
    } while (!enc.empty());
  };
  auto item = [&](std::vector<uint8_t>& b, const OdResBuf* rb) {
    const int code = rb->restype();
    if (code == 1000 && rb->holdsString()) return text(b, rb->getString());
    if (code == 1002 && rb->holdsString()) {
      b.push_back(2);
      b.push_back(rb->getString() == u"}" ? 1 : 0);
    } else if ((code == 1003 || code == 1005) && rb->holdsString()) {
      uint64_t h = 0;
      for (char16_t c : rb->getString())
        h = h * 16 + uint64_t(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
      b.push_back(uint8_t(code - 1000));
      for (int i = 7; i >= 0; --i) b.push_back(uint8_t(h >> (8 * i)));
    } else if (code == 1004) {
      const std::vector<uint8_t>& chunk = rb->getBinaryChunk();
      for (size_t k = 0; k < chunk.size() || k == 0; k += 255) {
        const size_t n = std::min<size_t>(255, chunk.size() - k);
        b.push_back(4);
        b.push_back(uint8_t(n));
        b.insert(b.end(), chunk.begin() + ptrdiff_t(k), chunk.begin() + ptrdiff_t(k + n));
        if (chunk.empty()) break;
      }
    } else if (code >= 1010 && code <= 1013) {
      const OdGePoint3d p = rb->getPoint3d();
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) odThrow(eInvalidInput);
      b.push_back(uint8_t(code - 1000));
      for (double v : {p.x, p.y, p.z}) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putLe(b, bits, 8);
      }
    } else if (code >= 1040 && code <= 1042) {
      const double v = rb->getDouble();
      if (!std::isfinite(v)) odThrow(eInvalidInput);
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      b.push_back(uint8_t(code - 1000));
      putLe(b, bits, 8);
    } else if (code == 1070) {
      b.push_back(70);
      putLe(b, uint16_t(rb->getInt32()), 2);
    } else if (code == 1071) {
      b.push_back(71);
      putLe(b, uint32_t(rb->getInt32()), 4);
    }
  };
  // A TrueType text style names its face in "ACAD" data, as the readers expect it.
  if (style) {
    OdString face;
    bool bold, italic;
    int charset, pitch;
    style->font(face, bold, italic, charset, pitch);
    if (!face.empty() && !obj->xData(u"ACAD"))
      put(u"ACAD", [&](std::vector<uint8_t>& b) {
        text(b, face);
        b.push_back(71);
        putLe(b,
              uint32_t((italic ? 0x1000000 : 0) | (bold ? 0x2000000 : 0) | ((charset & 0xFF) << 8) |
                       (pitch & 0xFF)),
              4);
      });
  }
  for (const OdString& app : names) {
    if (!links.empty() && odNamesEqual(app, u"PE_URL")) continue;
    OdResBufPtr chain = obj->xData(app);
    put(app, [&](std::vector<uint8_t>& b) {
      for (OdResBufPtr rb = chain ? chain->next() : nullptr; rb; rb = rb->next()) item(b, rb.get());
    });
  }
  // Hyperlinks travel as "PE_URL" data: the address, then within braces the description and
  // the sub-location.
  for (const OdDbHyperlink& link : links)
    put(u"PE_URL", [&](std::vector<uint8_t>& b) {
      text(b, link.name);
      b.insert(b.end(), {2, 0});
      text(b, link.description);
      b.insert(b.end(), {2, 0});
      text(b, link.subLocation);
      b.insert(b.end(), {2, 1, 2, 1});
    });
  d.bitShort(0);
}

// ---- Tables -------------------------------------------------------------------------------

void DwgWriter::control(int type, const OdDbObjectId& tableId, const std::vector<uint64_t>& entries,
                        const std::vector<uint64_t>& fixed) {
  Obj& o = fresh();
  OdDbObjectPtr table = tableId.openObject();
  begin(o, type, type == kVxControl ? vxControl_ : tableId.getHandle(), table.get());
  objectCommon(o, 0);
  DwgControlRecord r;
  r.type = type;
  for (uint64_t h : entries) r.entries.push_back(written_(h));
  for (uint64_t h : fixed) r.fixed.push_back(written_(h));
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  finish(o);
}

// A multiline style line's line type: by name from 2018, before as its place in the table
// (by layer 0x7FFF, by block 0x7FFE).
void DwgWriter::linetypeOf(const OdString& name, DwgMlineStyleLine& l) const {
  const OdString upper = odUpperAscii(name);
  if (upper == u"BYLAYER") return;
  if (upper == u"BYBLOCK") {
    l.linetypeIndex = 0x7FFE;
    l.linetype = written_(db_->getLinetypeByBlockId().getHandle());
    return;
  }
  auto t = odOpen<OdDbSymbolTable>(db_->getLinetypeTableId());
  if (!t) return;
  int at = 0;
  for (auto it = t->newIterator(); !it.done(); it.step()) {
    const OdDbObjectId id = it.getRecordId();
    if (id == db_->getLinetypeByLayerId() || id == db_->getLinetypeByBlockId()) continue;
    if (id == t->getAt(name)) {
      l.linetypeIndex = at;
      l.linetype = written_(id.getHandle());
      return;
    }
    ++at;
  }
}

void DwgWriter::controls() {
  auto ids = [](const OdDbObjectId& tableId) {
    std::vector<uint64_t> out;
    if (auto t = odOpen<OdDbSymbolTable>(tableId))
      for (auto it = t->newIterator(); !it.done(); it.step())
        out.push_back(it.getRecordId().getHandle());
    return out;
  };
  auto without = [](std::vector<uint64_t> v, std::initializer_list<uint64_t> drop) {
    v.erase(std::remove_if(
                v.begin(), v.end(),
                [&](uint64_t h) { return std::find(drop.begin(), drop.end(), h) != drop.end(); }),
            v.end());
    return v;
  };
  const uint64_t model = db_->getModelSpaceId().getHandle(),
                 paper = db_->getPaperSpaceId().getHandle();
  const uint64_t byLayer = db_->getLinetypeByLayerId().getHandle(),
                 byBlock = db_->getLinetypeByBlockId().getHandle();
  std::vector<uint64_t> blocks = without(ids(db_->getBlockTableId()), {model, paper});
  for (const auto& [dim, b] : dimBlocks_) blocks.push_back(b.record);
  control(kBlockControl, db_->getBlockTableId(), blocks, {model, paper});
  control(kLayerControl, db_->getLayerTableId(), ids(db_->getLayerTableId()), {});
  control(kStyleControl, db_->getTextStyleTableId(), ids(db_->getTextStyleTableId()), {});
  control(kLtypeControl, db_->getLinetypeTableId(),
          without(ids(db_->getLinetypeTableId()), {byLayer, byBlock}), {byBlock, byLayer});
  control(kViewControl, db_->getViewTableId(), ids(db_->getViewTableId()), {});
  control(kUcsControl, db_->getUCSTableId(), ids(db_->getUCSTableId()), {});
  control(kVportControl, db_->getViewportTableId(), ids(db_->getViewportTableId()), {});
  control(kAppidControl, db_->getRegAppTableId(), ids(db_->getRegAppTableId()), {});
  control(kDimstyleControl, db_->getDimStyleTableId(), ids(db_->getDimStyleTableId()), {});
  control(kVxControl, {}, {}, {});
}

// Writes one table record: its common object data, then `r`'s fields.
template <class Rec>
void DwgWriter::record(int type, const OdDbSymbolTableRecord* rec, Rec& r) {
  r.head.name = rec->getName();
  record(type, rec->objectId().getHandle(), rec->ownerId().getHandle(), rec, r);
}

template <class Rec>
void DwgWriter::record(int type, uint64_t handle, uint64_t owner, const OdDbObject* xdataOf,
                       Rec& r) {
  // From 2007 other readers take the two flags after the name as one short: set and clear,
  // a zero short, as the files have them.
  if (r2007_) r.head.referenced = true;
  Obj& o = fresh();
  begin(o, type, handle, xdataOf);
  objectCommon(o, written_(owner));
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  finish(o);
}

namespace {

// The file's values of each kind of record the kit keeps.
DwgStyleRecord fileRecord(const OdDbTextStyleTableRecord& s) {
  DwgStyleRecord r;
  r.shapeFile = s.isShapeFile();
  r.vertical = s.isVertical();
  r.size = s.textSize();
  r.xScale = s.xScale();
  r.oblique = s.obliquingAngle();
  r.priorSize = s.priorSize();
  r.generation = (s.isBackwards() ? 2 : 0) | (s.isUpsideDown() ? 4 : 0);
  r.font = s.fileName();
  r.bigFont = s.bigFontFileName();
  return r;
}

DwgLtypeRecord fileRecord(const OdDbLinetypeTableRecord& lt) {
  DwgLtypeRecord r;
  r.comments = lt.comments();
  r.patternLength = lt.patternLength();
  for (int i = 0; i < lt.numDashes(); ++i) {
    DwgLtypeDash& d = r.dashes.emplace_back();
    d.length = lt.dashLengthAt(i);
    d.shape = lt.shapeNumberAt(i);
    d.offset = lt.shapeOffsetAt(i);
    d.scale = lt.shapeScaleAt(i);
    d.rotation = lt.shapeRotationAt(i);
    d.flags = lt.shapeIsUcsOrientedAt(i) ? 1 : 0;
    d.text = lt.textAt(i);
    d.style = lt.shapeStyleAt(i);
  }
  return r;
}

DwgLayerRecord fileRecord(const OdDbLayerTableRecord& l) {
  DwgLayerRecord r;
  r.frozen = l.isFrozen();
  r.on = !l.isOff();
  r.locked = l.isLocked();
  r.plottable = l.isPlottable();
  r.lineWeight = l.lineWeight();
  // An index; the 2004 form adds the true colour.
  r.color.index = int16_t(std::clamp(int(l.colorIndex()), 1, 255));
  r.linetype = l.linetypeObjectId();
  return r;
}

DwgVportRecord fileRecord(const OdDbViewportTableRecord& v) {
  DwgVportRecord r;
  r.view.height = v.height();
  r.view.width = v.width();
  r.view.center = v.centerPoint();
  r.view.target = v.target();
  r.view.direction = v.viewDirection();
  r.view.twist = v.viewTwist();
  r.lowerLeft = v.lowerLeftCorner();
  r.upperRight = v.upperRightCorner();
  if (const OdDbViewportSettings* s = v.settings()) {
    r.snapBase = s->snapBase, r.snapSpacing = s->snapSpacing, r.gridSpacing = s->gridSpacing;
    r.view.lens = s->lens, r.view.front = s->front, r.view.back = s->back;
    r.snapRotation = s->snapAngle;
    r.view.renderMode = s->renderMode;
    r.ucsIcon = s->ucsIcon, r.snapIsoPair = s->isoPair, r.fastZoom = s->fastZoom;
    r.snap = s->snapOn, r.grid = s->gridOn, r.snapStyle = s->isometricSnap;
    r.ucsPerViewport = s->ucsPerViewport;
    r.ucs.origin = s->ucsOrigin, r.ucs.xAxis = s->ucsX, r.ucs.yAxis = s->ucsY;
    r.ucs.elevation = s->elevation, r.ucs.orthoType = s->orthoType;
    r.gridFlags = s->gridFlags, r.gridMajor = s->gridMajor;
    r.view.defaultLights = s->defaultLights, r.view.lightingType = s->lightingType;
    r.view.brightness = s->brightness, r.view.contrast = s->contrast;
    r.view.ambient.index = int16_t(s->ambientIndex);
    r.view.ambient.hasRgb = s->ambientRgb >= 0;
    r.view.ambient.rgb = uint32_t(s->ambientRgb) & 0xFFFFFF;
  }
  return r;
}

DwgViewRecord fileRecord(const OdDbViewTableRecord& v) {
  DwgViewRecord r;
  r.view.height = v.height();
  r.view.width = v.width();
  r.view.center = v.centerPoint();
  return r;
}

DwgUcsRecord fileRecord(const OdDbUCSTableRecord& u) {
  DwgUcsRecord r;
  r.ucs.origin = u.origin();
  r.ucs.xAxis = u.xAxis();
  r.ucs.yAxis = u.yAxis();
  return r;
}

}  // namespace

template <class Kit, class Make>
void DwgWriter::table(const OdDbObjectId& tableId, int type, Make make) {
  if (auto t = odOpen<OdDbSymbolTable>(tableId))
    for (auto it = t->newIterator(); !it.done(); it.step())
      if (OdDbSymbolTableRecordPtr rec = it.getRecord()) {
        auto r = make(static_cast<const Kit&>(*rec));
        record(type, rec.get(), r);
      }
}

void DwgWriter::tableRecords() {
  auto file = [](const auto& rec) { return fileRecord(rec); };
  table<OdDbRegAppTableRecord>(db_->getRegAppTableId(), kAppid,
                               [](const OdDbRegAppTableRecord&) { return DwgAppIdRecord(); });
  table<OdDbTextStyleTableRecord>(db_->getTextStyleTableId(), kStyle, file);
  table<OdDbLinetypeTableRecord>(db_->getLinetypeTableId(), kLtype, file);
  table<OdDbLayerTableRecord>(db_->getLayerTableId(), kLayer, [&](const OdDbLayerTableRecord& l) {
    DwgLayerRecord r = fileRecord(l);
    if (const OdCmColor c = l.color(); c.isByColor() && r2004_) {
      r.color.hasRgb = true;
      r.color.rgb = uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | c.blue();
    } else if (c.isByColor()) {
      ++layerColours_;
    }
    r.plotStyle = handleOf(l.plotStyleNameId());
    return r;
  });
  if (auto blocks = odOpen<OdDbSymbolTable>(db_->getBlockTableId()))
    for (auto it = blocks->newIterator(); !it.done(); it.step())
      if (OdDbSymbolTableRecordPtr rec = it.getRecord())
        blockRecord(static_cast<OdDbBlockTableRecord*>(rec.get()));
  for (const auto& [dim, b] : dimBlocks_) {
    DwgBlockRecord r;
    r.head.name = b.name;
    r.anonymous = true;
    r.blockBegin = b.begin;
    r.blockEnd = b.end;
    record(kBlockHeader, b.record, db_->getBlockTableId().getHandle(), nullptr, r);
  }
  table<OdDbDimStyleTableRecord>(db_->getDimStyleTableId(), kDimstyle,
                                 [&](const OdDbDimStyleTableRecord& ds) {
                                   DwgDimStyleRecord r;
                                   r.vars = ds.vars();
                                   r.refs = dimRefs(r.vars);
                                   return r;
                                 });
  table<OdDbViewportTableRecord>(db_->getViewportTableId(), kVport, file);
  table<OdDbViewTableRecord>(db_->getViewTableId(), kView, file);
  table<OdDbUCSTableRecord>(db_->getUCSTableId(), kUcs, file);
}

DwgDimRefs DwgWriter::dimRefs(const OdDbDimVars& v) const {
  DwgDimRefs r;
  r.txsty = handleOf(v.getId(OdDimVar::DIMTXSTY));
  r.ldrblk = handleOf(v.getId(OdDimVar::DIMLDRBLK));
  r.blk = handleOf(v.getId(OdDimVar::DIMBLK));
  r.blk1 = handleOf(v.getId(OdDimVar::DIMBLK1));
  r.blk2 = handleOf(v.getId(OdDimVar::DIMBLK2));
  return r;
}

void DwgWriter::blockRecord(const OdDbBlockTableRecord* rec) {
  const uint64_t h = rec->objectId().getHandle();
  const std::vector<OdDbEntityPtr>& list = blockEntities_[h];
  DwgBlockRecord r;
  r.anonymous = rec->isAnonymous();
  r.xref = rec->isFromExternalReference();
  for (const OdDbEntityPtr& e : list)
    r.hasAttributes = r.hasAttributes || bool(odCast<OdDbAttributeDefinition>(e));
  r.base = rec->origin();
  r.path = rec->pathName();
  r.description = rec->comments();
  const auto [blockBegin, blockEnd] = blockEnds_.at(h);
  r.blockBegin = written_(blockBegin);
  r.blockEnd = written_(blockEnd);
  if (!list.empty()) {
    // A proxy written as its graphics has no handle of its own in the database.
    r.first = written_(entityHandle(list.front().get()));
    r.last = written_(entityHandle(list.back().get()));
  }
  if (r2004_)
    for (const OdDbEntityPtr& e : list) r.owned.push_back(written_(entityHandle(e.get())));
  r.layout = rec->getLayoutId();
  record(kBlockHeader, rec, r);
}

// ---- Blocks and entities ------------------------------------------------------------------

// BLOCK, ENDBLK and SEQEND: the common entity data and, for BLOCK, the name.
void DwgWriter::boundary(int type, uint64_t handle, uint64_t owner, int entmode,
                         const OdString& name, uint64_t prev, uint64_t next) {
  Obj& o = fresh();
  begin(o, type, handle, nullptr);
  DwgBitWriter& d = o.d;
  // From 2004 the extension dictionary's flag stands where the links' flag did: neither
  // form is left out, and 2004 has no links.
  entityHead(d, entmode, [&] { d.bitShort(256); }, 1.0, 0, false, 29);
  if (type == kBlock) {
    OdString text = name;
    archive(o).text(text);
  }
  if (entmode == 0) o.h.handle(4, written_(owner));
  o.h.handle(3, 0);
  if (!r2004_) {
    o.h.handle(4, written_(prev));
    o.h.handle(4, written_(next));
    o.links = true;
    o.prev = written_(prev);
    o.next = written_(next);
  }
  o.h.handle(5, written_(layerZero_.getHandle()));
  finish(o);
}

void DwgWriter::entity(OdDbEntity* e, uint64_t handle, uint64_t owner, int entmode, uint64_t prev,
                       uint64_t next, const DwgOwned* owned) {
  const int type = typeOf(e);
  const bool leader = leadersFromGroups_.count(handle) != 0;
  Obj& o = fresh();
  begin(o, leader ? classNumbers_.at("MULTILEADER") : type < 0 ? classNumbers_.at(kDwgClasses[-1 - type].dxfName) : type,
        handle, e);
  DwgBitWriter& d = o.d;
  const OdDbObjectId lt = e->linetypeId();
  const int ltFlags = lt == byLayer_ || lt.isNull() ? 0 : lt == byBlock_ ? 1 : 3;
  // A group's members name it, so that it hears of their erasure.
  static const std::vector<uint64_t> kNone;
  auto groups = e->isDBRO() ? groupsOf_.find(e->objectId().getHandle()) : groupsOf_.end();
  const std::vector<uint64_t>& reactors = groups == groupsOf_.end() ? kNone : groups->second;
  // A DWG multileader or an image written anew keeps the graphics its record had.
  const auto* proxy = leader ? dynamic_cast<const OdDbProxyEntity*>(e) : nullptr;
  const auto* image = dynamic_cast<const OdDbRasterImage*>(e);
  entityHead(d, entmode, [&] { color(d, e); }, e->linetypeScale(), ltFlags,
             e->visibility() == OdDb::kInvisible, dwgLineWeightIndex(e->lineWeight()), int(reactors.size()),
             proxy   ? std::span<const uint8_t>(proxy->graphicsData())
             : image ? std::span<const uint8_t>(image->graphicsData())
                     : std::span<const uint8_t>());
  if (entmode == 0) o.h.handle(4, written_(owner));
  for (uint64_t g : reactors) o.h.handle(4, written_(g));
  o.h.handle(3, o.xdict);
  if (!r2004_) {
    o.h.handle(4, written_(prev));
    o.h.handle(4, written_(next));
    o.links = true;
    o.prev = written_(prev);
    o.next = written_(next);
  }
  o.h.handle(5, handleOf(e->layerId().isNull() ? layerZero_ : e->layerId()));
  if (ltFlags == 3) o.h.handle(5, handleOf(lt));
  DwgArchive ar = archive(o);
  if (leader) {
    // planBlock checked its groups.
    odDwgMLeaderWrite(leaderGroups(e), ar);
    return finish(o);
  }
  DwgOwned own = owned ? *owned : DwgOwned();
  DwgEntityRefs refs;
  if (auto m = dynamic_cast<const OdDbMline*>(e)) {
    auto dict = odOpen<OdDbDictionary>(db_->getMLStyleDictionaryId());
    OdDbObjectId style = dict ? dict->getAt(m->styleName()) : OdDbObjectId();
    if (style.isNull() && dict) style = dict->getAt(u"Standard");
    refs.mlineStyle = handleOf(style);
  } else if (auto im = dynamic_cast<const OdDbRasterImage*>(e)) {
    if (auto it = imageReactors_.find(handle); it != imageReactors_.end()) {
      refs.imageDef = handleOf(im->imageDefId());
      refs.imageReactor = written_(it->second);
    }
  } else if (auto made = dimBlocks_.find(handle); made != dimBlocks_.end()) {
    refs.dimBlock = made->second.record;
  }
  dwgEntityFields(ar, *e, type, own, refs);
  finish(o);
}

bool DwgWriter::leaderWritable(const OdDbOpaqueEntity& e) {
  if (e.kind() != "MULTILEADER") return false;
  // Of the common part only the graphics, which readers make again, are not written.
  const std::vector<OdDbXrecordItem>& g = e.groups();
  for (size_t i = 0; i < e.commonGroups(); ++i)
    if (g[i].code != 92 && g[i].code != 160 && g[i].code != 310) return false;
  return leaderGroupsWrite(std::span(g).subspan(e.commonGroups()));
}

bool DwgWriter::leaderGroupsWrite(std::span<const OdDbXrecordItem> groups) {
  DwgBitWriter d, h, s;
  DwgArchive ar(d, h, opt_.version, cp_, 1, this, &s);
  return odDwgMLeaderWrite(groups, ar);
}

bool DwgWriter::leaderRewritable(const OdDbDwgRawEntity& e) {
  if (opt_.version < OdDb::vAC23 || !e.record() || e.dxfClass().dxfName != "MULTILEADER") return false;
  // The groups of the target's form (the 2007 ones for 2000 and 2004, as later programs write
  // them there).
  if (!recordLeaders_)
    recordLeaders_ = std::make_unique<OdDxfKeptLeaders>(*db_, std::max(opt_.version, int(OdDb::vAC27)));
  if (recordLeaders_->take(e) != OdDxfKeptEntities::Take::kWritten) return false;
  return leaderGroupsWrite(recordLeaders_->groups(e)->groups());
}

std::span<const OdDbXrecordItem> DwgWriter::leaderGroups(const OdDbEntity* e) const {
  if (const OdDbOpaqueData* g = recordLeaders_ ? recordLeaders_->groups(*e) : nullptr) return g->groups();
  const auto* kept = static_cast<const OdDbOpaqueEntity*>(e);
  return std::span(kept->groups()).subspan(kept->commonGroups());
}


void DwgWriter::blockEntities(const OdDbObjectId& blockId) {
  auto rec = odOpen<OdDbBlockTableRecord>(blockId);
  const uint64_t bh = blockId.getHandle();
  const int entmode = blockId == db_->getModelSpaceId()   ? 2
                      : blockId == db_->getPaperSpaceId() ? 1
                                                          : 0;
  const auto [blockBegin, blockEnd] = blockEnds_.at(bh);
  boundary(kBlock, blockBegin, bh, entmode, rec->getName(), 0, 0);
  const std::vector<OdDbEntityPtr>& list = blockEntities_[bh];
  for (size_t i = 0; i < list.size(); ++i) {
    OdDbEntity* e = list[i].get();
    const uint64_t h = entityHandle(e);
    const uint64_t prev = i ? entityHandle(list[i - 1].get()) : 0;
    const uint64_t next = i + 1 < list.size() ? entityHandle(list[i + 1].get()) : 0;
    std::vector<OdDbEntityPtr> subs;
    if (auto pl = dynamic_cast<OdDbHeavyPolyline*>(e))
      for (auto v = pl->vertexIterator(); !v.done(); v.step()) subs.push_back(v.entity());
    else if (auto br = dynamic_cast<OdDbBlockReference*>(e))
      for (const OdDbAttributePtr& a : br->attributes()) subs.push_back(a);
    auto subHandle = [&](const OdDbEntity* s) { return entityHandle(s); };
    if (auto raw = dynamic_cast<OdDbDwgRawEntity*>(e); raw && rawEntities_.count(h)) {
      Obj& o = fresh();
      const OdDwgRawRecord& r = *raw->record();
      begin(o, r.type ? r.type : classNumbers_.at(raw->dxfClass().dxfName), h, e);
      raw_.body(*raw, o.handle, entmode, written_(bh), written_(prev), written_(next), o.d, o.h);
      if (!r2004_) {
        o.links = true;
        o.prev = written_(prev);
        o.next = written_(next);
      }
      o.textsCopied = true;
      finish(o);
      continue;
    }
    if (subs.empty()) {
      entity(e, h, bh, entmode, prev, next, nullptr);
      continue;
    }
    DwgOwned owned;
    owned.first = written_(subHandle(subs.front().get()));
    owned.last = written_(subHandle(subs.back().get()));
    owned.seqend = written_(seqends_.at(e));
    if (r2004_)
      for (const OdDbEntityPtr& s : subs) owned.all.push_back(written_(subHandle(s.get())));
    entity(e, h, bh, entmode, prev, next, &owned);
    for (size_t k = 0; k < subs.size(); ++k)
      entity(subs[k].get(), subHandle(subs[k].get()), h, 0, k ? subHandle(subs[k - 1].get()) : 0,
             k + 1 < subs.size() ? subHandle(subs[k + 1].get()) : 0, nullptr);
    boundary(kSeqend, seqends_.at(e), h, 0, {}, subHandle(subs.back().get()), 0);
  }
  boundary(kEndblk, blockEnd, bh, entmode, {}, 0, 0);
}

// ---- Objects of the objects section -------------------------------------------------------

void DwgWriter::dictionary(const OdDbDictionary* dict) {
  const auto* withDefault = dynamic_cast<const OdDbDictionaryWithDefault*>(dict);
  Obj& o = fresh();
  begin(o, withDefault ? classNumbers_.at("ACDBDICTIONARYWDFLT") : kDictionary,
        dict->objectId().getHandle(), dict);
  inDictionaryCommon(o, dict);
  DwgDictionaryRecord r;
  for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next()) {
    if (const uint64_t h = handleOf(it.objectId()); h && !unwritten_.count(it.objectId().getHandle())) {
      r.keys.push_back(it.name());
      r.entries.push_back(h);
    }
  }
  r.withDefault = withDefault != nullptr;
  if (withDefault) r.defaultEntry = handleOf(withDefault->defaultId());
  r.cloning = dict->mergeStyle();
  r.hardOwner = dict->isTreatElementsAsHard() ? 1 : 0;
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  finish(o);
}

void DwgWriter::layout(const OdDbLayout* l) {
  Obj& o = fresh();
  begin(o, classNumbers_.at("LAYOUT"), l->objectId().getHandle(), l);
  inDictionaryCommon(o, l);
  const bool model = l->modelType();
  auto point = [&](const char* name) {
    try {
      return db_->getSysVar(odWide(name))->getPoint3d();
    } catch (const OdError&) {
      return OdGePoint3d();
    }
  };
  // The sheet: no device, millimetres, the paper the layout has.
  DwgLayoutRecord r;
  r.sheet.device = u"none_device";
  r.sheet.plotFlags = model ? 1712 : 688;
  r.sheet.paperWidth = l->paperWidth();
  r.sheet.paperHeight = l->paperHeight();
  // The sheet the layout was given, where it has one.
  if (const OdDbPlotSettingsData* p = l->plotSettings()) r.sheet = *p;
  r.name = l->getLayoutName();
  r.tab = l->getTabOrder();
  const OdGePoint3d lmin = point(model ? "LIMMIN" : "PLIMMIN"),
                    lmax = point(model ? "LIMMAX" : "PLIMMAX");
  r.limMin = {lmin.x, lmin.y};
  r.limMax = {lmax.x, lmax.y};
  if (const OdDbLayoutFrame* f = l->frame()) {
    r.insBase = f->insBase, r.extMin = f->extMin, r.extMax = f->extMax;
    r.ucsOrigin = f->ucsOrigin, r.ucsX = f->ucsX, r.ucsY = f->ucsY;
    r.elevation = f->elevation, r.orthoType = f->orthoType;
  } else {
    OdGeExtents3d ext;
    if (!odDxfBlockExtents(l->getBlockTableRecordId(), ext))
      ext.min = point(model ? "EXTMIN" : "PEXTMIN"), ext.max = point(model ? "EXTMAX" : "PEXTMAX");
    r.extMin = ext.min;
    r.extMax = ext.max;
  }
  r.block = handleOf(l->getBlockTableRecordId());
  // The model layout's is the active viewport record ("*Active"), as AutoCAD's files have it.
  r.lastViewport = handleOf(model ? db_->activeViewportId() : l->activeViewportId());
  DwgArchive ar = archive(o);
  dwgFields(ar, r);
  finish(o);
}

void DwgWriter::keptFromGroups(const OdDbOpaqueObject& kept) {
  Obj& o = fresh();
  // Extended data a DXF file gave among the groups goes where DWG keeps it.
  const std::span<const OdDbXrecordItem> groups(kept.groups());
  const size_t own = odDwgFormOwnGroups(groups);
  OdDbObjectPtr carrier;
  if (own < groups.size()) {
    carrier = odNew<OdDbObject>();
    carrier->adoptXData(xdataOf(groups.subspan(own)));
  }
  begin(o, classNumbers_.at(raw_.classOf(kept).dxfName), kept.objectId().getHandle(),
        carrier ? carrier.get() : &kept);
  o.xdict = handleOf(kept.extensionDictionary());
  std::vector<uint64_t> reactors;
  for (const OdDbObjectId& r : kept.reactors())
    if (const uint64_t h = handleOf(r)) reactors.push_back(h);
  commonFlags(o.d, int(reactors.size()));
  o.h.handle(4, handleOf(kept.ownerId()));
  for (uint64_t r : reactors) o.h.handle(4, r);
  o.h.handle(3, o.xdict);
  DwgArchive ar = archive(o);
  odDwgFormWrite(kept.kind(), groups.first(own), ar, db_);  // the plan checked they follow the table
  finish(o);
}

OdResBufPtr DwgWriter::xdataOf(std::span<const OdDbXrecordItem> groups) const {
  // A point's coordinates come as three groups (1010, 1020, 1030); a reference as an id.
  OdResBufPtr head, tail;
  auto add = [&](OdResBufPtr rb) { tail = tail ? tail->setNext(rb) : (head = rb); };
  for (size_t i = 0; i < groups.size(); ++i) {
    const OdDbXrecordItem& g = groups[i];
    if (const OdString* s = std::get_if<OdString>(&g.value)) {
      add(OdResBuf::newRb(g.code, *s));
    } else if (const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value)) {
      add(OdResBuf::newRb(g.code, odHandleText(handleOf(*id))));
    } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&g.value)) {
      add(OdResBuf::newRb(g.code, *b));
    } else if (const int64_t* n = std::get_if<int64_t>(&g.value)) {
      add(OdResBuf::newRb(g.code, int32_t(*n)));
    } else if (const double* d = std::get_if<double>(&g.value)) {
      if (g.code >= 1010 && g.code <= 1013) {
        OdGePoint3d p{*d, 0, 0};
        if (i + 1 < groups.size() && groups[i + 1].code == g.code + 10)
          if (const double* y = std::get_if<double>(&groups[i + 1].value)) p.y = *y, ++i;
        if (i + 1 < groups.size() && groups[i + 1].code == g.code + 20)
          if (const double* z = std::get_if<double>(&groups[i + 1].value)) p.z = *z, ++i;
        add(OdResBuf::newRb(g.code, p));
      } else {
        add(OdResBuf::newRb(g.code, *d));
      }
    } else if (const OdGePoint3d* p = std::get_if<OdGePoint3d>(&g.value)) {
      add(OdResBuf::newRb(g.code, *p));
    }
  }
  return head;
}

void DwgWriter::objects() {
  for (const OdDbObjectPtr& obj : objects_) {
    if (auto kept = odCast<OdDbOpaqueObject>(obj); kept && raw_.fromGroups(*obj)) {
      keptFromGroups(*kept);
    } else if (auto raw = odCast<OdDbDwgRawObject>(obj)) {
      Obj& o = fresh();
      const int type = raw->record()->type;
      begin(o, type ? type : classNumbers_.at(raw->dxfClass().dxfName), obj->objectId().getHandle(), obj.get());
      raw_.body(*raw, o.handle, o.d, o.h);
      o.textsCopied = true;
      finish(o);
    } else if (auto dict = odCast<OdDbDictionary>(obj)) {
      dictionary(dict.get());
    } else if (auto l = odCast<OdDbLayout>(obj)) {
      layout(l.get());
    } else if (odCast<OdDbPlaceHolder>(obj)) {
      Obj& o = fresh();
      begin(o, classNumbers_.at("ACDBPLACEHOLDER"), obj->objectId().getHandle(), obj.get());
      inDictionaryCommon(o, obj.get());
      finish(o);
    } else if (auto m = odCast<OdDbMlineStyle>(obj)) {
      Obj& o = fresh();
      begin(o, kMlineStyle, obj->objectId().getHandle(), obj.get());
      inDictionaryCommon(o, obj.get());
      DwgMlineStyleRecord r;
      r.name = m->name();
      r.description = m->description();
      r.flags = m->flags();
      r.fill.index = m->fillColor();
      r.startAngle = m->startAngle();
      r.endAngle = m->endAngle();
      for (const OdDbMlineStyle::Line& line : m->lines()) {
        DwgMlineStyleLine& w = r.lines.emplace_back();
        w.offset = line.offset;
        w.color.index = line.color;
        linetypeOf(line.linetype, w);
      }
      DwgArchive ar = archive(o);
      dwgFields(ar, r);
      finish(o);
    } else if (auto def = odCast<OdDbRasterImageDef>(obj)) {
      // The definition lists the links of its images as reactors.
      Obj& o = fresh();
      begin(o, classNumbers_.at("IMAGEDEF"), obj->objectId().getHandle(), obj.get());
      const std::vector<uint64_t>& images = defImages_[obj->objectId().getHandle()];
      commonFlags(o.d, int(images.size()));
      o.h.handle(4, handleOf(obj->ownerId()));
      for (uint64_t image : images) o.h.handle(4, written_(imageReactors_.at(image)));
      o.h.handle(3, o.xdict);
      DwgArchive ar = archive(o);
      dwgFields(ar, *def);
      finish(o);
    } else if (auto rv = odCast<OdDbRasterVariables>(obj)) {
      Obj& o = fresh();
      begin(o, classNumbers_.at("RASTERVARIABLES"), obj->objectId().getHandle(), obj.get());
      inDictionaryCommon(o, obj.get());
      DwgRasterVariablesRecord r;
      r.frame = rv->imageFrame();
      r.quality = rv->imageQuality();
      r.units = rv->userScale();
      DwgArchive ar = archive(o);
      dwgFields(ar, r);
      finish(o);
    } else if (auto x = odCast<OdDbXrecord>(obj)) {
      Obj& o = fresh();
      begin(o, kXrecord, obj->objectId().getHandle(), obj.get());
      inDictionaryCommon(o, obj.get());
      DwgXrecordRecord r;
      r.cloning = x->cloning();
      r.bytes = odDwgXrecordBytes(x->items(), opt_.version, cp_,
                                  [this](const OdDbObjectId& id) { return handleOf(id); });
      DwgArchive ar = archive(o);
      dwgFields(ar, r);
      finish(o);
    } else if (auto g = odCast<OdDbGroup>(obj)) {
      Obj& o = fresh();
      begin(o, kGroup, obj->objectId().getHandle(), obj.get());
      inDictionaryCommon(o, obj.get());
      auto owner = odOpen<OdDbDictionary>(g->ownerId());
      const OdString name = owner ? owner->nameAt(g->objectId()) : OdString();
      DwgGroupRecord r;
      r.description = g->description();
      r.unnamed = !name.empty() && name[0] == u'*' ? 1 : 0;
      r.selectable = g->isSelectable() ? 1 : 0;
      for (const OdDbObjectId& id : g->allEntityIds())
        if (const uint64_t h = handleOf(id)) r.entities.push_back(h);
      DwgArchive ar = archive(o);
      dwgFields(ar, r);
      finish(o);
    }
  }
  for (const auto& [image, reactor] : imageReactors_) {
    Obj& o = fresh();
    begin(o, classNumbers_.at("IMAGEDEF_REACTOR"), reactor, nullptr);
    objectCommon(o, written_(image));
    DwgImageLinkRecord r;
    DwgArchive ar = archive(o);
    dwgFields(ar, r);
    finish(o);
  }
}

// ---- Records kept as the source had them ---------------------------------------------------

bool DwgWriter::sourceRecordFits(std::span<const uint8_t> rec, const Mapped& ours, const std::vector<uint64_t>& written,
                                 std::vector<uint8_t>& out) const {
  const int type = ours.type;
  OdDwgRecordRefs refs;
  if (!odDwgReadRecordRefs(rec, opt_.version, refs)) return false;
  // The same kind: the same fixed number, or classes of the same name numbered alike in width.
  int width = 0;
  // A layout may have its fixed number in the file, where this writer declares its class.
  const auto layout = classNumbers_.find("LAYOUT");
  const bool fixedLayout = refs.type == kLayout && layout != classNumbers_.end() && layout->second == type;
  if (refs.type != type && !fixedLayout) {
    if (refs.type < 500 || type < 500 || !opt_.source->className) return false;
    const std::string name = opt_.source->className(refs.type);
    auto it = classNumbers_.find(name);
    if (name.empty() || it == classNumbers_.end() || it->second != type) return false;
    const bool shortForm = type >= 0x1F0 && type < 0x2F0;
    if (!r2010_) width = 16;  // a BS of 256 on: its code, then a short
    else if (refs.typeCode == 1 && shortForm) width = 8;
    else if (refs.typeCode >= 2 && !shortForm) width = 16;
    else return false;
  }
  out.assign(rec.begin(), rec.end() - 2);
  if (width) {
    const size_t at = refs.dataAt;
    DwgBitWriter w;
    w.rawBytes(out.data() + at, out.size() - at);
    const size_t bit = refs.typeEnd - size_t(width);
    if (width == 8) {
      w.patchBits(bit, uint32_t(type - 0x1F0), 8);
    } else {
      w.patchBits(bit, uint32_t(type) & 0xFF, 8);
      w.patchBits(bit + 8, uint32_t(type) >> 8 & 0xFF, 8);
    }
    std::copy(w.bytes().begin(), w.bytes().begin() + std::ptrdiff_t(out.size() - at), out.begin() + std::ptrdiff_t(at));
  }
  bool relinkedNow = false;
  if (ours.links) {
    const std::vector<uint8_t> was = out;
    if (!relinked(was.data() + refs.dataAt, was.size() - refs.dataAt, refs, ours.prev, ours.next, out)) return false;
    relinkedNow = out.size() != was.size() || out != was;
  }
  putLe(out, odDwgCrc16(0xC0C1, out.data(), out.size()), 2);
  // Every object it names is in the file written, or was missing from the source already.
  OdDwgRecordRefs now;
  if (relinkedNow && !odDwgReadRecordRefs(out, opt_.version, now)) return false;
  for (uint64_t target : (relinkedNow ? now : refs).targets)
    if (target && !std::binary_search(written.begin(), written.end(), target) &&
        (!opt_.source->holds || opt_.source->holds(target)))
      return false;
  return true;
}

bool DwgWriter::taken(uint64_t handle) {
  if (takenHandles_.empty()) {
    for (uint64_t h = 1; h < written_.databaseSeed; ++h) takenHandles_.insert(written_(h));
    for (const auto& [record, ends] : written_.blockEnds) {
      takenHandles_.insert(ends.first);
      takenHandles_.insert(ends.second);
    }
    for (const auto& [key, kept] : written_.followers) takenHandles_.insert(written_(kept));
  }
  return takenHandles_.count(handle) != 0;
}

namespace {

// Appends bits [from, to) of `data` to `w`.
void copyBits(const uint8_t* data, size_t size, size_t from, size_t to, DwgBitWriter& w) {
  DwgBitReader r(data, size);
  r.setBitPos(from);
  for (size_t left = to - from; left > 0;) {
    const int n = int(std::min<size_t>(left, 32));
    w.bits(r.bits(n), n);
    left -= size_t(n);
  }
}

}  // namespace

bool DwgWriter::relinked(const uint8_t* data, size_t size, const OdDwgRecordRefs& refs, uint64_t prev,
                         uint64_t next, std::vector<uint8_t>& out) const {
  // The entity's head up to its links' flag: extended data, graphics, mode and reactors.
  DwgBitReader d(data, size);
  d.setBitPos(refs.selfEnd);
  for (int size16 = d.bitShort(); size16 > 0 && !d.failed(); size16 = d.bitShort()) {
    d.handle();
    d.setBitPos(d.bitPos() + size_t(size16) * 8);
  }
  if (d.bit()) {
    const size_t graphics = uint32_t(d.rawLong());
    d.setBitPos(d.bitPos() + graphics * 8);
  }
  const int entmode = d.bits2();
  const int32_t reactors = d.bitLong();
  const size_t flagBit = d.bitPos();
  const bool noLinks = d.bit();
  // Owner (in a block), reactors and the extension dictionary come before the links.
  const size_t at = size_t(entmode == 0) + size_t(std::max(reactors, 0)) + 1;
  if (d.failed() || reactors < 0 || refs.targets.size() < at + (noLinks ? 0 : 2)) return false;
  if (!noLinks && refs.targets[at] == prev && refs.targets[at + 1] == next) return true;
  DwgBitWriter w;
  copyBits(data, size, 0, refs.handlesAt, w);
  if (noLinks) w.patchBits(flagBit, 0, 1);
  copyBits(data, size, refs.handlesAt, refs.refAt[at], w);
  w.handle(4, prev);
  w.handle(4, next);
  copyBits(data, size, refs.refAt[noLinks ? at : at + 2], refs.refsEnd, w);
  w.alignByte();
  DwgBitWriter ms;
  ms.modularShort(uint32_t(w.bytes().size()));
  out.assign(ms.bytes().begin(), ms.bytes().end());
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  return true;
}

void DwgWriter::keepSourceRecords() {
  if (!opt_.source || !opt_.source->record || map_.empty()) return;
  std::vector<uint64_t> written;
  written.reserve(map_.size());
  for (const auto& [handle, offset] : map_) written.push_back(handle);
  std::sort(written.begin(), written.end());
  // Records lie one after the other in the order they were mapped.
  const size_t first = size_t(map_.front().second - base_);
  std::vector<uint8_t> kept(out_.begin(), out_.begin() + std::ptrdiff_t(first));
  kept.reserve(out_.size());
  std::vector<uint8_t> record;
  for (size_t i = 0; i < map_.size(); ++i) {
    const size_t from = size_t(map_[i].second - base_);
    const size_t to = i + 1 < map_.size() ? size_t(map_[i + 1].second - base_) : out_.size();
    map_[i].second = base_ + kept.size();
    const std::span<const uint8_t> theirs = opt_.source->record(map_[i].first);
      if (!theirs.empty() && sourceRecordFits(theirs, mapped_[i], written, record))
      kept.insert(kept.end(), record.begin(), record.end());
    else
      kept.insert(kept.end(), out_.begin() + std::ptrdiff_t(from), out_.begin() + std::ptrdiff_t(to));
  }
  out_ = std::move(kept);
}

// ---- Header variables ---------------------------------------------------------------------

std::vector<uint8_t> DwgWriter::headerVariables() {
  DwgBitWriter d, h, strings;
  DwgTableHandles t;
  DwgHeaderData data{*db_, t, {}};
  auto var = [&](const char16_t* name) -> OdResBufPtr {
    try {
      return db_->getSysVar(name);
    } catch (const OdError&) {
      return {};
    }
  };
  auto name = [&](const char16_t* v) {
    OdResBufPtr r = var(v);
    return r && r->holdsString() ? r->getString() : OdString();
  };
  auto record = [&](const OdDbObjectId& tableId, const OdString& key) -> uint64_t {
    auto table = odOpen<OdDbSymbolTable>(tableId);
    return table ? handleOf(table->getAt(key)) : 0;
  };
  auto dictEntry = [&](const OdDbObjectId& dictId, const OdString& key) -> uint64_t {
    auto dict = odOpen<OdDbDictionary>(dictId);
    return dict ? handleOf(dict->getAt(key)) : 0;
  };
  // What the database's values do not give: the time of saving, extents from the blocks,
  // and no plot style of its own (the file would have to name one).
  const double now = this->now();
  if (OdResBufPtr created = var(u"TDCREATE"); !created || !created->holdsDouble())
    data.given[u"TDCREATE"] = OdResBuf::newRb(40, now);
  data.given[u"TDUPDATE"] = OdResBuf::newRb(40, now);
  for (bool paper : {true, false}) {
    OdGeExtents3d ext;
    if (!odDxfBlockExtents(paper ? db_->getPaperSpaceId() : db_->getModelSpaceId(), ext)) continue;
    data.given[paper ? u"PEXTMIN" : u"EXTMIN"] = OdResBuf::newRb(10, ext.min);
    data.given[paper ? u"PEXTMAX" : u"EXTMAX"] = OdResBuf::newRb(10, ext.max);
  }
  if (OdResBufPtr ps = var(u"CEPSNTYPE"); ps && ps->holdsInt() && ps->getInt32() == 3)
    data.given[u"CEPSNTYPE"] = OdResBuf::newRb(70, int32_t(0));
  t.handseed = seed_;
  t.clayer = record(db_->getLayerTableId(), name(u"CLAYER"));
  t.textstyle = record(db_->getTextStyleTableId(), name(u"TEXTSTYLE"));
  t.celtype = record(db_->getLinetypeTableId(), name(u"CELTYPE"));
  t.dimstyle = record(db_->getDimStyleTableId(), name(u"DIMSTYLE"));
  t.cmlstyle = dictEntry(db_->getMLStyleDictionaryId(), name(u"CMLSTYLE"));
  t.dims = dimRefs(db_->dimVars());
  t.blockControl = handleOf(db_->getBlockTableId());
  t.layerControl = handleOf(db_->getLayerTableId());
  t.styleControl = handleOf(db_->getTextStyleTableId());
  t.ltypeControl = handleOf(db_->getLinetypeTableId());
  t.viewControl = handleOf(db_->getViewTableId());
  t.ucsControl = handleOf(db_->getUCSTableId());
  t.vportControl = handleOf(db_->getViewportTableId());
  t.appidControl = handleOf(db_->getRegAppTableId());
  t.dimstyleControl = handleOf(db_->getDimStyleTableId());
  t.vxControl = vxControl_;
  t.groupDictionary = handleOf(db_->getGroupDictionaryId());
  t.mlineStyleDictionary = handleOf(db_->getMLStyleDictionaryId());
  t.namedObjects = handleOf(db_->getNamedObjectsDictionaryId());
  t.layoutDictionary = handleOf(db_->getLayoutDictionaryId());
  t.plotSettings = dictEntry(db_->getNamedObjectsDictionaryId(), u"ACAD_PLOTSETTINGS");
  t.plotStyleDictionary = handleOf(db_->getPlotStyleNameDictionaryId());
  t.paperSpace = handleOf(db_->getPaperSpaceId());
  t.modelSpace = handleOf(db_->getModelSpaceId());
  t.byLayer = handleOf(db_->getLinetypeByLayerId());
  t.byBlock = handleOf(db_->getLinetypeByBlockId());
  t.continuous = handleOf(db_->getLinetypeContinuousId());
  // The source's references the kit keeps nothing of, to objects written.
  std::map<size_t, uint64_t> unkeptRefs;
  if (opt_.source) {
    for (const auto& [at, ref] : opt_.source->headerRefs)
      if (taken(ref)) unkeptRefs[at] = ref;
    data.unkeptRefs = &unkeptRefs;
  }
  // Up to 2004 the references lie among the values; from 2007 in a stream of their own.
  DwgArchive ar(d, r2007_ ? h : d, opt_.version, cp_, 0, this, &strings);
  dwgHeaderFields(ar, data);
  headerUnkept_.clear();
  headerUnkeptCount_ = 0;
  for (const char16_t* unkept : dwgHeaderUnkept(*db_, ar.version())) {
    headerUnkept_ += (headerUnkept_.empty() ? "" : ", ") + odUtf8(unkept);
    ++headerUnkeptCount_;
  }
  if (d.wroteNonFinite()) odThrow(eInvalidInput, "DWG: a header variable that is not a number");
  if (r2007_) return splitSection(kDwgVarsStart, d, strings, h, kDwgVarsEnd);
  d.alignByte();
  std::vector<uint8_t> out;
  framedSection(out, kDwgVarsStart, d.take(), kDwgVarsEnd);
  return out;
}

std::vector<uint8_t> DwgWriter::splitSection(const uint8_t* start, DwgBitWriter& d,
                                             DwgBitWriter& s, DwgBitWriter& h,
                                             const uint8_t* end) const {
  // The size in bits of what comes before the handles, itself counted, then the data and
  // the texts with their size and flag.
  DwgBitWriter all;
  all.rawLong(0);
  all.append(d);
  odDwgAppendTexts(all, s);
  const uint32_t bits = uint32_t(all.bitPos());
  all.patchBits(0, bits & 0xFF, 8);
  all.patchBits(8, (bits >> 8) & 0xFF, 8);
  all.patchBits(16, (bits >> 16) & 0xFF, 8);
  all.patchBits(24, bits >> 24, 8);
  all.append(h);
  all.alignByte();
  const std::vector<uint8_t>& data = all.bytes();
  std::vector<uint8_t> out(start, start + 16);
  putLe(out, data.size(), 4);
  // The size's high part, which the size leaves out.
  if (highSize_) putLe(out, 0, 4);
  out.insert(out.end(), data.begin(), data.end());
  putLe(out, odDwgCrc16(0xC0C1, out.data() + 16, out.size() - 16), 2);
  out.insert(out.end(), end, end + 16);
  return out;
}

// ---- Sections -----------------------------------------------------------------------------

std::vector<uint8_t> DwgWriter::classSection() {
  DwgBitWriter d, strings, none;
  if (r2004_) {
    // The highest class number, two zero bytes and a set bit.
    d.bitShort(499 + int(classNumbers_.size()));
    d.rawChar(0);
    d.rawChar(0);
    d.bit(true);
  }
  for (const OdDbDeclaredClass& c : kDwgClasses) {
    auto it = classNumbers_.find(c.dxfName);
    // Kept records' classes are theirs to declare.
    if (it == classNumbers_.end() || !usedClasses_.count(c.dxfName)) continue;
    odDwgClassRecord(d, r2007_ ? &strings : nullptr, r2004_, it->second,
                     {c.dxfName, c.cppName, c.app, c.proxyFlags, c.isEntity});
  }
  raw_.classes(d, r2007_ ? &strings : nullptr, r2004_, classNumbers_);
  if (r2007_) return splitSection(kDwgClassesStart, d, strings, none, kDwgClassesEnd);
  d.alignByte();
  std::vector<uint8_t> out;
  framedSection(out, kDwgClassesStart, d.take(), kDwgClassesEnd);
  return out;
}

// The preview: a directory of its blocks (here the bitmap alone), then the blocks.
std::vector<uint8_t> DwgWriter::preview(uint32_t at) {
  std::vector<uint8_t> out;
  if (!opt_.saveThumbnail || !opt_.thumbnail) return out;
  const std::vector<uint8_t> dib = opt_.thumbnail(db_);
  if (dib.empty()) return out;
  const size_t dir = 16 + 4 + 1 + 9;
  out.insert(out.end(), kDwgImageStart, kDwgImageStart + 16);
  putLe(out, 1 + 9 + dib.size(), 4);
  out.push_back(1);
  out.push_back(2);  // a bitmap
  putLe(out, at + dir, 4);
  putLe(out, dib.size(), 4);
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), kDwgImageEnd, kDwgImageEnd + 16);
  return out;
}

// The object map: sections of at most 2032 bytes, each a big-endian size, pairs of handle and
// offset changes, and a big-endian checksum; an empty section ends it.
std::vector<uint8_t> DwgWriter::objectMap(size_t) {
  std::sort(map_.begin(), map_.end());
  std::vector<uint8_t> out;
  size_t i = 0;
  while (true) {
    std::vector<uint8_t> sec = {0, 0};
    uint64_t handle = 0;
    int64_t offset = 0;
    while (i < map_.size()) {
      DwgBitWriter pair;
      pair.modularCharUnsigned(map_[i].first - handle);
      pair.modularChar(int64_t(map_[i].second) - offset);
      if (sec.size() + pair.bytes().size() > 2032) break;
      sec.insert(sec.end(), pair.bytes().begin(), pair.bytes().end());
      handle = map_[i].first;
      offset = int64_t(map_[i].second);
      ++i;
    }
    sec[0] = uint8_t(sec.size() >> 8);
    sec[1] = uint8_t(sec.size());
    const uint16_t crc = odDwgCrc16(0xC0C1, sec.data(), sec.size());
    out.insert(out.end(), sec.begin(), sec.end());
    out.push_back(uint8_t(crc >> 8));
    out.push_back(uint8_t(crc));
    if (sec.size() == 2) break;
  }
  return out;
}

std::vector<uint8_t> DwgWriter::file2000() {
  // File header: the version, the preview's address, the code page, five section locators.
  constexpr int kLocators = 5;
  const int maintenance = opt_.source && opt_.source->maintenance >= 0 ? opt_.source->maintenance : 0x0F;
  std::vector<uint8_t> file = {'A', 'C', '1', '0', '1', '5', 0, 0, 0, 0, 0, uint8_t(maintenance), 1};
  putLe(file, 0, 4);  // preview address, set below
  const bool theirs = opt_.source && opt_.source->appRelease >= 0;
  file.insert(file.end(), {uint8_t(theirs ? opt_.source->appRelease : 0x1F),
                           uint8_t(theirs ? opt_.source->appMaintenance : 0x08)});
  putLe(file, uint16_t(cp_), 2);
  putLe(file, kLocators, 4);
  const size_t locators = file.size();
  file.resize(locators + kLocators * 9 + 2 + 16, 0);
  auto locate = [&](int i, size_t offset, size_t size) {
    file[locators + size_t(i) * 9] = uint8_t(i);
    setLe32(file, locators + size_t(i) * 9 + 1, uint32_t(offset));
    setLe32(file, locators + size_t(i) * 9 + 5, uint32_t(size));
  };
  std::vector<uint8_t> image = preview(uint32_t(file.size()));
  if (!image.empty()) {
    setLe32(file, 0x0D, uint32_t(file.size()));
    file.insert(file.end(), image.begin(), image.end());
  }
  size_t at = file.size();
  const std::vector<uint8_t> vars = headerVariables();
  file.insert(file.end(), vars.begin(), vars.end());
  locate(0, at, file.size() - at);
  at = file.size();
  const std::vector<uint8_t> classes = classSection();
  file.insert(file.end(), classes.begin(), classes.end());
  locate(1, at, file.size() - at);
  base_ = file.size();
  allObjects();
  keepSourceRecords();
  file.insert(file.end(), out_.begin(), out_.end());
  at = file.size();
  const std::vector<uint8_t> map = objectMap(at);
  file.insert(file.end(), map.begin(), map.end());
  locate(2, at, map.size());
  locate(3, 0, 0);
  at = file.size();
  const std::vector<uint8_t> tmpl = templateSection();
  file.insert(file.end(), tmpl.begin(), tmpl.end());
  locate(4, at, tmpl.size());
  // The header's checksum is mixed with a constant for its number of locators.
  const size_t end = locators + kLocators * 9;
  const uint16_t crc = odDwgCrc16(0, file.data(), end) ^ 0x3CC4;
  file[end] = uint8_t(crc);
  file[end + 1] = uint8_t(crc >> 8);
  std::memcpy(file.data() + end + 2, kDwgHeaderEnd, 16);
  return file;
}

std::vector<uint8_t> DwgWriter::file2004() {
  std::vector<DwgOutSection> sections;
  // The summary first, as AutoCAD stores it; its dates are the header's.
  size_t cut = 0;
  std::vector<uint8_t> summary =
      odDwgSummarySection(odDwgSummaryOf(*db_, created(), now()), opt_.version, cp_, &cut);
  cut_ += int(cut);
  const DwgSummaryPages pages = odDwgSummaryPages(summary.size());
  sections.push_back({"AcDb:SummaryInfo", std::move(summary), pages.size, pages.compressed});
  sections.push_back({"AcDb:Header", headerVariables()});
  sections.push_back({"AcDb:Classes", classSection()});
  // The objects section opens with its mark; the map counts from the section's start.
  putLe(out_, kDwgObjectsMark, 4);
  base_ = 0;
  allObjects();
  keepSourceRecords();
  const std::vector<uint8_t> map = objectMap(0);
  sections.push_back({"AcDb:AcDbObjects", std::move(out_)});
  sections.push_back({"AcDb:Handles", map});
  sections.push_back({"AcDb:Template", templateSection()});
  sections.push_back({"AcDb:AuxHeader", auxHeader()});
  // The preview's blocks lie at addresses of the section.
  if (std::vector<uint8_t> image = preview(0); !image.empty())
    sections.push_back({"AcDb:Preview", std::move(image)});
  DwgFileRelease release;
  if (opt_.source) release = {opt_.source->maintenance, opt_.source->appRelease, opt_.source->appMaintenance};
  return odDwgContainer2004(opt_.version, uint16_t(cp_), sections, release);
}

double DwgWriter::now() const {
  return opt_.now > 0 ? opt_.now : OdDbDatabase::julianFromUnix(double(std::time(nullptr)));
}

double DwgWriter::created() const {
  try {
    if (OdResBufPtr r = db_->getSysVar(u"TDCREATE"); r && r->holdsDouble()) return r->getDouble();
  } catch (const OdError&) {
  }
  return now();
}

// The auxiliary header of the 2004 form: the versions, the save count, the dates and the
// handle seed, the rest fixed values.
std::vector<uint8_t> DwgWriter::auxHeader() {
  std::vector<uint8_t> out = {0xFF, 0x77, 0x01};
  const int version = opt_.version;
  auto dates = [&](double julian) {
    const double day = std::floor(julian);
    putLe(out, uint32_t(day), 4);
    putLe(out, uint32_t(std::lround((julian - day) * 86400000.0)), 4);
  };
  putLe(out, version, 2);
  putLe(out, 0, 2);
  putLe(out, 1, 4);  // saves
  putLe(out, 0xFFFFFFFF, 4);
  putLe(out, 1, 2);
  putLe(out, 0, 2);
  putLe(out, 0, 4);
  for (int i = 0; i < 2; ++i) {
    putLe(out, version, 2);
    putLe(out, 0, 2);
  }
  for (int v : {5, 0x893, 5, 0x893, 0, 1}) putLe(out, uint32_t(v), 2);
  out.insert(out.end(), 4 * 5, 0);
  dates(created());
  dates(now());
  putLe(out, seed_ < 0x7FFFFFFF ? seed_ : 0xFFFFFFFF, 4);
  putLe(out, 0, 4);  // plot stamp
  putLe(out, 0, 2);
  putLe(out, 1, 2);
  out.insert(out.end(), 4 * 3, 0);
  putLe(out, 1, 4);  // saves
  out.insert(out.end(), 4 * 3, 0);
  return out;
}

// The template section: an empty description (a 16-bit length), then the measurement.
std::vector<uint8_t> DwgWriter::templateSection() {
  std::vector<uint8_t> out;
  putLe(out, 0, 2);
  putLe(out, uint16_t(db_->getMEASUREMENT() ? 1 : 0), 2);
  return out;
}

// The objects: controls, table records, blocks with their entities, then the objects
// section's dictionaries and layouts.
void DwgWriter::allObjects() {
  out_.reserve(1 << 16);
  controls();
  tableRecords();
  auto blocks = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) blockEntities(it.getRecordId());
  for (const auto& [dim, b] : dimBlocks_) {
    boundary(kBlock, b.begin, b.record, 0, b.name, 0, 0);
    boundary(kEndblk, b.end, b.record, 0, {}, 0, 0);
  }
  objects();
}

std::vector<uint8_t> DwgWriter::write() {
  OdString codePageName;
  cp_ = odDxfFileCodePage(db_, codePageName);
  // Records kept as they came hold texts in the source's code page: the file is in it too.
  if (opt_.source && opt_.source->codePage > 0 && opt_.source->codePage < 64)
    cp_ = OdCodePageId(opt_.source->codePage);
  byLayer_ = db_->getLinetypeByLayerId();
  byBlock_ = db_->getLinetypeByBlockId();
  layerZero_ = db_->getLayerZeroId();
  apps_ = odOpen<OdDbRegAppTable>(db_->getRegAppTableId());
  plan();
  std::vector<uint8_t> file = r2004_ ? file2004() : file2000();
  if (OdDbHostAppServices* host = db_->appServices()) {
    auto list = [](const std::map<std::string, size_t>& kinds) {
      std::string text;
      for (const auto& [kind, n] : kinds)
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
      return text;
    };
    if (!skipped_.empty())
      host->warning(odWide(std::string("DWG: entities of kinds the ") + formYear(opt_.version) +
                           " form cannot hold left out: " + list(skipped_)));
    for (const auto& [kind, n] : ownedUnwritten_)
      host->warning(odWide("DWG: " + odCounted(n, kind + " left out with what {it lies|they lie} under")));
    if (!proxies_.empty())
      host->warning(
          odWide("DWG: proxy entities written as the lines, arcs, fills and texts "
                 "their graphics show: " +
                 list(proxies_)));
    if (!raw_.leftOut().empty())
      host->warning(odWide(std::string("DWG: objects kept as another version's records, naming "
                                       "objects not written or under them, left out: ") +
                           list(raw_.leftOut())));
    if (!stoodIn_.empty())
      host->warning(
          odWide("DWG: written as single-line texts (arc-aligned texts one per "
                 "character, remote texts as their contents): " +
                 list(stoodIn_)));
    if (layerColours_)
      host->warning(odWide("DWG: " + odCounted(layerColours_, "layer true {colour|colours} written as the nearest colour index")));
    if (entityColours_)
      host->warning(odWide("DWG: " + odCounted(entityColours_, "entity true {colour|colours} written as the nearest colour index")));
    if (transparencies_)
      host->warning(odWide("DWG: " + odCounted(transparencies_, "entity {transparency|transparencies} left out (the form has none)")));
    if (gradients_)
      host->warning(odWide("DWG: " + odCounted(gradients_, "gradient {fill|fills} written as solid fills of their first colour")));
    if (headerUnkeptCount_)
      host->warning(odWide("DWG: " + odCounted(headerUnkeptCount_, "header {variable|variables}") +
                           " not kept in this form: " + headerUnkept_));
    if (!r2004_) odNoteSummaryUnkept(host, db_->summaryInfo(), "DWG", true);
    if (cut_)
      host->warning(odWide("DWG: " + odCounted(cut_, "{text or extended data|texts or extended data} longer than the format holds {was|were} cut")));
  }
  return file;
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------------

bool odDwgReadRecordRefs(std::span<const uint8_t> rec, int version, OdDwgRecordRefs& out) {
  const bool r2010 = version >= OdDb::vAC29;
  DwgBitReader head(rec.data(), rec.size());
  const uint32_t size = head.modularShort();
  const uint64_t handleBits = r2010 ? head.modularCharUnsigned() : 0;
  out.dataAt = head.bytePos();
  if (head.failed() || rec.size() != out.dataAt + size_t(size) + 2 || handleBits > uint64_t(size) * 8) return false;
  DwgBitReader d(rec.data() + out.dataAt, size);
  out.typeCode = r2010 ? int(d.bits2()) : -1;
  d.setBitPos(0);
  out.type = odDwgObjectType(d, r2010);
  out.typeEnd = d.bitPos();
  size_t from = size_t(size) * 8 - size_t(handleBits);
  if (!r2010) from = size_t(uint32_t(d.rawLong()));
  out.self = d.handle().value;
  out.selfEnd = d.bitPos();
  out.handlesAt = from;
  if (d.failed() || from > size_t(size) * 8) return false;
  out.targets.clear();
  out.refAt.clear();
  d.setBitPos(from);
  // Up to the padding that ends the record.
  while (d.bitsLeft() >= 8) {
    out.refAt.push_back(d.bitPos());
    const DwgHandleRef ref = d.handle();
    if (d.failed()) return false;
    out.targets.push_back(ref.absolute(out.self));
  }
  out.refsEnd = d.bitPos();
  out.refAt.push_back(out.refsEnd);
  return true;
}

OdDbWrittenHandles odDwgWrittenHandles(const OdDbDatabase& db) {
  // A block's entities keep their handles whatever their order: the records' links (2000)
  // and the block's list (2004 on) give the order, which the reader follows.
  return odDbWrittenHandles(db, odDwgRawFileHandle);
}

bool odDwgCanWrite(int saveType, int version) {
  return saveType == OdDb::kDwg && (version == OdDb::vAC23 || version == OdDb::vAC25 ||
                                    version == OdDb::vAC29 || version == OdDb::vAC31 ||
                                    version == OdDb::vAC33);
}

std::vector<uint8_t> odDwgFileImage(OdDbDatabase* db, const OdDwgWriteOptions& options) {
  if (!db) odThrow(eNullObjectPointer);
  if (!odDwgCanWrite(OdDb::kDwg, options.version)) odThrow(eInvalidDwgVersion);
  return DwgWriter(db, options).write();
}

void odWriteDwg(OdDbDatabase* db, OdStreamBuf* stream, const OdDwgWriteOptions& options) {
  if (!stream) odThrow(eNullObjectPointer);
  const std::vector<uint8_t> image = odDwgFileImage(db, options);
  for (size_t k = 0; k < image.size(); k += 1 << 20)
    stream->putBytes(image.data() + k, uint32_t(std::min<size_t>(1 << 20, image.size() - k)));
}

void odSaveDwgFile(OdDbDatabase* db, const OdString& path, const OdDwgWriteOptions& options) {
  if (!db) odThrow(eNullObjectPointer);
  if (!odDwgCanWrite(OdDb::kDwg, options.version)) odThrow(eInvalidDwgVersion);
  // The image is made before the file is touched: a drawing that cannot be written leaves
  // nothing behind.
  const std::vector<uint8_t> image = odDwgFileImage(db, options);
  odSaveFileSafely(odUtf8(path), [&](OdStreamBuf* s) {
    for (size_t k = 0; k < image.size(); k += 1 << 20)
      s->putBytes(image.data() + k, uint32_t(std::min<size_t>(1 << 20, image.size() - k)));
  });
}
