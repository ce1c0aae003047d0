#pragma once

// The cells of the layer list: each kind of cell has a delegate that shows it and runs its
// action when the list asks (a second click on the cell, see CLayerListCtrl).
//   Layer_Mark_Delegate: on/off, frozen, locked and plotted cells show their mark, a picture
//     of the dialogs' resources; the action switches the cell.
//   Layer_Colour_Delegate: the colour cell shows the layer's colour as its background; the
//     action asks for a colour (the chooser can be replaced; QColorDialog by default).
//   Layer_Name_Delegate: the name cell's line editor. The list places and commits it itself,
//     since a refused name keeps the editor open, which Qt's own editing does not allow.
// The delegates own nothing of the list; the list owns them (children).

#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

// The picture of a mark (Layer_List_Model::Image); a null icon for an unknown one.
VUELIX_API QIcon layer_mark(int image);

class VUELIX_API Layer_Cell_Delegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The cell's action on `index` of `model` (a list index); `parent` hosts any dialog.
  virtual void act(QWidget* parent, QAbstractItemModel* model, const QModelIndex& index) = 0;
};

class VUELIX_API Layer_Mark_Delegate : public Layer_Cell_Delegate {
  Q_OBJECT
 public:
  using Layer_Cell_Delegate::Layer_Cell_Delegate;
  void act(QWidget* parent, QAbstractItemModel* model, const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class VUELIX_API Layer_Colour_Delegate : public Layer_Cell_Delegate {
  Q_OBJECT
 public:
  // The colour for a layer, or none when the user cancels.
  using Chooser = std::function<std::optional<COLORREF>(QWidget* parent, COLORREF initial)>;

  explicit Layer_Colour_Delegate(QObject* parent = nullptr);
  void set_chooser(Chooser chooser) { chooser_ = std::move(chooser); }
  void act(QWidget* parent, QAbstractItemModel* model, const QModelIndex& index) override;

 private:
  Chooser chooser_;
};

class VUELIX_API Layer_Name_Delegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

}  // namespace vuelix
