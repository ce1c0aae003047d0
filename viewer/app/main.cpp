// The standalone viewer: the control in a window with a File menu (open, save as, export,
// print, close), opening the drawing named on the command line (DWG and DXF through the
// exchange plug-in, KRX through the kernel).
//
//   vuelix_viewer [drawing] [--screenshot out.png]
//
// With --screenshot it shows the drawing, saves what the window shows (with any box open
// over it, as a user would see it) and ends, so scripts can check a display without a person.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>

#include "platform/codec.h"
#include "viewer/app/viewer_window.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/vuelix_view.h"

namespace {

// The window and every other window open over it (a message box, a progress box), each drawn
// at its place on the screen.
QImage grab_with_boxes(QWidget& window) {
  QRect area = window.frameGeometry();
  QList<QWidget*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &window || !w->isVisible()) continue;
    boxes.append(w);
    area |= w->geometry();
  }
  QImage img(area.size(), QImage::Format_RGB32);
  img.fill(Qt::darkGray);
  QPainter p(&img);
  p.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
  for (QWidget* w : boxes) p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::string file, shot;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
      shot = args[++i].toStdString();
    } else if (args[i].startsWith(QLatin1String("--"))) {
      std::fprintf(stderr, "usage: vuelix_viewer [drawing] [--screenshot out.png]\n");
      return 2;
    } else {
      file = args[i].toStdString();
    }
  }
  CVuelixCtrl ctrl;
  vuelix::Viewer_Window window(ctrl);
  window.show_fitted(QSize(1024, 768));
  if (!file.empty()) {
    // Members take code-page names; a name that code page cannot hold opens as the file
    // system spells it.
    const std::string local = zy::utf8_to_cp936(file);
    QTimer::singleShot(0, &window, [&ctrl, local, file] {
      if (zy::cp936_to_utf8(local) == file || !ctrl.view()) ctrl.OpenFile(local);
      else ctrl.view()->open_native_file(file);
    });
  }
  if (!shot.empty()) {
    QTimer::singleShot(1500, &window, [&window, &app, shot] {
      const QImage img = grab_with_boxes(window);
      const bool ok = img.save(QString::fromStdString(shot));
      if (!ok) std::fprintf(stderr, "cannot write %s\n", shot.c_str());
      app.exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}
