#include "exchange/kit/dwg/dwg_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

namespace {

OdGePoint3d at(const OdGePoint2d& p, double z) { return {p.x, p.y, z}; }

// The leading fields the text kinds share. From 2000 a flag byte leaves out the values that
// equal their defaults.
void textFields(DwgArchive& ar, OdDbText& e) {
  double elevation = 0, thickness = e.thickness(), oblique = e.oblique(), rotation = e.rotation(),
         height = e.height(), width = e.widthFactor();
  OdGePoint2d ins, align;
  OdGeVector3d normal = e.normal();
  OdString value;
  int gen = 0, h = 0, v = 0;
  const bool writing = !ar.isReading();
  if (writing) {
    OdGeOcs ocs(normal);
    const OdGePoint3d p = ocs.toOcs(e.position());
    const OdGePoint3d a = e.isDefaultAlignment() ? p : ocs.toOcs(e.alignmentPoint());
    ins = {p.x, p.y};
    align = {a.x, a.y};
    elevation = p.z;
    value = e.textString();
    gen = (e.isMirroredInX() ? 2 : 0) | (e.isMirroredInY() ? 4 : 0);
    h = e.horizontalMode();
    v = e.verticalMode();
  }
  if (!ar.r2000()) {
    ar.bd(elevation);
    ar.rd2(ins);
    ar.rd2(align);
    ar.bd3(normal);
    ar.bd(thickness);
    ar.bd(oblique);
    ar.bd(rotation);
    ar.bd(height);
    ar.bd(width);
    ar.text(value);
    ar.bs(gen);
    ar.bs(h);
    ar.bs(v);
  } else {
    // Each flag leaves out a value that equals its default.
    int flags = !writing ? 0
                         : (elevation == 0 ? 0x01 : 0) | (align == ins ? 0x02 : 0) |
                               (oblique == 0 ? 0x04 : 0) | (rotation == 0 ? 0x08 : 0) |
                               (width == 1 ? 0x10 : 0) | (gen == 0 ? 0x20 : 0) |
                               (h == 0 ? 0x40 : 0) | (v == 0 ? 0x80 : 0);
    ar.rc(flags);
    if (!(flags & 0x01)) ar.rd(elevation);
    ar.rd2(ins);
    if (!writing) align = ins;
    if (!(flags & 0x02)) ar.dd2(align, ins);
    ar.be(normal);
    ar.bt(thickness);
    if (!writing) oblique = 0, rotation = 0, width = 1;
    if (!(flags & 0x04)) ar.rd(oblique);
    if (!(flags & 0x08)) ar.rd(rotation);
    ar.rd(height);
    if (!(flags & 0x10)) ar.rd(width);
    ar.text(value);
    if (!(flags & 0x20)) ar.bs(gen);
    if (!(flags & 0x40)) ar.bs(h);
    if (!(flags & 0x80)) ar.bs(v);
  }
  if (!ar.isReading() || ar.failed()) return;
  normal = odDwgFileNormal(normal);
  e.setNormal(normal);
  e.setThickness(thickness);
  e.setOblique(oblique);
  e.setRotation(rotation);
  // Zero or negative sizes are damage; the kit's defaults stay.
  if (height > 0) e.setHeight(height);
  if (width > 0) e.setWidthFactor(width);
  e.setTextString(value);
  e.mirrorInX(gen & 2);
  e.mirrorInY(gen & 4);
  e.setHorizontalMode(static_cast<OdDb::TextHorzMode>(h >= 0 && h <= 5 ? h : 0));
  e.setVerticalMode(static_cast<OdDb::TextVertMode>(v >= 0 && v <= 3 ? v : 0));
  OdGeOcs ocs(normal);
  e.setPosition(ocs.toWcs(at(ins, elevation)));
  e.setAlignmentPoint(ocs.toWcs(at(align, elevation)));
}

void attributeTail(DwgArchive& ar, OdString& tag, int& flags) {
  if (ar.version() >= OdDb::vAC29) {
    int classVersion = 0;
    ar.rc(classVersion);
  }
  if (ar.r2018()) {
    // 1 a single line; multi-line attributes embed a paragraph text the kit does not read,
    // so such a record is given up rather than misread.
    int lines = 1;
    ar.rc(lines);
    if (lines > 1 && ar.isReading()) ar.data().fail();
  }
  int fieldLength = 0;
  ar.text(tag);
  ar.bs(fieldLength);
  ar.rc(flags);
  if (ar.r2007()) {
    bool lock = false;
    ar.b(lock);
  }
  if (ar.r2010()) {
    int keepDuplicates = 0;
    ar.rc(keepDuplicates);
  }
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbText& e) {
  textFields(ar, e);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (ar.isReading() && !style.isNull()) e.setTextStyle(style);
}

void dwgFields(DwgArchive& ar, OdDbAttribute& e) {
  textFields(ar, e);
  OdString tag = e.tag();
  int flags = e.attributeFlags();
  attributeTail(ar, tag, flags);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (!ar.isReading()) return;
  e.setTag(tag);
  e.setAttributeFlags(flags);
  if (!style.isNull()) e.setTextStyle(style);
}

void dwgFields(DwgArchive& ar, OdDbAttributeDefinition& e) {
  textFields(ar, e);
  OdString tag = e.tag(), prompt = e.prompt();
  int flags = e.attributeFlags();
  attributeTail(ar, tag, flags);
  if (ar.version() >= OdDb::vAC29) {
    int classVersion = 0;
    ar.rc(classVersion);
  }
  ar.text(prompt);
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (!ar.isReading()) return;
  e.setTag(tag);
  e.setPrompt(prompt);
  e.setAttributeFlags(flags);
  if (!style.isNull()) e.setTextStyle(style);
}

void dwgFields(DwgArchive& ar, OdDbMText& e) {
  OdGePoint3d ins = e.location();
  OdGeVector3d n = e.normal(), dir = e.direction();
  double width = e.width(), height = e.height(), textHeight = e.textHeight(),
         extH = e.actualHeight(), extW = e.actualWidth(), spacing = e.lineSpacingFactor();
  int attach = e.attachment(), flow = e.flowDirection(),
      spacingStyle = e.lineSpacingStyle() == OdDb::kExactly ? 2 : 1;
  OdString contents = e.contents();
  ar.bd3(ins);
  ar.bd3(n);
  ar.bd3(dir);
  ar.bd(width);
  if (ar.r2007()) ar.bd(height);
  ar.bd(textHeight);
  ar.bs(attach);
  ar.bs(flow);
  ar.bd(extH);
  ar.bd(extW);
  ar.text(contents);
  if (ar.r2000()) {
    bool unknown = false;
    ar.bs(spacingStyle);
    ar.bd(spacing);
    ar.b(unknown);
  }
  if (ar.r2004()) {
    int fill = 0;
    ar.bl(fill);
    if (fill & 1) {
      int scale = 0, transparency = 0;
      DwgColor c;
      ar.bl(scale);
      ar.color(c);
      ar.bl(transparency);
    }
  }
  OdDbObjectId style = e.textStyle();
  ar.id(style);
  if (!ar.isReading() || ar.failed()) return;
  e.setLocation(ins);
  e.setNormal(odDwgFileNormal(n));
  if (odLength(dir) > 1e-12) e.setDirection(dir);
  e.setWidth(width);
  e.setHeight(height);
  try {
    if (textHeight > 0) e.setTextHeight(textHeight);
    e.setAttachment(attach);
    if (spacing > 0) e.setLineSpacingFactor(spacing);
  } catch (const OdError&) {
    // A value the kit refuses keeps its default.
  }
  e.setFlowDirection(flow);
  e.setLineSpacingStyle(spacingStyle == 2 ? OdDb::kExactly : OdDb::kAtLeast);
  e.setActualSize(extW, extH);
  e.setContents(contents);
  if (!style.isNull()) e.setTextStyle(style);
}

namespace {

// Writing: the kit keeps the vertices; each gets its direction and miter, and the two lines
// of the standard style their offsets along the miter.
void mlineOut(DwgArchive& ar, const OdDbMline& e, uint64_t style) {
  DwgBitWriter& d = *ar.out();
  const std::vector<OdGePoint3d>& v = e.vertices();
  const OdGeVector3d n = e.normal();
  d.bitDouble(e.scale());
  d.rawChar(e.justification());
  d.bit3d(v.empty() ? OdGePoint3d() : v.front());
  d.bit3d({n.x, n.y, n.z});
  d.bitShort(e.isClosed() ? 3 : 1);
  d.rawChar(2);
  d.bitShort(int(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    const OdGePoint3d& a = v[i];
    const OdGePoint3d& b = i + 1 < v.size() ? v[i + 1] : (e.isClosed() ? v.front() : a);
    OdGeVector3d dir = {b.x - a.x, b.y - a.y, b.z - a.z};
    if (odLength(dir) < 1e-12 && i > 0)
      dir = {a.x - v[i - 1].x, a.y - v[i - 1].y, a.z - v[i - 1].z};
    dir = odLength(dir) < 1e-12 ? OdGeVector3d{1, 0, 0} : odNormalized(dir);
    const OdGeVector3d miter = odNormalized(odCross(n, dir));
    d.bit3d(a);
    d.bit3d({dir.x, dir.y, dir.z});
    d.bit3d({miter.x, miter.y, miter.z});
    for (double offset : {0.5, -0.5}) {
      d.bitShort(2);
      d.bitDouble(offset * e.scale());
      d.bitDouble(0.0);
      d.bitShort(0);
    }
  }
  ar.handleOut()->handle(5, style);
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbMline& e, uint64_t& style) {
  if (!ar.isReading()) return mlineOut(ar, e, style);
  double scale = 1;
  int just = 0, flags = 0, lines = 0, nv = 0;
  OdGePoint3d base;
  OdGeVector3d n;
  ar.bd(scale);
  ar.rc(just);
  ar.bd3(base);
  ar.bd3(n);
  ar.bs(flags);
  ar.rc(lines);
  ar.bs(nv);
  nv = ar.listCount(nv, 18);
  std::vector<OdGePoint3d> verts;
  for (int i = 0; i < nv && !ar.failed(); ++i) {
    OdGePoint3d v;
    OdGeVector3d dir, miter;
    ar.bd3(v);
    ar.bd3(dir);
    ar.bd3(miter);
    verts.push_back(v);
    for (int l = 0; l < lines && !ar.failed(); ++l) {
      for (int part = 0; part < 2; ++part) {  // segment, then area-fill parameters
        int k = 0;
        ar.bs(k);
        k = ar.listCount(k, 2);
        for (int q = 0; q < k; ++q) {
          double d = 0;
          ar.bd(d);
        }
      }
    }
  }
  style = ar.handle();
  if (ar.failed()) return;
  e.setScale(scale);
  e.setJustification(just);
  e.setClosed(flags & 2);
  e.setNormal(odDwgFileNormal(n));
  e.setVertices(std::move(verts));
}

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
  constexpr int kMaxFrozenLayers = 4096;
  if (ar.failed() || frozen <= 0 || frozen > kMaxFrozenLayers) return;
  OdDbObjectIdArray layers;
  for (int i = 0; i < frozen && !ar.failed(); ++i) {
    OdDbObjectId id;
    ar.id(id);
    if (!id.isNull()) layers.push_back(id);
  }
  if (!ar.failed()) e.setFrozenLayers(std::move(layers));
}

namespace {

// Binary modeler data has no length of its own: it runs to its end record, which older and
// newer modelers spell differently.
constexpr std::string_view kSabEnds[] = {
    std::string_view("\x0e\x03" "End\x0e\x02of\x0e\x04" "ACIS\x0d\x04" "data", 21),
    std::string_view("\x0e\x03" "End\x0e\x02of\x0e\x03" "ASM\x0d\x04" "data", 20)};

// The length of binary data up to and with its end record; 0 when it has none.
size_t sabLength(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t best = std::string_view::npos;
  for (std::string_view end : kSabEnds)
    if (size_t at = bytes.find(end); at != std::string_view::npos && (best == std::string_view::npos || at + end.size() < best))
      best = at + end.size();
  return best == std::string_view::npos ? 0 : best;
}

// Writing: SAT text in one block, each character but control ones stored as 159 minus its
// code; binary data up to its end record. A solid without data is written empty.
void modelerOut(DwgArchive& ar, const OdDbModelerEntity& e) {
  DwgBitWriter& d = *ar.out();
  const int version = e.modelerVersion();
  const bool sat = version != 2 && !e.acisData().empty();
  const bool sab = version == 2 && e.binaryData().size() >= 15;
  d.bit(!sat && !sab);
  if (sat) {
    d.bit(false);
    d.bitShort(1);
    std::string text;
    for (const OdString& line : e.acisData()) text += odUtf8(line) + "\n";
    for (char& c : text)
      if (uint8_t(c) > 32) c = char(159 - uint8_t(c));
    d.bitLong(int32_t(text.size()));
    d.rawBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    d.bitLong(0);
  } else if (sab) {
    const std::vector<uint8_t>& b = e.binaryData();
    d.bit(false);
    d.bitShort(2);
    const size_t n = sabLength(b.data(), b.size());
    d.rawBytes(b.data(), n ? n : b.size());
    if (!n) {
      const std::string_view end = kSabEnds[0];
      d.rawBytes(reinterpret_cast<const uint8_t*>(end.data()), end.size());
    }
  }
  d.bit(false);  // no wireframe
  d.bit(true);   // nothing further
  if (ar.r2013()) {
    // No revision: its flag, numbers and identifier.
    d.bit(false);
    d.bitLong(0);
    d.bitShort(0);
    d.bitShort(0);
    for (int i = 0; i < 8; ++i) d.rawChar(0);
    d.bitLong(0);  // end mark
  }
  // Binary data names its history, from 2007 after its materials.
  if (sab) {
    if (ar.r2007()) d.bitLong(0);
    ar.handleOut()->handle(4, 0);
  }
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbModelerEntity& e) {
  if (!ar.isReading()) return modelerOut(ar, e);
  bool empty = true;
  ar.b(empty);
  if (empty) return;
  bool unknown = false;
  int version = 0;
  ar.b(unknown);
  ar.bs(version);
  e.setModelerVersion(version);
  DwgBitReader& d = ar.data();
  if (version == 1) {
    // SAT text in blocks, each character but control ones stored as 159 minus its code.
    std::string sat;
    for (int blocks = 0; blocks < 100000; ++blocks) {
      const uint32_t n = uint32_t(d.bitLong());
      if (n == 0 || d.failed() || size_t(n) * 8 > d.bitsLeft()) break;
      const size_t at = sat.size();
      sat.resize(at + n);
      d.rawBytes(reinterpret_cast<uint8_t*>(sat.data() + at), n);
    }
    for (char& c : sat) {
      const uint8_t u = uint8_t(c);
      if (u > 32) c = char(159 - u);
    }
    std::vector<OdString> lines;
    size_t start = 0;
    for (size_t i = 0; i <= sat.size(); ++i) {
      if (i == sat.size() || sat[i] == '\n' || sat[i] == '\r') {
        if (i > start) lines.push_back(odWide(sat.substr(start, i - start)));
        start = i + 1;
      }
    }
    e.setAcisData(std::move(lines));
  } else if (version == 2) {
    // Binary data in the object up to its end record; from 2013 it may live in the file's
    // data storage instead, and then the object holds none.
    DwgBitReader probe = d;
    std::vector<uint8_t> rest(d.bitsLeft() / 8);
    probe.rawBytes(rest.data(), rest.size());
    const size_t n = sabLength(rest.data(), rest.size());
    if (n == 0) return;
    rest.resize(n);
    d.rawBytes(rest.data(), n);
    e.setBinaryData(std::move(rest));
  }
}

void dwgFields(DwgArchive& ar, OdDbRasterImage& e, uint64_t& imageDef, uint64_t reactor) {
  const bool writing = !ar.isReading();
  int classVersion = 0, display = e.displayOptions(), brightness = e.brightness(),
      contrast = e.contrast(), fade = e.fade(),
      clipType = e.clipBoundaryType() == OdDbRasterImage::kPoly ? 2 : 1;
  OdGePoint3d origin;
  OdGeVector3d u, v;
  OdGePoint2d size = e.imageSize();
  bool clipped = e.isClipped();
  std::vector<OdGePoint2d> clip = writing ? e.clipBoundary() : std::vector<OdGePoint2d>();
  if (writing) {
    // The kit keeps the whole image's vectors; the file one pixel's.
    e.getOrientation(origin, u, v);
    if (size.x > 0) u = u * (1.0 / size.x);
    if (size.y > 0) v = v * (1.0 / size.y);
    if (clip.size() < 2) clip = {{-0.5, -0.5}, {size.x - 0.5, size.y - 0.5}}, clipType = 1;
    if (clipType == 1 && clip.size() > 2) clip.resize(2);
  }
  ar.bl(classVersion);
  ar.bd3(origin);
  ar.bd3(u);
  ar.bd3(v);
  ar.rd2(size);
  ar.bs(display);
  ar.b(clipped);
  ar.rc(brightness);
  ar.rc(contrast);
  ar.rc(fade);
  if (ar.version() >= OdDb::vAC29) {
    bool inside = false;
    ar.b(inside);
  }
  ar.bs(clipType);
  int n = writing ? int(clip.size()) : 2;
  if (clipType != 1) ar.bl(n);
  n = ar.listCount(n, 128);
  clip.resize(static_cast<size_t>(n));
  for (OdGePoint2d& p : clip) ar.rd2(p);
  ar.ref(imageDef, 5);
  ar.ref(reactor, 3);  // the definition's reactor
  if (writing || ar.failed()) return;
  if (!(size.x > 0 && size.y > 0)) odThrow(eInvalidInput);
  // The file gives one pixel's vectors; the kit keeps the whole image's.
  e.setOrientation(origin, u * size.x, v * size.y);
  e.setImageSize(size);
  e.setDisplayOptions(display);
  e.setClipped(clipped);
  e.setBrightness(brightness);
  e.setContrast(contrast);
  e.setFade(fade);
  if (clip.size() >= 2)
    e.setClipBoundary(clipType == 2 ? OdDbRasterImage::kPoly : OdDbRasterImage::kRect, clip);
}

void dwgFields(DwgArchive& ar, OdDbRasterImageDef& e) {
  int classVersion = 0, units = 0;
  OdGePoint2d size = e.size(), pixel = e.resolutionMMPerPixel();
  OdString path = e.sourceFileName();
  bool loaded = e.isLoaded();
  ar.bl(classVersion);
  ar.rd2(size);
  ar.text(path);
  ar.b(loaded);
  ar.rc(units);
  ar.rd2(pixel);
  if (!ar.isReading() || ar.failed()) return;
  e.setSourceFileName(path);
  if (size.x >= 1 && size.y >= 1 && size.x <= 1e9 && size.y <= 1e9)
    e.setImageSize(int(size.x), int(size.y));
  e.setResolutionMMPerPixel(pixel);
}

void dwgFields(DwgArchive& ar, OdDbHatch& e) {
  const bool writing = !ar.isReading();
  DwgBitReader& d = ar.data();
  bool gradient = false;
  std::vector<OdCmColor> colors;
  std::vector<double> shifts;
  if (ar.r2004()) {
    if (writing) e.getGradientColors(colors, shifts);
    int isGradient = e.isGradient() ? 1 : 0, reserved = 0, oneColor = e.gradientOneColorMode(),
        nColors = writing ? int(colors.size()) : 0;
    double angle = e.gradientAngle(), shift = e.gradientShift(), tint = e.shadeTintValue();
    ar.bl(isGradient);
    ar.bl(reserved);
    ar.bd(angle);
    ar.bd(shift);
    ar.bl(oneColor);
    ar.bd(tint);
    ar.bl(nColors);
    nColors = ar.listCount(nColors, 4);
    colors.resize(size_t(nColors));
    shifts.resize(size_t(nColors));
    for (int i = 0; i < nColors; ++i) {
      OdCmColor& col = colors[size_t(i)];
      DwgColor c;
      if (col.isByColor())
        c.hasRgb = true, c.rgb = uint32_t(col.red() << 16 | col.green() << 8 | col.blue());
      else
        c.index = col.colorIndex();
      ar.bd(shifts[size_t(i)]);
      ar.color(c);
      if (writing) continue;
      if (c.hasRgb)
        col.setRGB(uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb));
      else if (c.index >= 0 && c.index <= 256)
        col.setColorIndex(c.index);
    }
    OdString gradientName = e.gradientName();
    ar.text(gradientName);
    gradient = isGradient != 0;
    if (gradient && !writing) {
      e.setGradientAngle(angle);
      e.setGradientShift(shift);
      e.setGradientOneColorMode(oneColor != 0);
      e.setShadeTintValue(tint);
      e.setGradient(OdDbHatch::kPreDefinedGradient, gradientName);
    }
  }
  double elevation = e.elevation();
  OdGeVector3d n = e.normal();
  OdString name = e.patternName();
  bool solid = e.isSolidFill(), associative = e.associative();
  // Before 2004 a gradient is a solid fill (in its first colour, which the writer gives the
  // entity).
  if (writing && !ar.r2004() && e.isGradient()) solid = true, name = u"SOLID";
  int nPaths = e.numLoops();
  ar.bd(elevation);
  ar.bd3(n);
  ar.text(name);
  ar.b(solid);
  ar.b(associative);
  ar.bl(nPaths);
  nPaths = ar.listCount(nPaths, 34);
  bool derived = false;
  for (int p = 0; p < nPaths && !ar.failed(); ++p) {
    OdDbHatchLoop loop = writing ? e.loopAt(p) : OdDbHatchLoop();
    int flags = loop.type;
    ar.bl(flags);
    loop.type = flags;
    derived = derived || (flags & 4);
    if (!(flags & 2)) {
      int ns = int(loop.edges.size());
      ar.bl(ns);
      ns = ar.listCount(ns, 8);
      loop.edges.resize(size_t(ns));
      for (int s = 0; s < ns && !ar.failed(); ++s) {
        OdDbHatchEdge& edge = loop.edges[size_t(s)];
        int kind = edge.type;
        ar.rc(kind);
        switch (kind) {
          case 1:
            ar.rd2(edge.start);
            ar.rd2(edge.end);
            break;
          case 2:
            edge.type = OdDbHatchEdge::kCirArc;
            ar.rd2(edge.center);
            ar.bd(edge.radius);
            ar.bd(edge.startAngle);
            ar.bd(edge.endAngle);
            ar.b(edge.ccw);
            break;
          case 3:
            edge.type = OdDbHatchEdge::kEllArc;
            ar.rd2(edge.center);
            ar.rd2(edge.majorAxis);
            ar.bd(edge.ratio);
            ar.bd(edge.startAngle);
            ar.bd(edge.endAngle);
            ar.b(edge.ccw);
            break;
          case 4: {
            edge.type = OdDbHatchEdge::kSpline;
            int nk = int(edge.knots.size()), nc = int(edge.controlPoints.size());
            if (writing) edge.rational = edge.rational && edge.weights.size() == size_t(nc);
            ar.bl(edge.degree);
            ar.b(edge.rational);
            ar.b(edge.periodic);
            ar.bl(nk);
            ar.bl(nc);
            nk = ar.listCount(nk, 2);
            nc = ar.listCount(nc, 128);
            edge.knots.resize(static_cast<size_t>(nk));
            for (double& k : edge.knots) ar.bd(k);
            edge.controlPoints.resize(size_t(nc));
            if (edge.rational) edge.weights.resize(size_t(nc), 1.0);
            for (int c = 0; c < nc; ++c) {
              ar.rd2(edge.controlPoints[size_t(c)]);
              if (edge.rational) ar.bd(edge.weights[size_t(c)]);
            }
            if (ar.r2010()) {
              int nf = int(edge.fitPoints.size());
              ar.bl(nf);
              nf = ar.listCount(nf, 128);
              edge.fitPoints.resize(static_cast<size_t>(nf));
              for (OdGePoint2d& pt : edge.fitPoints) ar.rd2(pt);
            }
            if (!writing && (edge.degree < 1 || edge.degree > 25)) d.fail();
            break;
          }
          default:
            if (writing) odThrow(eInvalidInput);
            d.fail();
            break;
        }
      }
    } else {
      bool bulges = !loop.bulges.empty();
      int nv = int(loop.vertices.size());
      ar.b(bulges);
      ar.b(loop.closed);
      ar.bl(nv);
      nv = ar.listCount(nv, 128);
      loop.vertices.resize(size_t(nv));
      loop.bulges.resize(bulges ? size_t(nv) : 0, 0.0);
      for (int v = 0; v < nv; ++v) {
        ar.rd2(loop.vertices[size_t(v)]);
        if (bulges) ar.bd(loop.bulges[size_t(v)]);
      }
    }
    int handles = 0;  // boundary objects are not kept
    ar.bl(handles);
    if (!writing && !ar.failed()) e.appendLoop(std::move(loop));
  }
  int style = e.hatchStyle(), patternType = e.patternType();
  ar.bs(style);
  ar.bs(patternType);
  OdHatchPattern lines = writing ? e.patternDefinitionLines() : OdHatchPattern();
  if (!solid) {
    double angle = e.patternAngle(), scale = e.patternScale();
    bool isDouble = e.patternDouble();
    int nLines = int(lines.size());
    ar.bd(angle);
    ar.bd(scale);
    ar.b(isDouble);
    ar.bs(nLines);
    nLines = ar.listCount(nLines, 10);
    lines.resize(size_t(nLines));
    for (int i = 0; i < nLines && !ar.failed(); ++i) {
      OdHatchPatternLine& l = lines[size_t(i)];
      int nd = int(l.m_dashes.size());
      ar.bd(l.m_dLineAngle);
      ar.bd(l.m_basePoint.x);
      ar.bd(l.m_basePoint.y);
      ar.bd(l.m_patternOffset.x);
      ar.bd(l.m_patternOffset.y);
      ar.bs(nd);
      nd = ar.listCount(nd, 2);
      l.m_dashes.resize(static_cast<size_t>(nd));
      for (double& dash : l.m_dashes) ar.bd(dash);
    }
    if (!writing) {
      e.setPatternAngle(angle);
      if (scale > 0) e.setPatternScale(scale);
      e.setPatternDouble(isDouble);
    }
  }
  if (derived) {
    double pixel = 1;
    ar.bd(pixel);
  }
  std::vector<OdGePoint2d> seeds = e.seedPoints();
  int nSeeds = int(seeds.size());
  ar.bl(nSeeds);
  nSeeds = ar.listCount(nSeeds, 128);
  seeds.resize(size_t(nSeeds));
  for (OdGePoint2d& pt : seeds) ar.rd2(pt);
  if (writing || ar.failed()) return;
  e.setElevation(elevation);
  e.setNormal(odDwgFileNormal(n));
  e.setAssociative(associative);
  e.setHatchStyle(std::clamp(style, 0, 2));
  e.setSeedPoints(std::move(seeds));
  e.setPattern(static_cast<OdDbHatch::HatchPatternType>(std::clamp(patternType, 0, 2)),
               solid ? OdString(u"SOLID") : name);
  if (!e.isSolidFill()) e.setPatternDefinitionLines(std::move(lines));
  if (gradient && !colors.empty()) {
    e.setHatchObjectType(OdDbHatch::kGradientObject);
    e.setGradientColors(colors, shifts);
  }
}

namespace {

// The item header before the compound document: two bytes, then the frame's four corners
// (upper left, upper right, lower right, lower left) as three doubles each.
constexpr size_t kOleCornersAt = 2, kOleHeader = kOleCornersAt + 4 * 24, kOleItemHeader = 0x80;

bool oleHasHeader(const std::vector<uint8_t>& d) {
  static constexpr uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (d.size() < kOleHeader) return false;
  // Data that starts with its compound document has no header.
  return !std::equal(kSig, kSig + 8, d.begin());
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbOle2Frame& e) {
  std::vector<uint8_t> data;
  if (!ar.isReading()) {
    data = e.data();
    // An item made here starts with its compound document: the header that carries the
    // frame goes before it.
    if (!oleHasHeader(data)) {
      std::vector<uint8_t> head(kOleItemHeader, 0);
      head[0] = 0x80, head[1] = 0x55;
      data.insert(data.begin(), head.begin(), head.end());
    }
  }
  int type = e.type(), mode = e.tileMode(), size = int(data.size());
  ar.bs(type);
  if (ar.r2000()) ar.bs(mode);
  ar.bl(size);
  if (!ar.isReading()) {
    // The header carries the frame, which may have moved since the data was read.
    const OdDbOle2Frame::Rect r = e.position();
    size_t at = kOleCornersAt;
    for (const OdGePoint3d& p : {r.upLeft, r.upRight, r.lowRight, r.lowLeft})
      for (double v : {p.x, p.y, p.z}) {
        std::memcpy(data.data() + at, &v, 8);
        at += 8;
      }
    ar.out()->rawBytes(data.data(), data.size());
    if (ar.r2000()) ar.out()->rawChar(0);  // aspect not locked
    return;
  }
  if (size < 0 || size_t(size) * 8 > ar.data().bitsLeft() || size_t(size) > OdDbOle2Frame::kMaxData)
    return ar.data().fail();
  data.resize(static_cast<size_t>(size));
  ar.data().rawBytes(data.data(), data.size());
  if (ar.failed()) return;
  e.setType(type);
  e.setTileMode(mode);
  if (oleHasHeader(data)) {
    OdGePoint3d c[4];
    size_t at = kOleCornersAt;
    bool finite = true;
    for (OdGePoint3d& p : c)
      for (double* v : {&p.x, &p.y, &p.z}) {
        std::memcpy(v, data.data() + at, 8);
        finite = finite && std::isfinite(*v);
        at += 8;
      }
    if (finite) e.setPosition({c[0], c[1], c[2], c[3]});
  }
  e.setData(std::move(data));
}

// ---- Any entity by its type number --------------------------------------------------------

void dwgEntityFields(DwgArchive& ar, OdDbEntity& entity, int type, DwgOwned& owned,
                     DwgEntityRefs& refs) {
  // Kinds with a home of their own carry their fields in their entry.
  if (const OdDbEntityKind* kind = type > 0 ? odDbKindByDwgType(type) : nullptr;
      kind && kind->dwgFields)
    return kind->dwgFields(ar, entity, type, owned, refs);
  using namespace dwgtype;
  OdDbEntity* e = &entity;
  switch (type) {
    case kRegion:
    case k3dSolid:
    case kBody: return dwgFields(ar, static_cast<OdDbModelerEntity&>(*e));
    case kMline: return dwgFields(ar, static_cast<OdDbMline&>(*e), refs.mlineStyle);
    case kOle2Frame: return dwgFields(ar, static_cast<OdDbOle2Frame&>(*e));
    case kHatch: return dwgFields(ar, static_cast<OdDbHatch&>(*e));
    case kText: return dwgFields(ar, static_cast<OdDbText&>(*e));
    case kAttrib: return dwgFields(ar, static_cast<OdDbAttribute&>(*e));
    case kAttdef: return dwgFields(ar, static_cast<OdDbAttributeDefinition&>(*e));
    case kMtext: return dwgFields(ar, static_cast<OdDbMText&>(*e));
    case kViewportEnt: return dwgFields(ar, static_cast<OdDbViewport&>(*e));
    default:
      if (type < 0)
        return dwgFields(ar, static_cast<OdDbRasterImage&>(*e), refs.imageDef, refs.imageReactor);
      odThrow(eInvalidInput);
  }
}

