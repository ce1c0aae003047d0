#include "platform/ui/ui_parts.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/loader.h"

namespace zy {

const UiParts* ui_parts() {
  static std::once_flag once;
  static const UiParts* parts = nullptr;
  std::call_once(once, [] {
    // Beside this library: the build tree and an installation keep them in one folder.
    const std::string file =
        module_dir_of(reinterpret_cast<const void*>(&ui_parts)) + "libZyPlatformUi.so";
    // Never closed: Qt keeps pointers into the widget code it has run.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    using Entry = const UiParts* (*)();
    auto entry = lib ? reinterpret_cast<Entry>(dlsym(lib, "zy_platform_ui_parts")) : nullptr;
    if (!entry) {
      const char* why = dlerror();
      std::fprintf(stderr, "No dialogs nor print queues: %s\n", why ? why : file.c_str());
      return;
    }
    parts = entry();
  });
  return parts;
}

}  // namespace zy
