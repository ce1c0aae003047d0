// The view's tools and windows as a page reaches them: SetTool then a drag does each tool's
// work, Space holds the pan tool, a move with no tool starts selecting, the overview windows
// follow the view's drawing and go with the view, the find command runs its dialog through
// the host, and a double click on a linked entity asks before opening.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <QDialog>
#include <QWindow>

#include "kernel/core/gx_general.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_url.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/entities/gx_polyline.h"
#include "platform/gdi/gdi.h"
#include "platform/win_messages.h"
#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/dialogs/find_text_dlg.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/print/print_settings.h"
#include "viewer/tools/measure_tool.h"
#include "viewer/tools/redline_tool.h"
#include "viewer/tools/select_tool.h"
#include "viewer/view/view_commands.h"

namespace cmd = vuelix::cmd;

namespace {

struct Dialog_Host : CVuelixView::Host {
  std::vector<std::string> titles;
};

struct View_Tools : ::testing::Test {
  void SetUp() override {
    dialog_test_app();
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    view->set_host(&host);
    view->set_dialog_runner([this](QDialog& d) {
      host.titles.push_back(d.windowTitle().toStdString());
      return int(QDialog::Rejected);
    });
    line = add_line(*view, Zy_Pt(40, 40), Zy_Pt(120, 40));
    add_line(*view, Zy_Pt(200, 150), Zy_Pt(260, 150));
    view->image();
  }
  // The table index SetTool takes for a command.
  int index_of(int32_t command) {
    for (int i = 0; i < 100; ++i)
      if (view->commands().id(i) == command) return i;
    ADD_FAILURE() << command;
    return -1;
  }
  void set_tool(int32_t command) { ctrl.SetTool(index_of(command), ""); }
  POINT px(const Zy_Pt& d) {
    const Zy_Pt p = d * view->renderer()->drawing_to_screen();
    return POINT{int(std::lround(p.x)), int(std::lround(p.y))};
  }
  void click(int x, int y, bool right = false) {
    view->mouse_move(x, y, 0);
    view->button_down(right, x, y, right ? MK_RBUTTON : MK_LBUTTON);
    view->button_up(right, x, y, 0);
  }
  void drag(int x0, int y0, int x1, int y1) {
    view->mouse_move(x0, y0, 0);
    view->button_down(false, x0, y0, MK_LBUTTON);
    for (int i = 1; i <= 4; ++i)
      view->mouse_move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, MK_LBUTTON);
    view->button_up(false, x1, y1, 0);
  }
  int entities() {
    int n = 0;
    for (GX_Object* o = view->operation().drawing()->object_list().get_head(); o; o = o->next())
      ++n;
    return n;
  }

  Viewer_Env env;
  CVuelixCtrl ctrl;
  Dialog_Host host;
  std::unique_ptr<CVuelixView> view;
  GX_Line* line = nullptr;
};

TEST_F(View_Tools, PanDragMovesTheViewByStrips) {
  set_tool(cmd::pan_view);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_pan);
  const Zy_Pt held = under(*view, 100, 100);
  const int full = view->full_frames();
  drag(100, 100, 140, 80);
  const Zy_Pt now = under(*view, 140, 80);
  EXPECT_NEAR(now.x, held.x, 1e-6);
  EXPECT_NEAR(now.y, held.y, 1e-6);
  // Whole-pixel steps: strips, never a full frame.
  EXPECT_FALSE(view->frame_due());
  EXPECT_GT(view->strips_drawn(), 0);
  EXPECT_EQ(view->full_frames(), full);
  // The pan drawn by strips equals a full frame of the view where it now is.
  const QImage strips = view->image().copy();
  view->redraw_now();
  const QImage frame = view->image();
  int diff = 0;
  for (int y = 0; y < frame.height() - CVuelixView::kMargin; ++y)
    for (int x = 0; x < frame.width() - CVuelixView::kMargin; ++x)
      diff += (strips.pixel(x, y) & 0xFFFFFF) != (frame.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(diff, 0);
  // The automation member pans the same way.
  EXPECT_EQ(ctrl.PanView(0, 0, 10, 0), 1);
  EXPECT_NEAR(under(*view, 140, 80).x, held.x - 10, 1e-6);
}

TEST_F(View_Tools, ZoomWindowAndRealtimeZoom) {
  const double before = view->renderer()->drawing_to_screen().scaling();
  set_tool(cmd::zoom_window);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_zoom_window);
  click(40, 40);
  click(120, 100);
  const double zoomed = view->renderer()->drawing_to_screen().scaling();
  EXPECT_GT(zoomed, before * 2);
  view->image();
  // Realtime zoom: dragging up zooms out.
  click(0, 0, true);  // ends the window tool
  set_tool(cmd::zoom_realtime);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_zoom_realtime);
  drag(160, 200, 160, 100);
  EXPECT_LT(view->renderer()->drawing_to_screen().scaling(), zoomed);
  // The automation member zooms to a window too.
  EXPECT_EQ(ctrl.ZoomWindow(0, 0, 50, 50), 1);
  EXPECT_GT(view->renderer()->drawing_to_screen().scaling(), 3.0);
}

TEST_F(View_Tools, SelectMeasureAndSketch) {
  set_tool(cmd::select);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_select);
  const POINT on = px(Zy_Pt(80, 40));
  click(on.x, on.y);
  EXPECT_TRUE(line->is_selected());

  set_tool(cmd::measure);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_measure);
  auto* m = dynamic_cast<vuelix::CMeasureTool*>(view->operation().get_active_tool());
  ASSERT_NE(m, nullptr);
  click(10, 10);
  click(40, 10);
  view->mouse_move(40, 50, 0);
  EXPECT_FALSE(m->readout().perimeter.empty());
  EXPECT_FALSE(m->readout().area.empty());

  set_tool(cmd::sketch);
  ASSERT_EQ(ctrl.GetTool(), cmd::tool_sketch);
  auto* s = dynamic_cast<vuelix::CRedlineTool*>(view->operation().get_active_tool());
  ASSERT_NE(s, nullptr);
  const int before = entities();
  click(20, 20);
  for (int x = 20; x <= 80; x += 5) view->mouse_move(x, 20 + x / 2, 0);
  click(80, 60, true);
  EXPECT_EQ(entities(), before + 1);
  auto* pl = dynamic_cast<GX_Polyline*>(s->last_stroke());
  ASSERT_NE(pl, nullptr);
  ASSERT_NE(pl->xdata().buffer(), nullptr);
  EXPECT_EQ(std::string(pl->xdata().buffer(), std::strlen(vuelix::CRedlineTool::kMark)),
            "@redline");
}

TEST_F(View_Tools, SpaceHoldsThePanToolOverTheActiveOne) {
  set_tool(cmd::select);
  view->key_down(32, 0, false, false);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  view->key_down(32, 0, false, false);  // auto-repeat: still one pan tool
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_select);
  // A release with no pan of its own leaves the tool below alone.
  view->key_up(32, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_select);
}

// A frame too slow for one piece is drawn in bands; once whole it shows what a frame in one
// piece shows: the tools' outlines, texts and grips, each once and in the view's pixels,
// wherever the band boundaries fall.
TEST_F(View_Tools, AFrameInBandsLaysTheToolOverlaysOnceInViewPixels) {
  GX_System_Setting& s = view->operation().system_setting();
  s.set_bool_val(gx_setting::flag_selection_grips, 1);
  s.set_bool_val(gx_setting::flag_label_snap_point, 1);
  const COLORREF bg = COLORREF(s.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
  // Below the first band (64 rows), so that a band's own rows would misplace them.
  GX_Line* low = add_line(*view, under(*view, 60, 180), under(*view, 200, 180));
  ASSERT_NE(low, nullptr);
  view->redraw_now();  // the selection tool picks among what the view shows
  const int w = view->width() - CVuelixView::kMargin;
  // Ink other than the background within a few pixels of (x, y).
  auto ink_near = [&](const std::vector<uint32_t>& p, int x, int y) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (p[size_t((y + dy) * w + x + dx)] != bg) return true;
    return false;
  };
  auto banded = [&] {
    view->invalidate();
    view->begin_frame_in_bands();
    int calls = 1;
    while (!view->continue_frame(0.0)) ++calls;
    EXPECT_GE(calls, 2);
    return pixels(*view);
  };

  // The selection's grips and the snapped coordinates beside the pointer on an end point.
  set_tool(cmd::select);
  click(130, 180);
  ASSERT_TRUE(low->is_selected());
  auto* sel = dynamic_cast<vuelix::CSelectTool*>(view->operation().get_active_tool());
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(sel->grips_shown());
  view->mouse_move(200, 180, 0);
  view->redraw_now();
  const auto whole = pixels(*view);
  const auto bands = banded();
  EXPECT_TRUE(bands == whole);
  const Zy_Rect& box = view->operation().drawing()->sel_rect();
  const Zy_Pt grip = Zy_Pt(box.lt().x, box.rb().y, 0) * view->renderer()->drawing_to_screen();
  EXPECT_TRUE(ink_near(bands, int(std::lround(grip.x)), int(std::lround(grip.y))));
  EXPECT_TRUE(ink_near(bands, 200 + 12, 180));  // the coordinates' text starts at the pointer

  // The measuring outline and its three lines of text.
  set_tool(cmd::measure);
  click(60, 120);
  click(160, 120);
  view->mouse_move(160, 200, 0);
  view->redraw_now();
  const auto whole2 = pixels(*view);
  const auto bands2 = banded();
  EXPECT_TRUE(bands2 == whole2);
  EXPECT_TRUE(ink_near(bands2, 110, 160));       // the closing side, from (160, 200) to (60, 120)
  EXPECT_TRUE(ink_near(bands2, 160 + 30, 200));  // the texts, 25 pixels right of the pointer
}

// The view's own record of the printer its settings dialog showed, and of the file it read as
// the open path was given it (a download's local copy, when the control opened one).
TEST_F(View_Tools, TheViewKeepsItsPrinterAndShownFile) {
  EXPECT_EQ(view->printer_name(), "");
  EXPECT_EQ(view->printer_port(), "");
  const vuelix::Print_Settings keep = vuelix::print_settings();
  vuelix::print_settings().printer_name = "Plotter-A3";
  vuelix::print_settings().printer_port = "LPT2:";
  int answer = QDialog::Rejected;
  view->set_dialog_runner([&](QDialog& d) {
    if (answer == QDialog::Accepted) d.accept();
    return answer;
  });
  view->print_setup();  // cancelled: nothing kept
  EXPECT_EQ(view->printer_name(), "");
  answer = QDialog::Accepted;
  view->print_setup();
  EXPECT_EQ(view->printer_name(), "Plotter-A3");
  EXPECT_EQ(view->printer_port(), "LPT2:");
  vuelix::print_settings() = keep;

  EXPECT_EQ(view->shown_file(), "");
  const std::string file = env.dir().file("kept.krx");
  ASSERT_EQ(ctrl.SaveFile(file), 1);
  ASSERT_TRUE(view->open_file(file));
  EXPECT_EQ(view->shown_file(), file);
  EXPECT_EQ(view->current_file(), file);
  // A copy fetched by the control: the page's name is current, the local copy is shown.
  view->set_current_file("ftp-side/plan.krx");
  EXPECT_EQ(view->shown_file(), file);
  EXPECT_FALSE(view->open_file(env.dir().file("missing.krx")));
  EXPECT_EQ(view->shown_file(), file);
}

TEST_F(View_Tools, AMoveWithNoToolStartsSelectingWhenTheFlagIsOn) {
  GX_System_Setting& s = view->operation().system_setting();
  s.set_bool_val(gx_setting::flag_host_select_tool, 0);
  view->mouse_move(50, 50, 0);
  EXPECT_EQ(ctrl.GetTool(), -1);
  s.set_bool_val(gx_setting::flag_host_select_tool, 1);
  view->mouse_move(51, 50, 0);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_select);
}

TEST_F(View_Tools, OverviewWindowsFollowTheDrawingAndGoWithTheView) {
  vuelix::CBirdViewDlg* bird = view->bird_view();
  vuelix::CEagleViewDlg* eagle = view->eagle_view();
  ASSERT_NE(bird, nullptr);
  ASSERT_NE(eagle, nullptr);
  EXPECT_FALSE(bird->isVisible());
  EXPECT_EQ(bird->overview_operation().drawing(), view->operation().drawing());
  EXPECT_TRUE(view->on_command(cmd::bird_view));
  EXPECT_TRUE(bird->isVisible());
  EXPECT_TRUE(view->on_command(cmd::eagle_view));
  EXPECT_TRUE(eagle->isVisible());
  view->mouse_move(60, 60, 0);
  view->wheel(120, 60, 60);
  // A closed or opened drawing: the bird's eye shows the new one.
  ASSERT_EQ(ctrl.CloseFile(), 1);
  EXPECT_EQ(bird->view_operation(), &view->operation());
  EXPECT_EQ(bird->overview_operation().drawing(), view->operation().drawing());
  ctrl.OpenFile((env.dir().file("missing.krx")));
  EXPECT_EQ(bird->overview_operation().drawing(), view->operation().drawing());
  view->mouse_move(61, 60, 0);
  EXPECT_TRUE(view->on_command(cmd::bird_view));
  EXPECT_FALSE(bird->isVisible());
  // Both windows are shown when the view goes: nothing of theirs outlives it (ASan).
  view->on_command(cmd::bird_view);
  view.reset();
  EXPECT_EQ(ctrl.view(), nullptr);
}

// The overview windows are tool windows of the view's widget (above it and minimised with
// it), captioned with their commands' names (an empty caption shows the program's name), and
// first show beside the view: the bird's eye at its right, the eagle eye below it. Later
// showings keep where the user put them.
TEST_F(View_Tools, OverviewWindowsAreToolWindowsOfTheViewShownBesideIt) {
  struct Widget_Host : CVuelixView::Host {
    QWidget* widget = nullptr;
    QWidget* dialog_parent() override { return widget; }
  };
  QWidget frame;
  frame.setGeometry(40, 60, 320, 240);
  frame.show();
  Widget_Host h;
  h.widget = &frame;
  view->set_host(&h);
  vuelix::CBirdViewDlg* bird = view->bird_view();
  vuelix::CEagleViewDlg* eagle = view->eagle_view();
  ASSERT_NE(bird, nullptr);
  ASSERT_NE(eagle, nullptr);
  EXPECT_EQ(bird->windowTitle(), QStringLiteral("鸟瞰"));
  EXPECT_EQ(eagle->windowTitle(), QStringLiteral("鹰眼"));
  for (QDialog* d : {static_cast<QDialog*>(bird), static_cast<QDialog*>(eagle)}) {
    EXPECT_EQ(d->parentWidget(), &frame);
    EXPECT_EQ(d->windowType(), Qt::Tool);
    EXPECT_TRUE(d->isWindow());
    EXPECT_FALSE(d->isVisible());
  }
  ASSERT_TRUE(view->on_command(cmd::bird_view));
  ASSERT_TRUE(view->on_command(cmd::eagle_view));
  ASSERT_TRUE(bird->isVisible());
  ASSERT_TRUE(eagle->isVisible());
  const QRect v(frame.mapToGlobal(QPoint(0, 0)), frame.size());
  const QRect b = bird->frameGeometry(), e = eagle->frameGeometry();
  EXPECT_EQ(b.topLeft(), QPoint(v.right() + 1 + vuelix::kOverviewGap, v.top()));
  EXPECT_EQ(e.left(), b.left());
  EXPECT_EQ(e.top(), b.bottom() + 1 + vuelix::kOverviewGap);
  ASSERT_NE(bird->windowHandle(), nullptr);
  EXPECT_EQ(bird->windowHandle()->transientParent(), frame.windowHandle());
  // Moved by the user, hidden and shown again: where the user left it.
  bird->move(500, 20);
  view->on_command(cmd::bird_view);
  EXPECT_FALSE(bird->isVisible());
  view->on_command(cmd::bird_view);
  EXPECT_EQ(bird->pos(), QPoint(500, 20));
  // The host gone, the windows have no owner but the view.
  view->set_host(&host);
  EXPECT_EQ(bird->parentWidget(), nullptr);
  EXPECT_EQ(eagle->parentWidget(), nullptr);
}

TEST(OverviewPosition, RightOfTheViewElseLeftElseInsideItsRightEdge) {
  const QRect screen(0, 0, 800, 600);
  const QSize size(200, 150);
  const int gap = vuelix::kOverviewGap;
  struct Case {
    QRect view;
    int down;
    QPoint at;
  };
  const Case cases[] = {
      {QRect(100, 50, 300, 200), 0, QPoint(400 + gap, 50)},            // room at the right
      {QRect(500, 50, 200, 200), 0, QPoint(500 - gap - 200, 50)},      // room at the left only
      {QRect(0, 0, 800, 600), 0, QPoint(600, 0)},                      // none: inside, right
      {QRect(100, 400, 300, 150), 100, QPoint(400 + gap, 450)},        // kept on the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view.x());
    EXPECT_EQ(vuelix::overview_position(c.view, screen, size, c.down), c.at);
  }
}

// A DWF opened into the drawing, or a MIF imported into it, adds to what the bird's eye must
// show: it is zoomed again to the drawing's extents and repainted. (The stand-in readers add a
// short line at the origin, outside the view's lines.)
TEST_F(View_Tools, TheBirdsEyeShowsWhatADwfOrMifAdded) {
  env.install_plugin("full", "zydwg2008.so");
  env.install_plugin("full", "zymif.so");
  vuelix::CBirdViewDlg* bird = view->bird_view();
  ASSERT_NE(bird, nullptr);
  ASSERT_TRUE(view->on_command(cmd::bird_view));
  struct Case {
    const char* file;
    bool mif_member;
  };
  for (const Case c : {Case{"added.dwf", false}, Case{"added.mif", true}}) {
    SCOPED_TRACE(c.file);
    ctrl.CloseFile();
    line = add_line(*view, Zy_Pt(40, 40), Zy_Pt(120, 40));
    add_line(*view, Zy_Pt(200, 150), Zy_Pt(260, 150));
    view->zoom_all();
    view->image();
    bird->Bind(&view->operation());
    bird->Refresh();
    GX_Draw_Render* r = bird->overview_operation().draw_render();
    ASSERT_NE(r, nullptr);
    RECT client{};
    GetClientRect(bird->surface(), &client);
    // Zoomed to the extents, a corner of them may fall on the client's edge.
    auto inside = [&](const Zy_Pt& p) {
      const Zy_Pt q = p * r->drawing_to_screen();
      return q.x >= client.left - 1 && q.x <= client.right + 1 && q.y >= client.top - 1 &&
             q.y <= client.bottom + 1;
    };
    ASSERT_FALSE(inside(Zy_Pt(0, 0, 0)));
    const std::string path = env.dir().file(c.file);
    std::ofstream(path) << "stand-in data";
    if (c.mif_member) EXPECT_EQ(ctrl.ImportMif(path, 0), 0);
    else EXPECT_TRUE(view->open_file(path));
    r = bird->overview_operation().draw_render();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(inside(Zy_Pt(0, 0, 0)));
    EXPECT_TRUE(inside(Zy_Pt(260, 150, 0)));
    // The window was painted again: the added line's pixel has ink.
    const Zy_Pt q = Zy_Pt(0.5, 0.5, 0) * r->drawing_to_screen();
    HDC dc = GetDC(bird->surface());
    const COLORREF bg =
        COLORREF(view->operation().system_setting().get_long_val(0)) & 0xFFFFFF;
    bool ink = false;
    const int x0 = std::max(0, int(q.x) - 2), x1 = std::min(int(client.right) - 1, int(q.x) + 2);
    const int y0 = std::max(0, int(q.y) - 2), y1 = std::min(int(client.bottom) - 1, int(q.y) + 2);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) ink |= GetPixel(dc, x, y) != bg;
    ReleaseDC(bird->surface(), dc);
    EXPECT_TRUE(ink);
  }
}

// A hidden bird's eye is not drawn while a drawing opens; shown later, it shows that drawing.
TEST_F(View_Tools, AHiddenBirdsEyeShowsTheOpenedDrawingOnceShown) {
  env.install_real_dwg_plugin();
  vuelix::CBirdViewDlg* bird = view->bird_view();
  ASSERT_NE(bird, nullptr);
  ASSERT_FALSE(bird->isVisible());
  const std::string dxf = env.dir().file("far.dxf");
  std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\n0\n10\n1000\n20\n1000\n30\n0\n11\n1400\n21\n1000\n31\n0\n"
                        "0\nLINE\n8\n0\n10\n1000\n20\n1300\n30\n0\n11\n1400\n21\n1300\n31\n0\n"
                        "0\nENDSEC\n0\nEOF\n";
  ASSERT_TRUE(view->open_file(dxf));
  EXPECT_EQ(bird->overview_operation().drawing(), view->operation().drawing());
  ASSERT_TRUE(view->on_command(cmd::bird_view));
  ASSERT_TRUE(bird->isVisible());
  GX_Draw_Render* r = bird->overview_operation().draw_render();
  ASSERT_NE(r, nullptr);
  RECT client{};
  GetClientRect(bird->surface(), &client);
  const COLORREF bg = COLORREF(view->operation().system_setting().get_long_val(0)) & 0xFFFFFF;
  HDC dc = GetDC(bird->surface());
  // Ink near the middle of the lower line.
  const Zy_Pt q = Zy_Pt(1200, 1000, 0) * r->drawing_to_screen();
  bool ink = false;
  for (int y = std::max(0, int(q.y) - 2); y <= std::min(int(client.bottom) - 1, int(q.y) + 2); ++y)
    for (int x = std::max(0, int(q.x) - 2); x <= std::min(int(client.right) - 1, int(q.x) + 2);
         ++x)
      ink |= GetPixel(dc, x, y) != bg;
  ReleaseDC(bird->surface(), dc);
  EXPECT_TRUE(ink);
}

TEST_F(View_Tools, ABirdsEyeDragMovesTheScrollBars) {
  view->zoom_about(3.0, 40, 40);
  view->image();
  vuelix::CBirdViewDlg* bird = view->bird_view();
  ASSERT_NE(bird, nullptr);
  ASSERT_TRUE(view->on_command(cmd::bird_view));
  const int before = view->hscroll().position;
  GX_Draw_Render* r = bird->overview_operation().draw_render();
  const Zy_Rect box = bird->view_rect();
  const Zy_Pt lt = box.lt() * r->drawing_to_screen(), rb = box.rb() * r->drawing_to_screen();
  const int x = int(std::lround((lt.x + rb.x) / 2)), y = int(std::lround((lt.y + rb.y) / 2));
  bird->press(x, y);
  ASSERT_TRUE(bird->dragging());
  bird->drag_to(x + 20, y);
  bird->release();
  EXPECT_GT(view->hscroll().position, before);
  view->on_command(cmd::bird_view);
}

TEST_F(View_Tools, FindRunsItsDialogThroughTheViewsRunner) {
  EXPECT_TRUE(view->on_command(cmd::find_text));
  ASSERT_EQ(host.titles.size(), 1u);
  EXPECT_EQ(host.titles[0], "搜索文字");
}

TEST_F(View_Tools, DoubleClickOnALinkedEntityAsksFirst) {
  auto url = std::make_unique<GX_URL>();
  url->current_address("http://example.com/a");
  line->general().url(std::move(url));
  view->redraw_now();
  set_tool(cmd::select);
  const POINT on = px(Zy_Pt(80, 40));
  view->mouse_move(on.x, on.y, 0);
  env.boxes().answer_next(IDNO);
  view->double_click(on.x, on.y, 0);
  ASSERT_EQ(env.boxes().count(), 1u);
  EXPECT_NE(env.boxes().entries()[0].text.find("http://example.com/a"), std::string::npos);
  // Elsewhere nothing is asked.
  view->double_click(5, 230, 0);
  EXPECT_EQ(env.boxes().count(), 1u);
}

// A link to a drawing or a picture would replace the drawing and its markup: it asks too,
// and No keeps the drawing, wherever the address points.
TEST_F(View_Tools, DoubleClickOnADrawingLinkAsksFirstAndNoKeepsTheDrawing) {
  const GX_Drawing* before = view->operation().drawing();
  const POINT on = px(Zy_Pt(80, 40));
  size_t asked = 0;
  for (const char* address : {"http://example.com/b.dwg", "ftp://example.com/c.PNG",
                              "/tmp/no-such-folder/d.dxf", "https://example.com/e.krx"}) {
    SCOPED_TRACE(address);
    auto url = std::make_unique<GX_URL>();
    url->current_address(address);
    line->general().url(std::move(url));
    view->redraw_now();
    set_tool(cmd::select);
    view->mouse_move(on.x, on.y, 0);
    env.boxes().answer_next(IDNO);
    view->double_click(on.x, on.y, 0);
    ASSERT_EQ(env.boxes().count(), ++asked);
    EXPECT_NE(env.boxes().entries().back().text.find(address), std::string::npos);
    EXPECT_EQ(view->operation().drawing(), before);
  }
}

}  // namespace
