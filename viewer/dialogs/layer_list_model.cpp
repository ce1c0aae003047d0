/*
 * Keeps a table of rows in step with the layers of a drawing, and turns cell edits and clicks into
 * changes of those layers. fill() and new_layer() build rows through row_of(), which copies what a
 * layer shows into vectors indexed by column. Actions find the layer again through layer_at() and
 * write to both the row and the layer. What a cell means comes from its column's entry in kinds_,
 * not from its position, so columns_, kinds_ and the four vectors of each row must change length
 * together. setData() is the delegates' way in and passes work on to commit_text(), toggle() or
 * set_colour().
 */
#include "viewer/dialogs/layer_list_model.h"

#include <QColor>

#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "viewer/ground/vuelix_resources.h"
#include "zybase/zy_void_list.h"

namespace vuelix {
namespace {

// Drops the top byte of a COLORREF and keeps the three colour bytes: 0x020000FF becomes
// 0x000000FF.
constexpr COLORREF kRgbMask = 0xFFFFFF;
// What the line-type column shows for a layer without a line type of its own.
constexpr const char* kContinuous = "Continuous";
constexpr const char* kZeroLayer = "0";
constexpr const char* kNewLayerPrefix = "layer";

// text() returns a reference, so a bad index needs an object that outlives the call.
const std::string kEmpty;

void error_box(UINT text_id) {
  MessageBoxA(nullptr, load_text(text_id).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

// A COLORREF has red in its lowest byte, the reverse of QRgb: 0x0000FF gives QColor(255, 0, 0),
// which is red. Building the colour straight from the number would swap red and blue.
QColor qcolour(COLORREF c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool is_zero_name(std::string_view name) { return name == kZeroLayer; }

// The kinds whose cells hold an Image mark and can be switched by toggle(); data() and setData()
// use mark_role for these alone.
bool is_state_kind(int kind) {
  return kind == Layer_List_Model::col_on || kind == Layer_List_Model::col_frozen ||
         kind == Layer_List_Model::col_locked || kind == Layer_List_Model::col_plot;
}

template <typename T>
void insert_at(std::vector<T>& v, int at, T value) {
  v.insert(v.begin() + at, std::move(value));
}
template <typename T>
void erase_at(std::vector<T>& v, int at) {
  v.erase(v.begin() + at);
}

}  // namespace

// The resize gives exactly column_count columns whatever the resource text holds, so columns_ and
// kinds_ start at the same length. At first each column's kind equals its index.
Layer_List_Model::Layer_List_Model(QObject* parent)
    : QAbstractTableModel(parent), columns_(parse_column_spec(load_text(res::layer_columns))) {
  columns_.resize(column_count);
  for (int k = 0; k < column_count; ++k) kinds_.push_back(k);
}

// A built-in kind sits in one column at most, because insertion adds only kPlainColumn. After a
// plain column goes in at 2, column_of(col_frozen) is 3; after that column is deleted it is -1,
// which callers must test before indexing.
int Layer_List_Model::column_of(int kind) const {
  for (size_t i = 0; i < kinds_.size(); ++i)
    if (kinds_[i] == kind) return int(i);
  return -1;
}

// An index out of range gives -1, the same value as kPlainColumn, so callers that treat plain
// columns specially check valid() first.
int Layer_List_Model::kind_of(int column) const {
  return column >= 0 && column < column_total() ? kinds_[size_t(column)] : -1;
}

// An index equal to the column count is allowed and appends. Views are told before and after, and
// in between both column vectors and every row's four vectors grow at the same place, so a valid
// column indexes them all.
int Layer_List_Model::insert_column(int at, const List_Column& column) {
  if (at < 0 || at > column_total()) return -1;
  beginInsertColumns(QModelIndex(), at, at);
  insert_at(columns_, at, column);
  insert_at(kinds_, at, int(kPlainColumn));
  for (Row& r : rows_) {
    insert_at(r.texts, at, std::string());
    insert_at(r.marks, at, -1);
    insert_at(r.text_colours, at, kDefaultText);
    insert_at(r.backgrounds, at, kDefaultBackground);
  }
  endInsertColumns();
  return at;
}

// Removes the column's entry from the same vectors insert_column() extends. Deleting the name
// column loses no name: Row::name is kept apart, so layer_at() and the duplicate test still work.
bool Layer_List_Model::delete_column(int at) {
  if (at < 0 || at >= column_total()) return false;
  beginRemoveColumns(QModelIndex(), at, at);
  erase_at(columns_, at);
  erase_at(kinds_, at);
  for (Row& r : rows_) {
    erase_at(r.texts, at);
    erase_at(r.marks, at);
    erase_at(r.text_colours, at);
    erase_at(r.backgrounds, at);
  }
  endRemoveColumns();
  return true;
}

// Resets the model, so indexes that views held before the call are no longer valid. A null
// operation, or one without a drawing, leaves the table empty.
void Layer_List_Model::fill(GX_Operation* operation) {
  beginResetModel();
  operation_ = operation;
  rows_.clear();
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  for (GX_Object* o = d ? d->layer_list().get_head() : nullptr; o; o = o->next()) {
    auto* layer = static_cast<GX_Layer*>(o);
    // The name may come back null, and a std::string must not be built from a null pointer.
    const char* name = layer->name().ascii();
    rows_.push_back(row_of(*layer, name ? name : ""));
  }
  endResetModel();
}

bool Layer_List_Model::valid(int row, int column) const {
  return row >= 0 && row < row_count() && column >= 0 && column < column_total();
}

const std::string& Layer_List_Model::text(int row, int column) const {
  if (!valid(row, column)) return kEmpty;
  const Row& r = rows_[size_t(row)];
  // The name cell reads Row::name; its slot in texts stays unused and only keeps the indexes
  // aligned.
  return kind_of(column) == col_name ? r.name : r.texts[size_t(column)];
}

void Layer_List_Model::set_text(int row, int column, std::string_view text) {
  if (!valid(row, column)) return;
  Row& r = rows_[size_t(row)];
  if (kind_of(column) == col_name) r.name.assign(text);
  else r.texts[size_t(column)].assign(text);
  emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::EditRole});
}

int Layer_List_Model::image(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].marks[size_t(column)] : -1;
}

// Does no bounds check: toggle() has already tested the cell with valid().
void Layer_List_Model::set_mark(int row, int column, int mark) {
  rows_[size_t(row)].marks[size_t(column)] = mark;
  emit dataChanged(index(row, column), index(row, column), {mark_role, Qt::DecorationRole});
}

COLORREF Layer_List_Model::background(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].backgrounds[size_t(column)] : kDefaultBackground;
}

COLORREF Layer_List_Model::text_colour(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].text_colours[size_t(column)] : kDefaultText;
}

void Layer_List_Model::set_background(int row, int column, COLORREF colour) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].backgrounds[size_t(column)] = colour;
  emit dataChanged(index(row, column), index(row, column), {colour_role, Qt::BackgroundRole});
}

void Layer_List_Model::set_text_colour(int row, int column, COLORREF colour) {
  if (!valid(row, column)) return;
  rows_[size_t(row)].text_colours[size_t(column)] = colour;
  emit dataChanged(index(row, column), index(row, column), {Qt::ForegroundRole});
}

uintptr_t Layer_List_Model::item_data(int row) const {
  return row >= 0 && row < row_count() ? rows_[size_t(row)].handle : 0;
}

void Layer_List_Model::set_item_data(int row, uintptr_t data) {
  if (row >= 0 && row < row_count()) rows_[size_t(row)].handle = data;
}

// The vectors get their full length before read_layer() runs, since that writes by column index.
// The name is passed in because read_layer() does not set it.
Layer_List_Model::Row Layer_List_Model::row_of(const GX_Layer& layer, std::string name) const {
  Row r;
  r.handle = layer.handle();
  r.name = std::move(name);
  const size_t n = columns_.size();
  r.texts.assign(n, std::string());
  r.marks.assign(n, -1);
  r.text_colours.assign(n, kDefaultText);
  r.backgrounds.assign(n, kDefaultBackground);
  read_layer(r, layer);
  return r;
}

// Looks up each kind's present column and skips kinds whose column was deleted. The row's name,
// its text colours and the cells of inserted columns are left as they are, so a row can be read
// again without losing them.
void Layer_List_Model::read_layer(Row& r, const GX_Layer& layer) const {
  auto mark = [&](int kind, bool set, int on, int off) {
    if (const int c = column_of(kind); c >= 0) r.marks[size_t(c)] = set ? on : off;
  };
  mark(col_on, layer.visibility(), img_on, img_off);
  mark(col_frozen, layer.freeze(), img_frozen, img_thawed);
  mark(col_locked, layer.lock(), img_locked, img_unlocked);
  mark(col_plot, layer.plot(), img_plot, img_no_plot);
  if (const int c = column_of(col_colour); c >= 0) r.backgrounds[size_t(c)] = layer.color();
  if (const int c = column_of(col_line_type); c >= 0) {
    const GX_Line_Type* t = layer.line_type();
    const char* name = t ? t->name() : nullptr;
    r.texts[size_t(c)] = name && *name ? name : kContinuous;
  }
  // The lineweight code is in hundredths of a millimetre; below zero the default weight.
  if (const int c = column_of(col_line_width); c >= 0) {
    // A width of 25 shows as "0.25 mm" and 100 as "1.00 mm"; 0 is a real width and shows as "0.00
    // mm".
    const int w = layer.width();
    r.texts[size_t(c)] = w < 0 ? load_text(res::layer_width_default)
                               : QString::asprintf("%.2f mm", w / 100.0).toStdString();
  }
  // A layer plots in its own colour.
  if (const int c = column_of(col_plot_colour); c >= 0) r.backgrounds[size_t(c)] = layer.color();
}

// The row must exist. One signal covers the whole row, as a change to one state may alter other
// cells too.
void Layer_List_Model::show_layer(int row, const GX_Layer& layer) {
  read_layer(rows_[size_t(row)], layer);
  emit dataChanged(index(row, 0), index(row, column_total() - 1),
                   {mark_role, colour_role, Qt::DecorationRole, Qt::BackgroundRole});
}

// Tries the handle first and the row's name second. The type test must come before the cast, since
// a handle can name other kinds of object. Null means that no layer matches, and callers then work
// on the row alone.
GX_Layer* Layer_List_Model::layer_at(int row) const {
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (!d || row < 0 || row >= row_count()) return nullptr;
  // The handle still names a layer only while that layer is in this drawing's list; a
  // deleted layer the undo log keeps is alive but not there.
  GX_Object* o = gx_handles::lookup(GX_Handle(item_data(row)));
  if (o && o->object_id() == gx_id::id_layer && o->owner_list() == &d->layer_list())
    return static_cast<GX_Layer*>(o);
  // Reached when the handle no longer leads to a listed layer. The row's stored handle is not
  // updated, so the next call takes this path again.
  return d->find_layer(rows_[size_t(row)].name.c_str());
}

void Layer_List_Model::redraw() const {
  if (operation_) operation_->redraw_all();
}

int Layer_List_Model::new_layer() {
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (!d) return -1;
  std::string name;
  // Counting starts at the row count, not at zero: with three rows the first try is "layer3", and
  // if the drawing has that already, "layer4".
  for (long n = row_count();; ++n) {
    name = kNewLayerPrefix + std::to_string(n);
    if (!d->find_layer(name.c_str())) break;
  }
  GX_Layer* layer = nullptr;
  // The row is added only once the kernel has made the layer, so a failure returns -1 with the
  // rows unchanged.
  if (!api_gx_create_layer(layer, name.c_str(), 0, 0, true, false, false, d) || !layer) return -1;
  const int row = row_count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(row_of(*layer, name));
  endInsertRows();
  return row;
}

// The tests run from the row's own name to the drawing's state, and each refusal leaves the row in
// place. The row is removed only after the kernel has deleted the layer, or when there was no
// layer to delete.
Layer_List_Model::Delete Layer_List_Model::delete_layer(int row) {
  if (row < 0 || row >= row_count()) return Delete::refused;
  if (is_zero_name(rows_[size_t(row)].name)) {
    error_box(res::layer_zero_kept);
    return Delete::refused;
  }
  GX_Layer* layer = layer_at(row);
  if (layer) {
    // A non-null layer implies an operation with a drawing, because layer_at() returns null
    // without them.
    GX_Drawing* d = operation_->drawing();
    if (d->current_layer() == layer) {
      error_box(res::layer_current_kept);
      return Delete::refused;
    }
    bool gone = false;
    {
      // The inner block destroys the scope object before the result is tested, so neither the
      // message box nor the redraw runs inside the undo command.
      GX_Undo_Command_Scope command(&operation_->undo_redo(),
                                    load_text(res::layer_delete_command).c_str());
      gone = operation_->delete_object(layer, false);
    }
    if (!gone) {
      error_box(res::layer_entities_kept);
      return Delete::refused;
    }
    redraw();
  }
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  // The layer is gone by now; the pointer serves only as a null test and must not be dereferenced.
  return layer ? Delete::deleted : Delete::no_layer;
}

// The new state comes from the mark shown, not from the layer. With col_on at img_on (1), the mark
// becomes img_off (0) and the layer gets visibility(false). A row without a layer still switches
// its mark.
void Layer_List_Model::toggle(int row, int column) {
  GX_Layer* layer = layer_at(row);
  if (!valid(row, column)) return;
  const int now = image(row, column);
  switch (kind_of(column)) {
    case col_on:
      set_mark(row, column, now == img_on ? img_off : img_on);
      if (layer) layer->visibility(now != img_on);
      break;
    case col_frozen:
      set_mark(row, column, now == img_thawed ? img_frozen : img_thawed);
      if (layer) layer->freeze(now == img_thawed);
      break;
    case col_locked: {
      const bool lock = now == img_unlocked;
      set_mark(row, column, lock ? img_locked : img_unlocked);
      if (layer) {
        layer->lock(lock);
        Zy_Void_List entities;
        // The lock is also written to each entity on the layer, so the entities' own flags follow
        // the layer's. This case and the plot case return early, without rereading the row or
        // redrawing.
        layer->get_ent_list(entities, operation_->drawing());
        for (Zy_Void_Node* n = entities.head(); n; n = n->next())
          static_cast<GX_Drawable*>(n->data())->general().lock(lock);
      }
      return;
    }
    case col_plot:
      set_mark(row, column, now == img_no_plot ? img_plot : img_no_plot);
      if (layer) layer->plot(now == img_no_plot);
      return;
    default: return;
  }
  if (!layer) return;
  // A frozen layer is off as well; the row shows what the layer now is.
  show_layer(row, *layer);
  redraw();
}

// Does nothing, to the layer either, when the colour column has been deleted. The plot colour cell
// changes along with it because read_layer() fills both from the layer's one colour.
void Layer_List_Model::set_colour(int row, COLORREF colour) {
  const int column = column_of(col_colour);
  if (!valid(row, column)) return;
  set_background(row, column, colour);
  if (const int plot = column_of(col_plot_colour); plot >= 0)
    set_background(row, plot, colour & kRgbMask);
  if (GX_Layer* layer = layer_at(row)) layer->color(colour & kRgbMask);
}

bool Layer_List_Model::editable(int row, int column) const {
  // Layer "0" keeps its name: renaming it would leave the drawing without its default layer.
  return valid(row, column) && !(kind_of(column) == col_name && is_zero_name(text(row, column)));
}

Layer_List_Model::Commit Layer_List_Model::commit_text(int row, int column,
                                                       std::string_view text_in) {
  // The comparison is exact, so a name that differs only in case goes on as a rename, while
  // committing the same text never reaches the refusal message.
  if (!valid(row, column) || text(row, column) == text_in) return Commit::unchanged;
  if (kind_of(column) == kPlainColumn) {
    set_text(row, column, text_in);
    return Commit::renamed;
  }
  if (kind_of(column) != col_name || is_zero_name(text(row, column))) return Commit::unchanged;
  bool taken = text_in.empty() || is_zero_name(text_in);
  // Skips the row itself, so "walls" can become "WALLS" but cannot take the name of another row in
  // any case.
  for (int r = 0; r < row_count() && !taken; ++r)
    taken = r != row && zy::iequals_mbcs(rows_[size_t(r)].name, text_in);
  GX_Layer* layer = layer_at(row);
  if (!taken && operation_ && operation_->drawing()) {
    const std::string name(text_in);
    // Asks the drawing as well, since it may hold layers that the rows do not. Finding the row's
    // own layer is no clash.
    GX_Layer* same = operation_->drawing()->find_layer(name.c_str());
    taken = same && same != layer;
  }
  if (taken) {
    error_box(res::layer_name_refused);
    return Commit::refused;
  }
  if (layer) layer->name(std::string(text_in).c_str());
  set_text(row, column, text_in);
  return Commit::renamed;
}

// A table has no children, so a valid parent has zero rows; columnCount() follows the same rule.
int Layer_List_Model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int Layer_List_Model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_total();
}

QVariant Layer_List_Model::data(const QModelIndex& i, int role) const {
  if (!i.isValid() || !valid(i.row(), i.column())) return {};
  const int row = i.row(), column = i.column();
  const Row& r = rows_[size_t(row)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return zy::qstr_from_cp936(text(row, column));
    case mark_role:
      return is_state_kind(kind_of(column)) ? QVariant(image(row, column)) : QVariant();
    case colour_role:
      return kind_of(column) == col_colour ? QVariant(uint(r.backgrounds[size_t(column)]))
                                           : QVariant();
    // A cell of the default colours leaves them to the style, which knows the selection.
    case Qt::BackgroundRole: {
      // The two colour kinds report their colour even when it is white. White equals
      // kDefaultBackground, so without the kind test a white layer's cell would be left to the
      // style.
      const COLORREF c = r.backgrounds[size_t(column)];
      const int kind = kind_of(column);
      return kind == col_colour || kind == col_plot_colour || c != kDefaultBackground
                 ? QVariant(qcolour(c))
                 : QVariant();
    }
    case Qt::ForegroundRole: {
      const COLORREF c = r.text_colours[size_t(column)];
      return c != kDefaultText ? QVariant(qcolour(c)) : QVariant();
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(columns_[size_t(column)].align | Qt::AlignVCenter));
    default: return {};
  }
}

bool Layer_List_Model::setData(const QModelIndex& i, const QVariant& value, int role) {
  if (!i.isValid() || !valid(i.row(), i.column())) return false;
  const int row = i.row(), column = i.column();
  // Only a refusal gives false; an unchanged text counts as success.
  if (role == Qt::EditRole)
    return commit_text(row, column, zy::cp936_from_qstr(value.toString())) != Commit::refused;
  if (role == mark_role && is_state_kind(kind_of(column))) {
    // The value is only compared, not stored: toggle() picks the new mark from the present one.
    // Passing the mark already shown changes nothing and still returns true.
    if (value.toInt() != image(row, column)) toggle(row, column);
    return true;
  }
  if (role == colour_role && kind_of(column) == col_colour) {
    set_colour(row, COLORREF(value.toUInt()));
    return true;
  }
  return false;
}

// The flag says only that a cell takes the editor. Whether the text is kept is up to
// commit_text(), which leaves cells such as the line type unchanged.
Qt::ItemFlags Layer_List_Model::flags(const QModelIndex& i) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(i);
  if (i.isValid() && editable(i.row(), i.column())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant Layer_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= column_total()) return {};
  if (role == Qt::DisplayRole) return zy::qstr_from_cp936(columns_[size_t(section)].name);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(section)].align);
  return {};
}

}  // namespace vuelix
