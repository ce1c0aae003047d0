#include "exchange/kit/dwg/dwg_r2004_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "exchange/kit/dwg/dwg_r2004.h"
#include "exchange/kit/od_version.h"

namespace {

constexpr uint32_t kPageMapType = 0x41630E3B;
constexpr uint32_t kSectionMapType = 0x4163003B;
constexpr uint32_t kDataPageType = 0x4163043B;
constexpr size_t kSystemPageHeader = 20;
constexpr size_t kDataPageHeader = 32;

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void setLe(uint8_t* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(v >> (8 * i));
}
// Pages start on 0x20-byte steps, as readers that look for lost pages expect.
void pad32(std::vector<uint8_t>& out, size_t from) {
  while ((out.size() - from) % 0x20) out.push_back(0);
}

// A literal run's length in the form that opens a stream: 4..18 in the byte itself, longer
// ones as a zero byte and the rest in zero-led bytes.
void literalLength(std::vector<uint8_t>& out, size_t n) {
  if (n <= 0x12) {
    out.push_back(uint8_t(n - 3));
    return;
  }
  out.push_back(0);
  size_t rest = n - 0x12;
  for (; rest > 0xFF; rest -= 0xFF) out.push_back(0);
  out.push_back(uint8_t(rest));
}

// A system page: type, sizes, compression, checksum of header and data, then the data.
std::vector<uint8_t> systemPage(uint32_t type, const std::vector<uint8_t>& data) {
  const std::vector<uint8_t> body = odDwgCompress2004(data.data(), data.size());
  std::vector<uint8_t> page;
  putLe(page, type, 4);
  putLe(page, data.size(), 4);
  putLe(page, body.size(), 4);
  putLe(page, 2, 4);
  putLe(page, 0, 4);
  const uint32_t sum =
      odDwgPageChecksum(odDwgPageChecksum(0, page.data(), page.size()), body.data(), body.size());
  setLe(page.data() + 16, sum, 4);
  page.insert(page.end(), body.begin(), body.end());
  pad32(page, 0);
  return page;
}

}  // namespace

std::vector<uint8_t> odDwgCompress2004(const uint8_t* in, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + size / 255 + 8);
  literalLength(out, size);
  out.insert(out.end(), in, in + size);
  out.push_back(0x11);
  return out;
}

std::vector<uint8_t> odDwgContainer2004(int version, uint16_t codePage,
                                        const std::vector<DwgOutSection>& sections,
                                        const DwgFileRelease& release) {
  std::vector<uint8_t> file(0x100, 0);
  std::memcpy(file.data(), OdDb::tagFromVersion(version), 6);
  // The maintenance release: past 3 from 2010, which gives the framed sections' sizes a high
  // part (the writer writes it).
  file[0x0B] = release.maintenance >= 0 ? uint8_t(release.maintenance)
               : version >= OdDb::vAC33 ? 4 : version >= OdDb::vAC31 ? 8 : version >= OdDb::vAC29 ? 6 : 0;
  file[0x0C] = 3;
  // The release of the application that wrote the file.
  file[0x11] = release.app >= 0 ? uint8_t(release.app) : version >= OdDb::vAC33 ? 0x21 : 0x1F;
  file[0x12] = release.appMaintenance >= 0 ? uint8_t(release.appMaintenance) : version >= OdDb::vAC33 ? 0x04 : 0x08;
  setLe(file.data() + 0x13, codePage, 2);
  setLe(file.data() + 0x28, 0x80, 4);

  // The page map lists every page in file order from 0x100: number and stored size.
  std::vector<std::pair<uint32_t, uint32_t>> pages;
  std::vector<uint8_t> sectionMap(20, 0);
  setLe(sectionMap.data(), sections.size(), 4);
  setLe(sectionMap.data() + 4, 2, 4);
  setLe(sectionMap.data() + 8, kDwgPageCapacity, 4);
  setLe(sectionMap.data() + 16, sections.size(), 4);
  uint32_t sectionId = 0;
  for (const DwgOutSection& s : sections) {
    ++sectionId;
    const size_t capacity = std::max<size_t>(s.pageSize, 0x20);
    // Pages of the capacity: readers take each page as reaching that far from its start.
    std::vector<std::pair<size_t, size_t>> cuts;
    for (size_t at = 0; at < s.bytes.size(); at += capacity)
      cuts.emplace_back(at, std::min(capacity, s.bytes.size() - at));
    const size_t entryAt = sectionMap.size();
    putLe(sectionMap, s.bytes.size(), 8);
    putLe(sectionMap, cuts.size(), 4);
    putLe(sectionMap, capacity, 4);
    putLe(sectionMap, 1, 4);
    putLe(sectionMap, s.compressed ? 2 : 1, 4);
    putLe(sectionMap, sectionId, 4);
    putLe(sectionMap, 0, 4);  // not encrypted
    sectionMap.resize(sectionMap.size() + 64, 0);
    std::memcpy(sectionMap.data() + entryAt + 32, s.name.data(),
                std::min<size_t>(s.name.size(), 63));
    for (const auto& [start, n] : cuts) {
      const uint32_t number = uint32_t(pages.size() + 1);
      const uint64_t address = file.size();
      if (s.name == "AcDb:SummaryInfo" && start == 0)
        setLe(file.data() + 0x20, address + kDataPageHeader, 4);
      const uint8_t* from = s.bytes.data() + start;
      std::vector<uint8_t> body;
      if (s.compressed) {
        // A tail shorter than the four bytes a stream opens with is padded with zeros past the
        // section's end, which readers leave out.
        std::vector<uint8_t> tail;
        if (n < 4) {
          tail.assign(from, from + n);
          tail.resize(4, 0);
          from = tail.data();
        }
        body = odDwgCompress2004(from, std::max<size_t>(n, 4));
      } else {
        // Stored whole pages, as AutoCAD keeps its summary.
        body.assign(from, from + n);
        body.resize(capacity, 0);
      }
      uint8_t h[kDataPageHeader] = {};
      setLe(h, kDataPageType, 4);
      setLe(h + 4, sectionId, 4);
      setLe(h + 8, body.size(), 4);
      setLe(h + 12, s.compressed ? std::max<size_t>(n, 4) : body.size() + kDataPageHeader, 4);
      setLe(h + 0x10, start, 8);
      const uint32_t dataSum = odDwgPageChecksum(0, body.data(), body.size());
      setLe(h + 0x1C, dataSum, 4);
      setLe(h + 0x18, odDwgPageChecksum(dataSum, h, sizeof h), 4);
      // The header is masked with a value taken from where the page lies.
      const uint32_t mask = 0x4164536B ^ uint32_t(address);
      for (size_t w = 0; w < kDataPageHeader; w += 4) {
        const uint32_t v =
            (h[w] | h[w + 1] << 8 | h[w + 2] << 16 | uint32_t(h[w + 3]) << 24) ^ mask;
        setLe(h + w, v, 4);
      }
      file.insert(file.end(), h, h + sizeof h);
      file.insert(file.end(), body.begin(), body.end());
      pad32(file, size_t(address));
      pages.emplace_back(number, uint32_t(file.size() - address));
      putLe(sectionMap, number, 4);
      putLe(sectionMap, body.size(), 4);
      putLe(sectionMap, start, 8);
    }
  }
  const uint32_t sectionMapId = uint32_t(pages.size() + 1);
  const std::vector<uint8_t> smPage = systemPage(kSectionMapType, sectionMap);
  pages.emplace_back(sectionMapId, uint32_t(smPage.size()));
  file.insert(file.end(), smPage.begin(), smPage.end());

  // The page map lists itself too: its size is known before it is made, since its length is.
  const uint32_t pageMapId = uint32_t(pages.size() + 1);
  const uint64_t pageMapAt = file.size();
  const size_t entries = (pages.size() + 1) * 8;
  std::vector<uint8_t> probe(entries, 0);
  const uint32_t pageMapSize = uint32_t(systemPage(kPageMapType, probe).size());
  pages.emplace_back(pageMapId, pageMapSize);
  std::vector<uint8_t> pageMap;
  for (const auto& [number, stored] : pages) {
    putLe(pageMap, number, 4);
    putLe(pageMap, stored, 4);
  }
  const std::vector<uint8_t> pmPage = systemPage(kPageMapType, pageMap);
  file.insert(file.end(), pmPage.begin(), pmPage.end());

  // The masked header: where the maps are, how many pages, and its own CRC.
  uint8_t hdr[0x6C] = {};
  std::memcpy(hdr, "AcFssFcAJMB", 12);
  setLe(hdr + 0x10, 0x6C, 4);
  setLe(hdr + 0x14, 0x04, 4);
  setLe(hdr + 0x24, 1, 4);
  setLe(hdr + 0x28, pageMapId, 4);
  setLe(hdr + 0x2C, file.size() - 0x100, 8);  // where the pages end, counted as the maps are
  setLe(hdr + 0x34, file.size(), 8);
  setLe(hdr + 0x40, pages.size(), 4);
  setLe(hdr + 0x44, 0x20, 4);
  setLe(hdr + 0x48, 0x80, 4);
  setLe(hdr + 0x4C, 0x40, 4);
  setLe(hdr + 0x50, pageMapId, 4);
  setLe(hdr + 0x54, pageMapAt - 0x100, 8);
  setLe(hdr + 0x5C, sectionMapId, 4);
  setLe(hdr + 0x60, pages.size(), 4);
  setLe(hdr + 0x68, uint32_t(crc32(0, hdr, sizeof hdr)), 4);
  uint32_t seed = 1;
  for (size_t i = 0; i < sizeof hdr; ++i) {
    seed = seed * 0x343FD + 0x269EC3;
    file[0x80 + i] = hdr[i] ^ uint8_t(seed >> 16);
  }
  // A copy of the masked header ends the file.
  file.insert(file.end(), file.begin() + 0x80, file.begin() + 0x100);
  return file;
}
