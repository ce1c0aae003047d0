// The field tables of the drawing's setting objects: materials, wipeout variables, the sun and
// section and detail view styles.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/kit/dwg/dwg_form_table.h"
#include "exchange/kit/od_string.h"

namespace dwg_form {
namespace {

constexpr Field kWipeoutVariables[] = {
    {Bit::Sub, 100, "AcDbWipeoutVariables"},
    {Bit::BS, 70},
};

constexpr Field kSun[] = {
    {Bit::Sub, 100, "AcDbSun"},
    {Bit::BL, 90},
    {Bit::B, 290},
    {Bit::Color, 63},
    {Bit::BD, 40},
    {Bit::B, 291},
    {Bit::BL, 91},
    {Bit::BL, 92},
    {Bit::B, 292},
    {Bit::BL, 70},
    {Bit::BS, 71},
    {Bit::RC, 280},
};

// The list of a drawing's fields: their count, a flag DXF does not give, the fields.
constexpr Field kFieldList[] = {
    {Bit::Sub, 100, "AcDbIdSet"}, {Bit::BL, 90, nullptr, 0, 0, 1, false, 0, 1},
    {Bit::B, 290},                {Bit::SoftRef, 330},
    {Bit::Sub, 100, "AcDbFieldList"},
};

// DXF has the flag only where it is set.
void fieldListToDxf(std::vector<OdDbXrecordItem>& g) {
  std::erase_if(g, [](const OdDbXrecordItem& i) { return i.code == 290 && i.value == decltype(i.value)(int64_t(0)); });
}
void fieldListFromDxf(std::vector<OdDbXrecordItem>& g) {
  if (std::none_of(g.begin(), g.end(), [](const OdDbXrecordItem& i) { return i.code == 290; }))
    g.push_back({290, int64_t(0)});
}

// A dimension's association with the geometry it measures: the dimension, then for each of its
// points (a bit of the mask) the osnap point reference: its class, osnap type, the objects it
// names, their subentity and graphics marker, the paths of external references, the geometry
// parameter, the point and whether a last point reference follows. The counts of objects and
// paths are not DXF's: it gives the groups.
constexpr int kAssocObjects = 93, kAssocPaths = 94;
constexpr Field kDimAssoc[] = {
    {Bit::Sub, 100, "AcDbDimAssoc"}, {Bit::SoftRef, 330}, {Bit::BL, 90, nullptr, 0, 0, 13, false, 0, 2, 15, 0, true},
    {Bit::B, 70}, {Bit::RC, 71},
    // One point reference.
    {Bit::Text, 1}, {Bit::RC, 72}, {Bit::BL, kAssocObjects, nullptr, 0, 0, 1}, {Bit::SoftRef, 331},
    {Bit::BS, 73}, {Bit::BL, 91}, {Bit::BS, kAssocPaths, nullptr, 0, 0, 1}, {Bit::Text, 301},
    {Bit::BD, 40}, {Bit::BD, 10}, {Bit::BD, 20}, {Bit::BD, 30}, {Bit::B, 75},
};

void dimAssocToDxf(std::vector<OdDbXrecordItem>& g) {
  std::erase_if(g, [](const OdDbXrecordItem& i) { return i.code == kAssocObjects || i.code == kAssocPaths; });
}

// Each point reference (from its class's group on) counts its objects and paths again.
void dimAssocFromDxf(std::vector<OdDbXrecordItem>& g) {
  dimAssocToDxf(g);
  std::vector<OdDbXrecordItem> counts;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i].code != 1) continue;
    int64_t objects = 0, paths = 0;
    for (size_t k = i + 1; k < g.size() && g[k].code != 1; ++k) {
      objects += g[k].code == 331;
      paths += g[k].code == 301;
    }
    counts.push_back({kAssocObjects, objects});
    counts.push_back({kAssocPaths, paths});
  }
  g.insert(g.end(), counts.begin(), counts.end());
}

// ---- Materials ------------------------------------------------------------------------------
// A material: name and description, its ambient and diffuse colours, the diffuse map, the
// specular colour and map, gloss, then the reflection, opacity, bump and refraction maps with
// opacity and refraction index between them; 2007 added translucence, self-illumination,
// reflectivity, the illumination model, channel flags and mode. A colour is its method (1:
// its own colour follows its factor), a map its blend factor, projection, tiling, automatic
// transform, a 4x4 matrix and its source (1: a file name follows). A procedural map (source 2)
// holds parts of its own that the table does not describe: such a material is refused.
// AutoCAD's DXF leaves out parts at their usual values: a factor, blend, opacity and
// refraction index of 1, gloss 0.5, planar projection, tiling, no automatic transform, the
// identity matrix, a file as the source.
constexpr int kAny = 1;  // a field of every version that DXF may leave out

constexpr Field optional(Bit bit, int code, int def = 0, double fraction = 0) {
  Field f{bit, code, nullptr, kAny, def};
  f.fraction = fraction;
  return f;
}

constexpr int kColorFields = 3, kMapFields = 4 + 16 + 2;

constexpr void addColor(Field* f, size_t& i, int method, int factor, int rgb) {
  f[i++] = {Bit::RC, method, nullptr, kAny, 0, 1, true, 0, 1, 1};
  f[i++] = optional(Bit::BD, factor, 1);
  f[i++] = optional(Bit::BL, rgb);
}

constexpr void addMap(Field* f, size_t& i, int blend, int source, int file, int projection,
                      int tiling, int transform, int matrix) {
  f[i++] = optional(Bit::BD, blend, 1);
  f[i++] = optional(Bit::RC, projection, 1);
  f[i++] = optional(Bit::RC, tiling, 1);
  f[i++] = optional(Bit::RC, transform, 1);
  for (int k = 0; k < 16; ++k) f[i++] = optional(Bit::BD, matrix, k % 5 == 0 ? 1 : 0);
  f[i++] = {Bit::RC, source, nullptr, kAny, 1, 1, true, 0, 0, 1};
  f[i++] = {Bit::Text, file, nullptr, kAny};
}

constexpr size_t kMaterialSize = 3 + 3 * kColorFields + 6 * kMapFields + 3 + 6;

constexpr std::array<Field, kMaterialSize> materialFields() {
  std::array<Field, kMaterialSize> f{};
  size_t i = 0;
  f[i++] = {Bit::Sub, 100, "AcDbMaterial"};
  f[i++] = {Bit::Text, 1};
  f[i++] = optional(Bit::Text, 2);
  addColor(f.data(), i, 70, 40, 90);
  addColor(f.data(), i, 71, 41, 91);
  addMap(f.data(), i, 42, 72, 3, 73, 74, 75, 43);
  addColor(f.data(), i, 76, 45, 92);
  addMap(f.data(), i, 46, 77, 4, 78, 79, 170, 47);
  f[i++] = optional(Bit::BD, 44, 0, 0.5);
  addMap(f.data(), i, 48, 171, 6, 172, 173, 174, 49);
  f[i++] = optional(Bit::BD, 140, 1);
  addMap(f.data(), i, 141, 175, 7, 176, 177, 178, 142);
  addMap(f.data(), i, 143, 179, 8, 270, 271, 272, 144);
  f[i++] = optional(Bit::BD, 145, 1);
  addMap(f.data(), i, 146, 273, 9, 274, 275, 276, 147);
  // Every material of the samples has all six channels (63); later programs add the normal
  // map's (127), which the forms without the field have no map for.
  Field channels{Bit::BL, 94, nullptr, 0, 63};
  channels.alike = 127;
  for (Field later :
       {Field{Bit::BD, 148}, Field{Bit::BD, 149}, Field{Bit::BD, 468}, Field{Bit::BL, 93}, channels,
        Field{Bit::BL, 282}}) {
    later.since = OdDb::vAC27;
    f[i++] = later;
  }
  return f;
}
constexpr auto kMaterial = materialFields();

// Groups some programs' DXF gives a material that its record has no field for: a specular
// colour method under the projection's code (73, right after the gloss), and a normal map after
// the refraction map. They go when they hold what the record means without them (the usual
// method; a map of no file at its usual settings); else they stay, and the material is refused.
void materialFromDxf(std::vector<OdDbXrecordItem>& g) {
  auto whole = [](const OdDbXrecordItem& item, int64_t v) {
    const int64_t* n = std::get_if<int64_t>(&item.value);
    return n && *n == v;
  };
  auto real = [](const OdDbXrecordItem& item, double v) {
    const double* d = std::get_if<double>(&item.value);
    return d && *d == v;
  };
  bool specular = false;
  for (const OdDbXrecordItem& item : g) specular = specular || item.code == 76;
  for (size_t i = 1; !specular && i < g.size(); ++i)
    if (g[i].code == 73 && g[i - 1].code == 44 && whole(g[i], 0)) {
      g.erase(g.begin() + std::ptrdiff_t(i));
      break;
    }
  size_t from = g.size();
  for (size_t i = 0; i < g.size(); ++i)
    if (g[i].code == 276) from = i + 1;
  while (from < g.size() && g[from].code == 147) ++from;
  for (size_t i = from; i < g.size();) {
    const OdDbXrecordItem& item = g[i];
    const OdString* text = std::get_if<OdString>(&item.value);
    bool usual = false;
    switch (item.code) {
      case 42: usual = real(item, 1); break;
      case 72: case 73: case 74: case 75: usual = whole(item, 1); break;
      case 3: usual = text && text->empty(); break;
      case 43: {
        // Sixteen values of the identity matrix.
        size_t k = 0;
        while (i + k < g.size() && g[i + k].code == 43 && real(g[i + k], k % 5 == 0 ? 1 : 0)) ++k;
        if (k == 16) {
          g.erase(g.begin() + std::ptrdiff_t(i), g.begin() + std::ptrdiff_t(i + 16));
          continue;
        }
        break;
      }
      default: break;
    }
    if (usual) g.erase(g.begin() + std::ptrdiff_t(i));
    else ++i;
  }
}

// ---- View styles ----------------------------------------------------------------------------
// The part section and detail view styles share: version, description, whether it changed;
// 2018 added the display name and flags. Then the style's own part, whose fields DXF gives in
// another order than the record, between markers (71) of the identifier, boundary or cutting
// plane, label and hatch or connection parts.
// The display name and flags go by codes of their own between the hooks: the style's own part
// has groups of theirs, which a file without them must not give them.
constexpr int kDisplayName = -300, kDisplayFlags = -90;
constexpr Field kViewHead[] = {
    {Bit::Sub, 100, "AcDbModelDocViewStyle"},
    {Bit::BS, 70},
    {Bit::Text, 3},
    {Bit::B, 290},
    {Bit::Text, kDisplayName, nullptr, OdDb::vAC33},
    {Bit::BL, kDisplayFlags, nullptr, OdDb::vAC33},
};

// A DXF group of a style's own part: its code, and for a marker its fixed value (else -1).
struct ViewGroup {
  int code, marker = -1;
};

// A style's own part: its groups in DXF's order, and where in that order each field of the
// record comes (the record's order). `run` groups after them (a count and its values) keep
// their place at the end.
struct ViewPart {
  const char* sub;
  std::span<const ViewGroup> dxf;
  std::span<const int> record;
};

constexpr ViewGroup kDetailDxf[] = {
    {70}, {71, 0}, {90},    {71, 1}, {340}, {62}, {40},    {340}, {62}, {40}, {300},
    {40}, {280},   {71, 2}, {340},   {90},  {62}, {71, 3}, {340}, {62}, {40}, {90},
    {40}, {90},    {300},   {71, 4}, {340}, {90}, {62},    {340}, {90}, {62}, {280},
};
constexpr int kDetailRecord[] = {0,  2,  4,  5,  6,  10, 7,  11, 12, 8,  9,  14, 15, 16,
                                 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32};
constexpr ViewPart kDetailPart{"AcDbDetailViewStyle", kDetailDxf, kDetailRecord};

constexpr ViewGroup kSectionDxf[] = {
    {70},  {71, 0}, {90}, {71, 1}, {340},   {62},    {40},  {340}, {340}, {62},  {40},
    {300}, {40},    {90}, {40},    {90},    {71, 2}, {340}, {90},  {62},  {340}, {90},
    {62},  {40},    {40}, {40},    {71, 3}, {340},   {62},  {40},  {90},  {40},  {90},
    {300}, {71, 4}, {62}, {62},    {300},   {40},    {90},  {290}, {290},
};
constexpr int kSectionRecord[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 17, 18,
                                  19, 20, 21, 22, 23, 25, 27, 28, 29, 30, 31, 32, 33,
                                  35, 36, 37, 38, 39, 40, 41, 13, 14, 15, 24};
constexpr ViewPart kSectionPart{"AcDbSectionViewStyle", kSectionDxf, kSectionRecord};

// The field a DXF group of a style's own part stands for.
constexpr Field viewField(int code) {
  switch (code) {
    case 70: return {Bit::BS, 70};
    case 90: return {Bit::BL, 90};
    case 340: return {Bit::HardRef, 340};
    case 62: return {Bit::Index, 62};
    case 40: return {Bit::BD, 40};
    case 300: return {Bit::Text, 300};
    case 290: return {Bit::B, 290};
    default: return {Bit::RC, code};
  }
}

template <size_t N>
constexpr std::array<Field, N> viewFields(const ViewPart& part, std::span<const Field> tail) {
  std::array<Field, N> f{};
  size_t i = 0;
  for (const Field& head : kViewHead) f[i++] = head;
  f[i++] = {Bit::Sub, 100, part.sub};
  for (int at : part.record) f[i++] = viewField(part.dxf[size_t(at)].code);
  for (const Field& t : tail) f[i++] = t;
  return f;
}

constexpr size_t kViewHeadSize = std::size(kViewHead) + 1;
constexpr auto kDetailViewStyle =
    viewFields<kViewHeadSize + std::size(kDetailRecord)>(kDetailPart, {});
// The section's hatch angles: their count, then each.
constexpr Field kSectionAngles[] = {{Bit::BL, 90, nullptr, 0, 0, 1}, {Bit::BD, 40}};
constexpr auto kSectionViewStyle =
    viewFields<kViewHeadSize + std::size(kSectionRecord) + std::size(kSectionAngles)>(
        kSectionPart, kSectionAngles);

// Where the style's own part starts: past its marker; 0 when it has none.
size_t partStart(const std::vector<OdDbXrecordItem>& g, const ViewPart& part) {
  for (size_t i = 0; i < g.size(); ++i)
    if (const OdString* t = std::get_if<OdString>(&g[i].value);
        t && g[i].code == 100 && *t == odWide(part.sub))
      return i + 1;
  return 0;
}

void partToDxf(std::vector<OdDbXrecordItem>& g, const ViewPart& part) {
  for (OdDbXrecordItem& item : g)
    if (item.code == kDisplayName || item.code == kDisplayFlags) item.code = -item.code;
  const size_t at = partStart(g, part);
  if (!at || g.size() - at < part.record.size()) return;
  std::vector<OdDbXrecordItem> dxf(part.dxf.size());
  for (size_t k = 0; k < part.dxf.size(); ++k)
    if (part.dxf[k].marker >= 0) dxf[k] = {part.dxf[k].code, int64_t(part.dxf[k].marker)};
  for (size_t k = 0; k < part.record.size(); ++k)
    dxf[size_t(part.record[k])] = std::move(g[at + k]);
  g.erase(g.begin() + std::ptrdiff_t(at), g.begin() + std::ptrdiff_t(at + part.record.size()));
  g.insert(g.begin() + std::ptrdiff_t(at), dxf.begin(), dxf.end());
}

// Groups whose own part is not in DXF's order, markers and all, are left with none of it: the
// writer refuses them rather than give a field another's value.
void partFromDxf(std::vector<OdDbXrecordItem>& g, const ViewPart& part) {
  const size_t at = partStart(g, part);
  for (size_t i = 0; i + 1 < at; ++i)
    if (g[i].code == -kDisplayName || g[i].code == -kDisplayFlags) g[i].code = -g[i].code;
  bool fits = at && g.size() - at >= part.dxf.size();
  for (size_t k = 0; fits && k < part.dxf.size(); ++k) {
    const OdDbXrecordItem& item = g[at + k];
    const int64_t* n = std::get_if<int64_t>(&item.value);
    fits = item.code == part.dxf[k].code &&
           (part.dxf[k].marker < 0 || (n && *n == part.dxf[k].marker));
  }
  if (!fits) {
    g.resize(at ? at - 1 : 0);
    return;
  }
  std::vector<OdDbXrecordItem> record;
  for (int k : part.record) record.push_back(g[at + size_t(k)]);
  g.erase(g.begin() + std::ptrdiff_t(at), g.begin() + std::ptrdiff_t(at + part.dxf.size()));
  g.insert(g.begin() + std::ptrdiff_t(at), record.begin(), record.end());
}

// A view style's groups in DXF's order, in the form of files of `version`: 2018's display name
// and flags after the head's first four groups, or none. A style of an older form takes its
// description as its name, as AutoCAD's 2018 files give it; a name that is not the description,
// or flags that are set, have no place in an older form.
bool viewStyleIn(std::span<const OdDbXrecordItem> g, int version, bool, std::vector<OdDbXrecordItem>* out) {
  auto text = [&](size_t i) { return i < g.size() ? std::get_if<OdString>(&g[i].value) : nullptr; };
  if (g.size() < 5 || g[0].code != 100 || !text(0) || *text(0) != u"AcDbModelDocViewStyle" || g[1].code != 70 ||
      g[2].code != 3 || !text(2) || g[3].code != 290)
    return false;
  const bool named = g.size() > 6 && g[4].code == 300 && g[5].code == 90;
  const size_t part = named ? 6 : 4;
  if (g[part].code != 100) return false;
  if (!out) return true;
  out->assign(g.begin(), g.begin() + 4);
  if (version >= OdDb::vAC33) {
    if (named) out->insert(out->end(), g.begin() + 4, g.begin() + 6);
    else out->insert(out->end(), {{300, *text(2)}, {90, int64_t(0)}});
  } else if (named) {
    const int64_t* flags = std::get_if<int64_t>(&g[5].value);
    if (!text(4) || !flags || *flags || (!text(4)->empty() && *text(4) != *text(2))) return false;
  }
  out->insert(out->end(), g.begin() + std::ptrdiff_t(part), g.end());
  return true;
}

void detailToDxf(std::vector<OdDbXrecordItem>& g) { partToDxf(g, kDetailPart); }
void detailFromDxf(std::vector<OdDbXrecordItem>& g) { partFromDxf(g, kDetailPart); }
void sectionToDxf(std::vector<OdDbXrecordItem>& g) { partToDxf(g, kSectionPart); }
void sectionFromDxf(std::vector<OdDbXrecordItem>& g) { partFromDxf(g, kSectionPart); }

}  // namespace

const Form* objectForm(std::string_view kind) {
  static const std::pair<std::string_view, Form> kForms[] = {
      {"MATERIAL",
       {{"MATERIAL", "AcDbMaterial", "ObjectDBX Classes", 1153, false}, kMaterial, 0, 0, nullptr,
        materialFromDxf}},
      {"WIPEOUTVARIABLES",
       {{"WIPEOUTVARIABLES", "AcDbWipeoutVariables",
         "WipeOut|AutoCAD Express Tool|expresstools@autodesk.com", 0, false},
        kWipeoutVariables}},
      {"SUN", {{"SUN", "AcDbSun", "SCENEOE", 1153, false}, kSun}},
      {"DIMASSOC",
       {{"DIMASSOC", "AcDbDimAssoc",
         "AcDbDimAssoc|Product Desc:     AcDim ARX App For Dimension|Company:          Autodesk, Inc.|WEB "
         "Address:      www.autodesk.com",
         0, false},
        kDimAssoc, 0, 0, dimAssocToDxf, dimAssocFromDxf}},
      {"FIELDLIST",
       {{"FIELDLIST", "AcDbFieldList", "ObjectDBX Classes", 1152, false}, kFieldList, 0, 0, fieldListToDxf,
        fieldListFromDxf}},
      {"ACDBSECTIONVIEWSTYLE",
       {{"ACDBSECTIONVIEWSTYLE", "AcDbSectionViewStyle", "ObjectDBX Classes", 1025, false},
        kSectionViewStyle,
        0,
        0,
        sectionToDxf,
        sectionFromDxf,
        viewStyleIn}},
      {"ACDBDETAILVIEWSTYLE",
       {{"ACDBDETAILVIEWSTYLE", "AcDbDetailViewStyle", "ObjectDBX Classes", 1025, false},
        kDetailViewStyle,
        0,
        0,
        detailToDxf,
        detailFromDxf,
        viewStyleIn}},
  };
  for (const auto& [name, form] : kForms)
    if (name == kind) return &form;
  return nullptr;
}

}  // namespace dwg_form
