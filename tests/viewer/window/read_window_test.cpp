// A long read in the real window, with keys and clicks made by the X server as a user makes
// them: Esc and the read box's Cancel stop the read at once and leave the old drawing as it
// was; keys pressed meanwhile are refused at once (the status pane says why) and never fire
// afterwards; a quit during a read ends the program promptly even while the reader waits for
// a box; a damaged drawing shows its error box. And Space held down pans by dragging, giving
// the tool beneath its cursor back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/viewer_env.h"
#include "tests/viewer/window/x_input.h"
#include "viewer/app/viewer_window.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/view/view_commands.h"

namespace {

constexpr char kCircleDxf[] =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nCIRCLE\n8\n0\n62\n1\n10\n0.0\n20\n0.0\n30\n0.0\n40\n50.0\n"
    "0\nENDSEC\n0\nEOF\n";

// `lines` short lines in a DXF of entities only, then a text of `text_chars` characters when
// that is not 0 (a text that long is cut by the layout, which warns in a box: late in the
// read), written once per process into a folder that goes with it.
std::string many_lines_dxf(int lines, int text_chars = 0) {
  static Temp_Dir files;
  const std::string path =
      files.file("lines_" + std::to_string(lines) + "_" + std::to_string(text_chars) + ".dxf");
  if (std::filesystem::exists(path)) return path;
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  s.reserve(size_t(lines) * 72 + size_t(text_chars) + 256);
  char line[128];
  for (int i = 0; i < lines; ++i) {
    const int x = i % 1000, y = i / 1000;
    const int n = std::snprintf(line, sizeof line,
                                "0\nLINE\n8\n0\n10\n%d\n20\n%d\n30\n0\n11\n%d.5\n21\n%d.5\n31\n0\n",
                                x, y, x, y);
    s.append(line, size_t(n));
  }
  if (text_chars > 0)
    s.append("0\nTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n")
        .append(size_t(text_chars), 'x')
        .append("\n");
  s.append("0\nENDSEC\n0\nEOF\n");
  std::ofstream(path, std::ios::binary) << s;
  return path;
}

// A DWF (text form) of `lines` short lines, written once per process.
std::string many_lines_dwf(int lines) {
  static Temp_Dir files;
  const std::string path = files.file("lines_" + std::to_string(lines) + ".dwf");
  if (std::filesystem::exists(path)) return path;
  std::string s = "(DWF V00.55)";
  s.reserve(size_t(lines) * 24 + 32);
  char line[64];
  for (int i = 0; i < lines; ++i) {
    const int x = i % 1000, y = i / 1000;
    s.append(line, size_t(std::snprintf(line, sizeof line, "L %d,%d %d,%d\n", x * 10, y * 10,
                                        x * 10 + 5, y * 10 + 5)));
  }
  s.append("(EndOfDWF)");
  std::ofstream(path, std::ios::binary) << s;
  return path;
}

size_t entity_count(GX_Drawing* d) {
  size_t n = 0;
  for (GX_Object* o = d ? d->object_list().get_head() : nullptr; o; o = o->next()) ++n;
  return n;
}

// The viewer's window with a drawing of one circle open, for the X server's input.
struct Read_Window {
  Viewer_Env env;
  CVuelixCtrl ctrl;
  vuelix::Viewer_Window window{ctrl};
  std::string small;

  Read_Window() {
    env.install_real_dwg_plugin();
    small = env.dir().write("circle.dxf", kCircleDxf);
    window.resize(900, 700);
    window.show();
  }
  bool ready() {
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    ctrl.OpenFile(small);
    view_widget()->setFocus();
    x_input::move_to(view_widget()->mapToGlobal(view_widget()->rect().center()));
    x_input::settle(200);
    return view().drawing_file() == small;
  }
  vuelix::View_Widget* view_widget() { return window.control()->frame()->view_widget(); }
  CVuelixView& view() { return view_widget()->view(); }
  QProgressDialog* read_box() { return window.findChild<QProgressDialog*>("read_box"); }
};

// Runs `step` every 20 ms from inside whatever loop the read turns, until it returns true.
struct Poll {
  QTimer timer;
  explicit Poll(std::function<bool()> step) {
    QObject::connect(&timer, &QTimer::timeout, [this, step = std::move(step)] {
      if (step()) timer.stop();
    });
    timer.start(20);
  }
};

bool read_box_shown(Read_Window& w) {
  QProgressDialog* box = w.read_box();
  return w.view().reading() && box && box->isVisible();
}

// Esc in the window: the read stops within a moment, the old drawing is there as it was, and
// the keys pressed during the read (close, zoom) were refused at once and never fire later.
TEST(ReadWindow, EscCancelsAndKeysPressedDuringTheReadAreRefused) {
  if (!x_input::application() || !x_input::available()) GTEST_SKIP() << "no X display or XTest";
  Read_Window w;
  ASSERT_TRUE(w.ready());
  const std::string big = many_lines_dxf(300000);
  GX_Drawing* before = w.view().operation().drawing();
  const size_t entities_before = entity_count(before);
  const Zy_Pt origin_before = Zy_Pt(0, 0, 0) * w.view().renderer()->drawing_to_screen();
  QElapsedTimer clock;
  clock.start();
  int stage = 0;
  qint64 esc_at = -1;
  std::string status_after_keys;
  Poll poll([&] {
    if (stage == 0 && read_box_shown(w)) {
      w.view_widget()->activateWindow();
      x_input::key("Control_L", true);
      x_input::tap("w");
      x_input::key("Control_L", false);
      x_input::tap("Up");
      stage = 1;
    } else if (stage == 1) {
      QTest::qWait(150);
      status_after_keys = w.view().status();
      esc_at = clock.elapsed();
      x_input::tap("Escape");
      stage = 2;
      return true;
    }
    return false;
  });
  w.ctrl.OpenFile(big);
  const qint64 returned_at = clock.elapsed();
  ASSERT_EQ(stage, 2) << "the read ended before the keys were pressed";
  ::testing::Test::RecordProperty("esc_to_return_ms", int(returned_at - esc_at));
  // Within 0.5 s on a quiet machine (see the benchmark); generous here.
  EXPECT_LT(returned_at - esc_at, 3000);
  EXPECT_NE(status_after_keys.find("Esc"), std::string::npos) << status_after_keys;
  x_input::settle(400);
  EXPECT_FALSE(w.view().reading());
  EXPECT_EQ(w.view().operation().drawing(), before);
  EXPECT_EQ(entity_count(w.view().operation().drawing()), entities_before);
  EXPECT_EQ(w.view().drawing_file(), w.small);  // Ctrl+W did not close it afterwards
  const Zy_Pt origin_after = Zy_Pt(0, 0, 0) * w.view().renderer()->drawing_to_screen();
  EXPECT_EQ(origin_after.x, origin_before.x);  // nor did Up zoom
  EXPECT_EQ(origin_after.y, origin_before.y);
  EXPECT_EQ(w.read_box(), nullptr);
}

// The read box's Cancel, clicked with the mouse, does the same.
TEST(ReadWindow, TheReadBoxCancelStopsTheRead) {
  if (!x_input::application() || !x_input::available()) GTEST_SKIP() << "no X display or XTest";
  Read_Window w;
  ASSERT_TRUE(w.ready());
  const std::string big = many_lines_dxf(300000);
  GX_Drawing* before = w.view().operation().drawing();
  QElapsedTimer clock;
  clock.start();
  qint64 click_at = -1;
  Poll poll([&] {
    if (!read_box_shown(w)) return false;
    QPushButton* cancel = w.read_box()->findChild<QPushButton*>();
    if (!cancel || !cancel->isVisible()) return false;
    x_input::move_to(cancel->mapToGlobal(cancel->rect().center()));
    x_input::settle(50);
    click_at = clock.elapsed();
    x_input::button(true);
    x_input::button(false);
    return true;
  });
  w.ctrl.OpenFile(big);
  const qint64 returned_at = clock.elapsed();
  ASSERT_GE(click_at, 0) << "the read ended before its box showed";
  ::testing::Test::RecordProperty("click_to_return_ms", int(returned_at - click_at));
  EXPECT_LT(returned_at - click_at, 3000);
  EXPECT_EQ(w.view().operation().drawing(), before);
  EXPECT_EQ(w.view().drawing_file(), w.small);
  EXPECT_TRUE(w.env.box_texts().empty()) << w.env.box_texts().front();  // a cancel is no failure
}

// A DWF adds to the open drawing, and is read apart as every other file: the window keeps
// turning under the wait cursor with the read box, and Esc stops the read, leaving the drawing
// as it was; without a cancel the lines join the circle.
TEST(ReadWindow, ADwfAddsApartAndEscLeavesTheDrawingAsItWas) {
  if (!x_input::application() || !x_input::available()) GTEST_SKIP() << "no X display or XTest";
  Read_Window w;
  ASSERT_TRUE(w.ready());
  const std::string dwf = many_lines_dwf(300000);
  GX_Drawing* before = w.view().operation().drawing();
  const size_t entities_before = entity_count(before);
  bool wait_cursor = false;
  int stage = 0;
  Poll poll([&] {
    if (stage == 0 && read_box_shown(w)) {
      const QCursor* c = QGuiApplication::overrideCursor();
      wait_cursor = c && c->shape() == Qt::WaitCursor;
      w.view_widget()->activateWindow();
      x_input::tap("Escape");
      stage = 1;
      return true;
    }
    return false;
  });
  w.ctrl.OpenFile(dwf);
  ASSERT_EQ(stage, 1) << "the read held the window until it ended";
  EXPECT_TRUE(wait_cursor);
  x_input::settle(200);
  EXPECT_FALSE(w.view().reading());
  EXPECT_EQ(w.view().operation().drawing(), before);
  EXPECT_EQ(entity_count(before), entities_before);
  EXPECT_TRUE(w.env.box_texts().empty()) << w.env.box_texts().front();

  const std::string small_dwf = many_lines_dwf(50);
  w.ctrl.OpenFile(small_dwf);
  EXPECT_EQ(w.view().operation().drawing(), before);
  EXPECT_EQ(entity_count(before), entities_before + 50);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Space held down over the view with Measure active: the hand shows at once, a 150 x 80 drag
// moves the drawing by as much, and once Space is up Measure is active with its own cursor.
// The server repeats the held key, as it does for a user.
TEST(ReadWindow, SpaceDragPansAndGivesMeasureItsCursorBack) {
  if (!x_input::application() || !x_input::available()) GTEST_SKIP() << "no X display or XTest";
  Read_Window w;
  ASSERT_TRUE(w.ready());
  CVuelixView& v = w.view();
  ASSERT_TRUE(v.on_command(vuelix::cmd::measure));
  ASSERT_EQ(v.cursor(), "IDC_MEASURE_DIST");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QPoint start = w.view_widget()->mapToGlobal(w.view_widget()->rect().center());
    x_input::move_to(start);
    x_input::settle(50);
    const Zy_Pt origin_before = Zy_Pt(0, 0, 0) * v.renderer()->drawing_to_screen();
    x_input::key("space", true);
    x_input::settle(700);  // past the server's repeat delay: repeats arrive during the drag
    EXPECT_EQ(v.operation().get_active_tool_id(), vuelix::cmd::tool_pan);
    EXPECT_EQ(w.view_widget()->cursor().shape(), Qt::OpenHandCursor);
    x_input::button(true);
    for (int i = 1; i <= 10; ++i) {
      x_input::move_to(start + QPoint(15 * i, 8 * i));
      x_input::settle(40);
    }
    x_input::button(false);
    x_input::settle(50);
    x_input::key("space", false);
    x_input::settle(150);
    const Zy_Pt origin_after = Zy_Pt(0, 0, 0) * v.renderer()->drawing_to_screen();
    EXPECT_NEAR(origin_after.x - origin_before.x, 150, 3) << "attempt " << attempt;
    EXPECT_NEAR(origin_after.y - origin_before.y, 80, 3) << "attempt " << attempt;
    EXPECT_EQ(v.operation().get_active_tool_id(), vuelix::cmd::tool_measure);
    EXPECT_EQ(v.cursor(), "IDC_MEASURE_DIST") << "attempt " << attempt;
  }
}

// The viewer program started on `file` with its screenshot to `shot`; false when it did not start.
bool start_screenshot_run(QProcess& viewer, const std::string& file, const QString& shot) {
  viewer.setProcessChannelMode(QProcess::ForwardedChannels);
  viewer.start(QStringLiteral(VUELIX_VIEWER_PROGRAM),
               {QString::fromStdString(file), QStringLiteral("--screenshot"), shot});
  return viewer.waitForStarted(10000);
}

// The viewer asked to quit (its screenshot run) while it reads a drawing whose long text the
// reader warns about in a box: the program ends promptly instead of waiting for the reader
// forever.
TEST(ReadWindow, AQuitDuringAReadEndsTheProgramPromptly) {
  if (!x_input::application()) GTEST_SKIP() << "no X display";
  Viewer_Env env;
  env.install_real_dwg_plugin();
  const std::string file = many_lines_dxf(400000, 70000);
  const QString shot = QString::fromStdString(env.dir().file("shot.png"));
  QProcess viewer;
  ASSERT_TRUE(start_screenshot_run(viewer, file, shot));
  // The screenshot is taken 1.5 s after the start, and the program asked to quit right after.
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(shot.toStdString()) &&
         viewer.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
    QTest::qWait(20);
  const auto quit_at = std::chrono::steady_clock::now();
  // Within 2 s of the quit on a quiet machine; generous here for a loaded one.
  const bool ended = viewer.state() == QProcess::NotRunning || viewer.waitForFinished(10000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - quit_at).count();
  if (!ended) {
    viewer.kill();
    viewer.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "still running " << seconds << " s after the quit";
  ::testing::Test::RecordProperty("quit_to_exit_ms", int(seconds * 1000));
  EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.exitCode(), 0);
  EXPECT_TRUE(std::filesystem::exists(shot.toStdString()));
}

// A damaged drawing given on the command line: the user sees the error box over the empty
// window, and the screenshot shows it (a grab of the main window alone showed only black).
TEST(ReadWindow, ADamagedDrawingShowsItsErrorBoxInTheScreenshot) {
  if (!x_input::application()) GTEST_SKIP() << "no X display";
  Viewer_Env env;
  env.install_real_dwg_plugin();
  const std::string file = env.dir().file("damaged.dwg");
  {
    std::ofstream out(file, std::ios::binary);
    out << "AC1032";
    for (int i = 0; i < 3000; ++i) out.put(char((i * 131 + 7) & 0xff));
  }
  const QString shot = QString::fromStdString(env.dir().file("shot.png"));
  QProcess viewer;
  ASSERT_TRUE(start_screenshot_run(viewer, file, shot));
  if (!viewer.waitForFinished(60000)) viewer.kill();
  ASSERT_EQ(viewer.exitCode(), 0);
  const QImage img(shot);
  ASSERT_FALSE(img.isNull());
  // The drawing area is black; the box in its middle is light.
  int light = 0, all = 0;
  for (int y = img.height() * 2 / 5; y < img.height() * 3 / 5; y += 2)
    for (int x = img.width() / 3; x < img.width() * 2 / 3; x += 2, ++all)
      if (QColor(img.pixel(x, y)).lightness() > 180) ++light;
  EXPECT_GT(light, all / 3) << light << " light pixels of " << all;
}

}  // namespace
