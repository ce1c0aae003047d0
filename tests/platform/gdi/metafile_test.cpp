// Enhanced and Windows metafiles: record then play back, the byte image, and a hand-made
// 16-bit metafile converted and played.

#include "gdi_test_util.h"
#include "platform/codec.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws the same picture into any DC.
void picture(HDC dc) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 0, RGB(0, 0, 255));
  HGDIOBJ ob = SelectObject(dc, red);
  HGDIOBJ op = SelectObject(dc, blue);
  Rectangle(dc, 5, 5, 40, 30);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 50, 10, 90, 50);
  POINT pts[] = {{2, 90}, {60, 60}, {90, 90}};
  Polyline(dc, pts, 3);
  SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, 0, 70, nullptr);
  LineTo(dc, 96, 70);
  SetROP2(dc, R2_COPYPEN);
  RECT r{70, 60, 80, 65};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(red);
  DeleteObject(blue);
}

// Counts differing pixels, reporting the first few.
int differences(const MemDc& a, const MemDc& b, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.at(x, y) != b.at(x, y) && ++n <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a.at(x, y) << " vs "
                      << b.at(x, y);
  return n;
}

// A 96-pixel square frame: 2540 hundredths of a millimetre at 96 dpi.
const RECT kFrame{0, 0, 2540, 2540};
const RECT kTarget{0, 0, 96, 96};

TEST(GdiMetafile, RecordedPicturePlaysBackPixelForPixel) {
  MemDc direct(96, 96);
  picture(direct);

  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kFrame, "test\0picture\0");
  ASSERT_NE(rec, nullptr);
  picture(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  ASSERT_NE(emf, nullptr);
  EXPECT_EQ(GetObjectType(rec), 0u);  // closing ends the DC

  MemDc played(96, 96);
  ASSERT_TRUE(PlayEnhMetaFile(played, emf, &kTarget));
  EXPECT_EQ(differences(played, direct, 96, 96), 0);
  // Playback leaves the target's state as it was.
  EXPECT_EQ(GetCurrentObject(played, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetROP2(played), R2_COPYPEN);

  // Half-size target: the frame is scaled onto it.
  MemDc half(48, 48);
  const RECT small{0, 0, 48, 48};
  PlayEnhMetaFile(half, emf, &small);
  EXPECT_EQ(half.at(10, 8), RGB(255, 0, 0));
  EXPECT_EQ(half.at(45, 5), kWhite);

  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), UINT(sizeof h));
  EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(h.rclFrame.right, 2540);
  EXPECT_GT(h.nRecords, 10u);
  DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, TextRecordsPlayBackLikeDirectText) {
  auto text = [](HDC dc) {
    const std::string face = zy::utf8_to_cp936("黑体"), s = zy::utf8_to_cp936("图层A");
    HFONT f = CreateFontA(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, face.c_str());
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 4, 4, s.data(), int(s.size()));
    RECT r{0, 40, 96, 90};
    DrawTextA(dc, s.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(f);
  };
  MemDc direct(96, 96);
  text(direct);
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kFrame, nullptr);
  text(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  MemDc played(96, 96);
  ASSERT_TRUE(PlayEnhMetaFile(played, emf, &kTarget));
  EXPECT_EQ(differences(played, direct, 96, 96), 0);
  DeleteEnhMetaFile(emf);
}

// The rightmost column with ink, -1 on a blank DC.
int ink_right(const MemDc& dc, int w, int h) {
  for (int x = w - 1; x >= 0; --x)
    for (int y = 0; y < h; ++y)
      if (dc.at(x, y) != kWhite) return x;
  return -1;
}

// The caller's advances are recorded with the text: played back, a line spaced wider than
// the font draws as long as the same call drawn directly. A double-byte character's two byte
// advances are one entry of the record, so both must count.
TEST(GdiMetafile, TextAdvancesAreRecorded) {
  struct Case {
    const char* name;
    const char* utf8;
    std::vector<INT> dx;  // per byte
  };
  const Case cases[] = {
      {"latin", "AbC", {30, 30, 30}},
      {"cjk both bytes", "图A层", {16, 16, 30, 20, 12}},
      {"cjk lead byte only", "图层B", {34, 0, 34, 0, 30}},
  };
  const RECT frame{0, 0, 5080, 1270};  // 192 x 48 pixels at 96 dpi
  const RECT target{0, 0, 192, 48};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string s = zy::utf8_to_cp936(c.utf8);
    ASSERT_EQ(s.size(), c.dx.size());
    auto draw = [&](HDC dc, const INT* dx) {
      const std::string face = zy::utf8_to_cp936("黑体");
      HFONT f = CreateFontA(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                            face.c_str());
      HGDIOBJ old = SelectObject(dc, f);
      SetBkMode(dc, TRANSPARENT);
      ExtTextOutA(dc, 4, 10, 0, nullptr, s.data(), UINT(s.size()), dx);
      SelectObject(dc, old);
      DeleteObject(f);
    };
    MemDc direct(192, 48), natural(192, 48);
    draw(direct, c.dx.data());
    draw(natural, nullptr);
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    draw(rec, c.dx.data());
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ASSERT_NE(emf, nullptr);
    MemDc played(192, 48);
    ASSERT_TRUE(PlayEnhMetaFile(played, emf, &target));
    DeleteEnhMetaFile(emf);
    // The advances make the line clearly longer than the font's own spacing.
    ASSERT_GT(ink_right(direct, 192, 48), ink_right(natural, 192, 48) + 10);
    EXPECT_EQ(ink_right(played, 192, 48), ink_right(direct, 192, 48));
    EXPECT_EQ(differences(played, direct, 192, 48), 0);
  }
}

TEST(GdiMetafile, BytesRoundTripAndDamagedBytesAreRefused) {
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &kFrame, nullptr);
  picture(rec);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
  ASSERT_GT(n, 108u);
  std::vector<BYTE> bytes(n);
  EXPECT_EQ(GetEnhMetaFileBits(emf, n, bytes.data()), n);
  HENHMETAFILE copy = SetEnhMetaFileBits(n, bytes.data());
  ASSERT_NE(copy, nullptr);
  MemDc a(96, 96), b(96, 96);
  PlayEnhMetaFile(a, emf, &kTarget);
  PlayEnhMetaFile(b, copy, &kTarget);
  EXPECT_EQ(differences(a, b, 96, 96), 0);

  EXPECT_EQ(SetEnhMetaFileBits(n - 20, bytes.data()), nullptr);  // no EOF record
  std::vector<BYTE> bad = bytes;
  uint32_t huge = 0x7FFFFFF0;
  std::memcpy(bad.data() + 108 + 4, &huge, 4);  // first record's size past the end
  EXPECT_EQ(SetEnhMetaFileBits(n, bad.data()), nullptr);
  bad = bytes;
  bad[40] ^= 0xFF;  // signature
  EXPECT_EQ(SetEnhMetaFileBits(n, bad.data()), nullptr);
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(emf);
}

// A small 16-bit metafile written record by record.
class WmfWriter {
 public:
  void rec(uint16_t fn, std::initializer_list<int> params) {
    rec(fn, std::vector<int>(params));
  }
  void rec(uint16_t fn, const std::vector<int>& params) {
    put32(uint32_t(3 + params.size()));
    put16(fn);
    for (int p : params) put16(uint16_t(p));
  }
  std::vector<uint8_t> finish(bool placeable, int inch) {
    rec(0, {});
    std::vector<uint8_t> out;
    auto p16 = [&](uint16_t v) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    };
    if (placeable) {
      for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, inch, 0, 0, 0}) p16(uint16_t(v));
    }
    p16(1);
    p16(9);
    p16(0x300);
    uint32_t words = uint32_t(9 + body_.size() / 2);
    p16(uint16_t(words));
    p16(uint16_t(words >> 16));
    p16(4);  // objects
    p16(10);
    p16(0);
    p16(0);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  void put16(uint16_t v) {
    body_.push_back(uint8_t(v));
    body_.push_back(uint8_t(v >> 8));
  }
  void put32(uint32_t v) {
    put16(uint16_t(v));
    put16(uint16_t(v >> 16));
  }
  std::vector<uint8_t> body_;
};

TEST(GdiMetafile, WindowsMetafileConvertsAndPlays) {
  WmfWriter w;
  w.rec(0x0103, {MM_ANISOTROPIC});                  // SetMapMode
  w.rec(0x020B, {0, 0});                            // SetWindowOrg
  w.rec(0x020C, {200, 200});                        // SetWindowExt (y, x)
  w.rec(0x02FC, {int(BS_SOLID), 0x00FF, 0x0000, 0});  // brush: red
  w.rec(0x012D, {0});                               // select it
  w.rec(0x02FA, {PS_SOLID, 0, 0, 0xFF00, 0x0000});  // pen: green
  w.rec(0x012D, {1});
  w.rec(0x041B, {100, 100, 20, 20});  // Rectangle(20, 20, 100, 100): bottom, right, top, left
  w.rec(0x0214, {150, 0});            // MoveTo(0, 150)
  w.rec(0x0213, {150, 200});          // LineTo(200, 150)
  w.rec(0x01F0, {0});                 // delete the brush while selected
  auto bytes = w.finish(false, 0);
  HENHMETAFILE emf = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
  ASSERT_NE(emf, nullptr);
  MemDc dc(100, 100);
  const RECT target{0, 0, 100, 100};
  ASSERT_TRUE(PlayEnhMetaFile(dc, emf, &target));
  EXPECT_EQ(dc.at(30, 30), RGB(255, 0, 0));   // logical 60,60
  EXPECT_EQ(dc.at(10, 10), RGB(0, 255, 0));   // the rectangle's border
  EXPECT_EQ(dc.at(60, 75), RGB(0, 255, 0));   // the line at logical y 150
  EXPECT_EQ(dc.at(5, 5), kWhite);
  DeleteEnhMetaFile(emf);

  // Placeable header: its box and units per inch set the size.
  WmfWriter p;
  p.rec(0x02FC, {int(BS_SOLID), 0x0000, 0x00FF, 0});  // blue
  p.rec(0x012D, {0});
  p.rec(0x041B, {100, 100, 0, 0});
  auto pb = p.finish(true, 96);
  emf = SetWinMetaFileBits(UINT(pb.size()), pb.data(), nullptr, nullptr);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  EXPECT_EQ(h.rclFrame.right, 2646);  // 100 pixels at 96 dpi in 0.01 mm
  MemDc dc2(100, 100);
  PlayEnhMetaFile(dc2, emf, &target);
  EXPECT_EQ(dc2.at(50, 50), RGB(0, 0, 255));
  DeleteEnhMetaFile(emf);
}

// A Windows metafile's text record may carry per-byte advances after the string; converting
// the file must keep them, or the text is set in the font's own spacing.
TEST(GdiMetafile, WindowsMetafileTextKeepsItsAdvances) {
  const std::string text = "AbC";
  const std::vector<INT> dx = {30, 30, 30};
  auto draw = [&](HDC dc, const INT* advances) {
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutA(dc, 4, 10, 0, nullptr, text.data(), UINT(text.size()), advances);
  };
  MemDc direct(192, 48), natural(192, 48);
  draw(direct, dx.data());
  draw(natural, nullptr);

  WmfWriter w;
  w.rec(0x0103, {MM_ANISOTROPIC});  // SetMapMode
  w.rec(0x020B, {0, 0});            // SetWindowOrg
  w.rec(0x020C, {48, 192});         // SetWindowExt (y, x): one unit per target pixel
  w.rec(0x0102, {TRANSPARENT});     // SetBkMode
  // ExtTextOut: y, x, byte count, options, the bytes padded to a word, one advance per byte.
  std::vector<int> params = {10, 4, int(text.size()), 0};
  params.push_back(text[0] | (text[1] << 8));
  params.push_back(text[2]);
  for (INT d : dx) params.push_back(d);
  w.rec(0x0A32, params);
  auto bytes = w.finish(false, 0);
  HENHMETAFILE emf = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
  ASSERT_NE(emf, nullptr);
  MemDc played(192, 48);
  const RECT target{0, 0, 192, 48};
  ASSERT_TRUE(PlayEnhMetaFile(played, emf, &target));
  DeleteEnhMetaFile(emf);
  ASSERT_GT(ink_right(direct, 192, 48), ink_right(natural, 192, 48) + 10);
  EXPECT_EQ(ink_right(played, 192, 48), ink_right(direct, 192, 48));
}

TEST(GdiMetafile, DamagedWindowsMetafilesFail) {
  WmfWriter w;
  w.rec(0x041B, {10, 10, 0, 0});
  auto bytes = w.finish(false, 0);
  // A record claiming more words than the file holds.
  std::vector<uint8_t> bad = bytes;
  bad[18] = 0xFF;
  bad[19] = 0x7F;
  EXPECT_EQ(SetWinMetaFileBits(UINT(bad.size()), bad.data(), nullptr, nullptr), nullptr);
  // Truncated before the end record.
  EXPECT_EQ(SetWinMetaFileBits(UINT(bytes.size() - 6), bytes.data(), nullptr, nullptr), nullptr);
  // Not a metafile at all.
  std::vector<uint8_t> junk(64, 0xAB);
  EXPECT_EQ(SetWinMetaFileBits(UINT(junk.size()), junk.data(), nullptr, nullptr), nullptr);
  // A polygon whose point count runs past its record is skipped, not read.
  WmfWriter q;
  q.rec(0x0324, {1000, 0, 0, 10, 10});
  auto qb = q.finish(false, 0);
  HENHMETAFILE emf = SetWinMetaFileBits(UINT(qb.size()), qb.data(), nullptr, nullptr);
  EXPECT_NE(emf, nullptr);
  DeleteEnhMetaFile(emf);
}

}  // namespace
