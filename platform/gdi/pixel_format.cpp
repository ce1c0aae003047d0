// Pixel formats for OpenGL set-up: a list the process can replace (tests fill their own).

#include "platform/gdi/gdi_internal.h"

#include <mutex>

namespace {

PIXELFORMATDESCRIPTOR format(DWORD flags, BYTE color, BYTE alpha, BYTE depth, BYTE stencil) {
  PIXELFORMATDESCRIPTOR p;
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = color;
  p.cRedBits = p.cGreenBits = p.cBlueBits = 8;
  p.cRedShift = 16;
  p.cGreenShift = 8;
  p.cBlueShift = 0;
  p.cAlphaBits = alpha;
  // Alpha sits above the three colour bytes, at bits 24 to 31; without alpha bits the shift is 0.
  p.cAlphaShift = alpha ? 24 : 0;
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

struct Formats {
  std::mutex mu;
  std::vector<PIXELFORMATDESCRIPTOR> list{
      format(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, 32, 8, 24, 8),
      format(PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI |
                 PFD_GENERIC_FORMAT,
             32, 0, 32, 0)};
};

// Created on first use and never deleted, so the list and its mutex stay valid even for calls made
// while the process shuts down.
Formats& formats() {
  static Formats* f = new Formats;
  return *f;
}

}  // namespace

void zy_set_pixel_formats(const std::vector<PIXELFORMATDESCRIPTOR>& list) {
  auto& f = formats();
  std::lock_guard lk(f.mu);
  f.list = list;
}

int DescribePixelFormat(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR* pfd) {
  if (!zy::gdi::dc_of(hdc)) return 0;
  auto& f = formats();
  // Held over both the count and the copy, so a list swapped in by another thread cannot
  // invalidate the checked index.
  std::lock_guard lk(f.mu);
  int n = int(f.list.size());
  if (!pfd) return n;
  // Indices count from 1: with the two built-in formats, 1 and 2 are accepted, 0 and 3 return 0.
  if (index < 1 || index > n || size < sizeof(PIXELFORMATDESCRIPTOR)) return 0;
  *pfd = f.list[size_t(index - 1)];
  return n;
}
