#pragma once

// The print preview: a window with the pages of a print job drawn by the job itself, and a
// toolbar for one or two pages, next and previous page, print, zoom in and out. Only the
// pages on show are drawn, each when it comes into view, on a raster at the preview's
// resolution: a layout of thousands of pages opens at once and never renders them all.
// Each page is drawn from a fresh layout of the drawing as it is then, so nothing of the
// drawing is held between pages.
// The preview's frame window and its page view (CViewPrintPreview) are this one class.
//
// Ownership: borrows the job (which owns the preview and outlives it); owns its window.

#include <QObject>

#include <cstdint>
#include <memory>

#include "viewer/print/print_job.h"

class QAction;
class QImage;
class QLabel;
class QWidget;

namespace vuelix {

class VUELIX_API Print_Preview : public QObject {
 public:
  explicit Print_Preview(CPrintJob& job);
  ~Print_Preview() override;

  // Lays the pages out and shows the window; false-like results when the layout fails.
  Print_Result open();
  QWidget* window() const { return window_.get(); }
  int64_t pages() const { return pages_; }
  int64_t current_page() const { return current_; }
  bool two_pages() const { return two_pages_; }
  // How many pages have been drawn since the preview opened.
  int64_t pages_drawn() const { return drawn_; }
  // Resolution of the preview raster.
  static constexpr int kDpi = 100;

  // Toolbar commands.
  void next_page();
  void previous_page();
  void zoom_in();
  void zoom_out();
  void print();
  // The preview's commands, by the class library's command ids.
  enum Command : int {
    cmd_two_pages = 58113,  // one page / two pages
    cmd_next = 58114,
    cmd_previous = 58115,
    cmd_print = 58116,
    cmd_zoom_in = 58117,
    cmd_zoom_out = 58118,
  };
  QAction* action(int command) const;

 private:
  // Page n drawn now; a null image when the layout fails (layout_result_ says why).
  QImage render(int64_t n);
  // Shows the current page (and the next one in two-page mode).
  void show_pages();
  void update_actions();

  CPrintJob& job_;
  std::unique_ptr<QWidget> window_;
  QLabel* surface_ = nullptr;
  QAction* one_two_ = nullptr;
  QAction* next_ = nullptr;
  QAction* previous_ = nullptr;
  QAction* print_ = nullptr;
  QAction* zoom_in_ = nullptr;
  QAction* zoom_out_ = nullptr;
  int zoom_step_ = 0;
  bool two_pages_ = false;
  int64_t pages_ = 0;
  int64_t current_ = 1;
  int64_t drawn_ = 0;
  double page_w_in_ = 0, page_h_in_ = 0;  // the paper, in inches as it is turned
  Print_Result layout_result_ = Print_Result::printed;
};

}  // namespace vuelix
