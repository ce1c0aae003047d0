#include "exchange/kit/dwg/dwg_r2004.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "exchange/kit/dwg/dwg_input.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/od_error.h"

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

[[noreturn]] void damaged(const std::string& what) { odThrow(eFilerError, "DWG " + what); }

constexpr uint32_t kPageMapType = 0x41630E3B;
constexpr uint32_t kSectionMapType = 0x4163003B;
constexpr uint32_t kDataPageType = 0x4163043B;
constexpr size_t kSystemPageHeader = 20;
constexpr size_t kDataPageHeader = 32;

}  // namespace

long odDwgDecompress2004(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                         bool keepPrefix) {
  DwgInput s{in, inSize};
  size_t written = 0;
  // Input that ends early keeps what it made when asked to.
  auto cut = [&] { return keepPrefix && s.bad ? long(written) : -1L; };
  auto literals = [&](size_t count) {
    if (count > s.n - s.pos || count > outSize - written) return false;
    std::memcpy(out + written, s.p + s.pos, count);
    s.pos += count, written += count;
    return true;
  };
  // A literal length (0x00..0x0F) or, for anything larger, the next opcode.
  auto literalLength = [&](uint8_t b, uint8_t& opcode) -> size_t {
    opcode = 0;
    if (b == 0) return 0x0F + s.extended() + 3;
    if (b < 0x10) return size_t(b) + 3;
    opcode = b;
    return 0;
  };
  uint8_t op = 0;
  size_t lit = literalLength(s.next(), op);
  if (s.bad) return cut();
  if (lit) {
    if (!literals(lit)) return keepPrefix ? long(written) : -1;
    op = s.next();
  }
  while (!s.bad && op != 0x11) {
    size_t length = 0, offset = 0;
    unsigned litCount = 0;
    auto twoByte = [&]() {
      const uint8_t b1 = s.next(), b2 = s.next();
      litCount = b1 & 3;
      return size_t(b1 >> 2) | size_t(b2) << 6;
    };
    if (op >= 0x40) {
      length = (op >> 4) - 1;
      const uint8_t op2 = s.next();
      offset = (size_t(op2) << 2 | ((op & 0x0C) >> 2)) + 1;
      litCount = op & 3;
    } else if (op >= 0x21) {
      length = size_t(op) - 0x1E;
      offset = twoByte() + 1;
    } else if (op == 0x20) {
      length = s.extended() + 0x21;
      offset = twoByte() + 1;
    } else if (op >= 0x12) {
      length = (op & 0x0F) + 2;
      offset = twoByte() + 0x4000;
    } else if (op == 0x10) {
      length = s.extended() + 9;
      offset = twoByte() + 0x4000;
    } else {
      return -1;  // a literal length where a copy must stand
    }
    if (s.bad) return cut();
    if (offset > written || length > outSize - written) return -1;
    // The copy may overlap what it writes (a repeated run): byte by byte.
    for (size_t i = 0; i < length; ++i, ++written) out[written] = out[written - offset];
    if (litCount == 0) {
      litCount = unsigned(literalLength(s.next(), op));
      if (s.bad) return cut();
      if (litCount == 0) continue;
    }
    if (!literals(litCount)) return keepPrefix ? long(written) : -1;
    op = s.next();
  }
  return s.bad ? cut() : long(written);
}

DwgSectionBudget::DwgSectionBudget(size_t fileSize, uint64_t ratio)
    : limit_(std::min(DwgReadLimits::kMaxSectionsTotal, uint64_t(fileSize) * ratio)) {}

void DwgSectionBudget::take(uint64_t bytes, const std::string& section) {
  if (bytes > limit_ - used_)
    odThrow(eFilerError, "DWG section map: " + section + " is larger than the file can hold");
  used_ += bytes;
}

uint64_t DwgSectionBudget::layOut(const std::string& section, uint64_t declared,
                                  std::vector<DwgListedPage>& pages, size_t missing,
                                  size_t repeated, std::vector<std::string>& warnings) {
  repeated += odDwgOrderPages(pages);
  if (missing) warnings.push_back(section + ": " + std::to_string(missing) + " pages missing");
  if (repeated)
    warnings.push_back(section + ": " + std::to_string(repeated) +
                       " pages listed twice or overlapping");
  uint64_t length = 0;
  for (const DwgListedPage& p : pages) length = std::max(length, p.start + p.reach);
  length = std::min(length, declared);
  take(length, section);
  return length;
}

size_t odDwgOrderPages(std::vector<DwgListedPage>& pages) {
  std::sort(pages.begin(), pages.end(),
            [](const DwgListedPage& a, const DwgListedPage& b) { return a.start < b.start; });
  size_t kept = 0;
  uint64_t end = 0;
  for (const DwgListedPage& p : pages) {
    if (kept > 0 && p.start < end) continue;
    end = p.start + p.reach;
    pages[kept++] = p;
  }
  const size_t dropped = pages.size() - kept;
  pages.resize(kept);
  return dropped;
}

uint32_t odDwgPageChecksum(uint32_t seed, const uint8_t* data, size_t size) {
  uint32_t sum1 = seed & 0xFFFF, sum2 = seed >> 16;
  while (size) {
    // Chunks small enough that the sums cannot overflow before the modulo.
    const size_t chunk = std::min<size_t>(size, 0x15B0);
    for (size_t i = 0; i < chunk; ++i) sum2 += sum1 += data[i];
    sum1 %= 0xFFF1, sum2 %= 0xFFF1;
    data += chunk, size -= chunk;
  }
  return sum2 << 16 | (sum1 & 0xFFFF);
}

namespace {

// Reads and expands a system page (page map or section map) at `address`.
std::vector<uint8_t> systemPage(const uint8_t* data, size_t size, uint64_t address, uint32_t type,
                                const char* what, std::vector<std::string>& warnings) {
  if (address > size || size - address < kSystemPageHeader)
    odThrow(eUnexpectedEndOfFile, std::string("DWG ") + what + ": starts past the end");
  const uint8_t* h = data + address;
  if (le32(h) != type) damaged(std::string(what) + ": not where the file header puts it");
  const uint32_t expanded = le32(h + 4), compressed = le32(h + 8), kind = le32(h + 12);
  if (compressed > size - address - kSystemPageHeader)
    odThrow(eUnexpectedEndOfFile, std::string("DWG ") + what + ": runs past the end");
  // What the stored bytes cannot expand to is refused before anything is allocated.
  if (expanded > DwgReadLimits::kMaxPageSize * 16 ||
      (kind == 2 && expanded > uint64_t(compressed) * DwgReadLimits::kRatio2004))
    damaged(std::string(what) + ": larger than its stored bytes can expand to");
  uint8_t header[kSystemPageHeader];
  std::memcpy(header, h, sizeof header);
  std::memset(header + 16, 0, 4);
  const uint32_t sum = odDwgPageChecksum(odDwgPageChecksum(0, header, sizeof header),
                                         h + kSystemPageHeader, compressed);
  if (sum != le32(h + 16)) warnings.push_back(std::string(what) + " checksum mismatch");
  std::vector<uint8_t> out(expanded);
  if (out.empty()) return out;
  if (kind == 2) {
    if (odDwgDecompress2004(h + kSystemPageHeader, compressed, out.data(), out.size()) !=
        long(expanded))
      damaged(std::string(what) + ": does not expand to its size");
  } else {
    if (compressed < expanded) damaged(std::string(what) + ": shorter than its size");
    std::memcpy(out.data(), h + kSystemPageHeader, expanded);
  }
  return out;
}

// The header of the data page at file address `at`, unmasked (its mask depends on where the
// page lies); false when it is not a data page's.
bool unmaskPageHeader(const uint8_t* page, uint64_t at, uint8_t (&ph)[kDataPageHeader]) {
  const uint32_t mask = 0x4164536B ^ uint32_t(at);
  for (size_t w = 0; w < kDataPageHeader; w += 4) {
    const uint32_t v = le32(page + w) ^ mask;
    for (int b = 0; b < 4; ++b) ph[w + b] = uint8_t(v >> (8 * b));
  }
  return le32(ph) == kDataPageType;
}

// The data's checksum seeds the header's, taken with its own field cleared: a header checks
// against the data's sum it states even when the data is cut off.
bool headerSumMatches(const uint8_t (&ph)[kDataPageHeader]) {
  uint8_t h[kDataPageHeader];
  std::memcpy(h, ph, sizeof h);
  std::memset(h + 0x18, 0, 4);
  return odDwgPageChecksum(le32(ph + 0x1C), h, sizeof h) == le32(ph + 0x18);
}

// The header's own sum first: it costs 32 bytes, the data's the whole page.
bool pageSumsMatch(const uint8_t* page, const uint8_t (&ph)[kDataPageHeader], size_t dataSize) {
  return headerSumMatches(ph) &&
         odDwgPageChecksum(0, page + kDataPageHeader, dataSize) == le32(ph + 0x1C);
}

// Pages that follow one another without a gap are one stretch: what reads a section up to
// its first hole (the object map, the walk through the objects) must run through them.
void joinStretches(DwgContainer2004::Stretches& stretches) {
  size_t kept = 0;
  for (const auto& s : stretches) {
    if (kept > 0 && stretches[kept - 1].second == s.first)
      stretches[kept - 1].second = s.second;
    else
      stretches[kept++] = s;
  }
  stretches.resize(kept);
}

// The section a salvaged page starting a section begins, told by its first bytes; empty when
// the reader needs none of its kind.
std::string sectionByItsStart(const std::vector<uint8_t>& s) {
  if (s.size() >= 16 && std::memcmp(s.data(), kDwgVarsStart, 16) == 0) return "AcDb:Header";
  if (s.size() >= 16 && std::memcmp(s.data(), kDwgClassesStart, 16) == 0) return "AcDb:Classes";
  if (s.size() >= 16 && std::memcmp(s.data(), kDwgImageStart, 16) == 0) return "AcDb:Preview";
  if (s.size() >= 4 && le32(s.data()) == kDwgObjectsMark) return "AcDb:AcDbObjects";
  return {};
}

}  // namespace

DwgContainer2004::DwgContainer2004(const uint8_t* data, size_t size,
                                   std::vector<std::string>& warnings) {
  if (size < 0x100) odThrow(eUnexpectedEndOfFile, "DWG file header: cut short");
  // The header at 0x80 is masked with a pseudo-random sequence from seed 1.
  uint8_t hdr[0x6C];
  uint32_t seed = 1;
  for (size_t i = 0; i < sizeof hdr; ++i) {
    seed = seed * 0x343FD + 0x269EC3;
    hdr[i] = data[0x80 + i] ^ uint8_t(seed >> 16);
  }
  if (std::memcmp(hdr, "AcFssFcAJMB", 12) != 0) damaged("file header: its mark is damaged");
  const uint64_t pageMapAddress = le64(hdr + 0x54) + 0x100;
  const uint32_t sectionMapId = le32(hdr + 0x5C);
  try {
    readMaps(data, size, pageMapAddress, sectionMapId, warnings);
  } catch (const OdError& e) {
    if (e.code() == ePasswordNeeded) throw;
    sections_.clear();
    filled_.clear();
    if (!salvage(data, size, warnings)) throw;
  }
}

void DwgContainer2004::readMaps(const uint8_t* data, size_t size, uint64_t pageMapAddress,
                                uint32_t sectionMapId, std::vector<std::string>& warnings) {
  // Page map: (number, size) pairs laying the pages out one after another from 0x100; a
  // negative number is a gap followed by four more values.
  const std::vector<uint8_t> pm =
      systemPage(data, size, pageMapAddress, kPageMapType, "page map", warnings);
  struct Stored {
    uint64_t at, size;
  };
  std::unordered_map<int32_t, Stored> pageAddress;
  uint64_t address = 0x100;
  for (size_t i = 0; i + 8 <= pm.size();) {
    const int32_t number = int32_t(le32(pm.data() + i));
    const uint32_t pageSize = le32(pm.data() + i + 4);
    i += 8;
    if (number < 0) {
      i += 16;
    } else {
      pageAddress[number] = {address, pageSize};
    }
    address += pageSize;
  }
  const auto smAt = pageAddress.find(int32_t(sectionMapId));
  if (smAt == pageAddress.end()) damaged("section map: not in the page map");
  const std::vector<uint8_t> sm =
      systemPage(data, size, smAt->second.at, kSectionMapType, "section map", warnings);

  if (sm.size() < 20) damaged("section map: cut short");
  const uint32_t count = le32(sm.data());
  size_t pos = 20;
  DwgSectionBudget budget(size, DwgReadLimits::kRatio2004);
  std::unordered_set<int32_t> used;  // a page belongs to one section, once
  std::vector<uint8_t> scratch;
  std::vector<DwgListedPage> listed;
  for (uint32_t n = 0; n < count; ++n) {
    if (sm.size() - pos < 96) damaged("section map: a section's entry is cut short");
    const uint8_t* d = sm.data() + pos;
    const uint64_t total = le64(d);
    const uint32_t pages = le32(d + 8), maxPage = le32(d + 12), compressed = le32(d + 20),
                   encrypted = le32(d + 28);
    std::string name(reinterpret_cast<const char*>(d + 32),
                     strnlen(reinterpret_cast<const char*>(d + 32), 64));
    pos += 96;
    if (size_t(pages) > (sm.size() - pos) / 16)
      damaged("section map: more pages listed than the map holds");
    if (encrypted == 1) odThrow(ePasswordNeeded, "DWG drawing is password protected");
    const uint8_t* entries = sm.data() + pos;
    pos += size_t(pages) * 16;
    if (maxPage > DwgReadLimits::kMaxDataPageSize || total > DwgReadLimits::kMaxSectionSize) {
      warnings.push_back(name + " skipped: its pages or its size are larger than the reader takes");
      continue;
    }
    // The pages that exist, each with the most it can expand to.
    listed.clear();
    size_t missing = 0, repeated = 0;
    for (uint32_t p = 0; p < pages; ++p) {
      const uint8_t* e = entries + size_t(p) * 16;
      const int32_t number = int32_t(le32(e));
      const uint32_t dataSize = le32(e + 4);
      const uint64_t start = le64(e + 8);
      // A page's data lies within its own stretch of the file, so pages cannot share bytes.
      const auto at = pageAddress.find(number);
      if (at == pageAddress.end() || at->second.at > size ||
          size - at->second.at < kDataPageHeader + uint64_t(dataSize) ||
          at->second.size < kDataPageHeader + uint64_t(dataSize) || start > total) {
        ++missing;
        continue;
      }
      if (!used.insert(number).second) {
        ++repeated;
        continue;
      }
      const uint64_t expands =
          compressed == 2 ? uint64_t(dataSize) * DwgReadLimits::kRatio2004 : dataSize;
      listed.push_back({start, std::min<uint64_t>(maxPage, expands), p});
    }
    // A section may declare a size with no pages to hold it (the template does): it is
    // as long as its pages can make it.
    const uint64_t length = budget.layOut(name, total, listed, missing, repeated, warnings);
    std::vector<uint8_t> out(size_t(length), 0);
    Stretches stretches;
    for (const DwgListedPage& l : listed) {
      const uint8_t* e = entries + l.entry * 16;
      const uint64_t pageAt = pageAddress.at(int32_t(le32(e))).at;
      const uint32_t dataSize = le32(e + 4);
      const size_t start = size_t(l.start);
      const uint8_t* page = data + pageAt;
      uint8_t ph[kDataPageHeader];
      if (!unmaskPageHeader(page, pageAt, ph)) {
        warnings.push_back(name + " page damaged");
        continue;
      }
      if (!pageSumsMatch(page, ph, dataSize))
        warnings.push_back(name + " page checksum mismatch");
      const size_t room = std::min<uint64_t>(l.reach, length - start);
      if (room == 0) continue;
      size_t copied = 0;
      if (compressed == 2) {
        // A page may expand past the section's declared end (its padding): expand into a
        // buffer of what the page can make and keep what the section holds.
        scratch.resize(size_t(l.reach));
        const long got =
            odDwgDecompress2004(page + kDataPageHeader, dataSize, scratch.data(), scratch.size());
        if (got < 0) {
          warnings.push_back(name + " page damaged");
        } else {
          copied = std::min<size_t>(size_t(got), room);
          std::memcpy(out.data() + start, scratch.data(), copied);
        }
      } else {
        copied = std::min<size_t>(dataSize, room);
        std::memcpy(out.data() + start, page + kDataPageHeader, copied);
      }
      if (copied) stretches.emplace_back(start, start + copied);
    }
    if (!name.empty()) {
      joinStretches(stretches);
      sections_[name] = std::move(out);
      filled_[name] = std::move(stretches);
    }
  }
  held_ = budget.used();
}

bool DwgContainer2004::salvage(const uint8_t* data, size_t size,
                               std::vector<std::string>& warnings) {
  struct Piece {
    uint64_t start;
    std::vector<uint8_t> bytes;
  };
  std::map<uint32_t, std::vector<Piece>> bySection;
  DwgSectionBudget budget(size, DwgReadLimits::kRatio2004);
  std::vector<uint8_t> scratch;
  size_t found = 0, unsound = 0;
  // A page found is summed and expanded once and skipped over; headers that hold together
  // over data that does not (a crafted file has one every step) would sum the rest of the
  // file each. All the bytes summed or expanded stay within a few times the file's size.
  uint64_t work = uint64_t(size) * 4 + 0x10000;
  bool tooMuch = false;
  // Pages lie one after another from 0x100, each a whole number of 0x20-byte steps.
  for (uint64_t at = 0x100; at <= size && size - at >= kDataPageHeader; at += 0x20) {
    const uint8_t* page = data + at;
    uint8_t ph[kDataPageHeader];
    if (!unmaskPageHeader(page, at, ph)) continue;
    const uint32_t dataSize = le32(ph + 8);
    const uint64_t start = le64(ph + 0x10);
    // A page whose sums fail is not taken; the one the file's end cuts off keeps what its
    // stored bytes expand to, when its header holds together.
    const uint64_t room = size - at - kDataPageHeader;
    const bool cutOff = dataSize > room;
    const size_t stored = cutOff ? size_t(room) : dataSize;
    if (dataSize == 0 || start > DwgReadLimits::kMaxSectionSize || !headerSumMatches(ph)) {
      ++unsound;
      continue;
    }
    // Summed (when whole) and expanded.
    const uint64_t cost = uint64_t(stored) * (cutOff ? 1 : 2);
    if (cost > work) {
      tooMuch = true;
      break;
    }
    work -= cost;
    if (!cutOff && odDwgPageChecksum(0, page + kDataPageHeader, dataSize) != le32(ph + 0x1C)) {
      ++unsound;
      continue;
    }
    // The map that said whether a section is compressed is lost: a whole page that does not
    // expand is taken as stored.
    scratch.resize(size_t(std::min<uint64_t>(DwgReadLimits::kMaxDataPageSize,
                                             uint64_t(dataSize) * DwgReadLimits::kRatio2004)));
    const long got = odDwgDecompress2004(page + kDataPageHeader, stored, scratch.data(),
                                         scratch.size(), cutOff);
    const uint8_t* from = got < 0 ? page + kDataPageHeader : scratch.data();
    const size_t n = got < 0 ? (cutOff ? 0 : stored) : size_t(got);
    unsound += cutOff;
    if (n == 0 || n > DwgReadLimits::kMaxSectionSize - start) {
      unsound += !cutOff;
      continue;
    }
    budget.take(n, "the pages found");
    bySection[le32(ph + 4)].push_back({start, std::vector<uint8_t>(from, from + n)});
    found += !cutOff;
    // The page's data holds no further page.
    at += (kDataPageHeader + dataSize + 0x1F) / 0x20 * 0x20 - 0x20;
  }
  for (auto& [id, pieces] : bySection) {
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
    if (pieces.front().start != 0) continue;
    const std::string name = sectionByItsStart(pieces.front().bytes);
    if (name.empty() || sections_.count(name)) continue;
    // Pages that overlap the one before are left out.
    Stretches stretches;
    for (const Piece& p : pieces)
      if (stretches.empty() || p.start >= stretches.back().second)
        stretches.emplace_back(p.start, p.start + p.bytes.size());
    const uint64_t length = stretches.back().second;
    try {
      budget.take(length, name);
    } catch (const OdError&) {
      warnings.push_back(name + " skipped: larger than the file can hold");
      continue;
    }
    std::vector<uint8_t> out(size_t(length), 0);
    size_t k = 0;
    for (const Piece& p : pieces)
      if (k < stretches.size() && p.start == stretches[k].first) {
        std::memcpy(out.data() + p.start, p.bytes.data(), p.bytes.size());
        ++k;
      }
    joinStretches(stretches);
    sections_[name] = std::move(out);
    filled_[name] = std::move(stretches);
  }
  // The objects are the drawing; a header lost with the file's end is done without.
  if (!sections_.count("AcDb:AcDbObjects")) return false;
  warnings.push_back("page map or section map lost (the file is cut short or damaged): " +
                     std::to_string(found) + " data pages found by their own headers" +
                     (unsound ? ", " + std::to_string(unsound) + " cut short or damaged" : "") +
                     (tooMuch ? "; the search stopped: too many damaged pages" : ""));
  held_ = budget.used();
  return true;
}

const DwgContainer2004::Stretches* DwgContainer2004::filled(const std::string& name) const {
  auto it = filled_.find(name);
  return it == filled_.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>* DwgContainer2004::section(const std::string& name) const {
  auto it = sections_.find(name);
  return it == sections_.end() ? nullptr : &it->second;
}
