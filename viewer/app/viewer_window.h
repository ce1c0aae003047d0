#pragma once

// The standalone viewer's main window: the control filling it, and a File menu that reaches
// the control's own members for opening, saving, exporting and printing, with the usual
// shortcuts. Everything it does a page could do through the same members.

#include <functional>
#include <string>

#include <QMainWindow>

#include "viewer/control/vuelix_ctrl.h"
#include "viewer/vuelix_export.h"

class QAction;

namespace vuelix {

class Control_Widget;

class VUELIX_API Viewer_Window : public QMainWindow {
 public:
  // What a menu entry writes or reads.
  enum class File_Kind { drawing, png, pdf };
  // Asks for a file name (UTF-8; empty when the user cancels).
  using Path_Chooser = std::function<std::string(File_Kind)>;

  explicit Viewer_Window(CVuelixCtrl& ctrl, QWidget* parent = nullptr);
  ~Viewer_Window() override;

  Control_Widget* control() const { return control_; }
  QAction* save_as_action() const { return save_as_; }
  QAction* export_png_action() const { return export_png_; }
  QAction* export_pdf_action() const { return export_pdf_; }
  QAction* print_action() const { return print_; }
  QAction* close_action() const { return close_; }
  // Tests answer the file dialogs.
  void set_path_chooser(Path_Chooser chooser) { choose_ = std::move(chooser); }

  // The menu entries' work, for a chosen file (UTF-8). True when the file was written; a
  // failure has been reported to the user.
  bool save_as(const std::string& path);  // .dwg, .dxf or .krx by the name's extension
  bool export_png(const std::string& path);
  bool export_pdf(const std::string& path);
  // The window's title names the drawing shown.
  void update_title();
  // Shows the window at `size`, or at as much of it as the screen's free area holds: a
  // window larger than the screen had the drawing's right and bottom cut off.
  void show_fitted(QSize size);

 private:
  QAction* add(const QString& text, const QKeySequence& key, std::function<void()> run);
  void ask_and(File_Kind kind, bool (Viewer_Window::*write)(const std::string&));
  void report_failure(const std::string& path);

  CVuelixCtrl& ctrl_;
  Control_Widget* control_ = nullptr;
  Path_Chooser choose_;
  QAction* save_as_ = nullptr;
  QAction* export_png_ = nullptr;
  QAction* export_pdf_ = nullptr;
  QAction* print_ = nullptr;
  QAction* close_ = nullptr;
  std::string titled_;  // the file the title names
};

}  // namespace vuelix
