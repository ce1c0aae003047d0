#pragma once

// CVuelixView: the drawing view of a control, without any widget. It owns the kernel
// operation that holds the drawing (with its renderer, tools and settings) and a window
// whose backing image is the picture the view widget shows. Input arrives as plain calls
// (pixels, window-message flags, virtual-key codes) from the widget or from tests; the page
// hears of it through the view's owner (View_Owner, which the control implements).
//
// The view is three pieces: this class (operation, renderers, backing image, zoom, pan and
// scroll state), its input router (View_Input: mouse, wheel and keys to the page, the tools
// and the commands) and its commands with the dialogs they run (command_handlers.cpp: every
// command's rules and handler are its entry in view_commands()). The view owns the dialogs
// it keeps between commands (the layer and print settings dialogs) alone: no Qt parent.
//
// Speed: a pan moves the backing image and draws only the strips it uncovers, through a
// second renderer sized to each strip; zooms and full redraws go through the operation's
// renderer, which draws only what the view shows.
//
// Per control: status text, cursors and command flags go to this view's host and table.
// The kernel's cursor hook is process-wide and carries no context, so the view routes it to
// whichever view is handling a mouse event at that moment.
//
// Ownership: owns its operation, window, strip renderer and kept dialogs; borrows its owner
// and host (each cleared by its owner when it goes). Single-threaded.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QTransform>

#include "platform/win_types.h"
#include "viewer/ground/liveness.h"
#include "viewer/print/print_job.h"
#include "viewer/view/view_border.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/view_input.h"
#include "viewer/view/view_owner.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

class GX_Draw_Render;
class GX_Layout;
class GX_Operation;
class QDialog;
class QWidget;
namespace zy {
class Cancel_Token;
}
namespace vuelix {
struct Download_Watch;
class Temp_File;
class CBirdViewDlg;
class CEagleViewDlg;
class CLayerDlg;
class CPrintSetDlg;
struct Command_Handlers;
struct Tool_Host;
}  // namespace vuelix

class VUELIX_API CVuelixView {
 public:
  // What the widgets around the view do for it; a view without a host works the same and
  // shows nothing.
  class Host {
   public:
    virtual ~Host() = default;
    // Pane 0 of the status bar (UTF-8).
    virtual void status_text(const std::string&) {}
    // The backing image changed: repaint.
    virtual void view_changed() {}
    // A cursor resource by name; "" is the standard arrow.
    virtual void set_cursor(const std::string&) {}
    // The scroll bars' states changed.
    virtual void border_changed() {}
    // The open command's file dialog: a file-system path (UTF-8), or empty when cancelled.
    virtual std::string choose_file() { return {}; }
    // The parent of the view's dialogs.
    virtual QWidget* dialog_parent() { return nullptr; }
    // The widget holding the whole control (toolbar, view, status bar): while a drawing is
    // read, input to it is refused.
    virtual QWidget* control_widget() { return dialog_parent(); }
  };

  // Runs one of the view's modal dialogs and returns its result. The default shows it when
  // a display can (zy::dialogs_possible) and otherwise answers as cancelled; tests put a
  // recorder here.
  using Dialog_Runner = std::function<int(QDialog&)>;
  void set_dialog_runner(Dialog_Runner r) { run_dialog_ = std::move(r); }

  static constexpr int kMargin = 17;  // room at the right and bottom for the scroll bars

  explicit CVuelixView(int width = 200, int height = 200);
  ~CVuelixView();
  CVuelixView(const CVuelixView&) = delete;
  CVuelixView& operator=(const CVuelixView&) = delete;

  void set_owner(vuelix::View_Owner* o) { owner_ = o; }
  vuelix::View_Owner* owner() const { return owner_; }
  // The host's dialog parent becomes the owner of the overview windows' (a host clears itself
  // here before it goes).
  void set_host(Host* h);

  GX_Operation& operation() { return *op_; }
  GX_Draw_Render* renderer() const;
  HWND window() const { return wnd_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void resize(int width, int height);

  // Brings the backing image up to date (a full frame when one is due) and returns it,
  // shared: valid until the next resize.
  QImage image();
  // True when the next image() draws a full frame.
  bool frame_due() const { return full_due_ && !reading_; }
  // Draws a full frame now.
  void redraw_now();
  // How long the last full frame took (ms).
  double last_full_ms() const { return last_full_ms_; }
  // While a full frame is due: where the pixels of the picture shown belong in the view as
  // it stands now (a scale and a move), so that a widget can show them at once and draw the
  // frame after the input has settled. False before the first frame.
  bool preview_transform(QTransform& out) const;

  // A full frame drawn in bands across several calls, so that a slow frame never holds the
  // window's thread for long: start it, then continue it until it reports done. Any change
  // of the view meanwhile abandons it (a new frame is due). Bands are drawn into the
  // operation's surface and reach the window when all are done.
  void begin_frame_in_bands();
  bool frame_in_bands() const { return band_y_ >= 0; }
  // Draws bands for about `budget_ms` (at least one); true when the frame is complete.
  bool continue_frame(double budget_ms);
  // The rows of the surface drawn so far by the frame in bands.
  int band_rows() const { return band_y_ < 0 ? 0 : band_y_; }
  // The operation's surface, shared (no copy).
  QImage surface_image() const;

  // ---- Input: the view's router (View_Input) takes it ----
  vuelix::View_Input& input() { return input_; }
  void mouse_move(int x, int y, unsigned flags) { input_.mouse_move(x, y, flags); }
  void button_down(bool right, int x, int y, unsigned flags) {
    input_.button_down(right, x, y, flags);
  }
  void button_up(bool right, int x, int y, unsigned flags) { input_.button_up(right, x, y, flags); }
  void double_click(int x, int y, unsigned flags) { input_.double_click(x, y, flags); }
  void wheel(int delta, int x, int y) { input_.wheel(delta, x, y); }
  void key_down(int key, int flags, bool ctrl, bool shift) {
    input_.key_down(key, flags, ctrl, shift);
  }
  void key_up(int key, int flags) { input_.key_up(key, flags); }
  bool enter_key_mode() const { return input_.enter_key_mode(); }

  // ---- Commands ----
  // Runs the command when its enable rule allows it; false when it is disabled or no
  // command has the id.
  bool on_command(int32_t id);
  bool command_enabled(int32_t id) const;
  bool command_checked(int32_t id) const;
  vuelix::Command_Table& commands() { return commands_; }

  // ---- View changes ----
  // Moves the picture by whole pixels (right and down positive) and draws the uncovered
  // strips only.
  void pan_pixels(int dx, int dy);
  // Pans by a vector in drawing units, to the nearest whole pixel; what rounding left out
  // joins the next pan.
  void pan_drawing(const Zy_Vec& v);
  // Zooms by f keeping the drawing point under the pixel (x, y) where it is.
  void zoom_about(double f, int x, int y);
  void zoom_all();
  // The first view of a drawing just read: the view the file saved as its active one when
  // `saved_view` asks for it and that view shows all the ink a margin inside the view's
  // edges; all of the drawing otherwise.
  void first_view(bool saved_view);
  // The pixels that zoom all and the first view leave clear inside the view's edges.
  static constexpr double kFitPad = 16;
  void invalidate();

  // Opens a local path or an address (CP936) with the reader its extension names: native
  // files, DWG/DXF, DGN, HPGL and pictures into a new drawing; DWF, MIF and markup files
  // into the current one. False when it cannot, with the drawing and selection as they were.
  bool open_file(const std::string& path);
  // The same for a local file named as the file system names it (UTF-8), such as the open
  // dialog's choice; the name need not fit code page 936.
  bool open_native_file(const std::string& native);
  // A name of the previous/next history opened again, by its file system spelling where the
  // code page lost it.
  bool open_history_entry(const std::string& name);
  void set_import_note(std::string note) { import_note_ = std::move(note); }
  // The MIF reader's objects added to the current drawing, without a repaint; false (the
  // drawing as it was) when the reader is missing or fails.
  bool import_mif(const std::string& path);
  // The close command: a new empty drawing.
  // False, nothing changed, during a print run.
  bool close_drawing();
  const std::string& current_file() const { return current_file_; }
  // The file the shown drawing was opened from; empty for a new or closed drawing.
  std::string drawing_file() const { return file_shown_ ? current_file_ : std::string(); }
  // The same file as the file system spells it (UTF-8): a name code page 936 cannot hold
  // keeps its real letters here.
  std::string drawing_native_file() const { return file_shown_ ? native_file_ : std::string(); }
  // A drawing is being read or downloaded on a worker thread: commands and member calls are
  // refused.
  bool reading() const { return reading_; }
  // A command refused because a drawing is being read: the status pane says why, at once.
  void refuse_while_reading();
  // Stops the read in progress (the user's Cancel or Esc); the old drawing stays.
  void cancel_read();
  // Downloads an address into `into` on a worker thread, under the wait cursor and a box
  // whose cancel aborts the transfer. False when it failed (the reason in *error), was
  // cancelled (error "cancelled"), or the view was dropped meanwhile (nothing of it may be
  // touched then: check watch() first).
  bool download(const std::string& address, vuelix::Temp_File& into, std::string* error,
                const std::string& user = {}, const std::string& password = {});
  // Tells, after a nested event loop, whether the view is still there.
  vuelix::Liveness::Watch watch() const { return alive_.watch(); }
  // The shown drawing was read with losses (a damaged file); true until the drawing is saved
  // under another name or closed. The status pane leads with incomplete_mark() meanwhile.
  bool drawing_incomplete() const { return incomplete_; }
  std::string incomplete_mark() const;  // UTF-8, "" for a whole drawing
  // The drawing was saved as `name` (CP936): under another name it is whole from now on.
  void saved_as(const std::string& name) {
    if (name != current_file_) incomplete_ = false;
  }
  // The open dialog's choice opened; false when cancelled or refused.
  bool open_with_dialog();

  // ---- Printing and dialogs ----
  vuelix::CPrintJob& print_job() { return print_job_; }
  // The drawing area the view showed at its last full frame (left-top, right-bottom); the
  // extents of the drawing before the first frame.
  void visible_corners(Zy_Pt& lt, Zy_Pt& rb) const;
  // The print settings dialog, filled for this view's drawing; its result.
  int print_setup();
  int run_modal(QDialog& dlg);
  void set_current_file(std::string name);
  // The file the view last read (CP936): the open path's argument as it was passed in, or the
  // local copy of a download that the control opened. The version dialog shows it.
  const std::string& shown_file() const { return shown_file_; }
  void set_shown_file(std::string name) { shown_file_ = std::move(name); }
  // The printer name and port that the print settings dialog showed when it was last left by
  // print, preview or OK (CP936); empty before.
  const std::string& printer_name() const { return printer_name_; }
  const std::string& printer_port() const { return printer_port_; }

  // ---- Layouts ----
  // The paper layouts of the drawing that hold something to show, in their tab order (model
  // space is not among them).
  std::vector<GX_Layout*> layouts() const;
  // The paper layout the view shows; null while it shows model space.
  GX_Layout* shown_layout() const;
  // Shows a paper layout of the drawing with what its viewports show, fitted to the view;
  // null goes back to model space as it was left. False, nothing changed, for a layout the
  // drawing does not have.
  bool show_layout(GX_Layout* layout);
  // The shown paper layout as a picture `height` pixels high (the width follows its
  // extents) on `background`, saved by the path's extension; false, nothing written, for a
  // bad path or size, or while model space is shown.
  bool export_layout_image(const char* path, int height, COLORREF background);

  // The scroll bars.
  const vuelix::Scroll_State& hscroll() const { return hbar_; }
  const vuelix::Scroll_State& vscroll() const { return vbar_; }
  void refresh_border();
  void scroll_horizontal(vuelix::Scroll_Action a, int track = 0);
  void scroll_vertical(vuelix::Scroll_Action a, int track = 0);

  // The overview windows (null without a widget application).
  vuelix::CBirdViewDlg* bird_view() const { return bird_.get(); }
  vuelix::CEagleViewDlg* eagle_view() const { return eagle_.get(); }
  // What this view's mouse tools get: its cursor, its cursor hook, its control's modify switch.
  vuelix::Tool_Host tool_host();

  const std::string& status() const { return status_; }
  const std::string& cursor() const { return cursor_; }
  // Shows a cursor by resource name ("" the standard arrow).
  void show_cursor(const std::string& name);
  // A text drawn straight into the view near its bottom edge (CP936), until the next frame.
  void progress_text(const std::string& text, COLORREF colour);

  // Frame statistics, for the benchmark and the tests.
  int strips_drawn() const { return strips_; }
  int full_frames() const { return full_frames_; }

  // The cursor hook's target while this view handles a mouse event.
  void relation_changed(int kind);

  // Zoom factors of one step out and in (keys, wheel, toolbar).
  static constexpr double kZoomOutStep = 0.8;
  static constexpr double kZoomInStep = 1.2;

 private:
  friend struct vuelix::Command_Handlers;
  friend class vuelix::View_Input;

  QWidget* dialog_parent() const { return host_ ? host_->dialog_parent() : nullptr; }
  void run_layer_dialog();
  // open_file's work: `path` (CP936) as shown and stored, `native` the file-system path of a
  // local file when known (empty: from `path`).
  bool open_source(const std::string& path, const std::string& native);
  // open_source's steps in order, all on the window thread (open_path.h tells what runs
  // apart); each false ends the open, the user told why.
  struct Open_Job;
  bool fetch_source(Open_Job& job);    // downloads an address
  bool check_source(Open_Job& job);    // looks at the local file, finds the reader's path
  void choose_reader(Open_Job& job);   // keeps what a failure puts back
  bool read_source(Open_Job& job);     // false: the view went during the read
  void put_back_after_failure(Open_Job& job);
  void adopt_read(Open_Job& job);      // shows the drawing read and its notes
  void setup_renderer();
  // Where a picture opened into a new drawing goes: the view's centre as a new drawing's
  // renderer maps it.
  Zy_Pt new_drawing_centre() const;
  void changed();
  void mouse_event(int msg, int x, int y, unsigned flags);
  void draw_strip(int x, int y, int w, int h);
  // The surface is complete: show it and remember what it shows.
  void frame_done(double ms);
  void start_tool(int32_t id);
  void shift_after_pan(int dx, int dy);
  void rebind_overviews();
  void scroll(bool vertical, vuelix::Scroll_Action a, int track);
  // Draws the shown paper layout onto a renderer's surface through its transform; false
  // while model space is shown (the renderer draws that itself).
  bool draw_shown_layout(GX_Draw_Render& r);
  // Fits the shown paper layout into the view; false while model space is shown.
  bool fit_shown_layout();
  // Shows the box [lt, rb] whole and centred in the part of the view the scroll bars leave,
  // `pad` pixels inside its edges.
  void fit_box(const Zy_Pt& lt, const Zy_Pt& rb, double pad = kFitPad);
  // What the view pans and scrolls over: the drawing's or the shown layout's extents.
  Zy_Rect shown_extents() const;

  vuelix::Liveness alive_;  // first: it goes last
  vuelix::View_Owner* owner_ = nullptr;
  Host* host_ = nullptr;
  HWND wnd_ = nullptr;
  int width_ = 0, height_ = 0;
  std::unique_ptr<GX_Operation> op_;
  std::unique_ptr<GX_Draw_Render> strip_;
  vuelix::Command_Table commands_;
  vuelix::CPrintJob print_job_;
  // Made at first use: a view lives without a widgets application in some hosts. Owned
  // here alone (no Qt parent).
  std::unique_ptr<vuelix::CLayerDlg> m_layerDlg;
  std::unique_ptr<vuelix::CPrintSetDlg> print_set_dlg_;
  Dialog_Runner run_dialog_;
  vuelix::Scroll_State hbar_, vbar_;
  std::string printer_name_, printer_port_;
  std::string current_file_;
  std::string native_file_;  // current_file_ as the file system spells it (UTF-8)
  // current_file_'s entry in the history: the real name where the code-page form is lossy,
  // so that two names differing only in such letters keep two entries.
  std::string history_key_;
  std::string shown_file_;
  // Names the code page could not hold, as the file system spells them, by their history name.
  std::map<std::string, std::string> native_names_;
  std::string import_note_;  // what the last DWG/DXF import reported
  bool file_shown_ = false;  // the drawing came from current_file_
  bool incomplete_ = false;  // see drawing_incomplete()
  // A reader or a download runs apart: the window shows its last picture and draws nothing
  // new.
  bool reading_ = false;
  zy::Cancel_Token* read_cancel_ = nullptr;  // the read running apart, while it runs
  vuelix::Download_Watch* transfer_ = nullptr;  // the download under way, if any
  std::string status_;
  std::string cursor_;
  std::string tool_cursor_;  // the last one a tool showed; back when no snap relation shows
  bool full_due_ = true;
  bool painting_ = false;  // drawing into the window ourselves
  bool tool_panning_ = false;  // the pan tool moves the view: strips, not a full frame
  std::unique_ptr<vuelix::CBirdViewDlg> bird_;
  std::unique_ptr<vuelix::CEagleViewDlg> eagle_;
  int strips_ = 0;
  int full_frames_ = 0;
  double last_full_ms_ = 0.0;
  int band_y_ = -1;  // next row of the frame in bands, -1 when none runs
  int band_h_ = 64;
  double band_ms_ = 0.0;
  double single_frame_ms_ = 0.0;  // the last frame drawn in one piece
  Zy_Tran shown_d2s_;  // the transform of the picture in the window
  GX_Layout* layout_ = nullptr;  // the paper layout shown, of the drawing; null: model space
  Zy_Tran model_zoom_;           // model space's zoom while a layout is shown
  double pan_rest_x_ = 0.0, pan_rest_y_ = 0.0;  // pixels of pans not yet shown
  vuelix::View_Input input_{*this};
};
