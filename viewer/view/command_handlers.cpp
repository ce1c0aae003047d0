// The view's commands, one entry each, and what each one does.

#include "kernel/display/gx_operation.h"
#include "platform/win_messages.h"
#include "viewer/control/vuelix_string_ids.h"
#include "viewer/dialogs/find_text_dlg.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/dialogs/version_dlg.h"
#include "viewer/print/page_setup_dialog.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"

namespace vuelix {

// What the commands do: each a small step on the view, its tools and its dialogs.
struct Command_Handlers {
  static void close_file(CVuelixView& v) { v.close_drawing(); }
  static void open_file(CVuelixView& v) { v.open_with_dialog(); }
  static void file_print(CVuelixView& v) { v.print_job_.PrintView(v.op_.get()); }
  static void print_setup(CVuelixView& v) { v.print_setup(); }
  static void page_setup(CVuelixView& v) {
    CPageSetDlg dlg(v.dialog_parent());
    v.run_modal(dlg);
  }
  static void pan_view(CVuelixView& v) {
    if (v.op_->get_active_tool_id() != cmd::tool_pan) v.start_tool(cmd::tool_pan);
  }
  static void zoom_window(CVuelixView& v) { v.start_tool(cmd::tool_zoom_window); }
  static void zoom_realtime(CVuelixView& v) { v.start_tool(cmd::tool_zoom_realtime); }
  static void zoom_all(CVuelixView& v) { v.zoom_all(); }
  static void zoom_out(CVuelixView& v) {
    v.zoom_about(CVuelixView::kZoomOutStep, v.width_ / 2, v.height_ / 2);
  }
  static void zoom_in(CVuelixView& v) {
    v.zoom_about(CVuelixView::kZoomInStep, v.width_ / 2, v.height_ / 2);
  }
  static void redraw(CVuelixView& v) {
    v.op_->redraw_all();
    v.changed();
  }
  static void layers(CVuelixView& v) { v.run_layer_dialog(); }
  static void find_text(CVuelixView& v) {
    // On the stack: every opening starts at the first entity.
    if (!v.bird_) return;  // no widget application: no dialog
    CFindTextDlg dlg(v.op_.get(), v.dialog_parent());
    v.run_modal(dlg);
  }
  static void select(CVuelixView& v) { v.start_tool(cmd::tool_select); }
  static void measure(CVuelixView& v) { v.start_tool(cmd::tool_measure); }
  static void sketch(CVuelixView& v) { v.start_tool(cmd::tool_sketch); }
  static void help_about(CVuelixView& v) {
    const std::string doc = v.owner_ ? v.owner_->view_document_name() : v.current_file_;
    Version_Source src;
    src.drawing = v.op_->drawing();
    src.document_name = doc;
    src.local_file = v.shown_file_;
    src.import_note = v.import_note_;
    src.native_file = v.native_file_;
    if (doc == v.current_file_) src.native_document = v.native_file_;
    CVersionDlg dlg(src, v.dialog_parent());
    v.run_modal(dlg);
  }
  static void bird_view(CVuelixView& v) {
    if (!v.bird_) return;
    if (v.bird_->isVisible()) return v.bird_->hide();
    show_overview(*v.bird_, v.dialog_parent(), 0);
    v.bird_->Refresh();
  }
  static void eagle_view(CVuelixView& v) {
    if (!v.eagle_) return;
    if (v.eagle_->isVisible()) return v.eagle_->hide();
    // Below the bird's eye, so that both fit beside the view.
    const int below = v.bird_ ? v.bird_->frameGeometry().height() + kOverviewGap : 0;
    show_overview(*v.eagle_, v.dialog_parent(), below);
  }
  static void prev_drawing(CVuelixView& v) {
    const std::string p = history_prev(v.history_key_);
    if (!p.empty()) v.open_history_entry(p);
  }
  static void next_drawing(CVuelixView& v) {
    const std::string p = history_next(v.history_key_);
    if (!p.empty()) v.open_history_entry(p);
  }
  static bool has_prev(const CVuelixView& v) { return !history_prev(v.history_key_).empty(); }
  static bool has_next(const CVuelixView& v) { return !history_next(v.history_key_).empty(); }
};

namespace {

using H = Command_Handlers;
using Kind = View_Command::Kind;
constexpr Command_Key kNoKey{};
constexpr int kNoFlag = -1;

}  // namespace

const std::vector<View_Command>& view_commands() {
  // clang-format off
  static const std::vector<View_Command> c = {
      {cmd::close_file, "ID_CLOSE_FILE", ":/vuelix/icons/close_file.png", res::tip_close,
       res::prompt_close, {'N', true}, 1, nullptr, 0, Kind::run, H::close_file, true, false},
      {cmd::prev_drawing, "ID_PREV_DRAWING", ":/vuelix/icons/prev_drawing.png",
       res::tip_prev_drawing, res::prompt_prev_drawing, kNoKey, kNoFlag, H::has_prev, 0, Kind::run,
       H::prev_drawing, true, false},
      {cmd::next_drawing, "ID_NEXT_DRAWING", ":/vuelix/icons/next_drawing.png",
       res::tip_next_drawing, res::prompt_next_drawing, kNoKey, kNoFlag, H::has_next, 0, Kind::run,
       H::next_drawing, true, false},
      {cmd::file_print, "ID_FILE_PRINT", ":/vuelix/icons/file_print.png", res::tip_print,
       res::prompt_print, kNoKey, 5, nullptr, 0, Kind::run, H::file_print, true, false},
      {cmd::print_setup, "ID_PRINT_SETUP", ":/vuelix/icons/print_setup.png", res::tip_print_setup,
       res::prompt_print_setup, kNoKey, 73, nullptr, 0, Kind::run, H::print_setup, true, false},
      {cmd::pan_view, "ID_PAN_VIEW", ":/vuelix/icons/pan_view.png", res::tip_pan, res::prompt_pan,
       {int(VK_SPACE), false}, 6, nullptr, cmd::tool_pan, Kind::run, H::pan_view, true, false},
      {cmd::zoom_all, "ID_ZOOM_ALL", ":/vuelix/icons/zoom_all.png", res::tip_zoom_all,
       res::prompt_zoom_all, kNoKey, 7, nullptr, 0, Kind::run, H::zoom_all, true, false},
      {cmd::zoom_window, "ID_ZOOM_WINDOW", ":/vuelix/icons/zoom_window.png", res::tip_zoom_window,
       res::prompt_zoom_window, kNoKey, 8, nullptr, cmd::tool_zoom_window, Kind::run,
       H::zoom_window, true, false},
      {cmd::zoom_realtime, "ID_ZOOM_REALTIME", ":/vuelix/icons/zoom_realtime.png",
       res::tip_zoom_realtime, res::prompt_zoom_realtime, kNoKey, 9, nullptr,
       cmd::tool_zoom_realtime, Kind::run, H::zoom_realtime, true, false},
      {cmd::zoom_out, "ID_ZOOM_OUT", ":/vuelix/icons/zoom_out.png", res::tip_zoom_out,
       res::prompt_zoom_out, kNoKey, 11, nullptr, 0, Kind::run, H::zoom_out, true, false},
      {cmd::zoom_in, "ID_ZOOM_IN", ":/vuelix/icons/zoom_in.png", res::tip_zoom_in,
       res::prompt_zoom_in, kNoKey, 12, nullptr, 0, Kind::run, H::zoom_in, true, false},
      {cmd::layers, "ID_LAYERS", ":/vuelix/icons/layers.png", res::tip_layers, res::prompt_layers,
       kNoKey, 13, nullptr, 0, Kind::run, H::layers, true, false},
      {cmd::redraw, "ID_REDRAW", ":/vuelix/icons/redraw.png", res::tip_redraw, res::prompt_redraw,
       kNoKey, 14, nullptr, 0, Kind::run, H::redraw, true, false},
      {cmd::find_text, "ID_FIND_TEXT", ":/vuelix/icons/find_text.png", res::tip_find,
       res::prompt_find, kNoKey, 15, nullptr, 0, Kind::run, H::find_text, true, false},
      {cmd::select, "ID_SELECT", ":/vuelix/icons/select.png", res::tip_select, res::prompt_select,
       kNoKey, 0, nullptr, cmd::tool_select, Kind::run, H::select, true, true},
      {cmd::sketch, "ID_SKETCH", ":/vuelix/icons/sketch.png", res::tip_sketch, res::prompt_sketch,
       kNoKey, 19, nullptr, cmd::tool_sketch, Kind::run, H::sketch, true, false},
      {cmd::measure, "ID_MEASURE", ":/vuelix/icons/measure.png", res::tip_measure,
       res::prompt_measure, kNoKey, 17, nullptr, cmd::tool_measure, Kind::run, H::measure, true,
       false},
      {cmd::help_about, "ID_HELP_ABOUT", ":/vuelix/icons/help_about.png", res::tip_help,
       res::prompt_help, kNoKey, 20, nullptr, 0, Kind::run, H::help_about, true, false},
      {cmd::bird_view, "ID_BIRD_VIEW", ":/vuelix/icons/bird_view.png", res::tip_bird_view,
       res::tip_bird_view, kNoKey, kNoFlag, nullptr, 0, Kind::run, H::bird_view, true, false},
      {cmd::eagle_view, "ID_EAGLE_VIEW", ":/vuelix/icons/eagle_view.png", res::tip_eagle_view,
       res::tip_eagle_view, kNoKey, kNoFlag, nullptr, 0, Kind::run, H::eagle_view, true, false},
      {cmd::page_setup, "ID_PAGE_SETUP", ":/vuelix/icons/page_setup.png", res::tip_page_setup,
       res::tip_page_setup, kNoKey, kNoFlag, nullptr, 0, Kind::run, H::page_setup, true, false},
      // Not on the toolbar: the page's OpenFile and Ctrl+O reach it.
      {cmd::open_file, "ID_OPEN_FILE", ":/vuelix/icons/open_file.png", res::tip_open,
       res::prompt_open, {'O', true}, kNoFlag, nullptr, 0, Kind::run, H::open_file, false, false},
      // Ids the index table hands out that do nothing, on purpose.
      {cmd::empty_a, "", nullptr, 0, 0, kNoKey, kNoFlag, nullptr, 0, Kind::empty, nullptr,
       false, false},
      {cmd::empty_b, "", nullptr, 0, 0, kNoKey, kNoFlag, nullptr, 0, Kind::empty, nullptr,
       false, false},
      {cmd::empty_c, "", nullptr, 0, 0, kNoKey, kNoFlag, nullptr, 0, Kind::empty, nullptr,
       false, false},
  };
  // clang-format on
  return c;
}

const View_Command* find_command(int32_t id) {
  for (const View_Command& c : view_commands())
    if (c.id == id) return &c;
  return nullptr;
}

const View_Command* command_for_key(int key, bool ctrl) {
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (const View_Command& c : view_commands())
    if (c.key.key != 0 && c.key.key == key && c.key.ctrl == ctrl) return &c;
  return nullptr;
}

}  // namespace vuelix
