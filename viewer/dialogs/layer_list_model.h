#pragma once

// Layer_List_Model: the layer dialog's rows, one per layer of an operation's drawing in the
// drawing's order, and what the list's actions do to those layers. Every change goes to the
// kernel's layer at once. The model borrows the operation (the view owns it) for as long as
// it is filled from it; rows remember their layer by handle and find it again only while it
// is still in the drawing's layer list, else by name (without regard to case). A row keeps
// what it shows (name, marks, colour), so a row whose layer went still answers.
//
// Columns: 0 name, 1 on/off, 2 frozen, 3 locked, 4 colour (the cell's background), 5 line
// type, 6-7 empty, 8 plotted. Columns can be inserted and deleted like those of any report
// list: each column keeps its kind (what its cells show and do), an inserted one is a plain
// text column, and every row keeps one text colour and one background colour per column,
// moved with the columns. Layer names are unique without regard to case: a rename to
// another layer's name in any case is refused, and a new layer takes the first free
// "layer"+N. Views show the rows through a List_Sort_Proxy and the cell delegates of
// layer_cell_delegates.h; the model's rows are never reordered.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "viewer/dialogs/list_columns.h"
#include "viewer/vuelix_export.h"

class GX_Layer;
class GX_Operation;

namespace vuelix {

class VUELIX_API Layer_List_Model : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column {
    col_name = 0,
    col_on = 1,
    col_frozen = 2,
    col_locked = 3,
    col_colour = 4,
    col_line_type = 5,
    col_line_width = 6,
    col_plot_colour = 7,
    col_plot = 8,
    column_count = 9
  };
  // The marks of the state cells.
  enum Image {
    img_off = 0,
    img_on = 1,
    img_frozen = 2,
    img_thawed = 3,
    img_locked = 4,
    img_unlocked = 5,
    img_plot = 6,
    img_no_plot = 7,
  };
  // Item roles beyond Qt's: a state cell's mark (an Image), the colour cell's COLORREF.
  enum Role { mark_role = Qt::UserRole + 1, colour_role };
  // The kind of a column that is none of the dialog's own (an inserted one).
  static constexpr int kPlainColumn = -1;
  // A cell's colours before anything is set: the window's text and background.
  static constexpr COLORREF kDefaultText = 0x000000;
  static constexpr COLORREF kDefaultBackground = 0xFFFFFF;
  enum class Commit { unchanged, renamed, refused };
  enum class Delete { deleted, refused, no_layer };

  explicit Layer_List_Model(QObject* parent = nullptr);

  // Replaces every row by one per layer of the operation's drawing, in the drawing's layer
  // order (no rows without an operation or drawing).
  void fill(GX_Operation* operation);
  GX_Operation* operation() const { return operation_; }
  GX_Layer* layer_at(int row) const;
  const std::vector<List_Column>& columns() const { return columns_; }
  int row_count() const { return int(rows_.size()); }
  int column_total() const { return int(columns_.size()); }
  bool valid(int row, int column) const;
  // The column of a kind (a Column), -1 when it was deleted; the kind of a column
  // (kPlainColumn for an inserted one, -1 past the end).
  int column_of(int kind) const;
  int kind_of(int column) const;
  // Inserts a plain text column before `at` (at the end when `at` is the column count);
  // returns its index, or -1 for a bad index. Deletes a column; false for a bad index.
  int insert_column(int at, const List_Column& column);
  bool delete_column(int at);

  // What a row shows: a cell's text (the layer's name in the name column, its line type's
  // in the line-type column; code page 936), a state cell's mark (-1 for other cells) and a
  // cell's text and background colours.
  const std::string& text(int row, int column) const;
  void set_text(int row, int column, std::string_view text);
  int image(int row, int column) const;
  COLORREF background(int row, int column) const;
  COLORREF text_colour(int row, int column) const;
  void set_background(int row, int column, COLORREF colour);
  void set_text_colour(int row, int column, COLORREF colour);
  // The handle the row finds its layer by.
  uintptr_t item_data(int row) const;
  void set_item_data(int row, uintptr_t data);

  // A new visible, unlocked, thawed, plotted black layer "layer"+N (N the row count, or the
  // next number free without regard to case), appended to the drawing and to the rows;
  // returns its row (-1 without a drawing).
  int new_layer();
  // Deletes the row's layer through the kernel as one undo command "删除图层": its entities
  // go with it, what blocks, groups and the undo log keep of it moves to layer "0". Refused
  // with a message for "0", the current layer, or when layer "0" is missing but needed; the
  // row goes when the layer went or no layer matches it.
  Delete delete_layer(int row);
  // The action of a click on columns 1, 2, 3 or 8 of a row; the row's marks follow the
  // layer. Locking also locks (unlocking unlocks) every entity on the layer. On/off and
  // freezing redraw the view.
  void toggle(int row, int column);
  void set_colour(int row, COLORREF colour);
  // Whether a cell takes the in-place editor: every cell but the name of layer "0".
  bool editable(int row, int column) const;
  // Commits an edited text: in the name column a different, valid name renames the layer;
  // an empty name, "0" or another layer's name (any case) is refused with a message. An
  // inserted column takes the text; the other columns show the layer and keep theirs.
  Commit commit_text(int row, int column, std::string_view text);

  // QAbstractTableModel. setData takes a name (EditRole, false when refused), a mark
  // (mark_role: switches the cell when it differs) or a colour (colour_role).
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // One row's cells, by column (the name is kept apart: lookups need it whatever the
  // columns are).
  struct Row {
    uintptr_t handle = 0;
    std::string name;  // code page 936
    std::vector<std::string> texts;
    std::vector<int> marks;
    std::vector<COLORREF> text_colours;
    std::vector<COLORREF> backgrounds;
  };
  Row row_of(const GX_Layer& layer, std::string name) const;
  void read_layer(Row& r, const GX_Layer& layer) const;
  void show_layer(int row, const GX_Layer& layer);
  void set_mark(int row, int column, int mark);
  void redraw() const;

  std::vector<List_Column> columns_;
  std::vector<int> kinds_;  // by column
  std::vector<Row> rows_;
  GX_Operation* operation_ = nullptr;
};

}  // namespace vuelix
