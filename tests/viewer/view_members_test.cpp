// The view members: conversions both ways, zooms about a pixel, the settings tables, and
// hostile numbers and indexes from the automation table.

#include <gtest/gtest.h>

#include <limits>

#include "kernel/core/gx_kernel_globals.h"
#include "kernel/display/gx_operation.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"

using zy::com::Variant;

namespace {

struct View_Members : ::testing::Test {
  void SetUp() override {
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    add_grid(*view, 100, 10);
    ctrl.ZoomAll();
  }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<CVuelixView> view;
};

TEST_F(View_Members, ConversionsRoundTripAndZoomsKeepTheirPoint) {
  std::array<double, 2> p{37.5, 12.25};
  ctrl.DrawingToScreen(p);
  ctrl.ScreenToDrawing(p);
  EXPECT_NEAR(p[0], 37.5, 1e-9);
  EXPECT_NEAR(p[1], 12.25, 1e-9);
  std::array<double, 2> before{100, 50};
  ctrl.ScreenToDrawing(before);
  ctrl.ScaleView(2, 100.7, 50.2);
  std::array<double, 2> after{100, 50};
  ctrl.ScreenToDrawing(after);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[1], before[1], 1e-6);
  EXPECT_EQ(ctrl.ZoomWindow(10, 10, 20, 20), 1);
  std::array<double, 4> r{};
  ctrl.GetScreenRect(r);
  EXPECT_LE(std::min(r[0], r[2]), 10.0 + 1e-9);
  EXPECT_GE(std::max(r[0], r[2]), 20.0 - 1e-9);
  EXPECT_LT(std::max(r[0], r[2]) - std::min(r[0], r[2]), 30.0);
  ctrl.OriginalSize();
  std::array<double, 2> a{0, 0}, b{1, 0};
  ctrl.DrawingToScreen(a);
  ctrl.DrawingToScreen(b);
  EXPECT_NEAR(std::abs(b[0] - a[0]), 1.0, 1e-9);
}

TEST_F(View_Members, SettingsTablesAndTools) {
  ctrl.SetDefaultLong(3, 77);
  EXPECT_EQ(ctrl.GetDefaultLong(3), 77);
  ctrl.SetColor(4, 0x123456);
  EXPECT_EQ(ctrl.GetDefaultLong(4), 0x123456);
  ctrl.SetDefaultReal(2, 2.5);
  EXPECT_EQ(ctrl.GetDefaultReal(2), 2.5);
  ctrl.SetDefaultBool(19, false);
  EXPECT_FALSE(ctrl.GetDefaultBool(19));
  EXPECT_EQ(ctrl.GetCurToolID(), 0);
  EXPECT_EQ(ctrl.GetCurToolName(), "");
  CVuelixView other(10, 10);
  gx_set_active_operation(&other.operation());
  ctrl.SetActive();
  EXPECT_EQ(g_active_operation, &view->operation());
}

TEST_F(View_Members, HostileNumbersAndIndexesChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 2> probe{50, 50};
  ctrl.DrawingToScreen(probe);
  const Variant nums[] = {Variant(nan), Variant(inf), Variant(-inf), Variant(0.0),
                          Variant(-1.0), Variant(1e308), Variant(-1e308)};
  for (const Variant& n : nums) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("ZoomView", {n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("ScaleView", {n, n, n}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("ZoomWindow", {n, n, n, n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultReal", {Variant(2), n}, &r), S_OK);
  }
  for (const Variant& n : {Variant(nan), Variant(inf)}) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("PanView", {n, Variant(0.0), Variant(1.0), n}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
  }
  std::array<double, 2> again{50, 50};
  ctrl.DrawingToScreen(again);
  EXPECT_EQ(again, probe);
  for (int32_t i : {-1, 60, 1000000, -2147483647 - 1, 2147483647}) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultLong", {Variant(i), Variant(5)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultLong", {Variant(i)}, &r), S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultReal", {Variant(i)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("SetDefaultBool", {Variant(i), Variant(true)}, &r), S_OK);
    EXPECT_EQ(ctrl.dispatch().call("GetDefaultBool", {Variant(i)}, &r), S_OK);
    EXPECT_EQ(r, Variant(false));
  }
  // Conversion buffers too short for the member are refused before it runs.
  std::vector<Variant> three{Variant(std::vector<Variant>{Variant(1)})};
  EXPECT_NE(ctrl.dispatch().invoke(85, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
  EXPECT_NE(ctrl.dispatch().invoke(86, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
  EXPECT_NE(ctrl.dispatch().invoke(87, zy::com::DISPATCH_METHOD, three, nullptr, nullptr), S_OK);
}

}  // namespace
