// The view's commands, one entry each, and what each one does.

#include "kernel/display/gx_operation.h"
#include "platform/win_messages.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/dialogs/find_text_dlg.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/dialogs/version_dlg.h"
#include "viewer/print/page_setup_dialog.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"

namespace vuelix {

// What the commands do: each a small step on the view, its tools and its dialogs.
struct Command_Handlers {
  // The handlers call through op_ without testing it, so a command may run only on a view whose
  // operation exists. The two overview windows, in contrast, may be absent and are tested where
  // they are used.
  static void close_file(CVuelixView& v) { v.close_drawing(); }
  static void open_file(CVuelixView& v) { v.open_with_dialog(); }
  // The print job gets a plain pointer; the operation still belongs to the view.
  static void file_print(CVuelixView& v) { v.print_job_.PrintView(v.op_.get()); }
  static void print_setup(CVuelixView& v) { v.print_setup(); }
  static void page_setup(CVuelixView& v) {
    // The dialog is a local and dies with this handler, so run_modal has to hold the handler until
    // the dialog is closed.
    CPageSetDlg dlg(v.dialog_parent());
    v.run_modal(dlg);
  }
  static void pan_view(CVuelixView& v) {
    // Space is the key of this command and is held down during a pan, so the command can arrive
    // repeatedly. The test keeps a pan that is already active from being started on top of itself.
    if (v.op_->get_active_tool_id() != cmd::tool_pan) v.start_tool(cmd::tool_pan);
  }
  // The id given to start_tool is also the pressed_at value of the command's table entry. Change
  // both together, or the toolbar button no longer follows its tool.
  static void zoom_window(CVuelixView& v) { v.start_tool(cmd::tool_zoom_window); }
  static void zoom_realtime(CVuelixView& v) { v.start_tool(cmd::tool_zoom_realtime); }
  static void zoom_all(CVuelixView& v) { v.zoom_all(); }
  static void zoom_out(CVuelixView& v) {
    // The fixed point of the zoom is the middle of the view in pixels, not the pointer: a view of
    // 800 by 600 is scaled about 400, 300. The zoom-in command uses the same point, so the two
    // steps work about one centre.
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
    // An owner's name for the document wins over the view's own file name. The two can differ,
    // which is why the result is compared with current_file_ further down.
    const std::string doc = v.owner_ ? v.owner_->view_document_name() : v.current_file_;
    Version_Source src;
    src.drawing = v.op_->drawing();
    src.document_name = doc;
    // The file actually shown is passed beside the document name, because the name may come from
    // the owner and need not be a path on this machine.
    src.local_file = v.shown_file_;
    src.import_note = v.import_note_;
    src.native_file = v.native_file_;
    // The native file may speak for the document only when the dialog names the view's own file.
    // Under another name from the owner, native_document keeps its default, while native_file is
    // filled in either way.
    if (doc == v.current_file_) src.native_document = v.native_file_;
    CVersionDlg dlg(src, v.dialog_parent());
    v.run_modal(dlg);
  }
  static void bird_view(CVuelixView& v) {
    if (!v.bird_) return;
    // The command is a toggle: a visible window is hidden and nothing else happens. The hide call
    // returns void, so it can be returned from a void handler directly.
    if (v.bird_->isVisible()) return v.bird_->hide();
    show_overview(*v.bird_, v.dialog_parent(), 0);
    // The refresh comes only on the way to being shown, after the window has been placed with no
    // offset from the top position.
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
    // The history is looked up by the view's history key. An empty string means there is no
    // earlier drawing, and the command then leaves the view alone.
    const std::string p = history_prev(v.history_key_);
    if (!p.empty()) v.open_history_entry(p);
  }
  static void next_drawing(CVuelixView& v) {
    const std::string p = history_next(v.history_key_);
    if (!p.empty()) v.open_history_entry(p);
  }
  // The enable rules ask the same question as the handlers above, so a button is enabled just when
  // its command would find an entry to open. Keep each pair in step.
  static bool has_prev(const CVuelixView& v) { return !history_prev(v.history_key_).empty(); }
  static bool has_next(const CVuelixView& v) { return !history_next(v.history_key_).empty(); }
};

namespace {

using H = Command_Handlers;
using Kind = View_Command::Kind;
// Stands for no shortcut: command_for_key passes over entries whose key code is 0.
constexpr Command_Key kNoKey{};
// Must be negative, since 0 is a real flag number, used by the select command.
constexpr int kNoFlag = -1;

}  // namespace

// The table ties each command's id to its texts, icon, shortcut, flag and handler, so a new
// command needs an entry here besides its handler. It is built on the first call and never changes
// afterwards, which keeps pointers to its entries valid. A pressed_at of 0 means that no tool
// belongs to the command; the tool ids are all negative, so none collides with it. Entries of kind
// empty have a null handler, so the kind or the handler has to be checked before a call.
// Designated initializers must follow the order in which the fields are declared.
const std::vector<View_Command>& view_commands() {
  // clang-format off
  static const std::vector<View_Command> c = {
      {.id = cmd::close_file, .name = "ID_CLOSE_FILE", .icon = ":/vuelix/icons/close_file.png",
       .tooltip = res::tip_close, .prompt = res::prompt_close,
       .key = {.key = 'N', .ctrl = true}, .flag = 1,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::close_file,
       .toolbar = true, .separator_before = false},
      {.id = cmd::prev_drawing, .name = "ID_PREV_DRAWING",
       .icon = ":/vuelix/icons/prev_drawing.png", .tooltip = res::tip_prev_drawing,
       .prompt = res::prompt_prev_drawing, .key = kNoKey, .flag = kNoFlag,
       .enable_rule = H::has_prev, .pressed_at = 0, .kind = Kind::run, .handler = H::prev_drawing,
       .toolbar = true, .separator_before = false},
      {.id = cmd::next_drawing, .name = "ID_NEXT_DRAWING",
       .icon = ":/vuelix/icons/next_drawing.png", .tooltip = res::tip_next_drawing,
       .prompt = res::prompt_next_drawing, .key = kNoKey, .flag = kNoFlag,
       .enable_rule = H::has_next, .pressed_at = 0, .kind = Kind::run, .handler = H::next_drawing,
       .toolbar = true, .separator_before = false},
      {.id = cmd::file_print, .name = "ID_FILE_PRINT", .icon = ":/vuelix/icons/file_print.png",
       .tooltip = res::tip_print, .prompt = res::prompt_print, .key = kNoKey, .flag = 5,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::file_print,
       .toolbar = true, .separator_before = false},
      {.id = cmd::print_setup, .name = "ID_PRINT_SETUP", .icon = ":/vuelix/icons/print_setup.png",
       .tooltip = res::tip_print_setup, .prompt = res::prompt_print_setup, .key = kNoKey,
       .flag = 73, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run,
       .handler = H::print_setup, .toolbar = true, .separator_before = false},
      {.id = cmd::pan_view, .name = "ID_PAN_VIEW", .icon = ":/vuelix/icons/pan_view.png",
       .tooltip = res::tip_pan, .prompt = res::prompt_pan,
       .key = {.key = int(VK_SPACE), .ctrl = false}, .flag = 6,
       .enable_rule = nullptr, .pressed_at = cmd::tool_pan, .kind = Kind::run,
       .handler = H::pan_view, .toolbar = true, .separator_before = false},
      {.id = cmd::zoom_all, .name = "ID_ZOOM_ALL", .icon = ":/vuelix/icons/zoom_all.png",
       .tooltip = res::tip_zoom_all, .prompt = res::prompt_zoom_all, .key = kNoKey, .flag = 7,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::zoom_all,
       .toolbar = true, .separator_before = false},
      {.id = cmd::zoom_window, .name = "ID_ZOOM_WINDOW", .icon = ":/vuelix/icons/zoom_window.png",
       .tooltip = res::tip_zoom_window, .prompt = res::prompt_zoom_window, .key = kNoKey, .flag = 8,
       .enable_rule = nullptr, .pressed_at = cmd::tool_zoom_window, .kind = Kind::run,
       .handler = H::zoom_window, .toolbar = true, .separator_before = false},
      {.id = cmd::zoom_realtime, .name = "ID_ZOOM_REALTIME",
       .icon = ":/vuelix/icons/zoom_realtime.png", .tooltip = res::tip_zoom_realtime,
       .prompt = res::prompt_zoom_realtime, .key = kNoKey, .flag = 9, .enable_rule = nullptr,
       .pressed_at = cmd::tool_zoom_realtime, .kind = Kind::run, .handler = H::zoom_realtime,
       .toolbar = true, .separator_before = false},
      {.id = cmd::zoom_out, .name = "ID_ZOOM_OUT", .icon = ":/vuelix/icons/zoom_out.png",
       .tooltip = res::tip_zoom_out, .prompt = res::prompt_zoom_out, .key = kNoKey, .flag = 11,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::zoom_out,
       .toolbar = true, .separator_before = false},
      {.id = cmd::zoom_in, .name = "ID_ZOOM_IN", .icon = ":/vuelix/icons/zoom_in.png",
       .tooltip = res::tip_zoom_in, .prompt = res::prompt_zoom_in, .key = kNoKey, .flag = 12,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::zoom_in,
       .toolbar = true, .separator_before = false},
      {.id = cmd::layers, .name = "ID_LAYERS", .icon = ":/vuelix/icons/layers.png",
       .tooltip = res::tip_layers, .prompt = res::prompt_layers, .key = kNoKey, .flag = 13,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::layers,
       .toolbar = true, .separator_before = false},
      {.id = cmd::redraw, .name = "ID_REDRAW", .icon = ":/vuelix/icons/redraw.png",
       .tooltip = res::tip_redraw, .prompt = res::prompt_redraw, .key = kNoKey, .flag = 14,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::redraw,
       .toolbar = true, .separator_before = false},
      {.id = cmd::find_text, .name = "ID_FIND_TEXT", .icon = ":/vuelix/icons/find_text.png",
       .tooltip = res::tip_find, .prompt = res::prompt_find, .key = kNoKey, .flag = 15,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::find_text,
       .toolbar = true, .separator_before = false},
      {.id = cmd::select, .name = "ID_SELECT", .icon = ":/vuelix/icons/select.png",
       .tooltip = res::tip_select, .prompt = res::prompt_select, .key = kNoKey, .flag = 0,
       .enable_rule = nullptr, .pressed_at = cmd::tool_select, .kind = Kind::run,
       .handler = H::select, .toolbar = true, .separator_before = true},
      {.id = cmd::sketch, .name = "ID_SKETCH", .icon = ":/vuelix/icons/sketch.png",
       .tooltip = res::tip_sketch, .prompt = res::prompt_sketch, .key = kNoKey, .flag = 19,
       .enable_rule = nullptr, .pressed_at = cmd::tool_sketch, .kind = Kind::run,
       .handler = H::sketch, .toolbar = true, .separator_before = false},
      {.id = cmd::measure, .name = "ID_MEASURE", .icon = ":/vuelix/icons/measure.png",
       .tooltip = res::tip_measure, .prompt = res::prompt_measure, .key = kNoKey, .flag = 17,
       .enable_rule = nullptr, .pressed_at = cmd::tool_measure, .kind = Kind::run,
       .handler = H::measure, .toolbar = true, .separator_before = false},
      {.id = cmd::help_about, .name = "ID_HELP_ABOUT", .icon = ":/vuelix/icons/help_about.png",
       .tooltip = res::tip_help, .prompt = res::prompt_help, .key = kNoKey, .flag = 20,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::help_about,
       .toolbar = true, .separator_before = false},
      {.id = cmd::bird_view, .name = "ID_BIRD_VIEW", .icon = ":/vuelix/icons/bird_view.png",
       .tooltip = res::tip_bird_view, .prompt = res::tip_bird_view, .key = kNoKey, .flag = kNoFlag,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::bird_view,
       .toolbar = true, .separator_before = false},
      {.id = cmd::eagle_view, .name = "ID_EAGLE_VIEW", .icon = ":/vuelix/icons/eagle_view.png",
       .tooltip = res::tip_eagle_view, .prompt = res::tip_eagle_view, .key = kNoKey,
       .flag = kNoFlag, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run,
       .handler = H::eagle_view, .toolbar = true, .separator_before = false},
      {.id = cmd::page_setup, .name = "ID_PAGE_SETUP", .icon = ":/vuelix/icons/page_setup.png",
       .tooltip = res::tip_page_setup, .prompt = res::tip_page_setup, .key = kNoKey,
       .flag = kNoFlag, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run,
       .handler = H::page_setup, .toolbar = true, .separator_before = false},
      // Not on the toolbar: the page's OpenFile and Ctrl+O reach it.
      {.id = cmd::open_file, .name = "ID_OPEN_FILE", .icon = ":/vuelix/icons/open_file.png",
       .tooltip = res::tip_open, .prompt = res::prompt_open,
       .key = {.key = 'O', .ctrl = true}, .flag = kNoFlag,
       .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::run, .handler = H::open_file,
       .toolbar = false, .separator_before = false},
      // Ids the index table hands out that do nothing, on purpose.
      {.id = cmd::empty_a, .name = "", .icon = nullptr, .tooltip = 0, .prompt = 0, .key = kNoKey,
       .flag = kNoFlag, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::empty,
       .handler = nullptr, .toolbar = false, .separator_before = false},
      {.id = cmd::empty_b, .name = "", .icon = nullptr, .tooltip = 0, .prompt = 0, .key = kNoKey,
       .flag = kNoFlag, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::empty,
       .handler = nullptr, .toolbar = false, .separator_before = false},
      {.id = cmd::empty_c, .name = "", .icon = nullptr, .tooltip = 0, .prompt = 0, .key = kNoKey,
       .flag = kNoFlag, .enable_rule = nullptr, .pressed_at = 0, .kind = Kind::empty,
       .handler = nullptr, .toolbar = false, .separator_before = false},
  };
  // clang-format on
  return c;
}

// Scans the table from the top and returns a pointer into it, which the caller must not free. With
// two entries of one id the first would win, so ids have to stay unique. The entries of kind empty
// are found too: a known id that does nothing differs from an unknown one.
const View_Command* find_command(int32_t id) {
  for (const View_Command& c : view_commands())
    if (c.id == id) return &c;
  // Null tells the caller that the id is no command of the view.
  return nullptr;
}

// Finds the command of a shortcut. The state of Ctrl must match exactly: Ctrl+N closes the drawing
// while N alone finds nothing, and Space pans only without Ctrl. A key code of 0 never matches, or
// it would hit the first entry without a shortcut.
const View_Command* command_for_key(int key, bool ctrl) {
  // The table holds capital letters, so small ones are folded first: 'n' is 110, less 32 gives 78,
  // which is 'N'. Other codes, such as the one for Space, pass unchanged.
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  for (const View_Command& c : view_commands())
    if (c.key.key != 0 && c.key.key == key && c.key.ctrl == ctrl) return &c;
  // Null leaves the key to whoever else wants it.
  return nullptr;
}

}  // namespace vuelix
