#include "exchange/kit/dwg/dwg_recode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"

namespace {

enum class Code : uint8_t { BS, BL, BD, B, RC, CMC };

// One field as read; a colour keeps its three parts (its names stay in the strings).
struct Value {
  int64_t n = 0;
  double d = 0;
  int32_t rgb = 0;
  int flags = 0;
};

Value read(DwgBitReader& in, Code c) {
  Value v;
  switch (c) {
    case Code::BS: v.n = in.bitShort(); break;
    case Code::BL: v.n = in.bitLong(); break;
    case Code::BD: v.d = in.bitDouble(); break;
    case Code::B: v.n = in.bit(); break;
    case Code::RC: v.n = in.rawChar(); break;
    case Code::CMC:
      v.n = in.bitShort();
      v.rgb = in.bitLong();
      v.flags = in.rawChar();
      break;
  }
  return v;
}

void write(DwgBitWriter& out, Code c, const Value& v) {
  switch (c) {
    case Code::BS: out.bitShort(int(v.n)); break;
    case Code::BL: out.bitLong(int32_t(v.n)); break;
    case Code::BD: out.bitDouble(v.d); break;
    case Code::B: out.bit(v.n != 0); break;
    case Code::RC: out.rawChar(int(v.n)); break;
    case Code::CMC:
      out.bitShort(int(v.n));
      out.bitLong(v.rgb);
      out.rawChar(v.flags);
      break;
  }
}

// Where the record's own fields end: before its strings, their size and the flag saying
// whether it has them. 0 when that tail is damaged.
size_t fieldsEnd(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  if (r.handleBit <= r.bodyBit || r.handleBit > in.bitSize()) return 0;
  const DwgBitReader s = odDwgStringStream(in, r.handleBit);
  if (s.failed()) return 0;
  const size_t end = s.size() ? s.bitPos() : r.handleBit - 1;
  return end >= r.bodyBit ? end : 0;
}

// ---- Multileader styles --------------------------------------------------------------------

// The 2007 fields, to check the record reads as one; the 2010 form puts its version ahead of
// them and three text attachment settings after.
constexpr Code kLeaderStyle[] = {
    Code::BS,  Code::BS, Code::BS, Code::BL, Code::BD, Code::BD,  Code::BS, Code::CMC, Code::BL,
    Code::B,   Code::BD, Code::B,  Code::BD, Code::BD, Code::BS,  Code::BS, Code::BS,  Code::BS,
    Code::CMC, Code::BD, Code::B,  Code::B,  Code::BD, Code::CMC, Code::BD, Code::BD,  Code::BD,
    Code::B,   Code::BD, Code::B,  Code::BS, Code::BD, Code::B,   Code::B,  Code::BD};

bool readsAsLeaderStyle(DwgBitReader& in, size_t end) {
  for (Code c : kLeaderStyle) read(in, c);
  return !in.failed() && in.bitPos() == end;
}

// ---- Visual styles -------------------------------------------------------------------------

// The 2007 fields in their order. The edge style's apply flag and a double after the shadow
// type are gone from 2010 (0 in every file seen).
enum Vs : uint8_t {
  kType,
  kFaceLighting,
  kFaceQuality,
  kFaceColorMode,
  kFaceOpacity,
  kFaceSpecular,
  kFaceMono,
  kFaceModifier,
  kEdgeModel,
  kEdgeStyle,
  kEdgeCrossColor,
  kEdgeHiddenColor,
  kEdgeHiddenLinetype,
  kEdgeCrease,
  kEdgeModifier,
  kEdgeColor,
  kEdgeOpacity,
  kEdgeWidth,
  kEdgeOverhang,
  kEdgeJitter,
  kEdgeOutlineColor,
  kEdgeOutlineWidth,
  kEdgeHaloGap,
  kEdgeIsolines,
  kEdgeHidePrecision,
  kEdgeApply,
  kEdgeCrossLinetype,
  kDisplay,
  kBrightness,
  kShadow,
  kDropped,
  kInternal,
  kVsCount
};

constexpr std::array<Code, kVsCount> kVs2007 = {
    Code::BS, Code::BS, Code::BS,  Code::BS,  Code::BD,  Code::BD, Code::CMC, Code::BS,
    Code::BS, Code::BL, Code::CMC, Code::CMC, Code::BS,  Code::BD, Code::BL,  Code::CMC,
    Code::BD, Code::BS, Code::BS,  Code::BS,  Code::CMC, Code::BS, Code::RC,  Code::BS,
    Code::B,  Code::BS, Code::BS,  Code::BS,  Code::BL,  Code::BS, Code::BD,  Code::B};

// The 2010 properties in their order, each in its 2010 code and followed by how it applies.
struct Prop {
  Vs field;
  Code code;
};
constexpr Prop kVs2010[] = {{kFaceLighting, Code::BS},      {kFaceQuality, Code::BS},
                            {kFaceColorMode, Code::BS},     {kFaceModifier, Code::BS},
                            {kFaceOpacity, Code::BD},       {kFaceSpecular, Code::BD},
                            {kFaceMono, Code::CMC},         {kEdgeModel, Code::BS},
                            {kEdgeStyle, Code::BL},         {kEdgeCrossColor, Code::CMC},
                            {kEdgeHiddenColor, Code::CMC},  {kEdgeHiddenLinetype, Code::BS},
                            {kEdgeCrossLinetype, Code::BS}, {kEdgeCrease, Code::BD},
                            {kEdgeModifier, Code::BL},      {kEdgeColor, Code::CMC},
                            {kEdgeOpacity, Code::BD},       {kEdgeWidth, Code::BS},
                            {kEdgeOverhang, Code::BS},      {kEdgeJitter, Code::BS},
                            {kEdgeOutlineColor, Code::CMC}, {kEdgeOutlineWidth, Code::BS},
                            {kEdgeHaloGap, Code::BS},       {kEdgeIsolines, Code::BS},
                            {kEdgeHidePrecision, Code::B},  {kDisplay, Code::BS},
                            {kBrightness, Code::BD},        {kShadow, Code::BS}};

bool visualStyle(DwgBitReader& in, size_t end, DwgBitWriter& d) {
  std::array<Value, kVsCount> v;
  for (size_t i = 0; i < kVsCount; ++i) v[i] = read(in, kVs2007[i]);
  if (in.failed() || in.bitPos() != end) return false;
  // The 2010 form has no place for these: a style that sets them is not written without them.
  if (v[kEdgeApply].n || v[kDropped].d != 0) return false;
  // 2007 tells an opacity or specular level that is off by its sign; 2010 by the face
  // modifiers alone. The brightness became a double.
  v[kFaceOpacity].d = std::fabs(v[kFaceOpacity].d);
  v[kFaceSpecular].d = std::fabs(v[kFaceSpecular].d);
  v[kBrightness].d = double(v[kBrightness].n);
  d.bitShort(int(v[kType].n));
  d.bitShort(2);  // the lighting model of the style's extension, 2 in every 2010 style
  d.bit(v[kInternal].n != 0);
  // The styles that switch one edge modifier (jitter, overhang, edge colour off) set nothing
  // but toggle the edge modifiers; the others set every property.
  const bool toggle = v[kType].n >= 20 && v[kType].n <= 22;
  for (const Prop& p : kVs2010) {
    write(d, p.code, v[p.field]);
    d.bitShort(toggle ? (p.field == kEdgeModifier ? 2 : 0) : 1);
  }
  return true;
}

// ---- Table styles ---------------------------------------------------------------------------

// A cell style: its flags and background, its content's format, margins and borders.
bool readCellStyle(DwgBitReader& in) {
  for (Code c : {Code::BL, Code::BS, Code::BL, Code::BL, Code::CMC, Code::BL, Code::BL, Code::BL,
                 Code::BL, Code::BL, Code::BD, Code::BD, Code::BL, Code::CMC, Code::BD})
    read(in, c);
  if (in.bitShort())
    for (int i = 0; i < 6; ++i) in.bitDouble();
  const int32_t borders = in.bitLong();
  if (borders < 0 || borders > 6) return false;
  for (int i = 0; i < borders; ++i)
    for (Code c : {Code::BL, Code::BL, Code::BL, Code::CMC, Code::BL, Code::BL, Code::BD})
      read(in, c);
  return !in.failed();
}

// A record's own fields as a reader, after its reactors' count and extension dictionary flag.
struct Fields {
  DwgBitReader in;
  size_t end = 0;
};

bool fieldsOf(const OdDwgRawRecord& r, Fields& f) {
  f.end = fieldsEnd(r);
  if (!f.end) return false;
  f.in = DwgBitReader(r.bytes.data(), r.bytes.size());
  f.in.setBitPos(r.bodyBit);
  f.in.limitBits(f.end);
  f.in.bitLong();
  f.in.bit();
  return !f.in.failed();
}

// The cell styles of a 2007 cell style map: where each begins and ends (its id and type
// included), and each one's id.
struct Cells {
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<int32_t> ids;
};

bool readCellStyleMap(const OdDwgRawRecord& map, Cells& cells) {
  Fields f;
  if (map.entity || map.type || !fieldsOf(map, f)) return false;
  const int32_t n = f.in.bitLong();
  if (n < 0 || n > 64) return false;
  for (int32_t i = 0; i < n; ++i) {
    const size_t from = f.in.bitPos();
    if (!readCellStyle(f.in)) return false;
    cells.ids.push_back(f.in.bitLong());
    f.in.bitLong();  // its type
    cells.spans.emplace_back(from, f.in.bitPos());
  }
  return !f.in.failed() && f.in.bitPos() == f.end;
}

// The 2007 table style: flow direction and flags, margins, whether the title and header rows
// are hidden, then three rows (text, colours, six borders, the data's type and unit). True when
// it reads as one and its table-wide settings are the ones the 2010 files give the table's own
// cell style for, which is written as they hold it; its rows' settings are its map's cells.
bool tableStyleRecodes(const OdDwgRawRecord& style) {
  Fields f;
  if (style.entity || style.type || !fieldsOf(style, f)) return false;
  DwgBitReader& in = f.in;
  const int flow = in.bitShort(), flags = in.bitShort();
  const double horizontal = in.bitDouble(), vertical = in.bitDouble();
  const bool noTitle = in.bit(), noHeader = in.bit();
  for (int row = 0; row < 3; ++row) {
    for (Code c : {Code::BD, Code::BS, Code::CMC, Code::CMC, Code::B}) read(in, c);
    for (int i = 0; i < 6; ++i)
      for (Code c : {Code::BS, Code::B, Code::CMC}) read(in, c);
    in.bitLong();
    in.bitLong();
  }
  return !in.failed() && in.bitPos() == f.end && !flow && !flags && horizontal == 0.06 &&
         vertical == 0.06 && !noTitle && !noHeader;
}

// The length of the first text of a record's strings; 0 when it has none.
size_t firstTextBits(const OdDwgRawRecord& r, size_t& from) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  DwgBitReader s = odDwgStringStream(in, r.handleBit);
  if (s.failed() || !s.size()) return 0;
  from = s.bitPos();
  s.text16();
  return s.failed() ? 0 : s.bitPos() - from;
}

}  // namespace

bool odDwgRecodedKind(const std::string& kind) {
  return kind == "MLEADERSTYLE" || kind == "VISUALSTYLE";
}

bool odDwgRecodeData(const std::string& kind, const OdDwgRawRecord& r, DwgBitWriter& d) {
  if (!odDwgRecodedKind(kind) || r.entity || r.type) return false;
  const size_t end = fieldsEnd(r);
  if (!end) return false;
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(r.bodyBit);
  in.limitBits(end);
  // The object's head: its reactors' count and whether it has an extension dictionary.
  const int32_t reactors = in.bitLong();
  const bool noXDict = in.bit();
  if (in.failed()) return false;
  d.bitLong(reactors);
  d.bit(noXDict);
  const size_t fields = in.bitPos();
  bool ok = false;
  if (kind == "MLEADERSTYLE") {
    ok = readsAsLeaderStyle(in, end);
    if (ok) {
      d.bitShort(2);  // the style's version
      odDwgRawCopyBits(r, fields, end, d);
      // The text attached at the side, and the top and bottom settings the 2010 form's files
      // give a style made before it had them.
      d.bitShort(0);
      d.bitShort(9);
      d.bitShort(9);
    }
  } else {
    ok = visualStyle(in, end, d);
  }
  if (!ok) return false;
  // The strings (their order unchanged), their size and flag.
  odDwgRawCopyBits(r, end, r.handleBit, d);
  return true;
}

bool odDwgTableStyleRecodes(const OdDwgRawRecord& style, const OdDwgRawRecord& map) {
  Cells cells;
  size_t nameAt = 0;
  return tableStyleRecodes(style) && readCellStyleMap(map, cells) && firstTextBits(style, nameAt);
}

bool odDwgRecodeTableStyle(const OdDwgRawRecord& style, const OdDwgRawRecord& map,
                           DwgBitWriter& d) {
  Cells cells;
  size_t nameAt = 0;
  const size_t nameBits = firstTextBits(style, nameAt);
  if (!tableStyleRecodes(style) || !readCellStyleMap(map, cells) || !nameBits) return false;
  DwgBitReader in(style.bytes.data(), style.bytes.size());
  in.setBitPos(style.bodyBit);
  d.bitLong(in.bitLong());
  d.bit(in.bit());
  // A byte and two longs every 2010 table style holds so.
  d.rawChar(0);
  d.bitLong(0);
  d.bitLong(101);
  // The table's own cell style as the 2010 files give it: no background, text by block 0.18
  // high at the top left, margins 0.06, spacing 0.18, no borders; its id 4, of the table.
  d.bitLong(5);
  d.bitShort(1);
  d.bitLong(0);
  d.bitLong(0);
  write(d, Code::CMC, Value{0, 0, int32_t(0xC8000000), 0});
  d.bitLong(1);
  for (int32_t v : {0, 0, 512, 0}) d.bitLong(v);
  d.bitDouble(0);
  d.bitDouble(1);
  d.bitLong(1);
  write(d, Code::CMC, Value{0, 0, int32_t(0xC1000000), 0});
  d.bitDouble(0.18);
  d.bitShort(1);
  for (double m : {0.06, 0.06, 0.06, 0.06, 0.18, 0.18}) d.bitDouble(m);
  d.bitLong(0);
  d.bitLong(4);
  d.bitLong(2);
  // Then the map's cell styles, each after its id.
  d.bitLong(int32_t(cells.spans.size()));
  for (size_t i = 0; i < cells.spans.size(); ++i) {
    d.bitLong(cells.ids[i]);
    odDwgRawCopyBits(map, cells.spans[i].first, cells.spans[i].second, d);
  }
  // The texts: the style's name, the table cell style's format and name, then the map's.
  DwgBitWriter texts;
  odDwgRawCopyBits(style, nameAt, nameAt + nameBits, texts);
  texts.text16(u"");
  texts.text16(u"Table");
  DwgBitReader m(map.bytes.data(), map.bytes.size());
  size_t textsEnd = 0;
  const DwgBitReader ms = odDwgStringStream(m, map.handleBit, &textsEnd);
  if (ms.size()) odDwgRawCopyBits(map, ms.bitPos(), textsEnd, texts);
  odDwgAppendTexts(d, texts);
  return true;
}
