#pragma once

// Pixel-format scoring for windows drawn with OpenGL: ComparePixelFormat records how well one
// of a device context's formats matches a wanted descriptor, and FindOptimalPixelFormat picks
// the best of them. Lower scores are better; offering more bits than wanted costs nothing.

#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"

class ZYKERN_API ComparePixelFormat {
 public:
  ComparePixelFormat() = default;
  // The record of `candidate` against `wanted`.
  ComparePixelFormat(const PIXELFORMATDESCRIPTOR& wanted, const PIXELFORMATDESCRIPTOR& candidate);
  virtual ~ComparePixelFormat() = default;

  // 256 per failed flag match, plus 4 per missing colour bit, 2 per missing depth bit and 1
  // per missing stencil bit. A default record scores 1248.
  int Score3D() const;
  // Strictly lower score than other's (a null other is never beaten).
  bool IsBetter3D(const ComparePixelFormat* other) const;

  bool generic_match = false;
  bool double_buffer_match = false;
  bool window_ok = false;
  bool bitmap_ok = false;
  bool color_equal = false;
  bool depth_equal = false;
  bool stencil_equal = false;
  int stencil_deficit = 32;
  int color_deficit = 32;
  int depth_deficit = 32;
};

// The 1-based index of the device context's format that best matches `wanted`; ties keep the
// lower index; 0 when none scores below a default record (or for a null descriptor).
ZYKERN_API int FindOptimalPixelFormat(HDC hdc, PIXELFORMATDESCRIPTOR* wanted);
