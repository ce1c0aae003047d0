#pragma once

// The control's texts by resource id, in Chinese (built in) or English (the data file
// "english_vue.ini" beside the kernel library), and the rule that picks one of them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

// Resource ids the module itself uses.
namespace res {
constexpr UINT control_type_name = 1;  // type name of the control class
constexpr UINT page_type_name = 5;     // type name of the property page
constexpr UINT page_caption = 200;     // caption of the property page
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

// The module's choice of table for ui_text: the English one, or null for the built-in one
// (also before the module starts). The table must outlive the choice.
VUELIX_API void set_ui_strings(const Resource_Strings* english);
VUELIX_API const Resource_Strings* ui_strings();
// A text by id from the chosen table, else the built-in one, as UTF-8; "" when neither has
// it.
VUELIX_API std::string ui_text(UINT id);
// The same in CP936, for the kernel's texts.
VUELIX_API std::string ui_text_cp936(UINT id);

}  // namespace vuelix
