#include "exchange/convert/source_save_dwg.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_safe_save.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_version.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "platform/ui_service.h"

namespace zydwg {

namespace {

// The DXF form a DWG source is carried in: the newest, which holds all the kit does.
constexpr int kCarrierVersion = OdDb::vAC33;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view bytes_view(const std::vector<uint8_t>& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::vector<uint8_t> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> as_dxf(OdDbDatabase* db, int version) {
  OdDxfWriteOptions opt;
  opt.version = version;
  opt.precision = 16;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db, mem.get(), opt);
  return mem->contents();
}

void put_all(OdStreamBuf* s, const std::vector<uint8_t>& bytes) {
  // The stream takes at most 4 GB at a time.
  constexpr size_t kPiece = size_t(1) << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    s->putBytes(bytes.data() + at, uint32_t(std::min(kPiece, bytes.size() - at)));
}

// Adds to `lost` the kinds fewer in `after` than in `before`.
void add_missing(const std::map<std::string, size_t>& before, const std::map<std::string, size_t>& after,
                 std::map<std::string, size_t>& lost) {
  for (const auto& [kind, n] : before) {
    auto it = after.find(kind);
    const size_t kept = it == after.end() ? 0 : it->second;
    if (kept < n) lost[kind] += n - kept;
  }
}

const char* changed_on_disk() {
  return zy::ui_pick("源文件在打开后已被修改或删除", "the file was changed or removed since it was opened");
}

}  // namespace

std::map<std::string, size_t> dxf_record_kinds(std::string_view text) {
  std::map<std::string, size_t> kinds;
  std::string_view section;
  bool want_section_name = false;
  size_t pos = 0;
  auto line = [&](std::string_view& out) {
    if (pos >= text.size()) return false;
    const size_t e = text.find('\n', pos);
    const size_t stop = e == std::string_view::npos ? text.size() : e;
    out = trimmed(text.substr(pos, stop - pos));
    pos = e == std::string_view::npos ? text.size() : e + 1;
    return true;
  };
  std::string_view code, value;
  while (line(code) && line(value)) {
    if (want_section_name && code == "2") {
      section = value;
      want_section_name = false;
      continue;
    }
    if (code != "0") continue;
    if (value == "SECTION") {
      want_section_name = true;
      continue;
    }
    if (value == "ENDSEC") {
      section = {};
      continue;
    }
    const bool counted = section == "ENTITIES" || section == "OBJECTS" ||
                         (section == "BLOCKS" && value != "BLOCK" && value != "ENDBLK");
    if (counted) ++kinds[std::string(value)];
  }
  return kinds;
}

std::map<std::string, size_t> dwg_record_kinds(const uint8_t* data, size_t size) {
  using namespace dwgtype;
  std::map<std::string, size_t> kinds;
  try {
    DwgFile file(data, size);
    for (const DwgObjectLocation& loc : file.objectMap()) {
      if (loc.offset >= file.size()) continue;
      DwgBitReader r(file.data() + loc.offset, file.size() - size_t(loc.offset));
      const uint32_t bytes = r.modularShort();
      if (file.isR2010()) r.modularCharUnsigned();
      if (r.failed() || !bytes || bytes > file.size() - size_t(loc.offset) - r.bytePos()) continue;
      DwgBitReader d(file.data() + loc.offset + r.bytePos(), bytes);
      const int type = odDwgObjectType(d, file.isR2010());
      if (d.failed()) continue;
      const char* name = nullptr;
      switch (type) {
        case kDictionary: name = "DICTIONARY"; break;
        case kGroup: name = "GROUP"; break;
        case kMlineStyle: name = "MLINESTYLE"; break;
        case kXrecord: name = "XRECORD"; break;
        case kPlaceholder: name = "ACDBPLACEHOLDER"; break;
        case kLayout: name = "LAYOUT"; break;
        case kProxyObject: name = "ACAD_PROXY_OBJECT"; break;
        default: break;
      }
      if (name) {
        ++kinds[name];
      } else if (type >= 500) {
        if (const DwgClassDef* cls = file.classOf(type); cls && !cls->dxfName.empty())
          ++kinds[cls->dxfName];
      }
    }
  } catch (const OdError&) {
    kinds.clear();
  }
  return kinds;
}

bool kit_route_wanted(const GX_Drawing& d, int saveType) {
  const GX_Drawing_Source* src = d.source();
  if (!src || !src->sealed()) return false;
  const auto form = src->file().form;
  return form == GX_Source_File::dwg || (form == GX_Source_File::dxf && saveType == OdDb::kDwg);
}

bool save_through_kit(GX_Drawing& d, const std::string& target, int saveType, int version,
                      const Kit_Route& how, std::vector<std::string>& notes, std::string& why) {
  const GX_Drawing_Source& src = *d.source();
  const GX_Source_File& file = src.file();
  if (src.too_wide()) {
    why = zy::ui_pick("源文件的句柄超出范围", "the file's handles are wider than the system keeps");
    return false;
  }
  if (!file.unchanged_on_disk()) {
    why = changed_on_disk();
    return false;
  }
  const std::vector<uint8_t> bytes = read_whole(file.path);
  if (bytes.size() != file.size || !file.unchanged_on_disk()) {
    why = changed_on_disk();
    return false;
  }
  const bool from_dwg = file.form == GX_Source_File::dwg;
  // The host's warnings of this attempt are the note's only when it writes the file.
  std::vector<std::string>& told = *how.warnings;
  const size_t told_before = told.size();

  std::vector<uint8_t> carried, edited;
  std::map<std::string, size_t> lost, wanted;
  OdDbDatabasePtr db;
  try {
    int mid = file.version;
    if (from_dwg) {
      // Read as the open read it, so that the objects get the handles the open noted.
      OdDbDatabasePtr source = odDwgReadBuffer(how.host, bytes.data(), bytes.size());
      mid = kCarrierVersion;
      carried = as_dxf(source.get(), mid);
    }
    const std::string_view text = from_dwg ? bytes_view(carried) : bytes_view(bytes);
    // What the kit did not read of a DWG file (its XRECORDs, other applications' objects).
    if (from_dwg) add_missing(dwg_record_kinds(bytes.data(), bytes.size()), dxf_record_kinds(text), lost);
    const auto rebuild = [&](const std::unordered_set<const GX_Object*>& asked) {
      return how.rebuild(mid, asked);
    };
    auto mem = OdMemoryStream::createNew(1 << 16);
    const auto into_memory = [&](const Dxf_Write& write) { write(mem.get()); };
    if (!edit_source_text(d, text, rebuild, into_memory, why)) {
      told.resize(told_before);
      return false;
    }
    edited = mem->contents();
    // Nothing changed and the target is the file's own form and version: the file as it came.
    if (from_dwg && saveType == OdDb::kDwg && version == file.version &&
        edited.size() == text.size() && std::memcmp(edited.data(), text.data(), text.size()) == 0) {
      odSaveFileSafely(target, [&](OdStreamBuf* s) { put_all(s, bytes); });
      told.resize(told_before);
      return true;
    }
    wanted = dxf_record_kinds(bytes_view(edited));
    db = odDxfReadBuffer(how.host, edited.data(), edited.size());
  } catch (const OdError& e) {
    told.resize(told_before);
    why = std::string(zy::ui_pick("源文件无法再次读取：", "the file could not be read again: ")) + e.what();
    return false;
  }
  // What the kit holds of the edited text, in the target's form when that is DXF; what DWG
  // 2000 cannot hold the writer tells as it writes.
  std::vector<uint8_t> out_dxf;
  if (saveType == OdDb::kDwg) {
    add_missing(wanted, dxf_record_kinds(bytes_view(as_dxf(db.get(), kCarrierVersion))), lost);
    odSaveFileSafely(target, [&](OdStreamBuf* s) { how.write(db.get(), s); });
  } else {
    auto mem = OdMemoryStream::createNew(1 << 16);
    how.write(db.get(), mem.get());
    out_dxf = mem->contents();
    add_missing(wanted, dxf_record_kinds(bytes_view(out_dxf)), lost);
    odSaveFileSafely(target, [&](OdStreamBuf* s) { put_all(s, out_dxf); });
  }
  std::string text;
  for (const auto& [kind, n] : lost) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
  if (!text.empty()) notes.push_back(std::string(zy::ui_pick("此格式未保留：", "Not kept in this form: ")) + text);
  notes.insert(notes.end(), told.begin() + std::ptrdiff_t(told_before), told.end());
  told.resize(told_before);
  return true;
}

}  // namespace zydwg
