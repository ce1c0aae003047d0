#pragma once

// The view's two overview windows, both hidden until the view's commands show them:
//
// CBirdViewDlg shows the whole drawing with a red rectangle around what the view shows;
// dragging inside the rectangle pans the view. It shows the drawing through an operation of
// its own that holds a share of the view's drawing, so a drawing the view replaces or
// closes stays alive until the window is re-pointed (rebind).
//
// CEagleViewDlg shows the drawing around the view's pointer, magnified `level` times (3 at
// first, never below 1; a left click raises it, a right click lowers it). Its renderer is
// re-bound to the view's operation on every DrawAround and never outlives a call's drawing.
//
// Both paint into a headless window whose backing image their widget copies when it
// repaints. They are tool windows: the view that owns them gives them its widget as their
// window's owner, so they stay above the viewer and are minimised with it. They keep the
// empty caption of their templates. Copying is withheld.

#include <QDialog>

#include <memory>

#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/win_types.h"
#include "viewer/vuelix_export.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace vuelix {

// The gap between the view and an overview window beside it, and between the two windows.
inline constexpr int kOverviewGap = 4;

// Where an overview window of `size` first shows, in global pixels: beside `view` (the view's
// rectangle) at its right, `down` pixels below its top; at its left when the screen has no room
// at the right; inside the view's right edge when it has room at neither side. Kept on the
// screen.
VUELIX_API QPoint overview_position(const QRect& view, const QRect& screen, const QSize& size,
                                    int down);
// Shows an overview window and raises it: the first time beside `view` (see
// overview_position; null leaves it where it is), afterwards where the user left it.
VUELIX_API void show_overview(QDialog& window, const QWidget* view, int down);

class VUELIX_API CBirdViewDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr COLORREF kRectColour = 0x0000FF;  // RGB(255, 0, 0)
  static constexpr int kRectPen = 3;

  explicit CBirdViewDlg(QWidget* parent = nullptr);
  ~CBirdViewDlg() override;

  // Shows the drawing of `view` (null: nothing) zoomed to its extents. Called at creation and
  // whenever the view's drawing was replaced or closed.
  void Bind(GX_Operation* view);
  // The view's visible area of its last paint becomes the rectangle; then DrawOverview with
  // the view's transform. What the view calls when it shows the window, on a wheel step and
  // after its drawing changed (after Bind).
  void Refresh();
  // Paints the whole drawing and the red rectangle. A drag step only repaints the
  // rectangle over the frame its press painted.
  void DrawOverview(Zy_Tran view_transform);
  // While held (a reader adds to the shared drawing on a worker) the window shows its last
  // frame and walks no entity.
  void hold(bool on) { held_ = on; }

  // Mouse handling in the window's client pixels (the widget's events call these).
  void press(int x, int y);
  void drag_to(int x, int y);
  void release() { drag_state_ = 1.0; }
  bool dragging() const { return drag_state_ == 0.0; }

  void set_view_rect(const Zy_Rect& r) { view_rect_ = r; }
  const Zy_Rect& view_rect() const { return view_rect_; }
  GX_Operation& overview_operation() { return operation_; }
  GX_Operation* view_operation() const { return view_; }
  HWND surface() const { return hwnd_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paint(const Zy_Tran& view_transform, bool reuse);
  void drop_frame();

  HWND hwnd_ = nullptr;
  // The last painted frame without the rectangle.
  HDC frame_dc_ = nullptr;
  HBITMAP frame_bmp_ = nullptr;
  HGDIOBJ frame_old_ = nullptr;
  GX_Operation operation_;
  GX_Operation* view_ = nullptr;
  Zy_Rect view_rect_;
  Zy_Tran view_transform_;
  double last_x_ = 0.0, last_y_ = 0.0;
  double drag_state_ = 1.0;
  bool held_ = false;
};

class VUELIX_API CEagleViewDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kFirstLevel = 3;

  explicit CEagleViewDlg(QWidget* parent = nullptr);
  ~CEagleViewDlg() override;

  // The view whose drawing is shown (null: none).
  void Bind(GX_Operation* view) {
    render_.init(nullptr, nullptr);  // the next picture binds the renderer afresh
    view_ = view;
  }
  // Paints the drawing around `cursor` (drawing units) at `scale` pixels per unit times
  // the level, the cursor at the window's centre. The view calls it on each mouse move
  // while the window is visible; nothing without a view, drawing or renderer.
  void DrawAround(const Zy_Pt& cursor, double scale);
  // The view's part: the pointer pixel of the view converted through its transform.
  void DrawAroundPixel(int x, int y);

  int level() const { return level_; }
  void raise_level() { ++level_; }
  void lower_level() {
    if (level_ > 1) --level_;
  }
  HWND surface() const { return hwnd_; }
  GX_Draw_Render& renderer() { return render_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  HWND hwnd_ = nullptr;
  GX_Operation* view_ = nullptr;
  int level_ = kFirstLevel;
  GX_Draw_Render render_;
  RECT surface_{};  // the client size the renderer's surface was made for
};

}  // namespace vuelix
