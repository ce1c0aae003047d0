#include "exchange/frame/call_frame.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "exchange/kit/formats/kit_formats.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/plotstyle/od_plotstyle.h"
#include "exchange/services/crypto_service.h"
#include "platform/codec.h"
#include "platform/ui_service.h"

namespace zydwg {

namespace {

constexpr const char* kModuleNames[] = {"ModelerGeometry",   "WinBitmap.gs",
                                        "RasterProcessor",   "RecomputeDimBlock",
                                        "DD_Dwf7Import",     "PlotStyleServices",
                                        "DD_DynBlocks",      nullptr};

// Entry points of the modules linked into the plug-in; a module not built yet has none, and
// loading it by name then gives none, as for a missing module.
const OdStaticModuleEntry* builtinModules() {
  static const auto table = [] {
    std::array<OdStaticModuleEntry, std::size(kModuleNames)> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = {kModuleNames[i], nullptr};
    for (auto& e : t)
      if (e.name && std::string_view(e.name) == "PlotStyleServices")
        e.entryPoint = odPlotStyleServicesEntry;
    return t;  // ends with the null entry, as kModuleNames does
  }();
  return table.data();
}

std::recursive_mutex& exportLock() {
  static std::recursive_mutex m;
  return m;
}

// A kit error or anything else.
Outcome outcome_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const OdError&) {
    return Outcome::KitError;
  } catch (...) {
    return Outcome::OtherError;
  }
}

}  // namespace

const char* const* builtin_module_names() { return kModuleNames; }

KitCallFrame::KitCallFrame(const FrameOptions& options) : lock_(exportLock()) {
  try {
    if (options.searchPath) {
      // Built as a std::string of any length; the value stays for the rest of the process.
      std::string acad = options.supportDir + ";" + options.fontsDir;
      setenv("ACAD", acad.c_str(), 1);
    }
    if (options.builtInModules) odrxInitStaticModuleMap(builtinModules());
    services_ = std::make_unique<DrawingHostServices>();
    if (options.searchPath) services_->setSearchPath({options.supportDir, options.fontsDir});
    odRegisterKitFormats();
    odInitialize(services_.get());
    initialised_ = true;
    if (options.crypto) {
      const OdRxClass* cls = CryptoApiService::registerCryptoClass();
      cryptoRegistered_ = true;
      odrxServiceDictionary().putAt("OdCrypt", OdRxObjectPtr(const_cast<OdRxClass*>(cls)));
      serviceAdded_ = true;
    }
  } catch (...) {
    teardown();
    throw;
  }
}

KitCallFrame::~KitCallFrame() { teardown(); }

void KitCallFrame::teardown() noexcept {
  // Each step on its own: one failing must not leave the later ones undone.
  if (serviceAdded_) {
    try {
      odrxServiceDictionary().remove("OdCrypt");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zydwg: removing the crypto service: %s\n", e.what());
    }
    serviceAdded_ = false;
  }
  if (cryptoRegistered_) {
    try {
      CryptoApiService::unregisterCryptoClass();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zydwg: unregistering the crypto class: %s\n", e.what());
    }
    cryptoRegistered_ = false;
  }
  if (initialised_) {
    try {
      odUninitialize();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zydwg: uninitialising the kit: %s\n", e.what());
    }
    initialised_ = false;
  }
  services_.reset();
}

std::string error_text(const std::exception_ptr& e, DrawingHostServices* services) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const OdError& err) {
    OdString text = services ? services->formatMessage(err.code()) : odWide(odResultText(err.code()));
    // The kit's own detail (which file, section or map, what was expected) follows the
    // code's text, so the user learns what is wrong.
    std::string message = odUtf8(text);
    if (!err.fileName().empty()) message += ": " + err.fileName();
    return message;
  } catch (...) {
  }
  return "Unknown Error.";
}

Outcome run_export(const FrameOptions& options, ErrorReport report,
                   const std::function<void(KitCallFrame&)>& work) {
  Outcome outcome = Outcome::Done;
  std::string message;
  try {
    KitCallFrame frame(options);
    try {
      work(frame);
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      outcome = outcome_of(e);
      switch (report) {
        case ErrorReport::PhaseText: message = frame.phase(); break;
        case ErrorReport::KindKeyword: message = frame.kindKeyword(); break;
        case ErrorReport::KitText: message = error_text(e, &frame.services()); break;
        case ErrorReport::Silent: break;
      }
    }
  } catch (...) {
    // The set-up itself failed; its own teardown has run.
    const std::exception_ptr e = std::current_exception();
    outcome = outcome_of(e);
    if (report == ErrorReport::KitText) message = error_text(e, nullptr);
  }
  if (outcome != Outcome::Done && report != ErrorReport::Silent) {
    try {
      show_error_box(message);
    } catch (...) {
      std::fprintf(stderr, "zydwg: %s\n", message.c_str());
    }
  }
  return outcome;
}

void show_error_box(const std::string& text) {
  const std::string local = zy::utf8_to_cp936(text);
  MessageBoxA(nullptr, local.c_str(), zy::utf8_to_cp936(zy::ui_pick("错误", "Error")).c_str(),
              MB_OK);
}

void show_note_box(const std::string& text, const std::string& details) {
  MessageBoxDetailsA(nullptr, zy::utf8_to_cp936(text).c_str(),
                     zy::utf8_to_cp936(details).c_str(),
                     zy::utf8_to_cp936(zy::ui_pick("提示", "Note")).c_str(),
                     MB_OK | MB_ICONINFORMATION);
}

}  // namespace zydwg
