// DXF reading of the symbol table records: LAYER, LTYPE, STYLE, VPORT, DIMSTYLE,
// BLOCK_RECORD, APPID, VIEW and UCS.

#include <cstdlib>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/db_symtab_kinds.h"
#include "exchange/kit/dxf/dxf_entity_in.h"
#include "exchange/kit/od_error.h"

namespace {

OdDbObjectId readLayer(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbLayerTableRecord, OdDbLayerTable>(in.db()->getLayerTableId(), name);
  if (!rec) return {};
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    switch (r.code) {
      case 70: {
        int f = r.asInt32();
        rec->setIsFrozen(f & 1), rec->setIsLocked(f & 4);
        break;
      }
      case 62: {
        int c = r.asInt32();
        rec->setIsOff(c < 0);
        c = std::abs(c);
        if (c >= 1 && c <= 255) {
          OdCmColor col;
          col.setColorIndex(c);
          rec->setColor(col);
        }
        break;
      }
      case 420: {
        uint32_t v = uint32_t(r.asInt());
        OdCmColor col;
        col.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        rec->setColor(col);
        break;
      }
      case 6: rec->setLinetypeObjectId(in.linetypeByName(r.text)); break;
      case 370: rec->setLineWeight(r.asInt32()); break;
      case 290: rec->setIsPlottable(r.asInt() != 0); break;
    }
  }
  return rec->objectId();
}

OdDbObjectId readLtype(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbLinetypeTableRecord, OdDbLinetypeTable>(
      in.db()->getLinetypeTableId(), name);
  if (!rec) return {};
  int dash = -1;
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    switch (r.code) {
      case 3: rec->setComments(in.text(r)); break;
      case 40: rec->setPatternLength(r.asDouble()); break;
      case 49:
        // More dashes than the formats store are dropped.
        if (dash + 1 >= OdDbLinetypeTableRecord::kMaxDashes) {
          dash = OdDbLinetypeTableRecord::kMaxDashes;
          break;
        }
        rec->setNumDashes(++dash + 1);
        rec->setDashLengthAt(dash, r.asDouble());
        break;
      default:
        if (dash < 0 || dash >= rec->numDashes()) break;
        switch (r.code) {
          case 75: rec->setShapeNumberAt(dash, r.asInt32()); break;
          case 46: rec->setShapeScaleAt(dash, r.asDouble()); break;
          case 50: rec->setShapeRotationAt(dash, r.asDouble() * in.kDeg); break;
          case 44: rec->setShapeOffsetAt(dash, {r.asDouble(), rec->shapeOffsetAt(dash).y}); break;
          case 45: rec->setShapeOffsetAt(dash, {rec->shapeOffsetAt(dash).x, r.asDouble()}); break;
          case 74: rec->setShapeIsUcsOrientedAt(dash, r.asInt() & 1); break;
          case 9: rec->setTextAt(dash, in.text(r)); break;
        }
    }
  }
  return rec->objectId();
}

OdDbObjectId readStyle(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbTextStyleTableRecord, OdDbTextStyleTable>(
      in.db()->getTextStyleTableId(), name);
  if (!rec) return {};
  OdString face;
  int fontFlags = -1;
  bool inAcad = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    try {
      switch (r.code) {
        case 70: {
          int f = r.asInt32();
          rec->setIsShapeFile(f & 1), rec->setIsVertical(f & 4);
          break;
        }
        case 40: rec->setTextSize(r.asDouble()); break;
        case 41: rec->setXScale(r.asDouble()); break;
        case 50: rec->setObliquingAngle(r.asDouble() * in.kDeg); break;
        case 71: {
          int f = r.asInt32();
          rec->setIsBackwards(f & 2), rec->setIsUpsideDown(f & 4);
          break;
        }
        case 42: rec->setPriorSize(r.asDouble()); break;
        case 3: rec->setFileName(in.text(r)); break;
        case 4: rec->setBigFontFileName(in.text(r)); break;
        case 1001: inAcad = r.text == "ACAD"; break;
        case 1000: if (inAcad) face = in.text(r); break;
        case 1071: if (inAcad) fontFlags = r.asInt32(); break;
      }
    } catch (const OdError& e) {
      if (e.code() == eFilerError) throw;
    }
  }
  if (!face.empty()) {
    // The font descriptor packs italic, bold, charset and pitch-and-family in one value.
    const int f = fontFlags < 0 ? 0 : fontFlags;
    rec->setFont(face, f & 0x2000000, f & 0x1000000, (f >> 8) & 0xFF, f & 0xFF);
  }
  return rec->objectId();
}

OdDbObjectId readVport(OdDxfEntityIn& in, const OdString& name) {
  auto table = odOpen<OdDbViewportTable>(in.db()->getViewportTableId());
  OdSmartPtr<OdDbViewportTableRecord> rec;
  // The first "*Active" record fills the database's own; further ones are added.
  if (odNamesEqual(name, u"*Active") && in.claimActiveViewport())
    rec = odOpen<OdDbViewportTableRecord>(in.db()->activeViewportId());
  if (!rec) {
    rec = odNew<OdDbViewportTableRecord>();
    try {
      rec->setName(name);
      table->add(rec);
    } catch (const OdError&) {
      return {};
    }
  }
  double aspect = 0, height = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    switch (r.code) {
      case 10: { OdGePoint3d p = in.point(i); rec->setLowerLeftCorner({p.x, p.y}); break; }
      case 11: { OdGePoint3d p = in.point(i); rec->setUpperRightCorner({p.x, p.y}); break; }
      case 12: { OdGePoint3d p = in.point(i); rec->setCenterPoint({p.x, p.y}); break; }
      case 16: { OdGePoint3d p = in.point(i); rec->setViewDirection(odVec(p)); break; }
      case 17: rec->setTarget(in.point(i)); break;
      case 40: height = r.asDouble(); break;
      case 41: aspect = r.asDouble(); break;
      case 51: rec->setViewTwist(r.asDouble() * in.kDeg); break;
    }
  }
  try {
    if (height > 0) rec->setHeight(height);
    if (height > 0 && aspect > 0) rec->setWidth(height * aspect);
  } catch (const OdError&) {
  }
  return rec->objectId();
}

OdDbObjectId readDimstyle(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbDimStyleTableRecord, OdDbDimStyleTable>(
      in.db()->getDimStyleTableId(), name);
  if (!rec) return {};
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    if (r.code == 2 || r.code == 70 || r.code == 105 || r.code == 5 || r.code == 100 ||
        r.code == 330 || r.code >= 1000)
      continue;
    try {
      if (r.code == 287) { rec->setDimfit(r.asInt32()); continue; }
      if (r.code == 270) { rec->setDimunit(r.asInt32()); continue; }
      OdDimVar dv = OdDbDimVars::byCode(r.code);
      if (dv == OdDimVar::kCount) continue;
      switch (OdDbDimVars::info(dv).kind) {
        case 'D': rec->vars().set(dv, r.asDouble()); break;
        case 'S': rec->vars().set(dv, in.text(r)); break;
        case 'H':
          // A text style (DIMTXSTY) or an arrow block, once the whole file is read.
          if (r.code < 340 || r.code > 344) break;
          in.later(r.asHandle(), [rec, dv](const OdDbObjectId& id) {
            const bool ok = dv == OdDimVar::DIMTXSTY ? bool(odOpen<OdDbTextStyleTableRecord>(id))
                                                     : bool(odOpen<OdDbBlockTableRecord>(id));
            if (ok) rec->vars().set(dv, id);
          });
          break;
        default: rec->vars().set(dv, int32_t(r.asInt32())); break;
      }
    } catch (const OdError& e) {
      if (e.code() == eFilerError) throw;
    }
  }
  return rec->objectId();
}

OdDbObjectId readBlockRecord(OdDxfEntityIn& in, const OdString&) {
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i].code == 2) return in.blockByName(in[i].text);
  return {};
}

OdDbObjectId readAppid(OdDxfEntityIn& in, const OdString& name) {
  try {
    return in.db()->registerApp(name);
  } catch (const OdError&) {
    return {};
  }
}

OdDbObjectId readView(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbViewTableRecord, OdDbViewTable>(in.db()->getViewTableId(), name);
  if (!rec) return {};
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    if (r.code == 10) { OdGePoint3d p = in.point(i); rec->setCenterPoint({p.x, p.y}); }
    else if (r.code == 40) rec->setHeight(r.asDouble());
    else if (r.code == 41) rec->setWidth(r.asDouble());
  }
  return rec->objectId();
}

OdDbObjectId readUcs(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbUCSTableRecord, OdDbUCSTable>(in.db()->getUCSTableId(), name);
  if (!rec) return {};
  OdGeVector3d x{1, 0, 0}, y{0, 1, 0};
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    if (r.code == 10) rec->setOrigin(in.point(i));
    else if (r.code == 11) x = odVec(in.point(i));
    else if (r.code == 12) y = odVec(in.point(i));
  }
  rec->setAxes(x, y);
  return rec->objectId();
}

const OdDbTableRecordKind kKinds[] = {
    {"LAYER", readLayer},
    {"LTYPE", readLtype},
    {"STYLE", readStyle},
    {"VPORT", readVport},
    {"DIMSTYLE", readDimstyle},
    {"BLOCK_RECORD", readBlockRecord},
    {"APPID", readAppid},
    {"VIEW", readView},
    {"UCS", readUcs},
};

}  // namespace

const OdDbTableRecordKind* odDbTableRecordKindByDxfName(std::string_view name) {
  for (const OdDbTableRecordKind& k : kKinds)
    if (name == k.dxfName) return &k;
  return nullptr;
}
