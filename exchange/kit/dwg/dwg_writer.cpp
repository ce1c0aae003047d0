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
#include "exchange/kit/dwg/dwg_fields.h"
#include "exchange/kit/dwg/dwg_header.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_gemath.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/od_safe_save.h"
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

// The kind's name in messages: a proxy's by the class it stands for.
std::string kindName(const OdDbEntity* e) {
  if (auto p = dynamic_cast<const OdDbProxyEntity*>(e))
    return odUtf8(p->originalClassName()) + " (proxy)";
  if (dynamic_cast<const OdDbShape*>(e)) return "SHAPE";
  return e->isA()->name();
}

// The file's lineweight index of a kit lineweight.
int lineWeightIndex(int lw) {
  static constexpr int kWeights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                     53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  for (int i = 0; i < int(std::size(kWeights)); ++i)
    if (kWeights[i] == lw) return i;
  if (lw == OdDb::kLnWtByBlock) return 30;
  if (lw == OdDb::kLnWtByLwDefault) return 31;
  return 29;  // by layer
}

constexpr uint8_t kHeaderEnd[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                    0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
constexpr uint8_t kVarsStart[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                    0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr uint8_t kVarsEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                  0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
constexpr uint8_t kClassesStart[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                       0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr uint8_t kClassesEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                     0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
constexpr uint8_t kImageStart[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                     0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr uint8_t kImageEnd[16] = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                   0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};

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
    return id.getHandle();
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
    DwgBitWriter d, h;
    size_t sizeAt = 0;
    uint64_t handle = 0;
  };
  // The one object being written: its streams keep their buffers from object to object.
  Obj& fresh() {
    scratch_.d.clear();
    scratch_.h.clear();
    return scratch_;
  }
  void begin(Obj& o, int type, uint64_t handle, const OdDbObject* xdataOf);
  void finish(Obj& o);
  void objectCommon(Obj& o, uint64_t owner);
  DwgArchive archive(Obj& o) { return DwgArchive(o.d, o.h, opt_.version, cp_, o.handle, this); }
  void xdata(DwgBitWriter& d, const OdDbObject* obj);
  void dimVars(DwgBitWriter& d, const OdDbDimVars& v);

  void controls();
  void control(int type, const OdDbObjectId& tableId, const std::vector<uint64_t>& entries,
               const std::vector<uint64_t>& extra, bool shortCount);
  void tableRecords();
  void recordHead(Obj& o, int type, const OdDbSymbolTableRecord* rec);
  void blockRecord(const OdDbBlockTableRecord* rec);
  void blockEntities(const OdDbObjectId& blockId);
  void entity(OdDbEntity* e, uint64_t handle, uint64_t owner, int entmode, uint64_t prev,
              uint64_t next, const DwgOwned* owned);
  void boundary(int type, uint64_t handle, uint64_t owner, int entmode, const OdString& layer,
                uint64_t prev, uint64_t next);
  void objects();
  void dictionary(const OdDbDictionary* d);
  void layout(const OdDbLayout* l);

  // ---- Sections ----
  std::vector<uint8_t> headerVariables();
  std::vector<uint8_t> classSection();
  std::vector<uint8_t> preview(uint32_t at);
  std::vector<uint8_t> objectMap(size_t at);

  OdDbDatabase* db_;
  const OdDwgWriteOptions& opt_;
  Obj scratch_;
  // Records every entity may name, looked up once.
  OdDbObjectId byLayer_, byBlock_, layerZero_;
  OdDbRegAppTablePtr apps_;
  OdCodePageId cp_ = CP_ANSI_1252;
  uint64_t seed_ = 0;
  uint64_t vxControl_ = 0;
  // BLOCK and ENDBLK of each block record (by record handle).
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> blockEnds_;
  // Handles of vertices and attributes the database does not hold, and of the SEQEND that
  // ends each owner's list (by owner).
  std::unordered_map<const OdDbEntity*, uint64_t> subHandles_, seqends_;
  // Block records' written entities in order, and the objects of the objects section.
  std::map<uint64_t, std::vector<OdDbEntityPtr>> blockEntities_;
  std::vector<OdDbObjectPtr> objects_;
  std::map<std::string, int> classNumbers_;
  std::set<std::string> usedClasses_;
  // Each image is tied to its definition by a link object the database does not hold: image
  // handle to link handle, and definition handle to its images.
  std::map<uint64_t, uint64_t> imageReactors_;
  std::map<uint64_t, std::vector<uint64_t>> defImages_;
  // The objects section as it grows, and where each object starts in the file.
  std::vector<uint8_t> out_;
  size_t base_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> map_;
  // Entities left out, those written as stand-ins, and proxies written as what their
  // graphics show, by kind.
  std::map<std::string, size_t> skipped_, stoodIn_, proxies_;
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
};

// ---- Planning -----------------------------------------------------------------------------

void DwgWriter::planBlock(const OdDbObjectId& blockId) {
  auto btr = odOpen<OdDbBlockTableRecord>(blockId);
  std::vector<OdDbEntityPtr>& list = blockEntities_[blockId.getHandle()];
  for (auto it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (!e) continue;
    if (!typeOf(e.get())) {
      // A proxy has no record of its own in the 2000 form that other readers take; it keeps
      // its look as the plain entities its graphics show.
      auto proxy = odCast<OdDbProxyEntity>(e);
      std::vector<OdDbEntityPtr> stand = proxy ? proxy->explodeGraphics() : standIns(e.get());
      if (stand.empty()) {
        ++skipped_[kindName(e.get())];
        continue;
      }
      ++(proxy ? proxies_[kindName(e.get())] : stoodIn_[e->isA()->name()]);
      for (OdDbEntityPtr& s : stand) {
        subHandles_[s.get()] = seed_++;
        list.push_back(s);
      }
      continue;
    }
    list.push_back(e);
    if (const int type = typeOf(e.get()); type < 0) usedClasses_.insert(kDwgClasses[-1 - type].dxfName);
    if (auto im = odCast<OdDbRasterImage>(e)) {
      if (auto def = odOpen<OdDbRasterImageDef>(im->imageDefId())) {
        imageReactors_[e->objectId().getHandle()] = seed_++;
        defImages_[def->objectId().getHandle()].push_back(e->objectId().getHandle());
      }
    }
    std::vector<OdDbEntityPtr> subs;
    if (auto pl = odCast<OdDbHeavyPolyline>(e))
      for (auto v = pl->vertexIterator(); !v.done(); v.step()) subs.push_back(v.entity());
    else if (auto br = odCast<OdDbBlockReference>(e))
      for (const OdDbAttributePtr& a : br->attributes()) subs.push_back(a);
    if (subs.empty()) continue;
    for (const OdDbEntityPtr& s : subs)
      if (!s->isDBRO()) subHandles_[s.get()] = seed_++;
    seqends_[e.get()] = seed_++;
  }
}

void DwgWriter::plan() {
  seed_ = db_->handseed();
  vxControl_ = seed_++;
  auto blocks = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    const uint64_t h = it.getRecordId().getHandle();
    const uint64_t b = seed_++;
    blockEnds_[h] = {b, seed_++};
    planBlock(it.getRecordId());
  }
  // The objects reachable from the root dictionary, each dictionary before its entries;
  // kinds the file has no record for are left out.
  std::unordered_set<uint64_t> seen;
  std::vector<OdDbObjectId> todo{db_->getNamedObjectsDictionaryId()};
  for (size_t next = 0; next < todo.size(); ++next) {
    OdDbObjectPtr o = todo[next].openObject();
    if (!o || !seen.insert(todo[next].getHandle()).second) continue;
    const bool kept = odCast<OdDbDictionary>(o) || odCast<OdDbLayout>(o) ||
                      odCast<OdDbPlaceHolder>(o) || odCast<OdDbMlineStyle>(o) ||
                      odCast<OdDbGroup>(o) || odCast<OdDbRasterImageDef>(o) ||
                      odCast<OdDbRasterVariables>(o);
    if (!kept) continue;
    objects_.push_back(o);
    if (auto d = odCast<OdDbDictionary>(o))
      for (OdDbDictionaryIterator it = d->newIterator(); !it.done(); it.next())
        todo.push_back(it.objectId());
  }
  for (const OdDbObjectPtr& o : objects_) {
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
}

// ---- Objects ------------------------------------------------------------------------------

void DwgWriter::begin(Obj& o, int type, uint64_t handle, const OdDbObject* xdataOf) {
  o.handle = handle;
  o.d.bitShort(type);
  o.sizeAt = o.d.bitPos();
  o.d.rawLong(0);  // where the handles start, known when the data is written
  o.d.handle(0, handle);
  xdata(o.d, xdataOf);
}

void DwgWriter::objectCommon(Obj& o, uint64_t owner) {
  o.d.bitLong(0);  // reactors
  o.h.handle(4, owner);
  o.h.handle(3, 0);  // no extension dictionary
}

void DwgWriter::finish(Obj& o) {
  const uint32_t dataBits = uint32_t(o.d.bitPos());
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

  DwgBitWriter ms;
  ms.modularShort(uint32_t(body.size()));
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
    d.handle(5, appId.getHandle());
    d.rawBytes(bytes.data(), bytes.size());
  };
  auto text = [&](std::vector<uint8_t>& b, const OdString& s) {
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

// The dimension variables from DIMPOST to DIMATFIT, in the order the header and the dimension
// style records share.
void DwgWriter::dimVars(DwgBitWriter& d, const OdDbDimVars& v) {
  auto dbl = [&](std::initializer_list<OdDimVar> ks) {
    for (OdDimVar k : ks) d.bitDouble(v.getDouble(k));
  };
  auto bits = [&](std::initializer_list<OdDimVar> ks) {
    for (OdDimVar k : ks) d.bit(v.getInt(k) != 0);
  };
  auto shorts = [&](std::initializer_list<OdDimVar> ks) {
    for (OdDimVar k : ks) d.bitShort(v.getInt(k));
  };
  d.text8(odEncode(v.getString(OdDimVar::DIMPOST), cp_));
  d.text8(odEncode(v.getString(OdDimVar::DIMAPOST), cp_));
  dbl({OdDimVar::DIMSCALE, OdDimVar::DIMASZ, OdDimVar::DIMEXO, OdDimVar::DIMDLI, OdDimVar::DIMEXE,
       OdDimVar::DIMRND, OdDimVar::DIMDLE, OdDimVar::DIMTP, OdDimVar::DIMTM});
  bits({OdDimVar::DIMTOL, OdDimVar::DIMLIM, OdDimVar::DIMTIH, OdDimVar::DIMTOH, OdDimVar::DIMSE1,
        OdDimVar::DIMSE2});
  shorts({OdDimVar::DIMTAD, OdDimVar::DIMZIN, OdDimVar::DIMAZIN});
  dbl({OdDimVar::DIMTXT, OdDimVar::DIMCEN, OdDimVar::DIMTSZ, OdDimVar::DIMALTF, OdDimVar::DIMLFAC,
       OdDimVar::DIMTVP, OdDimVar::DIMTFAC, OdDimVar::DIMGAP, OdDimVar::DIMALTRND});
  bits({OdDimVar::DIMALT});
  shorts({OdDimVar::DIMALTD});
  bits({OdDimVar::DIMTOFL, OdDimVar::DIMSAH, OdDimVar::DIMTIX, OdDimVar::DIMSOXD});
  for (OdDimVar k : {OdDimVar::DIMCLRD, OdDimVar::DIMCLRE, OdDimVar::DIMCLRT})
    d.bitShort(v.getInt(k));
  shorts({OdDimVar::DIMADEC, OdDimVar::DIMDEC, OdDimVar::DIMTDEC, OdDimVar::DIMALTU,
          OdDimVar::DIMALTTD, OdDimVar::DIMAUNIT, OdDimVar::DIMFRAC, OdDimVar::DIMLUNIT,
          OdDimVar::DIMDSEP, OdDimVar::DIMTMOVE, OdDimVar::DIMJUST});
  bits({OdDimVar::DIMSD1, OdDimVar::DIMSD2});
  shorts({OdDimVar::DIMTOLJ, OdDimVar::DIMTZIN, OdDimVar::DIMALTZ, OdDimVar::DIMALTTZ});
  bits({OdDimVar::DIMUPT});
  shorts({OdDimVar::DIMATFIT});
}

void DwgWriter::control(int type, const OdDbObjectId& tableId, const std::vector<uint64_t>& entries,
                        const std::vector<uint64_t>& extra, bool shortCount) {
  Obj& o = fresh();
  begin(o, type, type == kVxControl ? vxControl_ : tableId.getHandle(), nullptr);
  objectCommon(o, 0);
  shortCount ? o.d.bitShort(int(entries.size())) : o.d.bitLong(int32_t(entries.size()));
  if (type == kDimstyleControl) o.d.rawChar(0);  // no further handles
  for (uint64_t h : entries) o.h.handle(2, h);
  for (uint64_t h : extra) o.h.handle(3, h);
  finish(o);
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
  control(kBlockControl, db_->getBlockTableId(),
          without(ids(db_->getBlockTableId()), {model, paper}), {model, paper}, false);
  control(kLayerControl, db_->getLayerTableId(), ids(db_->getLayerTableId()), {}, false);
  control(kStyleControl, db_->getTextStyleTableId(), ids(db_->getTextStyleTableId()), {}, false);
  control(kLtypeControl, db_->getLinetypeTableId(),
          without(ids(db_->getLinetypeTableId()), {byLayer, byBlock}), {byBlock, byLayer}, true);
  control(kViewControl, db_->getViewTableId(), ids(db_->getViewTableId()), {}, false);
  control(kUcsControl, db_->getUCSTableId(), ids(db_->getUCSTableId()), {}, true);
  control(kVportControl, db_->getViewportTableId(), ids(db_->getViewportTableId()), {}, true);
  control(kAppidControl, db_->getRegAppTableId(), ids(db_->getRegAppTableId()), {}, true);
  control(kDimstyleControl, db_->getDimStyleTableId(), ids(db_->getDimStyleTableId()), {}, true);
  control(kVxControl, {}, {}, {}, true);
}

void DwgWriter::recordHead(Obj& o, int type, const OdDbSymbolTableRecord* rec) {
  begin(o, type, rec->objectId().getHandle(), rec);
  objectCommon(o, rec->ownerId().getHandle());
  DwgArchive ar = archive(o);
  OdString name = rec->getName();
  bool referenced = false, dependent = false;
  int xrefIndex = 0;
  ar.text(name);
  ar.b(referenced);
  ar.bs(xrefIndex);
  ar.b(dependent);
  o.h.handle(5, 0);  // no external reference block
}

void DwgWriter::tableRecords() {
  auto each = [&](const OdDbObjectId& tableId, auto fn) {
    if (auto t = odOpen<OdDbSymbolTable>(tableId))
      for (auto it = t->newIterator(); !it.done(); it.step())
        if (OdDbSymbolTableRecordPtr r = it.getRecord()) fn(r.get());
  };
  each(db_->getRegAppTableId(), [&](OdDbSymbolTableRecord* r) {
    Obj& o = fresh();
    recordHead(o, kAppid, r);
    o.d.rawChar(0);
    finish(o);
  });
  each(db_->getTextStyleTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* s = static_cast<OdDbTextStyleTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kStyle, s);
    DwgArchive ar = archive(o);
    bool shape = s->isShapeFile(), vertical = s->isVertical();
    double size = s->textSize(), xscale = s->xScale(), oblique = s->obliquingAngle(),
           prior = s->priorSize();
    int gen = (s->isBackwards() ? 2 : 0) | (s->isUpsideDown() ? 4 : 0);
    OdString font = s->fileName(), bigFont = s->bigFontFileName();
    ar.b(shape);
    ar.b(vertical);
    ar.bd(size);
    ar.bd(xscale);
    ar.bd(oblique);
    ar.rc(gen);
    ar.bd(prior);
    ar.text(font);
    ar.text(bigFont);
    finish(o);
  });
  each(db_->getLinetypeTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* lt = static_cast<OdDbLinetypeTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kLtype, lt);
    DwgArchive ar = archive(o);
    OdString comments = lt->comments();
    double length = lt->patternLength();
    int align = 'A', n = lt->numDashes();
    ar.text(comments);
    ar.bd(length);
    ar.rc(align);
    ar.rc(n);
    // Texts of text elements go to a fixed area, each dash naming its offset there.
    std::vector<uint8_t> area(256, 0);
    size_t used = 0;
    for (int i = 0; i < n; ++i) {
      int shape = lt->shapeNumberAt(i), flags = lt->shapeIsUcsOrientedAt(i) ? 1 : 0;
      const std::string text = odEncode(lt->textAt(i), cp_);
      if (!text.empty() && used + text.size() + 1 <= area.size()) {
        shape = int(used);
        flags |= 2;
        std::memcpy(area.data() + used, text.data(), text.size());
        used += text.size() + 1;
      }
      double dash = lt->dashLengthAt(i), scale = lt->shapeScaleAt(i), rot = lt->shapeRotationAt(i);
      OdGePoint2d off = lt->shapeOffsetAt(i);
      ar.bd(dash);
      ar.bs(shape);
      ar.rd(off.x);
      ar.rd(off.y);
      ar.bd(scale);
      ar.bd(rot);
      ar.bs(flags);
      OdDbObjectId style = lt->shapeStyleAt(i);
      ar.id(style);
    }
    o.d.rawBytes(area.data(), area.size());
    finish(o);
  });
  each(db_->getLayerTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* l = static_cast<OdDbLayerTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kLayer, l);
    DwgArchive ar = archive(o);
    int flags = (l->isFrozen() ? 1 : 0) | (l->isOff() ? 2 : 0) | (l->isLocked() ? 8 : 0) |
                (l->isPlottable() ? 16 : 0) | (lineWeightIndex(l->lineWeight()) << 5);
    ar.bs(flags);
    // An index only: the 2000 format keeps no true colour; off layers have it negative.
    DwgColor c;
    c.index = int16_t(std::clamp(int(l->colorIndex()), 1, 255) * (l->isOff() ? -1 : 1));
    ar.color(c);
    o.h.handle(5, 0);  // plot style
    OdDbObjectId lt = l->linetypeObjectId();
    ar.id(lt);
    finish(o);
  });
  each(db_->getBlockTableId(),
       [&](OdDbSymbolTableRecord* r) { blockRecord(static_cast<OdDbBlockTableRecord*>(r)); });
  each(db_->getDimStyleTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* ds = static_cast<OdDbDimStyleTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kDimstyle, ds);
    dimVars(o.d, ds->vars());
    o.d.bitShort(ds->vars().getInt(OdDimVar::DIMLWD));
    o.d.bitShort(ds->vars().getInt(OdDimVar::DIMLWE));
    o.d.bit(false);
    DwgArchive ar = archive(o);
    for (OdDimVar k : {OdDimVar::DIMTXSTY, OdDimVar::DIMLDRBLK, OdDimVar::DIMBLK, OdDimVar::DIMBLK1,
                       OdDimVar::DIMBLK2}) {
      OdDbObjectId id = ds->vars().getId(k);
      ar.id(id);
    }
    finish(o);
  });
  each(db_->getViewportTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* v = static_cast<OdDbViewportTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kVport, v);
    DwgBitWriter& d = o.d;
    d.bitDouble(v->height());
    d.bitDouble(v->width());
    d.raw2d(v->centerPoint());
    d.bit3d(v->target());
    const OdGeVector3d dir = v->viewDirection();
    d.bit3d({dir.x, dir.y, dir.z});
    d.bitDouble(v->viewTwist());
    d.bitDouble(50.0);  // lens length
    d.bitDouble(0.0);
    d.bitDouble(0.0);
    d.bits(0, 4);  // view mode
    d.rawChar(0);  // render mode
    d.raw2d(v->lowerLeftCorner());
    d.raw2d(v->upperRightCorner());
    d.bit(false);       // UCS follow
    d.bitShort(1000);   // circle zoom
    d.bit(true);        // fast zoom
    d.bits2(3);         // UCS icon
    d.bit(false);       // grid
    d.raw2d({10, 10});  // grid spacing
    d.bit(false);       // snap
    d.bit(false);       // snap style
    d.bitShort(0);
    d.bitDouble(0.0);
    d.raw2d({0, 0});
    d.raw2d({10, 10});
    d.bit(false);
    d.bit(true);  // UCS per viewport
    d.bit3d({0, 0, 0});
    d.bit3d({1, 0, 0});
    d.bit3d({0, 1, 0});
    d.bitDouble(0.0);
    d.bitShort(0);
    o.h.handle(5, 0);  // named UCS
    o.h.handle(5, 0);  // base UCS
    finish(o);
  });
  each(db_->getViewTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* v = static_cast<OdDbViewTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kView, v);
    DwgBitWriter& d = o.d;
    d.bitDouble(v->height());
    d.bitDouble(v->width());
    d.raw2d(v->centerPoint());
    d.bit3d({0, 0, 0});                                            // target
    d.bit3d({0, 0, 1});                                            // direction
    for (int i = 0; i < 4; ++i) d.bitDouble(i == 1 ? 50.0 : 0.0);  // twist, lens, clips
    d.bits(0, 4);
    d.rawChar(0);
    d.bit(false);  // model space view
    d.bit(false);  // no UCS of its own
    finish(o);
  });
  each(db_->getUCSTableId(), [&](OdDbSymbolTableRecord* r) {
    auto* u = static_cast<OdDbUCSTableRecord*>(r);
    Obj& o = fresh();
    recordHead(o, kUcs, u);
    const OdGeVector3d x = u->xAxis(), y = u->yAxis();
    o.d.bit3d(u->origin());
    o.d.bit3d({x.x, x.y, x.z});
    o.d.bit3d({y.x, y.y, y.z});
    o.d.bitDouble(0.0);
    o.d.bitShort(0);
    o.d.bitShort(0);
    o.h.handle(5, 0);
    o.h.handle(5, 0);
    finish(o);
  });
}

void DwgWriter::blockRecord(const OdDbBlockTableRecord* rec) {
  const uint64_t h = rec->objectId().getHandle();
  const std::vector<OdDbEntityPtr>& list = blockEntities_[h];
  Obj& o = fresh();
  recordHead(o, kBlockHeader, rec);
  DwgArchive ar = archive(o);
  bool anonymous = rec->isAnonymous(), hasAttrs = false, xref = rec->isFromExternalReference(),
       overlaid = false, loaded = false;
  for (const OdDbEntityPtr& e : list)
    hasAttrs = hasAttrs || bool(odCast<OdDbAttributeDefinition>(e));
  OdGePoint3d base = rec->origin();
  OdString path = rec->pathName(), description = rec->comments();
  ar.b(anonymous);
  ar.b(hasAttrs);
  ar.b(xref);
  ar.b(overlaid);
  ar.b(loaded);
  ar.bd3(base);
  ar.text(path);
  o.d.rawChar(0);  // no inserts listed
  ar.text(description);
  o.d.bitLong(0);  // no preview
  const auto [blockBegin, blockEnd] = blockEnds_.at(h);
  o.h.handle(3, blockBegin);
  if (!xref) {
    o.h.handle(4, list.empty() ? 0 : list.front()->objectId().getHandle());
    o.h.handle(4, list.empty() ? 0 : list.back()->objectId().getHandle());
  }
  o.h.handle(3, blockEnd);
  OdDbObjectId layout = rec->getLayoutId();
  ar.id(layout);
  finish(o);
}

// ---- Blocks and entities ------------------------------------------------------------------

// BLOCK, ENDBLK and SEQEND: the common entity data and, for BLOCK, the name.
void DwgWriter::boundary(int type, uint64_t handle, uint64_t owner, int entmode,
                         const OdString& name, uint64_t prev, uint64_t next) {
  Obj& o = fresh();
  begin(o, type, handle, nullptr);
  DwgBitWriter& d = o.d;
  d.bit(false);  // no graphics
  d.bits2(entmode);
  d.bitLong(0);
  d.bit(false);  // links follow
  d.bitShort(256);
  d.bitDouble(1.0);
  d.bits2(0);
  d.bits2(0);
  d.bitShort(0);
  d.rawChar(29);
  if (type == kBlock) d.text8(odEncode(name, cp_));
  if (entmode == 0) o.h.handle(4, owner);
  o.h.handle(3, 0);
  o.h.handle(4, prev);
  o.h.handle(4, next);
  o.h.handle(5, layerZero_.getHandle());
  finish(o);
}

void DwgWriter::entity(OdDbEntity* e, uint64_t handle, uint64_t owner, int entmode, uint64_t prev,
                       uint64_t next, const DwgOwned* owned) {
  const int type = typeOf(e);
  Obj& o = fresh();
  begin(o, type < 0 ? classNumbers_.at(kDwgClasses[-1 - type].dxfName) : type, handle, e);
  DwgBitWriter& d = o.d;
  d.bit(false);  // no graphics of its own
  d.bits2(entmode);
  d.bitLong(0);
  d.bit(false);  // links follow in the handles
  // The 2000 format keeps a colour index only: the nearest for a true colour, and a
  // gradient's first colour for the solid fill that stands for it.
  int colorIndex = e->colorIndex();
  if (auto* hatch = dynamic_cast<const OdDbHatch*>(e); hatch && hatch->isGradient()) {
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    hatch->getGradientColors(colors, values);
    if (!colors.empty()) colorIndex = colors.front().colorIndex();
  }
  d.bitShort(colorIndex);
  d.bitDouble(e->linetypeScale());
  const OdDbObjectId lt = e->linetypeId();
  const int ltFlags = lt == byLayer_ || lt.isNull() ? 0 : lt == byBlock_ ? 1 : 3;
  d.bits2(ltFlags);
  d.bits2(0);  // plot style by layer
  d.bitShort(e->visibility() == OdDb::kInvisible ? 1 : 0);
  d.rawChar(lineWeightIndex(e->lineWeight()));
  if (entmode == 0) o.h.handle(4, owner);
  o.h.handle(3, 0);
  o.h.handle(4, prev);
  o.h.handle(4, next);
  o.h.handle(5, handleOf(e->layerId().isNull() ? layerZero_ : e->layerId()));
  if (ltFlags == 3) o.h.handle(5, handleOf(lt));
  DwgArchive ar = archive(o);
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
      refs.imageReactor = it->second;
    }
  }
  dwgEntityFields(ar, *e, type, own, refs);
  finish(o);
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
    if (subs.empty()) {
      entity(e, h, bh, entmode, prev, next, nullptr);
      continue;
    }
    DwgOwned owned;
    owned.first = subHandle(subs.front().get());
    owned.last = subHandle(subs.back().get());
    owned.seqend = seqends_.at(e);
    entity(e, h, bh, entmode, prev, next, &owned);
    for (size_t k = 0; k < subs.size(); ++k)
      entity(subs[k].get(), subHandle(subs[k].get()), h, 0, k ? subHandle(subs[k - 1].get()) : 0,
             k + 1 < subs.size() ? subHandle(subs[k + 1].get()) : 0, nullptr);
    boundary(kSeqend, owned.seqend, h, 0, {}, owned.last, 0);
  }
  boundary(kEndblk, blockEnd, bh, entmode, {}, 0, 0);
}

// ---- Objects of the objects section -------------------------------------------------------

void DwgWriter::dictionary(const OdDbDictionary* dict) {
  const auto* withDefault = dynamic_cast<const OdDbDictionaryWithDefault*>(dict);
  Obj& o = fresh();
  begin(o, withDefault ? classNumbers_.at("ACDBDICTIONARYWDFLT") : kDictionary,
        dict->objectId().getHandle(), dict);
  objectCommon(o, handleOf(dict->ownerId()));
  std::vector<std::pair<OdString, uint64_t>> items;
  for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next())
    if (const uint64_t h = handleOf(it.objectId())) items.emplace_back(it.name(), h);
  o.d.bitLong(int32_t(items.size()));
  o.d.bitShort(1);  // cloning: keep existing
  o.d.rawChar(0);   // not a hard owner
  for (const auto& [name, h] : items) {
    o.d.text8(odEncode(name, cp_));
    o.h.handle(2, h);
  }
  if (withDefault) o.h.handle(5, handleOf(withDefault->defaultId()));
  finish(o);
}

void DwgWriter::layout(const OdDbLayout* l) {
  Obj& o = fresh();
  begin(o, classNumbers_.at("LAYOUT"), l->objectId().getHandle(), l);
  objectCommon(o, handleOf(l->ownerId()));
  DwgBitWriter& d = o.d;
  const bool model = l->modelType();
  // The sheet: no device, millimetres, the paper the layout has.
  d.text8("");
  d.text8("none_device");
  d.bitShort(model ? 1712 : 688);
  for (int i = 0; i < 4; ++i) d.bitDouble(0.0);
  d.bitDouble(l->paperWidth());
  d.bitDouble(l->paperHeight());
  d.text8("");
  d.bitDouble(0.0);
  d.bitDouble(0.0);
  d.bitShort(1);  // millimetres
  d.bitShort(0);
  d.bitShort(5);
  for (int i = 0; i < 4; ++i) d.bitDouble(0.0);
  d.text8("");
  d.bitDouble(1.0);
  d.bitDouble(1.0);
  d.text8("");
  d.bitShort(16);
  d.bitDouble(1.0);
  d.bitDouble(0.0);
  d.bitDouble(0.0);
  // The layout's own part.
  d.text8(odEncode(l->getLayoutName(), cp_));
  d.bitShort(l->getTabOrder());
  d.bitShort(1);
  d.bit3d({0, 0, 0});
  auto point = [&](const char* name) {
    try {
      return db_->getSysVar(odWide(name))->getPoint3d();
    } catch (const OdError&) {
      return OdGePoint3d();
    }
  };
  const OdGePoint3d lmin = point(model ? "LIMMIN" : "PLIMMIN"),
                    lmax = point(model ? "LIMMAX" : "PLIMMAX");
  d.raw2d({lmin.x, lmin.y});
  d.raw2d({lmax.x, lmax.y});
  d.bit3d({0, 0, 0});
  d.bit3d({1, 0, 0});
  d.bit3d({0, 1, 0});
  d.bitDouble(0.0);
  d.bitShort(0);
  OdGeExtents3d ext;
  if (!odDxfBlockExtents(l->getBlockTableRecordId(), ext))
    ext.min = point(model ? "EXTMIN" : "PEXTMIN"), ext.max = point(model ? "EXTMAX" : "PEXTMAX");
  d.bit3d(ext.min);
  d.bit3d(ext.max);
  o.h.handle(4, handleOf(l->getBlockTableRecordId()));
  o.h.handle(4, model ? 0 : handleOf(l->activeViewportId()));
  o.h.handle(5, 0);
  o.h.handle(5, 0);
  finish(o);
}

void DwgWriter::objects() {
  for (const OdDbObjectPtr& obj : objects_) {
    if (auto dict = odCast<OdDbDictionary>(obj)) {
      dictionary(dict.get());
    } else if (auto l = odCast<OdDbLayout>(obj)) {
      layout(l.get());
    } else if (odCast<OdDbPlaceHolder>(obj)) {
      Obj& o = fresh();
      begin(o, classNumbers_.at("ACDBPLACEHOLDER"), obj->objectId().getHandle(), obj.get());
      objectCommon(o, handleOf(obj->ownerId()));
      finish(o);
    } else if (auto m = odCast<OdDbMlineStyle>(obj)) {
      Obj& o = fresh();
      begin(o, kMlineStyle, obj->objectId().getHandle(), obj.get());
      objectCommon(o, handleOf(obj->ownerId()));
      DwgBitWriter& d = o.d;
      d.text8(odEncode(m->name(), cp_));
      d.text8(odEncode(m->description(), cp_));
      d.bitShort(0);
      d.bitShort(256);
      d.bitDouble(M_PI / 2);
      d.bitDouble(M_PI / 2);
      d.rawChar(2);
      for (double offset : {0.5, -0.5}) {
        d.bitDouble(offset);
        d.bitShort(256);
        d.bitShort(0x7FFF);  // by layer
      }
      finish(o);
    } else if (auto def = odCast<OdDbRasterImageDef>(obj)) {
      // The definition lists the links of its images as reactors.
      Obj& o = fresh();
      begin(o, classNumbers_.at("IMAGEDEF"), obj->objectId().getHandle(), obj.get());
      const std::vector<uint64_t>& images = defImages_[obj->objectId().getHandle()];
      o.d.bitLong(int32_t(images.size()));
      o.h.handle(4, handleOf(obj->ownerId()));
      for (uint64_t image : images) o.h.handle(4, imageReactors_.at(image));
      o.h.handle(3, 0);
      DwgArchive ar = archive(o);
      dwgFields(ar, *def);
      finish(o);
    } else if (auto rv = odCast<OdDbRasterVariables>(obj)) {
      Obj& o = fresh();
      begin(o, classNumbers_.at("RASTERVARIABLES"), obj->objectId().getHandle(), obj.get());
      objectCommon(o, handleOf(obj->ownerId()));
      o.d.bitLong(0);
      o.d.bitShort(rv->imageFrame());
      o.d.bitShort(rv->imageQuality());
      o.d.bitShort(rv->userScale());
      finish(o);
    } else if (auto g = odCast<OdDbGroup>(obj)) {
      Obj& o = fresh();
      begin(o, kGroup, obj->objectId().getHandle(), obj.get());
      objectCommon(o, handleOf(obj->ownerId()));
      auto owner = odOpen<OdDbDictionary>(g->ownerId());
      const OdString name = owner ? owner->nameAt(g->objectId()) : OdString();
      std::vector<uint64_t> members;
      for (const OdDbObjectId& id : g->allEntityIds())
        if (const uint64_t h = handleOf(id)) members.push_back(h);
      o.d.text8(odEncode(g->description(), cp_));
      o.d.bitShort(!name.empty() && name[0] == u'*' ? 1 : 0);
      o.d.bitShort(g->isSelectable() ? 1 : 0);
      o.d.bitLong(int32_t(members.size()));
      for (uint64_t h : members) o.h.handle(5, h);
      finish(o);
    }
  }
  for (const auto& [image, reactor] : imageReactors_) {
    Obj& o = fresh();
    begin(o, classNumbers_.at("IMAGEDEF_REACTOR"), reactor, nullptr);
    objectCommon(o, image);
    o.d.bitLong(2);
    finish(o);
  }
}

// ---- Header variables ---------------------------------------------------------------------

std::vector<uint8_t> DwgWriter::headerVariables() {
  DwgBitWriter d;
  auto var = [&](const char* name) -> OdResBufPtr {
    try {
      return db_->getSysVar(odWide(name));
    } catch (const OdError&) {
      return {};
    }
  };
  auto iv = [&](const char* name, int def = 0) {
    OdResBufPtr v = var(name);
    return v && v->holdsInt() ? int(v->getInt32()) : def;
  };
  auto rv = [&](const char* name, double def = 0) {
    OdResBufPtr v = var(name);
    return v && v->holdsDouble() ? v->getDouble() : def;
  };
  auto pv = [&](const char* name) {
    OdResBufPtr v = var(name);
    try {
      return v ? v->getPoint3d() : OdGePoint3d();
    } catch (const OdError&) {
      return OdGePoint3d();
    }
  };
  auto sv = [&](const char* name) {
    OdResBufPtr v = var(name);
    return v && v->holdsString() ? v->getString() : OdString();
  };
  auto bs = [&](const char* name, int def = 0) { d.bitShort(iv(name, def)); };
  auto bd = [&](const char* name, double def = 0) { d.bitDouble(rv(name, def)); };
  auto p3 = [&](const OdGePoint3d& p) { d.bit3d(p); };
  auto p2 = [&](const OdGePoint3d& p) { d.raw2d({p.x, p.y}); };
  auto tv = [&](const OdString& s) { d.text8(odEncode(s, cp_)); };
  // Dates as days and milliseconds.
  auto date = [&](double julian) {
    const double days = std::floor(julian);
    d.bitLong(int32_t(days));
    d.bitLong(int32_t(std::lround((julian - days) * 86400000.0)));
  };
  auto record = [&](const OdDbObjectId& tableId, const OdString& name) -> uint64_t {
    auto t = odOpen<OdDbSymbolTable>(tableId);
    return t ? handleOf(t->getAt(name)) : 0;
  };
  auto dictEntry = [&](const OdDbObjectId& dictId, const OdString& key) -> uint64_t {
    auto dict = odOpen<OdDbDictionary>(dictId);
    return dict ? handleOf(dict->getAt(key)) : 0;
  };
  auto h = [&](uint64_t v) { d.handle(5, v); };
  const double now =
      opt_.now > 0 ? opt_.now : OdDbDatabase::julianFromUnix(double(std::time(nullptr)));

  d.bitDouble(412148564080.0);
  d.bitDouble(1.0);
  d.bitDouble(1.0);
  d.bitDouble(1.0);
  d.text8("m");
  d.text8("");
  d.text8("");
  d.text8("");
  d.bitLong(24);
  d.bitLong(0);
  h(0);         // current viewport entity
  // The runs of plain values, as the reader walks them.
  for (auto vars : {dwgHeaderSwitches(), dwgHeaderShorts(), dwgHeaderReals()})
    for (const DwgHeaderVar& v : vars) {
      if (!v.in(opt_.version)) continue;
      const std::string name = v.name ? odUtf8(v.name) : std::string();
      switch (v.kind) {
        case DwgVarKind::kBit: d.bit((v.name ? iv(name.c_str(), int(v.value)) : int(v.value)) != 0); break;
        case DwgVarKind::kShort: d.bitShort(v.name ? iv(name.c_str(), int(v.value)) : int(v.value)); break;
        case DwgVarKind::kLong: d.bitLong(v.name ? iv(name.c_str(), int(v.value)) : int(v.value)); break;
        case DwgVarKind::kReal: d.bitDouble(v.name ? rv(name.c_str(), v.value) : v.value); break;
      }
    }
  tv(sv("MENU"));
  date(rv("TDCREATE", now));
  date(now);
  date(rv("TDINDWG"));
  date(rv("TDUSRTIMER"));
  d.bitShort(iv("CECOLOR", 256));
  d.handle(0, seed_);  // HANDSEED
  h(record(db_->getLayerTableId(), sv("CLAYER")));
  h(record(db_->getTextStyleTableId(), sv("TEXTSTYLE")));
  h(record(db_->getLinetypeTableId(), sv("CELTYPE")));
  h(record(db_->getDimStyleTableId(), sv("DIMSTYLE")));
  h(dictEntry(db_->getMLStyleDictionaryId(), sv("CMLSTYLE")));
  bd("PSVPSCALE");
  // Paper space, then model space: base, extents, limits, elevation and UCS.
  OdGeExtents3d paper, model;
  const bool hasPaper = odDxfBlockExtents(db_->getPaperSpaceId(), paper);
  const bool hasModel = odDxfBlockExtents(db_->getModelSpaceId(), model);
  for (bool isPaper : {true, false}) {
    const OdGeExtents3d& ext = isPaper ? paper : model;
    const bool has = isPaper ? hasPaper : hasModel;
    p3(pv(isPaper ? "PINSBASE" : "INSBASE"));
    p3(has ? ext.min : pv(isPaper ? "PEXTMIN" : "EXTMIN"));
    p3(has ? ext.max : pv(isPaper ? "PEXTMAX" : "EXTMAX"));
    p2(pv(isPaper ? "PLIMMIN" : "LIMMIN"));
    p2(pv(isPaper ? "PLIMMAX" : "LIMMAX"));
    bd(isPaper ? "PELEVATION" : "ELEVATION");
    p3(isPaper ? OdGePoint3d() : pv("UCSORG"));
    p3(isPaper ? OdGePoint3d{1, 0, 0} : pv("UCSXDIR"));
    p3(isPaper ? OdGePoint3d{0, 1, 0} : pv("UCSYDIR"));
    h(0);  // named UCS
    h(0);  // orthographic reference
    d.bitShort(0);
    h(0);  // base UCS
    for (int i = 0; i < 6; ++i) p3({});
  }
  dimVars(d, db_->dimVars());
  for (OdDimVar k : {OdDimVar::DIMTXSTY, OdDimVar::DIMLDRBLK, OdDimVar::DIMBLK, OdDimVar::DIMBLK1,
                     OdDimVar::DIMBLK2})
    h(handleOf(db_->dimVars().getId(k)));
  d.bitShort(db_->dimVars().getInt(OdDimVar::DIMLWD));
  d.bitShort(db_->dimVars().getInt(OdDimVar::DIMLWE));
  for (const OdDbObjectId& t :
       {db_->getBlockTableId(), db_->getLayerTableId(), db_->getTextStyleTableId(),
        db_->getLinetypeTableId(), db_->getViewTableId(), db_->getUCSTableId(),
        db_->getViewportTableId(), db_->getRegAppTableId(), db_->getDimStyleTableId()})
    h(handleOf(t));
  h(vxControl_);
  h(handleOf(db_->getGroupDictionaryId()));
  h(handleOf(db_->getMLStyleDictionaryId()));
  h(handleOf(db_->getNamedObjectsDictionaryId()));
  d.bitShort(1);   // TSTACKALIGN
  d.bitShort(70);  // TSTACKSIZE
  tv(sv("HYPERLINKBASE"));
  tv(sv("STYLESHEET"));
  h(handleOf(db_->getLayoutDictionaryId()));
  h(dictEntry(db_->getNamedObjectsDictionaryId(), u"ACAD_PLOTSETTINGS"));
  h(handleOf(db_->getPlotStyleNameDictionaryId()));
  const int flags = lineWeightIndex(iv("CELWEIGHT", -1)) | (iv("ENDCAPS") & 3) << 5 |
                    (iv("JOINSTYLE") & 3) << 7 | (iv("LWDISPLAY") ? 0 : 0x200) |
                    (iv("XEDIT", 1) ? 0 : 0x400) | (iv("EXTNAMES", 1) ? 0x800 : 0) |
                    (iv("PSTYLEMODE", 1) ? 0x2000 : 0) | (iv("OLESTARTUP") ? 0x4000 : 0);
  d.bitLong(flags);
  bs("INSUNITS");
  const int pstype = iv("CEPSNTYPE");
  d.bitShort(pstype == 3 ? 0 : pstype);
  tv(u"");  // fingerprint
  tv(u"");  // version id
  h(handleOf(db_->getPaperSpaceId()));
  h(handleOf(db_->getModelSpaceId()));
  h(handleOf(db_->getLinetypeByLayerId()));
  h(handleOf(db_->getLinetypeByBlockId()));
  h(handleOf(db_->getLinetypeContinuousId()));
  if (d.wroteNonFinite()) odThrow(eInvalidInput, "DWG: a header variable that is not a number");
  d.alignByte();
  return d.take();
}

// ---- Sections -----------------------------------------------------------------------------

std::vector<uint8_t> DwgWriter::classSection() {
  DwgBitWriter d;
  for (const OdDbDeclaredClass& c : kDwgClasses) {
    auto it = classNumbers_.find(c.dxfName);
    if (it == classNumbers_.end()) continue;
    d.bitShort(it->second);
    d.bitShort(c.proxyFlags);
    d.text8(c.app);
    d.text8(c.cppName);
    d.text8(c.dxfName);
    d.bit(false);
    d.bitShort(c.isEntity ? 0x1F2 : 0x1F3);
  }
  d.alignByte();
  return d.take();
}

// The preview: a directory of its blocks (here the bitmap alone), then the blocks.
std::vector<uint8_t> DwgWriter::preview(uint32_t at) {
  std::vector<uint8_t> out;
  if (!opt_.saveThumbnail || !opt_.thumbnail) return out;
  const std::vector<uint8_t> dib = opt_.thumbnail(db_);
  if (dib.empty()) return out;
  const size_t dir = 16 + 4 + 1 + 9;
  out.insert(out.end(), kImageStart, kImageStart + 16);
  putLe(out, 1 + 9 + dib.size(), 4);
  out.push_back(1);
  out.push_back(2);  // a bitmap
  putLe(out, at + dir, 4);
  putLe(out, dib.size(), 4);
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), kImageEnd, kImageEnd + 16);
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

std::vector<uint8_t> DwgWriter::write() {
  OdString codePageName;
  cp_ = odDxfFileCodePage(db_, codePageName);
  byLayer_ = db_->getLinetypeByLayerId();
  byBlock_ = db_->getLinetypeByBlockId();
  layerZero_ = db_->getLayerZeroId();
  apps_ = odOpen<OdDbRegAppTable>(db_->getRegAppTableId());
  plan();
  // File header: the version, the preview's address, the code page, five section locators.
  constexpr int kLocators = 5;
  std::vector<uint8_t> file = {'A', 'C', '1', '0', '1', '5', 0, 0, 0, 0, 0, 0x0F, 1};
  putLe(file, 0, 4);  // preview address, set below
  file.insert(file.end(), {0x1F, 0x08});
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
  framedSection(file, kVarsStart, headerVariables(), kVarsEnd);
  locate(0, at, file.size() - at);
  at = file.size();
  framedSection(file, kClassesStart, classSection(), kClassesEnd);
  locate(1, at, file.size() - at);
  // The objects: controls, table records, blocks with their entities, then the objects
  // section's dictionaries and layouts.
  base_ = file.size();
  out_.reserve(1 << 16);
  controls();
  tableRecords();
  auto blocks = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) blockEntities(it.getRecordId());
  objects();
  file.insert(file.end(), out_.begin(), out_.end());
  at = file.size();
  const std::vector<uint8_t> map = objectMap(at);
  file.insert(file.end(), map.begin(), map.end());
  locate(2, at, map.size());
  locate(3, 0, 0);
  at = file.size();
  // The template section: an empty description (a 16-bit length), then the measurement.
  putLe(file, 0, 2);
  putLe(file, uint16_t(db_->getMEASUREMENT() ? 1 : 0), 2);
  locate(4, at, 4);
  // The header's checksum is mixed with a constant for its number of locators.
  const size_t end = locators + kLocators * 9;
  const uint16_t crc = odDwgCrc16(0, file.data(), end) ^ 0x3CC4;
  file[end] = uint8_t(crc);
  file[end + 1] = uint8_t(crc >> 8);
  std::memcpy(file.data() + end + 2, kHeaderEnd, 16);
  if (OdDbHostAppServices* host = db_->appServices()) {
    auto list = [](const std::map<std::string, size_t>& kinds) {
      std::string text;
      for (const auto& [kind, n] : kinds)
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
      return text;
    };
    if (!skipped_.empty())
      host->warning(odWide("DWG: entities of kinds the 2000 form cannot hold left out: " +
                           list(skipped_)));
    if (!proxies_.empty())
      host->warning(odWide("DWG: proxy entities written as the lines, arcs, fills and texts "
                           "their graphics show: " +
                           list(proxies_)));
    if (!stoodIn_.empty())
      host->warning(odWide("DWG: written as single-line texts (arc-aligned texts one per "
                           "character, remote texts as their contents): " +
                           list(stoodIn_)));
    if (cut_)
      host->warning(odWide("DWG: " + std::to_string(cut_) +
                           " texts or extended data longer than the format holds were cut"));
  }
  return file;
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------------

bool odDwgCanWrite(int saveType, int version) {
  return saveType == OdDb::kDwg && version == OdDb::vAC23;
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
