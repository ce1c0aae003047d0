#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxf/dxf_sorted_runs.h"
#include "exchange/kit/db_file_objects.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/db_layouts.h"
#include "exchange/kit/db_symtab_kinds.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_modeler_acds.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_stream.h"

namespace {

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// Bytes read in pieces, which can start over when blocks nested too deep are found.
class DxfRewindable : public OdDxfSource {
 public:
  virtual void rewind() = 0;
  // Up to `n` bytes from `at` (counted as the reads count) into `to`; the reads that follow
  // go on from where they were.
  virtual size_t readAt(uint64_t at, char* to, size_t n) = 0;
};

class DxfFileSource : public DxfRewindable {
 public:
  explicit DxfFileSource(std::FILE* f) : f_(f) {}
  size_t read(char* to, size_t n) override {
    const size_t got = std::fread(to, 1, n, f_);
    if (got < n && std::ferror(f_)) odThrow(eFilerError);
    return got;
  }
  void rewind() override {
    std::clearerr(f_);
    if (std::fseek(f_, 0, SEEK_SET) != 0) odThrow(eFilerError);
  }
  size_t readAt(uint64_t at, char* to, size_t n) override {
    std::clearerr(f_);
    const off_t was = ftello(f_);
    if (was < 0 || at > uint64_t(INT64_MAX) || fseeko(f_, off_t(at), SEEK_SET) != 0)
      odThrow(eFilerError);
    const size_t got = read(to, n);
    if (fseeko(f_, was, SEEK_SET) != 0) odThrow(eFilerError);
    return got;
  }

 private:
  std::FILE* f_;
};

// The rest of a stream from where it stood.
class DxfStreamSource : public DxfRewindable {
 public:
  explicit DxfStreamSource(OdStreamBuf* s) : s_(s), start_(s->tell()) {}
  size_t read(char* to, size_t n) override {
    const uint64_t at = s_->tell(), len = s_->length();
    const size_t k = size_t(std::min<uint64_t>({n, len > at ? len - at : 0, 1u << 30}));
    if (k) s_->getBytes(to, uint32_t(k));
    return k;
  }
  void rewind() override { s_->seek(int64_t(start_), OdDb::kSeekFromStart); }
  size_t readAt(uint64_t at, char* to, size_t n) override {
    if (at > s_->length() - start_) return 0;
    const uint64_t was = s_->tell();
    s_->seek(int64_t(start_ + at), OdDb::kSeekFromStart);
    const size_t got = read(to, n);
    s_->seek(int64_t(was), OdDb::kSeekFromStart);
    return got;
  }

 private:
  OdStreamBuf* s_;
  uint64_t start_;
};

// The class test by the kit's class chain, for what is asked of every entity: a dynamic_cast
// compares type names on its way up, about a tenth of a small drawing's read.
template <class T>
T* kindOf(OdDbEntity* e) {
  return e && e->isKindOf(T::desc()) ? static_cast<T*>(e) : nullptr;
}

// Names looked up by views that do not outlive the record they come from.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// The block nesting, found from the groups as they are read: block names and the blocks
// their references name (INSERT, and ACAD_TABLE, which draws as its block).
class NestingScan {
 public:
  NestingScan() {
    layouts_ = blockOf("*MODEL_SPACE");
    owner_ = layouts_;
  }
  void see(const OdDxfGroup& g) {
    if (g.code == 0) {
      sectionName_ = g.text == "SECTION";
      if (g.text == "ENDSEC") section_ = kOther;
      record_ = kNone;
      if (section_ == kBlocks && g.text == "BLOCK") record_ = kBlockHead;
      else if (section_ == kBlocks && g.text == "ENDBLK") owner_ = layouts_;
      else if (section_ != kOther && (g.text == "INSERT" || g.text == "ACAD_TABLE"))
        record_ = kReference;
      return;
    }
    if (g.code != 2) return;
    if (sectionName_) {
      const std::string_view name = trimmed(g.text);
      section_ = name == "BLOCKS" ? kBlocks : name == "ENTITIES" ? kEntities : kOther;
      owner_ = layouts_;
      sectionName_ = false;
      return;
    }
    if (record_ == kNone) return;
    if (record_ == kBlockHead) owner_ = blockOf(g.text);
    else nesting_.refer(owner_, blockOf(g.text));
    record_ = kNone;
  }
  // Upper-case names of the blocks nested too deep to be drawn.
  std::unordered_set<std::string> tooDeep() const {
    std::unordered_set<std::string> out;
    if (!referred_) return out;
    const std::vector<bool> deep = nesting_.tooDeep();
    for (size_t b = 0; b < deep.size(); ++b)
      if (deep[b]) out.insert(*names_[b]);
    return out;
  }

 private:
  size_t blockOf(std::string_view raw) {
    std::string key = upper(raw);
    // Most names come again (every arrow head names its block): found without a new node.
    if (auto found = index_.find(key); found != index_.end()) {
      referred_ |= record_ == kReference;
      return found->second;
    }
    auto [it, added] = index_.emplace(std::move(key), nesting_.size());
    if (added) {
      const std::string& k = it->first;
      const bool layout = k.rfind("*MODEL_SPACE", 0) == 0 || k.rfind("*PAPER_SPACE", 0) == 0 ||
                          k.rfind("$MODEL_SPACE", 0) == 0 || k.rfind("$PAPER_SPACE", 0) == 0;
      nesting_.add(layout);
      names_.push_back(&k);
    }
    referred_ |= record_ == kReference;
    return it->second;
  }
  OdDbBlockNesting nesting_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<const std::string*> names_;
  enum { kOther, kBlocks, kEntities } section_ = kOther;
  enum { kNone, kBlockHead, kReference } record_ = kNone;
  size_t layouts_ = 0, owner_ = 0;
  bool sectionName_ = false, referred_ = false;
};

class DxfReader : public OdDxfEntityIn {
 public:
  DxfReader(OdDbHostAppServices* host, const uint8_t* data, size_t size,
            const DxfReadLimits& limits)
      : tok_(data, size), data_(data), size_(size),
        db_(odNew<OdDbDatabase>(host, 0, OdDbDatabase::ForReading{})), limits_(limits) {
    init();
  }
  // Streams the file; only what a record needs is held.
  DxfReader(OdDbHostAppServices* host, DxfRewindable& file, const DxfReadLimits& limits)
      : tok_(file, DxfReadLimits::kMaxBytes, limits.window),
        file_(&file),
        db_(odNew<OdDbDatabase>(host, 0, OdDbDatabase::ForReading{})),
        limits_(limits) {
    init();
  }
  void init() {
    if (OdDbHostAppServices* host = db_->appServices())
      defer_ = bool(host->dimensionDrawsItself);
    auto ps = odOpen<OdDbBlockTableRecord>(db_->getPaperSpaceId());
    if (auto layout = ps ? odOpen<OdDbLayout>(ps->getLayoutId()) : OdSmartPtr<OdDbLayout>())
      defaultViewport_ = layout->activeViewportId();
  }

  // What the entity kinds use.
  OdString text(std::string_view bytes) const override {
    return odDxfDecodeText(bytes, cp_, utf8_);
  }
  OdDbDatabase* db() const override { return db_.get(); }
  OdDbObjectId layerByName(std::string_view raw) override;
  OdDbObjectId styleByName(std::string_view raw) override;
  OdDbObjectId dimStyleByName(std::string_view raw) override;
  OdDbObjectId blockByName(std::string_view raw) override;
  OdDbObjectId linetypeByName(std::string_view raw) override;
  bool claimActiveViewport() override { return !std::exchange(seenActive_, true); }
  void later(uint64_t handle, std::function<void(const OdDbObjectId&)> fn) override {
    laters_.push_back({handle, std::move(fn)});
  }
  void laterObject(uint64_t handle, std::function<void(const OdDbObjectId&)> fn) override {
    laterObjects_.push_back({handle, std::move(fn)});
  }
  void laterBlock(std::string_view raw, std::function<void(const OdDbObjectId&)> fn) override {
    laterBlocks_.push_back({std::string(raw), std::move(fn)});
  }
  void repaired(std::string_view reason) override;

  // Null when the file has to be read again by a reader told which blocks to leave out.
  OdDbDatabasePtr read();
  std::unordered_set<std::string> tooDeep() const { return scan_ ? scan_->tooDeep() : tooDeep_; }
  void leaveOut(std::unordered_set<std::string> deep) {
    scan_.reset();
    tooDeep_ = std::move(deep);
    if (!tooDeep_.empty()) note(OdDbBlockNesting::warning(tooDeep_.size()));
  }
  OdDbDatabasePtr readAll();
  // True when the file's end marker was read.
  bool readSections();
  std::string where() const;
  // A repair of the whole file, reported once.
  void note(const std::string& what) {
    at_ = 0;
    repaired(what);
  }

 private:
  // ---- Groups ----
  // Each group of the file is seen by the nesting scan once, as it is first read.
  bool next(OdDxfGroup& g) {
    const bool fresh = !std::exchange(unread_, false);
    try {
      if (!tok_.next(g)) return false;
    } catch (const OdError&) {
      if (!replaying_) tokenizerFailed_ = true;
      throw;
    }
    if (fresh && scan_ && !replaying_) scan_->see(g);
    return true;
  }
  void unread() {
    tok_.unread();
    unread_ = true;
  }
  // Reads the groups up to the next code 0 into rec_ (reused, so no allocation per record).
  void readRecord();
  bool isZero(const OdDxfGroup& g, std::string_view s) const { return g.code == 0 && g.text == s; }
  void skipSection();
  void readClasses();

  // ---- Values ----
  using OdDxfEntityIn::text;
  // Point from code c (x), c+10 (y), c+20 (z) found from index i on in rec_.
  OdGePoint3d point(size_t& i) const;

  // ---- Sections ----
  void readHeader(bool stray);
  void applyHeaderVar(std::string_view name, size_t from, size_t to);
  void readTables();
  void readTable();
  void readBlocks();
  void readEntities(const OdDbObjectId& defaultOwner, bool inBlock);
  void readObjects();
  void readObject(std::string_view type, OdDbObjectId& imageDict);
  OdDbFileObjects fileObjects_;
  uint64_t rootDictionary_ = 0;
  void sheetValue(const OdDxfGroup& r, OdDbPlotSettingsData& p, OdLayoutRecord& l, int& units);
  void resolve();
  // Whether blocks nested too deep to be drawn were found, once the rest of the file has
  // been scanned: the file is then read again, leaving them out (leaveOut()).
  bool nestingLeftOut();
  // Whether the reference in rec_ names one of them.
  bool refersTooDeep() const;

  // ---- Records ----

  // ---- Entities ----
  // Builds the entity of the record in rec_ by its kind; null when the kind is left out.
  OdDbEntityPtr buildEntity(const OdDbEntityKind& kind, OdDbEntity* parent);
  void common(OdDbEntity* ent) override;
  OdResBufPtr buildXData(size_t from);
  // The record's extended data (its groups from 1000 on), null when it has none; data that
  // cannot be read is left out, repaired as "`kind` `what`".
  OdResBufPtr recordXData(std::string_view kind, std::string_view what);
  void setXData(OdDbEntity* ent, size_t from);
  void place(const OdDbEntityPtr& ent, const OdDbObjectId& owner);
  void readSubEntities(OdDbEntity* parent);
  // Keeps the entity in rec_, of a kind the kit does not model, in `owner` as it came.
  bool keepUnmodelled(std::string_view type, const OdDbObjectId& owner);
  // Those kept, with their reactors' file handles, for their references to be resolved.
  std::vector<std::pair<OdDbObjectId, std::vector<uint64_t>>> unmodelled_;

  OdDxfTokenizer tok_;
  DxfRewindable* file_ = nullptr;  // when streamed
  const uint8_t* data_ = nullptr;  // else the whole data
  size_t size_ = 0;
  OdDbDatabasePtr db_;
  std::vector<OdDxfGroup> rec_;
  int version_ = 0;
  OdCodePageId cp_ = CP_ANSI_1252;
  bool utf8_ = false;
  std::unordered_map<uint64_t, OdDbObjectId> handles_;
  // The blocks by upper-case file name, in the order first named. A file mostly names them
  // again in that order (a block's table record, its definition, the dimension drawn by it),
  // so the one after the last found is tried before the table: with many blocks a look in
  // the table was mostly cache misses.
  struct NamedBlock {
    std::string name;
    OdDbObjectId id;
  };
  std::deque<NamedBlock> blockList_;  // a deque: the table's keys are views of its names
  std::unordered_map<std::string_view, size_t> blocks_;
  size_t blockNext_ = 0;
  const OdDbObjectId* findBlock(std::string_view key);
  std::unordered_set<std::string> tooDeep_;  // upper-case names of blocks left out
  std::optional<NestingScan> scan_{std::in_place};  // until the blocks to leave out are known
  bool unread_ = false, replaying_ = false, tokenizerFailed_ = false;
  NameMap<OdDbObjectId> layerCache_, ltypeCache_, styleCache_, dimStyleCache_;
  // The layers and kinds the last records named, looked at before the maps: a drawing's
  // entities mostly come on a few layers and of a few kinds.
  struct RecentLayer {
    std::string name;
    OdDbObjectId id;
  };
  std::array<RecentLayer, 8> recentLayers_;
  size_t nextRecentLayer_ = 0;
  std::array<const OdDbEntityKind*, 8> recentKinds_{};
  size_t nextRecentKind_ = 0;
  const OdDbEntityKind* kindNamed(std::string_view name);
  std::unordered_map<uint64_t, std::string> dictNames_;  // entry handle -> key
  size_t imageDefs_ = 0;  // image definitions filed so far
  std::vector<std::string> classNames_;  // CLASSES record names, class 500 first
  std::unordered_map<std::string, OdDbOpaqueClass> classes_;  // CLASSES records by name
  std::vector<std::pair<std::string, std::string>> headerNames_;  // $CLAYER etc.
  bool customValued_ = true;  // the last named property has its value
  std::vector<std::pair<std::string, uint64_t>> headerRefs_;      // $CMATERIAL etc., by handle
  struct Later {
    uint64_t handle;
    std::function<void(const OdDbObjectId&)> fn;
  };
  std::vector<Later> laters_, laterObjects_;
  int universalDates_ = 0;  // bit 0: the file holds $TDUCREATE, bit 1: $TDUUPDATE
  std::vector<std::pair<std::string, std::function<void(const OdDbObjectId&)>>> laterBlocks_;
  std::vector<OdLayoutRecord> layouts_;
  OdDbObjectId defaultViewport_;  // the overall paper viewport a new database has
  // Repairs by reason, in the order first met, with their counts and the first record's
  // position.
  struct Repair {
    std::string reason;
    int count;
    std::string first;
  };
  std::vector<Repair> repairs_;
  // Where the record being built starts (0 between records), and whether anything of the
  // file has been kept yet.
  size_t at_ = 0;
  bool kept_ = false;
  void reportRepairs();
  // File handle to database handle of every entity read (sorted when resolving): sort
  // tables and references to entities name them.
  std::vector<std::pair<uint64_t, uint64_t>> entityHandles_;
  struct SortTable {
    uint64_t block = 0;
    std::vector<std::pair<uint64_t, uint64_t>> entries;  // entity, sort handle
  };
  std::vector<SortTable> sortTables_;
  bool seenActive_ = false;
  OdDbObjectId layerZero_, byLayer_;
  DxfReadLimits limits_;
  uint64_t entities_ = 0;  // built so far, against limits_.maxEntities
  // Anonymous dimension blocks whose entities wait as their groups' text until the
  // entities that name them have been read, when the host draws some dimensions itself
  // (OdDbHostAppServices::dimensionDrawsItself): a block that only such dimensions name is
  // never built. Text files only.
  struct Deferred {
    OdDbObjectId block;
    // Its groups: bytes of the data or the source (from offset(), `inData`), else of waiting_.
    uint64_t from = 0, to = 0;
    size_t line = 0;  // of its first group in the file
    bool built = false, inData = false;
  };
  std::vector<Deferred> deferred_;
  // The groups of waiting blocks that could not be told by their place in the data, one
  // after another.
  std::string waiting_;
  // A block's groups read back from the source, and a piece of the source read ahead, since
  // the blocks built are mostly read back in the file's order.
  std::string replayed_, ahead_;
  uint64_t aheadAt_ = 0;
  std::string_view dataBytes(uint64_t from, uint64_t to);
  bool defer_ = false;
  // Blocks that references or dimensions not drawing themselves name, and the dimensions
  // read so far, while blocks wait.
  std::unordered_set<uint64_t> named_;
  std::vector<OdDbObjectId> dimensions_;
  size_t lineBase_ = 0;  // added to the lines of groups read back from a waiting block
  int replayedCommas_ = 0;
  void deferBlock(const OdDbObjectId& id);
  void replay(Deferred& d, bool ended);
  void noteNames(OdDbEntity* ent);
  void buildDeferred();
  void applyHeaderBlocks();
  // Entities of kinds the kit does not build, by their record name.
  OdDbDatabase::KindCounts notRead_;
  // Of those, the ones not kept as they came either (the database lacks them).
  OdDbDatabase::KindCounts notKept_;
  void notRead(std::string_view name, OdDbDatabase::KindCounts& into);
};

// ---- Repairs -----------------------------------------------------------------------

void DxfReader::repaired(std::string_view reason) {
  for (Repair& r : repairs_)
    if (r.reason == reason) return void(++r.count);
  repairs_.push_back({std::string(reason), 1, at_ ? where() : std::string()});
}

void DxfReader::reportRepairs() {
  // Each reason once, however many entities it concerns.
  std::vector<OdString> lines;
  for (const Repair& r : repairs_) {
    std::string line = "DXF: " + r.reason;
    if (!r.first.empty()) {
      line += " (" + r.first;
      if (r.count > 1) line += " and " + std::to_string(r.count - 1) + " more";
      line += ")";
    }
    lines.push_back(odWide(line));
  }
  if (OdDbHostAppServices* host = db_->appServices())
    for (const OdString& l : lines) host->warning(l);
  db_->setReadWarnings(std::move(lines));
  if (!notKept_.empty()) {
    std::string list;
    for (const auto& [kind, n] : notKept_)
      list += (list.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    if (OdDbHostAppServices* host = db_->appServices())
      host->warning(odWide("entities of kinds not read left out: " + list));
  }
  // Those kept as they came are not shown either: the open names them all.
  if (!notRead_.empty()) db_->setKindsNotRead(std::move(notRead_));
}

void DxfReader::notRead(std::string_view name, OdDbDatabase::KindCounts& into) {
  // A file could name a new kind in every record: the names kept are few and short.
  constexpr size_t kNames = 32, kLength = 64;
  if (name.empty() || name.size() > kLength) name = "unnamed";
  for (auto& [kind, n] : into)
    if (kind == name) return void(++n);
  if (into.size() < kNames) into.emplace_back(std::string(name), 1);
  else ++into.back().second;
}

// ---- Groups ------------------------------------------------------------------------

void DxfReader::readRecord() {
  // The record starts at the code-0 group just read; errors while building it name it.
  const size_t start = tok_.groupPosition();
  at_ = 0;
  rec_.clear();
  cut_ = false;
  // Views from earlier records are done with: only the record's name group stays.
  tok_.release();
  OdDxfGroup g;
  while (next(g)) {
    if (g.code == 0) {
      unread();
      at_ = start;
      if (cut_)
        repaired("records past " + std::to_string(limits_.maxRecordGroups) +
                 " groups cut short");
      return;
    }
    if (rec_.size() < limits_.maxRecordGroups) rec_.push_back(g);
    else cut_ = true;
  }
  odThrow(eUnexpectedEndOfFile);
}

// The classes' record names in file order: a proxy names its class by number (500 the first).
void DxfReader::readClasses() {
  OdDxfGroup g;
  while (next(g)) {
    if (g.code != 0) continue;
    if (isZero(g, "ENDSEC")) return;
    readRecord();
    std::string name;
    OdDbOpaqueClass c;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 1) name = c.dxfName = std::string(r.text);
      else if (r.code == 2) c.cppName = std::string(r.text);
      else if (r.code == 3) c.app = std::string(r.text);
      else if (r.code == 90) c.proxyFlags = r.asInt32();
      else if (r.code == 281) c.isEntity = r.asInt32() != 0;
    }
    if (!name.empty()) classes_.emplace(name, std::move(c));
    classNames_.push_back(std::move(name));
  }
  odThrow(eUnexpectedEndOfFile);
}

void DxfReader::skipSection() {
  OdDxfGroup g;
  while (next(g)) {
    if (isZero(g, "ENDSEC")) return;
    tok_.release();
  }
  odThrow(eUnexpectedEndOfFile);
}

OdGePoint3d DxfReader::point(size_t& i) const {
  const int c = rec_[i].code;
  OdGePoint3d p{rec_[i].asDouble(), 0, 0};
  if (i + 1 < rec_.size() && rec_[i + 1].code == c + 10) {
    p.y = rec_[++i].asDouble();
    if (i + 1 < rec_.size() && rec_[i + 1].code == c + 20) p.z = rec_[++i].asDouble();
  }
  return p;
}

// ---- Whole file --------------------------------------------------------------------

std::string DxfReader::where() const {
  // The record being built when there is one, else the group just read.
  const size_t at = (at_ ? at_ : tok_.groupPosition()) + lineBase_;
  return std::string(tok_.isBinary() ? "byte " : "line ") + std::to_string(at);
}

OdDbDatabasePtr DxfReader::read() {
  try {
    return readAll();
  } catch (const OdError& e) {
    // Say where the damage is: the line of an ASCII file, the byte of a binary one.
    const std::string at = e.fileName().empty() ? where() : std::string();
    // Blocks left out could have changed what was read before the damage.
    if (e.code() != eOutOfMemory && nestingLeftOut()) return {};
    if (at.empty()) throw;
    odThrow(e.code(), at);
  }
}

OdDbDatabasePtr DxfReader::readAll() {
  bool ended = false;
  try {
    ended = readSections();
  } catch (const OdError& e) {
    // Damage past what was read (a cut, a malformed group) leaves out the rest; the file
    // is still refused when nothing could be read, and for what no reading can get past.
    if (!kept_ || e.code() == eInvalidDwgVersion || e.code() == eOutOfMemory) throw;
    if (e.code() == eUnexpectedEndOfFile) {
      note("the file ends early (at " + where() + "); what came before the cut is kept");
    } else {
      note("damaged data at " + where() + "; what came before it is kept, the rest left out");
    }
    ended = true;
  }
  if (nestingLeftOut()) return {};
  // Blocks waiting on the dimensions are built once everything that names them is read,
  // after a cut too.
  buildDeferred();
  if (!ended) {
    if (!kept_) odThrow(eUnexpectedEndOfFile);
    note("the file ends without its end marker; everything in it is kept");
  }
  // Something was there, but none of it could be read.
  if (!kept_ && !repairs_.empty()) odThrow(eFilerError);
  if (const int commas = tok_.decimalCommas() + replayedCommas_)
    note("reals written with a decimal comma read with a decimal point (" +
         std::to_string(commas) + (commas > 1 ? " values)" : " value)"));
  // A file without a header is an R12-style minimal file.
  if (version_ == 0) version_ = OdDb::vAC16;
  resolve();
  db_->setOriginalFileVersion(version_);
  reportRepairs();
  return db_;
}

bool DxfReader::readSections() {
  OdDxfGroup g;
  bool any = false;
  while (next(g)) {
    tok_.release();
    if (g.code == 9) {
      // Header variables after the header's end (a known writer's habit): read them as
      // header variables.
      unread();
      readHeader(true);
      continue;
    }
    // Other stray groups between sections are skipped, and so is a stray section end.
    if (g.code != 0) continue;
    any = true;
    if (g.text == "EOF") return true;
    if (g.text == "ENDSEC") continue;
    if (g.text != "SECTION") {
      // A fragment: entities outside any section go to model space; other records are
      // skipped.
      const OdDbEntityKind* kind = odDbKindByDxfName(g.text);
      if (kind && !kind->followerOnly) {
        note("entities outside any section read into model space");
        unread();
        readEntities(db_->getModelSpaceId(), false);
      } else {
        note("records outside any section skipped");
        readRecord();
      }
      continue;
    }
    if (!next(g) || g.code != 2) bad();
    std::string_view name = trimmed(g.text);
    if (name == "HEADER") readHeader(false);
    else if (name == "TABLES") readTables();
    else if (name == "BLOCKS") readBlocks();
    else if (name == "ENTITIES") readEntities(db_->getModelSpaceId(), false);
    else if (name == "OBJECTS") readObjects();
    else if (name == "CLASSES") readClasses();
    else if (name == "ACDSDATA") odDxfReadAcdsData(tok_, *this);
    else skipSection();  // THUMBNAILIMAGE and others
  }
  if (!any) bad();
  return false;
}

// ---- Header ------------------------------------------------------------------------

void DxfReader::readHeader(bool stray) {
  // Each variable: code 9 with its name, then its values up to the next 9 or 0.
  std::string_view name;
  size_t nameAt = 0;
  rec_.clear();
  OdDxfGroup g;
  auto flush = [&] {
    at_ = nameAt;
    if (!name.empty()) applyHeaderVar(name, 0, rec_.size());
    at_ = 0;
    rec_.clear();
  };
  while (next(g)) {
    if (g.code == 0) {
      flush();
      if (stray) unread();
      else if (g.text != "ENDSEC") bad();
      return;
    }
    if (g.code == 9) {
      const size_t here = tok_.groupPosition();
      flush();
      tok_.release();
      name = g.text;
      nameAt = here;
      continue;
    }
    rec_.push_back(g);
  }
  odThrow(eUnexpectedEndOfFile);
}

void DxfReader::applyHeaderVar(std::string_view rawName, size_t from, size_t to) {
  if (from >= to || rawName.size() < 2 || rawName[0] != '$') return;
  kept_ = true;
  const std::string name = upper(rawName.substr(1));
  const OdDxfGroup& v = rec_[from];
  if (name == "ACADVER") {
    version_ = OdDb::versionFromTag(v.text.substr(0, 6));
    if (version_ == 0) odThrow(eInvalidDwgVersion);
    utf8_ = version_ >= OdDb::vAC27;
    return;
  }
  if (name == "DWGCODEPAGE") {
    cp_ = odDxfCodePageByName(v.text);
    db_->setSysVar(u"DWGCODEPAGE", OdResBuf::newRb(3, odWide(v.text)).get());
    return;
  }
  // The summary's part DXF holds: its named properties, each name first.
  if (name == "CUSTOMPROPERTYTAG" || name == "CUSTOMPROPERTY") {
    OdDbSummaryInfo summary = db_->summaryInfo();
    if (name == "CUSTOMPROPERTYTAG") summary.custom.emplace_back(text(v), OdString());
    else if (!summary.custom.empty() && !customValued_) summary.custom.back().second = text(v);
    customValued_ = name == "CUSTOMPROPERTY";
    db_->setSummaryInfo(std::move(summary));
    return;
  }
  if (name == "TDUCREATE") universalDates_ |= 1;
  if (name == "TDUUPDATE") universalDates_ |= 2;
  const OdString wname = odWide(name);
  try {
    if (name == "DIMFIT") return db_->setDIMFIT(v.asInt32());
    if (name == "DIMUNIT") return db_->setDIMUNIT(v.asInt32());
    OdDimVar dv = OdDbDimVars::byName(wname);
    if (dv != OdDimVar::kCount) {
      switch (OdDbDimVars::info(dv).kind) {
        case 'D': db_->dimVars().set(dv, v.asDouble()); break;
        case 'S': db_->dimVars().set(dv, text(v)); break;
        case 'H': headerNames_.emplace_back(name, std::string(v.text)); break;
        default: db_->dimVars().set(dv, int32_t(v.asInt32())); break;
      }
      return;
    }
    const OdDbHeaderVarInfo* info = OdDbDatabase::headerVarInfo(wname);
    if (!info) return;
    switch (info->kind) {
      case 'I': db_->setSysVar(wname, OdResBuf::newRb(info->code, int32_t(v.asInt32())).get()); break;
      case 'D':
      case 'T': db_->setSysVar(wname, OdResBuf::newRb(info->code, v.asDouble()).get()); break;
      case 'P': {
        size_t i = from;
        OdGePoint3d p = point(i);
        db_->setSysVar(wname, OdResBuf::newRb(info->code, p).get());
        break;
      }
      case 'S': db_->setSysVar(wname, OdResBuf::newRb(info->code, text(v)).get()); break;
      case 'H': headerNames_.emplace_back(name, std::string(v.text)); break;
      case 'R': headerRefs_.emplace_back(name, v.asHandle()); break;
    }
  } catch (const OdError& e) {
    // A malformed value leaves its variable out; values the database refuses stay default.
    if (e.code() == eFilerError) repaired("header variables with values that cannot be read left out");
  }
}

// ---- Tables ------------------------------------------------------------------------

void DxfReader::readTables() {
  OdDxfGroup g;
  while (next(g)) {
    if (isZero(g, "ENDSEC")) return;
    if (isZero(g, "TABLE")) {
      readRecord();  // the table's own record: its handle, which its extension dictionary names
      uint64_t handle = 0;
      std::string_view name;
      for (const OdDxfGroup& r : rec_) {
        if (r.code == 2 && name.empty()) name = r.text;
        if (r.code == 5 && !handle) handle = r.asHandle();
      }
      if (const OdDbObjectId table = odDbSymbolTableId(*db_, name); handle && !table.isNull())
        handles_.emplace(handle, table);
      readTable();
      continue;
    }
    if (g.code != 0) bad();
    readRecord();  // stray record: skip
  }
  odThrow(eUnexpectedEndOfFile);
}

void DxfReader::readTable() {
  OdDxfGroup g;
  while (next(g)) {
    if (g.code != 0) bad();
    if (g.text == "ENDTAB") return;
    if (g.text == "ENDSEC") {
      unread();
      return;
    }
    std::string_view type = g.text;
    readRecord();
    OdString name;
    uint64_t handle = 0;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 2 && name.empty()) name = text(r);
      // A dimension style's 5 is its arrow's name; its handle is 105.
      if (((r.code == 5 && type != "DIMSTYLE") || r.code == 105) && !handle) handle = r.asHandle();
    }
    if (name.empty()) continue;
    const OdDbTableRecordKind* kind = odDbTableRecordKindByDxfName(type);
    if (!kind) continue;
    groups_ = rec_;
    own_ = rec_.size();
    OdDbObjectId id;
    try {
      id = kind->dxfRead(*this, name);
    } catch (const OdError& e) {
      if (e.code() == eOutOfMemory) throw;
      repaired(std::string(kind->dxfName) + " table records with data that cannot be read left out");
      continue;
    }
    if (!id.isNull()) kept_ = true;
    if (handle && !id.isNull()) handles_[handle] = id;
    // Other applications' data on the record stays with it.
    if (!id.isNull())
      if (OdResBufPtr chain = recordXData(kind->dxfName, "table records' extended data that cannot be read left out"))
        if (OdDbObjectPtr rec = id.openObject()) rec->adoptXData(chain);
  }
  odThrow(eUnexpectedEndOfFile);
}

// ---- Names -------------------------------------------------------------------------

// Records named by entities but missing from the tables are created, as the formats let
// minimal files leave the tables out.
const OdDbEntityKind* DxfReader::kindNamed(std::string_view name) {
  for (const OdDbEntityKind* k : recentKinds_)
    if (k && name == k->dxfName) return k;
  const OdDbEntityKind* kind = odDbKindByDxfName(name);
  if (kind) recentKinds_[nextRecentKind_++ % recentKinds_.size()] = kind;
  return kind;
}

OdDbObjectId DxfReader::layerByName(std::string_view raw) {
  for (const RecentLayer& r : recentLayers_)
    if (!r.id.isNull() && r.name == raw) return r.id;
  auto it = layerCache_.find(raw);
  if (it != layerCache_.end()) {
    recentLayers_[nextRecentLayer_++ % recentLayers_.size()] = {it->first, it->second};
    return it->second;
  }
  OdString name = text(raw);
  if (name.empty()) return db_->getLayerZeroId();
  auto rec = record<OdDbLayerTableRecord, OdDbLayerTable>(db_->getLayerTableId(), name);
  OdDbObjectId id = rec ? rec->objectId() : db_->getLayerZeroId();
  if (rec && rec->linetypeObjectId().isNull()) rec->setLinetypeObjectId(db_->getLinetypeContinuousId());
  layerCache_.emplace(std::string(raw), id);
  return id;
}

OdDbObjectId DxfReader::linetypeByName(std::string_view raw) {
  auto it = ltypeCache_.find(raw);
  if (it != ltypeCache_.end()) return it->second;
  OdString name = text(raw);
  auto rec = name.empty() ? OdSmartPtr<OdDbLinetypeTableRecord>()
                          : record<OdDbLinetypeTableRecord, OdDbLinetypeTable>(
                                db_->getLinetypeTableId(), name);
  OdDbObjectId id = rec ? rec->objectId() : db_->getLinetypeByLayerId();
  ltypeCache_.emplace(std::string(raw), id);
  return id;
}

OdDbObjectId DxfReader::styleByName(std::string_view raw) {
  auto it = styleCache_.find(raw);
  if (it != styleCache_.end()) return it->second;
  OdString name = text(raw);
  auto rec = name.empty() ? OdSmartPtr<OdDbTextStyleTableRecord>()
                          : record<OdDbTextStyleTableRecord, OdDbTextStyleTable>(
                                db_->getTextStyleTableId(), name);
  OdDbObjectId id = rec ? rec->objectId() : db_->getTextStyleStandardId();
  styleCache_.emplace(std::string(raw), id);
  return id;
}

OdDbObjectId DxfReader::dimStyleByName(std::string_view raw) {
  // Every dimension names its style: found once a name. A name not found is looked for again,
  // as its record could come later.
  if (auto it = dimStyleCache_.find(raw); it != dimStyleCache_.end()) return it->second;
  auto table = odOpen<OdDbDimStyleTable>(db_->getDimStyleTableId());
  OdDbObjectId id = table ? table->getAt(text(raw)) : OdDbObjectId();
  if (id.isNull()) return db_->getDimStyleStandardId();
  dimStyleCache_.emplace(std::string(raw), id);
  return id;
}

const OdDbObjectId* DxfReader::findBlock(std::string_view key) {
  if (blockNext_ < blockList_.size() && blockList_[blockNext_].name == key)
    return &blockList_[blockNext_++].id;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) return nullptr;
  blockNext_ = it->second + 1;
  return &blockList_[it->second].id;
}

OdDbObjectId DxfReader::blockByName(std::string_view raw) {
  std::string key = upper(raw);
  if (key.empty()) return {};
  if (const OdDbObjectId* found = findBlock(key)) return *found;
  OdDbObjectId id;
  if (key == "*MODEL_SPACE" || key == "$MODEL_SPACE") {
    id = db_->getModelSpaceId();
  } else if (key == "*PAPER_SPACE" || key == "$PAPER_SPACE") {
    id = db_->getPaperSpaceId();
  } else {
    auto table = odOpen<OdDbBlockTable>(db_->getBlockTableId());
    auto btr = odNew<OdDbBlockTableRecord>();
    try {
      btr->setName(text(raw));
      id = table->add(btr);
    } catch (const OdError&) {
      bad();  // a block name no table can hold: entities could not be placed
    }
  }
  blockList_.push_back({std::move(key), id});
  blocks_.emplace(blockList_.back().name, blockList_.size() - 1);
  blockNext_ = blockList_.size();
  return id;
}

// ---- Blocks ------------------------------------------------------------------------

bool DxfReader::nestingLeftOut() {
  if (!scan_) return false;
  if (!tokenizerFailed_) {
    // The groups past where the read stopped (damage, or the end marker) count too.
    OdDxfGroup g;
    try {
      while (next(g)) tok_.release();
    } catch (const OdError& e) {
      if (e.code() == eOutOfMemory) throw;
    }
  }
  tooDeep_ = scan_->tooDeep();
  scan_.reset();
  if (tooDeep_.empty()) return false;
  if (file_) file_->rewind();
  return true;
}

bool DxfReader::refersTooDeep() const {
  for (const OdDxfGroup& r : rec_) {
    if (r.code >= 1000) break;
    if (r.code == 2) return tooDeep_.count(upper(r.text)) != 0;
  }
  return false;
}

void DxfReader::readBlocks() {
  OdDxfGroup g;
  while (next(g)) {
    if (g.code != 0) bad();
    if (g.text == "ENDSEC") return;
    if (g.text != "BLOCK") {
      readRecord();
      continue;
    }
    readRecord();
    std::string_view name;
    OdGePoint3d base;
    OdString path;
    uint64_t handle = 0;
    for (size_t i = 0; i < rec_.size(); ++i) {
      const OdDxfGroup& r = rec_[i];
      if (r.code == 2) name = r.text;
      else if (r.code == 10) base = point(i);
      else if (r.code == 1) path = text(r);
      else if (r.code == 5) handle = r.asHandle();
    }
    if (name.empty()) bad();
    if (!tooDeep_.empty() && tooDeep_.count(upper(name))) {
      // Its entities are read past without being built.
      while (next(g)) {
        tok_.release();
        if (isZero(g, "ENDBLK")) {
          readRecord();
          break;
        }
        if (isZero(g, "ENDSEC")) {
          unread();
          break;
        }
      }
      continue;
    }
    OdDbObjectId id = blockByName(name);
    auto btr = odOpen<OdDbBlockTableRecord>(id);
    if (!btr) bad();
    kept_ = true;
    btr->setOrigin(base);
    if (!path.empty()) btr->setPathName(path);
    if (handle) handles_.emplace(handle, id);
    btr->setFileBlockEnds(handle, 0);
    if (defer_ && !tok_.isBinary() && name.size() > 1 && name[0] == '*' && (name[1] == 'D' || name[1] == 'd')) {
      deferBlock(id);
      continue;
    }
    readEntities(id, true);
  }
  odThrow(eUnexpectedEndOfFile);
}

void DxfReader::deferBlock(const OdDbObjectId& id) {
  // The block's first group, read and put back by the block's record, lies just behind the
  // bytes ahead when it was read in the plain form: the block is then kept as where its
  // groups lie, and nothing of it is copied (most such blocks are never built). Otherwise
  // its groups are copied into waiting_.
  const std::string_view first = tok_.lastRaw();
  const bool inData = unread_ && !first.empty() && tok_.offset() >= first.size();
  std::string& s = waiting_;
  Deferred d{id, inData ? tok_.offset() - first.size() : s.size(), 0, 0, false, inData};
  uint64_t recordAt = d.from;  // where the record being passed starts
  bool inEnd = false;
  // Copying: the groups' own bytes, a run at a time while they follow each other in the
  // tokenizer's window; a group read the careful way is written out again.
  const char* runFrom = nullptr;
  const char* runTo = nullptr;
  auto flush = [&] {
    if (runFrom != runTo) s.append(runFrom, size_t(runTo - runFrom));
    runFrom = runTo = nullptr;
  };
  // Bytes that do not follow the run start one: the windows behind them may go.
  auto take = [&](std::string_view bytes) {
    if (bytes.data() == runTo) {
      runTo += bytes.size();
      return;
    }
    flush();
    tok_.release();
    runFrom = bytes.data();
    runTo = runFrom + bytes.size();
  };
  // Past a record that is none of these the block is passed over to the next one of them
  // by the lines' ends alone: its end, a section's end, and what the nesting scan follows.
  static constexpr std::string_view kStops[] = {"ENDBLK", "ENDSEC",  "EOF",       "INSERT",
                                                "BLOCK",  "SECTION", "ACAD_TABLE"};
  bool plainRecord = false;
  OdDxfGroup g;
  try {
    for (;;) {
      // The groups the nesting scan and the end test pass by (all but codes 0 and 2) are
      // passed over without being read one by one.
      if (d.line) {
        std::string_view skimmed = plainRecord ? tok_.skimToRecord(kStops) : std::string_view();
        if (skimmed.empty()) skimmed = tok_.skimPlain();
        if (!inData && !skimmed.empty()) take(skimmed);
      }
      if (inData) tok_.release();
      const uint64_t before = d.line ? tok_.offset() : d.from;
      if (!next(g)) break;
      if (!d.line) d.line = tok_.groupPosition();
      // A reference's block name is still to come to the nesting scan.
      if (g.code == 0 || g.code == 2)
        plainRecord = g.code == 2 || std::find(std::begin(kStops), std::end(kStops), g.text) == std::end(kStops);
      if (g.code == 0) {
        flush();
        tok_.release();
        const uint64_t at = inData ? before : s.size();
        if (inEnd) {
          unread();
          d.to = at;
          break;
        }
        if (g.text == "ENDSEC" || g.text == "EOF") {
          // No end record: the entities so far are built, and the block is read on as before.
          unread();
          d.to = at;
          replay(d, false);
          readEntities(id, true);
          return;
        }
        inEnd = g.text == "ENDBLK";
        recordAt = at;
      }
      if (inData) continue;
      if (const std::string_view raw = tok_.lastRaw(); !raw.empty()) {
        take(raw);
        continue;
      }
      flush();
      tok_.release();
      char code[16];
      char* end = std::to_chars(code, code + sizeof code - 1, g.code).ptr;
      *end++ = '\n';
      s.append(code, end).append(g.text).push_back('\n');
    }
    flush();
  } catch (const OdError&) {
    flush();
    // Damage: what came before the record it is in is built, as a read straight through
    // builds it.
    d.to = recordAt;
    replay(d, false);
    throw;
  }
  if (!inEnd) {
    // The data ended inside the block.
    d.to = recordAt;
    replay(d, false);
    odThrow(eUnexpectedEndOfFile);
  }
  if (inData) {
    if (!d.to) d.to = tok_.offset();  // the data ended with the block
  } else {
    // A section's end after the block's end record, for it to be read back on its own.
    s.append("0\nENDSEC\n");
    d.to = s.size();
  }
  deferred_.push_back(d);
}

std::string_view DxfReader::dataBytes(uint64_t from, uint64_t to) {
  if (to <= from) return {};
  if (data_) return std::string_view(reinterpret_cast<const char*>(data_) + from, size_t(to - from));
  if (!file_) return {};
  if (from < aheadAt_ || to > aheadAt_ + ahead_.size()) {
    // A piece of the source from the block on, read at once for the blocks after it.
    constexpr uint64_t kAhead = 1 << 20;
    ahead_.resize(size_t(std::max(to - from, kAhead)));
    ahead_.resize(file_->readAt(from, ahead_.data(), ahead_.size()));
    aheadAt_ = from;
    if (to > aheadAt_ + ahead_.size()) odThrow(eUnexpectedEndOfFile);
  }
  return std::string_view(ahead_.data() + (from - aheadAt_), size_t(to - from));
}

// Builds the entities of a waiting block from its groups; `ended` when they hold the
// block's end record.
void DxfReader::replay(Deferred& d, bool ended) {
  d.built = true;
  std::string_view text;
  if (d.inData) {
    // Read back behind a section's end, or behind the end the block lacks.
    replayed_.assign(dataBytes(d.from, d.to));
    replayed_.append(ended ? "0\nENDSEC\n" : "0\nENDBLK\n0\nENDSEC\n");
    text = replayed_;
  } else {
    text = std::string_view(waiting_.data() + d.from, size_t(d.to - d.from));
  }
  std::string cut;
  if (!ended && !d.inData) {
    // The last block copied, which did not end: it is read up to an end of its own.
    cut.assign(text).append("0\nENDBLK\n0\nENDSEC\n");
    waiting_.resize(size_t(d.from));
    text = cut;
  }
  OdDxfTokenizer mine(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::swap(tok_, mine);
  const size_t at = at_;
  lineBase_ = d.line ? d.line - 1 : 0;
  // The groups were scanned as they were first read; a group put back stays so.
  const bool unread = std::exchange(unread_, false), replaying = std::exchange(replaying_, true);
  auto back = [&] {
    replayedCommas_ += tok_.decimalCommas();
    std::swap(tok_, mine);
    lineBase_ = 0;
    at_ = at;
    unread_ = unread;
    replaying_ = replaying;
  };
  try {
    readEntities(d.block, true);
  } catch (const OdError& e) {
    // Its groups were passed over by their lines alone when first read: damage inside a
    // whole block found only now leaves out the rest of that block, as a cut would.
    if (!ended || e.code() == eOutOfMemory) {
      back();
      throw;
    }
    at_ = tok_.groupPosition();
    repaired("damaged data inside blocks; their entities before it are kept");
    back();
    return;
  } catch (...) {
    back();
    throw;
  }
  back();
}

void DxfReader::noteNames(OdDbEntity* ent) {
  if (const auto* r = kindOf<OdDbBlockReference>(ent))
    named_.insert(r->blockTableRecord().getHandle());
  else if (kindOf<OdDbDimension>(ent)) dimensions_.push_back(ent->objectId());
}

// The waiting blocks that anything but a dimension drawing itself names are built, then
// those no dimension names; a block built may name more.
void DxfReader::buildDeferred() {
  if (deferred_.empty()) return;
  // The dimensions are judged with their styles' arrow blocks, which the styles name by
  // handle: those references are resolved now, as they would be at the end.
  std::erase_if(laters_, [&](const Later& l) {
    auto it = handles_.find(l.handle);
    if (it == handles_.end()) return false;
    if (!it->second.isNull()) l.fn(it->second);
    return true;
  });
  applyHeaderBlocks();
  OdDbHostAppServices* host = db_->appServices();
  std::unordered_set<uint64_t> waiting, byDimension;
  for (const Deferred& d : deferred_) waiting.insert(d.block.getHandle());
  size_t judged = 0;
  for (bool more = true; more;) {
    for (; judged < dimensions_.size(); ++judged) {
      auto dim = odOpen<OdDbDimension>(dimensions_[judged]);
      const uint64_t b = dim ? dim->dimBlockId().getHandle() : 0;
      if (!waiting.count(b)) continue;
      byDimension.insert(b);
      if (!host->dimensionDrawsItself(*dim)) named_.insert(b);
    }
    more = false;
    for (Deferred& d : deferred_) {
      if (d.built || !named_.count(d.block.getHandle())) continue;
      replay(d, true);
      more = true;
    }
    if (more) continue;
    // Then those no dimension names, all that are so now (as the import walks them), and
    // whatever they name in turn.
    std::vector<Deferred*> unnamed;
    for (Deferred& d : deferred_)
      if (!d.built && !byDimension.count(d.block.getHandle())) unnamed.push_back(&d);
    for (Deferred* d : unnamed) replay(*d, true);
    more = !unnamed.empty();
  }
  deferred_.clear();
  std::string().swap(waiting_);
  std::string().swap(replayed_);
  std::string().swap(ahead_);
  dimensions_.clear();
  named_.clear();
}

// ---- Entities ----------------------------------------------------------------------

void DxfReader::readEntities(const OdDbObjectId& defaultOwner, bool inBlock) {
  OdDxfGroup g;
  while (next(g)) {
    if (g.code != 0) bad();
    if (g.text == "ENDSEC") {
      if (inBlock) bad();
      return;
    }
    if (g.text == "ENDBLK") {
      readRecord();
      if (!inBlock) bad();
      if (auto btr = odOpen<OdDbBlockTableRecord>(defaultOwner))
        for (const OdDxfGroup& r : rec_)
          if (r.code == 5) btr->setFileBlockEnds(btr->fileBlockBegin(), r.asHandle());
      return;
    }
    if (g.text == "EOF" && !inBlock) {
      unread();  // the section's end is missing
      return;
    }
    const OdDbEntityKind* kind = kindNamed(g.text);
    if (!kind && g.text == "ACAD_TABLE") {
      // A table draws as its block: read as a reference to it from the groups before the
      // table's own (its cells, styles and sizes are the block's already).
      readRecord();
      const auto own = std::find_if(rec_.begin(), rec_.end(), [](const OdDxfGroup& r) {
        return r.code == 100 && r.text == "AcDbTable";
      });
      const auto xdata = std::find_if(own, rec_.end(), [](const OdDxfGroup& r) { return r.code >= 1000; });
      rec_.erase(own, xdata);
      kind = odDbKindByDxfName("INSERT");
      db_->noteKindReadAs("ACAD_TABLE as INSERT of its block");
    } else {
      if (!kind) notRead(g.text, notRead_);
      readRecord();
    }
    // Vertices, attributes and ends of sequences without their parent are skipped.
    if (kind && kind->followerOnly) continue;
    // A reference to a block left out goes too, its attributes as orphans.
    if (kind && !tooDeep_.empty() && std::string_view(kind->dxfName) == "INSERT" && refersTooDeep()) continue;
    uint64_t handle = 0;
    OdDbObjectId owner = defaultOwner;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 5 && !handle) handle = r.asHandle();
      if (r.code == 67 && !inBlock && r.asInt() == 1) owner = db_->getPaperSpaceId();
      if (r.code >= 1000) break;  // extended data
    }
    if (!kind) {
      if (!keepUnmodelled(g.text, owner)) notRead(g.text, notKept_);
      continue;
    }
    OdDbEntityPtr ent = buildEntity(*kind, nullptr);
    if (!ent) continue;
    if (followers_) readSubEntities(ent.get());
    place(ent, owner);
    kept_ = true;
    if (handle) entityHandles_.emplace_back(handle, ent->objectId().getHandle());
    if (defer_) noteNames(ent.get());
  }
  odThrow(eUnexpectedEndOfFile);
}

OdDbEntityPtr DxfReader::buildEntity(const OdDbEntityKind& kind, OdDbEntity* parent) {
  if (entities_ >= limits_.maxEntities) {
    // Followers of a parent left out are skipped with it.
    followers_ = false;
    repaired("entities past the first " + std::to_string(limits_.maxEntities) + " left out");
    return {};
  }
  ++entities_;
  groups_ = rec_;
  own_ = rec_.size();
  parent_ = parent;
  followers_ = false;
  try {
    OdDbEntityPtr ent = kind.dxfRead(*this);
    if (auto* proxy = kindOf<OdDbProxyEntity>(ent.get())) {
      // Named by its application's class, as a DWG proxy is.
      for (size_t i = 0; i < own_; ++i)
        if (rec_[i].code == 91) {
          const int64_t n = rec_[i].asInt() - 500;
          if (n >= 0 && n < int64_t(classNames_.size()) && !classNames_[size_t(n)].empty())
            proxy->setOriginalClassName(text(classNames_[size_t(n)]));
          break;
        }
    }
    if (ent) {
      try {
        setXData(ent.get(), own_);
      } catch (const OdError& e) {
        if (e.code() == eOutOfMemory) throw;
        repaired("malformed extended data left out");
      }
    }
    return ent;
  } catch (const OdError& e) {
    // One entity the kit cannot hold never costs the drawing: it is left out and reported.
    if (e.code() == eOutOfMemory) throw;
    followers_ = false;
    repaired(std::string(kind.dxfName) + " records with data that cannot be read are left out");
    return {};
  }
}

void DxfReader::place(const OdDbEntityPtr& ent, const OdDbObjectId& owner) {
  auto btr = odOpen<OdDbBlockTableRecord>(owner);
  if (!btr) bad();
  btr->appendOdDbEntity(ent);
}

bool DxfReader::keepUnmodelled(std::string_view type, const OdDbObjectId& owner) {
  // A record cut short (and told) is not written back half; nor is a name no kind has.
  if (cut_ || type.empty() || type.size() > 64) return false;
  if (entities_ >= limits_.maxEntities) {
    repaired("entities past the first " + std::to_string(limits_.maxEntities) + " left out");
    return false;
  }
  ++entities_;
  // The record's parts: its head (handle, reactors, extension dictionary, owner), the common
  // part (from AcDbEntity to the next subclass marker; without markers, the leading common
  // codes), its own part, and its extended data.
  const size_t end = rec_.size();
  size_t xdata = end, entityAt = end, ownAt = end;
  for (size_t i = 0; i < end; ++i) {
    const OdDxfGroup& r = rec_[i];
    if (r.code >= 1000) {
      xdata = i;
      break;
    }
    if (r.code != 100 || ownAt != end) continue;
    if (entityAt == end && r.text == "AcDbEntity") entityAt = i;
    else if (entityAt != end) ownAt = i;
  }
  if (ownAt > xdata) ownAt = xdata;
  OdDxfRecordHead head = odDxfRecordHead(std::span(rec_).first(std::min(entityAt, xdata)));
  // The common part: what the entity holds itself, the rest kept as groups.
  auto modelled = [](int code) {
    return code == 8 || code == 6 || code == 62 || code == 420 || code == 48 || code == 370 ||
           code == 440 || code == 60 || code == 67;
  };
  std::vector<OdDxfGroup> held, extra;
  size_t from = entityAt == end ? head.end : entityAt + 1;
  for (; from < ownAt; ++from) {
    if (modelled(rec_[from].code)) held.push_back(rec_[from]);
    else if (entityAt != end) extra.push_back(rec_[from]);
    else break;  // no markers: the own part starts here
  }
  const size_t own = from;
  held.insert(held.end(), rec_.begin() + std::ptrdiff_t(xdata), rec_.end());
  auto ent = odNew<OdDbOpaqueEntity>();
  bool swapped = false;
  try {
    std::vector<OdDbXrecordItem> groups =
        odDxfOpaqueValues(extra, [this](const OdDxfGroup& g) { return text(g); });
    ent->setCommonGroups(groups.size());
    std::vector<OdDbXrecordItem> mine =
        odDxfOpaqueValues(std::span(rec_).subspan(own, xdata - own), [this](const OdDxfGroup& g) { return text(g); });
    groups.insert(groups.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    ent->setGroups(std::move(groups));
    // The entity's own settings and extended data, read as every entity's are.
    rec_.swap(held);
    swapped = true;
    common(ent.get());
    try {
      setXData(ent.get(), own_);
    } catch (const OdError& e) {
      if (e.code() == eOutOfMemory) throw;
      repaired("malformed extended data left out");
    }
    rec_.swap(held);
    swapped = false;
  } catch (const OdError& e) {
    if (swapped) rec_.swap(held);
    if (e.code() == eOutOfMemory) throw;
    repaired(std::string(type) + " records with data that cannot be read are left out");
    return false;
  }
  ent->setKind(std::string(type));
  if (auto c = classes_.find(ent->kind()); c != classes_.end()) ent->setDxfClass(c->second);
  ent->setDxfVersion(version_);
  place(ent, owner);
  kept_ = true;
  if (head.handle) entityHandles_.emplace_back(head.handle, ent->objectId().getHandle());
  unmodelled_.emplace_back(ent->objectId(), std::move(head.reactors));
  return true;
}

void DxfReader::common(OdDbEntity* ent) {
  // The database defaults (layer "0", linetype by layer), from ids found once.
  if (layerZero_.isNull()) {
    layerZero_ = db_->getLayerZeroId();
    byLayer_ = db_->getLinetypeByLayerId();
  }
  ent->setLayer(layerZero_);
  ent->setLinetype(byLayer_);
  size_t& xdataAt = own_;
  xdataAt = rec_.size();
  bool trueColor = false;
  for (size_t i = 0; i < rec_.size(); ++i) {
    const OdDxfGroup& r = rec_[i];
    switch (r.code) {
      case 8: ent->setLayer(layerByName(r.text)); break;
      case 6: ent->setLinetype(linetypeByName(r.text)); break;
      case 62:
        if (!trueColor) {
          int c = r.asInt32();
          // Indexes outside 0..256 carry no colour: the entity keeps "by layer".
          if (c >= 0 && c <= 256) ent->setColorIndex(c, false);
        }
        break;
      case 420: {
        uint32_t v = uint32_t(r.asInt());
        OdCmColor col;
        col.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        ent->setColor(col, false);
        trueColor = true;
        break;
      }
      case 48: {
        double s = r.asDouble();
        if (s > 0) ent->setLinetypeScale(s);
        break;
      }
      case 370: ent->setLineWeight(r.asInt32()); break;
      case 440: ent->setTransparency(uint32_t(r.asInt())); break;
      case 60: ent->setVisibility(r.asInt() ? OdDb::kInvisible : OdDb::kVisible); break;
      default:
        // Codes from 1000 on are extended data, which starts with its application (1001).
        if (r.code >= 1000) {
          xdataAt = i;
          return;
        }
        break;
      case 101: xdataAt = rec_.size(); return;  // an embedded object follows: not ours
    }
  }
}

OdResBufPtr DxfReader::recordXData(std::string_view kind, std::string_view what) {
  const auto xdata = std::find_if(rec_.begin(), rec_.end(), [](const OdDxfGroup& r) { return r.code >= 1000; });
  if (xdata == rec_.end()) return {};
  try {
    return buildXData(size_t(xdata - rec_.begin()));
  } catch (const OdError& e) {
    if (e.code() == eOutOfMemory) throw;
    repaired(std::string(kind) + " " + std::string(what));
    return {};
  }
}

OdResBufPtr DxfReader::buildXData(size_t from) {
  OdResBufPtr head;
  OdResBuf* tail = nullptr;
  auto add = [&](OdResBufPtr rb) {
    if (tail) tail->setNext(rb);
    else head = rb;
    tail = rb.get();
  };
  for (size_t i = from; i < rec_.size(); ++i) {
    const OdDxfGroup& r = rec_[i];
    const int c = r.code;
    if (c < 1000) break;  // not extended data any more
    if (c == 1001) {
      OdString app = text(r);
      if (app.empty()) bad();
      db_->registerApp(app);
      add(OdResBuf::newRb(1001, app));
    } else if (!head) {
      bad();  // extended data must start with its application
    } else if (c == 1004) {
      std::vector<uint8_t> bytes;
      r.appendBinary(bytes);
      add(OdResBuf::newRb(c, bytes));
    } else if (c == 1005) {
      // Handles point into the file; they become the database's handles where known.
      uint64_t h = r.asHandle();
      auto it = handles_.find(h);
      add(OdResBuf::newRb(c, odHandleText(it == handles_.end() ? h : it->second.getHandle())));
    } else if (c >= 1000 && c <= 1009) {
      add(OdResBuf::newRb(c, text(r)));
    } else if (c >= 1010 && c <= 1013) {
      add(OdResBuf::newRb(c, point(i)));
    } else if (c >= 1040 && c <= 1059) {
      add(OdResBuf::newRb(c, r.asDouble()));
    } else if (c == 1070 || c == 1071) {
      add(OdResBuf::newRb(c, int32_t(r.asInt32())));
    } else {
      bad();
    }
  }
  return head;
}

void DxfReader::setXData(OdDbEntity* ent, size_t from) {
  if (from >= rec_.size()) return;
  OdResBufPtr chain = buildXData(from);
  if (!chain) return;
  // Hyperlinks travel as "PE_URL" data: name, then within braces the description and the
  // sub-location. They go to the hyperlink collection, the rest stays extended data.
  OdDbHyperlinkCollection links;
  OdResBufPtr keptHead;
  OdResBuf* keptTail = nullptr;
  for (OdResBufPtr p = chain; p;) {
    OdResBufPtr appHead = p;
    OdResBufPtr q = p->next();
    while (q && q->restype() != 1001) q = q->next();
    const bool url = odNamesEqual(p->getString(), u"PE_URL");
    if (url) {
      OdDbHyperlink link;
      int texts = 0, depth = 0;
      for (OdResBufPtr k = p->next(); k && k.get() != q.get(); k = k->next()) {
        if (k->restype() == 1002 && k->holdsString()) depth += k->getString() == u"{" ? 1 : -1;
        if (k->restype() != 1000 || !k->holdsString()) continue;
        if (texts == 0) link.name = k->getString();
        else if (texts == 1 && depth > 0) link.description = k->getString();
        else if (texts == 2 && depth > 0) link.subLocation = k->getString();
        ++texts;
      }
      if (!link.name.empty()) links.push_back(link);
    } else {
      // Keep this application's chain.
      OdResBufPtr last = p;
      while (last->next() && last->next().get() != q.get()) last = last->next();
      last->setNext(nullptr);
      if (keptTail) keptTail->setNext(appHead);
      else keptHead = appHead;
      keptTail = last.get();
    }
    p = q;
  }
  if (keptHead) ent->adoptXData(keptHead);
  if (!links.empty()) OdDbEntityHyperlinkPE::setHyperlinkCollection(ent, links);
}

// Reads the VERTEX or ATTRIB records that follow a polyline or a block reference, up to
// and including their SEQEND (which files may leave out).
void DxfReader::readSubEntities(OdDbEntity* parent) {
  auto* pl = dynamic_cast<OdDbHeavyPolyline*>(parent);
  auto* ref = dynamic_cast<OdDbBlockReference*>(parent);
  // Each keeps its handle in the file, for a save to write it there again.
  const auto ownHandle = [this] {
    for (const OdDxfGroup& r : rec_)
      if (r.code == 5) return r.asHandle();
    return uint64_t(0);
  };
  OdDxfGroup g;
  while (next(g)) {
    if (g.code != 0) bad();
    if (g.text == "SEQEND") {
      readRecord();
      if (pl) pl->setSeqendFileHandle(ownHandle());
      else if (ref) ref->setSeqendFileHandle(ownHandle());
      return;
    }
    if ((pl && g.text != "VERTEX") || (ref && g.text != "ATTRIB") || (!pl && !ref)) {
      unread();
      return;
    }
    readRecord();
    OdDbEntityPtr sub = buildEntity(*odDbKindByDxfName(g.text), parent);
    if (auto v = odCast<OdDbVertex>(sub); v && pl) {
      v->setFileHandle(ownHandle());
      pl->appendVertex(v);
    } else if (auto a = odCast<OdDbAttribute>(sub); a && ref) {
      a->setFileHandle(ownHandle());
      ref->appendAttribute(a);
    }
  }
  odThrow(eUnexpectedEndOfFile);
}

// ---- Objects -----------------------------------------------------------------------

void DxfReader::readObjects() {
  OdDxfGroup g;
  OdDbObjectId imageDict;
  while (next(g)) {
    if (g.code != 0) bad();
    if (g.text == "ENDSEC") return;
    std::string_view type = g.text;
    readRecord();
    try {
      readObject(type, imageDict);
    } catch (const OdError& e) {
      if (e.code() == eOutOfMemory) throw;
      repaired(std::string(type) + " objects with data that cannot be read left out");
    }
  }
  odThrow(eUnexpectedEndOfFile);
}

// One value of a layout's sheet (the plot settings part of its record).
void DxfReader::sheetValue(const OdDxfGroup& r, OdDbPlotSettingsData& p, OdLayoutRecord& l,
                           int& units) {
  switch (r.code) {
    case 1: p.pageSetup = text(r); break;
    case 2: p.device = text(r); break;
    case 4: p.paperName = text(r); break;
    case 6: p.plotView = text(r); break;
    case 7: p.styleSheet = text(r); break;
    case 40: case 41: case 42: case 43: p.margins[r.code - 40] = r.asDouble(); break;
    case 44: l.paperW = p.paperWidth = r.asDouble(); break;
    case 45: l.paperH = p.paperHeight = r.asDouble(); break;
    case 46: p.plotOrigin.x = r.asDouble(); break;
    case 47: p.plotOrigin.y = r.asDouble(); break;
    case 48: p.window[0] = r.asDouble(); break;
    case 49: p.window[1] = r.asDouble(); break;
    case 140: p.window[2] = r.asDouble(); break;
    case 141: p.window[3] = r.asDouble(); break;
    case 142: p.paperUnits = r.asDouble(); break;
    case 143: p.drawingUnits = r.asDouble(); break;
    case 70: p.plotFlags = r.asInt32(); break;
    case 72: units = p.units = r.asInt32(); break;
    case 73: p.rotation = r.asInt32(); break;
    case 74: p.plotType = r.asInt32(); break;
    case 75: p.scaleType = r.asInt32(); break;
    case 76: p.shadeMode = r.asInt32(); break;
    case 77: p.shadeResolution = r.asInt32(); break;
    case 78: p.shadeDpi = r.asInt32(); break;
    case 147: p.scale = r.asDouble(); break;
    case 148: p.imageOrigin.x = r.asDouble(); break;
    case 149: p.imageOrigin.y = r.asDouble(); break;
    default: break;
  }
}

void DxfReader::readObject(std::string_view type, OdDbObjectId& imageDict) {
  if (type == "LAYOUT") {
    // The sheet (plot settings) comes first, then the layout's own part.
    OdLayoutRecord l;
    bool own = false;
    int units = 1;
    OdDbPlotSettingsData& p = l.plot;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 5 && !l.handle) l.handle = r.asHandle();
      if (r.code == 100) {
        own = r.text == "AcDbLayout";
        continue;
      }
      if (!own) {
        // A sheet value that cannot be read keeps its default; the layout stays.
        try {
          sheetValue(r, p, l, units);
        } catch (const OdError& e) {
          if (e.code() == eOutOfMemory) throw;
        }
        continue;
      }
      if (r.code == 1) l.name = text(r);
      else if (own && r.code == 71) l.tab = r.asInt32();
      else if (own && r.code == 330) l.block = r.asHandle();
      else if (own && r.code == 331) l.viewport = r.asHandle();
    }
    if (units == 0) l.paperW *= 25.4, l.paperH *= 25.4;  // inches
    if (!l.name.empty() && l.block) layouts_.push_back(std::move(l));
  } else if (type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT") {
    // Entry keys name the image definitions and plot-style names that follow.
    std::string_view key;
    OdDbFileObjects::Dictionary d;
    d.withDefault = type == "ACDBDICTIONARYWDFLT";
    const OdDxfRecordHead head = odDxfRecordHead(rec_);
    d.handle = head.handle;
    d.owner = head.owner;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 3) {
        key = r.text;
      } else if ((r.code == 350 || r.code == 360) && !key.empty()) {
        dictNames_[r.asHandle()] = std::string(key);
        d.entries.emplace_back(text(key), r.asHandle());
      } else if (r.code == 340 && d.withDefault) {
        d.defaultEntry = r.asHandle();
      } else if (r.code == 280) {
        d.hardOwner = r.asInt32() != 0;
      } else if (r.code == 281) {
        d.cloning = r.asInt32();
      }
    }
    d.xdata = recordXData("DICTIONARY", "records' extended data that cannot be read left out");
    // The first dictionary, which nothing owns, is the root.
    if (!rootDictionary_ && !d.owner) rootDictionary_ = d.handle;
    fileObjects_.add(std::move(d));
  } else if (type == "XRECORD") {
    OdDbFileObjects::Xrecord x;
    const OdDxfRecordHead head = odDxfRecordHead(rec_);
    x.handle = head.handle;
    x.owner = head.owner;
    x.items = odDxfXrecordItems(rec_, x.cloning, [this](const OdDxfGroup& g) { return text(g); });
    fileObjects_.add(std::move(x));
  } else if (type == "ACDBPLACEHOLDER") {
    // A plot-style name, which layers name by handle: the database's entry of its key.
    uint64_t handle = 0;
    for (const OdDxfGroup& r : rec_)
      if (r.code == 5) handle = r.asHandle();
    auto it = dictNames_.find(handle);
    if (it == dictNames_.end()) return;
    const OdDbObjectId id = odPlotStyleNameId(*db_, text(it->second));
    if (handle && !id.isNull()) handles_[handle] = id;
  } else if (type == "SORTENTSTABLE") {
    // After the subclass marker: the block record (330), then entity (331) and sort
    // handle (5) pairs.
    SortTable t;
    bool body = false;
    uint64_t ent = 0;
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 100) body = r.text == "AcDbSortentsTable";
      else if (body && r.code == 330 && !t.block) t.block = r.asHandle();
      else if (body && r.code == 331) ent = r.asHandle();
      else if (body && r.code == 5 && ent) t.entries.emplace_back(ent, r.asHandle()), ent = 0;
    }
    if (t.block && !t.entries.empty()) sortTables_.push_back(std::move(t));
  } else if (type == "GROUP") {
    auto group = odNew<OdDbGroup>();
    uint64_t handle = 0;
    std::vector<uint64_t> members;
    for (const OdDxfGroup& r : rec_) {
      switch (r.code) {
        case 5: handle = r.asHandle(); break;
        case 300: group->setDescription(text(r)); break;
        case 71: group->setSelectable(r.asInt32() != 0); break;
        case 340: members.push_back(r.asHandle()); break;
      }
    }
    auto dict = odOpen<OdDbDictionary>(db_->getGroupDictionaryId());
    if (!dict) return;
    auto it = dictNames_.find(handle);
    OdString key = it != dictNames_.end() && !it->second.empty()
                       ? text(it->second)
                       : u"*A" + odWide(std::to_string(dict->numEntries() + 1));
    if (dict->has(key)) return;  // the first group of a name stays
    const OdDbObjectId id = dict->setAt(key, group);
    // Its file handle stays known, as every other object's.
    if (handle) handles_[handle] = id;
    // Members in their order, once every entity has its id.
    for (uint64_t h : members)
      later(h, [id](const OdDbObjectId& member) {
        if (auto g = odOpen<OdDbGroup>(id)) g->append(member);
      });
  } else if (type == "IMAGEDEF") {
    auto def = odNew<OdDbRasterImageDef>();
    uint64_t handle = 0;
    for (size_t i = 0; i < rec_.size(); ++i) {
      const OdDxfGroup& r = rec_[i];
      switch (r.code) {
        case 5: handle = r.asHandle(); break;
        case 1: def->setSourceFileName(text(r)); break;
        case 10: {
          OdGePoint3d p = point(i);
          if (p.x >= 1 && p.y >= 1 && p.x <= 1e9 && p.y <= 1e9) def->setImageSize(int(p.x), int(p.y));
          break;
        }
        case 11: { OdGePoint3d p = point(i); def->setResolutionMMPerPixel({p.x, p.y}); break; }
      }
    }
    if (imageDict.isNull()) imageDict = OdDbRasterImageDef::createImageDictionary(db_.get());
    auto dict = odOpen<OdDbDictionary>(imageDict);
    if (!dict) return;
    auto it = dictNames_.find(handle);
    OdString key = it != dictNames_.end() ? text(it->second)
                                          : u"IMAGE_" + odWide(std::to_string(imageDefs_));
    ++imageDefs_;
    // Keys stay unique so that no definition replaces another.
    OdDbObjectId id = dict->setAt(dict->freeKey(key), def);
    if (handle) handles_[handle] = id;
  } else if (type == "RASTERVARIABLES") {
    // The drawing's image settings, under the root's key for them (the first of several).
    auto vars = odNew<OdDbRasterVariables>();
    for (const OdDxfGroup& r : rec_) {
      if (r.code == 70) vars->setImageFrame(r.asInt32());
      else if (r.code == 71) vars->setImageQuality(r.asInt32());
      else if (r.code == 72) vars->setUserScale(r.asInt32());
    }
    const uint64_t handle = odDxfRecordHead(rec_).handle;
    auto root = odOpen<OdDbDictionary>(db_->getNamedObjectsDictionaryId());
    auto it = dictNames_.find(handle);
    const OdString key = it != dictNames_.end() && !it->second.empty() ? text(it->second) : OdString(u"ACAD_IMAGE_VARS");
    if (!root || root->has(key)) return;
    const OdDbObjectId id = root->setAt(key, vars);
    if (handle) handles_[handle] = id;
  } else if (type == "MLINESTYLE") {
    // Under its key, over the database's own standard style of that name.
    auto style = odNew<OdDbMlineStyle>();
    odDxfReadMlineStyle(*style, rec_, [this](const OdDxfGroup& g) { return text(g); });
    const uint64_t handle = odDxfRecordHead(rec_).handle;
    auto dict = odOpen<OdDbDictionary>(db_->getMLStyleDictionaryId());
    auto it = dictNames_.find(handle);
    const OdString key = it != dictNames_.end() && !it->second.empty() ? text(it->second) : style->name();
    if (!dict || key.empty()) return;
    const OdDbObjectId id = dict->setAt(key, style);
    if (handle) handles_[handle] = id;
  } else if (type != "IMAGEDEF_REACTOR" && !type.empty() && !cut_) {
    // A kind the kit does not model: kept as it came, to be written back where it can be.
    // Image links the writers make anew; a record cut short (and told) is not written back
    // half.
    OdDbFileObjects::Opaque o;
    OdDxfRecordHead head = odDxfRecordHead(rec_);
    o.handle = head.handle;
    o.owner = head.owner;
    o.kind = std::string(type);
    if (auto c = classes_.find(o.kind); c != classes_.end()) o.cls = c->second;
    o.version = version_;
    o.groups = odDxfOpaqueGroups(rec_, head, [this](const OdDxfGroup& g) { return text(g); });
    o.reactors = std::move(head.reactors);
    fileObjects_.add(std::move(o));
  }
}

void DxfReader::resolve() {
  // Files mostly list their entities in handle order; the waiting dimension blocks built at
  // the end make a second run. As made, the list is in the database's handle order, which the
  // end wants again: kept when the sort changes it.
  std::vector<std::pair<uint64_t, uint64_t>> asMade;
  if (!std::is_sorted(entityHandles_.begin(), entityHandles_.end())) {
    asMade = entityHandles_;
    odSortRuns(entityHandles_);
  }
  auto entityByFileHandle = [&](uint64_t h) {
    auto it = std::lower_bound(entityHandles_.begin(), entityHandles_.end(),
                               std::make_pair(h, uint64_t(0)));
    return it != entityHandles_.end() && it->first == h ? db_->getOdDbObjectId(it->second)
                                                        : OdDbObjectId();
  };
  auto find = [&](uint64_t h) {
    auto it = handles_.find(h);
    return it == handles_.end() ? entityByFileHandle(h) : it->second;
  };
  if (!sortTables_.empty()) {
    // Draw order: by sort handle, an entity without one by its own file handle.
    std::unordered_map<uint64_t, uint64_t> fileHandleOf;  // database -> file handle
    for (const auto& [file, mine] : entityHandles_) fileHandleOf.emplace(mine, file);
    for (const SortTable& t : sortTables_) {
      auto btr = odOpen<OdDbBlockTableRecord>(find(t.block));
      if (!btr) continue;
      std::unordered_map<uint64_t, uint64_t> sortOf;  // file handle -> sort handle
      for (const auto& [ent, key] : t.entries) sortOf.emplace(ent, key);
      std::vector<std::pair<uint64_t, OdDbObjectId>> keyed;
      for (const OdDbObjectId& id : btr->entityIds()) {
        auto f = fileHandleOf.find(id.getHandle());
        uint64_t key = f == fileHandleOf.end() ? UINT64_MAX : f->second;
        if (f != fileHandleOf.end()) {
          auto k = sortOf.find(f->second);
          if (k != sortOf.end()) key = k->second;
        }
        keyed.emplace_back(key, id);
      }
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<OdDbObjectId> order;
      for (const auto& k : keyed) order.push_back(k.second);
      btr->setDrawOrder(std::move(order));
    }
  }
  for (const Later& l : laters_) {
    const OdDbObjectId id = find(l.handle);
    if (!id.isNull()) l.fn(id);  // a dangling reference stays null
  }
  for (const auto& [raw, fn] : laterBlocks_) {
    const OdDbObjectId* block = findBlock(upper(raw));
    if (block && !block->isNull()) fn(*block);
    else note("dimension arrow names without a block of that name left as the default arrow");
  }
  laterBlocks_.clear();
  odApplyLayouts(*db_, layouts_, find, defaultViewport_);
  // Other applications' dictionaries and records, once everything they name has its id.
  for (const auto& [file, id] : odLayoutIds(layouts_, find)) handles_.emplace(file, id);
  for (const auto& [file, id] : fileObjects_.apply(*db_, rootDictionary_, find)) handles_.emplace(file, id);
  for (const Later& l : laterObjects_)
    if (const OdDbObjectId id = find(l.handle); !id.isNull()) l.fn(id);
  laterObjects_.clear();
  // The references of the entities kept as they came, now that the objects have their ids.
  for (auto& [id, reactors] : unmodelled_) {
    if (auto ent = odOpen<OdDbOpaqueEntity>(id)) odDbResolveKept(*ent, ent->groups(), reactors, find);
  }
  unmodelled_.clear();
  // The file's handles stay with the database, so that a save can find each object's record
  // in the file again. The entities' pairs turn round in place.
  if (!asMade.empty()) entityHandles_ = std::move(asMade);
  for (auto& p : entityHandles_) std::swap(p.first, p.second);
  const size_t entities = entityHandles_.size();
  entityHandles_.reserve(entities + handles_.size());
  for (const auto& [file, id] : handles_) entityHandles_.emplace_back(id.getHandle(), file);
  // The entities' part is in the database's order already: the other objects are sorted and
  // merged in.
  const auto others = entityHandles_.begin() + std::ptrdiff_t(entities);
  std::sort(others, entityHandles_.end());
  odSortRuns(entityHandles_);
  db_->setFileHandles(std::move(entityHandles_));
  entityHandles_.clear();
  // Header values that name records.
  for (const auto& [name, raw] : headerNames_) {
    OdString value = text(raw);
    if (name == "DIMTXSTY") {
      auto t = odOpen<OdDbTextStyleTable>(db_->getTextStyleTableId());
      OdDbObjectId id = t ? t->getAt(value) : OdDbObjectId();
      if (!id.isNull()) db_->dimVars().set(OdDimVar::DIMTXSTY, id);
      continue;
    }
    const OdString wname = odWide(name);
    if (OdDbDimVars::byName(wname) != OdDimVar::kCount) continue;  // set below
    try {
      const OdDbHeaderVarInfo* info = OdDbDatabase::headerVarInfo(wname);
      if (info) db_->setSysVar(wname, OdResBuf::newRb(info->code, value).get());
    } catch (const OdError&) {
      // A name of a record the file does not have: the default stays.
    }
  }
  applyHeaderBlocks();
  // A file before 2000 holds the local dates only: the universal ones would otherwise be the
  // time of reading. The offset from universal time is not known; the local date stands.
  for (auto [bit, local, universal] : {std::tuple{1, u"TDCREATE", u"TDUCREATE"},
                                       std::tuple{2, u"TDUPDATE", u"TDUUPDATE"}})
    if (!(universalDates_ & bit))
      if (OdResBufPtr rb = db_->getSysVar(local)) db_->setSysVar(universal, rb.get());
  // Header values that name objects by handle; one the file does not hold stays unset.
  for (const auto& [name, h] : headerRefs_)
    if (auto it = handles_.find(h); it != handles_.end()) db_->setHeaderVarId(odWide(name), it->second);
  laters_.clear();
}

// The header's dimension values that name blocks.
void DxfReader::applyHeaderBlocks() {
  for (const auto& [name, raw] : headerNames_) {
    if (name == "DIMTXSTY") continue;
    const OdDimVar dv = OdDbDimVars::byName(odWide(name));
    if (dv == OdDimVar::kCount) continue;
    const OdDbObjectId* block = findBlock(upper(raw));
    if (block && !block->isNull()) db_->dimVars().set(dv, *block);
  }
}

}  // namespace

// ---- Entry points ------------------------------------------------------------------

namespace {

// Reads once; a file with blocks nested too deep is read a second time, leaving them out
// from the start as a read straight through would.
template <class Make>
OdDbDatabasePtr readDxf(Make make) {
  std::unordered_set<std::string> deep;
  {
    std::unique_ptr<DxfReader> first = make();
    if (OdDbDatabasePtr db = first->read()) return db;
    deep = first->tooDeep();
  }
  std::unique_ptr<DxfReader> again = make();
  again->leaveOut(std::move(deep));
  return again->read();
}

}  // namespace

OdString odDxfDecodeText(std::string_view bytes, OdCodePageId cp, bool utf8) {
  // Plain ASCII (no backslash either) holds no escapes: the common case skips the search.
  if (isAscii(bytes)) return OdString(bytes.begin(), bytes.end());
  return odResolveTextEscapes(utf8 ? odWide(bytes) : odDecode(bytes, cp));
}

bool odDxfLooksLike(const uint8_t* data, size_t size) {
  if (!data) return false;
  std::string_view s(reinterpret_cast<const char*>(data), size);
  if (s.substr(0, OdDxfTokenizer::kBinarySentinel.size()) == OdDxfTokenizer::kBinarySentinel)
    return true;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  size_t k = s.find_first_not_of(" \t\r\n");
  if (k == std::string_view::npos) return false;
  s.remove_prefix(k);
  return (s.substr(0, 1) == "0" && s.find_first_not_of(" \t", 1) != std::string_view::npos &&
          (s[1] == '\r' || s[1] == '\n' || s[1] == ' ')) ||
         s.substr(0, 3) == "999";
}

OdDbDatabasePtr odDxfReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size) {
  return odDxfReadBuffer(host, data, size, DxfReadLimits{});
}

OdDbDatabasePtr odDxfReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size,
                                const DxfReadLimits& limits) {
  if (!data && size) odThrow(eNullObjectPointer);
  if (size > DxfReadLimits::kMaxBytes) odThrow(eOutOfMemory);
  try {
    return readDxf([&] { return std::make_unique<DxfReader>(host, data, size, limits); });
  } catch (const std::bad_alloc&) {
    odThrow(eOutOfMemory);
  } catch (const std::length_error&) {
    odThrow(eOutOfMemory);
  }
}

void odDxfRegisterReader() {
  odDbRegisterReader({"DXF", ".dxf", odDxfLooksLike, odDxfReadBuffer, odDxfReadStream});
}

OdDbDatabasePtr odDxfReadStream(OdDbHostAppServices* host, OdStreamBuf* stream) {
  if (!stream) odThrow(eNullObjectPointer);
  uint64_t held = 0;
  OdDbDatabasePtr db;
  if (stream->inMemory(held)) {
    OdByteBlock hold;
    size_t size = 0;
    const uint8_t* bytes = odStreamBytes(stream, hold, size);
    db = odDxfReadBuffer(host, bytes, size);
  } else {
    // Read in pieces: the drawing's memory is not raised by the file's size.
    const uint64_t len = stream->length(), at = stream->tell();
    if (len > at && len - at > kMaxDxfSize) odThrow(eOutOfMemory);
    DxfStreamSource source(stream);
    try {
      db = readDxf([&] { return std::make_unique<DxfReader>(host, source, DxfReadLimits{}); });
    } catch (const std::bad_alloc&) {
      odThrow(eOutOfMemory);
    } catch (const std::length_error&) {
      odThrow(eOutOfMemory);
    }
  }
  if (db) db->setFilename(stream->fileName());
  return db;
}

OdDbDatabasePtr odDxfReadFile(OdDbHostAppServices* host, const OdString& path) {
  return odDxfReadFile(host, path, DxfReadLimits{});
}

OdDbDatabasePtr odDxfReadFile(OdDbHostAppServices* host, const OdString& path,
                              const DxfReadLimits& limits) {
  if (path.empty()) odThrow(eNoFileName);
  const std::string name = odUtf8(path);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(name.c_str(), "rb"), &std::fclose);
  if (!f) odThrow(eCantOpenFile, name);
  // What is not a plain file (a pipe) is read whole first, into a buffer that doubles.
  OdByteBlock bytes;
  auto grow = [&](size_t to, size_t used) {
    auto bigger = std::make_unique_for_overwrite<uint8_t[]>(to);
    if (used) std::memcpy(bigger.get(), bytes.data.get(), used);
    bytes.data = std::move(bigger);
    bytes.size = to;
  };
  struct stat st;
  if (fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (uint64_t(st.st_size) > kMaxDxfSize) odThrow(eOutOfMemory, name);
    // A plain file is streamed: the drawing's memory is not raised by the file's size.
    try {
      DxfFileSource source(f.get());
      OdDbDatabasePtr db =
          readDxf([&] { return std::make_unique<DxfReader>(host, source, limits); });
      db->setFilename(path);
      return db;
    } catch (const std::bad_alloc&) {
      odThrow(eOutOfMemory, name);
    } catch (const std::length_error&) {
      odThrow(eOutOfMemory, name);
    } catch (const OdError& e) {
      odThrow(e.code(), name + (e.fileName().empty() ? "" : ", " + e.fileName()));
    }
  }
  size_t used = 0;
  for (;;) {
    if (used == bytes.size) {
      // Full: grow only when there is more to read.
      const int c = std::fgetc(f.get());
      if (c == EOF) break;
      if (bytes.size >= kMaxDxfSize) odThrow(eOutOfMemory, name);
      grow(std::min<size_t>(kMaxDxfSize, std::max<size_t>(bytes.size * 2, 1 << 16)), used);
      bytes.data[used++] = uint8_t(c);
      continue;
    }
    const size_t n = std::fread(bytes.data.get() + used, 1, bytes.size - used, f.get());
    if (n == 0) break;
    used += n;
  }
  if (std::ferror(f.get())) odThrow(eFilerError, name);
  try {
    OdDbDatabasePtr db = odDxfReadBuffer(host, bytes.data.get(), used, limits);
    db->setFilename(path);
    return db;
  } catch (const OdError& e) {
    odThrow(e.code(), name + (e.fileName().empty() ? "" : ", " + e.fileName()));
  }
}

bool odDxfReadThumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& image) {
  image.clear();
  if (!data || !size) return false;
  OdDxfTokenizer tok(data, size);
  OdDxfGroup g;
  bool sectionName = false;
  while (tok.next(g)) {
    if (g.code == 0) {
      sectionName = g.text == "SECTION";
      if (g.text == "EOF") break;
      continue;
    }
    if (!(sectionName && g.code == 2 && g.text == "THUMBNAILIMAGE")) {
      sectionName = false;
      continue;
    }
    // The section: a byte count (90) and hexadecimal chunks (310).
    int64_t declared = -1;
    while (tok.next(g) && g.code != 0) {
      if (g.code == 90) declared = g.asInt();
      else if (g.code == 310) g.appendBinary(image);
      if (image.size() > kMaxDxfSize) odThrow(eOutOfMemory);
    }
    if (declared >= 0 && declared != int64_t(image.size())) {
      image.clear();
      odThrow(eFilerError);
    }
    return !image.empty();
  }
  return false;
}

namespace {

// The thumbnail is the last section of a text file: look for its name in a window at the
// end, doubling the window until it holds the name or reaches the limit.
constexpr uint64_t kThumbnailFirstWindow = 64 * 1024;
constexpr uint64_t kThumbnailMaxWindow = 16 * 1024 * 1024;
constexpr std::string_view kThumbnailName = "THUMBNAILIMAGE";

// A line's text without its carriage return and the blanks around it.
std::string_view lineText(std::string_view t) {
  while (!t.empty() && (t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
    t.remove_suffix(1);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  return t;
}

// The last whole line of `w` that reads `text`: its start, or npos. When `cut` the window
// begins inside a line, which therefore does not count.
size_t lastLine(std::string_view w, std::string_view text, bool cut) {
  for (size_t at = w.rfind(text); at != std::string_view::npos; at = w.rfind(text, at - 1)) {
    const size_t brk = at == 0 ? std::string_view::npos : w.rfind('\n', at - 1);
    const size_t stop = w.find('\n', at);
    const bool whole = brk != std::string_view::npos || !cut;
    const size_t start = brk == std::string_view::npos ? 0 : brk + 1;
    if (whole && stop != std::string_view::npos && lineText(w.substr(start, stop - start)) == text)
      return start;
    if (at == 0) break;
  }
  return std::string_view::npos;
}

// The text of the line `back` lines above the one starting at `start`; false when the
// window does not hold it whole.
bool lineAbove(std::string_view w, size_t start, int back, std::string_view& out) {
  size_t from = start;
  for (int i = 0; i < back; ++i) {
    if (from < 2) return false;
    const size_t brk = from - 1;  // the break that ends the line above
    const size_t prev = w.rfind('\n', brk - 1);
    if (prev == std::string_view::npos) return false;
    from = prev + 1;
    out = lineText(w.substr(from, brk - from));
  }
  return true;
}

}  // namespace

bool odDxfReadThumbnail(OdStreamBuf* stream, std::vector<uint8_t>& image) {
  image.clear();
  if (!stream) return false;
  const uint64_t begin = stream->tell(), end = stream->length();
  if (end <= begin) return false;
  const uint64_t size = end - begin;
  // A binary file is read whole: its tokens cannot be found from the end.
  std::string head(size_t(std::min<uint64_t>(size, OdDxfTokenizer::kBinarySentinel.size())), '\0');
  stream->getBytes(head.data(), uint32_t(head.size()));
  if (head == OdDxfTokenizer::kBinarySentinel) {
    stream->seek(int64_t(begin), OdDb::kSeekFromStart);
    std::vector<uint8_t> bytes = odReadWholeStream(stream);
    return odDxfReadThumbnail(bytes.data(), bytes.size(), image);
  }
  std::string window;
  for (uint64_t want = kThumbnailFirstWindow;; want *= 2) {
    const uint64_t have = window.size();
    const uint64_t take = std::min({want, size, kThumbnailMaxWindow});
    if (take > have) {
      // Only the bytes in front of what is already held are read.
      std::string more(size_t(take - have), '\0');
      stream->seek(int64_t(end - take), OdDb::kSeekFromStart);
      stream->getBytes(more.data(), uint32_t(more.size()));
      window.insert(0, more);
    }
    const bool cut = take < size;
    const size_t name = lastLine(window, kThumbnailName, cut);
    if (name != std::string_view::npos) {
      // The section from its name on, behind a section start the tokenizer can follow.
      std::string section = "0\nSECTION\n2\n";
      section.append(window, name, std::string::npos);
      return odDxfReadThumbnail(reinterpret_cast<const uint8_t*>(section.data()), section.size(),
                                image);
    }
    // The last section ends in hexadecimal chunks when it is the thumbnail; any other last
    // group shows there is none, without reading further.
    const size_t endsec = lastLine(window, "ENDSEC", cut);
    std::string_view code;
    if (endsec != std::string_view::npos && lineAbove(window, endsec, 3, code) && code != "310" &&
        code != "90")
      return false;
    if (take == size || take == kThumbnailMaxWindow) return false;
  }
}
