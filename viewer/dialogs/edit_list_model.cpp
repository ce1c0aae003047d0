/*
 * Keeps the list's cells in rows of parallel vectors and tells attached views of changes through
 * Qt's model protocol. Structural changes run between begin and end calls, while cell setters
 * check the position with valid(), write, and emit dataChanged for that one cell. Texts stay in
 * code page 936 in storage and become QString only in data() and headerData(). The four vectors of
 * a row must keep equal length, because valid() measures only texts and the other three are
 * indexed on its word.
 */
#include "viewer/dialogs/edit_list_model.h"

#include <QColor>
#include <charconv>

#include "platform/codec.h"
#include "viewer/dialogs/list_cell_order.h"

namespace vuelix {
namespace {

// The system's window and window-text colours, which new cells take.
constexpr COLORREF kWindow = 0xFFFFFF;
constexpr COLORREF kWindowText = 0x000000;

// COLORREF holds red in its lowest byte, then green, then blue, so 0x0000FF becomes pure red.
QColor qcolour(COLORREF c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// text() returns a reference, so a bad position needs a string that outlives the call.
const std::string kEmpty;

// Leading spaces are skipped because from_chars does not accept them. Text after the digits is
// ignored, so " 80px" gives 80, while no digits or an overflow gives the fallback.
int to_int(std::string_view s, int fallback) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int v = fallback;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : fallback;
}

}  // namespace

// For example, "Name,80,2;;Size" gives Name with width 80, right-aligned, then Size with width
// 100, left-aligned; the empty entry between them adds no column.
std::vector<List_Column> parse_column_spec(std::string_view spec) {
  std::vector<List_Column> out;
  while (!spec.empty()) {
    const size_t semi = spec.find(';');
    std::string_view entry = spec.substr(0, semi);
    // Without a further semicolon the rest becomes empty, which ends the loop.
    spec = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
    if (entry.empty()) continue;
    List_Column c;
    const size_t c1 = entry.find(',');
    c.name.assign(entry.substr(0, c1));
    if (c1 != std::string_view::npos) {
      std::string_view rest = entry.substr(c1 + 1);
      const size_t c2 = rest.find(',');
      c.width = to_int(rest.substr(0, c2), 100);
      if (c2 != std::string_view::npos) {
        const int format = to_int(rest.substr(c2 + 1), 0);
        c.align = format == 1 ? Qt::AlignHCenter : format == 2 ? Qt::AlignRight : Qt::AlignLeft;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

Edit_List_Model::Edit_List_Model(QObject* parent) : QAbstractTableModel(parent) {}

// Existing rows are fitted to the new columns by position: cells that remain keep their values,
// added ones get the defaults, and cells beyond a shorter description are lost.
void Edit_List_Model::set_columns(std::string_view spec) {
  beginResetModel();
  columns_ = parse_column_spec(spec);
  for (CListRowData& r : rows_) {
    const size_t n = columns_.size();
    r.texts.resize(n);
    r.images.resize(n, -1);
    r.text_colours.resize(n, kWindowText);
    r.backgrounds.resize(n, kWindow);
  }
  endResetModel();
}

// With 3 rows, both -1 and 7 insert at index 3, and 3 is returned.
int Edit_List_Model::insert_row(int row, std::string_view text) {
  if (row < 0 || row > row_count()) row = row_count();
  // At least one cell even before any columns are set, so that texts[0] below exists to take the
  // text.
  const size_t n = std::max<size_t>(columns_.size(), 1);
  CListRowData r;
  r.texts.assign(n, std::string());
  r.texts[0].assign(text);
  r.images.assign(n, -1);
  r.text_colours.assign(n, kWindowText);
  r.backgrounds.assign(n, kWindow);
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(rows_.begin() + row, std::move(r));
  endInsertRows();
  // The new row can land anywhere, so the remembered sort no longer describes the order.
  reset_sort();
  return row;
}

void Edit_List_Model::remove_row(int row) {
  if (row < 0 || row >= row_count()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void Edit_List_Model::clear_rows() {
  beginResetModel();
  rows_.clear();
  endResetModel();
  reset_sort();
}

// Checked against the row's own cells, not columns_, so a row inserted before any columns still
// has a readable cell 0.
bool Edit_List_Model::valid(int row, int column) const {
  return row >= 0 && row < row_count() && column >= 0 &&
         size_t(column) < rows_[size_t(row)].texts.size();
}

// The reference points into the row itself and is good only until that row or its text changes.
const std::string& Edit_List_Model::text(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].texts[size_t(column)] : kEmpty;
}

void Edit_List_Model::set_text(int row, int column, std::string_view text) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].texts[size_t(column)].assign(text);
  emit dataChanged(index(row, column), index(row, column));
}

int Edit_List_Model::image(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].images[size_t(column)] : -1;
}

void Edit_List_Model::set_image(int row, int column, int image) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].images[size_t(column)] = image;
  emit dataChanged(index(row, column), index(row, column));
}

COLORREF Edit_List_Model::background(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].backgrounds[size_t(column)] : kWindow;
}

void Edit_List_Model::set_background(int row, int column, COLORREF colour) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].backgrounds[size_t(column)] = colour;
  emit dataChanged(index(row, column), index(row, column));
}

COLORREF Edit_List_Model::text_colour(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].text_colours[size_t(column)] : kWindowText;
}

void Edit_List_Model::set_text_colour(int row, int column, COLORREF colour) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].text_colours[size_t(column)] = colour;
  emit dataChanged(index(row, column), index(row, column));
}

uintptr_t Edit_List_Model::item_data(int row) const {
  return row >= 0 && row < row_count() ? rows_[size_t(row)].item_data : 0;
}

// No signal here: data() does not expose the item data under any role, so views have nothing to
// repaint.
void Edit_List_Model::set_item_data(int row, uintptr_t data) {
  if (row >= 0 && row < row_count()) rows_[size_t(row)].item_data = data;
}

// A column out of range leaves both the order and the remembered sort state alone.
void Edit_List_Model::sort_by(int column, bool ascending) {
  if (column < 0 || size_t(column) >= columns_.size()) return;
  sort_column_ = column;
  sort_ascending_ = ascending;
  // One key per row, computed before anything moves; order then lists the old row indexes in their
  // new sequence.
  std::vector<Cell_Key> keys;
  keys.reserve(rows_.size());
  for (const CListRowData& r : rows_) keys.push_back(cell_key(r.texts[size_t(column)]));
  const std::vector<int> order = sorted_order(keys, ascending);

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal above, since views answer it by saving their selection and current row
  // as persistent indexes, which must be in this list.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> new_row(rows_.size());
  std::vector<CListRowData> sorted;
  sorted.reserve(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // new_row is the inverse of order. With order {2, 0, 1}, old row 2 goes to 0, old row 0 to 1
    // and old row 1 to 2.
    new_row[size_t(order[i])] = int(i);
    // Moving empties the old row, which works because order names each row once and rows_ is
    // replaced right after the loop.
    sorted.push_back(std::move(rows_[size_t(order[i])]));
  }
  rows_ = std::move(sorted);
  QModelIndexList after;
  after.reserve(before.size());
  // Pairs each old index with its new place at the same position in the list, as
  // changePersistentIndexList expects. Without this a selection would stay on the row number
  // instead of following its data.
  for (const QModelIndex& i : before) after.push_back(index(new_row[size_t(i.row())], i.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// In a flat table only the invisible root has children, so a valid parent has no rows; columnCount
// follows the same rule.
int Edit_List_Model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int Edit_List_Model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant Edit_List_Model::data(const QModelIndex& i, int role) const {
  if (!i.isValid() || !valid(i.row(), i.column())) return {};
  const CListRowData& r = rows_[size_t(i.row())];
  const size_t c = size_t(i.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return zy::qstr_from_cp936(r.texts[c]);
    case Qt::DecorationRole:
      // An image index of -1, or one beyond the images set so far, shows no icon.
      if (r.images[c] >= 0 && size_t(r.images[c]) < images_.size())
        return images_[size_t(r.images[c])];
      return {};
    case Qt::BackgroundRole: return qcolour(r.backgrounds[c]);
    case Qt::ForegroundRole: return qcolour(r.text_colours[c]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(columns_[c].align | Qt::AlignVCenter));
    default: return {};
  }
}

// Only the horizontal header has content; vertical sections get an empty value for every role.
QVariant Edit_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns_.size()) return {};
  if (role == Qt::DisplayRole) return zy::qstr_from_cp936(columns_[size_t(section)].name);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(section)].align);
  return {};
}

// Qt's views call this when the user sorts by a header, so such sorts and direct calls to sort_by
// share one path and one remembered state.
void Edit_List_Model::sort(int column, Qt::SortOrder order) {
  sort_by(column, order == Qt::AscendingOrder);
}

}  // namespace vuelix
