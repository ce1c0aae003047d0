#include "exchange/kit/db_opaque.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/od_version.h"

ODRX_DEFINE_MEMBERS(OdDbOpaqueObject, OdDbObject)
ODRX_DEFINE_MEMBERS(OdDbOpaqueEntity, OdDbEntity)

OdDxfRecordHead odDxfRecordHead(std::span<const OdDxfGroup> record) {
  OdDxfRecordHead head;
  bool handle = false, owned = false;
  size_t i = 0;
  while (i < record.size()) {
    const OdDxfGroup& g = record[i];
    if (g.code == 5 && !handle) {
      handle = true;
      head.handle = g.asHandle();
      ++i;
    } else if (g.code == 330 && !owned) {
      owned = true;
      head.owner = g.asHandle();
      ++i;
    } else if (g.code == 102 && g.text.starts_with("{")) {
      const size_t first = i;
      const bool listed = g.text == "{ACAD_REACTORS";
      for (++i; i < record.size() && !(record[i].code == 102 && record[i].text == "}"); ++i)
        if (listed && record[i].code == 330) head.reactors.push_back(record[i].asHandle());
      i = std::min(i + 1, record.size());
      if (!listed && g.text != "{ACAD_XDICTIONARY") head.apps.emplace_back(first, i);
    } else {
      break;
    }
  }
  head.end = i;
  return head;
}

std::vector<OdDbXrecordItem> odDxfOpaqueGroups(std::span<const OdDxfGroup> record, const OdDxfRecordHead& head,
                                               const std::function<OdString(const OdDxfGroup&)>& decode) {
  // The writer writes the handle, reactors, extension dictionary and owner from the object.
  std::vector<OdDbXrecordItem> groups;
  for (const auto& [first, end] : head.apps) {
    std::vector<OdDbXrecordItem> app = odDxfOpaqueValues(record.subspan(first, end - first), decode);
    groups.insert(groups.end(), std::make_move_iterator(app.begin()), std::make_move_iterator(app.end()));
  }
  std::vector<OdDbXrecordItem> own = odDxfOpaqueValues(record.subspan(std::min(head.end, record.size())), decode);
  if (groups.empty()) return own;
  groups.insert(groups.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return groups;
}

std::vector<OdDbXrecordItem> odDxfOpaqueValues(std::span<const OdDxfGroup> record,
                                               const std::function<OdString(const OdDxfGroup&)>& decode) {
  using K = OdDxfValueKind;
  std::vector<OdDbXrecordItem> groups;
  groups.reserve(record.size());
  for (const OdDxfGroup& g : record) {
    OdDbXrecordItem item;
    item.code = g.code;
    switch (odDxfKindOf(g.code)) {
      case K::kDouble: item.value = g.asDouble(); break;
      case K::kInt16:
      case K::kInt32:
      case K::kInt64:
      case K::kBool: item.value = g.asInt(); break;
      case K::kBinary: {
        std::vector<uint8_t> b;
        g.appendBinary(b);
        item.value = std::move(b);
        break;
      }
      case K::kHandle: item.value = OdDbObjectId(nullptr, g.asHandle()); break;
      case K::kString: item.value = decode(g); break;
    }
    groups.push_back(std::move(item));
  }
  return groups;
}

namespace {

// The DXF version that brought a kind, for the kinds a later version's file holds unchanged.
int firstVersionOf(std::string_view kind) {
  static constexpr std::pair<std::string_view, int> kKinds[] = {
      {"ACAD_PROXY_OBJECT", OdDb::vAC19}, {"DICTIONARYVAR", OdDb::vAC19},
      {"PLOTSETTINGS", OdDb::vAC23},      {"IDBUFFER", OdDb::vAC19},
      {"WIPEOUTVARIABLES", OdDb::vAC23},  {"SPATIAL_FILTER", OdDb::vAC19},
      {"TABLESTYLE", OdDb::vAC23},        {"DBCOLOR", OdDb::vAC25},
      // Later programs write the scale list, multileader and table styles and the table
      // styles' cell style maps into their 2000 files.
      {"SCALE", OdDb::vAC23},             {"VISUALSTYLE", OdDb::vAC27},
      {"MATERIAL", OdDb::vAC27},          {"MLEADERSTYLE", OdDb::vAC23},
      {"CELLSTYLEMAP", OdDb::vAC23},      {"SUN", OdDb::vAC27},
      // And their leaders' annotation scale contexts.
      {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", OdDb::vAC23},
      // Entities.
      {"ARC_DIMENSION", OdDb::vAC24},     {"LARGE_RADIAL_DIMENSION", OdDb::vAC24},
      {"MULTILEADER", OdDb::vAC27},       {"HELIX", OdDb::vAC27},
      {"LIGHT", OdDb::vAC27},             {"SECTIONOBJECT", OdDb::vAC27},
      {"EXTRUDEDSURFACE", OdDb::vAC27},   {"LOFTEDSURFACE", OdDb::vAC27},
      {"REVOLVEDSURFACE", OdDb::vAC27},   {"SWEPTSURFACE", OdDb::vAC27},
      {"PLANESURFACE", OdDb::vAC27},      {"DWFUNDERLAY", OdDb::vAC27},
      {"DGNUNDERLAY", OdDb::vAC27},       {"PDFUNDERLAY", OdDb::vAC29},
      {"MESH", OdDb::vAC29},
  };
  for (const auto& [name, version] : kKinds)
    if (name == kind) return version;
  return 0;
}

}  // namespace

bool odDxfOpaqueWritable(const OdDbOpaqueData& o, int version) {
  // Groups of a kind whose forms convert go to any version from 2000 (AutoCAD's 2000 files
  // hold them too) whose form holds their values.
  const std::span<const OdDbXrecordItem> all(o.groups()), ownGroups = all.first(odDwgFormOwnGroups(all));
  if (odDwgFormConverts(o.kind(), ownGroups)) {
    std::vector<OdDbXrecordItem> in;
    return version >= OdDb::vAC23 && odDwgFormIn(o.kind(), ownGroups, version, in);
  }
  // Groups read from a DWG record hold for the versions the reader found them to.
  if (o.dwgBits()) return !o.groups().empty() && version >= o.dxfVersion();
  // A file of an earlier version that held the kind holds it in that version too.
  const int first = firstVersionOf(o.kind()), own = o.dxfVersion() ? o.dxfVersion() : first;
  return version >= (first ? std::min(first, own) : own);
}

bool odDxfIsHardReference(int code) {
  return (code >= 340 && code <= 349) || (code >= 360 && code <= 369) ||
         (code >= 390 && code <= 399) || code == 480 || code == 481;
}

void odDxfWriteOpaque(OdDxfSink& out, const OdDbOpaqueData& o,
                      const std::function<uint64_t(const OdDbObjectId&)>& handleOf, int version) {
  std::span<const OdDbXrecordItem> groups(o.groups());
  std::vector<OdDbXrecordItem> converted;
  if (version) {
    // Its own groups in the version's form, then its extended data.
    const size_t own = odDwgFormOwnGroups(groups);
    if (odDwgFormIn(o.kind(), groups.first(own), version, converted)) {
      converted.insert(converted.end(), groups.begin() + std::ptrdiff_t(own), groups.end());
      groups = converted;
    }
  }
  for (const OdDbXrecordItem& item : groups) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, OdString>) {
            out.str(item.code, v);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            out.i(item.code, v);
          } else if constexpr (std::is_same_v<T, double>) {
            out.d(item.code, v);
          } else if constexpr (std::is_same_v<T, OdGePoint3d>) {
            out.pt(item.code, v);
          } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            // A line holds at most 127 bytes.
            for (size_t at = 0; at < v.size() || at == 0; at += 127) {
              out.bin(item.code, v.data() + at, std::min<size_t>(127, v.size() - at));
              if (v.empty()) break;
            }
          } else if (item.code < 10) {
            // A reference DXF gives by name (a table style's text styles).
            auto record = odOpen<OdDbSymbolTableRecord>(v);
            out.str(item.code, record ? record->getName() : OdString());
          } else {
            out.handle(item.code, handleOf(v));
          }
        },
        item.value);
  }
}
