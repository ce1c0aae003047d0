// Metafiles from outside: picture records whose bitmap headers declare absurd sizes are
// skipped whole, whatever their width, depth and height multiply to; and picture rectangles
// at the ends of the coordinate range draw nothing wrong and overflow nothing.

#include "gdi_test_util.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}

BITMAPINFOHEADER huge_header() {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 0x7FFFFFFF;
  h.biHeight = 0x7FFFFFFF;
  h.biPlanes = 1;
  h.biBitCount = 0xFFFF;
  return h;
}

bool all_white(const MemDc& dc, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dc.at(x, y) != kWhite) return false;
  return true;
}

TEST(GdiMetafileHostile, PictureRecordsWithOverflowingSizesAreSkipped) {
  // A 16-bit metafile with one stretched-DIB record (parameters in reverse order, then the
  // bitmap header and a few bytes of pixels).
  std::vector<uint8_t> rec;
  const int params[] = {0x0020, 0x00CC, 0, 4, 4, 0, 0, 16, 16, 0, 0};  // SRCCOPY .. x, y
  for (int p : params) put16(rec, p);
  const BITMAPINFOHEADER bad = huge_header();
  const auto* hb = reinterpret_cast<const uint8_t*>(&bad);
  rec.insert(rec.end(), hb, hb + sizeof bad);
  rec.resize(rec.size() + 64, 0x00);
  std::vector<uint8_t> wmf;
  const size_t words = 9 + (6 + rec.size()) / 2 + 3;
  for (int v : {1, 9, 0x300}) put16(wmf, v);
  put16(wmf, int(words & 0xFFFF));
  put16(wmf, int(words >> 16));
  put16(wmf, 0);  // objects
  put16(wmf, int(((6 + rec.size()) / 2) & 0xFFFF));
  put16(wmf, 0);
  put16(wmf, 0);
  const size_t rec_words = (6 + rec.size()) / 2;
  put16(wmf, int(rec_words & 0xFFFF));
  put16(wmf, int(rec_words >> 16));
  put16(wmf, 0x0F43);
  wmf.insert(wmf.end(), rec.begin(), rec.end());
  for (int v : {3, 0, 0}) put16(wmf, v);  // end of file
  HENHMETAFILE from_wmf = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, nullptr);
  ASSERT_NE(from_wmf, nullptr);

  // An enhanced metafile with one StretchDIBits record, its header then made hostile.
  const RECT frame{0, 0, 2540, 2540};
  HDC rec_dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec_dc, nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  const uint32_t black[4] = {0, 0, 0, 0};
  StretchDIBits(rec_dc, 0, 0, 16, 16, 0, 0, 2, 2, black, &bi, DIB_RGB_COLORS, SRCCOPY);
  HENHMETAFILE recorded = CloseEnhMetaFile(rec_dc);
  ASSERT_NE(recorded, nullptr);
  std::vector<uint8_t> emf(GetEnhMetaFileBits(recorded, 0, nullptr));
  GetEnhMetaFileBits(recorded, UINT(emf.size()), emf.data());
  DeleteEnhMetaFile(recorded);
  bool patched = false;
  for (size_t off = 0; off + 8 <= emf.size();) {
    uint32_t type, size;
    std::memcpy(&type, &emf[off], 4);
    std::memcpy(&size, &emf[off + 4], 4);
    if (size < 8) break;
    if (type == 81 && size >= 80) {  // StretchDIBits
      uint32_t off_bmi;
      std::memcpy(&off_bmi, &emf[off + 48], 4);
      const BITMAPINFOHEADER h = huge_header();
      std::memcpy(&emf[off + off_bmi], &h, sizeof h);
      patched = true;
    }
    off += size;
  }
  ASSERT_TRUE(patched);
  HENHMETAFILE from_emf = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
  ASSERT_NE(from_emf, nullptr);

  for (HENHMETAFILE mf : {from_wmf, from_emf}) {
    MemDc dc(16, 16);
    const RECT target{0, 0, 16, 16};
    EXPECT_TRUE(PlayEnhMetaFile(dc, mf, &target));
    EXPECT_TRUE(all_white(dc, 16, 16));
    DeleteEnhMetaFile(mf);
  }
}

TEST(GdiMetafileHostile, StretchDIBitsAtTheEndsOfTheRangeStaysInBounds) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  const uint32_t black[4] = {0, 0, 0, 0};
  struct Case {
    int x, y, w, h, xs, ys, ws, hs;
  };
  const Case cases[] = {
      {0, 0, 16, 16, INT_MAX - 1, 0, INT_MAX, 2},  // source far right, huge width
      {0, 0, 16, 16, 0, INT_MIN + 1, 2, INT_MAX},  // bottom-up origin overflows
      {0, 0, 16, 16, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX - 4, INT_MAX - 4, INT_MAX, INT_MAX, 0, 0, 2, 2},  // target beyond the device
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    MemDc dc(16, 16);
    StretchDIBits(dc, c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs, black, &bi, DIB_RGB_COLORS,
                  SRCCOPY);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " src " << c.xs << "," << c.ys);
    // Either nothing lands, or only the picture's own (black) pixels do.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const COLORREF p = dc.at(x, y);
        EXPECT_TRUE(p == kWhite || p == kBlack) << x << "," << y;
      }
  }
}

}  // namespace
