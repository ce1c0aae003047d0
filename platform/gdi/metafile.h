#pragma once

// Enhanced-metafile recording (internal). A metafile DC keeps the usual DC state, draws
// nothing, and appends one EMF record per drawing call in logical coordinates; objects are
// given metafile handle indices when first selected.

#include "platform/gdi/gdi_internal.h"

#include <unordered_map>

namespace zy::gdi {

// EMF record types used here (standard values).
enum : DWORD {
  kEmrHeader = 1, kEmrPolygon = 3, kEmrPolyline = 4, kEmrPolylineTo = 6, kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8, kEmrSetWindowExtEx = 9, kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11, kEmrSetViewportOrgEx = 12, kEmrSetBrushOrgEx = 13, kEmrEof = 14,
  kEmrSetPixelV = 15, kEmrSetMapMode = 17, kEmrSetBkMode = 18, kEmrSetPolyFillMode = 19,
  kEmrSetRop2 = 20, kEmrSetStretchBltMode = 21, kEmrSetTextAlign = 22, kEmrSetTextColor = 24,
  kEmrSetBkColor = 25, kEmrMoveToEx = 27, kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30, kEmrSaveDc = 33, kEmrRestoreDc = 34, kEmrSelectObject = 37,
  kEmrCreatePen = 38, kEmrCreateBrushIndirect = 39, kEmrDeleteObject = 40, kEmrEllipse = 42,
  kEmrRectangle = 43, kEmrArc = 45, kEmrPie = 47, kEmrLineTo = 54, kEmrBeginPath = 59,
  kEmrEndPath = 60, kEmrCloseFigure = 61, kEmrFillPath = 62, kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64, kEmrAbortPath = 68, kEmrExtSelectClipRgn = 75, kEmrBitBlt = 76,
  kEmrStretchBlt = 77, kEmrStretchDiBits = 81, kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutW = 84, kEmrPolygon16 = 86, kEmrPolyline16 = 87, kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91, kEmrExtCreatePen = 95,
};

struct MetaRecorder {
  std::vector<uint8_t> body;  // records after the header
  uint32_t records = 0;
  QRect bounds;  // device pixels touched, for the header
  std::unordered_map<const Object*, uint32_t> handles;
  std::vector<std::shared_ptr<Object>> keep;  // objects recorded, alive until closed
  uint32_t next_handle = 1;
  RECT frame{};  // 0.01 mm; empty: from the bounds
  bool has_frame = false;
  std::string file;
  std::u16string description;
};

// Appends a record of 32-bit values.
void meta_emit(Dc& dc, DWORD type, std::initializer_list<int32_t> values);
// Grows the header bounds by logical points.
void meta_touch(Dc& dc, const POINT* pts, int n);
// The metafile handle index of `obj`, writing its creation record the first time; stock
// objects give their stock reference.
uint32_t meta_handle(Dc& dc, const std::shared_ptr<Object>& obj, int stock_index);
void meta_points(Dc& dc, DWORD type, const POINT* pts, int n);
void meta_poly_points(Dc& dc, DWORD type, const POINT* pts, const uint32_t* counts, int polys);
void meta_text(Dc& dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text,
               const INT* dx);
void meta_dib(Dc& dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
              const BITMAPINFO* info, size_t info_size, const void* bits, size_t bits_size,
              DWORD rop);
void meta_clip(Dc& dc, const QRegion* rgn);

// The eight byte fields of a logical font (lfItalic to lfPitchAndFamily), laid out alike in
// both metafile formats' font records.
inline void read_logfont_bytes(const uint8_t* b, LOGFONTA& lf) {
  lf.lfItalic = b[0];
  lf.lfUnderline = b[1];
  lf.lfStrikeOut = b[2];
  lf.lfCharSet = b[3];
  lf.lfOutPrecision = b[4];
  lf.lfClipPrecision = b[5];
  lf.lfQuality = b[6];
  lf.lfPitchAndFamily = b[7];
}

}  // namespace zy::gdi
