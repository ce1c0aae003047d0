// DXF reading and writing of the symbol table records: LAYER, LTYPE, STYLE, VPORT, DIMSTYLE,
// BLOCK_RECORD, APPID, VIEW and UCS.

#include <cstdlib>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/db_symtab_kinds.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/od_version.h"
#include "exchange/kit/od_error.h"

namespace {

// Applies the groups in file order to the record that in.record supplies for the name, so where
// two groups set the same property the later one wins. Without a record the result is a null id,
// as in the other readers that use in.record.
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
        // The sign carries the off state and the magnitude the colour: -3 gives an off layer of
        // index 3. A magnitude of 0 or above 255 still sets the on/off state but leaves the colour
        // as it was.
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
        // The value packs red, green and blue from the high byte down: 0xFF8000 gives 255, 128, 0.
        // It replaces the index colour of a group 62 read earlier, which is the order writeLayer
        // uses.
        uint32_t v = uint32_t(r.asInt());
        OdCmColor col;
        col.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        rec->setColor(col);
        break;
      }
      case 6: rec->setLinetypeObjectId(in.linetypeByName(r.text)); break;
      case 370: rec->setLineWeight(r.asInt32()); break;
      case 290: rec->setIsPlottable(r.asInt() != 0); break;
      case 390:
        // The plot-style name's placeholder comes with the objects, after the tables.
        in.later(r.asHandle(), [id = rec->objectId()](const OdDbObjectId& style) {
          // The callback holds the layer's id rather than the record, so the layer is opened again
          // when the handle is resolved, and nothing happens if that fails.
          if (auto layer = odOpen<OdDbLayerTableRecord>(id)) layer->setPlotStyleName(style);
        });
        break;
    }
  }
  return rec->objectId();
}

// Each group 49 starts a dash, and the groups that follow describe that dash until the next 49, so
// the result depends on group order. `dash` is the index of the current dash, -1 before the first.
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
          // Setting the index to 12 puts it outside numDashes(), so the shape and text groups of a
          // dropped dash are skipped below instead of overwriting the last kept one. At the 13th
          // dash the index is 11, 11 + 1 reaches the limit and it becomes 12; further dashes leave
          // it there.
          dash = OdDbLinetypeTableRecord::kMaxDashes;
          break;
        }
        // The list grows by one before the length is stored, because the dash accessors raise for
        // an index outside it. The first dash moves the index from -1 to 0 and the count to 1.
        rec->setNumDashes(++dash + 1);
        rec->setDashLengthAt(dash, r.asDouble());
        break;
      default:
        // Covers groups that come before the first dash as well as those of a dropped one.
        if (dash < 0 || dash >= rec->numDashes()) break;
        switch (r.code) {
          case 75: rec->setShapeNumberAt(dash, r.asInt32()); break;
          case 46: rec->setShapeScaleAt(dash, r.asDouble()); break;
          case 50: rec->setShapeRotationAt(dash, r.asDouble() * in.kDeg); break;
          // The two halves of the offset come as separate groups, so each one keeps the half
          // already stored.
          case 44: rec->setShapeOffsetAt(dash, {r.asDouble(), rec->shapeOffsetAt(dash).y}); break;
          case 45: rec->setShapeOffsetAt(dash, {rec->shapeOffsetAt(dash).x, r.asDouble()}); break;
          // Bit 1 alone is kept. The text and shape bits are not stored, since writeLtype derives
          // them again from the text and the shape number.
          case 74: rec->setShapeIsUcsOrientedAt(dash, r.asInt() & 1); break;
          case 9: rec->setTextAt(dash, in.text(r)); break;
        }
    }
  }
  return rec->objectId();
}

// Font face and descriptor come from the ACAD extended data and are gathered during the loop,
// since setFont needs both at once. The other groups go straight to the record.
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
        // Each 1001 opens the data of another application, so the flag is set anew every time;
        // strings and numbers under other names must not be taken for the font.
        case 1001: inAcad = r.text == "ACAD"; break;
        case 1000: if (inAcad) face = in.text(r); break;
        case 1071: if (inAcad) fontFlags = r.asInt32(); break;
      }
    } catch (const OdError& e) {
      // A refused value costs just its own group and the style keeps what it had there, but a
      // filer error ends the read.
      if (e.code() == eFilerError) throw;
    }
  }
  if (!face.empty()) {
    // The font descriptor packs italic, bold, charset and pitch-and-family in one value.
    const int f = fontFlags < 0 ? 0 : fontFlags;
    // A face without a descriptor uses 0: neither bold nor italic, charset 0. As an example,
    // 0x2000022 gives bold, not italic, charset 0 and pitch-and-family 0x22.
    rec->setFont(face, f & 0x2000000, f & 0x1000000, (f >> 8) & 0xFF, f & 0xFF);
  }
  return rec->objectId();
}

// Works in two passes over the same groups: the first collects the settings into a local copy, the
// second sets the view itself. The record is either the database's active viewport or a new one,
// since viewport names may repeat and a lookup by name could not tell them apart.
OdDbObjectId readVport(OdDxfEntityIn& in, const OdString& name) {
  auto table = odOpen<OdDbViewportTable>(in.db()->getViewportTableId());
  OdSmartPtr<OdDbViewportTableRecord> rec;
  // The first "*Active" record fills the database's own; further ones are added.
  if (odNamesEqual(name, u"*Active") && in.claimActiveViewport())
    rec = odOpen<OdDbViewportTableRecord>(in.db()->activeViewportId());
  // Also reached when the active viewport could not be opened. A name the table refuses gives a
  // null id, and the new record is dropped.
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
  // The view's settings as the file gives them; a record without them keeps the writers'
  // defaults.
  OdDbViewportSettings s = rec->settings() ? *rec->settings() : OdDbViewportSettings();
  // Becomes true with the first settings group that could be read. It matters because setSettings
  // makes settings() non-null, which moves writeVport from its fixed defaults to the stored
  // values.
  bool settings = false;
  // The value is read before the lambda is entered, so a group that raises changes neither the
  // field nor the flag.
  auto set = [&](auto& field, auto value) { field = value, settings = true; };
  // Also marks the record as having the 2007 group set, without which writeVport leaves all of
  // these out.
  auto later2007 = [&](auto& field, auto value) { set(field, value), s.has2007 = true; };
  uint64_t visualStyle = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    try {
      switch (r.code) {
        // point() takes the index of the group, not the group, because the other coordinates of a
        // DXF point follow in groups of their own.
        case 13: { OdGePoint3d p = in.point(i); set(s.snapBase, OdGePoint2d{p.x, p.y}); break; }
        case 14: { OdGePoint3d p = in.point(i); set(s.snapSpacing, OdGePoint2d{p.x, p.y}); break; }
        case 15: { OdGePoint3d p = in.point(i); set(s.gridSpacing, OdGePoint2d{p.x, p.y}); break; }
        case 42: set(s.lens, r.asDouble()); break;
        case 43: set(s.front, r.asDouble()); break;
        case 44: set(s.back, r.asDouble()); break;
        case 50: set(s.snapAngle, r.asDouble() * in.kDeg); break;
        case 73: set(s.fastZoom, r.asInt32() != 0); break;
        case 74: set(s.ucsIcon, int(r.asInt32())); break;
        case 75: set(s.snapOn, r.asInt32() != 0); break;
        case 76: set(s.gridOn, r.asInt32() != 0); break;
        case 77: set(s.isometricSnap, r.asInt32() != 0); break;
        case 78: set(s.isoPair, int(r.asInt32())); break;
        case 281: set(s.renderMode, int(r.asInt32())); break;
        case 65: set(s.ucsPerViewport, r.asInt32() != 0); break;
        case 110: set(s.ucsOrigin, in.point(i)); break;
        case 111: set(s.ucsX, odVec(in.point(i))); break;
        case 112: set(s.ucsY, odVec(in.point(i))); break;
        case 79: set(s.orthoType, int(r.asInt32())); break;
        case 146: set(s.elevation, r.asDouble()); break;
        case 60: later2007(s.gridFlags, int(r.asInt32())); break;
        case 61: later2007(s.gridMajor, int(r.asInt32())); break;
        case 292: later2007(s.defaultLights, r.asInt32() != 0); break;
        case 282: later2007(s.lightingType, int(r.asInt32())); break;
        case 141: later2007(s.brightness, r.asDouble()); break;
        case 142: later2007(s.contrast, r.asDouble()); break;
        case 63: later2007(s.ambientIndex, int(r.asInt32())); break;
        case 421: later2007(s.ambientRgb, int32_t(r.asInt32())); break;
        // The handle is kept aside and resolved later. The settings flag has to be raised here
        // too, or a viewport whose one setting is a visual style would store it where settings()
        // does not show it.
        case 348: visualStyle = r.asHandle(), s.has2007 = true, settings = true; break;
      }
    } catch (const OdError& e) {
      if (e.code() == eFilerError) throw;  // a value that cannot be read keeps its default
    }
  }
  // Replaces the whole struct, so it must come before the callback below puts the visual style
  // into the record's copy.
  if (settings) rec->setSettings(s);
  if (visualStyle)
    in.laterObject(visualStyle, [rec](const OdDbObjectId& id) { rec->setVisualStyle(id); });
  // Height and aspect are held back until the loop ends, because the width needs both and they may
  // come in either order.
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
    // Group 41 is a ratio: height 9 with aspect 1.5 gives width 13.5. An aspect without a positive
    // height changes nothing, and if setHeight raises, the width is left alone as well.
    if (height > 0 && aspect > 0) rec->setWidth(height * aspect);
  } catch (const OdError&) {
  }
  return rec->objectId();
}

// Most groups are looked up by code in the dimension variable table and stored according to the
// variable's kind. Arrows and the text style refer to things that may not be read yet, so
// callbacks fill them in; these hold the record itself, which keeps it alive until they run.
OdDbObjectId readDimstyle(OdDxfEntityIn& in, const OdString& name) {
  auto rec = in.record<OdDbDimStyleTableRecord, OdDbDimStyleTable>(
      in.db()->getDimStyleTableId(), name);
  if (!rec) return {};
  for (size_t i = 0; i < in.size(); ++i) {
    const OdDxfGroup& r = in[i];
    // These groups carry the record's name, flags, handle, subclass markers, owner and extended
    // data, not dimension variables, so they must not reach the lookup by code.
    if (r.code == 2 || r.code == 70 || r.code == 105 || r.code == 100 ||
        r.code == 330 || r.code >= 1000)
      continue;
    try {
      // This group and 270 go through their own setters on the record rather than through the
      // lookup by code.
      if (r.code == 287) { rec->setDimfit(r.asInt32()); continue; }
      if (r.code >= 5 && r.code <= 7) {
        // Before 2000 the arrows go by name (the record's handle is 105); a reference (342
        // to 344) wins where a file has both.
        if (r.text.empty()) continue;  // the default arrow
        const OdDimVar dv = r.code == 5 ? OdDimVar::DIMBLK : r.code == 6 ? OdDimVar::DIMBLK1
                                                                         : OdDimVar::DIMBLK2;
        // The name fills the variable just when it is still null, while the reference callback
        // below sets it regardless. The reference therefore wins whichever of the two runs first.
        in.laterBlock(r.text, [rec, dv](const OdDbObjectId& id) {
          if (rec->vars().getId(dv).isNull()) rec->vars().set(dv, id);
        });
        continue;
      }
      if (r.code == 270) { rec->setDimunit(r.asInt32()); continue; }
      OdDimVar dv = OdDbDimVars::byCode(r.code);
      // kCount means that no variable has this code, and the group is ignored.
      if (dv == OdDimVar::kCount) continue;
      switch (OdDbDimVars::info(dv).kind) {
        case 'D': rec->vars().set(dv, r.asDouble()); break;
        case 'S': rec->vars().set(dv, in.text(r)); break;
        case 'H':
          // A text style (DIMTXSTY) or an arrow block, once the whole file is read.
          if (r.code < 340 || r.code > 344) break;
          // The target must open as the type the variable needs: a text style for DIMTXSTY, a
          // block record for the others. Otherwise the variable keeps its value.
          in.later(r.asHandle(), [rec, dv](const OdDbObjectId& id) {
            const bool ok = dv == OdDimVar::DIMTXSTY ? bool(odOpen<OdDbTextStyleTableRecord>(id))
                                                     : bool(odOpen<OdDbBlockTableRecord>(id));
            if (ok) rec->vars().set(dv, id);
          });
          break;
        // All remaining kinds, such as flags and colour indices, are held as int32_t; the cast
        // picks that alternative.
        default: rec->vars().set(dv, int32_t(r.asInt32())); break;
      }
    } catch (const OdError& e) {
      if (e.code() == eFilerError) throw;
    }
  }
  return rec->objectId();
}

// Finds the name in group 2 itself instead of using the one passed in, and hands back the block
// that blockByName gives for it. The other groups are not used; a record without group 2 gives a
// null id.
OdDbObjectId readBlockRecord(OdDxfEntityIn& in, const OdString&) {
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i].code == 2) return in.blockByName(in[i].text);
  return {};
}

// A name that registerApp refuses gives a null id instead of ending the import of the table.
OdDbObjectId readAppid(OdDxfEntityIn& in, const OdString& name) {
  try {
    return in.db()->registerApp(name);
  } catch (const OdError&) {
    return {};
  }
}

// Group 41 is the width itself here, unlike in VPORT, where it is the ratio of width to height.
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
  // Both axes are collected first because setAxes takes them together; one the file leaves out
  // stays at the world axis.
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

// ---- Writing: the groups after the record's name ----

void vportBody(OdDxfSink& out, const OdDbViewportTableRecord* r, int circleZoom) {
  const OdDbViewportSettings s = r->settings() ? *r->settings() : OdDbViewportSettings();
  out.i(70, 0);
  out.pt2(10, r->lowerLeftCorner());
  out.pt2(11, r->upperRightCorner());
  out.pt2(12, r->centerPoint());
  out.pt2(13, s.snapBase);
  out.pt2(14, s.snapSpacing);
  out.pt2(15, s.gridSpacing);
  const OdGeVector3d dir = r->viewDirection();
  out.pt(16, {dir.x, dir.y, dir.z});
  out.pt(17, r->target());
  out.d(40, r->height());
  // Written as the ratio that readVport multiplies by the height again: 12 by 9 gives 1.333. The
  // test avoids a division by zero for a viewport without height.
  out.d(41, r->height() > 0 ? r->width() / r->height() : 1.0);
  out.d(42, s.lens);
  out.d(43, s.front);
  out.d(44, s.back);
  out.d(50, s.snapAngle * OdDxfEntityOut::kDeg);
  out.d(51, r->viewTwist() * OdDxfEntityOut::kDeg);
  // The first entry is spelled out as std::pair to give the list its element type; bare braces
  // alone could not be deduced.
  for (auto [c, v] : {std::pair{71, 0}, {72, circleZoom}, {73, int(s.fastZoom)},
                      {74, s.ucsIcon}, {75, int(s.snapOn)}, {76, int(s.gridOn)},
                      {77, int(s.isometricSnap)}, {78, s.isoPair}})
    out.i(c, v);
}

void ltypeHead(OdDxfSink& out, const OdDbLinetypeTableRecord* r) {
  out.i(70, 0);
  out.str(3, r->comments());
  out.i(72, 65);
  // Announces how many group 49 entries follow, so both callers must write exactly numDashes() of
  // them.
  out.i(73, r->numDashes());
  out.d(40, r->patternLength());
}

// Also the whole R12 record.
void styleBody(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbTextStyleTableRecord*>(rec);
  out.i(70, (r->isShapeFile() ? 1 : 0) | (r->isVertical() ? 4 : 0));
  out.d(40, r->textSize());
  out.d(41, r->xScale());
  out.d(50, r->obliquingAngle() * OdDxfEntityOut::kDeg);
  out.i(71, (r->isBackwards() ? 2 : 0) | (r->isUpsideDown() ? 4 : 0));
  out.d(42, r->priorSize());
  out.str(3, r->fileName());
  out.str(4, r->bigFontFileName());
}

// Also the whole R12 record.
void viewHead(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbViewTableRecord*>(rec);
  out.i(70, 0);
  out.d(40, r->height());
  out.pt2(10, r->centerPoint());
  out.d(41, r->width());
  // The record keeps no direction or target, so a plan view towards the origin is written.
  out.pt(11, {0, 0, 1});
  out.pt(12, {0, 0, 0});
}

// Also the whole R12 record.
void ucsHead(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbUCSTableRecord*>(rec);
  out.i(70, 0);
  out.pt(10, r->origin());
  const OdGeVector3d x = r->xAxis(), y = r->yAxis();
  out.pt(11, {x.x, x.y, x.z});
  out.pt(12, {y.x, y.y, y.z});
}


// The plot-style handle and, from vAC24, the true colour are what this adds to the R12 form,
// besides plottability and line weight.
void writeLayer(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbLayerTableRecord*>(rec);
  o.out.i(70, (r->isFrozen() ? 1 : 0) | (r->isLocked() ? 4 : 0));
  const OdCmColor& c = r->color();
  // An off layer keeps its colour with the sign turned.
  const int index = std::abs(int(c.colorIndex()));
  o.out.i(62, r->isOff() ? -index : index);
  if (c.isByColor() && o.atLeast(OdDb::vAC24))
    o.out.i(420, (c.red() << 16) | (c.green() << 8) | c.blue());
  OdString lt = odDxfRecordName(r->linetypeObjectId());
  o.out.str(6, lt.empty() ? OdString(u"Continuous") : lt);
  // Left out for a plottable layer, since that is the default a new layer record starts with.
  if (!r->isPlottable()) o.out.i(290, 0);
  o.out.i(370, r->lineWeight());
  const OdDbObjectId style = r->plotStyleNameId();
  // A null or erased style is replaced by the handle of the writer's normal plot style, so the
  // group does not point at an erased object.
  o.out.handle(390, style.isNull() || style.isErased() ? o.plotStyleNormal : style.getHandle());
}

void r12Layer(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbLayerTableRecord*>(rec);
  out.i(70, (r->isFrozen() ? 1 : 0) | (r->isLocked() ? 4 : 0));
  const int c = std::abs(int(r->colorIndex()));
  out.i(62, r->isOff() ? -c : c);
  OdString lt = odDxfRecordName(r->linetypeObjectId());
  out.str(6, lt.empty() ? OdString(u"CONTINUOUS") : lt);
}

// Gives 0 where there is nothing to refer to. Some callers write that 0 as the handle, while
// writeDimstyle leaves the group out.
uint64_t handleOf(const OdDbObjectId& id) { return id.isNull() || id.isErased() ? 0 : id.getHandle(); }

void writeLtype(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbLinetypeTableRecord*>(rec);
  OdDxfSink& out = o.out;
  ltypeHead(out, r);
  for (int k = 0; k < r->numDashes(); ++k) {
    out.d(49, r->dashLengthAt(k));
    const bool text = !r->textAt(k).empty();
    // Text takes precedence: a dash with both text and a shape number is written as text.
    const bool shape = !text && r->shapeNumberAt(k) != 0;
    // Bit 1 is the UCS orientation, 2 text and 4 shape, so UCS-oriented text gives 3 and a shape
    // without that orientation gives 4. A plain dash gets 0 below even if its orientation flag is
    // set.
    int type = (r->shapeIsUcsOrientedAt(k) ? 1 : 0) | (text ? 2 : 0) | (shape ? 4 : 0);
    out.i(74, (text || shape) ? type : 0);
    // The count of dashes stays right because the length was already written; a plain dash just
    // has no shape groups.
    if (!text && !shape) continue;
    out.i(75, text ? 0 : r->shapeNumberAt(k));
    out.handle(340, handleOf(r->shapeStyleAt(k)));
    out.d(46, r->shapeScaleAt(k));
    out.d(50, r->shapeRotationAt(k) * o.kDeg);
    out.d(44, r->shapeOffsetAt(k).x);
    out.d(45, r->shapeOffsetAt(k).y);
    if (text) out.str(9, r->textAt(k));
  }
}

void r12Ltype(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbLinetypeTableRecord*>(rec);
  ltypeHead(out, r);
  // Lengths alone are written, so text and shapes in the pattern come out as plain dashes.
  for (int k = 0; k < r->numDashes(); ++k) out.d(49, r->dashLengthAt(k));
}

void writeVport(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbViewportTableRecord*>(rec);
  vportBody(o.out, r, 1000);
  const OdDbViewportSettings* s = r->settings();
  // Without stored settings the groups after the shared body are fixed values and the world
  // coordinate system.
  if (!s) {
    o.out.i(281, 0);
    o.out.i(65, 1);
    o.worldUcs();
    return;
  }
  o.out.i(281, s->renderMode);
  o.out.i(65, s->ucsPerViewport);
  o.out.pt(110, s->ucsOrigin);
  o.out.pt(111, {s->ucsX.x, s->ucsX.y, s->ucsX.z});
  o.out.pt(112, {s->ucsY.x, s->ucsY.y, s->ucsY.z});
  o.out.i(79, s->orthoType);
  o.out.d(146, s->elevation);
  // Needs both a target version that knows these groups and a record that had them; otherwise the
  // struct's defaults would pass for values from a file.
  if (!o.atLeast(OdDb::vAC27) || !s->has2007) return;
  if (!s->visualStyle.isNull()) o.out.handle(348, s->visualStyle.getHandle());
  o.out.i(60, s->gridFlags);
  o.out.i(61, s->gridMajor);
  o.out.i(292, s->defaultLights);
  o.out.i(282, s->lightingType);
  o.out.d(141, s->brightness);
  o.out.d(142, s->contrast);
  o.out.i(63, s->ambientIndex);
  // A negative value stands for no colour and is left out.
  if (s->ambientRgb >= 0) o.out.i(421, s->ambientRgb);
}

void r12Vport(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  vportBody(out, static_cast<const OdDbViewportTableRecord*>(rec), 100);
}

void writeStyle(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) { styleBody(o.out, rec); }

void writeView(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  viewHead(o.out, rec);
  // The record holds centre, height and width and no more, so the remaining groups are constants.
  o.out.d(42, 50.0);
  o.out.d(43, 0.0);
  o.out.d(44, 0.0);
  o.out.d(50, 0.0);
  o.out.i(71, 0);
  o.out.i(281, 0);
  o.out.i(72, 0);
}


void writeUcs(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  ucsHead(o.out, rec);
  o.out.i(79, 0);
  o.out.d(146, 0.0);
}


void writeAppid(OdDxfEntityOut& o, const OdDbSymbolTableRecord*) { o.out.i(70, 0); }
void r12Appid(OdDxfSink& out, const OdDbSymbolTableRecord*) { out.i(70, 0); }

// Walks all dimension variables in enum order. The kind in the info table must agree with the type
// held in the value, because std::get raises on a mismatch.
void writeDimstyle(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbDimStyleTableRecord*>(rec);
  o.out.i(70, 0);
  const OdDbDimVars& v = r->vars();
  for (int k = 0; k < OdDbDimVars::kCount; ++k) {
    const OdDimVarInfo& info = OdDbDimVars::info(OdDimVar(k));
    const OdDbDimVars::Value& value = v.get(OdDimVar(k));
    switch (info.kind) {
      case 'D': o.out.d(info.code, std::get<double>(value)); break;
      case 'S': o.out.str(info.code, std::get<OdString>(value)); break;
      case 'H':
        // A null or erased reference is omitted, which leaves the variable at its default when the
        // style is read back.
        if (uint64_t h = handleOf(std::get<OdDbObjectId>(value))) o.out.handle(info.code, h);
        break;
      default: o.out.i(info.code, std::get<int32_t>(value)); break;
    }
  }
}

void r12Dimstyle(OdDxfSink& out, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbDimStyleTableRecord*>(rec);
  out.i(70, 0);
  for (int k = 0; k < OdDbDimVars::kCount; ++k) {
    const OdDimVarInfo& info = OdDbDimVars::info(OdDimVar(k));
    const OdDbDimVars::Value& v = r->vars().get(OdDimVar(k));
    // Arrow blocks go by name in R12 (5, 6, 7) rather than by reference.
    if (info.kind == 'H') {
      // Maps the three arrow references to their name groups, 342 to 5 for one. Other references,
      // such as the text style, get 0 and are skipped.
      const int code = info.code == 342 ? 5 : info.code == 343 ? 6 : info.code == 344 ? 7 : 0;
      // Group 5 is a handle elsewhere; here it carries a name.
      if (code) out.str8(code, out.encode(odDxfRecordName(std::get<OdDbObjectId>(v))));
      continue;
    }
    // Drops variables whose code R12 does not have. The arrows were dealt with above, so their
    // codes are not tested here.
    if (!odDxfR12DimCode(info.code)) continue;
    if (info.kind == 'D') out.d(info.code, std::get<double>(v));
    else if (info.kind == 'S') out.str(info.code, std::get<OdString>(v));
    else out.i(info.code, std::get<int32_t>(v));
  }
}

void writeBlockRecord(OdDxfEntityOut& o, const OdDbSymbolTableRecord* rec) {
  auto r = static_cast<const OdDbBlockTableRecord*>(rec);
  // The handle is 0 for a block that belongs to no layout.
  o.out.handle(340, handleOf(r->getLayoutId()));
  if (o.atLeast(OdDb::vAC27)) {
    o.out.i(70, 0);
    o.out.i(280, 1);
    o.out.i(281, 0);
  }
}

// Each row ties a DXF name and subclass marker to a reader, a writer and an R12 writer. The
// writers cast without a check, so a row must name functions for the same record class.
// BLOCK_RECORD gives no R12 writer, and that member is left empty.
const OdDbTableRecordKind kKinds[] = {
    {"VPORT", "AcDbViewportTableRecord", readVport, writeVport, r12Vport},
    {"LTYPE", "AcDbLinetypeTableRecord", readLtype, writeLtype, r12Ltype},
    {"LAYER", "AcDbLayerTableRecord", readLayer, writeLayer, r12Layer},
    {"STYLE", "AcDbTextStyleTableRecord", readStyle, writeStyle, styleBody},
    {"VIEW", "AcDbViewTableRecord", readView, writeView, viewHead},
    {"UCS", "AcDbUCSTableRecord", readUcs, writeUcs, ucsHead},
    {"APPID", "AcDbRegAppTableRecord", readAppid, writeAppid, r12Appid},
    {"DIMSTYLE", "AcDbDimStyleTableRecord", readDimstyle, writeDimstyle, r12Dimstyle},
    {"BLOCK_RECORD", "AcDbBlockTableRecord", readBlockRecord, writeBlockRecord},
};

}  // namespace

// Compares the whole name with case, so "layer" finds nothing. The pointer refers to the static
// table and stays valid while the program runs; callers must expect null for an unknown name.
const OdDbTableRecordKind* odDbTableRecordKindByDxfName(std::string_view name) {
  for (const OdDbTableRecordKind& k : kKinds)
    if (name == k.dxfName) return &k;
  return nullptr;
}
