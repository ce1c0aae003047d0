#pragma once

// CPrintSetDlg: the print/plot settings dialog ("打印绘图设置"). Its pages choose what to
// print (the whole drawing, the area on screen or a picked window), which pages, the printer
// and the page margins, and list the drawing's colours as pens; its buttons fill the view's
// print job and print or preview. Controls are named "c<id>" after the dialog's control ids.
// The pages: CPrintRangePage (range, pages, printer), CPlotterPaperPage (margins) and
// CPenTablePage (pens). Some controls are kept hidden, as the dialog has always had them:
// the device choice, the scale list (handed to the job), the printer properties button, the
// paper position list and the plotter paper size.
//
// Ownership: borrows the job and the operation (both the view's); the Qt parent owns the
// dialog; the dialog owns its pages.

#include <QDialog>
#include <QWidget>

#include <functional>

#include "viewer/print/print_settings.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"

class GX_Operation;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace vuelix {

class CPrintJob;

// The range page: what to print, which pages, on which printer.
class VUELIX_API CPrintRangePage : public QWidget {
 public:
  explicit CPrintRangePage(QWidget* parent);
  int range_choice() const;
  // The scale text the job gets ("Auto" unless the job had one).
  QString scale_text() const;

  QButtonGroup* range = nullptr;
  QLineEdit* corner[4] = {};  // left, top, right, bottom
  QPushButton* pick = nullptr;
  QButtonGroup* device = nullptr;  // printer or plotter (hidden)
  QComboBox* scale = nullptr;      // hidden
  QLineEdit* printer_name = nullptr;
  QLineEdit* printer_port = nullptr;
  QPushButton* printer_setup = nullptr;
  QPushButton* properties = nullptr;  // hidden
  QButtonGroup* pages = nullptr;
  QLineEdit* first = nullptr;
  QLineEdit* last = nullptr;
};

// The plotter paper page: the margins in centimetres. Enter and Escape move to the next
// control here rather than closing the dialog.
class VUELIX_API CPlotterPaperPage : public QWidget {
 public:
  CPlotterPaperPage(const Print_Margins& m, QWidget* parent);
  // The margins as typed; the paper position as the (empty) list has it.
  Print_Margins margins(const Print_Margins& before) const;

  QSpinBox* margin[4] = {};  // top, bottom, left, right
  QListWidget* paper_position = nullptr;  // hidden

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// The pen table page: the drawing's colours, each with width and pen 1.
class VUELIX_API CPenTablePage : public QWidget {
 public:
  explicit CPenTablePage(QWidget* parent);
  void fill(GX_Operation* op);

  QTableWidget* pens = nullptr;
};

class VUELIX_API CPrintSetDlg : public QDialog {
 public:
  explicit CPrintSetDlg(CPrintJob& job, QWidget* parent = nullptr);

  // Before each showing: the operation to print and the view's window pick (which closes
  // the dialog, lets the user pick two corners and calls set_window_corners). Fills the
  // range page.
  void prepare(GX_Operation* op, std::function<void()> pick_window);
  // The picked window, in either corner order; selects "框选打印".
  void set_window_corners(const Zy_Pt& a, const Zy_Pt& b);
  // The printer setup's choice: a queue's name, port, paper and orientation into the
  // settings and the profile; a PDF file as this view's own printer.
  void apply_printer_choice(const QPrinter& printer);

  // The dialog's buttons.
  void print();
  void preview();
  void accept() override;
  void reject() override;

  bool pick_pending() const { return pick_pending_; }
  int range_choice() const;

  CPrintRangePage* range_page() const { return range_; }
  CPlotterPaperPage* paper_page() const { return paper_; }
  CPenTablePage* pen_page() const { return pens_; }

 private:
  void range_changed();
  // Reads the pages into the job's fields and the margins into the profile; false (with the
  // message shown, nothing written) when the margins leave no printable area or the page
  // range is out of bounds.
  bool commit();
  void window_to_job();
  void printer_dialog(bool choose);

  CPrintJob& job_;
  GX_Operation* op_ = nullptr;
  std::function<void()> pick_;
  bool pick_pending_ = false;
  Print_Margins margins_;
  QTabWidget* tabs_;
  CPrintRangePage* range_;
  CPlotterPaperPage* paper_;
  CPenTablePage* pens_;
};

}  // namespace vuelix
