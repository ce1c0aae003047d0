#pragma once

// Fixed-width stand-ins for the Windows value types. A Windows LONG, DWORD or COLORREF is
// 32 bits on every host; file records and cross-module values depend on that, so none of
// these is ever the host's `long`. Pointer-sized values (WPARAM, LPARAM, handles) keep their
// own width and never travel in a 32-bit slot.

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Path buffers sized as the stored records and callers expect; Linux paths can be longer,
// so code filling such a buffer checks the length and fails instead of truncating.
constexpr int MAX_PATH = 260;

// Opaque handles, each its own pointer type so they cannot be mixed up silently. What stands
// behind them is defined by the layer that hands them out (the GDI stand-in, windows, loader).
#define ZY_DECLARE_HANDLE(name) \
  struct name##__;              \
  using name = name##__*
ZY_DECLARE_HANDLE(HWND);
ZY_DECLARE_HANDLE(HDC);
ZY_DECLARE_HANDLE(HPEN);
ZY_DECLARE_HANDLE(HBRUSH);
ZY_DECLARE_HANDLE(HFONT);
ZY_DECLARE_HANDLE(HBITMAP);
ZY_DECLARE_HANDLE(HRGN);
ZY_DECLARE_HANDLE(HPALETTE);
ZY_DECLARE_HANDLE(HENHMETAFILE);
ZY_DECLARE_HANDLE(HMETAFILE);
ZY_DECLARE_HANDLE(HINSTANCE);
ZY_DECLARE_HANDLE(HMENU);
ZY_DECLARE_HANDLE(HCURSOR);
ZY_DECLARE_HANDLE(HICON);
ZY_DECLARE_HANDLE(HGLRC);
#undef ZY_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;
using HANDLE = void*;
using HGLOBAL = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct POINTS {
  SHORT x = 0;
  SHORT y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// Pixel rectangle; right and bottom are exclusive, as in GDI.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD lo, WORD hi) { return LONG(DWORD(lo) | (DWORD(hi) << 16)); }
