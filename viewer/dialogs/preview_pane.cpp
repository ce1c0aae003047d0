#include "viewer/dialogs/preview_pane.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUrl>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "viewer/control/plugin_binders.h"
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

// The exchange plug-in's thumbnail drawn into a w x h picture on the window colour.
QImage drawing_thumbnail(const QString& path, int w, int h) {
  if (w <= 0 || h <= 0 || !QFileInfo(path).isFile()) return {};
  HDC dc = CreateCompatibleDC(nullptr);
  const BITMAPINFO bi = zy_dib_info_32(w, h);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  QImage out;
  if (bmp) {
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The plug-in takes code-page paths; the file system names the file in UTF-8.
    const Code_Page_Path cp(path.toStdString());
    // The binder tells only that the plug-in was called; a pane left all white got no
    // picture (and would look the same with one).
    if (!cp.path().empty() && call_draw_dwg_dxf_preview(dc, cp.path().c_str(), 0, 0, w, h)) {
      out = zy_bitmap_to_qimage(bmp).convertToFormat(QImage::Format_RGB32);
      bool painted = false;
      for (int y = 0; y < out.height() && !painted; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < out.width() && !painted; ++x)
          painted = (line[x] & 0xFFFFFF) != 0xFFFFFF;
      }
      if (!painted) out = QImage();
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

}  // namespace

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
  switch (kind_) {
    case Kind::drawing:
      picture_ = drawing_thumbnail(path_, inner().width(), inner().height());
      break;
    case Kind::krx: picture_ = read_krx_preview(path_.toStdString()); break;
    case Kind::picture: picture_ = picture_file(path_); break;
    case Kind::none: break;
  }
}

QImage CPreviewPane::shown() const {
  if (kind_ == Kind::drawing) return picture_;
  return preview_on_ ? picture_ : QImage();
}

QRect CPreviewPane::picture_rect() const {
  const QImage p = shown();
  if (p.isNull()) return {};
  // The plug-in fits the thumbnail itself into the whole pane.
  return kind_ == Kind::drawing ? inner() : fit_picture(p.size(), inner());
}

void CPreviewPane::resizeEvent(QResizeEvent* event) {
  if (kind_ == Kind::drawing) load();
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
