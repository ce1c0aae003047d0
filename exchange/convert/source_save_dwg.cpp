#include "exchange/convert/source_save_dwg.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_header.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/entities/db_proxy_entity.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_raster_image.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_counted.h"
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

std::vector<uint8_t> as_dxf(OdDbDatabase* db, int version) {
  OdDxfWriteOptions opt;
  opt.version = version;
  opt.precision = 16;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db, mem.get(), opt);
  return mem->contents();
}

void put_all(OdStreamBuf* s, std::string_view bytes) {
  // The stream takes at most 4 GB at a time.
  constexpr size_t kPiece = size_t(1) << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    s->putBytes(bytes.data() + at, uint32_t(std::min(kPiece, bytes.size() - at)));
}

// True when a writer's line names kinds by count ("3 VISUALSTYLE") and `lost` holds each: the
// summary names them already, with what the file written lacks of them (the writer may count
// what the kit added too).
bool named_in(const std::string& line, const std::map<std::string, size_t>& lost) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto in_word = [&](char c) { return digit(c) || upper(c) || lower(c) || c == '_' || c == '$'; };
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    size_t j = i;
    while (j < line.size() && in_word(line[j])) ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  const auto number = [&](const std::string& w) { return std::all_of(w.begin(), w.end(), digit); };
  const auto kind = [&](const std::string& w) {
    return std::none_of(w.begin(), w.end(), lower) && std::any_of(w.begin(), w.end(), upper);
  };
  bool any = false;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (!number(words[i]) || !kind(words[i + 1])) continue;
    if (!lost.count(words[i + 1])) return false;
    any = true;
  }
  return any;
}

// Vertices, attributes and sequence ends travel with their owner, and blocks' heads and
// tails are not entities: they are not counted.
bool counted_entity(std::string_view kind) {
  return kind != "VERTEX" && kind != "ATTRIB" && kind != "SEQEND" && kind != "BLOCK" && kind != "ENDBLK";
}

// DWG numbers no viewports: a reader takes the first of a paper layout (by handle) for the
// overall one, the paper's own view. True when each layout's first viewport is that one.
bool overall_viewports_first(OdDbDatabase& db) {
  auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
  if (!blocks) return true;
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    auto btr = odOpen<OdDbBlockTableRecord>(it.getRecordId());
    if (!btr || !btr->isLayout() || it.getRecordId() == db.getModelSpaceId()) continue;
    OdSmartPtr<OdDbViewport> first;
    for (auto e = btr->newIterator(); !e.done(); e.step())
      if (auto vp = odCast<OdDbViewport>(e.entity()))
        if (!first || vp->objectId().getHandle() < first->objectId().getHandle()) first = vp;
    if (first && first->number() != 1) return false;
  }
  return true;
}

template <class T>
bool is_a(const OdDbObject& o) {
  return dynamic_cast<const T*>(&o) != nullptr;
}

// A DXF handle's value; 0 when the text is not one.
uint64_t hex_handle(std::string_view v) {
  uint64_t h = 0;
  for (char c : v) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0 || h >> 60) return 0;
    h = h << 4 | uint64_t(d);
  }
  return h;
}

// A DXF text's groups one at a time: each code and value line trimmed, and where the code line
// starts. A code without its value line ends the text.
class Dxf_Groups {
 public:
  explicit Dxf_Groups(std::string_view text) : text_(text) {}
  bool next() {
    if (pos_ >= text_.size()) return false;
    const size_t e1 = text_.find('\n', pos_);
    if (e1 == std::string_view::npos) {
      pos_ = text_.size();
      return false;
    }
    const size_t e2 = std::min(text_.find('\n', e1 + 1), text_.size());
    at_ = pos_;
    code_ = trimmed(text_.substr(pos_, e1 - pos_));
    value_ = trimmed(text_.substr(e1 + 1, e2 - e1 - 1));
    pos_ = e2 == text_.size() ? e2 : e2 + 1;
    return true;
  }
  std::string_view code() const { return code_; }
  std::string_view value() const { return value_; }
  size_t at() const { return at_; }

 private:
  std::string_view text_, code_, value_;
  size_t pos_ = 0, at_ = 0;
};

// Each record of a DXF text by its handle, from its "0" line to the next record's: what the
// text says of the object. Vertices, attributes and the end of their sequence count for the
// record before them too, whose DWG record lists them. A handle named twice maps to nothing.
std::unordered_map<uint64_t, std::string_view> dxf_spans(std::string_view text) {
  std::unordered_map<uint64_t, std::string_view> spans;
  std::set<uint64_t> twice;
  struct Open {
    uint64_t handle = 0;
    size_t start = 0;
    bool sub = false;
  };
  Open rec, owner;
  bool in_records = false, want_section_name = false;
  const auto close = [&](size_t end) {
    if (!rec.handle) return;
    const auto [it, added] = spans.emplace(rec.handle, text.substr(rec.start, end - rec.start));
    if (!added) twice.insert(rec.handle);
    if (rec.sub && owner.handle && spans.count(owner.handle))
      spans[owner.handle] = text.substr(owner.start, end - owner.start);
  };
  for (Dxf_Groups g(text); g.next();) {
    const size_t at = g.at();
    const std::string_view code = g.code(), value = g.value();
    if (want_section_name && code == "2") {
      in_records = value == "TABLES" || value == "BLOCKS" || value == "ENTITIES" || value == "OBJECTS";
      want_section_name = false;
      continue;
    }
    if (code == "0") {
      close(at);
      const bool sub = value == "VERTEX" || value == "ATTRIB" || value == "SEQEND";
      if (!sub) owner = {};
      else if (!owner.handle) owner = rec;
      rec = {};
      if (value == "SECTION") want_section_name = true;
      if (value == "SECTION" || value == "ENDSEC" || value == "ENDTAB" || value == "EOF") {
        owner = {};
        continue;
      }
      if (!in_records) continue;
      rec.start = at;
      rec.sub = sub;
      rec.handle = ~uint64_t(0);  // until its handle comes
      continue;
    }
    if (rec.handle == ~uint64_t(0) && (code == "5" || code == "105")) {
      rec.handle = hex_handle(value);
    }
  }
  if (rec.handle == ~uint64_t(0)) rec.handle = 0;
  close(text.size());
  for (uint64_t h : twice) spans.erase(h);
  spans.erase(~uint64_t(0));
  return spans;
}

// What a DWG record holds of an object that its DXF record does not, as a hash by file handle:
// a table's entries, a block's entities and the references that name it, a layout's
// viewports and a multiline style's line types (by their places in the table). An entity's
// neighbours (2000) the writer puts into the record it keeps.
std::unordered_map<uint64_t, uint64_t> dwg_only_fields(OdDbDatabase& db) {
  std::unordered_map<uint64_t, uint64_t> out;
  const auto file_of = [&](const OdDbObjectId& id) -> uint64_t {
    if (id.isNull()) return 0;
    OdDbObjectPtr o = id.openObject();
    const uint64_t kept = o ? odDwgRawFileHandle(o.get()) : 0;
    return kept ? kept : db.fileHandleOf(id.getHandle());
  };
  const auto mix = [](uint64_t& h, uint64_t v) { h = (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; };
  const auto entries = [&](const OdDbObjectId& tableId) {
    uint64_t sig = 1;
    if (auto table = odOpen<OdDbSymbolTable>(tableId))
      for (const OdDbObjectId& id : table->recordIds())
        if (!id.isErased()) mix(sig, file_of(id));
    return sig;
  };
  std::unordered_map<uint64_t, uint64_t> named_by;  // block -> the references naming it
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    if (!o || o->isErased()) continue;
    const uint64_t self = file_of(o->objectId());
    if (!self) continue;
    uint64_t sig = 1;
    if (odCast<OdDbSymbolTable>(o)) {
      sig = entries(o->objectId());
    } else if (auto btr = odCast<OdDbBlockTableRecord>(o)) {
      for (auto it = btr->newIterator(); !it.done(); it.step()) mix(sig, file_of(it.objectId()));
    } else if (auto ref = odCast<OdDbBlockReference>(o)) {
      mix(named_by[file_of(ref->blockTableRecord())], self);
      continue;
    } else if (auto layout = odCast<OdDbLayout>(o)) {
      if (auto space = odOpen<OdDbBlockTableRecord>(layout->getBlockTableRecordId()))
        for (auto it = space->newIterator(); !it.done(); it.step())
          if (odCast<OdDbViewport>(it.entity())) mix(sig, file_of(it.objectId()));
    } else if (odCast<OdDbMlineStyle>(o)) {
      sig = entries(db.getLinetypeTableId());
    } else {
      continue;
    }
    mix(out[self], sig);
  }
  for (const auto& [block, refs] : named_by) mix(out[block], refs);
  return out;
}

// True when two records of a layout differ in its extents alone: a save works them out from
// the entities, where the file may keep stale ones.
bool same_but_extents(std::string_view a, std::string_view b) {
  const auto groups = [](std::string_view s) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (Dxf_Groups g(s); g.next();) {
      const std::string_view code = g.code();
      if (code == "14" || code == "24" || code == "34" || code == "15" || code == "25" || code == "35") continue;
      out.emplace_back(code, g.value());
    }
    return out;
  };
  const auto ga = groups(a);
  return !ga.empty() && ga.front() == std::pair<std::string_view, std::string_view>("0", "LAYOUT") && ga == groups(b);
}

// The handles of the objects a DWG source's record may stand for in a save of its version:
// their text is the same before and after the edit, and so is what their DWG record holds
// beyond it. Objects of kinds the kit does not model ride beside the text: theirs too.
std::unordered_set<uint64_t> unedited_records(std::string_view text, std::string_view result,
                                              const std::unordered_map<uint64_t, uint64_t>& was,
                                              const std::unordered_map<uint64_t, uint64_t>& is,
                                              OdDbDatabase& edited) {
  const auto before = dxf_spans(text), after = dxf_spans(result);
  const auto field = [](const std::unordered_map<uint64_t, uint64_t>& m, uint64_t h) {
    auto it = m.find(h);
    return it == m.end() ? uint64_t(0) : it->second;
  };
  std::unordered_set<uint64_t> same;
  for (const auto& [h, span] : after)
    if (auto it = before.find(h); it != before.end() && field(was, h) == field(is, h) &&
                                  (it->second == span || same_but_extents(it->second, span)))
      same.insert(h);
  for (uint64_t h = 1; h < edited.handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(edited.getObject(h)); raw && !raw->isErased())
      if (const uint64_t f = raw->fileHandle(); f && !before.count(f) && !after.count(f)) same.insert(f);
  return same;
}

// The record at `offset` of a DWG file from its size to its checksum; empty when it does not fit.
std::span<const uint8_t> whole_record(const DwgFile& f, uint64_t offset) {
  if (offset >= f.size()) return {};
  DwgBitReader r(f.data() + offset, f.size() - size_t(offset));
  const uint32_t size = r.modularShort();
  if (f.isR2010()) r.modularCharUnsigned();
  if (r.failed() || size_t(size) + 2 > f.size() - size_t(offset) - r.bytePos()) return {};
  return {f.data() + offset, r.bytePos() + size_t(size) + 2};
}

const char* changed_on_disk() {
  return zy::ui_pick("源文件在打开后已被修改或删除", "the file was changed or removed since it was opened");
}

}  // namespace

void Record_List::add(uint64_t handle, std::string_view kind) { add(handle, kind_id(kind)); }

void Record_List::add(uint64_t handle, uint32_t kind) {
  if (handle) records_.push_back({handle, kind});
  else ++unhandled_[*names_[kind]];
}

uint32_t Record_List::kind_id(std::string_view kind) {
  if (auto it = ids_.find(kind); it != ids_.end()) return it->second;
  names_.push_back(std::make_unique<std::string>(kind));
  const auto id = uint32_t(names_.size() - 1);
  ids_.emplace(*names_.back(), id);
  return id;
}

void Record_List::finish() {
  const auto by_handle = [](const Record& a, const Record& b) { return a.handle < b.handle; };
  // Records mostly come in handle order already.
  if (!std::is_sorted(records_.begin(), records_.end(), by_handle))
    std::stable_sort(records_.begin(), records_.end(), by_handle);
}

std::map<std::string, size_t> Record_List::missing_from(const Record_List& file,
                                                        const std::set<std::string>& remade) const {
  // The file's kinds by this list's numbers (none: a kind this list never holds).
  constexpr uint32_t kNone = ~uint32_t(0);
  std::vector<uint32_t> ours(file.names_.size(), kNone);
  for (size_t k = 0; k < ours.size(); ++k)
    if (auto it = ids_.find(*file.names_[k]); it != ids_.end()) ours[k] = it->second;
  std::map<std::string, size_t> lost, pool = file.unhandled_;
  std::vector<size_t> spare(names_.size());
  for (const auto& [kind, n] : unhandled_) spare[ids_.at(kind)] += n;
  std::vector<char> matched;
  size_t j = 0;
  for (size_t i = 0; i < file.records_.size();) {
    const uint64_t h = file.records_[i].handle;
    size_t end = i;
    while (end < file.records_.size() && file.records_[end].handle == h) ++end;
    for (; j < records_.size() && records_[j].handle < h; ++j) ++spare[records_[j].kind];
    size_t here = j;
    while (here < records_.size() && records_[here].handle == h) ++here;
    matched.assign(here - j, 0);
    for (size_t f = i; f < end; ++f) {
      bool kept = false;
      for (size_t k = j; k < here && !kept; ++k)
        if (!matched[k - j] && records_[k].kind == ours[file.records_[f].kind]) {
          matched[k - j] = 1;
          kept = true;
        }
      if (kept) continue;
      // One record under its handle: lost. One of several, or of a kind the writers make anew
      // under handles of their own: matched by kind below.
      const std::string& kind = *file.names_[file.records_[f].kind];
      ++(end - i == 1 && !remade.count(kind) ? lost : pool)[kind];
    }
    j = here;
    i = end;
  }
  for (; j < records_.size(); ++j) ++spare[records_[j].kind];
  for (const auto& [kind, n] : pool) {
    auto it = ids_.find(kind);
    const size_t kept = it == ids_.end() ? 0 : std::min(n, spare[it->second]);
    if (kept < n) lost[kind] += n - kept;
  }
  return lost;
}

void Record_List::apply_edits(const Record_List& was, const Record_List& is) {
  const auto holds = [](const Record_List& l, uint64_t h) {
    return std::binary_search(l.records_.begin(), l.records_.end(), Record{h, 0},
                              [](const Record& a, const Record& b) { return a.handle < b.handle; });
  };
  std::erase_if(records_, [&](const Record& r) { return holds(was, r.handle) && !holds(is, r.handle); });
  for (const Record& r : is.records_)
    if (!holds(was, r.handle)) add(r.handle, *is.names_[r.kind]);
  for (const auto& [kind, n] : is.unhandled_) {
    kind_id(kind);
    unhandled_[kind] += n;
  }
  for (const auto& [kind, n] : was.unhandled_)
    if (auto it = unhandled_.find(kind); it != unhandled_.end()) it->second -= std::min(it->second, n);
  finish();
}

Record_List dxf_records(std::string_view text) {
  Record_List records;
  std::string_view section;
  bool want_section_name = false;
  // A counted record waits for its handle, which comes before the next record.
  std::string_view waiting;
  for (Dxf_Groups g(text); g.next();) {
    const std::string_view code = g.code(), value = g.value();
    if (want_section_name && code == "2") {
      section = value;
      want_section_name = false;
      continue;
    }
    if (code == "5" && !waiting.empty()) {
      records.add(hex_handle(value), waiting);
      waiting = {};
      continue;
    }
    if (code != "0") continue;
    if (!waiting.empty()) records.add(0, waiting);
    waiting = {};
    if (value == "SECTION") {
      want_section_name = true;
      continue;
    }
    if (value == "ENDSEC") {
      section = {};
      continue;
    }
    const bool counted_here = section == "OBJECTS" ||
                              ((section == "ENTITIES" || section == "BLOCKS") && counted_entity(value));
    if (counted_here) waiting = value;
  }
  if (!waiting.empty()) records.add(0, waiting);
  records.finish();
  return records;
}

Record_List dwg_records(const uint8_t* data, size_t size) {
  using namespace dwgtype;
  Record_List records;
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
        records.add(loc.handle, name);
      } else if (const OdDbEntityKind* kind = type < 500 ? odDbKindByDwgType(type) : nullptr) {
        if (kind->dxfName && counted_entity(kind->dxfName)) records.add(loc.handle, kind->dxfName);
      } else if (type >= 500) {
        if (const DwgClassDef* cls = file.classOf(type); cls && !cls->dxfName.empty())
          records.add(loc.handle, cls->dxfName);
      }
    }
  } catch (const OdError&) {
    return {};
  }
  records.finish();
  return records;
}

Record_List kit_records(OdDbDatabase& db, int saveType, int version) {
  Record_List records;
  // Kept records the target cannot hold, as the kit's writers decide: DXF groups whose kind's
  // DWG fields the kit does not know, DWG records of another encoding or without DXF groups.
  // What lies under them is not written either. Groups a DXF target leaves out (a later
  // version's kinds) are counted: the writer that leaves them out names them.
  const auto unheld = [&](const OdDbOpaqueData& o) {
    auto raw = dynamic_cast<const OdDbDwgRawObject*>(&o);
    if (saveType == OdDb::kDxf) return raw && !odDxfOpaqueWritable(o, version);
    return raw ? !odDwgRawWritable(*raw, version) : !odDwgOpaqueWritable(o, version);
  };
  const auto under_unheld = [&](const OdDbObjectPtr& o) {
    OdDbObjectPtr owner = o->ownerId().openObject();
    for (int depth = 0; owner && depth < 64; ++depth, owner = owner->ownerId().openObject())
      if (auto opaque = dynamic_cast<const OdDbOpaqueData*>(owner.get()); opaque && unheld(*opaque)) return true;
    return false;
  };
  // What an object's kind tells is the same for every object of its C++ type: found once per
  // type, as a database holds millions of objects of a few dozen types.
  struct Of_Type {
    bool entity = false;
    bool each = false;     // named object by object: a proxy, a kept record
    bool modeler = false;  // counted only with its modeler data
    bool image = false;    // an image: the writers link it to its definition anew
    const char* name = nullptr;  // else, when counted: the kind's name; null: not counted
    std::optional<uint32_t> id;  // the name's number in the list
    bool raw = false;  // a record kept as the file had it, which knows its file handle
  };
  std::unordered_map<const std::type_info*, Of_Type> types;
  const auto of_type = [&](const OdDbObject& o) -> Of_Type& {
    auto [it, added] = types.try_emplace(&typeid(o));
    if (!added) return it->second;
    Of_Type& t = it->second;
    t.raw = dynamic_cast<const OdDbDwgRawObject*>(&o) || dynamic_cast<const OdDbDwgRawEntity*>(&o);
    if (dynamic_cast<const OdDbOpaqueData*>(&o) || dynamic_cast<const OdDbProxyEntity*>(&o)) {
      t.entity = dynamic_cast<const OdDbEntity*>(&o) != nullptr;
      t.each = true;
    } else if (auto e = dynamic_cast<const OdDbEntity*>(&o)) {
      t.entity = true;
      t.modeler = dynamic_cast<const OdDbModelerEntity*>(&o) != nullptr;
      t.image = dynamic_cast<const OdDbRasterImage*>(&o) && !dynamic_cast<const OdDbWipeout*>(&o);
      if (const OdDbEntityKind* k = odDbKindOf(e); k && k->dxfName) t.name = k->dxfName;
      else t.each = true;
    } else {
      // The first that fits: a dictionary with a default is a dictionary too.
      static constexpr std::pair<bool (*)(const OdDbObject&), const char*> kNamed[] = {
          {is_a<OdDbDictionaryWithDefault>, "ACDBDICTIONARYWDFLT"},
          {is_a<OdDbDictionary>, "DICTIONARY"},
          {is_a<OdDbLayout>, "LAYOUT"},
          {is_a<OdDbGroup>, "GROUP"},
          {is_a<OdDbMlineStyle>, "MLINESTYLE"},
          {is_a<OdDbPlaceHolder>, "ACDBPLACEHOLDER"},
          {is_a<OdDbRasterImageDef>, "IMAGEDEF"},
          {is_a<OdDbRasterVariables>, "RASTERVARIABLES"},
          {is_a<OdDbXrecord>, "XRECORD"},
      };
      for (const auto& [fits, name] : kNamed)
        if (fits(o)) {
          t.name = name;
          break;
        }
    }
    return t;
  };
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    if (!o || o->isErased()) continue;
    Of_Type& t = of_type(*o);
    // A kept record carried beside the text has a handle of its own in the database; one
    // the kit made has no file handle and is counted by kind alone.
    uint64_t file_handle = t.raw ? odDwgRawFileHandle(o.get()) : 0;
    if (!file_handle) file_handle = db.fileHandleOf(h);
    if (!t.entity && (t.each || t.name) && under_unheld(o)) continue;
    if (t.each) {
      if (auto opaque = dynamic_cast<const OdDbOpaqueObject*>(o.get())) {
        if (unheld(*opaque)) continue;
        records.add(file_handle, opaque->kind());
      } else if (t.entity) {
        const std::string entity = odDbKindName(o.get());
        if (counted_entity(entity)) records.add(file_handle, entity);
      }
      continue;
    }
    if (!t.name || (t.entity && !counted_entity(t.name))) continue;
    // Read without its modeler data: what the file held of it is not written.
    if (t.modeler && static_cast<const OdDbModelerEntity&>(*o).dataInStorage()) continue;
    if (!t.id) t.id = records.kind_id(t.name);
    records.add(file_handle, *t.id);
    // The writers link each image to its definition under a handle of their own.
    if (t.image && odOpen<OdDbRasterImageDef>(static_cast<const OdDbRasterImage&>(*o).imageDefId()))
      records.add(0, "IMAGEDEF_REACTOR");
  }
  records.finish();
  return records;
}

bool kit_route_wanted(const GX_Drawing& d, int saveType, int version) {
  const GX_Drawing_Source* src = d.source();
  if (!src || !src->sealed()) return false;
  const auto form = src->file().form;
  return form == GX_Source_File::dwg ||
         (form == GX_Source_File::dxf &&
          (saveType == OdDb::kDwg ||
           // R12 has no objects to keep: its own writer takes the rebuild.
           (saveType == OdDb::kDxf && version != src->file().version && version > OdDb::vAC16)));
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
  const OdByteBlock held = read_source_file(file.path);
  const std::string_view source(reinterpret_cast<const char*>(held.data.get()), held.size);
  const auto* bytes = held.data.get();
  if (!bytes || held.size != file.size || !file.unchanged_on_disk()) {
    why = changed_on_disk();
    return false;
  }
  const bool from_dwg = file.form == GX_Source_File::dwg;
  // The host's warnings of this attempt are the note's only when it writes the file.
  std::vector<std::string>& told = *how.warnings;
  const size_t told_before = told.size();

  std::vector<uint8_t> carried, edited;
  Written_Records written;
  std::error_code ec;
  // Saved over its own file as DWG: the file written becomes the drawing's source.
  const bool over_itself = saveType == OdDb::kDwg && std::filesystem::equivalent(target, file.path, ec);
  Record_List wanted;  // what the file written should hold
  std::vector<std::string> edit_notes;  // what the edit left out beyond the erasures
  OdDbDatabasePtr db;
  // An edited DWG saved in its own version and form: what the edit left alone is written as
  // the file's own records. A 2007 file goes in the 2010 form: there its records of the kinds
  // whose bits stayed go with their heads in that form.
  const bool as_2010 = file.version == OdDb::vAC27 && how.written_version == OdDb::vAC29;
  const bool keep_records = from_dwg && saveType == OdDb::kDwg && version == file.version &&
                            (as_2010 || (!how.written_version && odDwgCanWrite(OdDb::kDwg, version)));
  std::optional<DwgFile> source_file;
  std::unordered_map<uint64_t, uint64_t> source_at;
  std::unordered_set<uint64_t> unedited;
  OdDwgSourceRecords kept;
  try {
    int mid = file.version;
    if (from_dwg) {
      // Read as the open read it, so that the objects get the handles the open noted.
      db = odDwgReadBuffer(how.host, bytes, held.size);
      mid = kCarrierVersion;
      // In the file's handles, which the open noted. Entities kept as the file's records ride
      // in the text as stand-ins of their kind, which keep their place and layer through the
      // edit.
      const OdDwgRawEntitiesAside aside = odDwgRawEntitiesOut(*db);
      std::vector<uint8_t> text;
      try {
        text = as_dxf(db.get(), mid);
      } catch (const OdError&) {
        odDwgRawEntitiesBack(*db, aside);
        throw;
      }
      odDwgRawEntitiesBack(*db, aside);
      carried = std::move(text);
      // The carrier's own warnings are not the save's: what the target lacks is counted below.
      told.resize(told_before);
    }
    const std::string_view text = from_dwg ? bytes_view(carried) : source;
    const auto rebuild = [&](const std::unordered_set<const GX_Object*>& asked) {
      return how.rebuild(mid, asked);
    };
    // Unchanged, the text itself is the result: no copy of it is made. Edited, it is written
    // into one block about its size.
    const auto into_memory = [&](const Dxf_Write& write) {
      auto mem = OdVectorStream::createNew(text.size() + (text.size() >> 4));
      write(mem.get());
      edited = mem->take();
    };
    bool unchanged = false;
    if (!edit_source_text(d, text, rebuild, into_memory, why, &edit_notes, &written, &unchanged)) {
      told.resize(told_before);
      return false;
    }
    const std::string_view result = unchanged ? text : bytes_view(edited);
    if (from_dwg && unchanged && saveType == OdDb::kDwg && version == file.version) {
      // Its own form and version, unchanged: the file as it came.
      odSaveFileSafely(target, [&](OdStreamBuf* s) { put_all(s, source); });
      told.resize(told_before);
      if (over_itself) adopt_written_file(d, target, GX_Source_File::dwg, version, written);
      return true;
    }
    if (from_dwg) {
      // Everything the file held, the edits applied as the texts show them.
      wanted = dwg_records(bytes, held.size);
      if (!unchanged) wanted.apply_edits(dxf_records(text), dxf_records(result));
    } else {
      wanted = dxf_records(result);
    }
    // An unchanged DWG goes from the kit's reading straight to the target; otherwise the
    // edited text is read.
    if (!from_dwg || !unchanged) {
      OdDbDatabasePtr read =
          odDxfReadBuffer(how.host, reinterpret_cast<const uint8_t*>(result.data()), result.size());
      // The file's objects of kinds the kit does not model rode beside the text: they go back
      // under their owners (what finds none is counted missing below).
      std::unordered_map<uint64_t, uint64_t> was;
      if (keep_records) was = dwg_only_fields(*db);
      if (from_dwg) {
        odDwgCarryRawObjects(*db, *read);
        // The text holds the summary's last saver and named properties alone.
        read->setSummaryInfo(db->summaryInfo());
      }
      if (keep_records) {
        unedited = unedited_records(text, result, was, dwg_only_fields(*read), *read);
        source_file.emplace(bytes, held.size);
        DwgFile& f = *source_file;
        for (const DwgObjectLocation& loc : f.objectMap())
          if (unedited.count(loc.handle)) source_at.emplace(loc.handle, loc.offset);
        // What the header holds that the text does not.
        const int page = f.codePage();
        DwgStreams vars = f.headerVariables();
        DwgTableHandles tables;
        dwgReadHeaderVariables(vars, f.version(), page > 0 && page < 64 ? OdCodePageId(page) : CP_ANSI_1252,
                               *db, tables, &kept.headerRefs);

      }
      db = read;
    }
    if (!from_dwg && saveType == OdDb::kDwg && !overall_viewports_first(*db)) {
      told.resize(told_before);
      why = zy::ui_pick("源文件的布局缺少整页视口，DWG 会把第一个视口当作整页视口",
                        "a paper layout of the file has no overall viewport first, which a DWG "
                        "reader takes its first viewport for");
      return false;
    }
  } catch (const OdError& e) {
    told.resize(told_before);
    why = std::string(zy::ui_pick("源文件无法再次读取和转换：", "the file could not be read again and carried: ")) + e.what();
    return false;
  }
  // Binary modeler data before the 2007 DWG: the form has no place for it, so the body is left
  // out (and named with what the file written lacks) as a DXF before 2013 leaves it out.
  if (const int out = how.written_version ? how.written_version : version;
      saveType == OdDb::kDwg && out < OdDb::vAC27)
    for (uint64_t h = 1; h < db->handseed(); ++h)
      if (auto m = odCast<OdDbModelerEntity>(db->getObject(h)); m && !m->isErased() && !odModelerDataFitsDwg(*m, out))
        m->erase();
  std::unordered_map<uint64_t, std::vector<uint8_t>> recoded;
  if (source_file) {
    DwgFile& f = *source_file;
    kept.record = [&](uint64_t handle) -> std::span<const uint8_t> {
      auto it = source_at.find(handle);
      if (it == source_at.end()) return {};
      const std::span<const uint8_t> rec = whole_record(f, it->second);
      OdDwgRecordRefs refs;
      if (!as_2010 || rec.empty() || !odDwgReadRecordRefs(rec, file.version, refs)) return rec;
      const DwgClassDef* c = refs.type >= 500 ? f.classOf(refs.type) : nullptr;
      if (!odDwgSameBodyIn2010(refs.type, c ? c->dxfName : std::string()))
        return {};
      std::vector<uint8_t>& in_2010 = recoded[handle];
      in_2010 = odDwgRecordAs2010(rec, c ? c->isEntity : dwgtype::isFixedEntityType(refs.type));
      return in_2010;
    };
    kept.className = [&](int type) {
      const DwgClassDef* c = f.classOf(type);
      return c ? c->dxfName : std::string();
    };
    kept.holds = [&](uint64_t handle) {
      const auto& map = f.objectMap();
      return std::binary_search(map.begin(), map.end(), DwgObjectLocation{handle, 0},
                                [](const DwgObjectLocation& a, const DwgObjectLocation& b) { return a.handle < b.handle; });
    };
    // The file header's bytes: its maintenance release, and the program's that wrote it (a
    // 2007 file's name no release of the 2010 form).
    if (!as_2010) {
      kept.maintenance = bytes[0x0B];
      kept.appRelease = bytes[0x11];
      kept.appMaintenance = bytes[0x12];
    }
    kept.codePage = f.codePage();
  }
  odSaveFileSafely(target, [&](OdStreamBuf* s) { how.write(db.get(), s, source_file ? &kept : nullptr); });
  if (how.written_version) {
    version = how.written_version;
    notes.push_back(how.written_note);
  }
  if (over_itself) {
    // Each record of the text the database was read from is written under the handle the
    // writer gave its object.
    const OdDbWrittenHandles handles = odDwgWrittenHandles(*db);
    std::unordered_map<uint64_t, uint64_t> written_as;
    for (uint64_t h = 1; h < db->handseed(); ++h)
      if (const uint64_t f = db->fileHandleOf(h)) written_as.emplace(f, handles(h));
    adopt_written_file(d, target, GX_Source_File::dwg, version, written, [&](uint64_t record) {
      auto it = written_as.find(record);
      return it == written_as.end() ? uint64_t(0) : it->second;
    });
  }
  // What the kit did not hold, record by record, so that an object the save adds does not
  // stand for one of its kind it lost; what the target's form cannot hold its writer told.
  std::map<std::string, size_t> lost =
      kit_records(*db, saveType, version).missing_from(wanted, {"IMAGEDEF_REACTOR"});
  std::string text;
  for (const auto& [kind, n] : lost) text += (text.empty() ? "" : ", ") + odCounted(n, kind);
  if (!text.empty()) notes.push_back(std::string(zy::ui_pick("此格式未保留：", "Not kept in this form: ")) + text);
  notes.insert(notes.end(), edit_notes.begin(), edit_notes.end());
  // What the writers left out and the summary names is not named twice.
  for (auto it = told.begin() + std::ptrdiff_t(told_before); it != told.end(); ++it)
    if (!named_in(*it, lost)) notes.push_back(*it);
  told.resize(told_before);
  return true;
}

}  // namespace zydwg
