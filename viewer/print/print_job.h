#pragma once

// CPrintJobBase: the start of a print run, step by step (prepare, run the pages), each step a
// virtual the job replaces. CPrintJob: prints the drawing of an operation over one or more
// pages, or shows it in the print preview. One job is embedded in each drawing view and lives as
// long as the view. Each run copies the process-wide print settings first, works out scale,
// printable area and tiles, then draws page after page: the entities of the tile through the page
// transform with pens mapped through the kernel's print tables, the stamp picture, a white mask
// over the margins, footer, header and watermark.
//
// Ownership: borrows the operation it prints (which must outlive the run) and the owning
// view's print callback; owns the page buckets of the current run and the preview window.

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/display/gx_pen_rule.h"
#include "platform/gdi/gdi.h"
#include "viewer/ground/liveness.h"
#include "viewer/ground/operation_limits.h"
#include "viewer/print/page_layout.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"

class GX_Drawable;
class GX_Layout;
class GX_Operation;
class QWidget;

namespace vuelix {

class CViewMyPreview;
class CViewPrintPreview;

// What a run knows about its device and its pages (the class library's print information).
struct Print_Info {
  int64_t min_page = 1, max_page = 1;
  int64_t first_page = 1, last_page = 1;
  int64_t current_page = 1;
  bool preview = false;
  bool direct = false;   // printed without asking for a printer
  Pixel_Rect draw_rect;  // the page in device pixels
  int dpi_x = 0, dpi_y = 0;
  HDC dc = nullptr;      // the printer, once prepared
  bool owns_dc = false;  // made by the preparation, deleted when the start ends
  std::string printer;   // the printer's name ("PDF:<file>" for a file), for the progress line
};

enum class Print_Result { printed, cancelled, no_printer, no_printable_area, too_many_pages,
                          start_failed, page_failed, busy, no_drawing, refused, bad_file };

// A printer choice: a print-system queue or "PDF:<file>", with a paper code and orientation.
struct Printer_Choice {
  std::string name;  // empty: none made
  int32_t paper_size = 9;
  int32_t orientation = 1;
};

// The print dialog a print shows when it finds no printer to print on. It offers the
// print system's queues and, always, a PDF file. The answer: the chosen printer ("PDF:<file>"
// for a file), an empty name when the user cancelled, nothing when no dialog can be shown.
using Print_Dialog = std::function<std::optional<std::string>(const Printer_Choice&)>;
// Replaces that dialog (tests); an empty function puts Qt's print dialog back.
VUELIX_API void set_print_dialog(Print_Dialog dialog);

// True for a printer name that prints into a file ("PDF:<path>").
VUELIX_API bool is_file_printer(const std::string& name);
// Whether a print may write the file `path` (CP936): its name ends in ".pdf" and it does not
// exist or is a PDF already (it starts with "%PDF").
VUELIX_API bool may_print_to_file(const std::string& path);

class VUELIX_API CPrintJobBase {
 public:
  CPrintJobBase() = default;
  virtual ~CPrintJobBase() = default;
  CPrintJobBase(const CPrintJobBase&) = delete;
  CPrintJobBase& operator=(const CPrintJobBase&) = delete;

  // Prints on the settings' printer: OnPreparePrinting (not skipped), then RunJob when the
  // preparation succeeds. The result says what happened, or why nothing did.
  virtual Print_Result StartPrint();
  // The same for a preview: OnPreparePrinting may skip the printer.
  virtual Print_Result StartPreview();
  // One page.
  virtual void OnPrint(HDC dc, Print_Info& info);
  // The page loop with its progress window; the job is named after the application.
  virtual Print_Result RunJob(Print_Info& info);
  virtual void OnEndPrinting();
  virtual Print_Result OnBeginPrinting(HDC dc, Print_Info& info);
  // True when the run goes on. `skip` keeps the printer as it is; otherwise the settings'
  // printer is opened into info.dc (false, with prepare_result() no_printer, when none).
  virtual bool OnPreparePrinting(Print_Info& info, bool skip, bool flag);

  // Why the last preparation ended the start (printed when it went on or showed a preview).
  Print_Result prepare_result() const { return prepare_result_; }
  // Stops the run after the page being drawn (the progress window's cancel button).
  void cancel() { stop_ = true; }
  // Tells, after a nested event loop (a dialog, a page turn of a run), whether the job is
  // still there: its view may be dropped meanwhile.
  Liveness::Watch watch() const { return alive_.watch(); }

 protected:
  Print_Result start(Print_Info& info, bool skip, bool flag);
  // The pages of info on info.dc under the job name `name`.
  Print_Result run_pages(Print_Info& info, const std::string& name);

  Print_Result prepare_result_ = Print_Result::printed;
  bool stop_ = false;

 private:
  Liveness alive_;
};

class VUELIX_API CPrintJob : public CPrintJobBase {
 public:
  CPrintJob();
  ~CPrintJob() override;

  // Fields the dialogs and the automation members set (see each member's comment).
  bool preview_mode = false;  // the next start opens the preview
  std::string scale_text;     // "a:b" or "auto"; replaced from the settings at every run
  bool centre = false;
  std::string header_text, foot_text, watermark_text;
  bool header_on = false, foot_on = false;
  int16_t header_pos = 0, foot_pos = 0;
  bool window_range = false;  // print the window of the two corners, not the extents
  Zy_Pt corner1, corner2;
  bool all_pages = true;
  int32_t first_page = 1, last_page = int32_t(kMaxPrintPages);
  std::string stamp_path;  // CP936; empty: no stamp
  double stamp_height = 5.0;  // millimetres
  int16_t stamp_position = 0;
  // Three texts every start sets; no page prints them (CP936).
  std::string sample_text, welcome_text, page_of_text;
  // Draws each page's entities from its own bucket; off draws every entity on every page
  // (the clip hides the rest), which the benchmark compares.
  bool culling = true;

  // The owning control's switches. Every run asks the print switch (a preview too), and a
  // print into a file the save switch as well. Without an owner every run is allowed.
  void set_limits(std::function<bool(Limit)> allowed) { limits_ = std::move(allowed); }
  // The owning control's own printer choice (SetCurPrinter of a file printer): its prints
  // go there rather than to the process-wide printer. An empty name drops it.
  void set_own_printer(Printer_Choice c) { own_printer_ = std::move(c); }
  const Printer_Choice& own_printer() const { return own_printer_; }
  // The printer this job prints on: its own choice, else the process-wide settings'. Where
  // no orientation was chosen, the paper turns with what is printed.
  Printer_Choice printer_choice() const;
  // Landscape (2) for a printed area wider than high, else portrait (1).
  int32_t printed_orientation() const;

  // The paper layout the owning view shows (null: model space), asked at the start of each
  // run: a layout prints in place of model space, as the view shows it.
  void print_layout_from(std::function<GX_Layout*()> shown) { shown_layout_ = std::move(shown); }

  // The view's print command, sent by the preview's print button.
  void on_print_command(std::function<void()> fn) { print_command_ = std::move(fn); }

  // Prints the operation's drawing on the current printer (the settings' printer name, else
  // the print system's default). A print that cannot be made is reported in a message box.
  Print_Result PrintView(GX_Operation* op);
  // Opens the print preview of the operation's drawing (failures reported as for a print).
  Print_Result PreviewView(GX_Operation* op);
  // Prints on a printer DC the caller made (a PDF file, a chosen queue); the DC stays the
  // caller's. The limits are asked as for any print.
  Print_Result print_on(GX_Operation* op, HDC printer);

  // The page steps, for the preview and for tests. begin copies nothing: call
  // copy_settings() first when the process-wide settings are to apply.
  void copy_settings();
  Print_Result OnBeginPrinting(HDC dc, Print_Info& info) override;
  void OnPrint(HDC dc, Print_Info& info) override;
  void OnEndPrinting() override;
  // Measures the pages, then runs them under the drawing's file name.
  Print_Result RunJob(Print_Info& info) override;
  // Copies the settings, then opens the preview (preview mode or a preview start; returns
  // false) or prepares the printer as the base does.
  bool OnPreparePrinting(Print_Info& info, bool skip, bool flag) override;

  const Page_Layout& layout() const { return layout_; }
  GX_Operation* operation() const { return operation_; }
  // True while a run or preview page loop is under way: the view refuses commands that
  // change the drawing then.
  bool running() const { return running_; }
  // How many entity draws the last page made (for tests of the culling).
  int64_t last_page_draws() const { return last_page_draws_; }
  // The page view of the preview on show, null when none shows.
  CViewMyPreview* preview_window() const;
  // The preview's frame while it shows, else null.
  CViewPrintPreview* preview() const { return preview_.get(); }
  // The application's main window, which the preview takes over while it shows (the
  // owning view's window). Without one, no window hides.
  void set_main_window(std::function<QWidget*()> fn) { main_window_ = std::move(fn); }
  // The document name: the file part of the drawing's path, "printer" without a folder.
  std::string document_name() const;

 private:
  // A run of this job is under way or its preview shows: a run is refused.
  bool busy() const;
  void bucket_entities();
  void draw_entities(HDC dc, const Print_Info& info, int64_t page);
  // The page's part of the paper layout being printed, with print pens.
  void draw_layout_page(HDC dc, const Zy_Tran& paper_to_device);
  // The kernel's print pens at `dpi` with the operation's print line width.
  GX_Pen_Walk::Setup print_pens(int dpi) const;
  void draw_stamp(HDC dc, const Print_Info& info);
  void draw_texts(HDC dc, const Print_Info& info, const Pixel_Rect& printable);
  // Whether the owner's switches let this run go on, and opens this job's printer into
  // info.dc when the caller gave none.
  Print_Result admit(Print_Info& info, bool preview);

  GX_Operation* operation_ = nullptr;
  GX_Operation* target_ = nullptr;  // what the start under way is for
  Page_Layout layout_;
  bool running_ = false;
  bool nothing_to_draw_ = false;
  int dpi_ = 0;
  int64_t last_page_draws_ = 0;
  std::vector<std::vector<GX_Drawable*>> buckets_;
  std::vector<GX_Drawable*> everywhere_;  // rays and lines without end meet every page
  std::function<GX_Layout*()> shown_layout_;
  GX_Layout* page_layout_ = nullptr;  // the paper layout this run prints, if any
  std::function<void()> print_command_;
  std::function<bool(Limit)> limits_;
  Printer_Choice own_printer_;
  std::function<QWidget*()> main_window_;
  std::unique_ptr<CViewPrintPreview> preview_;
  friend class CViewMyPreview;
};

// True while any job of the process is printing: the view refuses the commands that change
// the drawing then (the run turns the window thread's events between pages).
VUELIX_API bool print_run_active();

// The header or footer text of page `page` of `pages`: "&f" becomes the file name, "&p" the
// page and "&P" the page count.
VUELIX_API std::string expand_page_text(std::string_view text, const std::string& file,
                                        int64_t page, int64_t pages);

// Opens the printer the settings name (or the default one) with their paper and
// orientation; null when there is none. A named queue that is gone leaves the default
// printer; a file printer that cannot be made gives null.
VUELIX_API HDC open_settings_printer(const Print_Settings& s);
VUELIX_API HDC open_printer(const Printer_Choice& c);
// The paper of a choice as it is turned, in millimetres (A4 for a paper code Qt does not know,
// as the printer then keeps its own).
VUELIX_API QSizeF paper_mm(const Printer_Choice& c);
// Applies a device-mode paper code and orientation to a printer DC before its document
// starts; false for an unknown paper code.
VUELIX_API bool apply_paper(HDC printer, int32_t paper_code, int32_t orientation);

}  // namespace vuelix
