// The control's own state apart from its view: its document, its persisted properties and
// the banner it draws where no frame covers it.

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/control/vuelix_document.h"
#include "viewer/control/vuelix_prop_exchange.h"
#include "viewer/view/vuelix_view.h"

namespace {

using vuelix::CPropExchange;
using vuelix::Prop_Store;

void save(CVuelixCtrl& ctrl, Prop_Store& store) {
  CPropExchange px(store, false);
  ctrl.DoPropExchange(px);
}

void load(CVuelixCtrl& ctrl, Prop_Store& store) {
  CPropExchange px(store, true);
  ctrl.DoPropExchange(px);
}

TEST(ControlProperties, SavedAndRestoredThroughTheStore) {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  ctrl.SetControlSize(320, 150);
  ctrl.SetAppTitle("Portal");
  ctrl.SetDocumentName("plan.dwg");
  Prop_Store store;
  save(ctrl, store);
  EXPECT_EQ(store.get("_Version"), std::to_string(0x10000));  // 1.0
  EXPECT_TRUE(store.get("_ExtentX").has_value());
  // The eight properties are for the page to set; none is kept.
  for (const char* name : {"AppTitle", "DocumentName", "BackColor", "DisplayScroll"})
    EXPECT_FALSE(store.get(name).has_value()) << name;

  CVuelixCtrl restored;
  load(restored, store);
  EXPECT_EQ(restored.GetControlSize().cx, 320);
  EXPECT_EQ(restored.GetControlSize().cy, 150);
  EXPECT_EQ(restored.GetAppTitle(), "Kadrel");
  EXPECT_EQ(restored.GetDocumentName(), "");
}

TEST(ControlProperties, StoresFromElsewhereLoadWhatTheyCanAndDefaultTheRest) {
  Viewer_Env env;
  struct Case {
    const char* version;
    const char* cx;
    const char* cy;
    int want_cx, want_cy;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 200, 200},  // an empty store: the defaults
      {"0", "2646", "1323", 100, 50},         // an older version is converted
      {"65536", "x", "1323", 200, 50},        // not a number: the default
      {"65536", "-5", "1323", 200, 50},       // no window has that size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx ? c.cx : "empty");
    Prop_Store store;
    if (c.version) store.set("_Version", c.version);
    if (c.cx) store.set("_ExtentX", c.cx);
    if (c.cy) store.set("_ExtentY", c.cy);
    CVuelixCtrl ctrl;
    ctrl.SetControlSize(1, 1);
    load(ctrl, store);
    EXPECT_EQ(ctrl.GetControlSize().cx, c.want_cx);
    EXPECT_EQ(ctrl.GetControlSize().cy, c.want_cy);
  }
}

// A white raster DC of the given size.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, w, h);
    old = SelectObject(dc, bmp);
    const RECT all{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  int width, height;
  HDC screen, dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

TEST(ControlBanner, DrawnCentredInGreyAndRedWithoutAView) {
  dialog_test_app();  // text is drawn with the application's fonts
  Viewer_Env env;
  CVuelixCtrl ctrl;
  ASSERT_EQ(ctrl.view(), nullptr);
  Canvas canvas(1000, 120);
  ctrl.OnDraw(canvas.dc, RECT{0, 0, canvas.width, canvas.height});
  int grey = 0, red = 0, left = canvas.width, right = -1;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const COLORREF c = GetPixel(canvas.dc, x, y);
      if (c == 0xFFFFFF) continue;
      // Edges may be smoothed: count by hue, not by the exact colour.
      const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
      grey += std::abs(r - g) < 16 && std::abs(g - b) < 16;
      red += r > 150 && g < 100 && b < 100;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_GT(grey, 0);  // the grey copy shows beside the red one, a pixel off
  EXPECT_GT(red, 0);
  // Centred on the bounds' middle; the italic glyphs and the red copy lean a little right.
  EXPECT_NEAR((left + right) / 2.0, canvas.width / 2.0, canvas.width / 100.0);
  ctrl.OnDraw(nullptr, RECT{0, 0, 10, 10});  // draws nothing
}

TEST(ControlDocument, TheNewestLiveDocumentIsTheContainer) {
  EXPECT_EQ(vuelix::container_document(), nullptr);
  auto first = std::make_unique<vuelix::CVuelixDocument>();
  auto second = std::make_unique<vuelix::CVuelixDocument>();
  EXPECT_EQ(vuelix::container_document(), second.get());
  first.reset();  // an older one goes: the newest stays
  EXPECT_EQ(vuelix::container_document(), second.get());
  auto third = std::make_unique<vuelix::CVuelixDocument>();
  third->SetModifiedFlag();
  EXPECT_TRUE(third->OnNewDocument());
  EXPECT_FALSE(third->IsModified());
  third.reset();
  EXPECT_EQ(vuelix::container_document(), second.get());
  second.reset();
  EXPECT_EQ(vuelix::container_document(), nullptr);
}

TEST(ControlDocument, MadeWithTheViewAndGoneWithIt) {
  dialog_test_app();
  Viewer_Env env;
  CVuelixCtrl ctrl;
  EXPECT_EQ(ctrl.document(), nullptr);
  {
    CVuelixView view(100, 100);
    ctrl.attach(&view, nullptr);
    ASSERT_NE(ctrl.document(), nullptr);
    EXPECT_EQ(vuelix::container_document(), ctrl.document());
    EXPECT_FALSE(ctrl.document()->IsModified());
  }
  EXPECT_EQ(ctrl.document(), nullptr);
  EXPECT_EQ(vuelix::container_document(), nullptr);
}

}  // namespace
