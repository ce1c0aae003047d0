// The file structure's defences against maps that amplify: an object map that lists one
// record under many handles, and classes looked up by number.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/entities/db_curves.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

void wr32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An object map in the file's form: sections of handle and offset deltas, each with its
// big-endian size and checksum, ended by an empty section.
Bytes encodeMap(const std::vector<DwgObjectLocation>& map) {
  Bytes out;
  for (size_t i = 0; i < map.size();) {
    DwgBitWriter w;
    uint64_t handle = 0, offset = 0;
    for (; i < map.size() && w.bytes().size() < 2000; ++i) {
      w.modularCharUnsigned(map[i].handle - handle);
      w.modularChar(int64_t(map[i].offset - offset));
      handle = map[i].handle, offset = map[i].offset;
    }
    const Bytes body = w.take();
    const size_t at = out.size(), size = body.size() + 2;
    out.insert(out.end(), {uint8_t(size >> 8), uint8_t(size)});
    out.insert(out.end(), body.begin(), body.end());
    const uint16_t crc = odDwgCrc16(0xC0C1, out.data() + at, size);
    out.insert(out.end(), {uint8_t(crc >> 8), uint8_t(crc)});
  }
  out.insert(out.end(), {0x00, 0x02, 0x00, 0x00});
  return out;
}

// A 2000 file with `map` appended as its object map.
Bytes withMap(Bytes file, const std::vector<DwgObjectLocation>& map) {
  const uint32_t count = file[0x15] | file[0x16] << 8;
  const Bytes encoded = encodeMap(map);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 25 + size_t(i) * 9;
    if (file[rec] != 2) continue;
    wr32(file, rec + 1, uint32_t(file.size()));
    wr32(file, rec + 5, uint32_t(encoded.size()));
  }
  file.insert(file.end(), encoded.begin(), encoded.end());
  return file;
}

// The smallest readable 2000 file: a new drawing holding one line, as the writer makes it.
Bytes oneLine2000() {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(line);
  line->setEndPoint({1, 1, 0});
  return odDwgFileImage(db.get(), {});
}

TEST(DwgObjectMap, EntriesMustNameTheirRecord) {
  const Bytes good = oneLine2000();
  keepAsFuzzSeed("one_line_2000.dwg", good);
  DwgFile file(good.data(), good.size());
  std::vector<DwgObjectLocation> map = file.objectMap();
  ASSERT_FALSE(map.empty());
  // The line's record, listed again under a thousand new handles.
  uint64_t lineAt = 0;
  for (const DwgObjectLocation& loc : map) {
    DwgBitReader r(good.data() + loc.offset, good.size() - size_t(loc.offset));
    const uint32_t size = r.modularShort();
    DwgBitReader d(good.data() + loc.offset + r.bytePos(), size);
    if (odDwgObjectType(d, false) == 19) lineAt = loc.offset;
  }
  ASSERT_NE(lineAt, 0u);
  const uint64_t next = map.back().handle + 1;
  // The map as it is reads as before: no entry is dropped.
  {
    const Bytes same = withMap(good, map);
    DwgFile f(same.data(), same.size());
    EXPECT_EQ(f.objectMap().size(), map.size());
  }
  for (uint64_t i = 0; i < 1000; ++i) map.push_back({next + i, lineAt});
  const Bytes hostile = withMap(good, map);
  keepAsFuzzSeed("object_map_repeat_2000.dwg", hostile);
  std::vector<std::string> warnings;
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, hostile.data(), hostile.size(), {}, &warnings);
  EXPECT_EQ(entityCounts(db->getModelSpaceId()), (std::map<std::string, int>{{"OdDbLine", 1}}));
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.find("object map damaged: 1000 entries") != std::string::npos;
  }));
}

}  // namespace
