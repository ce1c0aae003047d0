// The navigation tools driven through the operation's mouse routing.

#include <cmath>

#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_view_undo_redo.h"
#include "tool_test_util.h"
#include "viewer/tools/select_tool.h"
#include "viewer/tools/view_nav_tool.h"

using vuelix::CSelectTool;
using vuelix::CViewNavTool;

namespace {

void view_cursor(int, int) {}

struct Nav : Tool_View {
  CViewNavTool* push(int32_t id) {
    vuelix::Tool_Host h = host();
    h.view_cursor_callback = &view_cursor;
    return new CViewNavTool(id, GX_String("nav"), op.get(), h);
  }
  double scale() const { return op->drawing_to_screen().scaling(); }
};

TEST_F(Nav, PanKeepsTheGrabbedPointUnderThePointerAndGivesTheSelectionToolBack) {
  new CSelectTool(CSelectTool::kId, GX_String("select"), op.get(), host());
  g_mouse_cursor_callback = &view_cursor;
  push(CViewNavTool::kPan);
  EXPECT_EQ(op->get_active_tool_id(), CViewNavTool::kPan);
  EXPECT_EQ(op->mousetool_list().size(), 2);
  EXPECT_FALSE(op->is_snap());
  EXPECT_EQ(g_mouse_cursor_callback, nullptr);

  const Zy_Pt grabbed = to_drawing(50, 50);
  send(0x201, 50, 50, MK_LBUTTON);
  send(0x200, 50, 50, MK_LBUTTON);  // no movement: nothing pans
  EXPECT_NEAR(to_pixel(grabbed).x, 50, 1e-6);
  for (int x = 55; x <= 80; x += 5) send(0x200, x, 40, MK_LBUTTON);
  const Zy_Pt now = to_pixel(grabbed);
  EXPECT_NEAR(now.x, 80, 1e-6);
  EXPECT_NEAR(now.y, 40, 1e-6);
  EXPECT_EQ(cursors.back(), "IDC_PAN_VIEW1");
  send(0x202, 80, 40);
  send(0x200, 90, 40);  // released: moves pan nothing
  EXPECT_NEAR(to_pixel(grabbed).x, 80, 1e-6);
  EXPECT_EQ(cursors.back(), "IDC_PAN_VIEW0");

  rclick(90, 40);
  send(0x200, 90, 40);  // the next message frees the ended tool
  EXPECT_EQ(op->get_active_tool_id(), CSelectTool::kId);
  EXPECT_TRUE(op->is_snap());
  EXPECT_EQ(g_mouse_cursor_callback, &view_cursor);
  EXPECT_EQ(gx_tool_graveyard_size(), 0u);
}

TEST_F(Nav, AnotherNavigationToolReplacesTheActiveOne) {
  new CSelectTool(CSelectTool::kId, GX_String("select"), op.get(), host());
  push(CViewNavTool::kPan);
  push(CViewNavTool::kZoomWindow);
  // The kernel clears the stack under a navigation tool.
  EXPECT_EQ(op->mousetool_list().size(), 1);
  EXPECT_EQ(cursors.back(), "IDC_ZOOM_WINDOW_CUR");
}

TEST_F(Nav, ZoomWindowFillsTheViewAndRecordsIt) {
  push(CViewNavTool::kZoomWindow);
  const Zy_Pt a = to_drawing(20, 20), b = to_drawing(60, 40);
  const double before = scale();
  const int recorded = op->draw_render()->view_undo_redo()->size();
  click(20, 20);
  send(0x200, 60, 40);
  click(60, 40);
  EXPECT_EQ(op->draw_render()->view_undo_redo()->size(), recorded + 1);
  EXPECT_GT(scale(), before * 2.4);
  // The window's centre is the view's centre and both corners are in view.
  const Zy_Pt mid = to_pixel(Zy_Pt((a.x + b.x) / 2, (a.y + b.y) / 2, 0));
  EXPECT_NEAR(mid.x, kW / 2.0, 1.0);
  EXPECT_NEAR(mid.y, kH / 2.0, 1.0);
  for (const Zy_Pt& p : {a, b}) {
    const Zy_Pt px = to_pixel(p);
    EXPECT_GE(px.x, -0.5);
    EXPECT_LE(px.x, kW + 0.5);
  }
  EXPECT_EQ(op->get_active_tool_id(), CViewNavTool::kZoomWindow);  // ready for another window
  // Two clicks on one point widen the degenerate window by the kernel's rule: no failure.
  click(100, 50);
  click(100, 50);
  EXPECT_TRUE(std::isfinite(scale()));
}

// Press, drag and release gives the same window as two clicks; a press and release in place
// still waits for the second corner.
TEST_F(Nav, ZoomWindowByDragEqualsTwoClicks) {
  push(CViewNavTool::kZoomWindow);
  GX_Draw_Render* r = op->draw_render();
  const Zy_Tran start = r->zoom_transf();
  const Zy_Pt corner = to_drawing(20, 20);
  click(20, 20);
  send(0x200, 60, 40);
  click(60, 40);
  const double by_clicks = scale();
  const Zy_Pt corner_px = to_pixel(corner);
  r->zoom_transf(start);
  r->compute_transf();

  const double s0 = scale();
  send(0x201, 20, 20, MK_LBUTTON);
  send(0x200, 40, 30, MK_LBUTTON);
  send(0x200, 60, 40, MK_LBUTTON);
  EXPECT_DOUBLE_EQ(scale(), s0);  // not before the release
  send(0x202, 60, 40);
  EXPECT_NEAR(scale(), by_clicks, 1e-9 * by_clicks);
  EXPECT_NEAR(to_pixel(corner).x, corner_px.x, 1e-6);
  EXPECT_NEAR(to_pixel(corner).y, corner_px.y, 1e-6);
  EXPECT_TRUE(op->get_active_tool()->pos_list().is_empty());
  // A release within a few pixels of the press is a click.
  const double s = scale();
  send(0x201, 30, 30, MK_LBUTTON);
  send(0x202, 32, 31);
  EXPECT_DOUBLE_EQ(scale(), s);
  EXPECT_EQ(op->get_active_tool()->pos_list().size(), 1);
}

TEST_F(Nav, RealtimeZoomFactorIsAbsoluteForTheDrag) {
  EXPECT_DOUBLE_EQ(CViewNavTool::realtime_factor(0, 100), 1.0);
  EXPECT_NEAR(CViewNavTool::realtime_factor(100, 100), 1.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(CViewNavTool::realtime_factor(-100, 100), 2.0);
  EXPECT_DOUBLE_EQ(CViewNavTool::realtime_factor(-50, 100), 1.5);

  push(CViewNavTool::kRealtimeZoom);
  const double s0 = scale();
  send(0x201, 100, 50, MK_LBUTTON);
  send(0x200, 100, 100, MK_LBUTTON);  // down by half the height: zoom in by 1.5
  EXPECT_NEAR(scale(), s0 * 1.5, 1e-6 * s0);
  send(0x200, 100, 0, MK_LBUTTON);  // up by half the height: 1 - 1/3
  EXPECT_NEAR(scale(), s0 * (2.0 / 3.0), 1e-6 * s0);
  send(0x200, 100, 50, MK_LBUTTON);  // back at the press height: the press's scale
  EXPECT_NEAR(scale(), s0, 1e-6 * s0);
  send(0x202, 100, 50);
  send(0x200, 100, 90);
  EXPECT_NEAR(scale(), s0, 1e-6 * s0);
}

}  // namespace

// The link a double click on an entity opens.
#include "viewer/tools/entity_link.h"

namespace {

TEST(EntityLink, OnlyWebAndMailAddressesAfterTheUserAgreed) {
  std::vector<QString> asked, opened;
  bool answer = true;
  auto ask = [&](const QString& u) {
    asked.push_back(u);
    return answer;
  };
  auto opener = [&](const QUrl& u) {
    opened.push_back(u.toString());
    return true;
  };
  EXPECT_TRUE(vuelix::open_entity_link("https://example.com/a", ask, opener));
  EXPECT_TRUE(vuelix::open_entity_link("mailto:a@example.com", ask, opener));
  for (const char* bad : {"file:///bin/sh", "/usr/bin/xterm", "javascript:alert(1)",
                          "calc.exe", "ftp://example.com/x", ""})
    EXPECT_FALSE(vuelix::open_entity_link(bad, ask, opener)) << bad;
  EXPECT_EQ(asked.size(), 2u);  // refused addresses are not even asked about
  answer = false;
  EXPECT_FALSE(vuelix::open_entity_link("http://example.com", ask, opener));
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
