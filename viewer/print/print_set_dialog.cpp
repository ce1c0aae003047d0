#include "viewer/print/print_set_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
#include "viewer/control/vuelix_resources.h"
#include "viewer/print/print_job.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

constexpr int kNoRange = 0, kScreenRange = 1, kWindowRange = 2;

// The controls of the dialog and its pages, by their ids in the dialog templates.
enum Control_Id : int {
  id_ok = 1,
  id_cancel = 2,
  id_all_pages = 207,
  id_some_pages = 208,
  id_first_page = 209,
  id_last_page = 210,
  id_range_all = 271,  // then the screen and window ranges
  id_printer_setup = 274,
  id_pick = 275,
  id_corner_left = 277,
  id_corner_top = 278,
  id_corner_right = 279,
  id_corner_bottom = 280,
  id_preview = 284,
  id_tabs = 285,
  id_print = 286,
  id_printer_name = 287,
  id_printer_port = 288,
  id_margin_top = 290,
  id_margin_right = 291,
  id_margin_left = 292,
  id_margin_bottom = 293,
  id_pens = 302,
};
// Margins are centimetres, as the print job reads them: the one for a key the profile does
// not give, and the largest one the spin boxes take.
constexpr int kDefaultMargin = 1;
constexpr int kMaxMargin = 1000;
constexpr double kMmPerCm = 10.0;
// The page numbers the range takes.
constexpr int kLastPageNumber = int(kMaxPrintPages);
constexpr int kPenRows = 5, kPenColumns = 4;
constexpr int kPenNumberWidth = 30, kPenColumnWidth = 80;

template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  return w;
}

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

CPrintSetDlg::CPrintSetDlg(CPrintJob& job, QWidget* parent)
    : QDialog(parent), job_(job), margins_(read_print_margins(kDefaultMargin)) {
  setWindowTitle(load_qtext(res::print_set_caption));
  auto* v = new QVBoxLayout(this);
  tabs_ = named(new QTabWidget(this), id_tabs);
  tabs_->addTab(range_page(), load_qtext(res::print_set_general));
  tabs_->addTab(paper_page(), load_qtext(res::page_setup_caption));
  tabs_->addTab(pen_page(), load_qtext(res::print_set_pens));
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
}

QWidget* CPrintSetDlg::range_page() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  range_ = new QButtonGroup(page);
  const UINT names[] = {res::print_set_all, res::print_set_screen, res::print_set_window};
  for (int i = 0; i < 3; ++i) {
    auto* r = named(new QRadioButton(load_qtext(names[i]), page), id_range_all + i);
    range_->addButton(r, i);
    grid->addWidget(r, 0, i);
  }
  connect(range_, &QButtonGroup::idClicked, this, [this] { range_changed(); });
  const int ids[4] = {id_corner_left, id_corner_top, id_corner_right, id_corner_bottom};
  grid->addWidget(new QLabel(load_qtext(res::print_set_top_left), page), 1, 0);
  grid->addWidget(new QLabel(load_qtext(res::print_set_bottom_right), page), 2, 0);
  for (int i = 0; i < 4; ++i) {
    corner_[i] = named(new QLineEdit(page), ids[i]);
    corner_[i]->setEnabled(false);
    grid->addWidget(corner_[i], 1 + i / 2, 1 + i % 2);
  }
  corner_[0]->setText("0.0");
  corner_[3]->setText("0.0");
  pick_button_ = named(new QPushButton(load_qtext(res::print_set_pick), page), id_pick);
  pick_button_->setEnabled(false);
  grid->addWidget(pick_button_, 3, 0);
  connect(pick_button_, &QPushButton::clicked, this, [this] {
    if (!pick_) return;
    pick_pending_ = true;
    QDialog::reject();
    pick_();
  });
  grid->addWidget(new QLabel(load_qtext(res::print_set_name), page), 4, 0);
  printer_name_ = named(new QLineEdit(page), id_printer_name);
  printer_name_->setEnabled(false);
  grid->addWidget(printer_name_, 4, 1, 1, 2);
  grid->addWidget(new QLabel(load_qtext(res::print_set_port), page), 5, 0);
  printer_port_ = named(new QLineEdit(page), id_printer_port);
  printer_port_->setEnabled(false);
  grid->addWidget(printer_port_, 5, 1, 1, 2);
  auto* setup = named(new QPushButton(load_qtext(res::print_set_printer), page), id_printer_setup);
  grid->addWidget(setup, 6, 0);
  connect(setup, &QPushButton::clicked, this, [this] {
    QPrinter printer;
    const Print_Settings& s = print_settings();
    if (!s.printer_name.empty()) printer.setPrinterName(zy::qstr_from_cp936(s.printer_name));
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() == QDialog::Accepted) apply_printer_choice(printer);
  });
  pages_ = new QButtonGroup(page);
  auto* all = named(new QRadioButton(load_qtext(res::print_set_all_pages), page), id_all_pages);
  auto* some = named(new QRadioButton(load_qtext(res::print_set_some_pages), page), id_some_pages);
  pages_->addButton(all, 0);
  pages_->addButton(some, 1);
  grid->addWidget(all, 7, 0);
  grid->addWidget(some, 7, 1);
  grid->addWidget(new QLabel(load_qtext(res::print_set_from), page), 8, 0);
  first_ = named(new QLineEdit(page), id_first_page);
  grid->addWidget(first_, 8, 1);
  grid->addWidget(new QLabel(load_qtext(res::print_set_to), page), 9, 0);
  last_ = named(new QLineEdit(page), id_last_page);
  grid->addWidget(last_, 9, 1);
  return page;
}

QWidget* CPrintSetDlg::paper_page() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  const UINT labels[4] = {res::print_set_margin_top, res::print_set_margin_bottom,
                          res::print_set_margin_left, res::print_set_margin_right};
  const int ids[4] = {id_margin_top, id_margin_bottom, id_margin_left, id_margin_right};
  const int32_t values[4] = {margins_.top, margins_.bottom, margins_.left, margins_.right};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(load_qtext(labels[i]), page), i, 0);
    margin_[i] = named(new QSpinBox(page), ids[i]);
    margin_[i]->setRange(0, kMaxMargin);
    margin_[i]->setValue(values[i]);
    grid->addWidget(margin_[i], i, 1);
    grid->addWidget(new QLabel(load_qtext(res::print_set_margin_unit), page), i, 2);
  }
  return page;
}

QWidget* CPrintSetDlg::pen_page() {
  pens_ = named(new QTableWidget(kPenRows, kPenColumns, this), id_pens);
  pens_->setHorizontalHeaderLabels(
      {load_qtext(res::print_set_pen_number), load_qtext(res::print_set_pen_colour),
       load_qtext(res::print_set_pen_width), load_qtext(res::print_set_pen)});
  pens_->verticalHeader()->hide();
  pens_->setColumnWidth(0, kPenNumberWidth);
  for (int c = 1; c < kPenColumns; ++c) pens_->setColumnWidth(c, kPenColumnWidth);
  return pens_;
}

void CPrintSetDlg::fill_pens() {
  std::vector<COLORREF> colours;
  GX_Drawing* d = op_ ? op_->drawing() : nullptr;
  if (d) {
    for (GX_Object* o = d->object_list().get_head(); o; o = o->next()) {
      auto* e = dynamic_cast<GX_Drawable*>(o);
      if (!e) continue;
      const COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  pens_->setRowCount(int(colours.size()));
  for (int k = 0; k < int(colours.size()); ++k) {
    pens_->setItem(k, 0, new QTableWidgetItem(QString::number(k + 1)));
    auto* cell = new QTableWidgetItem;
    const COLORREF c = colours[size_t(k)];
    cell->setBackground(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    pens_->setItem(k, 1, cell);
    pens_->setItem(k, 2, new QTableWidgetItem(QStringLiteral("1")));
    pens_->setItem(k, 3, new QTableWidgetItem(QStringLiteral("1")));
  }
}

int CPrintSetDlg::range_choice() const { return std::max(0, range_->checkedId()); }

void CPrintSetDlg::prepare(GX_Operation* op, std::function<void()> pick_window) {
  op_ = op;
  pick_ = std::move(pick_window);
  pages_->button(0)->setChecked(true);
  first_->setText(QStringLiteral("1"));
  last_->setText(QString::number(kLastPageNumber));
  const Print_Settings& s = print_settings();
  if (!s.printer_name.empty()) {
    printer_name_->setText(zy::qstr_from_cp936(s.printer_name));
    printer_port_->setText(zy::qstr_from_cp936(s.printer_port));
  } else {
    printer_name_->setText(QPrinterInfo::defaultPrinterName());
    printer_port_->clear();
  }
  range_->button(pick_pending_ ? kWindowRange : kNoRange)->setChecked(true);
  range_changed();
  fill_pens();
}

void CPrintSetDlg::range_changed() {
  const int choice = range_choice();
  pick_button_->setEnabled(choice == kWindowRange);
  GX_Drawing* d = op_ ? op_->drawing() : nullptr;
  auto show = [this](const Zy_Pt& a, const Zy_Pt& b) {
    corner_[0]->setText(fixed2(a.x));
    corner_[1]->setText(fixed2(a.y));
    corner_[2]->setText(fixed2(b.x));
    corner_[3]->setText(fixed2(b.y));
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

void CPrintSetDlg::set_window_corners(const Zy_Pt& a, const Zy_Pt& b) {
  pick_pending_ = true;
  const Zy_Pt lt(std::min(a.x, b.x), std::max(a.y, b.y), 0), rb(std::max(a.x, b.x), std::min(a.y, b.y), 0);
  range_->button(kWindowRange)->setChecked(true);
  pick_button_->setEnabled(true);
  corner_[0]->setText(fixed2(lt.x));
  corner_[1]->setText(fixed2(lt.y));
  corner_[2]->setText(fixed2(rb.x));
  corner_[3]->setText(fixed2(rb.y));
}

void CPrintSetDlg::apply_printer_choice(const QPrinter& printer) {
  Print_Settings& s = print_settings();
  s.printer_name = zy::cp936_from_qstr(printer.printerName());
  s.printer_port.clear();
  s.paper_size = printer.pageLayout().pageSize().windowsId();
  s.paper_orientation = printer.pageLayout().orientation() == QPageLayout::Portrait ? 1 : 2;
  save_printer_choice(s);
  printer_name_->setText(printer.printerName());
  printer_port_->clear();
}

bool CPrintSetDlg::commit() {
  Print_Margins m = margins_;
  m.top = margin_[0]->value();
  m.bottom = margin_[1]->value();
  m.left = margin_[2]->value();
  m.right = margin_[3]->value();
  // Margins that meet across the paper leave nothing to print: refused before they are kept.
  const QSizeF paper = paper_mm(job_.printer_choice());
  if ((m.left + m.right) * kMmPerCm >= paper.width() ||
      (m.top + m.bottom) * kMmPerCm >= paper.height()) {
    message(this, res::print_no_area);
    return false;
  }
  margins_ = m;
  write_print_margins(margins_);
  if (pages_->checkedId() == 1) {
    bool ok_first = false, ok_last = false;
    const int first = first_->text().toInt(&ok_first), last = last_->text().toInt(&ok_last);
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

void CPrintSetDlg::window_to_job() {
  const int choice = range_choice();
  job_.window_range = choice == kScreenRange || choice == kWindowRange;
  if (job_.window_range) {
    job_.corner1 = Zy_Pt(number(corner_[0]), number(corner_[1]), 0);
    job_.corner2 = Zy_Pt(number(corner_[2]), number(corner_[3]), 0);
  }
}

void CPrintSetDlg::preview() {
  if (!commit()) return;
  if (!op_) {
    message(this, res::print_set_no_view);
    return;
  }
  window_to_job();
  job_.preview_mode = true;
  QDialog::accept();
  job_.PreviewView(op_);
  job_.preview_mode = false;
}

void CPrintSetDlg::print() {
  if (op_) op_->clear_all_tools();
  if (!commit()) return;
  if (!op_) {
    message(this, res::print_set_no_view);
    return;
  }
  window_to_job();
  pick_pending_ = false;
  job_.preview_mode = false;
  job_.all_pages = pages_->checkedId() != 1;
  if (!job_.all_pages) {
    job_.first_page = first_->text().toInt();
    job_.last_page = last_->text().toInt();
  }
  job_.PrintView(op_);
  QDialog::accept();
}

void CPrintSetDlg::accept() {
  if (!commit()) return;
  if (op_) op_->clear_all_tools();
  pick_pending_ = false;
  QDialog::accept();
}

void CPrintSetDlg::reject() {
  if (op_) op_->clear_all_tools();
  pick_pending_ = false;
  QDialog::reject();
}

}  // namespace vuelix
