#pragma once

// GX_TTF_Library: the font library of TrueType and TrueType-collection files. Glyphs come from
// the drawing surface's glyph outlines (GetGlyphOutlineA, native form), become Bezier control
// polygons in font units and are cached on the library; char_2_ptlist scales and places them.
// A library is shared by every drawing, so a read's layout on its worker and a frame's on the
// window thread meet here: the cache is guarded, and a glyph is outlined with no lock held.

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "platform/gdi/gdi.h"

// One cached glyph: contours in font units and the glyph's end position (width, width / 3).
class ZYKERN_API GX_TTF_Char {
 public:
  uint32_t index = 0;
  std::vector<std::vector<Zy_Pt>> pts_list;
  const Zy_Pt& end_pos() const { return end_; }
  void set_end_pos(double x, double y, double z) { end_ = Zy_Pt(x, y, z); }

 private:
  Zy_Pt end_;
};

// The outline of one glyph: contours of integer points, y down as devices count.
class ZYKERN_API GX_TTF_Outline {
 public:
  int GetContourCount() const { return int(contours_.size()); }
  const std::vector<POINT>& GetContour(int i) const { return contours_.at(size_t(i)); }
  // Reads a GGO_NATIVE buffer; records that would run past `size` end the walk.
  int Create(const uint8_t* buffer, size_t size);
  void Destroy() { contours_.clear(); }

 private:
  std::vector<std::vector<POINT>> contours_;
};

// The outline conversion: each appends Bezier control points after the contour's last point.
ZYKERN_API void MakeBezierFromLine(POINT start, POINT end, POINT out[4]);
ZYKERN_API void MakeBezierFromQBSpline(POINT s, POINT m, POINT e, POINT out[4]);
ZYKERN_API void AppendPolyLineToBezier(std::vector<POINT>& contour, const POINTFX* pts, int n);
ZYKERN_API void AppendQuadBSplineToBezier(std::vector<POINT>& contour, const POINTFX* pts, int n);
ZYKERN_API void CloseContour(std::vector<POINT>& contour);

// The outline of code `code` (CP936: lead byte high) in the font selected into `hdc`; null
// when the surface has none.
ZYKERN_API std::unique_ptr<GX_TTF_Outline> CreateOutline(HDC hdc, long code);
// The same for the first character of a CP936 text (a lead byte and its trail byte make one
// code); null for an empty text.
ZYKERN_API std::unique_ptr<GX_TTF_Outline> CreateOutline(HDC hdc, const char* text);
// Appends one stroke per contour (y up) and sets `end` to the glyph's width and top. The
// surface is the one the outline came from; the conversion needs nothing more of it.
ZYKERN_API void ttfrender_to_ptsets(HDC hdc, const GX_TTF_Outline* outline,
                                    std::vector<std::vector<Zy_Pt>>& strokes, Zy_Pt& end);

class ZYKERN_API GX_TTF_Library : public GX_Font_Library {
 public:
  GX_TTF_Library();
  explicit GX_TTF_Library(const char* file);
  GX_TTF_Library(const GX_TTF_Library& other);
  ~GX_TTF_Library() override;

  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  bool copy_to(GX_Object*& target) override;
  int font_type() const override { return font_ttf; }
  double height() const override;
  void char_height(double h);
  double widest() const;
  bool char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h, double w,
                     bool vertical) override;

  // The face name of the file, "Arial" when the file names none.
  void create_font_name();
  // Builds the glyph of `code`; a glyph the surface cannot outline has no strokes.
  std::unique_ptr<GX_TTF_Char> create_ttf_char(uint32_t code);

 private:
  // Readers place cached glyphs side by side; a new glyph waits only for the placements
  // under way, never for another thread's outlining.
  mutable std::shared_mutex mutex_;
  double height_ = 1.0;
  double widest_ = 1.0;
  std::map<uint32_t, std::unique_ptr<GX_TTF_Char>> chars_;
};
