/*
 * Keeps one set of print texts for the whole process and overwrites it, key by key, from the
 * profile file.
 */
#include "viewer/view/print_defaults.h"

#include <vector>

#include "platform/profile.h"
#include "viewer/control/vuelix_profile.h"

namespace vuelix {

Print_Defaults& print_defaults() {
  static Print_Defaults d;
  return d;
}

void load_print_defaults() {
  Print_Defaults& d = print_defaults();
  auto read = [](const char* key, std::string& value) {
    std::vector<char> buf(1024);
    // The current text doubles as the default, so an absent key returns it unchanged; text beyond
    // 1023 characters is cut.
    GetPrivateProfileStringA(kPrintSection, key, value.c_str(), buf.data(), DWORD(buf.size()),
                             kProfileFile);
    value = buf.data();
  };
  read("PRINTSCALE_S", d.scale);
  read("HEADERTEXT", d.header);
  read("FOOTTEXT", d.footer);
  read("SHUIYINTEXT", d.watermark);
  read("PRINTERNAME", d.printer_name);
  read("PTINTERPORT", d.printer_port);
}

}  // namespace vuelix
