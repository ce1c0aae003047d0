#include "viewer/dialogs/preview_pane.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/dialogs/code_page_path.h"
#include "viewer/dialogs/krx_preview.h"
#include "zyimage/cx_image.h"

namespace vuelix {
namespace {

// A ".desktop" file is a few lines; anything longer is not one to follow.
constexpr qint64 kMaxDesktopFile = 64 * 1024;
// Larger picture files are not previewed (they are read whole).
constexpr qint64 kMaxPictureFile = 256 * 1024 * 1024;

QString desktop_link_target(const QString& path) {
  QFile f(path);
  if (f.size() > kMaxDesktopFile || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool in_entry = false, is_link = false;
  QString url;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith('[')) {
      in_entry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!in_entry) continue;
    if (line == QLatin1String("Type=Link")) is_link = true;
    else if (line.startsWith(QLatin1String("URL="))) url = line.mid(4);
  }
  const QUrl u(url);
  return is_link && u.isLocalFile() ? u.toLocalFile() : QString();
}

// The plug-in scales a thumbnail down, never up, into the rectangle it is given: one this
// large takes the picture at its own size (or larger than any pane), so it is made once.
constexpr int kThumbnailCanvas = 1024;
// The canvas starts in a colour no thumbnail is expected to paint, so the picture is what
// differs from it.
constexpr COLORREF kUnpainted = RGB(1, 254, 3);

// The exchange plug-in's thumbnail, cut to the rectangle it painted.
QImage drawing_thumbnail(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  const int w = kThumbnailCanvas, h = kThumbnailCanvas;
  HDC dc = CreateCompatibleDC(nullptr);
  const BITMAPINFO bi = zy_dib_info_32(w, h);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  QImage out;
  if (bmp) {
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    HBRUSH unpainted = CreateSolidBrush(kUnpainted);
    FillRect(dc, &all, unpainted);
    DeleteObject(unpainted);
    // The plug-in takes code-page paths; the file system names the file in UTF-8.
    const Code_Page_Path cp(path.toStdString());
    // The binder tells only that the plug-in was called; what it painted is what differs
    // from the canvas.
    if (!cp.path().empty() && call_draw_dwg_dxf_preview(dc, cp.path().c_str(), 0, 0, w, h)) {
      const QImage all_img = zy_bitmap_to_qimage(bmp).convertToFormat(QImage::Format_RGB32);
      const QRgb blank = qRgb(GetRValue(kUnpainted), GetGValue(kUnpainted), GetBValue(kUnpainted));
      int left = w, top = h, right = -1, bottom = -1;
      for (int y = 0; y < all_img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(all_img.constScanLine(y));
        for (int x = 0; x < all_img.width(); ++x) {
          if ((line[x] & 0xFFFFFF) == (blank & 0xFFFFFF)) continue;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
      if (right >= left) out = all_img.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
  }
  DeleteDC(dc);
  return out;
}

// The file read by its own name and decoded from memory, so that any name opens.
QImage picture_file(const QString& path) {
  QFile f(path);
  if (!QFileInfo(path).isFile() || f.size() > kMaxPictureFile || !f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray bytes = f.readAll();
  CxImage image;
  if (bytes.isEmpty() || !image.Decode(reinterpret_cast<const BYTE*>(bytes.constData()),
                                       DWORD(bytes.size()), CXIMAGE_FORMAT_UNKNOWN))
    return {};
  return image.ToQImage();
}

// Thumbnails and pictures are made one at a time: the plug-in is not asked twice at once.
QThreadPool& preview_workers() {
  static QThreadPool pool;
  pool.setMaxThreadCount(1);
  return pool;
}

std::atomic<void (*)()> g_read_hook{nullptr};

// Made pictures by file; touched on the GUI thread only.
QCache<QString, QImage>& preview_cache() {
  static QCache<QString, QImage> cache(64 * 1024 * 1024);
  return cache;
}

QString file_key(const QString& path) {
  const QFileInfo info(path);
  return path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
         QLatin1Char('\n') + QString::number(info.size());
}

qsizetype image_cost(const QImage& img) { return std::max<qsizetype>(1, img.sizeInBytes()); }

}  // namespace

void set_preview_read_hook(void (*hook)()) { g_read_hook = hook; }

struct CPreviewPane::Job {
  QString key;
  std::promise<QImage> promise;
  std::shared_future<QImage> made;
  bool stored = false;  // GUI thread only
};

QRect fit_picture(QSize picture, const QRect& target) {
  if (picture.isEmpty() || target.isEmpty()) return {};
  QSize size = picture;
  if (picture.width() > target.width() || picture.height() > target.height()) {
    const double s = std::min(double(target.width()) / picture.width(),
                              double(target.height()) / picture.height());
    size = QSize(std::max(1, int(std::lround(picture.width() * s))),
                 std::max(1, int(std::lround(picture.height() * s))));
    size = size.boundedTo(target.size());
  }
  return QRect(target.left() + (target.width() - size.width()) / 2,
               target.top() + (target.height() - size.height()) / 2, size.width(), size.height());
}

QString resolve_shortcut(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
  }
  if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
    const QString target = desktop_link_target(path);
    if (!target.isEmpty()) return target;
  }
  return path;
}

CPreviewPane::CPreviewPane(QWidget* parent) : QWidget(parent) {
  setMinimumSize(160, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CPreviewPane::show_file(const QString& path) {
  path_ = path;
  const QString ext = path.right(4).toLower();
  kind_ = path.isEmpty()                                                 ? Kind::none
          : ext == QLatin1String(".dwg") || ext == QLatin1String(".dxf") ? Kind::drawing
          : ext == QLatin1String(".krx")                                 ? Kind::krx
                                                                         : Kind::picture;
  load();
  update();
}

void CPreviewPane::set_preview_on(bool on) { preview_on_ = on; }

QRect CPreviewPane::inner() const {
  // Inside the frame, one more pixel off the right and bottom.
  return rect().adjusted(1, 1, -2, -2);
}

void CPreviewPane::load() {
  picture_ = QImage();
  job_.reset();
  key_ = kind_ == Kind::none ? QString() : file_key(path_);
  if (key_.isEmpty()) return;
  if (const QImage* made = preview_cache().object(key_)) {
    picture_ = *made;
    return;
  }
  // The worker only makes the picture; ready() stores and shows it on this thread.
  auto job = std::make_shared<Job>();
  job->key = key_;
  job->made = job->promise.get_future().share();
  job_ = job;
  const Kind kind = kind_;
  const QString path = path_;
  QPointer<CPreviewPane> self(this);
  preview_workers().start([job, kind, path, self] {
    if (void (*hook)() = g_read_hook.load()) hook();
    QImage made;
    switch (kind) {
      case Kind::drawing: made = drawing_thumbnail(path); break;
      case Kind::krx: made = read_krx_preview(path.toStdString()); break;
      case Kind::picture: made = picture_file(path); break;
      case Kind::none: break;
    }
    job->promise.set_value(made);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [job, self] {
          if (self) self->ready(job);
        },
        Qt::QueuedConnection);
  });
}

void CPreviewPane::ready(const std::shared_ptr<Job>& job) {
  if (job->stored) return;
  job->stored = true;
  const QImage made = job->made.get();
  // Kept also when another file is shown by now, for when it comes back.
  preview_cache().insert(job->key, new QImage(made), image_cost(made));
  if (job == job_) {
    picture_ = made;
    job_.reset();
    update();
  }
}

bool CPreviewPane::pending() const {
  return job_ && job_->made.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void CPreviewPane::settle() {
  if (std::shared_ptr<Job> job = job_) {
    // Events keep flowing: the worker may wait on this thread for a message box.
    while (job->made.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      QCoreApplication::processEvents();
    ready(job);
  }
}

QImage CPreviewPane::shown() const {
  if (kind_ == Kind::drawing) return picture_;
  return preview_on_ ? picture_ : QImage();
}

QRect CPreviewPane::picture_rect() const {
  const QImage p = shown();
  if (p.isNull()) return {};
  return fit_picture(p.size(), inner());
}

void CPreviewPane::resizeEvent(QResizeEvent* event) {
  // The picture is made once; a new size only fits it again when painted.
  QWidget::resizeEvent(event);
}

void CPreviewPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  if (kind_ != Kind::drawing) {
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
  }
  const QImage picture = shown();
  if (!picture.isNull()) p.drawImage(picture_rect(), picture);
}

}  // namespace vuelix
