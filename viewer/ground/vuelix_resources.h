#pragma once

// The control's texts by resource id, in Chinese (built in) or English (the data file
// "english_vue.ini" beside the kernel library), and the rule that picks one of them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

class QString;

namespace vuelix {

// Resource ids the module itself uses.
namespace res {
constexpr UINT control_type_name = 1;  // type name of the control class
constexpr UINT page_type_name = 5;     // type name of the property page
constexpr UINT page_caption = 200;     // caption of the property page
}  // namespace res

// Texts of the dialogs and of printing.
namespace res {
constexpr UINT ok = 20000;
constexpr UINT cancel = 20001;
// Layer dialog and list.
constexpr UINT layer_caption = 20010;
constexpr UINT layer_new = 20011;
constexpr UINT layer_delete = 20012;
constexpr UINT layer_current = 20013;
constexpr UINT layer_count = 20014;
constexpr UINT layer_columns = 20015;  // the list's column description
constexpr UINT layer_zero_kept = 20016;
constexpr UINT layer_current_kept = 20017;
constexpr UINT layer_delete_command = 20018;  // the undo command's name
constexpr UINT layer_entities_kept = 20019;
constexpr UINT layer_name_refused = 20020;
constexpr UINT layer_width_default = 20021;  // the line width column's default weight
// Find-text dialog.
constexpr UINT find_caption = 20030;
constexpr UINT find_prompt = 20031;
constexpr UINT find_next = 20032;
constexpr UINT find_quit = 20033;
constexpr UINT find_starting = 20034;
constexpr UINT find_restarted = 20035;
constexpr UINT find_not_found = 20036;  // %1: the search text
constexpr UINT find_wrapped = 20037;
// Version dialog and its text.
constexpr UINT version_caption = 20040;
constexpr UINT version_title = 20041;
constexpr UINT version_notice = 20042;
constexpr UINT version_support = 20043;
constexpr UINT version_web = 20044;
constexpr UINT version_mail = 20045;
constexpr UINT version_release = 20046;
constexpr UINT version_development = 20047;
constexpr UINT version_install_dir = 20048;
constexpr UINT version_fonts_dir = 20049;
constexpr UINT version_draw_time = 20050;
constexpr UINT version_app = 20051;
constexpr UINT version_build = 20052;
constexpr UINT version_read = 20053;
constexpr UINT version_saved = 20054;
constexpr UINT version_document = 20055;
constexpr UINT version_drawing = 20056;
// File dialog.
constexpr UINT file_preview = 20060;
constexpr UINT filter_supported = 20061;
constexpr UINT filter_krx = 20062;
constexpr UINT filter_acad = 20063;
constexpr UINT filter_dgn = 20064;
constexpr UINT filter_mif = 20065;
constexpr UINT filter_raster = 20066;
constexpr UINT filter_all = 20067;
constexpr UINT place_history = 20068;  // the places bar, top to bottom
constexpr UINT place_documents = 20069;
constexpr UINT place_desktop = 20070;
constexpr UINT place_favourites = 20071;
constexpr UINT place_network = 20072;
constexpr UINT file_open_button = 20073;
constexpr UINT file_save_button = 20074;
// Page setup dialog.
constexpr UINT page_setup_caption = 21000;
constexpr UINT page_fit = 21001;
constexpr UINT page_centre = 21002;
constexpr UINT page_scale = 21003;
constexpr UINT page_header = 21004;
constexpr UINT page_top_left = 21005;
constexpr UINT page_top_centre = 21006;
constexpr UINT page_top_right = 21007;
constexpr UINT page_header_on = 21008;
constexpr UINT page_footer = 21009;
constexpr UINT page_bottom_left = 21010;
constexpr UINT page_bottom_centre = 21011;
constexpr UINT page_bottom_right = 21012;
constexpr UINT page_footer_on = 21013;
constexpr UINT page_watermark = 21014;
// Print job.
constexpr UINT print_no_printer = 21020;
constexpr UINT print_no_area = 21021;
constexpr UINT print_too_many_pages = 21022;
constexpr UINT print_start_failed = 21023;
constexpr UINT print_page_failed = 21024;
constexpr UINT print_no_file = 21025;
constexpr UINT print_bad_file = 21026;
// Print preview.
constexpr UINT preview_caption = 21030;
constexpr UINT preview_print = 21031;
constexpr UINT preview_next = 21032;
constexpr UINT preview_previous = 21033;
constexpr UINT preview_two_pages = 21034;
constexpr UINT preview_one_page = 21035;
constexpr UINT preview_zoom_in = 21036;
constexpr UINT preview_zoom_out = 21037;
constexpr UINT preview_close = 21038;
// Progress window (%1... are the arguments).
constexpr UINT progress_caption = 21040;
constexpr UINT progress_printing = 21041;
constexpr UINT progress_default_printer = 21042;
constexpr UINT progress_cancel = 21043;
constexpr UINT progress_minutes = 21044;
constexpr UINT progress_seconds = 21045;
constexpr UINT progress_page = 21046;
// Print settings dialog.
constexpr UINT print_set_caption = 21050;
constexpr UINT print_set_general = 21051;
constexpr UINT print_set_pens = 21052;
constexpr UINT print_set_print = 21053;
constexpr UINT print_set_preview = 21054;
constexpr UINT print_set_all = 21055;
constexpr UINT print_set_screen = 21056;
constexpr UINT print_set_window = 21057;
constexpr UINT print_set_top_left = 21058;
constexpr UINT print_set_bottom_right = 21059;
constexpr UINT print_set_pick = 21060;
constexpr UINT print_set_name = 21061;
constexpr UINT print_set_port = 21062;
constexpr UINT print_set_printer = 21063;
constexpr UINT print_set_all_pages = 21064;
constexpr UINT print_set_some_pages = 21065;
constexpr UINT print_set_from = 21066;
constexpr UINT print_set_to = 21067;
constexpr UINT print_set_margin_top = 21068;
constexpr UINT print_set_margin_bottom = 21069;
constexpr UINT print_set_margin_left = 21070;
constexpr UINT print_set_margin_right = 21071;
constexpr UINT print_set_pen_number = 21072;
constexpr UINT print_set_pen_colour = 21073;
constexpr UINT print_set_pen_width = 21074;
constexpr UINT print_set_pen = 21075;
constexpr UINT print_set_first_page = 21076;
constexpr UINT print_set_last_page = 21077;
constexpr UINT print_set_no_view = 21078;
constexpr UINT print_set_margin_unit = 21079;
}  // namespace res

enum class Language { chinese, english };

// Windows language id of Chinese (PRC), the one system language that keeps the built-in
// texts when the setting leaves the choice to the system.
constexpr uint16_t kLangChinesePrc = 2052;

// The setting's rule: English when the English table exists and the setting is 1, or it is
// -1 and the system language is not Chinese (PRC); Chinese for 0 and every other value.
VUELIX_API Language choose_language(int setting, uint16_t system_language, bool english_found);

// The system's language id, from the locale the environment names (LC_ALL, LC_MESSAGES,
// LANG, in the order POSIX gives them): the Windows ids of the Chinese locales (2052 for
// zh_CN and plain zh), 1033 for every other one, which is all the choice above needs.
VUELIX_API uint16_t system_language_id();

// One table of texts (code page 936).
class VUELIX_API Resource_Strings {
 public:
  // The built-in Chinese texts.
  static Resource_Strings chinese();
  // Reads the [Strings] section of an English table file (CP936 path); false when the file
  // does not exist or holds no texts.
  bool load(std::string_view cp936_file);
  // The text of `id`; "" when the table has none.
  const std::string& text(UINT id) const;
  bool empty() const { return texts_.empty(); }
  std::vector<UINT> ids() const;

 private:
  std::map<UINT, std::string> texts_;
};

// A built-in text.
struct Builtin_Text {
  UINT id;
  const char* utf8;
};
// The built-in texts of the view, its frame and its tools (vuelix_string_ids.h).
VUELIX_API const std::vector<Builtin_Text>& view_texts();

// The text of `id` in the language the module chose (code page 936), the built-in Chinese
// one when the chosen table has none or no table was chosen; "" for an unknown id.
VUELIX_API const std::string& load_text(UINT id);
VUELIX_API QString load_qtext(UINT id);
// The module's choice, which load_text follows from then on (a copy of `english` is kept;
// null: the built-in texts).
VUELIX_API void use_strings(Language language, const Resource_Strings* english);
// Puts Qt's own translations in place for Chinese and takes them away for English; nothing
// before the application object exists or where Qt's translations are not installed.
VUELIX_API void use_qt_translations(bool chinese);
// The same text as UTF-8.
VUELIX_API std::string ui_text(UINT id);

// One row of a table that tells which text reports a result of the view's work; a table of
// these per kind of result takes the place of a switch.
template <class Result>
struct Result_Text {
  Result result;
  UINT text;
};

// The text id of `r` in `rows`; 0 for a result the table leaves out (nothing to tell).
template <class Result, std::size_t N>
constexpr UINT result_text(const Result_Text<Result> (&rows)[N], Result r) {
  for (const Result_Text<Result>& row : rows)
    if (row.result == r) return row.text;
  return 0;
}

}  // namespace vuelix
