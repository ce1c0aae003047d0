#include "exchange/kit/dwg/dwg_mleader.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/od_version.h"

namespace {

// Reads the record's fields in file order and gives the groups in DXF order: DXF puts the
// context's own settings ahead of its leaders, the file after them, so each part is gathered
// apart and joined at the end.
class LeaderReader {
 public:
  using Groups = std::vector<OdDbXrecordItem>;

  LeaderReader(const OdDwgRawRecord& r, int dxfVersion, OdCodePageId cp)
      : r_(r),
        cp_(cp),
        r2004_(r.version >= OdDb::vAC25),
        r2007_(r.version >= OdDb::vAC27),
        later_(r.version >= OdDb::vAC29),
        r2013_(r.version >= OdDb::vAC31),
        outLater_(dxfVersion >= OdDb::vAC29),
        out2013_(dxfVersion >= OdDb::vAC31) {}

  bool read(uint64_t self, const std::function<OdDbObjectId(uint64_t)>& idOf, Groups& out);

 private:
  // A reference waiting for its object: the group, where it stands, and whether a null one
  // is left out (AutoCAD writes no group for an arrow or block style it lacks).
  struct Ref {
    Groups* part;
    size_t at;
    bool omitNull;
  };

  void num(Groups& g, int code, int64_t v, bool keep = true) {
    if (keep) g.push_back({code, v});
  }
  void real(Groups& g, int code, bool keep = true) {
    const double v = in_.bitDouble();
    if (keep) g.push_back({code, v});
  }
  void point(Groups& g, int code, bool keep = true) {
    const OdGePoint3d p = in_.bit3d();
    if (keep) g.push_back({code, p});
  }
  void bs(Groups& g, int code, bool keep = true) { num(g, code, in_.bitShort(), keep); }
  void bl(Groups& g, int code, bool keep = true) { num(g, code, in_.bitLong(), keep); }
  void b(Groups& g, int code, bool keep = true) { num(g, code, in_.bit() ? 1 : 0, keep); }
  // A colour as DXF gives it here: the raw value (its method in the top byte); its names,
  // which DXF does not give, are read past in the strings. The 2000 form has its index only.
  void color(Groups& g, int code, bool keep = true) {
    if (!r2004_) {
      const int index = in_.bitShort();
      const uint32_t raw = index == 256 ? 0xC0000000u
                           : index == 0 ? 0xC1000000u
                           : index == 257 ? 0xC8000000u
                                          : 0xC3000000u | (uint32_t(index) & 0xFF);
      return num(g, code, int32_t(raw), keep);
    }
    in_.bitShort();
    const int32_t raw = in_.bitLong();
    const int flags = in_.rawChar();
    if (flags & 1) r2007_ ? void(strings_.text16()) : void(in_.text8());
    if (flags & 2) r2007_ ? void(strings_.text16()) : void(in_.text8());
    num(g, code, raw, keep);
  }
  // Texts lie in a stream of their own from 2007, in the data in the drawing's code page before.
  void text(Groups& g, int code) {
    g.push_back({code, r2007_ ? OdString(strings_.text16()) : dwgDecode(in_.text8(), cp_)});
  }
  void ref(Groups& g, int code, bool keep = true, bool omitNull = false) {
    refs_.push_back({keep ? &g : nullptr, g.size(), omitNull});
    if (keep) g.push_back({code, OdDbObjectId()});
  }
  // A run of fields, each its code in the file and its group; read past when not `keep`.
  enum class F { B, BS, BL, BD, Point, Color, Ref, OptionalRef, Text };
  void run(Groups& g, std::initializer_list<std::pair<F, int>> fields, bool keep = true) {
    for (const auto& [f, code] : fields) {
      switch (f) {
        case F::B: b(g, code, keep); break;
        case F::BS: bs(g, code, keep); break;
        case F::BL: bl(g, code, keep); break;
        case F::BD: real(g, code, keep); break;
        case F::Point: point(g, code, keep); break;
        case F::Color: color(g, code, keep); break;
        case F::Ref: ref(g, code, keep); break;
        case F::OptionalRef: ref(g, code, keep, true); break;
        case F::Text: text(g, code); break;
      }
    }
  }
  // A count that must fit what is left of the record, each item taking at least `bits`.
  bool count(int32_t& n, size_t bits) {
    n = in_.bitLong();
    return !in_.failed() && n >= 0 && size_t(n) <= in_.bitsLeft() / bits;
  }

  bool leaders(Groups& g);
  bool context(Groups& g);
  bool own(Groups& g);

  const OdDwgRawRecord& r_;
  const OdCodePageId cp_;
  const bool r2004_, r2007_, later_, r2013_, outLater_, out2013_;
  DwgBitReader in_, strings_;
  std::vector<Ref> refs_;
};

bool LeaderReader::leaders(Groups& g) {
  int32_t n = 0;
  if (!count(n, 2)) return false;
  for (int32_t i = 0; i < n; ++i) {
    g.push_back({302, OdString(u"LEADER{")});
    // Whether it has a last point and a dogleg, those, and the dogleg's direction.
    run(g, {{F::B, 290}, {F::B, 291}, {F::Point, 10}, {F::Point, 11}});
    int32_t breaks = 0, lines = 0;
    if (!count(breaks, 12)) return false;
    for (int32_t k = 0; k < breaks; ++k) point(g, 12), point(g, 13);
    bl(g, 90);
    real(g, 40);
    if (!count(lines, 6)) return false;
    for (int32_t l = 0; l < lines; ++l) {
      g.push_back({304, OdString(u"LEADER_LINE{")});
      int32_t points = 0;
      if (!count(points, 6)) return false;
      for (int32_t k = 0; k < points; ++k) point(g, 10);
      if (in_.bitLong() != 0) return false;  // breaks on the line: no file here shows their form
      bl(g, 91);
      // The line's own type, colour, line type, weight, arrow size, arrow and overrides.
      if (later_)
        run(g,
            {{F::BS, 170},
             {F::Color, 92},
             {F::OptionalRef, 340},
             {F::BL, 171},
             {F::BD, 40},
             {F::OptionalRef, 341},
             {F::BL, 93}},
            outLater_);
      g.push_back({305, OdString(u"}")});
    }
    if (later_) bs(g, 271, outLater_);
    g.push_back({303, OdString(u"}")});
    if (in_.failed()) return false;
  }
  return true;
}

bool LeaderReader::context(Groups& g) {
  real(g, 40);   // scale
  point(g, 10);  // content base
  for (int code : {41, 140, 145}) real(g, code);
  for (int code : {174, 175, 176, 177}) bs(g, code);
  const bool hasText = in_.bit();
  num(g, 290, hasText);
  if (hasText) {
    // Its text, normal, style, location, direction, rotation, size, line spacing, colour,
    // alignment, flow, background, columns.
    run(g, {{F::Text, 304}, {F::Point, 11}, {F::Ref, 340}, {F::Point, 12}, {F::Point, 13},
            {F::BD, 42},    {F::BD, 43},    {F::BD, 44},   {F::BD, 45},    {F::BS, 170},
            {F::Color, 90}, {F::BS, 171},   {F::BS, 172},  {F::Color, 91}, {F::BD, 141},
            {F::BL, 92},    {F::B, 291},    {F::B, 292},   {F::BS, 173},   {F::B, 293},
            {F::BD, 142},   {F::BD, 143},   {F::B, 294}});
    int32_t columns = 0;
    if (!count(columns, 2)) return false;
    for (int32_t k = 0; k < columns; ++k) real(g, 144);
    b(g, 295);
    in_.bit();  // a flag DXF does not give
    num(g, 296, 0);
  } else {
    const bool hasBlock = in_.bit();
    num(g, 296, hasBlock);
    if (hasBlock) {
      // The block, its normal, location, scale, rotation, colour and transform.
      run(g, {{F::Ref, 341},
              {F::Point, 14},
              {F::Point, 15},
              {F::Point, 16},
              {F::BD, 46},
              {F::Color, 93}});
      for (int k = 0; k < 16; ++k) real(g, 47);
    }
  }
  point(g, 110);  // the plane: origin, x and y directions
  point(g, 111);
  point(g, 112);
  b(g, 297);
  return !in_.failed();
}

bool LeaderReader::own(Groups& g) {
  // The style, which settings override it, the leader lines' type, colour, line type and
  // weight, landing and dogleg, arrow, content type, text settings, block settings.
  run(g, {{F::Ref, 340},  {F::BL, 90},    {F::BS, 170},   {F::Color, 91}, {F::Ref, 341},
          {F::BL, 171},   {F::B, 290},    {F::B, 291},    {F::BD, 41},    {F::OptionalRef, 342},
          {F::BD, 42},    {F::BS, 172},   {F::Ref, 343},  {F::BS, 173},   {F::BS, 95},
          {F::BS, 174},   {F::BS, 175},   {F::Color, 92}, {F::B, 292},    {F::OptionalRef, 344},
          {F::Color, 93}, {F::Point, 10}, {F::BD, 43},    {F::BS, 176},   {F::B, 293}});
  // Arrowheads listed apart (2007; from 2010 each leader line names its own), block labels.
  int32_t arrows = 0, labels = 0;
  if (!later_) {
    if (!count(arrows, 2)) return false;
    for (int32_t k = 0; k < arrows; ++k) b(g, 94), ref(g, 345);
  }
  if (!count(labels, 3)) return false;
  for (int32_t k = 0; k < labels; ++k)
    run(g, {{F::Ref, 330}, {F::Text, 302}, {F::BS, 177}, {F::BD, 44}});
  run(g, {{F::B, 294}, {F::BS, 178}, {F::BS, 179}, {F::BD, 45}});
  if (later_)
    for (int code : {271, 273, 272}) bs(g, code, outLater_);
  if (r2013_) b(g, 295, out2013_);
  return !in_.failed();
}

// Where the record's fields end: before its strings, their size and their flag (2007 on), or
// its handles.
size_t fieldsEnd(const OdDwgRawRecord& r, DwgBitReader& strings) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  if (r.handleBit <= r.bodyBit || r.handleBit > in.bitSize()) return 0;
  if (r.version < OdDb::vAC27) return r.handleBit;
  strings = odDwgStringStream(in, r.handleBit);
  if (strings.failed()) return 0;
  const size_t end = strings.size() ? strings.bitPos() : r.handleBit - 1;
  return end >= r.bodyBit ? end : 0;
}

bool LeaderReader::read(uint64_t self, const std::function<OdDbObjectId(uint64_t)>& idOf,
                        Groups& out) {
  const size_t end = fieldsEnd(r_, strings_);
  if (!r_.entity || r_.type || r_.version < OdDb::vAC23 || !end || r_.stylesBit < r_.bodyBit ||
      r_.stylesBit >= end)
    return false;
  in_ = DwgBitReader(r_.bytes.data(), r_.bytes.size());
  in_.setBitPos(r_.stylesBit);
  in_.limitBits(end);
  if (later_)
    for (int i = 0; i < 3; ++i) in_.bit();  // which visual styles it has
  in_.bitShort();                           // invisible
  in_.rawChar();                            // line weight
  Groups head, lines, ctx, tail;
  head.push_back({100, OdString(u"AcDbMLeader")});
  if (later_) bs(head, 270, outLater_);  // its version
  if (!leaders(lines) || !context(ctx)) return false;
  Groups ends;
  if (later_)
    bs(ends, 272, outLater_), bs(ends, 273, outLater_);  // the text's top and bottom attachment
  if (!own(tail) || in_.bitPos() != end || strings_.failed()) return false;
  // Its references are the handle stream's last ones, in the order the fields named them.
  std::vector<OdDwgRawRef> refs;
  if (!odDwgRawRefs(r_, self, refs) || refs.size() < size_t(r_.headRefs()) + 1 + refs_.size())
    return false;
  for (size_t i = 0; i < refs_.size(); ++i) {
    const Ref& ref = refs_[i];
    if (!ref.part) continue;
    const uint64_t target = refs[refs.size() - refs_.size() + i].target;
    OdDbXrecordItem& item = (*ref.part)[ref.at];
    item.value = target ? idOf(target) : OdDbObjectId();
    if (ref.omitNull && std::get<OdDbObjectId>(item.value).isNull()) item.code = 0;
  }
  out = std::move(head);
  out.push_back({300, OdString(u"CONTEXT_DATA{")});
  auto append = [&](const Groups& g) {
    for (const OdDbXrecordItem& item : g)
      if (item.code) out.push_back(item);
  };
  append(ctx);
  append(lines);
  append(ends);
  out.push_back({301, OdString(u"}")});
  append(tail);
  return true;
}

}  // namespace

bool odDwgMLeaderGroups(const OdDwgRawRecord& r, uint64_t self, int dxfVersion,
                        const std::function<OdDbObjectId(uint64_t)>& idOf,
                        std::vector<OdDbXrecordItem>& out, OdCodePageId cp) {
  std::vector<OdDbXrecordItem> groups;
  if (!LeaderReader(r, dxfVersion, cp).read(self, idOf, groups)) return false;
  out = std::move(groups);
  return true;
}

OdDxfKeptLeaders::Take OdDxfKeptLeaders::take(const OdDbEntity& e) {
  const auto* raw = dynamic_cast<const OdDbDwgRawEntity*>(&e);
  if (!raw || !raw->record() || raw->dxfClass().dxfName != "MULTILEADER") return Take::kOther;
  // Later programs write multileaders into their 2000 and 2004 files, with the 2007 fields.
  if (version_ < OdDb::vAC23) return Take::kTooEarly;
  if (byFileHandle_.empty()) {
    for (uint64_t h = 1; h < db_.handseed(); ++h) {
      uint64_t f = db_.fileHandleOf(h);
      if (!f) f = odDwgRawFileHandle(db_.getObject(h).get());
      if (f) byFileHandle_.emplace(f, db_.getOdDbObjectId(h));
    }
    OdString pageName;
    codePage_ = odDxfFileCodePage(const_cast<OdDbDatabase*>(&db_), pageName);
  }
  auto idOf = [this](uint64_t f) {
    auto it = byFileHandle_.find(f);
    return it == byFileHandle_.end() ? OdDbObjectId() : it->second;
  };
  std::vector<OdDbXrecordItem> groups;
  const int form = std::max(version_, int(OdDb::vAC27));
  if (!odDwgMLeaderGroups(*raw->record(), raw->fileHandle(), form, idOf, groups, codePage_))
    return Take::kUnread;
  OdDbOpaqueData& data = groups_[e.objectId().getHandle()];
  data.setKind("MULTILEADER");
  data.setDxfClass(raw->dxfClass());
  data.setDxfVersion(form);
  data.setGroups(std::move(groups));
  return Take::kWritten;
}

const OdDbOpaqueData* OdDxfKeptLeaders::groups(const OdDbEntity& e) const {
  auto it = groups_.find(e.objectId().getHandle());
  return it == groups_.end() ? nullptr : &it->second;
}


namespace {

// Writes a multileader's groups, in DXF's order, as the record's fields in the file's, where
// the leaders come ahead of the context's own settings. Groups of the 2007 form take the later
// forms' usual values; a later form's groups go into a 2007 record only at those values. Later
// programs write the 2007 fields into their 2000 and 2004 files too, texts and colours in the
// form of those versions.
class LeaderWriter {
 public:
  LeaderWriter(std::span<const OdDbXrecordItem> g, DwgArchive& ar)
      : g_(g), ar_(ar), d_(*ar.out()), later_(ar.r2010()), r2013_(ar.r2013()) {}
  bool write();

 private:
  std::nullptr_t fail() {
    ok_ = false;
    return nullptr;
  }
  bool is(int code) const { return ok_ && at_ < end_ && g_[at_].code == code; }
  const OdDbXrecordItem* take(int code) { return is(code) ? &g_[at_++] : fail(); }
  bool isMarker(int code, std::u16string_view text) const {
    const OdString* t = is(code) ? std::get_if<OdString>(&g_[at_].value) : nullptr;
    return t && *t == text;
  }
  void marker(int code, std::u16string_view text) { isMarker(code, text) ? void(++at_) : void(fail()); }
  int64_t whole(int code) {
    const OdDbXrecordItem* g = take(code);
    const int64_t* n = g ? std::get_if<int64_t>(&g->value) : nullptr;
    return n ? *n : (fail(), 0);
  }
  double number(int code) {
    const OdDbXrecordItem* g = take(code);
    if (const double* d = g ? std::get_if<double>(&g->value) : nullptr) return *d;
    if (const int64_t* n = g ? std::get_if<int64_t>(&g->value) : nullptr) return double(*n);
    return fail(), 0;
  }
  // A point as one group or, as DXF files give it, as three.
  OdGePoint3d point(int code) {
    if (is(code))
      if (const OdGePoint3d* p = std::get_if<OdGePoint3d>(&g_[at_].value)) return ++at_, *p;
    const double x = number(code), y = number(code + 10), z = number(code + 20);
    return {x, y, z};
  }
  // Settings only the later forms hold, in any order, each its group or its usual value; a
  // 2007 record has no place for another value. Written in the order given.
  void later(std::initializer_list<std::pair<int, int64_t>> fields) {
    std::vector<int64_t> values;
    for (const auto& f : fields) values.push_back(f.second);
    for (bool found = true; found;) {
      found = false;
      for (size_t k = 0; k < fields.size(); ++k)
        if (is(fields.begin()[k].first)) {
          values[k] = whole(fields.begin()[k].first);
          found = true;
        }
    }
    for (size_t k = 0; k < fields.size(); ++k) {
      if (!later_ && values[k] != fields.begin()[k].second) fail();
      if (later_) d_.bitShort(int(values[k]));
    }
  }

  void bs(int code) { d_.bitShort(int(whole(code))); }
  void bl(int code) { d_.bitLong(int32_t(whole(code))); }
  void b(int code) { d_.bit(whole(code) != 0); }
  void bd(int code) { d_.bitDouble(number(code)); }
  void pt(int code) { d_.bit3d(point(code)); }
  // A colour as DXF gives it (its method in the top byte), with no names; the 2000 form keeps
  // its index only, and has no place for a true colour.
  void cmc(int64_t raw) {
    if (!ar_.r2004()) {
      const uint32_t v = uint32_t(raw);
      switch (v >> 24) {
        case 0xC0: d_.bitShort(256); break;
        case 0xC1: d_.bitShort(0); break;
        case 0xC3: d_.bitShort(int(v & 0xFF)); break;
        case 0xC8: d_.bitShort(257); break;
        default: fail();
      }
      return;
    }
    d_.bitShort(0);
    d_.bitLong(int32_t(raw));
    d_.rawChar(0);
  }
  void color(int code) { cmc(whole(code)); }
  void text(int code) {
    const OdDbXrecordItem* g = take(code);
    const OdString* s = g ? std::get_if<OdString>(&g->value) : nullptr;
    if (!s) fail();
    OdString t = s ? *s : OdString();
    ar_.text(t);
  }
  // A reference; an optional one is null when the groups leave it out.
  void ref(int code, bool optional = false) {
    OdDbObjectId id;
    if (!optional || is(code)) {
      const OdDbXrecordItem* g = take(code);
      if (const OdDbObjectId* v = g ? std::get_if<OdDbObjectId>(&g->value) : nullptr) id = *v;
      else fail();
    }
    ar_.id(id, 5);
  }
  // How many groups of `code` come from here before the first of `stop`.
  int32_t count(int code, std::initializer_list<int> stop) const {
    int32_t n = 0;
    for (size_t i = at_; i < end_ && std::find(stop.begin(), stop.end(), g_[i].code) == stop.end(); ++i)
      n += g_[i].code == code;
    return n;
  }
  // How many runs open with the marker `code` `text` before the one closing them all.
  int32_t runs(int code, std::u16string_view text, int closeCode) const {
    int32_t n = 0;
    for (size_t i = at_; i < end_; ++i) {
      const OdString* t = std::get_if<OdString>(&g_[i].value);
      if (t && g_[i].code == closeCode && *t == u"}") break;
      n += t && g_[i].code == code && *t == text;
    }
    return n;
  }

  void leaders();
  void context();
  void own();

  std::span<const OdDbXrecordItem> g_;
  DwgArchive& ar_;
  DwgBitWriter& d_;
  const bool later_, r2013_;
  size_t at_ = 0, end_ = 0;
  bool ok_ = true;
};

void LeaderWriter::leaders() {
  d_.bitLong(runs(302, u"LEADER{", 301));
  while (isMarker(302, u"LEADER{")) {
    ++at_;
    b(290), b(291), pt(10), pt(11);
    d_.bitLong(count(12, {90}));
    while (is(12)) pt(12), pt(13);
    bl(90);
    bd(40);
    d_.bitLong(runs(304, u"LEADER_LINE{", 303));
    while (isMarker(304, u"LEADER_LINE{")) {
      ++at_;
      d_.bitLong(count(10, {91}));
      while (is(10)) pt(10);
      d_.bitLong(0);  // no breaks on the line
      bl(91);
      // The line's own type, colour, line type, weight, arrow size and arrow apply only as
      // its override flags (93) say: none for a line without them.
      const int64_t type = is(170) ? whole(170) : 1;
      const int64_t colour = is(92) ? whole(92) : int64_t(int32_t(0xC1000000u));
      if (later_) d_.bitShort(int(type)), cmc(colour), ref(340, true);
      else if (is(340)) ++at_;
      const int64_t weight = is(171) ? whole(171) : -2;
      const double arrowSize = is(40) ? number(40) : 0;
      if (later_) d_.bitLong(int32_t(weight)), d_.bitDouble(arrowSize), ref(341, true);
      else if (is(341)) ++at_;
      later_ ? d_.bitLong(int32_t(is(93) ? whole(93) : 0)) : later({{93, 0}});
      marker(305, u"}");
    }
    later({{271, 0}});
    marker(303, u"}");
  }
}

void LeaderWriter::context() {
  bd(40), pt(10), bd(41), bd(140), bd(145);
  for (int code : {174, 175, 176, 177}) bs(code);
  const bool hasText = whole(290) != 0;
  d_.bit(hasText);
  if (hasText) {
    text(304), pt(11), ref(340), pt(12), pt(13);
    for (int code : {42, 43, 44, 45}) bd(code);
    bs(170), color(90), bs(171), bs(172), color(91), bd(141), bl(92), b(291), b(292), bs(173),
        b(293), bd(142), bd(143), b(294);
    d_.bitLong(count(144, {295}));
    while (is(144)) bd(144);
    b(295);
    d_.bit(false);  // a flag DXF does not give
    if (whole(296) != 0) fail();
  } else {
    const bool hasBlock = whole(296) != 0;
    d_.bit(hasBlock);
    if (hasBlock) {
      ref(341), pt(14), pt(15), pt(16), bd(46), color(93);
      for (int k = 0; k < 16; ++k) bd(47);
    }
  }
  pt(110), pt(111), pt(112), b(297);
}

void LeaderWriter::own() {
  ref(340), bl(90), bs(170), color(91), ref(341), bl(171), b(290), b(291), bd(41), ref(342, true),
      bd(42), bs(172), ref(343), bs(173), bs(95), bs(174), bs(175), color(92), b(292), ref(344, true),
      color(93), pt(10), bd(43), bs(176), b(293);
  // 2007 lists the arrowheads apart; from 2010 each leader line names its own.
  const int32_t arrows = count(94, {330, 294});
  if (later_ && arrows) fail();
  if (!later_) d_.bitLong(arrows);
  while (is(94)) b(94), ref(345);
  d_.bitLong(count(330, {294}));
  while (is(330)) ref(330), text(302), bs(177), bd(44);
  b(294), bs(178), bs(179), bd(45);
  later({{271, 0}, {273, 9}, {272, 9}});
  const int64_t extended = is(295) ? whole(295) : 0;
  if (r2013_) d_.bit(extended != 0);
  else if (extended) fail();
}

bool LeaderWriter::write() {
  end_ = g_.size();
  marker(100, u"AcDbMLeader");
  const int64_t version = is(270) ? whole(270) : 2;
  if (later_) d_.bitShort(int(version));
  marker(300, u"CONTEXT_DATA{");
  // The context's own settings end with 297; its leaders follow.
  const size_t contextAt = at_;
  size_t leadersAt = at_;
  while (leadersAt < end_ && g_[leadersAt].code != 297) ++leadersAt;
  if (!ok_ || leadersAt++ >= end_) return false;
  at_ = leadersAt;
  leaders();
  const size_t after = at_;
  at_ = contextAt, end_ = leadersAt;
  context();
  if (at_ != leadersAt) fail();
  at_ = after, end_ = g_.size();
  later({{272, 9}, {273, 9}});
  marker(301, u"}");
  own();
  return ok_ && at_ == end_;
}

}  // namespace

bool odDwgMLeaderWrite(std::span<const OdDbXrecordItem> groups, DwgArchive& ar) {
  if (ar.isReading() || !ar.r2000()) return false;
  return LeaderWriter(groups, ar).write();
}
