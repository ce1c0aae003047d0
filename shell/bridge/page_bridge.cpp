/*
 * Answers a page's requests with JSON and sends control events back to it as script calls.
 * requestStarted checks where a request comes from, answer picks the operation, create makes a
 * control and returns its id, and call and place work on the control with that id. Live controls
 * sit in controls_; drop_all moves them to dropped_, and sweep_dropped deletes their widgets once
 * nothing can still be running inside them. Setup runs in order: register_scheme, the constructor,
 * then set_origin, until which each request is refused.
 */
#include "shell/bridge/page_bridge.h"

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include "platform/com/dispatch.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/variant_json.h"
#include "shell/core/window_settings.h"
#include "viewer/public/vuelix_control.h"

namespace morvik {

namespace {

const QByteArray kScheme = QByteArrayLiteral("vuelix");
const QString kScriptName = QStringLiteral("vuelix-bridge");

QByteArray reply(QJsonObject o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray failure(const QString& text) {
  return reply(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("e"), text}});
}

// Converted to unsigned so that a failure code, whose top bit is set, prints as eight plain digits
// such as 0x80020003.
QString hex(HRESULT hr) {
  return QStringLiteral("0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0'));
}

}  // namespace

// Shared by the map, a running request, the dropped list and finally the widget's destroyed hook;
// the control object is freed when the last of them lets go.
struct PageBridge::Control {
  int id = 0;
  std::unique_ptr<zy::com::Object> object;
  std::vector<zy::com::MemberInfo> members;
  // Clears itself when the widget is deleted elsewhere, for example along with its parent view.
  QPointer<QWidget> widget;
  // The event subscription; 0 means there is none to end.
  DWORD cookie = 0;
};

// Hands the control's events to the page; holds the bridge weakly, since the control may
// outlive a call into it.
class PageBridge::Sink : public zy::com::EventSink {
 public:
  // Keeps the id rather than the control, so an event from a control already dropped is looked up,
  // not found and ignored.
  Sink(PageBridge* bridge, int id) : bridge_(bridge), id_(id) {}
  void on_event(const zy::com::EventInfo& event, std::vector<zy::com::Variant>& args) override {
    if (bridge_) bridge_->deliver(id_, QString::fromStdString(event.name), args);
  }

 private:
  QPointer<PageBridge> bridge_;
  int id_;
};

void PageBridge::register_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  // Path syntax has no host part: in vuelix:create?cls=... the path is the operation name that
  // answer compares.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Pages reach it from their own origin; the origin check is done here, per request.
  scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

PageBridge::PageBridge(QWebEngineView* view, ControlProvider& provider,
                       ControlWidgetFactory& widgets)
    : view_(view), provider_(provider), widgets_(widgets) {
  QWebEnginePage* page = view->page();
  page->profile()->installUrlSchemeHandler(kScheme, this);
  connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    // Moves within the origin are left to the load handler below.
    if (url_origin(url) != origin_) drop_all();
  });
  // A new document replaces the controls of the old one.
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) drop_all();
  });
}

PageBridge::~PageBridge() {
  // The sweep timer is bound to this object and will not fire after it is gone, so the widgets are
  // deleted directly below, each while its control is still held.
  drop_all();
  // The window goes: nothing is left to wait for.
  for (const std::shared_ptr<Control>& c : std::exchange(dropped_, {}))
    if (c->widget) delete c->widget.data();
  if (view_) view_->page()->profile()->removeUrlSchemeHandler(this);
}

// The script runs at document creation, so a page that is already loaded gets the bridge only when
// it loads again.
void PageBridge::set_origin(const QString& origin) {
  origin_ = origin;
  if (url_origin(view_->page()->url()) != origin_) drop_all();
  install_script();
}

void PageBridge::install_script() {
  QWebEngineScriptCollection& scripts = view_->page()->scripts();
  // Removes the earlier script by name; otherwise the one for the old origin would go on running
  // beside the new one.
  for (const QWebEngineScript& s : scripts.find(kScriptName)) scripts.remove(s);
  if (origin_.isEmpty()) return;
  QWebEngineScript s;
  s.setName(kScriptName);
  s.setSourceCode(bridge_script(origin_));
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The page's own code must see the objects, and deliver runs its callbacks in this same world.
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(false);
  scripts.insert(s);
}

zy::com::Object* PageBridge::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it.value()->object.get();
}

QWidget* PageBridge::control_widget(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it.value()->widget.data();
}

// Both the sender and the page now shown must be of the origin, so a matching frame inside a
// foreign page is refused. The empty check comes first because two empty strings would compare
// equal.
bool PageBridge::allowed(const QString& initiator) const {
  return !origin_.isEmpty() && initiator == origin_ &&
         url_origin(view_->page()->url()) == origin_;
}

void PageBridge::requestStarted(QWebEngineUrlRequestJob* job) {
  // Operation and arguments travel in the URL, so no other method is needed.
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString initiator = url_origin(job->initiator());
  if (!allowed(initiator)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The answer may run nested event loops (a read, a box) in which the page goes and takes
  // its request with it: the job is looked at again only if it is still there.
  const QPointer<QWebEngineUrlRequestJob> alive(job);
  const QByteArray data = answer(job->requestUrl(), initiator);
  if (!alive) return;
  // Parented to the job, so the buffer stays readable while the reply is sent and goes with it.
  auto* body = new QBuffer(job);
  body->setData(data);
  job->reply(QByteArrayLiteral("application/json"), body);
}

QByteArray PageBridge::answer(const QUrl& request, const QString& initiator) {
  // Checked here as well, because answer is public and can be called without requestStarted.
  if (!allowed(initiator)) return failure(QStringLiteral("this page may not use the control"));
  const QUrlQuery q(request);
  const QString doc = q.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
  // The page sends a token for its document with each request. A changed token means a new
  // document, so controls of the previous one go before the request is served.
  if (doc != document_) {
    drop_all();
    document_ = doc;
  }
  const QString op = request.path();
  if (op == u"create")
    return create(q.queryItemValue(QStringLiteral("cls"), QUrl::FullyDecoded));
  // A missing or malformed id converts to 0, which matches nothing as ids start at 1.
  auto it = controls_.find(q.queryItemValue(QStringLiteral("c")).toInt());
  if (it == controls_.end()) return failure(QStringLiteral("the control is gone"));
  std::shared_ptr<Control> c = it.value();  // a call may drop the controls meanwhile
  if (op == u"call")
    return call(*c, q.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded),
                q.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded),
                q.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded).toUtf8());
  if (op == u"place") {
    place(*c, q.queryItemValue(QStringLiteral("g"), QUrl::FullyDecoded));
    return reply({{QStringLiteral("ok"), true}});
  }
  return failure(QStringLiteral("unknown request"));
}

QByteArray PageBridge::create(const QString& class_name) {
  auto c = std::make_shared<Control>();
  c->object = provider_.create(class_name);
  if (!c->object) return failure(QStringLiteral("no control of class %1").arg(class_name));
  // Taken only once the control exists, and not reused, so a stale id in the page cannot reach a
  // newer control.
  c->id = next_id_++;
  c->members = c->object->dispatch().members();
  // Events fired before the insert below are discarded, since deliver does not know the id yet.
  if (zy::com::EventSource* events = c->object->events())
    c->cookie = events->advise(std::make_shared<Sink>(this, c->id));
  c->widget = widgets_.create(*c->object, view_);
  // Stays hidden until the first place request gives it a position.
  if (c->widget) c->widget->hide();
  QJsonArray members;
  for (const zy::com::MemberInfo& m : c->members)
    members.append(QJsonObject{{QStringLiteral("n"), QString::fromStdString(m.name)},
                               {QStringLiteral("p"), m.kind == zy::com::MemberInfo::property}});
  // Inserted before the signal, so a slot can already look the control up by its id.
  controls_.insert(c->id, c);
  emit controlCreated(c->id);
  return reply({{QStringLiteral("ok"), true},
                {QStringLiteral("id"), c->id},
                {QStringLiteral("members"), members}});
}

// Converts the JSON arguments, resolves the name to an id and invokes it. Failures come back as an
// answer with ok false and a text, not as a failed request.
QByteArray PageBridge::call(Control& c, const QString& member, const QString& kind,
                            const QByteArray& args_json) {
  QJsonParseError perr;
  const QJsonDocument doc = QJsonDocument::fromJson(args_json, &perr);
  if (perr.error != QJsonParseError::NoError || !doc.isArray())
    return failure(QStringLiteral("%1: the arguments are not a list").arg(member));
  std::vector<zy::com::Variant> args;
  for (const QJsonValue& v : doc.array()) args.push_back(variant_from_json(v));

  zy::com::Dispatch& d = c.object->dispatch();
  DISPID id = 0;
  HRESULT hr = d.get_id(member.toStdString(), id);
  if (FAILED(hr)) return failure(QStringLiteral("%1: no such member (%2)").arg(member, hex(hr)));
  // A plain call may mean a method or a property read with arguments, so both are allowed; get and
  // put narrow it to one.
  WORD flags = zy::com::DISPATCH_METHOD | zy::com::DISPATCH_PROPERTYGET;
  if (kind == u"get") flags = zy::com::DISPATCH_PROPERTYGET;
  else if (kind == u"put") flags = zy::com::DISPATCH_PROPERTYPUT;
  zy::com::Variant result;
  zy::com::ExcepInfo err;
  hr = d.invoke(id, flags, args, &result, &err);
  if (FAILED(hr)) {
    const QString text = err.description.empty() ? QStringLiteral("the call failed")
                                                  : QString::fromStdString(err.description);
    return failure(QStringLiteral("%1: %2 (%3)").arg(member, text, hex(hr)));
  }
  QJsonObject out;
  // By-reference arguments are read back from args after the call and keyed by position: a changed
  // second argument is sent as "1" in out. Arguments the page left off are skipped.
  for (const zy::com::MemberInfo& m : c.members) {
    if (m.id != id) continue;
    for (size_t i = 0; i < m.params.size() && i < args.size(); ++i)
      if (m.params[i].by_ref) out.insert(QString::number(i), json_from_variant(args[i]));
  }
  QJsonObject r{{QStringLiteral("ok"), true}};
  const QJsonValue value = json_from_variant(result);
  // A call without a result leaves r out altogether.
  if (!value.isUndefined()) r.insert(QStringLiteral("r"), value);
  if (!out.isEmpty()) r.insert(QStringLiteral("out"), out);
  return reply(r);
}

// Expects "x,y,width,height,visible" in page pixels and ignores any other count of fields.
void PageBridge::place(Control& c, const QString& geometry) {
  if (!c.widget) return;
  const QStringList g = geometry.split(u',');
  if (g.size() != 5) return;
  // Page pixels become widget pixels through the zoom: "10,20,100,50,1" at 1.5 gives position
  // 15,30 and size 150 by 75.
  const double zoom = view_->page()->zoomFactor();
  const QRect r(qRound(g[0].toInt() * zoom), qRound(g[1].toInt() * zoom),
                qRound(g[2].toInt() * zoom), qRound(g[3].toInt() * zoom));
  c.widget->setGeometry(r);
  // A placeholder that has collapsed to nothing hides the widget even when flagged visible.
  c.widget->setVisible(g[4] == u"1" && !r.isEmpty());
  c.widget->raise();
}

void PageBridge::drop_all() {
  // Taken out first: a control's teardown may fire events or re-enter the bridge.
  // A control may be inside a dialog, a message box, a print run or a read of its own (the
  // page left meanwhile): its widget is hidden now and deleted once that is over.
  const QHash<int, std::shared_ptr<Control>> gone = std::exchange(controls_, {});
  for (const std::shared_ptr<Control>& c : gone) {
    if (c->widget) c->widget->hide();
    // Unsubscribed at once, though the control itself may live on until the sweep.
    if (zy::com::EventSource* events = c->object->events(); events && c->cookie)
      events->unadvise(c->cookie);
    c->cookie = 0;
    dropped_.push_back(c);
  }
  // The flag keeps a single timer pending, however many drops happen before it fires.
  if (!dropped_.empty() && !sweep_due_) {
    sweep_due_ = true;
    QTimer::singleShot(0, this, &PageBridge::sweep_dropped);
  }
}

// Runs from the event loop, which may be a nested one inside a control's own call; hence the test
// before anything is deleted.
void PageBridge::sweep_dropped() {
  sweep_due_ = false;
  // A modal dialog or message box, the open's wait for its reader, or a print run turning
  // the event loop may hold a dropped control's view or job on the stack.
  if (QApplication::activeModalWidget() || vuelix::module_busy()) {
    // Still busy: look again in 50 ms and leave the list as it is.
    sweep_due_ = true;
    QTimer::singleShot(50, this, &PageBridge::sweep_dropped);
    return;
  }
  for (const std::shared_ptr<Control>& c : std::exchange(dropped_, {})) {
    // With no widget left, the control is released when this list goes.
    if (!c->widget) continue;
    // The control lives as long as its widget, which shows its view.
    connect(c->widget.data(), &QObject::destroyed, [c] {});
    // The hook connected above holds the control until the widget's destructor has run, so the
    // widget's reference to it stays valid throughout.
    c->widget->deleteLater();
  }
}

void PageBridge::deliver(int id, const QString& name, const std::vector<zy::com::Variant>& args) {
  if (!controls_.contains(id)) return;
  QJsonArray list;
  for (const zy::com::Variant& v : args) {
    const QJsonValue j = json_from_variant(v);
    // An argument with no JSON form is sent as null, so that those after it keep their positions.
    list.append(j.isUndefined() ? QJsonValue() : j);
  }
  // The array is the argument list for fire, for example [2,"MouseDown",[513,1,10,20]]. The script
  // tests for window.__vuelix first, so a document without the bridge ignores it. Nothing is read
  // back, so the page cannot change the event's arguments.
  const QByteArray payload =
      QJsonDocument(QJsonArray{id, name, list}).toJson(QJsonDocument::Compact);
  // Delivered after the page's current script task, as a posted callback.
  view_->page()->runJavaScript(
      QStringLiteral("window.__vuelix && window.__vuelix.fire.apply(null, %1);")
          .arg(QString::fromUtf8(payload)),
      QWebEngineScript::MainWorld);
}

}  // namespace morvik
