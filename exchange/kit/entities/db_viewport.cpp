// VIEWPORT: its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_viewport.h"

#include <cmath>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_version.h"

namespace {

// Layers one viewport may freeze: more than any drawing has, few enough to cost nothing.
constexpr size_t kMaxFrozenLayers = 4096;

}  // namespace

void dwgFields(DwgArchive& ar, OdDbViewport& e) {
  const bool writing = !ar.isReading();
  OdGePoint3d center = e.centerPoint();
  double width = e.width(), height = e.height();
  ar.bd3(center);
  ar.bd(width);
  ar.bd(height);
  if (!writing) {
    e.setCenterPoint(center);
    e.setWidth(width);
    e.setHeight(height);
  }
  if (!ar.r2000()) return;  // older files keep the view in extended data
  OdGePoint3d target = e.viewTarget();
  OdGeVector3d dir{0, 0, 1};
  double twist = e.twistAngle(), viewHeight = e.viewHeight();
  OdGePoint2d viewCenter = e.viewCenter();
  ar.bd3(target);
  ar.bd3(dir);
  ar.bd(twist);
  ar.bd(viewHeight);
  for (double lens : {50.0, 0.0, 0.0, 0.0}) {  // lens, front and back clip, snap angle
    ar.bd(lens);
  }
  ar.rd2(viewCenter);
  if (writing) {
    // What the kit does not keep is written as a new viewport has it: snap and grid, the
    // viewport on, its own world UCS.
    OdDbObjectIdArray layers;
    for (const OdDbObjectId& id : e.frozenLayers())
      if (!id.isNull() && !id.isErased()) layers.push_back(id);
    OdGePoint2d snapBase, snapSpacing{10, 10}, gridSpacing{10, 10};
    int circleZoom = 100, frozen = int(layers.size()), status = e.isOn() ? 0x8000 : 0x28000, renderMode = 0,
        orthoView = 0;
    OdString styleSheet;
    bool ucsAtOrigin = true, ucsPerViewport = false;
    OdGePoint3d ucsOrigin, ucsX{1, 0, 0}, ucsY{0, 1, 0};
    double ucsElevation = 0;
    ar.rd2(snapBase);
    ar.rd2(snapSpacing);
    ar.rd2(gridSpacing);
    ar.bs(circleZoom);
    int gridMajor = 5;
    if (ar.r2007()) ar.bs(gridMajor);
    ar.bl(frozen);
    ar.bl(status);
    ar.text(styleSheet);
    ar.rc(renderMode);
    ar.b(ucsAtOrigin);
    ar.b(ucsPerViewport);
    ar.bd3(ucsOrigin);
    ar.bd3(ucsX);
    ar.bd3(ucsY);
    ar.bd(ucsElevation);
    ar.bs(orthoView);
    int shadePlot = 0;
    if (ar.r2004()) ar.bs(shadePlot);
    if (ar.r2007()) {
      // Default lights, lighting type, brightness, contrast and ambient colour.
      DwgColor ambient;
      ambient.index = 250;
      int lighting = 1;
      double brightness = 0, contrast = 0;
      bool defaultLights = true;
      ar.b(defaultLights);
      ar.rc(lighting);
      ar.bd(brightness);
      ar.bd(contrast);
      ar.color(ambient);
    }
    for (OdDbObjectId& id : layers) ar.id(id, 5);  // the frozen layers come first
    DwgBitWriter& h = *ar.handleOut();
    // Clip boundary, (2000) table entry, named and base UCS; from 2007 background, visual
    // style, shade plot and sun.
    for (int i = 0; i < (ar.r2004() ? 3 : 4); ++i) h.handle(5, 0);
    if (ar.r2007())
      for (int code : {4, 5, 4, 3}) h.handle(code, 0);
    return;
  }
  if (ar.failed()) return;
  e.setViewCenter(viewCenter);
  e.setViewHeight(viewHeight);
  if (std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z))
    e.setViewTarget(target);
  if (std::isfinite(twist)) e.setTwistAngle(twist);
  // The layers frozen in this viewport: their count in the data, their references first in
  // the viewport's own handles.
  OdGePoint2d snapBase, snapSpacing, gridSpacing;
  int circleZoom = 0, frozen = 0;
  ar.rd2(snapBase);
  ar.rd2(snapSpacing);
  ar.rd2(gridSpacing);
  ar.bs(circleZoom);
  if (ar.r2007()) {
    int gridMajor = 0;
    ar.bs(gridMajor);
  }
  ar.bl(frozen);
  if (ar.failed() || frozen <= 0 || frozen > int(kMaxFrozenLayers)) return;
  OdDbObjectIdArray layers;
  for (int i = 0; i < frozen && !ar.failed(); ++i) {
    OdDbObjectId id;
    ar.id(id);
    if (!id.isNull()) layers.push_back(id);
  }
  if (!ar.failed()) e.setFrozenLayers(std::move(layers));
}

namespace {

OdDbEntityPtr readViewport(OdDxfEntityIn& in) {
  // R12 files keep the view in "ACAD" extended data: the target first, then the twist
  // (degrees), the height and the centre.
  std::vector<double> mview;
  std::vector<double> target;
  bool inMview = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].code == 1000) inMview = in[i].text == "MVIEW";
    else if (inMview && in[i].code == 1040 && mview.size() < 4) mview.push_back(in[i].asDouble());
    else if (inMview && target.empty() && in[i].code == 1010 && i + 2 < in.size() &&
             in[i + 1].code == 1020 && in[i + 2].code == 1030)
      target = {in[i].asDouble(), in[i + 1].asDouble(), in[i + 2].asDouble()};
  }
  auto e = in.make(odNew<OdDbViewport>());
  if (mview.size() == 4) {
    e->setTwistAngle(mview[0] * in.kDeg);
    e->setViewHeight(mview[1]);
    e->setViewCenter({mview[2], mview[3]});
  }
  if (target.size() == 3) e->setViewTarget({target[0], target[1], target[2]});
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
    {.dxfName = "VIEWPORT", .dwgType = dwgtype::kViewportEnt, .desc = OdDbViewport::desc,
     .dxfRead = readViewport, .dxfWrite = writeViewport, .r12Write = r12Viewport,
     .dwgFields = odDwgFieldsOf<OdDbViewport>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbViewportKinds() { return kKinds; }
