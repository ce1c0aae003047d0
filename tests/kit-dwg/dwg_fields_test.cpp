// Field descriptions read from hand-made records: the 2000 forms that compress values
// against defaults, with the world coordinates the kit keeps.

#include "exchange/kit/dwg/dwg_fields.h"

#include <gtest/gtest.h>

#include "exchange/kit/db_database.h"
#include "tests/kit-dwg/bit_strings.h"

namespace {

// Handle 0x42 of the file names the database's standard text style.
class OneId : public DwgIdResolver {
 public:
  OdDbObjectId idOf(uint64_t handle) const override {
    return handle == 0x42 ? db->getTextStyleStandardId() : OdDbObjectId();
  }
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
};

struct Streams {
  std::vector<uint8_t> data, handles;
  DwgBitReader d, h;
  Streams(const std::string& dataBits, const std::string& handleBits)
      : data(bitsOf(dataBits)),
        handles(bitsOf(handleBits)),
        d(data.data(), data.size()),
        h(handles.data(), handles.size()) {}
};

TEST(DwgFields, TextOf2000TakesDefaultsFromItsFlags) {
  // Flags 0xFE: elevation given, every other optional value left at its default; an
  // extrusion and a thickness flag; the height; "Hi"; then the style reference.
  Streams s(le(0xFE, 1) + leDouble(5.0) + leDouble(1.0) + leDouble(2.0) +
                "1"
                "1" +
                leDouble(2.5) + "01" + le(2, 1) + le('H', 1) + le('i', 1),
            le(0x51, 1) + le(0x42, 1));
  OneId ids;
  DwgArchive ar(s.d, s.h, OdDb::vAC23, CP_ANSI_1252, 0x10, &ids);
  OdDbText text;
  dwgFields(ar, text);
  EXPECT_FALSE(ar.failed());
  EXPECT_EQ(text.textString(), u"Hi");
  EXPECT_EQ(text.position(), (OdGePoint3d{1, 2, 5}));
  EXPECT_EQ(text.alignmentPoint(), text.position());  // defaults to the insertion point
  EXPECT_EQ(text.height(), 2.5);
  EXPECT_EQ(text.widthFactor(), 1.0);
  EXPECT_EQ(text.rotation(), 0.0);
  EXPECT_EQ(text.textStyle(), ids.db->getTextStyleStandardId());
}

TEST(DwgFields, LineOf2000StoresEndsAgainstTheStart) {
  // z is zero; start x, end x as a 4-byte patch of the start's, start y, end y = default.
  const double sx = 10.0;
  uint64_t bits;
  std::memcpy(&bits, &sx, 8);
  const double ex = [&] {
    uint64_t e = (bits & ~0xFFFFFFFFull) | 0x1234u;
    double d;
    std::memcpy(&d, &e, 8);
    return d;
  }();
  Streams s("1" + leDouble(sx) + "01" + le(0x1234, 4) + leDouble(-3.0) + "00" +
                "1"
                "1",
            "");
  OneId ids;
  DwgArchive ar(s.d, s.h, OdDb::vAC23, CP_ANSI_1252, 0x10, &ids);
  OdDbLine line;
  dwgFields(ar, line);
  EXPECT_FALSE(ar.failed());
  EXPECT_EQ(line.startPoint(), (OdGePoint3d{10, -3, 0}));
  EXPECT_EQ(line.endPoint(), (OdGePoint3d{ex, -3, 0}));
  EXPECT_EQ(line.normal(), (OdGeVector3d{0, 0, 1}));
}

TEST(DwgFields, CountsBeyondTheDataFailInsteadOfAllocating) {
  // A light polyline declaring a million points in a few bytes.
  Streams s("00" + le(0, 2) + "00" + le(1000000, 4), "");
  DwgArchive ar(s.d, s.h, OdDb::vAC23, CP_ANSI_1252, 0x10, nullptr);
  OdDbPolyline pl;
  dwgFields(ar, pl);
  EXPECT_TRUE(ar.failed());
  EXPECT_EQ(pl.numVerts(), 0u);
}

}  // namespace
