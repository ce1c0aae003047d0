// Plot style tables into the kernel's print tables.

#include <zlib.h>

#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "exchange/convert/plot_style.h"
#include "kernel/core/krx/gx_color.h"
#include "tests/support/temp_dir.h"

namespace {

std::string fixture(const char* name) {
  return std::string(ZY_TEST_SOURCE_DIR "/tests/output/data/") + name;
}

// The print tables are process-wide: each test puts them back.
struct PrintTables {
  std::array<uint32_t, 256> color;
  std::array<double, 256> width;
  PrintTables() {
    std::memcpy(color.data(), print_color, sizeof print_color);
    std::memcpy(width.data(), print_width, sizeof print_width);
    for (int i = 0; i < 256; ++i) {
      print_color[i] = 0x123456;
      print_width[i] = 7.0;
    }
  }
  ~PrintTables() {
    std::memcpy(print_color, color.data(), sizeof print_color);
    std::memcpy(print_width, width.data(), sizeof print_width);
  }
};

// A table file around `text`, as the format packs it.
std::string table_file(const std::string& text) {
  std::string body = text + '\0';
  uLongf n = compressBound(uLong(body.size()));
  std::string packed(n, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &n,
           reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()));
  packed.resize(n);
  std::string head = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
  head.append(12, '\0');
  return head + packed;
}

}  // namespace

TEST(PlotStyle, ColourDependentTableFillsColoursAndWidths) {
  PrintTables keep;
  ASSERT_TRUE(zydwg::get_plot_style(fixture("styles.ctb").c_str()));
  EXPECT_EQ(print_color[0], 0x123456u);  // entry 0 keeps its value
  EXPECT_DOUBLE_EQ(print_width[0], 7.0);
  struct Case {
    int index;
    uint32_t color;  // 0: the display colour
    double width;
  } cases[] = {
      {1, 0x0000FF, 25.0},  // pure red in the kit's order, 0.25 mm
      {2, 0, 211.0},        // a colour the policy does not select; 2.11 mm
      {3, 0, -1.0},         // lineweight index 0: the object's own width
      {4, 0, -1.0},         // an index outside the table
      {5, 0, 29.0},         // 0.29 mm is 29 hundredths, not 28
      {255, 0, -1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_color[c.index], c.color ? c.color : acad_color[c.index]) << c.index;
    EXPECT_DOUBLE_EQ(print_width[c.index], c.width) << c.index;
  }
}

TEST(PlotStyle, NamedTableFillsOnlyItsStyles) {
  PrintTables keep;
  ASSERT_TRUE(zydwg::get_plot_style(fixture("styles.stb").c_str()));
  EXPECT_EQ(print_color[1], acad_color[1]);  // "Normal" uses the object's colour
  EXPECT_EQ(print_color[2], 0x00FF00u);
  EXPECT_DOUBLE_EQ(print_width[2], 50.0);
  EXPECT_EQ(print_color[3], 0x123456u);  // past the table's styles
  EXPECT_DOUBLE_EQ(print_width[3], 7.0);
}

TEST(PlotStyle, UnreadableOrDamagedTablesFailCleanly) {
  PrintTables keep;
  Temp_Dir d;
  const std::string good = table_file(" plot_style{\n 0{\n  color=-1\n  lineweight=0\n }\n}\n");
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "a{\n";
  std::string many;
  for (int i = 0; i < 300000; ++i) many += "a\n";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a table", "hello, this is not a plot style table at all, not even close....."},
      {"short", "PIAFILEVERSION_2.0,"},
      {"cut stream", good.substr(0, good.size() - 8)},
      {"not zlib", std::string(good.substr(0, 60)) + "garbage garbage garbage"},
      {"stray close", table_file("}\n}\n")},
      {"deep nesting", table_file(deep)},
      {"too many lines", table_file(many)},
  };
  for (const Case& c : cases) {
    const std::string path = d.write(c.name, c.bytes);
    EXPECT_FALSE(zydwg::get_plot_style(path.c_str())) << c.name;
  }
  EXPECT_FALSE(zydwg::get_plot_style(d.file("missing.ctb").c_str()));
  EXPECT_FALSE(zydwg::get_plot_style(nullptr));
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(print_color[i], 0x123456u) << i;
    ASSERT_DOUBLE_EQ(print_width[i], 7.0) << i;
  }
  // The good table itself loads.
  EXPECT_TRUE(zydwg::get_plot_style(d.write("good.ctb", good).c_str()));
  EXPECT_DOUBLE_EQ(print_width[1], -1.0);
}
