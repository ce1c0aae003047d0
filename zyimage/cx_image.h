#pragma once

// CxImage: the raster image object of ZyImage.
//
// The pixels are kept as a Windows device-independent bitmap in one block: a 40-byte
// BITMAPINFOHEADER, the palette (1, 4 and 8 bits per pixel) and the pixel rows bottom-up, each
// row padded to 4 bytes. GetDIB hands out that block, so it can go straight to StretchDIBits.
// Row 0 of every pixel call is therefore the BOTTOM row of the picture. A separate alpha
// channel (one byte per pixel, bottom-up, unpadded) exists only after AlphaCreate or after
// loading a picture with transparency.
//
// Supported depths: 1, 4, 8 (palette) and 24 bits per pixel.
//
// Ownership: the image owns its pixel block and alpha channel; Encode hands the caller a
// buffer it frees with FreeMemory; MakeBitmap hands the caller a bitmap it frees with
// DeleteObject. No call throws; failures leave the image invalid (no pixels) or unchanged and
// report false, and GetLastError tells why.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win_types.h"
#include "zyimage/zyimage_export.h"

class QImage;

// Image type codes. The values are fixed: callers store them in files.
enum ENUM_CXIMAGE_FORMATS : DWORD {
  CXIMAGE_FORMAT_UNKNOWN = 0,
  CXIMAGE_FORMAT_BMP = 1,
  CXIMAGE_FORMAT_GIF = 2,
  CXIMAGE_FORMAT_JPG = 3,
  CXIMAGE_FORMAT_PNG = 4,
  CXIMAGE_FORMAT_ICO = 5,
  CXIMAGE_FORMAT_TIF = 6,
  CXIMAGE_FORMAT_TGA = 7,
  CXIMAGE_FORMAT_PCX = 8,
  CXIMAGE_FORMAT_WBMP = 9,
  CXIMAGE_FORMAT_WMF = 10,
  CXIMAGE_FORMAT_JP2 = 11,
  CXIMAGE_FORMAT_JPC = 12,
  CXIMAGE_FORMAT_PGX = 13,
  CXIMAGE_FORMAT_PNM = 14,
  CXIMAGE_FORMAT_RAS = 15,
};

class ZYIMAGE_API CxImage {
 public:
  // Interpolation for Rotate2.
  enum InterpolationMethod { IM_NEAREST_NEIGHBOUR = 1, IM_BILINEAR = 2 };
  // What Rotate2 puts where no source pixel lands: a given colour (the replacement colour,
  // else the background), the background (the transparent colour when one is set, else fully
  // transparent pixels), or fully transparent pixels.
  enum OverflowMethod { OM_COLOR = 1, OM_BACKGROUND = 2, OM_TRANSPARENT = 3 };

  // What decoding may cost, all in one place: a picture from a web page or a damaged drawing
  // must not stall or exhaust the process, whatever its header says.
  //
  // Largest width or height accepted, and largest pixel block: hostile files declare huge
  // sizes, and nothing bigger is a picture a drawing shows.
  static constexpr DWORD kMaxDimension = 65535;
  static constexpr uint64_t kMaxPixelBytes = 256ull << 20;
  // Largest file or memory block decoded, and most frames looked at in one file.
  static constexpr uint64_t kMaxInputBytes = 256ull << 20;
  static constexpr int kMaxFrames = 4096;
  // Most pixels decoded to reach one frame (the frames before it are decoded on the way).
  static constexpr uint64_t kMaxFramePixels = 1ull << 31;
  // Rows a BMP's run-length data can reach per byte of it: a 4-byte jump moves at most 255
  // rows down. Uncompressed BMP rows must be there in full (the last may lack its padding).
  // A header promising more than its bytes can hold is refused before any pixel memory is
  // taken: otherwise a 43-byte file makes the reader fill the largest picture from nothing.
  static constexpr uint64_t kMaxBmpRleRowsPerByte = 64;

  // An empty image that remembers `imagetype` as its type.
  explicit CxImage(DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  // Decoded from a file (CP936 path) or a memory block; 0 detects the type from the content.
  // A picture that cannot be read leaves the image invalid (see IsValid, GetLastError).
  CxImage(const char* filename, DWORD imagetype);
  CxImage(const BYTE* buffer, DWORD size, DWORD imagetype);
  CxImage(const CxImage& src, bool copypixels = true, bool copyselection = true,
          bool copyalpha = true);
  CxImage& operator=(const CxImage& src);
  ~CxImage();

  // ---- Pixel memory ----

  // A new image of the given size and depth (1, 4, 8 or 24; 16 and 32 give 24, and 32 also
  // an alpha channel), pixels black, palette a grey ramp. Returns the pixel block (as
  // GetDIB), null when the size or depth is refused.
  void* Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  // Pixels from a caller's array of `bitsperpixel` (1, 4, 8, 24 or 32) rows of
  // `bytesperline` bytes, the first row at the bottom unless `flip` says the first row is the
  // top one. 32-bit rows are blue, green, red, alpha; their fourth bytes fill the alpha
  // channel unless every one is zero (blue, green, red, padding).
  bool CreateFromArray(const BYTE* array, DWORD width, DWORD height, DWORD bitsperpixel,
                       DWORD bytesperline, bool flip);
  // Frees pixels and alpha; the type and the frame choice stay.
  bool Destroy();
  // The header, palette and pixels block, null when the image has no pixels.
  void* GetDIB() const;
  bool IsValid() const;

  DWORD GetWidth() const;
  DWORD GetHeight() const;
  WORD GetBpp() const;
  // Bytes of one pixel row, padding included.
  DWORD GetEffWidth() const;
  DWORD GetNumColors() const;
  DWORD GetType() const { return type_; }
  const char* GetLastError() const { return last_error_.c_str(); }

  LONG GetXDPI() const { return xdpi_; }
  LONG GetYDPI() const { return ydpi_; }
  void SetXDPI(LONG dpi);
  void SetYDPI(LONG dpi);

  // ---- Frames ----

  // Frame index the next Load or Decode takes from a multi-frame file.
  void SetFrame(LONG frame) { frame_ = frame; }
  LONG GetFrame() const { return frame_; }
  // Frames in the file last loaded (1 for a single picture, 0 before any load).
  LONG GetNumFrames() const { return num_frames_; }

  // ---- Files and memory ----

  bool Load(const char* filename, DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
  bool Decode(const BYTE* buffer, DWORD size, DWORD imagetype);
  // The size a picture's header declares, read without decoding its pixels; false when the
  // header does not say (metafiles, JPEG 2000, unknown formats).
  static bool DeclaredSize(const BYTE* buffer, DWORD size, DWORD imagetype, DWORD& width,
                           DWORD& height);
  // Writes through a temporary file renamed over `filename`, so a failed save leaves an old
  // file as it was.
  bool Save(const char* filename, DWORD imagetype);
  // Saves `pixels` (an opaque picture, such as a bitmap's shared view) as Save would save this
  // image holding them, with this image's resolution, for the types Qt's writers encode (PNG,
  // JPEG, TIFF): the writer takes the picture as it is, so pixels handed over by move are never
  // copied. False for other types.
  bool SavePixels(QImage pixels, const char* filename, DWORD imagetype);
  // On success `buffer` holds `size` bytes the caller frees with FreeMemory.
  bool Encode(BYTE*& buffer, LONG& size, DWORD imagetype);
  bool Encode(std::vector<BYTE>& out, DWORD imagetype);
  bool FreeMemory(void* buffer);

  // ---- Pixels (row 0 is the bottom row) ----

  // Blue, green, red and, when `getalpha`, the pixel's alpha (255 without an alpha channel)
  // in rgbReserved. Outside the image: all zero.
  RGBQUAD GetPixelColor(LONG x, LONG y, bool getalpha = true) const;
  // Palette images take the nearest palette entry. `setalpha` also stores rgbReserved as the
  // pixel's alpha when the image has an alpha channel. Outside the image: nothing.
  void SetPixelColor(LONG x, LONG y, RGBQUAD color, bool setalpha = false);
  void SetPixelColor(LONG x, LONG y, COLORREF color);
  // The palette index of a pixel; 0 for 24-bit images and outside the image.
  BYTE GetPixelIndex(LONG x, LONG y) const;
  void SetPixelIndex(LONG x, LONG y, BYTE index);
  // A line from (x1, y1) to (x2, y2), both ends included, clipped to the image. Note the
  // order: both x first, then both y.
  void DrawLine(int x1, int x2, int y1, int y2, COLORREF color);
  void DrawLine(int x1, int x2, int y1, int y2, RGBQUAD color, bool setalpha = false);

  // ---- Palette and transparency ----

  // The palette (GetNumColors entries), null for 24-bit images.
  RGBQUAD* GetPalette() const;
  // Bytes of the palette.
  DWORD GetPaletteSize() const;
  RGBQUAD GetPaletteColor(BYTE index) const;
  // Out-of-range indices are ignored.
  void SetPaletteColor(BYTE index, BYTE r, BYTE g, BYTE b, BYTE alpha = 0);
  void SetPaletteColor(BYTE index, RGBQUAD color);
  void SetPaletteColor(BYTE index, COLORREF color);
  // -1 when no colour is transparent. On a palette image that index is transparent; on a
  // 24-bit image any index >= 0 makes the transparent colour transparent.
  LONG GetTransIndex() const { return trans_index_; }
  void SetTransIndex(LONG index);
  // The transparent colour, also the background colour that AlphaStrip and Rotate2 use
  // (white until set).
  RGBQUAD GetTransColor() const { return trans_color_; }
  void SetTransColor(RGBQUAD color);
  bool IsTransparent() const;

  // ---- Alpha channel ----

  bool AlphaIsValid() const { return !alpha_.empty(); }
  // A fully opaque channel; true when the image has one afterwards.
  bool AlphaCreate();
  void AlphaDelete();
  // Blends the pixels over the background colour by their alpha and drops the channel.
  void AlphaStrip();
  // Every alpha value (nothing without a channel).
  void AlphaSet(BYTE level);
  void AlphaSet(LONG x, LONG y, BYTE level);
  BYTE AlphaGet(LONG x, LONG y) const;

  // ---- Copies and geometry ----

  bool Copy(const CxImage& src, bool copypixels = true, bool copyselection = true,
            bool copyalpha = true);
  // Left to right.
  bool Mirror();
  // Top to bottom.
  bool Flip();
  // 90 degrees counter-clockwise / clockwise, into `dst` or in place when null.
  bool RotateLeft(CxImage* dst = nullptr);
  bool RotateRight(CxImage* dst = nullptr);
  // Rotates counter-clockwise by `angle` degrees about the centre into a 24-bit image
  // (into `dst`, or in place when null). The result grows to hold the whole turned picture
  // unless `keepsize`. Right angles are turned exactly when `optimizerightangles`.
  bool Rotate2(float angle, CxImage* dst = nullptr, InterpolationMethod method = IM_BILINEAR,
               OverflowMethod overflow = OM_BACKGROUND, const RGBQUAD* replacement = nullptr,
               bool optimizerightangles = true, bool keepsize = false);

  // ---- Device contexts ----

  // Stretches the image into `rect` on `hdc`, blending by the alpha channel and leaving the
  // transparent colour out. `clip`, when given, limits the drawing further; `smooth` asks
  // for a filtered stretch. Returns false when there is nothing to draw.
  bool Draw(HDC hdc, const RECT& rect, const RECT* clip = nullptr, bool smooth = false) const;
  // At (x, y) with size cx x cy; -1 for both keeps the natural size.
  bool Draw(HDC hdc, LONG x = 0, LONG y = 0, LONG cx = -1, LONG cy = -1,
            const RECT* clip = nullptr, bool smooth = false) const;
  // Stretches the pixels into `rect` with the raster operation, ignoring transparency.
  bool Stretch(HDC hdc, const RECT& rect, DWORD rop = SRCCOPY) const;
  bool Stretch(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, DWORD rop = SRCCOPY) const;
  // Copies a device bitmap into a 24-bit image. The palette argument is accepted and unused.
  bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette = nullptr);
  // A new 32-bit bitmap holding the image (alpha premultiplied when the image has a
  // channel), null without pixels. The caller owns it.
  HBITMAP MakeBitmap(HDC hdc = nullptr) const;

  // ---- Qt bridges ----

  // A top-down QImage of the pixels: Format_Indexed8 for palette images without an alpha
  // channel (the transparent index clear), Format_ARGB32 with an alpha channel, else
  // Format_RGB32. FromQImage replaces the pixels by the picture's.
  QImage ToQImage() const;
  bool FromQImage(const QImage& image);

 private:
  BITMAPINFOHEADER* header() const;
  BYTE* bits() const;
  BYTE* row(LONG y) const;
  bool inside(LONG x, LONG y) const;
  // Draw with the target's origin and signed extents (negative: mirrored).
  bool draw_at(HDC hdc, LONG x, LONG y, LONG w, LONG h, const RECT* clip, bool smooth) const;
  BYTE nearest_index(RGBQUAD color) const;
  bool fail(const char* why);
  bool decode_any(const BYTE* buffer, DWORD size, DWORD imagetype);
  bool decode_qt(const BYTE* buffer, DWORD size, DWORD imagetype);
  bool decode_metafile(const BYTE* buffer, DWORD size);
  bool encode_any(std::vector<BYTE>& out, DWORD imagetype);
  bool encode_bmp(std::vector<BYTE>& out) const;
  bool encode_qt(std::vector<BYTE>& out, DWORD imagetype) const;
  bool encode_tga(std::vector<BYTE>& out) const;
  bool rotate90(CxImage* dst, bool left);
  // A 32-bit premultiplied top-down copy with transparency folded into alpha.
  QImage to_premultiplied() const;

  std::vector<BYTE> dib_;    // header + palette + bottom-up padded rows; empty = no pixels
  std::vector<BYTE> alpha_;  // width x height, bottom-up; empty = no channel
  DWORD type_ = CXIMAGE_FORMAT_UNKNOWN;
  LONG frame_ = 0;
  LONG num_frames_ = 0;
  LONG trans_index_ = -1;
  RGBQUAD trans_color_{255, 255, 255, 0};
  LONG xdpi_ = 96;
  LONG ydpi_ = 96;
  std::string last_error_;
};
