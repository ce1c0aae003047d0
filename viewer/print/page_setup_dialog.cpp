#include "viewer/print/page_setup_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "viewer/print/print_settings.h"

namespace vuelix {

namespace {

QString q(const std::string& cp936) { return zy::qstr_from_cp936(cp936); }

template <class W>
W* named(W* w, int id) {
  w->setObjectName(QStringLiteral("c%1").arg(id));
  return w;
}

// A group with a text, three position radios and an "on" check box.
QGroupBox* text_group(QWidget* parent, const QString& title, QLineEdit*& edit, int edit_id,
                      QButtonGroup*& positions, const QStringList& names, int first_radio,
                      QCheckBox*& on, const QString& on_text, int on_id) {
  auto* box = new QGroupBox(title, parent);
  auto* v = new QVBoxLayout(box);
  edit = named(new QLineEdit(box), edit_id);
  v->addWidget(edit);
  auto* row = new QHBoxLayout;
  positions = new QButtonGroup(box);
  for (int i = 0; i < 3; ++i) {
    auto* r = named(new QRadioButton(names[i], box), first_radio + i);
    positions->addButton(r, i);
    row->addWidget(r);
  }
  v->addLayout(row);
  on = named(new QCheckBox(on_text, box), on_id);
  v->addWidget(on);
  return box;
}

void check_position(QButtonGroup* g, int16_t pos) {
  if (QAbstractButton* b = g->button(pos >= 0 && pos <= 2 ? pos : 0)) b->setChecked(true);
}

}  // namespace

CPageSetDlg::CPageSetDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("页面设置"));
  auto* v = new QVBoxLayout(this);
  fit_ = named(new QCheckBox(QStringLiteral("缩放至页面大小"), this), 1009);
  centre_ = named(new QCheckBox(QStringLiteral("居中打印"), this), 1010);
  scale_ = named(new QComboBox(this), 1012);
  scale_->setEditable(true);
  scale_->addItems({"1:1", "1:2", "1:3", "1:4", "1:10", "1:100", "2:1", "3:1", "4:1", "10:1",
                    "100:1"});
  auto* form = new QFormLayout;
  form->addRow(fit_);
  form->addRow(centre_);
  form->addRow(QStringLiteral("缩放比例："), scale_);
  v->addLayout(form);
  v->addWidget(text_group(this, QStringLiteral("页眉"), header_, 1013, header_pos_,
                          {QStringLiteral("左上"), QStringLiteral("中上"), QStringLiteral("右上")},
                          1014, header_on_, QStringLiteral("打印时使用页眉"), 1017));
  v->addWidget(text_group(this, QStringLiteral("页脚"), foot_, 1018, foot_pos_,
                          {QStringLiteral("左下"), QStringLiteral("中下"), QStringLiteral("右下")},
                          1019, foot_on_, QStringLiteral("打印时使用页脚"), 1022));
  auto* mark = new QGroupBox(QStringLiteral("水印文字"), this);
  watermark_ = named(new QLineEdit(mark), 1062);
  (new QVBoxLayout(mark))->addWidget(watermark_);
  v->addWidget(mark);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setObjectName("c1");
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName("c2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);

  const Print_Settings& s = print_settings();
  fit_->setChecked(s.fit_to_page);
  centre_->setChecked(s.center_on_page);
  scale_->setEditText(q(s.print_scale_text));
  header_->setText(q(s.header_text));
  check_position(header_pos_, s.header_pos);
  header_on_->setChecked(s.header_enabled);
  foot_->setText(q(s.foot_text));
  check_position(foot_pos_, s.foot_pos);
  foot_on_->setChecked(s.foot_enabled);
  watermark_->setText(q(s.watermark_text));
  fit_changed();
  connect(fit_, &QCheckBox::toggled, this, [this] { fit_changed(); });
}

void CPageSetDlg::fit_changed() {
  // Centring applies only to a fitted print.
  const bool fit = fit_->isChecked();
  scale_->setEnabled(!fit);
  centre_->setEnabled(fit);
  if (!fit) centre_->setChecked(false);
}

void CPageSetDlg::accept() {
  Print_Settings& s = print_settings();
  s.fit_to_page = fit_->isChecked();
  s.print_scale_text = zy::cp936_from_qstr(scale_->currentText());
  s.center_on_page = centre_->isChecked();
  s.header_text = zy::cp936_from_qstr(header_->text());
  s.header_pos = int16_t(std::max(0, header_pos_->checkedId()));
  s.header_enabled = header_on_->isChecked();
  s.foot_text = zy::cp936_from_qstr(foot_->text());
  s.foot_pos = int16_t(std::max(0, foot_pos_->checkedId()));
  s.foot_enabled = foot_on_->isChecked();
  s.watermark_text = zy::cp936_from_qstr(watermark_->text());
  save_page_setup(s);
  QDialog::accept();
}

}  // namespace vuelix
