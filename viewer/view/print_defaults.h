#pragma once

// The process's print settings texts, with their first values, and their loading from the
// control's profile (section "DUZAROVIDO"), which each new frame does. The page set-up and
// print settings dialogs change them; the print job copies them when it starts.

#include <string>

#include "viewer/vuelix_export.h"

namespace vuelix {

struct Print_Defaults {
  std::string scale = "1:1";             // PRINTSCALE_S
  std::string header = "&f";             // HEADERTEXT: &f the file name
  std::string footer = "Page &p of &P";  // FOOTTEXT: &p the page, &P the page count
  std::string watermark;                 // SHUIYINTEXT
  std::string printer_name;              // PRINTERNAME
  std::string printer_port;              // PTINTERPORT (the key's spelling is the stored one)
};

inline constexpr const char* kPrintSection = "DUZAROVIDO";

VUELIX_API Print_Defaults& print_defaults();
// Reads the profile's values over the current ones; a key that is absent keeps its value.
VUELIX_API void load_print_defaults();

}  // namespace vuelix
