// The view members: conversions both ways, zooms about a pixel, the settings tables, and
// hostile numbers and indexes from the automation table.

#include <gtest/gtest.h>

#include <QImage>
#include <limits>

#include "kernel/core/gx_kernel_globals.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/text/gx_text_pieces.h"
#include "kernel/text/gx_text_style.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/view/view_commands.h"
#include "zyimage/cx_image.h"
#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"

using zy::com::Variant;

namespace {

// Fixture for the tests below, which call the control's members directly or by name through its
// dispatch, then read the effect back from the control or the view. Members are destroyed in
// reverse order, so the view goes before the control attached to it, and both go before the
// environment.
struct View_Members : ::testing::Test {
  void SetUp() override {
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    // Steps of 10 from 0 to 100 give 11 horizontal and 11 vertical lines, and with the two
    // diagonals the drawing holds 24 lines.
    add_grid(*view, 100, 10);
    ctrl.ZoomAll();
  }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<CVuelixView> view;
};

TEST_F(View_Members, ConversionsRoundTripAndZoomsKeepTheirPoint) {
  std::array<double, 2> p{37.5, 12.25};
  // Both conversions overwrite the array they are given, so p goes to pixels and back in place.
  ctrl.DrawingToScreen(p);
  ctrl.ScreenToDrawing(p);
  EXPECT_NEAR(p[0], 37.5, 1e-9);
  EXPECT_NEAR(p[1], 12.25, 1e-9);
  std::array<double, 2> before{100, 50};
  ctrl.ScreenToDrawing(before);
  // The fractional centre must act as pixel (100, 50), its whole part. If 100.7 were rounded to
  // 101, or used as it is, doubling the scale would shift the drawing point under pixel 100 by far
  // more than the 1e-6 allowed.
  ctrl.ScaleView(2, 100.7, 50.2);
  std::array<double, 2> after{100, 50};
  ctrl.ScreenToDrawing(after);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[1], before[1], 1e-6);
  EXPECT_EQ(ctrl.ZoomWindow(10, 10, 20, 20), 1);
  std::array<double, 4> r{};
  ctrl.GetScreenRect(r);
  // The corners may come in either order, hence min and max. The shown width may exceed the
  // window's 10 units because the view is wider than it is tall, but it must stay below 30.
  EXPECT_LE(std::min(r[0], r[2]), 10.0 + 1e-9);
  EXPECT_GE(std::max(r[0], r[2]), 20.0 - 1e-9);
  EXPECT_LT(std::max(r[0], r[2]) - std::min(r[0], r[2]), 30.0);
  ctrl.OriginalSize();
  // Subtracting two converted points cancels the view's offset and leaves the scale alone: one
  // drawing unit must span one pixel, in either direction.
  std::array<double, 2> a{0, 0}, b{1, 0};
  ctrl.DrawingToScreen(a);
  ctrl.DrawingToScreen(b);
  EXPECT_NEAR(std::abs(b[0] - a[0]), 1.0, 1e-9);
}

TEST_F(View_Members, SettingsTablesAndTools) {
  ctrl.SetDefaultLong(3, 77);
  EXPECT_EQ(ctrl.GetDefaultLong(3), 77);
  // SetColor writes the same table as SetDefaultLong, so GetDefaultLong reads the colour back.
  ctrl.SetColor(4, 0x123456);
  EXPECT_EQ(ctrl.GetDefaultLong(4), 0x123456);
  ctrl.SetDefaultReal(2, 2.5);
  EXPECT_EQ(ctrl.GetDefaultReal(2), 2.5);
  ctrl.SetDefaultBool(19, false);
  EXPECT_FALSE(ctrl.GetDefaultBool(19));
  EXPECT_EQ(ctrl.GetCurToolID(), 0);
  EXPECT_EQ(ctrl.GetCurToolName(), "");
  CVuelixView other(10, 10);
  // Another view's operation is made active first, so that SetActive has something to change. It
  // also moves the global pointer off other before that local view is destroyed.
  gx_set_active_operation(&other.operation());
  ctrl.SetActive();
  EXPECT_EQ(g_active_operation, &view->operation());
}

TEST_F(View_Members, PageToolsOverviewsPictureAndTextStyle) {
  // A view with its overview windows, which need a widget application.
  dialog_test_app();
  // SetUp built its view before the widget application was requested here, so a second one is
  // built. The control is attached to it before the assignment below destroys the first view.
  auto windowed = std::make_unique<CVuelixView>(320, 240);
  ctrl.attach(windowed.get(), nullptr);
  view = std::move(windowed);
  // A page's own tool replaces the others and snaps; -219 and -220 are refused.
  view->on_command(vuelix::cmd::tool_select);
  EXPECT_EQ(ctrl.SetCurTool(7, "Page tool"), 1);
  EXPECT_EQ(ctrl.GetCurToolID(), 7);
  EXPECT_EQ(ctrl.GetTool(), 7);
  EXPECT_EQ(ctrl.GetCurToolName(), "Page tool");
  // The select tool was put on beforehand, so a count of 1 shows that the page's tool took its
  // place and was not stacked on top.
  EXPECT_EQ(view->operation().mousetool_list().count(), 1);
  EXPECT_TRUE(view->operation().is_snap());
  for (int32_t refused : {-219, -220}) {
    // A refused id still returns 1, so the refusal shows only in the tool id staying 7.
    EXPECT_EQ(ctrl.SetCurTool(refused, "x"), 1);
    EXPECT_EQ(ctrl.GetCurToolID(), 7);
  }

  // The overview windows: 0 the bird's-eye, 1 the eagle-eye, others nothing.
  ASSERT_NE(view->bird_view(), nullptr);
  view->on_command(vuelix::cmd::bird_view);
  view->on_command(vuelix::cmd::eagle_view);
  // Both windows are on show by now, so an index that hides nothing, or hides the wrong one, is
  // noticed.
  EXPECT_EQ(ctrl.HideWindowEx(2, 0), 0);
  EXPECT_TRUE(view->bird_view()->isVisible() && view->eagle_view()->isVisible());
  ctrl.HideWindowEx(1, 0);
  EXPECT_FALSE(view->eagle_view()->isVisible());
  EXPECT_TRUE(view->bird_view()->isVisible());
  ctrl.HideWindowEx(0, 0);
  EXPECT_FALSE(view->bird_view()->isVisible());

  // The background picture: read, replaced, and empty for what cannot be read.
  const std::string png = env.dir().file("back.png");
  QImage picture(12, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  // The result is 0 for unreadable files as well, so success has to be judged from the renderer's
  // picture.
  EXPECT_EQ(ctrl.SetBackImage(png, 3, 10, 20), 0);
  CxImage* shown = view->renderer()->background_picture();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->IsValid());
  EXPECT_EQ(shown->GetWidth(), 12u);
  ctrl.SetBackImage(env.dir().file("missing.png"), 0, 0, 0);
  // A failed read does not keep the earlier picture: the renderer holds a picture object that is
  // not valid. The pointer is fetched again because the one in shown may no longer be current.
  ASSERT_NE(view->renderer()->background_picture(), nullptr);
  EXPECT_FALSE(view->renderer()->background_picture()->IsValid());

  // The default text style takes the two font files, by the kernel's font cache rules.
  GX_Text_Style& style = gx_default_text_style();
  // The default style is shared beyond this test, so its two libraries are remembered here and
  // checked again after the last call restores the default names.
  GX_Font_Library* const small = style.font_lib();
  GX_Font_Library* const big = style.big_font_lib();
  // The two default names are passed in swapped order so that the change can be seen.
  EXPECT_EQ(ctrl.SetDefaultTextStyle(g_default_big_fname, g_default_fname, 0), 0);
  EXPECT_EQ(g_text_style, &style);
  // A style built separately from the same names supplies the expected libraries. Comparing
  // pointers works because the font cache gives both styles the same library for a file.
  GX_Text_Style swapped("x", g_default_big_fname, g_default_fname, 8, 1, 0, 0, 0, 0);
  EXPECT_EQ(style.font_lib(), swapped.font_lib());
  EXPECT_EQ(style.big_font_lib(), swapped.big_font_lib());
  ctrl.SetDefaultTextStyle("no-such-font.shx", "no-such-big.shx", 0);
  // The same comparison covers names that match no font: whatever the cache gives a new style, the
  // default style must have too.
  GX_Text_Style unknown("y", "no-such-font.shx", "no-such-big.shx", 8, 1, 0, 0, 0, 0);
  EXPECT_EQ(style.font_lib(), unknown.font_lib());
  EXPECT_EQ(style.big_font_lib(), unknown.big_font_lib());
  ctrl.SetDefaultTextStyle(g_default_fname, g_default_big_fname, 0);
  EXPECT_EQ(style.font_lib(), small);
  EXPECT_EQ(style.big_font_lib(), big);
}

TEST_F(View_Members, HostileNumbersAndIndexesChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The pixel position of (50, 50) is taken before the hostile calls and compared after them to
  // show that the view did not move.
  std::array<double, 2> probe{50, 50};
  ctrl.DrawingToScreen(probe);
  const Variant nums[] = {Variant(nan), Variant(inf), Variant(-inf), Variant(0.0),
                          Variant(-1.0), Variant(1e308), Variant(-1e308)};
  for (const Variant& n : nums) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("ZoomView", {n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("ScaleView", {n, n, n}, &r), S_OK);
    // Four equal numbers make a window without width or height, so even the finite values must be
    // refused with 0.
    EXPECT_EQ(ctrl.dispatch().call("ZoomWindow", {n, n, n, n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultReal", {Variant(2), n}, &r), S_OK);
  }
  for (const Variant& n : {Variant(nan), Variant(inf)}) {
    Variant r;
    // Bad and finite coordinates are mixed, so checking only some of the four would not be enough.
    EXPECT_EQ(ctrl.dispatch().call("PanView", {n, Variant(0.0), Variant(1.0), n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
  }
  std::array<double, 2> again{50, 50};
  ctrl.DrawingToScreen(again);
  // Exact equality is intended: an untouched transform repeats the same arithmetic, and a NaN that
  // got in would fail because it never equals itself.
  EXPECT_EQ(again, probe);
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int;
  // negating it would give a wider type, and the list's elements must share one type.
  for (int32_t i : {-1, 60, 1000000, -2147483647 - 1, 2147483647}) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultLong", {Variant(i), Variant(5)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultLong", {Variant(i)}, &r), S_OK);
    // The 5 just written must not be readable: an index outside the table reads as 0, and as false
    // for the flags below, even after a write.
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultReal", {Variant(i)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultBool", {Variant(i), Variant(true)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultBool", {Variant(i)}, &r), S_OK);
    EXPECT_EQ(r, Variant(false));
  }
  // Strings and numbers a page should not send to the tool, window, picture and font members.
  const std::string huge(100000, 'A');
  // The strings cover an empty name, a very long one, a device that never reaches an end of file,
  // a relative path to a directory and a name with non-ASCII bytes.
  const Variant strs[] = {Variant::from_utf8(""), Variant::from_utf8(huge),
                          Variant::from_utf8("/dev/zero"), Variant::from_utf8("../../etc"),
                          Variant::from_utf8("\xe4\xb8\xad.png")};
  const Variant ints[] = {Variant(int32_t(-1)), Variant(int32_t(2147483647)),
                          Variant(int32_t(-2147483647 - 1))};
  for (const Variant& t : strs) {
    for (const Variant& i : ints) {
      Variant r;
      EXPECT_EQ(ctrl.dispatch().call("SetCurTool", {i, t}, &r), S_OK);
      EXPECT_EQ(r, Variant(int32_t(1)));
      // None of the three integers is 0 or 1, so no overview window is addressed and the result
      // stays 0.
      EXPECT_EQ(ctrl.dispatch().call("HideWindowEx", {i, i}, &r), S_OK);
      EXPECT_EQ(r, Variant(int32_t(0)));
      EXPECT_EQ(ctrl.dispatch().call("SetBackImage", {t, Variant(int16_t(-1)), i, i}, &r), S_OK);
      EXPECT_EQ(r, Variant(int32_t(0)));
    }
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultTextStyle", {t, t, Variant(int16_t(9))}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
  }
  // Puts the default fonts back in the shared style, which would otherwise keep the last hostile
  // name for later tests.
  ctrl.SetDefaultTextStyle(g_default_fname, g_default_big_fname, 0);
  // Conversion buffers too short for the member are refused before it runs.
  std::vector<Variant> three{Variant(std::vector<Variant>{Variant(1)})};
  // The single argument is an array of one element, while a point needs two and a rectangle four.
  // Only failure is required, not a particular error code.
  EXPECT_NE(ctrl.dispatch().invoke(85, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
  EXPECT_NE(ctrl.dispatch().invoke(86, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
  EXPECT_NE(ctrl.dispatch().invoke(87, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
}

}  // namespace
