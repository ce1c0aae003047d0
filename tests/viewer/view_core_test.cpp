// The view without widgets: commands and their flags, the file history, cursors, scroll
// bars, wheel and key navigation, the page's events, and the backing image after open, zoom
// and pan (a pan drawn by strips equals a full redraw).

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "kernel/core/gx_kernel_globals.h"
#include "kernel/display/gx_mouse_tool.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/view/view_border.h"
#include "viewer/view/view_commands.h"
#include "platform/profile.h"
#include "viewer/ground/vuelix_profile.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/entities/gx_line.h"
#include "tests/viewer/dialog_test_util.h"

namespace cmd = vuelix::cmd;
using vuelix::Scroll_Action;

namespace {

struct View_Test : ::testing::Test {
  void SetUp() override {
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    ctrl.events()->advise(sink);
  }
  void TearDown() override { view.reset(); }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::shared_ptr<Recording_Sink> sink = std::make_shared<Recording_Sink>();
  std::unique_ptr<CVuelixView> view;
};

TEST(CommandTable, IndexesFlagsAndOutOfRange) {
  vuelix::Command_Table t;
  EXPECT_EQ(t.id(0), cmd::select);
  EXPECT_EQ(t.id(6), cmd::pan_view);
  EXPECT_EQ(t.id(18), cmd::select);
  EXPECT_EQ(t.id(30), cmd::empty_b);
  EXPECT_EQ(t.id(60), cmd::filler);
  EXPECT_EQ(t.id(73), cmd::print_setup);
  EXPECT_EQ(t.id(80), cmd::filler);
  EXPECT_EQ(t.id(-1), cmd::filler);
  EXPECT_TRUE(t.enabled(79));
  EXPECT_FALSE(t.set_enabled(80, false));
  EXPECT_FALSE(t.enabled(80));
  EXPECT_TRUE(t.set_enabled(6, false));
  EXPECT_FALSE(t.enabled(6));
  t.reset();
  EXPECT_TRUE(t.enabled(6));
}

// The commands' one home: every command id the view answers is there once, with its
// picture, its tooltip and a handler (or a handler stated empty); the index table only hands
// out ids that are commands, the two that nothing answers, or the filler.
TEST(CommandTable, EveryCommandOnceWithIconTooltipAndHandler) {
  using Kind = vuelix::View_Command::Kind;
  const std::vector<int32_t> runs = {
      cmd::close_file, cmd::open_file,  cmd::file_print,    cmd::print_setup, cmd::page_setup,
      cmd::pan_view,   cmd::zoom_window, cmd::zoom_realtime, cmd::zoom_all,   cmd::zoom_out,
      cmd::zoom_in,    cmd::redraw,     cmd::layers,        cmd::find_text,   cmd::select,
      cmd::measure,    cmd::sketch,     cmd::help_about,    cmd::bird_view,   cmd::eagle_view,
      cmd::prev_drawing, cmd::next_drawing};
  const std::vector<int32_t> empties = {cmd::empty_a, cmd::empty_b, cmd::empty_c};
  const auto& all = vuelix::view_commands();
  EXPECT_EQ(all.size(), runs.size() + empties.size());
  for (int32_t id : runs) {
    SCOPED_TRACE(id);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const auto& c) { return c.id == id; }), 1);
    const vuelix::View_Command* c = vuelix::find_command(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, Kind::run);
    EXPECT_NE(c->handler, nullptr);
    EXPECT_EQ(std::string(c->name).rfind("ID_", 0), 0u);
    ASSERT_NE(c->icon, nullptr);
    EXPECT_FALSE(QImage(QString::fromLatin1(c->icon)).isNull()) << c->icon;
    EXPECT_FALSE(vuelix::ui_text(c->tooltip).empty());
  }
  for (int32_t id : empties) {
    const vuelix::View_Command* c = vuelix::find_command(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, Kind::empty);
    EXPECT_FALSE(c->toolbar);
  }
  // 21 buttons, and no two share a picture.
  std::set<std::string> icons;
  int buttons = 0;
  for (const auto& c : all)
    if (c.toolbar) {
      ++buttons;
      icons.insert(c.icon);
    }
  EXPECT_EQ(buttons, 21);
  EXPECT_EQ(icons.size(), 21u);
  vuelix::Command_Table t;
  for (int i = 0; i < vuelix::Command_Table::kSize; ++i) {
    const int32_t id = t.id(i);
    if (id == cmd::filler || id == cmd::unhandled_a || id == cmd::unhandled_b) {
      EXPECT_EQ(vuelix::find_command(id), nullptr);
    } else {
      EXPECT_NE(vuelix::find_command(id), nullptr) << i;
    }
  }
  // The keys: Ctrl+N, Ctrl+O (either letter case) and Space.
  EXPECT_EQ(vuelix::command_for_key('n', true)->id, cmd::close_file);
  EXPECT_EQ(vuelix::command_for_key('O', true)->id, cmd::open_file);
  EXPECT_EQ(vuelix::command_for_key(32, false)->id, cmd::pan_view);
  EXPECT_EQ(vuelix::command_for_key('N', false), nullptr);
}

TEST(FileHistory, NeighboursIgnoreCaseAndRepeatsAreNotAdded) {
  vuelix::history_clear();
  EXPECT_TRUE(vuelix::history_empty());
  EXPECT_TRUE(vuelix::history_add("http://a/one.dwg"));
  EXPECT_TRUE(vuelix::history_add("http://a/two.dwg"));
  EXPECT_TRUE(vuelix::history_add("http://a/three.dwg"));
  EXPECT_FALSE(vuelix::history_add("HTTP://A/ONE.DWG"));
  EXPECT_FALSE(vuelix::history_add(""));
  EXPECT_EQ(vuelix::history_prev("http://a/three.dwg"), "http://a/two.dwg");
  EXPECT_EQ(vuelix::history_prev("http://a/TWO.dwg"), "http://a/one.dwg");
  EXPECT_EQ(vuelix::history_next("http://a/one.dwg"), "http://a/two.dwg");
  EXPECT_EQ(vuelix::history_prev("http://a/one.dwg"), "");
  EXPECT_EQ(vuelix::history_next("http://a/three.dwg"), "");
  EXPECT_EQ(vuelix::history_next("elsewhere"), "");
  vuelix::history_clear();
}

TEST(RelationCursor, KindsNamesAndUnchanged) {
  EXPECT_STREQ(vuelix::relation_cursor(1013), "IDC_RELATION_END");
  EXPECT_STREQ(vuelix::relation_cursor(1029), "IDC_CURSOR_XIE01");
  EXPECT_STREQ(vuelix::relation_cursor(3084), "IDC_CURSOR_LINK");
  EXPECT_STREQ(vuelix::relation_cursor(-1), "");
  EXPECT_STREQ(vuelix::relation_cursor(4242), "");
  EXPECT_EQ(vuelix::relation_cursor(2056), nullptr);
  EXPECT_EQ(vuelix::relation_cursor(2059), nullptr);
}

Zy_Rect rect(double l, double t, double r, double b) {
  Zy_Rect x;
  x.lt() = Zy_Pt(l, t);
  x.rb() = Zy_Pt(r, b);
  return x;
}

TEST(ScrollBars, PagesPositionsAndUnits) {
  const Zy_Rect d = rect(0, 100, 200, 0);
  // The view shows exactly the extents.
  auto h = vuelix::horizontal_scroll(d, d);
  auto v = vuelix::vertical_scroll(d, d);
  EXPECT_EQ(h.page, 1000);
  EXPECT_EQ(h.position, 0);
  EXPECT_EQ(v.page, 1000);
  EXPECT_EQ(v.position, 0);
  // Zoomed in on the middle: half the width and height.
  const Zy_Rect mid = rect(50, 75, 150, 25);
  h = vuelix::horizontal_scroll(mid, d);
  v = vuelix::vertical_scroll(mid, d);
  EXPECT_EQ(h.page, 500);
  EXPECT_EQ(h.position, 251);  // (1001 - 500) / 100 * 50, halves up
  EXPECT_DOUBLE_EQ(h.units, (200.0 - 100.0) / 500);
  EXPECT_EQ(v.page, 500);
  EXPECT_NEAR(v.position, 250, 1);
  EXPECT_DOUBLE_EQ(v.units, (100.0 - 50.0) / 500);
  // Reaching beyond the right edge only, and beginning left of the drawing.
  EXPECT_EQ(vuelix::horizontal_scroll(rect(150, 75, 250, 25), d).position, 1000);
  EXPECT_EQ(vuelix::horizontal_scroll(rect(-10, 75, 250, 25), d).position, 0);
  // A drawing without width gives a full page.
  EXPECT_EQ(vuelix::horizontal_scroll(mid, rect(5, 100, 5, 0)).page, 1000);
  // Far out from a flat drawing the view dwarfs it: the page stops past the whole bar.
  const Zy_Rect flat = rect(0, 1e-9, 200, 0);
  const Zy_Rect far_out = rect(-1e12, 1e12, 1e12, -1e12);
  v = vuelix::vertical_scroll(far_out, flat);
  EXPECT_EQ(v.page, 1001);
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(v.max_position(), 0);
  EXPECT_EQ(vuelix::horizontal_scroll(far_out, flat).page, 1000);
}

TEST(ScrollBars, ActionsPanByTheUnitsOfTheLastRefresh) {
  vuelix::Scroll_State s;
  s.page = 200;
  s.position = 300;
  s.units = 0.5;
  auto step = vuelix::vertical_step(s, Scroll_Action::track, 350);
  EXPECT_EQ(step.position, 350);
  EXPECT_DOUBLE_EQ(step.pan.y, 25.0);
  step = vuelix::horizontal_step(s, Scroll_Action::line_back);
  EXPECT_EQ(step.position, 299);
  EXPECT_DOUBLE_EQ(step.pan.x, 0.5);
  // A page step is cut at the end of the bar, and pans only as far as the bar moved.
  s.position = 750;
  step = vuelix::vertical_step(s, Scroll_Action::page_forward);
  EXPECT_EQ(step.position, 801);
  EXPECT_DOUBLE_EQ(step.pan.y, 51 * 0.5);
  // A line step at the end still pans.
  s.position = 801;
  step = vuelix::vertical_step(s, Scroll_Action::line_forward);
  EXPECT_EQ(step.position, 801);
  EXPECT_DOUBLE_EQ(step.pan.y, 0.5);
  EXPECT_DOUBLE_EQ(vuelix::vertical_step(s, Scroll_Action::other).pan.y, 0.0);
}

TEST_F(View_Test, CommandsFollowTheirFlagsPerControl) {
  CVuelixCtrl other;
  CVuelixView other_view(100, 100);
  other.attach(&other_view, nullptr);
  ctrl.SetDefaultTool(6, 0);
  EXPECT_FALSE(view->command_enabled(cmd::pan_view));
  EXPECT_TRUE(other_view.command_enabled(cmd::pan_view));
  ctrl.SetTool(6, "");
  EXPECT_EQ(ctrl.GetTool(), -1);
  // The Space key is not gated.
  view->key_down(32, 0, false, false);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  EXPECT_TRUE(view->command_checked(cmd::pan_view));
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), -1);
  // Flag 18 gates nothing; the select command reads flag 0.
  ctrl.SetDefaultTool(18, 0);
  EXPECT_TRUE(view->command_enabled(cmd::select));
  ctrl.SetDefaultTool(0, 0);
  EXPECT_FALSE(view->command_enabled(cmd::select));
  // Commands nothing answers, and indexes outside the table.
  for (int index : {3, 16, 60, 80, -5}) {
    ctrl.SetTool(index, "");
    EXPECT_EQ(ctrl.GetTool(), -1) << index;
  }
  ctrl.SetTool(8, "");
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_zoom_window);
  // The history commands need a neighbour.
  vuelix::history_clear();
  EXPECT_FALSE(view->command_enabled(cmd::prev_drawing));
  EXPECT_FALSE(view->command_enabled(cmd::next_drawing));
}

TEST_F(View_Test, WheelZoomKeepsThePointUnderTheCursor) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  const double s0 = view->renderer()->zoom_transf().scaling();
  const Zy_Pt before = under(*view, 70, 50);
  view->wheel(120, 70, 50);
  const Zy_Pt after = under(*view, 70, 50);
  EXPECT_NEAR(after.x, before.x, 1e-9 * std::abs(before.x) + 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9 * std::abs(before.y) + 1e-9);
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling() / s0, 1.2, 1e-12);
  // Two notches in one message are two steps; delta 0 changes nothing.
  view->wheel(-240, 10, 200);
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling() / s0, 1.2 * 0.8 * 0.8, 1e-12);
  view->wheel(0, 10, 200);
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling() / s0, 1.2 * 0.8 * 0.8, 1e-12);
}

// Touchpads and fine wheels send small deltas: they add up to a step per 120 units, and
// turning back forgets what was left of the other way.
TEST_F(View_Test, SmallWheelDeltasAddUpToOneStep) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  const double s0 = view->renderer()->zoom_transf().scaling();
  auto ratio = [&] { return view->renderer()->zoom_transf().scaling() / s0; };
  for (int i = 0; i < 7; ++i) view->wheel(15, 70, 50);
  EXPECT_DOUBLE_EQ(ratio(), 1.0);
  view->wheel(15, 70, 50);
  EXPECT_NEAR(ratio(), 1.2, 1e-12);
  for (int i = 0; i < 7; ++i) view->wheel(15, 70, 50);
  for (int i = 0; i < 7; ++i) view->wheel(-15, 70, 50);
  EXPECT_NEAR(ratio(), 1.2, 1e-12);
  view->wheel(-15, 70, 50);
  EXPECT_NEAR(ratio(), 1.2 * 0.8, 1e-12);
}

// In a narrow view a line of the bar is under half a pixel: the fractions add up, so the
// arrows still move the view, by the bar's units in all.
TEST_F(View_Test, ScrollLinesUnderHalfAPixelAddUp) {
  CVuelixView narrow(200, 150);
  add_grid(narrow, 200, 20);
  narrow.zoom_all();
  narrow.zoom_about(2.0, 100, 60);
  const double units = narrow.hscroll().units;
  const double zs = narrow.renderer()->zoom_transf().scaling();
  ASSERT_LT(units * zs, 0.5);
  const Zy_Pt before = under(narrow, 0, 0);
  for (int i = 0; i < 20; ++i) narrow.scroll_horizontal(Scroll_Action::line_forward);
  EXPECT_NEAR(under(narrow, 0, 0).x - before.x, 20 * units, 1.0 / zs);
  EXPECT_GT(under(narrow, 0, 0).x - before.x, 0.0);
  // Back again: the view returns within a pixel.
  for (int i = 0; i < 20; ++i) narrow.scroll_horizontal(Scroll_Action::line_back);
  EXPECT_NEAR(under(narrow, 0, 0).x, before.x, 1.0 / zs);
}

// The bars follow changes the view did not make itself: the page's ZoomWindow.
TEST_F(View_Test, ScrollBarsFollowTheZoomWindowMember) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  ASSERT_GE(view->hscroll().page, 900);
  ASSERT_EQ(ctrl.ZoomWindow(50, 50, 100, 100), 1);
  EXPECT_LT(view->hscroll().page, 500);
  EXPECT_LT(view->vscroll().page, 500);
  EXPECT_GT(view->hscroll().position, 0);
}

TEST_F(View_Test, KeysZoomAboutTheCentreOrPanAfterEnter) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  const double s0 = view->renderer()->zoom_transf().scaling();
  const Zy_Pt centre = under(*view, 160, 120);
  view->key_down(38, 0, false, false);  // Up: zoom out
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling() / s0, 0.8, 1e-12);
  EXPECT_NEAR(under(*view, 160, 120).x, centre.x, 1e-9);
  view->key_down(40, 0, false, false);  // Down: zoom in
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling() / s0, 0.8 * 1.2, 1e-12);
  view->key_down(13, 0, false, false);  // Enter: Up and Down pan
  EXPECT_TRUE(view->enter_key_mode());
  const double s1 = view->renderer()->zoom_transf().scaling();
  const Zy_Pt top = under(*view, 0, 0);
  view->key_down(40, 0, false, false);
  const double quarter = 0.25 * 240 / s1;
  EXPECT_NEAR(under(*view, 0, 0).y - top.y, -quarter, 1.0 / s1);
  EXPECT_NEAR(view->renderer()->zoom_transf().scaling(), s1, 1e-12);
  // Left and Right use the client height too.
  const Zy_Pt left = under(*view, 0, 0);
  view->key_down(37, 0, false, false);
  EXPECT_NEAR(under(*view, 0, 0).x - left.x, -quarter, 1.0 / s1);
  // The mode is this view's: another view's Up still zooms.
  CVuelixView other(320, 240);
  EXPECT_FALSE(other.enter_key_mode());
  add_grid(other, 200, 20);
  other.zoom_all();
  const double o0 = other.renderer()->zoom_transf().scaling();
  other.key_down(38, 0, false, false);
  EXPECT_NEAR(other.renderer()->zoom_transf().scaling() / o0, 0.8, 1e-12);
}

TEST_F(View_Test, PageEventsCarryTheOriginalValues) {
  view->button_down(true, 5, 6, 2);
  view->button_up(true, 5, 6, 0);
  view->button_down(false, 7, 8, 1);
  view->mouse_move(9, 10, 1);
  view->button_up(false, 9, 10, 0);
  // Ctrl and Shift together: both accelerator events, the key, then the Ctrl binding only.
  view->key_down('S', 0x1F, true, true);
  view->key_up('S', 0x1F);
  const std::vector<std::string> want = {
      "MouseDown 513 2 5 6",   "MouseUp 514 0 5 6",    "MouseDown 513 1 7 8",
      "MouseMove 512 1 9 10",  "MouseUp 514 0 9 10",   "AcceleratorKey ctrl 83 31",
      "AcceleratorKey shift 83 31", "KeyDown 83 31",   "KeyUp 83 31"};
  EXPECT_EQ(sink->log, want);
  EXPECT_EQ(view->status().substr(0, 2), "X:");
}

TEST_F(View_Test, StatusTextShowsTheDrawingPointUnderTheCursor) {
  // One pixel per unit, y up from the bottom edge.
  view->mouse_move(10, 230, 0);
  EXPECT_EQ(view->status(), "X:10.00 Y:10.00");
}

TEST_F(View_Test, EscapeRemovesToolsAndCtrlNStartsANewDrawing) {
  add_line(*view, Zy_Pt(0, 0), Zy_Pt(10, 10));
  view->on_command(cmd::zoom_window);
  view->key_down(27, 0, false, false);
  EXPECT_EQ(ctrl.GetTool(), -1);
  GX_Drawing* before = view->operation().drawing();
  EXPECT_FALSE(before->object_list().is_empty());
  view->key_down('N', 0, true, false);
  EXPECT_TRUE(view->operation().drawing()->object_list().is_empty());
}

// The Space key's release ends only the pan tool its own press pushed.
TEST_F(View_Test, SpaceReleaseEndsOnlyThePanItsPressPushed) {
  view->on_command(cmd::measure);
  // Shift+Space and Ctrl+Space push nothing, so their release leaves the measuring tool.
  view->key_down(32, 0, false, true);
  view->key_up(32, 0);
  view->key_down(32, 0, true, false);
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_measure);
  // A held Space (repeating) pushes one pan over it and its release ends that pan.
  view->key_down(32, 0, false, false);
  view->key_down(32, 0, false, false);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_measure);
  // A Space tap during a pan from the toolbar leaves that pan on.
  view->on_command(cmd::pan_view);
  view->key_down(32, 0, false, false);
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
}

TEST_F(View_Test, CursorsGoToTheViewThatHandlesTheMouse) {
  CVuelixView other(100, 100);
  view->relation_changed(1023);
  EXPECT_EQ(view->cursor(), "IDC_CURSOR_MOVE");
  // A tool on the other view makes the kernel report "no relation" after its move.
  other.key_down(32, 0, false, false);
  other.mouse_move(5, 5, 0);
  EXPECT_EQ(view->cursor(), "IDC_CURSOR_MOVE");
  view->relation_changed(2058);  // leaves the cursor as it is
  EXPECT_EQ(view->cursor(), "IDC_CURSOR_MOVE");
}

TEST_F(View_Test, MembersFailAfterTheViewIsGone) {
  EXPECT_EQ(ctrl.ZoomView(1.2), 1);
  view.reset();
  EXPECT_EQ(ctrl.view(), nullptr);
  EXPECT_EQ(ctrl.ZoomView(1.2), 0);
  EXPECT_EQ(ctrl.PanView(0, 0, 1, 1), 0);
  EXPECT_EQ(ctrl.CloseFile(), 0);
  EXPECT_EQ(ctrl.GetTool(), -1);
  ctrl.ZoomAll();
  ctrl.SetTool(6, "");
  ctrl.SetBackColor(0x123456);
}

TEST_F(View_Test, ScrollBarsFollowTheViewAndPanIt) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  view->image();
  EXPECT_LE(view->hscroll().page, 1000);
  view->zoom_about(2.0, 160, 120);
  const auto h = view->hscroll();
  EXPECT_LT(h.page, 1000);
  const Zy_Pt left = under(*view, 0, 0);
  view->scroll_horizontal(Scroll_Action::track, h.position + 50);
  EXPECT_NEAR(under(*view, 0, 0).x - left.x, 50 * h.units,
              view->renderer()->screen_to_drawing().scaling());
  EXPECT_EQ(view->hscroll().position, h.position + 50);
}

TEST_F(View_Test, PreviewPutsTheShownPictureWhereTheViewNowIs) {
  add_grid(*view, 200, 20);
  view->zoom_all();
  QTransform t;
  EXPECT_FALSE(view->preview_transform(t));  // nothing shown yet
  view->image();
  ASSERT_TRUE(view->preview_transform(t));
  EXPECT_TRUE(t.isIdentity());
  view->zoom_about(2.0, 100, 60);
  EXPECT_TRUE(view->frame_due());
  ASSERT_TRUE(view->preview_transform(t));
  const QPointF fixed = t.map(QPointF(100, 60));
  EXPECT_NEAR(fixed.x(), 100, 1e-6);
  EXPECT_NEAR(fixed.y(), 60, 1e-6);
  EXPECT_NEAR(t.m11(), 2.0, 1e-9);
  EXPECT_NEAR(t.m22(), 2.0, 1e-9);
}

TEST_F(View_Test, PanByStripsEqualsAFullRedraw) {
  // Short segments only: the kernel cuts a line 64 pixels outside the surface it draws on
  // before rounding, so a long line is rounded where it is cut, which depends on the
  // surface; a segment that reaches a strip at all is never cut.
  CVuelixView fresh(320, 240);
  for (CVuelixView* v : {view.get(), &fresh})
    for (int y = 0; y <= 300; y += 10)
      for (int x = 0; x <= 360; x += 30) {
        add_line(*v, Zy_Pt(x, y), Zy_Pt(x + 20, y), 0x00FF00);
        add_line(*v, Zy_Pt(x, y), Zy_Pt(x + 7, y + 9), 0x0000FF);
        add_line(*v, Zy_Pt(x + 25, y + 1), Zy_Pt(x + 12, y + 8), 0xFFFF00);
      }
  view->image();
  const int full = view->full_frames();
  const std::pair<int, int> steps[] = {{13, 0}, {0, -7}, {-25, 19}, {4, 4}, {-1, 0}};
  for (const auto& [dx, dy] : steps) {
    view->pan_pixels(dx, dy);
    fresh.pan_pixels(dx, dy);
    fresh.redraw_now();
    ASSERT_FALSE(view->frame_due());
    const auto a = pixels(*view), b = pixels(fresh);
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && !diff++) first = i;
    EXPECT_EQ(diff, 0u) << dx << "," << dy << " first at " << first % 303 << "," << first / 303;
  }
  EXPECT_EQ(view->full_frames(), full);
  EXPECT_GT(view->strips_drawn(), 0);
  // Ink is there: the grid lines.
  const auto p = pixels(*view);
  EXPECT_GT(std::count(p.begin(), p.end(), 0x00FF00u), 100);
}

TEST_F(View_Test, FrameInBandsEqualsAFullFrame) {
  CVuelixView fresh(320, 240);
  for (CVuelixView* v : {view.get(), &fresh})
    for (int y = 0; y <= 300; y += 10)
      for (int x = 0; x <= 360; x += 30) {
        add_line(*v, Zy_Pt(x, y), Zy_Pt(x + 20, y), 0x00FF00);
        add_line(*v, Zy_Pt(x, y), Zy_Pt(x + 7, y + 9), 0x0000FF);
      }
  view->image();
  fresh.image();
  // Whole-pixel positions: a band's transform is the view's moved by the band's corner,
  // equal to rounding, and a point exactly on half a pixel may round the other way.
  view->zoom_about(2.0, 100, 100);
  fresh.zoom_about(2.0, 100, 100);
  view->begin_frame_in_bands();
  ASSERT_TRUE(view->frame_in_bands());
  // With no time to spare, one band per call.
  EXPECT_FALSE(view->continue_frame(0.0));
  EXPECT_EQ(view->band_rows(), 64);
  // A change meanwhile abandons the frame; it starts again.
  view->zoom_about(1.0, 0, 0);
  EXPECT_FALSE(view->frame_in_bands());
  view->begin_frame_in_bands();
  int calls = 1;
  while (!view->continue_frame(0.0)) ++calls;
  EXPECT_GE(calls, 2);
  EXPECT_LE(calls, 240 / 8);
  EXPECT_FALSE(view->frame_due());
  fresh.redraw_now();
  const auto a = pixels(*view), b = pixels(fresh);
  EXPECT_TRUE(a == b);
  EXPECT_GT(std::count(a.begin(), a.end(), 0x00FF00u), 100);
}

TEST_F(View_Test, ImageAfterOpenAndZoom) {
  add_line(*view, Zy_Pt(0, 0), Zy_Pt(100, 0), 0x00FF00);
  add_line(*view, Zy_Pt(0, 50), Zy_Pt(100, 50), 0x00FF00);
  view->zoom_all();
  auto p = pixels(*view);
  const auto wide = std::count(p.begin(), p.end(), 0x00FF00u);
  EXPECT_GT(wide, 400);  // two lines across the width
  // About a point of the upper line: it stays, the lower one leaves the view.
  const Zy_Pt on_line = Zy_Pt(50, 50) * view->renderer()->drawing_to_screen();
  view->zoom_about(4.0, int(on_line.x), int(on_line.y));
  p = pixels(*view);
  const auto zoomed = std::count(p.begin(), p.end(), 0x00FF00u);
  EXPECT_GT(zoomed, 0);
  EXPECT_LT(zoomed, wide);
}

// A line whose drawing notes, as a block walk that ran out of budget does, what the frame's
// walk total tells as it ends.
struct Noting_Line : GX_Line {
  using GX_Line::GX_Line;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override {
    if (GX_Walk_Total* total = GX_Walk_Total::current()) total->note("walk cut short");
    GX_Line::draw(dc, qdc, view);
  }
};

// What a frame has to tell (a walk cut short) is told, but not from inside the frame: the box
// waits for the event loop, so no modal loop turns while the view draws (in one, a host could
// drop the view under the frame).
TEST_F(View_Test, AFramesWarningWaitsForTheEventLoop) {
  dialog_test_app();
  add_line(*view, Zy_Pt(0, 0), Zy_Pt(100, 100));
  auto* noting = new Noting_Line(Zy_Pt(0, 100), Zy_Pt(100, 0));
  view->operation().drawing()->add_object(noting);
  noting->build_draw();
  view->zoom_all();
  env.boxes().clear();
  view->redraw_now();
  EXPECT_EQ(env.boxes().count(), 0u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(env.box_texts(), std::vector<std::string>{"walk cut short"});
}

}  // namespace
