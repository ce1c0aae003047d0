#pragma once

// The bridge between the portal's page and the controls it creates. A page of the portal's
// origin gets a script object per <object> placeholder with the control's member names; its
// calls arrive synchronously on the "vuelix:" scheme and are answered here, on the GUI thread,
// through the control's dispatch table; the control's events go back to the page as script
// callbacks. Each control's native widget is kept over its placeholder as the page scrolls
// and resizes. A page of any other origin (or a frame of one) is refused, and leaving the
// portal's origin drops every control.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <memory>
#include <vector>

#include "platform/com/com_server.h"
#include "shell/bridge/control_host.h"

class QWebEngineView;

namespace morvik {

class PageBridge : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  // The scheme must be known before the application object exists.
  static void register_scheme();

  // Serves `view`'s page (and its profile: one bridge per profile). The view, its profile,
  // the provider and the factory are borrowed and must outlive the bridge.
  PageBridge(QWebEngineView* view, ControlProvider& provider, ControlWidgetFactory& widgets);
  ~PageBridge() override;

  // The one origin whose pages get the bridge ("scheme://host[:port]"); empty for none.
  void set_origin(const QString& origin);
  QString origin() const { return origin_; }

  int control_count() const { return int(controls_.size()); }
  // Live controls by the id the page knows them by (null when gone).
  zy::com::Object* control(int id) const;
  QWidget* control_widget(int id) const;
  QList<int> control_ids() const { return controls_.keys(); }

  // Answers one bridge request (JSON) as if a page of `initiator` had sent it.
  QByteArray answer(const QUrl& request, const QString& initiator);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 signals:
  void controlCreated(int id);

 private:
  struct Control;
  class Sink;

  bool allowed(const QString& initiator) const;
  QByteArray create(const QString& class_name);
  QByteArray call(Control& c, const QString& member, const QString& kind, const QByteArray& args);
  void place(Control& c, const QString& geometry);
  void drop_all();
  // Deletes the dropped controls' widgets once none of them can be on the stack, else tries
  // again shortly.
  void sweep_dropped();
  void deliver(int id, const QString& name, const std::vector<zy::com::Variant>& args);
  void install_script();

  QWebEngineView* view_;
  ControlProvider& provider_;
  ControlWidgetFactory& widgets_;
  QString origin_;
  QString document_;
  int next_id_ = 1;
  QHash<int, std::shared_ptr<Control>> controls_;
  // Dropped controls whose widgets wait to be deleted.
  std::vector<std::shared_ptr<Control>> dropped_;
  bool sweep_due_ = false;
};

}  // namespace morvik
