#include "exchange/convert/source_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dxfout/safe_save.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_counted.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_entity_link.h"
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
  // Goes on at `at`, which must be where a record begins.
  void seek(size_t at) {
    pos_ = at;
    have_ = false;
  }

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

// The entity an ACDSDATA record holds the binary modeler data of: the handle of its
// "AcDbDs::ID" part; 0 when it has none.
uint64_t modeler_data_owner(const Record& r) {
  bool id_part = false;
  for (const Pair& p : r.pairs)
    if (p.code == 2) id_part = p.value == "AcDbDs::ID";
    else if (id_part && p.code == 320) return parse_handle(p.value);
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

// The value of the first `code` after the record's "100 `subclass`" marker.
std::string_view value_after(const Record& r, std::string_view subclass, int code) {
  bool inside = false;
  for (const Pair& p : r.pairs) {
    if (p.code == 100) inside = p.value == subclass;
    else if (inside && p.code == code) return p.value;
  }
  return {};
}

// The handle a dictionary record keeps under `key`.
uint64_t dictionary_entry(const Record& r, std::string_view key) {
  for (size_t i = 0; i + 1 < r.pairs.size(); ++i)
    if (r.pairs[i].code == 3 && r.pairs[i].value == key) return parse_handle(r.pairs[i + 1].value);
  return 0;
}

// Every (key, handle) entry of a dictionary record.
template <class F>
void each_dictionary_entry(const Record& r, F&& f) {
  for (size_t i = 0; i + 1 < r.pairs.size(); ++i)
    if (r.pairs[i].code == 3 && (r.pairs[i + 1].code == 350 || r.pairs[i + 1].code == 360))
      f(r.pairs[i].value, parse_handle(r.pairs[i + 1].value));
}

bool is_follower(std::string_view kind) {
  return kind == "VERTEX" || kind == "ATTRIB" || kind == "SEQEND";
}


// ---- what the file holds ----

struct Source_Index {
  uint64_t handseed = 0, max_handle = 0;
  std::string clayer;
  bool records_without_handles = false;
  // Where the ENTITIES section's ENDSEC begins, and how many ENTITIES sections the file has.
  size_t entities_end = 0;
  int entities_sections = 0;
  bool wanted_twice = false;  // a handle asked for names two records
  std::unordered_map<std::string, uint64_t> table_heads;                    // LAYER -> handle
  std::map<std::pair<std::string, std::string>, uint64_t> records;          // (table, NAME)
  std::unordered_map<uint64_t, std::string> br_names;                       // block record names
  std::unordered_map<uint64_t, uint64_t> owners;                            // object -> owner
  std::unordered_map<uint64_t, uint64_t> br_layout;  // block record -> its LAYOUT object
  std::unordered_map<uint64_t, uint64_t> br_block;   // block record -> its BLOCK record
  std::unordered_map<uint64_t, std::string> layout_names;  // LAYOUT object -> its name
  uint64_t model_br = 0, paper_br = 0;
  uint64_t root_dict = 0;
  uint64_t layout_dict = 0;  // the root dictionary's ACAD_LAYOUT
  uint64_t group_dict = 0;   // and its ACAD_GROUP
  std::unordered_map<uint64_t, std::string> group_keys;  // GROUP object -> its name
  bool seen_root = false;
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
// the walk ends after the header. The records whose handles `wanted` holds go to `found`.
Source_Index index_of(std::string_view bytes, bool with_owners, bool header_only,
                      const std::unordered_set<uint64_t>& wanted = {},
                      std::unordered_map<uint64_t, Record>* found = nullptr) {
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
    if (r.kind == "SECTION" && in.section == "ENTITIES") ++ix.entities_sections;
    if (r.kind == "ENDSEC" && in.ended_section == "ENTITIES") ix.entities_end = r.begin;
    const uint64_t h = own_handle(r);
    if (found && h && wanted.count(h) && !found->emplace(h, r).second) ix.wanted_twice = true;
    ix.max_handle = std::max(ix.max_handle, h);
    if (in.section == "ENTITIES" && r.kind != "SECTION" && !h) ix.records_without_handles = true;
    if (in.section == "TABLES") {
      if (r.kind == "TABLE") ix.table_heads[in.table] = h;
      else if (!in.table.empty() && r.kind == in.table) {
        const std::string name(value_of(r, 2));
        ix.records.emplace(std::make_pair(in.table, upper(name)), h);
        if (in.table == "BLOCK_RECORD") {
          ix.br_names[h] = name;
          if (const uint64_t layout = parse_handle(value_of(r, 340))) ix.br_layout[h] = layout;
          const std::string u = upper(name);
          if (u == "*MODEL_SPACE") ix.model_br = h;
          if (u == "*PAPER_SPACE") ix.paper_br = h;
        }
      }
    } else {
      if (in.section == "BLOCKS" && r.kind == "BLOCK") ix.br_block[in.block] = h;
      if (in.section == "OBJECTS" && r.kind == "LAYOUT")
        ix.layout_names[h] = std::string(value_after(r, "AcDbLayout", 1));
      if (in.section == "OBJECTS" && r.kind == "DICTIONARY" && !ix.seen_root) {
        ix.seen_root = true;
        ix.root_dict = h;
        ix.layout_dict = dictionary_entry(r, "ACAD_LAYOUT");
        ix.group_dict = dictionary_entry(r, "ACAD_GROUP");
      } else if (in.section == "OBJECTS" && h && h == ix.group_dict) {
        each_dictionary_entry(r, [&](std::string_view key, uint64_t g) { ix.group_keys[g] = key; });
      }
      // Blocks' and spaces' records too: a block or layout removed takes what it owns.
      if (with_owners && h && r.kind != "SECTION") ix.owners[h] = owner_of(r);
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
  // Blocks and paper layouts added (written whole from the export, their entities with them),
  // and those changed (renamed, a block's base moved) with their file records.
  std::vector<const GX_Object*> new_containers;
  std::unordered_set<const GX_Object*> new_container_set;
  std::vector<const GX_Object*> contained;  // their objects
  std::vector<std::pair<const GX_Object*, uint64_t>> changed_containers;
  size_t views_changed = 0;  // named views and viewports added or changed: not carried
  // Groups: the file's GROUP records rewritten from the export (with a kernel group made from
  // each), and kernel groups added since the open.
  std::unordered_map<uint64_t, const GX_Object*> group_records;
  std::vector<const GX_Object*> groups_added;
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
  // Where each group lies: a member that lives in its group alone lies there in the file.
  std::unordered_map<const GX_Object*, std::pair<GX_Source_Place, GX_Object*>> group_place;
  const GX_Drawing_Source::Print_Batch batch;
  GX_Drawing_Source::walk(d, [&](GX_Object& o, GX_Source_Place place, GX_Object* owner) {
    if (place == GX_Source_Place::group_member)
      if (auto g = group_place.find(owner); g != group_place.end()) std::tie(place, owner) = g->second;
    if (o.object_id() == gx_id::id_group) group_place[&o] = {place, owner};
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
      if (added) {
        c.new_containers.push_back(&o);
        c.new_container_set.insert(&o);
      } else {
        c.changed_containers.emplace_back(&o, e.record);
      }
      return;
    }
    // The entities of a block or layout added come with it.
    if (owner && c.new_container_set.count(owner)) {
      c.contained.push_back(&o);
      return;
    }
    if (id == gx_id::id_group) {
      if (added) {
        c.groups_added.push_back(&o);
      } else {
        changed_records.insert(e.record);
        c.group_records[e.record] = &o;
      }
      return;
    }
    if (place == GX_Source_Place::table) {
      if (!table_of(o)) {
        ++c.views_changed;
        return;
      }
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
    if (h < present.size() && present[h]) return;
    // Something the open made without a record of its own (a group, a named view) is gone:
    // the file's record it stands for cannot be told.
    if (e.record == GX_Drawing_Source::kNoRecord) {
      if (why.empty()) why = "a group or named view the open made was removed";
      return;
    }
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
    // A group whose file GROUP is rewritten for a sibling (its part in another space) or for
    // itself: the GROUP takes the export's, which joins the parts.
    if (o->object_id() == gx_id::id_group) {
      c.group_records.emplace(e.record, o);
      return;
    }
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
      if (!any && !c.group_records.count(r)) c.drop.insert(r);
    }
  c.dirty = rewritten;
  for (const auto& item : c.items) c.wanted.push_back(item.object);
  for (const GX_Object* t : c.tables) c.wanted_set.erase(t);
  return {};
}

// ---- records of the export, carried into the file written ----

struct Export_Index {
  using Span = std::pair<size_t, size_t>;
  std::unordered_map<uint64_t, Span> units;  // handle -> unit's bytes
  std::map<std::pair<std::string, std::string>, uint64_t> records;  // (table, NAME) -> handle
  std::unordered_map<uint64_t, std::string> br_names;
  std::unordered_map<std::string, uint64_t> table_heads;
  std::unordered_map<uint64_t, Span> block_spans;     // block record -> BLOCK to ENDBLK
  std::unordered_map<uint64_t, uint64_t> br_block;    // block record -> its BLOCK record
  std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> layouts;  // NAME -> (LAYOUT, record)
  std::unordered_map<uint64_t, std::string> layout_names;                 // LAYOUT -> its name
  uint64_t layout_dict = 0;
  uint64_t group_dict = 0;
  std::unordered_map<std::string, uint64_t> groups;  // NAME -> GROUP object
};

// The export's records by handle, an entity with its vertices or attributes as one unit.
Export_Index index_export(std::string_view bytes) {
  Export_Index ix;
  Placed_Reader in(bytes);
  Record r;
  uint64_t main = 0;
  size_t block_begin = 0;
  bool seen_root = false;
  while (in.next(r)) {
    const uint64_t h = own_handle(r);
    if (in.section == "BLOCKS" && r.kind == "BLOCK") {
      block_begin = r.begin;
      ix.br_block[in.block] = h;
    }
    if (in.section == "BLOCKS" && r.kind == "ENDBLK") ix.block_spans[in.block] = {block_begin, r.end};
    if (in.section == "TABLES" && r.kind == "TABLE") ix.table_heads[in.table] = h;
    if (in.section == "OBJECTS" && r.kind == "DICTIONARY" && !seen_root) {
      seen_root = true;
      ix.layout_dict = dictionary_entry(r, "ACAD_LAYOUT");
      ix.group_dict = dictionary_entry(r, "ACAD_GROUP");
    } else if (in.section == "OBJECTS" && h && h == ix.group_dict) {
      each_dictionary_entry(r, [&](std::string_view key, uint64_t g) { ix.groups[upper(key)] = g; });
    }
    if (in.section == "OBJECTS" && r.kind == "LAYOUT") {
      ix.layouts[upper(value_after(r, "AcDbLayout", 1))] = {h,
                                                           parse_handle(value_after(r, "AcDbLayout", 330))};
      ix.layout_names[h] = std::string(value_after(r, "AcDbLayout", 1));
    }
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

// Table records renamed since the open, by the code that records name them with: layers (8),
// line types (6), text styles (7), dimension styles (3); each old upper-case name to the new.
using Renamed_Names = std::map<int, std::unordered_map<std::string, std::string>>;

// The new name of `value` when the records named with `code` had it renamed; null otherwise.
const std::string* renamed_to(const Renamed_Names& names, int code, std::string_view value) {
  auto of_code = names.find(code);
  if (of_code == names.end() || value.empty()) return nullptr;
  auto it = of_code->second.find(upper(value));
  return it == of_code->second.end() ? nullptr : &it->second;
}

// The header with the values the kernel changed: an empty value keeps the file's. The current
// line type, text style and dimension style follow their records' renames.
void write_header(const Record& r, std::string_view bytes, Writer& w, const std::string& seed,
                  const std::string& clayer, const Renamed_Names& renamed) {
  // Each variable naming a table record: the code it names it with, the records' code.
  static constexpr struct {
    std::string_view var;
    int code, names;
  } kNaming[] = {{"$CELTYPE", 6, 6}, {"$TEXTSTYLE", 7, 7}, {"$DIMTXSTY", 7, 7}, {"$DIMSTYLE", 2, 3}};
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
    if (p.code != 9 && !renamed.empty()) {
      const auto n = std::find_if(std::begin(kNaming), std::end(kNaming),
                                  [&](const auto& k) { return var == k.var && p.code == k.code; });
      if (const std::string* to = n == std::end(kNaming) ? nullptr : renamed_to(renamed, n->names, p.value)) {
        w.pair(p.code, *to);
        continue;
      }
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
    for (const auto& [table, h] : exp.table_heads)
      if (auto it = src.table_heads.find(table); h && it != src.table_heads.end() && it->second)
        map_[h] = it->second;
    if (exp.layout_dict && src.layout_dict) map_[exp.layout_dict] = src.layout_dict;
  }

  // Records of the export written whole (a block or layout added): each gets a handle of its
  // own before any is written, so that they can name one another.
  void reserve(Export_Index::Span span) {
    Record_Reader in(ebytes_.substr(span.first, span.second - span.first));
    Record r;
    while (in.next(r))
      if (const uint64_t h = own_handle(r); h && !map_.count(h)) map_[h] = fresh();
  }
  bool carry_span(Export_Index::Span span, std::string& out, std::string& why) {
    Record_Reader in(ebytes_.substr(span.first, span.second - span.first));
    Record r;
    Writer w(eol_);
    while (in.next(r)) {
      auto own = map_.find(own_handle(r));
      auto owner = map_.find(owner_of(r));
      if (own == map_.end() || owner == map_.end()) {
        why = "an added " + std::string(r.kind) + " belongs to an object the file does not have";
        return false;
      }
      if (!carry_record(r, own->second, owner->second, nullptr, w, why)) return false;
    }
    out += w.text();
    return true;
  }
  // A block added under `name` (upper case) is written as `as` (a free paper-space name when
  // the export's is one the file uses already).
  void add_block(const std::string& name, const std::string& as) {
    added_blocks_[name] = as;
    written_names_.insert(upper(as));
  }
  // True when a block added in this save is written as `name` (upper case).
  bool writes_block(const std::string& name) const { return written_names_.count(name) != 0; }
  bool adds_block(const std::string& name) const { return added_blocks_.count(name) != 0; }
  bool has_block(const std::string& name) const {
    return src_.records.count({"BLOCK_RECORD", name}) || added_blocks_.count(name);
  }
  // A block of the file renamed: `from` (upper case) is written as `to` wherever it is named.
  void rename_block(const std::string& from, const std::string& to) { renamed_[from] = to; }
  const std::unordered_map<std::string, std::string>& renamed() const { return renamed_; }

  uint64_t fresh() { return next_++; }
  std::string_view eol() const { return eol_; }
  // The applications whose extended data the records carried name.
  const std::unordered_set<std::string>& apps_used() const { return apps_used_; }
  uint64_t seed() const { return next_; }
  void map(uint64_t from, uint64_t to) { map_[from] = to; }
  uint64_t mapped(uint64_t h) const {
    auto it = map_.find(h);
    return it == map_.end() ? 0 : it->second;
  }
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
        // A space's last active viewport the file does not have: readers take the first.
        if (r.kind == "LAYOUT" && p.code == 331) continue;
        why = "a changed " + std::string(r.kind) + " refers to an object the file does not have";
        return false;
      }
      if (((r.kind == "BLOCK_RECORD" && p.code == 2) || (r.kind == "BLOCK" && (p.code == 2 || p.code == 3))) &&
          !added_blocks_.empty()) {
        auto a = added_blocks_.find(upper(p.value));
        out.emplace_back(p.code, a == added_blocks_.end() ? std::string(p.value) : a->second);
        continue;
      }
      if ((r.kind == "INSERT" || r.kind == "DIMENSION") && p.code == 2) {
        std::string name(p.value);
        if (auto a = added_blocks_.find(upper(name)); a != added_blocks_.end()) {
          out.emplace_back(2, a->second);
          continue;
        }
        // Anonymous blocks are numbered anew by the export: the file's name of that block.
        auto e = exp_.records.find({"BLOCK_RECORD", upper(name)});
        if (e != exp_.records.end())
          if (auto m = map_.find(e->second); m != map_.end())
            if (auto n = src_.br_names.find(m->second); n != src_.br_names.end()) name = n->second;
        if (!has_block(upper(name))) {
          why = "a changed " + std::string(r.kind) + " needs a block the file does not have";
          return false;
        }
        if (auto rn = renamed_.find(upper(name)); rn != renamed_.end()) name = rn->second;
        out.emplace_back(2, name);
        continue;
      }
      out.emplace_back(p.code, std::string(p.value));
    }
    if (replaced) carry_unmodelled(*replaced, r.kind, out, entity_end, apps);
    for (const auto& [code, value] : out) w.pair(code, value);
    return true;
  }

  // Calls f(pair, in_group) for the file record's pairs before its extended data; in_group
  // tells a pair of a 102 group (reactors, extension dictionary), its braces included. Stops
  // when f returns false.
  template <class F>
  static void each_pair(const Record& from, F&& f) {
    bool in_group = false;
    for (const Pair& q : from.pairs) {
      if (q.code >= 1000) return;
      if (q.code == 102) in_group = !q.value.empty() && q.value.front() == '{';
      if (!f(q, in_group || q.code == 102)) return;
    }
  }

  // The file record's 102 groups, after the handle.
  static void append_groups(const Record& from, std::vector<std::pair<int, std::string>>& out) {
    each_pair(from, [&](const Pair& q, bool in_group) {
      if (in_group) out.emplace_back(q.code, std::string(q.value));
      return true;
    });
  }

  // The file record's groups the kernel has no field for, carried onto a changed entity
  // the export wrote without them. `own` ones sit in the kind's first subclass and go only
  // onto a record of the same kind; the others among AcDbEntity's. `only` limits a group to
  // the kind whose export leaves it out though the kernel holds it for others.
  struct Carried {
    int code;
    bool own;
    std::string_view only;
  };
  static constexpr Carried kCarried[] = {
      {39, true, {}},      // thickness
      {48, false, "TEXT"},  // line type scale
      {284, false, {}},    // shadow mode
      {347, false, {}},    // material
      {390, false, {}},    // plot style
      {440, false, {}},    // transparency
  };

  // Those groups and other applications' extended data of the file's record.
  static void carry_unmodelled(const Record& from, std::string_view kind,
                               std::vector<std::pair<int, std::string>>& out, size_t entity_end,
                               const std::unordered_set<std::string>& apps) {
    if (entity_end) {
      std::vector<std::pair<int, std::string>> common, own;
      for (const Carried& c : kCarried) {
        if (c.own && from.kind != kind) continue;
        if (!c.only.empty() && c.only != kind) continue;
        if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == c.code; })) continue;
        each_pair(from, [&](const Pair& q, bool in_group) {
          if (in_group || q.code != c.code) return true;
          std::string value(q.value);
          // Thickness runs along the extrusion: one the export turned over turns it too,
          // and under another one it has no meaning left.
          if (c.code == 39) {
            const int turn = same_extrusion(from, out);
            if (!turn) return false;
            if (turn < 0) {
              char b[32];
              std::snprintf(b, sizeof b, "%.17g", -std::strtod(value.c_str(), nullptr));
              value = b;
            }
          }
          (c.own ? own : common).emplace_back(q.code, std::move(value));
          return false;
        });
      }
      // out[entity_end] is the first subclass marker after AcDbEntity.
      out.insert(out.begin() + std::ptrdiff_t(entity_end + 1), own.begin(), own.end());
      out.insert(out.begin() + std::ptrdiff_t(entity_end), common.begin(), common.end());
    }
    bool take = false;
    for (const Pair& q : from.pairs) {
      if (q.code == 1001) take = !apps.count(upper(q.value));
      else if (q.code < 1000) take = false;
      if (take) out.emplace_back(q.code, std::string(q.value));
    }
  }

  // 1 when the record written has the file record's extrusion, -1 when the opposite, else 0.
  static int same_extrusion(const Record& from, const std::vector<std::pair<int, std::string>>& out) {
    double a[3] = {0, 0, 1}, b[3] = {0, 0, 1};
    for (const Pair& q : from.pairs)
      if (q.code >= 1000) break;
      else if (q.code == 210 || q.code == 220 || q.code == 230)
        a[(q.code - 210) / 10] = std::strtod(std::string(q.value).c_str(), nullptr);
    for (const auto& [code, value] : out)
      if (code >= 1000) break;
      else if (code == 210 || code == 220 || code == 230) b[(code - 210) / 10] = std::strtod(value.c_str(), nullptr);
    const auto near = [](double x, double y) { return std::fabs(x - y) < 1e-9; };
    if (near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2])) return 1;
    if (near(a[0], -b[0]) && near(a[1], -b[1]) && near(a[2], -b[2])) return -1;
    return 0;
  }

  const Source_Index& src_;
  const Export_Index& exp_;
  std::string_view ebytes_;
  std::string_view eol_;
  std::unordered_map<uint64_t, uint64_t> map_;
  std::unordered_set<std::string> apps_used_;
  std::unordered_map<std::string, std::string> added_blocks_;
  std::unordered_set<std::string> written_names_;  // upper case, as added blocks are written
  std::unordered_map<std::string, std::string> renamed_;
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

// Records of a kind the system models neither in the kit nor in the kernel: kept as their
// groups came.
bool kept_as_groups(std::string_view kind, bool entity) {
  if (entity) return kind != "ACAD_TABLE" && !odDbKindByDxfName(kind);
  static constexpr std::string_view kModelled[] = {
      "DICTIONARY", "ACDBDICTIONARYWDFLT", "XRECORD", "LAYOUT", "GROUP", "MLINESTYLE",
      "ACDBPLACEHOLDER", "IMAGEDEF", "IMAGEDEF_REACTOR", "RASTERVARIABLES", "SORTENTSTABLE"};
  return std::find(std::begin(kModelled), std::end(kModelled), kind) == std::end(kModelled);
}

// Records the kernel does not hold that cannot stay as they are once the edit erased what
// they need. An entity on a layer erased goes with it from model space, as the kernel's own
// entities do, and moves to layer 0 (`to_layer_zero`) in a block or on a paper layout; a
// record of a kind the system does not model that points hard at an object left out goes, and
// what lies under them. Those that go join `drop` and are returned by kind. What lies under an
// erased owner went with it already, as the owner's own part.
std::map<std::string, size_t> drop_dependents(std::string_view bytes, const Source_Index& ix,
                                              const GX_Drawing_Source& src,
                                              std::unordered_set<uint64_t>& drop,
                                              const std::unordered_map<uint64_t, uint64_t>& redirect,
                                              std::vector<uint64_t>& to_layer_zero) {
  std::unordered_set<uint64_t> held;
  src.each_entry([&](GX_Handle, const GX_Drawing_Source::Entry& e) { held.insert(e.record); });
  // What the erasures take along by ownership already is theirs, not named here.
  const std::unordered_set<uint64_t> before = drop;
  std::unordered_set<std::string> layers;  // upper-case names of the layers left out
  for (const auto& [key, h] : ix.records)
    if (key.first == "LAYER" && drop.count(h)) layers.insert(key.second);
  struct Kept {
    uint64_t handle;
    std::string_view kind;
    std::vector<uint64_t> hard;
  };
  std::vector<Kept> kept;
  std::unordered_set<uint64_t> on_gone_layer;
  Placed_Reader in(bytes);
  Record r;
  while (in.next(r)) {
    const bool entity = (in.section == "ENTITIES" || in.section == "BLOCKS") && r.kind != "BLOCK" &&
                        r.kind != "ENDBLK" && !is_follower(r.kind);
    if (!entity && in.section != "OBJECTS") continue;
    const uint64_t h = own_handle(r);
    if (!h || held.count(h) || drop.count(h)) continue;
    if (entity && !layers.empty() && layers.count(upper(value_of(r, 8)))) {
      const uint64_t owner = owner_of(r);
      const bool model = in.section == "ENTITIES" ? (owner ? owner == ix.model_br : value_of(r, 67) != "1")
                                                  : in.block == ix.model_br;
      if (model) {
        drop.insert(h);
        on_gone_layer.insert(h);
      } else {
        to_layer_zero.push_back(h);
      }
      continue;
    }
    if (!kept_as_groups(r.kind, entity)) continue;
    Kept k{h, r.kind, {}};
    bool in_group = false;
    for (const Pair& p : r.pairs) {
      if (p.code == 102) in_group = !p.value.empty() && p.value.front() == '{';
      else if (!in_group && odDxfIsHardReference(p.code)) k.hard.push_back(parse_handle(p.value));
    }
    if (!k.hard.empty()) kept.push_back(std::move(k));
  }
  std::unordered_map<uint64_t, std::string_view> kinds;
  for (const Kept& k : kept) kinds.emplace(k.handle, k.kind);
  for (bool more = true; more;) {
    more = false;
    drop_owned(ix, drop);
    for (const Kept& k : kept)
      if (!drop.count(k.handle) &&
          std::any_of(k.hard.begin(), k.hard.end(),
                      [&](uint64_t to) { return drop.count(to) != 0 && !redirect.count(to); }))
        more = drop.insert(k.handle).second || more;
  }
  // Named: the records of those kinds left out, which the kernel never held.
  std::map<std::string, size_t> named;
  Placed_Reader again(bytes);
  while (again.next(r)) {
    const uint64_t h = own_handle(r);
    if (!h || !drop.count(h) || held.count(h) || before.count(h)) continue;
    const bool entity = (again.section == "ENTITIES" || again.section == "BLOCKS") && r.kind != "BLOCK" &&
                        r.kind != "ENDBLK" && !is_follower(r.kind);
    if (on_gone_layer.count(h) || ((entity || again.section == "OBJECTS") && kept_as_groups(r.kind, entity)))
      ++named[std::string(r.kind)];
  }
  return named;
}

// Fields of a kept record the changes set: a renamed layout's name and its dictionary key, a
// moved block's base, a layout added to the layout dictionary.
struct Patch {
  struct Set {
    std::string subclass;  // the first `code` after "100 subclass"
    int code;
    std::string value;
  };
  std::vector<Set> set;
  std::unordered_map<uint64_t, std::string> keys;  // dictionary entry by its handle: new key
  std::vector<std::pair<int, std::string>> append;  // before any extended data
};

// A kept record with its patch applied, and without the pointers to records left out (a
// group's member, a dictionary's entry, a reactor); false when it needs neither.
bool write_edited(const Record& r, const Patch* patch, const std::unordered_set<uint64_t>& drop,
                  Writer& w, const std::unordered_map<uint64_t, uint64_t>* redirect = nullptr) {
  auto dropped = [&](const Pair& p) {
    return !drop.empty() && is_handle_code(p.code) && p.code != 5 && p.code != 105 &&
           drop.count(parse_handle(p.value));
  };
  if (!patch && !std::any_of(r.pairs.begin(), r.pairs.end(), dropped)) return false;
  const bool dictionary = r.kind == "DICTIONARY" || r.kind == "ACDBDICTIONARYWDFLT";
  // A list (a dictionary's entries, a group's members, reactors) loses the entry; any other
  // pointer becomes null, so that the record keeps its shape.
  const bool list = dictionary || r.kind == "GROUP" || r.kind == "SORTENTSTABLE";
  bool in_braces = false;
  std::vector<bool> set_done(patch ? patch->set.size() : 0);
  std::string_view subclass;
  bool appended = false;
  auto append = [&] {
    if (appended || !patch) return;
    appended = true;
    for (const auto& [code, value] : patch->append) w.pair(code, value);
  };
  for (size_t i = 0; i < r.pairs.size(); ++i) {
    const Pair& p = r.pairs[i];
    if (p.code == 100) subclass = p.value;
    if (p.code == 102) in_braces = !p.value.empty() && p.value.front() == '{';
    if (p.code == 1001) append();
    const bool entry = dictionary && p.code == 3 && i + 1 < r.pairs.size() && is_handle_code(r.pairs[i + 1].code);
    if (entry && dropped(r.pairs[i + 1])) {
      ++i;
      continue;
    }
    if (dropped(p)) {
      if (list || in_braces) continue;
      // A pointer to an erased line type or text style names what takes its place.
      auto to = redirect ? redirect->find(parse_handle(p.value)) : std::unordered_map<uint64_t, uint64_t>::const_iterator();
      w.pair(p.code, redirect && to != redirect->end() ? hex(to->second) : std::string("0"));
      continue;
    }
    if (patch && entry)
      if (auto k = patch->keys.find(parse_handle(r.pairs[i + 1].value)); k != patch->keys.end()) {
        w.pair(3, k->second);
        continue;
      }
    bool replaced = false;
    for (size_t k = 0; patch && k < patch->set.size() && !replaced; ++k)
      if (!set_done[k] && patch->set[k].code == p.code &&
          (patch->set[k].subclass.empty() || patch->set[k].subclass == subclass)) {
        set_done[k] = replaced = true;
        w.pair(p.code, patch->set[k].value);
      }
    if (!replaced) w.pair(p.code, p.value);
  }
  append();
  return true;
}

// Adds to `into` the renamed names kept record `r` (in `section`) gives; false when it gives none.
bool rename_names(const Record& r, std::string_view section, const Renamed_Names& names, Patch& into) {
  const bool entity = section == "ENTITIES" || section == "BLOCKS";
  if (!entity && !(section == "TABLES" && r.kind == "LAYER")) return false;
  bool any = false;
  for (const auto& of_code : names) {
    const int code = of_code.first;
    if (!entity && code != 6) continue;
    if (code == 3 && r.kind != "DIMENSION" && r.kind != "LEADER" && r.kind != "TOLERANCE") continue;
    if (const std::string* to = renamed_to(names, code, value_of(r, code))) {
      into.set.push_back({"", code, *to});
      any = true;
    }
  }
  return any;
}

std::string gx_name(const GX_Object& o) {
  const char* n = gx_table_name(const_cast<GX_Object*>(&o));
  return n ? n : "";
}

// Every entity of the groups rewritten or added, nested groups' too.
std::vector<const GX_Object*> group_members(const Changes& c) {
  std::vector<const GX_Object*> out;
  GX_Entity_Link* link = GX_Entity_Link::get();
  if (!link) return out;
  std::unordered_set<const GX_Object*> seen;
  std::function<void(const GX_Object&, int)> add = [&](const GX_Object& g, int depth) {
    if (depth > 64 || !seen.insert(&g).second) return;
    std::vector<GX_Object*> members;
    link->group_members(const_cast<GX_Object&>(g), members);
    for (GX_Object* m : members) {
      if (!m) continue;
      if (m->object_id() == gx_id::id_group) add(*m, depth + 1);
      else out.push_back(m);
    }
  };
  for (const auto& [record, g] : c.group_records) add(*g, 0);
  for (const GX_Object* g : c.groups_added) add(*g, 0);
  return out;
}

// Groups changed or added since the open: each file GROUP rewritten from the export's GROUP
// of its name (which joins the kernel groups of one name), renamed in the group dictionary
// when its name changed; a group added is a new GROUP with its dictionary entry. Members
// are named by the handles they have in the file written.
bool carry_groups(const Changes& c, const GX_Drawing_Source& src, const Source_Index& ix,
                  const Export_Index& ex, const Rebuilt_Dxf& rebuilt,
                  const std::vector<const GX_Object*>& members,
                  const std::unordered_map<uint64_t, Record>& replaced, Carrier& carrier,
                  std::unordered_map<uint64_t, std::string>& replacement, std::string& objects,
                  std::unordered_map<uint64_t, Patch>& patches,
                  std::vector<std::pair<uint32_t, uint64_t>>& took, std::string& why) {
  if (c.group_records.empty() && c.groups_added.empty()) return true;
  auto fail = [&](const char* zh, const char* en) {
    why = zy::ui_pick(zh, en);
    return false;
  };
  if (!ix.group_dict || !ex.group_dict)
    return fail("源文件没有编组字典", "the file has no group dictionary for a changed group");
  for (const GX_Object* m : members) {
    auto made = rebuilt.made.find(m);
    if (made == rebuilt.made.end()) continue;
    const GX_Drawing_Source::Entry e = src.entry(m->handle());
    for (uint64_t h : made->second) {
      if (carrier.mapped(h)) continue;  // a member changed or added: its own handle
      if (!e.record || e.record == GX_Drawing_Source::kNoRecord)
        return fail("编组的成员不在源文件中", "a group's member is not in the file");
      carrier.map(h, e.record);
    }
  }
  // The export's GROUP of a kernel group: the one it reported, else the one of its name.
  auto exported = [&](const GX_Object& g) -> uint64_t {
    if (auto m = rebuilt.made.find(&g); m != rebuilt.made.end() && !m->second.empty()) return m->second.front();
    const std::string name = gx_name(g);
    auto eg = name.empty() ? ex.groups.end() : ex.groups.find(upper(name));
    return eg == ex.groups.end() ? 0 : eg->second;
  };
  std::unordered_map<uint64_t, uint64_t> written;  // export GROUP -> the file's
  for (const auto& [record, g] : c.group_records) {
    const std::string name = gx_name(*g);
    const uint64_t eg = exported(*g);
    auto rep = replaced.find(record);
    if (!eg || rep == replaced.end())
      return fail("无法找到修改过的编组", "a changed group without a record of its own");
    written.emplace(eg, record);
    if (!carrier.carry(eg, record, owner_of(rep->second), &rep->second, replacement[record], why))
      return false;
    if (auto k = ix.group_keys.find(record); !name.empty() && k != ix.group_keys.end() && k->second != name)
      patches[ix.group_dict].keys[record] = name;
  }
  // Keys of the file's group dictionary, so that an unnamed group added takes a free one.
  std::unordered_set<std::string> keys;
  for (const auto& [h, key] : ix.group_keys) keys.insert(upper(key));
  int anonymous = 0;
  for (const GX_Object* g : c.groups_added) {
    std::string name = gx_name(*g);
    const uint64_t eg = exported(*g);
    if (!eg) return fail("导出未写出一个添加的编组", "the export did not write an added group");
    if (auto w = written.find(eg); w != written.end()) {  // joined to a group written already
      took.emplace_back(g->handle(), w->second);
      continue;
    }
    if (name.empty())
      while (name.empty() || keys.count(name)) name = "*A" + std::to_string(++anonymous);
    keys.insert(upper(name));
    const uint64_t handle = carrier.fresh();
    written.emplace(eg, handle);
    took.emplace_back(g->handle(), handle);
    if (!carrier.carry(eg, handle, ix.group_dict, nullptr, objects, why)) return false;
    Patch& dict = patches[ix.group_dict];
    dict.append.emplace_back(3, name);
    dict.append.emplace_back(350, hex(handle));
  }
  return true;
}

// For a file without a layout dictionary: a handle for the export's, which takes its place,
// and the export's LAYOUT objects of the file's model space and current paper space (the only
// spaces such a file can tell apart) in `file_layouts`, with handles of their own. 0 when the
// export has another layout the file holds, which could not be matched.
uint64_t layout_dict_for(const Source_Index& ix, const Export_Index& ex, const Changes& c, Carrier& carrier,
                         std::vector<std::pair<std::string, uint64_t>>& file_layouts, size_t& existing) {
  std::unordered_set<std::string> added;
  for (const GX_Object* o : c.new_containers)
    if (o->object_id() == gx_id::id_layout) added.insert(upper(gx_name(*o)));
  for (const auto& [name, l] : ex.layouts) {
    if (added.count(name)) continue;
    const std::string br = upper(carrier.export_name(l.second));
    if (br == "*PAPER_SPACE" && ix.paper_br && !carrier.mapped(l.second)) carrier.map(l.second, ix.paper_br);
    if (!carrier.mapped(l.second) || (br != "*MODEL_SPACE" && br != "*PAPER_SPACE")) return 0;
  }
  for (const auto& [name, l] : ex.layouts)
    if (!added.count(name)) {
      if (!ex.units.count(l.first)) return 0;
      file_layouts.emplace_back(ex.layout_names.at(l.first), l.first);
    }
  std::sort(file_layouts.begin(), file_layouts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  existing = file_layouts.size();
  const uint64_t dict = carrier.fresh();
  carrier.map(ex.layout_dict, dict);
  for (const auto& [name, l] : file_layouts) carrier.reserve(ex.units.at(l));
  return dict;
}

// Blocks and paper layouts added since the open, written whole from the export: the block
// record, the BLOCK to ENDBLK run with its entities and, for a layout, its LAYOUT object and
// an entry in the file's layout dictionary.
bool add_containers(const Changes& c, const Source_Index& ix, const Export_Index& ex,
                    const Rebuilt_Dxf& rebuilt, Carrier& carrier, std::string& records,
                    std::string& blocks, std::string& objects,
                    std::unordered_map<uint64_t, Patch>& patches,
                    std::vector<std::pair<uint32_t, uint64_t>>& took, std::string& why) {
  struct Added {
    const GX_Object* object = nullptr;
    uint64_t record = 0, layout = 0;
    std::string name;
  };
  std::vector<Added> added;
  std::unordered_set<std::string> names_taken;
  // A file without a layout dictionary (some writers leave it out) gets the export's, with the
  // LAYOUT objects of its model and paper space, when a layout is added.
  uint64_t new_layout_dict = 0;
  std::vector<std::pair<std::string, uint64_t>> file_layouts;  // (name, the export's LAYOUT)
  size_t existing = 0;  // of those, the file's spaces' (the first)
  for (const GX_Object* o : c.new_containers) {
    Added a;
    a.object = o;
    a.name = gx_name(*o);
    if (o->object_id() == gx_id::id_block) {
      if (auto b = rebuilt.blocks.find(o); b != rebuilt.blocks.end()) a.record = b->second;
    } else if (auto l = ex.layouts.find(upper(a.name)); l != ex.layouts.end()) {
      std::tie(a.layout, a.record) = l->second;
      if (!ix.layout_dict && !new_layout_dict && ex.layout_dict && ix.root_dict)
        new_layout_dict = layout_dict_for(ix, ex, c, carrier, file_layouts, existing);
      if ((!ix.layout_dict && !new_layout_dict) || !ex.layout_dict) {
        why = zy::ui_pick("源文件没有布局字典", "the file has no layout dictionary for an added layout");
        return false;
      }
    }
    auto name = ex.br_names.find(a.record);
    if (!a.record || name == ex.br_names.end() || !ex.units.count(a.record) ||
        !ex.block_spans.count(a.record) || (o->object_id() == gx_id::id_layout && !ex.units.count(a.layout))) {
      why = zy::ui_pick("导出未写出一个添加的块或布局", "the export did not write an added block or layout");
      return false;
    }
    // The current paper space holds its entities in the entities section, not its block.
    const std::string u = upper(name->second);
    if (u == "*PAPER_SPACE") {
      why = zy::ui_pick("添加的布局是当前布局", "an added paper layout is the current one");
      return false;
    }
    std::string as = name->second;
    if (u.starts_with("*PAPER_SPACE")) {
      for (int n = 0; ix.records.count({"BLOCK_RECORD", upper(as)}) || names_taken.count(upper(as)); ++n)
        as = "*Paper_Space" + std::to_string(n);
    } else if (auto f = ix.records.find({"BLOCK_RECORD", u}); f != ix.records.end() && !c.drop.count(f->second)) {
      why = zy::ui_pick("添加的块与源文件中的块同名", "an added block has the name of one the file keeps");
      return false;
    }
    names_taken.insert(upper(as));
    carrier.add_block(u, as);
    carrier.reserve(ex.units.at(a.record));
    carrier.reserve(ex.block_spans.at(a.record));
    if (a.layout) carrier.reserve(ex.units.at(a.layout));
    added.push_back(std::move(a));
  }
  for (const Added& a : added) {
    if (!carrier.carry_span(ex.units.at(a.record), records, why) ||
        !carrier.carry_span(ex.block_spans.at(a.record), blocks, why))
      return false;
    took.emplace_back(a.object->handle(), carrier.mapped(a.record));
    if (!a.layout) continue;
    if (!carrier.carry_span(ex.units.at(a.layout), objects, why)) return false;
    if (new_layout_dict) {
      file_layouts.emplace_back(a.name, a.layout);
      continue;
    }
    Patch& dict = patches[ix.layout_dict];
    dict.append.emplace_back(3, a.name);
    dict.append.emplace_back(350, hex(carrier.mapped(a.layout)));
  }
  if (new_layout_dict) {
    for (size_t i = 0; i < existing; ++i)
      if (!carrier.carry_span(ex.units.at(file_layouts[i].second), objects, why)) return false;
    Writer w(carrier.eol());
    w.pair(0, "DICTIONARY");
    w.pair(5, hex(new_layout_dict));
    w.pair(330, hex(ix.root_dict));
    w.pair(100, "AcDbDictionary");
    w.pair(281, "1");
    for (const auto& [name, layout] : file_layouts) {
      w.pair(3, name);
      w.pair(350, hex(carrier.mapped(layout)));
    }
    objects += w.text();
    Patch& root = patches[ix.root_dict];
    root.append.emplace_back(3, "ACAD_LAYOUT");
    root.append.emplace_back(350, hex(new_layout_dict));
  }
  return true;
}

// A dimension written from the kernel is shown by the export's block for it. A changed
// dimension that alone named its file's anonymous block has that block's contents replaced in
// place (its record, name and handle kept), so that saves do not leave the old one behind; any
// other takes the export's block whole under an anonymous name no block of the file or of this
// save has. A file's block another record still names stays as it was.
bool add_dimension_blocks(Changes& c, const Source_Index& ix, const Export_Index& ex, std::string_view sbytes,
                          std::string_view ebytes, const Rebuilt_Dxf& rebuilt,
                          const std::unordered_map<uint64_t, Record>& replaced, Carrier& carrier,
                          std::string& records, std::string& blocks,
                          std::unordered_map<uint64_t, std::string>& appended,
                          std::unordered_map<uint64_t, Patch>& patches, std::string& why) {
  struct Dim_Block {
    uint64_t export_br = 0;
    std::string name;      // the export's, upper case
    uint64_t file_br = 0;  // the file's block it had, when anonymous
  };
  std::vector<Dim_Block> found;
  std::unordered_set<std::string> named;  // upper-case names of the file's blocks those had
  for (const Changes::Item& item : c.items) {
    auto made = rebuilt.made.find(item.object);
    if (made == rebuilt.made.end()) continue;
    for (uint64_t h : made->second) {
      auto unit = ex.units.find(h);
      if (unit == ex.units.end()) continue;
      Record_Reader in(ebytes.substr(unit->second.first, unit->second.second - unit->second.first));
      Record r;
      if (!in.next(r) || r.kind != "DIMENSION") continue;
      const std::string name = upper(value_of(r, 2));
      auto br = ex.records.find({"BLOCK_RECORD", name});
      if (name.empty() || br == ex.records.end() || carrier.adds_block(name) ||
          std::any_of(found.begin(), found.end(), [&](const Dim_Block& f) { return f.name == name; }))
        continue;
      if (!ex.units.count(br->second) || !ex.block_spans.count(br->second)) {
        why = zy::ui_pick("导出未写出标注的块", "the export did not write a changed dimension's block");
        return false;
      }
      Dim_Block f{br->second, name, 0};
      if (auto rep = item.record ? replaced.find(item.record) : replaced.end(); rep != replaced.end()) {
        const std::string had = upper(value_of(rep->second, 2));
        auto file_br = ix.records.find({"BLOCK_RECORD", had});
        if (had.size() > 1 && had.front() == '*' && file_br != ix.records.end() && file_br->second != ix.model_br &&
            file_br->second != ix.paper_br && !c.drop.count(file_br->second) && ix.br_block.count(file_br->second)) {
          f.file_br = file_br->second;
          named.insert(had);
        }
      }
      found.push_back(std::move(f));
    }
  }
  if (found.empty()) return true;
  // Who else names the file's blocks those dimensions had, and what those blocks hold (their
  // entities and, through any chain, the objects those own).
  std::unordered_map<std::string, size_t> users;
  std::unordered_map<uint64_t, std::vector<uint64_t>> contents;
  if (!named.empty()) {
    std::unordered_set<uint64_t> file_blocks;
    for (const Dim_Block& f : found)
      if (f.file_br) file_blocks.insert(f.file_br);
    std::unordered_map<uint64_t, uint64_t> under;  // what a block holds -> that block
    Placed_Reader in(sbytes);
    Record r;
    while (in.next(r)) {
      const uint64_t h = own_handle(r);
      if (in.section == "OBJECTS" && h)
        if (auto o = under.find(owner_of(r)); o != under.end()) {
          const uint64_t block = o->second;
          under[h] = block;
          contents[block].push_back(h);
        }
      if (in.section != "ENTITIES" && in.section != "BLOCKS") continue;
      if (in.section == "BLOCKS" && r.kind != "BLOCK" && r.kind != "ENDBLK" && !is_follower(r.kind) && h &&
          file_blocks.count(in.block)) {
        contents[in.block].push_back(h);
        under[h] = in.block;
      }
      if ((r.kind == "INSERT" || r.kind == "DIMENSION" || r.kind == "ACAD_TABLE") && !c.dirty.count(h) &&
          !c.drop.count(h))
        if (auto n = named.find(upper(value_of(r, 2))); n != named.end()) ++users[*n];
    }
  }
  std::unordered_set<uint64_t> reused;
  std::vector<uint64_t> added;
  int next = 1;
  for (const Dim_Block& f : found) {
    const std::string had = f.file_br ? upper(ix.br_names.at(f.file_br)) : std::string();
    if (f.file_br && !users[had] && reused.insert(f.file_br).second) {
      // In place: the file's entities of the block go, the export's come before its end.
      carrier.map(f.export_br, f.file_br);
      if (auto eb = ex.br_block.find(f.export_br); eb != ex.br_block.end()) {
        carrier.map(eb->second, ix.br_block.at(f.file_br));
        if (auto u = ex.units.find(eb->second); u != ex.units.end()) {
          Record_Reader in(ebytes.substr(u->second.first, u->second.second - u->second.first));
          Record b;
          if (in.next(b))
            for (int code : {10, 20, 30})
              patches[ix.br_block.at(f.file_br)].set.push_back(
                  {"AcDbBlockBegin", code, std::string(value_after(b, "AcDbBlockBegin", code))});
        }
      }
      for (uint64_t h : contents[f.file_br]) c.drop.insert(h);
      const auto span = ex.block_spans.at(f.export_br);
      Record_Reader in(ebytes.substr(span.first, span.second - span.first));
      Record e;
      while (in.next(e)) {
        const uint64_t h = own_handle(e);
        if (!h || e.kind == "BLOCK" || e.kind == "ENDBLK" || is_follower(e.kind)) continue;
        if (!carrier.carry(h, carrier.fresh(), f.file_br, nullptr, appended[f.file_br], why)) return false;
      }
      continue;
    }
    std::string as;
    do as = "*D" + std::to_string(next++);
    while (ix.records.count({"BLOCK_RECORD", as}) || carrier.writes_block(as));
    carrier.add_block(f.name, as);
    carrier.reserve(ex.units.at(f.export_br));
    carrier.reserve(ex.block_spans.at(f.export_br));
    added.push_back(f.export_br);
  }
  for (uint64_t br : added)
    if (!carrier.carry_span(ex.units.at(br), records, why) || !carrier.carry_span(ex.block_spans.at(br), blocks, why))
      return false;
  return true;
}

// Blocks and layouts the file holds that changed: a layout's new name in its LAYOUT object and
// the layout dictionary, a block's new base in its BLOCK record. A block renamed is named by
// every reference to it, which the file's records keep: not carried.
bool patch_containers(const Changes& c, const Source_Index& ix, const Export_Index& ex,
                      std::string_view ebytes, const Rebuilt_Dxf& rebuilt,
                      std::unordered_map<uint64_t, Patch>& patches, std::vector<std::string>& notes,
                      Carrier& carrier, std::string& why) {
  for (const auto& [o, record] : c.changed_containers) {
    const std::string name = gx_name(*o);
    if (o->object_id() == gx_id::id_layout) {
      auto l = ix.br_layout.find(record);
      if (l == ix.br_layout.end() || !ix.layout_dict) {
        why = zy::ui_pick("源文件中找不到改名布局的记录", "a renamed layout's LAYOUT object is not in the file");
        return false;
      }
      // Not renamed: its viewports or page setup changed, which the file's records keep.
      if (auto n = ix.layout_names.find(l->second); n != ix.layout_names.end() && n->second == name) {
        notes.push_back(std::string(zy::ui_pick("布局 ", "layout ")) + name +
                        zy::ui_pick("：打开后对视口或页面设置的修改未保存，保留源文件中的设置",
                                    ": its viewports or page setup changed since the open are kept as "
                                    "the file had them"));
        continue;
      }
      patches[l->second].set.push_back({"AcDbLayout", 1, name});
      patches[ix.layout_dict].keys[l->second] = name;
      continue;
    }
    auto n = ix.br_names.find(record);
    auto file_block = ix.br_block.find(record);
    auto b = rebuilt.blocks.find(o);
    const auto eb = b == rebuilt.blocks.end() ? ex.br_block.end() : ex.br_block.find(b->second);
    const auto unit = eb == ex.br_block.end() ? ex.units.end() : ex.units.find(eb->second);
    if (n == ix.br_names.end() || file_block == ix.br_block.end() || unit == ex.units.end()) {
      why = zy::ui_pick("导出未写出一个修改过的块", "the export did not write a changed block");
      return false;
    }
    Record_Reader in(ebytes.substr(unit->second.first, unit->second.second - unit->second.first));
    Record r;
    if (!in.next(r)) continue;
    Patch& p = patches[file_block->second];
    if (upper(n->second) != upper(name)) {
      // Renamed: its record, its BLOCK and every reference name it anew. A name another
      // block of the file keeps, or an anonymous one, cannot be told apart.
      const auto other = ix.records.find({"BLOCK_RECORD", upper(name)});
      if (name.empty() || name.front() == '*' || n->second.empty() || n->second.front() == '*' ||
          (other != ix.records.end() && !c.drop.count(other->second))) {
        why = zy::ui_pick("块被改为源文件中已有的名称", "a block was renamed to a name the file uses");
        return false;
      }
      carrier.rename_block(upper(n->second), name);
      patches[record].set.push_back({"", 2, name});
      p.set.push_back({"AcDbBlockBegin", 2, name});
      p.set.push_back({"AcDbBlockBegin", 3, name});
    }
    for (int code : {10, 20, 30})
      p.set.push_back({"AcDbBlockBegin", code, std::string(value_after(r, "AcDbBlockBegin", code))});
  }
  return true;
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
      kinds += (kinds.empty() ? " " : ", ") + odCounted(n, kind);
  text += zy::ui_pick("\n未保留：", "\nNot kept:");
  if (!kinds.empty()) text += kinds + ";";
  text += zy::ui_pick(" 以及本系统不保存的内容（其他程序的扩展数据、字典和 XRECORD、页面设置等）。",
                      " and what the system does not hold of the rest (other applications' "
                      "extended data, dictionaries and XRECORDs, page setups, header variables).");
  return text;
}

bool adopt_written_file(GX_Drawing& d, const std::string& path, GX_Source_File::Form form, int version,
                        const Written_Records& written, const std::function<uint64_t(uint64_t)>& in_file) {
  if (!written.complete) return false;
  GX_Source_File file = d.source()->file();
  file.path = path;
  file.form = form;
  file.version = version;
  if (!GX_Source_File::stat_file(path, file.size, file.mtime_ns)) return false;
  auto next = std::make_unique<GX_Drawing_Source>(file);
  next->left_out() = d.source()->left_out();
  // An object whose record the file written does not show cannot be told from one added.
  bool all = true;
  auto note = [&](GX_Handle h, uint64_t record) {
    const uint64_t now = in_file ? in_file(record) : record;
    if (now) next->note(h, now);
    else all = false;
  };
  d.source()->each_entry([&](GX_Handle h, const GX_Drawing_Source::Entry& e) {
    if (e.record != GX_Drawing_Source::kNoRecord) note(h, e.record);
  });
  for (const auto& [h, record] : written.records) note(h, record);
  if (!all) return false;
  next->seal(d);
  d.source(std::move(next));
  return true;
}

bool save_from_source(GX_Drawing& d, const std::string& target, const Rebuild_Dxf& rebuild,
                      std::string& why, std::vector<std::string>* notes) {
  GX_Drawing_Source& src = *d.source();
  const OdByteBlock source_bytes = read_source_file(src.file().path);
  // Read whole, and unchanged since the check a moment ago.
  if (!source_bytes.data || source_bytes.size != src.file().size || !src.file().unchanged_on_disk()) {
    why = zy::ui_pick("源文件在打开后已被修改或删除", "the file was changed or removed since it was opened");
    return false;
  }
  const std::string_view sbytes(reinterpret_cast<const char*>(source_bytes.data.get()), source_bytes.size);
  Written_Records written;
  if (!edit_source_text(d, sbytes, rebuild,
                        [&](const Dxf_Write& write) { odSaveFileSafely(target, write); }, why,
                        notes, &written))
    return false;
  // Saved over its own file: the file written is the drawing's source from now on, or the
  // next save would find the file changed and rebuild.
  std::error_code ec;
  if (std::filesystem::equivalent(target, src.file().path, ec))
    adopt_written_file(d, target, src.file().form, src.file().version, written);
  return true;
}

OdByteBlock read_source_file(const std::string& path) {
  OdByteBlock b;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return b;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t n = size_t(st.st_size);
    auto data = std::make_unique_for_overwrite<uint8_t[]>(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::read(fd, data.get() + done, std::min<size_t>(n - done, size_t(1) << 30));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      done += size_t(r);
    }
    if (done == n) b.data = std::move(data), b.size = n;
  }
  ::close(fd);
  return b;
}

bool edit_source_text(GX_Drawing& d, std::string_view sbytes, const Rebuild_Dxf& rebuild,
                      const Dxf_Sink& save, std::string& why, std::vector<std::string>* notes,
                      Written_Records* written, bool* as_it_came) {
  std::vector<std::pair<uint32_t, uint64_t>> took;
  bool complete = true;  // every object written has its record in `took` or the source
  std::vector<std::string> kept_notes;
  GX_Drawing_Source& src = *d.source();
  Changes c;
  why = find_changes(d, src, c);
  if (!why.empty()) return false;
  const bool edits = !c.items.empty() || !c.tables.empty() || !c.drop.empty() ||
                     !c.new_containers.empty() || !c.changed_containers.empty() ||
                     !c.group_records.empty() || !c.groups_added.empty();
  // The file's records that are replaced, found in the same walk: those of the objects
  // changed, and of the table records changed that came from the file.
  std::unordered_map<uint64_t, Record> replaced;
  for (const GX_Object* t : c.tables)
    if (const GX_Drawing_Source::Entry e = src.entry(t->handle()); e.record && e.record != GX_Drawing_Source::kNoRecord)
      c.dirty.insert(e.record);
  Source_Index ix = index_of(sbytes, !c.drop.empty(), !edits, c.dirty, &replaced);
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
  std::string appended_blocks, appended_objects;
  std::unordered_map<uint64_t, Patch> patches;
  std::unordered_map<std::string, std::string> carrier_renamed;  // blocks renamed, by old name
  Renamed_Names renamed_names;
  std::unordered_map<uint64_t, uint64_t> redirect;  // an erased line type's or text style's record: its heir
  uint64_t seed = ix.handseed;
  bool entities_patched = false;  // kept entities moved to layer 0
  if (edits) {
    // A layout removed takes its LAYOUT object; the current one would leave the file without
    // a paper space.
    for (uint64_t h : std::vector<uint64_t>(c.drop.begin(), c.drop.end())) {
      if (h == ix.paper_br) {
        why = zy::ui_pick("删除了当前布局", "the current paper layout was removed");
        return false;
      }
      if (auto l = ix.br_layout.find(h); l != ix.br_layout.end()) c.drop.insert(l->second);
    }
    drop_owned(ix, c.drop);
    // Line types and text styles erased since the open: the records still naming them take
    // what the export gives the kernel's own entities then, ByLayer and the Standard style. A
    // record of the same name added since the open stands for it.
    Renamed_Names erased;
    {
      std::set<std::pair<std::string, std::string>> now;
      for (const GX_Object* t : c.tables) now.emplace(table_of(*t), upper(gx_name(*t)));
      auto kept = [&](const char* table, const char* name) {
        auto it = ix.records.find({table, name});
        return it == ix.records.end() || c.drop.count(it->second) ? uint64_t(0) : it->second;
      };
      const uint64_t by_layer = kept("LTYPE", "BYLAYER"), standard = kept("STYLE", "STANDARD");
      for (const auto& [key, h] : ix.records) {
        if (!c.drop.count(h) || now.count(key)) continue;
        if (key.first == "LTYPE" && key.second != "BYLAYER" && key.second != "BYBLOCK") {
          erased[6][key.second] = "BYLAYER";
          if (by_layer) redirect[h] = by_layer;
        } else if (key.first == "STYLE" && standard) {
          erased[7][key.second] = "Standard";
          redirect[h] = standard;
        }
      }
    }
    std::vector<uint64_t> to_layer_zero;
    const std::map<std::string, size_t> dependents =
        c.drop.empty() ? std::map<std::string, size_t>()
                       : drop_dependents(sbytes, ix, src, c.drop, redirect, to_layer_zero);
    for (uint64_t h : to_layer_zero) patches[h].set.push_back({"", 8, "0"});
    entities_patched = !to_layer_zero.empty();
    if (!dependents.empty()) {
      std::string list;
      for (const auto& [kind, n] : dependents) list += (list.empty() ? " " : ", ") + odCounted(n, kind);
      kept_notes.push_back(zy::ui_pick("随打开后删除的对象一并去掉（它们位于其上或需要它）：",
                                       "Left out with what they lie on or need, erased since the open:") +
                           list);
    }
    // Table records changed: the file's record of the same name, if any, is replaced.
    struct Table_Change {
      const GX_Object* object;
      std::string table, name;
      uint64_t record = 0;
    };
    std::vector<Table_Change> table_changes;
    for (const GX_Object* t : c.tables) {
      Table_Change tc{t, table_of(*t), upper(gx_name(const_cast<GX_Object&>(*t)))};
      // The file's record it came from, renamed or not; else the file's of its name.
      const GX_Drawing_Source::Entry e = src.entry(t->handle());
      if (e.record && e.record != GX_Drawing_Source::kNoRecord) {
        tc.record = e.record;
      } else if (auto it = ix.records.find({tc.table, tc.name}); it != ix.records.end()) {
        tc.record = it->second;
      }
      if (tc.record) c.dirty.insert(tc.record);
      table_changes.push_back(std::move(tc));
    }
    std::unordered_set<const GX_Object*> wanted(c.wanted.begin(), c.wanted.end());
    wanted.insert(c.contained.begin(), c.contained.end());
    // The members of the groups rewritten: their GROUP names them by the file's handles.
    std::vector<const GX_Object*> members = group_members(c);
    wanted.insert(members.begin(), members.end());
    for (const auto& [record, g] : c.group_records) wanted.insert(g);
    wanted.insert(c.groups_added.begin(), c.groups_added.end());
    Rebuilt_Dxf rebuilt = rebuild(wanted);
    const std::string_view ebytes(reinterpret_cast<const char*>(rebuilt.bytes.data()), rebuilt.bytes.size());
    const Export_Index ex = index_export(ebytes);
    Carrier carrier(ix, ex, ebytes, eol);
    // The kernel's blocks are the file's, whatever the export numbered them.
    for (const auto& [block, h] : rebuilt.blocks) {
      const GX_Drawing_Source::Entry e = src.entry(block->handle());
      if (e.record && e.record != GX_Drawing_Source::kNoRecord) carrier.map(h, e.record);
    }
    // Table records found by their name only now.
    if (std::any_of(c.dirty.begin(), c.dirty.end(), [&](uint64_t h) { return !replaced.count(h); })) {
      Record_Reader in(sbytes);
      Record r;
      while (in.next(r)) {
        const uint64_t h = own_handle(r);
        if (h && c.dirty.count(h)) replaced.emplace(h, r);
      }
    }
    // The kept records naming a table record renamed follow it.
    for (const Table_Change& tc : table_changes) {
      auto r = tc.record ? replaced.find(tc.record) : replaced.end();
      if (r == replaced.end()) continue;
      const std::string was = upper(value_of(r->second, 2));
      const int code = tc.table == "LAYER" ? 8 : tc.table == "LTYPE" ? 6 : tc.table == "STYLE" ? 7 : 3;
      if (!was.empty() && was != tc.name) renamed_names[code][was] = gx_name(*tc.object);
    }
    for (const auto& [code, names] : erased) renamed_names[code].insert(names.begin(), names.end());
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
    // Renames first: what the blocks added hold names a renamed block by its new name.
    if (!patch_containers(c, ix, ex, ebytes, rebuilt, patches, kept_notes, carrier, why) ||
        !add_containers(c, ix, ex, rebuilt, carrier, appended_table["BLOCK_RECORD"], appended_blocks,
                        appended_objects, patches, took, why) ||
        !add_dimension_blocks(c, ix, ex, sbytes, ebytes, rebuilt, replaced, carrier,
                              appended_table["BLOCK_RECORD"], appended_blocks, appended, patches, why))
      return false;
    if (!carry_groups(c, src, ix, ex, rebuilt, members, replaced, carrier, replacement,
                      appended_objects, patches, took, why))
      return false;
    // What the blocks and layouts added hold, by the handles their records took.
    for (const GX_Object* o : c.contained) {
      auto made = rebuilt.made.find(o);
      const uint64_t h = made == rebuilt.made.end() || made->second.empty() ? 0 : carrier.mapped(made->second.front());
      if (h) took.emplace_back(o->handle(), h);
      else complete = false;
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
      took.emplace_back(item.object->handle(), assigned[rebuilt.made[item.object].front()]);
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
      took.emplace_back(tc.object->handle(), assigned[h]);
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
    carrier_renamed = carrier.renamed();
  }
  if (as_it_came) *as_it_came = !edits && !new_clayer;
  // When no kept entity changes (nothing left out that one may point at, no name it uses
  // renamed, none moved to layer 0), the ENTITIES section is copied as it came from one record
  // the edit replaces to the next: the bulk of a file is not split into records to be written
  // back unchanged. `stops` holds where those records and the section's ENDSEC begin. A file
  // that gives a replaced record's handle to another record goes record by record, which
  // replaces both.
  std::vector<size_t> stops;
  bool skim = ix.entities_sections == 1 && ix.entities_end && !ix.wanted_twice && c.drop.empty() &&
              renamed_names.empty() && carrier_renamed.empty() && !entities_patched;
  for (const auto& [h, text] : replacement) {
    auto r = replaced.find(h);
    if (r == replaced.end()) skim = false;
    else stops.push_back(r->second.begin);
  }
  stops.push_back(ix.entities_end);
  std::sort(stops.begin(), stops.end());

  if (!as_it_came || !*as_it_came) save([&](OdStreamBuf* s) {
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
      if (skim && in.section == "ENTITIES" && r.kind != "SECTION" && !is_follower(r.kind)) {
        const size_t stop = *std::lower_bound(stops.begin(), stops.end(), r.begin);
        if (stop > r.begin) {
          w.raw(sbytes.substr(r.begin, stop - r.begin));
          in.reader.seek(stop);
          drop_followers = false;
          continue;
        }
      }
      if (r.kind == "SECTION" && value_of(r, 2) == "HEADER") {
        write_header(r, sbytes, w, seed > ix.handseed ? hex(seed) : std::string(),
                     new_clayer ? current : std::string(), renamed_names);
        continue;
      }
      if (is_follower(r.kind)) {
        if (drop_followers) continue;
        if (Patch named; !renamed_names.empty() && rename_names(r, in.section, renamed_names, named) &&
                         write_edited(r, &named, c.drop, w, &redirect))
          continue;
        w.raw(sbytes.substr(r.begin, r.end - r.begin));
        continue;
      }
      if (r.kind == "ENDBLK" && in.block != ix.model_br && in.block != ix.paper_br)
        if (auto a = appended.find(in.block); a != appended.end()) w.raw(a->second);
      if (r.kind == "ENDSEC" && in.ended_section == "ENTITIES")
        for (uint64_t space : {ix.model_br, ix.paper_br})
          if (auto a = appended.find(space); a != appended.end()) w.raw(a->second);
      if (r.kind == "ENDTAB")
        if (auto a = appended_table.find(in.ended_table); a != appended_table.end()) w.raw(a->second);
      if (r.kind == "ENDSEC" && in.ended_section == "BLOCKS") w.raw(appended_blocks);
      if (r.kind == "ENDSEC" && in.ended_section == "OBJECTS") w.raw(appended_objects);
      // Binary modeler data goes with its entity: a record naming one erased, or one rewritten
      // from the kernel (which holds none of it), would name a handle without a solid.
      if (in.section == "ACDSDATA" && r.kind == "ACDSRECORD")
        if (const uint64_t of = modeler_data_owner(r); of && (c.drop.count(of) || replacement.count(of)))
          continue;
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
      const Patch* patch = nullptr;
      if (h && !patches.empty())
        if (auto pt = patches.find(h); pt != patches.end()) patch = &pt->second;
      // References to a renamed block name it anew.
      Patch renaming;
      if (!carrier_renamed.empty() && (r.kind == "INSERT" || r.kind == "DIMENSION" || r.kind == "ACAD_TABLE"))
        if (auto rn = carrier_renamed.find(upper(value_of(r, 2))); rn != carrier_renamed.end()) {
          if (patch) renaming = *patch;
          renaming.set.push_back({"", 2, rn->second});
          patch = &renaming;
        }
      if (Patch named; !renamed_names.empty() && rename_names(r, in.section, renamed_names, named)) {
        if (patch != &renaming) renaming = patch ? *patch : Patch();
        renaming.set.insert(renaming.set.end(), named.set.begin(), named.set.end());
        patch = &renaming;
      }
      if ((patch || !c.drop.empty()) && write_edited(r, patch, c.drop, w, &redirect)) continue;
      w.raw(sbytes.substr(r.begin, r.end - r.begin));
    }
    w.flush();
  });
  if (c.views_changed)
    kept_notes.push_back(odCounted(c.views_changed,
                                   zy::ui_pick("个打开后修改的命名视图或视口未保存，保留源文件中的视图",
                                               "{named view or viewport|named views or viewports} changed "
                                               "since the open: the file's are kept")));
  if (notes) notes->insert(notes->end(), kept_notes.begin(), kept_notes.end());
  if (written) {
    written->complete = complete;
    written->records = std::move(took);
  }
  return true;
}

}  // namespace zydwg
