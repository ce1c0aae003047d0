#include "exchange/convert/source_save.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>

#include "exchange/kit/dxfout/safe_save.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_object.h"
#include "platform/ui_service.h"

namespace zydwg {

namespace {

// ---- DXF pairs, with the bytes they span ----

struct Pair {
  int code = 0;
  std::string_view value;
  size_t begin = 0, end = 0;  // the code line's start to past the value line's end
};

struct Record {
  std::string_view kind;
  size_t begin = 0, end = 0;
  std::vector<Pair> pairs;
};

bool is_handle_code(int code) {
  return code == 5 || code == 105 || (code >= 320 && code <= 369) ||
         (code >= 390 && code <= 399) || code == 480 || code == 481 || code == 1005;
}

uint64_t parse_handle(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (v.empty() || v.size() > 16) return 0;
  uint64_t h = 0;
  for (char c : v) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    h = h << 4 | uint64_t(d);
  }
  return h;
}

std::string hex(uint64_t h) {
  char b[20];
  std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(h));
  return b;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Reads an ASCII DXF buffer record by record (a record: a 0 pair and what follows it).
class Record_Reader {
 public:
  explicit Record_Reader(std::string_view bytes) : b_(bytes) {}

  bool next(Record& r) {
    r.pairs.clear();
    Pair p;
    if (have_) {
      p = ahead_;
      have_ = false;
    } else if (!pair(p)) {
      return false;
    }
    // Comments (999) before the first record make a record without a kind.
    if (p.code != 0 && (p.code != 999 || p.begin != 0))
      odThrow(eFilerError, "DXF: a record does not start with group 0");
    r.kind = p.code == 0 ? p.value : std::string_view();
    r.begin = p.begin;
    r.pairs.push_back(p);
    while (pair(p)) {
      if (p.code == 0) {
        ahead_ = p;
        have_ = true;
        break;
      }
      r.pairs.push_back(p);
    }
    r.end = r.pairs.back().end;
    return true;
  }
  // The line end the file uses.
  std::string_view eol() const { return crlf_ ? "\r\n" : "\n"; }

 private:
  std::string_view line(bool& ok) {
    ok = pos_ < b_.size();
    if (!ok) return {};
    size_t e = b_.find('\n', pos_);
    const size_t stop = e == std::string_view::npos ? b_.size() : e;
    std::string_view l = b_.substr(pos_, stop - pos_);
    if (!l.empty() && l.back() == '\r') {
      l.remove_suffix(1);
      crlf_ = true;
    }
    pos_ = e == std::string_view::npos ? b_.size() : e + 1;
    return l;
  }
  bool pair(Pair& p) {
    // Blank lines after the last record end the file.
    while (pos_ < b_.size() && (b_[pos_] == '\n' || b_[pos_] == '\r')) ++pos_;
    p.begin = pos_;
    bool ok = false;
    std::string_view code = line(ok);
    if (!ok) return false;
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    int c = 0;
    bool digits = !code.empty();
    bool neg = !code.empty() && code.front() == '-';
    for (size_t i = neg ? 1 : 0; i < code.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(code[i]))) digits = false;
      c = c * 10 + (code[i] - '0');
      if (c > 100000) digits = false;
    }
    if (!digits) odThrow(eFilerError, "DXF: a group code is not a number");
    p.code = neg ? -c : c;
    p.value = line(ok);
    if (!ok) odThrow(eUnexpectedEndOfFile);
    p.end = pos_;
    return true;
  }

  std::string_view b_;
  size_t pos_ = 0;
  Pair ahead_;
  bool have_ = false, crlf_ = false;
};

uint64_t own_handle(const Record& r) {
  const int code = r.kind == "DIMSTYLE" ? 105 : 5;
  for (const Pair& p : r.pairs)
    if (p.code == code) return parse_handle(p.value);
  return 0;
}

// The record's owner: its first 330 outside the 102 groups.
uint64_t owner_of(const Record& r) {
  bool in_group = false;
  for (const Pair& p : r.pairs) {
    if (p.code == 102) in_group = !p.value.empty() && p.value.front() == '{';
    else if (p.code == 330 && !in_group) return parse_handle(p.value);
  }
  return 0;
}

std::string_view value_of(const Record& r, int code) {
  for (const Pair& p : r.pairs)
    if (p.code == code) return p.value;
  return {};
}

bool is_follower(std::string_view kind) {
  return kind == "VERTEX" || kind == "ATTRIB" || kind == "SEQEND";
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) odThrow(eCantOpenFile, path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- what the file holds ----

struct Source_Index {
  uint64_t handseed = 0, max_handle = 0;
  std::string clayer;
  bool records_without_handles = false;
  std::unordered_map<std::string, uint64_t> table_heads;                    // LAYER -> handle
  std::map<std::pair<std::string, std::string>, uint64_t> records;          // (table, NAME)
  std::unordered_map<uint64_t, std::string> br_names;                       // block record names
  std::unordered_map<uint64_t, uint64_t> owners;                            // object -> owner
  uint64_t model_br = 0, paper_br = 0;
};

// One walk over a DXF buffer knowing where each record stands.
struct Placed_Reader {
  explicit Placed_Reader(std::string_view bytes) : reader(bytes) {}
  bool next(Record& r) {
    if (!reader.next(r)) return false;
    if (r.kind == "SECTION") section = std::string(value_of(r, 2));
    else if (r.kind == "ENDSEC") ended_section = std::exchange(section, std::string());
    else if (r.kind == "TABLE") table = std::string(value_of(r, 2));
    else if (r.kind == "ENDTAB") ended_table = std::exchange(table, std::string());
    else if (r.kind == "BLOCK") block = owner_of(r);
    return true;
  }
  Record_Reader reader;
  std::string section, table, ended_section, ended_table;
  uint64_t block = 0;  // the block record of the BLOCK last begun
};

// Header variables: each "9 $NAME" pair and the value pairs after it.
template <class F>
void each_header_var(const Record& r, F&& f) {
  for (size_t i = 0; i < r.pairs.size(); ++i)
    if (r.pairs[i].code == 9) f(r.pairs[i].value, i);
}

// The file's header values, tables and (`with_owners`) objects' owners; with `header_only`
// the walk ends after the header.
Source_Index index_of(std::string_view bytes, bool with_owners, bool header_only) {
  Source_Index ix;
  Placed_Reader in(bytes);
  Record r;
  while (in.next(r)) {
    if (r.kind == "SECTION" && value_of(r, 2) == "HEADER") {
      each_header_var(r, [&](std::string_view name, size_t i) {
        if (i + 1 >= r.pairs.size()) return;
        if (name == "$HANDSEED") ix.handseed = parse_handle(r.pairs[i + 1].value);
        if (name == "$CLAYER") ix.clayer = std::string(r.pairs[i + 1].value);
      });
      if (header_only) break;
      continue;
    }
    const uint64_t h = own_handle(r);
    ix.max_handle = std::max(ix.max_handle, h);
    if (in.section == "ENTITIES" && r.kind != "SECTION" && !h) ix.records_without_handles = true;
    if (in.section == "TABLES") {
      if (r.kind == "TABLE") ix.table_heads[in.table] = h;
      else if (!in.table.empty() && r.kind == in.table) {
        const std::string name(value_of(r, 2));
        ix.records.emplace(std::make_pair(in.table, upper(name)), h);
        if (in.table == "BLOCK_RECORD") {
          ix.br_names[h] = name;
          const std::string u = upper(name);
          if (u == "*MODEL_SPACE") ix.model_br = h;
          if (u == "*PAPER_SPACE") ix.paper_br = h;
        }
      }
    } else if (with_owners && in.section == "OBJECTS" && h) {
      ix.owners[h] = owner_of(r);
    }
  }
  return ix;
}

// ---- the changes, as the kernel tells them ----

// Where a record of the export goes in the file written.
struct Target {
  uint64_t handle = 0;  // the record's handle in the file written
  uint64_t owner = 0;   // its owner there
  const Record* source = nullptr;  // the file's record it replaces, if any
};

struct Changes {
  std::unordered_set<uint64_t> dirty;       // records rewritten (from the kernel) or dropped
  std::unordered_set<uint64_t> drop;        // records and objects left out
  std::vector<const GX_Object*> wanted;     // objects written through the export
  std::unordered_set<const GX_Object*> wanted_set;
  // Per object written: its file record (0: none) and where it goes.
  struct Item {
    const GX_Object* object;
    uint64_t record;  // the record it replaces; 0 for an added object
    GX_Source_Place place;
    const GX_Object* owner;
  };
  std::vector<Item> items;
  std::vector<const GX_Object*> tables;  // table records changed or added
  bool clayer = false;
};

const char* table_of(const GX_Object& o) {
  switch (o.object_id()) {
    case gx_id::id_layer: return "LAYER";
    case gx_id::id_line_type: return "LTYPE";
    case gx_id::id_text_style: return "STYLE";
    case gx_id::id_dim_style: return "DIMSTYLE";
    default: return nullptr;
  }
}

// Reads what changed since the open; "" or why a copy of the source cannot carry it.
std::string find_changes(GX_Drawing& d, GX_Drawing_Source& src, Changes& c) {
  std::string why;
  std::vector<bool> present;
  std::unordered_set<uint64_t> changed_records;
  std::unordered_map<const GX_Object*, Changes::Item> placed;
  GX_Drawing_Source::walk(d, [&](GX_Object& o, GX_Source_Place place, GX_Object* owner) {
    const GX_Drawing_Source::Entry e = src.entry(o.handle());
    if (e.record) {
      if (present.size() <= o.handle()) present.resize(size_t(o.handle()) + 4096);
      present[o.handle()] = true;
    }
    const bool same = e.record && GX_Drawing_Source::fingerprint(o) == e.print;
    if (same) return;
    const bool added = !e.record || e.record == GX_Drawing_Source::kNoRecord;
    const auto id = o.object_id();
    if (id == gx_id::id_block || id == gx_id::id_layout) {
      if (why.empty())
        why = id == gx_id::id_block ? "a block definition was added, renamed or moved"
                                    : "a paper layout was added or renamed";
      return;
    }
    if (id == gx_id::id_group) {
      if (why.empty()) why = "a group was added or its members changed";
      return;
    }
    if (place == GX_Source_Place::table) {
      if (!table_of(o)) return;
      c.tables.push_back(&o);
      return;
    }
    if (added) {
      c.items.push_back({&o, 0, place, owner});
      c.wanted_set.insert(&o);
    } else {
      changed_records.insert(e.record);
      placed.emplace(&o, Changes::Item{&o, e.record, place, owner});
    }
  });
  if (!why.empty()) return why;
  // Records whose objects are gone, wholly or in part.
  std::unordered_set<uint64_t> erased_records;
  src.each_entry([&](GX_Handle h, const GX_Drawing_Source::Entry& e) {
    if (e.record == GX_Drawing_Source::kNoRecord) return;
    if (h < present.size() && present[h]) return;
    GX_Object* o = gx_handles::lookup(h);
    // A table record or layout that is gone: layouts and blocks are not carried.
    if (o && (o->object_id() == gx_id::id_block || o->object_id() == gx_id::id_layout) && why.empty())
      why = "a block definition or paper layout was removed";
    erased_records.insert(e.record);
  });
  if (!why.empty()) return why;
  // A record rewritten holds every object still made from it; one with none left goes.
  std::unordered_set<uint64_t> rewritten = changed_records;
  for (uint64_t r : erased_records) rewritten.insert(r);
  src.each_entry([&](GX_Handle h, const GX_Drawing_Source::Entry& e) {
    if (!rewritten.count(e.record) || h >= present.size() || !present[h]) return;
    GX_Object* o = gx_handles::lookup(h);
    if (!o || c.wanted_set.count(o)) return;
    auto it = placed.find(o);
    if (it == placed.end()) {
      // An unchanged object of a record rewritten for a sibling: where its sibling is.
      Changes::Item item{o, e.record, GX_Source_Place::model, nullptr};
      for (const auto& [obj, p] : placed)
        if (p.record == e.record) {
          item.place = p.place;
          item.owner = p.owner;
          break;
        }
      c.items.push_back(item);
    } else {
      c.items.push_back(it->second);
    }
    c.wanted_set.insert(o);
  });
  for (uint64_t r : erased_records)
    if (!changed_records.count(r)) {
      bool any = false;
      for (const auto& item : c.items) any = any || item.record == r;
      if (!any) c.drop.insert(r);
    }
  c.dirty = rewritten;
  for (const auto& item : c.items) c.wanted.push_back(item.object);
  for (const GX_Object* t : c.tables) c.wanted_set.erase(t);
  return {};
}

// ---- records of the export, carried into the file written ----

struct Export_Index {
  std::unordered_map<uint64_t, std::pair<size_t, size_t>> units;  // handle -> unit's bytes
  std::map<std::pair<std::string, std::string>, uint64_t> records;  // (table, NAME) -> handle
  std::unordered_map<uint64_t, std::string> br_names;
};

// The export's records by handle, an entity with its vertices or attributes as one unit.
Export_Index index_export(std::string_view bytes) {
  Export_Index ix;
  Placed_Reader in(bytes);
  Record r;
  uint64_t main = 0;
  while (in.next(r)) {
    const uint64_t h = own_handle(r);
    if (is_follower(r.kind) && main) {
      ix.units[main].second = r.end;
      continue;
    }
    main = 0;
    if (!h) continue;
    ix.units[h] = {r.begin, r.end};
    if (in.section == "ENTITIES" || (in.section == "BLOCKS" && r.kind != "BLOCK" && r.kind != "ENDBLK"))
      main = h;
    if (in.section == "TABLES" && !in.table.empty() && r.kind == in.table) {
      const std::string name(value_of(r, 2));
      ix.records.emplace(std::make_pair(in.table, upper(name)), h);
      if (in.table == "BLOCK_RECORD") ix.br_names[h] = name;
    }
  }
  return ix;
}

// DXF text into a stream (or a string), in pieces of a few megabytes.
class Writer {
 public:
  explicit Writer(std::string_view eol, OdStreamBuf* sink = nullptr) : eol_(eol), sink_(sink) {}
  void raw(std::string_view bytes) {
    if (sink_ && bytes.size() >= kPiece) {
      flush();
      put(bytes);
      return;
    }
    out_.append(bytes);
    if (sink_ && out_.size() >= kPiece) flush();
  }
  void flush() {
    if (!sink_) return;
    put(out_);
    out_.clear();
  }
  void pair(int code, std::string_view value) {
    char b[16];
    std::snprintf(b, sizeof b, "%3d", code);
    out_.append(b);
    out_.append(eol_);
    out_.append(value);
    out_.append(eol_);
  }
  std::string& text() { return out_; }

 private:
  static constexpr size_t kPiece = size_t(4) << 20;
  void put(std::string_view b) {
    for (size_t at = 0; at < b.size();) {
      const auto n = uint32_t(std::min<size_t>(b.size() - at, size_t(1) << 30));
      sink_->putBytes(b.data() + at, n);
      at += n;
    }
  }
  std::string_view eol_;
  OdStreamBuf* sink_;
  std::string out_;
};

// The header with the values the kernel changed: an empty value keeps the file's.
void write_header(const Record& r, std::string_view bytes, Writer& w, const std::string& seed,
                  const std::string& clayer) {
  std::string_view var;
  for (const Pair& p : r.pairs) {
    if (p.code == 9) var = p.value;
    if (p.code != 9 && var == "$HANDSEED" && p.code == 5 && !seed.empty()) {
      w.pair(5, seed);
      continue;
    }
    if (p.code != 9 && var == "$CLAYER" && p.code == 8 && !clayer.empty()) {
      w.pair(8, clayer);
      continue;
    }
    w.raw(bytes.substr(p.begin, p.end - p.begin));
  }
}

// Turns export records into the file's: handles renumbered, owners set, and the fields the
// kernel does not hold taken from the record replaced.
class Carrier {
 public:
  Carrier(const Source_Index& src, const Export_Index& exp, std::string_view export_bytes,
          std::string_view eol)
      : src_(src), exp_(exp), ebytes_(export_bytes), eol_(eol) {
    next_ = std::max(src.handseed, src.max_handle + 1);
    // Named table records of the same name are the same record; anonymous blocks and paper
    // spaces are matched through the kernel's objects instead.
    for (const auto& [key, h] : exp.records) {
      const bool anonymous = !key.second.empty() && key.second.front() == '*';
      if (anonymous && key.second != "*MODEL_SPACE") continue;
      if (auto it = src.records.find(key); it != src.records.end()) map_[h] = it->second;
    }
  }

  uint64_t fresh() { return next_++; }
  // The applications whose extended data the records carried name.
  const std::unordered_set<std::string>& apps_used() const { return apps_used_; }
  uint64_t seed() const { return next_; }
  void map(uint64_t from, uint64_t to) { map_[from] = to; }
  std::string_view export_name(uint64_t br) const {
    auto it = exp_.br_names.find(br);
    return it == exp_.br_names.end() ? std::string_view() : std::string_view(it->second);
  }

  // The unit of export record `h` as the file's text: its own handle `handle`, owner `owner`;
  // `replaced` is the file's record it stands for (null when added). False with `why` when it
  // names an object the file does not have.
  bool carry(uint64_t h, uint64_t handle, uint64_t owner, const Record* replaced,
             std::string& out, std::string& why) {
    auto it = exp_.units.find(h);
    if (it == exp_.units.end()) {
      why = "the export did not write a changed object";
      return false;
    }
    Record_Reader in(ebytes_.substr(it->second.first, it->second.second - it->second.first));
    Record r;
    Writer w(eol_);
    uint64_t main = handle;
    bool first = true;
    while (in.next(r)) {
      const uint64_t own = first ? handle : fresh();
      if (!carry_record(r, own, first ? owner : main, first ? replaced : nullptr, w, why))
        return false;
      first = false;
    }
    out += w.text();
    return true;
  }

 private:
  bool carry_record(const Record& r, uint64_t own, uint64_t owner, const Record* replaced,
                    Writer& w, std::string& why) {
    const int own_code = r.kind == "DIMSTYLE" ? 105 : 5;
    bool in_group = false, owner_done = false;
    size_t entity_end = 0;  // where AcDbEntity's fields end, for fields added from the file
    std::vector<std::pair<int, std::string>> out;
    std::unordered_map<int, size_t> used;  // per code, the file record's values taken so far
    std::unordered_set<std::string> apps;  // extended data the export wrote
    for (const Pair& p : r.pairs) {
      if (p.code == 102) {
        in_group = !p.value.empty() && p.value.front() == '{';
        continue;  // the export's own groups give way to the file's
      }
      if (in_group) continue;
      if (p.code == 1001) {
        apps.insert(upper(p.value));
        apps_used_.insert(std::string(p.value));
      }
      if (p.code == own_code) {
        out.emplace_back(p.code, hex(own));
        if (replaced) append_groups(*replaced, out);
        continue;
      }
      if (p.code == 330 && !owner_done) {
        owner_done = true;
        out.emplace_back(330, hex(owner));
        continue;
      }
      if (p.code == 100 && p.value != "AcDbEntity" && !entity_end && owner_done)
        entity_end = out.size();
      if (is_handle_code(p.code) && p.code != 1005) {
        const uint64_t v = parse_handle(p.value);
        if (v == 0) {
          out.emplace_back(p.code, std::string(p.value));
          continue;
        }
        auto m = map_.find(v);
        if (m != map_.end()) {
          out.emplace_back(p.code, hex(m->second));
          continue;
        }
        // Pointers to what only the export made: the file's own value where it had one,
        // else left out where the reader has a default.
        if (replaced) {
          size_t& k = used[p.code];
          size_t seen = 0;
          std::string_view found;
          for (const Pair& q : replaced->pairs)
            if (q.code == p.code && seen++ == k) {
              found = q.value;
              break;
            }
          if (!found.empty()) {
            ++k;
            out.emplace_back(p.code, std::string(found));
            continue;
          }
        }
        if (p.code == 347 || p.code == 348 || p.code == 390) continue;
        why = "a changed " + std::string(r.kind) + " refers to an object the file does not have";
        return false;
      }
      if ((r.kind == "INSERT" || r.kind == "DIMENSION") && p.code == 2) {
        std::string name(p.value);
        // Anonymous blocks are numbered anew by the export: the file's name of that block.
        auto e = exp_.records.find({"BLOCK_RECORD", upper(name)});
        if (e != exp_.records.end())
          if (auto m = map_.find(e->second); m != map_.end())
            if (auto n = src_.br_names.find(m->second); n != src_.br_names.end()) name = n->second;
        if (!src_.records.count({"BLOCK_RECORD", upper(name)})) {
          why = "a changed " + std::string(r.kind) + " needs a block the file does not have";
          return false;
        }
        out.emplace_back(2, name);
        continue;
      }
      out.emplace_back(p.code, std::string(p.value));
    }
    if (replaced) carry_unmodelled(*replaced, out, entity_end, apps);
    for (const auto& [code, value] : out) w.pair(code, value);
    return true;
  }

  // The file record's 102 groups (reactors, extension dictionary), after the handle.
  static void append_groups(const Record& from, std::vector<std::pair<int, std::string>>& out) {
    bool in_group = false;
    for (const Pair& q : from.pairs) {
      if (q.code == 102) {
        in_group = !q.value.empty() && q.value.front() == '{';
        out.emplace_back(102, std::string(q.value));
      } else if (in_group) {
        out.emplace_back(q.code, std::string(q.value));
      }
    }
  }

  // Transparency and other applications' extended data of the file's record.
  static void carry_unmodelled(const Record& from, std::vector<std::pair<int, std::string>>& out,
                               size_t entity_end, const std::unordered_set<std::string>& apps) {
    const bool has_440 =
        std::any_of(out.begin(), out.end(), [](const auto& p) { return p.first == 440; });
    if (!has_440 && entity_end)
      for (const Pair& q : from.pairs)
        if (q.code == 440) {
          out.insert(out.begin() + std::ptrdiff_t(entity_end), {440, std::string(q.value)});
          break;
        }
    bool take = false;
    for (const Pair& q : from.pairs) {
      if (q.code == 1001) take = !apps.count(upper(q.value));
      else if (q.code < 1000) take = false;
      if (take) out.emplace_back(q.code, std::string(q.value));
    }
  }

  const Source_Index& src_;
  const Export_Index& exp_;
  std::string_view ebytes_;
  std::string_view eol_;
  std::unordered_map<uint64_t, uint64_t> map_;
  std::unordered_set<std::string> apps_used_;
  uint64_t next_ = 1;
};

// Objects owned (through any chain) by a record left out go with it: an erased entity's
// extension dictionary and the XRECORDs in it.
void drop_owned(const Source_Index& ix, std::unordered_set<uint64_t>& drop) {
  bool more = !drop.empty();
  while (more) {
    more = false;
    for (const auto& [h, owner] : ix.owners)
      if (owner && drop.count(owner) && drop.insert(h).second) more = true;
  }
}

// A kept record that names a record left out (a group's member, a dictionary's entry, a
// reactor) loses that pointer; true when it did.
bool unlink_dropped(const Record& r, const std::unordered_set<uint64_t>& drop, Writer& w) {
  bool hit = false;
  for (const Pair& p : r.pairs)
    if (is_handle_code(p.code) && p.code != 5 && p.code != 105 && drop.count(parse_handle(p.value)))
      hit = true;
  if (!hit) return false;
  const bool dictionary = r.kind == "DICTIONARY" || r.kind == "ACDBDICTIONARYWDFLT";
  for (size_t i = 0; i < r.pairs.size(); ++i) {
    const Pair& p = r.pairs[i];
    if (dictionary && p.code == 3 && i + 1 < r.pairs.size() && is_handle_code(r.pairs[i + 1].code) &&
        drop.count(parse_handle(r.pairs[i + 1].value))) {
      ++i;
      continue;
    }
    if (is_handle_code(p.code) && p.code != 5 && p.code != 105 && drop.count(parse_handle(p.value)))
      continue;
    w.pair(p.code, p.value);
  }
  return true;
}

std::string gx_name(GX_Object& o) {
  const char* n = gx_table_name(&o);
  return n ? n : "";
}

}  // namespace

std::string source_unusable(const GX_Drawing& d, int saveType, int version, bool& has_source) {
  const GX_Drawing_Source* src = d.source();
  has_source = src && src->sealed();
  if (!has_source) return {};
  const GX_Source_File& f = src->file();
  const char* tag = OdDb::tagFromVersion(f.version);
  const std::string form = f.form == GX_Source_File::dwg ? "DWG" : "DXF";
  if (f.form == GX_Source_File::dwg)
    return zy::ui_pick("源文件是 DWG，DWG 的记录不能照原样复制",
                       "the file it came from is DWG, whose records are not copied as they came");
  if (f.form == GX_Source_File::binary_dxf)
    return zy::ui_pick("源文件是二进制 DXF", "the file it came from is binary DXF");
  if (saveType != 1)
    return zy::ui_pick("保存的格式与源文件不同", "it is saved in another format than the DXF it came from");
  if (version != f.version)
    return std::string(zy::ui_pick("保存的版本与源文件不同（", "it is saved in another version than the file's (")) +
           (tag ? tag : "?") + ")";
  if (src->too_wide())
    return zy::ui_pick("源文件的句柄超出范围", "the file's handles are wider than the system keeps");
  if (!f.unchanged_on_disk())
    return zy::ui_pick("源文件在打开后已被修改或删除", "the file was changed or removed since it was opened");
  return {};
}

std::string rebuilt_note(const GX_Drawing& d, const std::string& why) {
  const GX_Drawing_Source* src = d.source();
  std::string text = std::string(zy::ui_pick("已按本系统中的图形重新生成，未从 ",
                                             "Saved as the system holds the drawing, not from ")) +
                     (src ? src->file().path : std::string()) + ": " + why + ".";
  std::string kinds;
  if (src)
    for (const auto& [kind, n] : src->left_out())
      kinds += (kinds.empty() ? " " : ", ") + std::to_string(n) + " " + kind;
  text += zy::ui_pick("\n未保留：", "\nNot kept:");
  if (!kinds.empty()) text += kinds + ";";
  text += zy::ui_pick(" 以及本系统不保存的内容（其他程序的扩展数据、字典和 XRECORD、页面设置等）。",
                      " and what the system does not hold of the rest (other applications' "
                      "extended data, dictionaries and XRECORDs, page setups, header variables).");
  return text;
}

bool save_from_source(GX_Drawing& d, const std::string& target, const Rebuild_Dxf& rebuild,
                      std::string& why) {
  GX_Drawing_Source& src = *d.source();
  const std::vector<uint8_t> source_bytes = read_bytes(src.file().path);
  // Read whole, and unchanged since the check a moment ago.
  if (source_bytes.size() != src.file().size || !src.file().unchanged_on_disk()) {
    why = zy::ui_pick("源文件在打开后已被修改或删除", "the file was changed or removed since it was opened");
    return false;
  }
  const std::string_view sbytes(reinterpret_cast<const char*>(source_bytes.data()), source_bytes.size());
  return edit_source_text(d, sbytes, rebuild,
                          [&](const Dxf_Write& write) { odSaveFileSafely(target, write); }, why);
}

bool edit_source_text(GX_Drawing& d, std::string_view sbytes, const Rebuild_Dxf& rebuild,
                      const Dxf_Sink& save, std::string& why) {
  GX_Drawing_Source& src = *d.source();
  Changes c;
  why = find_changes(d, src, c);
  if (!why.empty()) return false;
  const bool edits = !c.items.empty() || !c.tables.empty() || !c.drop.empty();
  Source_Index ix = index_of(sbytes, !c.drop.empty(), !edits);
  if (edits && ix.records_without_handles) {
    why = zy::ui_pick("源文件的实体没有句柄", "the file's entities carry no handles");
    return false;
  }
  GX_Layer* layer = d.current_layer();
  const std::string current = layer ? gx_name(*layer) : std::string();
  const bool new_clayer = !current.empty() && upper(current) != upper(ix.clayer);
  std::string eol = "\n";
  {
    Record_Reader probe(sbytes);
    Record r;
    if (probe.next(r)) eol = std::string(probe.eol());
  }

  // The changes as the file's text: records replaced in place, records added at the end of
  // their block, space or table.
  std::unordered_map<uint64_t, std::string> replacement;
  std::unordered_map<uint64_t, std::string> appended;
  std::unordered_map<std::string, std::string> appended_table;
  uint64_t seed = ix.handseed;
  if (edits) {
    drop_owned(ix, c.drop);
    // Table records changed: the file's record of the same name, if any, is replaced.
    struct Table_Change {
      const GX_Object* object;
      std::string table, name;
      uint64_t record = 0;
    };
    std::vector<Table_Change> table_changes;
    for (const GX_Object* t : c.tables) {
      Table_Change tc{t, table_of(*t), upper(gx_name(const_cast<GX_Object&>(*t)))};
      if (auto it = ix.records.find({tc.table, tc.name}); it != ix.records.end()) {
        tc.record = it->second;
        c.dirty.insert(tc.record);
      }
      table_changes.push_back(std::move(tc));
    }
    std::unordered_set<const GX_Object*> wanted(c.wanted.begin(), c.wanted.end());
    Rebuilt_Dxf rebuilt = rebuild(wanted);
    const std::string_view ebytes(reinterpret_cast<const char*>(rebuilt.bytes.data()), rebuilt.bytes.size());
    const Export_Index ex = index_export(ebytes);
    Carrier carrier(ix, ex, ebytes, eol);
    // The kernel's blocks are the file's, whatever the export numbered them.
    for (const auto& [block, h] : rebuilt.blocks) {
      const GX_Drawing_Source::Entry e = src.entry(block->handle());
      if (e.record && e.record != GX_Drawing_Source::kNoRecord) carrier.map(h, e.record);
    }
    // The file's records that are replaced.
    std::unordered_map<uint64_t, Record> replaced;
    {
      Record_Reader in(sbytes);
      Record r;
      while (in.next(r)) {
        const uint64_t h = own_handle(r);
        if (h && c.dirty.count(h)) replaced.emplace(h, r);
      }
    }
    auto owner_record = [&](const Changes::Item& item) -> uint64_t {
      if (item.place == GX_Source_Place::model) return ix.model_br;
      if (!item.owner || item.place == GX_Source_Place::group_member) return 0;
      const GX_Drawing_Source::Entry e = src.entry(item.owner->handle());
      return e.record == GX_Drawing_Source::kNoRecord ? 0 : e.record;
    };
    // Handles first, so that records naming one another find them.
    std::unordered_map<uint64_t, uint64_t> assigned;
    std::unordered_set<uint64_t> taken;
    for (const Changes::Item& item : c.items) {
      auto made = rebuilt.made.find(item.object);
      if (made == rebuilt.made.end() || made->second.empty()) {
        why = zy::ui_pick("导出未写出一个修改过的对象", "the export did not write a changed object");
        return false;
      }
      for (uint64_t h : made->second) {
        const bool takes_record = item.record && taken.insert(item.record).second;
        assigned[h] = takes_record ? item.record : carrier.fresh();
        carrier.map(h, assigned[h]);
      }
    }
    for (Table_Change& tc : table_changes) {
      auto e = ex.records.find({tc.table, tc.name});
      if (e == ex.records.end()) {
        why = zy::ui_pick("导出未写出一个修改过的表记录", "the export did not write a changed table record");
        return false;
      }
      assigned[e->second] = tc.record ? tc.record : carrier.fresh();
      carrier.map(e->second, assigned[e->second]);
    }
    taken.clear();
    for (const Changes::Item& item : c.items) {
      const Record* rep = nullptr;
      uint64_t owner = 0;
      if (item.record) {
        auto r = replaced.find(item.record);
        if (r == replaced.end()) {
          why = zy::ui_pick("源文件中找不到修改过的对象的记录", "a changed object's record is not in the file");
          return false;
        }
        owner = owner_of(r->second);
        if (taken.insert(item.record).second) rep = &r->second;
      } else {
        owner = owner_record(item);
        if (!owner) {
          why = zy::ui_pick("在组中添加了对象", "an object was added inside a group");
          return false;
        }
      }
      std::string& into = item.record ? replacement[item.record] : appended[owner];
      for (uint64_t h : rebuilt.made[item.object]) {
        if (!carrier.carry(h, assigned[h], owner, rep, into, why)) return false;
        rep = nullptr;
      }
    }
    for (const Table_Change& tc : table_changes) {
      const uint64_t h = ex.records.at({tc.table, tc.name});
      const Record* rep = nullptr;
      if (tc.record) rep = &replaced.at(tc.record);
      std::string& into = tc.record ? replacement[tc.record] : appended_table[tc.table];
      if (!carrier.carry(h, assigned[h], ix.table_heads[tc.table], rep, into, why)) return false;
    }
    // An application the file does not register yet (the system's own extended data).
    for (const std::string& app : carrier.apps_used()) {
      if (ix.records.count({"APPID", upper(app)})) continue;
      auto e = ex.records.find({"APPID", upper(app)});
      if (e == ex.records.end()) continue;
      if (!carrier.carry(e->second, carrier.fresh(), ix.table_heads["APPID"], nullptr,
                         appended_table["APPID"], why))
        return false;
    }
    seed = std::max(seed, carrier.seed());
  }

  save([&](OdStreamBuf* s) {
    Writer w(eol, s);
    if (!edits && !new_clayer) {
      // Nothing changed: the file as it came.
      w.raw(sbytes);
      w.flush();
      return;
    }
    Placed_Reader in(sbytes);
    Record r;
    bool drop_followers = false;
    while (in.next(r)) {
      if (r.kind == "SECTION" && value_of(r, 2) == "HEADER") {
        write_header(r, sbytes, w, seed > ix.handseed ? hex(seed) : std::string(),
                     new_clayer ? current : std::string());
        continue;
      }
      if (is_follower(r.kind)) {
        if (!drop_followers) w.raw(sbytes.substr(r.begin, r.end - r.begin));
        continue;
      }
      if (r.kind == "ENDBLK" && in.block != ix.model_br && in.block != ix.paper_br)
        if (auto a = appended.find(in.block); a != appended.end()) w.raw(a->second);
      if (r.kind == "ENDSEC" && in.ended_section == "ENTITIES")
        for (uint64_t space : {ix.model_br, ix.paper_br})
          if (auto a = appended.find(space); a != appended.end()) w.raw(a->second);
      if (r.kind == "ENDTAB")
        if (auto a = appended_table.find(in.ended_table); a != appended_table.end()) w.raw(a->second);
      const uint64_t h = own_handle(r);
      drop_followers = false;
      if (h) {
        if (auto rep = replacement.find(h); rep != replacement.end()) {
          w.raw(rep->second);
          drop_followers = true;
          continue;
        }
        if (c.drop.count(h)) {
          drop_followers = true;
          continue;
        }
      }
      if (!c.drop.empty() && unlink_dropped(r, c.drop, w)) continue;
      w.raw(sbytes.substr(r.begin, r.end - r.begin));
    }
    w.flush();
  });
  return true;
}

}  // namespace zydwg
