#include "exchange/kit/dwg/dwg_raw.h"

#include <algorithm>
#include <unordered_map>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_recode.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"
#include "exchange/kit/od_string.h"

ODRX_DEFINE_MEMBERS(OdDbDwgRawObject, OdDbOpaqueObject)
ODRX_DEFINE_MEMBERS(OdDbDwgRawEntity, OdDbProxyEntity)

uint64_t odDwgRawFileHandle(const OdDbObject* o) {
  if (auto raw = dynamic_cast<const OdDbDwgRawObject*>(o)) return raw->fileHandle();
  if (auto raw = dynamic_cast<const OdDbDwgRawEntity*>(o)) return raw->fileHandle();
  return 0;
}

namespace {

// Sorted pairs of a file handle and the database handle of the object that stands for it.
using FileHandles = std::vector<std::pair<uint64_t, uint64_t>>;

// Every object of `db` that knows its file handle: those read from the file, and kept
// records filed into it since.
FileHandles fileHandlesOf(const OdDbDatabase& db) {
  FileHandles out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    uint64_t f = db.fileHandleOf(h);
    if (!f) f = odDwgRawFileHandle(db.getObject(h).get());
    if (f) out.emplace_back(f, h);
  }
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t find(const FileHandles& v, uint64_t f) {
  auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(f, uint64_t(0)));
  return it != v.end() && it->first == f ? it->second : 0;
}

bool relative(int code) { return code == 6 || code == 8 || code == 0xA || code == 0xC; }

// A reference to `t` from the record written at `handle`, in the file's form of `code`.
void putRef(DwgBitWriter& h, int code, uint64_t t, uint64_t handle) {
  if (!relative(code)) {
    h.handle(code, t);
  } else if (!t) {
    h.handle(4, 0);
  } else if (t == handle + 1) {
    h.handle(6, 0);
  } else if (t + 1 == handle) {
    h.handle(8, 0);
  } else {
    h.handle(t > handle ? 0xA : 0xC, t > handle ? t - handle : handle - t);
  }
}

}  // namespace

void odDwgRawCopyBits(const OdDwgRawRecord& r, size_t from, size_t to, DwgBitWriter& d) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(from);
  for (size_t left = to - from; left;) {
    const int n = int(std::min<size_t>(left, 32));
    d.bits(in.bits(n), n);
    left -= size_t(n);
  }
}

OdDbDwgRawObjectPtr OdDbDwgRawObject::copy() const {
  auto c = odNew<OdDbDwgRawObject>();
  c->setKind(kind());
  c->setDxfClass(dxfClass());
  c->setDxfVersion(dxfVersion());
  // Its groups when they name no object: the ids are this database's. Reactors are left for
  // the owner that takes it in.
  if (std::none_of(groups().begin(), groups().end(),
                   [](const OdDbXrecordItem& g) { return std::holds_alternative<OdDbObjectId>(g.value); }))
    c->setGroups(groups());
  c->fileHandle_ = fileHandle_;
  c->record_ = record_;
  return c;
}

OdDbDwgRawEntityPtr OdDbDwgRawEntity::copy() const {
  auto c = odNew<OdDbDwgRawEntity>();
  c->setOriginalClassName(originalClassName());
  c->setGraphicsData(graphicsData());
  c->setColor(color(), false);
  c->setTransparency(transparency());
  c->setLinetypeScale(linetypeScale());
  c->setLineWeight(lineWeight());
  c->setVisibility(visibility());
  c->fileHandle_ = fileHandle_;
  c->record_ = record_;
  c->class_ = class_;
  return c;
}

namespace {

// A 2007 record written in the 2010 form: the head, an entity's graphics size and its visual
// styles' flags are written anew, the rest is copied.
bool recoded(const OdDwgRawRecord& r, int version) { return r.version == OdDb::vAC27 && version == OdDb::vAC29; }

// Of a 2007 record's bits from `from` to `to`, writes in the 2010 form what of an entity's
// head that form changed (the graphics' size, the visual styles' flags) and returns where the
// bits left to copy start.
size_t entityHeadAs2010(const OdDwgRawRecord& r, size_t from, size_t to, DwgBitWriter& d) {
  size_t at = from;
  if (!r.entity) return at;
  if (from == r.bodyBit) {
    // The graphics' size: a raw long in 2007, a bit long long from 2010.
    DwgBitReader in(r.bytes.data(), r.bytes.size());
    in.setBitPos(at);
    const bool graphics = in.bit();
    d.bit(graphics);
    if (graphics) d.bitLongLong(uint32_t(in.rawLong()));
    at = in.bitPos();
  }
  if (r.stylesBit >= at && r.stylesBit < to) {
    odDwgRawCopyBits(r, at, r.stylesBit, d);
    d.bits(0, 3);  // no visual styles of its own
    at = r.stylesBit;
  }
  return at;
}

// A proxy of a file of 2010 on written in another form of 2010 on: the head's flag of binary
// data (2013 on) and the proxy's version (two fields from 2018) are written anew; the data after
// them says which version wrote it and is copied.
bool laterForm(const OdDwgRawRecord& r, int version) {
  return r.type && r.version >= OdDb::vAC29 && version >= OdDb::vAC29 && r.version != version;
}

// Where the head has (from 2013) or would have the flag that the object has binary data of its
// own: after its reactors' count and its extension dictionary's flag. 0 when damaged.
size_t binaryFlagBit(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.limitBits(r.handleBit);
  in.setBitPos(r.entity ? r.entmodeBit + 2 : r.bodyBit);
  in.bitLong();
  in.bit();
  return in.failed() ? 0 : in.bitPos();
}

// True when a later form's proxy reads as far as what is written anew, and has no binary data
// kept elsewhere in the file that an earlier form could not name.
bool laterFormReads(const OdDwgRawRecord& r) {
  const size_t flag = binaryFlagBit(r);
  if (!flag || flag >= r.handleBit || r.classBit < flag || r.classBit >= r.handleBit) return false;
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.limitBits(r.handleBit);
  in.setBitPos(flag);
  if (r.version >= OdDb::vAC31 && in.bit()) return false;
  in.setBitPos(r.classBit);
  in.bitLong();
  in.bitLong();
  if (r.version >= OdDb::vAC33) in.bitLong();
  return !in.failed();
}

// A 2007 object of a kind whose own data the 2010 form changed, written in that form.
bool recodedData(const OdDwgRawRecord& r, const OdDbOpaqueClass& cls, int version) {
  return recoded(r, version) && !r.entity && !r.type && odDwgRecodedKind(cls.dxfName);
}

// A 2007 multileader, whose context the 2010 form gave leader lines their own fields in.
bool recodedLeader(const OdDwgRawRecord& r, const OdDbOpaqueClass& cls, int version) {
  return recoded(r, version) && r.entity && !r.type && cls.dxfName == "MULTILEADER";
}

// Each version since R13 changed how some kind encodes: only the same version takes a record,
// but for 2007 into 2010 the kinds whose own data stayed (the same bits in files of both), those
// whose fields are written anew when the record reads as its kind (multileaders among them), and
// proxies, whose data says which version wrote it (so a 2010 to 2018 file's proxy goes to any
// of those forms too); a table style is written anew with the cell style map it keeps (below).
bool writable(const OdDwgRawRecord* r, const OdDbOpaqueClass& cls, int version) {
  if (!r) return false;
  if (r->version == version) return true;
  if (laterForm(*r, version)) return laterFormReads(*r);
  if (recodedData(*r, cls, version)) {
    DwgBitWriter scratch;
    return odDwgRecodeData(cls.dxfName, *r, scratch);
  }
  if (recodedLeader(*r, cls, version)) {
    // Its lines' references go ahead of its own last ones, past its head's and its layer.
    OdDwgMLeaderRefs leader;
    std::vector<OdDwgRawRef> refs;
    return odDwgMLeaderRecodes(*r, &leader) && odDwgRawRefs(*r, 0, refs) &&
           refs.size() >= size_t(r->headRefs()) + 1 + leader.own;
  }
  return recoded(*r, version) &&
         (r->type || odDwgSameBodyIn2010(0, cls.dxfName));
}

// A 2007 table style's cell style map, kept in its extension dictionary; null for none.
OdDbDwgRawObjectPtr cellStyleMapOf(const OdDbDwgRawObject& style) {
  auto xdict = odOpen<OdDbDictionary>(style.extensionDictionary());
  if (!xdict) return {};
  for (OdDbDictionaryIterator it = xdict->newIterator(); !it.done(); it.next())
    if (auto raw = odCast<OdDbDwgRawObject>(it.objectId().openObject());
        raw && !raw->isErased() && raw->kind() == "CELLSTYLEMAP" && raw->record())
      return raw;
  return {};
}

// The table style whose map `map` is; null for none.
OdDbDwgRawObjectPtr tableStyleOf(const OdDbDwgRawObject& map) {
  auto xdict = odOpen<OdDbDictionary>(map.ownerId());
  auto style = xdict ? odCast<OdDbDwgRawObject>(xdict->ownerId().openObject()) : OdDbDwgRawObjectPtr();
  if (!style || style->isErased() || style->kind() != "TABLESTYLE") return {};
  OdDbDwgRawObjectPtr mine = cellStyleMapOf(*style);
  return mine && mine->objectId() == map.objectId() ? style : OdDbDwgRawObjectPtr();
}

// A 2007 table style written in the 2010 form with its map's cell styles in it: its map.
OdDbDwgRawObjectPtr recodedTableStyleMap(const OdDbDwgRawObject& o, int version) {
  const OdDwgRawRecord* r = o.record().get();
  if (!r || !recoded(*r, version) || r->type || o.kind() != "TABLESTYLE") return {};
  OdDbDwgRawObjectPtr map = cellStyleMapOf(o);
  return map && odDwgTableStyleRecodes(*r, *map->record()) ? map : OdDbDwgRawObjectPtr();
}

// A 2007 cell style map whose table style takes it in: written there, not as itself.
bool heldByTableStyle(const OdDbDwgRawObject& o, int version) {
  const OdDwgRawRecord* r = o.record().get();
  if (!r || !recoded(*r, version) || r->type || o.kind() != "CELLSTYLEMAP") return false;
  OdDbDwgRawObjectPtr style = tableStyleOf(o);
  return style && recodedTableStyleMap(*style, version);
}

// Written from its own record's bits (as it came, recoded, or inside its table style).
bool writtenAsRecord(const OdDbDwgRawObject& o, int version) {
  return recodedTableStyleMap(o, version) || heldByTableStyle(o, version) ||
         writable(o.record().get(), o.dxfClass(), version);
}

// A 2000 to 2007 cell style map whose table style goes into the 2010 form from its groups
// holding the map's cell styles as they are: 2010 files keep no map then.
bool heldByStyleGroups(const OdDbDwgRawObject& o, int version) {
  if (version < OdDb::vAC29 || o.kind() != "CELLSTYLEMAP" || writtenAsRecord(o, version)) return false;
  OdDbDwgRawObjectPtr style = tableStyleOf(o);
  return style && !writtenAsRecord(*style, version) && odDwgOpaqueWritable(*style, version) &&
         odDwgTableStyleHoldsMap(style->groups(), o.groups());
}

}  // namespace

bool odDwgRawWritable(const OdDbDwgRawObject& o, int version) {
  return writtenAsRecord(o, version) || heldByStyleGroups(o, version) || odDwgOpaqueWritable(o, version);
}

std::unordered_map<uint64_t, OdDbObjectId> odDwgIdsByFileHandle(const OdDbDatabase& db) {
  std::unordered_map<uint64_t, OdDbObjectId> out;
  for (const auto& [f, h] : fileHandlesOf(db)) out.emplace(f, db.getOdDbObjectId(h));
  return out;
}

bool odDwgOpaqueWritable(const OdDbOpaqueData& o, int version) {
  if (!odDwgFormClass(o.kind()) || o.groups().empty()) return false;
  struct None : DwgHandleSource {
    uint64_t handleOf(const OdDbObjectId&) const override { return 0; }
  } none;
  DwgBitWriter d, h, s;
  DwgArchive ar(d, h, version, CP_ANSI_1252, 1, &none, &s);
  const std::span<const OdDbXrecordItem> groups(o.groups());
  return odDwgFormWrite(o.kind(), groups.first(odDwgFormOwnGroups(groups)), ar);
}

bool odDwgRawWritable(const OdDbDwgRawEntity& e, int version) {
  return writable(e.record().get(), e.dxfClass(), version);
}

bool odDwgSameBodyIn2010(int type, std::string_view className) {
  using namespace dwgtype;
  // Compared on drawings saved by the same program in both versions; the rest (dimension
  // styles, images, leaders, visual, multileader and table styles among them) changed or
  // were not seen.
  static const int kFixed[] = {kBlock,       kEndblk,      kArc,          kCircle,     kLine,          kEllipse,
                               kSpline,      kDictionary,  kMtext,        kBlockControl, kBlockHeader, kLayerControl,
                               kLayer,       kStyleControl, kStyle,       kLtypeControl, kLtype,       kViewControl,
                               kUcsControl,  kVportControl, kVport,       kAppidControl, kAppid,       kDimstyleControl,
                               kGroup,       kMlineStyle,  kLwPolyline,   kXrecord,    kPlaceholder,   kLayout};
  static const char* const kClasses[] = {"ACDBDETAILVIEWSTYLE", "ACDBDICTIONARYWDFLT", "ACDBSECTIONVIEWSTYLE",
                                         "DICTIONARYVAR",       "IMAGEDEF_REACTOR",    "MATERIAL",
                                         "RASTERVARIABLES",     "SCALE"};
  if (type > 0 && type < 500) return std::find(std::begin(kFixed), std::end(kFixed), type) != std::end(kFixed);
  return std::any_of(std::begin(kClasses), std::end(kClasses), [&](const char* k) { return className == k; });
}

std::vector<uint8_t> odDwgRecordAs2010(std::span<const uint8_t> rec, bool entity) {
  DwgBitReader head(rec.data(), rec.size());
  const uint32_t size = head.modularShort();
  const size_t dataAt = head.bytePos();
  if (head.failed() || rec.size() != dataAt + size_t(size) + 2) return {};
  OdDwgRawRecord r;
  r.version = OdDb::vAC27;
  r.entity = entity;
  r.bytes.assign(rec.begin() + std::ptrdiff_t(dataAt), rec.end() - 2);
  r.endBit = size_t(size) * 8;
  DwgBitReader d(r.bytes.data(), r.bytes.size());
  const int type = d.bitShort();
  r.handleBit = uint32_t(d.rawLong());
  const size_t self = d.bitPos();
  d.handle();
  for (int n = d.bitShort(); n > 0 && !d.failed(); n = d.bitShort()) {
    d.handle();
    d.setBitPos(d.bitPos() + size_t(n) * 8);
  }
  r.bodyBit = d.bitPos();
  if (d.failed() || r.handleBit > r.endBit || r.bodyBit > r.handleBit) return {};
  if (entity) {
    // Up to where the 2010 form puts the visual styles' flags: graphics, mode, reactors, the
    // extension dictionary's flag, colour, linetype scale, linetype, plot style, material and
    // shadow flags.
    if (d.bit()) d.setBitPos(d.bitPos() + size_t(uint32_t(d.rawLong())) * 8);
    r.entmodeBit = d.bitPos();
    d.bits2();
    d.bitLong();
    d.bit();
    DwgBitReader strings = odDwgStringStream(d, r.handleBit);
    d.entityColor(nullptr, &strings);
    d.bitDouble();
    for (int i = 0; i < 3; ++i) d.bits2();
    d.rawChar();
    r.stylesBit = d.bitPos();
    if (d.failed() || r.stylesBit > r.handleBit) return {};
  }
  // The handle stream up to the padding that ends the record.
  DwgBitReader h(r.bytes.data(), r.bytes.size());
  h.setBitPos(r.handleBit);
  while (r.endBit - h.bitPos() >= 8 && !h.failed()) h.handle();
  if (h.failed() || h.bitPos() > r.endBit) return {};
  DwgBitWriter w;
  if (type < 0x100) {
    w.bits2(0);
    w.rawChar(type);
  } else if (type >= 0x1F0 && type < 0x2F0) {
    w.bits2(1);
    w.rawChar(type - 0x1F0);
  } else {
    w.bits2(2);
    w.rawShort(type);
  }
  odDwgRawCopyBits(r, self, r.bodyBit, w);
  const size_t at = entityHeadAs2010(r, r.bodyBit, r.handleBit, w);
  odDwgRawCopyBits(r, at, r.handleBit, w);
  const size_t dataBits = w.bitPos();
  odDwgRawCopyBits(r, r.handleBit, h.bitPos(), w);
  // Padded with ones, as the program that writes both forms pads.
  while (w.bitPos() % 8) w.bit(true);
  DwgBitWriter sizes;
  sizes.modularShort(uint32_t(w.bytes().size()));
  sizes.modularCharUnsigned(w.bytes().size() * 8 - dataBits);
  std::vector<uint8_t> out(sizes.bytes().begin(), sizes.bytes().end());
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  const uint16_t crc = odDwgCrc16(0xC0C1, out.data(), out.size());
  out.push_back(uint8_t(crc & 0xFF));
  out.push_back(uint8_t(crc >> 8));
  return out;
}

bool odDwgRawRefs(const OdDwgRawRecord& r, uint64_t self, std::vector<OdDwgRawRef>& out) {
  out.clear();
  if (r.handleBit > r.endBit || r.endBit > r.bytes.size() * 8) return false;
  DwgBitReader h(r.bytes.data(), r.bytes.size());
  h.setBitPos(r.handleBit);
  h.limitBits(r.endBit);
  // Past the last reference only the padding to the byte is left.
  while (h.bitsLeft() >= 8) {
    const DwgHandleRef ref = h.handle();
    if (h.failed()) return false;
    const bool null = !relative(ref.code) && ref.value == 0;
    out.push_back({ref.code, null ? 0 : ref.absolute(self)});
  }
  return int(out.size()) >= r.headRefs();
}

// ---- Writing ------------------------------------------------------------------------------

uint64_t OdDwgRawPlan::written(uint64_t fileHandle) {
  if (!mapped_) {
    mapped_ = true;
    for (const auto& [f, h] : fileHandlesOf(db_)) byFileHandle_.emplace(f, db_.getOdDbObjectId(h));
  }
  auto it = byFileHandle_.find(fileHandle);
  return it == byFileHandle_.end() ? 0 : handleOf_(it->second);
}

const OdDbOpaqueClass& OdDwgRawPlan::classOf(const OdDbOpaqueObject& o) const {
  if (!o.dxfClass().dxfName.empty()) return o.dxfClass();
  const OdDbOpaqueClass* c = odDwgFormClass(o.kind());
  if (!c) odThrow(eInvalidInput, "DWG: no class for " + o.kind());
  return *c;
}

bool OdDwgRawPlan::takeGroups(const OdDbOpaqueObject& o) {
  // Its groups must be those of its kind's table in the target's version, and its owner
  // written; references the file lacks become null.
  if (!handleOf_(o.ownerId()) || !odDwgOpaqueWritable(o, version_)) return false;
  const OdDbOpaqueClass& cls = classOf(o);
  classes_.emplace(cls.dxfName, cls);
  fromGroups_.insert(o.objectId().getHandle());
  return true;
}

bool OdDwgRawPlan::take(const OdDbObject& obj) {
  const auto* o = dynamic_cast<const OdDbDwgRawObject*>(&obj);
  const auto* e = dynamic_cast<const OdDbDwgRawEntity*>(&obj);
  if (auto kept = dynamic_cast<const OdDbOpaqueObject*>(&obj);
      kept && !dynamic_cast<const OdDbEntity*>(&obj) && (!o || !writtenAsRecord(*o, version_)))
    return takeGroups(*kept);
  // Written inside its table style, if that is written.
  if (o && (heldByTableStyle(*o, version_) || heldByStyleGroups(*o, version_))) return false;
  if (o ? !odDwgRawWritable(*o, version_) : !e || !odDwgRawWritable(*e, version_)) return false;
  const OdDbOpaqueClass& cls = o ? o->dxfClass() : e->dxfClass();
  const OdDwgRawRecord& r = o ? *o->record() : *e->record();
  if (cls.dxfName.empty()) return false;
  if (r.type) {
    // A proxy's class number is written anew: it must be there to be read.
    DwgBitReader in(r.bytes.data(), r.bytes.size());
    in.limitBits(r.handleBit);
    in.setBitPos(r.classBit);
    if (r.classBit >= r.handleBit || r.classBit < r.bodyBit) return false;
    in.bitLong();
    if (in.failed()) return false;
  }
  if (recoded(r, version_) && r.entity) {
    // The graphics' size is written in the 2010 form, the styles' flags put in.
    DwgBitReader in(r.bytes.data(), r.bytes.size());
    in.limitBits(r.entmodeBit);
    in.setBitPos(r.bodyBit);
    const uint64_t size = in.bit() ? uint32_t(in.rawLong()) : 0;
    if (in.failed() || r.entmodeBit - in.bitPos() != size * 8 || r.stylesBit <= r.entmodeBit ||
        r.stylesBit >= r.handleBit)
      return false;
  }
  std::vector<OdDwgRawRef> refs;
  if (!odDwgRawRefs(r, o ? o->fileHandle() : e->fileHandle(), refs)) return false;
  if (r.hasOwner() && !handleOf_(obj.ownerId())) return false;
  // A table style in the 2010 form names what its map's cell styles name.
  if (OdDbDwgRawObjectPtr map = o ? recodedTableStyleMap(*o, version_) : OdDbDwgRawObjectPtr()) {
    const OdDwgRawRecord& m = *map->record();
    std::vector<OdDwgRawRef> own;
    if (!odDwgRawRefs(m, map->fileHandle(), own)) return false;
    refs.resize(size_t(r.headRefs()));
    refs.insert(refs.end(), own.begin() + m.headRefs(), own.end());
  }
  for (size_t i = 0; i < refs.size(); ++i) {
    // The head's (owner, reactors, extension dictionary, links) are written anew.
    if (int(i) >= r.bookRefs && int(i) < r.headRefs()) continue;
    if (!refs[i].target || written(refs[i].target)) continue;
    // What the record owns or needs: without it the record is left out. Soft references
    // become null.
    if (refs[i].code == 3 || refs[i].code == 5) return false;
  }
  if (!cls.dxfName.empty()) classes_.emplace(cls.dxfName, cls);
  return true;
}

void OdDwgRawPlan::number(std::map<std::string, int>& numbers, int& next) {
  for (const auto& [name, c] : classes_)
    if (!numbers.count(name)) {
      numbers[name] = next++;
      numbered_.insert(name);
    }
  numbers_ = &numbers;
}

void OdDwgRawPlan::part(const OdDwgRawRecord& r, const OdDbOpaqueClass& cls, size_t from, size_t to,
                        DwgBitWriter& d) const {
  if (from == r.bodyBit && to == r.handleBit && recodedData(r, cls, version_)) {
    odDwgRecodeData(cls.dxfName, r, d);  // take() found it reads as its kind
    return;
  }
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  size_t at = recoded(r, version_) ? entityHeadAs2010(r, from, to, d) : from;
  if (to == r.handleBit && recodedLeader(r, cls, version_)) {
    // take() found it reads as a multileader.
    DwgBitWriter own;
    const size_t data = odDwgRecodeMLeader(r, own);
    odDwgRawCopyBits(r, at, std::max(at, data), d);
    d.append(own);
    return;
  }
  const bool later = laterForm(r, version_);
  if (const size_t flag = later ? binaryFlagBit(r) : 0; later && flag >= at && flag < to) {
    odDwgRawCopyBits(r, at, flag, d);
    at = flag + (r.version >= OdDb::vAC31);  // take() found it 0
    if (version_ >= OdDb::vAC31) d.bit(false);
  }
  if (r.type && r.classBit >= at && r.classBit < to) {
    odDwgRawCopyBits(r, at, r.classBit, d);
    in.setBitPos(r.classBit);
    in.bitLong();
    d.bitLong(numbers_->at(cls.dxfName));
    at = in.bitPos();
    // The version that wrote the data: one field, the maintenance release in its high half,
    // up to 2013; two from 2018.
    if (later && (r.version >= OdDb::vAC33) != (version_ >= OdDb::vAC33)) {
      uint32_t wrote = uint32_t(in.bitLong()), release = 0;
      if (r.version >= OdDb::vAC33) {
        release = uint32_t(in.bitLong());
      } else {
        release = wrote >> 16;
        wrote &= 0xFFFF;
      }
      if (version_ >= OdDb::vAC33) {
        d.bitLong(int32_t(wrote));
        d.bitLong(int32_t(release));
      } else {
        d.bitLong(int32_t(wrote | release << 16));
      }
      at = in.bitPos();
    }
  }
  odDwgRawCopyBits(r, at, to, d);
}

void OdDwgRawPlan::classes(DwgBitWriter& d, DwgBitWriter* strings, bool r2004,
                           const std::map<std::string, int>& numbers) const {
  // A class the writer numbered itself is its to declare: once.
  for (const auto& [name, c] : classes_) {
    auto it = numbers.find(name);
    if (it != numbers.end() && numbered_.count(name)) odDwgClassRecord(d, strings, r2004, it->second, c);
  }
}

void odDwgClassRecord(DwgBitWriter& d, DwgBitWriter* strings, bool r2004, int number, const OdDbOpaqueClass& c) {
  auto text = [&](const std::string& t) {
    if (strings) return strings->text16(odWide(t));
    d.text8(t);
  };
  d.bitShort(number);
  d.bitShort(c.proxyFlags);
  text(c.app);
  text(c.cppName);
  text(c.dxfName);
  d.bit(false);
  d.bitShort(c.isEntity ? 0x1F2 : 0x1F3);
  // Instances, the versions that made the class, and two values no reader uses.
  if (r2004)
    for (int i = 0; i < 5; ++i) d.bitLong(0);
}

const std::map<std::string, size_t>& OdDwgRawPlan::leftOut() {
  if (!counted_) {
    counted_ = true;
    for (uint64_t h = 1; h < db_.handseed(); ++h)
      if (auto raw = odCast<OdDbDwgRawObject>(db_.getObject(h)); raw && !raw->isErased() && !written_.count(h) &&
                                                                  !fromGroups_.count(h)) {
        // A cell style map went with its table style.
        OdDbDwgRawObjectPtr style = heldByTableStyle(*raw, version_) ? tableStyleOf(*raw) : OdDbDwgRawObjectPtr();
        if (style && written_.count(style->objectId().getHandle())) continue;
        // Or its table style, written from its groups in the 2010 form, holds its cell styles.
        style = heldByStyleGroups(*raw, version_) ? tableStyleOf(*raw) : OdDbDwgRawObjectPtr();
        if (style && fromGroups_.count(style->objectId().getHandle())) continue;
        ++leftOut_[raw->kind()];
      }
  }
  return leftOut_;
}

void OdDwgRawPlan::body(const OdDbDwgRawObject& o, uint64_t handle, DwgBitWriter& d, DwgBitWriter& h) {
  written_.insert(o.objectId().getHandle());
  const OdDwgRawRecord& r = *o.record();
  std::vector<OdDwgRawRef> refs;
  odDwgRawRefs(r, o.fileHandle(), refs);
  if (OdDbDwgRawObjectPtr map = recodedTableStyleMap(o, version_)) {
    // Its head's references, no cell style and no text style for the table's own cell style,
    // then what the map's cell styles name.
    odDwgRecodeTableStyle(r, *map->record(), d);
    std::vector<OdDwgRawRef> own;
    odDwgRawRefs(*map->record(), map->fileHandle(), own);
    refs.resize(size_t(r.headRefs()));
    refs.push_back({3, 0});
    refs.push_back({5, 0});
    refs.insert(refs.end(), own.begin() + map->record()->headRefs(), own.end());
  } else {
    part(r, o.dxfClass(), r.bodyBit, r.handleBit, d);
  }
  // The owner and the extension dictionary are the object's own (a copy carried into an edited
  // drawing may have ones the file never numbered).
  for (size_t i = 0; i < refs.size(); ++i) {
    const OdDwgRawRef& ref = refs[i];
    const uint64_t t = i == 0                     ? handleOf_(o.ownerId())
                       : int(i) == r.xdictAt() ? handleOf_(o.extensionDictionary())
                       : ref.target            ? written(ref.target)
                                               : 0;
    putRef(h, ref.code, t, handle);
  }
}

void OdDwgRawPlan::body(const OdDbDwgRawEntity& e, uint64_t handle, int entmode, uint64_t owner, uint64_t prev,
                        uint64_t next, DwgBitWriter& d, DwgBitWriter& h) {
  written_.insert(e.objectId().getHandle());
  const OdDwgRawRecord& r = *e.record();
  // The mode and (2000) the links' flag are the place's the entity is written in: links
  // always follow.
  part(r, e.dxfClass(), r.bodyBit, r.entmodeBit, d);
  d.bits2(entmode);
  const bool linked = r.linksBit != SIZE_MAX;
  part(r, e.dxfClass(), r.entmodeBit + 2, linked ? r.linksBit : r.handleBit, d);
  if (linked) {
    d.bit(false);
    part(r, e.dxfClass(), r.linksBit + 1, r.handleBit, d);
  }
  std::vector<OdDwgRawRef> refs;
  odDwgRawRefs(r, e.fileHandle(), refs);
  OdDwgMLeaderRefs leader;
  if (recodedLeader(r, e.dxfClass(), version_) && odDwgMLeaderRecodes(r, &leader))
    refs.insert(refs.end() - std::ptrdiff_t(leader.own), 2 * leader.lines, OdDwgRawRef{5, 0});
  // The links stand after the extension dictionary, where the file had them or not.
  const int linksAt = !linked ? -1 : r.links ? r.linksAt() : r.headRefs();
  for (size_t i = 0; i <= refs.size(); ++i) {
    if (int(i) == r.ownerAt() && entmode == 0) putRef(h, 4, owner, handle);
    if (int(i) == linksAt) {
      putRef(h, 4, prev, handle);
      putRef(h, 4, next, handle);
    }
    if (i == refs.size()) break;
    if ((int(i) == r.ownerAt() && r.hasOwner()) || (r.links && (int(i) == linksAt || int(i) == linksAt + 1)))
      continue;
    const OdDwgRawRef& ref = refs[i];
    // The layer is the entity's now: an edit may have moved it.
    const uint64_t layer = int(i) == r.layerAt() ? handleOf_(e.layerId()) : 0;
    const uint64_t t = int(i) == r.xdictAt() ? handleOf_(e.extensionDictionary())
                       : layer               ? layer
                       : ref.target          ? written(ref.target)
                                             : 0;
    putRef(h, ref.code, t, handle);
  }
}

// ---- Carrying kept objects into an edited drawing -----------------------------------------

namespace {

// Copies kept records, with the extension dictionaries under them, from one database into
// another whose objects know the file's handles.
class RawCarrier {
 public:
  RawCarrier(OdDbDatabase& from, OdDbDatabase& into) : from_(from), into_(into), there_(fileHandlesOf(into)) {}

  uint64_t fileHandleIn(const OdDbObjectId& id) const {
    if (id.isNull()) return 0;
    if (const uint64_t f = odDwgRawFileHandle(id.openObject().get())) return f;
    return from_.fileHandleOf(id.getHandle());
  }
  OdDbObjectId there(uint64_t fileHandle) const {
    const uint64_t h = fileHandle ? find(there_, fileHandle) : 0;
    return h ? into_.getOdDbObjectId(h) : OdDbObjectId();
  }
  void note(uint64_t fileHandle, const OdDbObjectId& id) {
    if (!fileHandle) return;
    there_.insert(std::lower_bound(there_.begin(), there_.end(), std::make_pair(fileHandle, uint64_t(0))),
                  {fileHandle, id.getHandle()});
    // A copy the file's record stands for is saved under the record's handle.
    if (into_.hasFileHandles() && !odDwgRawFileHandle(id.openObject().get())) into_.noteFileHandle(id.getHandle(), fileHandle);
  }

  // A copy of `src` not yet in a database; null for a kind not carried.
  OdDbObjectPtr make(const OdDbObject& src) const {
    if (auto raw = dynamic_cast<const OdDbDwgRawObject*>(&src)) return raw->copy();
    if (auto x = dynamic_cast<const OdDbXrecord*>(&src)) {
      auto c = odNew<OdDbXrecord>();
      c->setCloning(x->cloning());
      std::vector<OdDbXrecordItem> items = x->items();
      for (OdDbXrecordItem& item : items)
        if (auto* id = std::get_if<OdDbObjectId>(&item.value)) *id = there(fileHandleIn(*id));
      c->setItems(std::move(items));
      return c;
    }
    if (auto d = dynamic_cast<const OdDbDictionary*>(&src)) {
      OdDbDictionaryPtr c = dynamic_cast<const OdDbDictionaryWithDefault*>(d)
                                ? OdDbDictionaryPtr(odNew<OdDbDictionaryWithDefault>())
                                : odNew<OdDbDictionary>();
      c->setMergeStyle(d->mergeStyle());
      c->setTreatElementsAsHard(d->isTreatElementsAsHard());
      return c;
    }
    return {};
  }

  // What goes with a copy once it is in the database: its extended data, its entries (for a
  // dictionary) and its extension dictionary.
  void fill(const OdDbObject& src, OdDbObject& copy, int depth) {
    note(fileHandleIn(src.objectId()), copy.objectId());
    try {
      if (OdResBufPtr x = src.xData()) copy.setXData(x.get());
    } catch (const OdError&) {
      // an application the edited drawing no longer registers: its data stays behind
    }
    if (depth > 16) return;
    if (auto d = dynamic_cast<const OdDbDictionary*>(&src)) {
      auto target = static_cast<OdDbDictionary*>(&copy);
      for (OdDbDictionaryIterator it = d->newIterator(); !it.done(); it.next()) {
        OdDbObjectPtr entry = it.objectId().openObject();
        OdDbObjectPtr made = entry ? make(*entry) : OdDbObjectPtr();
        if (!made || target->has(it.name())) continue;
        target->setAt(it.name(), made);
        fill(*entry, *made, depth + 1);
      }
    }
    if (auto xdict = odOpen<OdDbDictionary>(src.extensionDictionary()); xdict && copy.extensionDictionary().isNull()) {
      OdDbObjectPtr made = make(*xdict);
      copy.setExtensionDictionary(into_.addOdDbObject(made.get(), copy.objectId()));
      fill(*xdict, *made, depth + 1);
    }
  }

 private:
  OdDbDatabase& from_;
  OdDbDatabase& into_;
  FileHandles there_;
};

}  // namespace

OdDwgRawEntitiesAside odDwgRawEntitiesOut(OdDbDatabase& db) {
  OdDwgRawEntitiesAside out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto raw = odCast<OdDbDwgRawEntity>(db.getObject(h));
    if (!raw || raw->isErased()) continue;
    auto stand = odNew<OdDbOpaqueEntity>();
    stand->setKind(raw->dxfClass().dxfName);
    stand->setDxfClass(raw->dxfClass());
    // Any version the carrier is written in holds it.
    stand->setDxfVersion(OdDb::vAC23);
    stand->setColor(raw->color(), false);
    stand->setTransparency(raw->transparency());
    stand->setLinetypeScale(raw->linetypeScale());
    stand->setLineWeight(raw->lineWeight());
    stand->setVisibility(raw->visibility());
    const OdDbObjectId id = raw->objectId(), layer = raw->layerId(), linetype = raw->linetypeId(),
                       xdict = raw->extensionDictionary();
    OdResBufPtr xdata = raw->xData();
    db.replaceObject(id, stand.get());
    stand->setLayer(layer);
    stand->setLinetype(linetype);
    if (!xdict.isNull()) stand->setExtensionDictionary(xdict);
    if (xdata) stand->setXData(xdata.get());
    out.emplace_back(id, raw);
  }
  return out;
}

void odDwgRawEntitiesBack(OdDbDatabase& db, const OdDwgRawEntitiesAside& aside) {
  for (const auto& [id, raw] : aside) db.replaceObject(id, raw.get());
}

namespace {

// Each kept entity of `from` in the place of the stand-in the edited text gave `into` for it,
// with the stand-in's layer, linetype, extended data and extension dictionary (the edit's).
void carryRawEntities(OdDbDatabase& from, OdDbDatabase& into, std::map<std::string, size_t>& left) {
  std::unordered_map<uint64_t, OdDbDwgRawEntityPtr> byFile;
  for (uint64_t h = 1; h < from.handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawEntity>(from.getObject(h)); raw && !raw->isErased())
      byFile.emplace(raw->fileHandle(), raw);
  for (uint64_t h = 1; h < into.handseed() && !byFile.empty(); ++h) {
    auto stand = odCast<OdDbOpaqueEntity>(into.getObject(h));
    auto it = stand && !stand->isErased() ? byFile.find(into.fileHandleOf(h)) : byFile.end();
    if (it == byFile.end()) continue;
    OdDbDwgRawEntityPtr copy = it->second->copy();
    byFile.erase(it);
    const OdDbObjectId layer = stand->layerId(), linetype = stand->linetypeId(), xdict = stand->extensionDictionary();
    OdResBufPtr xdata = stand->xData();
    into.replaceObject(stand->objectId(), copy.get());
    copy->setLayer(layer);
    copy->setLinetype(linetype);
    if (!xdict.isNull()) copy->setExtensionDictionary(xdict);
    if (xdata) copy->setXData(xdata.get());
  }
  for (const auto& [f, raw] : byFile) ++left[odDbKindName(raw.get())];
}

// The file's layers, line types, text and dimension styles erased by the edit, each with the
// file handle of what a record naming it takes instead, as the kernel's own entities do: layer
// 0, ByLayer, Standard. A stand-in the file did not hold is not named (the reference stays).
std::unordered_map<uint64_t, uint64_t> erasedTableRecords(OdDbDatabase& from, OdDbDatabase& into,
                                                          const FileHandles& there) {
  std::unordered_map<uint64_t, uint64_t> out;
  const std::pair<OdDbObjectId (OdDbDatabase::*)() const, OdDbObjectId (OdDbDatabase::*)() const> kTables[] = {
      {&OdDbDatabase::getLayerTableId, &OdDbDatabase::getLayerZeroId},
      {&OdDbDatabase::getLinetypeTableId, &OdDbDatabase::getLinetypeByLayerId},
      {&OdDbDatabase::getTextStyleTableId, &OdDbDatabase::getTextStyleStandardId},
      {&OdDbDatabase::getDimStyleTableId, &OdDbDatabase::getDimStyleStandardId},
  };
  for (const auto& [table, standIn] : kTables) {
    auto records = odOpen<OdDbSymbolTable>((from.*table)());
    const OdDbObjectId instead = (into.*standIn)();
    const uint64_t to = instead.isNull() ? 0 : into.fileHandleOf(instead.getHandle());
    if (!records || !to) continue;
    for (const OdDbObjectId& id : records->recordIds())
      if (const uint64_t f = from.fileHandleOf(id.getHandle()); f && !find(there, f)) out.emplace(f, to);
  }
  return out;
}

// `r` (of the object at file handle `self`) with its references to `erased` turned to their
// stand-ins; null when it names none of them.
std::shared_ptr<const OdDwgRawRecord> retargeted(const OdDwgRawRecord& r, uint64_t self,
                                                 const std::unordered_map<uint64_t, uint64_t>& erased) {
  std::vector<OdDwgRawRef> refs;
  if (!odDwgRawRefs(r, self, refs)) return {};
  bool any = false;
  for (OdDwgRawRef& ref : refs)
    if (auto it = ref.target ? erased.find(ref.target) : erased.end(); it != erased.end()) {
      ref.target = it->second;
      any = true;
    }
  if (!any) return {};
  DwgBitWriter out;
  odDwgRawCopyBits(r, 0, r.handleBit, out);
  for (const OdDwgRawRef& ref : refs) putRef(out, ref.code, ref.target, self);
  auto made = std::make_shared<OdDwgRawRecord>(r);
  made->endBit = out.bitPos();
  made->bytes = out.take();
  return made;
}

// Kept records of `into` naming a table record the edit erased name its stand-in instead, so
// that the file written names only what it holds and the record stays.
void retargetErased(OdDbDatabase& from, OdDbDatabase& into) {
  const auto erased = erasedTableRecords(from, into, fileHandlesOf(into));
  if (erased.empty()) return;
  for (uint64_t h = 1; h < into.handseed(); ++h) {
    OdDbObjectPtr o = into.getObject(h);
    if (!o || o->isErased()) continue;
    if (auto raw = odCast<OdDbDwgRawObject>(o)) {
      if (auto r = retargeted(*raw->record(), raw->fileHandle(), erased)) raw->setRecord(std::move(r));
    } else if (auto e = odCast<OdDbDwgRawEntity>(o)) {
      if (auto r = retargeted(*e->record(), e->fileHandle(), erased)) e->setRecord(std::move(r));
    }
  }
}

}  // namespace

std::map<std::string, size_t> odDwgCarryRawObjects(OdDbDatabase& from, OdDbDatabase& into) {
  std::map<std::string, size_t> left;
  std::vector<OdDbDwgRawObjectPtr> todo;
  bool entities = false;
  for (uint64_t h = 1; h < from.handseed(); ++h) {
    OdDbObjectPtr o = from.getObject(h);
    if (auto raw = odCast<OdDbDwgRawObject>(o); raw && !raw->isErased()) todo.push_back(raw);
    entities = entities || (odCast<OdDbDwgRawEntity>(o) && !o->isErased());
  }
  if (todo.empty() && !entities) return left;
  if (entities) carryRawEntities(from, into, left);
  if (todo.empty()) {
    retargetErased(from, into);
    return left;
  }
  RawCarrier carrier(from, into);
  // Dictionaries that took a record, each with the one it came from.
  std::map<OdDbObjectId, OdDbObjectId> filed;
  // An owner kept as a record itself may come later in handle order: rounds until none moves.
  for (bool moved = true; moved && !todo.empty();) {
    moved = false;
    std::erase_if(todo, [&](const OdDbDwgRawObjectPtr& raw) {
      // Already there under a record carried before (an extension dictionary's entry), or
      // through the edited text as its groups: then the record's own bits take its place.
      if (const OdDbObjectId at = carrier.there(raw->fileHandle()); !at.isNull()) {
        auto held = odCast<OdDbOpaqueObject>(at.openObject());
        if (held && !odCast<OdDbDwgRawObject>(held) && held->kind() == raw->kind()) {
          OdDbDwgRawObjectPtr copy = raw->copy();
          copy->setGroups(held->groups());
          copy->setReactors(held->reactors());
          // In its database first: the extension dictionary is one of that database's, the
          // stand-in's or else the one the edited text holds for the record's own.
          into.replaceObject(at, copy.get());
          OdDbObjectId xdict = held->extensionDictionary();
          if (xdict.isNull() && !raw->extensionDictionary().isNull())
            xdict = carrier.there(carrier.fileHandleIn(raw->extensionDictionary()));
          copy->setExtensionDictionary(xdict);
          carrier.fill(*raw, *copy, 0);
        }
        return true;
      }
      const OdDbObjectId owner = carrier.there(carrier.fileHandleIn(raw->ownerId()));
      if (owner.isNull()) return false;
      OdDbDwgRawObjectPtr copy = raw->copy();
      bool placed = true;
      if (auto dict = odOpen<OdDbDictionary>(raw->ownerId())) {
        const OdString key = dict->nameAt(raw->objectId());
        auto target = odOpen<OdDbDictionary>(owner);
        placed = target && !key.empty() && !target->has(key);
        if (placed) {
          target->setAt(key, copy.get());
          filed.emplace(owner, raw->ownerId());
        }
      } else {
        into.addOdDbObject(copy.get(), owner);
      }
      if (placed) {
        carrier.fill(*raw, *copy, 0);
        moved = true;
      } else {
        ++left[raw->kind()];
      }
      return true;
    });
  }
  for (const OdDbDwgRawObjectPtr& raw : todo) ++left[raw->kind()];
  // A record put back joined its dictionary last: the entries go in the file's order again.
  for (const auto& [target, source] : filed) {
    auto to = odOpen<OdDbDictionary>(target);
    auto was = odOpen<OdDbDictionary>(source);
    if (!to || !was) continue;
    std::vector<OdString> order;
    for (OdDbDictionaryIterator it = was->newIterator(); !it.done(); it.next()) order.push_back(it.name());
    to->orderAs(order);
  }
  retargetErased(from, into);
  return left;
}
