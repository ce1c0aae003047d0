/*
 * Shows a flat source model in another row order through two inverse permutations, to_source_ by
 * shown row and to_proxy_ by source row. The source's signals drive it: an about-to signal opens a
 * change here, and the finishing signal updates the permutations before closing it. sort()
 * permutes the shown rows and remaps persistent indexes, while the mapping functions only look
 * rows up. Code that changes to_source_ must call rebuild_inverse() before anything maps an index.
 */
#include "viewer/dialogs/list_sort_proxy.h"

#include "platform/codec.h"
#include "viewer/dialogs/list_cell_order.h"

namespace vuelix {

List_Sort_Proxy::List_Sort_Proxy(QObject* parent) : QAbstractProxyModel(parent) {}

void List_Sort_Proxy::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  // Must come before the base call, after which sourceModel() is the new source; the old one's
  // signals would otherwise go on changing these rows.
  if (QAbstractItemModel* old = sourceModel()) disconnect(old, nullptr, this, nullptr);
  QAbstractProxyModel::setSourceModel(source);
  identity();
  reset_sort();
  if (source) {
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &List_Sort_Proxy::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
      // The rows are counted again while the reset is still open, so views that react to its end
      // find the new mapping.
      identity();
      reset_sort();
      endResetModel();
    });
    // A source that reorders itself starts the shown order afresh.
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &List_Sort_Proxy::beginResetModel);
    // Handled as a reset, so persistent indexes into this proxy become invalid instead of being
    // remapped.
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
      identity();
      endResetModel();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
              const int n = int(to_source_.size());
              // Announced at the end wherever the source inserts: with 5 rows shown, source rows 1
              // to 2 are announced as rows 5 to 6.
              beginInsertRows(QModelIndex(), n, n + (last - first));
            });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { source_inserted(first, last); });
    connect(
        source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int first, int last) { source_about_to_remove(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { source_removed(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this, &List_Sort_Proxy::source_changed);
    // Columns pass through one to one; the sorted column moves with its neighbours.
    connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
              beginInsertColumns(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
              // With column 2 sorted, inserting columns 1 to 2 moves it to 4. An unsorted -1 is
              // below any first and stays.
              if (sort_column_ >= first) sort_column_ += last - first + 1;
              endInsertColumns();
            });
    connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
              beginRemoveColumns(QModelIndex(), first, last);
            });
    connect(source, &QAbstractItemModel::columnsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
              if (sort_column_ >= first && sort_column_ <= last) reset_sort();
              else if (sort_column_ > last) sort_column_ -= last - first + 1;
              endRemoveColumns();
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
  }
  endResetModel();
}

void List_Sort_Proxy::identity() {
  const int n = sourceModel() ? sourceModel()->rowCount() : 0;
  to_source_.resize(size_t(n));
  for (int i = 0; i < n; ++i) to_source_[size_t(i)] = i;
  rebuild_inverse();
}

// Needs to_source_ to hold each row from 0 to n - 1 once, since its values index to_proxy_
// unchecked. For example {2, 0, 1} inverts to {1, 2, 0}.
void List_Sort_Proxy::rebuild_inverse() {
  to_proxy_.assign(to_source_.size(), -1);
  for (size_t i = 0; i < to_source_.size(); ++i) to_proxy_[size_t(to_source_[i])] = int(i);
}

void List_Sort_Proxy::source_inserted(int first, int last) {
  const int count = last - first + 1;
  // Source rows at or after the insertion move down before the new ones are appended: {2, 0, 1}
  // with row 1 inserted becomes {3, 0, 2} and then {3, 0, 2, 1}.
  for (int& s : to_source_)
    if (s >= first) s += count;
  for (int s = first; s <= last; ++s) to_source_.push_back(s);
  rebuild_inverse();
  reset_sort();
  endInsertRows();
}

void List_Sort_Proxy::source_about_to_remove(int first, int last) {
  // One row, or a run that is also a run here, goes as removed rows; anything else resets.
  const int p = proxy_row(first);
  bool run = p >= 0;
  // With to_source_ {2, 0, 1}, source rows 0 to 1 are shown at 1 and 2, a run; rows 1 to 2 are
  // shown at 2 and 0, so they reset.
  for (int s = first; s <= last && run; ++s) run = proxy_row(s) == p + (s - first);
  // Remembered because source_removed() must close the same kind of change, and the mapping it
  // would be judged by is gone by then.
  resetting_remove_ = !run;
  if (resetting_remove_) beginResetModel();
  else beginRemoveRows(QModelIndex(), p, p + (last - first));
}

void List_Sort_Proxy::source_removed(int first, int last) {
  const int count = last - first + 1;
  std::vector<int> kept;
  kept.reserve(to_source_.size());
  // Drops the removed rows and closes the gap in the source numbering without disturbing the shown
  // order. The sort column and direction stay set.
  for (int s : to_source_) {
    if (s >= first && s <= last) continue;
    kept.push_back(s > last ? s - count : s);
  }
  to_source_ = std::move(kept);
  rebuild_inverse();
  if (resetting_remove_) endResetModel();
  else endRemoveRows();
  resetting_remove_ = false;
}

void List_Sort_Proxy::source_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                     const QList<int>& roles) {
  // An empty role list means that any role may have changed. Only the remembered sort is dropped;
  // no row moves.
  if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
    reset_sort();
  // Neighbouring source rows may be shown far apart, so each row gets its own signal.
  for (int s = top_left.row(); s <= bottom_right.row(); ++s) {
    const int p = proxy_row(s);
    if (p >= 0)
      emit dataChanged(index(p, top_left.column()), index(p, bottom_right.column()), roles);
  }
}

void List_Sort_Proxy::sort(int column, Qt::SortOrder order) {
  QAbstractItemModel* src = sourceModel();
  // A column out of range, -1 included, leaves both the order and the remembered sort as they
  // were.
  if (!src || column < 0 || column >= src->columnCount()) return;
  sort_column_ = column;
  sort_ascending_ = order == Qt::AscendingOrder;
  // The shown order is the one sorted, so equal rows keep their places from the last sort.
  std::vector<Cell_Key> keys;
  keys.reserve(to_source_.size());
  for (int s : to_source_)
    keys.push_back(cell_key(zy::cp936_from_qstr(src->index(s, column).data().toString())));
  // The keys were gathered in shown order, so these are indexes of currently shown rows, not
  // source rows.
  const std::vector<int> order_now = sorted_order(keys, sort_ascending_);

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Taken after the signal, since listeners may create persistent indexes in response to it. Their
  // source rows are noted while to_source_ still has the old order.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> sources_before;
  sources_before.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) sources_before.push_back(to_source_[size_t(i.row())]);
  std::vector<int> sorted(to_source_.size());
  // Composes the two orders: to_source_ {2, 0, 1} with order_now {1, 2, 0} gives {0, 1, 2}.
  for (size_t i = 0; i < order_now.size(); ++i) sorted[i] = to_source_[size_t(order_now[i])];
  to_source_ = std::move(sorted);
  rebuild_inverse();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(index(to_proxy_[size_t(sources_before[size_t(i)])], before[i].column()));
  // Without this, selections and other persistent indexes would stay at their old row numbers and
  // point at different cells.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int List_Sort_Proxy::source_row(int row) const {
  return row >= 0 && size_t(row) < to_source_.size() ? to_source_[size_t(row)] : -1;
}

int List_Sort_Proxy::proxy_row(int source_row) const {
  return source_row >= 0 && size_t(source_row) < to_proxy_.size() ? to_proxy_[size_t(source_row)]
                                                                  : -1;
}

QModelIndex List_Sort_Proxy::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || !sourceModel()) return {};
  return sourceModel()->index(source_row(proxy.row()), proxy.column());
}

QModelIndex List_Sort_Proxy::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid()) return {};
  // A source row with no place here gives -1, which index() turns into an invalid index.
  return index(proxy_row(source.row()), source.column());
}

QModelIndex List_Sort_Proxy::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
    return {};
  return createIndex(row, column);
}

QModelIndex List_Sort_Proxy::parent(const QModelIndex&) const { return {}; }

// Counts the mapping rather than asking the source, whose count already differs while an insertion
// or removal is still being applied here.
int List_Sort_Proxy::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(to_source_.size());
}

int List_Sort_Proxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

// Columns are not reordered, so the header is the source's whatever the rows are.
QVariant List_Sort_Proxy::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!sourceModel()) return {};
  if (orientation == Qt::Vertical) {
    // Vertical sections are shown rows, so a row's header follows it through a sort.
    const int s = source_row(section);
    return s < 0 ? QVariant() : sourceModel()->headerData(s, orientation, role);
  }
  return sourceModel()->headerData(section, orientation, role);
}

}  // namespace vuelix
