#pragma once

// CVuelixPropPage: the control's property page "General": controls for the control's
// properties (document, application title, background colour and the border, edge, toolbar,
// status bar and scroll bar switches), read from the control it is given and written back
// through the control's dispatch interface when applied. Only values the user changed are
// written, so a property whose get does not read its state (BackColor, DisplayScroll) is
// left alone unless it is edited.

#include <memory>
#include <string>

#include "platform/com/com_server.h"
#include "platform/com/dispatch.h"
#include "viewer/vuelix_export.h"

class QCheckBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

class VUELIX_API CVuelixPropPage : public zy::com::Object {
 public:
  CVuelixPropPage();
  ~CVuelixPropPage() override;
  CVuelixPropPage(const CVuelixPropPage&) = delete;
  CVuelixPropPage& operator=(const CVuelixPropPage&) = delete;

  zy::com::Dispatch& dispatch() override { return dispatch_; }
  // The page's caption (string 200), CP936.
  std::string caption() const;

  // The control the page edits (borrowed; null for none).
  void SetObjects(zy::com::Dispatch* control) { target_ = control; }
  // The page's controls, filled from the control's properties; owned by `parent`.
  QWidget* create_page(QWidget* parent);
  // The page in a modal box with OK, Cancel and Apply; OK and Apply write the changes.
  std::unique_ptr<QDialog> create_dialog(QWidget* parent);
  // Writes the changed values: S_OK, or the first failed put's result.
  HRESULT Apply();

 private:
  zy::com::TableDispatch<CVuelixPropPage> dispatch_;
  zy::com::Dispatch* target_ = nullptr;
  QWidget* page_ = nullptr;  // owned by its parent
};
