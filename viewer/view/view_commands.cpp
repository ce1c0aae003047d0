#include "viewer/view/view_commands.h"

#include <algorithm>

#include "platform/codec.h"

namespace vuelix {

const std::vector<Toolbar_Button>& toolbar_buttons() {
  static const std::vector<Toolbar_Button> b = {
      {cmd::close_file, "关闭", ""},      {cmd::prev_drawing, "前一张图", ""},
      {cmd::next_drawing, "后一张图", ""}, {cmd::file_print, "打印", ""},
      {cmd::print_setup, "打印设置", ""},  {cmd::pan_view, "显示平移", ""},
      {cmd::zoom_all, "全部显示", ""},     {cmd::zoom_window, "框选放大", ""},
      {cmd::zoom_realtime, "自由缩放", ""}, {cmd::zoom_out, "显示缩小", ""},
      {cmd::zoom_in, "显示放大", ""},      {cmd::layers, "图层", ""},
      {cmd::redraw, "显示刷新", ""},       {cmd::find_text, "查找", ""},
      {0, "", ""},                        {cmd::select, "选择", ""},
      {cmd::sketch, "草图", ""},           {cmd::measure, "测量", ""},
      {cmd::help_about, "帮助", ""},       {cmd::bird_view, "鸟瞰", "鸟瞰"},
      {cmd::eagle_view, "鹰眼", "鹰眼"},   {cmd::page_setup, "页面设置", "页面设置"},
  };
  return b;
}

void Command_Table::reset() {
  ids_.fill(cmd::filler);
  const int32_t first[] = {cmd::select,      cmd::close_file,  cmd::open_file,   cmd::unhandled_a,
                           cmd::empty_a,     cmd::file_print,  cmd::pan_view,    cmd::zoom_all,
                           cmd::zoom_window, cmd::zoom_realtime, cmd::empty_c,   cmd::zoom_out,
                           cmd::zoom_in,     cmd::layers,      cmd::redraw,      cmd::find_text,
                           cmd::unhandled_b, cmd::measure,     cmd::select,      cmd::sketch,
                           cmd::help_about,  cmd::empty_b,     cmd::bird_view,   cmd::eagle_view,
                           cmd::page_setup};
  std::copy(std::begin(first), std::end(first), ids_.begin());
  std::fill(ids_.begin() + 25, ids_.begin() + 50, cmd::empty_b);
  ids_[73] = cmd::print_setup;
  enabled_.fill(true);
}

int32_t Command_Table::id(int index) const {
  return index >= 0 && index < kSize ? ids_[size_t(index)] : cmd::filler;
}

bool Command_Table::enabled(int index) const {
  return index >= 0 && index < kSize && enabled_[size_t(index)];
}

bool Command_Table::set_enabled(int index, bool on) {
  if (index < 0 || index >= kSize) return false;
  enabled_[size_t(index)] = on;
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
  if (name.empty() || find_name(name) != history().end()) return false;
  history().push_back(name);
  return true;
}

std::string history_next(const std::string& name) {
  const auto it = find_name(name);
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
  switch (kind) {
    case 1012: case 1013: case 1014: case 1022: return "IDC_RELATION_END";
    case 1023: return "IDC_CURSOR_MOVE";
    case 1024: case 1025: return "IDC_CURSOR_UPDOWN";
    case 1026: case 1027: return "IDC_CURSOR_LEFTRIGHT";
    case 1028: case 1031: return "IDC_CURSOR_XIE02";
    case 1029: case 1030: return "IDC_CURSOR_XIE01";
    case 2051: return "IDC_RELATION_ON_LINE";
    case 2052: return "IDC_RELATION_ON_ARC";
    case 2053: return "IDC_RELATION_ON_CIR";
    case 2054: return "IDC_RELATION_ON_ELLI";
    case 2055: return "IDC_RELATION_ON_SPLINE";
    case 2057: return "IDC_RELATION_ON_PLOYLINE";
    case 2060: return "IDC_RELATION_ON_LINES";
    case 3080: return "IDC_RELATION_SOLID";
    case 3084: return "IDC_CURSOR_LINK";
    case 2056: case 2058: case 2059: return nullptr;
    default: return "";
  }
}

}  // namespace vuelix
