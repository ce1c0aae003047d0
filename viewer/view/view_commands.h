#pragma once

// The view's command ids (the toolbar's and those SetTool reaches by index), the command
// table with its enable flags, the file history behind the previous/next drawing commands,
// and the cursor a snap relation kind asks for.
//
// The command table and its flags belong to one view: a page that disables a command in one
// control leaves every other control alone. The file history is shared by the process.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/vuelix_export.h"

namespace vuelix::cmd {
constexpr int32_t print_setup = 32769;
constexpr int32_t prev_drawing = 32770;
constexpr int32_t next_drawing = 32771;
constexpr int32_t bird_view = 32772;
constexpr int32_t eagle_view = 32773;
constexpr int32_t page_setup = 32774;
constexpr int32_t open_file = 32779;
constexpr int32_t empty_a = 32781;
constexpr int32_t pan_view = 32783;
constexpr int32_t zoom_window = 32785;
constexpr int32_t zoom_out = 32787;
constexpr int32_t zoom_in = 32788;
constexpr int32_t zoom_all = 32789;
constexpr int32_t redraw = 32790;
constexpr int32_t empty_b = 32794;
constexpr int32_t find_text = 32795;
constexpr int32_t layers = 32796;
constexpr int32_t select = 32798;
constexpr int32_t zoom_realtime = 32800;
constexpr int32_t empty_c = 32802;
constexpr int32_t unhandled_a = 32804;
constexpr int32_t unhandled_b = 32830;
constexpr int32_t measure = 32831;
constexpr int32_t close_file = 32833;
constexpr int32_t sketch = 32843;
constexpr int32_t help_about = 32851;
constexpr int32_t file_print = 57607;
// The value of table entries no command has (four bytes of 1).
constexpr int32_t filler = 16843009;

// Tool ids the commands push.
constexpr int32_t tool_pan = -100;
constexpr int32_t tool_zoom_window = -101;
constexpr int32_t tool_zoom_realtime = -102;
constexpr int32_t tool_select = -300;
constexpr int32_t tool_measure = -401;
constexpr int32_t tool_sketch = -218;
}  // namespace vuelix::cmd

namespace vuelix {

// One toolbar button: its command (0 for a separator) and its tooltip and status prompt.
struct Toolbar_Button {
  int32_t command;
  const char* tooltip;  // UTF-8
  const char* prompt;   // UTF-8, empty for none
};
// The toolbar's 22 positions, in order.
VUELIX_API const std::vector<Toolbar_Button>& toolbar_buttons();

class VUELIX_API Command_Table {
 public:
  static constexpr int kSize = 80;
  Command_Table() { reset(); }
  // Every entry back to its command and every flag on.
  void reset();
  // The command at an index; the filler outside the table.
  int32_t id(int index) const;
  bool enabled(int index) const;
  // False (nothing written) outside the table.
  bool set_enabled(int index, bool on);

 private:
  std::array<int32_t, kSize> ids_{};
  std::array<bool, kSize> enabled_{};
};

// The process's file history; names compare without regard to letter case.
VUELIX_API bool history_add(const std::string& name);
// The entry after (before) the first one equal to `name`; empty when there is none.
VUELIX_API std::string history_next(const std::string& name);
VUELIX_API std::string history_prev(const std::string& name);
VUELIX_API bool history_empty();
VUELIX_API void history_clear();

// The cursor resource a snap relation kind asks for: a name, "" for the standard arrow, or
// null when the cursor stays as it is.
VUELIX_API const char* relation_cursor(int kind);

}  // namespace vuelix
