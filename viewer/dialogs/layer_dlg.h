#pragma once

// CLayerDlg "图层": the layers of the view's drawing in a CLayerListCtrl, with 新建 (a new
// layer, its name in the editor), 删除 (the selected layer with its entities), 当前图层 (the
// selected layer's name into the current-layer box) and the layer count. Changes reach the
// drawing at once; OK makes the layer named in the current-layer box the drawing's current
// layer (none for an empty or unknown name) and its colour the colour of new entities;
// Cancel keeps what was done.
//
// The view keeps one dialog for its life and runs it with its operation (borrowed for the
// run); each run starts with the drawing's current layer in the current-layer box.

#include <QDialog>
#include <string>

#include "viewer/vuelix_export.h"

class GX_Operation;
class QLineEdit;

namespace vuelix {

class CLayerListCtrl;

class VUELIX_API CLayerDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLayerDlg(QWidget* parent = nullptr);

  // Fills the list from the operation's drawing and runs the dialog modally.
  int run(GX_Operation* operation);
  // Fills the list (what run does before it shows the dialog); tests drive the dialog then.
  void load(GX_Operation* operation);

  CLayerListCtrl& list() const { return *list_; }
  std::string current_layer_text() const;  // code page 936
  QString count_text() const;

  void on_new_layer();
  void on_delete_layer();
  void on_current_layer();
  void accept() override;

 private:
  void update_count();

  CLayerListCtrl* list_;
  QLineEdit* current_;
  QLineEdit* count_;
  GX_Operation* operation_ = nullptr;
};

}  // namespace vuelix
