#pragma once

// What the page bridge needs from the outside: something that creates a control for a
// placeholder's class, and something that makes the native widget shown over the placeholder.
// The shell's defaults create the viewer control from the linked control module (no library
// is loaded or registered from the program folder) and show its own control window.

#include <QString>
#include <QWidget>

#include <memory>

#include "platform/com/com_server.h"

namespace morvik {

class ControlProvider {
 public:
  virtual ~ControlProvider() = default;
  // A new control for the placeholder's class ("clsid:{...}" or a ProgID); null when the
  // class is not one this shell hosts.
  virtual std::unique_ptr<zy::com::Object> create(const QString& class_name) = 0;
};

class ControlWidgetFactory {
 public:
  virtual ~ControlWidgetFactory() = default;
  // The widget that stands for `control` over its placeholder, a child of `parent`.
  virtual QWidget* create(zy::com::Object& control, QWidget* parent) = 0;
};

// The viewer control, by its class id or ProgID, through the control module's class factory.
class VuelixProvider : public ControlProvider {
 public:
  std::unique_ptr<zy::com::Object> create(const QString& class_name) override;
};

// The viewer's control window for a viewer control: it shows the control's drawing, and its
// view fires the control's mouse events. Any other control gets the placeholder.
class VuelixWidgetFactory : public ControlWidgetFactory {
 public:
  QWidget* create(zy::com::Object& control, QWidget* parent) override;
};
// A framed, empty widget; mouse presses and releases on it reach the page as the control's
// stock MouseDown and MouseUp events, as the view's will.
class PlaceholderWidgetFactory : public ControlWidgetFactory {
 public:
  QWidget* create(zy::com::Object& control, QWidget* parent) override;
};

}  // namespace morvik
