#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "test_support.h"
#include "zyimage/cx_image.h"

using namespace zyimage_test;

namespace {

std::string temp_path(const QTemporaryDir& dir, const char* name) {
  return dir.filePath(name).toStdString();
}

QByteArray qt_encode(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return bytes;
}

const BYTE* as_bytes(const QByteArray& b) { return reinterpret_cast<const BYTE*>(b.constData()); }

}  // namespace

// ---- Pixel memory and its layout ------------------------------------------------------------

TEST(CxImageMemory, CreateLaysOutABottomUpDib) {
  CxImage img;
  EXPECT_EQ(img.GetDIB(), nullptr);
  EXPECT_FALSE(img.IsValid());

  void* dib = img.Create(5, 3, 24, CXIMAGE_FORMAT_BMP);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib, img.GetDIB());
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 5);
  EXPECT_EQ(h->biHeight, 3);  // positive: bottom-up rows
  EXPECT_EQ(h->biBitCount, 24);
  EXPECT_EQ(img.GetEffWidth(), 16u);  // 15 bytes padded to 4

  img.SetPixelColor(0, 0, RGB(255, 0, 0));  // bottom-left
  img.SetPixelColor(4, 2, RGB(0, 0, 255));  // top-right
  const BYTE* bits = static_cast<const BYTE*>(dib) + 40;
  EXPECT_EQ(bits[0], 0);    // blue
  EXPECT_EQ(bits[2], 255);  // red: the first stored row is the bottom one
  EXPECT_EQ(bits[2 * 16 + 4 * 3], 255);

  const QImage q = img.ToQImage();
  EXPECT_EQ(q.pixel(0, 2), qRgb(255, 0, 0));
  EXPECT_EQ(q.pixel(4, 0), qRgb(0, 0, 255));

  EXPECT_TRUE(img.Destroy());
  EXPECT_EQ(img.GetDIB(), nullptr);
  EXPECT_EQ(img.GetWidth(), 0u);
}

TEST(CxImageMemory, CreateRefusesBadDepthsAndSizes) {
  struct Case {
    DWORD w, h, bpp;
    bool ok;
  } cases[] = {
      {4, 4, 1, true},       {4, 4, 4, true},           {4, 4, 8, true},
      {4, 4, 24, true},      {4, 4, 32, true},          {4, 4, 2, false},
      {4, 4, 0, false},      {0, 4, 24, false},         {4, 0, 24, false},
      {70000, 1, 8, false},  {65535, 65535, 24, false},  // 12 GB of pixels
  };
  for (const Case& c : cases) {
    CxImage img;
    EXPECT_EQ(img.Create(c.w, c.h, c.bpp) != nullptr, c.ok) << c.w << "x" << c.h << "@" << c.bpp;
    EXPECT_EQ(img.IsValid(), c.ok);
  }
  CxImage rgba;
  rgba.Create(2, 2, 32);
  EXPECT_EQ(rgba.GetBpp(), 24);
  EXPECT_TRUE(rgba.AlphaIsValid());
}

TEST(CxImageMemory, PaletteDepthsStoreIndices) {
  for (DWORD bpp : {1u, 4u, 8u}) {
    CxImage img;
    ASSERT_NE(img.Create(9, 2, bpp), nullptr);
    const BYTE top = BYTE((1u << bpp) - 1);
    img.SetPaletteColor(top, 10, 20, 30);
    for (LONG x = 0; x < 9; ++x) img.SetPixelIndex(x, 1, x % 2 ? top : 0);
    for (LONG x = 0; x < 9; ++x) {
      EXPECT_EQ(img.GetPixelIndex(x, 1), x % 2 ? top : 0) << bpp;
      EXPECT_EQ(img.GetPixelIndex(x, 0), 0) << bpp;
    }
    EXPECT_TRUE(same_rgb(img.GetPixelColor(1, 1), RGBQUAD{30, 20, 10, 0}));
    // Colours map to the nearest palette entry.
    img.SetPixelColor(0, 0, RGB(12, 19, 33));
    EXPECT_EQ(img.GetPixelIndex(0, 0), top);
  }
}

TEST(CxImageMemory, CreateFromArrayHonoursFlipAndAlpha) {
  // Two rows of 32-bit BGRA pixels, first row in memory = red.
  const BYTE pixels[] = {0, 0, 255, 200, 0, 0, 255, 200, 255, 0, 0, 50, 255, 0, 0, 50};
  CxImage up;
  ASSERT_TRUE(up.CreateFromArray(pixels, 2, 2, 32, 8, false));
  EXPECT_TRUE(same_rgb(up.GetPixelColor(0, 0), RGBQUAD{0, 0, 255, 0}));  // first row = bottom
  EXPECT_EQ(up.GetPixelColor(0, 0).rgbReserved, 200);
  CxImage down;
  ASSERT_TRUE(down.CreateFromArray(pixels, 2, 2, 32, 8, true));
  EXPECT_TRUE(same_rgb(down.GetPixelColor(1, 1), RGBQUAD{0, 0, 255, 0}));  // first row = top
  EXPECT_EQ(down.AlphaGet(1, 0), 50);

  // Blue, green, red, 0 rows (as a drawing preview stores them) stay opaque.
  const BYTE padded[] = {10, 20, 30, 0, 40, 50, 60, 0};
  CxImage opaque;
  ASSERT_TRUE(opaque.CreateFromArray(padded, 2, 1, 32, 8, true));
  EXPECT_FALSE(opaque.AlphaIsValid());
  EXPECT_TRUE(same_rgb(opaque.GetPixelColor(1, 0), RGBQUAD{40, 50, 60, 0}));

  CxImage bad;
  EXPECT_FALSE(bad.CreateFromArray(pixels, 4, 2, 32, 8, false));  // line shorter than a row
  EXPECT_FALSE(bad.CreateFromArray(nullptr, 2, 2, 32, 8, false));
}

TEST(CxImageMemory, CopiesAreDeep) {
  CxImage a = make_pattern(4, 3);
  a.AlphaCreate();
  a.AlphaSet(1, 1, 7);
  CxImage b(a);
  CxImage c;
  c = a;
  a.SetPixelColor(1, 1, RGB(1, 2, 3));
  a.AlphaSet(1, 1, 9);
  for (const CxImage* img : {&b, &c}) {
    EXPECT_TRUE(same_rgb(img->GetPixelColor(1, 1), RGBQUAD{100, 20, 20, 0}));
    EXPECT_EQ(img->AlphaGet(1, 1), 7);
  }
  CxImage no_alpha;
  no_alpha.Copy(a, true, true, false);
  EXPECT_FALSE(no_alpha.AlphaIsValid());
  EXPECT_EQ(no_alpha.GetWidth(), 4u);
}

// ---- Pixels, alpha and transparency ---------------------------------------------------------

TEST(CxImagePixels, OutsideTheImageReadsZeroAndWritesNothing) {
  CxImage img = make_pattern(3, 3);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 3}}) {
    const RGBQUAD c = img.GetPixelColor(x, y);
    EXPECT_EQ(c.rgbRed | c.rgbGreen | c.rgbBlue | c.rgbReserved, 0);
    img.SetPixelColor(x, y, RGB(1, 1, 1));
    EXPECT_EQ(img.GetPixelIndex(x, y), 0);
  }
  CxImage empty;
  empty.SetPixelColor(0, 0, RGB(1, 1, 1));
  empty.DrawLine(0, 5, 0, 5, RGB(1, 1, 1));
  EXPECT_FALSE(empty.IsValid());
}

TEST(CxImagePixels, AlphaCallsAndStrip) {
  CxImage img = make_pattern(2, 2);
  EXPECT_FALSE(img.AlphaIsValid());
  EXPECT_EQ(img.GetPixelColor(0, 0, true).rgbReserved, 255);  // opaque without a channel
  EXPECT_EQ(img.GetPixelColor(0, 0, false).rgbReserved, 0);
  img.AlphaSet(10);  // no channel: nothing
  EXPECT_FALSE(img.AlphaIsValid());

  ASSERT_TRUE(img.AlphaCreate());
  EXPECT_EQ(img.AlphaGet(1, 1), 255);
  img.AlphaSet(0);
  img.AlphaSet(1, 1, 255);
  EXPECT_EQ(img.GetPixelColor(0, 0).rgbReserved, 0);
  img.SetPixelColor(1, 0, RGBQUAD{0, 0, 0, 128}, true);
  EXPECT_EQ(img.AlphaGet(1, 0), 128);

  // Stripping blends over the background colour (white unless set).
  img.AlphaStrip();
  EXPECT_FALSE(img.AlphaIsValid());
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 0), RGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(1, 0), RGBQUAD{127, 127, 127, 0}, 1));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(1, 1), RGBQUAD{100, 20, 20, 0}));
}

TEST(CxImagePixels, TransparencyOfThePixelAtTheOrigin) {
  // What an image entity does to make its corner colour transparent, on both kinds of image.
  CxImage pal;
  pal.Create(2, 2, 8);
  pal.SetPaletteColor(3, RGB(9, 8, 7));
  pal.SetPixelIndex(0, 0, 3);
  pal.SetTransIndex(pal.GetPixelIndex(0, 0));
  pal.SetTransColor(pal.GetPixelColor(0, 0));
  EXPECT_EQ(pal.GetTransIndex(), 3);
  EXPECT_TRUE(pal.IsTransparent());
  EXPECT_TRUE(same_rgb(pal.GetTransColor(), RGBQUAD{7, 8, 9, 0}));
  EXPECT_EQ(qAlpha(pal.ToQImage().pixel(0, 1)), 0);
  EXPECT_EQ(qAlpha(pal.ToQImage().pixel(1, 1)), 255);

  CxImage rgb = make_pattern(2, 2);
  EXPECT_EQ(rgb.GetTransIndex(), -1);
  EXPECT_EQ(rgb.GetPixelIndex(0, 0), 0);
  rgb.SetTransIndex(rgb.GetPixelIndex(0, 0));
  EXPECT_TRUE(rgb.IsTransparent());
  rgb.SetTransIndex(-5);
  EXPECT_EQ(rgb.GetTransIndex(), -1);
}

TEST(CxImagePixels, DrawLineTakesBothXThenBothYAndIncludesEnds) {
  CxImage img;
  img.Create(10, 10, 24);
  img.DrawLine(1, 8, 2, 2, RGB(255, 0, 0));  // x 1..8 along y = 2
  for (LONG x = 0; x < 10; ++x)
    EXPECT_EQ(img.GetPixelColor(x, 2).rgbRed, (x >= 1 && x <= 8) ? 255 : 0) << x;
  img.DrawLine(0, 9, 0, 9, RGB(0, 255, 0));  // the diagonal
  for (LONG i = 0; i < 10; ++i) EXPECT_EQ(img.GetPixelColor(i, i).rgbGreen, 255);
  // Far-away endpoints are clipped, not walked: crossing the image at y = 5.
  img.DrawLine(-2000000000, 2000000000, 5, 5, RGB(0, 0, 255));
  for (LONG x = 0; x < 10; ++x) EXPECT_EQ(img.GetPixelColor(x, 5).rgbBlue, 255) << x;
  img.DrawLine(-50, -10, 0, 9, RGB(1, 1, 1));  // wholly outside: nothing
}

// ---- Geometry --------------------------------------------------------------------------------

TEST(CxImageGeometry, MirrorAndQuarterTurnsMoveCorners) {
  // 3 x 2 image, corners marked: bottom-left A, bottom-right B, top-left C.
  const COLORREF A = RGB(255, 0, 0), B = RGB(0, 255, 0), C = RGB(0, 0, 255);
  const auto make = [&] {
    CxImage img;
    img.Create(3, 2, 24);
    img.SetPixelColor(0, 0, A);
    img.SetPixelColor(2, 0, B);
    img.SetPixelColor(0, 1, C);
    img.AlphaCreate();
    img.AlphaSet(0, 0, 17);
    return img;
  };
  const auto is = [](const CxImage& img, LONG x, LONG y, COLORREF c) {
    const RGBQUAD p = img.GetPixelColor(x, y, false);
    return RGB(p.rgbRed, p.rgbGreen, p.rgbBlue) == c;
  };
  CxImage m = make();
  ASSERT_TRUE(m.Mirror());
  EXPECT_TRUE(is(m, 2, 0, A));
  EXPECT_TRUE(is(m, 0, 0, B));
  EXPECT_TRUE(is(m, 2, 1, C));
  EXPECT_EQ(m.AlphaGet(2, 0), 17);

  CxImage l = make();
  ASSERT_TRUE(l.RotateLeft());  // counter-clockwise: bottom-left goes to bottom-right
  ASSERT_EQ(l.GetWidth(), 2u);
  ASSERT_EQ(l.GetHeight(), 3u);
  EXPECT_TRUE(is(l, 1, 0, A));
  EXPECT_TRUE(is(l, 1, 2, B));
  EXPECT_TRUE(is(l, 0, 0, C));
  EXPECT_EQ(l.AlphaGet(1, 0), 17);

  CxImage r = make();
  CxImage out;
  ASSERT_TRUE(r.RotateRight(&out));  // into another image; the source stays
  EXPECT_EQ(r.GetWidth(), 3u);
  EXPECT_TRUE(is(out, 0, 2, A));
  EXPECT_TRUE(is(out, 0, 0, B));
  EXPECT_TRUE(is(out, 1, 2, C));

  // Free rotation by right angles matches the exact turns; 180 degrees both ways.
  CxImage q = make();
  ASSERT_TRUE(q.Rotate2(90.0f));
  EXPECT_EQ(q.GetWidth(), 2u);
  EXPECT_TRUE(is(q, 1, 0, A));
  CxImage h = make();
  ASSERT_TRUE(h.Rotate2(-180.0f));
  EXPECT_TRUE(is(h, 2, 1, A));
  EXPECT_TRUE(is(h, 0, 1, B));
}

TEST(CxImageGeometry, FreeRotationGrowsAndClearsTheCorners) {
  CxImage img;
  img.Create(20, 10, 24);
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 20; ++x) img.SetPixelColor(x, y, RGB(200, 50, 10));
  CxImage out;
  ASSERT_TRUE(img.Rotate2(45.0f, &out, CxImage::IM_BILINEAR, CxImage::OM_BACKGROUND, nullptr,
                          true, false));
  EXPECT_EQ(out.GetWidth(), 21u);  // 20·cos45 + 10·sin45 = 21.2
  EXPECT_EQ(out.GetHeight(), 21u);
  EXPECT_EQ(out.GetBpp(), 24);
  ASSERT_TRUE(out.AlphaIsValid());       // no background colour: the corners are clear
  EXPECT_EQ(out.AlphaGet(0, 0), 0);
  EXPECT_EQ(out.AlphaGet(10, 10), 255);  // the centre is the picture
  EXPECT_TRUE(same_rgb(out.GetPixelColor(10, 10), RGBQUAD{10, 50, 200, 0}));

  // A replacement colour fills the corners instead, opaque.
  const RGBQUAD green{0, 255, 0, 0};
  CxImage filled;
  ASSERT_TRUE(img.Rotate2(30.0f, &filled, CxImage::IM_NEAREST_NEIGHBOUR, CxImage::OM_COLOR,
                          &green, true, true));
  EXPECT_EQ(filled.GetWidth(), 20u);  // size kept
  EXPECT_FALSE(filled.AlphaIsValid());
  EXPECT_TRUE(same_rgb(filled.GetPixelColor(0, 0), green));

  // Counter-clockwise: a mark right of the centre ends up above it after +90 (free path).
  CxImage mark;
  mark.Create(9, 9, 24);
  mark.SetPixelColor(8, 4, RGB(255, 255, 255));
  ASSERT_TRUE(mark.Rotate2(90.0f, nullptr, CxImage::IM_NEAREST_NEIGHBOUR,
                           CxImage::OM_BACKGROUND, nullptr, false, false));
  EXPECT_EQ(mark.GetPixelColor(4, 8).rgbRed, 255);
}

// ---- Files and memory ------------------------------------------------------------------------

TEST(CxImageCodecs, RoundTripsInEveryWritableFormat) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    DWORD type;
    const char* name;
    int tolerance;
  } cases[] = {
      {CXIMAGE_FORMAT_BMP, "a.bmp", 0},  {CXIMAGE_FORMAT_GIF, "a.gif", 0},
      {CXIMAGE_FORMAT_JPG, "a.jpg", 24}, {CXIMAGE_FORMAT_PNG, "a.png", 0},
      {CXIMAGE_FORMAT_TIF, "a.tif", 0},  {CXIMAGE_FORMAT_PNM, "a.ppm", 0},
      {CXIMAGE_FORMAT_ICO, "a.ico", 0},  {CXIMAGE_FORMAT_JP2, "a.jp2", 0},
      {CXIMAGE_FORMAT_JPC, "a.j2c", 0},  {CXIMAGE_FORMAT_WMF, "a.wmf", 0},
      {CXIMAGE_FORMAT_TGA, "a.tga", 0},
  };
  // Smooth for JPEG's sake, and under 256 colours for GIF's.
  const CxImage src = make_pattern(12, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage img(src);
    const std::string path = temp_path(dir, c.name);
    ASSERT_TRUE(img.Save(path.c_str(), c.type)) << img.GetLastError();
    for (DWORD load_type : {c.type, DWORD(CXIMAGE_FORMAT_UNKNOWN)}) {
      CxImage back(path.c_str(), load_type);
      ASSERT_TRUE(back.IsValid()) << back.GetLastError() << ", loaded as " << load_type;
      EXPECT_EQ(back.GetType(), c.type);
      EXPECT_EQ(back.GetNumFrames(), 1);
      ASSERT_EQ(back.GetWidth(), 12u);
      ASSERT_EQ(back.GetHeight(), 10u);
      for (LONG y = 0; y < 10; ++y)
        for (LONG x = 0; x < 12; ++x)
          ASSERT_TRUE(same_rgb(back.GetPixelColor(x, y), src.GetPixelColor(x, y), c.tolerance))
              << x << "," << y;
    }
    // The memory forms give the file's bytes.
    BYTE* buffer = nullptr;
    LONG size = 0;
    ASSERT_TRUE(img.Encode(buffer, size, c.type));
    ASSERT_NE(buffer, nullptr);
    CxImage decoded;
    EXPECT_TRUE(decoded.Decode(buffer, DWORD(size), c.type));
    EXPECT_TRUE(same_rgb(decoded.GetPixelColor(11, 9), src.GetPixelColor(11, 9), c.tolerance));
    EXPECT_TRUE(img.FreeMemory(buffer));
  }
}

TEST(CxImageCodecs, PaletteAlphaAndResolutionSurviveTheirFormats) {
  QTemporaryDir dir;
  // An 8-bit image with a transparent index, through GIF and PNG.
  CxImage pal;
  pal.Create(4, 4, 8);
  pal.SetPaletteColor(5, RGB(250, 10, 10));
  pal.SetPixelIndex(1, 1, 5);
  pal.SetTransIndex(0);
  for (DWORD type : {DWORD(CXIMAGE_FORMAT_GIF), DWORD(CXIMAGE_FORMAT_PNG)}) {
    std::vector<BYTE> bytes;
    ASSERT_TRUE(pal.Encode(bytes, type));
    CxImage back(bytes.data(), DWORD(bytes.size()), type);
    ASSERT_TRUE(back.IsValid());
    EXPECT_TRUE(same_rgb(back.GetPixelColor(1, 1), RGBQUAD{10, 10, 250, 0})) << type;
    // The clear index comes back as transparency (index or channel).
    EXPECT_TRUE(is_clear(back, 0, 0)) << type;
    EXPECT_FALSE(is_clear(back, 1, 1)) << type;
  }

  // A 24-bit image with an alpha channel keeps it through PNG and TIF; GIF keeps on/off.
  CxImage rgba = make_pattern(3, 3);
  rgba.AlphaCreate();
  rgba.AlphaSet(0, 0, 0);
  rgba.AlphaSet(1, 0, 100);
  for (DWORD type : {DWORD(CXIMAGE_FORMAT_PNG), DWORD(CXIMAGE_FORMAT_TIF),
                     DWORD(CXIMAGE_FORMAT_TGA)}) {
    std::vector<BYTE> bytes;
    ASSERT_TRUE(rgba.Encode(bytes, type));
    CxImage back(bytes.data(), DWORD(bytes.size()), type);
    ASSERT_TRUE(back.AlphaIsValid()) << type;
    EXPECT_EQ(back.AlphaGet(0, 0), 0);
    EXPECT_EQ(back.AlphaGet(1, 0), 100);
    EXPECT_EQ(back.AlphaGet(2, 2), 255);
  }
  std::vector<BYTE> gif;
  ASSERT_TRUE(rgba.Encode(gif, CXIMAGE_FORMAT_GIF));
  CxImage gif_back(gif.data(), DWORD(gif.size()), CXIMAGE_FORMAT_GIF);
  EXPECT_TRUE(is_clear(gif_back, 0, 0));
  EXPECT_TRUE(is_clear(gif_back, 1, 0));  // alpha under half
  EXPECT_FALSE(is_clear(gif_back, 2, 2));
  EXPECT_TRUE(same_rgb(gif_back.GetPixelColor(2, 2), rgba.GetPixelColor(2, 2)));

  // Resolution goes into the file.
  CxImage dpi = make_pattern(2, 2);
  dpi.SetXDPI(300);
  dpi.SetYDPI(150);
  EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(dpi.GetDIB())->biXPelsPerMeter, 11811);
  {
    // A resolution past what the field holds saturates instead of wrapping.
    CxImage fine = make_pattern(1, 1);
    fine.SetXDPI(60000000);
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(fine.GetDIB())->biXPelsPerMeter,
              std::numeric_limits<LONG>::max());
  }
  for (DWORD type : {DWORD(CXIMAGE_FORMAT_BMP), DWORD(CXIMAGE_FORMAT_PNG)}) {
    std::vector<BYTE> bytes;
    ASSERT_TRUE(dpi.Encode(bytes, type));
    CxImage back(bytes.data(), DWORD(bytes.size()), type);
    EXPECT_EQ(back.GetXDPI(), 300) << type;
    EXPECT_EQ(back.GetYDPI(), 150) << type;
  }
}

TEST(CxImageCodecs, GifReducesManyColoursToAPalette) {
  CxImage img;
  img.Create(64, 64, 24);
  for (LONG y = 0; y < 64; ++y)
    for (LONG x = 0; x < 64; ++x) img.SetPixelColor(x, y, RGB(BYTE(4 * x), BYTE(4 * y), BYTE(2 * (x + y))));
  std::vector<BYTE> bytes;
  ASSERT_TRUE(img.Encode(bytes, CXIMAGE_FORMAT_GIF)) << img.GetLastError();
  CxImage back(bytes.data(), DWORD(bytes.size()), CXIMAGE_FORMAT_GIF);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetWidth(), 64u);
  double error = 0;
  for (LONG y = 0; y < 64; ++y)
    for (LONG x = 0; x < 64; ++x) {
      const RGBQUAD a = img.GetPixelColor(x, y), b = back.GetPixelColor(x, y);
      error += std::abs(a.rgbRed - b.rgbRed) + std::abs(a.rgbGreen - b.rgbGreen) +
               std::abs(a.rgbBlue - b.rgbBlue);
    }
  EXPECT_LT(error / (64 * 64 * 3), 9.0);  // mean error per channel; a fixed cube gives ~13
}

TEST(CxImageCodecs, BottomRowIsRowZeroInLoadedFiles) {
  QImage q(2, 3, QImage::Format_RGB32);
  q.fill(qRgb(0, 0, 0));
  q.setPixel(0, 0, qRgb(255, 0, 0));  // top-left in the file
  q.setPixel(0, 2, qRgb(0, 0, 255));  // bottom-left in the file
  const QByteArray png = qt_encode(q, "PNG");
  CxImage img(as_bytes(png), DWORD(png.size()), CXIMAGE_FORMAT_PNG);
  ASSERT_TRUE(img.IsValid());
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 0), RGBQUAD{255, 0, 0, 0}));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 2), RGBQUAD{0, 0, 255, 0}));
}

TEST(CxImageCodecs, MisnamedFilesAreReadByTheirContent) {
  const QByteArray png = qt_encode(make_pattern(3, 2).ToQImage(), "PNG");
  CxImage img(as_bytes(png), DWORD(png.size()), CXIMAGE_FORMAT_JPG);
  ASSERT_TRUE(img.IsValid());
  EXPECT_EQ(img.GetType(), DWORD(CXIMAGE_FORMAT_PNG));
}

TEST(CxImageCodecs, FramesOfAnAnimatedGif) {
  const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<GifFrame> frames;
  for (uint8_t c : {uint8_t(1), uint8_t(2), uint8_t(3)}) frames.push_back(GifFrame{std::vector<uint8_t>(6, c), -1});
  frames[2].indices[0] = 0;  // top-left of the last frame differs
  const QByteArray gif = make_gif(3, 2, palette, frames);
  QTemporaryDir dir;
  const std::string path = temp_path(dir, "anim.gif");
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gif);
  }
  const RGBQUAD expect[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
  for (LONG i = 0; i < 3; ++i) {
    CxImage img(CXIMAGE_FORMAT_GIF);
    img.SetFrame(i);
    ASSERT_TRUE(img.Load(path.c_str(), CXIMAGE_FORMAT_GIF)) << i << img.GetLastError();
    EXPECT_EQ(img.GetNumFrames(), 3);
    EXPECT_EQ(img.GetWidth(), 3u);
    EXPECT_TRUE(same_rgb(img.GetPixelColor(2, 0), expect[i])) << i;
  }
  CxImage last(CXIMAGE_FORMAT_GIF);
  last.SetFrame(2);
  ASSERT_TRUE(last.Decode(as_bytes(gif), DWORD(gif.size()), 0));
  EXPECT_TRUE(same_rgb(last.GetPixelColor(0, 1), RGBQUAD{0, 0, 0, 0}));  // top-left

  CxImage beyond(CXIMAGE_FORMAT_GIF);
  beyond.SetFrame(3);
  EXPECT_FALSE(beyond.Load(path.c_str(), CXIMAGE_FORMAT_GIF));
  EXPECT_FALSE(beyond.IsValid());

  CxImage single(as_bytes(qt_encode(make_pattern(2, 2).ToQImage(), "PNG")), 0, 0);
  EXPECT_FALSE(single.IsValid());  // zero size
}

TEST(CxImageCodecs, PathsAreCodePage936) {
  // Kernel strings, file names included, are CP936 bytes.
  QTemporaryDir dir;
  const std::string name = zy::utf8_to_cp936("图片.png");
  ASSERT_NE(name, "图片.png");
  const std::string path = dir.path().toStdString() + "/" + name;
  CxImage img = make_pattern(2, 2);
  ASSERT_TRUE(img.Save(path.c_str(), CXIMAGE_FORMAT_PNG)) << img.GetLastError();
  EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8("图片.png"))));
  EXPECT_TRUE(CxImage(path.c_str(), CXIMAGE_FORMAT_UNKNOWN).IsValid());
}

// PNG, the picture export's format, is built into Qt: writing one loads none of the image
// plugins, which would cost a converter a good part of its start-up.
TEST(CxImageCodecs, PngIsWrittenWithoutLoadingImagePlugins) {
  QTemporaryDir dir;
  CxImage img = make_pattern(4, 3);
  ASSERT_TRUE(img.Save(temp_path(dir, "a.png").c_str(), CXIMAGE_FORMAT_PNG)) << img.GetLastError();
  ASSERT_TRUE(img.SavePixels(img.ToQImage(), temp_path(dir, "b.png").c_str(), CXIMAGE_FORMAT_PNG))
      << img.GetLastError();
  QFile maps("/proc/self/maps");
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_FALSE(maps.readAll().contains("plugins/imageformats/"));
  QImage back(QString::fromStdString(temp_path(dir, "b.png")));
  EXPECT_EQ(back.size(), QSize(4, 3));
}

TEST(CxImageCodecs, SaveKeepsTheOldFileWhenItFails) {
  QTemporaryDir dir;
  const std::string path = temp_path(dir, "keep.bmp");
  CxImage img = make_pattern(3, 3);
  ASSERT_TRUE(img.Save(path.c_str(), CXIMAGE_FORMAT_BMP));
  const qint64 size = QFileInfo(QString::fromStdString(path)).size();
  // Types with no writer, no type, and an empty image all fail without touching the file.
  EXPECT_FALSE(img.Save(path.c_str(), CXIMAGE_FORMAT_PCX));
  EXPECT_FALSE(img.Save(path.c_str(), CXIMAGE_FORMAT_RAS));
  EXPECT_FALSE(img.Save(path.c_str(), CXIMAGE_FORMAT_UNKNOWN));
  CxImage empty;
  EXPECT_FALSE(empty.Save(path.c_str(), CXIMAGE_FORMAT_BMP));
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), size);
  EXPECT_TRUE(CxImage(path.c_str(), CXIMAGE_FORMAT_BMP).IsValid());
  // A folder that does not exist.
  EXPECT_FALSE(img.Save(temp_path(dir, "no/such/dir.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  BYTE* buffer = reinterpret_cast<BYTE*>(1);
  LONG n = 5;
  EXPECT_FALSE(empty.Encode(buffer, n, CXIMAGE_FORMAT_PNG));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(n, 0);
}

// ---- Hostile and unsupported input -------------------------------------------------------------

TEST(CxImageHostile, BadInputIsRefusedCleanly) {
  const QByteArray png = qt_encode(make_pattern(12, 10).ToQImage(), "PNG");
  // A PNG whose header declares 100000 x 100000 pixels, with a valid chunk checksum.
  QByteArray huge_png = png;
  const char dims[8] = {0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0)};
  huge_png.replace(16, 8, QByteArray(dims, 8));
  const uint32_t crc = png_crc(huge_png.constData() + 12, 17);  // type and data of IHDR
  for (int i = 0; i < 4; ++i) huge_png[29 + i] = char(crc >> (24 - 8 * i));
  // A BMP declaring 60000 x 60000 at 24 bits, with no pixels behind it.
  std::vector<BYTE> bmp;
  ASSERT_TRUE(make_pattern(2, 2).Encode(bmp, CXIMAGE_FORMAT_BMP));
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, bmp.data() + 14, sizeof(bih));
  bih.biWidth = 60000;
  bih.biHeight = 60000;
  std::memcpy(bmp.data() + 14, &bih, sizeof(bih));
  // A GIF declaring a 65535 x 65535 screen.
  const uint8_t palette[4][3] = {};
  QByteArray gif = make_gif(2, 2, palette, {GifFrame{std::vector<uint8_t>(4, 1), -1}});
  gif[6] = gif[7] = gif[8] = gif[9] = char(0xFF);

  // A JPEG 2000 codestream whose size marker declares 100000 x 100000 pixels in one tile.
  std::vector<BYTE> j2c;
  ASSERT_TRUE(make_pattern(4, 4).Encode(j2c, CXIMAGE_FORMAT_JPC));
  ASSERT_GT(j2c.size(), 16u);
  const BYTE big[4] = {0x00, 0x01, 0x86, 0xA0};
  std::memcpy(j2c.data() + 8, big, 4);
  std::memcpy(j2c.data() + 12, big, 4);
  std::memcpy(j2c.data() + 24, big, 4);
  std::memcpy(j2c.data() + 28, big, 4);

  struct Case {
    const char* what;
    QByteArray bytes;
    DWORD type;
  } cases[] = {
      {"huge jpeg 2000", QByteArray(reinterpret_cast<const char*>(j2c.data()), qsizetype(j2c.size())),
       CXIMAGE_FORMAT_JPC},
      {"truncated png", png.left(png.size() / 2), CXIMAGE_FORMAT_PNG},
      {"truncated png, detected", png.left(40), CXIMAGE_FORMAT_UNKNOWN},
      {"huge png", huge_png, CXIMAGE_FORMAT_PNG},
      {"huge bmp", QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())),
       CXIMAGE_FORMAT_BMP},
      {"huge gif", gif, CXIMAGE_FORMAT_GIF},
      {"noise", QByteArray(300, char(0x5A)), CXIMAGE_FORMAT_UNKNOWN},
      {"one byte", QByteArray(1, 'B'), CXIMAGE_FORMAT_BMP},
  };
  for (const Case& c : cases) {
    CxImage img(as_bytes(c.bytes), DWORD(c.bytes.size()), c.type);
    EXPECT_FALSE(img.IsValid()) << c.what;
    EXPECT_EQ(img.GetDIB(), nullptr) << c.what;
    EXPECT_STRNE(img.GetLastError(), "") << c.what;
  }
  CxImage missing("/nonexistent/zy-image.png", CXIMAGE_FORMAT_PNG);
  EXPECT_FALSE(missing.IsValid());
  CxImage null_data(nullptr, 10, CXIMAGE_FORMAT_PNG);
  EXPECT_FALSE(null_data.IsValid());
}

TEST(CxImageHostile, FormatsWithoutAReaderFailCleanly) {
  // PCX, PGX and Sun raster headers; damaged JPEG 2000 and metafile headers.
  struct Case {
    DWORD type;
    QByteArray bytes;
  } cases[] = {
      {CXIMAGE_FORMAT_PCX, QByteArray("\x0A\x05\x01\x08", 4) + QByteArray(200, 0)},
      {CXIMAGE_FORMAT_JP2, QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12) + QByteArray(64, 0)},
      {CXIMAGE_FORMAT_JPC, QByteArray("\xFF\x4F\xFF\x51", 4) + QByteArray(64, 0)},
      {CXIMAGE_FORMAT_PGX, QByteArray("PG ML + 8 4 4\n") + QByteArray(16, 1)},
      {CXIMAGE_FORMAT_RAS, QByteArray("\x59\xA6\x6A\x95", 4) + QByteArray(64, 0)},
      {CXIMAGE_FORMAT_WMF, QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, 0)},
  };
  for (const Case& c : cases) {
    CxImage img(as_bytes(c.bytes), DWORD(c.bytes.size()), c.type);
    EXPECT_FALSE(img.IsValid()) << c.type;
  }
}

// ---- Metafiles ---------------------------------------------------------------------------------

namespace {

// A plain (not placeable) metafile built record by record.
class WmfBuilder {
 public:
  void record(uint16_t function, const std::vector<BYTE>& params) {
    put32(records_, uint32_t(3 + params.size() / 2));
    put16(records_, function);
    records_.insert(records_.end(), params.begin(), params.end());
  }
  QByteArray bytes() const {
    std::vector<BYTE> v;
    put16(v, 1);
    put16(v, 9);
    put16(v, 0x0300);
    put32(v, uint32_t(9 + records_.size() / 2 + 3));
    put16(v, 0);
    put32(v, 0);
    put16(v, 0);
    v.insert(v.end(), records_.begin(), records_.end());
    put32(v, 3);
    put16(v, 0);
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
  }
  static void put16(std::vector<BYTE>& v, uint32_t x) {
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
  }
  static void put32(std::vector<BYTE>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
  }

 private:
  std::vector<BYTE> records_;
};

// DIBSTRETCHBLT parameters holding a 2 x 2, 8-bit DIB with a two-entry colour table:
// bottom row index 1 (red), top row index 0 (green).
std::vector<BYTE> stretch_blt_params() {
  std::vector<BYTE> p;
  WmfBuilder::put32(p, SRCCOPY);
  for (int v : {2, 2, 0, 0, 2, 2, 0, 0}) WmfBuilder::put16(p, uint32_t(v));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biClrUsed = 2;
  const BYTE* hb = reinterpret_cast<const BYTE*>(&h);
  p.insert(p.end(), hb, hb + sizeof(h));
  const BYTE table[8] = {0, 255, 0, 0, 0, 0, 255, 0};
  p.insert(p.end(), table, table + 8);
  const BYTE rows[8] = {1, 1, 0, 0, 0, 0, 0, 0};
  p.insert(p.end(), rows, rows + 8);
  return p;
}

}  // namespace

TEST(CxImageMetafile, RasterMetafilesKeepTheirPixels) {
  WmfBuilder plain;
  plain.record(0x020C, {2, 0, 2, 0});  // window extent
  plain.record(0x0B41, stretch_blt_params());
  const QByteArray wmf = plain.bytes();
  CxImage img(as_bytes(wmf), DWORD(wmf.size()), CXIMAGE_FORMAT_UNKNOWN);
  ASSERT_TRUE(img.IsValid()) << img.GetLastError();
  EXPECT_EQ(img.GetType(), DWORD(CXIMAGE_FORMAT_WMF));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(1, 0), RGBQUAD{0, 0, 255, 0}));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 1), RGBQUAD{0, 255, 0, 0}));

  // Our own files are placeable, with a valid checksum over the first ten words.
  std::vector<BYTE> ours;
  ASSERT_TRUE(make_pattern(3, 2).Encode(ours, CXIMAGE_FORMAT_WMF));
  ASSERT_GT(ours.size(), 22u);
  EXPECT_EQ(ours[0], 0xD7);
  uint16_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum ^= uint16_t(ours[i] | (ours[i + 1] << 8));
  EXPECT_EQ(sum, uint16_t(ours[20] | (ours[21] << 8)));

  // Damaged and truncated files.
  QByteArray damaged = wmf;
  damaged[18] = char(0xFF);  // first record's size runs past the end
  damaged[19] = char(0xFF);
  QByteArray emf(88, 0);
  emf[0] = 1;
  emf.replace(40, 4, " EMF");
  for (const QByteArray& bad : {damaged, emf, wmf.left(30)}) {
    CxImage refused(as_bytes(bad), DWORD(bad.size()), CXIMAGE_FORMAT_WMF);
    EXPECT_FALSE(refused.IsValid());
  }
  CxImage huge;
  huge.Create(40000, 2, 1);
  std::vector<BYTE> out;
  EXPECT_FALSE(huge.Encode(out, CXIMAGE_FORMAT_WMF));  // 16-bit coordinates
  EXPECT_FALSE(huge.Encode(out, CXIMAGE_FORMAT_ICO));  // icons stop at 256, never shrink
}

TEST(CxImageMetafile, VectorMetafilesAreRendered) {
  // An enhanced metafile of 2 x 1 cm recorded through the GDI layer: left half red.
  const RECT frame{0, 0, 2000, 1000};
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old_brush = SelectObject(rec, red);
  HGDIOBJ old_pen = SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 38, 38);
  SelectObject(rec, old_brush);
  SelectObject(rec, old_pen);
  DeleteObject(red);
  HENHMETAFILE handle = CloseEnhMetaFile(rec);
  ASSERT_NE(handle, nullptr);
  std::vector<BYTE> bits(GetEnhMetaFileBits(handle, 0, nullptr));
  ASSERT_FALSE(bits.empty());
  GetEnhMetaFileBits(handle, UINT(bits.size()), bits.data());
  DeleteEnhMetaFile(handle);

  CxImage img(bits.data(), DWORD(bits.size()), CXIMAGE_FORMAT_UNKNOWN);
  ASSERT_TRUE(img.IsValid()) << img.GetLastError();
  EXPECT_EQ(img.GetType(), DWORD(CXIMAGE_FORMAT_WMF));
  EXPECT_NEAR(double(img.GetWidth()), 2000 * 96 / 2540.0, 1.5);  // 2 cm at 96 dpi
  EXPECT_NEAR(double(img.GetHeight()), 1000 * 96 / 2540.0, 1.5);
  const LONG top = LONG(img.GetHeight()) - 1;
  EXPECT_TRUE(same_rgb(img.GetPixelColor(3, top - 3), RGBQUAD{0, 0, 255, 0}));  // red
  EXPECT_TRUE(same_rgb(img.GetPixelColor(LONG(img.GetWidth()) - 3, 3),
                       RGBQUAD{255, 255, 255, 0}));  // white background

  // A Windows metafile with vector drawing beside a picture is played, not refused.
  WmfBuilder mixed;
  mixed.record(0x020C, {2, 0, 2, 0});
  mixed.record(0x0214, {0, 0, 0, 0});  // MoveTo
  mixed.record(0x0213, {2, 0, 2, 0});  // LineTo
  mixed.record(0x0B41, stretch_blt_params());
  const QByteArray wmf = mixed.bytes();
  CxImage played(as_bytes(wmf), DWORD(wmf.size()), CXIMAGE_FORMAT_WMF);
  EXPECT_TRUE(played.IsValid()) << played.GetLastError();
}

// Pixels saved straight from a picture come out as Save writes the same image: same pixels,
// the image's resolution; types not written through Qt are refused and leave no file.
TEST(CxImageCodecs, SavePixelsWritesAsSaveDoes) {
  QTemporaryDir dir;
  QImage picture(7, 5, QImage::Format_RGB32);
  picture.fill(0xFF102030u);
  picture.setPixel(6, 0, 0xFFA0B0C0u);
  CxImage image;
  image.SetXDPI(150);
  image.SetYDPI(150);
  const std::string png = temp_path(dir, "p.png");
  ASSERT_TRUE(image.SavePixels(picture, png.c_str(), CXIMAGE_FORMAT_PNG)) << image.GetLastError();
  CxImage back(png.c_str(), 0);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetWidth(), 7u);
  EXPECT_EQ(back.GetXDPI(), 150);
  // Row 0 of the image library is the bottom row.
  EXPECT_EQ(back.GetPixelColor(6, 4).rgbRed, 0xA0);
  EXPECT_EQ(back.GetPixelColor(0, 0).rgbBlue, 0x30);
  EXPECT_EQ(picture.dotsPerMeterX(), QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX());

  const std::string bmp = temp_path(dir, "p.bmp");
  EXPECT_FALSE(image.SavePixels(picture, bmp.c_str(), CXIMAGE_FORMAT_BMP));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bmp)));
}
