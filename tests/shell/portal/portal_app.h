#pragma once

// The application of the portal tests: the bridge's scheme registered first, the browser
// engine without its sandbox (tests run as root in containers), and the window system of the
// X display when there is one (Xvfb), else offscreen.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <functional>

#include "shell/bridge/page_bridge.h"

inline QApplication& portal_app() {
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    morvik::PageBridge::register_scheme();
    static int argc = 1;
    static char name[] = "shell_portal_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the event loop until `done` holds or `ms` pass; the last answer of `done`.
inline bool wait_until(const std::function<bool()>& done, int ms = 10000) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  tick.start(10);
  loop.exec();
  return done();
}

// The value of `script` in the page's main world.
inline QVariant run_js(QWebEnginePage* page, const QString& script) {
  QVariant out;
  bool done = false;
  page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  wait_until([&] { return done; });
  return out;
}
