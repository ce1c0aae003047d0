// The page bridge's cost: a member call from page script (a synchronous request on the
// "vuelix:" scheme answered through the control's dispatch table) and an event delivered
// back to the page's callback, against the same call made directly in C++ as a native host
// does. Each iteration of the page benchmarks is a batch of kBatch; "per_call_us" and
// "per_event_us" give the cost of one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <memory>

#include "shell/bridge/control_host.h"
#include "shell/bridge/page_bridge.h"

namespace {

constexpr int kBatch = 100;
const QString kOrigin = QStringLiteral("http://127.0.0.1:9");

// Turns a nested event loop until done() holds, testing it on a zero-interval timer, so queued Qt
// work runs between tests. The first test comes before exec(), so a condition already met returns
// at once. There is no timeout: done() must become true through work that this loop delivers.
void wait_until(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  tick.start(0);
  if (!done()) loop.exec();
}

// runJavaScript returns before the script has run and hands over its value later through the
// callback. The callback writes to locals by reference, so the wait must finish before this
// returns.
QVariant run_js(QWebEnginePage* page, const QString& script) {
  QVariant out;
  bool done = false;
  page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  wait_until([&] { return done; });
  return out;
}

// One page on the bridge with one control, set up once for the whole run.
struct Page {
  Page() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium reads these flags when the web engine starts, so they must be in the environment
    // before the profile and view exist.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Qt needs this attribute, and custom URL schemes need registering, before the application
    // object is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    morvik::PageBridge::register_scheme();
    // QApplication keeps references to argc and argv for its whole life, hence statics rather than
    // locals.
    static int argc = 1;
    static char name[] = "shell_bridge_bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    profile = std::make_unique<QWebEngineProfile>();
    view = std::make_unique<QWebEngineView>();
    // The view is the page's parent and deletes it, while the profile is only used by the page and
    // has to outlive it.
    view->setPage(new QWebEnginePage(profile.get(), view.get()));
    bridge = std::make_unique<morvik::PageBridge>(view.get(), provider, widgets);
    bridge->set_origin(kOrigin);
    bool loaded = false;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    // The handler sets AppTitle only on each kBatch-th event: with 100, at seen = 100, 200 and so
    // on. BM_PageEvent waits for that title.
    view->setHtml(QStringLiteral("<object id='v' classid='VUELIX.VuelixCtrl.1' width=200 "
                                 "height=100></object><script>var v = "
                                 "document.getElementById('v'), seen = 0; v.attachEvent("
                                 "'MouseDown', function () { if (++seen % %1 === 0) "
                                 "v.AppTitle = 'batch ' + seen; });</script>")
                      .arg(kBatch),
                  QUrl(kOrigin + QStringLiteral("/")));
    view->resize(400, 300);
    view->show();
    wait_until([&] { return loaded; });
    control = bridge->control(bridge->control_ids().value(0));
  }
  // Bridge first, since it was given the view, then the view with its page, then the page's
  // profile. The application goes after this body, as a member, followed by the widgets and
  // provider passed to the bridge.
  ~Page() {
    bridge.reset();
    view.reset();
    profile.reset();
  }
  morvik::VuelixProvider provider;
  morvik::PlaceholderWidgetFactory widgets;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<QWebEngineView> view;
  std::unique_ptr<morvik::PageBridge> bridge;
  zy::com::Object* control = nullptr;
};

// Built on the first call and shared by all three benchmarks, so startup stays outside the timed
// loops and page state such as seen carries over.
Page& page() {
  static Page p;
  return p;
}

void BM_PageCall(benchmark::State& state) {
  Page& p = page();
  if (!p.control) {
    state.SkipWithError("the page has no control");
    return;
  }
  // The script's last expression is its result, so the page's own clock times the batch and the
  // cost of run_js is left out.
  const QString loop = QStringLiteral(
                           "var t = performance.now(); for (var i = 0; i < %1; ++i) "
                           "v.GetDefaultLong(i); performance.now() - t")
                           .arg(kBatch);
  double total_ms = 0;
  for (auto _ : state) {
    const double ms = run_js(p.view->page(), loop).toDouble();
    total_ms += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  // A batch of 5 ms comes out as 1000 * 5 / 100 = 50 microseconds per call.
  state.counters["per_call_us"] = 1000.0 * total_ms / double(state.iterations() * kBatch);
}
BENCHMARK(BM_PageCall)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DirectCall(benchmark::State& state) {
  Page& p = page();
  if (!p.control) {
    state.SkipWithError("the page has no control");
    return;
  }
  for (auto _ : state) {
    zy::com::Variant r;
    p.control->dispatch().call("GetDefaultLong", {zy::com::Variant(int32_t(1))}, &r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DirectCall)->Unit(benchmark::kMicrosecond);

// Fires a batch of MouseDown events; the page's handler calls back after the last one.
void BM_PageEvent(benchmark::State& state) {
  Page& p = page();
  if (!p.control) {
    state.SkipWithError("the page has no control");
    return;
  }
  // Has to keep step with the page's seen, which starts at 0 on load and is not reset here.
  int fired = 0;
  double total_s = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kBatch; ++i)
      p.control->events()->fire(-605, {zy::com::Variant(int16_t(513)), zy::com::Variant(int16_t(0)),
                                       zy::com::Variant(int32_t(i)), zy::com::Variant(int32_t(i))});
    fired += kBatch;
    // Each batch waits for its own title, "batch 100" then "batch 200", so one left by the
    // previous batch cannot end the wait early.
    const std::string want = "batch " + std::to_string(fired);
    wait_until([&] {
      zy::com::Variant title;
      p.control->dispatch().call("AppTitle", {}, &title);
      return title.utf8() == want;
    });
    const double s = double(t.nsecsElapsed()) / 1e9;
    total_s += s;
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
  state.counters["per_event_us"] = 1e6 * total_s / double(state.iterations() * kBatch);
}
BENCHMARK(BM_PageEvent)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
