// The portal window with the browser engine: a test portal on 127.0.0.1 that creates the
// control, calls its members and gets its events; a page of another origin that cannot reach
// the bridge; the window's minimum size, close prompt and settings dialog; its language.

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "../cjk.h"
#include "../loopback_http.h"
#include "platform/codec.h"
#include "platform/profile.h"
#include "platform/ui_service.h"
#include "portal_app.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/variant_json.h"
#include "shell/core/shell_texts.h"
#include "shell/core/window_settings.h"
#include "shell/window/dialogs.h"
#include "shell/window/main_window.h"
#include "viewer/control/vuelix_app.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_settings.h"
#include "viewer/view/vuelix_view.h"

TEST(BridgeScript, ComesFromItsResourceWithTheOriginFilledIn) {
  const QString s = morvik::bridge_script(QStringLiteral("https://portal.example"));
  EXPECT_TRUE(s.contains(QStringLiteral("location.origin !== \"https://portal.example\")")));
  EXPECT_TRUE(s.contains(QStringLiteral("vuelix:")));
  EXPECT_FALSE(s.contains(QStringLiteral("ORIGIN")));
}

// The browser engine's own library frees some of its objects with a sized delete of another
// type; that is no fault of this code.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

using namespace morvik;

const QByteArray kClassId = QByteArray::fromStdString(zy::com::guid_to_string(vuelix::CLSID_Vuelix));

// The test portal: one control, members called as the page loads, events logged, and the
// page's own mouse events counted (right clicks must never arrive).
QByteArray portal_page() {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>portal</title>
<style>body{margin:0;background:#f0f0e0;font:14px sans-serif} #pad{height:2000px}</style>
</head><body><div style="height:40px">Test portal</div>
<object id="v" classid="clsid:)" + kClassId + R"(" width="320" height="200"></object>
<div id="pad"></div>
<script>
var log = [], clicks = {left: 0, right: 0, menu: 0};
var v = document.getElementById('v');
log.push('title=' + v.AppTitle);
v.AppTitle = 'Portal';
log.push('title2=' + v.AppTitle);
log.push('long=' + v.GetDefaultLong(0));
log.push('case=' + (typeof v.appTitle));
try { v.ZoomView('not a number'); log.push('no error'); } catch (e) { log.push('error=' + e.message); }
var pt = [3, 4];
log.push('ret=' + v.DrawingToScreen(pt) + ' pt=' + pt.length);
v.attachEvent('MouseDown', function (b, s, x, y) {
  log.push('down ' + b + ' ' + s + ' ' + x + ' ' + y);
  v.AppTitle = 'clicked ' + x + ',' + y;
});
document.addEventListener('mousedown', function (e) { if (e.button === 2) clicks.right++; else clicks.left++; });
document.addEventListener('contextmenu', function () { clicks.menu++; });
</script></body></html>)";
}

// A page of another origin: it tries the bridge by hand.
QByteArray stranger_page() {
  return R"(<!doctype html><html><body>
<object id="v" classid="clsid:)" + kClassId + R"(" width="100" height="100"></object>
<script>
var result = 'members=' + (typeof document.getElementById('v').AppTitle) +
             ' bridge=' + (typeof window.__vuelix);
try {
  var x = new XMLHttpRequest();
  x.open('GET', 'vuelix:create?d=x&cls=' + encodeURIComponent('clsid:)" + kClassId + R"('), false);
  x.send();
  result += ' status=' + x.status;
} catch (e) { result += ' refused'; }
</script></body></html>)";
}

LoopbackAnswer html(QByteArray body) {
  return LoopbackAnswer{200, std::move(body), {{"Content-Type", "text/html; charset=utf-8"}}, -1,
                        false};
}

// The window speaks the viewer control's language: the tests choose it (LANGUAGE in the
// control's profile, in a folder of their own), whatever the machine's locale.
void start_viewer_in(const char* language) {
  static QTemporaryDir profiles;
  qputenv("ZY_CONFIG_DIR", profiles.path().toUtf8());
  WritePrivateProfileStringA(vuelix::kSettingSection, "LANGUAGE", language, vuelix::kProfileFile);
  vuelix::vuelix_app().ExitInstance();
  vuelix::vuelix_app().InitInstance();
}

// Every text a user can see on the widget and its children, its menus and actions.
QStringList shown_texts(QWidget& top) {
  QStringList out;
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* w : widgets) {
    out << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    if (auto* m = qobject_cast<QMenu*>(w)) out << m->title();
  }
  for (QAction* a : top.findChildren<QAction*>())
    out << a->text() << a->toolTip() << a->statusTip();
  out.removeAll(QString());
  return out;
}

struct FakePrompter : ClosePrompter {
  std::optional<CloseAnswer> reply;
  int asked = 0;
  std::optional<CloseAnswer> ask(bool) override {
    ++asked;
    return reply;
  }
  bool store(const CloseAnswer& a) override { return write_close_prompt(a.to_tray, a.dont_show_again); }
};

class Portal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    portal_app();
    start_viewer_in("0");
  }
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    server_.answer("/index.php", html(portal_page()));
    other_.answer("/index.php", html(stranger_page()));
    other_.answer("/frame.html", html(stranger_page()));
    profile_ = std::make_unique<QWebEngineProfile>();  // off the record, one per test
  }
  void TearDown() override {
    window_.reset();
    profile_.reset();
    qputenv("XDG_CONFIG_HOME", saved_);
  }

  TFrmMain& window(QUrl portal = {}) {
    MainWindowOptions o;
    o.program_folder = config_.path() + u'/';
    o.environment = environment_for(QStringLiteral("2"));
    o.client.group_id = 5;
    o.client.local_version = QStringLiteral("4.01 beta");
    o.portal_base = portal;
    o.prompter = &prompter_;
    o.profile = profile_.get();
    window_.reset();  // one bridge per profile
    window_ = std::make_unique<TFrmMain>(o);
    return *window_;
  }

  // Shows the window on the test portal and waits until its page has run.
  TFrmMain& open_portal() {
    TFrmMain& w = window(server_.url(QStringLiteral("/")));
    bool loaded = false;
    const QMetaObject::Connection c = QObject::connect(
        w.browser()->page(), &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    w.show();
    EXPECT_TRUE(wait_until([&] { return loaded; }, 20000));
    QObject::disconnect(c);
    return w;
  }

  QVariant js(const QString& s) { return run_js(window_->browser()->page(), s); }

  QTemporaryDir config_;
  QByteArray saved_;
  LoopbackServer server_, other_;
  FakePrompter prompter_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<TFrmMain> window_;
};

TEST_F(Portal, PageDrivesTheControlAndGetsItsEvents) {
  TFrmMain& w = open_portal();
  // The show handler's address, version percent-encoded.
  EXPECT_EQ(w.browser()->url().query(QUrl::FullyEncoded),
            QStringLiteral("group=5&version=4.01%20beta"));
  EXPECT_EQ(w.version_label()->text(), QStringLiteral("当前版本：4.01 beta  "));
  EXPECT_EQ(w.windowTitle(), environment_for(QStringLiteral("2")).instance_title);
  EXPECT_EQ(w.environment_caption()->text(), QStringLiteral("内部测试"));

  ASSERT_EQ(w.bridge()->control_count(), 1);
  const int id = w.bridge()->control_ids().value(0);
  const QStringList log = js("log.join('|')").toString().split(u'|');
  ASSERT_GE(log.size(), 6) << log.join(u'|').toStdString();
  EXPECT_EQ(log[0], QStringLiteral("title=Kadrel"));
  EXPECT_EQ(log[1], QStringLiteral("title2=Portal"));
  EXPECT_EQ(log[2], QStringLiteral("long=0"));
  EXPECT_EQ(log[3], QStringLiteral("case=undefined"));
  EXPECT_TRUE(log[4].startsWith(QStringLiteral("error=ZoomView:"))) << log[4].toStdString();
  EXPECT_TRUE(log[5].startsWith(QStringLiteral("ret="))) << log[5].toStdString();
  zy::com::Variant title;
  ASSERT_EQ(w.bridge()->control(id)->dispatch().call("AppTitle", {}, &title), S_OK);
  EXPECT_EQ(title.utf8(), "Portal");

  // The native widget covers its placeholder and follows it as the page scrolls.
  QWidget* native = w.bridge()->control_widget(id);
  ASSERT_NE(native, nullptr);
  const auto placeholder = [&] {
    const QVariantList r = js("var r = v.getBoundingClientRect(); [r.left, r.top, r.width, r.height]")
                               .toList();
    return QRect(qRound(r.value(0).toDouble()), qRound(r.value(1).toDouble()),
                 qRound(r.value(2).toDouble()), qRound(r.value(3).toDouble()));
  };
  ASSERT_TRUE(wait_until([&] { return native->isVisible() && native->geometry() == placeholder(); }))
      << native->geometry().y() << " " << placeholder().y();
  EXPECT_EQ(native->size(), QSize(320, 200));
  const int top = native->geometry().top();
  js("window.scrollTo(0, 25)");
  EXPECT_TRUE(wait_until([&] { return native->geometry().top() == top - 25; }))
      << native->geometry().top() << " " << top;
  EXPECT_EQ(native->geometry(), placeholder());

  // ... and its size as the page changes it.
  js("v.width = 400; 1");
  EXPECT_TRUE(wait_until([&] { return native->width() == 400; })) << native->width();

  // Hidden in the tray and shown again: the page and its control stay.
  w.hide();
  w.show();
  EXPECT_EQ(w.bridge()->control_ids(), QList<int>{id});

  // A click on the control reaches the page as its MouseDown event, and the page's handler
  // calls back into the control.
  // The control's own window: the click lands in its view, which fires the event.
  auto* control_window = dynamic_cast<vuelix::Control_Widget*>(native);
  ASSERT_NE(control_window, nullptr);
  QWidget* view = control_window->frame()->view_widget();
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
  ASSERT_TRUE(wait_until([&] {
    zy::com::Variant t;
    w.bridge()->control(id)->dispatch().call("AppTitle", {}, &t);
    return t.utf8() == "clicked 30,40";
  }));
  const QString page_log = js("log.join('|')").toString();
  EXPECT_TRUE(page_log.contains(QStringLiteral("down 513 ")) &&
              page_log.contains(QStringLiteral(" 30 40")))
      << page_log.toStdString();

  // A drawing the page opens shows in the control.
  const QImage empty = view->grab().toImage();
  js("v.OpenFile('" + QStringLiteral(ZY_TEST_SOURCE_DIR "/examples/sample.dxf") + "'); 1");
  ASSERT_TRUE(wait_until([&] { return view->grab().toImage() != empty; }));
  const QImage drawn = view->grab().toImage();
  const QColor back = drawn.pixelColor(1, 1);
  int ink = 0;
  for (int y = 0; y < drawn.height(); y += 2)
    for (int x = 0; x < drawn.width(); x += 2) ink += drawn.pixelColor(x, y) != back ? 1 : 0;
  EXPECT_GT(ink, 20);

  // The page gets left clicks but never right ones, and no context menu.
  QWidget* render = w.browser()->focusProxy();
  ASSERT_NE(render, nullptr);
  const QPoint page_point(400, 300);
  QTest::mouseClick(render, Qt::LeftButton, {}, page_point);
  QTest::mouseClick(render, Qt::RightButton, {}, page_point);
  QTest::mouseDClick(render, Qt::RightButton, {}, page_point);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, page_point, render->mapToGlobal(page_point));
  QApplication::sendEvent(render, &menu);
  ASSERT_TRUE(wait_until([&] { return js("clicks.left").toInt() >= 1; }));
  EXPECT_EQ(js("clicks.right + clicks.menu").toInt(), 0);

  // A screenshot of the window with the control over the portal page.
  js("window.scrollTo(0, 0)");
  wait_until([&] { return native->geometry() == placeholder(); });
  const QImage shot = w.grab().toImage();
  const QString file = QStringLiteral(ZY_TEST_BINARY_DIR "/portal_window.png");
  EXPECT_TRUE(shot.save(file));
  const QPoint in_control = view->mapTo(&w, QPoint(5, 5));
  EXPECT_EQ(shot.pixelColor(in_control), drawn.pixelColor(5, 5)) << file.toStdString();
  const QPoint in_page = w.browser()->mapTo(&w, QPoint(500, 400));
  EXPECT_EQ(shot.pixelColor(in_page), QColor(0xf0, 0xf0, 0xe0)) << file.toStdString();

  // Leaving the portal's origin drops the control and its widget.
  w.browser()->load(other_.url(QStringLiteral("/index.php")));
  EXPECT_TRUE(wait_until([&] { return w.bridge()->control_count() == 0; }));
}

// The page leaves while the control shows a modal dialog, its preview or the progress of a
// print run of several pages: the control and its widget stay until that is over, then go;
// the client stays up.
TEST_F(Portal, ThePageLeavesWhileTheControlShowsAModal) {
  enum class When { modal, run, after };
  // A print run into a PDF file of six pages (two across, three down at 1:1 on A4).
  const std::string pdf = (config_.path() + QStringLiteral("/run.pdf")).toStdString();
  auto print_run = [&pdf](CVuelixView& v) {
    const vuelix::Print_Settings saved = vuelix::print_settings();
    vuelix::print_settings().printer_name = "PDF:" + pdf;
    vuelix::print_settings().fit_to_page = false;
    vuelix::print_settings().print_scale_text = "1:1";
    gx_set_active_operation(&v.operation());
    GX_Line* line = nullptr;
    api_gx_create_line(line, Zy_Pt(0, 0, 0), Zy_Pt(300, 800, 0));
    EXPECT_EQ(v.print_job().PrintView(&v.operation()), vuelix::Print_Result::printed);
    vuelix::print_settings() = saved;
  };
  struct Case {
    const char* name;
    When when;
    std::function<void(CVuelixView&)> show;
  } cases[] = {
      {"print settings", When::modal, [](CVuelixView& v) { v.print_setup(); }},
      {"print dialog", When::modal,
       [](CVuelixView& v) { v.print_job().PrintView(&v.operation()); }},
      {"message box", When::modal, [](CVuelixView& v) { v.open_file("/nowhere/gone.dwg"); }},
      {"print run", When::run, print_run},
      {"preview", When::after,
       [](CVuelixView& v) { v.print_job().PreviewView(&v.operation()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrmMain& w = open_portal();
    ASSERT_EQ(w.bridge()->control_count(), 1);
    const int id = w.bridge()->control_ids().value(0);
    auto* ctrl = dynamic_cast<CVuelixCtrl*>(w.bridge()->control(id));
    ASSERT_NE(ctrl, nullptr);
    ASSERT_NE(ctrl->view(), nullptr);
    QPointer<QWidget> native = w.bridge()->control_widget(id);
    bool left = false, kept_meanwhile = false;
    auto leave = [&] {
      w.browser()->load(other_.url(QStringLiteral("/index.php")));
      left = wait_until([&] { return w.bridge()->control_count() == 0; });
      // A moment more of the dialog's own loop: the widget must stay under it.
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 20);
      kept_meanwhile = !native.isNull();
    };
    if (c.when == When::run) {
      // The run turns the events after its first page: the page leaves right then.
      QTimer::singleShot(0, [&] {
        EXPECT_TRUE(vuelix::print_run_active());
        leave();
      });
      c.show(*ctrl->view());
      EXPECT_TRUE(kept_meanwhile);
      EXPECT_GT(QFile(QString::fromStdString(pdf)).size(), 0);
    } else if (c.when == When::modal) {
      QTimer::singleShot(0, [&] {
        ASSERT_TRUE(wait_until([] { return QApplication::activeModalWidget() != nullptr; }));
        leave();
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      });
      c.show(*ctrl->view());
      EXPECT_TRUE(kept_meanwhile);
    } else {
      c.show(*ctrl->view());
      leave();
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(wait_until([&] { return native.isNull(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// The tray menu's Exit (or the desktop's logout, which quits the application the same way)
// while the page's control reads a long drawing: the read ends at once, so the client is
// not held until the read is done.
TEST_F(Portal, TheTrayExitDuringAReadEndsItPromptly) {
  TFrmMain& w = open_portal();
  ASSERT_EQ(w.bridge()->control_count(), 1);
  auto* ctrl = dynamic_cast<CVuelixCtrl*>(w.bridge()->control(w.bridge()->control_ids().value(0)));
  ASSERT_NE(ctrl, nullptr);
  CVuelixView* view = ctrl->view();
  ASSERT_NE(view, nullptr);
  std::string big = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 300000; ++i)
    big += "0\nLINE\n8\n0\n10\n" + std::to_string(i % 1000) + "\n20\n" +
           std::to_string(i / 1000) + "\n11\n" + std::to_string(i % 1000) + ".5\n21\n1\n";
  big += "0\nENDSEC\n0\nEOF\n";
  const QString file = config_.path() + QStringLiteral("/lines.dxf");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big.data(), qint64(big.size()));
  }
  QAction* exit = nullptr;
  for (QAction* a : w.tray_menu()->actions())
    if (a->text() == shell_text(ShellText::menu_exit)) exit = a;
  ASSERT_NE(exit, nullptr);
  QElapsedTimer clock;
  clock.start();
  qint64 exit_at = -1, ended_at = -1;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (exit_at < 0 && view->reading()) {
      exit_at = clock.elapsed();
      // The menu's Exit closes the window; the program's last window closing quits it.
      exit->trigger();
      QCoreApplication::quit();
      poll.stop();
    }
  });
  poll.start(10);
  w.browser()->page()->runJavaScript(
      QStringLiteral("setTimeout(function () { try { v.OpenFile('%1'); } catch (e) {} }, 0);")
          .arg(file));
  // The program's own loop, which the quit ends once every loop inside it has.
  QTimer::singleShot(60000, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  ended_at = clock.elapsed();
  EXPECT_FALSE(view->reading());
  ASSERT_GE(exit_at, 0) << "the read never started";
  ASSERT_GE(ended_at, 0) << "still reading long after the Exit";
  ::testing::Test::RecordProperty("exit_to_end_ms", int(ended_at - exit_at));
  // Within 2 s on a quiet machine; generous here for a loaded one.
  EXPECT_LT(ended_at - exit_at, 5000);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(Portal, OtherOriginsCannotReachTheBridge) {
  TFrmMain& w = open_portal();
  // A frame of another origin inside the portal page tries the bridge by hand: refused, the
  // portal's own control stays as it was.
  const QList<int> ids = w.bridge()->control_ids();
  ASSERT_EQ(ids.size(), 1);
  js(QStringLiteral("var f = document.createElement('iframe'); f.src = '%1'; "
                    "f.onload = function () { window.frameDone = true; }; "
                    "document.body.appendChild(f); 1")
         .arg(other_.url(QStringLiteral("/frame.html")).toString()));
  EXPECT_TRUE(wait_until([&] { return js("window.frameDone === true").toBool(); }));
  EXPECT_EQ(w.bridge()->control_ids(), ids);
  EXPECT_EQ(js("typeof v.AppTitle").toString(), QStringLiteral("string"));

  // The other origin as the page itself.
  bool loaded = false;
  QObject::connect(w.browser()->page(), &QWebEnginePage::loadFinished,
                   [&loaded](bool ok) { loaded = ok; });
  w.browser()->load(other_.url(QStringLiteral("/index.php")));
  ASSERT_TRUE(wait_until([&] { return loaded; }, 20000));
  const QString result = js("result").toString();
  EXPECT_TRUE(result.startsWith(QStringLiteral("members=undefined bridge=undefined")))
      << result.toStdString();
  EXPECT_TRUE(result.endsWith(QStringLiteral("refused")) ||
              result.endsWith(QStringLiteral("status=0")))
      << result.toStdString();
  EXPECT_EQ(w.bridge()->control_count(), 0);
  // Asked directly, the bridge refuses any initiator but the portal's.
  const QByteArray answer = w.bridge()->answer(QUrl(QStringLiteral("vuelix:create?cls=x")),
                                               url_origin(other_.url(QStringLiteral("/"))));
  EXPECT_TRUE(answer.contains("\"ok\":false")) << answer.toStdString();
}

// The page scripts/run shows: it opens the sample drawing on load, and its buttons reach the
// control's members; what they and the control's events do shows in its log.
TEST_F(Portal, DemoPortalPageOpensTheSampleAndUsesTheControl) {
  QFile demo(QStringLiteral(ZY_TEST_SOURCE_DIR "/shell/demo/index.html"));
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  // As the demo server fills it in.
  QByteArray page = demo.readAll();
  page.replace("{{SAMPLE}}", ZY_TEST_SOURCE_DIR "/examples/sample.dxf");
  server_.answer("/index.php", html(page));
  TFrmMain& w = open_portal();
  ASSERT_EQ(w.bridge()->control_count(), 1);
  const auto log = [&] { return js("document.getElementById('log').textContent").toString(); };
  EXPECT_TRUE(log().contains(QStringLiteral("OpenFile(sample) = "))) << log().toStdString();
  EXPECT_FALSE(log().contains(QStringLiteral("not available"))) << log().toStdString();
  zy::com::Variant name;
  const int id = w.bridge()->control_ids().value(0);
  ASSERT_EQ(w.bridge()->control(id)->dispatch().call("GetCurrentFileName", {zy::com::Variant(int16_t(0))}, &name), S_OK);
  EXPECT_TRUE(QString::fromStdString(name.utf8()).endsWith(u"sample.dxf")) << name.utf8();

  // The buttons without a modal window of their own (those are the control's dialogs).
  for (const char* button : {"zoomall", "measure"})
    js(QStringLiteral("document.getElementById('%1').click(); 1").arg(QLatin1String(button)));
  EXPECT_TRUE(log().contains(QStringLiteral("ZoomAll() = "))) << log().toStdString();
  EXPECT_TRUE(log().contains(QStringLiteral("SetTool(17) measure = Measure"))) << log().toStdString();
  EXPECT_FALSE(log().contains(QStringLiteral("error"))) << log().toStdString();
  // The page is English: what it logs is its own words, none of the control's Chinese names.
  EXPECT_FALSE(log().contains(QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{9FFF}]"))))
      << log().toStdString();
  // Every button names a member the control has.
  const QStringList members = js("var m = []; var s = document.querySelectorAll('button'); "
                                 "for (var i = 0; i < s.length; ++i) m.push(s[i].id); m.join(',')")
                                  .toString()
                                  .split(u',');
  EXPECT_EQ(members, QStringList({"open", "zoomall", "layers", "find", "measure", "preview",
                                  "saveas", "pdf"}));
  for (const char* member : {"OpenFileWithFileDlg", "ZoomAll", "SetTool", "GetCurToolID",
                             "PrintPreview", "SaveFile", "SetCurPrinter", "PrintDirect"})
    EXPECT_EQ(js(QStringLiteral("typeof viewer.%1").arg(QLatin1String(member))).toString(),
              u"function")
        << member;

  // A click in the control reaches the log as its events.
  auto* control_window = dynamic_cast<vuelix::Control_Widget*>(w.bridge()->control_widget(id));
  ASSERT_NE(control_window, nullptr);
  QWidget* view = control_window->frame()->view_widget();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 40));
  EXPECT_TRUE(wait_until([&] { return log().contains(QStringLiteral("event MouseUp")); }))
      << log().toStdString();

  // The drawing is on screen: a screenshot of the window has ink in the control.
  ASSERT_TRUE(wait_until([&] { return w.bridge()->control_widget(id)->isVisible(); }));
  const QImage shot = w.grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral(ZY_TEST_BINARY_DIR "/demo_portal.png")));
  const QRect area(view->mapTo(&w, QPoint(0, 0)), view->size());
  const QColor back = shot.pixelColor(area.topLeft() + QPoint(1, 1));
  int ink = 0;
  for (int y = area.top(); y < area.bottom(); y += 2)
    for (int x = area.left(); x < area.right(); x += 2) ink += shot.pixelColor(x, y) != back;
  EXPECT_GT(ink, 50);
}

// "检查更新 " runs one check at a time: the link is disabled while one runs, and a click then
// (the check's dialogs keep the event loop going) starts nothing.
TEST_F(Portal, TheUpdateLinkRunsOneCheckAtATime) {
  int checks = 0;
  bool link_enabled_during = true;
  TFrmMain* self = nullptr;
  MainWindowOptions o;
  o.environment = environment_for(QStringLiteral("1"));
  o.prompter = &prompter_;
  o.profile = profile_.get();
  o.check_for_update = [&] {
    ++checks;
    link_enabled_during = self->update_link()->isEnabled();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(self->update_link(), &press);
    QApplication::sendEvent(self->update_link(), &release);
    return false;
  };
  window_ = std::make_unique<TFrmMain>(o);
  self = window_.get();
  self->show();
  QTest::mouseClick(self->update_link(), Qt::LeftButton);
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(link_enabled_during);
  EXPECT_TRUE(self->update_link()->isEnabled());
  EXPECT_FALSE(self->checking_for_update());
  QTest::mouseClick(self->update_link(), Qt::LeftButton);  // and again afterwards
  EXPECT_EQ(checks, 2);
}

// Back from the tray the window has the state it left in: maximised stays maximised (and the
// title bar agrees, so a normal window can be dragged).
TEST_F(Portal, TheWindowComesBackFromTheTrayAsItWas) {
  TFrmMain& w = window();
  w.show();
  w.toggle_maximised();
  ASSERT_TRUE(wait_until([&] { return w.isMaximized(); }));
  w.hide();  // to the tray
  w.restore_from_tray();
  EXPECT_TRUE(wait_until([&] { return w.isVisible() && w.isMaximized(); }));
  EXPECT_TRUE(w.maximised_by_button());
  w.toggle_maximised();
  ASSERT_TRUE(wait_until([&] { return !w.isMaximized(); }));
  w.hide();
  w.restore_from_tray();
  EXPECT_TRUE(wait_until([&] { return w.isVisible() && !w.isMaximized(); }));
  EXPECT_FALSE(w.maximised_by_button());
  // Whoever un-maximises the window, the title bar follows.
  w.toggle_maximised();
  ASSERT_TRUE(wait_until([&] { return w.isMaximized(); }));
  w.showNormal();
  EXPECT_TRUE(wait_until([&] { return !w.maximised_by_button(); }));
}

// The menu's help and about items say something in every case.
TEST_F(Portal, HelpAndAboutAnswerWithOrWithoutTheMakersSite) {
  zy::UiRecorder ui;
  QList<QUrl> opened;
  for (bool site : {false, true}) {
    MainWindowOptions o;
    o.environment = environment_for(QStringLiteral("1"));
    o.client.local_version = QStringLiteral("4.01.09");
    o.prompter = &prompter_;
    o.profile = profile_.get();
    if (site) o.maker_site = QUrl(QStringLiteral("https://maker.example/"));
    o.open_page = [&](const QUrl& u) { opened << u; };
    window_.reset();
    window_ = std::make_unique<TFrmMain>(o);
    window_->show_help();
    window_->show_about();
  }
  const std::vector<zy::UiRecorder::Entry> boxes = ui.entries();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(zy::cp936_to_utf8(boxes[0].text), shell_text(ShellText::no_help_page).toStdString());
  const QString about = QString::fromStdString(zy::cp936_to_utf8(boxes[1].text));
  EXPECT_EQ(zy::cp936_to_utf8(boxes[1].caption), "关于我们");
  EXPECT_TRUE(about.contains(u"4.01.09")) << about.toStdString();
  const QString about_site = QString::fromStdString(zy::cp936_to_utf8(boxes[2].text));
  EXPECT_TRUE(about_site.contains(u"4.01.09"));
  EXPECT_TRUE(about_site.contains(u"https://maker.example/gywm.php?id=35&gid=8"))
      << about_site.toStdString();
  EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://maker.example/gr-bz.php?id=69"))}));
}

TEST_F(Portal, WindowClampsItsSizeAndAsksBeforeClosing) {
  TFrmMain& w = window();
  w.show();
  w.resize(100, 50);
  EXPECT_GE(w.width(), TFrmMain::kMinWidth);
  EXPECT_GE(w.height(), TFrmMain::kMinHeight);
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_NE(w.tray_menu(), nullptr);

  // Cancelled prompt: the window stays, nothing is written.
  prompter_.reply = std::nullopt;
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(prompter_.asked, 1);
  EXPECT_FALSE(QFile::exists(window_settings_path()));

  // Exit chosen with "don't ask again": the window ends; the next one ends without asking.
  prompter_.reply = CloseAnswer{false, true};
  EXPECT_TRUE(w.close());
  EXPECT_EQ(prompter_.asked, 2);
  TFrmMain& next = window();
  next.show();
  EXPECT_TRUE(next.close());
  EXPECT_EQ(prompter_.asked, 2);

  // Closing to the tray without asking: hidden in the tray, or minimised where none exists.
  ASSERT_TRUE(write_close_prompt(true, true));
  TFrmMain& tray = window();
  tray.show();
  EXPECT_FALSE(tray.close());
  if (tray.tray_icon()) EXPECT_FALSE(tray.isVisible());
  else EXPECT_TRUE(tray.isVisible() && tray.isMinimized());
  EXPECT_EQ(prompter_.asked, 2);

  // The exit menu item ends without asking even when closing goes to the tray.
  ASSERT_TRUE(write_close_prompt(true, false));
  TFrmMain& third = window();
  third.show();
  third.exit_from_menu();
  EXPECT_FALSE(third.isVisible());
  EXPECT_EQ(prompter_.asked, 2);
}

// A write that fails says so, names the file, and keeps the dialog open; nothing was said
// before.
TEST_F(Portal, SettingsThatCannotBeWrittenAreReported) {
  zy::UiRecorder ui;
  for (const char* blocked : {"autostart", "Tovira"}) {
    for (const char* name : {"autostart", "Tovira"}) {
      QDir(config_.path() + u'/' + QLatin1String(name)).removeRecursively();
      QFile::remove(config_.path() + u'/' + QLatin1String(name));
    }
    QFile blocker(config_.path() + u'/' + QLatin1String(blocked));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmConfigSet dlg(QStringLiteral("/opt/tovira/"));
    dlg.autostart->setChecked(true);
    dlg.exit_option->setChecked(true);
    dlg.show();
    const std::size_t before = ui.entries().size();
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible()) << blocked;
    ASSERT_EQ(ui.entries().size(), before + 1) << blocked;
    const std::string text = zy::cp936_to_utf8(ui.entries().back().text);
    const QString want = std::string(blocked) == "autostart"
                             ? shell_text(ShellText::autostart_not_saved) + autostart_path()
                             : shell_text(ShellText::settings_not_saved) + window_settings_path();
    EXPECT_EQ(text, want.toStdString());
  }
}

TEST_F(Portal, SettingsDialogWritesAutostartAndTheCloseChoice) {
  {
    TfrmConfigSet dlg(QStringLiteral("/opt/tovira/"));
    EXPECT_FALSE(dlg.autostart->isChecked());
    EXPECT_TRUE(dlg.to_tray_option->isChecked());
    dlg.autostart->setChecked(true);
    dlg.exit_option->setChecked(true);
    EXPECT_TRUE(dlg.save());
  }
  EXPECT_TRUE(autostart_enabled());
  EXPECT_FALSE(read_window_settings().close_to_tray);
  TfrmConfigSet again(QStringLiteral("/opt/tovira/"));
  EXPECT_TRUE(again.autostart->isChecked());
  EXPECT_TRUE(again.exit_option->isChecked());
  again.autostart->setChecked(false);
  EXPECT_TRUE(again.save());
  EXPECT_FALSE(autostart_enabled());
}

// The menu's settings: a dimmed overlay over the page, then the dialog centred on it; its OK
// changes what the close button does in this run too.
TEST_F(Portal, SettingsOverlayOpensTheDialogOverThePage) {
  TFrmMain& w = window();
  w.show();
  ASSERT_TRUE(w.close_state().close_to_tray);
  QRect overlay, dialog;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = dynamic_cast<TfrmConfigSet*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    poll.stop();
    overlay = dlg->parentWidget()->geometry();
    dialog = dlg->frameGeometry();
    dlg->exit_option->setChecked(true);
    QTest::keyClick(dlg, Qt::Key_Enter);
  });
  poll.start(20);
  w.open_settings();
  const QRect page(w.browser()->mapToGlobal(QPoint(0, 0)), w.browser()->size());
  EXPECT_EQ(overlay, page);
  EXPECT_LE(std::abs(dialog.center().x() - page.center().x()), 2);
  EXPECT_LE(std::abs(dialog.center().y() - page.center().y()), 2);
  EXPECT_FALSE(w.close_state().close_to_tray);
  EXPECT_FALSE(read_window_settings().close_to_tray);
}

TEST(VariantJson, ValuesKeepTheirKindBothWays) {
  using zy::com::Variant;
  EXPECT_EQ(variant_from_json(QJsonValue(7)).vt(), zy::com::VT_I4);
  EXPECT_EQ(variant_from_json(QJsonValue(7.5)).vt(), zy::com::VT_R8);
  EXPECT_EQ(variant_from_json(QJsonValue(4e9)).vt(), zy::com::VT_R8);
  EXPECT_EQ(variant_from_json(QJsonValue(QStringLiteral("绘图"))).utf8(), "绘图");
  EXPECT_EQ(variant_from_json(QJsonValue()).vt(), zy::com::VT_NULL);
  const Variant list = variant_from_json(QJsonArray{1, 2.5, true});
  ASSERT_EQ(list.items().size(), 3u);
  EXPECT_EQ(json_from_variant(list), (QJsonArray{1, 2.5, true}));
  EXPECT_EQ(json_from_variant(Variant(int16_t(-3))), QJsonValue(-3));
  EXPECT_EQ(json_from_variant(Variant(std::vector<uint8_t>{1, 255})), (QJsonArray{1, 255}));
  EXPECT_TRUE(json_from_variant(Variant()).isUndefined());
}

}  // namespace

// With the viewer in English (LANGUAGE=1) no Chinese is left in the window: its title bar,
// status panel, menu, tooltips, dialogs and messages. In Chinese they are the product's own.
TEST_F(Portal, TheWindowSpeaksTheViewersLanguage) {
  const char* const kChinese[] = {
      "Tovira_个人端外壳_tamlo_test", "Tovira个人端 ", "用户体验", "主菜单", "最小化", "最大化",
      "还原", "关闭", "当前版本：4.01  ", "检查更新 ", "系统设置", "查看帮助", "意见反馈",
      "关于我们", " 退  出", "关闭设置", "您点击了关闭按钮，您希望   ",
      "最小化到托盘区，不退出(&M)   ", "退出程序(&E)", "不再显示提示框，按照本次设置执行(&D)     ",
      " Tovira个人端 ", "系统设置 ", "(此处设置的修改将在下次运行时生效) ", "开机自动启动",
      "点击关闭按钮时：", "最小化到系统托盘区", "退出程序", "没有设置帮助页面。", "提示信息", "确定", "取消"};
  for (const char* language : {"1", "0"}) {
    SCOPED_TRACE(language);
    const bool english = *language == '1';
    start_viewer_in(language);
    ASSERT_EQ(zy::ui_english(), english);
    MainWindowOptions o;
    o.program_folder = config_.path() + u'/';
    o.environment = environment_for(QStringLiteral("3"));
    o.client.local_version = QStringLiteral("4.01");
    o.prompter = &prompter_;
    o.profile = profile_.get();
    window_ = std::make_unique<TFrmMain>(o);
    window_->show();
    QApplication::processEvents();
    QStringList texts = shown_texts(*window_);
    texts << QApplication::applicationDisplayName();
    if (window_->tray_icon()) texts << window_->tray_icon()->toolTip();
    TfrmClose close(true);
    TfrmConfigSet settings(QStringLiteral("/opt/tovira/"));
    texts << shown_texts(close) << shown_texts(settings);
    zy::UiRecorder ui;
    window_->show_help();
    window_->show_about();
    for (const zy::UiRecorder::Entry& e : ui.entries())
      texts << zy::qstr_from_cp936(e.text) << zy::qstr_from_cp936(e.caption);
    ASSERT_EQ(ui.entries().size(), 2u);
    if (english) {
      for (const QString& t : texts) EXPECT_FALSE(has_cjk(t)) << t.toStdString();
      EXPECT_TRUE(texts.contains(u"Check for updates ")) << texts.join(u'|').toStdString();
      EXPECT_TRUE(texts.contains(u"User experience"));
      continue;
    }
    for (const char* want : kChinese)
      EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;
  }
}

// A message with details words its details button in the window's language, as it unfolds
// and folds again (Qt alone says "Show Details..." in a Chinese window).
TEST_F(Portal, TheDetailsButtonSpeaksTheWindowsLanguage) {
  if (!zy::dialogs_possible()) GTEST_SKIP() << "no window system for a real message box";
  for (const char* language : {"0", "1"}) {
    start_viewer_in(language);
    QStringList seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole) {
          seen << b->text();
          b->click();
          seen << b->text();
          b->click();
          seen << b->text();
        }
      box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    MessageBoxDetailsA(nullptr, "cannot open", "page map: a page larger than the file", "Kadrel",
                       MB_OK | MB_ICONERROR);
    const QString show = *language == '1' ? QStringLiteral("Show Details...")
                                          : QStringLiteral("显示详细信息...");
    const QString hide = *language == '1' ? QStringLiteral("Hide Details...")
                                          : QStringLiteral("隐藏详细信息...");
    EXPECT_EQ(seen, QStringList({show, hide, show})) << language;
  }
  start_viewer_in("0");
}
