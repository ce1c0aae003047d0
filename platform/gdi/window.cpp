// Headless windows: each HWND owns a persistent 32-bit backing image that window DCs draw
// into; a widget showing the window only copies that image.

#include "platform/gdi/window.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_qt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zy::gdi {

// Keeps a table of display-less windows, each with its own pixel image, and answers the window
// calls from it. A handle is looked up in the shared table under one lock, so an unknown or
// destroyed handle makes a call fail instead of being dereferenced. Children are listed in their
// parent and placed relative to it, which lets screen positions be summed up the chain and lets
// destruction run down it. Invalidation gathers a bounding rectangle for each window and notifies
// a callback; the gathered area is cleared when it is taken.
struct Window {
  HWND parent = nullptr;
  RECT rect;  // in the parent's client coordinates (screen for top-level windows)
  std::shared_ptr<Bitmap> image;
  std::function<void(const RECT&)> invalidated;
  QRect invalid;
  std::vector<HWND> children;
};

namespace {

struct Windows {
  // Recursive because calls nest while it is held: DestroyWindow calls itself for children, and
  // MoveWindow calls InvalidateRect.
  std::recursive_mutex mu;
  std::unordered_map<HWND, std::unique_ptr<Window>> all;
};

Windows& windows() {
  // Allocated once and not deleted, so the table still exists for calls made while static objects
  // are destroyed at exit.
  static Windows* w = new Windows;
  return *w;
}

// The caller must hold the lock, also for as long as it uses the result. A null handle finds
// nothing, since no window is stored under it.
Window* find(HWND h) {
  auto& w = windows();
  auto it = w.all.find(h);
  return it == w.all.end() ? nullptr : it->second.get();
}

std::shared_ptr<Bitmap> white_image(int w, int h) {
  // A window of zero width or height still gets an image of at least 1 by 1 pixel, so a live
  // window always has one.
  auto b = make_bitmap(std::max(1, w), std::max(1, h), 32, true);
  if (b) std::fill(b->data.begin(), b->data.end(), uint8_t(0xFF));
  return b;
}

}  // namespace

// The shared pointer keeps this image alive for its holder, but MoveWindow gives the window a new
// image when its size changes, so a held one may no longer be the current one.
std::shared_ptr<Bitmap> window_bitmap(HWND hwnd) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  return win ? win->image : nullptr;
}

}  // namespace zy::gdi

using namespace zy::gdi;

HWND zy_create_window(HWND parent, const RECT& rect) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  if (parent && !find(parent)) return nullptr;
  auto win = std::make_unique<Window>();
  win->parent = parent;
  win->rect = rect;
  // An inverted rectangle collapses to zero size at its left or top edge.
  if (win->rect.right < win->rect.left) win->rect.right = win->rect.left;
  if (win->rect.bottom < win->rect.top) win->rect.bottom = win->rect.top;
  win->image = white_image(win->rect.right - win->rect.left, win->rect.bottom - win->rect.top);
  if (!win->image) return nullptr;
  // The handle is the address of the window record: unique while it lives.
  HWND h = reinterpret_cast<HWND>(win.get());
  w.all[h] = std::move(win);
  // Linked to the parent last, once the image exists and the record is in the table, so a failed
  // creation leaves no trace there.
  if (parent) find(parent)->children.push_back(h);
  return h;
}

BOOL DestroyWindow(HWND hwnd) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  if (!win) return FALSE;
  // Loops over a copy, because each child removes itself from this window's list while it is
  // destroyed.
  for (HWND c : std::vector<HWND>(win->children)) DestroyWindow(c);
  if (Window* p = find(win->parent)) {
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
  }
  // Frees the record, so win must not be used after this.
  w.all.erase(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  return find(hwnd) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  return win ? win->parent : nullptr;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  if (!win) return FALSE;
  width = std::max(0, width);
  height = std::max(0, height);
  int old_w = win->rect.right - win->rect.left, old_h = win->rect.bottom - win->rect.top;
  win->rect = RECT{x, y, x + width, y + height};
  // A pure move keeps the image and whatever was drawn in it.
  if (width != old_w || height != old_h) {
    auto img = white_image(width, height);
    if (!img) return FALSE;
    auto& old = *win->image;
    int cw = std::min(old.width, img->width), ch = std::min(old.height, img->height);
    for (int r = 0; r < ch; ++r) std::memcpy(img->row(r), old.row(r), size_t(cw) * 4);
    // Only the overlap was copied, at 4 bytes a pixel. Going from 100x50 to 80x70 copies 50 rows
    // of 320 bytes and leaves the 20 new rows white.
    win->image = img;
  }
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  if (!win || !rect) return FALSE;
  *rect = RECT{0, 0, win->rect.right - win->rect.left, win->rect.bottom - win->rect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  POINT tl{0, 0};
  RECT c;
  // Windows have no frame here, so the window rectangle is the client area moved to screen
  // coordinates.
  if (!GetClientRect(hwnd, &c) || !rect || !ClientToScreen(hwnd, &tl)) return FALSE;
  *rect = RECT{tl.x, tl.y, tl.x + c.right, tl.y + c.bottom};
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  std::function<void(const RECT&)> fn;
  RECT r;
  {
    auto& w = windows();
    std::lock_guard lk(w.mu);
    Window* win = find(hwnd);
    if (!win) return FALSE;
    QRect all(0, 0, win->rect.right - win->rect.left, win->rect.bottom - win->rect.top);
    // QRect's right and bottom are inclusive while RECT's are exclusive: a span of 10 to 20
    // becomes pixels 10 to 19, and 1 is added again on the way out.
    QRect q = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)) & all
                   : all;
    // A rectangle wholly outside the client area succeeds without a callback.
    if (q.isEmpty()) return TRUE;
    // The union is one bounding rectangle, so two distant areas also cover the space between them.
    win->invalid |= q;
    r = RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
    fn = win->invalidated;
  }
  // Called outside the lock: the callback may ask the window for its image.
  if (fn) fn(r);
  return TRUE;
}

void zy_set_window_invalidated(HWND hwnd, std::function<void(const RECT&)> fn) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  if (Window* win = find(hwnd)) win->invalidated = std::move(fn);
}

RECT zy_take_window_invalid_rect(HWND hwnd) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  if (!win || win->invalid.isEmpty()) return RECT{};
  QRect q = win->invalid;
  win->invalid = QRect();
  return RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
}

namespace {

// Offset of the window's client origin in screen coordinates.
bool screen_origin(HWND hwnd, POINT* o) {
  auto& w = windows();
  std::lock_guard lk(w.mu);
  Window* win = find(hwnd);
  if (!win) return false;
  POINT acc{0, 0};
  // Adds up the positions from the window to its top-level ancestor. A child at (10, 20) in a
  // window at (100, 50) has its origin at (110, 70). The depth limit bounds the walk.
  for (int depth = 0; win && depth < 256; ++depth) {
    acc.x += win->rect.left;
    acc.y += win->rect.top;
    win = find(win->parent);
  }
  *o = acc;
  return true;
}

}  // namespace

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  POINT o;
  if (!pt || !screen_origin(hwnd, &o)) return FALSE;
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  POINT o;
  if (!pt || !screen_origin(hwnd, &o)) return FALSE;
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // Null asks for the screen: a DC that bitmaps are made compatible with; nothing shows.
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = DcKind::Window;
  // The DC stores the handle rather than the image.
  dc->window = hwnd;
  dc->st.pen = stock_pen(BLACK_PEN);
  dc->st.brush = stock_brush(WHITE_BRUSH);
  dc->st.font = stock_font();
  return add_handle<HDC>(dc);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  auto dc = dc_of(hdc);
  // The DC must be a window DC obtained for this same window; a screen DC is released with a null
  // hwnd.
  if (!dc || dc->dc_kind != DcKind::Window || dc->window != hwnd) return 0;
  unregister_object(hdc);
  // What was drawn shows at the next paint.
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  auto dc = dc_of(hdc);
  return dc && dc->dc_kind == DcKind::Window ? dc->window : nullptr;
}

QImage zy_window_image(HWND hwnd) {
  auto b = window_bitmap(hwnd);
  if (!b) return {};
  return QImage(b->data.data(), b->width, b->height, b->stride, QImage::Format_RGB32);
}
