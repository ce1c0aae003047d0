/*
 * Builds the page setup form in code, fills it from the process-wide print settings, and writes it
 * back when the user confirms. The constructor creates the controls first, then loads the values,
 * and connects the fit box last. Text is stored as CP936 bytes and shown as QString, so it is
 * converted on the way in and again on the way out. Nothing reaches the settings before accept
 * runs, which is why a rejected dialog needs no undo.
 */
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
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_settings.h"

namespace vuelix {

namespace {

QString q(const std::string& cp936) { return zy::qstr_from_cp936(cp936); }

template <class W>
W* named(W* w, int id) {
  // The object name is the handle by which a control can be found from outside, for example
  // "c1009" for the fit box.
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
    // The three radios take consecutive control ids, so a header starting at 1014 also uses 1015
    // and 1016. Within the button group they are 0, 1 and 2, the same values the settings store as
    // position.
    auto* r = named(new QRadioButton(names[i], box), first_radio + i);
    positions->addButton(r, i);
    row->addWidget(r);
  }
  v->addLayout(row);
  on = named(new QCheckBox(on_text, box), on_id);
  v->addWidget(on);
  return box;
}

// The controls of dialog 144, by their ids in its template.
enum Control_Id : int {
  id_fit = 1009,
  id_centre = 1010,
  id_scale = 1012,
  id_header = 1013,
  id_header_left = 1014,  // then centre and right
  id_header_on = 1017,
  id_footer = 1018,
  id_footer_left = 1019,  // then centre and right
  id_footer_on = 1022,
  id_watermark = 1062,
};

// A stored position outside 0 to 2 selects the first radio, so a value of 7 shows as left and is
// saved as 0 on OK.
void check_position(QButtonGroup* g, int16_t pos) {
  if (QAbstractButton* b = g->button(pos >= 0 && pos <= 2 ? pos : 0)) b->setChecked(true);
}

}  // namespace

CPageSetDlg::CPageSetDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(load_qtext(res::page_setup_caption));
  auto* v = new QVBoxLayout(this);
  fit_ = named(new QCheckBox(load_qtext(res::page_fit), this), id_fit);
  centre_ = named(new QCheckBox(load_qtext(res::page_centre), this), id_centre);
  scale_ = named(new QComboBox(this), id_scale);
  // The list is a set of suggestions; a ratio such as "1:50" can be typed and is stored as text,
  // without a check here.
  scale_->setEditable(true);
  scale_->addItems({"1:1", "1:2", "1:3", "1:4", "1:10", "1:100", "2:1", "3:1", "4:1", "10:1",
                    "100:1"});
  auto* form = new QFormLayout;
  form->addRow(fit_);
  form->addRow(centre_);
  form->addRow(load_qtext(res::page_scale), scale_);
  v->addLayout(form);
  v->addWidget(text_group(this, load_qtext(res::page_header), header_, id_header, header_pos_,
                          {load_qtext(res::page_top_left), load_qtext(res::page_top_centre),
                           load_qtext(res::page_top_right)},
                          id_header_left, header_on_, load_qtext(res::page_header_on),
                          id_header_on));
  v->addWidget(text_group(this, load_qtext(res::page_footer), foot_, id_footer, foot_pos_,
                          {load_qtext(res::page_bottom_left), load_qtext(res::page_bottom_centre),
                           load_qtext(res::page_bottom_right)},
                          id_footer_left, foot_on_, load_qtext(res::page_footer_on), id_footer_on));
  auto* mark = new QGroupBox(load_qtext(res::page_watermark), this);
  watermark_ = named(new QLineEdit(mark), id_watermark);
  (new QVBoxLayout(mark))->addWidget(watermark_);
  v->addWidget(mark);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(load_qtext(res::ok), QDialogButtonBox::AcceptRole)->setObjectName("c1");
  buttons->addButton(load_qtext(res::cancel), QDialogButtonBox::RejectRole)->setObjectName("c2");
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
  // The toggled signal is connected after the values are loaded, so the dependent controls need
  // this direct call to match the loaded fit state.
  fit_changed();
  connect(fit_, &QCheckBox::toggled, this, [this] { fit_changed(); });
}

// Scale and centring exclude each other. Turning fit off also clears the centring tick, and
// turning it on again does not bring the tick back.
void CPageSetDlg::fit_changed() {
  // Centring applies only to a fitted print.
  const bool fit = fit_->isChecked();
  scale_->setEnabled(!fit);
  centre_->setEnabled(fit);
  if (!fit) centre_->setChecked(false);
}

// The settings are updated and saved before the base class closes the dialog, so code that runs
// once it has closed already sees the new values.
void CPageSetDlg::accept() {
  Print_Settings& s = print_settings();
  s.fit_to_page = fit_->isChecked();
  s.print_scale_text = zy::cp936_from_qstr(scale_->currentText());
  s.center_on_page = centre_->isChecked();
  s.header_text = zy::cp936_from_qstr(header_->text());
  // checkedId is -1 when no radio is checked; the maximum turns that into position 0.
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
