/*
 * Backs three lookups of the view: command ids by index, neighbours in the file history, and
 * cursor names by snap kind. Construction and reset both go through one fill routine, so a reset
 * table equals a new one. The history is a single list in order of first addition, and adding,
 * next and previous share one name search, so they agree on which names are equal.
 */
#include "viewer/view/view_commands.h"

#include <algorithm>

#include "kernel/core/gx_system_setting.h"
#include "platform/codec.h"

namespace vuelix {

Command_Table::Command_Table() { init_command_table(*this); }

void Command_Table::reset() { init_command_table(*this); }

void init_command_table(Command_Table& t) {
  // The filler goes in first because the later writes cover only indexes 0 to 49 and 73; 50 to 72
  // and 74 to 79 keep it.
  t.g_command_ids.fill(cmd::filler);
  const int32_t first[] = {cmd::select,      cmd::close_file,  cmd::open_file,   cmd::unhandled_a,
                           cmd::empty_a,     cmd::file_print,  cmd::pan_view,    cmd::zoom_all,
                           cmd::zoom_window, cmd::zoom_realtime, cmd::empty_c,   cmd::zoom_out,
                           cmd::zoom_in,     cmd::layers,      cmd::redraw,      cmd::find_text,
                           cmd::unhandled_b, cmd::measure,     cmd::select,      cmd::sketch,
                           cmd::help_about,  cmd::empty_b,     cmd::bird_view,   cmd::eagle_view,
                           cmd::page_setup};
  std::copy(std::begin(first), std::end(first), t.g_command_ids.begin());
  // The list above has 25 entries, indexes 0 to 24, so this range starts right after it; adding an
  // entry there means moving this start, or the new entry is overwritten.
  std::fill(t.g_command_ids.begin() + 25, t.g_command_ids.begin() + 50, cmd::empty_b);
  t.g_command_ids[73] = cmd::print_setup;
  t.g_command_enabled.fill(true);
}

int32_t Command_Table::id(int index) const {
  return index >= 0 && index < kSize ? g_command_ids[size_t(index)] : cmd::filler;
}

bool Command_Table::enabled(int index) const {
  // The range test must come first, as it stops the array from being read with a bad index.
  return index >= 0 && index < kSize && g_command_enabled[size_t(index)];
}

bool Command_Table::set_enabled(int index, bool on) {
  if (index < 0 || index >= kSize) return false;
  g_command_enabled[size_t(index)] = on;
  return true;
}

namespace {

std::vector<std::string>& history() {
  static std::vector<std::string> h;
  return h;
}

std::vector<std::string>::const_iterator find_name(const std::string& name) {
  const auto& h = history();
  return std::find_if(h.begin(), h.end(),
                      [&](const std::string& e) { return zy::iequals_mbcs(e, name); });
}

}  // namespace

bool history_add(const std::string& name) {
  // A name differing only in case counts as present: the first spelling and its place in the order
  // stay.
  if (name.empty() || find_name(name) != history().end()) return false;
  history().push_back(name);
  return true;
}

std::string history_next(const std::string& name) {
  const auto it = find_name(name);
  // The end test comes before the step, since an unknown name has no successor to look at. With A,
  // B, C, next of B is C and next of C is empty; there is no wrap-around.
  if (it == history().end() || it + 1 == history().end()) return {};
  return *(it + 1);
}

std::string history_prev(const std::string& name) {
  const auto it = find_name(name);
  if (it == history().end() || it == history().begin()) return {};
  return *(it - 1);
}

bool history_empty() { return history().empty(); }
void history_clear() { history().clear(); }

const char* relation_cursor(int kind) {
  using namespace gx_snap;
  // Callers must tell null from the empty string, as the two results ask for different things.
  switch (kind) {
    case snap_point: case snap_start: case snap_end: case snap_key_point:
      return "IDC_RELATION_END";
    case snap_grip_centre: return "IDC_CURSOR_MOVE";
    case snap_grip_top: case snap_grip_bottom: return "IDC_CURSOR_UPDOWN";
    case snap_grip_left: case snap_grip_right: return "IDC_CURSOR_LEFTRIGHT";
    case snap_grip_first: case snap_grip_second: return "IDC_CURSOR_XIE02";
    case snap_grip_first_second: case snap_grip_second_first: return "IDC_CURSOR_XIE01";
    case snap_near_line: return "IDC_RELATION_ON_LINE";
    case snap_near_arc: return "IDC_RELATION_ON_ARC";
    case snap_near_circle: return "IDC_RELATION_ON_CIR";
    case snap_near_ellipse: return "IDC_RELATION_ON_ELLI";
    case snap_near_spline: return "IDC_RELATION_ON_SPLINE";
    case snap_near_polyline: return "IDC_RELATION_ON_PLOYLINE";
    case snap_near_segment: return "IDC_RELATION_ON_LINES";
    case snap_inside_area: return "IDC_RELATION_SOLID";
    case snap_hyperlink: return "IDC_CURSOR_LINK";
    // The extension and the two kinds without a name keep whatever cursor was set.
    case snap_extension: case 2058: case 2059: return nullptr;
    default: return "";
  }
}

}  // namespace vuelix
