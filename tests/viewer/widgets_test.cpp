// The control's widgets under synthetic input (offscreen): toolbar commands and their idle
// update, wheel zoom about the cursor, keys, the status bar, the scroll bars, the properties
// that reach the frame, and a drawing opened through the exchange plug-in.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <filesystem>
#include <memory>

#include "tests/support/widgets_app.h"
#include "tests/viewer/idle_loop.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"

namespace cmd = vuelix::cmd;

namespace {

// Feeds synthetic mouse, wheel and key events to a live control window and checks the results in
// the view's transform and active tool, in the widgets that mirror them, and in the log of events
// a page would receive. Commands arrive by toolbar actions, by the view or by the control's
// members, and all act on the same view. Button states and some frames catch up only when the
// event loop turns, so the tests run it before they look. The QApplication obtained here has to
// exist before a widget or cursor is made, so the fixture and the plain tests ask for it first.
QApplication& application() { return test_widgets_app("viewer_tests"); }

// The member order matters: control is built on ctrl and has to go before it, and env outlives
// both because members are destroyed in reverse order.
struct Widget_Test : ::testing::Test {
  void SetUp() override {
    application();
    env.install_real_dwg_plugin();
    control = std::make_unique<vuelix::Control_Widget>(ctrl);
    control->resize(640, 480);
    control->show();
    // Sizes and pictures mean something only once the window is up. A fatal failure in SetUp keeps
    // the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
    // The sink is attached last, so events raised while the window comes up do not land in its
    // log.
    ctrl.events()->advise(sink);
  }
  // Drops the window while ctrl still exists. A test may have reset the pointer already, and then
  // this does nothing.
  void TearDown() override { control.reset(); }
  vuelix::View_Widget* view_widget() { return control->frame()->view_widget(); }
  CVuelixView& view() { return control->view(); }
  void open_sample() {
    ctrl.OpenFile(ZY_TEST_SOURCE_DIR "/examples/sample.dxf");
    // Lets the layout and paint events caused by the opening run before a test measures anything.
    QApplication::processEvents();
  }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::shared_ptr<Recording_Sink> sink = std::make_shared<Recording_Sink>();
  std::unique_ptr<vuelix::Control_Widget> control;
};

// Counts the pixels that are not pure black, with the alpha byte masked off. This measures how
// much is drawn only on black paper; on a white background each blank pixel would count too.
int ink(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

TEST_F(Widget_Test, FrameFillsTheControlWithToolbarViewAndFourPanes) {
  EXPECT_EQ(ctrl.view(), &view());
  // contentsRect leaves out the border, so the frame has to fill the inside of it, both now and
  // after the resize below.
  EXPECT_EQ(control->frame()->geometry(), control->contentsRect());
  control->resize(500, 300);
  QApplication::processEvents();
  EXPECT_EQ(control->frame()->geometry(), control->contentsRect());
  EXPECT_EQ(view().width(), view_widget()->width());
  // Qt lists separators among a toolbar's actions, so any separator counts towards the 22.
  EXPECT_EQ(control->frame()->toolbar()->actions().size(), 22);
  // findChildren searches all levels, so a label nested deeper in the status bar would raise this
  // count.
  EXPECT_EQ(control->frame()->status_bar()->findChildren<QLabel*>().size(), 4);
  EXPECT_EQ(view_widget()->layout_tabs()->tabText(0), QString::fromUtf8("模型空间"));
  // A new control shows a single border while the property still reads 0.
  EXPECT_NE(control->frameStyle(), int(QFrame::NoFrame));
  EXPECT_EQ(ctrl.GetDisplayBorderStyle(), 0);
}

TEST_F(Widget_Test, ToolbarCommandsAndTheirIdleUpdate) {
  QToolBar* bar = control->frame()->toolbar();
  QAction* pan = control->frame()->action(cmd::pan_view);
  // widgetForAction finds the button the toolbar made for the action, so the click takes the same
  // way as a user's.
  QTest::mouseClick(bar->widgetForAction(pan), Qt::LeftButton);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  EXPECT_TRUE(pan->isChecked());
  // A page disables the command: the button follows once the window turns idle.
  ctrl.SetDefaultTool(6, 0);
  EXPECT_TRUE(pan->isEnabled());
  run_event_loop(50);
  EXPECT_FALSE(pan->isEnabled());
  EXPECT_FALSE(control->frame()->action(cmd::prev_drawing)->isEnabled());
  // Zoom in from the toolbar, about the centre.
  open_sample();
  // The sample opens on its active viewport; measure from its extents.
  control->frame()->action(cmd::zoom_all)->trigger();
  // The scale itself depends on the sample and the window size, so the checks compare ratios to
  // this one.
  const double s0 = view().renderer()->zoom_transf().scaling();
  control->frame()->action(cmd::zoom_in)->trigger();
  EXPECT_NEAR(view().renderer()->zoom_transf().scaling() / s0, 1.2, 1e-12);
  control->frame()->action(cmd::zoom_all)->trigger();
  // A second zoom_all must land on the scale of the first, whatever zoom came between.
  EXPECT_NEAR(view().renderer()->zoom_transf().scaling() / s0, 1.0, 1e-9);
}

TEST_F(Widget_Test, WheelZoomKeepsThePointUnderTheCursor) {
  open_sample();
  const QPoint at(150, 90);
  // The drawing point shown at this pixel; zooming about any other centre would put a different
  // one there.
  const Zy_Pt before = under(view(), at.x(), at.y());
  const double s0 = view().renderer()->zoom_transf().scaling();
  // An angle delta of 120 is one notch of an ordinary wheel in Qt's units of an eighth of a
  // degree. The pixel delta stays null, as such a wheel has none.
  QWheelEvent up(at, view_widget()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view_widget(), &up);
  const Zy_Pt after = under(view(), at.x(), at.y());
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_NEAR(after.y, before.y, 1e-6);
  EXPECT_NEAR(view().renderer()->zoom_transf().scaling() / s0, 1.2, 1e-12);
  // The grab shows that the drawing is still painted after the zoom, not just that the transform
  // is right.
  EXPECT_GT(ink(view_widget()->grab().toImage()), 1000);
}

TEST_F(Widget_Test, TouchpadWheelEventsOfFifteenUnitsMakeOneStep) {
  open_sample();
  const QPoint at(150, 90);
  const double s0 = view().renderer()->zoom_transf().scaling();
  // Eight events of 15 add up to 120, one wheel notch. After i = 6 the sum is 105 and the scale
  // must be untouched; the eighth event completes the step and zooms by 1.2 once. The pixel delta
  // of 2 must not zoom by itself.
  for (int i = 0; i < 8; ++i) {
    QWheelEvent e(at, view_widget()->mapToGlobal(at), QPoint(0, 2), QPoint(0, 15), Qt::NoButton,
                  Qt::NoModifier, Qt::ScrollUpdate, false);
    QApplication::sendEvent(view_widget(), &e);
    if (i < 7) {
      EXPECT_DOUBLE_EQ(view().renderer()->zoom_transf().scaling(), s0) << i;
    }
  }
  EXPECT_NEAR(view().renderer()->zoom_transf().scaling() / s0, 1.2, 1e-12);
}

TEST_F(Widget_Test, MiddleButtonDragPansAndLeavesTheToolAlone) {
  open_sample();
  view().on_command(cmd::select);
  const Zy_Pt grabbed = under(view(), 100, 100);
  // As Qt defines them, b is the button that changed and held is what is down after the event: a
  // release names the middle button in b and nothing in held, and a move has no b.
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, p, view_widget()->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(view_widget(), &e);
  };
  send(QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
  // The closed hand appears with the press, before any movement.
  EXPECT_EQ(view().cursor(), "IDC_PAN_VIEW1");
  send(QEvent::MouseMove, {130, 110}, Qt::NoButton, Qt::MiddleButton);
  send(QEvent::MouseMove, {160, 140}, Qt::NoButton, Qt::MiddleButton);
  // The release lies 10 pixels beyond the last move in each direction, so its own position has to
  // pan too; otherwise the grabbed point would stay at (160, 140).
  send(QEvent::MouseButtonRelease, {170, 150}, Qt::MiddleButton, Qt::NoButton);
  // The grabbed drawing point followed the pointer.
  const Zy_Pt now = under(view(), 170, 150);
  // The tolerance grows with the coordinate, as rounding errors do: at 5000 it allows about 0.005,
  // and the added 1 keeps it above zero near the origin.
  EXPECT_NEAR(now.x, grabbed.x, 1e-6 * (1 + std::abs(grabbed.x)));
  EXPECT_NEAR(now.y, grabbed.y, 1e-6 * (1 + std::abs(grabbed.y)));
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_select);
  EXPECT_FALSE(view().input().middle_panning());
  // The moves after the release pan nothing.
  send(QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(under(view(), 170, 150).x, grabbed.x, 1e-6 * (1 + std::abs(grabbed.x)));
}

// Every cursor the view and its tools name is a real one: a drawn picture that loads, or a
// platform shape other than the arrow.
TEST(Cursors, EveryNamedCursorIsARealOne) {
  application();
  struct Case {
    const char* name;
    Qt::CursorShape shape;  // Qt::BitmapCursor for a drawn one
  };
  const Case cases[] = {
      {"IDC_PAN_VIEW0", Qt::OpenHandCursor},         {"IDC_PAN_VIEW1", Qt::ClosedHandCursor},
      {"IDC_ZOOM_WINDOW_CUR", Qt::BitmapCursor},     {"IDC_ZOOM_OUTIN", Qt::BitmapCursor},
      {"IDC_MEASURE_DIST", Qt::BitmapCursor},        {"IDC_CURSOR_REDLINE", Qt::BitmapCursor},
      {"IDC_WAIT", Qt::WaitCursor},                  {"IDC_SPLITER", Qt::SplitHCursor},
      {"IDC_CURSOR_MOVE", Qt::SizeAllCursor},        {"IDC_CURSOR_UPDOWN", Qt::SizeVerCursor},
      {"IDC_CURSOR_LEFTRIGHT", Qt::SizeHorCursor},   {"IDC_CURSOR_XIE01", Qt::SizeBDiagCursor},
      {"IDC_CURSOR_XIE02", Qt::SizeFDiagCursor},     {"IDC_CURSOR_LINK", Qt::PointingHandCursor},
      {"IDC_RELATION_END", Qt::BitmapCursor},        {"IDC_RELATION_ON_LINE", Qt::BitmapCursor},
      {"IDC_RELATION_ON_ARC", Qt::BitmapCursor},     {"IDC_RELATION_ON_CIR", Qt::BitmapCursor},
      {"IDC_RELATION_ON_ELLI", Qt::BitmapCursor},    {"IDC_RELATION_ON_SPLINE", Qt::BitmapCursor},
      {"IDC_RELATION_ON_PLOYLINE", Qt::BitmapCursor}, {"IDC_RELATION_ON_LINES", Qt::BitmapCursor},
      {"IDC_RELATION_SOLID", Qt::BitmapCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An unknown name falls back to the arrow. The table lists no arrow, so a name that is not
    // handled fails the shape check below.
    const QCursor cur = vuelix::cursor_for(c.name);
    EXPECT_EQ(cur.shape(), c.shape);
    if (c.shape == Qt::BitmapCursor) {
      // A picture that failed to load would leave a null pixmap of size 0 x 0 and fail here. The
      // hot spot has to lie on the picture, within 0 to 31 both ways.
      EXPECT_EQ(cur.pixmap().size(), QSize(32, 32));
      const QPoint hot = cur.hotSpot();
      EXPECT_TRUE(hot.x() >= 0 && hot.x() < 32 && hot.y() >= 0 && hot.y() < 32);
    }
  }
  EXPECT_EQ(vuelix::cursor_for("").shape(), Qt::ArrowCursor);
  EXPECT_EQ(vuelix::cursor_for("IDC_NO_SUCH").shape(), Qt::ArrowCursor);
}

// What the view widget shows while each tool is active, before and after the pointer moves
// over empty paper (no snap relation there).
TEST_F(Widget_Test, EachToolShowsItsCursor) {
  open_sample();
  const QPoint at(2, 2);
  auto move = [&](Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, at, view_widget()->mapToGlobal(at), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(view_widget(), &e);
  };
  // All drawn cursors share the shape BitmapCursor, so the pictures themselves are compared to
  // tell one tool from another.
  auto drawn = [&](const char* name) {
    const QCursor c = view_widget()->cursor();
    return c.shape() == Qt::BitmapCursor &&
           c.pixmap().toImage() == vuelix::cursor_for(name).pixmap().toImage();
  };
  const struct {
    int command;
    const char* cursor;
  } drawn_tools[] = {
      {cmd::zoom_window, "IDC_ZOOM_WINDOW_CUR"},
      {cmd::zoom_realtime, "IDC_ZOOM_OUTIN"},
      {cmd::measure, "IDC_MEASURE_DIST"},
      {cmd::sketch, "IDC_CURSOR_REDLINE"},
  };
  for (const auto& t : drawn_tools) {
    SCOPED_TRACE(t.cursor);
    // The command alone must set the cursor, before any movement. The two moves that follow check
    // that pointer tracking does not replace it, at once or one event later.
    view().on_command(t.command);
    EXPECT_TRUE(drawn(t.cursor));
    move(Qt::NoButton);
    EXPECT_TRUE(drawn(t.cursor));
    move(Qt::NoButton);
    EXPECT_TRUE(drawn(t.cursor));
  }
  view().on_command(cmd::pan_view);
  move(Qt::NoButton);
  EXPECT_EQ(view_widget()->cursor().shape(), Qt::OpenHandCursor);
  QTest::mousePress(view_widget(), Qt::LeftButton, {}, at);
  // The move reports the left button as held, which makes it a drag; the hand closes for that time
  // and opens again after the release.
  move(Qt::LeftButton);
  EXPECT_EQ(view_widget()->cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseRelease(view_widget(), Qt::LeftButton, {}, at);
  move(Qt::NoButton);
  EXPECT_EQ(view_widget()->cursor().shape(), Qt::OpenHandCursor);
  // The pan tool a held Space pushes over the measuring tool.
  view().on_command(cmd::measure);
  view_widget()->setFocus();
  QTest::keyPress(view_widget(), Qt::Key_Space);
  move(Qt::NoButton);
  // Measure was chosen just before, so an open hand here can come only from the pan tool that
  // Space pushed.
  EXPECT_EQ(view_widget()->cursor().shape(), Qt::OpenHandCursor);
  QTest::keyRelease(view_widget(), Qt::Key_Space);
  view().on_command(cmd::select);
  EXPECT_EQ(view_widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Widget_Test, KeysReachTheViewAndThePage) {
  open_sample();
  view_widget()->setFocus();
  const double s0 = view().renderer()->zoom_transf().scaling();
  QTest::keyClick(view_widget(), Qt::Key_Up);
  // Up zooms out by 0.8, which is not the inverse of the 1.2 step: one of each leaves 0.96 of the
  // scale.
  EXPECT_NEAR(view().renderer()->zoom_transf().scaling() / s0, 0.8, 1e-12);
  // Tab stays with the view (the page sees it) instead of moving the focus.
  QTest::keyClick(view_widget(), Qt::Key_Tab);
  EXPECT_TRUE(view_widget()->hasFocus());
  // Forgets the events of the keys above, so that the log holds only what the next press causes.
  sink->log.clear();
  QTest::keyPress(view_widget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  // The modifier keys themselves come first (Ctrl 17, Shift 16), as on the original.
  std::vector<std::string> s_events;
  // Keeps the entries that carry code 83, the S key, and cuts their last field, so "KeyDown 83 0"
  // becomes "KeyDown 83". The blanks on both sides leave out the entries of the modifier keys
  // themselves.
  for (const std::string& e : sink->log)
    if (e.find(" 83 ") != std::string::npos) s_events.push_back(e.substr(0, e.rfind(' ')));
  EXPECT_EQ(s_events, (std::vector<std::string>{"AcceleratorKey ctrl 83", "AcceleratorKey shift 83",
                                                "KeyDown 83"}));
  // Space held pushes the pan tool; a drag then pans; releasing Space pops it.
  QTest::keyPress(view_widget(), Qt::Key_Space);
  EXPECT_EQ(ctrl.GetTool(), cmd::tool_pan);
  // The drag goes from (100, 100) to (130, 90), so the drawing point read here must lie under
  // (130, 90) afterwards.
  const Zy_Pt p = under(view(), 100, 100);
  QTest::mousePress(view_widget(), Qt::LeftButton, {}, QPoint(100, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 90), view_widget()->mapToGlobal(QPointF(130, 90)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view_widget(), &move);
  QTest::mouseRelease(view_widget(), Qt::LeftButton, {}, QPoint(130, 90));
  const Zy_Pt q = under(view(), 130, 90);
  EXPECT_NEAR(q.x, p.x, 1e-6);
  EXPECT_NEAR(q.y, p.y, 1e-6);
  QTest::keyRelease(view_widget(), Qt::Key_Space);
  // This test chose no tool before Space, so popping the pan tool leaves -1.
  EXPECT_EQ(ctrl.GetTool(), -1);
}

// Every key of the keyboard reaches the page with its virtual-key code, pressed and released:
// the navigation block, punctuation (shifted or not), the numeric keypad, the function keys.
TEST_F(Widget_Test, EveryKeyReachesThePageWithItsCode) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int code;
  };
  // Flags built without a value are empty. The keypad flag alone separates keys that Qt names
  // alike: Key_Minus is 0xBD without it and 0x6D with it.
  const Qt::KeyboardModifiers none, pad = Qt::KeypadModifier;
  // Qt names the symbol typed, while the code belongs to the key, as on a US keyboard:
  // Key_Question shares 0xBF with Key_Slash, and Key_Exclam gives '1'. Keypad digits count from
  // 0x60, so 7 is 0x67, and function keys from 0x70 for F1, so F5 is 0x74 and F13 is 0x7C.
  const Case cases[] = {
      {Qt::Key_PageUp, none, 0x21},      {Qt::Key_PageDown, none, 0x22},
      {Qt::Key_End, none, 0x23},         {Qt::Key_Home, none, 0x24},
      {Qt::Key_Insert, none, 0x2D},      {Qt::Key_Delete, none, 0x2E},
      {Qt::Key_Pause, none, 0x13},       {Qt::Key_Menu, none, 0x5D},
      {Qt::Key_Semicolon, none, 0xBA},   {Qt::Key_Equal, none, 0xBB},
      {Qt::Key_Comma, none, 0xBC},       {Qt::Key_Minus, none, 0xBD},
      {Qt::Key_Period, none, 0xBE},      {Qt::Key_Slash, none, 0xBF},
      {Qt::Key_QuoteLeft, none, 0xC0},   {Qt::Key_BracketLeft, none, 0xDB},
      {Qt::Key_Backslash, none, 0xDC},   {Qt::Key_BracketRight, none, 0xDD},
      {Qt::Key_Apostrophe, none, 0xDE},  {Qt::Key_Question, none, 0xBF},
      {Qt::Key_Exclam, none, '1'},       {Qt::Key_Q, none, 'Q'},
      {Qt::Key_0, pad, 0x60},            {Qt::Key_7, pad, 0x67},
      {Qt::Key_9, pad, 0x69},            {Qt::Key_Asterisk, pad, 0x6A},
      {Qt::Key_Plus, pad, 0x6B},         {Qt::Key_Minus, pad, 0x6D},
      {Qt::Key_Period, pad, 0x6E},       {Qt::Key_Slash, pad, 0x6F},
      {Qt::Key_Enter, pad, 0x0D},        {Qt::Key_Home, pad, 0x24},
      {Qt::Key_Clear, pad, 0x0C},        {Qt::Key_NumLock, none, 0x90},
      {Qt::Key_F5, none, 0x74},          {Qt::Key_F13, none, 0x7C},
  };
  view_widget()->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    sink->log.clear();
    QTest::keyPress(view_widget(), c.key, c.mods);
    QTest::keyRelease(view_widget(), c.key, c.mods);
    // The blanks keep 13 from matching inside 113. They also rule out an entry's last field, which
    // has no blank after it.
    const std::string code = " " + std::to_string(c.code) + " ";
    std::vector<std::string> seen;
    for (const std::string& e : sink->log)
      if (e.find(code) != std::string::npos) seen.push_back(e.substr(0, e.find(code)));
    // One press and one release, in this order: a repeated event, or another kind of event with
    // the same code, would fail here.
    EXPECT_EQ(seen, (std::vector<std::string>{"KeyDown", "KeyUp"}));
  }
  // Keys the keyboard does not have keep no code: the page hears nothing.
  EXPECT_EQ(vuelix::virtual_key(Qt::Key_Adiaeresis, false), 0);
  EXPECT_EQ(vuelix::virtual_key(Qt::Key_VolumeUp, false), 0);
}

// X11 key events carry the modifier state from before the key: the lock panes must show the
// state after it. Switching a lock off: the press and the release both still have its bit.
TEST(LockPanes, ShowTheLockStateAfterTheKey) {
  application();
  // These are X11's LockMask and Mod2Mask; Num Lock usually sits on the latter.
  constexpr quint32 caps_bit = 0x2, num_bit = 0x10;
  // The bits go in as the event's native modifiers, because Qt's own modifier flags have no value
  // for either lock. Every key gets the same scan code 66, so only the key and the bits can tell
  // the events apart.
  auto key = [](QEvent::Type t, int k, quint32 bits) {
    vuelix::note_lock_keys(QKeyEvent(t, k, Qt::NoModifier, 66, 0, bits));
  };
  const struct {
    int key;
    quint32 bit;
    bool vuelix::Lock_Keys::*lock;
  } locks[] = {{Qt::Key_CapsLock, caps_bit, &vuelix::Lock_Keys::caps},
               {Qt::Key_NumLock, num_bit, &vuelix::Lock_Keys::num}};
  for (const auto& l : locks) {
    SCOPED_TRACE(l.key);
    // The lock state is kept between calls, so an ordinary key without bits first brings it to a
    // known off.
    key(QEvent::KeyPress, Qt::Key_A, 0);
    key(QEvent::KeyPress, l.key, 0);  // on
    EXPECT_TRUE(vuelix::lock_keys().*l.lock);
    key(QEvent::KeyRelease, l.key, l.bit);
    EXPECT_TRUE(vuelix::lock_keys().*l.lock);
    // The bit on a press tells the state before the key, so the new state is its opposite: 0 above
    // meant on, a set bit here means off.
    key(QEvent::KeyPress, l.key, l.bit);  // off
    EXPECT_FALSE(vuelix::lock_keys().*l.lock);
    // This release is identical to the one after switching on, yet the lock must now read off. A
    // release cannot tell the two apart, so the state found at the press has to stand.
    key(QEvent::KeyRelease, l.key, l.bit);
    EXPECT_FALSE(vuelix::lock_keys().*l.lock);
    // Another key tells the state as it is.
    key(QEvent::KeyPress, Qt::Key_A, l.bit);
    EXPECT_TRUE(vuelix::lock_keys().*l.lock);
    key(QEvent::KeyPress, Qt::Key_A, 0);
    EXPECT_FALSE(vuelix::lock_keys().*l.lock);
  }
}

TEST_F(Widget_Test, StatusBarShowsTheCursorPosition) {
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 30), view_widget()->mapToGlobal(QPointF(20, 30)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view_widget(), &move);
  // No file is open in this test: the view still maps pixels to drawing coordinates, and the pane
  // shows them with two decimals.
  const Zy_Pt d = under(view(), 20, 30);
  char want[64];
  std::snprintf(want, sizeof want, "X:%.2f Y:%.2f", d.x, d.y);
  EXPECT_EQ(control->frame()->status_pane()->text().toStdString(), want);
  // The page is told the window pixel, 20 and 30, while the status pane shows drawing units.
  EXPECT_EQ(sink->log.back(), "MouseMove 512 0 20 30");
}

TEST_F(Widget_Test, ScrollBarsShowTheViewAndPanIt) {
  open_sample();
  control->frame()->action(cmd::zoom_all)->trigger();
  QScrollBar* h = view_widget()->horizontal_bar();
  QScrollBar* v = view_widget()->vertical_bar();
  // The whole drawing in view: nothing to scroll.
  EXPECT_EQ(h->maximum(), view().hscroll().max_position());
  // Two steps enlarge the view by 1.2 * 1.2 = 1.44, so part of the drawing falls outside and the
  // page must shrink below 1000.
  control->frame()->action(cmd::zoom_in)->trigger();
  control->frame()->action(cmd::zoom_in)->trigger();
  EXPECT_LT(view().hscroll().page, 1000);
  EXPECT_EQ(h->pageStep(), view().hscroll().page);
  EXPECT_EQ(h->value(), view().hscroll().position);
  EXPECT_EQ(v->value(), view().vscroll().position);
  // The drawing distance of one scroll step, read before the bar moves.
  const double units = view().hscroll().units;
  const Zy_Pt left = under(view(), 0, 0);
  // triggerAction does what a click on the bar's arrow does, signals included; setting the value
  // directly would skip part of that path.
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The size of one pixel in drawing units, used as the tolerance: the view may land up to a pixel
  // away from the exact step.
  const double px = view().renderer()->screen_to_drawing().scaling();
  EXPECT_NEAR(under(view(), 0, 0).x - left.x, units, px);
  const Zy_Pt top = under(view(), 0, 0);
  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // Drawing y grows upwards, so scrolling down brings a smaller y to the top edge. Only the
  // direction is checked.
  EXPECT_LT(under(view(), 0, 0).y, top.y);
  // DisplayScroll hides the bars and still reads 0.
  ctrl.SetDisplayScroll(0);
  EXPECT_TRUE(h->isHidden() || !h->isVisibleTo(view_widget()));
  EXPECT_FALSE(v->isVisibleTo(view_widget()));
  EXPECT_EQ(ctrl.GetDisplayScroll(), 0);
  ctrl.SetDisplayScroll(1);
  // Showing the bars again proves that they were hidden and not destroyed.
  EXPECT_TRUE(v->isVisibleTo(view_widget()));
}

TEST_F(Widget_Test, BarPropertiesReachTheFrame) {
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 1);
  EXPECT_EQ(ctrl.GetDisplayStatusBar(), 1);
  ctrl.SetDisplayStatusBar(2);  // only 1 shows it
  EXPECT_EQ(ctrl.GetDisplayStatusBar(), 0);
  ctrl.SetDisplayStandardBar(0);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 0);
  ctrl.SetDisplayStandardBar(2);
  // The standard bar takes 2 as shown and reads back 1, unlike the status bar, which 2 hides.
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 1);
  // Another way to the same state: the property has to follow what this member did.
  ctrl.ShowToolBar(0, 0);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 0);
  // The property reads 0 from the start although a border shows, so writing 0 must still act and
  // not be skipped as no change.
  ctrl.SetDisplayBorderStyle(0);
  EXPECT_EQ(control->frameStyle(), int(QFrame::NoFrame));
  // After the window goes, members find no view.
  control.reset();
  // ctrl outlives its window here. It must give null rather than keep a pointer to the destroyed
  // view, and the members below answer 0.
  EXPECT_EQ(ctrl.view(), nullptr);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 0);
  EXPECT_EQ(ctrl.ZoomView(2.0), 0);
}

TEST_F(Widget_Test, ArrowsReachThePageWithNoFlags) {
  view_widget()->setFocus();
  sink->log.clear();
  QTest::keyClick(view_widget(), Qt::Key_Right);
  // front() on an empty log is undefined, so the test stops here when nothing arrived.
  ASSERT_FALSE(sink->log.empty());
  EXPECT_EQ(sink->log.front(), "KeyDown 39 0");
}

TEST_F(Widget_Test, OpenCloseAndBackColour) {
  open_sample();
  EXPECT_GT(ink(view_widget()->grab().toImage()), 1000);
  ctrl.SetBackColor(0xFFFFFF);
  // The property still reads 0 after the write, so the picture has to prove the new colour.
  EXPECT_EQ(ctrl.GetBackColor(), 0);
  // A frame over its budget (a loaded machine) is drawn in bands between events, over the last
  // picture on black: look once it is whole.
  QImage white = view_widget()->grab().toImage();
  // Each round turns the event loop and grabs again until no frame is due or in progress. The
  // limit of 200 rounds lets a frame that never finishes fail the pixel check instead of hanging
  // the test.
  for (int i = 0; i < 200 && (view().frame_due() || view().frame_in_bands()); ++i) {
    run_event_loop(20);
    white = view_widget()->grab().toImage();
  }
  // White has equal bytes, so the order of red and blue does not matter to this check.
  EXPECT_EQ(white.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ctrl.CloseFile(), 1);
  // Closing leaves a drawing object in place with nothing in it; the view does not go without one.
  EXPECT_TRUE(view().operation().drawing()->object_list().is_empty());
}

}  // namespace
