#include "exchange/kit/dwg/dwg_r2007.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "exchange/kit/dwg/dwg_input.h"
#include "exchange/kit/od_error.h"

namespace {

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

[[noreturn]] void damaged(const std::string& what) { odThrow(eFilerError, "DWG " + what); }

// Literal runs are stored shuffled. A run of under 32 bytes is a list of pieces (where the
// piece starts in the stored run, its length): pieces of 1 to 3 bytes are reversed, of 4 and
// 8 kept, of 16 stored as their two halves swapped. Longer runs go 32 bytes at a time as
// two swapped 16-byte pieces.
struct Piece {
  uint8_t start, length;
};
constexpr Piece kRuns[32][5] = {
    {},
    {{0, 1}},
    {{0, 2}},
    {{0, 3}},
    {{0, 4}},
    {{4, 1}, {0, 4}},
    {{5, 1}, {1, 4}, {0, 1}},
    {{5, 2}, {1, 4}, {0, 1}},
    {{0, 8}},
    {{8, 1}, {0, 8}},
    {{9, 1}, {1, 8}, {0, 1}},
    {{9, 2}, {1, 8}, {0, 1}},
    {{8, 4}, {0, 8}},
    {{12, 1}, {8, 4}, {0, 8}},
    {{13, 1}, {9, 4}, {1, 8}, {0, 1}},
    {{13, 2}, {9, 4}, {1, 8}, {0, 1}},
    {{0, 16}},
    {{9, 8}, {8, 1}, {0, 8}},
    {{17, 1}, {1, 16}, {0, 1}},
    {{16, 3}, {0, 16}},
    {{16, 4}, {0, 16}},
    {{20, 1}, {16, 4}, {0, 16}},
    {{20, 2}, {16, 4}, {0, 16}},
    {{20, 3}, {16, 4}, {0, 16}},
    {{16, 8}, {0, 16}},
    {{17, 8}, {16, 1}, {0, 16}},
    {{25, 1}, {17, 8}, {16, 1}, {0, 16}},
    {{25, 2}, {17, 8}, {16, 1}, {0, 16}},
    {{24, 4}, {16, 8}, {0, 16}},
    {{28, 1}, {24, 4}, {16, 8}, {0, 16}},
    {{28, 2}, {24, 4}, {16, 8}, {0, 16}},
    {{30, 1}, {26, 4}, {18, 8}, {2, 16}, {0, 2}},
};

uint8_t* copyPiece(uint8_t* out, const uint8_t* run, Piece p) {
  const uint8_t* s = run + p.start;
  switch (p.length) {
    case 16:
      std::memcpy(out, s + 8, 8);
      std::memcpy(out + 8, s, 8);
      break;
    case 4:
    case 8: std::memcpy(out, s, p.length); break;
    default:
      for (int i = 0; i < p.length; ++i) out[i] = s[p.length - 1 - i];
      break;
  }
  return out + p.length;
}

void copyLiteral(uint8_t* out, const uint8_t* in, size_t length) {
  for (; length >= 32; length -= 32, in += 32) {
    out = copyPiece(out, in, {16, 16});
    out = copyPiece(out, in, {0, 16});
  }
  for (const Piece& p : kRuns[length])
    if (p.length) out = copyPiece(out, in, p);
}

// Page sizes and counts above these are damage.
constexpr uint64_t kMaxPage2007 = 0x1000000;
constexpr uint64_t kMaxPages2007 = 0x100000;

// A system page (the page or section map): `compressed` bytes of the 2007 compression
// (or `size` plain bytes), written `copies` times over, in code words of 239 data bytes.
std::vector<uint8_t> systemPage(const uint8_t* data, size_t size, uint64_t at, uint64_t compressed,
                                uint64_t expanded, uint64_t copies, const char* what) {
  if (compressed == 0 || compressed > kMaxPage2007 || expanded > kMaxPage2007 || copies == 0 ||
      copies > 16)
    damaged(std::string(what) + ": sizes out of range");
  // What the stored bytes cannot expand to is refused before anything is allocated.
  if (expanded > compressed * DwgReadLimits::kRatio2007)
    damaged(std::string(what) + ": larger than its stored bytes can expand to");
  const uint64_t encoded = ((compressed + 7) & ~uint64_t(7)) * copies;
  const uint64_t blocks = (encoded + 238) / 239;
  const uint64_t stored = (blocks * 255 + 7) & ~uint64_t(7);
  if (at > size || stored > size - at)
    odThrow(eUnexpectedEndOfFile, std::string("DWG ") + what + ": runs past the end");
  std::vector<uint8_t> plain = odDwgDeinterleave(data + at, size_t(stored), size_t(blocks), 239);
  std::vector<uint8_t> out(size_t(expanded), 0);
  if (out.empty()) return out;
  if (compressed < expanded) {
    if (odDwgDecompress2007(plain.data(), std::min<size_t>(plain.size(), size_t(compressed)),
                            out.data(), out.size()) < 0)
      damaged(std::string(what) + ": does not expand to its size");
  } else {
    std::memcpy(out.data(), plain.data(), std::min(out.size(), plain.size()));
  }
  return out;
}

}  // namespace

long odDwgDecompress2007(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  DwgInput s{in, inSize};
  size_t written = 0;
  size_t length = 0, offset = 0;
  // A literal run's length: the opcode's low bits, extended by the following bytes.
  auto literalLength = [&](uint8_t op) {
    size_t n = size_t(op) + 8;
    if (n == 0x17) {
      size_t b = s.next();
      n += b;
      if (b == 0xFF) {
        do {
          b = s.next();
          b |= size_t(s.next()) << 8;
          n += b;
        } while (b == 0xFFFF && !s.bad);
      }
    }
    return n;
  };
  // A back-reference's offset and length; `op` becomes the byte whose low bits count the
  // literals that follow.
  auto reference = [&](uint8_t& op) {
    switch (op >> 4) {
      case 0: {
        length = size_t(op & 0x0F) + 0x13;
        offset = s.next();
        op = s.next();
        length += (op >> 3) & 0x10;
        offset += size_t(op & 0x78) << 5;
        offset += 1;
        break;
      }
      case 1: {
        length = size_t(op & 0x0F) + 3;
        offset = s.next();
        op = s.next();
        offset += (size_t(op & 0xF8) << 5) + 1;
        break;
      }
      case 2: {
        offset = s.next();
        offset |= size_t(s.next()) << 8;
        length = op & 7;
        if ((op & 8) == 0) {
          op = s.next();
          length += op & 0xF8;
        } else {
          ++offset;
          length += size_t(s.next()) << 3;
          op = s.next();
          length += (size_t(op & 0xF8) << 8) + 0x100;
        }
        break;
      }
      default: {
        length = op >> 4;
        offset = op & 0x0F;
        op = s.next();
        offset += (size_t(op & 0xF8) << 1) + 1;
        break;
      }
    }
  };
  uint8_t op = s.next();
  size_t literals = 0;
  if ((op & 0xF0) == 0x20) {
    s.next();
    s.next();
    literals = s.next() & 7;
    if (literals == 0) return -1;
  }
  while (!s.bad && s.pos < s.n) {
    if (literals == 0) literals = literalLength(op);
    if (s.bad || literals > s.n - s.pos || literals > outSize - written) return -1;
    copyLiteral(out + written, s.p + s.pos, literals);
    written += literals, s.pos += literals;
    literals = 0;
    if (s.pos >= s.n) break;
    op = s.next();
    reference(op);
    for (;;) {
      // Every reference is checked against what has been written and the room left.
      if (s.bad || offset == 0 || offset > written || length > outSize - written) return -1;
      for (size_t i = 0; i < length; ++i, ++written) out[written] = out[written - offset];
      literals = op & 7;
      if (literals != 0 || s.pos >= s.n) break;
      op = s.next();
      if ((op >> 4) == 0) break;
      if ((op >> 4) == 0x0F) op &= 0x0F;
      reference(op);
    }
  }
  return s.bad ? -1 : long(written);
}

std::vector<uint8_t> odDwgDeinterleave(const uint8_t* in, size_t inSize, size_t blocks,
                                       size_t dataBytes) {
  if (blocks == 0 || dataBytes == 0 || blocks > inSize / dataBytes) return {};
  std::vector<uint8_t> out(blocks * dataBytes);
  for (size_t i = 0; i < blocks; ++i)
    for (size_t k = 0; k < dataBytes; ++k) out[i * dataBytes + k] = in[k * blocks + i];
  return out;
}

DwgContainer2007::DwgContainer2007(const uint8_t* data, size_t size,
                                   std::vector<std::string>& warnings) {
  // The file header: three code words at 0x80, holding a compressed block of 64-bit fields.
  constexpr size_t kHeaderAt = 0x80, kHeaderBytes = 0x3D8, kPagesFrom = 0x480;
  if (size < kPagesFrom) odThrow(eUnexpectedEndOfFile, "DWG file header: cut short");
  const std::vector<uint8_t> words = odDwgDeinterleave(data + kHeaderAt, kHeaderBytes, 3, 239);
  uint8_t h[0x110] = {};
  const int32_t headerPacked = int32_t(le64(words.data() + 24) & 0xFFFFFFFF);
  if (headerPacked > 0) {
    if (odDwgDecompress2007(words.data() + 32,
                            std::min<size_t>(size_t(headerPacked), words.size() - 32), h,
                            sizeof h) < 0)
      damaged("file header: does not expand");
  } else {
    std::memcpy(h, words.data() + 32, sizeof h);
  }
  auto field = [&](int i) { return le64(h + 8 * i); };
  const uint64_t pageMapOffset = field(7), pageMapPacked = field(10), pageMapSize = field(11),
                 pageMapCopies = field(3);
  const uint64_t sectionMapPacked = field(22), sectionMapId = field(24), sectionMapSize = field(25),
                 sectionMapCopies = field(27);

  // The page map: sizes and ids of the pages, which follow each other from 0x480.
  const std::vector<uint8_t> pm =
      systemPage(data, size, kPagesFrom + std::min<uint64_t>(pageMapOffset, size), pageMapPacked,
                 pageMapSize, pageMapCopies, "page map");
  struct Page {
    uint64_t at, size;
  };
  std::map<int64_t, Page> pages;
  uint64_t at = kPagesFrom;
  for (size_t pos = 0; pos + 16 <= pm.size() && pages.size() < kMaxPages2007; pos += 16) {
    const uint64_t pageSize = le64(pm.data() + pos);
    const int64_t id = int64_t(le64(pm.data() + pos + 8));
    if (pageSize > size) damaged("page map: a page larger than the file");
    pages[id] = {at, pageSize};
    at += pageSize;
  }

  const auto mapPage = pages.find(int64_t(sectionMapId));
  if (mapPage == pages.end()) damaged("section map: not in the page map");
  const std::vector<uint8_t> sm = systemPage(data, size, mapPage->second.at, sectionMapPacked,
                                             sectionMapSize, sectionMapCopies, "section map");
  // Each section: eight fields, its UTF-16 name, then its pages of seven fields each.
  size_t pos = 0;
  DwgSectionBudget budget(size, DwgReadLimits::kRatio2007);
  std::set<int64_t> used;  // a page belongs to one section, once
  std::vector<uint8_t> scratch;
  std::vector<DwgListedPage> listed;
  while (pos + 64 <= sm.size()) {
    const uint8_t* d = sm.data() + pos;
    const uint64_t total = le64(d), encrypted = le64(d + 16), nameBytes = le64(d + 32),
                   count = le64(d + 56);
    pos += 64;
    if (nameBytes > sm.size() - pos || count > (sm.size() - pos - nameBytes) / 56)
      damaged("section map: more pages listed than the map holds");
    if (total > DwgReadLimits::kMaxSectionSize)
      damaged("section map: a section larger than any drawing's");
    std::string name;
    for (size_t i = 0; i + 1 < nameBytes; i += 2) {
      const uint16_t c = uint16_t(sm[pos + i] | sm[pos + i + 1] << 8);
      if (c == 0) break;
      name += c < 0x80 ? char(c) : '?';
    }
    pos += size_t(nameBytes);
    if (encrypted == 1 && count > 0) odThrow(ePasswordNeeded, "DWG drawing is password protected");
    const uint8_t* entries = sm.data() + pos;
    pos += size_t(count) * 56;
    // The pages that exist, each with the most it can expand to: a section is as long as
    // they can make it, whatever size it declares.
    listed.clear();
    size_t missing = 0, repeated = 0;
    for (uint64_t p = 0; p < count; ++p) {
      const uint8_t* e = entries + 56 * p;
      const uint64_t start = le64(e), id = le64(e + 16), expanded = le64(e + 24),
                     packed = le64(e + 32);
      const auto page = pages.find(int64_t(id));
      if (page == pages.end() || page->second.at > size ||
          page->second.size > size - page->second.at || start > total ||
          expanded > kMaxPage2007 || packed > kMaxPage2007) {
        ++missing;
        continue;
      }
      if (!used.insert(int64_t(id)).second) {
        ++repeated;
        continue;
      }
      const uint64_t stored = std::min(packed, page->second.size);
      const uint64_t expands = packed == expanded ? stored : stored * DwgReadLimits::kRatio2007;
      listed.push_back({start, std::min(expanded, expands), size_t(p)});
    }
    const uint64_t length = budget.layOut(name, total, listed, missing, repeated, warnings);
    std::vector<uint8_t> out(size_t(length), 0);
    for (const DwgListedPage& l : listed) {
      const uint8_t* e = entries + 56 * l.entry;
      const uint64_t expanded = le64(e + 24), packed = le64(e + 32);
      const Page& page = pages.at(int64_t(le64(e + 16)));
      const uint8_t* stored = data + page.at;
      const size_t start = size_t(l.start);
      const size_t room = size_t(std::min<uint64_t>(l.reach, out.size() - start));
      if (room == 0) continue;
      if (packed == expanded) {
        std::memcpy(out.data() + start, stored, room);
        continue;
      }
      // Code words of 251 data bytes; the page expands into what it can make.
      const uint64_t blocks = (((packed + 7) & ~uint64_t(7)) + 250) / 251;
      const std::vector<uint8_t> plain =
          odDwgDeinterleave(stored, size_t(page.size), size_t(blocks), 251);
      scratch.assign(size_t(l.reach), 0);
      if (plain.empty() ||
          odDwgDecompress2007(plain.data(), std::min<size_t>(plain.size(), size_t(packed)),
                              scratch.data(), scratch.size()) < 0) {
        warnings.push_back(name + " page damaged");
        continue;
      }
      std::memcpy(out.data() + start, scratch.data(), room);
    }
    if (!name.empty()) sections_[name] = std::move(out);
  }
  held_ = budget.used();
}
