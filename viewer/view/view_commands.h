#pragma once

// The view's commands: each one's single entry (id, name, picture, texts, key, enable and
// check rules, handler), from which the toolbar, the keys, the page's SetTool and the
// toolbar's periodic refresh all read; the index table through which the page addresses
// commands, with its enable flags; the file history behind the previous/next drawing
// commands; and the cursor a snap relation kind asks for.
//
// The index table and its flags belong to one view: a page that disables a command in one
// control leaves every other control alone. The file history is shared by the process.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/vuelix_export.h"

class CVuelixView;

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
// In the index table, but no command answers them.
constexpr int32_t unhandled_a = 32804;
constexpr int32_t unhandled_b = 32830;
constexpr int32_t measure = 32831;
constexpr int32_t close_file = 32833;
constexpr int32_t sketch = 32843;
constexpr int32_t help_about = 32851;
constexpr int32_t file_print = 57607;
// The value of table entries no command has (four bytes of 1).
constexpr int32_t filler = 16843009;
}  // namespace vuelix::cmd

namespace vuelix {

// A key that runs a command straight away: the key does not ask the command's enable rule.
struct Command_Key {
  int key = 0;  // virtual-key code, 0 for none
  bool ctrl = false;
};

// One command of the view.
struct View_Command {
  // What its handler is: a handler, or a stated empty one (the command is accepted and
  // nothing happens).
  enum class Kind { run, empty };

  int32_t id;
  const char* name;       // the command's resource name
  const char* icon;       // the picture's resource path; null for a command without one
  UINT tooltip;           // string id; 0 for none
  UINT prompt;            // string id of the status-bar prompt; 0 for none
  Command_Key key;        // its key, when it has one
  int flag;               // the index table's enable flag; -1 for none
  // An enable rule of its own, in place of the flag; null when the flag (or nothing) rules.
  bool (*enable_rule)(const CVuelixView&);
  int32_t pressed_at;     // the button shows pressed while this tool is active; 0: never
  Kind kind;
  void (*handler)(CVuelixView&);  // null for a stated empty handler
  bool toolbar;           // has a toolbar button (in the table's order)
  bool separator_before;  // on the toolbar, after a separator
};

// Every command of the view, in toolbar order; each id once.
VUELIX_API const std::vector<View_Command>& view_commands();
// The entry of a command id; null when no command has that id.
VUELIX_API const View_Command* find_command(int32_t id);
// The entry a key runs (without Ctrl or with it); null when none.
VUELIX_API const View_Command* command_for_key(int key, bool ctrl);

// The index table the page's SetTool and SetDefaultTool address (indexes 0 to 79).
struct VUELIX_API Command_Table {
  static constexpr int kSize = 80;
  std::array<int32_t, kSize> g_command_ids{};
  std::array<bool, kSize> g_command_enabled{};

  Command_Table();
  // Every entry back to its command and every flag on.
  void reset();
  // The command at an index; the filler outside the table.
  int32_t id(int index) const;
  bool enabled(int index) const;
  // False (nothing written) outside the table.
  bool set_enabled(int index, bool on);
};

// Fills the table as a new view has it: the commands at their indexes, the filler
// elsewhere, every flag on.
VUELIX_API void init_command_table(Command_Table& table);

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
