#include "viewer/dialogs/overview_dlgs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_paint_scope.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "viewer/ground/active_operation.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "zybase/zy_draw.h"

namespace vuelix {
namespace {

// Default sizes of the two windows in pixels.
constexpr int kBirdW = 215, kBirdH = 180;
constexpr int kEagleW = 218, kEagleH = 168;

class Dc {
 public:
  explicit Dc(HWND w) : w_(w), dc_(GetDC(w)) {}
  ~Dc() {
    if (dc_) ReleaseDC(w_, dc_);
  }
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND w_;
  HDC dc_;
};

void paint_surface(QWidget& w, HWND hwnd) {
  QPainter p(&w);
  const QImage img = zy_window_image(hwnd);
  if (!img.isNull()) p.drawImage(0, 0, img);
}

void resize_surface(HWND hwnd, const QSize& s) {
  MoveWindow(hwnd, 0, 0, std::max(1, s.width()), std::max(1, s.height()), FALSE);
}

}  // namespace

QPoint overview_position(const QRect& view, const QRect& screen, const QSize& size, int down) {
  int x = view.right() + 1 + kOverviewGap;
  if (x + size.width() - 1 > screen.right()) {
    x = view.left() - kOverviewGap - size.width();
    if (x < screen.left()) x = view.right() + 1 - size.width();
  }
  x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
  int y = view.top() + down;
  y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
  return QPoint(x, y);
}

void show_overview(QDialog& window, const QWidget* view, int down) {
  static const char* const kPlaced = "vuelix_overview_placed";
  if (view && !window.property(kPlaced).toBool()) {
    const QRect r(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QScreen* screen = view->screen();
    const QRect area = screen ? screen->availableGeometry() : r;
    window.move(overview_position(r, area, window.frameGeometry().size(), down));
    window.setProperty(kPlaced, true);
  }
  window.show();
  window.raise();
}

// ---- bird's-eye ----

CBirdViewDlg::CBirdViewDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::Tool);
  hwnd_ = zy_create_window(nullptr, RECT{0, 0, kBirdW, kBirdH});
  resize(kBirdW, kBirdH);
  // Without a caption of its own the window system names the window after the program.
  setWindowTitle(load_qtext(res::tip_bird_view));
}

CBirdViewDlg::~CBirdViewDlg() {
  drop_frame();
  operation_.close_drawing();
  DestroyWindow(hwnd_);
}

void CBirdViewDlg::Bind(GX_Operation* view) {
  view_ = view;
  drag_state_ = 1.0;
  drop_frame();
  if (!view || !view->drawing()) {
    operation_.close_drawing();
    return;
  }
  // Keep the active operation: the overview's own must never become it.
  const Active_Operation_Scope keep(g_active_operation);
  // The share first: init then finds the drawing already held and never takes it over.
  operation_.drawing(view->shared_drawing());
  operation_.init(hwnd_, operation_.drawing());
  operation_.init_undoredo(operation_.drawing());
  if (GX_Draw_Render* r = operation_.draw_render()) r->resize();
  operation_.zoom_all();
}

void CBirdViewDlg::Refresh() {
  GX_Draw_Render* vr = view_ ? view_->draw_render() : nullptr;
  if (!vr) return;
  view_rect_ = vr->quick_dc().visible_rect();
  DrawOverview(view_->drawing_to_screen());
}

void CBirdViewDlg::DrawOverview(Zy_Tran view_transform) {
  drop_frame();
  paint(view_transform, false);
}

void CBirdViewDlg::drop_frame() {
  if (!frame_dc_) return;
  SelectObject(frame_dc_, frame_old_);
  DeleteObject(frame_bmp_);
  DeleteDC(frame_dc_);
  frame_dc_ = nullptr;
  frame_bmp_ = nullptr;
  frame_old_ = nullptr;
}

void CBirdViewDlg::paint(const Zy_Tran& view_transform, bool reuse) {
  view_transform_ = view_transform;
  GX_Draw_Render* r = operation_.draw_render();
  Dc dc(hwnd_);
  if (!dc.get()) return;
  RECT c{};
  GetClientRect(hwnd_, &c);
  if (!r) {
    HBRUSH b = CreateSolidBrush(view_ ? COLORREF(view_->system_setting().get_long_val(0)) : 0);
    FillRect(dc.get(), &c, b);
    DeleteObject(b);
    update();
    return;
  }
  if (held_) {
    if (!frame_dc_) return;
    reuse = true;
  }
  if (reuse && frame_dc_) {
    BitBlt(dc.get(), 0, 0, c.right, c.bottom, frame_dc_, 0, 0, SRCCOPY);
  } else {
    if (view_) {
      const int32_t bg = view_->system_setting().get_long_val(0);
      operation_.system_setting().set_long_val(0, bg);
    }
    {
      const Active_Operation_Scope keep(g_active_operation);
      r->draw(dc.get());
    }
    // The drawing cannot change while the window holds the mouse: a drag's steps copy this
    // frame back instead of painting every entity again.
    drop_frame();
    frame_dc_ = CreateCompatibleDC(dc.get());
    frame_bmp_ = frame_dc_ ? CreateCompatibleBitmap(dc.get(), c.right, c.bottom) : nullptr;
    if (frame_bmp_) {
      frame_old_ = SelectObject(frame_dc_, frame_bmp_);
      BitBlt(frame_dc_, 0, 0, c.right, c.bottom, dc.get(), 0, 0, SRCCOPY);
    } else if (frame_dc_) {
      DeleteDC(frame_dc_);
      frame_dc_ = nullptr;
    }
  }
  const Zy_Tran& t = r->drawing_to_screen();
  {
    GX_Paint_Scope red(dc.get(), PS_SOLID, kRectPen, kRectColour);
    api_gx_draw_rect(dc.get(), view_rect_.lt() * t, view_rect_.rb() * t, 0.0, 0);
  }
  update();
}

void CBirdViewDlg::press(int x, int y) {
  DrawOverview(view_transform_);
  GX_Draw_Render* r = operation_.draw_render();
  if (!r) return;
  // Compared in pixels, as the rectangle is drawn, so that a press on its edge counts.
  const Zy_Pt a = view_rect_.lt() * r->drawing_to_screen();
  const Zy_Pt b = view_rect_.rb() * r->drawing_to_screen();
  const long x0 = std::lround(std::min(a.x, b.x)), x1 = std::lround(std::max(a.x, b.x));
  const long y0 = std::lround(std::min(a.y, b.y)), y1 = std::lround(std::max(a.y, b.y));
  if (x0 <= x && x <= x1 && y0 <= y && y <= y1) {
    const Zy_Pt p = Zy_Pt(x, y, 0) * r->screen_to_drawing();
    last_x_ = p.x;
    last_y_ = p.y;
    drag_state_ = 0.0;
  }
}

void CBirdViewDlg::drag_to(int x, int y) {
  GX_Draw_Render* r = operation_.draw_render();
  if (!r || drag_state_ != 0.0) return;
  const Zy_Pt p = Zy_Pt(x, y, 0) * r->screen_to_drawing();
  const Zy_Vec d(p.x - last_x_, p.y - last_y_, 0);
  view_rect_.set_rect(view_rect_.lt() + d, view_rect_.rb() + d);
  last_x_ = p.x;
  last_y_ = p.y;
  if (GX_Draw_Render* vr = view_ ? view_->draw_render() : nullptr) {
    vr->pan_view(Zy_Vec(-d.x, -d.y, 0));
    vr->invalidate();
  }
  paint(view_transform_, true);
}

void CBirdViewDlg::paintEvent(QPaintEvent*) { paint_surface(*this, hwnd_); }

void CBirdViewDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  resize_surface(hwnd_, event->size());
  drop_frame();
  if (GX_Draw_Render* r = operation_.draw_render()) r->resize();
}

void CBirdViewDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    press(int(event->position().x()), int(event->position().y()));
  QDialog::mousePressEvent(event);
}

void CBirdViewDlg::mouseMoveEvent(QMouseEvent* event) {
  drag_to(int(event->position().x()), int(event->position().y()));
  QDialog::mouseMoveEvent(event);
}

void CBirdViewDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) release();
  QDialog::mouseReleaseEvent(event);
}

// ---- eagle-eye ----

CEagleViewDlg::CEagleViewDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::Tool);
  hwnd_ = zy_create_window(nullptr, RECT{0, 0, kEagleW, kEagleH});
  resize(kEagleW, kEagleH);
  setWindowTitle(load_qtext(res::tip_eagle_view));
  // A tool's preview and readout belong to the view's pixels, not to the magnified picture.
  render_.draws_overlays(false);
}

CEagleViewDlg::~CEagleViewDlg() {
  render_.drawing(nullptr);
  DestroyWindow(hwnd_);
}

void CEagleViewDlg::DrawAroundPixel(int x, int y) {
  GX_Draw_Render* vr = view_ ? view_->draw_render() : nullptr;
  if (!vr) return;
  DrawAround(Zy_Pt(x, y, 0) * vr->screen_to_drawing(), vr->drawing_to_screen().scaling());
}

void CEagleViewDlg::DrawAround(const Zy_Pt& cursor, double scale) {
  if (!view_ || !view_->drawing() || !view_->draw_render() || !(scale > 0.0)) return;
  // Re-bound on every call: the view may have replaced its drawing since the last one. The
  // drawing is the view's to replace: nothing of it is kept between calls.
  struct Let_Go {
    GX_Draw_Render& r;
    ~Let_Go() { r.drawing(nullptr); }
  } let_go{render_};
  // Bound to the view once (that sets up a view-sized surface); after that only the drawing.
  if (render_.operation() != view_) {
    render_.init(view_, nullptr);
    surface_ = RECT{};
  }
  render_.drawing(view_->drawing());
  // The picture is drawn on a surface of this window's size, not the view's: the part of a
  // view-sized one beyond the window would be drawn on every move and never shown. It is
  // made again only when the window's size changed.
  render_.quick_dc().window(hwnd_);
  render_.quick_dc().set_rect_dist(0, 0, 0, 0);
  RECT c{};
  GetClientRect(hwnd_, &c);
  if (c.right != surface_.right || c.bottom != surface_.bottom) {
    render_.init_quick_dc(nullptr);
    surface_ = c;
  }
  render_.compute_transf();
  const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  const double level = level_;
  // The renderer's zoom moves first and scales after: moving the cursor to q, the centre's
  // point p divided by the new scale, puts it on the centre pixel once scaled.
  const Zy_Pt p = Zy_Pt(cx, cy, 0) * render_.screen_to_drawing();
  const Zy_Tran z0 = render_.zoom_transf();
  const Zy_Pt q = p * scale_transf(1.0 / scale / level);
  const Zy_Vec v = q - cursor;
  render_.zoom_transf(z0 * scale_transf(level * scale) * translate_transf(v));
  render_.compute_transf();
  Dc dc(hwnd_);
  if (dc.get()) {
    {
      const Active_Operation_Scope keep(g_active_operation);
      render_.draw(dc.get());
    }
    GX_Paint_Scope red(dc.get(), PS_SOLID, 1, CBirdViewDlg::kRectColour);
    api_gx_draw_point(dc.get(), Zy_Pt(cx, cy, 0), ZY_MARK_SQUARE, 3, 0);
    api_gx_draw_point(dc.get(), Zy_Pt(cx, cy, 0), ZY_MARK_CENTRE, 6, 0);
  }
  // The zoom goes back; the transform drawn with stays until the next recompute.
  render_.zoom_transf(z0);
  update();
}

void CEagleViewDlg::paintEvent(QPaintEvent*) { paint_surface(*this, hwnd_); }

void CEagleViewDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  resize_surface(hwnd_, event->size());
}

void CEagleViewDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) raise_level();
  if (event->button() == Qt::RightButton) lower_level();
  QDialog::mousePressEvent(event);
}

}  // namespace vuelix
