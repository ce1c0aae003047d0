#pragma once

// CPrintSetDlg: the print/plot settings dialog ("打印绘图设置"). Its pages choose what to
// print (the whole drawing, the area on screen or a picked window), which pages, the printer
// and the page margins, and list the drawing's colours as pens; its buttons fill the view's
// print job and print or preview. Controls are named "c<id>" after the dialog's control ids.
//
// Ownership: borrows the job and the operation (both the view's); the Qt parent owns the
// dialog; the dialog owns its pages.

#include <QDialog>

#include <functional>

#include "viewer/print/print_settings.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"

class GX_Operation;
class QButtonGroup;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace vuelix {

class CPrintJob;

class VUELIX_API CPrintSetDlg : public QDialog {
 public:
  explicit CPrintSetDlg(CPrintJob& job, QWidget* parent = nullptr);

  // Before each showing: the operation to print and the view's window pick (which closes
  // the dialog, lets the user pick two corners and calls set_window_corners). Fills the
  // range page.
  void prepare(GX_Operation* op, std::function<void()> pick_window);
  // The picked window, in either corner order; selects "框选打印".
  void set_window_corners(const Zy_Pt& a, const Zy_Pt& b);
  // The printer setup's choice: name, port, paper and orientation into the settings and the
  // profile.
  void apply_printer_choice(const QPrinter& printer);

  // The dialog's buttons.
  void print();
  void preview();
  void accept() override;
  void reject() override;

  bool pick_pending() const { return pick_pending_; }
  int range_choice() const;

 private:
  QWidget* range_page();
  QWidget* paper_page();
  QWidget* pen_page();
  void range_changed();
  void fill_pens();
  // Reads the pages into the job's fields and the margins into the profile; false (with the
  // message shown, nothing written) when the margins leave no printable area or the page
  // range is out of bounds.
  bool commit();
  void window_to_job();

  CPrintJob& job_;
  GX_Operation* op_ = nullptr;
  std::function<void()> pick_;
  bool pick_pending_ = false;
  Print_Margins margins_;
  QTabWidget* tabs_;
  QButtonGroup* range_;
  QLineEdit* corner_[4];
  QPushButton* pick_button_;
  QLineEdit* printer_name_;
  QLineEdit* printer_port_;
  QButtonGroup* pages_;
  QLineEdit* first_;
  QLineEdit* last_;
  QSpinBox* margin_[4];  // top, bottom, left, right
  QTableWidget* pens_;
};

}  // namespace vuelix
