#include "viewer/dialogs/layer_list_ctrl.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/codec.h"
#include "viewer/dialogs/layer_list_model.h"

namespace vuelix {
namespace {

std::optional<COLORREF> ask_colour(QWidget* parent, COLORREF initial) {
  const QColor c = QColorDialog::getColor(
      QColor(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF)), parent);
  if (!c.isValid()) return std::nullopt;
  return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

}  // namespace

CLayerListCtrl::CLayerListCtrl(QWidget* parent)
    : QTableView(parent), model_(new Layer_List_Model(this)), chooser_(&ask_colour) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  for (size_t i = 0; i < model_->columns().size(); ++i)
    setColumnWidth(int(i), model_->columns()[i].width);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CLayerListCtrl::sort_by_header);
  // Any change of the rows (a refill, a removed row) ends an editor whose cell may be gone.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &CLayerListCtrl::cancel_editor);
  connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            if (edit_row_ >= first && edit_row_ <= last) cancel_editor();
            else if (editing()) commit_editor();
          });
}

CLayerListCtrl::~CLayerListCtrl() = default;

int CLayerListCtrl::single_selected_row() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : -1;
}

void CLayerListCtrl::edit_cell(int row, int column) {
  if (!model_->editable(row, column)) return;
  if (edit_row_ == row && edit_column_ == column) return;
  if (editing() && !commit_editor()) return;
  const QModelIndex at = model_->index(row, column);
  selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Scrolling commits an open editor, so the cell is taken only once the row is in view.
  scrollTo(at);
  edit_row_ = row;
  edit_column_ = column;
  const Qt::Alignment align = model_->columns()[size_t(column)].align;
  if (!editor_) {
    editor_ = new QLineEdit(viewport());
    editor_->installEventFilter(this);
  }
  editor_->setAlignment(align | Qt::AlignVCenter);
  editor_->setFont(font());
  editor_->setText(zy::qstr_from_cp936(model_->text(row, column)));
  place_editor();
  editor_->show();
  editor_->selectAll();
  editor_->setFocus();
}

void CLayerListCtrl::place_editor() {
  if (!editor_ || !editing()) return;
  QRect r = visualRect(model_->index(edit_row_, edit_column_));
  // An image cell keeps its picture visible beside the editor.
  if (edit_column_ != 0 && model_->image(edit_row_, edit_column_) >= 0) r.setLeft(r.left() + 16);
  editor_->setGeometry(r);
}

bool CLayerListCtrl::commit_editor() {
  if (!editing()) return true;
  const int row = edit_row_, column = edit_column_;
  const std::string text = zy::cp936_from_qstr(editor_->text());
  if (model_->commit_text(row, column, text) == Layer_List_Model::Commit::refused) {
    editor_->setFocus();
    return false;
  }
  cancel_editor();
  emit edit_committed(row, column);
  return true;
}

void CLayerListCtrl::cancel_editor() {
  edit_row_ = edit_column_ = -1;
  if (editor_) {
    editor_->hide();
    setFocus();
  }
}

void CLayerListCtrl::sort_by_header(int column) {
  if (editing() && !commit_editor()) return;
  const bool ascending = column != model_->sort_column() || !model_->sort_ascending();
  model_->sort_by(column, ascending);
  emit sorted(column, ascending);
}

int CLayerListCtrl::add_new_layer() {
  if (editing() && !commit_editor()) return -1;
  const int row = model_->new_layer();
  if (row >= 0) edit_cell(row, Layer_List_Model::col_name);
  return row;
}

void CLayerListCtrl::mousePressEvent(QMouseEvent* event) { click(event, false); }

void CLayerListCtrl::mouseDoubleClickEvent(QMouseEvent* event) { click(event, true); }

void CLayerListCtrl::click(QMouseEvent* event, bool dbl) {
  auto base = [&] {
    if (dbl) QTableView::mouseDoubleClickEvent(event);
    else QTableView::mousePressEvent(event);
  };
  // Other buttons only commit the editor.
  if (event->button() != Qt::LeftButton) {
    if (editing()) commit_editor();
    base();
    return;
  }
  const QModelIndex hit = indexAt(event->position().toPoint());
  const bool was_editing = editing();
  const bool was_current = hit.isValid() &&
                           selectionModel()->isRowSelected(hit.row(), QModelIndex()) &&
                           currentIndex().row() == hit.row();
  if (was_editing && !commit_editor()) return;
  base();
  // Only a second click on the current row acts; the first one selects.
  if (!was_editing && was_current && single_selected_row() == hit.row())
    run_column_action(hit.row(), hit.column());
}

void CLayerListCtrl::run_column_action(int row, int column) {
  switch (column) {
    case Layer_List_Model::col_name: edit_cell(row, column); break;
    case Layer_List_Model::col_colour:
      if (std::optional<COLORREF> c = chooser_ ? chooser_(this, 0) : std::nullopt)
        model_->set_colour(row, *c);
      break;
    default: model_->toggle(row, column); break;
  }
}

void CLayerListCtrl::keyPressEvent(QKeyEvent* event) {
  // Space would toggle the selection; the list has no use for it.
  if (event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void CLayerListCtrl::scrollContentsBy(int dx, int dy) {
  if (editing()) commit_editor();
  QTableView::scrollContentsBy(dx, dy);
  place_editor();
}

bool CLayerListCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_ || event->type() != QEvent::KeyPress || !editing())
    return QTableView::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const int row = edit_row_, column = edit_column_;
  switch (key->key()) {
    case Qt::Key_Tab: {
      if (!commit_editor()) return true;
      const int n = model_->columnCount();
      for (int i = 1; i <= n; ++i) {
        const int next = (column + i) % n;
        if (model_->editable(row, next)) {
          edit_cell(row, next);
          break;
        }
      }
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: commit_editor(); return true;
    case Qt::Key_Escape: cancel_editor(); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int next = row + (key->key() == Qt::Key_Up ? -1 : 1);
      if (next < 0 || next >= model_->row_count()) return true;
      if (!commit_editor()) return true;
      edit_cell(next, column);
      return true;
    }
    default: return QTableView::eventFilter(watched, event);
  }
}

}  // namespace vuelix
