// DXF reading and writing of IMAGE, WIPEOUT, OLE2FRAME, REGION, 3DSOLID, BODY, proxies, SHAPE,
// MLINE and paper-space VIEWPORT.

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

// Layers one viewport may freeze: more than any drawing has, few enough to cost nothing.
constexpr size_t kMaxFrozenLayers = 4096;

// ---- IMAGE and WIPEOUT ----

template <class T>
OdDbEntityPtr readImage(OdDxfEntityIn& in) {
  OdDbRasterImagePtr e = in.make(odNew<T>());
  OdGePoint3d o;
  OdGeVector3d u{1, 0, 0}, v{0, 1, 0};
  OdGePoint2d size{1, 1};
  std::vector<OdGePoint2d> clip;
  int clipType = 1;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: o = in.point(i); break;
      case 11: u = in.vec(i); break;
      case 12: v = in.vec(i); break;
      case 13: { OdGePoint3d p = in.point(i); size = {p.x, p.y}; break; }
      case 14: { OdGePoint3d p = in.point(i); clip.push_back({p.x, p.y}); break; }
      case 70: e->setDisplayOptions(r.asInt32()); break;
      case 280: e->setClipped(r.asInt() != 0); break;
      case 281: e->setBrightness(r.asInt32()); break;
      case 282: e->setContrast(r.asInt32()); break;
      case 283: e->setFade(r.asInt32()); break;
      case 71: clipType = r.asInt32(); break;
      case 340:
        in.later(r.asHandle(), [e](const OdDbObjectId& id) {
          if (odOpen<OdDbRasterImageDef>(id)) e->setImageDefId(id);
        });
        break;
    }
  });
  if (!(size.x > 0 && size.y > 0)) in.bad();
  // The file gives one pixel's vectors; the kit keeps the whole image's.
  try {
    e->setOrientation(o, u * size.x, v * size.y);
  } catch (const OdError&) {
    in.bad();
  }
  e->setImageSize(size);
  if (clip.size() >= 2)
    e->setClipBoundary(clipType == 2 ? OdDbRasterImage::kPoly : OdDbRasterImage::kRect, clip);
  return e;
}

void writeImage(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto im = static_cast<const OdDbRasterImage*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbRasterImage");
  out.i(90, 0);
  OdGePoint3d origin;
  OdGeVector3d u, v;
  im->getOrientation(origin, u, v);
  // The file keeps the size of one pixel; the kit the whole edges.
  const OdGePoint2d px = im->imageSize();
  const double w = px.x > 0 ? px.x : 1, h = px.y > 0 ? px.y : 1;
  out.pt(10, origin);
  out.pt(11, {u.x / w, u.y / w, u.z / w});
  out.pt(12, {v.x / h, v.y / h, v.z / h});
  out.pt2(13, {w, h});
  out.handle(340, im->imageDefId().isNull() ? 0 : im->imageDefId().getHandle());
  out.i(70, im->displayOptions());
  out.i(280, im->isClipped() ? 1 : 0);
  out.i(281, im->brightness());
  out.i(282, im->contrast());
  out.i(283, im->fade());
  out.handle(360, o.imageReactor);
  const std::vector<OdGePoint2d>& clip = im->clipBoundary();
  if (clip.size() >= 2) {
    out.i(71, im->clipBoundaryType());
    out.i(91, int64_t(clip.size()));
    for (const OdGePoint2d& p : clip) out.pt2(14, p);
  } else {
    // The whole picture, corner to corner in pixel space.
    out.i(71, 1);
    out.i(91, 2);
    out.pt2(14, {-0.5, -0.5});
    out.pt2(14, {w - 0.5, h - 0.5});
  }
}

// ---- OLE2FRAME ----

OdDbEntityPtr readOle(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbOle2Frame>());
  OdGePoint3d ul, lr;
  std::vector<uint8_t> data;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 70: e->setOleVersion(r.asInt32()); break;
      case 10: ul = in.point(i); break;
      case 11: lr = in.point(i); break;
      case 71: e->setType(r.asInt32()); break;
      case 72: e->setTileMode(r.asInt32()); break;
      case 310: r.appendBinary(data); break;
    }
  });
  e->setPosition(ul, lr);
  e->setData(std::move(data));
  return e;
}

void writeOle(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto ole = static_cast<const OdDbOle2Frame*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbOle2Frame");
  out.i(70, ole->oleVersion());
  const OdDbOle2Frame::Rect r = ole->position();
  out.pt(10, r.upLeft);
  out.pt(11, r.lowRight);
  out.i(71, ole->type());
  out.i(72, ole->tileMode());
  const std::vector<uint8_t>& data = ole->data();
  out.i(90, int64_t(data.size()));
  for (size_t k = 0; k < data.size(); k += 127)
    out.bin(310, data.data() + k, std::min<size_t>(127, data.size() - k));
  out.str8(1, "OLE");
}

// ---- REGION, 3DSOLID and BODY ----

template <class T>
OdDbEntityPtr readModeler(OdDxfEntityIn& in) {
  OdSmartPtr<OdDbModelerEntity> e = in.make(odNew<T>());
  std::vector<OdString> lines;
  in.each([&](const OdDxfGroup& r, size_t&) {
    if (r.code == 70) e->setModelerVersion(r.asInt32());
    else if (r.code == 1) lines.push_back(in.text(r));
    else if (r.code == 3 && !lines.empty()) lines.back() += in.text(r);
  });
  e->setAcisData(odAcisDecodeDxfLines(lines));
  return e;
}

// ---- ACAD_PROXY_ENTITY ----

OdDbEntityPtr readProxy(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbProxyEntity>());
  std::vector<uint8_t> g;
  in.each([&](const OdDxfGroup& r, size_t&) {
    if (r.code == 310) r.appendBinary(g);
  });
  e->setGraphicsData(std::move(g));
  return e;
}

// ---- SHAPE ----

OdDbEntityPtr readShape(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbShape>());
  const OdGeVector3d n = in.normal();
  e->setNormal(n);
  OdGePoint3d pos;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: pos = in.point(i); break;
      case 2: e->setName(in.text(r)); break;
      case 40: e->setSize(r.asDouble()); break;
      case 41: e->setWidthFactor(r.asDouble()); break;
      case 50: e->setRotation(r.asDouble() * in.kDeg); break;
      case 51: e->setOblique(r.asDouble() * in.kDeg); break;
      case 39: e->setThickness(r.asDouble()); break;
    }
  });
  e->setPosition(odOcsToWcs(pos, n));
  return e;
}

// ---- MLINE ----

OdDbEntityPtr readMline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMline>());
  std::vector<OdGePoint3d> pts;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 2: e->setStyleName(in.text(r)); break;
      case 40: e->setScale(r.asDouble()); break;
      case 70: e->setJustification(r.asInt32()); break;
      case 71: e->setClosed(r.asInt() & 2); break;
      case 11: pts.push_back(in.point(i)); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  e->setVertices(std::move(pts));
  return e;
}

// ---- VIEWPORT ----

OdDbEntityPtr readViewport(OdDxfEntityIn& in) {
  // R12 files keep the view in "ACAD" extended data: twist, height, then the centre.
  std::vector<double> mview;
  bool inMview = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].code == 1000) inMview = in[i].text == "MVIEW";
    else if (inMview && in[i].code == 1040 && mview.size() < 4) mview.push_back(in[i].asDouble());
  }
  auto e = in.make(odNew<OdDbViewport>());
  if (mview.size() == 4) {
    e->setViewHeight(mview[1]);
    e->setViewCenter({mview[2], mview[3]});
  }
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: e->setCenterPoint(in.point(i)); break;
      case 40: e->setWidth(r.asDouble()); break;
      case 41: e->setHeight(r.asDouble()); break;
      case 69: e->setNumber(r.asInt32()); break;
      case 12: { OdGePoint3d p = in.point(i); e->setViewCenter({p.x, p.y}); break; }
      case 17: e->setViewTarget(in.point(i)); break;
      case 45: e->setViewHeight(r.asDouble()); break;
      case 51: e->setTwistAngle(r.asDouble() * in.kDeg); break;
      case 331: {
        // Layers frozen in this viewport, known once the tables are resolved.
        OdDbViewport* vp = e.get();
        if (vp->frozenLayers().size() < kMaxFrozenLayers)
          in.later(r.asHandle(), [vp](const OdDbObjectId& id) { vp->addFrozenLayer(id); });
        break;
      }
    }
  });
  return e;
}

void writeViewport(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto vp = static_cast<const OdDbViewport*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbViewport");
  out.pt(10, vp->centerPoint());
  out.d(40, vp->width());
  out.d(41, vp->height());
  out.i(68, vp->isOn() ? vp->number() : 0);
  out.i(69, vp->number());
  out.pt2(12, vp->viewCenter());
  out.pt2(13, {0, 0});
  out.pt2(14, {10, 10});
  out.pt2(15, {10, 10});
  out.pt(16, {0, 0, 1});
  out.pt(17, vp->viewTarget());
  out.d(42, 50.0);
  out.d(43, 0.0);
  out.d(44, 0.0);
  out.d(45, vp->viewHeight());
  out.d(50, 0.0);
  out.d(51, vp->twistAngle() / OdDxfEntityIn::kDeg);
  out.i(72, 1000);
  for (const OdDbObjectId& id : vp->frozenLayers())
    if (!id.isNull() && !id.isErased()) out.handle(331, id.getHandle());
  out.i(90, 32864);
  out.str8(1, "");
  out.i(281, 0);
  out.i(71, 1);
  out.i(74, 0);
  o.worldUcs();
  if (o.atLeast(OdDb::vAC24)) out.i(170, 0);
}

// R12 keeps a viewport's view in "ACAD" extended data ("MVIEW"); the values the kit does not
// hold are the ones a new viewport has.
void r12Viewport(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto vp = static_cast<const OdDbViewport*>(ent);
  OdDxfSink& out = o.sink();
  o.common(vp, "VIEWPORT");
  out.pt(10, vp->centerPoint());
  out.d(40, vp->width());
  out.d(41, vp->height());
  out.i(68, vp->isOn() ? vp->number() : 0);
  out.i(69, vp->number());
  out.str8(1001, "ACAD");
  out.str8(1000, "MVIEW");
  out.str8(1002, "{");
  out.i(1070, 16);
  out.pt(1010, vp->viewTarget());
  out.pt(1010, {0, 0, 1});  // direction
  out.d(1040, vp->twistAngle() / OdDxfEntityIn::kDeg);
  out.d(1040, vp->viewHeight());
  out.d(1040, vp->viewCenter().x);
  out.d(1040, vp->viewCenter().y);
  out.d(1040, 50.0);  // lens length
  out.d(1040, 0.0);   // front clip
  out.d(1040, 0.0);   // back clip
  for (int v : {0, 1000, 1, 1, 0, 0, 0, 0}) out.i(1070, v);  // view mode .. snap isopair
  for (double v : {0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0}) out.d(1040, v);  // snap and grid
  out.i(1070, 0);  // hidden in plot
  out.str8(1002, "{");  // frozen layers: none
  out.str8(1002, "}");
  out.str8(1002, "}");
  o.xdata(vp, u"ACAD");
}

const OdDbEntityKind kKinds[] = {
    {"IMAGE", 0, OdDbRasterImage::desc, readImage<OdDbRasterImage>, writeImage},
    // Wipeouts are read; no writer of ours has their record yet.
    {"WIPEOUT", 0, OdDbWipeout::desc, readImage<OdDbWipeout>},
    {"OLE2FRAME", dwgtype::kOle2Frame, OdDbOle2Frame::desc, readOle, writeOle},
    {"REGION", dwgtype::kRegion, OdDbRegion::desc, readModeler<OdDbRegion>},
    {"3DSOLID", dwgtype::k3dSolid, OdDb3dSolid::desc, readModeler<OdDb3dSolid>},
    {"BODY", dwgtype::kBody, OdDbBody::desc, readModeler<OdDbBody>},
    {"ACAD_PROXY_ENTITY", dwgtype::kProxyEntity, OdDbProxyEntity::desc, readProxy},
    {"SHAPE", dwgtype::kShape, OdDbShape::desc, readShape},
    {"MLINE", dwgtype::kMline, OdDbMline::desc, readMline},
    {"VIEWPORT", dwgtype::kViewportEnt, OdDbViewport::desc, readViewport, writeViewport, r12Viewport},
};

}  // namespace

std::span<const OdDbEntityKind> odDbOtherKinds() { return kKinds; }
