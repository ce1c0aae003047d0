// Headless windows with backing images, the recording DC, the clipboard and pixel formats.

#include "gdi_test_util.h"
#include "platform/gdi/gdi_qt.h"

#include <string>
#include <vector>

namespace {

TEST(GdiWindows, BackingImagePersistsAndResizes) {
  HWND top = zy_create_window(nullptr, RECT{100, 50, 300, 150});
  // A child's rectangle is relative to its parent. Its client width is 60 - 10 = 50, and its
  // origin on screen is (100 + 10, 50 + 20) = (110, 70).
  HWND child = zy_create_window(top, RECT{10, 20, 60, 70});
  ASSERT_TRUE(top && child);
  RECT rc;
  ASSERT_TRUE(GetClientRect(child, &rc));
  EXPECT_EQ(rc.right, 50);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 70);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);

  std::vector<RECT> invalidated;
  // The callback holds a reference to the vector, so the vector has to outlive every invalidation
  // of this window.
  zy_set_window_invalidated(child, [&](const RECT& r) { invalidated.push_back(r); });
  HDC dc = GetDC(child);
  SetPixel(dc, 3, 4, RGB(255, 0, 0));
  EXPECT_EQ(ReleaseDC(child, dc), 1);
  // Drawing one pixel and releasing the DC together produce exactly one report.
  EXPECT_EQ(invalidated.size(), 1u);
  // A second DC sees what the first one drew: the image belongs to the window.
  dc = GetDC(child);
  EXPECT_EQ(GetPixel(dc, 3, 4), RGB(255, 0, 0));
  ReleaseDC(child, dc);
  QImage img = zy_window_image(child);
  EXPECT_EQ(img.size(), QSize(50, 50));
  // QImage pixels are ARGB with red in the high colour byte, while a COLORREF keeps red in the low
  // one; this is opaque red.
  EXPECT_EQ(img.pixel(3, 4), 0xFFFF0000u);

  RECT part{5, 5, 10, 10};
  InvalidateRect(child, &part, FALSE);
  RECT pending = zy_take_window_invalid_rect(child);
  EXPECT_EQ(pending.left, 0);  // united with the earlier full invalidation
  // Taking the rectangle also clears it, so a second take finds it empty.
  EXPECT_EQ(zy_take_window_invalid_rect(child).right, 0);

  // Going from 50x50 to 80x30 keeps the overlapping part, so the pixel at (3,4) survives, while
  // (70,10) lies in the newly gained strip and must be white.
  ASSERT_TRUE(MoveWindow(child, 0, 0, 80, 30, FALSE));
  img = zy_window_image(child);
  EXPECT_EQ(img.size(), QSize(80, 30));
  EXPECT_EQ(img.pixel(3, 4), 0xFFFF0000u);
  EXPECT_EQ(img.pixel(70, 10), 0xFFFFFFFFu);

  // Only the parent is destroyed here; the child has to go with it, and its old handle must no
  // longer yield a DC.
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(GetDC(child), nullptr);
}

TEST(GdiRecording, LogsEveryCallInOrder) {
  HDC dc = zy_create_recording_dc(640, 480);
  HPEN pen = CreatePen(PS_DASH, 0, RGB(255, 0, 0));
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetROP2(dc, R2_XORPEN);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 1, 2, nullptr);
  LineTo(dc, 10, 20);
  POINT pts[] = {{0, 0}, {5, 5}, {9, 0}};
  Polyline(dc, pts, 3);
  Polygon(dc, pts, 3);
  Rectangle(dc, 1, 1, 5, 5);
  SaveDC(dc);
  HRGN rgn = CreateRectRgn(0, 0, 50, 40);
  SelectClipRgn(dc, rgn);
  RestoreDC(dc, -1);
  BeginPath(dc);
  EndPath(dc);
  StrokeAndFillPath(dc);
  SetPixel(dc, 3, 3, RGB(1, 2, 3));
  // Colours are logged as COLORREF hex, blue byte first, so RGB(1,2,3) reads 030201. Creating
  // pens, brushes and regions adds no line; they show up when selected.
  std::vector<std::string> want = {
      "SelectObject(pen#N(style=1,width=0,color=0000FF))",
      "SelectObject(brush#N(style=2,color=FF0000,hatch=5))",
      "SetROP2(7)",
      "SetBkMode(1)",
      "MoveToEx(1,2)",
      "LineTo(10,20)",
      "Polyline((0,0),(5,5),(9,0))",
      "Polygon((0,0),(5,5),(9,0))",
      "Rectangle(1,1,5,5)",
      "SaveDC()",
      "SelectClipRgn(rects=1,box=0,0,50,40)",
      "RestoreDC(-1)",
      "BeginPath()",
      "EndPath()",
      "StrokeAndFillPath()",
      "SetPixel(3,3,030201)",
  };
  auto log = zy_recording_log(dc);
  // Object serial numbers depend on what ran before; compare with them blanked.
  for (auto& line : log) {
    auto hash = line.find('#');
    if (hash != std::string::npos) {
      // The search starts at the hash to skip the bracket that follows SelectObject:
      // "SelectObject(pen#12(" becomes "SelectObject(pen#N(".
      auto end = line.find('(', hash);
      line.replace(hash + 1, end - hash - 1, "N");
    }
  }
  EXPECT_EQ(log, want);
  // State is kept even though nothing is drawn.
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  POINT pos;
  GetCurrentPositionEx(dc, &pos);
  // LineTo left the position at (10,20), and the later shapes and the save and restore pair do not
  // move it.
  EXPECT_EQ(pos.x, 10);
  zy_clear_recording_log(dc);
  EXPECT_TRUE(zy_recording_log(dc).empty());
  // The DC goes first, so the pen and brush are no longer selected when they are deleted.
  DeleteDC(dc);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(rgn)})
    DeleteObject(o);
}

TEST(GdiClipboard, HoldsOneBitmapWhileOpen) {
  EXPECT_EQ(SetClipboardData(CF_BITMAP, nullptr), nullptr);  // not open
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 3, 3);
  ReleaseDC(nullptr, screen);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  SetPixel(mem, 1, 1, RGB(9, 8, 7));
  // The bitmap is selected out before it is handed over. From SetClipboardData on it belongs to
  // the clipboard, which is why the test never deletes it.
  SelectObject(mem, old);
  DeleteDC(mem);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bmp), bmp);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(zy_bitmap_to_qimage(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))).pixel(1, 1),
            0xFF090807u);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetObjectType(bmp), 0u);  // the clipboard freed it
  EXPECT_TRUE(CloseClipboard());
}

TEST(GdiPixelFormats, DescribeEnumeratesTheInstalledList) {
  MemDc dc(1, 1);
  PIXELFORMATDESCRIPTOR a{};
  a.nSize = sizeof a;
  a.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  a.cColorBits = 24;
  PIXELFORMATDESCRIPTOR b = a;
  b.cDepthBits = 16;
  zy_set_pixel_formats({a, b});
  // Without a descriptor the call returns just the number of formats. Indices count from 1, so 2
  // is b, with its 16 depth bits, and 3 is out of range.
  EXPECT_EQ(DescribePixelFormat(dc, 0, 0, nullptr), 2);
  PIXELFORMATDESCRIPTOR out{};
  EXPECT_EQ(DescribePixelFormat(dc, 2, sizeof out, &out), 2);
  EXPECT_EQ(out.cDepthBits, 16);
  EXPECT_EQ(DescribePixelFormat(dc, 3, sizeof out, &out), 0);
  // 20 bytes cannot hold a whole descriptor, so the call is refused although index 1 exists.
  EXPECT_EQ(DescribePixelFormat(dc, 1, 20, &out), 0);
  // The list is not tied to a DC and would outlast this test, so it is emptied again.
  zy_set_pixel_formats({});
  EXPECT_EQ(DescribePixelFormat(dc, 0, 0, nullptr), 0);
}

}  // namespace
