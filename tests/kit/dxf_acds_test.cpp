// The ACDSDATA section of a DXF file: a solid gets its binary modeler data by handle, and a
// damaged record spoils only itself, with a warning, never the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/od_stream.h"

namespace {

struct Host : OdDbHostAppServices {
  using OdDbHostAppServices::warning;
  std::string warnings;
  void warning(const OdString& text) override { warnings += odUtf8(text) + "\n"; }
};

// Some bytes that look like binary modeler data, ending in its end record.
const std::string kData = std::string("ACIS BinaryFile", 15) + std::string("\x04\x01\x00\x00\x00", 5) +
                          std::string("\x0e\x03" "End\x0e\x02of\x0e\x03" "ASM\x0d\x04" "data", 20);

std::string hex(const std::string& bytes) {
  static const char* const digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// A 2018 file with a 3-D solid (handle 2F) and a line (30), and one data record.
std::string file(const std::string& handle, const std::string& size, const std::string& chunk) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\n3DSOLID\n5\n2F\n100\nAcDbEntity\n8\n0\n100\nAcDbModelerGeometry\n70\n1\n"
         "0\nLINE\n5\n30\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
         "0\nENDSEC\n0\nSECTION\n2\nACDSDATA\n70\n2\n71\n2\n"
         "0\nACDSSCHEMA\n90\n1\n1\nAcDb3DSolid_ASM_Data\n2\nAcDbDs::ID\n280\n10\n91\n8\n"
         "0\nACDSRECORD\n90\n1\n2\nAcDbDs::ID\n280\n10\n320\n" + handle +
         "\n2\nASM_Data\n280\n15\n94\n" + size + "\n310\n" + chunk + "\n0\nENDSEC\n0\nEOF\n";
}

OdSmartPtr<OdDbModelerEntity> solidOf(const OdDbDatabasePtr& db) {
  for (auto it = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->newIterator(); !it.done(); it.step())
    if (auto m = odCast<OdDbModelerEntity>(it.entity())) return m;
  return {};
}

TEST(DxfAcdsData, TheSolidGetsItsRecordAndABadRecordOnlyItself) {
  const std::string good = hex(kData), size = std::to_string(kData.size());
  struct Case {
    const char* name;
    std::string text;
    const char* told;  // part of a warning; null: none
  };
  const Case cases[] = {
      {"whole", file("2F", size, good), nullptr},
      {"length other than the bytes", file("2F", std::to_string(kData.size() + 1), good), "of bad form"},
      {"bad hexadecimal", file("2F", size, good.substr(1)), "of bad form"},
      {"not hexadecimal", file("2F", size, "ZZ" + good.substr(2)), "of bad form"},
      {"naming a line", file("30", size, good), "naming no solid"},
      {"naming nothing", file("99", size, good), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    OdDbDatabasePtr db = odDxfReadBuffer(&host, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    ASSERT_TRUE(db);
    auto solid = solidOf(db);
    ASSERT_TRUE(solid);
    const bool whole = std::string(c.name) == "whole";
    EXPECT_EQ(std::string(solid->binaryData().begin(), solid->binaryData().end()), whole ? kData : "");
    if (c.told) EXPECT_NE(host.warnings.find(c.told), std::string::npos) << host.warnings;
    else EXPECT_EQ(host.warnings, "");
  }
}

// Written to DXF 2013 and later the data goes to the section again and reads back the same;
// before 2013 the form has no place for it and the solid is named.
TEST(DxfAcdsData, WrittenBackByVersion) {
  const std::string text = file("2F", std::to_string(kData.size()), hex(kData));
  for (const int version : {int(OdDb::vAC31), int(OdDb::vAC33), int(OdDb::vAC29)}) {
    SCOPED_TRACE(version);
    Host host;
    OdDbDatabasePtr db = odDxfReadBuffer(&host, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto out = OdMemoryStream::createNew();
    OdDxfWriteOptions o;
    o.version = version;
    odWriteDxf(db.get(), out.get(), o);
    const std::vector<uint8_t> bytes = out->contents();
    OdDbDatabasePtr again = odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
    auto solid = solidOf(again);
    if (version >= OdDb::vAC31) {
      ASSERT_TRUE(solid);
      EXPECT_EQ(std::string(solid->binaryData().begin(), solid->binaryData().end()), kData);
    } else {
      EXPECT_FALSE(solid);
      EXPECT_NE(host.warnings.find("1 3DSOLID left out"), std::string::npos) << host.warnings;
    }
  }
}

}  // namespace
