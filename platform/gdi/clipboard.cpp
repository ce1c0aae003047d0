// The clipboard as a bitmap holder: the system clipboard (through Qt) when a GUI
// application exists, and always an in-process copy for GetClipboardData.

#include "platform/gdi/window.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_qt.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace zy::gdi;

namespace {

// Holds one bitmap handle for the process and guards it with a mutex. Emptying, setting and
// getting succeed only between OpenClipboard and CloseClipboard, while the availability test works
// at any time. Closing keeps the bitmap for the next opening.
struct Clipboard {
  std::mutex mu;
  bool open = false;
  HBITMAP bitmap = nullptr;  // owned once handed over
};

Clipboard& board() {
  // Never deleted, so it stays usable during static destruction at exit.
  static Clipboard* c = new Clipboard;
  return *c;
}

// The caller must hold the mutex.
void clear_locked(Clipboard& c) {
  if (c.bitmap) DeleteObject(c.bitmap);
  c.bitmap = nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  auto& c = board();
  std::lock_guard lk(c.mu);
  if (c.open) return FALSE;
  c.open = true;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& c = board();
  std::lock_guard lk(c.mu);
  if (!c.open) return FALSE;
  clear_locked(c);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& c = board();
  std::lock_guard lk(c.mu);
  if (!c.open || format != CF_BITMAP) return nullptr;
  auto bmp = lookup<Bitmap>(data, Kind::Bitmap);
  if (!bmp) return nullptr;
  // Setting the handle already held must not delete it.
  if (c.bitmap != data) clear_locked(c);
  c.bitmap = static_cast<HBITMAP>(data);
  // Qt gets its own copy, since to_qimage may only wrap the bitmap's memory.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::clipboard()->setImage(bmp->to_qimage().copy());
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto& c = board();
  std::lock_guard lk(c.mu);
  if (!c.open || format != CF_BITMAP) return nullptr;
  // The clipboard still owns this handle, so the caller must not delete it.
  return c.bitmap;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto& c = board();
  std::lock_guard lk(c.mu);
  return format == CF_BITMAP && c.bitmap ? TRUE : FALSE;
}

BOOL CloseClipboard() {
  auto& c = board();
  std::lock_guard lk(c.mu);
  if (!c.open) return FALSE;
  c.open = false;
  return TRUE;
}
