#include "exchange/kit/dwg/dwg_file.h"

#include <algorithm>
#include <cstring>

#include "exchange/kit/dwg/dwg_r2007.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_string.h"
#include "exchange/kit/od_version.h"

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

[[noreturn]] void damaged(const std::string& what) { odThrow(eFilerError, "DWG " + what); }

// How far past where the object data should start its first record is looked for.
constexpr size_t kObjectSearch = 0x4000;

}  // namespace

bool odDwgLooksLike(const uint8_t* data, size_t size) {
  return size >= 6 && std::memcmp(data, "AC10", 4) == 0 && data[4] >= '0' && data[4] <= '9' &&
         data[5] >= '0' && data[5] <= '9';
}

DwgFile::DwgFile(const uint8_t* data, size_t size)
    : data_(data), size_(size), fileData_(data), fileSize_(size) {
  if (!odDwgLooksLike(data, size)) odThrow(eInvalidDwgVersion);
  const int v = OdDb::versionFromTag(std::string_view(reinterpret_cast<const char*>(data), 6));
  if (v != OdDb::vAC19 && v != OdDb::vAC21 && v != OdDb::vAC23 && v != OdDb::vAC25 &&
      v != OdDb::vAC27 && v != OdDb::vAC29 && v != OdDb::vAC31 && v != OdDb::vAC33)
    odThrow(eInvalidDwgVersion,
            "DWG version " + std::string(reinterpret_cast<const char*>(data), 6) + " not read");
  version_ = v;
  if (size < 25) odThrow(eUnexpectedEndOfFile, "DWG file header: cut short");
  maintenance_ = data[0x0B];
  if (v >= OdDb::vAC25) {
    codePage_ = le16(data + 0x13);
    if (v == OdDb::vAC27)
      container_ = std::make_unique<DwgContainer2007>(data, size, warnings_);
    else
      container_ = std::make_unique<DwgContainer2004>(data, size, warnings_);
    const std::vector<uint8_t>& objects = named("AcDb:AcDbObjects", "objects");
    data_ = objects.data();
    size_ = objects.size();
    return;
  }
  previewOffset_ = le32(data + 0x0D);
  codePage_ = le16(data + 0x13);
  const uint32_t count = le32(data + 0x15);
  // The locator records, a checksum and the sentinel must fit in the file.
  if (count > 64 || 25 + size_t(count) * 9 + 18 > size)
    damaged("file header: " + std::to_string(count) + " section locators do not fit");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 25 + i * 9;
    sections_.push_back({p[0], le32(p + 1), le32(p + 5)});
  }
  const size_t end = 25 + size_t(count) * 9;
  // What lies past the end is lost, even when the drawing itself was read whole.
  uint64_t reach = 0;
  for (const Locator& l : sections_)
    if (l.offset) reach = std::max(reach, uint64_t(l.offset) + l.size);
  if (reach > size)
    warn("file cut short or damaged: it ends at byte " + std::to_string(size) +
         ", its sections reach byte " + std::to_string(reach));
  // The checksum is taken from seed 0 and then mixed with a constant that depends on the
  // number of records.
  uint16_t crc = odDwgCrc16(0, data, end);
  switch (count) {
    case 3:
      crc ^= 0xA598;
      break;
    case 4:
      crc ^= 0x8101;
      break;
    case 5:
      crc ^= 0x3CC4;
      break;
    case 6:
      crc ^= 0x8461;
      break;
    default:
      break;
  }
  if (crc != le16(data + end)) warn("file header checksum mismatch");
  if (std::memcmp(data + end + 2, kDwgHeaderEnd, 16) != 0) warn("file header sentinel damaged");
}

bool DwgFile::checksumWithinBudget(size_t bytes) {
  const uint64_t budget = uint64_t(size_) * 4 + 0x10000;
  if (bytes > budget - checksumWork_) {
    checksumSpent_ = true;
    return false;
  }
  checksumWork_ += bytes;
  return true;
}

bool DwgFile::isR2000() const { return version_ >= OdDb::vAC23; }

const DwgFile::Locator* DwgFile::section(int number) const {
  for (const Locator& l : sections_)
    if (l.number == number) return &l;
  return nullptr;
}

const std::vector<uint8_t>& DwgFile::named(const char* name, const char* what) const {
  const std::vector<uint8_t>* s = container_->section(name);
  if (!s) damaged(std::string(what) + ": section " + name + " missing");
  return *s;
}

DwgBitReader DwgFile::framedSection(int number, const uint8_t* startSentinel,
                                    const uint8_t* endSentinel, const char* what) {
  const Locator* loc = section(number);
  if (!loc || loc->offset == 0) damaged(std::string(what) + ": section not located");
  return framedAt(data_, size_, loc->offset, startSentinel, endSentinel, what);
}

bool DwgFile::hasHighSize() const {
  return version_ >= OdDb::vAC33 || (version_ >= OdDb::vAC29 && maintenance_ > 3);
}

DwgBitReader DwgFile::framedAt(const uint8_t* base, size_t limit, size_t off,
                               const uint8_t* startSentinel, const uint8_t* endSentinel,
                               const char* what) {
  // Sentinel, size, data, checksum, sentinel.
  if (off > limit || limit - off < 16 + 4)
    odThrow(eUnexpectedEndOfFile, std::string("DWG ") + what + ": starts past the end");
  if (std::memcmp(base + off, startSentinel, 16) != 0)
    warn(std::string(what) + " start sentinel damaged");
  // The size leaves out the high part of the size that follows it.
  const uint64_t bytes = uint64_t(le32(base + off + 16)) + (hasHighSize() ? 4 : 0);
  if (bytes > limit - off - 20)
    odThrow(eUnexpectedEndOfFile, std::string("DWG ") + what + ": its size runs past the end");
  const uint8_t* body = base + off + 20;
  if (size_t(bytes) + 2 <= limit - off - 20) {
    const uint16_t crc = odDwgCrc16(0xC0C1, base + off + 16, size_t(bytes) + 4);
    if (crc != le16(body + bytes)) warn(std::string(what) + " checksum mismatch");
    if (size_t(bytes) + 18 > limit - off - 20 ||
        std::memcmp(body + bytes + 2, endSentinel, 16) != 0)
      warn(std::string(what) + " end sentinel damaged");
  } else {
    warn(std::string(what) + " checksum missing");
  }
  return DwgBitReader(body, bytes);
}

DwgStreams DwgFile::splitSection(DwgBitReader r, const char* what) {
  DwgStreams out;
  out.split = true;
  if (hasHighSize()) r.rawLong();
  const size_t origin = r.bitPos();
  const size_t bits = uint32_t(r.rawLong());
  if (r.failed() || bits > r.bitSize() - origin)
    damaged(std::string(what) + ": its streams run past the section");
  out.handles = r;
  out.handles.setBitPos(origin + bits);
  out.strings = odDwgStringStream(r, origin + bits);
  if (out.strings.failed()) warn(std::string(what) + " strings damaged");
  r.limitBits(origin + bits);
  out.data = r;
  return out;
}

DwgStreams DwgFile::headerVariables() {
  DwgBitReader r;
  if (container_) {
    const std::vector<uint8_t>& s = named("AcDb:Header", "header variables");
    r = framedAt(s.data(), s.size(), 0, kDwgVarsStart, kDwgVarsEnd, "header variables");
  } else {
    r = framedSection(0, kDwgVarsStart, kDwgVarsEnd, "header variables");
  }
  if (isR2007()) return splitSection(r, "header variables");
  DwgStreams out;
  out.data = r;
  return out;
}

const std::vector<DwgClassDef>& DwgFile::classes() {
  if (!classesRead_) readClasses();
  return classes_;
}

const DwgClassDef* DwgFile::classOf(int type) {
  const auto& cls = classes();
  // Classes are numbered from 500 in order; look it up directly, else in the index.
  const size_t i = size_t(type - 500);
  if (type >= 500 && i < cls.size() && cls[i].number == type) return &cls[i];
  const auto at = classIndex_.find(type);
  return at == classIndex_.end() ? nullptr : &cls[at->second];
}

void DwgFile::readClasses() {
  classesRead_ = true;
  DwgBitReader r, strings;
  size_t count = DwgReadLimits::kMaxClasses;
  if (container_) {
    // Pages found without their maps may not hold the classes: objects of classes are then
    // left out as unknown.
    if (!container_->section("AcDb:Classes")) {
      warn("classes missing");
      return;
    }
    const std::vector<uint8_t>& s = named("AcDb:Classes", "classes");
    try {
      r = framedAt(s.data(), s.size(), 0, kDwgClassesStart, kDwgClassesEnd, "classes");
      if (isR2007()) {
        DwgStreams split = splitSection(r, "classes");
        r = split.data;
        strings = split.strings;
      }
    } catch (const OdError&) {
      // Cut off by the file's end (its pages found without their maps): as if lost.
      warn("classes cut short or damaged: objects of classes left out");
      return;
    }
    // The highest class number, two zero bytes and a set bit come first.
    const int highest = r.bitShort();
    r.rawChar();
    r.rawChar();
    r.bit();
    // From 2007 the highest number gives the count: the data's end holds the strings.
    if (isR2007()) count = highest >= 500 ? std::min<size_t>(size_t(highest - 499), count) : 0;
  } else {
    try {
      r = framedSection(1, kDwgClassesStart, kDwgClassesEnd, "classes");
    } catch (const OdError&) {
      // Cut inside the classes or never located: the rest is read as the file holds it.
      warn("classes cut short or damaged: objects of classes left out");
      return;
    }
  }
  auto text = [&] {
    return isR2007() ? odUtf8(strings.text16()) : r.text8();
  };
  // The last record ends within a byte of the data's end; shorter tails are padding.
  while (r.bitsLeft() >= 40 && classes_.size() < count) {
    DwgClassDef c;
    c.number = r.bitShort();
    c.proxyFlags = r.bitShort();
    c.appName = text();
    c.cppName = text();
    c.dxfName = text();
    c.wasZombie = r.bit();
    const int kind = r.bitShort();
    c.isEntity = kind == 0x1F2;
    if (container_) {
      // Instance count, the version that made the class, and two values kept for later.
      for (int i = 0; i < 5; ++i) r.bitLong();
    }
    if (r.failed() || strings.failed()) {
      warn("class section damaged");
      break;
    }
    classIndex_.emplace(c.number, classes_.size());
    classes_.push_back(std::move(c));
  }
}

const std::vector<DwgObjectLocation>& DwgFile::objectMap() {
  if (!mapRead_) readObjectMap();
  return map_;
}

void DwgFile::readObjectMap() {
  mapRead_ = true;
  const uint8_t* bytes = fileData_;
  size_t begin = 0, end = 0;
  bool located = true;
  if (container_) {
    const std::vector<uint8_t>* s = container_->section("AcDb:Handles");
    const DwgContainer2004::Stretches* filled = container_->filled("AcDb:Handles");
    // A map whose pages are not all there is read up to its first hole; one whose first page
    // is lost is as good as missing.
    located = s && (!filled || (!filled->empty() && filled->front().first == 0));
    if (located) {
      bytes = s->data();
      end = filled ? size_t(filled->front().second) : s->size();
    }
  } else {
    const Locator* loc = section(2);
    located = loc && loc->offset != 0 && loc->offset < size_;
    if (located) {
      begin = loc->offset;
      end = std::min(size_, begin + size_t(loc->size));
    }
  }
  // The map ends with a section of size 2; a map without it was cut short.
  bool whole = false;
  size_t pos = begin;
  // Sections of at most 2032 bytes: a big-endian size, handle and offset deltas as modular
  // chars, and a big-endian checksum. A section of size 2 ends the map.
  std::vector<std::pair<size_t, size_t>> sections;  // where each one's entries lie
  size_t lastBytes = 0;  // bytes ending a modular char: two to an entry
  while (located && pos + 2 <= end) {
    const size_t sectionSize = size_t(bytes[pos]) << 8 | bytes[pos + 1];
    if (sectionSize <= 2) {
      whole = true;
      break;
    }
    if (sectionSize > end - pos) {
      warn("object map section runs past its end");
      break;
    }
    if (pos + sectionSize + 2 <= end) {
      const uint16_t crc = odDwgCrc16(0xC0C1, bytes + pos, sectionSize);
      const uint16_t stored =
          uint16_t(bytes[pos + sectionSize] << 8 | bytes[pos + sectionSize + 1]);
      if (crc != stored) warn("object map checksum mismatch");
    }
    sections.emplace_back(pos + 2, sectionSize - 2);
    lastBytes += size_t(std::count_if(bytes + pos + 2, bytes + pos + sectionSize,
                                      [](uint8_t b) { return b < 0x80; }));
    pos += sectionSize + 2;
  }
  // Sized once: the copies of a growing map would be fresh memory for each entry several
  // times over.
  map_.reserve(std::min<size_t>(lastBytes / 2, DwgReadLimits::kMaxObjects));
  for (const auto& [at, size] : sections) {
    DwgBitReader r(bytes + at, size);
    uint64_t handle = 0;
    int64_t offset = 0;
    while (r.bitsLeft() >= 16 && map_.size() < DwgReadLimits::kMaxObjects) {
      const uint64_t dh = r.modularCharUnsigned();
      const int64_t doff = r.modularChar();
      if (r.failed()) break;
      handle += dh;
      // Wrapping sums: a damaged map may add up to anything, and lands outside the file.
      offset = int64_t(uint64_t(offset) + uint64_t(doff));
      if (offset > 0 && uint64_t(offset) < size_) map_.push_back({handle, uint64_t(offset)});
    }
    if (r.failed()) warn("object map section damaged");
  }
  // Each entry must name the record it points at.
  size_t foreign = 0;
  map_.erase(std::remove_if(map_.begin(), map_.end(),
                            [&](const DwgObjectLocation& loc) {
                              uint64_t stored = 0;
                              const bool other = recordHandle(loc.offset, stored) &&
                                                 stored != loc.handle;
                              foreign += other;
                              return other;
                            }),
             map_.end());
  if (foreign)
    warn("object map damaged: " + std::to_string(foreign) +
         " entries point at an object of another handle");
  if (!whole) walkObjects(located);
  // Maps are nearly always written in handle order: a sort would only copy them.
  const auto byHandle = [](const DwgObjectLocation& a, const DwgObjectLocation& b) {
    return a.handle < b.handle;
  };
  if (!std::is_sorted(map_.begin(), map_.end(), byHandle))
    std::stable_sort(map_.begin(), map_.end(), byHandle);
  map_.erase(std::unique(map_.begin(), map_.end(),
                         [](const DwgObjectLocation& a, const DwgObjectLocation& b) {
                           return a.handle == b.handle;
                         }),
             map_.end());
}

void DwgFile::walkObjects(bool mapLocated) {
  // Where the object data lies: from 2004 the objects section (the stretches its pages
  // filled), before that from the end of the classes to the map or the file's end.
  DwgContainer2004::Stretches stretches;
  if (container_) {
    if (const DwgContainer2004::Stretches* f = container_->filled("AcDb:AcDbObjects"))
      stretches = *f;
    else
      stretches.emplace_back(0, size_);
  } else {
    size_t from = 0, to = size_;
    if (const Locator* c = section(1); c && c->offset < size_ && c->size <= size_ - c->offset) {
      from = size_t(c->offset) + c->size;
    } else {
      // The classes' locator is damaged too: the objects follow the classes' end mark, looked
      // for past the header variables (a search of the records themselves would sum garbage).
      if (const Locator* v = section(0); v && v->offset < size_ && v->size <= size_ - v->offset)
        from = size_t(v->offset) + v->size;
      const uint8_t* mark = std::search(data_ + from, data_ + size_, std::begin(kDwgClassesEnd),
                                        std::end(kDwgClassesEnd));
      from = mark == data_ + size_ ? 0 : size_t(mark - data_) + sizeof kDwgClassesEnd;
    }
    if (const Locator* m = section(2); m && m->offset > from && m->offset < size_)
      to = m->offset;
    stretches.emplace_back(from, to);
  }
  const size_t listed = map_.size();
  size_t found = 0;
  for (const auto& [from, to] : stretches) {
    const size_t end = size_t(std::min<uint64_t>(to, size_));
    // The first record is where two records follow one another; each further one must follow
    // the last, and the first that does not hold together ends the stretch.
    size_t pos = size_t(from), next = 0, after = 0;
    uint64_t handle = 0, second = 0;
    const size_t scanEnd = std::min(end, pos + kObjectSearch);
    while (pos < scanEnd && !(recordAt(pos, end, next, handle) &&
                              (next == end || recordAt(next, end, after, second))))
      ++pos;
    while (pos < end && map_.size() < DwgReadLimits::kMaxObjects &&
           recordAt(pos, end, next, handle)) {
      map_.push_back({handle, pos});
      ++found;
      pos = next;
    }
  }
  warn(std::string(mapLocated ? "object map cut short" : "object map missing") +
       " (the file is cut short or damaged): " + std::to_string(found) +
       " objects found by walking the object data, " + std::to_string(listed) + " listed" +
       (checksumSpent_ ? "; the walk stopped: too many records that do not hold together" : ""));
}

bool DwgFile::recordAt(size_t offset, size_t end, size_t& next, uint64_t& handle) {
  // A size, from 2010 the handles' size, the data and a checksum of all but itself.
  DwgBitReader r(data_ + offset, end - offset);
  const uint32_t bytes = r.modularShort();
  if (isR2010()) r.modularCharUnsigned();
  const size_t start = offset + r.bytePos();
  if (r.failed() || bytes == 0 || start > end || end - start < size_t(bytes) + 2) return false;
  DwgBitReader d(data_ + start, bytes);
  const int type = odDwgObjectType(d, isR2010());
  if (isR2000() && !isR2010()) d.rawLong();  // the data's size in bits
  handle = d.handle().value;
  // A type no record has is garbage (checked before the sum, which costs the record's bytes).
  // Without the classes (lost with the file's end) any class number passes.
  const bool known = (type > 0 && type <= dwgtype::kLayout) || type == dwgtype::kProxyEntity ||
                     type == dwgtype::kProxyObject ||
                     (type >= 500 && (classes().empty()
                                          ? size_t(type - 500) < DwgReadLimits::kMaxClasses
                                          : classOf(type) != nullptr));
  if (d.failed() || handle == 0 || !known || !checksumWithinBudget(start + bytes - offset))
    return false;
  next = start + bytes + 2;
  return odDwgCrc16(0xC0C1, data_ + offset, start + bytes - offset) == le16(data_ + start + bytes);
}

bool DwgFile::recordHandle(uint64_t offset, uint64_t& handle) const {
  if (offset >= size_) return false;
  DwgBitReader r(data_ + offset, size_ - size_t(offset));
  const uint32_t bytes = r.modularShort();
  if (isR2010()) r.modularCharUnsigned();
  const size_t start = size_t(offset) + r.bytePos();
  if (r.failed() || bytes == 0 || start > size_ || bytes > size_ - start) return false;
  DwgBitReader d(data_ + start, bytes);
  odDwgObjectType(d, isR2010());
  if (isR2000() && !isR2010()) d.rawLong();  // the data's size in bits
  handle = d.handle().value;
  return !d.failed();
}

int odDwgObjectType(DwgBitReader& d, bool r2010) {
  if (!r2010) return d.bitShort();
  switch (d.bits2()) {
    case 0:
      return d.rawChar();
    case 1:
      return 0x1F0 + d.rawChar();
    default:
      return uint16_t(d.rawShort());
  }
}

int DwgFile::measurement() const {
  if (container_) {
    // The template section: a described name, then the measurement.
    const std::vector<uint8_t>* t = container_->section("AcDb:Template");
    if (!t || t->size() < 2) return 0;
    const size_t n = le16(t->data());
    if (t->size() < n + 4) return 0;
    return le16(t->data() + 2 + n) != 0 ? 1 : 0;
  }
  const Locator* loc = section(4);
  if (!loc || loc->offset == 0 || loc->size < 4 || loc->offset > size_ - 4) return 0;
  return le32(data_ + loc->offset) != 0 ? 1 : 0;
}

bool DwgFile::readPreview(OdDwgPreview& out) const {
  out = {};
  const uint8_t* base = fileData_;
  size_t limit = fileSize_, off = previewOffset_;
  if (container_) {
    const std::vector<uint8_t>* s = container_->section("AcDb:Preview");
    if (!s) return false;
    base = s->data(), limit = s->size(), off = 0;
  }
  if ((!container_ && off == 0) || off > limit || limit - off < 16 + 5) return false;
  if (std::memcmp(base + off, kDwgImageStart, 16) != 0) return false;
  const uint8_t count = base[off + 20];
  const size_t dir = off + 21;
  if (size_t(count) * 9 > limit - dir) return false;
  // From 2004 the starts are file addresses of the page the section was stored in; the
  // blocks follow the directory, so the lowest start marks its end.
  uint32_t rebase = 0;
  if (container_ && count > 0) {
    uint32_t lowest = UINT32_MAX;
    for (int i = 0; i < count; ++i) lowest = std::min(lowest, le32(base + dir + i * 9 + 1));
    const size_t blocks = dir + size_t(count) * 9;
    if (lowest >= blocks) rebase = uint32_t(lowest - blocks);
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = base + dir + i * 9;
    const uint32_t start = le32(p + 1) - rebase, bytes = le32(p + 5);
    // Each block must lie inside the file; a damaged entry is skipped.
    if (start > limit || bytes > limit - start || bytes == 0) continue;
    std::vector<uint8_t> block(base + start, base + start + bytes);
    switch (p[0]) {
      case 1:
        out.header = std::move(block);
        break;
      case 2:
        out.bitmap = std::move(block);
        break;
      case 3:
        out.metafile = std::move(block);
        break;
      case 6:
        out.png = std::move(block);
        break;
      default:
        break;
    }
  }
  return !out.empty();
}
