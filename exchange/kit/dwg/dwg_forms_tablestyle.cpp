// Table styles and the cell style maps of their older form, field by field, and a table style
// between its forms: up to 2007 a style holds three rows (data, title, header) and keeps cell
// styles in a map in its extension dictionary; from 2010 it holds the table's own cell style
// and the rows' cell styles itself. DXF of every version gives the rows (2010 on after the
// style's version), so a 2010 style reaches DXF, and files before 2010, through the rows its
// cell styles come down to; a style whose cell styles hold more than rows say is refused there.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/kit/dwg/dwg_form_table.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/od_string.h"

namespace dwg_form {
namespace {

using Groups = std::vector<OdDbXrecordItem>;

// A cell style: its background, its content's format (text style and height, colour,
// alignment), its margins when it sets them, its borders, then its id, type and name. DXF puts
// each part between markers of its own.
constexpr Field kCell[] = {
    {Bit::Sub, 300, "CELLSTYLE"}, {Bit::Sub, 1, "TABLEFORMAT_BEGIN"},
    {Bit::BL, 90}, {Bit::BS, 170}, {Bit::BL, 91}, {Bit::BL, 92}, {Bit::Aci, 62}, {Bit::BL, 93},
    {Bit::Sub, 300, "CONTENTFORMAT"}, {Bit::Sub, 1, "CONTENTFORMAT_BEGIN"},
    {Bit::BL, 90}, {Bit::BL, 91}, {Bit::BL, 92}, {Bit::BL, 93}, {Bit::Text, 300}, {Bit::BD, 40},
    {Bit::BD, 140}, {Bit::BL, 94}, {Bit::Aci, 62}, {Bit::HardRef, 340}, {Bit::BD, 144},
    {Bit::Sub, 309, "CONTENTFORMAT_END"},
    // Top, left, bottom, right, and the spacing across and down.
    {Bit::BS, 171, nullptr, 0, 0, 9, true},
    {Bit::Sub, 301, "MARGIN"}, {Bit::Sub, 1, "CELLMARGIN_BEGIN"},
    {Bit::BD, 40}, {Bit::BD, 40}, {Bit::BD, 40}, {Bit::BD, 40}, {Bit::BD, 40}, {Bit::BD, 40},
    {Bit::Sub, 309, "CELLMARGIN_END"},
    {Bit::BL, 94, nullptr, 0, 0, 11},
    {Bit::BL, 95}, {Bit::Sub, 302, "GRIDFORMAT"}, {Bit::Sub, 1, "GRIDFORMAT_BEGIN"},
    {Bit::BL, 90}, {Bit::BL, 91}, {Bit::Aci, 62}, {Bit::BL, 92}, {Bit::HardRef, 340}, {Bit::BL, 93},
    {Bit::BD, 40}, {Bit::Sub, 309, "GRIDFORMAT_END"},
    {Bit::Sub, 309, "TABLEFORMAT_END"}, {Bit::Sub, 1, "CELLSTYLE_BEGIN"},
    {Bit::BL, 90}, {Bit::BL, 91}, {Bit::Text, 300}, {Bit::Sub, 309, "CELLSTYLE_END"},
};
constexpr int kCellSize = int(std::size(kCell));
constexpr size_t kContentStyle = 19;  // the content's text style in a cell

// The map a 2000 to 2007 table style keeps in its extension dictionary: its cell styles.
constexpr std::array<Field, 2 + kCellSize> cellStyleMapFields() {
  std::array<Field, 2 + kCellSize> f{};
  f[0] = {Bit::Sub, 100, "AcDbCellStyleMap"};
  f[1] = {Bit::BL, 90, nullptr, 0, 0, kCellSize};
  for (size_t i = 0; i < size_t(kCellSize); ++i) f[2 + i] = kCell[i];
  return f;
}
constexpr auto kCellStyleMap = cellStyleMapFields();

// The table style. Up to 2007: its name, flow and flags, margins, whether the title and header
// rows are hidden, then its data, title and header rows: text style, height, alignment, text
// and fill colours, whether the fill shows, six borders (top, inside horizontal, bottom, left,
// inside vertical, right) and, from 2007, the data's type, unit and format. From 2010: its
// version, name, two numbers, a cell style (null), the table's own cell style, then the rows'
// cell styles, each after its id. R13 and R14 files a later program saved keep the 2000 form.
constexpr int kRowFields = 6 + 6 * 3 + 3;
constexpr size_t kTableStyleSize = 3 + 6 + 3 + kCellSize + 2 + kCellSize + 3 * kRowFields;

constexpr Field before2010(Field f) {
  f.until = k2010;
  return f;
}
constexpr Field since2010(Field f) {
  f.since = k2010;
  // No usual value: groups without the field are of the older form.
  f.def = kNoUsual;
  return f;
}

constexpr std::array<Field, kTableStyleSize> tableStyleFields() {
  std::array<Field, kTableStyleSize> f{};
  size_t i = 0;
  f[i++] = {Bit::Sub, 100, "AcDbTableStyle"};
  f[i++] = since2010({Bit::RC, 280});
  f[i++] = {Bit::Text, 3};
  for (Field head : {Field{Bit::BS, 70}, Field{Bit::BS, 71}, Field{Bit::BD, 40}, Field{Bit::BD, 41},
                     Field{Bit::B, 280}, Field{Bit::B, 281}})
    f[i++] = before2010(head);
  for (Field head : {Field{Bit::BL, 90}, Field{Bit::BL, 91}, Field{Bit::NullRef, 341}}) f[i++] = since2010(head);
  auto cell = [&] {
    for (size_t k = 0; k < size_t(kCellSize); ++k) {
      Field c = kCell[k];
      // DXF names the text style; a style given by name takes the drawing's.
      if (k == kContentStyle) c.bit = Bit::StyleRef;
      f[i++] = since2010(c);
    }
  };
  cell();
  f[i++] = since2010({Bit::BL, 90, nullptr, 0, 0, 1 + kCellSize});
  f[i++] = since2010({Bit::BL, 90});
  cell();
  for (int row = 0; row < 3; ++row) {
    for (Field c : {Field{Bit::StyleRef, 7}, Field{Bit::BD, 140}, Field{Bit::BS, 170}, Field{Bit::Aci, 62},
                    Field{Bit::Aci, 63}, Field{Bit::B, 283}})
      f[i++] = before2010(c);
    for (int border = 0; border < 6; ++border) {
      f[i++] = before2010({Bit::BS, 274 + border});
      f[i++] = before2010({Bit::B, 284 + border});
      f[i++] = before2010({Bit::Aci, 64 + border});
    }
    // A cell of general data (512), no unit, no format.
    f[i++] = before2010({Bit::BL, 90, nullptr, OdDb::vAC27, 512});
    f[i++] = before2010({Bit::BL, 91, nullptr, OdDb::vAC27, 0});
    f[i++] = before2010({Bit::Text, 1, nullptr, OdDb::vAC27});
  }
  return f;
}
constexpr auto kTableStyle = tableStyleFields();

// ---- Between the forms ----------------------------------------------------------------------

// A row in DXF's order: text style, height, alignment, colours, fill shown, the data's type,
// unit and format, then each border's weight, visibility and colour.
constexpr int kRowCodes[] = {7,   140, 170, 62,  63,  283, 90,  91,  1,   274, 284, 64,  275, 285,
                             65,  276, 286, 66,  277, 287, 67,  278, 288, 68,  279, 289, 69};
constexpr size_t kRowSize = std::size(kRowCodes);
constexpr int kHeadCodes[] = {70, 71, 40, 41, 280, 281};

// The older form's values: the table-wide ones, then the data, title and header rows.
struct Rows {
  std::array<OdDbXrecordItem, 6> head;
  std::array<std::array<OdDbXrecordItem, kRowSize>, 3> rows;
};

Rows usualRows() {
  Rows r;
  for (size_t k = 0; k < 6; ++k) r.head[k] = {kHeadCodes[k], int64_t(0)};
  r.head[2].value = r.head[3].value = 0.06;
  for (auto& row : r.rows)
    for (size_t k = 0; k < kRowSize; ++k) {
      row[k].code = kRowCodes[k];
      if (kRowCodes[k] == 90) row[k].value = int64_t(512);
      else if (kRowCodes[k] == 1) row[k].value = OdString();
      else row[k].value = int64_t(0);
    }
  return r;
}

// One pass over the 2010 form's own part (past the name): writing it from the rows, or reading
// the rows from it. Both go the same way, so what one writes the other reads.
class Pass {
 public:
  explicit Pass(Groups& out) : out_(&out) {}
  explicit Pass(std::span<const OdDbXrecordItem> in) : in_(in) {}
  bool ok() const { return ok_ && (out_ || at_ == in_.size()); }

  template <class T>
  void fixed(int code, T value) {
    if (out_) return out_->push_back({code, value});
    const OdDbXrecordItem* g = next(code);
    const T* v = g ? std::get_if<T>(&g->value) : nullptr;
    if (!v || !(*v == value)) ok_ = false;
  }
  void marker(int code, const char* text) { fixed(code, odWide(text)); }
  // A number of one of the values files are seen to give.
  void choice(int code, int64_t& slot, std::initializer_list<int64_t> seen) {
    if (out_) return out_->push_back({code, slot});
    const OdDbXrecordItem* g = next(code);
    const int64_t* n = g ? std::get_if<int64_t>(&g->value) : nullptr;
    if (!n || std::find(seen.begin(), seen.end(), *n) == seen.end()) ok_ = false;
    else slot = *n;
  }
  void value(int code, OdDbXrecordItem& slot) {
    if (out_) return out_->push_back({code, slot.value});
    if (const OdDbXrecordItem* g = next(code)) slot.value = g->value;
  }
  // A cell's background: none (257) unless the row's fill shows.
  void fill(OdDbXrecordItem& color, OdDbXrecordItem& shown) {
    if (out_) {
      const int64_t* on = std::get_if<int64_t>(&shown.value);
      OdDbXrecordItem g{62, int64_t(257)};
      if (on && *on) g.value = color.value;
      return out_->push_back(g);
    }
    const OdDbXrecordItem* g = next(62);
    const int64_t* c = g ? std::get_if<int64_t>(&g->value) : nullptr;
    if (!c) return;
    shown.value = int64_t(*c != 257);
    color.value = *c != 257 ? *c : int64_t(7);
  }
  // A border's visibility: the row says whether it shows, the cell whether it is hidden.
  void hidden(int code, OdDbXrecordItem& visible) {
    const int64_t* v = std::get_if<int64_t>(&visible.value);
    if (out_) return out_->push_back({code, int64_t(!(v && *v))});
    const OdDbXrecordItem* g = next(code);
    const int64_t* h = g ? std::get_if<int64_t>(&g->value) : nullptr;
    if (h) visible.value = int64_t(!*h);
  }

 private:
  const OdDbXrecordItem* next(int code) {
    if (at_ >= in_.size() || in_[at_].code != code) {
      ok_ = false;
      return nullptr;
    }
    return &in_[at_++];
  }
  Groups* out_ = nullptr;
  std::span<const OdDbXrecordItem> in_;
  size_t at_ = 0;
  bool ok_ = true;
};

size_t rowAt(const std::array<OdDbXrecordItem, kRowSize>&, int code) {
  for (size_t k = 0; k < kRowSize; ++k)
    if (kRowCodes[k] == code) return k;
  return 0;
}

// What files give in the 2010 form's part that rows have no place for, in the shapes AutoCAD
// writes it: a number (0 in 2010 files, 8 later), and the table's own cell style's data type,
// whether it sets the margins (the style's) and its borders (none, or six as they are by
// default).
struct Shape {
  int64_t number = 0, tableData = 512, tableMargins = 1, tableBorders = 0;
};

Shape shapeFor(int version) {
  Shape s;
  if (version >= OdDb::vAC31) s.number = 8, s.tableBorders = 6;
  return s;
}

// A cell style as the 2010 files give one made from a row (null for the table's own).
void cellPass(Pass& p, Rows& r, std::array<OdDbXrecordItem, kRowSize>* row, int id, int type, const char* name,
              Shape& v) {
  auto at = [&](int code) -> OdDbXrecordItem& { return (*row)[rowAt(*row, code)]; };
  p.marker(300, "CELLSTYLE");
  p.marker(1, "TABLEFORMAT_BEGIN");
  p.fixed(90, int64_t(5));
  p.fixed(170, int64_t(1));
  p.fixed(91, int64_t(0));
  // The title spans the table.
  p.fixed(92, int64_t(id == 1 ? 32768 : 0));
  if (row) p.fill(at(63), at(283));
  else p.fixed(62, int64_t(257));
  p.fixed(93, int64_t(1));
  p.marker(300, "CONTENTFORMAT");
  p.marker(1, "CONTENTFORMAT_BEGIN");
  p.fixed(90, int64_t(0));
  p.fixed(91, int64_t(0));
  if (row) {
    p.value(92, at(90));
    p.value(93, at(91));
    p.value(300, at(1));
  } else {
    p.choice(92, v.tableData, {512, 4});
    p.fixed(93, int64_t(0));
    p.fixed(300, OdString());
  }
  p.fixed(40, 0.0);
  p.fixed(140, 1.0);
  if (row) {
    p.value(94, at(170));
    p.value(62, at(62));
    p.value(340, at(7));
    p.value(144, at(140));
  } else {
    p.fixed(94, int64_t(1));
    p.fixed(62, int64_t(0));
    p.fixed(340, OdDbObjectId());
    p.fixed(144, 0.18);
  }
  p.marker(309, "CONTENTFORMAT_END");
  int64_t margins = 1;
  if (row) p.fixed(171, margins);
  else p.choice(171, v.tableMargins, {0, 1}), margins = v.tableMargins;
  if (margins) {
    p.marker(301, "MARGIN");
    p.marker(1, "CELLMARGIN_BEGIN");
    // Top, left, bottom, right: the style's vertical and horizontal margins.
    for (int k = 0; k < 4; ++k) p.value(40, r.head[k % 2 ? 2 : 3]);
    p.fixed(40, 0.18);
    p.fixed(40, 0.18);
    p.marker(309, "CELLMARGIN_END");
  }
  int64_t borders = 6;
  if (row) p.fixed(94, borders);
  else p.choice(94, v.tableBorders, {0, 6}), borders = v.tableBorders;
  for (int k = 0; k < borders; ++k) {
    p.fixed(95, int64_t(1) << k);
    p.marker(302, "GRIDFORMAT");
    p.marker(1, "GRIDFORMAT_BEGIN");
    p.fixed(90, int64_t(0));
    p.fixed(91, int64_t(1));
    if (row) {
      p.value(62, at(64 + k));
      p.value(92, at(274 + k));
    } else {
      p.fixed(62, int64_t(0));
      p.fixed(92, int64_t(-2));
    }
    p.fixed(340, OdDbObjectId());
    if (row) p.hidden(93, at(284 + k));
    else p.fixed(93, int64_t(0));
    p.fixed(40, 0.045);
    p.marker(309, "GRIDFORMAT_END");
  }
  p.marker(309, "TABLEFORMAT_END");
  p.marker(1, "CELLSTYLE_BEGIN");
  p.fixed(90, int64_t(id));
  p.fixed(91, int64_t(type));
  p.fixed(300, odWide(name));
  p.marker(309, "CELLSTYLE_END");
}

// The 2010 form's own part as its files give it for a style of rows `r`, or `r` read from it;
// `v` what else the part holds.
bool stylePass(Pass& p, Rows& r, Shape& v) {
  p.choice(90, v.number, {0, 8});
  p.fixed(91, int64_t(101));
  cellPass(p, r, nullptr, 4, 2, "Table", v);
  p.fixed(90, int64_t(3));
  // Title, header, data: rows 1, 2 and 0.
  static constexpr struct {
    size_t row;
    int id, type;
    const char* name;
  } kCells[] = {{1, 1, 1, "_TITLE"}, {2, 2, 1, "_HEADER"}, {0, 3, 2, "_DATA"}};
  for (const auto& c : kCells) {
    p.fixed(90, int64_t(c.id));
    cellPass(p, r, &r.rows[c.row], c.id, c.type, c.name, v);
  }
  return p.ok();
}

bool rowsOf(std::span<const OdDbXrecordItem> own, Rows& rows);

// A table style's groups in any of its forms: the 2000 to 2007 record's, DXF's (the version
// first from 2010), the 2010 record's with or without the rows they come down to.
struct Style {
  const OdDbXrecordItem* version = nullptr;
  const OdDbXrecordItem* name = nullptr;
  bool hasRows = false, hasFormat = false;
  Rows rows;
  std::span<const OdDbXrecordItem> own;  // the 2010 form's own part; empty for none
};

bool readStyle(std::span<const OdDbXrecordItem> g, Style& s) {
  const OdString* sub = g.empty() ? nullptr : std::get_if<OdString>(&g[0].value);
  if (!sub || g[0].code != 100 || *sub != u"AcDbTableStyle") return false;
  size_t i = 1;
  if (i + 1 < g.size() && g[i].code == 280 && g[i + 1].code == 3) s.version = &g[i++];
  if (i >= g.size() || g[i].code != 3) return false;
  s.name = &g[i++];
  s.rows = usualRows();
  if (i < g.size() && g[i].code == 70) {
    if (g.size() - i < 6) return false;
    for (size_t k = 0; k < 6; ++k, ++i) {
      if (g[i].code != kHeadCodes[k]) return false;
      s.rows.head[k] = g[i];
    }
    // Each row has its codes once, in any order; 2007 on gives its data's type, unit and format.
    s.hasFormat = g.size() - i >= 3 * kRowSize && g[i + 6].code == 90;
    const size_t size = s.hasFormat ? kRowSize : kRowSize - 3;
    if (g.size() - i < 3 * size) return false;
    for (auto& row : s.rows.rows) {
      std::array<bool, kRowSize> seen{};
      for (size_t k = 0; k < size; ++k, ++i) {
        size_t at = kRowSize;
        for (size_t c = 0; c < kRowSize; ++c)
          if (kRowCodes[c] == g[i].code && (s.hasFormat || (c < 6 || c > 8))) at = c;
        if (at == kRowSize || seen[at]) return false;
        seen[at] = true;
        row[at] = g[i];
      }
    }
    s.hasRows = true;
  }
  s.own = g.subspan(i);
  if (s.own.empty()) return s.hasRows;
  // A 2010 record's groups, with the rows or without; what else follows rows in a file is not
  // ours to read.
  const size_t part = s.own[0].code == 341 ? 1 : 0;
  if (s.own.size() < part + 3 || !s.version) return false;
  const OdString* cell = std::get_if<OdString>(&s.own[part + 2].value);
  return s.own[part].code == 90 && s.own[part + 1].code == 91 && cell && *cell == u"CELLSTYLE";
}

// The rows a 2010 style's own part comes down to; false when it holds more than rows say.
bool rowsOf(std::span<const OdDbXrecordItem> own, Rows& rows) {
  rows = usualRows();
  Shape v;
  Pass in(own);
  if (!stylePass(in, rows, v)) return false;
  Groups again;
  Pass out(again);
  stylePass(out, rows, v);
  return std::equal(again.begin(), again.end(), own.begin(), own.end());
}

// The 2010 form's own part for `rows`; false when the rows hold what it has no place for (flow
// up, flags, hidden rows, an unshown fill's colour other than 7).
bool ownOf(const Rows& rows, int version, Groups& own) {
  Rows r = rows;
  own.clear();
  Pass out(own);
  Shape v = shapeFor(version);
  stylePass(out, r, v);
  Rows back;
  if (!rowsOf(own, back)) return false;
  for (size_t k = 0; k < 6; ++k)
    if (!(back.head[k] == rows.head[k])) return false;
  return back.rows == rows.rows;
}

void addRows(const Rows& r, bool format, Groups& out) {
  out.insert(out.end(), r.head.begin(), r.head.end());
  for (const auto& row : r.rows)
    for (size_t k = 0; k < kRowSize; ++k)
      if (format || k < 6 || k > 8) out.push_back(row[k]);
}

// The data's type, unit and format hold their usual values.
bool usualFormat(const Rows& r) {
  const Rows usual = usualRows();
  for (size_t row = 0; row < 3; ++row)
    for (size_t k = 6; k <= 8; ++k)
      if (!(r.rows[row][k] == usual.rows[row][k])) return false;
  return true;
}

// DXF gives a row's data type, unit and format ahead of its borders; a 2010 record's groups
// get the rows their cell styles come down to, where those hold nothing more.
void tableStyleToDxf(Groups& g) {
  if (g.size() > 2 && g[1].code == 280) {
    Rows rows;
    if (!rowsOf(std::span<const OdDbXrecordItem>(g).subspan(3), rows)) return;
    Groups part;
    addRows(rows, true, part);
    g.insert(g.begin() + 3, part.begin(), part.end());
    return;
  }
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i].code != 274) continue;
    size_t j = i;
    while (j < g.size() && g[j].code != 90 && g[j].code != 7) ++j;
    if (j + 3 > g.size() || g[j].code != 90) continue;
    std::rotate(g.begin() + i, g.begin() + j, g.begin() + j + 3);
    i = j + 2;
  }
}

// The style in the form of `version`: a 2010 style's record keeps its cell styles as they are,
// DXF and older files get the rows they come down to.
bool tableStyleIn(std::span<const OdDbXrecordItem> groups, int version, bool dwg, Groups* into) {
  Style s;
  if (!readStyle(groups, s)) return false;
  if (!into) return true;
  Groups& out = *into;
  out.clear();
  Groups own(s.own.begin(), s.own.end());
  Rows rows = s.rows;
  if (dwg && s.hasRows && own.empty() && version >= k2010 && !ownOf(rows, version, own)) return false;
  if (!s.hasRows && !rowsOf(own, rows) && (!dwg || version < k2010)) return false;
  // Rows given beside the 2010 form's part must be the ones it comes down to, where the part
  // does not go whole.
  if (s.hasRows && !s.own.empty() && !(dwg && version >= k2010)) {
    Rows from;
    if (!rowsOf(own, from) || from.rows != rows.rows) return false;
    for (size_t k = 0; k < 6; ++k)
      if (!(from.head[k] == rows.head[k])) return false;
  }
  out.push_back(groups[0]);
  if (version >= k2010) out.push_back(s.version ? *s.version : OdDbXrecordItem{280, int64_t(0)});
  out.push_back(*s.name);
  if (dwg && version >= k2010) {
    out.insert(out.end(), own.begin(), own.end());
    return true;
  }
  // Files before 2007 have no place for the data's type, unit and format.
  const bool format = version >= OdDb::vAC27;
  if (!format && !usualFormat(rows)) return false;
  addRows(rows, format, out);
  return true;
}

}  // namespace

const Form* tableForm(std::string_view kind) {
  static const Form kTableStyleForm{{"TABLESTYLE", "AcDbTableStyle", "ObjectDBX Classes", 4095, false},
                                    kTableStyle, OdDb::vAC19, 0, tableStyleToDxf, nullptr, tableStyleIn};
  static const Form kCellStyleMapForm{{"CELLSTYLEMAP", "AcDbCellStyleMap", "ObjectDBX Classes", 1152, false},
                                      kCellStyleMap, OdDb::vAC19, OdDb::vAC27};
  if (kind == "TABLESTYLE") return &kTableStyleForm;
  if (kind == "CELLSTYLEMAP") return &kCellStyleMapForm;
  return nullptr;
}

}  // namespace dwg_form

bool odDwgTableStyleHoldsMap(std::span<const OdDbXrecordItem> style, std::span<const OdDbXrecordItem> map) {
  std::vector<OdDbXrecordItem> g;
  if (!dwg_form::tableStyleIn(style.first(odDwgFormOwnGroups(style)), OdDb::vAC29, true, &g)) return false;
  // Past the table's own cell style: the count, then each cell style after its id.
  auto end = [&](size_t from) {
    for (size_t i = from; i < g.size(); ++i)
      if (const OdString* t = std::get_if<OdString>(&g[i].value); t && g[i].code == 309 && *t == u"CELLSTYLE_END")
        return i + 1;
    return g.size();
  };
  size_t at = end(0);
  if (at >= g.size()) return false;
  std::vector<OdDbXrecordItem> cells{g[at++]};
  while (at < g.size()) {
    const size_t to = end(at + 1);
    cells.insert(cells.end(), g.begin() + std::ptrdiff_t(at + 1), g.begin() + std::ptrdiff_t(to));
    at = to;
  }
  map = map.first(odDwgFormOwnGroups(map));
  return map.size() > 1 && std::equal(cells.begin(), cells.end(), map.begin() + 1, map.end());
}
