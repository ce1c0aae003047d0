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
#include "viewer/print/print_job.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

constexpr int kNoRange = 0, kScreenRange = 1, kWindowRange = 2;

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

void message(QWidget*, const char* utf8) {
  MessageBoxA(nullptr, zy::utf8_to_cp936(utf8).c_str(), get_app_title(), MB_OK);
}

}  // namespace

CPrintSetDlg::CPrintSetDlg(CPrintJob& job, QWidget* parent)
    : QDialog(parent), job_(job), margins_(read_print_margins(10)) {
  setWindowTitle(QStringLiteral("打印绘图设置"));
  auto* v = new QVBoxLayout(this);
  tabs_ = named(new QTabWidget(this), 285);
  tabs_->addTab(range_page(), QStringLiteral("一般属性"));
  tabs_->addTab(paper_page(), QStringLiteral("页面设置"));
  tabs_->addTab(pen_page(), QStringLiteral("笔表"));
  v->addWidget(tabs_);
  auto* row = new QHBoxLayout;
  auto* print_button = named(new QPushButton(QStringLiteral("打印/绘图"), this), 286);
  auto* preview_button = named(new QPushButton(QStringLiteral("预览"), this), 284);
  auto* ok = named(new QPushButton(QStringLiteral("确定"), this), 1);
  auto* cancel = named(new QPushButton(QStringLiteral("取消"), this), 2);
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
  const char* names[] = {"全部打印", "显示区域", "框选打印"};
  for (int i = 0; i < 3; ++i) {
    auto* r = named(new QRadioButton(QString::fromUtf8(names[i]), page), 271 + i);
    range_->addButton(r, i);
    grid->addWidget(r, 0, i);
  }
  connect(range_, &QButtonGroup::idClicked, this, [this] { range_changed(); });
  const int ids[4] = {277, 278, 279, 280};
  grid->addWidget(new QLabel(QStringLiteral("左上角"), page), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("右下角"), page), 2, 0);
  for (int i = 0; i < 4; ++i) {
    corner_[i] = named(new QLineEdit(page), ids[i]);
    corner_[i]->setEnabled(false);
    grid->addWidget(corner_[i], 1 + i / 2, 1 + i % 2);
  }
  corner_[0]->setText("0.0");
  corner_[3]->setText("0.0");
  pick_button_ = named(new QPushButton(QStringLiteral("选择打印区域"), page), 275);
  pick_button_->setEnabled(false);
  grid->addWidget(pick_button_, 3, 0);
  connect(pick_button_, &QPushButton::clicked, this, [this] {
    if (!pick_) return;
    pick_pending_ = true;
    QDialog::reject();
    pick_();
  });
  grid->addWidget(new QLabel(QStringLiteral("名称:"), page), 4, 0);
  printer_name_ = named(new QLineEdit(page), 287);
  printer_name_->setEnabled(false);
  grid->addWidget(printer_name_, 4, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("端口:"), page), 5, 0);
  printer_port_ = named(new QLineEdit(page), 288);
  printer_port_->setEnabled(false);
  grid->addWidget(printer_port_, 5, 1, 1, 2);
  auto* setup = named(new QPushButton(QStringLiteral("打印机设置"), page), 274);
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
  auto* all = named(new QRadioButton(QStringLiteral("所有"), page), 207);
  auto* some = named(new QRadioButton(QStringLiteral("选择页"), page), 208);
  pages_->addButton(all, 0);
  pages_->addButton(some, 1);
  grid->addWidget(all, 7, 0);
  grid->addWidget(some, 7, 1);
  grid->addWidget(new QLabel(QStringLiteral("从"), page), 8, 0);
  first_ = named(new QLineEdit(page), 209);
  grid->addWidget(first_, 8, 1);
  grid->addWidget(new QLabel(QStringLiteral("到"), page), 9, 0);
  last_ = named(new QLineEdit(page), 210);
  grid->addWidget(last_, 9, 1);
  return page;
}

QWidget* CPrintSetDlg::paper_page() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  const char* labels[4] = {"顶端距离:", "低端距离:", "左边距离:", "右边距离:"};
  const int ids[4] = {290, 293, 292, 291};
  const int32_t values[4] = {margins_.top, margins_.bottom, margins_.left, margins_.right};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), page), i, 0);
    margin_[i] = named(new QSpinBox(page), ids[i]);
    margin_[i]->setRange(0, 1000);
    margin_[i]->setValue(values[i]);
    grid->addWidget(margin_[i], i, 1);
  }
  return page;
}

QWidget* CPrintSetDlg::pen_page() {
  pens_ = named(new QTableWidget(5, 4, this), 302);
  pens_->setHorizontalHeaderLabels(
      {QStringLiteral("N0."), QStringLiteral("颜色"), QStringLiteral("线宽"), QStringLiteral("笔号")});
  pens_->verticalHeader()->hide();
  pens_->setColumnWidth(0, 30);
  for (int c = 1; c < 4; ++c) pens_->setColumnWidth(c, 80);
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
  last_->setText(QStringLiteral("65535"));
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
  margins_.top = margin_[0]->value();
  margins_.bottom = margin_[1]->value();
  margins_.left = margin_[2]->value();
  margins_.right = margin_[3]->value();
  write_print_margins(margins_);
  if (pages_->checkedId() == 1) {
    bool ok_first = false, ok_last = false;
    const int first = first_->text().toInt(&ok_first), last = last_->text().toInt(&ok_last);
    if (!ok_first || first < 1 || first > 65535) {
      message(this, "请输入 1 到 65535 之间的整数。");
      return false;
    }
    if (!ok_last || last < 0 || last > 65535) {
      message(this, "请输入 0 到 65535 之间的整数。");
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
    message(this, "CVantorView为空!");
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
    message(this, "CVantorView为空!");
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
