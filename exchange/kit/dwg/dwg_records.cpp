/*
 * Walks the fields of each table record and object through a DwgArchive that either reads or
 * writes, so one sequence of calls serves both directions and its order is the file's order.
 * Values go to the data stream and references to the handle stream, which is why a count can be
 * met long before the list it measures. Version tests choose the fields, and some fields decide
 * whether later ones exist, so those must come first. Where the two directions differ, a function
 * branches on isReading(), mostly to size a vector before its items are walked.
 */
#include "exchange/kit/dwg/dwg_records.h"

#include <cstring>
#include <string>

#include "exchange/kit/dwg_types.h"

namespace {

// A list of references, as many as `n`.
void refs(DwgArchive& ar, std::vector<uint64_t>& v, int n, int code) {
  // Reading limits the file's count by what the handle stream can still hold, at no less than 8
  // bits a reference, before anything is allocated. Writing ignores `n` and walks the whole
  // vector, so the count written earlier must equal the vector's size.
  if (ar.isReading()) v.assign(size_t(ar.checkedCount(n, ar.handles(), 8)), 0);
  for (uint64_t& h : v) ar.ref(h, code);
}

void viewFields(DwgArchive& ar, DwgViewData& v) {
  ar.bd(v.height);
  ar.bd(v.width);
  ar.rd2(v.center);
  ar.bd3(v.target);
  ar.bd3(v.direction);
  ar.bd(v.twist);
  ar.bd(v.lens);
  ar.bd(v.front);
  ar.bd(v.back);
  ar.bits(v.viewMode, 4);
  if (ar.r2000()) ar.rc(v.renderMode);
  if (ar.r2007()) {
    ar.b(v.defaultLights);
    ar.rc(v.lightingType);
    ar.bd(v.brightness);
    ar.bd(v.contrast);
    ar.color(v.ambient);
  }
}

void ucsFields(DwgArchive& ar, DwgUcsData& u) {
  ar.bd3(u.origin);
  ar.bd3(u.xAxis);
  ar.bd3(u.yAxis);
  ar.bd(u.elevation);
  ar.bs(u.orthoType);
}

// The texts of a linetype's text elements sit in a fixed area, each element naming its offset
// there by its shape number: 256 bytes of 8-bit text, or from 2007 512 bytes of UTF-16 text
// when some element is a text. Texts that do not fit are left out.
void ltypeTexts(DwgArchive& ar, std::vector<DwgLtypeDash>& dashes, std::vector<uint8_t>& area) {
  const bool wide = ar.r2007();
  area.assign(wide ? 512 : 256, 0);
  // The offset of the next free byte. In the 8-bit form a three-letter text at 0 takes 3 bytes and
  // a zero, so the next starts at 4; in the wide form it takes 6 and 2, so the next starts at 8.
  size_t used = 0;
  for (DwgLtypeDash& d : dashes) {
    if (d.text.empty()) {
      // Only the text bit is cleared. It must not stay set without a text, since it also tells a
      // reader to look in the area and, from 2007, whether the area is there at all.
      d.flags &= ~2;
      continue;
    }
    std::string bytes;
    if (wide)
      for (char16_t c : d.text) bytes += {char(c & 0xFF), char(c >> 8)};
    else
      bytes = odEncode(d.text, ar.codePage());
    const size_t end = wide ? 2 : 1;
    // The terminating zero must fit too. `used` does not move for a text left out, so a shorter
    // one after it may still find room.
    if (used + bytes.size() + end > area.size()) {
      d.flags &= ~2;
      continue;
    }
    std::memcpy(area.data() + used, bytes.data(), bytes.size());
    // Replaces whatever shape number the dash had: for a text this field holds the offset.
    d.shape = int(used);
    d.flags |= 2;
    used += bytes.size() + end;
  }
}

void ltypeTextsRead(DwgArchive& ar, std::vector<DwgLtypeDash>& dashes,
                    const std::vector<uint8_t>& area) {
  for (DwgLtypeDash& d : dashes) {
    // The offset comes from the file, so one outside the area leaves the dash without a text. The
    // sign is tested before the cast, which would turn a negative number into a huge one.
    if (!(d.flags & 2) || d.shape < 0 || size_t(d.shape) >= area.size()) continue;
    const uint8_t* p = area.data() + d.shape;
    const size_t room = area.size() - size_t(d.shape);
    if (ar.r2007()) {
      // Ends at a zero unit or at the area's end. Testing `at + 1` keeps both bytes of a unit
      // inside when an odd offset leaves an odd number of bytes.
      for (size_t at = 0; at + 1 < room && (p[at] || p[at + 1]); at += 2)
        d.text += char16_t(p[at] | p[at + 1] << 8);
    } else {
      const size_t len = strnlen(reinterpret_cast<const char*>(p), room);
      d.text = dwgDecode(std::string(reinterpret_cast<const char*>(p), len), ar.codePage());
    }
    // The number was an offset, with no meaning once the text is taken out, and must not pass for
    // a shape number.
    d.shape = 0;
  }
}

}  // namespace

void dwgFields(DwgArchive& ar, DwgControlRecord& r) {
  using namespace dwgtype;
  // Entry counts are a short for some tables and a long for others.
  const bool shortCount = r.type == kLtypeControl || r.type == kUcsControl ||
                          r.type == kVportControl || r.type == kAppidControl ||
                          r.type == kDimstyleControl || r.type == kVxControl;
  int n = int(r.entries.size());
  if (shortCount) {
    ar.bs(n);
    // Takes the short as unsigned: a count that came as -1 becomes 65535. refs() then limits it by
    // the handles left.
    n = int(uint16_t(n));
  } else {
    ar.bl(n);
  }
  if (r.type == kDimstyleControl && ar.r2000()) ar.rc(r.further);
  refs(ar, r.entries, n, 2);
  const bool hasFixed = r.type == kBlockControl || r.type == kLtypeControl;
  refs(ar, r.fixed, hasFixed ? 2 : 0, 3);
}

void dwgFields(DwgArchive& ar, DwgRecordHead& r) {
  ar.text(r.name);
  ar.b(r.referenced);
  if (!ar.r2007()) ar.bs(r.xrefIndex);
  ar.b(r.dependent);
  ar.ref(r.xrefBlock);
}

void dwgFields(DwgArchive& ar, DwgAppIdRecord& r) {
  dwgFields(ar, r.head);
  ar.rc(r.unknown);
}

void dwgFields(DwgArchive& ar, DwgStyleRecord& r) {
  dwgFields(ar, r.head);
  ar.b(r.shapeFile);
  ar.b(r.vertical);
  ar.bd(r.size);
  ar.bd(r.xScale);
  ar.bd(r.oblique);
  ar.rc(r.generation);
  ar.bd(r.priorSize);
  ar.text(r.font);
  ar.text(r.bigFont);
}

void dwgFields(DwgArchive& ar, DwgLtypeRecord& r) {
  dwgFields(ar, r.head);
  ar.text(r.comments);
  ar.bd(r.patternLength);
  ar.rc(r.alignment);
  int n = int(r.dashes.size());
  ar.rc(n);
  std::vector<uint8_t> area;
  // 138 bits is the least a dash takes: two raw doubles of 64 bits each, and five packed values of
  // at least 2 bits each, 128 + 10.
  if (ar.isReading())
    r.dashes.resize(size_t(ar.checkedCount(n, ar.data(), 138)));
  else
    ltypeTexts(ar, r.dashes, area);
  // Gathered in both directions from the flags as they pass, because the test after the loop needs
  // to know whether any dash has a text. When writing, ltypeTexts has already settled the flags
  // and offsets.
  bool texts = false;
  for (DwgLtypeDash& d : r.dashes) {
    ar.bd(d.length);
    ar.bs(d.shape);
    ar.rd(d.offset.x);
    ar.rd(d.offset.y);
    ar.bd(d.scale);
    ar.bd(d.rotation);
    ar.bs(d.flags);
    texts = texts || (d.flags & 2);
  }
  if (!ar.r2007() || texts) {
    // Gives the area its length for reading; when writing it has this size already.
    area.resize(ar.r2007() ? 512 : 256);
    ar.bytes(area);
  }
  if (ar.isReading()) ltypeTextsRead(ar, r.dashes, area);
  // A second loop, since the styles are references and follow all the dashes.
  for (DwgLtypeDash& d : r.dashes) ar.id(d.style);
}

void dwgFields(DwgArchive& ar, DwgLayerRecord& r) {
  dwgFields(ar, r.head);
  const bool writing = !ar.isReading();
  if (!ar.r2000()) {
    // The second bit is not the on state: the colour's sign is.
    bool unused = false, frozenInNew = false;
    ar.b(r.frozen);
    ar.b(unused);
    ar.b(frozenInNew);
    ar.b(r.locked);
  } else {
    // Bit 2 means off, the reverse of `on`. An unfrozen, unlocked, plottable layer that is on,
    // with line weight index 31, gives 31 << 5 | 16 = 1008; reading masks 1008 with 0x3E0 to 992
    // and shifts it back to 31.
    int flags = !writing ? 0
                         : (r.frozen ? 1 : 0) | (r.on ? 0 : 2) | (r.locked ? 8 : 0) |
                               (r.plottable ? 16 : 0) | dwgLineWeightIndex(r.lineWeight) << 5;
    ar.bs(flags);
    if (!writing) {
      r.frozen = flags & 1;
      r.on = !(flags & 2);
      r.locked = flags & 8;
      r.plottable = flags & 16;
      r.lineWeight = dwgLineWeight((flags & 0x3E0) >> 5);
    }
  }
  // Up to 2000 the index's sign is the on state too; from 2004 the colour's own form has no
  // room for it.
  DwgColor c = r.color;
  // The sign is put on the copy, so the record keeps its positive index: an off layer of colour 1
  // goes out as -1 while r.color stays 1.
  if (writing && !r.on && !ar.r2004()) c.index = int16_t(-c.index);
  ar.color(c);
  if (!writing) {
    // Only ever turns the layer off. A positive index must not undo the off bit that the 2000
    // flags may have set.
    if (c.index < 0) {
      r.on = false;
      c.index = int16_t(-c.index);
    }
    r.color = c;
  }
  if (ar.r2000()) ar.ref(r.plotStyle);
  if (ar.r2007()) ar.ref(r.material);
  ar.id(r.linetype);
  if (ar.r2013()) {
    // Written as null; on reading the reference is consumed and dropped.
    uint64_t visualStyle = 0;
    ar.ref(visualStyle);
  }
}

void dwgFields(DwgArchive& ar, DwgBlockRecord& r) {
  dwgFields(ar, r.head);
  const bool writing = !ar.isReading();
  ar.b(r.anonymous);
  ar.b(r.hasAttributes);
  ar.b(r.xref);
  ar.b(r.overlaid);
  if (ar.r2000()) ar.b(r.loaded);
  // Worked out after the four flags have passed, because when reading they come from the file. It
  // governs the count here and the references further down, which must agree.
  const bool ownsEntities = !r.xref && !r.overlaid;
  // From 2004 a block counts the entities it owns (listed among its references).
  int owned = int(r.owned.size());
  if (ar.r2004() && ownsEntities) ar.bl(owned);
  ar.bd3(r.base);
  ar.text(r.path);
  if (ar.r2000()) {
    // A run of non-zero bytes, one per insert that names the block, ended by a zero.
    if (writing) {
      // The run's length is the only count of insertHandles in the record, so `inserts` must equal
      // that vector's size. Three inserts give the bytes 1, 1, 1, 0.
      for (int i = 0; i < r.inserts; ++i) ar.out()->rawChar(1);
      ar.out()->rawChar(0);
    } else {
      // Stops at the zero or when the stream fails, so a record that breaks off cannot keep the
      // loop running.
      r.inserts = 0;
      while (ar.data().rawChar() != 0 && !ar.data().failed()) ++r.inserts;
    }
    ar.text(r.description);
    int size = int(r.preview.size());
    ar.bl(size);
    if (!writing) r.preview.resize(size_t(ar.checkedCount(size, ar.data(), 8)));
    ar.bytes(r.preview);
  }
  if (ar.r2007()) {
    ar.bs(r.insertUnits);
    ar.b(r.explodable);
    ar.rc(r.scaling);
  }
  ar.ref(r.blockBegin, 3);
  if (!ar.r2004() && ownsEntities) {
    ar.ref(r.first, 4);
    ar.ref(r.last, 4);
  }
  if (ar.r2004() && ownsEntities) refs(ar, r.owned, owned, 4);
  ar.ref(r.blockEnd, 3);
  if (ar.r2000()) {
    refs(ar, r.insertHandles, r.inserts, 4);
    ar.id(r.layout);
  }
}

void dwgFields(DwgArchive& ar, DwgDimStyleRecord& r) {
  dwgFields(ar, r.head);
  dwgDimFields(ar, r.vars, r.refs);
  ar.b(r.flag);
}

void dwgFields(DwgArchive& ar, DwgVportRecord& r) {
  dwgFields(ar, r.head);
  viewFields(ar, r.view);
  ar.rd2(r.lowerLeft);
  ar.rd2(r.upperRight);
  ar.b(r.ucsFollow);
  ar.bs(r.circleZoom);
  ar.b(r.fastZoom);
  ar.bb(r.ucsIcon);
  ar.b(r.grid);
  ar.rd2(r.gridSpacing);
  ar.b(r.snap);
  ar.b(r.snapStyle);
  ar.bs(r.snapIsoPair);
  ar.bd(r.snapRotation);
  ar.rd2(r.snapBase);
  ar.rd2(r.snapSpacing);
  if (ar.r2000()) {
    bool unknown = false;
    ar.b(unknown);
    ar.b(r.ucsPerViewport);
    ucsFields(ar, r.ucs);
  }
  if (ar.r2007()) {
    ar.bs(r.gridFlags);
    ar.bs(r.gridMajor);
    ar.ref(r.background, 4);
    ar.ref(r.visualStyle, 5);
    ar.ref(r.sun, 3);
  }
  if (ar.r2000()) {
    // The named system comes before the base one here; the view record has them the other way
    // round.
    ar.ref(r.namedUcs);
    ar.ref(r.baseUcs);
  }
}

void dwgFields(DwgArchive& ar, DwgViewRecord& r) {
  dwgFields(ar, r.head);
  viewFields(ar, r.view);
  ar.b(r.paperSpace);
  if (ar.r2000()) {
    ar.b(r.hasUcs);
    // Unlike a viewport, a view stores these fields only when it has a system of its own, and the
    // two references below hang on the same flag.
    if (r.hasUcs) ucsFields(ar, r.ucs);
  }
  if (ar.r2007()) {
    ar.b(r.cameraPlottable);
    ar.ref(r.background, 4);
    ar.ref(r.visualStyle, 5);
    ar.ref(r.sun, 3);
  }
  if (ar.r2000() && r.hasUcs) {
    ar.ref(r.baseUcs);
    ar.ref(r.namedUcs);
  }
  if (ar.r2007()) ar.ref(r.liveSection, 4);
}

void dwgFields(DwgArchive& ar, DwgUcsRecord& r) {
  dwgFields(ar, r.head);
  // Not ucsFields: here the orthographic view type stands between the elevation and the
  // orthographic type, and before 2000 only the three vectors are stored.
  ar.bd3(r.ucs.origin);
  ar.bd3(r.ucs.xAxis);
  ar.bd3(r.ucs.yAxis);
  if (ar.r2000()) {
    ar.bd(r.ucs.elevation);
    ar.bs(r.orthoViewType);
    ar.bs(r.ucs.orthoType);
    ar.ref(r.baseUcs);
    ar.ref(r.namedUcs);
  }
}

void dwgFields(DwgArchive& ar, DwgDictionaryRecord& r) {
  int n = int(r.keys.size());
  ar.bl(n);
  // A dictionary with a default is a class of 2000: an older file keeps it in 2000's fields.
  if (ar.version() >= OdDb::vAC21 && !ar.r2000() && !r.withDefault) {
    ar.rc(r.hardOwner);  // R14's one flag
  } else if (ar.r2000() || r.withDefault) {
    ar.bs(r.cloning);
    ar.rc(r.hardOwner);
  }
  if (ar.isReading()) {
    // Each key takes at least two bits, each entry a byte of references.
    n = ar.checkedCount(n, ar.data(), 2);
    r.keys.assign(size_t(ar.checkedCount(n, ar.handles(), 8)), OdString());
  }
  for (OdString& k : r.keys) ar.text(k);
  // Sized by the keys and not by the file's count, which may have been cut above, so keys and
  // entries stay paired.
  refs(ar, r.entries, int(r.keys.size()), 2);
  if (r.withDefault) ar.ref(r.defaultEntry);
}

void dwgFields(DwgArchive& ar, DwgGroupRecord& r) {
  ar.text(r.description);
  ar.bs(r.unnamed);
  ar.bs(r.selectable);
  int n = int(r.entities.size());
  ar.bl(n);
  refs(ar, r.entities, n, 5);
}

void dwgFields(DwgArchive& ar, DwgLayoutRecord& r) {
  ar.text(r.sheet.pageSetup);
  ar.text(r.sheet.device);
  ar.bs(r.sheet.plotFlags);
  for (double& m : r.sheet.margins) ar.bd(m);
  ar.bd(r.sheet.paperWidth);
  ar.bd(r.sheet.paperHeight);
  ar.text(r.sheet.paperName);
  ar.bd(r.sheet.plotOrigin.x);
  ar.bd(r.sheet.plotOrigin.y);
  ar.bs(r.sheet.units);
  ar.bs(r.sheet.rotation);
  ar.bs(r.sheet.plotType);
  for (double& w : r.sheet.window) ar.bd(w);
  if (!ar.r2004()) ar.text(r.sheet.plotView);  // from 2004 named by reference
  ar.bd(r.sheet.paperUnits);
  ar.bd(r.sheet.drawingUnits);
  ar.text(r.sheet.styleSheet);
  ar.bs(r.sheet.scaleType);
  ar.bd(r.sheet.scale);
  ar.bd(r.sheet.imageOrigin.x);
  ar.bd(r.sheet.imageOrigin.y);
  if (ar.r2004()) {
    ar.bs(r.sheet.shadeMode);
    ar.bs(r.sheet.shadeResolution);
    ar.bs(r.sheet.shadeDpi);
  }
  ar.text(r.name);
  ar.bs(r.tab);
  ar.bs(r.flags);
  ar.bd3(r.ucsOrigin);
  ar.rd2(r.limMin);
  ar.rd2(r.limMax);
  ar.bd3(r.insBase);
  ar.bd3(r.ucsX);
  ar.bd3(r.ucsY);
  ar.bd(r.elevation);
  ar.bs(r.orthoType);
  ar.bd3(r.extMin);
  ar.bd3(r.extMax);
  int viewports = int(r.viewports.size());
  // The count lies in the data, but its references come last, after those of the block, viewport
  // and coordinate systems.
  if (ar.r2004()) {
    ar.bl(viewports);
    ar.ref(r.plotViewRef, 4);
  }
  if (ar.r2007()) ar.ref(r.visualStyle);
  ar.ref(r.block, 4);
  ar.ref(r.lastViewport, 4);
  ar.ref(r.baseUcs);
  ar.ref(r.namedUcs);
  if (ar.r2004()) refs(ar, r.viewports, viewports, 4);
}

void dwgFields(DwgArchive& ar, DwgMlineStyleRecord& r) {
  ar.text(r.name);
  ar.text(r.description);
  ar.bs(r.flags);
  ar.color(r.fill);
  ar.bd(r.startAngle);
  ar.bd(r.endAngle);
  int n = int(r.lines.size());
  ar.rc(n);
  // The count is a single byte, so it is not checked against the data left.
  if (ar.isReading()) r.lines.resize(size_t(n));
  for (DwgMlineStyleLine& l : r.lines) {
    ar.bd(l.offset);
    ar.color(l.color);
    if (ar.r2018())
      ar.ref(l.linetype);
    else
      ar.bs(l.linetypeIndex);
  }
}

void dwgFields(DwgArchive& ar, DwgRasterVariablesRecord& r) {
  ar.bl(r.classVersion);
  ar.bs(r.frame);
  ar.bs(r.quality);
  ar.bs(r.units);
}

void dwgFields(DwgArchive& ar, DwgImageLinkRecord& r) { ar.bl(r.classVersion); }
