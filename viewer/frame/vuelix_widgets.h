#pragma once

// The control's widgets: the control window hosting the frame, the frame with its toolbar
// and four-pane status bar, and the view widget that shows the view's backing image with its
// scroll bars and layout strip. They are thin: every decision is the view's (CVuelixView).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <QIcon>
#include <QMainWindow>
#include <QWidget>

#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/view_commands.h"
#include "viewer/view/vuelix_view.h"
#include "viewer/vuelix_export.h"

class QAction;
class QKeyEvent;
class QLabel;
class QScrollBar;
class QStatusBar;
class QTabBar;
class QToolBar;

namespace vuelix {

class Frame_Widget;

// The strip along the view's bottom edge: the layout tabs (model space, then the drawing's
// paper layouts) and the horizontal scroll bar.
class VUELIX_API CLayoutTabBar : public QWidget {
 public:
  explicit CLayoutTabBar(QWidget* parent);
  QTabBar* tabs() const { return tabs_; }
  QScrollBar* h_scroll() const { return m_hScroll; }
  // Adds a layout name and makes it the current one.
  void add_layout(const QString& name);
  // Shows these tabs with `current` chosen; tabs already so stay as they are.
  void set_layouts(const QStringList& names, int current);
  // A tab chosen by the user: its index.
  void on_choose(std::function<void(int)> fn) { on_choose_ = std::move(fn); }
  // The tabs take up to 3/5 of the strip, the bar the rest.
  void lay_out();

 private:
  QTabBar* tabs_ = nullptr;
  QScrollBar* m_hScroll = nullptr;
  std::function<void(int)> on_choose_;
  bool setting_ = false;  // tabs changed by set_layouts, not by the user
};

// The view's border (not a window): the vertical scroll bar along the right edge and the
// layout strip along the bottom, in the margin the view keeps for them. It shows the view's
// scroll states; a moved bar reports its action through `on_scroll`.
class VUELIX_API CViewBorder {
 public:
  // vertical: which bar; action: QAbstractSlider's action; position: the slider's.
  using Scroll_Handler = std::function<void(bool vertical, int action, int position)>;

  CViewBorder() = default;
  // Creates the bars as children of the view's widget.
  void create(QWidget* parent, Scroll_Handler on_scroll);
  // Places the bars in the margins of a view widget of that size.
  void lay_out(int width, int height);
  // Shows the scroll states (a refresh moves no view).
  void refresh(const Scroll_State& horizontal, const Scroll_State& vertical);
  void show(bool on);

  CLayoutTabBar* tab_bar() const { return m_tabBar; }
  QScrollBar* v_scroll() const { return m_vScroll; }

 private:
  QWidget* m_parent = nullptr;
  CLayoutTabBar* m_tabBar = nullptr;  // children of m_parent, which owns them
  QScrollBar* m_vScroll = nullptr;
  bool refreshing_ = false;
};

// The Qt cursor for a cursor resource name ("" the arrow).
VUELIX_API QCursor cursor_for(const std::string& name);

class VUELIX_API View_Widget : public QWidget, public CVuelixView::Host {
 public:
  explicit View_Widget(QWidget* parent = nullptr);
  ~View_Widget() override;

  CVuelixView& view() { return *view_; }
  QScrollBar* vertical_bar() const { return border_.v_scroll(); }
  QScrollBar* horizontal_bar() const { return border_.tab_bar()->h_scroll(); }
  QTabBar* layout_tabs() const { return border_.tab_bar()->tabs(); }
  void set_status_sink(QLabel* pane) { status_pane_ = pane; }
  void show_border(bool on);

  // CVuelixView::Host
  void status_text(const std::string& text) override;
  void view_changed() override;
  void set_cursor(const std::string& name) override;
  void border_changed() override;
  std::string choose_file() override;
  QWidget* dialog_parent() override { return this; }
  QWidget* control_widget() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  // Tab and the arrows belong to the view, not to focus movement.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void scroll_action(bool vertical, int action, int position);
  // The strip follows the view's drawing and the layout it shows.
  void sync_layouts();
  void choose_layout(int index);

  std::unique_ptr<CVuelixView> view_;
  CViewBorder border_;
  QLabel* status_pane_ = nullptr;
  bool frame_pending_ = false;
};

// A command's picture: the desktop icon theme's, else the viewer's own; null when neither
// has one.
VUELIX_API QIcon command_icon(const View_Command& c);

// The lock keys the status bar shows, as the last key event reported them.
struct Lock_Keys {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};
VUELIX_API Lock_Keys lock_keys();
// Takes the lock states from a key event (its native modifier bits on X11; Scroll Lock
// toggles on its own key).
VUELIX_API void note_lock_keys(const QKeyEvent& e);
// Asks the display server for the Caps and Num Lock states (X11 only; elsewhere nothing).
VUELIX_API void read_lock_keys();

// The frame inside the control: a main window without title or menu, so its toolbar docks
// on any side or floats, and command prompts show in its status bar.
class VUELIX_API Frame_Widget : public QMainWindow {
 public:
  explicit Frame_Widget(QWidget* parent = nullptr);
  ~Frame_Widget() override;

  View_Widget* view_widget() const { return view_; }
  QToolBar* toolbar() const { return toolbar_; }
  QStatusBar* status_bar() const { return status_; }
  QLabel* status_pane() const { return pane_; }
  // The Caps Lock, Num Lock and Scroll Lock panes (0, 1, 2).
  QLabel* indicator(int i) const { return indicators_[size_t(i)]; }
  // Every command of the view has an action; the toolbar shows those it carries.
  QAction* action(int32_t command) const;
  // Every command state: the actions' enabled and pressed states and the lock-key panes; done
  // whenever the event loop turns idle after handling events.
  void update_commands();

  bool toolbar_visible() const;
  void show_toolbar(bool on);
  bool status_bar_visible() const;
  void show_status_bar(bool on);
  void show_scroll(bool on);
  // The sunken edge around the view.
  void show_client_edge(bool on);
  bool client_edge() const;

 private:
  QToolBar* toolbar_ = nullptr;
  QFrame* edge_ = nullptr;  // holds the view; draws the client edge
  View_Widget* view_ = nullptr;
  QStatusBar* status_ = nullptr;
  QLabel* pane_ = nullptr;
  std::array<QLabel*, 3> indicators_{};
  std::vector<std::pair<int32_t, QAction*>> actions_;
};

// The control's window: a single-bordered box filled by the frame, linked to the control.
class VUELIX_API Control_Widget : public QFrame, public Frame_Host {
 public:
  explicit Control_Widget(CVuelixCtrl& ctrl, QWidget* parent = nullptr);
  ~Control_Widget() override;

  CVuelixCtrl& control() { return ctrl_; }
  Frame_Widget* frame() const { return frame_; }
  CVuelixView& view() { return frame_->view_widget()->view(); }

  bool toolbar_visible() const override { return frame_->toolbar_visible(); }
  void show_toolbar(bool on) override { frame_->show_toolbar(on); }
  bool status_bar_visible() const override { return frame_->status_bar_visible(); }
  void show_status_bar(bool on) override { frame_->show_status_bar(on); }
  void show_scroll(bool on) override { frame_->show_scroll(on); }
  void set_border(bool on) override;
  void set_client_edge(bool on) override { frame_->show_client_edge(on); }

 private:
  CVuelixCtrl& ctrl_;
  Frame_Widget* frame_ = nullptr;
};

}  // namespace vuelix
