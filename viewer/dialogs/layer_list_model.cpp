#include "viewer/dialogs/layer_list_model.h"

#include <QColor>

#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "viewer/control/vuelix_resources.h"
#include "zybase/zy_void_list.h"

namespace vuelix {
namespace {

// The window colour, which cells without a colour of their own show.
constexpr COLORREF kWindow = 0xFFFFFF;
constexpr COLORREF kRgbMask = 0xFFFFFF;
constexpr const char* kZeroLayer = "0";
constexpr const char* kNewLayerPrefix = "layer";

const std::string kEmpty;

void error_box(UINT text_id) {
  MessageBoxA(nullptr, load_text(text_id).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

QColor qcolour(COLORREF c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool is_zero_name(std::string_view name) { return name == kZeroLayer; }

bool is_state_column(int column) {
  return column == Layer_List_Model::col_on || column == Layer_List_Model::col_frozen ||
         column == Layer_List_Model::col_locked || column == Layer_List_Model::col_plot;
}

}  // namespace

Layer_List_Model::Layer_List_Model(QObject* parent)
    : QAbstractTableModel(parent), columns_(parse_column_spec(load_text(res::layer_columns))) {
  columns_.resize(column_count);
}

void Layer_List_Model::fill(GX_Operation* operation) {
  beginResetModel();
  operation_ = operation;
  rows_.clear();
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  for (GX_Object* o = d ? d->layer_list().get_head() : nullptr; o; o = o->next()) {
    auto* layer = static_cast<GX_Layer*>(o);
    const char* name = layer->name().ascii();
    rows_.push_back(row_of(*layer, name ? name : ""));
  }
  endResetModel();
}

bool Layer_List_Model::valid(int row, int column) const {
  return row >= 0 && row < row_count() && column >= 0 && column < column_count;
}

const std::string& Layer_List_Model::text(int row, int column) const {
  return valid(row, column) && column == col_name ? rows_[size_t(row)].name : kEmpty;
}

void Layer_List_Model::set_text(int row, int column, std::string_view text) {
  if (!valid(row, column) || column != col_name) return;
  rows_[size_t(row)].name.assign(text);
  emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::EditRole});
}

int Layer_List_Model::image(int row, int column) const {
  return valid(row, column) ? rows_[size_t(row)].marks[size_t(column)] : -1;
}

void Layer_List_Model::set_mark(int row, int column, int mark) {
  rows_[size_t(row)].marks[size_t(column)] = mark;
  emit dataChanged(index(row, column), index(row, column), {mark_role, Qt::DecorationRole});
}

COLORREF Layer_List_Model::background(int row, int column) const {
  return valid(row, column) && column == col_colour ? rows_[size_t(row)].colour : kWindow;
}

uintptr_t Layer_List_Model::item_data(int row) const {
  return row >= 0 && row < row_count() ? rows_[size_t(row)].handle : 0;
}

void Layer_List_Model::set_item_data(int row, uintptr_t data) {
  if (row >= 0 && row < row_count()) rows_[size_t(row)].handle = data;
}

Layer_List_Model::Row Layer_List_Model::row_of(const GX_Layer& layer, std::string name) {
  Row r;
  r.handle = layer.handle();
  r.name = std::move(name);
  r.marks.fill(-1);
  read_layer(r, layer);
  return r;
}

void Layer_List_Model::read_layer(Row& r, const GX_Layer& layer) {
  r.marks[col_on] = layer.visibility() ? img_on : img_off;
  r.marks[col_frozen] = layer.freeze() ? img_frozen : img_thawed;
  r.marks[col_locked] = layer.lock() ? img_locked : img_unlocked;
  r.marks[col_plot] = layer.plot() ? img_plot : img_no_plot;
  r.colour = layer.color();
}

void Layer_List_Model::show_layer(int row, const GX_Layer& layer) {
  read_layer(rows_[size_t(row)], layer);
  emit dataChanged(index(row, col_on), index(row, col_plot),
                   {mark_role, colour_role, Qt::DecorationRole, Qt::BackgroundRole});
}

GX_Layer* Layer_List_Model::layer_at(int row) const {
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (!d || row < 0 || row >= row_count()) return nullptr;
  // The handle still names a layer only while that layer is in this drawing's list; a
  // deleted layer the undo log keeps is alive but not there.
  GX_Object* o = gx_handles::lookup(GX_Handle(item_data(row)));
  if (o && o->object_id() == gx_id::id_layer && o->owner_list() == &d->layer_list())
    return static_cast<GX_Layer*>(o);
  return d->find_layer(text(row, col_name).c_str());
}

void Layer_List_Model::redraw() const {
  if (operation_) operation_->redraw_all();
}

int Layer_List_Model::new_layer() {
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (!d) return -1;
  std::string name;
  for (long n = row_count();; ++n) {
    name = kNewLayerPrefix + std::to_string(n);
    if (!d->find_layer(name.c_str())) break;
  }
  GX_Layer* layer = nullptr;
  if (!api_gx_create_layer(layer, name.c_str(), 0, 0, true, false, false, d) || !layer) return -1;
  const int row = row_count();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(row_of(*layer, name));
  endInsertRows();
  return row;
}

Layer_List_Model::Delete Layer_List_Model::delete_layer(int row) {
  if (row < 0 || row >= row_count()) return Delete::refused;
  if (is_zero_name(text(row, col_name))) {
    error_box(res::layer_zero_kept);
    return Delete::refused;
  }
  GX_Layer* layer = layer_at(row);
  if (layer) {
    GX_Drawing* d = operation_->drawing();
    if (d->current_layer() == layer) {
      error_box(res::layer_current_kept);
      return Delete::refused;
    }
    bool gone = false;
    {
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
  return layer ? Delete::deleted : Delete::no_layer;
}

void Layer_List_Model::toggle(int row, int column) {
  GX_Layer* layer = layer_at(row);
  if (!valid(row, column)) return;
  const int now = image(row, column);
  switch (column) {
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

void Layer_List_Model::set_colour(int row, COLORREF colour) {
  if (!valid(row, col_colour)) return;
  rows_[size_t(row)].colour = colour;
  emit dataChanged(index(row, col_colour), index(row, col_colour),
                   {colour_role, Qt::BackgroundRole});
  if (GX_Layer* layer = layer_at(row)) layer->color(colour & kRgbMask);
}

bool Layer_List_Model::editable(int row, int column) const {
  return column == col_name && valid(row, column) && !is_zero_name(text(row, column));
}

Layer_List_Model::Commit Layer_List_Model::commit_text(int row, int column,
                                                       std::string_view text_in) {
  if (!valid(row, column) || text(row, column) == text_in) return Commit::unchanged;
  if (column != col_name || is_zero_name(text(row, column))) return Commit::unchanged;
  bool taken = text_in.empty() || is_zero_name(text_in);
  for (int r = 0; r < row_count() && !taken; ++r)
    taken = r != row && zy::iequals_mbcs(text(r, col_name), text_in);
  GX_Layer* layer = layer_at(row);
  if (!taken && operation_ && operation_->drawing()) {
    const std::string name(text_in);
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

int Layer_List_Model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int Layer_List_Model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

QVariant Layer_List_Model::data(const QModelIndex& i, int role) const {
  if (!i.isValid() || !valid(i.row(), i.column())) return {};
  const int row = i.row(), column = i.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return zy::qstr_from_cp936(text(row, column));
    case mark_role: return is_state_column(column) ? QVariant(image(row, column)) : QVariant();
    case colour_role:
      return column == col_colour ? QVariant(uint(rows_[size_t(row)].colour)) : QVariant();
    case Qt::BackgroundRole:
      return column == col_colour ? QVariant(qcolour(rows_[size_t(row)].colour)) : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(columns_[size_t(column)].align | Qt::AlignVCenter));
    default: return {};
  }
}

bool Layer_List_Model::setData(const QModelIndex& i, const QVariant& value, int role) {
  if (!i.isValid() || !valid(i.row(), i.column())) return false;
  const int row = i.row(), column = i.column();
  if (role == Qt::EditRole)
    return commit_text(row, column, zy::cp936_from_qstr(value.toString())) != Commit::refused;
  if (role == mark_role && is_state_column(column)) {
    if (value.toInt() != image(row, column)) toggle(row, column);
    return true;
  }
  if (role == colour_role && column == col_colour) {
    set_colour(row, COLORREF(value.toUInt()));
    return true;
  }
  return false;
}

Qt::ItemFlags Layer_List_Model::flags(const QModelIndex& i) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(i);
  if (i.isValid() && editable(i.row(), i.column())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant Layer_List_Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= column_count) return {};
  if (role == Qt::DisplayRole) return zy::qstr_from_cp936(columns_[size_t(section)].name);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(section)].align);
  return {};
}

}  // namespace vuelix
