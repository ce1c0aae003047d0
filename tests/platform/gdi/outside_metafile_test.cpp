// Metafiles written by another program: Inkscape's EMF and WMF export of
// tools/metafile_fixtures/drawing.svg (240 x 160 units). Played at their frame's size on a
// 96 dpi screen, one unit is about one pixel, so the checks below read the SVG's own
// coordinates.

#include "gdi_test_util.h"
#include "platform/codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kW = 244, kH = 164;  // the drawing and a little room

std::vector<BYTE> fixture(const std::string& name) {
  std::ifstream in(std::string(ZY_TEST_SOURCE_DIR) + "/tests/platform/gdi/fixtures/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HENHMETAFILE load(const std::string& name, const std::vector<BYTE>& b) {
  if (b.empty()) return nullptr;
  if (name.ends_with(".wmf")) return SetWinMetaFileBits(UINT(b.size()), b.data(), nullptr, nullptr);
  return SetEnhMetaFileBits(UINT(b.size()), b.data());
}

// The frame at 96 dpi: where the picture shows at its own size.
RECT actual_size(HENHMETAFILE emf) {
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  auto px = [](LONG mm100) { return LONG(std::lround(mm100 * 96.0 / 2540)); };
  return RECT{0, 0, px(h.rclFrame.right - h.rclFrame.left), px(h.rclFrame.bottom - h.rclFrame.top)};
}

// Rounding in the mapping may move a thin line by a pixel.
bool near(const MemDc& m, int x, int y, COLORREF c) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (m.at(x + dx, y + dy) == c) return true;
  return false;
}

struct Ink {
  int count = 0;
  RECT box{kW, kH, -1, -1};
};

// Non-white pixels inside [l, r) x [t, b).
Ink ink(const MemDc& m, int l, int t, int r, int b) {
  Ink k;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (m.at(x, y) != kWhite) {
        ++k.count;
        k.box = RECT{std::min<LONG>(k.box.left, x), std::min<LONG>(k.box.top, y),
                     std::max<LONG>(k.box.right, x), std::max<LONG>(k.box.bottom, y)};
      }
  return k;
}

// The text line as our own GDI draws it: `face`, 16 pixels, baseline at (x, 135).
Ink reference_text(const char* face, int x, const std::u16string& text, int l, int r) {
  MemDc m(kW, kH);
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  HGDIOBJ old = SelectObject(m, f);
  SetBkMode(m, TRANSPARENT);
  SetTextAlign(m, TA_BASELINE);
  std::string a = zy::utf16_to_cp936(text);
  TextOutA(m, x, 135, a.data(), int(a.size()));
  SelectObject(m, old);
  DeleteObject(f);
  return ink(m, l, 112, r, 150);
}

void expect_like(const Ink& got, const Ink& want, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_GT(want.count, 20);
  EXPECT_NEAR(got.count, want.count, want.count / 8);
  EXPECT_NEAR(got.box.right - got.box.left, want.box.right - want.box.left, 2);
  EXPECT_NEAR(got.box.bottom - got.box.top, want.box.bottom - want.box.top, 1);
  // On the baseline: nothing of "CAD 123" or the CJK pair hangs far below y = 135.
  EXPECT_NEAR(got.box.bottom, want.box.bottom, 2);
}

class OutsideMetafile : public ::testing::TestWithParam<const char*> {};

TEST_P(OutsideMetafile, PlaysTheDrawingsShapesWhereTheyAre) {
  const std::string name = GetParam();
  HENHMETAFILE emf = load(name, fixture(name));
  ASSERT_NE(emf, nullptr) << name;
  const RECT target = actual_size(emf);
  ASSERT_NEAR(target.right, 240, 3);
  ASSERT_NEAR(target.bottom, 160, 3);
  MemDc m(kW, kH);
  ASSERT_TRUE(PlayEnhMetaFile(m, emf, &target));
  DeleteEnhMetaFile(emf);

  // Lines and the polyline, at points along them.
  EXPECT_TRUE(near(m, 60, 10, RGB(255, 0, 0))) << "1-unit red line";
  int blue = 0;
  for (int y = 25; y < 45; ++y) blue += m.at(60, y) == RGB(0, 0, 255);
  EXPECT_TRUE(blue == 4 || blue == 5) << "4-unit blue line, " << blue << " pixels across at x 60";
  EXPECT_TRUE(near(m, 60, 35, RGB(0, 0, 255))) << "blue line where it runs";
  EXPECT_TRUE(near(m, 145, 25, RGB(0, 128, 0))) << "polyline, first leg";
  EXPECT_TRUE(near(m, 210, 25, RGB(0, 128, 0))) << "polyline, last leg";
  // Filled polygon; rectangle outline with nothing inside.
  EXPECT_EQ(m.at(50, 90), RGB(255, 160, 0)) << "polygon inside";
  EXPECT_EQ(m.at(20, 100), kWhite) << "left of the polygon's slanted side";
  EXPECT_TRUE(near(m, 110, 80, kBlack)) << "rectangle left side";
  EXPECT_TRUE(near(m, 135, 60, kBlack)) << "rectangle top side";
  EXPECT_EQ(m.at(135, 80), kWhite) << "rectangle inside";
  // Filled ellipse: its centre, not its bounding box's corner.
  EXPECT_EQ(m.at(200, 80), RGB(0, 192, 192)) << "ellipse centre";
  EXPECT_EQ(m.at(222, 80), RGB(0, 192, 192)) << "ellipse near its right end";
  EXPECT_EQ(m.at(175, 66), kWhite) << "ellipse's box corner";
  // Open arc, the upper half of a circle of radius 30 about (200, 150).
  EXPECT_TRUE(near(m, 200, 120, RGB(192, 0, 192))) << "arc top";
  EXPECT_TRUE(near(m, 179, 129, RGB(192, 0, 192))) << "arc at 45 degrees";
  EXPECT_EQ(m.at(200, 140), kWhite) << "arc is not filled";
  // Background away from every shape.
  for (POINT p : {POINT{5, 150}, POINT{60, 55}, POINT{185, 108}, POINT{235, 125}, POINT{120, 20}})
    EXPECT_EQ(m.at(p.x, p.y), kWhite) << p.x << "," << p.y;

  // Text on its baseline in DejaVu Sans, 16 units high.
  expect_like(ink(m, 0, 112, 80, 150), reference_text("DejaVu Sans", 10, u"CAD 123", 0, 80),
              "Latin line");
  // Inkscape writes the CJK line into the WMF as "??" in an ANSI code page; only the EMF
  // carries it.
  if (name.ends_with(".emf"))
    expect_like(ink(m, 85, 112, 140, 150),
                reference_text("WenQuanYi Zen Hei", 90, u"\u56fe\u7eb8", 85, 140), "CJK line");
}

INSTANTIATE_TEST_SUITE_P(Inkscape, OutsideMetafile,
                         ::testing::Values("inkscape_drawing.emf", "inkscape_drawing.wmf"));

// What each file turns into, as the calls seen by a recording DC.
TEST(OutsideMetafileCalls, PlaybackIssuesTheExpectedKindsOfCalls) {
  struct Case {
    const char* file;
    std::vector<std::string> wanted;
  };
  const Case cases[] = {
      {"inkscape_drawing.emf",
       {"SetTextAlign(24)", "BeginPath()", "MoveToEx(", "LineTo(", "PolylineTo(", "CloseFigure()",
        "EndPath()", "FillPath()", "StrokePath()", "width=4,color=FF0000", "color=00A0FF",
        "\"CAD 123\")", "\"\xE5\x9B\xBE\xE7\xBA\xB8\")", "RestoreDC("}},
      {"inkscape_drawing.wmf",
       {"SetTextAlign(24)", "MoveToEx(", "LineTo(", "Polyline(", "Polygon(",
        "width=4,color=FF0000", "color=00A0FF", "\"CAD 123\")", "RestoreDC("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HENHMETAFILE emf = load(c.file, fixture(c.file));
    ASSERT_NE(emf, nullptr);
    HDC rec = zy_create_recording_dc(kW, kH);
    const RECT target = actual_size(emf);
    ASSERT_TRUE(PlayEnhMetaFile(rec, emf, &target));
    std::vector<std::string> log = zy_recording_log(rec);
    DeleteDC(rec);
    DeleteEnhMetaFile(emf);
    for (const std::string& w : c.wanted)
      EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                              [&](const std::string& l) { return l.find(w) != std::string::npos; }))
          << "no call with " << w;
  }
}

// Enhanced metafile records, the header first; `join` makes a file of them again.
struct Record {
  uint32_t type;
  std::vector<BYTE> body;
};

std::vector<Record> records(const std::vector<BYTE>& b) {
  std::vector<Record> v;
  for (size_t off = 0; off + 8 <= b.size();) {
    uint32_t type, size;
    std::memcpy(&type, &b[off], 4);
    std::memcpy(&size, &b[off + 4], 4);
    if (size < 8 || size > b.size() - off) break;
    v.push_back({type, std::vector<BYTE>(b.begin() + off + 8, b.begin() + off + size)});
    off += size;
  }
  return v;
}

std::vector<BYTE> join(const std::vector<Record>& recs) {
  std::vector<BYTE> b;
  for (const Record& r : recs) {
    uint32_t head[2] = {r.type, uint32_t(8 + r.body.size())};
    b.insert(b.end(), reinterpret_cast<BYTE*>(head), reinterpret_cast<BYTE*>(head) + 8);
    b.insert(b.end(), r.body.begin(), r.body.end());
  }
  uint32_t bytes = uint32_t(b.size()), count = uint32_t(recs.size());
  std::memcpy(&b[48], &bytes, 4);  // header: nBytes, nRecords
  std::memcpy(&b[52], &count, 4);
  return b;
}

std::vector<BYTE> words(std::initializer_list<int32_t> v) {
  std::vector<BYTE> b(v.size() * 4);
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

void pixels_equal(const MemDc& a, const MemDc& b) {
  int diff = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (a.at(x, y) != b.at(x, y) && ++diff <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(diff, 0);
}

enum : uint32_t { kPolyBezier = 2, kPolyBezierTo = 5, kPolyBezier16 = 85, kPolyBezierTo16 = 88 };

// Writers that fit their points in 16 bits use the short forms; they draw the same.
TEST(OutsideMetafileBezier, ShortPointFormsDrawLikeTheLongOnes) {
  const std::vector<BYTE> original = fixture("inkscape_drawing.emf");
  std::vector<Record> recs = records(original);
  int rewritten = 0;
  for (Record& r : recs) {
    if (r.type != kPolyBezierTo) continue;
    uint32_t n;
    std::memcpy(&n, &r.body[16], 4);
    std::vector<BYTE> body(r.body.begin(), r.body.begin() + 20);  // bounds and count
    for (uint32_t i = 0; i < 2 * n; ++i) {
      int32_t v;
      std::memcpy(&v, &r.body[20 + 4 * i], 4);
      int16_t s = int16_t(v);
      body.insert(body.end(), reinterpret_cast<BYTE*>(&s), reinterpret_cast<BYTE*>(&s) + 2);
    }
    body.resize((body.size() + 3) & ~size_t(3), 0);
    r = Record{kPolyBezierTo16, body};
    ++rewritten;
  }
  ASSERT_GT(rewritten, 4);
  const std::vector<BYTE> shorter = join(recs);
  HENHMETAFILE a = SetEnhMetaFileBits(UINT(original.size()), original.data());
  HENHMETAFILE b = SetEnhMetaFileBits(UINT(shorter.size()), shorter.data());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const RECT target = actual_size(a);
  MemDc ma(kW, kH), mb(kW, kH);
  PlayEnhMetaFile(ma, a, &target);
  PlayEnhMetaFile(mb, b, &target);
  pixels_equal(ma, mb);
  EXPECT_EQ(mb.at(200, 80), RGB(0, 192, 192));
  DeleteEnhMetaFile(a);
  DeleteEnhMetaFile(b);
}

// The forms without "To" start at their own first point and leave the current position
// where it was: a curve from (10, 40) bulging up to y 16 at x 25, ending at (40, 30),
// then a line from the position set before it, (5, 5), down to (5, 40).
TEST(OutsideMetafileBezier, PlainFormsKeepTheCurrentPosition) {
  const RECT frame{0, 0, 1270, 1270};  // 48 pixels at 96 dpi
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(rec, nullptr);
  HENHMETAFILE empty = CloseEnhMetaFile(rec);
  std::vector<BYTE> bytes(GetEnhMetaFileBits(empty, 0, nullptr));
  GetEnhMetaFileBits(empty, UINT(bytes.size()), bytes.data());
  DeleteEnhMetaFile(empty);
  const std::vector<Record> base = records(bytes);
  ASSERT_EQ(base.size(), 2u);  // header, end of file

  for (uint32_t type : {kPolyBezier, kPolyBezier16}) {
    SCOPED_TRACE(type);
    std::vector<BYTE> curve = words({10, 10, 40, 40, 4});
    const int32_t pts[] = {10, 40, 10, 10, 40, 10, 40, 30};
    for (int32_t v : pts) {
      std::vector<BYTE> w = words({v});
      curve.insert(curve.end(), w.begin(), type == kPolyBezier ? w.end() : w.begin() + 2);
    }
    std::vector<Record> recs{base[0],
                             {27, words({5, 5})},  // MoveToEx
                             {type, curve},
                             {54, words({5, 40})},  // LineTo
                             base[1]};
    const std::vector<BYTE> file = join(recs);
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(file.size()), file.data());
    ASSERT_NE(emf, nullptr);
    MemDc m(48, 48);
    const RECT target{0, 0, 48, 48};
    ASSERT_TRUE(PlayEnhMetaFile(m, emf, &target));
    DeleteEnhMetaFile(emf);
    EXPECT_TRUE(near(m, 25, 16, kBlack)) << "curve top";
    EXPECT_TRUE(near(m, 10, 39, kBlack)) << "curve start";
    EXPECT_TRUE(near(m, 39, 29, kBlack)) << "curve end";
    EXPECT_EQ(m.at(25, 30), kWhite) << "under the curve";
    EXPECT_EQ(m.at(5, 20), kBlack) << "line from the kept position";
    EXPECT_EQ(m.at(20, 30), kWhite) << "no line from the curve's end";
  }
}

}  // namespace

namespace {

// The writer's character advances place the characters: with every advance of the Latin
// line doubled, the line is longer by the sum of its advances but the last.
TEST(OutsideMetafileText, CharacterAdvancesFromTheFilePlaceTheCharacters) {
  // Without the CJK line, which the wider line would run into.
  std::vector<Record> recs;
  for (Record& r : records(fixture("inkscape_drawing.emf"))) {
    uint32_t n = 0;
    if (r.type == 84) std::memcpy(&n, &r.body[36], 4);  // ExtTextOutW
    if (r.type != 84 || n == 7) recs.push_back(r);      // "CAD 123"
  }
  const std::vector<BYTE> original = join(recs);
  double widened_units = 0;
  for (Record& r : recs) {
    if (r.type != 84) continue;
    uint32_t n, off_dx;
    std::memcpy(&n, &r.body[36], 4);
    std::memcpy(&off_dx, &r.body[64], 4);
    ASSERT_TRUE(n == 7 && off_dx >= 8 && off_dx - 8 + 4 * n <= r.body.size());
    for (uint32_t i = 0; i < n; ++i) {
      int32_t d;
      std::memcpy(&d, &r.body[off_dx - 8 + 4 * i], 4);
      if (i + 1 < n) widened_units += d;
      d *= 2;
      std::memcpy(&r.body[off_dx - 8 + 4 * i], &d, 4);
    }
  }
  ASSERT_GT(widened_units, 0);
  const std::vector<BYTE> widened = join(recs);
  HENHMETAFILE a = SetEnhMetaFileBits(UINT(original.size()), original.data());
  HENHMETAFILE b = SetEnhMetaFileBits(UINT(widened.size()), widened.data());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const RECT target = actual_size(a);
  MemDc ma(kW, kH), mb(kW, kH);
  PlayEnhMetaFile(ma, a, &target);
  PlayEnhMetaFile(mb, b, &target);
  DeleteEnhMetaFile(a);
  DeleteEnhMetaFile(b);
  // Left of the arc.
  Ink narrow = ink(ma, 0, 112, 165, 150), wide = ink(mb, 0, 112, 165, 150);
  const double px_per_unit = 96.0 / 1200;  // Inkscape's 1200 units an inch at 96 dpi
  EXPECT_NEAR(wide.box.left, narrow.box.left, 1);
  EXPECT_NEAR(wide.box.right - narrow.box.right, widened_units * px_per_unit, 2);
}

}  // namespace
