// The preview picture in a saved KRX header: drawn from the operation's view of the drawing,
// fitted and centred, dark entities in white on black; the no-preview form when there is
// no operation or the extents are too thin; readers skip the picture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "tests/display/output/test_box.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 150, kH = 180;
constexpr uint32_t kRed = 0x0000FF, kWhite = 0xFFFFFF;

int32_t int_at(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Preview : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zy_preview_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    wnd = zy_create_window(nullptr, RECT{0, 0, 120, 90});
    op.init(wnd, "preview");
    gx_set_active_operation(&op);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    op.close_drawing();
    DestroyWindow(wnd);
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::vector<uint8_t> read(const std::string& p) const {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // The preview pixel at column x, row y (from the top) of a saved file.
  static uint32_t pixel(const std::vector<uint8_t>& b, int x, int y) {
    return uint32_t(int_at(b, 20 + 4 * (size_t(y) * kW + size_t(x))));
  }

  fs::path dir;
  HWND wnd = nullptr;
  GX_Operation op;
};

TEST_F(Preview, SavedHeaderCarriesTheFittedDrawingAndReadersSkipIt) {
  // Extents 100 x 50: scale min(180/50, 150/100) = 1.5, centre (50, 25) at pixel (75, 90).
  // A black diagonal shows in white across the whole width; a red upright stays red.
  op.drawing()->add_object(new Test_Pen_Line(Zy_Pt(0, 0), Zy_Pt(100, 50), 0));
  op.drawing()->add_object(new Test_Pen_Line(Zy_Pt(50, 0), Zy_Pt(50, 50), int32_t(kRed)));
  op.drawing()->ref_name() = "site plan";
  const std::string file = path("d.krx");
  ASSERT_TRUE(op.save_jxn(file.c_str()));

  const std::vector<uint8_t> b = read(file);
  const size_t pixels_end = 20 + size_t(4) * kW * kH;
  ASSERT_GT(b.size(), pixels_end + 4 + 9 + 7);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "(KRX VA0475)");
  EXPECT_EQ(int_at(b, 12), kW);
  EXPECT_EQ(int_at(b, 16), kH);

  // The diagonal runs from (0, 127.5) to (150, 52.5): white near it in every column but the
  // upright's (drawn later), and nowhere far from it.
  int white = 0;
  for (int x = 0; x < kW; ++x) {
    const double row = 127.5 - 0.5 * x;
    bool near_line = false;
    for (int y = 0; y < kH; ++y) {
      if (pixel(b, x, y) != kWhite) continue;
      ++white;
      EXPECT_LE(std::abs(y - row), 1.5) << "stray white at " << x << "," << y;
      near_line = true;
    }
    if (x != 75 && x < kW - 1) {
      EXPECT_TRUE(near_line) << "column " << x;
    }
  }
  EXPECT_GE(white, kW - 2);
  // The upright keeps its colour, stored as red in the low byte; the rest is background.
  const struct {
    int x, y;
    uint32_t colour;
  } probes[] = {{75, 60, kRed}, {75, 120, kRed}, {0, 0, 0}, {149, 179, 0}, {20, 40, 0}, {74, 60, 0}};
  for (const auto& p : probes)
    EXPECT_EQ(pixel(b, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;

  // The reference name and the compression marker follow the picture.
  EXPECT_EQ(int_at(b, pixels_end), 9);
  EXPECT_EQ(std::string(b.begin() + long(pixels_end) + 4, b.begin() + long(pixels_end) + 13),
            "site plan");
  const std::vector<uint8_t> marker{0x7B, 0, 0, 0, 0, 0x10, 0};
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), b.begin() + long(pixels_end) + 13));

  GX_Drawing loaded;
  GX_Krx_Stream io;
  io.drawing(&loaded);
  ASSERT_TRUE(io.load_jxn(file.c_str())) << io.last_result();
  EXPECT_STREQ(loaded.ref_name().to_cp936().c_str(), "site plan");
}

TEST_F(Preview, NoPreviewFormAndTheEmptyDrawing) {
  struct Case {
    const char* name;
    std::function<void(GX_Drawing&)> fill;
    bool through_operation;  // else a stream that knows no operation
    int32_t side;            // expected width; height follows (0 or 180)
  };
  const Case cases[] = {
      {"flat extents", [](GX_Drawing& d) {
         d.add_object(new Test_Pen_Line(Zy_Pt(0, 5), Zy_Pt(40, 5), 0));
       }, true, 0},
      {"a point-like entity", [](GX_Drawing& d) {
         d.add_object(new Test_Pen_Line(Zy_Pt(3, 3), Zy_Pt(3, 3), 0));
       }, true, 0},
      {"no operation", [](GX_Drawing& d) {
         d.add_object(new Test_Pen_Line(Zy_Pt(0, 0), Zy_Pt(40, 40), 0));
       }, false, 0},
      {"empty drawing", [](GX_Drawing&) {}, true, kW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op.create_drawing("case");
    op.drawing()->ref_name() = "r";
    c.fill(*op.drawing());
    const std::string file = path("case.krx");
    if (c.through_operation) {
      ASSERT_TRUE(op.save_jxn(file.c_str()));
    } else {
      GX_Krx_Stream io;
      io.drawing(op.drawing());
      ASSERT_TRUE(io.save_jxn(file.c_str())) << io.last_result();
    }
    const std::vector<uint8_t> b = read(file);
    ASSERT_GT(b.size(), 24u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "(KRX VA0475)");
    EXPECT_EQ(int_at(b, 12), c.side);
    EXPECT_EQ(int_at(b, 16), c.side ? kH : 0);
    const size_t name_at = c.side ? 20 + size_t(4) * kW * kH : 20;
    ASSERT_GT(b.size(), name_at + 5);
    EXPECT_EQ(int_at(b, name_at), 1);
    EXPECT_EQ(b[name_at + 4], 'r');
    if (c.side) {
      // Nothing to draw: the picture is all background.
      bool all_black = true;
      for (int i = 0; i < kW * kH; ++i) all_black &= int_at(b, 20 + 4 * size_t(i)) == 0;
      EXPECT_TRUE(all_black);
    }
    GX_Drawing loaded;
    GX_Krx_Stream io;
    io.drawing(&loaded);
    EXPECT_TRUE(io.load_jxn(file.c_str())) << io.last_result();
  }
}

}  // namespace
