/*
 * Keeps interface texts by id in code page 936 and decides which table answers. The built-in table
 * is converted from UTF-8 literals; a second one can be read from a profile file. Once registered
 * through set_ui_strings, that one is asked first and the built-in table fills its gaps. The
 * language rule is separate and takes its system id as a plain argument.
 */
#include "viewer/control/vuelix_resources.h"

#include <cstdlib>
#include <filesystem>

#include "platform/codec.h"
#include "platform/profile.h"

namespace vuelix {

namespace {

// text() returns a reference, so a miss needs a string that outlives the call.
const std::string kNone;

struct Builtin {
  UINT id;
  const char* utf8;
};
// The built-in (Chinese) texts; ids 5 and 200 are English in this table too.
constexpr Builtin kChinese[] = {
    {res::control_type_name, "Vuelix 浏览控件"},
    {res::page_type_name, "Vuelix Property Page"},
    {res::page_caption, "General"},
};

}  // namespace

Language choose_language(int setting, uint16_t system_language, bool english_found) {
  if (!english_found) return Language::chinese;
  if (setting == 1) return Language::english;
  // With -1, 1028 (zh_TW) gives English and 2052 Chinese.
  if (setting == -1 && system_language != kLangChinesePrc) return Language::english;
  return Language::chinese;
}

uint16_t system_language_id() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so the next one is tried.
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // "zh_TW.UTF-8" is lowered to "zh_tw.utf-8", giving "zh" and "tw", so 1028. "zh.UTF-8" has no
  // territory and gives 2052; no locale at all gives 1033.
  const std::string l = zy::to_lower_mbcs(locale ? locale : "");
  // language[_territory][.codeset][@modifier]
  const std::string lang = l.substr(0, l.find_first_of("_.@"));
  if (lang != "zh") return 1033;
  const std::string terr = l.size() > 3 && l[2] == '_' ? l.substr(3, 2) : "";
  if (terr == "tw") return 1028;
  if (terr == "hk") return 3076;
  if (terr == "sg") return 4100;
  if (terr == "mo") return 5124;
  return kLangChinesePrc;
}

Resource_Strings Resource_Strings::chinese() {
  Resource_Strings r;
  for (const Builtin& b : kChinese) r.texts_[b.id] = zy::utf8_to_cp936(b.utf8);
  // Added second, so a view text replaces an earlier one with the same id.
  for (const Builtin_Text& b : view_texts()) r.texts_[b.id] = zy::utf8_to_cp936(b.utf8);
  return r;
}

bool Resource_Strings::load(std::string_view cp936_file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(zy::profile_path(cp936_file), ec)) return false;
  // Filled apart from `texts_`, so a file without usable texts leaves the current table untouched.
  std::map<UINT, std::string> texts;
  for (const std::string& key : zy::profile_keys(cp936_file, "Strings")) {
    char* end = nullptr;
    const long id = std::strtol(key.c_str(), &end, 10);
    // Skips keys that are not wholly a decimal number from 0 to 65535, such as "12a" or "-1".
    if (end == key.c_str() || *end || id < 0 || id > 65535) continue;
    if (auto v = zy::profile_value(cp936_file, "Strings", key)) texts[UINT(id)] = *v;
  }
  if (texts.empty()) return false;
  texts_ = std::move(texts);
  return true;
}

namespace {
const Resource_Strings* g_ui_english = nullptr;
}  // namespace

void set_ui_strings(const Resource_Strings* english) { g_ui_english = english; }
const Resource_Strings* ui_strings() { return g_ui_english; }

std::string ui_text_cp936(UINT id) {
  static const Resource_Strings builtin = Resource_Strings::chinese();
  // An empty English text counts as missing.
  if (g_ui_english && !g_ui_english->text(id).empty()) return g_ui_english->text(id);
  return builtin.text(id);
}

std::string ui_text(UINT id) { return zy::cp936_to_utf8(ui_text_cp936(id)); }

const std::string& Resource_Strings::text(UINT id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? kNone : it->second;
}

}  // namespace vuelix
