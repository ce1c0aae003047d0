#pragma once

// CPreviewPane: the file dialog's picture of the selected file, fitted into the pane: a
// picture no larger than the pane stands centred at its natural size, a larger one is scaled
// down by the smaller of the two ratios and centred. What it shows, by the file's extension:
//   .dwg, .dxf  the thumbnail the file stores, drawn by the exchange plug-in (also while the
//               preview box is off);
//   .krx        the header's preview picture (krx_preview.h);
//   otherwise   the file read as a picture by the image library (BMP, JPEG, PNG, GIF, TIFF,
//               ICO, WMF, EMF ...).
// A file that gives no picture leaves the pane empty. The picture is read and decoded by a
// worker thread, once per file (by path, time and size): the pane shows it when it is ready,
// and a resize only fits it again.

#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>

#include "viewer/vuelix_export.h"

namespace vuelix {

// Where a picture of `picture` size goes in `target`.
VUELIX_API QRect fit_picture(QSize picture, const QRect& target);

// The file behind a shortcut: a symbolic link's final target, or the local file a ".desktop"
// link entry (Type=Link, URL=file://...) names; any other path unchanged.
VUELIX_API QString resolve_shortcut(const QString& path);

// Called by the worker before it reads a file (tests hold the worker there); null by default.
VUELIX_API void set_preview_read_hook(void (*hook)());

class VUELIX_API CPreviewPane : public QWidget {
  Q_OBJECT
 public:
  explicit CPreviewPane(QWidget* parent = nullptr);

  // The file to show (UTF-8 path as QString).
  void show_file(const QString& path);
  const QString& file() const { return path_; }
  // Pictures and KRX previews show only while the preview box is on.
  void set_preview_on(bool on);
  bool preview_on() const { return preview_on_; }
  // The picture as it is painted (null when the pane stays empty).
  QImage shown() const;
  // The picture's rectangle in the pane (empty when none).
  QRect picture_rect() const;
  // Whether the worker is still making the picture of the current file.
  bool pending() const;
  // Waits for the worker and shows what it made.
  void settle();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Kind { none, drawing, krx, picture };
  void load();
  struct Job;
  void ready(const std::shared_ptr<Job>& job);
  QRect inner() const;

  QString path_;
  QString key_;  // path, time and size of the file being shown
  Kind kind_ = Kind::none;
  QImage picture_;
  std::shared_ptr<Job> job_;  // the worker's picture of the file shown, until it is taken
  bool preview_on_ = true;
};

}  // namespace vuelix
