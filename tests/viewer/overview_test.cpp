// The bird's-eye and eagle-eye windows offscreen, probed on their backing images: the red
// view rectangle, dragging it pans the view, the drawing replaced or closed under an open
// window, the magnified picture around the pointer and its level.

#include "dialog_test_util.h"
#include "tool_test_util.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/tools/measure_tool.h"

using vuelix::CBirdViewDlg;
using vuelix::CEagleViewDlg;
using vuelix::CMeasureTool;

namespace {

constexpr COLORREF kRed = CBirdViewDlg::kRectColour;

COLORREF probe(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

struct Overview : Tool_View {
  void SetUp() override {
    dialog_test_app();
    Tool_View::SetUp();
    // A drawing wider than the view: the view shows its middle part.
    add_line(Zy_Pt(-200, 0, 0), Zy_Pt(400, 100, 0));
    add_line(Zy_Pt(-200, 100, 0), Zy_Pt(400, 0, 0));
    paint();
  }
  // The pixel of a drawing point in the bird's-eye window.
  POINT bird_px(CBirdViewDlg& bird, const Zy_Pt& p) {
    const Zy_Pt q = p * bird.overview_operation().draw_render()->drawing_to_screen();
    return POINT{int(q.x + 0.5), int(q.y + 0.5)};
  }
};

TEST_F(Overview, BirdsEyeShowsTheViewRectangleInRed) {
  CBirdViewDlg bird;
  bird.Bind(op.get());
  EXPECT_EQ(g_active_operation, op.get());  // the overview's operation never becomes active
  bird.Refresh();
  const Zy_Rect r = bird.view_rect();
  EXPECT_NEAR(r.lt().x, 0, 1e-6);
  EXPECT_NEAR(r.rb().x, kW, 1e-6);
  const POINT lt = bird_px(bird, r.lt()), rb = bird_px(bird, r.rb());
  const int midy = (lt.y + rb.y) / 2, midx = (lt.x + rb.x) / 2;
  EXPECT_EQ(probe(bird.surface(), lt.x, midy), kRed);
  EXPECT_EQ(probe(bird.surface(), rb.x, midy), kRed);
  EXPECT_EQ(probe(bird.surface(), midx, lt.y), kRed);
  EXPECT_NE(probe(bird.surface(), midx, midy), kRed);  // outline only
  // The whole drawing is in the window: the rectangle is well inside it.
  EXPECT_GT(lt.x, 5);
  RECT c{};
  GetClientRect(bird.surface(), &c);
  EXPECT_LT(rb.x, c.right - 5);
}

TEST_F(Overview, DragInsideTheRectanglePansTheView) {
  CBirdViewDlg bird;
  bird.Bind(op.get());
  bird.Refresh();
  const Zy_Rect r0 = bird.view_rect();
  const POINT lt = bird_px(bird, r0.lt()), rb = bird_px(bird, r0.rb());
  const int midy = (lt.y + rb.y) / 2;
  // One pixel outside the rectangle starts nothing; a press on its edge does.
  bird.press(lt.x - 2, midy);
  EXPECT_FALSE(bird.dragging());
  bird.press(lt.x, midy);
  EXPECT_TRUE(bird.dragging());
  const Zy_Pt before = to_drawing(kW / 2, kH / 2);
  bird.drag_to(lt.x + 10, midy);
  const double moved = bird.view_rect().lt().x - r0.lt().x;
  EXPECT_GT(moved, 0.0);
  // The view now shows what the rectangle covers: its centre moved by the same amount.
  const Zy_Pt after = to_drawing(kW / 2, kH / 2);
  EXPECT_NEAR(after.x - before.x, moved, 1e-6);
  EXPECT_EQ(probe(bird.surface(), bird_px(bird, bird.view_rect().lt()).x, midy), kRed);
  EXPECT_NE(probe(bird.surface(), lt.x - 1, midy), kRed);  // the old edge is gone
  bird.release();
  bird.drag_to(lt.x + 30, midy);
  EXPECT_NEAR(bird.view_rect().lt().x - r0.lt().x, moved, 1e-9);
}

TEST_F(Overview, DrawingClosedOrReplacedUnderAnOpenBirdsEye) {
  CBirdViewDlg bird;
  bird.Bind(op.get());
  bird.Refresh();
  // The view drops its drawing; the window still holds its share and paints it safely.
  op->close_drawing();
  bird.DrawOverview(Zy_Tran());
  bird.press(10, 10);
  bird.drag_to(20, 20);
  bird.Refresh();
  bird.Bind(op.get());  // re-pointed: no drawing, background only
  bird.DrawOverview(Zy_Tran());
  EXPECT_NE(probe(bird.surface(), 5, 5), kRed);
  // A new drawing of the view is shown after the re-point.
  op->init(wnd, "second");
  add_line(Zy_Pt(0, 0, 0), Zy_Pt(10, 10, 0));
  paint();
  bird.Bind(op.get());
  bird.Refresh();
  EXPECT_EQ(bird.overview_operation().drawing(), op->drawing());
  op->create_drawing("third");  // replaced without the window being told yet
  bird.DrawOverview(Zy_Tran());
  bird.Bind(op.get());
  EXPECT_EQ(bird.overview_operation().drawing(), op->drawing());
}

TEST_F(Overview, EagleEyeMagnifiesAroundThePointer) {
  CEagleViewDlg eagle;
  eagle.Bind(op.get());
  EXPECT_EQ(eagle.level(), 3);
  const double scale = op->drawing_to_screen().scaling();
  // The pointer on the first diagonal; the window's centre shows it with the red marker.
  eagle.DrawAround(Zy_Pt(100, 50, 0), scale);
  RECT c{};
  GetClientRect(eagle.surface(), &c);
  const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  EXPECT_EQ(probe(eagle.surface(), cx, cy), kRed);
  const Zy_Tran& t = eagle.renderer().drawing_to_screen();
  EXPECT_NEAR(t.scaling(), 3 * scale, 1e-9);
  const Zy_Pt centre = Zy_Pt(100, 50, 0) * t;
  EXPECT_NEAR(centre.x, cx, 1.0);
  EXPECT_NEAR(centre.y, cy, 1.0);
  // Away from the marker a line pixel is drawn: the diagonal through the pointer.
  const Zy_Pt on_line = Zy_Pt(100 + 12, 50 + 2, 0) * t;  // slope 1/6 on the first line
  const COLORREF bg = probe(eagle.surface(), 2, 2);
  bool drawn = false;
  for (int dy = -1; dy <= 1; ++dy)
    drawn |= probe(eagle.surface(), int(on_line.x + 0.5), int(on_line.y + 0.5) + dy) != bg;
  EXPECT_TRUE(drawn);

  eagle.lower_level();
  eagle.lower_level();
  eagle.lower_level();
  EXPECT_EQ(eagle.level(), 1);
  for (int i = 0; i < 10; ++i) eagle.raise_level();
  EXPECT_EQ(eagle.level(), 11);
  // The view's drawing replaced between moves: the next call shows the new one.
  op->create_drawing("second");
  eagle.DrawAroundPixel(50, 50);
  op->close_drawing();
  eagle.DrawAroundPixel(50, 50);  // no view: nothing
}

// A tool's preview in the view (a measuring outline in its top-left corner) stays out of the
// magnified picture.
TEST_F(Overview, EagleEyePictureIsUnchangedByAToolsPreview) {
  CEagleViewDlg eagle;
  eagle.Bind(op.get());
  const double scale = op->drawing_to_screen().scaling();
  const Zy_Pt far(1000, 1000, 0);  // empty paper: only the marker is drawn
  const auto picture = [&] {
    eagle.DrawAround(far, scale);
    return eagle.grab().toImage();
  };
  const QImage before = picture();
  auto* tool = new CMeasureTool(CMeasureTool::kId, GX_String("measure"), op.get(), host());
  click(2, 2);
  click(60, 2);
  send(0x200, 60, 40);
  ASSERT_FALSE(tool->readout().area.empty());
  EXPECT_EQ(picture(), before);
}

// The eagle eye's zoom is laid over the renderer's own and given back after the picture: the
// pointer lands exactly on the centre pixel at the view's scale times the level, far from the
// origin too, and the transform drawn with stays until the next recompute.
TEST_F(Overview, EagleEyeZoomPutsThePointerOnTheCentreAndIsGivenBack) {
  CEagleViewDlg eagle;
  eagle.Bind(op.get());
  RECT c{};
  GetClientRect(eagle.surface(), &c);
  const double cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  struct Case {
    Zy_Pt pointer;
    double scale;
    int level;
  };
  const Case cases[] = {{Zy_Pt(100, 50, 0), 1.0, 3},
                        {Zy_Pt(-12345.5, 67890.25, 0), 0.037, 5},
                        {Zy_Pt(3e5, -2e5, 0), 250.0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.level);
    while (eagle.level() > 1) eagle.lower_level();
    while (eagle.level() < k.level) eagle.raise_level();
    eagle.DrawAround(k.pointer, k.scale);
    EXPECT_TRUE(eagle.renderer().zoom_transf().is_identity());
    const Zy_Tran& t = eagle.renderer().drawing_to_screen();
    EXPECT_NEAR(t.scaling(), k.level * k.scale, 1e-9 * k.level * k.scale);
    const Zy_Pt at = k.pointer * t;
    EXPECT_NEAR(at.x, cx, 1e-6);
    EXPECT_NEAR(at.y, cy, 1e-6);
  }
}

}  // namespace
