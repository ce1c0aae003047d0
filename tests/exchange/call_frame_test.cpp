/*
 * Checks the frame that sets the exchange kit up for one call and takes it down again, and the
 * export runner that does its work inside such a frame. The kit's state is global to the process,
 * so the tests watch it from outside through the initialisation count, the registered crypto class
 * and the system services. A frame lives as long as its C++ scope, and most checks compare the
 * state inside that scope with the state after it. The runner adds the error side: what the work
 * throws becomes an outcome and, if asked for, a message box shown once the frame is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <thread>
#include <vector>

#include "exchange/frame/call_frame.h"
#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"
#include "exchange/services/crypto_service.h"
#include "platform/codec.h"
#include "platform/ui_service.h"

namespace {

using zydwg::FrameOptions;
using zydwg::KitCallFrame;

// Both signs are needed: a teardown that ended the kit but left the crypto class registered would
// make the next frame's registration fail.
bool kitIsDown() {
  return !odIsInitialized() && CryptoApiService::registeredClass() == nullptr;
}

TEST(KitCallFrame, SetsTheKitUpForTheCallAndTakesItDownOnEveryPath) {
  ASSERT_TRUE(kitIsDown());
  {
    KitCallFrame frame(FrameOptions{});
    EXPECT_EQ(odInitCount(), 1);
    // The cast to the base type makes both sides the same kind of pointer, since a base part need
    // not start at the object's own address.
    EXPECT_EQ(odSystemServices(), static_cast<OdDbSystemServices*>(&frame.services()));
    EXPECT_TRUE(odrxFindClass("OdWinNTCrypt"));
    EXPECT_EQ(odrxServiceDictionary().getAt("OdCrypt").get(),
              static_cast<const OdRxObject*>(CryptoApiService::registeredClass()));
    // Every built-in name is known; none of the modules is built yet, so loading gives none.
    std::vector<std::string> names;
    // The name table ends with a null pointer and has no separate count.
    for (const char* const* n = zydwg::builtin_module_names(); *n; ++n) names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{"ModelerGeometry", "WinBitmap.gs",
                                               "RasterProcessor", "RecomputeDimBlock",
                                               "DD_Dwf7Import", "PlotStyleServices",
                                               "DD_DynBlocks"}));
    // Built modules load by name; one not built gives none.
    EXPECT_TRUE(OdRxDynamicLinker::loadModule("PlotStyleServices"));
    EXPECT_FALSE(OdRxDynamicLinker::loadModule("DD_DynBlocks"));
    // The kit's file formats are there for the call's reads and saves.
    EXPECT_TRUE(odDbWriterFor(OdDb::kDwg).has_value());
    EXPECT_TRUE(odDbWriterFor(OdDb::kDxf).has_value());
    const char dxf[] = "  0\nEOF\n";
    // The size leaves out the terminating zero of the literal, which is not part of the file's
    // bytes.
    EXPECT_TRUE(odDbReaderFor(reinterpret_cast<const uint8_t*>(dxf), sizeof dxf - 1).has_value());
    frame.phase() = "tables";
  }
  EXPECT_TRUE(kitIsDown());

  // An error inside the work still takes everything down, and the next call starts afresh.
  try {
    KitCallFrame frame(FrameOptions{});
    // Unwinding destroys the frame before the handler is entered, so the kit is already down when
    // the handler runs.
    odThrow(eFileWriteError);
  } catch (const OdError&) {
  }
  EXPECT_TRUE(kitIsDown());
  KitCallFrame again(FrameOptions{});
  EXPECT_TRUE(odrxFindClass("OdWinNTCrypt"));
}

TEST(KitCallFrame, ACallFromInsideACallFailsCleanly) {
  KitCallFrame outer(FrameOptions{});
  int code = 0;
  try {
    // This frame's constructor throws, so its destructor never runs and the constructor itself
    // must undo what it had done. The call is on the same thread as the outer frame, so it has to
    // fail with an error here and not wait for the outer one to end.
    KitCallFrame inner(FrameOptions{});  // registering the crypto class twice is refused
  } catch (const OdError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, eExtendedError);
  EXPECT_EQ(odInitCount(), 1) << "the failed inner set-up undid its own initialisation";
  EXPECT_TRUE(odrxFindClass("OdWinNTCrypt")) << "and left the outer call's state alone";
  FrameOptions noCrypto;
  // Without the crypto class there is nothing to register twice, so this nested frame succeeds. It
  // still runs on the outer frame's services, and it is destroyed before the outer frame.
  noCrypto.crypto = false;
  KitCallFrame innerWithoutCrypto(noCrypto);
  EXPECT_EQ(odSystemServices(), static_cast<OdDbSystemServices*>(&outer.services()))
      << "the first initialisation's services are kept";
}

TEST(KitCallFrame, SearchPathIsGivenToTheKitAndKeptInTheEnvironment) {
  FrameOptions o;
  o.searchPath = true;
  o.supportDir = std::string(300, 's');  // longer than any fixed area would hold
  o.fontsDir = "/opt/kadrel/share/fonts";
  {
    KitCallFrame frame(o);
    EXPECT_EQ(frame.services().searchPath(),
              (std::vector<std::string>{o.supportDir, o.fontsDir}));
  }
  // Read after the frame has gone: the variable outlives the call and holds both folders, support
  // first, joined by a semicolon.
  const char* acad = std::getenv("ACAD");
  ASSERT_NE(acad, nullptr);
  EXPECT_EQ(std::string(acad), o.supportDir + ";" + o.fontsDir);
}

TEST(KitCallFrame, OverlappingCallsFromThreadsAreSerialised) {
  // Four threads open 50 frames each. inside counts the frames open at one moment and maxInside
  // keeps its highest value, which stays 1 only if no two frames overlap.
  std::atomic<int> failures{0}, inside{0}, maxInside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // An exception that left the thread's function would end the whole process, so it is
        // counted as a failure instead.
        try {
          KitCallFrame frame(FrameOptions{});
          int now = ++inside;
          int seen = maxInside.load();
          // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
          // once this value is stored or another thread has stored one at least as large.
          while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
          }
          if (odInitCount() != 1) ++failures;
          // Counted down while the frame still exists, so the counted span lies wholly within its
          // lifetime.
          --inside;
        } catch (...) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(maxInside, 1);
  EXPECT_TRUE(kitIsDown());
}

TEST(KitCallFrame, ErrorsBecomeTextsInTheMessageBox) {
  DrawingHostServices host;
  EXPECT_EQ(zydwg::error_text(std::make_exception_ptr(OdError(eCantOpenFile)), &host),
            "Can't open file");
  EXPECT_EQ(zydwg::error_text(std::make_exception_ptr(OdError(600)), &host),
            "Unknown message (code: 600)");
  // The kit's detail reaches the user after the code's text.
  EXPECT_EQ(zydwg::error_text(std::make_exception_ptr(OdError(eFilerError, "DWG section map")),
                              &host),
            "File internal error: DWG section map");
  // An exception that is not the kit's own gets the general text; its what() is not passed on.
  EXPECT_EQ(zydwg::error_text(std::make_exception_ptr(std::runtime_error("x")), &host),
            "Unknown Error.");

  // The recorder takes the boxes in place of the screen, so nothing waits for a button.
  zy::UiRecorder boxes;
  zydwg::show_error_box("写入图层表时出错");
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.entries()[0].text, zy::utf8_to_cp936("写入图层表时出错"));
  EXPECT_EQ(boxes.entries()[0].flags & MB_TYPEMASK, MB_OK);
}

}  // namespace

namespace {

// Records boxes and whether the kit was still set up when each was shown.
class BoxWatcher : public zy::UiService {
 public:
  std::vector<std::string> texts;
  std::vector<bool> kitUp;
  int message_box(HWND, std::string_view text, std::string_view, UINT) override {
    // The text is copied because the view need not stay valid after the call.
    texts.emplace_back(text);
    kitUp.push_back(odIsInitialized());
    return IDOK;
  }
};

TEST(RunExport, ErrorsNeverLeaveAndAreShownAfterTheTeardown) {
  using zydwg::ErrorReport;
  using zydwg::Outcome;
  BoxWatcher boxes;
  // Declared after the watcher, so the override ends before the watcher it refers to is destroyed.
  zy::UiServiceOverride use(boxes);
  // The host's locale is the host's: no export changes it.
  const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
  struct Case {
    ErrorReport report;
    std::function<void(KitCallFrame&)> work;
    Outcome outcome;
    const char* box;  // null: no box
  };
  // The report picks the box's text: the phase reached, the entity keyword, the error's own text,
  // or no box. The outcome depends only on what was thrown, so Silent still reports KitError, and
  // throwing an int shows that types outside std::exception are caught too.
  const Case cases[] = {
      {ErrorReport::PhaseText, [](KitCallFrame& f) { f.phase() = "图层"; odThrow(eFileWriteError); },
       Outcome::KitError, "图层"},
      {ErrorReport::KindKeyword,
       [](KitCallFrame& f) { f.kindKeyword() = "Hatch"; throw std::runtime_error("bad"); },
       Outcome::OtherError, "Hatch"},
      {ErrorReport::KitText, [](KitCallFrame&) { odThrow(eCantOpenFile); }, Outcome::KitError,
       "Can't open file"},
      {ErrorReport::KitText, [](KitCallFrame&) { throw 42; }, Outcome::OtherError,
       "Unknown Error."},
      {ErrorReport::Silent, [](KitCallFrame&) { odThrow(eOutOfMemory); }, Outcome::KitError,
       nullptr},
      {ErrorReport::PhaseText, [](KitCallFrame&) {}, Outcome::Done, nullptr},
  };
  for (const Case& c : cases) {
    boxes.texts.clear();
    boxes.kitUp.clear();
    EXPECT_EQ(zydwg::run_export(FrameOptions{}, c.report, c.work), c.outcome);
    if (c.box) {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], zy::utf8_to_cp936(c.box));
      EXPECT_FALSE(boxes.kitUp[0]);
    } else {
      EXPECT_TRUE(boxes.texts.empty());
    }
    EXPECT_TRUE(kitIsDown());
  }

  // A set-up that fails (here: a call made from inside a call) is handled the same way.
  boxes.texts.clear();
  // Starts as Done, so the KitError expected below can only come from the inner call.
  Outcome inner = Outcome::Done;
  // The outer call is silent and the inner one is not, so the single box must be the inner's. The
  // inner failure is returned and not thrown, which is why the outer call still ends as Done.
  EXPECT_EQ(zydwg::run_export(FrameOptions{}, ErrorReport::Silent,
                              [&](KitCallFrame&) {
                                inner = zydwg::run_export(FrameOptions{}, ErrorReport::KitText,
                                                          [](KitCallFrame&) {});
                              }),
            Outcome::Done);
  EXPECT_EQ(inner, Outcome::KitError);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Extended error");
  EXPECT_TRUE(kitIsDown());
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
}

}  // namespace
