/*
 * Writes a whole drawing database to a sink as R12 DXF and warns the host application about what
 * that form cannot hold. One writer object lives for one call: it first plans block names for
 * dimensions that lack a block, then emits header, tables, blocks and entities in that order. Each
 * entity is handed to the R12 function of its kind, which calls back into the writer for the
 * shared groups, names, curve accuracy and extended data. The planned block names, the name cache
 * and the paper flag are the state these callbacks rely on.
 */
#include "exchange/kit/dxfout/dxf_r12.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_symtab_kinds.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Upper bound on the pieces of one curve, so that a huge sweep at high accuracy cannot flood the
// file.
constexpr int kMaxCurvePoints = 100000;

// Header variables R12 knows, in file order.
constexpr const char* kR12Header[] = {
    "INSBASE", "EXTMIN", "EXTMAX", "LIMMIN", "LIMMAX", "ORTHOMODE", "REGENMODE", "FILLMODE",
    "QTEXTMODE", "MIRRTEXT", "DRAGMODE", "LTSCALE", "OSMODE", "ATTMODE", "TEXTSIZE",
    "TRACEWID", "TEXTSTYLE", "CLAYER", "CELTYPE", "CECOLOR", "DIMASO", "DIMSHO", "DIMSTYLE",
    "LUNITS", "LUPREC", "SKETCHINC", "FILLETRAD", "AUNITS", "AUPREC", "MENU", "ELEVATION",
    "PELEVATION", "THICKNESS", "LIMCHECK", "CHAMFERA", "CHAMFERB", "SKPOLY", "TDCREATE",
    "TDUPDATE", "TDINDWG", "TDUSRTIMER", "USRTIMER", "ANGBASE", "ANGDIR", "PDMODE", "PDSIZE",
    "PLINEWID", "COORDS", "SPLFRAME", "SPLINETYPE", "SPLINESEGS", "ATTDIA", "ATTREQ",
    "SURFTAB1", "SURFTAB2", "SURFTYPE", "SURFU", "SURFV", "UCSNAME", "UCSORG", "UCSXDIR",
    "UCSYDIR", "PUCSNAME", "PUCSORG", "PUCSXDIR", "PUCSYDIR", "USERI1", "USERI2", "USERI3",
    "USERI4", "USERI5", "USERR1", "USERR2", "USERR3", "USERR4", "USERR5", "WORLDVIEW",
    "SHADEDGE", "SHADEDIF", "TILEMODE", "MAXACTVP", "PINSBASE", "PLIMCHECK", "PEXTMIN",
    "PEXTMAX", "PLIMMIN", "PLIMMAX", "UNITMODE", "VISRETAIN", "PLINEGEN", "PSLTSCALE",
};

// The dimension variables R12's header holds: its style codes, and the arrow blocks by name.
bool r12HeaderDimVar(int code) { return odDxfR12DimCode(code) || (code >= 342 && code <= 344); }

// Doubles match within 1e-9, scaled up by the larger magnitude once that exceeds 1. So 2000 and
// 2000.000001 are equal (tolerance about 2e-6), while 0.5 and 0.500001 differ. Values of other or
// mixed types must match exactly.
bool sameDimValue(const OdDbDimVars::Value& a, const OdDbDimVars::Value& b) {
  const double* x = std::get_if<double>(&a);
  const double* y = std::get_if<double>(&b);
  if (x && y) return std::fabs(*x - *y) <= 1e-9 * std::max({1.0, std::fabs(*x), std::fabs(*y)});
  return a == b;
}

// The variables the drawing holds beyond a new drawing's that R12 has no place for: header
// variables (the universal update date is every save's own; the universal creation date is
// the creation date R12 holds, as the kernel keeps one) and the current dimension set's.
std::vector<std::string> r12Unkept(OdDbDatabase* db) {
  std::vector<std::string> out;
  for (const OdDbHeaderVarInfo& info : OdDbDatabase::headerVarInfos()) {
    const std::string_view name = info.name;
    // The code page is not in kR12Header because header() writes it separately; without this
    // exception it could be reported as lost.
    if (name == "DWGCODEPAGE" || name == "TDUUPDATE" || name == "TDUCREATE" ||
        std::find(std::begin(kR12Header), std::end(kR12Header), name) != std::end(kR12Header))
      continue;
    if (!db->headerVarIsDefault(odWide(info.name))) out.emplace_back(name);
  }
  // The yardstick is a fresh set with the defaults for this drawing's measurement system and its
  // standard text style, so a drawing that merely uses those is not reported.
  OdDbDimVars fresh;
  fresh.setDefaults(db->getMEASUREMENT());
  fresh.set(OdDimVar::DIMTXSTY, db->getTextStyleStandardId());
  for (int k = 0; k < OdDbDimVars::kCount; ++k) {
    const OdDimVarInfo& info = OdDbDimVars::info(OdDimVar(k));
    if (r12HeaderDimVar(info.code)) continue;
    if (!sameDimValue(db->dimVars().get(OdDimVar(k)), fresh.get(OdDimVar(k))))
      out.emplace_back(info.name);
  }
  return out;
}

class R12Writer : public OdDxfR12Out {
 public:
  // The accuracy is the number of segments per quarter turn, held to 1 to 1000: 0 becomes 1 and
  // 5000 becomes 1000. The options are kept by reference and must outlive the writer.
  R12Writer(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& opt, int accuracy)
      : db_(db), out_(out), opt_(opt), acc_(std::clamp(accuracy, 1, 1000)) {}
  void write();

  // What the entity kinds use.
  OdDxfSink& sink() override { return out_; }
  void common(const OdDbEntity* e, const char* type) override;
  void polyline(const OdDbEntity* e, const std::vector<OdGePoint3d>& pts, bool closed) override;
  void seqend(const OdDbEntity* e) override;
  void xdata(const OdDbObject* o, const char16_t* except = nullptr) override;
  OdString name(const OdDbObjectId& id, const char16_t* fallback = u"") override {
    auto it = names_.find(id.getHandle());
    if (it != names_.end()) return it->second;
    auto rec = odOpen<OdDbSymbolTableRecord>(id);
    return names_[id.getHandle()] = rec ? rec->getName() : OdString(fallback);
  }
  // The sweep is in radians and its sign is ignored. At accuracy 8 a half turn gives 2 * 8 = 16
  // segments and an eighth of a turn gives 4; a tiny arc still gets 2.
  int segments(double sweep) const override {
    return std::clamp(int(std::ceil(std::abs(sweep) / (kPi / 2) * acc_)), 2, kMaxCurvePoints);
  }
  int accuracy() const override { return acc_; }
  void warn(const OdDbObject* o) override {
    if (OdDbHostAppServices* host = db_->appServices())
      host->warning(odWide("DXF R12: " + odDbKindName(o) + " has no R12 form; not written"));
  }
  // A name planned by write() wins; otherwise the dimension's own block is looked up.
  OdString dimBlock(const OdDbDimension* d) override {
    auto made = dimBlocks_.find(d->objectId().getHandle());
    return made != dimBlocks_.end() ? made->second : name(d->dimBlockId());
  }

 private:
  void begin(const char* n) { out_.str8(0, "SECTION"), out_.str8(2, n); }
  void end() { out_.str8(0, "ENDSEC"); }
  void header();
  void tables();
  void blocks();
  void entities();
  void entity(const OdDbEntity* e, bool paper);

  OdDbDatabase* db_;
  OdDxfSink& out_;
  const OdDxfWriteOptions& opt_;
  int acc_;
  // Set by entity() before a kind's writer runs, and read by common() and seqend().
  bool paper_ = false;  // the entity being written is on paper
  std::map<uint64_t, OdString> names_;
  std::map<uint64_t, OdString> dimBlocks_;  // dimensions without a block: the name made
};

// The planning loop must finish before blocks() runs, since a dimension inside a block already
// asks for its planned name there, and the empty blocks are written from the same map.
void R12Writer::write() {
  // Dimensions without a block get an empty one of their own, as in the later forms.
  auto blockTable = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  int number = 0;
  for (auto bit = blockTable->newIterator(); !bit.done(); bit.step()) {
    auto r = odOpen<OdDbBlockTableRecord>(bit.getRecordId());
    for (auto it = r->newIterator(); !it.done(); it.step()) {
      auto dim = odCast<OdDbDimension>(it.entity());
      // A block id that does not open counts as having no block, so such a dimension gets a
      // planned name too.
      if (!dim || odOpen<OdDbBlockTableRecord>(dim->dimBlockId())) continue;
      dimBlocks_[dim->objectId().getHandle()] = odDxfFreeDimBlockName(blockTable.get(), number);
    }
  }
  header();
  tables();
  blocks();
  entities();
  out_.str8(0, "EOF");
  out_.flush();
}

void R12Writer::header() {
  begin("HEADER");
  auto var = [&](const char* n) { out_.str8(9, std::string("$") + n); };
  var("ACADVER");
  out_.str8(1, "AC1009");
  var("DWGCODEPAGE");
  OdString codePage;
  odDxfFileCodePage(db_, codePage);
  out_.str(3, codePage);
  var("HANDLING");
  // Declares that the file carries no entity handles, which is also why handle values in extended
  // data would mean nothing.
  out_.i(70, 0);
  odDxfWriteHeaderVars(out_, db_, kR12Header, odDxfSaveDate(opt_));
  odDxfWriteHeaderDimVars(out_, db_, r12HeaderDimVar);
  end();
  const std::vector<std::string> unkept = r12Unkept(db_);
  // Without a host there is nobody to tell, and the losses pass silently.
  if (OdDbHostAppServices* host = db_->appServices(); host && !unkept.empty()) {
    std::string list;
    for (const std::string& n : unkept) list += (list.empty() ? "" : ", ") + n;
    host->warning(odWide("DXF R12: " + odCounted(unkept.size(), "header {variable|variables}") +
                         " not kept in this form: " + list));
  }
  odNoteSummaryUnkept(db_->appServices(), db_->summaryInfo(), "DXF R12", true);
}

void R12Writer::tables() {
  begin("TABLES");
  // Linetypes precede the layers that refer to them by name.
  const std::pair<const char*, OdDbObjectId> tables[] = {
      {"VPORT", db_->getViewportTableId()}, {"LTYPE", db_->getLinetypeTableId()},
      {"LAYER", db_->getLayerTableId()},    {"STYLE", db_->getTextStyleTableId()},
      {"VIEW", db_->getViewTableId()},      {"UCS", db_->getUCSTableId()},
      {"APPID", db_->getRegAppTableId()},   {"DIMSTYLE", db_->getDimStyleTableId()}};
  for (const auto& [tname, tableId] : tables) {
    // The kind is used unchecked for every record below, so each table name in the list needs a
    // registered kind that has an R12 writer.
    const OdDbTableRecordKind* kind = odDbTableRecordKindByDxfName(tname);
    // The ids are gathered first because the count in group 70 precedes the records. A table that
    // does not open is written as an empty one with count 0.
    std::vector<OdDbObjectId> ids;
    if (auto t = odOpen<OdDbSymbolTable>(tableId))
      for (auto it = t->newIterator(); !it.done(); it.step()) ids.push_back(it.getRecordId());
    out_.str8(0, "TABLE");
    out_.str8(2, tname);
    out_.i(70, int64_t(ids.size()));
    for (const OdDbObjectId& r : ids) {
      auto rec = odOpen<OdDbSymbolTableRecord>(r);
      out_.str8(0, tname);
      out_.str(2, rec->getName());
      kind->r12Write(out_, rec.get());
      xdata(rec.get());
    }
    out_.str8(0, "ENDTAB");
  }
  end();
}

void R12Writer::blocks() {
  begin("BLOCKS");
  auto head = [&](const OdString& n, int flags, const OdGePoint3d& base, const OdString& path) {
    out_.str8(0, "BLOCK");
    out_.str8(8, "0");
    out_.str(2, n);
    out_.i(70, flags);
    out_.pt(10, base);
    out_.str(3, n);
    out_.str(1, path);
  };
  auto tail = [&]() {
    out_.str8(0, "ENDBLK");
    out_.str8(8, "0");
  };
  auto table = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  for (auto bit = table->newIterator(); !bit.done(); bit.step()) {
    auto r = odOpen<OdDbBlockTableRecord>(bit.getRecordId());
    // Layouts are not blocks in R12: model and the current paper space go to ENTITIES,
    // further paper layouts have no place.
    if (r->isLayout()) {
      // Model space and the current paper space are skipped without a warning because entities()
      // writes their contents.
      if (!(r->objectId() == db_->getModelSpaceId()) && !(r->objectId() == db_->getPaperSpaceId()))
        warn(r.get());
      continue;
    }
    // Flag 1 marks an anonymous block and 4 an external reference; a block that is both gets 5.
    head(r->getName(), (r->isAnonymous() ? 1 : 0) | (r->isFromExternalReference() ? 4 : 0),
         r->origin(), r->pathName());
    // Block contents are never marked as paper, hence the false.
    for (auto it = r->newIterator(); !it.done(); it.step())
      if (OdDbEntityPtr e = it.entity()) entity(e.get(), false);
    tail();
  }
  // The planned dimension blocks follow the real ones: anonymous, based at the origin, with no
  // path and no entities.
  for (const auto& [dim, n] : dimBlocks_) {
    head(n, 1, {0, 0, 0}, {});
    tail();
  }
  end();
}

void R12Writer::entities() {
  begin("ENTITIES");
  odDxfForEachLayoutEntity(db_, [&](const OdDbEntity* e, bool paper) { entity(e, paper); });
  end();
}

// Starts the entity, so a kind must call it before its own groups. Values a reader assumes anyway
// are left out: linetype ByLayer, colour 256 (by layer) and model space.
void R12Writer::common(const OdDbEntity* e, const char* type) {
  out_.str8(0, type);
  // An entity must name a layer, so a missing record or an empty name falls back to layer 0.
  const OdString layer = name(e->layerId(), u"0");
  out_.str(8, layer.empty() ? OdString(u"0") : layer);
  const OdString lt = name(e->linetypeId());
  if (!lt.empty() && !odNamesEqual(lt, u"ByLayer")) out_.str(6, lt);
  if (e->colorIndex() != 256) out_.i(62, e->colorIndex());
  if (paper_) out_.i(67, 1);
}

// Writes the values of each application's chain in order, skipping the one named by `except`; null
// skips none.
void R12Writer::xdata(const OdDbObject* o, const char16_t* except) {
  for (const OdString& app : o->xDataApps()) {
    if (except && odNamesEqual(app, except)) continue;
    OdResBufPtr chain = o->xData(app);
    // Binary chunks and handles have no meaning without handles in the file.
    for (OdResBufPtr rb = chain; rb; rb = rb->next()) odDxfWriteXDataValue(out_, rb.get());
  }
}

// Closes a vertex sequence, repeating the layer and paper mark of the owning entity.
void R12Writer::seqend(const OdDbEntity* e) {
  out_.str8(0, "SEQEND");
  const OdString layer = name(e->layerId(), u"0");
  out_.str(8, layer.empty() ? OdString(u"0") : layer);
  if (paper_) out_.i(67, 1);
}

void R12Writer::polyline(const OdDbEntity* e, const std::vector<OdGePoint3d>& pts, bool closed) {
  common(e, "POLYLINE");
  // Announces that vertices follow, so seqend() has to close the sequence even when there are no
  // points.
  out_.i(66, 1);
  out_.pt(10, {0, 0, 0});
  // Bit 8 makes it a 3D polyline and bit 1 closes it: 9 when closed, 8 when open. The vertices
  // carry the matching 3D flag, 32.
  out_.i(70, (closed ? 1 : 0) | 8);
  // Extended data belongs to the entity it follows, so it has to come before the first vertex.
  xdata(e);
  for (const OdGePoint3d& p : pts) {
    common(e, "VERTEX");
    out_.pt(10, p);
    out_.i(70, 32);
  }
  seqend(e);
}

void R12Writer::entity(const OdDbEntity* e, bool paper) {
  const OdDbEntityKind* kind = odDbKindOf(e);
  // A kind without an R12 writer is reported and left out, and the rest of the drawing still gets
  // written.
  if (!kind || !kind->r12Write) return warn(e);
  paper_ = paper;
  kind->r12Write(*this, e);
}

}  // namespace

void odWriteDxfR12(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& options,
                   int segmentsPerQuarter) {
  R12Writer(db, out, options, segmentsPerQuarter).write();
}
