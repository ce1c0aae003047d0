#pragma once

// Hand-made pieces of the 2004 container for the DWG tests: compressed streams, system and
// data pages, whole containers, and samples with their maps rebuilt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_r2004.h"

using Bytes = std::vector<uint8_t>;

// A literal run of `n` bytes (n >= 18) in its long form: zeros add 0xFF each.
inline Bytes longLiteral(size_t n, uint8_t fill) {
  Bytes b{0x00};
  size_t rest = n - 0x12;
  for (; rest > 0xFF; rest -= 0xFF) b.push_back(0x00);
  b.push_back(uint8_t(rest));
  b.insert(b.end(), n, fill);
  return b;
}

inline uint32_t rd32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
inline void wr32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A stream of the 2004 compression holding `data` as one literal run.
inline Bytes literalStream(const Bytes& data) {
  Bytes out = data.size() >= 18 ? longLiteral(data.size(), 0) : Bytes{uint8_t(data.size() - 3)};
  std::copy(data.begin(), data.end(), out.end() - long(data.size()));
  if (data.size() < 18) out.insert(out.end(), data.begin(), data.end());
  out.push_back(0x11);
  return out;
}

// A system page of `type` holding `data`, with its checksum.
inline Bytes systemPage(uint32_t type, const Bytes& data) {
  const Bytes body = literalStream(data);
  Bytes page(20, 0);
  wr32(page, 0, type);
  wr32(page, 4, uint32_t(data.size()));
  wr32(page, 8, uint32_t(body.size()));
  wr32(page, 12, 2);
  const uint32_t sum =
      odDwgPageChecksum(odDwgPageChecksum(0, page.data(), 20), body.data(), body.size());
  wr32(page, 16, sum);
  page.insert(page.end(), body.begin(), body.end());
  while (page.size() % 32) page.push_back(0);
  return page;
}

// Unmasks the file header of a 2004 file, or masks it again.
inline void maskHeader(Bytes& b) {
  uint32_t seed = 1;
  for (size_t i = 0; i < 0x6C; ++i) {
    seed = seed * 0x343FD + 0x269EC3;
    b[0x80 + i] ^= uint8_t(seed >> 16);
  }
}

// The header of a data page at file address `at` with its checksums, masked as it is stored:
// the page holds `dataSize` bytes summing to `dataSum`, which expand to `expanded` at `start`
// of the section numbered `section`.
inline Bytes dataPageHeader(uint64_t at, uint32_t section, uint32_t dataSize, uint32_t expanded,
                            uint64_t start, uint32_t dataSum) {
  Bytes h(32, 0);
  wr32(h, 0, 0x4163043B);
  wr32(h, 4, section);
  wr32(h, 8, dataSize);
  wr32(h, 12, expanded);
  wr32(h, 0x10, uint32_t(start));
  wr32(h, 0x14, uint32_t(start >> 32));
  wr32(h, 0x1C, dataSum);
  wr32(h, 0x18, odDwgPageChecksum(dataSum, h.data(), 32));
  for (size_t w = 0; w < 32; w += 4) wr32(h, w, rd32(h, w) ^ 0x4164536B ^ uint32_t(at));
  return h;
}

// Adds a data page of `section` holding `body` (what expands to `expanded` bytes at `start`)
// to a file being rebuilt; gives the page's number.
using AddPage = std::function<uint32_t(uint32_t section, uint64_t start, const Bytes& body,
                                       uint32_t expanded)>;

// The sample with new section and page maps appended and the header pointed at them; the
// section map (expanded) changed by `edit` first, which may add data pages.
inline Bytes withNewPages(Bytes b, const std::function<void(Bytes& sm, const AddPage& add)>& edit) {
  maskHeader(b);
  const uint64_t pageMapAt = rd32(b, 0x80 + 0x54) + 0x100;
  const uint32_t sectionMapId = rd32(b, 0x80 + 0x5C);
  auto expandPage = [&](uint64_t at) {
    Bytes out(rd32(b, size_t(at) + 4));
    const long n =
        odDwgDecompress2004(&b[size_t(at) + 20], rd32(b, size_t(at) + 8), out.data(), out.size());
    EXPECT_EQ(n, long(out.size()));
    return out;
  };
  Bytes pm = expandPage(pageMapAt);
  uint64_t end = 0x100, sectionMapAt = 0;
  for (size_t i = 0; i + 8 <= pm.size(); i += 8) {
    if (rd32(pm, i) == sectionMapId) sectionMapAt = end;
    end += rd32(pm, i + 4);
  }
  Bytes sm = expandPage(sectionMapAt);
  // The pages tile the file up to `end`: the new pages go there.
  b.resize(size_t(end), 0);
  // New pages are numbered on from the highest number the file has: other readers keep the
  // pages in a table by number.
  uint32_t nextNumber = rd32(b, 0x80 + 0x28);
  for (size_t i = 0; i + 8 <= pm.size(); i += 8) nextNumber = std::max(nextNumber, rd32(pm, i));
  ++nextNumber;
  const AddPage add = [&](uint32_t section, uint64_t start, const Bytes& body, uint32_t expanded) {
    Bytes page = dataPageHeader(b.size(), section, uint32_t(body.size()), expanded, start,
                                odDwgPageChecksum(0, body.data(), body.size()));
    page.insert(page.end(), body.begin(), body.end());
    while (page.size() % 32) page.push_back(0);
    b.insert(b.end(), page.begin(), page.end());
    pm.resize(pm.size() + 8);
    wr32(pm, pm.size() - 8, nextNumber);
    wr32(pm, pm.size() - 4, uint32_t(page.size()));
    return nextNumber++;
  };
  edit(sm, add);
  const Bytes newSm = systemPage(0x4163003B, sm);
  const uint32_t newSmId = nextNumber++, newPmId = nextNumber;
  pm.resize(pm.size() + 8);
  wr32(pm, pm.size() - 8, newSmId);
  wr32(pm, pm.size() - 4, uint32_t(newSm.size()));
  b.insert(b.end(), newSm.begin(), newSm.end());
  const Bytes newPm = systemPage(0x41630E3B, pm);
  // The highest page number, the pages listed, and where the maps are.
  wr32(b, 0x80 + 0x28, newPmId);
  wr32(b, 0x80 + 0x40, uint32_t(pm.size() / 8));
  wr32(b, 0x80 + 0x50, newPmId);
  wr32(b, 0x80 + 0x54, uint32_t(b.size() - 0x100));
  wr32(b, 0x80 + 0x58, 0);
  wr32(b, 0x80 + 0x5C, newSmId);
  wr32(b, 0x80 + 0x60, newPmId);
  b.insert(b.end(), newPm.begin(), newPm.end());
  maskHeader(b);
  return b;
}

inline Bytes withNewMaps(Bytes b, const std::function<void(Bytes& sm)>& edit) {
  return withNewPages(std::move(b), [&](Bytes& sm, const AddPage&) { edit(sm); });
}

// The place in the section map of the section named `name` (its 96-byte entry; its pages'
// entries follow).
inline size_t sectionEntry(const Bytes& sm, const std::string& name) {
  for (size_t pos = 20; pos + 96 <= sm.size(); pos += 96 + size_t(rd32(sm, pos + 8)) * 16)
    if (std::string(reinterpret_cast<const char*>(&sm[pos + 32])) == name) return pos;
  ADD_FAILURE() << name;
  return 0;
}

// A container of version `tag` built by hand: each section in one stored (not compressed)
// data page, then the section map and the page map.
inline Bytes container2004(const std::string& tag, const std::vector<std::pair<std::string, Bytes>>& sections) {
  Bytes file(0x100, 0);
  std::memcpy(file.data(), tag.data(), 6);
  Bytes pm, sm(20, 0);
  wr32(sm, 0, uint32_t(sections.size()));
  uint32_t number = 1;
  for (const auto& [name, data] : sections) {
    const size_t at = file.size();
    Bytes page = dataPageHeader(at, 0, uint32_t(data.size()), uint32_t(data.size()), 0,
                                odDwgPageChecksum(0, data.data(), data.size()));
    page.insert(page.end(), data.begin(), data.end());
    while (page.size() % 32) page.push_back(0);
    file.insert(file.end(), page.begin(), page.end());
    Bytes d(96 + 16, 0);
    wr32(d, 0, uint32_t(data.size()));
    wr32(d, 8, 1);
    wr32(d, 12, std::max<uint32_t>(0x7400, uint32_t(data.size())));
    wr32(d, 20, 1);
    std::memcpy(&d[32], name.data(), name.size());
    wr32(d, 96, number);
    wr32(d, 100, uint32_t(data.size()));
    sm.insert(sm.end(), d.begin(), d.end());
    pm.resize(pm.size() + 8);
    wr32(pm, pm.size() - 8, number++);
    wr32(pm, pm.size() - 4, uint32_t(page.size()));
  }
  const Bytes smPage = systemPage(0x4163003B, sm);
  pm.resize(pm.size() + 8);
  wr32(pm, pm.size() - 8, number);
  wr32(pm, pm.size() - 4, uint32_t(smPage.size()));
  file.insert(file.end(), smPage.begin(), smPage.end());
  const Bytes pmPage = systemPage(0x41630E3B, pm);
  const std::string mark = "AcFssFcAJMB";
  std::memcpy(&file[0x80], mark.c_str(), mark.size() + 1);
  wr32(file, 0x80 + 0x54, uint32_t(file.size() - 0x100));
  wr32(file, 0x80 + 0x5C, number);
  file.insert(file.end(), pmPage.begin(), pmPage.end());
  maskHeader(file);
  return file;
}

// A paged sample whose section `name` is stored again over pages expanding to `pageBytes`
// each (compressed, as the sample's own are), the way a large section fills several pages.
inline Bytes sectionInPages(const Bytes& sample, const std::string& name, size_t pageBytes) {
  std::vector<std::string> warnings;
  const Bytes whole = *DwgContainer2004(sample.data(), sample.size(), warnings).section(name);
  return withNewPages(sample, [&](Bytes& sm, const AddPage& add) {
    const size_t at = sectionEntry(sm, name);
    const uint32_t id = rd32(sm, at + 24);
    Bytes entries;
    uint32_t pages = 0;
    for (size_t start = 0; start < whole.size(); start += pageBytes, ++pages) {
      const Bytes part(whole.begin() + long(start),
                       whole.begin() + long(std::min(whole.size(), start + pageBytes)));
      const Bytes body = literalStream(part);
      Bytes e(16, 0);
      wr32(e, 0, add(id, start, body, uint32_t(part.size())));
      wr32(e, 4, uint32_t(body.size()));
      wr32(e, 8, uint32_t(start));
      entries.insert(entries.end(), e.begin(), e.end());
    }
    const long first = long(at) + 96;
    sm.erase(sm.begin() + first, sm.begin() + first + long(rd32(sm, at + 8)) * 16);
    sm.insert(sm.begin() + first, entries.begin(), entries.end());
    wr32(sm, at + 8, pages);
    wr32(sm, at + 12, uint32_t(pageBytes));
    wr32(sm, at + 20, 2);
  });
}
