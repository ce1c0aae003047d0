#pragma once

// CLayerListCtrl: the layer dialog's report list: a Layer_List_Model shown through a
// List_Sort_Proxy, each cell kind drawn and acted on by its delegate (layer_cell_delegates.h),
// with in-place editing of names. Rows the list takes and gives are the rows as shown
// (layer_row() finds the model's). A click on a state cell (1/2/3/8) switches it and a
// click on the colour cell (4) asks for a colour, as it selects the row; a click on a name
// that was already selected and current (a second click) edits it. The editor: Tab commits
// and goes on to the next column of the row (after the last, the first; the name of layer
// "0" takes no editor), Enter commits, Escape closes without committing, Up and Down commit
// and move to the row above or below; a refused name keeps the editor open. Clicks,
// scrolling, sorting and column changes commit the editor first. Headers sort by their
// column (again: the other way). Columns are as wide as their header and longest text.
//
// Ownership: the list owns its editor, model, proxy and delegates (children); the operation is
// borrowed. The colour chooser can be replaced (tests); by default it is QColorDialog.

#include <QTableView>
#include <functional>
#include <optional>

#include "platform/win_types.h"
#include "viewer/dialogs/layer_cell_delegates.h"
#include "viewer/dialogs/list_columns.h"
#include "viewer/vuelix_export.h"

class GX_Operation;
class QLineEdit;

namespace vuelix {

class Layer_List_Model;
class List_Sort_Proxy;

class VUELIX_API CLayerListCtrl : public QTableView {
  Q_OBJECT
 public:
  // The colour for a layer, or none when the user cancels.
  using Colour_Chooser = Layer_Colour_Delegate::Chooser;

  explicit CLayerListCtrl(QWidget* parent = nullptr);
  ~CLayerListCtrl() override;

  Layer_List_Model& model_rows() const { return *model_; }
  List_Sort_Proxy& sorter() const { return *sorter_; }
  void set_colour_chooser(Colour_Chooser chooser) { colour_->set_chooser(std::move(chooser)); }
  // The model's row of a shown row (-1 for none).
  int layer_row(int row) const;

  // The only selected row, or -1.
  int single_selected_row() const;
  // Opens the editor on a cell (nothing for a cell that takes none).
  void edit_cell(int row, int column);
  // Commits the open editor; false when its text was refused (the editor stays open).
  bool commit_editor();
  void cancel_editor();
  bool editing() const { return edit_row_ >= 0; }
  int edit_row() const { return edit_row_; }
  int edit_column() const { return edit_column_; }
  QLineEdit* editor() const { return editor_; }
  // Sorts by the column as a header click does.
  void sort_by_header(int column);
  // A new layer's row, selected, with the editor on its name.
  int add_new_layer();
  // Widens each column to its header and its longest text (never under its given width).
  void fit_columns();
  // The width that shows every column side by side, with the frame and a vertical scroll bar.
  int columns_width() const;
  // Inserts a plain column before `at` / deletes a column (Layer_List_Model), committing the
  // editor first (a refused text is dropped; the editor of a deleted column just closes).
  int insert_column(int at, const List_Column& column);
  bool delete_column(int at);

 signals:
  void sorted(int column, bool ascending);
  void edit_committed(int row, int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void click(QMouseEvent* event, bool dbl);
  // Each column's delegate by its kind.
  void assign_delegates();
  void run_column_action(int row, int column);
  void place_editor();

  Layer_List_Model* model_;
  List_Sort_Proxy* sorter_;
  Layer_Mark_Delegate* marks_;
  Layer_Colour_Delegate* colour_;
  Layer_Name_Delegate* name_;
  QLineEdit* editor_ = nullptr;
  int edit_row_ = -1;
  int edit_column_ = -1;
};

}  // namespace vuelix
