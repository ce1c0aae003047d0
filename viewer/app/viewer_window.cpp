#include "viewer/app/viewer_window.h"

#include <filesystem>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>

#include "platform/codec.h"
#include "platform/ui_service.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/frame/vuelix_widgets.h"
#include "viewer/view/vuelix_view.h"

namespace vuelix {

namespace {

// A PNG export is the drawing at this width and height (pixels) at most.
constexpr int32_t kPngSize = 2000;
constexpr int32_t kPaperA4 = 9;
constexpr int32_t kLandscape = 2;
constexpr int32_t kWhite = 0xFFFFFF;

bool has_ext(const std::string& path, const char* ext) {
  return QFileInfo(QString::fromStdString(path)).suffix().compare(QLatin1String(ext),
                                                                  Qt::CaseInsensitive) == 0;
}

std::string ask_with_dialog(QWidget* parent, Viewer_Window::File_Kind kind) {
  QString filter;
  switch (kind) {
    case Viewer_Window::File_Kind::drawing:
      filter = load_qtext(res::window_filter_drawing);
      break;
    case Viewer_Window::File_Kind::png: filter = load_qtext(res::window_filter_png); break;
    case Viewer_Window::File_Kind::pdf: filter = load_qtext(res::window_filter_pdf); break;
  }
  QString chosen_filter;
  const QString path =
      QFileDialog::getSaveFileName(parent, QString(), QString(), filter, &chosen_filter);
  if (path.isEmpty()) return {};
  // A name without an extension takes the chosen filter's first one.
  if (QFileInfo(path).suffix().isEmpty()) {
    const qsizetype star = chosen_filter.indexOf(QLatin1String("*."));
    if (star >= 0) {
      const QString ext = chosen_filter.mid(star + 1).section(QLatin1Char(' '), 0, 0)
                              .remove(QLatin1Char(')'));
      return (path + ext).toStdString();
    }
  }
  return path.toStdString();
}

}  // namespace

Viewer_Window::Viewer_Window(CVuelixCtrl& ctrl, QWidget* parent)
    : QMainWindow(parent), ctrl_(ctrl) {
  control_ = new Control_Widget(ctrl_, this);
  setCentralWidget(control_);
  choose_ = [this](File_Kind k) { return ask_with_dialog(this, k); };

  QMenu* file = menuBar()->addMenu(load_qtext(res::window_menu_file));
  auto entry = [this, file](UINT text, const QKeySequence& key, std::function<void()> run) {
    QAction* a = add(load_qtext(text), key, std::move(run));
    file->addAction(a);
    return a;
  };
  entry(res::window_open, QKeySequence::Open, [this] { ctrl_.OpenFileWithFileDlg(0); });
  file->addSeparator();
  // Named, not the theme's Save As key: some platform themes have none.
  save_as_ = entry(res::window_save_as, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                   [this] { ask_and(File_Kind::drawing, &Viewer_Window::save_as); });
  export_png_ = entry(res::window_export_png, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                      [this] { ask_and(File_Kind::png, &Viewer_Window::export_png); });
  export_pdf_ = entry(res::window_export_pdf, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                      [this] { ask_and(File_Kind::pdf, &Viewer_Window::export_pdf); });
  file->addSeparator();
  print_ = entry(res::window_print, QKeySequence::Print, [this] { ctrl_.PrintFile(); });
  file->addSeparator();
  close_ = entry(res::window_close, QKeySequence(Qt::CTRL | Qt::Key_W),
                 [this] { ctrl_.CloseFile(); });
  entry(res::window_quit, QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  // In a page Ctrl+N closes the drawing; a window of its own keeps it open.
  auto* keep = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
  keep->setContext(Qt::WindowShortcut);

  // The title follows the shown file once the events that changed it are handled, when the
  // event loop is about to wait; no timer wakes an idle window.
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread()))
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { update_title(); });
  update_title();
}

Viewer_Window::~Viewer_Window() = default;

QAction* Viewer_Window::add(const QString& text, const QKeySequence& key,
                            std::function<void()> run) {
  auto* a = new QAction(text, this);
  a->setShortcut(key);
  a->setShortcutContext(Qt::WindowShortcut);
  connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
    // Nothing waits to run on the drawing a read brings: refused now, and the status says so.
    if (CVuelixView* v = ctrl_.view(); v && v->reading()) return v->refuse_while_reading();
    run();
  });
  addAction(a);
  return a;
}

void Viewer_Window::ask_and(File_Kind kind, bool (Viewer_Window::*write)(const std::string&)) {
  const std::string path = choose_ ? choose_(kind) : std::string();
  if (!path.empty()) (this->*write)(path);
}

void Viewer_Window::report_failure(const std::string& path) {
  const QString text = load_qtext(res::window_write_failed).arg(QString::fromStdString(path));
  MessageBoxA(nullptr, zy::utf8_to_cp936(text.toStdString()).c_str(), nullptr,
              MB_OK | MB_ICONEXCLAMATION);
}

bool Viewer_Window::save_as(const std::string& path) {
  // The control picks the writer by the extension; anything else would be written as KRX
  // under a misleading name.
  const bool known = has_ext(path, "dwg") || has_ext(path, "dxf") || has_ext(path, "krx");
  if (known && ctrl_.SaveFile(zy::utf8_to_cp936(path)) == 1) return true;
  report_failure(path);
  return false;
}

bool Viewer_Window::export_png(const std::string& path) {
  const std::string local = zy::utf8_to_cp936(path);
  const std::filesystem::path file(path);
  // The member reports nothing: the file shows whether it was written.
  std::error_code ec;
  const auto before = std::filesystem::exists(file, ec)
                          ? std::filesystem::last_write_time(file, ec)
                          : std::filesystem::file_time_type::min();
  ctrl_.ExportImage(local, kPngSize, kPngSize, 0, kWhite);
  const bool written = std::filesystem::exists(file, ec) &&
                       std::filesystem::last_write_time(file, ec) != before;
  if (!written) report_failure(path);
  return written;
}

bool Viewer_Window::export_pdf(const std::string& path) {
  CVuelixView* view = ctrl_.view();
  if (!view) return false;
  // The PDF "printer" is chosen for this one print; the control's own choice comes back.
  const Printer_Choice kept = view->print_job().own_printer();
  const std::string local = zy::utf8_to_cp936(path);
  // SetCurPrinter answers 0 whatever happens; the written file tells.
  ctrl_.SetCurPrinter("PDF:" + local, "", kPaperA4, kLandscape);
  bool ok = ctrl_.PrintDirect() != 0;
  view->print_job().set_own_printer(kept);
  std::error_code ec;
  ok = ok && std::filesystem::file_size(std::filesystem::path(path), ec) > 0 && !ec;
  if (!ok) report_failure(path);
  return ok;
}

void Viewer_Window::update_title() {
  // The file the shown drawing came from: empty once it is closed.
  // As the file system spells it: the code-page form may have lost letters.
  const std::string file = ctrl_.view() ? ctrl_.view()->drawing_native_file() : std::string();
  if (file == titled_ && !windowTitle().isEmpty()) return;
  titled_ = file;
  setWindowTitle(file.empty()
                     ? QStringLiteral("Vuelix")
                     : QStringLiteral("Vuelix - ") + QString::fromStdString(file));
}

void Viewer_Window::show_fitted(QSize size) {
  if (const QScreen* s = screen()) {
    const QRect free = s->availableGeometry();
    const QSize fitted = size.boundedTo(free.size());
    if (fitted != size) move(free.topLeft());
    size = fitted;
  }
  resize(size);
  show();
}

}  // namespace vuelix
