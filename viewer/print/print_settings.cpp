/*
 * Moves the print settings and the paper margins between memory and the control's profile. One
 * section holds the page setup and the printer choice, the other the margins. Loading lays the
 * keys it finds over what the passed settings already hold. Saving is split in two, so that a page
 * setup and a printer choice each write their own keys and leave the other's alone. The key
 * spellings are the stored format: a changed spelling loses the values already saved.
 */
#include "viewer/print/print_settings.h"

#include <cstdio>
#include <optional>

#include "platform/numfmt.h"
#include "platform/profile.h"
#include "viewer/ground/vuelix_profile.h"

namespace vuelix {

namespace {

constexpr const char* kSection = "DUZAROVIDO";
constexpr const char* kMarginSection = "Kadrel Print Setting";

// Tells a missing key from a stored one, which read_int cannot do because it answers with its
// default.
std::optional<std::string> value(const char* section, const char* key) {
  return zy::profile_value(kProfileFile, section, key);
}

void read_text(const char* key, std::string& out) {
  if (auto v = value(kSection, key)) out = *v;
}

// The cast to a signed type gives a negative stored value back with its sign.
int32_t read_int(const char* section, const char* key, int32_t def) {
  return int32_t(GetPrivateProfileIntA(section, key, def, kProfileFile));
}

void write(const char* section, const char* key, const std::string& v) {
  // A failed write keeps the old file; the settings in memory still apply to this session.
  WritePrivateProfileStringA(section, key, v.c_str(), kProfileFile);
}

void write_int(const char* section, const char* key, int32_t v) {
  write(section, key, std::to_string(v));
}

}  // namespace

// Built with the member defaults on the first call. The language guards only that construction
// against concurrent threads, not later reads and writes of the settings.
Print_Settings& print_settings() {
  static Print_Settings settings;
  return settings;
}

void load_print_settings(Print_Settings& s) {
  read_text("PRINTERNAME", s.printer_name);
  read_text("PTINTERPORT", s.printer_port);
  s.paper_size = read_int(kSection, "PRINTERPAPERSIZE", s.paper_size);
  s.paper_orientation = read_int(kSection, "HENGZONG", s.paper_orientation);
  // A stored 1 looks the same as the default 1, so the presence of the key is asked for
  // separately.
  if (value(kSection, "HENGZONG")) s.orientation_chosen = true;
  s.fit_to_page = read_int(kSection, "TOFITPAGE", s.fit_to_page) != 0;
  // A missing key keeps the scale held so far, but a text that does not parse sets it to 0.
  if (auto v = value(kSection, "PRINTSCALE")) {
    double d = 0;
    s.print_scale = zy::parse_double(*v, &d) ? d : 0.0;
  }
  s.center_on_page = read_int(kSection, "TOCENTERPAGE", s.center_on_page) != 0;
  read_text("HEADERTEXT", s.header_text);
  s.header_pos = int16_t(read_int(kSection, "HEADERPOS", s.header_pos));
  s.header_enabled = read_int(kSection, "ENABLEHEADER", s.header_enabled) != 0;
  read_text("FOOTTEXT", s.foot_text);
  s.foot_pos = int16_t(read_int(kSection, "FOOTPOS", s.foot_pos));
  s.foot_enabled = read_int(kSection, "ENABLEFOOT", s.foot_enabled) != 0;
  read_text("SHUIYINTEXT", s.watermark_text);
  read_text("PRINTSCALE_S", s.print_scale_text);
}

void save_page_setup(const Print_Settings& s) {
  char scale[64];
  // Four decimals are kept: 100 is stored as "100.0000".
  std::snprintf(scale, sizeof scale, "%.4f", s.print_scale);
  write_int(kSection, "TOFITPAGE", s.fit_to_page);
  write(kSection, "PRINTSCALE", scale);
  write_int(kSection, "TOCENTERPAGE", s.center_on_page);
  write(kSection, "HEADERTEXT", s.header_text);
  write_int(kSection, "HEADERPOS", s.header_pos);
  write_int(kSection, "ENABLEHEADER", s.header_enabled);
  write(kSection, "FOOTTEXT", s.foot_text);
  write_int(kSection, "FOOTPOS", s.foot_pos);
  write_int(kSection, "ENABLEFOOT", s.foot_enabled);
  write(kSection, "SHUIYINTEXT", s.watermark_text);
  write(kSection, "PRINTSCALE_S", s.print_scale_text);
}

void save_printer_choice(const Print_Settings& s) {
  write(kSection, "PRINTERNAME", s.printer_name);
  write(kSection, "PTINTERPORT", s.printer_port);
  write_int(kSection, "PRINTERPAPERSIZE", s.paper_size);
  // The presence of this key makes the next load set orientation_chosen, which has no key of its
  // own.
  write_int(kSection, "HENGZONG", s.paper_orientation);
}

Print_Margins read_print_margins(int32_t missing) {
  Print_Margins m;
  m.top = read_int(kMarginSection, "Dist Top", missing);
  m.bottom = read_int(kMarginSection, "Dist Bottom", missing);
  m.left = read_int(kMarginSection, "Dist Left", missing);
  m.right = read_int(kMarginSection, "Dist Right", missing);
  // The position falls back to 0, whatever `missing` asks for the four distances.
  m.paper_position = read_int(kMarginSection, "Paper Position", 0);
  return m;
}

void write_print_margins(const Print_Margins& m) {
  write_int(kMarginSection, "Paper Position", m.paper_position);
  write_int(kMarginSection, "Dist Top", m.top);
  write_int(kMarginSection, "Dist Bottom", m.bottom);
  write_int(kMarginSection, "Dist Left", m.left);
  write_int(kMarginSection, "Dist Right", m.right);
}

}  // namespace vuelix
