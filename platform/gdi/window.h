#pragma once

// Headless windows and the clipboard. Every HWND is one of our window objects with a
// persistent backing image: GetDC(hwnd) draws into it at any time, and a widget shown on
// screen (the viewer's) only copies that image when it paints. Windows are created and
// sized without a display.
//
// Ownership: zy_create_window's caller owns the window and ends it with DestroyWindow, which
// also destroys its child windows.

#include "platform/gdi/gdi.h"

#include <functional>

// A child window of `parent` (null: a top-level window) whose client area is `rect` in the
// parent's client coordinates (screen coordinates for a top-level window).
ZYPLATFORM_API HWND zy_create_window(HWND parent, const RECT& rect);
ZYPLATFORM_API BOOL DestroyWindow(HWND hwnd);
ZYPLATFORM_API BOOL IsWindow(HWND hwnd);
ZYPLATFORM_API HWND GetParent(HWND hwnd);
// Moves and sizes the window; the backing image keeps its pixels where they still fit and
// the new area is white.
ZYPLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
ZYPLATFORM_API BOOL GetClientRect(HWND hwnd, RECT* rect);
ZYPLATFORM_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
// Marks `rect` (null: all) as needing a repaint and tells the window's invalidated callback.
ZYPLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
ZYPLATFORM_API BOOL ScreenToClient(HWND hwnd, POINT* pt);
ZYPLATFORM_API BOOL ClientToScreen(HWND hwnd, POINT* pt);
// A DC drawing into the window's backing image; ReleaseDC ends it.
ZYPLATFORM_API HDC GetDC(HWND hwnd);
ZYPLATFORM_API int ReleaseDC(HWND hwnd, HDC hdc);
ZYPLATFORM_API HWND WindowFromDC(HDC hdc);

// Called with the invalidated client rectangle; the viewer's widget uses it to schedule a
// repaint. Passing an empty function removes it.
ZYPLATFORM_API void zy_set_window_invalidated(HWND hwnd, std::function<void(const RECT&)> fn);
// The part invalidated since the last call (empty when none), and clears it.
ZYPLATFORM_API RECT zy_take_window_invalid_rect(HWND hwnd);

// Clipboard holding one bitmap (CF_BITMAP). Goes to the system clipboard when a Qt GUI
// application exists; otherwise kept in this process. SetClipboardData takes ownership of
// the bitmap handle.
ZYPLATFORM_API BOOL OpenClipboard(HWND owner);
ZYPLATFORM_API BOOL EmptyClipboard();
ZYPLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data);
ZYPLATFORM_API HANDLE GetClipboardData(UINT format);
ZYPLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);
ZYPLATFORM_API BOOL CloseClipboard();
