#pragma once

// The GDI stand-in: device contexts, drawing objects and primitives with the Windows names,
// signatures and numeric values the drawing code was written against. Every HDC is one of
// our device-context objects (raster memory DC, window DC, printer DC, metafile DC or
// recording DC); drawing objects are handles to our own pen, brush, font, bitmap and region
// objects. Handles are checked on every use: an unknown or deleted handle fails the call as
// GDI does (null, 0 or GDI_ERROR) and is never dereferenced.
//
// Ownership: the caller owns what a Create* call returns and frees it with DeleteObject /
// DeleteDC / DeleteEnhMetaFile. An object still selected into a DC stays alive until it is
// deselected; stock objects are never freed.

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

using CHAR = char;
using FLOAT = float;
using ULONG_PTR = uintptr_t;
using COLOR16 = USHORT;
using LPVOID = void*;

// ---------------------------------------------------------------------------------------
// Value records

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;  // > 0: bottom-up rows; < 0: top-down rows
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The colour table follows the header; callers allocate room for as many entries as the
// bit count needs and cast, as with the original.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  LPVOID bmBits = nullptr;
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3] = {0, 0, 0};
  HANDLE dshSection = nullptr;
  DWORD dsOffset = 0;
};

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  ULONG_PTR lbHatch = 0;
};

struct EXTLOGPEN {
  DWORD elpPenStyle = 0;
  DWORD elpWidth = 0;
  UINT elpBrushStyle = 0;
  COLORREF elpColor = 0;
  ULONG_PTR elpHatch = 0;
  DWORD elpNumEntries = 0;
  DWORD elpStyleEntry[1] = {0};
};

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  CHAR lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// 16.16 fixed point as the glyph-outline records store it.
struct FIXED {
  WORD fract = 0;
  SHORT value = 0;
};
struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};
struct POINTFX {
  FIXED x;
  FIXED y;
};
struct GLYPHMETRICS {
  UINT gmBlackBoxX = 0;
  UINT gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX = 0;
  SHORT gmCellIncY = 0;
};
struct TTPOLYGONHEADER {
  DWORD cb = 0;  // bytes of this polygon, header included
  DWORD dwType = 0;
  POINTFX pfxStart;
};
struct TTPOLYCURVE {
  WORD wType = 0;
  WORD cpfx = 0;
  POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYGONHEADER) == 16);
static_assert(sizeof(TTPOLYCURVE) == 12);

struct BLENDFUNCTION {
  BYTE BlendOp = 0;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 0;
  BYTE AlphaFormat = 0;
};

struct TRIVERTEX {
  LONG x = 0;
  LONG y = 0;
  COLOR16 Red = 0;
  COLOR16 Green = 0;
  COLOR16 Blue = 0;
  COLOR16 Alpha = 0;
};
struct GRADIENT_RECT {
  ULONG UpperLeft = 0;
  ULONG LowerRight = 0;
};
struct GRADIENT_TRIANGLE {
  ULONG Vertex1 = 0;
  ULONG Vertex2 = 0;
  ULONG Vertex3 = 0;
};

struct DOCINFOA {
  int cbSize = sizeof(DOCINFOA);
  LPCSTR lpszDocName = nullptr;
  LPCSTR lpszOutput = nullptr;  // a file path prints to that file (PDF)
  LPCSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};

struct DEVMODEA;  // printer settings are taken from the printer itself; pass null

struct XFORM {
  FLOAT eM11 = 1;
  FLOAT eM12 = 0;
  FLOAT eM21 = 0;
  FLOAT eM22 = 1;
  FLOAT eDx = 0;
  FLOAT eDy = 0;
};

using RECTL = RECT;
using SIZEL = SIZE;

struct METAFILEPICT {
  LONG mm = 0;
  LONG xExt = 0;
  LONG yExt = 0;
  HMETAFILE hMF = nullptr;
};

struct ENHMETAHEADER {
  DWORD iType = 0;
  DWORD nSize = 0;
  RECTL rclBounds;  // device units, inclusive
  RECTL rclFrame;   // 0.01 mm, inclusive
  DWORD dSignature = 0;
  DWORD nVersion = 0;
  DWORD nBytes = 0;
  DWORD nRecords = 0;
  WORD nHandles = 0;
  WORD sReserved = 0;
  DWORD nDescription = 0;
  DWORD offDescription = 0;
  DWORD nPalEntries = 0;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
  DWORD cbPixelFormat = 0;
  DWORD offPixelFormat = 0;
  DWORD bOpenGL = 0;
  SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

struct PIXELFORMATDESCRIPTOR {
  WORD nSize = 0;
  WORD nVersion = 0;
  DWORD dwFlags = 0;
  BYTE iPixelType = 0;
  BYTE cColorBits = 0;
  BYTE cRedBits = 0;
  BYTE cRedShift = 0;
  BYTE cGreenBits = 0;
  BYTE cGreenShift = 0;
  BYTE cBlueBits = 0;
  BYTE cBlueShift = 0;
  BYTE cAlphaBits = 0;
  BYTE cAlphaShift = 0;
  BYTE cAccumBits = 0;
  BYTE cAccumRedBits = 0;
  BYTE cAccumGreenBits = 0;
  BYTE cAccumBlueBits = 0;
  BYTE cAccumAlphaBits = 0;
  BYTE cDepthBits = 0;
  BYTE cStencilBits = 0;
  BYTE cAuxBuffers = 0;
  BYTE iLayerType = 0;
  BYTE bReserved = 0;
  DWORD dwLayerMask = 0;
  DWORD dwVisibleMask = 0;
  DWORD dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

// ---------------------------------------------------------------------------------------
// Constants (the standard numeric values)

constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(~uintptr_t(0)))

// Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Object types (GetObjectType / GetCurrentObject)
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_METADC = 4;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_METAFILE = 9;
constexpr UINT OBJ_MEMDC = 10;
constexpr UINT OBJ_EXTPEN = 11;
constexpr UINT OBJ_ENHMETADC = 12;
constexpr UINT OBJ_ENHMETAFILE = 13;

// Pens
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_ALTERNATE = 8;
constexpr int PS_STYLE_MASK = 0x0000000F;
constexpr int PS_ENDCAP_ROUND = 0x00000000;
constexpr int PS_ENDCAP_SQUARE = 0x00000100;
constexpr int PS_ENDCAP_FLAT = 0x00000200;
constexpr int PS_ENDCAP_MASK = 0x00000F00;
constexpr int PS_JOIN_ROUND = 0x00000000;
constexpr int PS_JOIN_BEVEL = 0x00001000;
constexpr int PS_JOIN_MITER = 0x00002000;
constexpr int PS_JOIN_MASK = 0x0000F000;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;
constexpr int PS_TYPE_MASK = 0x000F0000;

// Brushes
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Mix modes (ROP2)
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Background modes, fill modes, stretch modes
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Mapping modes
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Text alignment
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// DrawText formats
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Fonts
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// Glyph outlines
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr UINT GGO_BEZIER = 3;
constexpr DWORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_QSPLINE = 2;
constexpr WORD TT_PRIM_CSPLINE = 3;

// Bitmaps and blending
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
// Our own helper: the header of a 32-bit top-down DIB (blue, green, red, unused per pixel),
// which needs no colour table; every 32-bit exchange of pixels uses this form.
inline BITMAPINFO zy_dib_info_32(LONG width, LONG height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
constexpr ULONG GRADIENT_FILL_RECT_H = 0;
constexpr ULONG GRADIENT_FILL_RECT_V = 1;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

// Regions
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Device capabilities
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// Pixel formats
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Clipboard formats
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_ENHMETAFILE = 14;

// Metafile record types used by the header
constexpr DWORD EMR_HEADER = 1;
constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;

// ---------------------------------------------------------------------------------------
// Device contexts

// A memory DC compatible with `hdc` (or with the screen when null). It starts with a 1x1
// monochrome bitmap selected, as GDI's does.
ZYPLATFORM_API HDC CreateCompatibleDC(HDC hdc);
// A printer DC for `device`: a printer name known to the print system, "PDF:<path>" for a
// PDF file printer, or null/empty for the default printer (the ZY_DEFAULT_PRINTER
// environment variable when set, else the profile's "windows"/"device" entry, else the
// print system's default). "DISPLAY" as driver gives a screen-compatible memory DC. Null
// when the printer is unknown. Drawing shows only between StartPage and EndPage.
ZYPLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* init);
ZYPLATFORM_API BOOL DeleteDC(HDC hdc);
ZYPLATFORM_API int SaveDC(HDC hdc);
// `saved` > 0 restores that level; < 0 counts back from the top (-1: the last SaveDC).
ZYPLATFORM_API BOOL RestoreDC(HDC hdc, int saved);
ZYPLATFORM_API int GetDeviceCaps(HDC hdc, int index);

// Objects
ZYPLATFORM_API HGDIOBJ GetStockObject(int index);
// Returns the previous object of that kind; for a region returns the region kind
// (SIMPLEREGION...) cast to a handle as GDI does; null or HGDI_ERROR on failure.
ZYPLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
ZYPLATFORM_API BOOL DeleteObject(HGDIOBJ obj);
ZYPLATFORM_API int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
ZYPLATFORM_API DWORD GetObjectType(HGDIOBJ obj);
ZYPLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

ZYPLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
ZYPLATFORM_API HPEN CreatePenIndirect(const LOGPEN* pen);
ZYPLATFORM_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                                 DWORD style_count, const DWORD* style_entries);
ZYPLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
ZYPLATFORM_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
ZYPLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
ZYPLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// State
ZYPLATFORM_API int SetROP2(HDC hdc, int rop2);
ZYPLATFORM_API int GetROP2(HDC hdc);
ZYPLATFORM_API int SetBkMode(HDC hdc, int mode);
ZYPLATFORM_API int GetBkMode(HDC hdc);
ZYPLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
ZYPLATFORM_API COLORREF GetBkColor(HDC hdc);
ZYPLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
ZYPLATFORM_API COLORREF GetTextColor(HDC hdc);
ZYPLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
ZYPLATFORM_API UINT GetTextAlign(HDC hdc);
ZYPLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
ZYPLATFORM_API int GetPolyFillMode(HDC hdc);
ZYPLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
ZYPLATFORM_API int GetStretchBltMode(HDC hdc);
ZYPLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
ZYPLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
ZYPLATFORM_API BOOL GetCurrentPositionEx(HDC hdc, POINT* pos);

// Coordinate mapping (logical to device)
ZYPLATFORM_API int SetMapMode(HDC hdc, int mode);
ZYPLATFORM_API int GetMapMode(HDC hdc);
ZYPLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
ZYPLATFORM_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
ZYPLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
ZYPLATFORM_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
ZYPLATFORM_API BOOL LPtoDP(HDC hdc, POINT* pts, int count);
ZYPLATFORM_API BOOL DPtoLP(HDC hdc, POINT* pts, int count);

// Lines and shapes. Lines leave out their last pixel; shapes are outlined with the pen and
// filled with the brush, both through the ROP2 mix.
ZYPLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
ZYPLATFORM_API BOOL Polyline(HDC hdc, const POINT* pts, int count);
ZYPLATFORM_API BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
ZYPLATFORM_API BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys);
ZYPLATFORM_API BOOL Polygon(HDC hdc, const POINT* pts, int count);
ZYPLATFORM_API BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys);
ZYPLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZYPLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
ZYPLATFORM_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x_start,
                        int y_start, int x_end, int y_end);
ZYPLATFORM_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x_start,
                        int y_start, int x_end, int y_end);
// Fills left..right-1, top..bottom-1 with `brush` (not through ROP2, as GDI).
ZYPLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
ZYPLATFORM_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
ZYPLATFORM_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
ZYPLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
ZYPLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
ZYPLATFORM_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
ZYPLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);

// Bitmaps and blits
ZYPLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
ZYPLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bit_count,
                                    const void* bits);
ZYPLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage,
                                        void** bits, HANDLE section, DWORD offset);
ZYPLATFORM_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits,
                             BITMAPINFO* info, UINT usage);
ZYPLATFORM_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage);
ZYPLATFORM_API BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int x_src, int y_src,
                           DWORD rop);
ZYPLATFORM_API BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int x_src,
                               int y_src, int w_src, int h_src, DWORD rop);
ZYPLATFORM_API int StretchDIBits(HDC hdc, int x, int y, int w, int h, int x_src, int y_src,
                                 int w_src, int h_src, const void* bits, const BITMAPINFO* info,
                                 UINT usage, DWORD rop);
ZYPLATFORM_API BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int x_src,
                               int y_src, int w_src, int h_src, BLENDFUNCTION blend);
ZYPLATFORM_API BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertex_count, void* mesh,
                                 ULONG mesh_count, ULONG mode);

// Regions and clipping
ZYPLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
ZYPLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
ZYPLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
ZYPLATFORM_API HRGN CreatePolygonRgn(const POINT* pts, int count, int fill_mode);
ZYPLATFORM_API HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys,
                                         int fill_mode);
ZYPLATFORM_API int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
ZYPLATFORM_API BOOL PtInRegion(HRGN rgn, int x, int y);
ZYPLATFORM_API int GetRgnBox(HRGN rgn, RECT* box);
ZYPLATFORM_API int OffsetRgn(HRGN rgn, int dx, int dy);
ZYPLATFORM_API BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// A null region removes clipping. The DC keeps its own copy.
ZYPLATFORM_API int SelectClipRgn(HDC hdc, HRGN rgn);
ZYPLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZYPLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
ZYPLATFORM_API int GetClipBox(HDC hdc, RECT* box);

// Paths
ZYPLATFORM_API BOOL BeginPath(HDC hdc);
ZYPLATFORM_API BOOL EndPath(HDC hdc);
ZYPLATFORM_API BOOL AbortPath(HDC hdc);
ZYPLATFORM_API BOOL CloseFigure(HDC hdc);
ZYPLATFORM_API BOOL StrokePath(HDC hdc);
ZYPLATFORM_API BOOL FillPath(HDC hdc);
ZYPLATFORM_API BOOL StrokeAndFillPath(HDC hdc);

// Text. Strings are code page 936 bytes.
ZYPLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation,
                                 int weight, DWORD italic, DWORD underline, DWORD strike_out,
                                 DWORD char_set, DWORD out_precision, DWORD clip_precision,
                                 DWORD quality, DWORD pitch_and_family, LPCSTR face);
ZYPLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* font);
ZYPLATFORM_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
ZYPLATFORM_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect,
                                LPCSTR text, UINT count, const INT* dx);
// `count` -1: the string is zero-terminated. Returns the text height, 0 on failure.
ZYPLATFORM_API int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format);
ZYPLATFORM_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);
ZYPLATFORM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);
ZYPLATFORM_API int GetTextFaceA(HDC hdc, int count, LPSTR name);
// `ch` is a single byte or a CP936 double-byte code (lead byte in the high byte).
ZYPLATFORM_API DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm,
                                      DWORD size, LPVOID buffer, const MAT2* mat);

// Printing
ZYPLATFORM_API int StartDocA(HDC hdc, const DOCINFOA* doc);
ZYPLATFORM_API int StartPage(HDC hdc);
ZYPLATFORM_API int EndPage(HDC hdc);
ZYPLATFORM_API int EndDoc(HDC hdc);
ZYPLATFORM_API int AbortDoc(HDC hdc);

// Enhanced and Windows metafiles
ZYPLATFORM_API HDC CreateEnhMetaFileA(HDC ref, LPCSTR file, const RECT* frame, LPCSTR desc);
ZYPLATFORM_API HENHMETAFILE CloseEnhMetaFile(HDC hdc);
ZYPLATFORM_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
ZYPLATFORM_API UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data);
ZYPLATFORM_API UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header);
ZYPLATFORM_API HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
ZYPLATFORM_API HENHMETAFILE GetEnhMetaFileA(LPCSTR file);
// Converts a Windows (16-bit) metafile into an enhanced one.
ZYPLATFORM_API HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC ref,
                                               const METAFILEPICT* pict);
ZYPLATFORM_API BOOL DeleteEnhMetaFile(HENHMETAFILE emf);

// Pixel formats (OpenGL). Returns the number of formats; fills `pfd` for `index` (1-based)
// when `pfd` is not null and `size` is at least 40.
ZYPLATFORM_API int DescribePixelFormat(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR* pfd);

// ---------------------------------------------------------------------------------------
// Our own additions

// Pixel coordinate from a double: rounds toward zero and saturates to a range that keeps
// later arithmetic (x + width, differences) from overflowing; NaN gives 0. Inline: a frame
// converts every point it draws.
inline LONG zy_saturate_pixel(double v) {
  constexpr double kLimit = double(std::numeric_limits<LONG>::max() / 4);
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return LONG(kLimit);
  if (v <= -kLimit) return LONG(-kLimit);
  return LONG(v);
}

// A recording DC: keeps GDI state like any DC, draws nothing, and logs every call made on
// it as one line of text ("LineTo(10,20)", "SelectObject(pen#3)"). `width`/`height` are
// what GetDeviceCaps reports.
ZYPLATFORM_API HDC zy_create_recording_dc(int width, int height);
ZYPLATFORM_API std::vector<std::string> zy_recording_log(HDC hdc);
ZYPLATFORM_API void zy_clear_recording_log(HDC hdc);

// The pixel formats DescribePixelFormat reports for every DC (empty by default).
ZYPLATFORM_API void zy_set_pixel_formats(const std::vector<PIXELFORMATDESCRIPTOR>& formats);
