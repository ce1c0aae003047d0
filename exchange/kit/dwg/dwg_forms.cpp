#include "exchange/kit/dwg/dwg_forms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <variant>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_bits.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_form_table.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/od_string.h"

namespace {

using namespace dwg_form;

constexpr Field kScale[] = {
    {Bit::Sub, 100, "AcDbScale"}, {Bit::BS, 70}, {Bit::Text, 300}, {Bit::BD, 140}, {Bit::BD, 141}, {Bit::B, 290},
};

constexpr Field kDictionaryVar[] = {
    {Bit::Sub, 100, "DictionaryVariables"}, {Bit::RC, 280}, {Bit::Text, 1},
};

// The multileader style. The 2010 form added its version first and the attachment of text
// at the top and bottom last, 2013 a flag after them. Whether it is annotative comes before
// whether a property was changed (files agree on it), unlike in DXF. Some programs' DXF leaves
// out a null leader line type and whether the block's scale applies (on in AutoCAD's styles).
constexpr Field kMLeaderStyle[] = {
    {Bit::Sub, 100, "AcDbMLeaderStyle"},
    {Bit::BS, 179, nullptr, k2010, 2},
    {Bit::BS, 170}, {Bit::BS, 171}, {Bit::BS, 172}, {Bit::BL, 90}, {Bit::BD, 40}, {Bit::BD, 41},
    {Bit::BS, 173}, {Bit::CMC, 91}, {Bit::NullRef, 340}, {Bit::BL, 92}, {Bit::B, 290}, {Bit::BD, 42},
    {Bit::B, 291}, {Bit::BD, 43}, {Bit::Text, 3}, {Bit::NullRef, 341}, {Bit::BD, 44}, {Bit::Text, 300},
    {Bit::HardRef, 342}, {Bit::BS, 174}, {Bit::BS, 178}, {Bit::BS, 175}, {Bit::BS, 176}, {Bit::CMC, 93},
    {Bit::BD, 45}, {Bit::B, 292}, {Bit::B, 297}, {Bit::BD, 46}, {Bit::NullRef, 343}, {Bit::CMC, 94},
    {Bit::BD, 47}, {Bit::BD, 49}, {Bit::BD, 140}, {Bit::B, 293, nullptr, 1, 1}, {Bit::BD, 141}, {Bit::B, 294},
    {Bit::BS, 177}, {Bit::BD, 142}, {Bit::B, 296}, {Bit::B, 295}, {Bit::BD, 143},
    {Bit::BS, 271, nullptr, k2010, 0}, {Bit::BS, 273, nullptr, k2010, 9}, {Bit::BS, 272, nullptr, k2010, 9},
    {Bit::B, 298, nullptr, OdDb::vAC31},
};

// ---- Visual styles ----
// The 2007 form lists the properties one after the other; the 2010 form gives each a flag
// (176) after it and keeps opacity and specular levels without the sign that tells in 2007
// whether they apply; 2013 added thirty properties with flags, which DXF holds under the
// general codes of their types. A style goes into files of another form through its groups
// (see visualStyleIn).
constexpr int k2013 = OdDb::vAC31;

constexpr Field in2007(Bit bit, int code, int def = 0, int since = 0) {
  return {bit, code, nullptr, since, def, 0, false, k2010};
}
// A later form's fields have no usual value: groups without them are of another form.
constexpr Field in2010(Bit bit, int code) { return {bit, code, nullptr, k2010, kNoUsual}; }
constexpr Field in2013(Bit bit, int code) { return {bit, code, nullptr, k2013, kNoUsual}; }
constexpr Field kFlag10 = in2010(Bit::BS, 176), kFlag13 = in2013(Bit::BS, 176);

constexpr Field kVisualStyle[] = {
    {Bit::Sub, 100, "AcDbVisualStyle"}, {Bit::Text, 2}, {Bit::BS, 70},
    // 2007
    in2007(Bit::BS, 71), in2007(Bit::BS, 72), in2007(Bit::BS, 73), in2007(Bit::BD, 40),
    in2007(Bit::BD, 41), in2007(Bit::Const, 62, 5), in2007(Bit::Color, 63), in2007(Bit::BS, 90), in2007(Bit::BS, 74),
    in2007(Bit::BL, 91), in2007(Bit::Color, 64), in2007(Bit::Color, 65), in2007(Bit::BS, 75), in2007(Bit::BD, 42),
    in2007(Bit::BL, 92), in2007(Bit::Color, 66), in2007(Bit::BD, 43), in2007(Bit::BS, 76), in2007(Bit::BS, 77),
    in2007(Bit::BS, 78), in2007(Bit::Color, 67), in2007(Bit::BS, 79), in2007(Bit::RC, 170), in2007(Bit::BS, 171),
    in2007(Bit::B, 290), in2007(Bit::BS, 174), in2007(Bit::BS, 175), in2007(Bit::BS, 93), in2007(Bit::Real, 44),
    in2007(Bit::BS, 173), in2007(Bit::BD, 45, 0, OdDb::vAC27), in2007(Bit::B, 291),
    // 2010
    in2010(Bit::BS, 177), in2010(Bit::B, 291),
    in2010(Bit::BS, 71), kFlag10, in2010(Bit::BS, 72), kFlag10, in2010(Bit::BS, 73), kFlag10,
    in2010(Bit::BS, 90), kFlag10, in2010(Bit::BD, 40), kFlag10, in2010(Bit::BD, 41), kFlag10,
    in2010(Bit::Color, 63), kFlag10, in2010(Bit::BS, 74), kFlag10, in2010(Bit::BL, 91), kFlag10,
    in2010(Bit::Color, 64), kFlag10, in2010(Bit::Color, 65), kFlag10, in2010(Bit::BS, 75), kFlag10,
    in2010(Bit::BS, 175), kFlag10, in2010(Bit::BD, 42), kFlag10, in2010(Bit::BL, 92), kFlag10,
    in2010(Bit::Color, 66), kFlag10, in2010(Bit::BD, 43), kFlag10, in2010(Bit::BS, 76), kFlag10,
    in2010(Bit::BS, 77), kFlag10, in2010(Bit::BS, 78), kFlag10, in2010(Bit::Color, 67), kFlag10,
    in2010(Bit::BS, 79), kFlag10, in2010(Bit::BS, 170), kFlag10, in2010(Bit::BS, 171), kFlag10,
    in2010(Bit::B, 290), kFlag10, in2010(Bit::BS, 93), kFlag10, in2010(Bit::BD, 44), kFlag10,
    in2010(Bit::BS, 173), kFlag10,
    // 2013
    in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13,
    in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13,
    in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13, in2013(Bit::B, 290), kFlag13,
    in2013(Bit::BL, 90), kFlag13, in2013(Bit::BD, 40), kFlag13, in2013(Bit::BD, 40), kFlag13,
    in2013(Bit::BL, 90), kFlag13, in2013(Bit::Color, 62), kFlag13, in2013(Bit::BL, 90), kFlag13,
    in2013(Bit::BL, 90), kFlag13, in2013(Bit::Color, 62), kFlag13, in2013(Bit::B, 290), kFlag13,
    in2013(Bit::BL, 90), kFlag13, in2013(Bit::BL, 90), kFlag13, in2013(Bit::BL, 90), kFlag13,
    in2013(Bit::B, 290), kFlag13, in2013(Bit::BL, 90), kFlag13, in2013(Bit::Color, 62), kFlag13,
    in2013(Bit::BD, 40), kFlag13, in2013(Bit::BL, 90), kFlag13, in2013(Bit::Text, 1), kFlag13,
    in2013(Bit::B, 290), kFlag13, in2013(Bit::BD, 40), kFlag13, in2013(Bit::BD, 40), kFlag13,
};

// A colour as DXF's 32-bit group holds it.
int64_t colorGroup(const DwgColor& c) {
  const uint32_t v = c.hasRgb         ? 0xC2000000u | (c.rgb & 0xFFFFFFu)
                     : c.index == 256 ? 0xC0000000u
                     : c.index == 0   ? 0xC1000000u
                     : c.index == 257 ? 0xC8000000u
                                      : 0xC3000000u | (uint32_t(c.index) & 0xFF);
  return int32_t(v);
}

DwgColor colorOf(int64_t group) {
  const uint32_t v = uint32_t(group);
  DwgColor c;
  switch (v >> 24) {
    case 0xC0: c.index = 256; break;
    case 0xC1: c.index = 0; break;
    case 0xC8: c.index = 257; break;
    case 0xC2: c.hasRgb = true, c.rgb = v & 0xFFFFFF; break;
    default: c.index = int16_t(v & 0xFF); break;
  }
  return c;
}

bool visualStyleIn(std::span<const OdDbXrecordItem> groups, int version, bool, std::vector<OdDbXrecordItem>* out);

const Form* formOf(std::string_view kind) {
  static const std::pair<std::string_view, Form> kForms[] = {
      {"SCALE", {{"SCALE", "AcDbScale", "ObjectDBX Classes", 1153, false}, kScale}},
      {"DICTIONARYVAR", {{"DICTIONARYVAR", "AcDbDictionaryVar", "ObjectDBX Classes", 0, false}, kDictionaryVar}},
      {"MLEADERSTYLE", {{"MLEADERSTYLE", "AcDbMLeaderStyle", "ACDB_MLEADERSTYLE_CLASS", 4095, false}, kMLeaderStyle}},
      {"VISUALSTYLE",
       {{"VISUALSTYLE", "AcDbVisualStyle", "ObjectDBX Classes", 4095, false}, kVisualStyle, 0, 0, nullptr, nullptr,
        visualStyleIn}},
  };
  for (const auto& [name, form] : kForms)
    if (name == kind) return &form;
  if (const Form* form = rasterForm(kind)) return form;
  if (const Form* table = tableForm(kind)) return table;
  return objectForm(kind);
}

bool has(const Field& f, int version) { return version >= f.since && (!f.until || version < f.until); }

// The group of a field's true colour: 420 for 62, 421 for 63 and on.
int trueColorCode(int code) { return 420 + code - 62; }

// Whether a group holds a field's usual value.
bool holdsDef(const OdDbXrecordItem& g, const Field& f) {
  if (f.def == kNoUsual) return false;
  if (const int64_t* n = std::get_if<int64_t>(&g.value)) return *n == f.def || (f.alike && *n == f.alike);
  if (const double* d = std::get_if<double>(&g.value)) return *d == f.def;
  if (const OdString* t = std::get_if<OdString>(&g.value)) return f.bit == Bit::Text && t->empty();
  return false;
}

bool holds(const Form& form, int version) {
  return version >= form.since && (!form.until || version <= form.until);
}

// ---- Visual styles between their forms ----
// One style's properties, whatever form gave them: each in the 2010 form's order with how it
// applies, and what only one form holds.
constexpr int kVsProps[] = {71, 72, 73, 90, 40, 41, 63, 74, 91, 64, 65, 75, 175, 42,
                            92, 66, 43, 76, 77, 78, 67, 79, 170, 171, 290, 93, 44, 173};
// The 2007 form after the type: a fixed 62, the edge style's apply flag (174) and, from 2007
// files, a double (45) that later forms dropped.
constexpr int kVs2007[] = {71, 72, 73, 40, 41, 62, 63, 90, 74, 91, 64, 65, 75, 42, 92, 66,
                           43, 76, 77, 78, 67, 79, 170, 171, 290, 174, 175, 93, 44, 173, 45, 291};

using Groups = std::vector<OdDbXrecordItem>;

struct VsStyle {
  int form = 0;  // 0: 2000 to 2007, 1: 2010, 2: 2013 on
  Groups head;   // the marker, name and type
  const OdDbXrecordItem* lighting = nullptr;  // 177, 2010 on
  const OdDbXrecordItem* internal = nullptr;  // 291
  std::array<Groups, std::size(kVsProps)> props;  // each value with its true colour
  std::array<const OdDbXrecordItem*, std::size(kVsProps)> flags{};
  const OdDbXrecordItem* apply = nullptr;    // 2007's 174
  const OdDbXrecordItem* dropped = nullptr;  // 2007's 45
  Groups extras;                             // 2013's properties and their flags
};

size_t vsProp(int code) { return size_t(std::find(std::begin(kVsProps), std::end(kVsProps), code) - kVsProps); }

const int64_t* intOf(const OdDbXrecordItem* g) { return g ? std::get_if<int64_t>(&g->value) : nullptr; }

// A number a group holds, whole or real; NaN for none.
double numberOf(const OdDbXrecordItem& g) {
  if (const int64_t* n = std::get_if<int64_t>(&g.value)) return double(*n);
  if (const double* d = std::get_if<double>(&g.value)) return *d;
  return std::nan("");
}

bool sameGroups(std::span<const OdDbXrecordItem> a, std::span<const OdDbXrecordItem> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code) return false;
    const double x = numberOf(a[i]), y = numberOf(b[i]);
    if (std::isnan(x) || std::isnan(y) ? !(a[i].value == b[i].value) : x != y) return false;
  }
  return true;
}

bool readVisualStyle(std::span<const OdDbXrecordItem> g, VsStyle& s) {
  size_t i = 0;
  auto take = [&](int code) { return i < g.size() && g[i].code == code ? &g[i++] : nullptr; };
  auto value = [&](int code, Groups& out) {
    const OdDbXrecordItem* v = take(code);
    if (!v) return false;
    out.push_back(*v);
    if (code >= 63 && code <= 67)
      if (const OdDbXrecordItem* rgb = take(trueColorCode(code))) out.push_back(*rgb);
    return true;
  };
  for (int code : {100, 2, 70})
    if (!value(code, s.head)) return false;
  if ((s.lighting = take(177))) {
    if (!(s.internal = take(291))) return false;
    for (size_t p = 0; p < std::size(kVsProps); ++p)
      if (!value(kVsProps[p], s.props[p]) || !intOf(s.flags[p] = take(176))) return false;
    s.extras.assign(g.begin() + std::ptrdiff_t(i), g.end());
    s.form = s.extras.empty() ? 1 : 2;
    return true;
  }
  // The 2007 form has each code once; AutoCAD's DXF gives them in an order of its own.
  std::vector<bool> used(g.size());
  auto find = [&](int code) -> const OdDbXrecordItem* {
    for (size_t k = i; k < g.size(); ++k)
      if (!used[k] && g[k].code == code) {
        used[k] = true;
        return &g[k];
      }
    return nullptr;
  };
  for (int code : kVs2007) {
    const OdDbXrecordItem* v = find(code);
    if (!v && code != 45) return false;
    if (code == 62) {
      if (numberOf(*v) != 5) return false;
    } else if (code == 174 || code == 45 || code == 291) {
      (code == 174 ? s.apply : code == 45 ? s.dropped : s.internal) = v;
    } else {
      Groups& prop = s.props[vsProp(code)];
      prop.push_back(*v);
      if (code >= 63 && code <= 67)
        if (const OdDbXrecordItem* rgb = find(trueColorCode(code))) prop.push_back(*rgb);
    }
  }
  return std::find(used.begin() + std::ptrdiff_t(i), used.end(), false) == used.end();
}

// How a property applies in a style of the 2010 form made from one of 2007: the styles that
// switch one edge modifier off set nothing but toggle the edge modifiers; the others set all.
int64_t usualFlag(const VsStyle& s, size_t prop) {
  const int64_t* type = intOf(&s.head[2]);
  const bool toggle = type && *type >= 20 && *type <= 22;
  return toggle ? (kVsProps[prop] == 92 ? 2 : 0) : 1;
}

// The 2013 properties as 2013 files give them in styles they upgrade from a 2010 file; the
// 2D wireframe style sets its first three otherwise.
Groups usualExtras(const VsStyle& s) {
  struct Usual {
    int code;
    double value;
    int64_t flag = 1;
  };
  // A true colour (420) goes with the colour before it; the text (1) is the sketch's stroke.
  static constexpr Usual kUsual[] = {
      {290, 0}, {290, 1}, {290, 1}, {290, 0}, {290, 0},  {290, 0},     {290, 0},     {290, 0},  {290, 0},
      {90, 50}, {40, 0},  {40, 1},  {90, 0},  {62, 0},   {420, 0},     {90, 50},     {90, 3},   {62, 0},
      {420, 255}, {290, 0}, {90, 50}, {90, 50}, {90, 50}, {290, 0},  {90, 50},     {62, 256, 0}, {40, 1, 0},
      {90, 2},  {1, 0},   {290, 0}, {40, 1},  {40, 1},
  };
  const int64_t* type = intOf(&s.head[2]);
  const bool wire2d = type && *type == 4;
  Groups g(std::size(kUsual) * 2 - 2);
  size_t at = 0;
  for (size_t k = 0; k < std::size(kUsual); ++k) {
    const Usual& u = kUsual[k];
    // A true colour comes between its colour and the colour's flag.
    OdDbXrecordItem& item = g[u.code == 420 ? at - 1 : at];
    if (u.code == 420) g[at] = g[at - 1];
    ++at;
    item.code = u.code;
    if (u.code == 1) item.value = OdString(u"strokes_ogs.tif");
    else if (u.code == 40) item.value = u.value;
    else item.value = int64_t(k < 3 && wire2d ? k < 2 : u.value);
    if (u.code == 420) continue;
    g[at].code = 176;
    g[at++].value = u.flag;
  }
  return g;
}

// `groups` of a visual style of any form, in the form of files of `version`; false when a
// value has no place there and is not at its usual setting.
bool visualStyleIn(std::span<const OdDbXrecordItem> groups, int version, bool, Groups* into) {
  VsStyle s;
  if (!readVisualStyle(groups, s)) return false;
  if (!into) return true;
  Groups& out = *into;
  const int to = version < k2010 ? 0 : version < k2013 ? 1 : 2;
  if (to == s.form) {
    out.assign(groups.begin(), groups.end());
    // A 2000 or 2004 file's style lacks the double 2007 files give after the shadow type.
    if (!to && !s.dropped && version >= OdDb::vAC27)
      out.insert(out.begin() + (s.internal - groups.data()), OdDbXrecordItem{45, 0.0});
    return true;
  }
  out = s.head;
  const size_t modifiers = vsProp(90);
  const int64_t* faceModifiers = intOf(s.props[modifiers].data());
  if (!faceModifiers) return false;
  // Only 2013 on holds its added properties.
  if (s.form == 2 && !sameGroups(s.extras, usualExtras(s))) return false;
  if (to == 0) {
    // Nor has 2007 a place for how a property applies, nor for 2010's lighting of the
    // style's extension.
    for (size_t p = 0; p < std::size(kVsProps); ++p)
      if (*intOf(s.flags[p]) != usualFlag(s, p)) return false;
    if (numberOf(*s.lighting) != 2) return false;
    for (int code : kVs2007) {
      const size_t p = vsProp(code);
      switch (code) {
        case 62: out.push_back({62, int64_t(5)}); break;
        case 174: out.push_back({174, int64_t(0)}); break;
        case 45:
          if (version >= OdDb::vAC27) out.push_back({45, 0.0});
          break;
        case 291: out.push_back(*s.internal); break;
        case 40:
        case 41: {
          // 2007 tells a level that is off by its sign.
          const double level = std::fabs(numberOf(s.props[p][0]));
          if (std::isnan(level)) return false;
          const bool on = *faceModifiers & (code == 40 ? 1 : 2);
          out.push_back({code, on ? level : -level});
          break;
        }
        case 44: {
          // A whole brightness in 2007.
          const double brightness = numberOf(s.props[p][0]);
          if (!std::isfinite(brightness) || brightness != std::round(brightness)) return false;
          out.push_back({44, brightness});
          break;
        }
        default: out.insert(out.end(), s.props[p].begin(), s.props[p].end()); break;
      }
    }
    return true;
  }
  if (s.form == 0) {
    // 2010 dropped the edge style's apply flag and 2007's double after the shadow type.
    if (numberOf(*s.apply) != 0 || (s.dropped && numberOf(*s.dropped) != 0)) return false;
    for (int code : {40, 41, 44}) {
      OdDbXrecordItem& g = s.props[vsProp(code)][0];
      const double d = numberOf(g);
      if (std::isnan(d)) return false;
      g.value = code == 44 ? d : std::fabs(d);
    }
  }
  out.push_back(s.lighting ? *s.lighting : OdDbXrecordItem{177, int64_t(2)});
  out.push_back(*s.internal);
  for (size_t p = 0; p < std::size(kVsProps); ++p) {
    out.insert(out.end(), s.props[p].begin(), s.props[p].end());
    out.push_back(s.flags[p] ? *s.flags[p] : OdDbXrecordItem{176, usualFlag(s, p)});
  }
  if (to == 2) {
    const Groups extras = usualExtras(s);
    out.insert(out.end(), extras.begin(), extras.end());
  }
  return true;
}

// Where a 2007+ record's own fields end: before its strings, their size and their flag; 0 when
// that tail is damaged.
size_t fieldsEnd(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  if (r.handleBit <= r.bodyBit || r.handleBit > in.bitSize()) return 0;
  if (r.version < OdDb::vAC27) return r.handleBit;
  const DwgBitReader s = odDwgStringStream(in, r.handleBit);
  if (s.failed()) return 0;
  const size_t end = s.size() ? s.bitPos() : r.handleBit - 1;
  return end >= r.bodyBit ? end : 0;
}

// A record's data from `dataBit` to `end`, its handles from `handleBit`, its strings (2007 on).
struct Streams {
  Streams(const OdDwgRawRecord& r, size_t dataBit, size_t handleBit, size_t end)
      : data(r.bytes.data(), r.bytes.size()), handles(r.bytes.data(), r.bytes.size()) {
    data.setBitPos(dataBit);
    data.limitBits(end);
    handles.setBitPos(handleBit);
    handles.limitBits(r.endBit);
    if (r.version >= OdDb::vAC27) {
      DwgBitReader whole(r.bytes.data(), r.bytes.size());
      strings = odDwgStringStream(whole, r.handleBit);
    }
  }
  DwgBitReader data, handles, strings;
};

}  // namespace

const OdDbOpaqueClass* odDwgFormClass(std::string_view kind) {
  const Form* form = formOf(kind);
  return form ? &form->cls : nullptr;
}

int odDwgFormEarliest(std::string_view kind, int version, std::span<const OdDbXrecordItem> groups) {
  int earliest = OdDb::vAC23;
  if (const Form* form = formOf(kind))
    for (const Field& f : form->fields) {
      if (!has(f, version) || !f.since) continue;
      auto it = std::find_if(groups.begin(), groups.end(), [&](const OdDbXrecordItem& g) { return g.code == f.code; });
      if (it == groups.end() || !holdsDef(*it, f)) earliest = std::max(earliest, f.since);
    }
  return std::min(earliest, version);
}

bool odDwgFormRead(std::string_view kind, const OdDwgRawRecord& r, OdCodePageId cp, uint64_t self,
                   const DwgIdResolver& ids, std::vector<OdDbXrecordItem>& out, std::vector<uint64_t>* reactors) {
  out.clear();
  const Form* form = formOf(kind);
  if (!form || !holds(*form, r.version) || r.entity || r.type) return false;
  const size_t end = fieldsEnd(r);
  if (!end || r.endBit > r.bytes.size() * 8) return false;
  Streams st(r, r.bodyBit, r.handleBit, end);
  DwgBitReader &data = st.data, &handles = st.handles, &strings = st.strings;
  // The common part: the reactors' count, whether the extension dictionary is left out (2004
  // on), whether the object has binary data of its own (2013 on; never for these kinds).
  const int32_t count = data.bitLong();
  if (r.version >= OdDb::vAC25) data.bit();
  if (r.version >= OdDb::vAC31 && data.bit()) return false;
  if (data.failed() || count != r.reactors) return false;
  DwgArchive ar(data, handles, r.version, cp, self, &ids, r.version >= OdDb::vAC27 ? &strings : nullptr);
  ar.handle();  // the owner
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t h = ar.handle();
    if (reactors && h) reactors->push_back(h);
  }
  if (r.xdict) ar.handle();
  if (!readFields(*form, r.version, ar, data, ids, out) || data.bitPos() != end) {
    out.clear();
    if (reactors) reactors->clear();
    return false;
  }
  if (form->toDxf) form->toDxf(out);
  return true;
}

bool odDwgEntityFormRead(std::string_view kind, const OdDwgRawRecord& r, OdCodePageId cp, uint64_t self,
                         const DwgIdResolver& ids, std::vector<OdDbXrecordItem>& out) {
  out.clear();
  const Form* form = entityForm(kind);
  const size_t end = form && holds(*form, r.version) && r.entity && !r.type ? fieldsEnd(r) : 0;
  if (!end || r.ownBit < r.bodyBit || r.ownBit > end || r.ownHandleBit < r.handleBit || r.endBit > r.bytes.size() * 8)
    return false;
  Streams st(r, r.ownBit, r.ownHandleBit, end);
  DwgArchive ar(st.data, st.handles, r.version, cp, self, &ids, r.version >= OdDb::vAC27 ? &st.strings : nullptr);
  if (!readFields(*form, r.version, ar, st.data, ids, out) || st.data.bitPos() != end) {
    out.clear();
    return false;
  }
  if (form->toDxf) form->toDxf(out);
  return true;
}

bool odDwgEntityForm(std::string_view kind) { return entityForm(kind) != nullptr; }

namespace dwg_form {

bool readFields(const Form& form, int version, DwgArchive& ar, DwgBitReader& data, const DwgIdResolver& ids,
                std::vector<OdDbXrecordItem>& out) {
  for (Walk w(form.fields); !w.done() && !ar.failed();) {
    const Field& f = w.field();
    if (!has(f, version)) {
      w.next(0);
      continue;
    }
    OdDbXrecordItem& item = out.emplace_back();
    item.code = f.code;
    int n = 0;
    switch (f.bit) {
      case Bit::BS: ar.bs(n), item.value = int64_t(n); break;
      case Bit::BL: ar.bl(n), item.value = int64_t(n); break;
      case Bit::RC: ar.rc(n), item.value = int64_t(n); break;
      case Bit::B: {
        bool b = false;
        ar.b(b);
        item.value = int64_t(b);
        break;
      }
      case Bit::BD: {
        double d = 0;
        ar.bd(d);
        item.value = d;
        break;
      }
      case Bit::Text: {
        OdString s;
        ar.text(s);
        item.value = std::move(s);
        break;
      }
      case Bit::CMC: {
        DwgColor c;
        ar.color(c);
        item.value = colorGroup(c);
        break;
      }
      case Bit::Color: {
        DwgColor c;
        ar.color(c);
        item.value = int64_t(c.index);
        if (c.hasRgb) out.push_back({trueColorCode(f.code), int64_t(c.rgb)});
        break;
      }
      case Bit::Real: ar.bl(n), item.value = double(n); break;
      case Bit::Const: item.value = int64_t(f.def); break;
      case Bit::Point: {
        // As DXF files give it: x, then y and z under the codes 10 and 20 past it.
        OdGePoint3d p;
        ar.bd3(p);
        item.value = p.x;
        out.push_back({f.code + 10, p.y});
        out.push_back({f.code + 20, p.z});
        break;
      }
      case Bit::Index:
        if (version < OdDb::vAC25) {
          item.value = int64_t(data.bitShort());
          break;
        }
        [[fallthrough]];
      case Bit::Aci: {
        const int index = data.bitShort();
        const uint32_t method = uint32_t(data.bitLong());
        const int flags = data.rawChar();
        // A named colour is a book's, a true colour.
        if (flags & 3) data.fail();
        switch (method >> 24) {
          case 0xC0: item.value = int64_t(256); break;
          case 0xC1: item.value = int64_t(0); break;
          case 0xC3: item.value = int64_t(method & 0xFF); break;
          case 0xC8: item.value = int64_t(257); break;
          case 0xC2: data.fail(); break;
          default: item.value = int64_t(index); break;
        }
        break;
      }
      case Bit::StyleRef:
      case Bit::SoftRef:
      case Bit::HardRef:
      case Bit::NullRef: {
        const uint64_t h = ar.handle();
        if (!h && f.bit == Bit::NullRef) {
          out.pop_back();
          break;
        }
        item.value = h ? ids.idOf(h) : OdDbObjectId();
        break;
      }
      case Bit::Sub: item.value = odWide(f.sub); break;
    }
    const int64_t* v = f.run && !out.empty() ? std::get_if<int64_t>(&out.back().value) : nullptr;
    if (!w.next(v ? *v : 0)) data.fail();
  }
  return !ar.failed() && !data.failed();
}

}  // namespace dwg_form

size_t odDwgFormOwnGroups(std::span<const OdDbXrecordItem> groups) {
  size_t n = 0;
  while (n < groups.size() && groups[n].code != 1001) ++n;
  return n;
}

bool odDwgFormWrite(std::string_view kind, std::span<const OdDbXrecordItem> groups, DwgArchive& ar,
                    const OdDbDatabase* names) {
  const Form* form = formOf(kind);
  if (!form || !holds(*form, ar.version()) || ar.isReading()) return false;
  Groups converted;
  if (odDwgFormConverts(kind, groups)) {
    if (!form->in(groups, ar.version(), true, &converted)) return false;
    groups = converted;
  }
  if (form->fromDxf) {
    Groups ordered(groups.begin(), groups.end());
    form->fromDxf(ordered);
    converted = std::move(ordered);
    groups = converted;
  }
  if (form->inVersion) {
    if (converted.empty()) converted.assign(groups.begin(), groups.end());
    form->inVersion(converted, ar.version());
    groups = converted;
  }
  // Each field takes the first group of its code not taken yet: files order some groups
  // otherwise than the record does.
  std::vector<bool> taken(groups.size());
  size_t left = groups.size();
  auto next = [&](int code) -> const OdDbXrecordItem* {
    for (size_t i = 0; i < groups.size(); ++i)
      if (!taken[i] && groups[i].code == code) {
        taken[i] = true;
        --left;
        return &groups[i];
      }
    return nullptr;
  };
  // A fixed group is the one right after its field's predecessor's, in any version: another
  // field of its code must not take it.
  for (size_t k = 1; k < form->fields.size(); ++k)
    if (const Field& f = form->fields[k]; f.bit == Bit::Const)
      for (size_t i = 1; i < groups.size(); ++i)
        if (!taken[i] && groups[i].code == f.code && groups[i - 1].code == form->fields[k - 1].code) {
          if (!holdsDef(groups[i], f)) return false;
          taken[i] = true;
          --left;
          break;
        }
  for (Walk w(form->fields); !w.done();) {
    const Field& f = w.field();
    if (!has(f, ar.version()) || f.bit == Bit::Const) {
      w.next(0);
      continue;
    }
    const OdDbXrecordItem* g = next(f.code);
    if (!g && f.bit == Bit::NullRef) {
      uint64_t none = 0;
      ar.ref(none);
      w.next(0);
      continue;
    }
    // A later field takes its usual value when the groups lack it.
    const OdDbXrecordItem later = f.bit == Bit::BD ? OdDbXrecordItem{f.code, f.def + f.fraction}
                                                   : OdDbXrecordItem{f.code, int64_t(f.def)},
                          noText{f.code, OdString()};
    if (!g && f.since && f.bit != Bit::Sub && f.def != kNoUsual) g = f.bit == Bit::Text ? &noText : &later;
    if (!g) return false;
    const auto& v = g->value;
    const int64_t* n = std::get_if<int64_t>(&v);
    switch (f.bit) {
      case Bit::Sub: {
        const OdString* s = std::get_if<OdString>(&v);
        if (!s || *s != odWide(f.sub)) return false;
        break;
      }
      case Bit::BS:
      case Bit::BL:
      case Bit::RC:
      case Bit::B: {
        if (!n) return false;
        int i = int(*n);
        bool b = *n != 0;
        f.bit == Bit::BS ? ar.bs(i) : f.bit == Bit::BL ? ar.bl(i) : f.bit == Bit::RC ? ar.rc(i) : ar.b(b);
        break;
      }
      case Bit::CMC: {
        if (!n) return false;
        DwgColor c = colorOf(*n);
        ar.color(c);
        break;
      }
      case Bit::Index:
      case Bit::Aci: {
        if (!n || *n < 0 || *n > 257) return false;
        if (f.bit == Bit::Index && ar.version() < OdDb::vAC25) {
          ar.out()->bitShort(int(*n));
          break;
        }
        ar.out()->bitShort(0);
        ar.out()->bitLong(int32_t(*n == 256   ? 0xC0000000u
                                  : *n == 0   ? 0xC1000000u
                                  : *n == 257 ? 0xC8000000u
                                              : 0xC3000000u | uint32_t(*n)));
        ar.out()->rawChar(0);
        break;
      }
      case Bit::StyleRef: {
        const OdString* s = std::get_if<OdString>(&v);
        const OdDbObjectId* given = std::get_if<OdDbObjectId>(&v);
        if (!s && !given) return false;
        OdDbObjectId id = given ? *given : OdDbObjectId();
        if (auto table = s && names && !s->empty() ? odOpen<OdDbSymbolTable>(names->getTextStyleTableId())
                                                   : OdSmartPtr<OdDbSymbolTable>())
          id = table->getAt(*s);
        ar.id(id, 5);
        break;
      }
      case Bit::Color: {
        if (!n) return false;
        DwgColor c;
        c.index = int16_t(*n);
        if (const OdDbXrecordItem* rgb = next(trueColorCode(f.code))) {
          const int64_t* value = std::get_if<int64_t>(&rgb->value);
          if (!value) return false;
          c.hasRgb = true, c.rgb = uint32_t(*value) & 0xFFFFFF;
        }
        ar.color(c);
        break;
      }
      case Bit::Real: {
        const double* d = std::get_if<double>(&v);
        if (!n && !d) return false;
        int i = n ? int(*n) : int(std::lround(*d));
        ar.bl(i);
        break;
      }
      case Bit::Const: break;
      case Bit::Point: {
        OdGePoint3d t;
        const OdDbXrecordItem *y = next(f.code + 10), *z = next(f.code + 20);
        const double* x = std::get_if<double>(&v);
        if (!x || !y || !z || !std::holds_alternative<double>(y->value) || !std::holds_alternative<double>(z->value))
          return false;
        t = {*x, std::get<double>(y->value), std::get<double>(z->value)};
        ar.bd3(t);
        break;
      }
      case Bit::BD: {
        double d = n ? double(*n) : 0;
        if (const double* p = std::get_if<double>(&v)) d = *p;
        else if (!n) return false;
        ar.bd(d);
        break;
      }
      case Bit::Text: {
        const OdString* s = std::get_if<OdString>(&v);
        if (!s) return false;
        OdString t = *s;
        ar.text(t);
        break;
      }
      case Bit::SoftRef:
      case Bit::HardRef:
      case Bit::NullRef: {
        const OdDbObjectId* id = std::get_if<OdDbObjectId>(&v);
        if (!id) return false;
        OdDbObjectId t = *id;
        ar.id(t, f.bit == Bit::SoftRef ? 4 : 5);
        break;
      }
    }
    if (!w.next(n ? *n : 0)) return false;
  }
  // Fields of a later form the target lacks go when they hold their usual value: nothing is
  // lost then.
  for (const Field& f : form->fields)
    if (!has(f, ar.version()) && f.bit != Bit::Const)
      if (const OdDbXrecordItem* g = next(f.code)) {
        if (!holdsDef(*g, f)) return false;
        if (f.bit == Bit::Color && next(trueColorCode(f.code))) return false;
      }
  return left == 0;
}

bool odDwgFormConverts(std::string_view kind, std::span<const OdDbXrecordItem> groups) {
  const Form* form = formOf(kind);
  return form && form->in && form->in(groups, 0, false, nullptr);
}

bool odDwgFormIn(std::string_view kind, std::span<const OdDbXrecordItem> groups, int version,
                 std::vector<OdDbXrecordItem>& out) {
  out.clear();
  const Form* form = formOf(kind);
  if (form && !form->in && form->inVersion) {
    out.assign(groups.begin(), groups.end());
    form->inVersion(out, version);
    return true;
  }
  // The hook reads the groups before it converts them: false for groups of none of the forms.
  if (!form || !form->in || !form->in(groups, version, false, &out)) return false;
  // Each value must be of its field's type, as a record of the form holds it.
  struct None : DwgHandleSource {
    uint64_t handleOf(const OdDbObjectId&) const override { return 0; }
  } none;
  DwgBitWriter d, h, s;
  DwgArchive ar(d, h, version, CP_ANSI_1252, 1, &none, &s);
  if (odDwgFormWrite(kind, out, ar)) return true;
  out.clear();
  return false;
}
