#include "exchange/kit/dxfout/dxf_r12.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/dxfout/dxf_entities.h"
#include "exchange/kit/dxfout/dxf_sink.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;
constexpr int kMaxCurvePoints = 100000;

// Header variables R12 knows, in file order.
constexpr const char* kR12Header[] = {
    "INSBASE", "EXTMIN", "EXTMAX", "LIMMIN", "LIMMAX", "ORTHOMODE", "REGENMODE", "FILLMODE",
    "QTEXTMODE", "MIRRTEXT", "LTSCALE", "ATTMODE", "TEXTSIZE", "TRACEWID", "TEXTSTYLE",
    "CLAYER", "CELTYPE", "CECOLOR", "DIMSTYLE", "LUNITS", "LUPREC", "SKETCHINC", "FILLETRAD",
    "AUNITS", "AUPREC", "MENU", "ELEVATION", "PELEVATION", "THICKNESS", "LIMCHECK",
    "CHAMFERA", "CHAMFERB", "SKPOLY", "TDCREATE", "TDUPDATE", "TDINDWG", "TDUSRTIMER",
    "USRTIMER", "ANGBASE", "ANGDIR", "PDMODE", "PDSIZE", "PLINEWID", "SPLFRAME",
    "SPLINETYPE", "SPLINESEGS", "SURFTAB1", "SURFTAB2", "SURFTYPE", "SURFU", "SURFV",
    "UCSORG", "UCSXDIR", "UCSYDIR", "USERI1", "USERI2", "USERI3", "USERI4", "USERI5",
    "USERR1", "USERR2", "USERR3", "USERR4", "USERR5", "WORLDVIEW", "SHADEDGE", "SHADEDIF",
    "TILEMODE", "MAXACTVP", "PINSBASE", "PLIMCHECK", "PEXTMIN", "PEXTMAX", "PLIMMIN",
    "PLIMMAX", "UNITMODE", "VISRETAIN", "PLINEGEN", "PSLTSCALE",
};

// Dimension variables R12 stores: the ones with these style codes.
bool r12DimCode(int c) {
  return (c >= 3 && c <= 4) || (c >= 40 && c <= 48) || (c >= 140 && c <= 147) ||
         (c >= 71 && c <= 78) || (c >= 170 && c <= 178);
}

OdGePoint3d add(const OdGePoint3d& p, const OdGeVector3d& v, double s = 1) {
  return {p.x + v.x * s, p.y + v.y * s, p.z + v.z * s};
}

// A point of a NURBS curve (de Boor, homogeneous for rational curves).
OdGePoint3d nurbsPoint(int p, const std::vector<OdGePoint3d>& c, const std::vector<double>& w,
                       const std::vector<double>& u, double t) {
  const int n = int(c.size());
  int k = p;
  while (k < n - 1 && t >= u[size_t(k) + 1]) ++k;
  std::vector<double> x(size_t(p) + 1), y(x.size()), z(x.size()), h(x.size());
  for (int j = 0; j <= p; ++j) {
    const size_t i = size_t(j + k - p);
    const double wi = w.size() == c.size() ? w[i] : 1.0;
    x[size_t(j)] = c[i].x * wi, y[size_t(j)] = c[i].y * wi, z[size_t(j)] = c[i].z * wi;
    h[size_t(j)] = wi;
  }
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const double lo = u[size_t(j + k - p)], hi = u[size_t(j + 1 + k - r)];
      const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
      const size_t J = size_t(j);
      x[J] = (1 - a) * x[J - 1] + a * x[J];
      y[J] = (1 - a) * y[J - 1] + a * y[J];
      z[J] = (1 - a) * z[J - 1] + a * z[J];
      h[J] = (1 - a) * h[J - 1] + a * h[J];
    }
  const double d = h[size_t(p)] != 0 ? h[size_t(p)] : 1.0;
  return {x[size_t(p)] / d, y[size_t(p)] / d, z[size_t(p)] / d};
}

class R12Writer {
 public:
  R12Writer(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& opt, int accuracy)
      : db_(db), out_(out), opt_(opt), acc_(std::clamp(accuracy, 1, 1000)) {}
  void write();

 private:
  void begin(const char* n) { out_.str8(0, "SECTION"), out_.str8(2, n); }
  void end() { out_.str8(0, "ENDSEC"); }
  void header();
  void tables();
  void blocks();
  void entities();
  void entity(const OdDbEntity* e, bool paper);
  void common(const OdDbEntity* e, const char* type, bool paper);
  void normal(const OdGeVector3d& n) {
    if (!(n.x == 0 && n.y == 0 && n.z == 1)) out_.pt(210, {n.x, n.y, n.z});
  }
  void textPart(const OdDbText* t);
  void polyline(const OdDbEntity* e, bool paper, const std::vector<OdGePoint3d>& pts,
                bool closed);
  void seqend(const OdDbEntity* e, bool paper);
  void xdata(const OdDbObject* o);
  void warn(const OdDbObject* o) {
    if (OdDbHostAppServices* host = db_->appServices())
      host->warning(odWide("DXF R12: " + o->isA()->name() + " has no R12 form; not written"));
  }
  OdString name(const OdDbObjectId& id, const char16_t* fallback = u"") {
    auto it = names_.find(id.getHandle());
    if (it != names_.end()) return it->second;
    auto rec = odOpen<OdDbSymbolTableRecord>(id);
    return names_[id.getHandle()] = rec ? rec->getName() : OdString(fallback);
  }
  int segments(double sweep) const {
    return std::clamp(int(std::ceil(std::abs(sweep) / (kPi / 2) * acc_)), 2, kMaxCurvePoints);
  }

  OdDbDatabase* db_;
  OdDxfSink& out_;
  const OdDxfWriteOptions& opt_;
  int acc_;
  std::map<uint64_t, OdString> names_;
  std::map<uint64_t, OdString> dimBlocks_;  // dimensions without a block: the name made
};

void R12Writer::write() {
  // Dimensions without a block get an empty one of their own, as in the later forms.
  auto blockTable = odOpen<OdDbBlockTable>(db_->getBlockTableId());
  int number = 0;
  for (auto bit = blockTable->newIterator(); !bit.done(); bit.step()) {
    auto r = odOpen<OdDbBlockTableRecord>(bit.getRecordId());
    for (auto it = r->newIterator(); !it.done(); it.step()) {
      auto dim = odCast<OdDbDimension>(it.entity());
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
  out_.str(3, db_->getSysVar(u"DWGCODEPAGE")->getString());
  var("HANDLING");
  out_.i(70, 0);
  odDxfWriteHeaderVars(out_, db_, kR12Header, odDxfSaveDate(opt_));
  odDxfWriteHeaderDimVars(out_, db_, r12DimCode);
  end();
}

void R12Writer::tables() {
  begin("TABLES");
  auto table = [&](const char* tname, const OdDbObjectId& id, auto&& record) {
    std::vector<OdDbObjectId> ids;
    if (auto t = odOpen<OdDbSymbolTable>(id))
      for (auto it = t->newIterator(); !it.done(); it.step()) ids.push_back(it.getRecordId());
    out_.str8(0, "TABLE");
    out_.str8(2, tname);
    out_.i(70, int64_t(ids.size()));
    for (const OdDbObjectId& r : ids) {
      auto rec = odOpen<OdDbSymbolTableRecord>(r);
      out_.str8(0, tname);
      out_.str(2, rec->getName());
      record(r);
      xdata(rec.get());
    }
    out_.str8(0, "ENDTAB");
  };
  table("VPORT", db_->getViewportTableId(), [&](const OdDbObjectId& id) {
    odDxfVportBody(out_, odOpen<OdDbViewportTableRecord>(id).get(), 100);
  });
  table("LTYPE", db_->getLinetypeTableId(), [&](const OdDbObjectId& id) {
    auto r = odOpen<OdDbLinetypeTableRecord>(id);
    odDxfLtypeHead(out_, r.get());
    for (int k = 0; k < r->numDashes(); ++k) out_.d(49, r->dashLengthAt(k));
  });
  table("LAYER", db_->getLayerTableId(), [&](const OdDbObjectId& id) {
    auto r = odOpen<OdDbLayerTableRecord>(id);
    out_.i(70, (r->isFrozen() ? 1 : 0) | (r->isLocked() ? 4 : 0));
    const int c = std::abs(int(r->colorIndex()));
    out_.i(62, r->isOff() ? -c : c);
    OdString lt = name(r->linetypeObjectId());
    out_.str(6, lt.empty() ? OdString(u"CONTINUOUS") : lt);
  });
  table("STYLE", db_->getTextStyleTableId(), [&](const OdDbObjectId& id) {
    odDxfStyleBody(out_, odOpen<OdDbTextStyleTableRecord>(id).get());
  });
  table("VIEW", db_->getViewTableId(), [&](const OdDbObjectId& id) {
    odDxfViewHead(out_, odOpen<OdDbViewTableRecord>(id).get());
  });
  table("UCS", db_->getUCSTableId(), [&](const OdDbObjectId& id) {
    odDxfUcsHead(out_, odOpen<OdDbUCSTableRecord>(id).get());
  });
  table("APPID", db_->getRegAppTableId(), [&](const OdDbObjectId&) { out_.i(70, 0); });
  table("DIMSTYLE", db_->getDimStyleTableId(), [&](const OdDbObjectId& id) {
    auto r = odOpen<OdDbDimStyleTableRecord>(id);
    out_.i(70, 0);
    for (int k = 0; k < OdDbDimVars::kCount; ++k) {
      const OdDimVarInfo& info = OdDbDimVars::info(OdDimVar(k));
      const OdDbDimVars::Value& v = r->vars().get(OdDimVar(k));
      // Arrow blocks go by name in R12 (5, 6, 7) rather than by reference.
      if (info.kind == 'H') {
        const int code = info.code == 342 ? 5 : info.code == 343 ? 6 : info.code == 344 ? 7 : 0;
        // Group 5 is a handle elsewhere; here it carries a name.
        if (code) out_.str8(code, out_.encode(name(std::get<OdDbObjectId>(v))));
        continue;
      }
      if (!r12DimCode(info.code)) continue;
      if (info.kind == 'D') out_.d(info.code, std::get<double>(v));
      else if (info.kind == 'S') out_.str(info.code, std::get<OdString>(v));
      else out_.i(info.code, std::get<int32_t>(v));
    }
  });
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
      if (!(r->objectId() == db_->getModelSpaceId()) && !(r->objectId() == db_->getPaperSpaceId()))
        warn(r.get());
      continue;
    }
    head(r->getName(), (r->isAnonymous() ? 1 : 0) | (r->isFromExternalReference() ? 4 : 0),
         r->origin(), r->pathName());
    for (auto it = r->newIterator(); !it.done(); it.step())
      if (OdDbEntityPtr e = it.entity()) entity(e.get(), false);
    tail();
  }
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

void R12Writer::common(const OdDbEntity* e, const char* type, bool paper) {
  out_.str8(0, type);
  const OdString layer = name(e->layerId(), u"0");
  out_.str(8, layer.empty() ? OdString(u"0") : layer);
  const OdString lt = name(e->linetypeId());
  if (!lt.empty() && !odNamesEqual(lt, u"ByLayer")) out_.str(6, lt);
  if (e->colorIndex() != 256) out_.i(62, e->colorIndex());
  if (paper) out_.i(67, 1);
}

void R12Writer::xdata(const OdDbObject* o) {
  for (const OdString& app : o->xDataApps()) {
    OdResBufPtr chain = o->xData(app);
    // Binary chunks and handles have no meaning without handles in the file.
    for (OdResBufPtr rb = chain; rb; rb = rb->next()) odDxfWriteXDataValue(out_, rb.get());
  }
}

void R12Writer::seqend(const OdDbEntity* e, bool paper) {
  out_.str8(0, "SEQEND");
  const OdString layer = name(e->layerId(), u"0");
  out_.str(8, layer.empty() ? OdString(u"0") : layer);
  if (paper) out_.i(67, 1);
}

void R12Writer::polyline(const OdDbEntity* e, bool paper, const std::vector<OdGePoint3d>& pts,
                         bool closed) {
  common(e, "POLYLINE", paper);
  out_.i(66, 1);
  out_.pt(10, {0, 0, 0});
  out_.i(70, (closed ? 1 : 0) | 8);
  xdata(e);
  for (const OdGePoint3d& p : pts) {
    common(e, "VERTEX", paper);
    out_.pt(10, p);
    out_.i(70, 32);
  }
  seqend(e, paper);
}

void R12Writer::textPart(const OdDbText* t) {
  odDxfTextPart(out_, t, name(t->textStyle(), u"STANDARD"), true);
}

void R12Writer::entity(const OdDbEntity* e, bool paper) {
  if (auto a = dynamic_cast<const OdDbArc*>(e)) {
    common(e, "ARC", paper);
    if (a->thickness() != 0) out_.d(39, a->thickness());
    out_.pt(10, a->center());
    out_.d(40, a->radius());
    out_.d(50, a->startAngle() * kDeg);
    out_.d(51, a->endAngle() * kDeg);
    normal(a->normal());
  } else if (auto c = dynamic_cast<const OdDbCircle*>(e)) {
    common(e, "CIRCLE", paper);
    if (c->thickness() != 0) out_.d(39, c->thickness());
    out_.pt(10, c->center());
    out_.d(40, c->radius());
    normal(c->normal());
  } else if (auto l = dynamic_cast<const OdDbLine*>(e)) {
    common(e, "LINE", paper);
    if (l->thickness() != 0) out_.d(39, l->thickness());
    out_.pt(10, l->startPoint());
    out_.pt(11, l->endPoint());
    normal(l->normal());
  } else if (auto p = dynamic_cast<const OdDbPoint*>(e)) {
    common(e, "POINT", paper);
    out_.pt(10, p->position());
    normal(p->normal());
  } else if (auto s = dynamic_cast<const OdDbSolid*>(e)) {
    common(e, dynamic_cast<const OdDbTrace*>(e) ? "TRACE" : "SOLID", paper);
    for (int k = 0; k < 4; ++k) {
      OdGePoint3d q;
      s->getPointAt(k, q);
      out_.pt(10 + k, q);
    }
    normal(s->normal());
  } else if (auto f = dynamic_cast<const OdDbFace*>(e)) {
    common(e, "3DFACE", paper);
    for (int k = 0; k < 4; ++k) {
      OdGePoint3d q;
      f->getVertexAt(k, q);
      out_.pt(10 + k, q);
    }
    out_.i(70, f->invisibleEdgeFlags());
  } else if (auto el = dynamic_cast<const OdDbEllipse*>(e)) {
    double sweep = el->endAngle() - el->startAngle();
    if (sweep <= 0) sweep += 2 * kPi;
    const int n = segments(sweep);
    std::vector<OdGePoint3d> pts;
    for (int k = 0; k <= n; ++k) pts.push_back(el->pointAtParam(el->startAngle() + sweep * k / n));
    const bool closed = el->isClosed();
    if (closed) pts.pop_back();
    return polyline(e, paper, pts, closed);
  } else if (auto sp = dynamic_cast<const OdDbSpline*>(e)) {
    std::vector<OdGePoint3d> pts;
    if (sp->numControlPoints() > sp->degree() &&
        sp->knots().size() == size_t(sp->numControlPoints() + sp->degree() + 1)) {
      const std::vector<double>& u = sp->knots();
      const double t0 = u[size_t(sp->degree())], t1 = u[size_t(sp->numControlPoints())];
      const int n = std::clamp(acc_ * (sp->numControlPoints() - sp->degree()) * 2, 2,
                               kMaxCurvePoints);
      for (int k = 0; k <= n; ++k)
        pts.push_back(nurbsPoint(sp->degree(), sp->controlPoints(), sp->weights(), u,
                                 t0 + (t1 - t0) * k / n));
    } else {
      pts = sp->fitPoints();  // only fit data: the curve runs through them
    }
    if (pts.size() < 2) return warn(e);
    return polyline(e, paper, pts, sp->isClosed());
  } else if (auto lw = dynamic_cast<const OdDbPolyline*>(e)) {
    common(e, "POLYLINE", paper);
    out_.i(66, 1);
    out_.pt(10, {0, 0, lw->elevation()});
    out_.i(70, lw->isClosed() ? 1 : 0);
    if (!lw->hasWidth() && lw->getConstantWidth() != 0) {
      out_.d(40, lw->getConstantWidth());
      out_.d(41, lw->getConstantWidth());
    }
    normal(lw->normal());
    xdata(e);
    for (unsigned k = 0; k < lw->numVerts(); ++k) {
      common(e, "VERTEX", paper);
      OdGePoint2d q;
      lw->getPointAt(k, q);
      out_.pt(10, {q.x, q.y, lw->elevation()});
      double sw, ew;
      lw->getWidthsAt(k, sw, ew);
      if (lw->hasWidth()) {
        out_.d(40, sw < 0 ? lw->getConstantWidth() : sw);
        out_.d(41, ew < 0 ? lw->getConstantWidth() : ew);
      }
      if (double b = lw->getBulgeAt(k); b != 0) out_.d(42, b);
      out_.i(70, 0);
    }
    return seqend(e, paper);
  } else if (auto hp = dynamic_cast<const OdDbHeavyPolyline*>(e)) {
    common(e, "POLYLINE", paper);
    out_.i(66, 1);
    const auto* p2 = dynamic_cast<const OdDb2dPolyline*>(e);
    out_.pt(10, {0, 0, p2 ? p2->elevation() : 0});
    int flags = hp->polylineFlags();
    if (dynamic_cast<const OdDb3dPolyline*>(e)) flags |= 8;
    if (auto mesh = dynamic_cast<const OdDbPolygonMesh*>(e)) {
      out_.i(70, flags | 16);
      out_.i(71, mesh->mSize());
      out_.i(72, mesh->nSize());
    } else if (auto pf = dynamic_cast<const OdDbPolyFaceMesh*>(e)) {
      out_.i(70, flags | 64);
      out_.i(71, pf->numVertices());
      out_.i(72, pf->numFaces());
    } else {
      out_.i(70, flags);
    }
    if (p2) normal(p2->normal());
    xdata(e);
    for (auto it = hp->vertexIterator(); !it.done(); it.step()) {
      OdDbVertexPtr v = it.entity();
      common(v.get(), "VERTEX", paper);
      out_.pt(10, v->position());
      if (auto v2 = odCast<OdDb2dVertex>(v)) {
        if (v2->startWidth() != 0) out_.d(40, v2->startWidth());
        if (v2->endWidth() != 0) out_.d(41, v2->endWidth());
        if (v2->bulge() != 0) out_.d(42, v2->bulge());
      }
      out_.i(70, v->vertexFlags());
      if (auto fr = odCast<OdDbFaceRecord>(v))
        for (int k = 0; k < 4; ++k)
          if (fr->getVertexAt(k) != 0) out_.i(71 + k, fr->getVertexAt(k));
    }
    return seqend(e, paper);
  } else if (auto ad = dynamic_cast<const OdDbAttributeDefinition*>(e)) {
    common(e, "ATTDEF", paper);
    textPart(ad);
    out_.str(3, ad->prompt());
    out_.str(2, ad->tag());
    out_.i(70, ad->attributeFlags());
    if (ad->verticalMode() != OdDb::kTextBase) out_.i(74, ad->verticalMode());
  } else if (auto t = dynamic_cast<const OdDbText*>(e)) {
    common(e, "TEXT", paper);
    textPart(t);
    if (t->verticalMode() != OdDb::kTextBase) out_.i(73, t->verticalMode());
  } else if (auto m = dynamic_cast<const OdDbMText*>(e)) {
    // One text per line, placed down the column at the usual line distance.
    const OdString all = m->text();
    const OdGeVector3d dir = m->direction();
    const OdGeVector3d n = m->normal();
    const OdGeVector3d down{-(n.y * dir.z - n.z * dir.y), -(n.z * dir.x - n.x * dir.z),
                            -(n.x * dir.y - n.y * dir.x)};
    const double step = m->textHeight() * m->lineSpacingFactor() * 5.0 / 3.0;
    const int col = (m->attachment() - 1) % 3, row = (m->attachment() - 1) / 3;
    size_t start = 0, line = 0;
    while (start <= all.size()) {
      size_t stop = all.find(u'\n', start);
      if (stop == OdString::npos) stop = all.size();
      common(e, "TEXT", paper);
      const OdGePoint3d at = add(m->location(), down, step * double(line));
      out_.pt(10, at);
      out_.d(40, m->textHeight());
      out_.str(1, std::u16string_view(all).substr(start, stop - start));
      if (double r = m->rotation(); r != 0) out_.d(50, r * kDeg);
      out_.str(7, name(m->textStyle(), u"STANDARD"));
      if (col) out_.i(72, col);
      out_.pt(11, at);
      normal(n);
      out_.i(73, 3 - row);
      xdata(e);
      start = stop + 1;
      ++line;
    }
    return;
  } else if (auto br = dynamic_cast<const OdDbBlockReference*>(e)) {
    common(e, "INSERT", paper);
    odDxfInsertPart(out_, br, true);
    xdata(e);
    if (br->attributes().empty()) return;
    for (auto it = br->attributeIterator(); !it.done(); it.step()) {
      OdDbAttributePtr at = it.entity();
      common(at.get(), "ATTRIB", paper);
      textPart(at.get());
      out_.str(2, at->tag());
      out_.i(70, at->attributeFlags());
      if (at->verticalMode() != OdDb::kTextBase) out_.i(74, at->verticalMode());
      xdata(at.get());
    }
    return seqend(e, paper);
  } else if (auto d = dynamic_cast<const OdDbDimension*>(e)) {
    common(e, "DIMENSION", paper);
    auto made = dimBlocks_.find(e->objectId().getHandle());
    out_.str(2, made != dimBlocks_.end() ? made->second : name(d->dimBlockId()));
    out_.str(3, name(d->dimensionStyle(), u"STANDARD"));
    // R12 has the kind's points before the definition point.
    odDxfDimensionKindPart(out_, d, true);
    out_.pt(10, odDxfDimensionDefPoint(d));
    out_.pt(11, d->textPosition());
    out_.i(70, odDxfDimensionFlags(d));
    out_.str(1, d->dimensionText());
    if (d->textRotation() != 0) out_.d(53, d->textRotation() * kDeg);
    normal(d->normal());
  } else {
    return warn(e);
  }
  xdata(e);
}

}  // namespace

void odWriteDxfR12(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& options,
                   int segmentsPerQuarter) {
  R12Writer(db, out, options, segmentsPerQuarter).write();
}
