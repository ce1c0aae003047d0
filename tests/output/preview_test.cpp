// Stored previews: the fitted rectangle, painting each picture kind, hostile pictures, and
// reading the picture of DWG and DXF files, large ones by their header and picture only.

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/convert/preview.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "tests/support/temp_dir.h"

using namespace zydwg;

namespace {

using Bytes = std::vector<uint8_t>;
const COLORREF kWhite = RGB(255, 255, 255);

// A memory DC over a white 32-bit surface.
class Surface {
 public:
  Surface(int w, int h) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO bi = zy_dib_info_32(w, h);
    void* bits = nullptr;
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    RECT all{0, 0, w, h};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  bool blank() const {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (at(x, y) != kWhite) return false;
    return true;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

void put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, uint16_t(v));
  put16(b, uint16_t(v >> 16));
}

// An 8-bit w x h DIB whose two colours are blue (0) and red (1), every pixel red.
Bytes red_dib(int w, int h, uint32_t clr_used = 2) {
  Bytes b;
  put32(b, 40);
  put32(b, uint32_t(w));
  put32(b, uint32_t(h));
  put16(b, 1);
  put16(b, 8);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  put32(b, clr_used);
  put32(b, 0);
  put32(b, 0x000000FF);  // blue as RGBQUAD (b, g, r, 0)
  put32(b, 0x00FF0000);  // red
  const int stride = (w + 3) / 4 * 4;
  b.insert(b.end(), size_t(stride) * size_t(h), 1);
  return b;
}

// A placeable metafile of 100 x 100 units at 254 per inch whose picture is a green fill.
Bytes green_wmf() {
  Bytes body;
  auto rec = [&](uint16_t fn, std::vector<int> params) {
    put32(body, uint32_t(3 + params.size()));
    put16(body, fn);
    for (int p : params) put16(body, uint16_t(p));
  };
  rec(0x0103, {8});                   // SetMapMode(MM_ANISOTROPIC)
  rec(0x020B, {0, 0});                // SetWindowOrg
  rec(0x020C, {100, 100});            // SetWindowExt
  rec(0x02FC, {0, 0xFF00, 0x0000, 0});  // solid brush, green
  rec(0x012D, {0});
  rec(0x041B, {100, 100, 0, 0});      // Rectangle
  rec(0, {});
  Bytes out;
  for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 254, 0, 0, 0}) put16(out, uint16_t(v));
  put16(out, 1);
  put16(out, 9);
  put16(out, 0x300);
  put32(out, uint32_t(9 + body.size() / 2));
  put16(out, 1);
  put32(out, 10);
  put16(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

TEST(Preview, FittedRectangle) {
  struct Case {
    int w, h, W, H;
    Fit_Rect want;
  } cases[] = {
      {160, 120, 100, 100, {0, 12, 100, 87}},   // scaled down
      {60, 40, 200, 200, {70, 80, 130, 120}},   // never scaled up, centred
      {50, 50, 200, 30, {85, 0, 115, 30}},      // square into a wide target
      {40, 160, 100, 20, {47, 0, 52, 20}},      // tall picture, height-limited
      {0, 40, 100, 100, {0, 0, 0, 0}},          // empty picture
      {40, 40, 0, 100, {0, 0, 0, 0}},           // empty target
  };
  for (const Case& c : cases) {
    const Fit_Rect r = fit_preview_rect(c.w, c.h, c.W, c.H);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.want.left, c.want.top, c.want.right, c.want.bottom}))
        << c.w << "x" << c.h << " into " << c.W << "x" << c.H;
  }
}

TEST(Preview, EachPictureKindPaintsFitted) {
  {
    Preview_Data d;
    d.bitmap = red_dib(160, 120);
    Surface s(140, 140);
    ASSERT_TRUE(draw_preview_data(d, s.dc(), 10, 20, 100, 100));
    EXPECT_EQ(s.at(60, 70), RGB(255, 0, 0));  // inside (10, 32)-(110, 107)
    EXPECT_EQ(s.at(60, 28), kWhite);          // above the fitted picture
    EXPECT_EQ(s.at(60, 110), kWhite);         // below it
  }
  {
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Preview_Data d;
    d.png.assign(png.begin(), png.end());
    Surface s(100, 100);
    ASSERT_TRUE(draw_preview_data(d, s.dc(), 0, 0, 100, 100));
    EXPECT_EQ(s.at(50, 50), RGB(0, 0, 255));  // (35, 40)-(65, 60)
    EXPECT_EQ(s.at(20, 50), kWhite);
  }
  {
    Preview_Data d;
    d.metafile = green_wmf();
    Surface s(120, 120);
    ASSERT_TRUE(draw_preview_data(d, s.dc(), 10, 10, 100, 100));
    EXPECT_EQ(s.at(60, 60), RGB(0, 255, 0));
    EXPECT_EQ(s.at(5, 5), kWhite);
  }
}

TEST(Preview, PicturesThatContradictTheirBytesPaintNothing) {
  auto with = [](Bytes b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const Bytes good = red_dib(16, 12);
  Bytes wmf_big = green_wmf();
  wmf_big[22 + 6] = 0xFF;  // the metafile claims more words than there are
  Bytes wmf_type = green_wmf();
  wmf_type[22] = 7;
  struct Case {
    const char* name;
    Bytes bitmap, metafile, png;
  } cases[] = {
      {"header size past the block", with(good, 0, 5000), {}, {}},
      {"zero width", with(good, 4, 0), {}, {}},
      {"huge width", with(good, 4, 1u << 30), {}, {}},
      {"more colours than 8 bits hold", with(good, 32, 300), {}, {}},
      {"run-length compressed", with(good, 16, 1), {}, {}},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1), {}, {}},
      {"header only", Bytes(good.begin(), good.begin() + 20), {}, {}},
      {"metafile longer than its block", {}, wmf_big, {}},
      {"metafile of another type", {}, wmf_type, {}},
      {"not a png", {}, {}, Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Preview_Data d;
    d.bitmap = c.bitmap;
    d.metafile = c.metafile;
    d.png = c.png;
    Surface s(64, 64);
    EXPECT_FALSE(draw_preview_data(d, s.dc(), 0, 0, 64, 64)) << c.name;
    EXPECT_TRUE(s.blank()) << c.name;
  }
  // Fewer colours stated than 8 bits could hold: the pixels follow the shorter table.
  Bytes few = red_dib(16, 12, 2);
  Preview_Data d;
  d.bitmap = few;
  Surface s(64, 64);
  EXPECT_TRUE(draw_preview_data(d, s.dc(), 0, 0, 64, 64));
  EXPECT_EQ(s.at(32, 32), RGB(255, 0, 0));
}

namespace {

// A DXF whose thumbnail is `dib`, as hex in 310 groups, after `before` (whole groups).
std::string thumbnail_dxf(const Bytes& dib, const std::string& before = {}) {
  std::string dxf = before + "0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n" + std::to_string(dib.size()) + "\n";
  static const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < dib.size(); i += 64) {
    dxf += "310\n";
    for (size_t j = i; j < std::min(dib.size(), i + 64); ++j) {
      dxf += hex[dib[j] >> 4];
      dxf += hex[dib[j] & 15];
    }
    dxf += "\n";
  }
  dxf += "0\nENDSEC\n0\nEOF\n";
  return dxf;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes this process has read from files so far.
uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

}  // namespace

TEST(Preview, ReadsTheStoredPictureOfDwgAndDxfFiles) {
  Temp_Dir d;
  const Bytes dib = red_dib(16, 12);
  const std::string dxf = thumbnail_dxf(dib);
  d.write("plan.DXF", dxf);
  Preview_Data data;
  read_preview_data(data, d.file("plan.DXF").c_str());  // the extension in any case
  EXPECT_EQ(data.bitmap, dib);

  const std::string dwg = ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures/Line_2004.dwg";
  read_preview_data(data, dwg.c_str());
  ASSERT_FALSE(data.bitmap.empty());
  Surface s(100, 100);
  EXPECT_TRUE(Draw_DWG_DXF_Preview(s.dc(), dwg.c_str(), 0, 0, 100, 100));
  EXPECT_FALSE(s.blank());

  // Other extensions, missing files and empty paths give nothing.
  for (std::string path : {d.write("plan.txt", dxf), d.file("gone.dwg"), std::string()}) {
    read_preview_data(data, path.c_str());
    EXPECT_TRUE(data.empty()) << path;
  }
}

// Every version's picture, found through the file header alone, is the one the DWG reader
// finds in the whole file.
TEST(Preview, DwgPictureFromTheHeaderMatchesTheWholeFileRead) {
  int pictures = 0;
  for (const auto& e : std::filesystem::directory_iterator(ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures")) {
    if (e.path().extension() != ".dwg") continue;
    const std::string path = e.path().string(), bytes = file_bytes(path);
    OdDwgPreview whole;
    odDwgReadPreview(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), whole);
    Preview_Data data;
    read_preview_data(data, path.c_str());
    EXPECT_EQ(data.header, whole.header) << path;
    EXPECT_EQ(data.bitmap, whole.bitmap) << path;
    EXPECT_EQ(data.metafile, whole.metafile) << path;
    EXPECT_EQ(data.png, whole.png) << path;
    pictures += !data.empty();
  }
  EXPECT_GT(pictures, 10);
}

// A large file's preview reads its header and picture, not the drawing: a bitmap DWG, a PNG
// DWG and a DXF, each grown to 40 MB.
TEST(Preview, ALargeFileReadsOnlyItsHeaderAndPicture) {
  constexpr size_t kLarge = 40u << 20;
  Temp_Dir d;
  const Bytes dib = red_dib(16, 12);
  const std::string comment = "999\n" + std::string(70, 'x') + "\n";
  std::string filler;
  while (filler.size() < kLarge) filler += comment;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bitmap.dwg", file_bytes(ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures/Line_2004.dwg") +
                         std::string(kLarge, '\0')},
      {"png.dwg", file_bytes(ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures/Line_2013.dwg") +
                      std::string(kLarge, '\0')},
      {"plan.dxf", thumbnail_dxf(dib, filler)},
  };
  for (const auto& c : cases) {
    const std::string path = d.write(c.name, c.bytes);
    Preview_Data data;
    const uint64_t before = bytes_read();
    read_preview_data(data, path.c_str());
    const uint64_t read = bytes_read() - before;
    EXPECT_FALSE(data.empty()) << c.name;
    EXPECT_LT(read, 1u << 20) << c.name;
  }
}
