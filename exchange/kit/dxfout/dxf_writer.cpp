#include "exchange/kit/dxfout/dxf_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/db_file_objects.h"
#include "exchange/kit/db_symtab_kinds.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/dxfout/dxf_r12.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_modeler_acds.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"

namespace {

// Header variables in the order the files list them. Kinds and codes come from the
// database's own table; these are only the names and their order.
constexpr const char* kHeaderOrder[] = {
    "INSBASE", "EXTMIN", "EXTMAX", "LIMMIN", "LIMMAX", "ORTHOMODE", "REGENMODE", "FILLMODE",
    "QTEXTMODE", "MIRRTEXT", "LTSCALE", "ATTMODE", "TEXTSIZE", "TRACEWID", "TEXTSTYLE",
    "CLAYER", "CELTYPE", "CECOLOR", "CELTSCALE", "DISPSILH", "DIMASO", "DIMSHO", "DIMSTYLE",
    "LUNITS", "LUPREC",
    "SKETCHINC", "FILLETRAD", "AUNITS", "AUPREC", "MENU", "ELEVATION", "PELEVATION",
    "THICKNESS", "LIMCHECK", "CHAMFERA", "CHAMFERB", "CHAMFERC", "CHAMFERD", "SKPOLY",
    "TDCREATE", "TDUCREATE", "TDUPDATE", "TDUUPDATE", "TDINDWG", "TDUSRTIMER", "USRTIMER",
    "ANGBASE", "ANGDIR", "PDMODE", "PDSIZE", "PLINEWID", "SPLFRAME", "SPLINETYPE",
    "SPLINESEGS", "SURFTAB1", "SURFTAB2", "SURFTYPE", "SURFU", "SURFV", "UCSBASE", "UCSNAME", "UCSORG",
    "UCSXDIR", "UCSYDIR", "UCSORTHOREF", "UCSORTHOVIEW", "UCSORGTOP", "UCSORGBOTTOM", "UCSORGLEFT", "UCSORGRIGHT",
    "UCSORGFRONT", "UCSORGBACK", "PUCSBASE", "PUCSNAME", "PUCSORG", "PUCSXDIR", "PUCSYDIR",
    "PUCSORTHOREF", "PUCSORTHOVIEW",
    "PUCSORGTOP", "PUCSORGBOTTOM", "PUCSORGLEFT", "PUCSORGRIGHT", "PUCSORGFRONT",
    "PUCSORGBACK", "USERI1", "USERI2", "USERI3", "USERI4", "USERI5", "USERR1", "USERR2",
    "USERR3", "USERR4", "USERR5", "WORLDVIEW", "SHADEDGE", "SHADEDIF", "TILEMODE",
    "MAXACTVP", "PINSBASE", "PLIMCHECK", "PEXTMIN", "PEXTMAX", "PLIMMIN", "PLIMMAX",
    "UNITMODE", "VISRETAIN", "PLINEGEN", "PSLTSCALE", "TREEDEPTH", "CMLSTYLE", "CMLJUST",
    "CMLSCALE", "PROXYGRAPHICS", "MEASUREMENT", "CELWEIGHT", "ENDCAPS", "JOINSTYLE",
    "LWDISPLAY", "INSUNITS", "HYPERLINKBASE", "STYLESHEET", "XEDIT", "CEPSNTYPE",
    "PSTYLEMODE", "FINGERPRINTGUID", "VERSIONGUID", "EXTNAMES", "PSVPSCALE", "OLESTARTUP",
    "SORTENTS", "INDEXCTL", "HIDETEXT", "XCLIPFRAME", "HALOGAP", "OBSCOLOR", "OBSLTYPE",
    "INTERSECTIONDISPLAY", "INTERSECTIONCOLOR", "DIMASSOC", "PROJECTNAME", "CAMERADISPLAY",
    "LENSLENGTH", "CAMERAHEIGHT", "STEPSPERSEC", "STEPSIZE", "3DDWFPREC", "PSOLWIDTH",
    "PSOLHEIGHT", "LOFTANG1", "LOFTANG2", "LOFTMAG1", "LOFTMAG2", "LOFTPARAM", "LOFTNORMALS",
    "LATITUDE", "LONGITUDE", "NORTHDIRECTION", "TIMEZONE", "LIGHTGLYPHDISPLAY",
    "TILEMODELIGHTSYNCH", "CMATERIAL", "SOLIDHIST", "SHOWHIST", "DWFFRAME", "DGNFRAME",
    "REALWORLDSCALE", "INTERFERECOLOR", "INTERFEREOBJVS", "INTERFEREVPVS", "CSHADOW",
    "SHADOWPLANELOCATION",
};

// The current dimension set's variables the dimension styles do not hold, written after
// theirs.
constexpr const char* kFurtherDimVars[] = {
    "DIMFXL", "DIMFXLON", "DIMJOGANG", "DIMTFILL", "DIMTFILLCLR", "DIMARCSYM", "DIMLTYPE",
    "DIMLTEX1", "DIMLTEX2", "DIMTXTDIRECTION"};

// The variables of the lists above that came with a later form than 2000's first: its
// version code. Older forms have no place for them.
int headerVarSince(std::string_view name) {
  static constexpr std::string_view k2000[] = {
      "UCSBASE", "UCSORTHOREF", "PUCSBASE", "PUCSORTHOREF", "UCSORTHOVIEW", "UCSORGTOP",
      "UCSORGBOTTOM", "UCSORGLEFT", "UCSORGRIGHT", "UCSORGFRONT", "UCSORGBACK", "PUCSORTHOVIEW", "PUCSORGTOP", "PUCSORGBOTTOM", "PUCSORGLEFT",
      "PUCSORGRIGHT", "PUCSORGFRONT", "PUCSORGBACK", "FINGERPRINTGUID", "VERSIONGUID"};
  static constexpr std::string_view k2004[] = {
      "SORTENTS", "INDEXCTL", "HIDETEXT", "XCLIPFRAME", "HALOGAP", "OBSCOLOR", "OBSLTYPE",
      "INTERSECTIONDISPLAY", "INTERSECTIONCOLOR", "DIMASSOC", "PROJECTNAME"};
  for (std::string_view n : k2000)
    if (n == name) return OdDb::vAC22;
  for (std::string_view n : k2004)
    if (n == name) return OdDb::vAC24;
  // The rest from the camera settings on came with 2007's.
  const auto* camera = std::find(std::begin(kHeaderOrder), std::end(kHeaderOrder),
                                 std::string_view("CAMERADISPLAY"));
  for (const auto* n = camera; n != std::end(kHeaderOrder); ++n)
    if (*n == name) return OdDb::vAC27;
  if (name == "DIMTXTDIRECTION") return OdDb::vAC29;
  for (std::string_view n : kFurtherDimVars)
    if (n == name) return OdDb::vAC27;
  return 0;
}

// Variables no form this writer writes (2000 on) has: those only DWG files hold, and the
// settings the forms up to R14 held.
constexpr const char* kNoPlace[] = {
    "ISOLINES", "TEXTQLTY", "FACETRES", "PELLIPSE", "TSTACKALIGN", "TSTACKSIZE", "DIMALTMZF",
    "DIMALTMZS", "DIMMZF", "DIMMZS", "DIMSAV", "WIREFRAME", "DRAGVS", "ATTDIA", "ATTREQ",
    "BLIPMODE", "COORDS", "DELOBJ", "DRAGMODE", "OSMODE", "PICKSTYLE"};


// The kit's colour as a file's index (62) and, from the 2004 format on, true colour (420).
struct FileColor {
  int index;
  int32_t rgb;  // -1: none
};
FileColor fileColor(const OdCmColor& c) {
  if (c.isByColor())
    return {c.colorIndex(), int32_t((c.red() << 16) | (c.green() << 8) | c.blue())};
  return {c.colorIndex(), -1};
}

uint64_t parseHandle(const OdResBuf* rb) {
  if (rb->holdsInt()) return uint32_t(rb->getInt32());
  if (!rb->holdsString()) return 0;
  uint64_t h = 0;
  for (char16_t c : rb->getString()) {
    int v = (c >= u'0' && c <= u'9') ? c - u'0'
            : (c >= u'A' && c <= u'F') ? c - u'A' + 10
            : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : -1;
    if (v < 0) return 0;
    h = h * 16 + uint64_t(v);
  }
  return h;
}

// Set once with the formats' registration.
std::atomic<OdDxfKeptEntitiesMaker> keptEntitiesMaker{nullptr};

class DxfWriter {
 public:
  DxfWriter(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& opt)
      : db_(db), out_(out), opt_(opt), leaders_(keptEntitiesMaker ? keptEntitiesMaker.load()(*db, opt.version) : nullptr) {}
  ~DxfWriter() { out_.setWrittenHandles(nullptr); }
  void write();

 private:
  bool atLeast(int v) const { return opt_.version >= v; }
  // Section frame.
  void begin(const char* name) {
    out_.str8(0, "SECTION");
    out_.str8(2, name);
  }
  void end() { out_.str8(0, "ENDSEC"); }

  void planHandles();
  void header();
  void classes();
  void tables();
  void blocks();
  void entities();
  void objects();
  void thumbnail();

  void tableHead(const char* name, const OdDbObjectId& tableId, size_t count);
  void recordHead(const char* type, const OdDbObject* rec, const char* subclass);
  void objectHead(const char* type, const OdDbObject* obj);
  void reactors(const OdDbObject* obj);
  // The reactors a record kept as it came listed.
  void keptReactors(const OdDbOpaqueData& kept);
  void extensionDictionary(const OdDbObject* obj);
  uint64_t ownerOf(const OdDbObject* obj) const {
    return obj->ownerId().isNull() ? 0 : obj->ownerId().getHandle();
  }
  void entity(const OdDbEntity* ent, bool paper);
  // The fields every entity record starts with; an empty layer name is written as "0".
  void entityHead(const char* type, uint64_t handle, uint64_t owner, bool paper,
                  const OdString& layer, const OdDbObject* of = nullptr,
                  const OdDbOpaqueData* kept = nullptr);
  void entityCommon(const OdDbEntity* ent, const char* type, bool paper, uint64_t handle,
                    uint64_t owner, const OdDbOpaqueData* kept = nullptr);
  // An entity of a kind the kit does not model, as it came.
  void unmodelledEntity(const OdDbOpaqueEntity& ent, bool paper);
  // Whether a record kept as it came can be written: false when the form lacks its kind or
  // it points hard at (or lies under) an object erased since it was read; counted then.
  bool keptWritable(const OdDbObject& o, const OdDbOpaqueData& kept, bool entity);
  void xdata(const OdDbObject* obj);
  void xdataItem(const OdResBuf* rb);
  OdString nameOf(const OdDbObjectId& id) const {
    auto rec = odOpen<OdDbSymbolTableRecord>(id);
    return rec ? rec->getName() : OdString();
  }
  uint64_t handleOf(const OdDbObjectId& id) const {
    // What the file does not hold is named by nothing.
    if (id.isNull() || id.isErased() || (!unwritten_.empty() && unwritten_.count(id.getHandle()))) return 0;
    return id.getHandle();
  }
  std::vector<OdDbObjectId> liveRecords(const OdDbObjectId& tableId) const;


  void dictionary(const OdDbDictionary* d);
  void layout(const OdDbLayout* l);

  OdDbDatabase* db_;
  OdDxfSink& out_;
  const OdDxfWriteOptions& opt_;
  // BLOCK and ENDBLK of each block record have no object in the database: they get handles
  // above the database's seed, and the header's seed goes past them.
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> blockHandles_;
  uint64_t seed_ = 0;
  // The handle each object is written under: the sink maps every handle it writes.
  OdDbWrittenHandles written_;
  uint64_t plotStyleNormal_ = 0;
  // Entity true colours and transparencies a form before 2004 cannot hold.
  size_t entityColours_ = 0, transparencies_ = 0;
  // Handles for sub-entities outside the database (vertices, attributes, SEQEND), handed out
  // in writing order from a range reserved before the header.
  uint64_t nextSub_ = 0, endSub_ = 0;
  // The OBJECTS section's objects: the root dictionary and everything reachable from it.
  std::vector<OdDbObjectPtr> objects_;
  // Layer and linetype names by record handle, looked up once per record.
  std::map<uint64_t, OdString> names_;
  const OdString& cachedName(const OdDbObjectId& id);
  // Readers drop a dimension whose block is missing. A dimension without one gets an empty
  // anonymous block of its own in the file, so that it survives until it is recomputed.
  struct MadeBlock {
    OdString name;
    uint64_t record, begin, end;
  };
  std::map<uint64_t, MadeBlock> dimBlocks_;  // by dimension handle
  // Each image is tied to its definition by a link object the database does not hold:
  // image handle to link handle, and definition handle to its images.
  std::map<uint64_t, uint64_t> imageReactors_;
  std::map<uint64_t, std::vector<uint64_t>> defImages_;
  // Entities of classes the CLASSES section declares, by DXF name.
  std::map<std::string, int> customEntities_;
  // Objects of kinds the kit does not model that this version cannot hold: by handle, and
  // their count by kind.
  std::set<uint64_t> unwritten_;
  std::map<std::string, size_t> unwrittenKinds_, unwrittenEntities_, pointingAtErased_;
  // DWG records of kinds whose groups the kit does not know.
  std::map<std::string, size_t> noGroups_;
  // The classes the file declared for the entities kept as they came, with their counts.
  std::map<std::string, std::pair<OdDbOpaqueClass, int>> keptEntityClasses_;
  // What lies under those, by kind.
  std::map<std::string, size_t> ownedUnwritten_;
  // Entities whose data has no DXF form, and those of kinds without a DXF record, by kind.
  std::map<std::string, size_t> noDxfForm_, noRecord_;
  // The binary modeler data of the entities written, for the ACDSDATA section.
  std::vector<OdDxfAcdsRecord> modelerData_;
  // Entities kept as DWG records DXF holds as groups (multileaders). Proxies DXF has no record for
  // (such multileaders where the form has none or the record does not read among them) go as
  // the plain entities their graphics show: those by proxy handle, and their count by kind.
  std::unique_ptr<OdDxfKeptEntities> leaders_;
  std::map<uint64_t, std::vector<OdDbEntityPtr>> proxyGraphics_;
  // The groups each entity is a member of, which it names as its reactors.
  std::unordered_map<uint64_t, std::vector<OdDbObjectId>> groupsOf_;
  std::map<std::string, size_t> asGraphics_;
};

std::vector<OdDbObjectId> DxfWriter::liveRecords(const OdDbObjectId& tableId) const {
  std::vector<OdDbObjectId> ids;
  auto table = odOpen<OdDbSymbolTable>(tableId);
  if (!table) return ids;
  for (auto it = table->newIterator(); !it.done(); it.step()) ids.push_back(it.getRecordId());
  return ids;
}

const OdString& DxfWriter::cachedName(const OdDbObjectId& id) {
  auto it = names_.find(id.getHandle());
  if (it == names_.end()) it = names_.emplace(id.getHandle(), nameOf(id)).first;
  return it->second;
}

void DxfWriter::planHandles() {
  written_ = odDbWrittenHandles(*db_);
  seed_ = written_.seed;
  out_.setWrittenHandles(&written_);
  // Objects in the order a reader meets them: each dictionary before its entries.
  std::set<uint64_t> seen;
  std::vector<OdDbObjectId> todo{db_->getNamedObjectsDictionaryId()};
  // Then the extension dictionaries, after their objects.
  odDbExtensionDictionaries(*db_, todo);
  // Then the objects of kinds the kit does not model that no dictionary lists.
  size_t next = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass) odDbLooseOpaqueObjects(*db_, todo);
    for (; next < todo.size(); ++next) {
      const OdDbObjectId id = todo[next];
      OdDbObjectPtr o = id.openObject();
      if (!o || !seen.insert(id.getHandle()).second) continue;
      if (odCast<OdDbEntity>(o) || odCast<OdDbSymbolTable>(o) || odCast<OdDbSymbolTableRecord>(o))
        continue;
      if (auto opaque = odCast<OdDbOpaqueObject>(o); opaque && !keptWritable(*o, *opaque, false)) continue;
      objects_.push_back(o);
      if (auto d = odCast<OdDbDictionary>(o))
        for (OdDbDictionaryIterator it = d->newIterator(); !it.done(); it.next())
          todo.push_back(it.objectId());
    }
  }
  for (const OdDbObjectId& id : liveRecords(db_->getBlockTableId())) {
    if (auto kept = written_.blockEnds.find(id.getHandle()); kept != written_.blockEnds.end()) {
      blockHandles_[id.getHandle()] = kept->second;
      continue;
    }
    const uint64_t b = seed_++;
    blockHandles_[id.getHandle()] = {b, seed_++};
  }
  // One pass over every entity: sub-entities outside the database (one handle each and one
  // for their SEQEND), images and their links, dimensions without a block, custom classes.
  // Sub-entity handles come first so that they form one range.
  std::vector<OdDbEntityPtr> images, dims;
  size_t subs = 0;
  for (const OdDbObjectId& id : liveRecords(db_->getBlockTableId())) {
    auto r = odOpen<OdDbBlockTableRecord>(id);
    for (auto it = r->newIterator(); !it.done(); it.step()) {
      OdDbEntityPtr e = it.entity();
      if (!e) continue;
      if (auto kept = odCast<OdDbOpaqueEntity>(e)) {
        if (!keptWritable(*e, *kept, true)) continue;
        if (const OdDbOpaqueClass& c = kept->dxfClass(); !c.dxfName.empty())
          ++keptEntityClasses_.emplace(c.dxfName, std::make_pair(c, 0)).first->second.second;
        continue;
      }
      using Take = OdDxfKeptEntities::Take;
      const Take took = leaders_ ? leaders_->take(*e) : Take::kOther;
      const OdDbEntityKind* kind = odDbKindOf(e.get());
      if (took == Take::kWritten) {
        if (const OdDbOpaqueData* g = leaders_->groups(*e))
          ++keptEntityClasses_.emplace(g->dxfClass().dxfName, std::make_pair(g->dxfClass(), 0)).first->second.second;
        continue;
      }
      // A proxy (a kept DWG entity among them) DXF has no record for goes as its graphics.
      if (auto proxy = odCast<OdDbProxyEntity>(e); proxy && (took != Take::kOther || !kind || !kind->dxfWrite)) {
        std::vector<OdDbEntityPtr> shown = proxy->explodeGraphics();
        if (!shown.empty()) {
          subs += shown.size();
          ++asGraphics_[odDbKindName(e.get())];
          proxyGraphics_[e->objectId().getHandle()] = std::move(shown);
        } else if (took != Take::kOther) {
          unwritten_.insert(e->objectId().getHandle());
          ++(took == Take::kTooEarly ? unwrittenEntities_ : noGroups_)["MULTILEADER"];
        } else {
          unwritten_.insert(e->objectId().getHandle());
          ++noRecord_[odDbKindName(e.get())];
        }
        continue;
      }
      // Left out here, so that what lies under them (their extension dictionaries) goes too.
      if (!kind || !kind->dxfWrite) {
        unwritten_.insert(e->objectId().getHandle());
        ++noRecord_[odDbKindName(e.get())];
        continue;
      }
      if (kind->dxfWritable && !kind->dxfWritable(e.get(), opt_.version)) {
        unwritten_.insert(e->objectId().getHandle());
        ++noDxfForm_[kind->dxfName];
        continue;
      }
      if (kind->followers) {
        const std::vector<OdDbEntityPtr> f = kind->followers(e.get());
        if (!f.empty()) subs += f.size() + 1;
      } else if (kind->customClass) {
        ++customEntities_[kind->dxfName];  // wipeouts too, which link to no image
      } else if (odCast<OdDbRasterImage>(e)) {
        images.push_back(e);
      } else if (auto dim = odCast<OdDbDimension>(e)) {
        if (!odOpen<OdDbBlockTableRecord>(dim->dimBlockId())) dims.push_back(e);
      }
    }
  }
  // What lies under what is left out goes with it (an entity's extension dictionary too).
  odDbDropOwnedByLeftOut(objects_, unwritten_, [this](const OdDbObject& o) {
    ++ownedUnwritten_[dynamic_cast<const OdDbXrecord*>(&o)      ? "XRECORD"
                     : dynamic_cast<const OdDbDictionary*>(&o) ? "DICTIONARY"
                                                               : "object"];
  });
  for (const OdDbObjectPtr& o : objects_)
    if (auto g = odCast<OdDbGroup>(o))
      for (const OdDbObjectId& member : g->allEntityIds())
        if (!member.isNull()) groupsOf_[member.getHandle()].push_back(o->objectId());
  nextSub_ = seed_;
  seed_ += subs;
  endSub_ = seed_;
  for (const OdDbEntityPtr& e : images) {
    auto im = odCast<OdDbRasterImage>(e);
    if (auto def = odOpen<OdDbRasterImageDef>(im->imageDefId())) {
      const uint64_t kept = written_.follower(im.get());
      imageReactors_[im->objectId().getHandle()] = kept ? kept : seed_++;
      defImages_[def->objectId().getHandle()].push_back(im->objectId().getHandle());
    }
  }
  auto blocks = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  int number = 0;
  for (const OdDbEntityPtr& e : dims) {
    const OdString name = odDxfFreeDimBlockName(blocks.get(), number);
    const uint64_t rec = seed_++, begin = seed_++, end = seed_++;
    dimBlocks_[e->objectId().getHandle()] = {name, rec, begin, end};
  }
  if (auto ps = odOpen<OdDbDictionaryWithDefault>(db_->getPlotStyleNameDictionaryId()))
    plotStyleNormal_ = handleOf(ps->defaultId());
}

bool DxfWriter::keptWritable(const OdDbObject& o, const OdDbOpaqueData& kept, bool entity) {
  const uint64_t h = o.objectId().getHandle();
  if (!odDxfOpaqueWritable(kept, opt_.version)) {
    unwritten_.insert(h);
    // A DWG record whose kind's groups are not known is not of a later version.
    ++(kept.dwgBits() && kept.groups().empty() ? noGroups_
       : entity                                 ? unwrittenEntities_
                                                : unwrittenKinds_)[kept.kind()];
    return false;
  }
  // A reference that was set but whose object is gone: hard pointers and owners keep the
  // record out, soft ones are written as null.
  auto gone = [](const OdDbObjectId& id) { return !id.isNull() && !id.openObject(); };
  bool erased = gone(o.ownerId());
  for (const OdDbXrecordItem& item : kept.groups()) {
    const auto* ref = std::get_if<OdDbObjectId>(&item.value);
    erased = erased || (ref && odDxfIsHardReference(item.code) && gone(*ref));
  }
  if (!erased) return true;
  unwritten_.insert(h);
  ++pointingAtErased_[kept.kind()];
  return false;
}

void DxfWriter::write() {
  planHandles();
  header();
  classes();
  tables();
  blocks();
  entities();
  objects();
  odDxfWriteAcdsData(out_, modelerData_);
  if (opt_.saveThumbnail) thumbnail();
  out_.str8(0, "EOF");
  out_.flush();
  if (OdDbHostAppServices* host = db_->appServices()) {
    if (entityColours_)
      host->warning(odWide("DXF: " + odCounted(entityColours_, "entity true {colour|colours} written as the nearest colour index")));
    if (transparencies_)
      host->warning(odWide("DXF: " + odCounted(transparencies_, "entity {transparency|transparencies} left out (the form has none)")));
    for (const auto& [kind, n] : unwrittenKinds_)
      host->warning(odWide("DXF: " + odCounted(n, kind) + " left out (objects of a later version)"));
    for (const auto& [kind, n] : unwrittenEntities_)
      host->warning(odWide("DXF: " + odCounted(n, kind) + " left out (entities of a later version)"));
    for (const auto& [kind, n] : noGroups_)
      host->warning(odWide("DXF: " + odCounted(n, kind) + " left out (kept as DWG data, which the writer has no DXF groups for)"));
    for (const auto& [kind, n] : pointingAtErased_)
      host->warning(odWide("DXF: " + odCounted(n, kind + " left out ({it needs|they need} an object that was erased)")));
    for (const auto& [kind, n] : asGraphics_)
      host->warning(odWide("DXF: " + odCounted(n, kind + " written as the lines, arcs, fills and texts {its|their} graphics show")));
    for (const auto& [kind, n] : noDxfForm_)
      host->warning(odWide("DXF: " + odCounted(n, kind) + " left out (data the form has no place for)"));
    for (const auto& [kind, n] : noRecord_) host->warning(odWide("DXF: " + odCounted(n, kind) + " not written"));
    for (const auto& [kind, n] : ownedUnwritten_)
      host->warning(odWide("DXF: " + odCounted(n, kind + " left out with the {object it lies|objects they lie} under")));
  }
}

// ---- HEADER ----

void DxfWriter::header() {
  begin("HEADER");
  auto var = [&](const char* name) { out_.str8(9, std::string("$") + name); };
  var("ACADVER");
  out_.str8(1, OdDb::tagFromVersion(opt_.version));
  var("ACADMAINTVER");
  out_.i(70, atLeast(OdDb::vAC27) ? 105 : 6);
  var("DWGCODEPAGE");
  OdString codePage;
  odDxfFileCodePage(db_, codePage);
  out_.str(3, codePage);
  odDxfWriteSummary(out_, *db_, opt_.version);

  // What this form has no place for is named when the drawing holds more than a new one would;
  // so is a reference to an object the file does not hold.
  std::vector<const char*> names, dims, none;
  std::vector<std::string> unkept;
  auto place = [&](const char* name, bool held, std::vector<const char*>& into) {
    const OdString wide = odWide(name);
    const OdDbHeaderVarInfo* info = OdDbDatabase::headerVarInfo(wide);
    if (held && info && info->kind == 'R') held = handleOf(db_->headerVarId(wide)) != 0;
    if (held) into.push_back(name);
    else if (!db_->headerVarIsDefault(wide)) unkept.push_back(name);
  };
  for (const char* name : kHeaderOrder) place(name, atLeast(headerVarSince(name)), names);
  for (const char* name : kFurtherDimVars) place(name, atLeast(headerVarSince(name)), dims);
  for (const char* name : kNoPlace) place(name, false, none);
  const double date = odDxfSaveDate(opt_);
  const auto clip = std::find_if(names.begin(), names.end(),
                                 [](const char* n) { return std::string_view(n) == "XCLIPFRAME"; });
  if (clip != names.end() && !atLeast(OdDb::vAC29)) {
    // 2004 and 2007 hold the clip frame as on or off; "shown, not plotted" (2) has no place.
    const std::span<const char* const> all(names);
    const size_t at = size_t(clip - names.begin());
    odDxfWriteHeaderVars(out_, db_, all.first(at), date);
    const int32_t frame = db_->getSysVar(u"XCLIPFRAME")->getInt32();
    var("XCLIPFRAME");
    out_.i(290, frame != 0);
    if (frame == 2) unkept.push_back("XCLIPFRAME");
    odDxfWriteHeaderVars(out_, db_, all.subspan(at + 1), date);
  } else {
    odDxfWriteHeaderVars(out_, db_, names, date);
  }
  // Who saved last has a place from 2004 on.
  if (!atLeast(OdDb::vAC25) && !db_->headerVarIsDefault(u"LASTSAVEDBY")) unkept.push_back("LASTSAVEDBY");
  odNoteSummaryUnkept(db_->appServices(), db_->summaryInfo(), "DXF", !atLeast(OdDb::vAC25));
  if (OdDbHostAppServices* host = db_->appServices(); host && !unkept.empty()) {
    std::string list;
    for (const std::string& n : unkept) list += (list.empty() ? "" : ", ") + n;
    host->warning(odWide("DXF: " + odCounted(unkept.size(), "header {variable|variables}") +
                         " not kept in this form: " + list));
  }
  // The current dimension variables.
  odDxfWriteHeaderDimVars(out_, db_);
  odDxfWriteHeaderVars(out_, db_, dims, 0);
  var("HANDSEED");
  out_.handle(5, seed_);
  end();
}

// ---- CLASSES ----

void DxfWriter::classes() {
  std::map<std::string, int> counts;
  for (const OdDbObjectPtr& o : objects_) {
    if (odCast<OdDbDictionaryWithDefault>(o)) ++counts["ACDBDICTIONARYWDFLT"];
    else if (odCast<OdDbPlaceHolder>(o)) ++counts["ACDBPLACEHOLDER"];
    else if (odCast<OdDbLayout>(o)) ++counts["LAYOUT"];
    else if (odCast<OdDbRasterImageDef>(o)) ++counts["IMAGEDEF"];
    else if (odCast<OdDbRasterVariables>(o)) ++counts["RASTERVARIABLES"];
  }
  for (const auto& [name, n] : customEntities_) counts[name] = n;
  if (!imageReactors_.empty()) {
    counts["IMAGE"] = int(imageReactors_.size());
    counts["IMAGEDEF_REACTOR"] = int(imageReactors_.size());
  }
  // The classes the file declared for the objects kept as they came.
  std::map<std::string, std::pair<OdDbOpaqueClass, int>> kept;
  for (const OdDbObjectPtr& o : objects_)
    if (auto opaque = odCast<OdDbOpaqueObject>(o); opaque && !opaque->dxfClass().dxfName.empty())
      ++kept.emplace(opaque->dxfClass().dxfName, std::make_pair(opaque->dxfClass(), 0)).first->second.second;
  auto declare = [&](const std::string& name, const std::string& cpp, const std::string& app,
                     int flags, bool isEntity, int n) {
    out_.str8(0, "CLASS");
    out_.str8(1, name);
    out_.str8(2, cpp);
    out_.str8(3, app);
    out_.i(90, flags);
    if (atLeast(OdDb::vAC24)) out_.i(91, n);
    out_.i(280, 0);
    out_.i(281, isEntity ? 1 : 0);
  };
  begin("CLASSES");
  for (const OdDbDeclaredClass& c : kOdDbDeclaredClasses) {
    kept.erase(c.dxfName);
    auto it = counts.find(c.dxfName);
    if (it == counts.end()) continue;
    declare(c.dxfName, c.cppName, c.app, c.proxyFlags, c.isEntity, it->second);
  }
  for (const auto& [name, c] : keptEntityClasses_) {
    auto& k = kept.emplace(name, std::make_pair(c.first, 0)).first->second;
    k.second += c.second;
  }
  for (const auto& [name, c] : kept)
    declare(name, c.first.cppName, c.first.app, c.first.proxyFlags, c.first.isEntity, c.second);
  end();
}

// ---- TABLES ----

void DxfWriter::tableHead(const char* name, const OdDbObjectId& tableId, size_t count) {
  out_.str8(0, "TABLE");
  out_.str8(2, name);
  out_.handle(5, tableId.getHandle());
  extensionDictionary(tableId.openObject().get());
  out_.handle(330, 0);
  out_.str8(100, "AcDbSymbolTable");
  out_.i(70, int64_t(count));
}

void DxfWriter::reactors(const OdDbObject* obj) {
  // Objects kept in a dictionary tell it about themselves as their reactor.
  if (!odOpen<OdDbDictionary>(obj->ownerId())) return;
  out_.str8(102, "{ACAD_REACTORS");
  out_.handle(330, ownerOf(obj));
  out_.str8(102, "}");
}

void DxfWriter::keptReactors(const OdDbOpaqueData& kept) {
  if (kept.reactors().empty()) return;
  out_.str8(102, "{ACAD_REACTORS");
  for (const OdDbObjectId& r : kept.reactors())
    if (const uint64_t h = handleOf(r)) out_.handle(330, h);
  out_.str8(102, "}");
}

void DxfWriter::extensionDictionary(const OdDbObject* obj) {
  const uint64_t h = obj ? handleOf(obj->extensionDictionary()) : 0;
  if (!h) return;
  out_.str8(102, "{ACAD_XDICTIONARY");
  out_.handle(360, h);
  out_.str8(102, "}");
}

void DxfWriter::recordHead(const char* type, const OdDbObject* rec, const char* subclass) {
  out_.str8(0, type);
  out_.handle(std::string_view(type) == "DIMSTYLE" ? 105 : 5, rec->objectId().getHandle());
  extensionDictionary(rec);
  out_.handle(330, ownerOf(rec));
  out_.str8(100, "AcDbSymbolTableRecord");
  out_.str8(100, subclass);
  if (auto r = dynamic_cast<const OdDbSymbolTableRecord*>(rec)) out_.str(2, r->getName());
}

void DxfWriter::tables() {
  begin("TABLES");
  const std::pair<const char*, OdDbObjectId> tables[] = {
      {"VPORT", db_->getViewportTableId()},   {"LTYPE", db_->getLinetypeTableId()},
      {"LAYER", db_->getLayerTableId()},      {"STYLE", db_->getTextStyleTableId()},
      {"VIEW", db_->getViewTableId()},        {"UCS", db_->getUCSTableId()},
      {"APPID", db_->getRegAppTableId()},     {"DIMSTYLE", db_->getDimStyleTableId()},
      {"BLOCK_RECORD", db_->getBlockTableId()}};
  OdDxfEntityOut body(out_, opt_.version);
  body.plotStyleNormal = plotStyleNormal_;
  // Layer true colours came with the 2004 form: older ones get the nearest index.
  if (!atLeast(OdDb::vAC24))
    if (OdDbHostAppServices* host = db_->appServices()) {
      size_t n = 0;
      for (const OdDbObjectId& id : liveRecords(db_->getLayerTableId()))
        if (auto l = odOpen<OdDbLayerTableRecord>(id); l && l->color().isByColor()) ++n;
      if (n)
        host->warning(odWide("DXF: " + odCounted(n, "layer true {colour|colours} written as the nearest colour index")));
    }
  for (const auto& [name, tableId] : tables) {
    const OdDbTableRecordKind* kind = odDbTableRecordKindByDxfName(name);
    const std::vector<OdDbObjectId> ids = liveRecords(tableId);
    const bool blockTable = std::string_view(name) == "BLOCK_RECORD";
    tableHead(name, tableId, ids.size() + (blockTable ? dimBlocks_.size() : 0));
    if (std::string_view(name) == "DIMSTYLE") {
      out_.str8(100, "AcDbDimStyleTable");
      out_.i(71, int64_t(ids.size()));
      for (const OdDbObjectId& id : ids) out_.handle(340, id.getHandle());
    }
    for (const OdDbObjectId& id : ids) {
      auto rec = odOpen<OdDbSymbolTableRecord>(id);
      recordHead(name, rec.get(), kind->subclass);
      kind->dxfWrite(body, rec.get());
      xdata(rec.get());
    }
    if (blockTable)
      for (const auto& [dim, b] : dimBlocks_) {
        out_.str8(0, "BLOCK_RECORD");
        out_.handle(5, b.record);
        out_.handle(330, tableId.getHandle());
        out_.str8(100, "AcDbSymbolTableRecord");
        out_.str8(100, "AcDbBlockTableRecord");
        out_.str(2, b.name);
        out_.handle(340, 0);
      }
    out_.str8(0, "ENDTAB");
  }
  end();
}

// ---- BLOCKS and ENTITIES ----

void DxfWriter::blocks() {
  begin("BLOCKS");
  const OdDbObjectId model = db_->getModelSpaceId(), paper = db_->getPaperSpaceId();
  for (const OdDbObjectId& id : liveRecords(db_->getBlockTableId())) {
    auto r = odOpen<OdDbBlockTableRecord>(id);
    const auto [begin, endblk] = blockHandles_.at(id.getHandle());
    // Layout blocks other than model space draw on paper.
    const bool onPaper = r->isLayout() && !(id == model);
    auto head = [&](const char* type, uint64_t h, const char* subclass) {
      entityHead(type, h, id.getHandle(), onPaper, {});
      out_.str8(100, subclass);
    };
    head("BLOCK", begin, "AcDbBlockBegin");
    out_.str(2, r->getName());
    out_.i(70, (r->isAnonymous() ? 1 : 0) | (r->isFromExternalReference() ? 4 : 0));
    out_.pt(10, r->origin());
    out_.str(3, r->getName());
    out_.str(1, r->pathName());
    if (!r->comments().empty()) out_.str(4, r->comments());
    // Model space and the current paper space keep their entities in ENTITIES.
    if (!(id == model) && !(id == paper))
      for (auto it = r->newIterator(); !it.done(); it.step())
        if (OdDbEntityPtr e = it.entity()) entity(e.get(), onPaper);
    head("ENDBLK", endblk, "AcDbBlockEnd");
  }
  for (const auto& [dim, b] : dimBlocks_) {
    for (bool first : {true, false}) {
      entityHead(first ? "BLOCK" : "ENDBLK", first ? b.begin : b.end, b.record, false, {});
      out_.str8(100, first ? "AcDbBlockBegin" : "AcDbBlockEnd");
      if (!first) continue;
      out_.str(2, b.name);
      out_.i(70, 1);
      out_.pt(10, {0, 0, 0});
      out_.str(3, b.name);
      out_.str8(1, "");
    }
  }
  end();
}

void DxfWriter::entities() {
  begin("ENTITIES");
  odDxfForEachLayoutEntity(db_, [&](const OdDbEntity* e, bool paper) { entity(e, paper); });
  end();
}

void DxfWriter::entityHead(const char* type, uint64_t handle, uint64_t owner, bool paper,
                           const OdString& layer, const OdDbObject* of, const OdDbOpaqueData* kept) {
  out_.str8(0, type);
  out_.handle(5, handle);
  if (kept) {
    keptReactors(*kept);
  } else if (auto g = of && of->isDBRO() ? groupsOf_.find(of->objectId().getHandle()) : groupsOf_.end();
             g != groupsOf_.end()) {
    // A group's members name it, so that it hears of their erasure.
    out_.str8(102, "{ACAD_REACTORS");
    for (const OdDbObjectId& id : g->second) out_.handle(330, handleOf(id));
    out_.str8(102, "}");
  }
  extensionDictionary(of);
  out_.handle(330, owner);
  out_.str8(100, "AcDbEntity");
  if (paper) out_.i(67, 1);
  out_.str(8, layer.empty() ? OdString(u"0") : layer);
}

void DxfWriter::entityCommon(const OdDbEntity* ent, const char* type, bool paper,
                             uint64_t handle, uint64_t owner, const OdDbOpaqueData* kept) {
  entityHead(type, handle, owner, paper, cachedName(ent->layerId()), ent, kept);
  const OdString& lt = cachedName(ent->linetypeId());
  if (!lt.empty() && !odNamesEqual(lt, u"ByLayer")) out_.str(6, lt);
  const FileColor c = fileColor(ent->color());
  if (c.index != 256) out_.i(62, c.index);
  if (c.rgb >= 0 && atLeast(OdDb::vAC24)) out_.i(420, c.rgb);
  else if (c.rgb >= 0) ++entityColours_;
  if (ent->lineWeight() != OdDb::kLnWtByLayer) out_.i(370, ent->lineWeight());
  if (ent->transparency() && atLeast(OdDb::vAC24)) out_.i(440, int32_t(ent->transparency()));
  else if (ent->transparency()) ++transparencies_;
  if (ent->linetypeScale() != 1.0) out_.d(48, ent->linetypeScale());
  if (ent->visibility() == OdDb::kInvisible) out_.i(60, 1);
}

void DxfWriter::unmodelledEntity(const OdDbOpaqueEntity& ent, bool paper) {
  if (unwritten_.count(ent.objectId().getHandle())) return;
  entityCommon(&ent, ent.kind().c_str(), paper, ent.objectId().getHandle(), ownerOf(&ent), &ent);
  odDxfWriteOpaque(out_, ent, [this](const OdDbObjectId& id) { return handleOf(id); });
  xdata(&ent);
}

void DxfWriter::entity(const OdDbEntity* ent, bool paper) {
  if (auto kept = dynamic_cast<const OdDbOpaqueEntity*>(ent)) return unmodelledEntity(*kept, paper);
  if (const OdDbOpaqueData* leader = leaders_ ? leaders_->groups(*ent) : nullptr) {
    entityCommon(ent, leader->kind().c_str(), paper, ent->objectId().getHandle(), ownerOf(ent));
    odDxfWriteOpaque(out_, *leader, [this](const OdDbObjectId& id) { return handleOf(id); });
    xdata(ent);
    return;
  }
  if (auto shown = proxyGraphics_.find(ent->objectId().getHandle()); shown != proxyGraphics_.end()) {
    for (const OdDbEntityPtr& s : shown->second) {
      const OdDbEntityKind* k = odDbKindOf(s.get());
      if (!k || !k->dxfWrite || nextSub_ >= endSub_) continue;
      entityCommon(s.get(), k->dxfName, paper, nextSub_++, ownerOf(ent));
      OdDxfEntityOut body(out_, opt_.version);
      k->dxfWrite(body, s.get());
    }
    return;
  }
  if (unwritten_.count(ent->objectId().getHandle())) return;  // left out, and counted
  const OdDbEntityKind* kind = odDbKindOf(ent);
  if (!kind || !kind->dxfWrite) {
    // A kind this writer has no record for is left out, and the host is told.
    if (OdDbHostAppServices* host = db_->appServices())
      host->warning(odWide("DXF: " + odDbKindName(ent) + " not written"));
    return;
  }
  if (kind->dxfWritable && !kind->dxfWritable(ent, opt_.version)) {
    ++noDxfForm_[kind->dxfName];
    return;
  }
  const uint64_t handle = ent->objectId().getHandle();
  entityCommon(ent, kind->dxfName, paper, handle, ownerOf(ent));
  // An image's own graphics, as its file had them; their size's code is 160 from 2013.
  if (auto im = dynamic_cast<const OdDbRasterImage*>(ent); im && !im->graphicsData().empty()) {
    const std::vector<uint8_t>& g = im->graphicsData();
    out_.i(atLeast(OdDb::vAC31) ? 160 : 92, int64_t(g.size()));
    for (size_t k = 0; k < g.size(); k += 127)
      out_.bin(310, g.data() + k, std::min<size_t>(127, g.size() - k));
  }
  OdDxfEntityOut body(out_, opt_.version);
  if (auto made = dimBlocks_.find(handle); made != dimBlocks_.end())
    body.dimBlock = &made->second.name;
  if (auto reactor = imageReactors_.find(handle); reactor != imageReactors_.end())
    body.imageReactor = reactor->second;
  kind->dxfWrite(body, ent);
  xdata(ent);
  // Binary modeler data lies apart, in its own section.
  if (auto m = dynamic_cast<const OdDbModelerEntity*>(ent);
      m && odModelerDataApart(*m, opt_.version))
    modelerData_.push_back({handle, &m->binaryData()});

  if (!kind->followers) return;
  const std::vector<OdDbEntityPtr> followers = kind->followers(ent);
  if (followers.empty()) return;
  // Under their file's handles where they keep them.
  auto subHandle = [&](const void* key) {
    if (const uint64_t kept = written_.follower(key)) return kept;
    if (nextSub_ >= endSub_) odThrow(eInvalidInput);  // changed while being written
    return nextSub_++;
  };
  for (const OdDbEntityPtr& f : followers) {
    const OdDbEntityKind* fkind = odDbKindOf(f.get());
    if (!fkind || !fkind->dxfWrite) continue;
    const uint64_t fh = f->isDBRO() ? f->objectId().getHandle() : subHandle(f.get());
    entityCommon(f.get(), fkind->dxfName, paper, fh, handle);
    OdDxfEntityOut fbody(out_, opt_.version);
    fkind->dxfWrite(fbody, f.get());
    xdata(f.get());
  }
  entityHead("SEQEND", subHandle(odDbSeqendKey(ent)), handle, paper, ent->layer());
}

// ---- Extended data ----

void DxfWriter::xdataItem(const OdResBuf* rb) {
  if (odDxfWriteXDataValue(out_, rb)) return;
  const int code = rb->restype();
  if (code == 1004) {
    const std::vector<uint8_t>& b = rb->getBinaryChunk();
    for (size_t k = 0; k < b.size(); k += 127)
      out_.bin(1004, b.data() + k, std::min<size_t>(127, b.size() - k));
    return;
  }
  if (code == 1005) return out_.handle(1005, parseHandle(rb));
  odThrow(eInvalidInput);
}

void DxfWriter::xdata(const OdDbObject* obj) {
  // A TrueType text style names its face in "ACAD" data: the typeface, then italic, bold,
  // character set and pitch-and-family packed in one value.
  if (auto style = dynamic_cast<const OdDbTextStyleTableRecord*>(obj)) {
    OdString face;
    bool bold, italic;
    int charset, pitch;
    style->font(face, bold, italic, charset, pitch);
    if (!face.empty() && !obj->xData(u"ACAD")) {
      out_.str8(1001, "ACAD");
      odDxfWriteXDataString(out_, 1000, face);
      out_.i(1071, (italic ? 0x1000000 : 0) | (bold ? 0x2000000 : 0) | ((charset & 0xFF) << 8) |
                       (pitch & 0xFF));
    }
  }
  const OdDbEntity* ent = dynamic_cast<const OdDbEntity*>(obj);
  const OdDbHyperlinkCollection links =
      ent ? OdDbEntityHyperlinkPE::getHyperlinkCollection(ent) : OdDbHyperlinkCollection();
  for (const OdString& app : obj->xDataApps()) {
    // Hyperlinks travel as "PE_URL" data; the collection is the one kept.
    if (!links.empty() && odNamesEqual(app, u"PE_URL")) continue;
    OdResBufPtr chain = obj->xData(app);
    for (OdResBufPtr rb = chain; rb; rb = rb->next()) xdataItem(rb.get());
  }
  for (const OdDbHyperlink& link : links) {
    out_.str8(1001, "PE_URL");
    odDxfWriteXDataString(out_, 1000, link.name);
    out_.str8(1002, "{");
    odDxfWriteXDataString(out_, 1000, link.description);
    out_.str8(1002, "{");
    odDxfWriteXDataString(out_, 1000, link.subLocation);
    out_.str8(1002, "}");
    out_.str8(1002, "}");
  }
}

// ---- OBJECTS ----

void DxfWriter::objectHead(const char* type, const OdDbObject* obj) {
  out_.str8(0, type);
  out_.handle(5, obj->objectId().getHandle());
  reactors(obj);
  extensionDictionary(obj);
  out_.handle(330, ownerOf(obj));
}

void DxfWriter::dictionary(const OdDbDictionary* d) {
  const bool withDefault = dynamic_cast<const OdDbDictionaryWithDefault*>(d) != nullptr;
  objectHead(withDefault ? "ACDBDICTIONARYWDFLT" : "DICTIONARY", d);
  out_.str8(100, "AcDbDictionary");
  const bool hard = d->isTreatElementsAsHard();
  if (hard) out_.i(280, 1);
  out_.i(281, d->mergeStyle());
  for (OdDbDictionaryIterator it = d->newIterator(); !it.done(); it.next()) {
    if (it.objectId().isErased() || unwritten_.count(it.objectId().getHandle())) continue;
    out_.str(3, it.name());
    out_.handle(hard ? 360 : 350, it.objectId().getHandle());
  }
  if (withDefault) {
    out_.str8(100, "AcDbDictionaryWithDefault");
    out_.handle(340, handleOf(static_cast<const OdDbDictionaryWithDefault*>(d)->defaultId()));
  }
}

void DxfWriter::layout(const OdDbLayout* l) {
  objectHead("LAYOUT", l);
  // The sheet the layout was given, else no device and its paper in millimetres.
  OdDbPlotSettingsData p;
  if (const OdDbPlotSettingsData* kept = l->plotSettings()) {
    p = *kept;
  } else {
    p.device = u"none_device";
    p.paperWidth = l->paperWidth();
    p.paperHeight = l->paperHeight();
    p.plotFlags = l->modelType() ? 1712 : 688;
  }
  out_.str8(100, "AcDbPlotSettings");
  out_.str(1, p.pageSetup);
  out_.str(2, p.device);
  out_.str(4, p.paperName);
  out_.str(6, p.plotView);
  for (int i = 0; i < 4; ++i) out_.d(40 + i, p.margins[i]);
  out_.d(44, p.paperWidth);
  out_.d(45, p.paperHeight);
  out_.d(46, p.plotOrigin.x);
  out_.d(47, p.plotOrigin.y);
  out_.d(48, p.window[0]);
  out_.d(49, p.window[1]);
  out_.d(140, p.window[2]);
  out_.d(141, p.window[3]);
  out_.d(142, p.paperUnits);
  out_.d(143, p.drawingUnits);
  out_.i(70, p.plotFlags);
  out_.i(72, p.units);
  out_.i(73, p.rotation);
  out_.i(74, p.plotType);
  out_.str(7, p.styleSheet);
  out_.i(75, p.scaleType);
  if (atLeast(OdDb::vAC24)) {
    out_.i(76, p.shadeMode);
    out_.i(77, p.shadeResolution);
    out_.i(78, p.shadeDpi);
  }
  out_.d(147, p.scale);
  out_.d(148, p.imageOrigin.x);
  out_.d(149, p.imageOrigin.y);
  out_.str8(100, "AcDbLayout");
  out_.str(1, l->getLayoutName());
  out_.i(70, 1);
  out_.i(71, l->getTabOrder());
  const bool model = l->modelType();
  auto point = [&](const char* name) { return db_->getSysVar(odWide(name))->getPoint3d(); };
  OdGePoint3d lmin = point(model ? "LIMMIN" : "PLIMMIN"), lmax = point(model ? "LIMMAX" : "PLIMMAX");
  out_.pt2(10, {lmin.x, lmin.y});
  out_.pt2(11, {lmax.x, lmax.y});
  // The file's frame as it came (AutoCAD's files keep extents the contents no longer have);
  // a layout without one gets its contents' extents.
  OdDbLayoutFrame f;
  if (const OdDbLayoutFrame* kept = l->frame()) {
    f = *kept;
  } else {
    OdGeExtents3d ext;
    if (!odDxfBlockExtents(l->getBlockTableRecordId(), ext))
      ext.min = point(model ? "EXTMIN" : "PEXTMIN"), ext.max = point(model ? "EXTMAX" : "PEXTMAX");
    f.extMin = ext.min, f.extMax = ext.max;
  }
  out_.pt(12, f.insBase);
  out_.pt(14, f.extMin);
  out_.pt(15, f.extMax);
  out_.d(146, f.elevation);
  out_.pt(13, f.ucsOrigin);
  out_.pt(16, {f.ucsX.x, f.ucsX.y, f.ucsX.z});
  out_.pt(17, {f.ucsY.x, f.ucsY.y, f.ucsY.z});
  out_.i(76, f.orthoType);
  out_.handle(330, handleOf(l->getBlockTableRecordId()));
  // The model layout's last active view is the active viewport record ("*Active"), as
  // AutoCAD's files have it.
  out_.handle(331, handleOf(model ? db_->activeViewportId() : l->activeViewportId()));
}

void DxfWriter::objects() {
  begin("OBJECTS");
  for (const OdDbObjectPtr& o : objects_) {
    if (auto d = odCast<OdDbDictionary>(o)) {
      dictionary(d.get());
    } else if (auto l = odCast<OdDbLayout>(o)) {
      layout(l.get());
    } else if (odCast<OdDbPlaceHolder>(o)) {
      objectHead("ACDBPLACEHOLDER", o.get());
    } else if (auto m = odCast<OdDbMlineStyle>(o)) {
      objectHead("MLINESTYLE", o.get());
      odDxfWriteMlineStyle(out_, *m);
    } else if (auto g = odCast<OdDbGroup>(o)) {
      objectHead("GROUP", o.get());
      out_.str8(100, "AcDbGroup");
      out_.str(300, g->description());
      auto owner = odOpen<OdDbDictionary>(g->ownerId());
      const OdString name = owner ? owner->nameAt(g->objectId()) : OdString();
      out_.i(70, !name.empty() && name[0] == u'*' ? 1 : 0);
      out_.i(71, g->isSelectable() ? 1 : 0);
      for (const OdDbObjectId& id : g->allEntityIds())
        if (uint64_t h = handleOf(id)) out_.handle(340, h);
    } else if (auto def = odCast<OdDbRasterImageDef>(o)) {
      out_.str8(0, "IMAGEDEF");
      out_.handle(5, def->objectId().getHandle());
      out_.str8(102, "{ACAD_REACTORS");
      out_.handle(330, ownerOf(def.get()));
      for (uint64_t image : defImages_[def->objectId().getHandle()])
        out_.handle(330, imageReactors_.at(image));
      out_.str8(102, "}");
      extensionDictionary(def.get());
      out_.handle(330, ownerOf(def.get()));
      out_.str8(100, "AcDbRasterImageDef");
      out_.i(90, 0);
      out_.str(1, def->sourceFileName());
      out_.pt2(10, def->size());
      out_.pt2(11, def->resolutionMMPerPixel());
      out_.i(280, def->isLoaded() ? 1 : 0);
      out_.i(281, 0);
    } else if (auto x = odCast<OdDbXrecord>(o)) {
      objectHead("XRECORD", o.get());
      odDxfWriteXrecord(out_, *x, [this](const OdDbObjectId& id) { return handleOf(id); });
    } else if (auto opaque = odCast<OdDbOpaqueObject>(o)) {
      // Its own reactors, as the file listed them.
      out_.str8(0, opaque->kind());
      out_.handle(5, o->objectId().getHandle());
      keptReactors(*opaque);
      extensionDictionary(o.get());
      out_.handle(330, ownerOf(o.get()));
      odDxfWriteOpaque(out_, *opaque, [this](const OdDbObjectId& id) { return handleOf(id); }, opt_.version);
    } else if (auto rv = odCast<OdDbRasterVariables>(o)) {
      objectHead("RASTERVARIABLES", o.get());
      out_.str8(100, "AcDbRasterVariables");
      out_.i(90, 0);
      out_.i(70, rv->imageFrame());
      out_.i(71, rv->imageQuality());
      out_.i(72, rv->userScale());
    } else {
      if (OdDbHostAppServices* host = db_->appServices())
        host->warning(odWide("DXF: " + odDbKindName(o.get()) + " not written"));
      continue;
    }
    xdata(o.get());
  }
  // The root dictionary comes first; the links to image definitions after the objects.
  for (const auto& [image, reactor] : imageReactors_) {
    out_.str8(0, "IMAGEDEF_REACTOR");
    out_.handle(5, reactor);
    out_.handle(330, image);
    out_.str8(100, "AcDbRasterImageDefReactor");
    out_.i(90, 2);
    out_.handle(330, image);
  }
  end();
}

// ---- THUMBNAILIMAGE ----

void DxfWriter::thumbnail() {
  if (!opt_.thumbnail) return;
  const std::vector<uint8_t> dib = opt_.thumbnail(db_);
  if (dib.empty()) return;
  begin("THUMBNAILIMAGE");
  out_.i(90, int64_t(dib.size()));
  for (size_t k = 0; k < dib.size(); k += 127)
    out_.bin(310, dib.data() + k, std::min<size_t>(127, dib.size() - k));
  end();
}

}  // namespace

namespace {

void writeDxf(OdDbDatabase* db, OdStreamBuf* stream, const OdDbWriteRequest& request) {
  OdDxfWriteOptions opt;
  opt.saveType = OdDb::SaveType(request.saveType);
  opt.version = request.version;
  opt.saveThumbnail = request.saveThumbnail;
  opt.precision = request.dxfPrecision;
  odWriteDxf(db, stream, opt);
}

}  // namespace

void odDxfSetKeptEntities(OdDxfKeptEntitiesMaker make) { keptEntitiesMaker = make; }

void odDxfRegisterWriter() {
  odDbRegisterWriter({"DXF", (1u << OdDb::kDxf) | (1u << OdDb::kDxb), writeDxf});
}

bool odDxfCanWrite(int saveType, int version) {
  if (saveType != OdDb::kDxf && saveType != OdDb::kDxb) return false;
  switch (version) {
    case OdDb::vAC16:
    case OdDb::vAC23:
    case OdDb::vAC24:
    case OdDb::vAC25:
    case OdDb::vAC27:
    case OdDb::vAC29:
    case OdDb::vAC31:
    case OdDb::vAC33: return true;
    default: return false;
  }
}

void odWriteDxf(OdDbDatabase* db, OdStreamBuf* stream, const OdDxfWriteOptions& options) {
  if (!db || !stream) odThrow(eNullObjectPointer);
  if (!odDxfCanWrite(options.saveType, options.version)) odThrow(eInvalidDwgVersion);
  // Texts are UTF-8 from the 2007 format on; before that in the code page the header
  // declares, characters it lacks as \U+XXXX.
  const bool utf8 = options.version >= OdDb::vAC27;
  OdString codePageName;
  const OdCodePageId cp = odDxfFileCodePage(db, codePageName);
  std::unique_ptr<OdDxfSink> sink;
  if (options.saveType == OdDb::kDxb)
    sink = std::make_unique<OdDxfBinarySink>(stream, cp, utf8, options.version == OdDb::vAC16);
  else sink = std::make_unique<OdDxfAsciiSink>(stream, cp, utf8, options.precision);
  if (options.version == OdDb::vAC16) {
    OdDbHostAppServices* host = db->appServices();
    return odWriteDxfR12(db, *sink, options, host ? host->getR12SaveAccuracy() : 8);
  }
  DxfWriter(db, *sink, options).write();
}
