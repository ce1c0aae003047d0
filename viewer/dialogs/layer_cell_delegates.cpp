/*
 * Draws the state marks, runs the click actions and makes the name editor for the cells of a layer
 * table. Both actions write through the model's setData under a Layer_List_Model role, so the
 * delegates hold no layer state of their own. The colour action first asks a replaceable chooser,
 * and writes nothing when that returns no colour.
 */
#include "viewer/dialogs/layer_cell_delegates.h"

#include <QColorDialog>
#include <QLineEdit>

#include "viewer/dialogs/layer_list_model.h"

namespace vuelix {
namespace {

using M = Layer_List_Model;

// By Layer_List_Model::Image.
constexpr const char* kMarkFiles[] = {
    ":/vuelix/dialogs/marks/layer_off.xpm",    ":/vuelix/dialogs/marks/layer_on.xpm",
    ":/vuelix/dialogs/marks/layer_frozen.xpm", ":/vuelix/dialogs/marks/layer_thawed.xpm",
    ":/vuelix/dialogs/marks/layer_locked.xpm", ":/vuelix/dialogs/marks/layer_unlocked.xpm",
    ":/vuelix/dialogs/marks/layer_plot.xpm",   ":/vuelix/dialogs/marks/layer_no_plot.xpm",
};
// Eight pictures, whose position is the mark's number; their order also fixes which two form a
// pair.
constexpr int kMarks = int(std::size(kMarkFiles));

// Marks come in pairs, each the other's switched state.
int switched(int mark) { return mark ^ 1; }

std::optional<COLORREF> ask_colour(QWidget* parent, COLORREF initial) {
  // A COLORREF has red in its low byte: 0x0000FF becomes QColor(255, 0, 0), and the return below
  // packs it the same way.
  const QColor c = QColorDialog::getColor(
      QColor(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF)), parent);
  if (!c.isValid()) return std::nullopt;
  return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

}  // namespace

QIcon layer_mark(int image) {
  // Built on the first call and shared by later ones, so painting a cell does not load the
  // pictures again.
  static const std::vector<QIcon> icons = [] {
    std::vector<QIcon> v;
    for (const char* f : kMarkFiles) v.emplace_back(QString::fromLatin1(f));
    return v;
  }();
  return image >= 0 && image < kMarks ? icons[size_t(image)] : QIcon();
}

void Layer_Mark_Delegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QVariant mark = index.data(M::mark_role);
  if (!mark.isValid()) return;
  option->icon = layer_mark(mark.toInt());
  // The style draws the icon only with this flag; an unknown mark leaves the cell without one.
  if (!option->icon.isNull()) option->features |= QStyleOptionViewItem::HasDecoration;
}

void Layer_Mark_Delegate::act(QWidget*, QAbstractItemModel* model, const QModelIndex& index) {
  const QVariant mark = index.data(M::mark_role);
  // Flipping the lowest bit stays inside the pair: frozen 2 becomes thawed 3, and 3 becomes 2.
  if (model && mark.isValid()) model->setData(index, switched(mark.toInt()), M::mark_role);
}

Layer_Colour_Delegate::Layer_Colour_Delegate(QObject* parent)
    : Layer_Cell_Delegate(parent), chooser_(&ask_colour) {}

void Layer_Colour_Delegate::act(QWidget* parent, QAbstractItemModel* model,
                                const QModelIndex& index) {
  // set_chooser can store an empty function, and calling that would throw.
  if (!model || !chooser_) return;
  // The chooser starts from black, whatever the layer's colour.
  if (std::optional<COLORREF> c = chooser_(parent, 0))
    model->setData(index, uint(*c), M::colour_role);
}

QWidget* Layer_Name_Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
  // The text keeps the column's horizontal alignment, so it does not jump when the editor opens;
  // the vertical part is replaced by centring.
  editor->setAlignment((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  return editor;
}

void Layer_Name_Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor))
    line->setText(index.data(Qt::EditRole).toString());
}

}  // namespace vuelix
