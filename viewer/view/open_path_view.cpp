// The view's open path: every open of a drawing ends here.

#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>
#include <QTimer>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_kernel_globals.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/cancel.h"
#include "platform/codec.h"
#include "platform/ui_scopes.h"
#include "platform/ui_service.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/dialogs/code_page_path.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/print/print_members.h"
#include "viewer/view/open_path.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_tran.h"

namespace {

constexpr COLORREF kProgressColour = RGB(0, 255, 0);

void error_box(UINT text) {
  MessageBoxA(nullptr, vuelix::load_text(text).c_str(), get_app_title(),
              MB_OK | MB_ICONERROR);
}

// Tells the user why a file did not open, in plain words; `details` (CP936) is what the
// reader said, for those who unfold it.
void tell_open_failure(vuelix::Open_Problem problem, const std::string& path,
                       const std::string& version = {}, const std::string& details = {}) {
  if (problem == vuelix::Open_Problem::none) return;
  QString text = vuelix::load_qtext(vuelix::open_problem_text(problem));
  if (text.contains(QLatin1String("%1"))) text = text.arg(zy::qstr_from_cp936(path));
  if (text.contains(QLatin1String("%2"))) text = text.arg(QString::fromStdString(version));
  MessageBoxDetailsA(nullptr, zy::cp936_from_qstr(text).c_str(), details.c_str(),
                     get_app_title(), MB_OK | MB_ICONERROR);
}

// Holds back the boxes a reader shows while it runs: its errors become the details of the
// open's own message, its notes are shown once it is done. Questions and warnings still reach
// the user. Installed for the reading thread alone (zy::ThreadUiOverride): boxes of other code
// meanwhile are theirs.
class Reader_Boxes : public zy::UiService {
 public:
  Reader_Boxes() : previous_(zy::ui_service()) {}
  int message_box(HWND owner, std::string_view text, std::string_view caption,
                  UINT flags) override {
    // A cancelled read has nothing more to say: its last words are about what it left out.
    if (zy::work_cancelled()) return zy::message_box_default(flags);
    // Questions, warnings and the binder's word that the plug-in is missing or broken reach
    // the user as they are.
    if ((flags & MB_TYPEMASK) != MB_OK || (flags & MB_ICONMASK) == MB_ICONEXCLAMATION)
      return previous_.message_box(owner, text, caption, flags);
    std::lock_guard lock(mutex_);
    if ((flags & MB_ICONMASK) == MB_ICONINFORMATION)
      notes_.push_back({std::string(caption), std::string(text)});
    else
      errors_ += (errors_.empty() ? "" : "\n") + std::string(text);
    return IDOK;
  }
  // A note with details is a reader's word that it mended the file: what could be read was
  // read, the rest is lost.
  int message_box_details(HWND owner, std::string_view text, std::string_view details,
                          std::string_view caption, UINT flags) override {
    if ((flags & MB_TYPEMASK) == MB_OK && (flags & MB_ICONMASK) == MB_ICONINFORMATION &&
        !details.empty())
      repaired_ = true;
    return zy::UiService::message_box_details(owner, text, details, caption, flags);
  }
  const std::string& errors() const { return errors_; }
  // The reader mended the file and told so in a held note.
  bool repaired() const { return repaired_; }
  // The held notes (caption, text), to be shown once the read is over.
  std::vector<std::pair<std::string, std::string>> take_notes() { return std::move(notes_); }

 private:
  zy::UiService& previous_;
  std::mutex mutex_;
  std::string errors_;
  std::vector<std::pair<std::string, std::string>> notes_;
  std::atomic<bool> repaired_{false};
};

// Shows notes a reader held back and gives them as one text.
std::string show_notes(const std::vector<std::pair<std::string, std::string>>& notes) {
  std::string all;
  for (const auto& [caption, text] : notes) {
    zy::ui_service().message_box(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
    all += (all.empty() ? "" : "\n") + text;
  }
  return all;
}

}  // namespace

namespace {

// How a reader treats the view's drawing.
enum class Reader { replaces, adds };

// A reader fills the drawing of `target`, the active operation of the thread it runs on (a
// new drawing's operation on a worker, or the view's own); `at` is where a picture goes.
using Read_Fn = bool (*)(GX_Operation& target, const char* path, const Zy_Pt& at);

struct Branch {
  Reader kind;
  bool pause_undo;  // the reader's additions are not undone one by one
  bool active_view;  // zoom to the drawing's "*Active" view when it has one
  Read_Fn read;
  // The reader builds each entity's display as it adds it; building them all again after it
  // would double the open's cost for the same result.
  bool builds = false;
  // What the user is told when the reader fails (unless the binder said the plug-in is
  // missing); the reader's own boxes are held back and become the message's details.
  vuelix::Open_Problem on_failure = vuelix::Open_Problem::damaged;
};

// The target's drawing is handed to the native reader; it reads no global state.
bool read_native(GX_Operation& target, const char* path, const Zy_Pt&) {
  return target.load_jxn(path);
}
bool read_acad(GX_Operation&, const char* path, const Zy_Pt&) {
  char note[512] = {};
  return vuelix::call_import_acad_file(path, note);
}
// The system's exchange plug-in reads DWF; the outside DWF plug-in is not needed for it.
bool read_dwf(GX_Operation&, const char* path, const Zy_Pt&) {
  return vuelix::call_import_dwf_file(path);
}
bool read_dgn(GX_Operation&, const char* path, const Zy_Pt&) {
  return vuelix::call_api_read_dgn_fun(path);
}
bool read_hpgl(GX_Operation&, const char* path, const Zy_Pt&) {
  return vuelix::call_import_plt(path);
}
bool read_mif(GX_Operation&, const char* path, const Zy_Pt&) {
  return vuelix::call_import_mif(path);
}
bool read_rml(GX_Operation&, const char* path, const Zy_Pt&) {
  return vuelix::call_import_rml(path);
}
// Any other file is a picture: one image entity at the centre of the view.
bool read_image(GX_Operation&, const char* path, const Zy_Pt& at) {
  return api_gx_create_image(path, at) != 0;
}

// The reader of an extension (lower case, no dot).
Branch branch_for(const std::string& ext) {
  using vuelix::Open_Problem;
  if (ext == "dwf") return {Reader::adds, true, false, read_dwf};
  if (ext == "dgn") return {Reader::replaces, false, false, read_dgn};
  if (ext == "dwg" || ext == "dxf") return {Reader::replaces, true, true, read_acad, true};
  if (ext == "jxn" || ext == "krx") return {Reader::replaces, false, false, read_native};
  for (const char* hpgl : {"plt", "hgl", "hpg", "hp", "hpgl", "pgl", "ppd", "pmd", "prt"})
    if (ext == hpgl) return {Reader::replaces, true, false, read_hpgl};
  if (ext == "rml") return {Reader::adds, false, false, read_rml};
  if (ext == "mif") return {Reader::adds, true, false, read_mif};
  return {Reader::replaces, false, false, read_image, false, Open_Problem::not_drawing};
}

// Where the drawing's entity and layer lists ended before a reader that adds to it started.
struct Added_Mark {
  GX_Object* entity_tail = nullptr;
  GX_Object* layer_tail = nullptr;
};

Added_Mark mark_added(GX_Drawing* d) {
  if (!d) return {};
  return {d->object_list().get_tail(), d->layer_list().get_tail()};
}

// Deletes what a failed reader added after `mark`: its entities, then the layers it created
// that no entity uses any more (a null tail stands for the whole list; the current layer and
// layer "0" stay).
void drop_added(GX_Operation& op, const Added_Mark& mark) {
  GX_Drawing* d = op.drawing();
  if (!d) return;
  std::vector<GX_Object*> added;
  for (GX_Object* o = mark.entity_tail ? mark.entity_tail->next() : d->object_list().get_head();
       o; o = o->next())
    added.push_back(o);
  for (GX_Object* o : added) op.delete_object(o, false);
  std::vector<GX_Layer*> layers;
  for (GX_Object* o = mark.layer_tail ? mark.layer_tail->next() : d->layer_list().get_head(); o;
       o = o->next())
    if (o->object_id() == gx_id::id_layer) layers.push_back(static_cast<GX_Layer*>(o));
  for (GX_Layer* l : layers)
    if (d->layer_users(l).empty()) op.delete_object(l, false);
}

// True where work may run apart: a Qt application runs and this is its thread, so this
// thread can wait for the worker in an event loop.
bool can_wait_for_worker() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Whether the reader leaves the texts' display to be built after it (see `Branch::builds`).
bool needs_build(GX_Operation& op, const Branch& branch) {
  return !branch.builds ||
         op.system_setting().get_bool_val(gx_setting::flag_text_rect_from_file) != 0;
}

// What the view needs of a drawing just read before its first frame, done where the drawing
// was read: the displays the reader left unbuilt, the extents, and the model space's area
// index (built on first use otherwise, in the first frame, while the window waits).
void prepare_read_drawing(GX_Operation& op, const Branch& branch) {
  GX_Drawing* d = op.drawing();
  if (!d) return;
  // The reader's copies are gone: their pages go back before the index and the first frame
  // take more.
  malloc_trim(0);
  zy::stop_if_cancelled();
  if (needs_build(op, branch)) d->build_draw(false);
  zy::stop_if_cancelled();
  d->rebuild_max_rect();
  if (GX_Area_Index* index = GX_Area_Index::of(d->object_list())) {
    std::vector<GX_Drawable*> none;
    index->query(0, 0, 0, 0, none);
  }
}

int g_reads = 0;  // views waiting for a worker (all on the window thread)

// Runs `job` on a worker thread while this thread waits in an event loop that paints, runs
// timers and takes input (a Read_Gate says what input may do), under the wait cursor. The
// loop also ends when the application quits (its exit ends every loop at once and for good):
// `stop` then asks the job to end, and the job's questions to this thread give up, so the
// quit does not wait for the whole read. Whatever happened, the job is over on return.
void wait_for_worker(const std::function<void()>& job, const std::function<void()>& stop) {
  ++g_reads;
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  QEventLoop wait;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    job();
    done = true;
    QMetaObject::invokeMethod(&wait, [&wait] { wait.quit(); }, Qt::QueuedConnection);
  });
  // An exit of the application while the loop turns ends it with the exit's code; a loop begun
  // after an exit (which a loop that is no program's main one outlives) ends at once with -1,
  // and the work then goes on to its end while events are handled here.
  const int ended = wait.exec();
  if (!done && ended != -1) stop();
  else
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  if (gui) QGuiApplication::restoreOverrideCursor();
  --g_reads;
}

// While a drawing is read, input to the control's own widgets is refused: Esc cancels the
// read, any other key, click or wheel turn is refused at once with a word in the status pane,
// and nothing waits to fire on the new drawing. Input to other windows (the read's box, a box
// the reader asks, the host's own windows) goes on as ever, and so does closing the window.
class Read_Gate : public QObject {
 public:
  Read_Gate(QWidget* root, std::function<void()> cancel, std::function<void()> refuse)
      : root_(root), cancel_(std::move(cancel)), refuse_(std::move(refuse)) {
    if (root_) QCoreApplication::instance()->installEventFilter(this);
  }
  ~Read_Gate() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }
  Read_Gate(const Read_Gate&) = delete;
  Read_Gate& operator=(const Read_Gate&) = delete;

  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: case QEvent::MouseMove: case QEvent::Wheel:
      case QEvent::ContextMenu: case QEvent::TabletPress: case QEvent::TabletRelease:
      case QEvent::TabletMove: case QEvent::TouchBegin: case QEvent::TouchUpdate:
      case QEvent::TouchEnd: case QEvent::Drop: case QEvent::DragEnter: case QEvent::DragMove:
        break;
      default: return false;
    }
    if (!o->isWidgetType() || !inside(static_cast<QWidget*>(o))) return false;
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        // Taken by the control: no shortcut of the window fires on it, the key press comes.
        e->accept();
        return true;
      case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) cancel_();
        else if (!k->isAutoRepeat() && !is_modifier(k->key())) refuse_();
        return true;
      }
      case QEvent::MouseButtonPress: case QEvent::MouseButtonDblClick: case QEvent::Wheel:
        refuse_();
        return true;
      default: return true;
    }
  }

 private:
  static bool is_modifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_NumLock;
  }
  // The control's widgets; not a window of its own that hangs on them (a box, a menu).
  bool inside(const QWidget* w) const {
    for (; w; w = w->parentWidget()) {
      if (w == root_) return true;
      if (w->isWindow()) return false;
    }
    return false;
  }

  QPointer<QWidget> root_;
  std::function<void()> cancel_, refuse_;
};

// The box a read shows once it takes a while: what is being done and a Cancel that stops it
// (Esc in the box does the same). Not modal, so the window can still be closed, and shown
// without taking the keys from the window (its Esc cancels too). Null without a widgets
// application. Its parent may take it away with it.
constexpr int kReadBoxDelayMs = 300;
QProgressDialog* read_box(zy::Cancel_Token& cancel, QWidget* parent) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  auto* box = new QProgressDialog(parent);
  box->setObjectName(QStringLiteral("read_box"));
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->setWindowTitle(zy::qstr_from_cp936(get_app_title() ? get_app_title() : ""));
  box->setLabelText(vuelix::load_qtext(vuelix::res::msg_reading));
  box->setCancelButtonText(QString::fromUtf8(zy::ui_pick("取消", "Cancel")));
  box->setAutoClose(false);
  box->setAutoReset(false);
  box->setRange(0, 0);
  box->setMinimumDuration(kReadBoxDelayMs);
  QObject::connect(box, &QProgressDialog::canceled, [&cancel] { cancel.cancel(); });
  QObject::connect(box, &QDialog::rejected, [&cancel] { cancel.cancel(); });
  // A timer of the box's own goes with it: a read that ends sooner leaves nothing to wake the
  // idle window later.
  auto* show_later = new QTimer(box);
  show_later->setSingleShot(true);
  QObject::connect(show_later, &QTimer::timeout, box, [box] {
    if (!box->wasCanceled()) box->show();
  });
  show_later->start(kReadBoxDelayMs);
  return box;
}

// What a read apart came to: the drawing read (null when it failed or was cancelled).
struct Read_Outcome {
  std::shared_ptr<GX_Drawing> drawing;
  bool cancelled = false;
  bool binder_told = false;  // the plug-in binder's box said why nothing was read
};

// Reads `path` on a worker thread, with an operation of its own that is that thread's active
// one, and prepares the drawing for its first frame there. A reader that replaces reads into a
// new drawing named `name`; one that adds reads into `into`, the view's drawing, shared with
// the worker while the window holds its frames and input. The view's operation stays this
// thread's active one, so nothing this thread does meanwhile reaches the reader's drawing; the
// settings the reader reads and sets go from it and back to it. The reader's boxes go to
// `boxes`; `cancel` stops it. No drawing when the reader failed, was cancelled or the view went
// meanwhile (`alive` tells); what an adding reader left in `into` is then the caller's to drop.
Read_Outcome read_apart(GX_Operation& view_op, const vuelix::Liveness::Watch& alive,
                        const std::string& path, const std::string& name, const Branch& branch,
                        const Zy_Pt& at, Reader_Boxes& boxes, zy::Cancel_Token& cancel,
                        const std::shared_ptr<GX_Drawing>& into) {
  // No malloc settings here: any of them fixes the process's mmap threshold at 128 KB, and
  // every larger block after it is fresh pages from the system.
  auto reader = std::make_unique<GX_Operation>();
  reader->system_setting() = view_op.system_setting();
  if (into) reader->drawing(into);
  else reader->create_drawing(name.c_str());
  if (branch.pause_undo) reader->rec_cmd_pause();
  std::atomic<bool> ok{false}, told{false};
  wait_for_worker(
      [&] {
        zy::Cancel_Scope scope(cancel);
        zy::ThreadUiOverride own_boxes(boxes);
        gx_set_active_operation(reader.get());
        try {
          ok = branch.read(*reader, path.c_str(), at);
          told = vuelix::last_binding_failed();
          if (ok && !cancel.cancelled()) prepare_read_drawing(*reader, branch);
        } catch (const zy::Work_Cancelled&) {
          ok = false;
        }
        gx_set_active_operation(nullptr);
      },
      [&cancel] { cancel.cancel(); });
  if (branch.pause_undo) reader->rec_cmd_continue();
  Read_Outcome out;
  out.cancelled = cancel.cancelled();
  out.binder_told = told;
  if (!ok || out.cancelled || alive.gone()) return out;
  view_op.system_setting() = reader->system_setting();
  out.drawing = reader->shared_drawing();
  return out;
}

// The box a download shows: what is being fetched, how far it came, and a cancel that aborts
// the transfer. Null without a widgets application. Its parent may take it away with it.
QProgressDialog* download_box(vuelix::Download_Watch& watch, QWidget* parent) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  auto* box = new QProgressDialog(parent);
  box->setWindowTitle(zy::qstr_from_cp936(get_app_title() ? get_app_title() : ""));
  box->setLabelText(
      QString::fromUtf8(zy::ui_pick("正在下载图形文件...", "Downloading the drawing...")));
  box->setCancelButtonText(QString::fromUtf8(zy::ui_pick("取消", "Cancel")));
  box->setWindowModality(Qt::ApplicationModal);
  box->setAutoClose(false);
  box->setAutoReset(false);
  box->setRange(0, 0);
  QObject::connect(box, &QProgressDialog::canceled, [&watch] { watch.cancel = true; });
  auto* tick = new QTimer(box);
  QObject::connect(tick, &QTimer::timeout, box, [box, &watch] {
    const long long total = watch.total, now = watch.received;
    if (total <= 0) return;
    box->setRange(0, 1000);
    box->setValue(int(std::min<long long>(1000, now * 1000 / total)));
  });
  tick->start(100);
  box->show();
  return box;
}

}  // namespace

std::string CVuelixView::incomplete_mark() const {
  return incomplete_ ? zy::ui_pick("[图形不完整]", "[Incomplete drawing]") : std::string();
}

bool vuelix::open_read_active() { return g_reads > 0; }

namespace {
std::string refusal_text() {
  return zy::ui_pick("图形文件仍在读取中，请稍候；按 Esc 键取消读取。",
                     "The drawing is still being read; press Esc to cancel.");
}
}  // namespace

void CVuelixView::refuse_while_reading() {
  status_ = refusal_text();
  if (host_) host_->status_text(status_);
}

void CVuelixView::cancel_read() {
  if (read_cancel_) read_cancel_->cancel();
  if (transfer_) transfer_->cancel = true;
}

bool CVuelixView::download(const std::string& address, vuelix::Temp_File& into,
                           std::string* error, const std::string& user,
                           const std::string& password) {
  if (!can_wait_for_worker()) return vuelix::download(address, into, error, user, password);
  if (reading_ || vuelix::print_run_active()) {
    if (error) *error = "busy";
    return false;
  }
  const vuelix::Liveness::Watch alive = watch();
  vuelix::Download_Watch transfer;
  std::string why;
  bool ok = false;
  reading_ = true;
  transfer_ = &transfer;
  const QPointer<QProgressDialog> box = download_box(transfer, dialog_parent());
  wait_for_worker([&] { ok = vuelix::download(address, into, &why, user, password, &transfer); },
                  [&transfer] { transfer.cancel = true; });
  delete box.data();
  if (error) *error = alive.gone() ? std::string("cancelled") : why;
  if (alive.gone()) {
    into.remove();
    return false;
  }
  transfer_ = nullptr;
  reading_ = false;
  return ok;
}

bool CVuelixView::open_file(const std::string& path) { return open_source(path, {}); }

bool CVuelixView::open_native_file(const std::string& native) {
  return open_source(zy::utf8_to_cp936(vuelix::trim_right(native)), vuelix::trim_right(native));
}

bool CVuelixView::open_history_entry(const std::string& name) {
  const auto native = native_names_.find(name);
  return native == native_names_.end() ? open_file(name) : open_native_file(native->second);
}

// What one open carries from step to step (see open_source).
struct CVuelixView::Open_Job {
  std::string path, native;  // as the caller gave them
  std::string source;        // `path` without trailing blanks: the name shown and stored
  vuelix::Temp_File fetched;  // the download, gone with the open
  std::string local_native;   // the local file (UTF-8)
  std::optional<vuelix::Code_Page_Path> reader_path;  // held while the reader runs
  std::string local;         // the path the reader takes (CP936)
  std::string drawing_name;  // the file's name, not a link's
  Branch branch{};
  bool replaces = true;
  bool apart = false;        // the reader runs on a worker thread
  Zy_Pt at;                  // where a picture goes
  // What a failed read puts back.
  std::shared_ptr<GX_Drawing> old;
  std::vector<GX_Drawable*> selected;
  Added_Mark mark;
  struct Saved_View {
    Zy_Tran zoom, zoom3d;
    bool flag3d = false;
  };
  std::optional<Saved_View> view_before;
  GX_Layout* layout_before = nullptr;
  std::optional<Reader_Boxes> boxes;
  bool ok = false, cancelled = false, binder_told = false;
};

bool CVuelixView::open_source(const std::string& path, const std::string& native) {
  if (vuelix::print_run_active() || reading_) return false;
  Open_Job job;
  job.path = path;
  job.native = native;
  job.source = vuelix::trim_right(path);
  if (job.source.empty()) return false;
  if (!fetch_source(job) || !check_source(job)) return false;
  choose_reader(job);
  if (!read_source(job)) return false;  // the view went meanwhile
  if (!job.ok) {
    put_back_after_failure(job);
    return false;
  }
  adopt_read(job);
  return true;
}

bool CVuelixView::fetch_source(Open_Job& job) {
  job.local_native = job.native.empty() ? zy::cp936_to_utf8(job.source) : job.native;
  if (!job.native.empty() || !vuelix::is_remote_address(job.source)) return true;
  std::string why;
  const vuelix::Liveness::Watch alive = watch();
  if (!download(job.source, job.fetched, &why)) {
    // A cancel is the user's own choice: nothing to tell.
    if (!alive.gone() && why != "cancelled") error_box(vuelix::res::msg_url_failed);
    return false;
  }
  job.local_native = zy::cp936_to_utf8(job.fetched.path());
  return true;
}

bool CVuelixView::check_source(Open_Job& job) {
  // Paths keep their letter case; only the extension test folds it.
  const vuelix::File_Check check =
      vuelix::check_drawing_file(job.local_native, vuelix::path_extension(job.source));
  if (check.problem != vuelix::Open_Problem::none) {
    tell_open_failure(check.problem, job.source, check.version);
    return false;
  }
  // The readers take code-page paths: a name that code page cannot hold is read through a
  // link whose name it can.
  job.reader_path.emplace(job.local_native);
  if (job.reader_path->path().empty()) {
    tell_open_failure(vuelix::Open_Problem::missing, job.source);
    return false;
  }
  job.local = job.reader_path->path();
  // The drawing is named after the file, not after a link that goes after the read.
  job.drawing_name = job.reader_path->linked() ? job.source : job.local;
  return true;
}

void CVuelixView::choose_reader(Open_Job& job) {
  gx_set_active_operation(op_.get());
  op_->clear_all_tools();
  job.branch = branch_for(vuelix::path_extension(job.source));
  job.replaces = job.branch.kind == Reader::replaces;
  // A failed read puts the old drawing and its selection back; a reader that adds to the
  // drawing has what it added removed again.
  job.old = op_->shared_drawing();
  if (job.old)
    for (Zy_Void_Node* n = op_->selection().head(); n; n = n->next())
      job.selected.push_back(static_cast<GX_Drawable*>(n->data()));
  job.mark = job.replaces ? Added_Mark{} : mark_added(job.old.get());
  // A new drawing comes with new renderers: the old view's zoom and pan are kept here, and a
  // shown paper layout comes back too (the old drawing keeps it).
  job.layout_before = job.replaces ? shown_layout() : nullptr;
  if (const GX_Draw_Render* r = renderer(); job.replaces && r)
    job.view_before = Open_Job::Saved_View{
        job.layout_before ? model_zoom_ : r->zoom_transf(), r->zoom3d_transf(),
        r->zoom3d_flag()};
  // A reader that adds needs a drawing to add to.
  job.apart = can_wait_for_worker() && (job.replaces || job.old);
}

bool CVuelixView::read_source(Open_Job& job) {
  const Branch& branch = job.branch;
  // A picture goes to the centre of the view as a new drawing shows it.
  const bool picture = branch.read == read_image;
  job.at = job.apart && picture ? new_drawing_centre() : Zy_Pt(0, 0, 0);
  progress_text(vuelix::ui_text(vuelix::res::msg_reading), kProgressColour);
  job.boxes.emplace();
  if (!job.apart) {
    if (job.replaces) {
      op_->create_drawing(job.drawing_name.c_str());
      setup_renderer();
      if (GX_Draw_Render* r = renderer(); r && picture) {
        const RECT& c = r->quick_dc().client_rect();
        job.at =
            Zy_Pt((c.left + c.right) / 2, (c.top + c.bottom) / 2, 0) * r->screen_to_drawing();
      }
    }
    if (branch.pause_undo) op_->rec_cmd_pause();
    {
      const zy::ThreadUiOverride own_boxes(*job.boxes);
      job.ok = branch.read(*op_, job.local.c_str(), job.at);
      job.binder_told = vuelix::last_binding_failed();
    }
    if (branch.pause_undo) op_->rec_cmd_continue();
    return true;
  }
  // The view's drawing, selection and zoom stay as they are until the new drawing is read; a
  // reader that adds has the drawing to itself meanwhile (the window draws no frame of it).
  const vuelix::Liveness::Watch alive = watch();
  zy::Cancel_Token cancel;
  reading_ = true;
  read_cancel_ = &cancel;
  Read_Outcome read;
  {
    const Read_Gate gate(
        host_ ? host_->control_widget() : nullptr, [&cancel] { cancel.cancel(); },
        [this, alive] {
          if (!alive.gone()) refuse_while_reading();
        });
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QProgressDialog> box = read_box(cancel, dialog_parent());
    // The bird's eye shares the drawing a reader adds to.
    const bool hold_bird = !job.replaces && bird_;
    if (hold_bird) bird_->hold(true);
    read = read_apart(*op_, alive, job.local, job.drawing_name, branch, job.at, *job.boxes,
                      cancel, job.replaces ? nullptr : job.old);
    if (hold_bird && !alive.gone()) bird_->hold(false);
    delete box.data();
    // The window the user worked in has the keys again, wherever they went meanwhile.
    if (active && !QApplication::activeWindow()) active->activateWindow();
  }
  // The host dropped the view while it waited: nothing of it is left to touch.
  if (alive.gone()) return false;
  read_cancel_ = nullptr;
  reading_ = false;
  if (status_ == refusal_text()) {
    status_.clear();
    if (host_) host_->status_text(status_);
  }
  // Whatever ran meanwhile made another operation active; the open ends with the view's.
  gx_set_active_operation(op_.get());
  job.ok = read.drawing != nullptr;
  job.cancelled = read.cancelled;
  job.binder_told = read.binder_told;
  if (job.ok && job.replaces) {
    op_->create_drawing(job.drawing_name.c_str());
    op_->drawing(std::move(read.drawing));
    setup_renderer();
  }
  return true;
}

void CVuelixView::put_back_after_failure(Open_Job& job) {
  if (!job.replaces) {
    // Undone as it was done: out of the undo log when the read was.
    if (job.branch.pause_undo) op_->rec_cmd_pause();
    drop_added(*op_, job.mark);
    if (job.branch.pause_undo) op_->rec_cmd_continue();
  }
  if (job.replaces && !job.apart) {
    op_->drawing(job.old);
    if (GX_Draw_Render* r = renderer()) r->drawing(op_->drawing());
    setup_renderer();
    if (GX_Draw_Render* r = renderer(); r && job.view_before) {
      r->zoom_transf(job.view_before->zoom);
      r->zoom3d_transf(job.view_before->zoom3d);
      r->zoom3d_flag(job.view_before->flag3d);
      r->compute_transf();
    }
    if (job.layout_before) show_layout(job.layout_before);
    for (GX_Drawable* e : job.selected) op_->add_entity_to_selection(e, false);
  }
  changed();
  refresh_border();
  rebind_overviews();
  const std::string details = job.boxes->errors();
  job.boxes.reset();
  // A cancel is the user's own choice, and a missing plug-in has had its own box.
  if (!job.cancelled && !job.binder_told)
    tell_open_failure(job.branch.on_failure, job.source, {}, details);
}

void CVuelixView::adopt_read(Open_Job& job) {
  const bool replaces = job.replaces;
  // A reader that kept only what came before damage still succeeds: the user hears so in the
  // note a mended file gets, and the view shows the drawing as incomplete until it is saved
  // under another name or closed.
  auto notes = job.boxes->take_notes();
  const std::string lost = job.boxes->errors();
  const bool incomplete = job.boxes->repaired() || !lost.empty();
  if (!job.boxes->repaired() && !lost.empty())
    notes.insert(notes.begin(),
                 {zy::utf8_to_cp936(zy::ui_pick("提示", "Note")),
                  zy::utf8_to_cp936(zy::ui_pick("图形文件有损坏，已打开能读出的部分。",
                                                "The drawing was damaged; what could be read "
                                                "was opened.")) +
                      "\n\n" + lost});
  job.boxes.reset();
  incomplete_ = incomplete || (!replaces && incomplete_);
  progress_text(vuelix::ui_text(vuelix::res::msg_rebuilding), kProgressColour);
  // A reader that ran apart had its drawing prepared on its thread; one that ran here (a
  // control without an application's event loop) goes the same way.
  if (!job.apart) prepare_read_drawing(*op_, job.branch);
  current_file_ = job.source;
  shown_file_ = job.path;
  native_file_ = job.native.empty() ? zy::cp936_to_utf8(job.source) : job.native;
  // Opened files join the history the previous and next drawing commands walk; a name the
  // code page cannot hold goes in by its real spelling.
  const bool lossy = !job.native.empty() && zy::cp936_to_utf8(job.source) != job.native;
  history_key_ = lossy ? job.native : job.source;
  vuelix::history_add(history_key_);
  if (lossy) native_names_[history_key_] = job.native;
  if (replaces) file_shown_ = true;
  if (GX_Draw_Render* r = renderer()) {
    r->drawing(op_->drawing());
    r->compute_transf();
  }
  first_view(job.branch.active_view);
  // A drawing saved on a paper layout opens on that layout's tab (model space stays fitted).
  if (replaces)
    if (GX_Drawing* d = op_->drawing()) show_layout(gx_current_layout(*d));
  changed();
  refresh_border();
  // What a reader added changes the overview as much as a new drawing does.
  rebind_overviews();
  if (incomplete_) {
    status_ = incomplete_mark();
    if (host_) host_->status_text(status_);
  }
  // Over the drawing they are about: the boxes' own event loop paints it behind them.
  const vuelix::Liveness::Watch alive = watch();
  const std::string told = show_notes(notes);
  if (!alive.gone() && job.branch.active_view) import_note_ = told;
}

// Adds a MIF file to the view's drawing as a DWF open does: apart on the worker, with the
// read box and its cancel, and what a failed or cancelled import added taken out again. The
// file becomes neither the current file nor a history entry.
bool CVuelixView::import_mif(const std::string& path) {
  if (vuelix::print_run_active() || reading_ || path.empty() || !op_->drawing()) return false;
  gx_set_active_operation(op_.get());
  Open_Job job;
  job.source = job.local = job.drawing_name = path;
  job.branch = branch_for("mif");
  job.replaces = false;
  job.old = op_->shared_drawing();
  job.mark = mark_added(job.old.get());
  job.apart = can_wait_for_worker();
  if (!read_source(job)) return false;  // the view went meanwhile
  if (!job.ok) {
    put_back_after_failure(job);
    return false;
  }
  auto notes = job.boxes->take_notes();
  job.boxes.reset();
  if (!job.apart) prepare_read_drawing(*op_, job.branch);
  changed();
  rebind_overviews();
  show_notes(notes);
  return true;
}
