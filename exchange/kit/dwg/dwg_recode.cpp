#include "exchange/kit/dwg/dwg_recode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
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

// ---- A leader's annotation scale context -----------------------------------------------------

constexpr const char* kLeaderContext = "ACDB_LEADEROBJECTCONTEXTDATA_CLASS";

// Its class version (3 in 2007, 4 in 2010, the only change), whether it is the default scale's,
// its points, x direction, a flag, the insertion offset and the end point's projection.
bool readsAsLeaderContext(DwgBitReader& in, size_t end) {
  if (in.bitShort() != 3) return false;
  in.bit();
  const int32_t points = in.bitLong();
  if (in.failed() || points < 0 || size_t(points) > in.bitsLeft() / 6) return false;
  for (int32_t i = 0; i < points + 1; ++i) read(in, Code::BD), read(in, Code::BD), read(in, Code::BD);
  in.bit();
  for (int i = 0; i < 6; ++i) in.bitDouble();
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

// A 2007 table style's cell margins: the horizontal ones (left and right) and the vertical
// ones (top and bottom).
struct Margins {
  double horizontal = 0, vertical = 0;
};

// The 2007 table style: flow direction and flags, margins, whether the title and header rows
// are hidden, then three rows (text, colours, six borders, the data's type and unit). True when
// it reads as one and its flow, flags and rows shown are the ones the 2010 files give the
// table's own cell style for, which is written as they hold it with the style's margins; its
// rows' settings are its map's cells.
bool tableStyleRecodes(const OdDwgRawRecord& style, Margins* margins = nullptr) {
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
  if (margins) *margins = {horizontal, vertical};
  return !in.failed() && in.bitPos() == f.end && !flow && !flags && std::isfinite(horizontal) &&
         std::isfinite(vertical) && !noTitle && !noHeader;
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

// ---- Multileaders --------------------------------------------------------------------------

// What the 2010 form adds to a 2007 multileader's own data, and where.
struct LeaderPlan {
  size_t data = 0;                 // where its own data begins
  std::vector<size_t> lineEnds;    // after each leader line: the line's own properties
  std::vector<size_t> leaderEnds;  // after each leader: its attachment direction
  size_t contextEnd = 0;           // after the context: the text's top and bottom attachment
  size_t counts = 0, afterCounts = 0;  // the arrowheads' and block labels' counts
  size_t end = 0;                      // where its fields end
  Value lineType, lineColor, lineWeight;  // the multileader's own, which its lines take
  size_t contentRefs = 0;  // references of the context's content (its text's style)
};

void skip(DwgBitReader& in, std::initializer_list<Code> codes) {
  for (Code c : codes) read(in, c);
}
void skipPoint(DwgBitReader& in) { skip(in, {Code::BD, Code::BD, Code::BD}); }

// A count that must fit what is left of the record, each item taking at least `bits`.
bool count(DwgBitReader& in, int32_t& n, size_t bits) {
  n = in.bitLong();
  return !in.failed() && n >= 0 && size_t(n) <= in.bitsLeft() / bits;
}

// Reads the 2007 fields: the annotation context (leaders and their lines, the text, the base),
// then the multileader's own settings. Line breaks, a block as the content, arrowheads and block
// labels have a 2010 form the files here do not show: such a record is not planned.
bool planLeader(const OdDwgRawRecord& r, LeaderPlan& p) {
  p.end = fieldsEnd(r);
  if (!r.entity || r.type || !p.end || r.stylesBit < r.bodyBit || r.stylesBit >= p.end) return false;
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(r.stylesBit);
  in.limitBits(p.end);
  in.bitShort();  // invisible
  in.rawChar();   // line weight
  p.data = in.bitPos();
  int32_t leaders = 0;
  if (!count(in, leaders, 2)) return false;
  for (int32_t i = 0; i < leaders; ++i) {
    skip(in, {Code::B, Code::B});
    skipPoint(in);
    skipPoint(in);
    int32_t breaks = 0, lines = 0;
    if (!count(in, breaks, 12)) return false;
    for (int32_t b = 0; b < 2 * breaks; ++b) skipPoint(in);
    skip(in, {Code::BL, Code::BD});
    if (!count(in, lines, 6)) return false;
    for (int32_t l = 0; l < lines; ++l) {
      int32_t points = 0;
      if (!count(in, points, 6)) return false;
      for (int32_t k = 0; k < points; ++k) skipPoint(in);
      if (in.bitLong() != 0) return false;  // breaks on the line
      in.bitLong();                         // its index
      p.lineEnds.push_back(in.bitPos());
    }
    p.leaderEnds.push_back(in.bitPos());
  }
  // Scale, content base, text height, arrow size, landing gap, the text's attachments.
  skip(in, {Code::BD});
  skipPoint(in);
  skip(in, {Code::BD, Code::BD, Code::BD, Code::BS, Code::BS, Code::BS, Code::BS});
  if (in.bit()) {
    // The text: normal, location, direction, rotation, sizes, spacing, colour, alignment,
    // flow, background, columns, word break; the flag after it would be a block's.
    skipPoint(in);
    skipPoint(in);
    skipPoint(in);
    skip(in, {Code::BD, Code::BD, Code::BD, Code::BD, Code::BS, Code::CMC, Code::BS, Code::BS, Code::CMC, Code::BD,
              Code::BL, Code::B, Code::B, Code::BS, Code::B, Code::BD, Code::BD, Code::B});
    int32_t columns = 0;
    if (!count(in, columns, 2)) return false;
    for (int32_t k = 0; k < columns; ++k) in.bitDouble();
    in.bit();
    if (in.bit()) return false;
    p.contentRefs = 1;
  } else if (in.bit()) {
    return false;  // a block: no file shows its 2010 form
  }
  skipPoint(in);  // base, its direction and vertical
  skipPoint(in);
  skipPoint(in);
  in.bit();
  p.contextEnd = in.bitPos();
  in.bitLong();  // which settings override the style
  p.lineType = read(in, Code::BS);
  p.lineColor = read(in, Code::CMC);
  p.lineWeight = read(in, Code::BL);
  skip(in, {Code::B, Code::B, Code::BD, Code::BD, Code::BS, Code::BS, Code::BS, Code::BS, Code::BS, Code::CMC,
            Code::B, Code::CMC, Code::BD, Code::BD, Code::BD, Code::BD, Code::BS, Code::B});
  p.counts = in.bitPos();
  if (in.bitLong() != 0 || in.bitLong() != 0) return false;
  p.afterCounts = in.bitPos();
  skip(in, {Code::B, Code::BS, Code::BS, Code::BD});  // text direction, alignment, justification, scale
  return !in.failed() && in.bitPos() == p.end;
}

}  // namespace

bool odDwgRecodedKind(const std::string& kind) {
  return kind == "MLEADERSTYLE" || kind == "VISUALSTYLE" || kind == kLeaderContext;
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
  } else if (kind == kLeaderContext) {
    ok = readsAsLeaderContext(in, end);
    if (ok) {
      in.setBitPos(fields);
      in.bitShort();
      d.bitShort(4);
      odDwgRawCopyBits(r, in.bitPos(), end, d);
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
  Margins margins;
  if (!tableStyleRecodes(style, &margins) || !readCellStyleMap(map, cells) || !nameBits) return false;
  DwgBitReader in(style.bytes.data(), style.bytes.size());
  in.setBitPos(style.bodyBit);
  d.bitLong(in.bitLong());
  d.bit(in.bit());
  // A byte and two longs every 2010 table style holds so.
  d.rawChar(0);
  d.bitLong(0);
  d.bitLong(101);
  // The table's own cell style as the 2010 files give it: no background, text by block 0.18
  // high at the top left, the style's margins (top, left, bottom, right), spacing 0.18, no
  // borders; its id 4, of the table.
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
  for (double m : {margins.vertical, margins.horizontal, margins.vertical, margins.horizontal, 0.18, 0.18})
    d.bitDouble(m);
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

bool odDwgMLeaderRecodes(const OdDwgRawRecord& r, OdDwgMLeaderRefs* refs) {
  LeaderPlan p;
  if (!planLeader(r, p)) return false;
  if (refs) {
    refs->lines = p.lineEnds.size();
    // The style, the line's type, the arrow, the text style and the block style follow.
    refs->own = p.contentRefs + 5;
  }
  return true;
}

size_t odDwgRecodeMLeader(const OdDwgRawRecord& r, DwgBitWriter& d) {
  LeaderPlan p;
  if (!planLeader(r, p)) return 0;
  size_t at = p.data;
  auto upTo = [&](size_t bit) {
    odDwgRawCopyBits(r, at, bit, d);
    at = bit;
  };
  d.bitShort(2);  // the multileader's version
  // Each line gets the multileader's line type, colour and weight, no arrow size and no
  // overrides (its references: no line type and no arrow); each leader attaches horizontally.
  size_t line = 0;
  for (size_t leaderEnd : p.leaderEnds) {
    for (; line < p.lineEnds.size() && p.lineEnds[line] <= leaderEnd; ++line) {
      upTo(p.lineEnds[line]);
      write(d, Code::BS, p.lineType);
      Value color = p.lineColor;
      color.flags = 0;  // its names stay the multileader's
      write(d, Code::CMC, color);
      write(d, Code::BL, p.lineWeight);
      d.bitDouble(0);
      d.bitLong(0);
    }
    upTo(leaderEnd);
    d.bitShort(0);
  }
  // The text attached at the top and bottom as the 2010 files give a multileader made before.
  upTo(p.contextEnd);
  d.bitShort(9);
  d.bitShort(9);
  // One count of the two (both empty), then the rest, then the attachment direction and the
  // top and bottom attachments.
  upTo(p.counts);
  d.bitLong(0);
  at = p.afterCounts;
  upTo(p.end);
  d.bitShort(0);
  d.bitShort(9);
  d.bitShort(9);
  upTo(r.handleBit);  // the strings, their size and flag
  return p.data;
}
