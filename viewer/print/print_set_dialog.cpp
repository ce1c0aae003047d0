/*
 * Builds the print setup dialog, with tabs for range and printer, margins and pen colours, and
 * carries its choices into the print job, the process-wide print settings and the stored margins.
 * prepare() takes the operation and fills the controls from the job and the settings, so it has to
 * run before the dialog is used. Print, preview and OK all pass through commit(), which answers
 * bad margins or page numbers with a message and leaves the dialog open. Picking a window closes
 * the dialog and runs the caller's callback; set_window_corners() brings the corners back, and
 * pick_pending_ remembers the window range across that gap.
 */
#include "viewer/print/print_set_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/numfmt.h"
#include "platform/ui_service.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_job.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

// These values are also the button ids in the range group and, added to id_range_all, give the
// object ids 271 to 273. They must stay consecutive from 0.
constexpr int kNoRange = 0, kScreenRange = 1, kWindowRange = 2;

// The controls of the dialog and its pages, by their ids in the dialog templates.
enum Control_Id : int {
  id_ok = 1,
  id_cancel = 2,
  id_all_pages = 207,
  id_some_pages = 208,
  id_first_page = 209,
  id_last_page = 210,
  id_properties = 268,
  id_printer = 269,  // then the plotter
  id_range_all = 271,  // then the screen and window ranges
  id_printer_setup = 274,
  id_pick = 275,
  id_scale = 276,
  id_corner_left = 277,
  id_corner_top = 278,
  id_corner_right = 279,
  id_corner_bottom = 280,
  id_preview = 284,
  id_tabs = 285,
  id_print = 286,
  id_printer_name = 287,
  id_printer_port = 288,
  id_paper_picture = 289,
  id_margin_top = 290,
  id_margin_right = 291,
  id_margin_left = 292,
  id_margin_bottom = 293,
  id_paper_position = 295,
  id_plotter_height = 296,
  id_plotter_width = 297,
  id_plotter_paper = 301,
  id_pens = 302,
};
// The hidden controls' texts: they never show, so they stay in the dialog's own language.
constexpr const char* kScaleItems[] = {"Auto", "1:1", "1:2", "1:4", "1:8", "1:10"};
// Margins are centimetres, as the print job reads them: the largest one the spin boxes take.
constexpr int kMaxMargin = 1000;
constexpr double kMmPerCm = 10.0;
// The page numbers the range takes.
constexpr int kLastPageNumber = int(kMaxPrintPages);
constexpr int kPenRows = 5, kPenColumns = 4;
constexpr int kPenNumberWidth = 30, kPenColumnWidth = 80;
constexpr int kPaperPictureWidth = 60, kPaperPictureHeight = 85;

// Names a control "c" plus its id, so the print button (286) can be found as "c286". The pointer
// comes back with its own type, which lets the call wrap the `new`.
template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  return w;
}

// Corners reach the job through this text and back through number(), so they are held to two
// decimals: 12.3456 goes on as 12.35.
QString fixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return QString::fromLatin1(buf);
}

double number(const QLineEdit* e) {
  double v = 0;
  zy::parse_double(e->text().toStdString(), &v);
  return v;
}

void message(QWidget*, UINT text) {
  MessageBoxA(nullptr, load_text(text).c_str(), get_app_title(), MB_OK);
}

}  // namespace

CPrintRangePage::CPrintRangePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("c217"));
  auto* grid = new QGridLayout(this);
  // Radio buttons under one parent exclude one another unless groups separate them. Range, device
  // and pages each have a group of their own; without that, choosing a page option would uncheck
  // the range.
  range = new QButtonGroup(this);
  const UINT names[] = {res::print_set_all, res::print_set_screen, res::print_set_window};
  for (int i = 0; i < 3; ++i) {
    auto* r = named(new QRadioButton(load_qtext(names[i]), this), id_range_all + i);
    range->addButton(r, i);
    grid->addWidget(r, 0, i);
  }
  const int ids[4] = {id_corner_left, id_corner_top, id_corner_right, id_corner_bottom};
  grid->addWidget(new QLabel(load_qtext(res::print_set_top_left), this), 1, 0);
  grid->addWidget(new QLabel(load_qtext(res::print_set_bottom_right), this), 2, 0);
  for (int i = 0; i < 4; ++i) {
    corner[i] = named(new QLineEdit(this), ids[i]);
    // The corners are for display and cannot be typed in: range_changed() and set_window_corners()
    // write them, window_to_job() reads them back. They run left, top, right, bottom, two to a
    // grid row.
    corner[i]->setEnabled(false);
    grid->addWidget(corner[i], 1 + i / 2, 1 + i % 2);
  }
  corner[0]->setText("0.0");
  corner[3]->setText("0.0");
  pick = named(new QPushButton(load_qtext(res::print_set_pick), this), id_pick);
  pick->setEnabled(false);
  grid->addWidget(pick, 3, 0);
  // Printer or plotter: kept, hidden, and not used further.
  device = new QButtonGroup(this);
  const char* devices[2] = {"打印机", "绘图仪"};
  for (int i = 0; i < 2; ++i) {
    auto* r = named(new QRadioButton(QString::fromUtf8(devices[i]), this), id_printer + i);
    r->hide();
    device->addButton(r, i);
  }
  device->button(0)->setChecked(true);
  scale = named(new QComboBox(this), id_scale);
  scale->setEditable(true);
  for (const char* item : kScaleItems) scale->addItem(QString::fromLatin1(item));
  // Adding items to an empty combo box selects the first one; -1 undoes that until prepare() sets
  // a scale. As the box stays hidden, the text prepare() puts in is what print(), preview() and
  // accept() hand back to the job.
  scale->setCurrentIndex(-1);
  scale->hide();
  grid->addWidget(new QLabel(load_qtext(res::print_set_name), this), 4, 0);
  printer_name = named(new QLineEdit(this), id_printer_name);
  printer_name->setEnabled(false);
  grid->addWidget(printer_name, 4, 1, 1, 2);
  grid->addWidget(new QLabel(load_qtext(res::print_set_port), this), 5, 0);
  printer_port = named(new QLineEdit(this), id_printer_port);
  printer_port->setEnabled(false);
  grid->addWidget(printer_port, 5, 1, 1, 2);
  printer_setup =
      named(new QPushButton(load_qtext(res::print_set_printer), this), id_printer_setup);
  grid->addWidget(printer_setup, 6, 0);
  properties = named(new QPushButton(QString::fromUtf8("属性"), this), id_properties);
  properties->hide();
  pages = new QButtonGroup(this);
  auto* all = named(new QRadioButton(load_qtext(res::print_set_all_pages), this), id_all_pages);
  auto* some = named(new QRadioButton(load_qtext(res::print_set_some_pages), this), id_some_pages);
  pages->addButton(all, 0);
  pages->addButton(some, 1);
  grid->addWidget(all, 7, 0);
  grid->addWidget(some, 7, 1);
  grid->addWidget(new QLabel(load_qtext(res::print_set_from), this), 8, 0);
  first = named(new QLineEdit(this), id_first_page);
  grid->addWidget(first, 8, 1);
  grid->addWidget(new QLabel(load_qtext(res::print_set_to), this), 9, 0);
  last = named(new QLineEdit(this), id_last_page);
  grid->addWidget(last, 9, 1);
}

// checkedId() is -1 while no button is checked; that counts as 0, the whole drawing.
int CPrintRangePage::range_choice() const { return std::max(0, range->checkedId()); }

QString CPrintRangePage::scale_text() const { return scale->currentText(); }

CPlotterPaperPage::CPlotterPaperPage(const Print_Margins& m, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("c219"));
  auto* grid = new QGridLayout(this);
  // The three arrays and margin[] share one order: top, bottom, left, right. margins() reads by
  // the same indexes, so a new order has to be made in all of them.
  const UINT labels[4] = {res::print_set_margin_top, res::print_set_margin_bottom,
                          res::print_set_margin_left, res::print_set_margin_right};
  const int ids[4] = {id_margin_top, id_margin_bottom, id_margin_left, id_margin_right};
  const int32_t values[4] = {m.top, m.bottom, m.left, m.right};
  // The picture of a page sits between the four margins.
  auto* picture = named(new QLabel(this), id_paper_picture);
  picture->setFrameShape(QFrame::Box);
  picture->setMinimumSize(kPaperPictureWidth, kPaperPictureHeight);
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(load_qtext(labels[i]), this), i, 0);
    margin[i] = named(new QSpinBox(this), ids[i]);
    // The range has to come before the value: a spin box starts with 0 to 99 and clamps what it is
    // given, so a stored margin of 150 would turn into 99.
    margin[i]->setRange(0, kMaxMargin);
    margin[i]->setValue(values[i]);
    grid->addWidget(margin[i], i, 1);
    grid->addWidget(new QLabel(load_qtext(res::print_set_margin_unit), this), i, 2);
  }
  grid->addWidget(picture, 0, 3, 4, 1);
  paper_position = named(new QListWidget(this), id_paper_position);
  paper_position->hide();
  // The plotter's paper size: there, hidden and disabled.
  auto* plotter_paper = named(new QListWidget(this), id_plotter_paper);
  auto* plotter_h = named(new QLineEdit(this), id_plotter_height);
  auto* plotter_w = named(new QLineEdit(this), id_plotter_width);
  auto* unit = new QLabel(QStringLiteral("MM"), this);
  for (QWidget* w : std::initializer_list<QWidget*>{plotter_paper, plotter_h, plotter_w, unit}) {
    w->setEnabled(false);
    w->hide();
  }
}

// Starts from `before`, so whatever the page has no control for is carried over. The paper
// position is too while the hidden list has no current row (-1).
Print_Margins CPlotterPaperPage::margins(const Print_Margins& before) const {
  Print_Margins m = before;
  m.top = margin[0]->value();
  m.bottom = margin[1]->value();
  m.left = margin[2]->value();
  m.right = margin[3]->value();
  if (paper_position->currentRow() >= 0) m.paper_position = paper_position->currentRow();
  return m;
}

void CPlotterPaperPage::keyPressEvent(QKeyEvent* e) {
  // Typing margins: Enter and Escape go on to the next field, the dialog stays.
  const int k = e->key();
  if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
    focusNextChild();
    // Accepting the key keeps it from reaching QDialog, which would take Escape as cancel and
    // Enter as a click on its default button.
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

CPenTablePage::CPenTablePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("c220"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  pens = named(new QTableWidget(kPenRows, kPenColumns, this), id_pens);
  pens->setHorizontalHeaderLabels(
      {load_qtext(res::print_set_pen_number), load_qtext(res::print_set_pen_colour),
       load_qtext(res::print_set_pen_width), load_qtext(res::print_set_pen)});
  pens->verticalHeader()->hide();
  pens->setColumnWidth(0, kPenNumberWidth);
  for (int c = 1; c < kPenColumns; ++c) pens->setColumnWidth(c, kPenColumnWidth);
  box->addWidget(pens);
}

// Gives each distinct colour in the drawing's object list one row, in order of first appearance:
// red, blue, red makes two rows. Objects that are not drawable are skipped, and with no operation
// or drawing the table ends up empty. The numbers 1 in the last two columns are fixed texts, not
// read from the drawing.
void CPenTablePage::fill(GX_Operation* op) {
  std::vector<COLORREF> colours;
  GX_Drawing* d = op ? op->drawing() : nullptr;
  if (d) {
    for (GX_Object* o = d->object_list().get_head(); o; o = o->next()) {
      auto* e = dynamic_cast<GX_Drawable*>(o);
      if (!e) continue;
      // Only the low 24 bits (red, green, blue) are compared, so colours that differ in the top
      // byte alone share a row.
      const COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  // This replaces the five rows made by the constructor. The table owns its items and deletes
  // those it drops or replaces, so fill() can run at every prepare().
  pens->setRowCount(int(colours.size()));
  for (int k = 0; k < int(colours.size()); ++k) {
    pens->setItem(k, 0, new QTableWidgetItem(QString::number(k + 1)));
    auto* cell = new QTableWidgetItem;
    const COLORREF c = colours[size_t(k)];
    cell->setBackground(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    pens->setItem(k, 1, cell);
    pens->setItem(k, 2, new QTableWidgetItem(QStringLiteral("1")));
    pens->setItem(k, 3, new QTableWidgetItem(QStringLiteral("1")));
  }
}

CPrintSetDlg::CPrintSetDlg(CPrintJob& job, QWidget* parent)
    : QDialog(parent), job_(job), margins_(read_print_margins()) {
  set_app_wnd_title();
  setWindowTitle(load_qtext(res::print_set_caption));
  auto* v = new QVBoxLayout(this);
  tabs_ = named(new QTabWidget(this), id_tabs);
  range_ = new CPrintRangePage(this);
  // The page takes its starting values from margins_, read from the stored margins in the
  // initialiser list. commit() later passes the same member back as the base for the edited ones.
  paper_ = new CPlotterPaperPage(margins_, this);
  pens_ = new CPenTablePage(this);
  tabs_->addTab(range_, load_qtext(res::print_set_general));
  tabs_->addTab(paper_, load_qtext(res::page_setup_caption));
  tabs_->addTab(pens_, load_qtext(res::print_set_pens));
  v->addWidget(tabs_);
  auto* row = new QHBoxLayout;
  auto* print_button = named(new QPushButton(load_qtext(res::print_set_print), this), id_print);
  auto* preview_button =
      named(new QPushButton(load_qtext(res::print_set_preview), this), id_preview);
  auto* ok = named(new QPushButton(load_qtext(res::ok), this), id_ok);
  auto* cancel = named(new QPushButton(load_qtext(res::cancel), this), id_cancel);
  for (QPushButton* b : {print_button, preview_button, ok, cancel}) row->addWidget(b);
  v->addLayout(row);
  connect(print_button, &QPushButton::clicked, this, [this] { print(); });
  connect(preview_button, &QPushButton::clicked, this, [this] { preview(); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(range_->range, &QButtonGroup::idClicked, this, [this] { range_changed(); });
  connect(range_->pick, &QPushButton::clicked, this, [this] {
    // Without a callback from prepare() the button does nothing, and the dialog stays.
    if (!pick_) return;
    pick_pending_ = true;
    // The base class's reject() is called on purpose: the dialog's own would clear pick_pending_
    // and the operation's tools. The dialog closes before the callback runs, so it is out of the
    // way of the pick.
    QDialog::reject();
    pick_();
  });
  connect(range_->printer_setup, &QPushButton::clicked, this, [this] { printer_dialog(true); });
  connect(range_->properties, &QPushButton::clicked, this, [this] { printer_dialog(false); });
}

// Opens the system's printer dialog on the process-wide printer. With `choose` the result is
// stored at once through apply_printer_choice(); without it only the name field changes.
// Cancelling leaves everything as it was.
void CPrintSetDlg::printer_dialog(bool choose) {
  QPrinter printer;
  const Print_Settings& s = print_settings();
  if (!s.printer_name.empty()) printer.setPrinterName(zy::qstr_from_cp936(s.printer_name));
  QPrintDialog dialog(&printer, this);
  // A PDF file is always there to choose, a printer installed or not.
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return;
  if (choose) {
    apply_printer_choice(printer);
    return;
  }
  // The properties only show the name and port of what was picked.
  range_->printer_name->setText(printer.outputFormat() == QPrinter::PdfFormat
                                    ? QStringLiteral("PDF:") + printer.outputFileName()
                                    : printer.printerName());
  range_->printer_port->clear();
}

int CPrintSetDlg::range_choice() const { return range_->range_choice(); }

void CPrintSetDlg::prepare(GX_Operation* op, std::function<void()> pick_window) {
  op_ = op;
  pick_ = std::move(pick_window);
  range_->pages->button(0)->setChecked(true);
  range_->first->setText(QStringLiteral("1"));
  range_->last->setText(QString::number(kLastPageNumber));
  const Print_Settings& s = print_settings();
  // The job's own printer goes before the process-wide one, and the system default comes last. A
  // port is shown only for the process-wide printer, the one case here that has a port stored.
  if (!job_.own_printer().name.empty()) {
    range_->printer_name->setText(zy::qstr_from_cp936(job_.own_printer().name));
    range_->printer_port->clear();
  } else if (!s.printer_name.empty()) {
    range_->printer_name->setText(zy::qstr_from_cp936(s.printer_name));
    range_->printer_port->setText(zy::qstr_from_cp936(s.printer_port));
  } else {
    range_->printer_name->setText(QPrinterInfo::defaultPrinterName());
    range_->printer_port->clear();
  }
  // The scale the job has, else "Auto".
  if (!job_.scale_text.empty()) range_->scale->setCurrentText(zy::qstr_from_cp936(job_.scale_text));
  else range_->scale->setCurrentIndex(0);
  // setChecked() does not raise idClicked, so range_changed() has to be called by hand. For a
  // pending window pick it leaves the corner texts alone, and the picked corners survive.
  range_->range->button(pick_pending_ ? kWindowRange : kNoRange)->setChecked(true);
  range_changed();
  pens_->fill(op_);
}

// Fills the corner fields for the chosen range. The whole drawing gives the bounding rectangle of
// its objects, the screen gives the view's client area turned into drawing units. For the window
// range, an empty drawing or a missing view the fields keep their earlier text.
void CPrintSetDlg::range_changed() {
  const int choice = range_choice();
  range_->pick->setEnabled(choice == kWindowRange);
  GX_Drawing* d = op_ ? op_->drawing() : nullptr;
  auto show = [this](const Zy_Pt& a, const Zy_Pt& b) {
    range_->corner[0]->setText(fixed2(a.x));
    range_->corner[1]->setText(fixed2(a.y));
    range_->corner[2]->setText(fixed2(b.x));
    range_->corner[3]->setText(fixed2(b.y));
  };
  if (choice == kNoRange) {
    Zy_Rect r;
    if (d && d->object_list().get_head() && api_gx_get_entity_list_rect(d->object_list(), r))
      show(r.lt(), r.rb());
  } else if (choice == kScreenRange) {
    if (GX_Draw_Render* view = op_ ? op_->draw_render() : nullptr) {
      const RECT& c = view->quick_dc().client_rect();
      const Zy_Tran& s2d = view->screen_to_drawing();
      show(Zy_Pt(c.left, c.top, 0) * s2d, Zy_Pt(c.right, c.bottom, 0) * s2d);
    }
  }
}

// Puts any two opposite corners in order, with y growing upwards: (10, 5) and (2, 40) become
// left-top (2, 40) and right-bottom (10, 5).
void CPrintSetDlg::set_window_corners(const Zy_Pt& a, const Zy_Pt& b) {
  pick_pending_ = true;
  const Zy_Pt lt(std::min(a.x, b.x), std::max(a.y, b.y), 0), rb(std::max(a.x, b.x), std::min(a.y, b.y), 0);
  range_->range->button(kWindowRange)->setChecked(true);
  // Checking the button from code does not run range_changed(), so the pick button is enabled
  // here.
  range_->pick->setEnabled(true);
  range_->corner[0]->setText(fixed2(lt.x));
  range_->corner[1]->setText(fixed2(lt.y));
  range_->corner[2]->setText(fixed2(rb.x));
  range_->corner[3]->setText(fixed2(rb.y));
}

void CPrintSetDlg::apply_printer_choice(const QPrinter& printer) {
  // The paper is kept as the Windows paper code (9 for A4) and the orientation as Windows numbers
  // it, 1 upright and 2 sideways.
  const int32_t paper = printer.pageLayout().pageSize().windowsId();
  const int32_t orientation = printer.pageLayout().orientation() == QPageLayout::Portrait ? 1 : 2;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    // A file is this view's own choice: it is neither kept in the profile nor written by
    // another control's prints.
    if (printer.outputFileName().isEmpty()) return;
    // The "PDF:" prefix is what marks a file printer; the progress window cuts these four
    // characters off to show the file name.
    const std::string name = "PDF:" + zy::cp936_from_qstr(printer.outputFileName());
    job_.set_own_printer(Printer_Choice{name, paper, orientation});
    range_->printer_name->setText(zy::qstr_from_cp936(name));
    range_->printer_port->clear();
    return;
  }
  // The job's own choice is dropped first, because prepare() shows it ahead of the process-wide
  // printer and an old PDF file would hide the new queue.
  job_.set_own_printer({});
  Print_Settings& s = print_settings();
  s.printer_name = zy::cp936_from_qstr(printer.printerName());
  s.printer_port.clear();
  s.paper_size = paper;
  s.paper_orientation = orientation;
  s.orientation_chosen = true;
  save_printer_choice(s);
  range_->printer_name->setText(printer.printerName());
  range_->printer_port->clear();
}

// Checks the input and stores the margins; false means a message was shown and the caller must
// stop with the dialog still open. It needs the current printer choice, since the paper size comes
// from there.
bool CPrintSetDlg::commit() {
  const Print_Margins m = paper_->margins(margins_);
  // Margins that meet across the paper leave nothing to print: refused before they are kept.
  const QSizeF paper = paper_mm(job_.printer_choice());
  // Margins are in centimetres and the paper in millimetres. On upright A4, 210 mm wide, 10 + 11
  // cm makes 210 and is refused, while 10 + 10 leaves 10 mm and passes.
  if ((m.left + m.right) * kMmPerCm >= paper.width() ||
      (m.top + m.bottom) * kMmPerCm >= paper.height()) {
    message(this, res::print_no_area);
    return false;
  }
  margins_ = m;
  write_print_margins(margins_);
  // Page numbers are checked only when a page range is chosen, so leftover text in the fields
  // cannot block printing all pages. Empty or non-numeric text fails through the ok flags.
  if (range_->pages->checkedId() == 1) {
    bool ok_first = false, ok_last = false;
    const int first = range_->first->text().toInt(&ok_first), last = range_->last->text().toInt(&ok_last);
    if (!ok_first || first < 1 || first > kLastPageNumber) {
      message(this, res::print_set_first_page);
      return false;
    }
    if (!ok_last || last < 0 || last > kLastPageNumber) {
      message(this, res::print_set_last_page);
      return false;
    }
  }
  return true;
}

// The screen range reaches the job as a window too, with the corners range_changed() worked out.
// For the whole drawing only the flag is cleared; the job's corners keep their old values, so
// window_range has to be looked at first.
void CPrintSetDlg::window_to_job() {
  const int choice = range_choice();
  job_.window_range = choice == kScreenRange || choice == kWindowRange;
  if (job_.window_range) {
    job_.corner1 = Zy_Pt(number(range_->corner[0]), number(range_->corner[1]), 0);
    job_.corner2 = Zy_Pt(number(range_->corner[2]), number(range_->corner[3]), 0);
  }
}

void CPrintSetDlg::preview() {
  if (!commit()) return;
  if (!op_) {
    message(this, res::print_set_no_view);
    return;
  }
  window_to_job();
  job_.scale_text = zy::cp936_from_qstr(range_->scale_text());
  job_.preview_mode = true;
  // The base class's accept() closes the dialog before the preview opens; the dialog's own would
  // run commit() a second time. preview_mode is on only around the PreviewView() call, so the next
  // start of this job is not taken for a preview.
  QDialog::accept();
  job_.PreviewView(op_);
  job_.preview_mode = false;
}

// Sets the scale, range, mode and pages before PrintView() starts, so nothing an earlier preview
// put in these fields decides this run. The dialog closes only after PrintView() returns. The
// operation's tools are cleared even when commit() then refuses.
void CPrintSetDlg::print() {
  if (op_) op_->clear_all_tools();
  if (!commit()) return;
  if (!op_) {
    message(this, res::print_set_no_view);
    return;
  }
  job_.scale_text = zy::cp936_from_qstr(range_->scale_text());
  window_to_job();
  pick_pending_ = false;
  job_.preview_mode = false;
  job_.all_pages = range_->pages->checkedId() != 1;
  if (!job_.all_pages) {
    // commit() has already checked both texts, so the conversions need no ok flag here.
    job_.first_page = range_->first->text().toInt();
    job_.last_page = range_->last->text().toInt();
  }
  job_.PrintView(op_);
  QDialog::accept();
}

// Keeps the margins and the scale without printing. The range and page numbers do not go to the
// job, though commit() still checks the page numbers.
void CPrintSetDlg::accept() {
  if (!commit()) return;
  job_.scale_text = zy::cp936_from_qstr(range_->scale_text());
  if (op_) op_->clear_all_tools();
  pick_pending_ = false;
  QDialog::accept();
}

// Escape and closing the window come here as well. Clearing pick_pending_ makes the next prepare()
// start with the whole drawing. A printer picked meanwhile stays chosen, as apply_printer_choice()
// stores it straight away.
void CPrintSetDlg::reject() {
  if (op_) op_->clear_all_tools();
  pick_pending_ = false;
  QDialog::reject();
}

}  // namespace vuelix
