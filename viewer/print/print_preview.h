#pragma once

// The print preview. CViewPrintPreview is its frame window: while the preview shows, the
// frame takes over from the application's main window (which hides), and the end of the
// preview shows that window again and destroys the frame. CViewMyPreview is the frame's page
// view with its toolbar: one or two pages, next and previous page, print, zoom in and out.
// Only the pages on show are drawn, each when it comes into view, on a raster at the
// preview's resolution: a layout of thousands of pages opens at once and never renders them
// all. Each page is drawn from a fresh layout of the drawing as it is then, so nothing of the
// drawing is held between pages.
//
// Ownership: the job owns the frame object (and outlives it); the frame object owns its
// window until the preview ends (then the window deletes itself once its event is over),
// and the window owns the page view; the main window is only borrowed.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "viewer/print/print_job.h"

class QAction;
class QImage;
class QLabel;

namespace vuelix {

class CViewPrintPreview;

class VUELIX_API CViewMyPreview : public QWidget {
 public:
  CViewMyPreview(CViewPrintPreview& frame, QWidget* parent);

  // Lays the pages out and shows the first; false-like results when the layout fails.
  Print_Result open();
  int64_t pages() const { return pages_; }
  int64_t current_page() const { return current_; }
  bool two_pages() const { return two_pages_; }
  // How many pages have been drawn since the preview opened.
  int64_t pages_drawn() const { return drawn_; }
  // Resolution of the preview raster.
  static constexpr int kDpi = 100;
  // The page on show as drawn (the first of two).
  const QImage& shown_page() const;

  // Toolbar commands.
  void next_page();
  void previous_page();
  void zoom_in();
  void zoom_out();
  // Ends the preview, then prints as the owning view's print command does.
  void print();
  // The preview's commands, by the class library's command ids.
  enum Command : int {
    cmd_close = 58112,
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

  CViewPrintPreview& frame_;
  CPrintJob& job_;
  QLabel* surface_ = nullptr;
  QAction* one_two_ = nullptr;
  QAction* next_ = nullptr;
  QAction* previous_ = nullptr;
  QAction* print_ = nullptr;
  QAction* zoom_in_ = nullptr;
  QAction* zoom_out_ = nullptr;
  QAction* close_ = nullptr;
  int zoom_step_ = 0;
  bool two_pages_ = false;
  int64_t pages_ = 0;
  int64_t current_ = 1;
  int64_t drawn_ = 0;
  double page_w_in_ = 0, page_h_in_ = 0;  // the paper, in inches as it is turned
  std::unique_ptr<QImage> shown_;
  Print_Result layout_result_ = Print_Result::printed;
};

class VUELIX_API CViewPrintPreview : public QObject {
 public:
  // `main_window`: the application's main window before the preview (may be null).
  CViewPrintPreview(CPrintJob& job, QWidget* main_window);
  ~CViewPrintPreview() override;

  // Opens the frame, maximised, in place of the main window; nothing opens when the pages
  // cannot be laid out.
  Print_Result start();
  // Gives the main window back and destroys the frame (also when the frame is closed).
  void end_preview();

  CPrintJob& job() const { return job_; }
  QWidget* main_window() const { return main_; }
  // The frame and its page view while the preview shows, else null.
  QWidget* frame() const { return ended_ ? nullptr : frame_.data(); }
  CViewMyPreview* view() const { return ended_ ? nullptr : view_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CPrintJob& job_;
  QPointer<QWidget> main_;
  QPointer<QWidget> frame_;  // owned; deleted later once the preview ends
  CViewMyPreview* view_ = nullptr;
  bool ended_ = false;
};

}  // namespace vuelix
