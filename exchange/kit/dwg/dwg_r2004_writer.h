#pragma once

// Writes the paged container of DWG 2004 (AC1018): the plain file header, its masked part
// with its CRC, the named sections cut into data pages (each header masked by where the page
// lies, with its checksums), then the section map and the page map as system pages.
//
// Ownership: the container is built from the sections it is given and returned by value.

#include <cstdint>
#include <string>
#include <vector>

// The most a data page expands to: sections are cut into pages of this size.
inline constexpr size_t kDwgPageCapacity = 0x7400;

// A named section ("AcDb:Header"...) and its bytes, in the order the file lists them; cut into
// pages of `pageSize`, each compressed, or stored as it is and padded to the page size.
struct DwgOutSection {
  std::string name;
  std::vector<uint8_t> bytes;
  size_t pageSize = kDwgPageCapacity;
  bool compressed = true;
};

// The 2004 compression of `in`: literal runs and copies of earlier bytes, ending with the
// stream's end mark; odDwgDecompress2004 expands it back. `in` holds at least 4 bytes.
std::vector<uint8_t> odDwgCompress2004(const uint8_t* in, size_t size);

// The file image of a 2004 container, as the 2004, 2010, 2013 and 2018 forms have it:
// `version` (the kit's number) and `codePage` go into the plain header, each of `sections`
// (at least 4 bytes, or none) into its pages, `release` into the header (-1: the values this
// writer's files carry). The plain header gives where the data of "AcDb:SummaryInfo" starts.
struct DwgFileRelease {
  int maintenance = -1;
  int app = -1, appMaintenance = -1;  // of the program that wrote the file
};
std::vector<uint8_t> odDwgContainer2004(int version, uint16_t codePage,
                                        const std::vector<DwgOutSection>& sections,
                                        const DwgFileRelease& release = {});
