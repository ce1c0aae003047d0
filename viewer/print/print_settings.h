#pragma once

// The control's print settings: one process-wide set that every control of the process
// shares, loaded from the control's profile when a frame is created, changed by the page
// setup and the printer choice, and copied by the print job at the start of every run.
// Texts are CP936 bytes, as the profile stores them.

#include <cstdint>
#include <string>

#include "viewer/vuelix_export.h"

namespace vuelix {

struct VUELIX_API Print_Settings {
  std::string printer_name;  // empty: the print system's default printer
  std::string printer_port;
  int32_t paper_size = 9;         // device-mode paper code; 9 is A4
  int32_t paper_orientation = 1;  // 1 portrait, anything else landscape
  // False while neither the profile nor a printer choice has set the orientation: the page
  // then turns with the printed drawing (wider than high prints across).
  bool orientation_chosen = false;
  bool fit_to_page = true;
  double print_scale = 100.0;  // kept for the profile only
  bool center_on_page = true;
  std::string header_text = "&f";
  int16_t header_pos = 0;  // 0 left, 1 centre, 2 right
  bool header_enabled = false;
  std::string foot_text = "Page &p of &P";
  int16_t foot_pos = 0;
  bool foot_enabled = false;
  std::string watermark_text;
  std::string print_scale_text = "1:1";  // a:b, paper millimetres to drawing units
};

// The margins of the plotter paper page, in centimetres as stored.
struct Print_Margins {
  int32_t top = 0, bottom = 0, left = 0, right = 0;
  int32_t paper_position = 0;
};

// The process-wide settings.
VUELIX_API Print_Settings& print_settings();

// Reads section "DUZAROVIDO" of the control's profile into s (missing keys keep the defaults
// of a fresh Print_Settings).
VUELIX_API void load_print_settings(Print_Settings& s);
// Writes what the page setup changes, in the order the profile has always had them.
VUELIX_API void save_page_setup(const Print_Settings& s);
// Writes the printer choice (name, port, paper size, orientation).
VUELIX_API void save_printer_choice(const Print_Settings& s);

// The margin, in centimetres, of a key the profile does not give: the settings dialog shows it
// and the print job prints with it, so a page printed before the dialog was ever confirmed has
// the margins the dialog shows (a PDF file has no unprintable edge to stand in for them).
constexpr int32_t kDefaultPrintMargin = 1;

// The margins of section "Kadrel Print Setting"; a missing key gives `missing`.
VUELIX_API Print_Margins read_print_margins(int32_t missing = kDefaultPrintMargin);
VUELIX_API void write_print_margins(const Print_Margins& m);

}  // namespace vuelix
