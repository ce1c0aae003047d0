#pragma once

// Test fixtures for the DWG reader: the drawings under tests/kit-dwg/fixtures and their DXF
// exports, read with the kit's readers.

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/od_error.h"

inline std::string dwgFixturePath(const std::string& name) {
  return std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/" + name;
}

inline std::vector<uint8_t> dwgFixtureBytes(const std::string& name) {
  std::ifstream in(dwgFixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A gzip-compressed fixture, uncompressed.
inline std::vector<uint8_t> dwgFixtureGunzip(const std::string& name) {
  std::vector<uint8_t> out;
  gzFile f = gzopen(dwgFixturePath(name).c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return out;
}

inline OdDbDatabasePtr readDwgFixture(const std::string& name,
                                      std::vector<std::string>* warnings = nullptr,
                                      const OdDwgReadOptions& options = {}) {
  std::vector<uint8_t> bytes = dwgFixtureBytes(name);
  return odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), options, warnings);
}

inline OdDbDatabasePtr readDxfFixture(const std::string& gzName) {
  std::vector<uint8_t> bytes = dwgFixtureGunzip(gzName);
  return odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
}

// Entities of a block record (with the vertices and attributes they own) by class name.
inline std::map<std::string, int> entityCounts(const OdDbObjectId& block) {
  std::map<std::string, int> counts;
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  if (!btr) return counts;
  for (auto it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (e) ++counts[e->isA()->name()];
  }
  return counts;
}
