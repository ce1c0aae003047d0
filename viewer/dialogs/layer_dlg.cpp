/*
 * Runs the layer window around a CLayerListCtrl. New and delete change the layers through the list
 * at once, while the current-layer box is only text until accept looks it up in the drawing. load
 * has to run before the window is used, since it fills the list and sets the operation that accept
 * works on. The list can be sorted, so the buttons turn the selected row into a model row with
 * layer_row before they touch the model.
 */
#include "viewer/dialogs/layer_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/dialogs/layer_list_ctrl.h"
#include "viewer/dialogs/layer_list_model.h"

namespace vuelix {
namespace {

// The longest text the two boxes take, as the dialog's template limits them.
constexpr int kBoxTextLimit = 100;

}  // namespace

CLayerDlg::CLayerDlg(QWidget* parent) : QDialog(parent), list_(new CLayerListCtrl(this)) {
  setWindowTitle(load_qtext(res::layer_caption));
  setSizeGripEnabled(true);
  current_ = new QLineEdit(this);
  current_->setReadOnly(true);
  current_->setMaxLength(kBoxTextLimit);
  count_ = new QLineEdit(this);
  count_->setReadOnly(true);
  count_->setMaxLength(kBoxTextLimit);

  auto* add = new QPushButton(load_qtext(res::layer_new), this);
  auto* remove = new QPushButton(load_qtext(res::layer_delete), this);
  auto* make_current = new QPushButton(load_qtext(res::layer_current), this);
  // Push buttons in a dialog are auto-default, so Enter could press one of these; switched off,
  // they leave Enter to the button box.
  for (QPushButton* b : {add, remove, make_current}) b->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, &CLayerDlg::on_new_layer);
  connect(remove, &QPushButton::clicked, this, &CLayerDlg::on_delete_layer);
  connect(make_current, &QPushButton::clicked, this, &CLayerDlg::on_current_layer);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(load_qtext(res::ok), QDialogButtonBox::AcceptRole);
  buttons->addButton(load_qtext(res::cancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLayerDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLayerDlg::reject);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(load_qtext(res::layer_current), this), 0, 0);
  fields->addWidget(current_, 0, 1);
  fields->addWidget(new QLabel(load_qtext(res::layer_count), this), 0, 2);
  fields->addWidget(count_, 0, 3);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {add, remove, make_current}) side->addWidget(b);
  side->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(list_, 1);
  middle->addLayout(side);
  auto* all = new QVBoxLayout(this);
  all->addLayout(middle, 1);
  all->addLayout(fields);
  all->addWidget(buttons);
  resize(640, 300);
}

void CLayerDlg::load(GX_Operation* operation) {
  operation_ = operation;
  // An editor left open by an earlier run refers to a cell of the old rows, so it is closed before
  // they are replaced.
  list_->cancel_editor();
  list_->model_rows().fill(operation);
  // The box starts at the drawing's current layer.
  GX_Drawing* d = operation ? operation->drawing() : nullptr;
  const GX_Layer* current = d ? d->current_layer() : nullptr;
  const char* name = current ? current->name().ascii() : nullptr;
  // With no drawing or no current layer the box is empty.
  current_->setText(zy::qstr_from_cp936(name ? name : ""));
  update_count();
  // Wide enough for every column, as far as the screen allows.
  const QScreen* s = screen();
  // Nine tenths of the screen: 1728 of 1920 pixels. Without a screen 1600 stands in.
  const int room = s ? s->availableGeometry().width() * 9 / 10 : 1600;
  // The widths are read after the fill, as they depend on the texts in the rows. Columns beyond
  // the limit are reached with the scroll bar.
  list_->setMinimumWidth(std::min(list_->columns_width(), room));
  // The layout has to take in the list's new minimum before minimumSizeHint can report it.
  if (QLayout* l = layout()) l->activate();
  // The dialog only grows here: a width already larger is kept, and so is the height.
  resize(std::max(width(), minimumSizeHint().width()), height());
}

int CLayerDlg::run(GX_Operation* operation) {
  load(operation);
  return exec();
}

std::string CLayerDlg::current_layer_text() const { return zy::cp936_from_qstr(current_->text()); }

QString CLayerDlg::count_text() const { return count_->text(); }

void CLayerDlg::update_count() {
  count_->setText(QString::number(list_->model_rows().row_count()));
}

void CLayerDlg::on_new_layer() {
  // The list may add nothing, when the text in its open editor is refused; the count is simply
  // read again.
  list_->add_new_layer();
  update_count();
}

void CLayerDlg::on_delete_layer() {
  // single_selected_row gives -1 for no row and for several, so a multiple selection is not taken
  // as a request to delete.
  const int row = list_->layer_row(list_->single_selected_row());
  if (row < 0) return;
  list_->model_rows().delete_layer(row);
  update_count();
}

void CLayerDlg::on_current_layer() {
  const int row = list_->layer_row(list_->single_selected_row());
  if (row < 0) return;
  // Only the box changes here; the drawing keeps its current layer until OK.
  current_->setText(zy::qstr_from_cp936(list_->model_rows().text(row, Layer_List_Model::col_name)));
}

void CLayerDlg::accept() {
  // A name still being typed counts, or is refused and the dialog stays.
  if (!list_->commit_editor()) return;
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (d) {
    const std::string name = current_layer_text();
    // The layer is looked up by name at this point, not kept as a pointer from the button press,
    // because it may have been deleted in between.
    GX_Layer* layer = name.empty() ? nullptr : d->find_layer(name.c_str());
    d->current_layer(layer);
    // Without a layer there is no colour to pass on, and the setting stays as it was.
    if (layer)
      operation_->settings().set_long_val(gx_setting::long_new_colour, int32_t(layer->color()));
  }
  QDialog::accept();
}

}  // namespace vuelix
