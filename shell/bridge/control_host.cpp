/*
 * Turns a placeholder's class name into a control, and a control into the native widget shown for
 * it. The provider accepts one ProgID or one class id and goes through the linked module's class
 * factory; the caller owns the result. The widget factories only borrow the control, so it must
 * outlive the widget built on it.
 */
#include "shell/bridge/control_host.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/com/com_types.h"
#include "viewer/public/vuelix_control.h"

namespace morvik {

namespace {

// The stock mouse events' ids and their fixed button codes.
constexpr DISPID kMouseDown = -605;
constexpr DISPID kMouseUp = -607;
constexpr int16_t kButtonDown = 513;
constexpr int16_t kButtonUp = 514;

// Builds a bit mask, so held keys add up: Shift with Alt gives 1 + 4 = 5.
int16_t shift_state(Qt::KeyboardModifiers m) {
  return int16_t((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                 (m & Qt::AltModifier ? 4 : 0));
}

class PlaceholderWidget : public QWidget {
 public:
  PlaceholderWidget(zy::com::Object& control, QWidget* parent)
      : QWidget(parent), control_(control) {
    // Qt does not clear the background of an opaque widget, so paintEvent must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(33, 40, 48));
    p.setPen(QColor(120, 140, 160));
    // A one-pixel outline reaches one pixel past its rectangle's size; without the adjustment the
    // right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Vuelix"));
  }
  void mousePressEvent(QMouseEvent* e) override { fire(kMouseDown, kButtonDown, e); }
  void mouseReleaseEvent(QMouseEvent* e) override { fire(kMouseUp, kButtonUp, e); }

 private:
  void fire(DISPID id, int16_t button, QMouseEvent* e) {
    // A control without an event source simply swallows the click.
    if (zy::com::EventSource* events = control_.events()) {
      const QPoint at = e->position().toPoint();
      events->fire(id, {zy::com::Variant(button), zy::com::Variant(shift_state(e->modifiers())),
                        zy::com::Variant(int32_t(at.x())), zy::com::Variant(int32_t(at.y()))});
    }
  }

  zy::com::Object& control_;
};

}  // namespace

std::unique_ptr<zy::com::Object> VuelixProvider::create(const QString& class_name) {
  const QString name = class_name.trimmed();
  bool ours = name.compare(QLatin1String(vuelix::kControlProgId), Qt::CaseInsensitive) == 0;
  if (!ours && name.startsWith(QLatin1String("clsid:"), Qt::CaseInsensitive)) {
    // Skips the six characters of the prefix; text that does not parse as a GUID leaves the class
    // refused.
    const auto id = zy::com::guid_from_string(name.mid(6).toStdString());
    ours = id && *id == vuelix::CLSID_Vuelix;
  }
  if (!ours) return nullptr;
  void* f = nullptr;
  if (FAILED(DllGetClassObject(&vuelix::CLSID_Vuelix, &zy::com::IID_IClassFactory, &f)) || !f)
    return nullptr;
  std::unique_ptr<zy::com::Object> control;
  if (FAILED(static_cast<zy::com::ClassFactory*>(f)->create_instance(zy::com::IID_IDispatch,
                                                                     control)))
    return nullptr;
  return control;
}

QWidget* VuelixWidgetFactory::create(zy::com::Object& control, QWidget* parent) {
  // The control's run-time type decides, so a foreign control falls through to the placeholder.
  if (auto* ctrl = dynamic_cast<CVuelixCtrl*>(&control))
    return new vuelix::Control_Widget(*ctrl, parent);
  return new PlaceholderWidget(control, parent);
}

QWidget* PlaceholderWidgetFactory::create(zy::com::Object& control, QWidget* parent) {
  return new PlaceholderWidget(control, parent);
}

}  // namespace morvik
