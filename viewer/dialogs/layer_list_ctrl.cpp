/*
 * Shows the layers as a sortable table and runs one line editor over its cells in place of Qt's
 * own editing. View rows are sorted rows, which layer_row turns into model rows, while column
 * numbers are the same on both sides. edit_row_ and edit_column_ hold the edited cell in view
 * coordinates, or -1. Whatever moves cells must first end the edit through commit_editor, which
 * returns false when the model refuses the text, or through cancel_editor, which drops it.
 */
#include "viewer/dialogs/layer_list_ctrl.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QLineEdit>
#include <QMouseEvent>

#include "platform/codec.h"
#include "viewer/dialogs/layer_list_model.h"
#include "viewer/dialogs/list_sort_proxy.h"

namespace vuelix {

using M = Layer_List_Model;

namespace {

// Room a cell takes beside its text: the item margins and the grid line.
constexpr int kCellPadding = 16;
// The mark at the left of a state cell, which the editor leaves visible.
constexpr int kMarkWidth = 16;

bool is_mark_kind(int kind) {
  return kind == M::col_on || kind == M::col_frozen || kind == M::col_locked || kind == M::col_plot;
}

}  // namespace

CLayerListCtrl::CLayerListCtrl(QWidget* parent)
    : QTableView(parent),
      model_(new Layer_List_Model(this)),
      sorter_(new List_Sort_Proxy(this)),
      marks_(new Layer_Mark_Delegate(this)),
      colour_(new Layer_Colour_Delegate(this)),
      name_(new Layer_Name_Delegate(this)) {
  // The order matters: the view needs the sorter, and assign_delegates asks the model for its
  // columns.
  sorter_->setSourceModel(model_);
  setModel(sorter_);
  assign_delegates();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt must not open an editor of its own beside editor_.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  fit_columns();
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CLayerListCtrl::sort_by_header);
  connect(sorter_, &QAbstractItemModel::modelReset, this, &CLayerListCtrl::fit_columns);
  // A committed text may be longer than the column was wide.
  connect(this, &CLayerListCtrl::edit_committed, this, &CLayerListCtrl::fit_columns);
  // The list's own column changes commit the editor first; one the model makes by itself
  // only closes it, as its cell moves. The delegates follow their columns.
  connect(sorter_, &QAbstractItemModel::columnsAboutToBeInserted, this,
          &CLayerListCtrl::cancel_editor);
  connect(sorter_, &QAbstractItemModel::columnsAboutToBeRemoved, this,
          &CLayerListCtrl::cancel_editor);
  auto columns_changed = [this] {
    assign_delegates();
    fit_columns();
  };
  connect(sorter_, &QAbstractItemModel::columnsInserted, this, columns_changed);
  connect(sorter_, &QAbstractItemModel::columnsRemoved, this, columns_changed);
  // Any change of the rows (a refill, a removed row) ends an editor whose cell may be gone.
  connect(sorter_, &QAbstractItemModel::modelAboutToBeReset, this, &CLayerListCtrl::cancel_editor);
  connect(sorter_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            // Without an edit edit_row_ is -1 and lies in no range. When another row goes, the
            // text is committed while the stored row is still right: after row 2 is removed, row 5
            // would be row 4.
            if (edit_row_ >= first && edit_row_ <= last) cancel_editor();
            else if (editing()) commit_editor();
          });
}

CLayerListCtrl::~CLayerListCtrl() = default;

int CLayerListCtrl::insert_column(int at, const List_Column& column) {
  // A refused text does not stop the column change; it is dropped.
  if (editing() && !commit_editor()) cancel_editor();
  return model_->insert_column(at, column);
}

bool CLayerListCtrl::delete_column(int at) {
  // Text typed in the column that goes away is dropped without an attempt to commit it.
  if (edit_column_ == at) cancel_editor();
  else if (editing() && !commit_editor()) cancel_editor();
  return model_->delete_column(at);
}

// The view ties a delegate to a column number, not to the column's content, so all are set again
// after a column change. A null pointer puts a column back to the view's default delegate.
void CLayerListCtrl::assign_delegates() {
  for (int c = 0; c < model_->column_total(); ++c) {
    const int kind = model_->kind_of(c);
    QAbstractItemDelegate* d = kind == M::col_name     ? name_
                               : is_mark_kind(kind)    ? static_cast<QAbstractItemDelegate*>(marks_)
                               : kind == M::col_colour ? colour_
                                                       : nullptr;
    setItemDelegateForColumn(c, d);
  }
}

// Each column gets the largest of its declared width, its header's hint and its longest text plus
// padding: with 60, 70 and a text of 90 pixels it becomes 106. Widths dragged by the user are
// replaced.
void CLayerListCtrl::fit_columns() {
  const QFontMetrics fm(font());
  for (int c = 0; c < model_->column_total(); ++c) {
    int w = model_->columns()[size_t(c)].width;
    w = std::max(w, horizontalHeader()->sectionSizeHint(c));
    for (int r = 0; r < model_->row_count(); ++r) {
      const std::string& t = model_->text(r, c);
      if (!t.empty())
        w = std::max(w, fm.horizontalAdvance(zy::qstr_from_cp936(t)) + kCellPadding);
    }
    setColumnWidth(c, w);
  }
}

int CLayerListCtrl::columns_width() const {
  // The vertical scroll bar is always shown, so its width counts even when the rows fit.
  int w = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  if (!verticalHeader()->isHidden()) w += verticalHeader()->width();
  for (int c = 0; c < model_->column_total(); ++c) w += columnWidth(c);
  return w;
}

int CLayerListCtrl::layer_row(int row) const { return sorter_->source_row(row); }

int CLayerListCtrl::single_selected_row() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : -1;
}

void CLayerListCtrl::edit_cell(int row, int column) {
  if (!model_->editable(layer_row(row), column)) return;
  // A repeated call for the open cell must not reload it, or the typed text would be lost.
  if (edit_row_ == row && edit_column_ == column) return;
  // When the old cell's text is refused, its editor stays and the new cell is not opened.
  if (editing() && !commit_editor()) return;
  const QModelIndex at = sorter_->index(row, column);
  selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Scrolling commits an open editor, so the cell is taken only once the row is in view.
  scrollTo(at);
  edit_row_ = row;
  edit_column_ = column;
  // One editor is made on first use and then reused. As a child of the viewport it shares the
  // coordinates that visualRect returns.
  if (!editor_) {
    editor_ = qobject_cast<QLineEdit*>(name_->createEditor(viewport(), {}, at));
    editor_->installEventFilter(this);
  }
  editor_->setFont(font());
  // The reused editor may come from a column with another alignment.
  const auto align = at.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
  editor_->setAlignment((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  name_->setEditorData(editor_, at);
  place_editor();
  editor_->show();
  editor_->selectAll();
  editor_->setFocus();
}

void CLayerListCtrl::place_editor() {
  if (!editor_ || !editing()) return;
  const QModelIndex at = sorter_->index(edit_row_, edit_column_);
  QRect r = visualRect(at);
  // A cell with a mark keeps it in sight beside the editor.
  if (edit_column_ > 0 && at.data(M::mark_role).isValid()) r.setLeft(r.left() + kMarkWidth);
  editor_->setGeometry(r);
}

bool CLayerListCtrl::commit_editor() {
  if (!editing()) return true;
  // cancel_editor sets both members to -1, so the signal needs these copies.
  const int row = edit_row_, column = edit_column_;
  const std::string text = zy::cp936_from_qstr(editor_->text());
  // A refusal leaves text, cell and editor as they are, so the user can correct the name.
  if (model_->commit_text(layer_row(row), column, text) == M::Commit::refused) {
    editor_->setFocus();
    return false;
  }
  // The editor is closed before the signal, so slots such as fit_columns run with no edit open.
  cancel_editor();
  emit edit_committed(row, column);
  return true;
}

// Also the last step of a successful commit. The widget is only hidden, for the next edit_cell,
// and the focus returns to the list so that keys reach it.
void CLayerListCtrl::cancel_editor() {
  edit_row_ = edit_column_ = -1;
  if (editor_) {
    editor_->hide();
    setFocus();
  }
}

void CLayerListCtrl::sort_by_header(int column) {
  // Sorting moves the rows, and edit_row_ would then point at another layer.
  if (editing() && !commit_editor()) return;
  // A new column starts ascending; further clicks on it alternate between descending and
  // ascending.
  const bool ascending = column != sorter_->sort_column() || !sorter_->sort_ascending();
  sorter_->sort_by(column, ascending);
  emit sorted(column, ascending);
}

int CLayerListCtrl::add_new_layer() {
  if (editing() && !commit_editor()) return -1;
  // The model answers with its own row, which the sorting may show elsewhere in the view.
  const int row = sorter_->proxy_row(model_->new_layer());
  if (row >= 0) edit_cell(row, M::col_name);
  return row;
}

void CLayerListCtrl::mousePressEvent(QMouseEvent* event) { click(event, false); }

void CLayerListCtrl::mouseDoubleClickEvent(QMouseEvent* event) { click(event, true); }

void CLayerListCtrl::click(QMouseEvent* event, bool dbl) {
  // Qt's handling is held back so that the editor can be committed before the selection changes.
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
  // Both states are taken before base(), which moves the selection and the current row to the
  // clicked cell.
  const bool was_editing = editing();
  const bool was_current = hit.isValid() &&
                           selectionModel()->isRowSelected(hit.row(), QModelIndex()) &&
                           currentIndex().row() == hit.row();
  // A refused text swallows the click: the selection stays on the row being edited.
  if (was_editing && !commit_editor()) return;
  base();
  // A state or colour cell acts on the click that selects its row; the second press of a
  // double click has acted already. The name is edited only on a second click on the
  // current row, so that selecting a row by its name does not open the editor.
  const int kind = model_->kind_of(hit.column());
  const bool at_once = is_mark_kind(kind) || kind == M::col_colour;
  // A click that ended an edit does nothing more, and neither does one that leaves several rows
  // selected.
  if (was_editing || single_selected_row() != hit.row() || !hit.isValid()) return;
  // On a colour cell the first press acts and the double click does not. On a name the first press
  // only selects, and the next one finds was_current true and opens the editor.
  if (at_once ? !dbl : was_current) run_column_action(hit.row(), hit.column());
}

void CLayerListCtrl::run_column_action(int row, int column) {
  if (model_->kind_of(column) == M::col_name) {
    edit_cell(row, column);
    return;
  }
  // A column without a Layer_Cell_Delegate has no action, and the cast then gives null.
  if (auto* cell = qobject_cast<Layer_Cell_Delegate*>(itemDelegateForColumn(column)))
    cell->act(this, sorter_, sorter_->index(row, column));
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
  // A refused text keeps its editor open through the scroll, so place_editor moves it along with
  // its cell afterwards.
  if (editing()) commit_editor();
  QTableView::scrollContentsBy(dx, dy);
  place_editor();
}

bool CLayerListCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the open editor are handled here; a handled key returns true, so neither
  // the editor nor the dialog sees it.
  if (watched != editor_ || event->type() != QEvent::KeyPress || !editing())
    return QTableView::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const int row = edit_row_, column = edit_column_;
  switch (key->key()) {
    case Qt::Key_Tab: {
      if (!commit_editor()) return true;
      const int n = model_->columnCount();
      // The search wraps round the row: from column 4 of 6 it tries 5, 0, 1, 2, 3 and last 4
      // itself, so a lone editable cell opens again.
      for (int i = 1; i <= n; ++i) {
        const int next = (column + i) % n;
        if (model_->editable(layer_row(row), next)) {
          edit_cell(row, next);
          break;
        }
      }
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: commit_editor(); return true;
    // Taken here, Escape ends the edit and does not close the dialog around the list.
    case Qt::Key_Escape: cancel_editor(); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int next = row + (key->key() == Qt::Key_Up ? -1 : 1);
      // Tested before the commit: at the first or last row the key does nothing and the edit goes
      // on.
      if (next < 0 || next >= sorter_->rowCount()) return true;
      if (!commit_editor()) return true;
      edit_cell(next, column);
      return true;
    }
    default: return QTableView::eventFilter(watched, event);
  }
}

}  // namespace vuelix
