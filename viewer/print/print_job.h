#pragma once

// CPrintJob: prints the drawing of an operation over one or more pages, or shows it in the
// print preview. One job is embedded in each drawing view and lives as long as the view. Each
// run copies the process-wide print settings first, works out scale, printable area and
// tiles, then draws page after page: the entities of the tile through the page transform
// with pens mapped through the kernel's print tables, the stamp picture, a white mask over
// the margins, footer, header and watermark.
//
// Ownership: borrows the operation it prints (which must outlive the run) and the owning
// view's print callback; owns the page buckets of the current run and the preview window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "viewer/print/page_layout.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"

class GX_Drawable;
class GX_Operation;

namespace vuelix {

class Print_Preview;

// What a run knows about its device and its pages (the class library's print information).
struct Print_Info {
  int64_t min_page = 1, max_page = 1;
  int64_t first_page = 1, last_page = 1;
  int64_t current_page = 1;
  bool preview = false;
  Pixel_Rect draw_rect;  // the page in device pixels
  int dpi_x = 0, dpi_y = 0;
};

enum class Print_Result { printed, cancelled, no_printer, no_printable_area, too_many_pages,
                          start_failed, page_failed, busy, no_drawing };

class VUELIX_API CPrintJob {
 public:
  CPrintJob();
  ~CPrintJob();
  CPrintJob(const CPrintJob&) = delete;
  CPrintJob& operator=(const CPrintJob&) = delete;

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
  int32_t first_page = 1, last_page = 65535;
  std::string stamp_path;  // CP936; empty: no stamp
  double stamp_height = 5.0;  // millimetres
  int16_t stamp_position = 0;
  // Draws each page's entities from its own bucket; off draws every entity on every page
  // (the clip hides the rest), which the benchmark compares.
  bool culling = true;

  // The view's print command, sent by the preview's print button.
  void on_print_command(std::function<void()> fn) { print_command_ = std::move(fn); }

  // Prints the operation's drawing on the current printer (the settings' printer name, else
  // the print system's default). A print that cannot be made is reported in a message box.
  Print_Result PrintView(GX_Operation* op);
  // Opens the print preview of the operation's drawing (failures reported as for a print).
  Print_Result PreviewView(GX_Operation* op);
  // Prints on a printer DC the caller made (a PDF file, a chosen queue); the DC stays the
  // caller's.
  Print_Result print_on(GX_Operation* op, HDC printer);

  // The page steps, for the preview and for tests. begin copies nothing: call
  // copy_settings() first when the process-wide settings are to apply.
  void copy_settings();
  Print_Result OnBeginPrinting(HDC dc, Print_Info& info);
  void OnPrint(HDC dc, Print_Info& info);
  void OnEndPrinting();

  const Page_Layout& layout() const { return layout_; }
  GX_Operation* operation() const { return operation_; }
  // True while a run or preview page loop is under way: the view refuses commands that
  // change the drawing then.
  bool running() const { return running_; }
  // Stops the run after the page being drawn (the progress window's cancel button).
  void cancel() { stop_ = true; }
  // How many entity draws the last page made (for tests of the culling).
  int64_t last_page_draws() const { return last_page_draws_; }
  // The preview window of the last PreviewView, null before.
  Print_Preview* preview_window() const { return preview_.get(); }
  // The document name: the file part of the drawing's path, "printer" without a folder.
  std::string document_name() const;

 private:
  Print_Result run_job(HDC dc, Print_Info& info);
  void bucket_entities();
  void draw_entities(HDC dc, const Print_Info& info, int64_t page);
  void draw_stamp(HDC dc, const Print_Info& info);
  void draw_texts(HDC dc, const Print_Info& info, const Pixel_Rect& printable);

  GX_Operation* operation_ = nullptr;
  Page_Layout layout_;
  bool running_ = false;
  bool stop_ = false;
  bool nothing_to_draw_ = false;
  int dpi_ = 0;
  int64_t last_page_draws_ = 0;
  std::vector<std::vector<GX_Drawable*>> buckets_;
  std::vector<GX_Drawable*> everywhere_;  // rays and lines without end meet every page
  std::function<void()> print_command_;
  std::unique_ptr<Print_Preview> preview_;
  friend class Print_Preview;
};

// True while any job of the process is printing: the view refuses the commands that change
// the drawing then (the run turns the window thread's events between pages).
VUELIX_API bool print_run_active();

// The header or footer text of page `page` of `pages`: "&f" becomes the file name, "&p" the
// page and "&P" the page count.
VUELIX_API std::string expand_page_text(std::string_view text, const std::string& file,
                                        int64_t page, int64_t pages);

// Opens the printer the settings name (or the default one) with their paper and
// orientation; null when there is none.
VUELIX_API HDC open_settings_printer(const Print_Settings& s);
// Applies a device-mode paper code and orientation to a printer DC before its document
// starts; false for an unknown paper code.
VUELIX_API bool apply_paper(HDC printer, int32_t paper_code, int32_t orientation);

}  // namespace vuelix
