#pragma once

// List_Sort_Proxy: the rows of a flat list model in the order a column header asks for, by the
// cell order of list_cell_order.h over each cell's display text. Qt's own sorting proxy would
// hand that order to std::stable_sort, whose result is undefined for an order that is not
// transitive; the merge sort of sorted_order() stays in range whatever the order says.
//
// Rows a source inserts are shown at the end; a source reset, an inserted row or a changed
// text drops the sort state (the rows keep their places until the next sort). Borrows its
// source, as any proxy. Single-threaded (the GUI thread).

#include <QAbstractProxyModel>
#include <vector>

#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API List_Sort_Proxy : public QAbstractProxyModel {
  Q_OBJECT
 public:
  explicit List_Sort_Proxy(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* source) override;

  // Sorts every row by the column (stable: equal rows keep their order); remembers column
  // and direction.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  void sort_by(int column, bool ascending) {
    sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  int sort_column() const { return sort_column_; }
  bool sort_ascending() const { return sort_ascending_; }
  void reset_sort() {
    sort_column_ = -1;
    sort_ascending_ = true;
  }
  // The source row shown at `row`, and back; -1 for none.
  int source_row(int row) const;
  int proxy_row(int source_row) const;

  // QAbstractProxyModel
  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void identity();
  void rebuild_inverse();
  void source_about_to_remove(int first, int last);
  void source_removed(int first, int last);
  void source_inserted(int first, int last);
  void source_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                      const QList<int>& roles);

  std::vector<int> to_source_;  // by proxy row
  std::vector<int> to_proxy_;   // by source row
  int sort_column_ = -1;
  bool sort_ascending_ = true;
  bool resetting_remove_ = false;
};

}  // namespace vuelix
