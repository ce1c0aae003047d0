#pragma once

// Edit_List_Model: the rows of an editable report list. Each row keeps its item data and, per
// column, a text (code page 936), an image index (-1: none) and a text and a background
// colour; columns come from a description "name,width[,format];..." (format 1 centres,
// 2 right-aligns, anything else left-aligns; a missing width is 100; empty entries are
// skipped). Sorting by a column uses the cell order of list_cell_order.h and keeps the
// view's selection and current row with their rows. Single-threaded (the GUI thread).

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

struct List_Column {
  std::string name;  // code page 936
  int width = 100;
  Qt::Alignment align = Qt::AlignLeft;
};

// Parses a column description (code page 936).
VUELIX_API std::vector<List_Column> parse_column_spec(std::string_view spec);

// One row's data: what the row carried before plus per-column colours.
struct CListRowData {
  uintptr_t item_data = 0;
  std::vector<std::string> texts;
  std::vector<int> images;
  std::vector<COLORREF> text_colours;
  std::vector<COLORREF> backgrounds;
};

class VUELIX_API Edit_List_Model : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit Edit_List_Model(QObject* parent = nullptr);

  void set_columns(std::string_view spec);
  const std::vector<List_Column>& columns() const { return columns_; }
  // The images DecorationRole shows, by index.
  void set_images(std::vector<QIcon> images) { images_ = std::move(images); }

  // Inserts a row (at the end for row < 0 or beyond) with `text` in column 0; returns its
  // index. Resets the sort state.
  int insert_row(int row, std::string_view text);
  void remove_row(int row);
  void clear_rows();
  int row_count() const { return int(rows_.size()); }

  const std::string& text(int row, int column) const;
  void set_text(int row, int column, std::string_view text);
  int image(int row, int column) const;
  void set_image(int row, int column, int image);
  COLORREF background(int row, int column) const;
  void set_background(int row, int column, COLORREF colour);
  COLORREF text_colour(int row, int column) const;
  void set_text_colour(int row, int column, COLORREF colour);
  uintptr_t item_data(int row) const;
  void set_item_data(int row, uintptr_t data);
  bool valid(int row, int column) const;

  // Sorts every row by the column; remembers column and direction.
  void sort_by(int column, bool ascending);
  int sort_column() const { return sort_column_; }
  bool sort_ascending() const { return sort_ascending_; }
  void reset_sort() {
    sort_column_ = -1;
    sort_ascending_ = true;
  }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  std::vector<List_Column> columns_;
  std::vector<CListRowData> rows_;
  std::vector<QIcon> images_;
  int sort_column_ = -1;
  bool sort_ascending_ = true;
};

}  // namespace vuelix
