#include "viewer/dialogs/layer_list_model.h"

#include <QPainter>
#include <QPixmap>

#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_void_list.h"

namespace vuelix {
namespace {

std::string cp(const char* utf8) { return zy::utf8_to_cp936(utf8); }

constexpr const char* kColumnSpec =
    "图层名字,60;开/关,45;冻结,45;锁定,45;图层颜色,60;线型,45;线宽,45;打印颜色,60;打印,45";

void error_box(const char* utf8) {
  MessageBoxA(nullptr, cp(utf8).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

// The eight 16 x 16 state pictures: a lamp on and off, frozen and thawed, a lock closed and
// open, a printer and a crossed-out printer.
QIcon state_icon(int index) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (index) {
    case Layer_List_Model::img_off:
    case Layer_List_Model::img_on:
      p.setPen(Qt::black);
      p.setBrush(index == Layer_List_Model::img_on ? QColor(255, 220, 0) : QColor(90, 90, 140));
      p.drawEllipse(3, 1, 9, 9);
      p.fillRect(6, 11, 4, 3, Qt::gray);
      break;
    case Layer_List_Model::img_frozen:
      p.setPen(QPen(QColor(40, 120, 220), 2));
      p.drawLine(8, 1, 8, 14);
      p.drawLine(2, 4, 14, 11);
      p.drawLine(2, 11, 14, 4);
      break;
    case Layer_List_Model::img_thawed:
      p.setPen(QColor(230, 140, 0));
      p.setBrush(QColor(255, 200, 0));
      p.drawEllipse(4, 4, 8, 8);
      break;
    case Layer_List_Model::img_locked:
    case Layer_List_Model::img_unlocked:
      p.setPen(QPen(Qt::darkGray, 2));
      if (index == Layer_List_Model::img_locked) p.drawArc(4, 1, 8, 10, 0, 180 * 16);
      else p.drawArc(8, 1, 8, 10, 0, 180 * 16);
      p.fillRect(3, 7, 10, 8, QColor(200, 160, 0));
      break;
    default:
      p.setPen(Qt::black);
      p.setBrush(Qt::lightGray);
      p.drawRect(2, 6, 12, 6);
      p.setBrush(Qt::white);
      p.drawRect(4, 2, 8, 4);
      if (index == Layer_List_Model::img_no_plot) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(1, 1, 14, 14);
      }
      break;
  }
  return QIcon(pm);
}

bool is_zero_name(std::string_view name) { return name == "0"; }

}  // namespace

Layer_List_Model::Layer_List_Model(QObject* parent) : Edit_List_Model(parent) {
  set_columns(cp(kColumnSpec));
  std::vector<QIcon> icons;
  for (int i = 0; i < 8; ++i) icons.push_back(state_icon(i));
  set_images(std::move(icons));
}

void Layer_List_Model::fill(GX_Operation* operation) {
  operation_ = operation;
  clear_rows();
  GX_Drawing* d = operation_ ? operation_->drawing() : nullptr;
  if (!d) return;
  for (GX_Object* o = d->layer_list().get_head(); o; o = o->next()) {
    auto* layer = static_cast<GX_Layer*>(o);
    const char* name = layer->name().ascii();
    const int row = insert_row(-1, name ? name : "");
    set_item_data(row, layer->handle());
    show_layer(row, *layer);
  }
  reset_sort();
}

void Layer_List_Model::show_layer(int row, const GX_Layer& layer) {
  set_image(row, col_on, layer.visibility() ? img_on : img_off);
  set_image(row, col_frozen, layer.freeze() ? img_frozen : img_thawed);
  set_image(row, col_locked, layer.lock() ? img_locked : img_unlocked);
  set_image(row, col_plot, layer.plot() ? img_plot : img_no_plot);
  set_background(row, col_colour, layer.color());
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
    name = "layer" + std::to_string(n);
    if (!d->find_layer(name.c_str())) break;
  }
  GX_Layer* layer = nullptr;
  if (!api_gx_create_layer(layer, name.c_str(), 0, 0, true, false, false, d) || !layer) return -1;
  const int row = insert_row(-1, name);
  set_item_data(row, layer->handle());
  show_layer(row, *layer);
  return row;
}

Layer_List_Model::Delete Layer_List_Model::delete_layer(int row) {
  if (row < 0 || row >= row_count()) return Delete::refused;
  if (is_zero_name(text(row, col_name))) {
    error_box("该图层为默认图层不能删除");
    return Delete::refused;
  }
  GX_Layer* layer = layer_at(row);
  if (layer) {
    GX_Drawing* d = operation_->drawing();
    if (d->current_layer() == layer) {
      error_box("当前图层不能删除");
      return Delete::refused;
    }
    bool gone = false;
    {
      GX_Undo_Command_Scope command(&operation_->undo_redo(), cp("删除图层").c_str());
      gone = operation_->delete_object(layer, false);
    }
    if (!gone) {
      error_box("图层上的对象无法移到图层0，不能删除该图层");
      return Delete::refused;
    }
    redraw();
  }
  remove_row(row);
  return layer ? Delete::deleted : Delete::no_layer;
}

void Layer_List_Model::toggle(int row, int column) {
  GX_Layer* layer = layer_at(row);
  if (!valid(row, column)) return;
  const int now = image(row, column);
  switch (column) {
    case col_on:
      set_image(row, column, now == img_on ? img_off : img_on);
      if (layer) layer->visibility(now != img_on);
      break;
    case col_frozen:
      set_image(row, column, now == img_thawed ? img_frozen : img_thawed);
      if (layer) layer->freeze(now == img_thawed);
      break;
    case col_locked: {
      const bool lock = now == img_unlocked;
      set_image(row, column, lock ? img_locked : img_unlocked);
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
      set_image(row, column, now == img_no_plot ? img_plot : img_no_plot);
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
  set_background(row, col_colour, colour);
  if (GX_Layer* layer = layer_at(row)) layer->color(colour & 0xFFFFFF);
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
    error_box("图层名字不能相同或不能为空或图层名字不能是0");
    return Commit::refused;
  }
  if (layer) layer->name() = std::string(text_in).c_str();
  set_text(row, column, text_in);
  reset_sort();
  return Commit::renamed;
}

}  // namespace vuelix
