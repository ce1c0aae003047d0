#pragma once

// The print preview: a window with the pages of a print job drawn by the job itself, and a
// toolbar for one or two pages, next and previous page, print, zoom in and out. Pages are
// drawn on a raster at the preview's resolution and shown through Qt's preview widget.
// The preview's frame window and its page view (CViewPrintPreview) are this one class: Qt's
// preview widget is both the page view and the frame's client, so a separate view class
// would only forward to it.
//
// Ownership: borrows the job (which owns the preview and outlives it); owns its window.

#include <QObject>

#include <cstdint>
#include <memory>

#include "viewer/print/print_job.h"

class QAction;
class QPrinter;
class QPrintPreviewWidget;
class QWidget;

namespace vuelix {

class VUELIX_API Print_Preview : public QObject {
 public:
  explicit Print_Preview(CPrintJob& job);
  ~Print_Preview() override;

  // Lays the pages out and shows the window; false-like results when the layout fails.
  Print_Result open();
  QWidget* window() const { return window_.get(); }
  QPrintPreviewWidget* preview() const { return preview_; }
  int64_t pages() const { return pages_; }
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
  void paint(QPrinter* printer);
  void update_actions();

  CPrintJob& job_;
  // The preview widget paints on the printer: the window goes first.
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QWidget> window_;
  QPrintPreviewWidget* preview_ = nullptr;
  QAction* one_two_ = nullptr;
  QAction* next_ = nullptr;
  QAction* previous_ = nullptr;
  QAction* print_ = nullptr;
  QAction* zoom_in_ = nullptr;
  QAction* zoom_out_ = nullptr;
  int zoom_step_ = 0;
  int64_t pages_ = 0;
  Print_Result layout_result_ = Print_Result::printed;
};

}  // namespace vuelix
