/*
 * Lays out text as scaled point lists, outlining a glyph the first time its code is asked for. On
 * a miss, char_2_ptlist has create_ttf_char select the font called name() into a memory surface;
 * CreateOutline fetches the native buffer, GX_TTF_Outline::Create turns it into Bezier contours,
 * and ttfrender_to_ptsets turns those into strokes that place_glyph scales at the pen. Glyphs are
 * cached by code alone, so the face name has to be settled first: a later name reaches only codes
 * not yet cached. The height and widest values grow as glyphs are made.
 */
#include "kernel/text/gx_ttf_library.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kernel/text/gx_ttf_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "zybase/zy_font_manage.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

// 16.16 fixed point rounded to the nearest integer.
LONG round_fixed(const FIXED& f) {
  // Bit 15 is the half, so halves round up: 2.5 gives 3, and -2.5, held as value -3 and fract
  // 0x8000, gives -2.
  const int32_t v = int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract);
  return (v >> 16) + ((v >> 15) & 1);
}

int32_t fixed_value(const FIXED& f) { return int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract); }

// The shift floors, so the fraction stays non-negative: -0.5 becomes value -1 with fract 0x8000,
// the form fixed_value joins again.
FIXED to_fixed(int32_t v) {
  FIXED f;
  f.value = SHORT(v >> 16);
  f.fract = WORD(v & 0xFFFF);
  return f;
}

POINT rounded(const POINTFX& p) { return POINT{round_fixed(p.x), round_fixed(p.y)}; }

}  // namespace

// With the inner control points swapped, the cubic stays on the segment and runs from start to end
// without turning back.
void MakeBezierFromLine(POINT start, POINT end, POINT out[4]) {
  out[0] = start;
  out[1] = end;
  out[2] = start;
  out[3] = end;
}

// Raises a quadratic to a cubic by putting the inner points two thirds of the way from each end to
// m. Integer division drops fractions: for x of 0, 10 and 20 they land on 6 and 13.
void MakeBezierFromQBSpline(POINT s, POINT m, POINT e, POINT out[4]) {
  out[0] = s;
  out[1] = POINT{s.x + 2 * (m.x - s.x) / 3, s.y + 2 * (m.y - s.y) / 3};
  out[2] = POINT{m.x + (e.x - m.x) / 3, m.y + (e.y - m.y) / 3};
  out[3] = e;
}

void AppendPolyLineToBezier(std::vector<POINT>& contour, const POINTFX* pts, int n) {
  for (int i = 0; i < n; ++i) {
    POINT prev = contour.empty() ? rounded(pts[i]) : contour.back();
    POINT b[4];
    MakeBezierFromLine(prev, rounded(pts[i]), b);
    // b[0] is left out because the contour already ends there; each segment adds three points.
    contour.insert(contour.end(), b + 1, b + 4);
  }
}

// The last point of the run lies on the curve and those before it are controls. Between two
// neighbouring controls the curve passes through their midpoint, so A, B, C gives one piece ending
// midway between A and B, then one with control B ending at C. An empty contour has no start point
// and is left alone.
void AppendQuadBSplineToBezier(std::vector<POINT>& contour, const POINTFX* pts, int n) {
  if (contour.empty() || n < 1) return;
  POINT s = contour.back();
  int i = 0;
  while (i < n) {
    const POINTFX& m = pts[i];
    POINTFX e;
    if (i + 1 >= n - 1) {
      e = pts[std::min(i + 1, n - 1)];
      i += 2;
    } else {
      // The midpoint is taken in fixed point and rounded once, when the piece is made.
      e.x = to_fixed((fixed_value(pts[i].x) + fixed_value(pts[i + 1].x)) / 2);
      e.y = to_fixed((fixed_value(pts[i].y) + fixed_value(pts[i + 1].y)) / 2);
      i += 1;
    }
    POINT b[4];
    MakeBezierFromQBSpline(s, rounded(m), rounded(e), b);
    contour.insert(contour.end(), b + 1, b + 4);
    s = b[3];
  }
}

// Adds a straight segment back to the start in the same three-point form, unless the contour
// already ends there.
void CloseContour(std::vector<POINT>& contour) {
  if (contour.empty()) return;
  const POINT first = contour.front(), last = contour.back();
  if (first.x == last.x && first.y == last.y) return;
  contour.push_back(first);
  contour.push_back(last);
  contour.push_back(first);
}

int GX_TTF_Outline::Create(const uint8_t* buffer, size_t size) {
  contours_.clear();
  size_t at = 0;
  while (buffer && at + sizeof(TTPOLYGONHEADER) <= size) {
    TTPOLYGONHEADER h;
    std::memcpy(&h, buffer + at, sizeof h);
    // A cb smaller than the header would stall the walk or step back; contours read before a bad
    // record are kept.
    if (h.dwType != TT_POLYGON_TYPE || h.cb < sizeof h || h.cb > size - at) break;
    std::vector<POINT> contour{rounded(h.pfxStart)};
    size_t c = at + sizeof h;
    const size_t end = at + h.cb;
    while (c + 4 <= end) {
      WORD type, count;
      std::memcpy(&type, buffer + c, 2);
      std::memcpy(&count, buffer + c + 2, 2);
      const size_t bytes = size_t(count) * sizeof(POINTFX);
      // The loop condition keeps end - c - 4 from wrapping below zero. A curve that does not fit
      // ends this contour, which is still closed and kept.
      if (bytes > end - c - 4) break;
      std::vector<POINTFX> pts(count);
      if (count) std::memcpy(pts.data(), buffer + c + 4, bytes);
      if (type == TT_PRIM_LINE) AppendPolyLineToBezier(contour, pts.data(), count);
      else if (type == TT_PRIM_QSPLINE) AppendQuadBSplineToBezier(contour, pts.data(), count);
      c += 4 + bytes;
    }
    CloseContour(contour);
    // Native outlines count y upward; the flip gives the device direction, which
    // ttfrender_to_ptsets undoes.
    for (POINT& p : contour) p.y = -p.y;
    contours_.push_back(std::move(contour));
    at += h.cb;
  }
  return 1;
}

std::unique_ptr<GX_TTF_Outline> CreateOutline(HDC hdc, long code) {
  GLYPHMETRICS gm;
  MAT2 identity;
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  // The first call only asks for the size. Zero is no error: a glyph without contours yields an
  // empty outline, not null.
  const DWORD size = GetGlyphOutlineA(hdc, UINT(code), GGO_NATIVE, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR) return nullptr;
  std::vector<uint8_t> buf(size);
  if (size && GetGlyphOutlineA(hdc, UINT(code), GGO_NATIVE, &gm, size, buf.data(), &identity) ==
                  GDI_ERROR)
    return nullptr;
  auto outline = std::make_unique<GX_TTF_Outline>();
  outline->Create(buf.data(), buf.size());
  return outline;
}

std::unique_ptr<GX_TTF_Outline> CreateOutline(HDC hdc, const char* text) {
  if (!text || !*text) return nullptr;
  const auto lead = static_cast<unsigned char>(text[0]);
  const auto trail = static_cast<unsigned char>(text[1]);
  // The bytes 0xB0 0xA1 give 0xB0A1; a lead byte just before the terminator stands alone.
  const long code = zy::is_lead_byte(lead) && trail ? long(lead) << 8 | trail : long(lead);
  return CreateOutline(hdc, code);
}

void ttfrender_to_ptsets(HDC, const GX_TTF_Outline* outline,
                         std::vector<std::vector<Zy_Pt>>& strokes, Zy_Pt& end) {
  if (!outline) return;
  // Both start at 0, so the end never goes negative; the width is the rightmost control point, not
  // the font's advance.
  double right = 0, top = 0;
  for (int i = 0; i < outline->GetContourCount(); ++i) {
    std::vector<Zy_Pt> s;
    for (const POINT& p : outline->GetContour(i)) {
      s.emplace_back(double(p.x), double(-p.y), 0.0);
      right = std::max(right, double(p.x));
      top = std::max(top, double(-p.y));
    }
    strokes.push_back(std::move(s));
  }
  end = Zy_Pt(right, top, 0);
}

GX_TTF_Library::GX_TTF_Library() = default;

GX_TTF_Library::GX_TTF_Library(const char* file) {
  file_name(file);
  create_font_name();
}

GX_TTF_Library::GX_TTF_Library(const GX_TTF_Library& other) : GX_Font_Library(other) {
  std::shared_lock<std::shared_mutex> lock(other.mutex_);
  height_ = other.height_;
  widest_ = other.widest_;
  for (const auto& [code, ch] : other.chars_) chars_.emplace(code, std::make_unique<GX_TTF_Char>(*ch));
}

GX_TTF_Library::~GX_TTF_Library() = default;

bool GX_TTF_Library::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_TTF_Library(*this);
    return true;
  }
  auto* t = dynamic_cast<GX_TTF_Library*>(target);
  if (!t) return false;
  // Copying onto itself would lock one mutex twice and empty the cache being copied.
  if (t != this) {
    t->name() = name();
    t->desc() = desc();
    t->file_name(file_name());
    std::unique_lock<std::shared_mutex> mine(t->mutex_, std::defer_lock);
    std::shared_lock<std::shared_mutex> theirs(mutex_, std::defer_lock);
    // Takes both locks without deadlock when two libraries are copied into each other at once.
    std::lock(mine, theirs);
    t->height_ = height_;
    t->widest_ = widest_;
    t->chars_.clear();
    for (const auto& [code, ch] : chars_) t->chars_.emplace(code, std::make_unique<GX_TTF_Char>(*ch));
  }
  return true;
}

double GX_TTF_Library::height() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return height_;
}

// A taller glyph outlined later raises the value again.
void GX_TTF_Library::char_height(double h) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  height_ = h;
}

double GX_TTF_Library::widest() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return widest_;
}

void GX_TTF_Library::create_font_name() {
  const std::string path = gx_ttf_font_path(file_name());
  char buf[64] = {};
  if (!path.empty() &&
      g_font_manage.get_fontname_by_filename(zy::from_native_path(path).c_str(), buf, sizeof buf))
    name() = buf;
  else
    name() = "Arial";
}

// Call with mutex_ free, as it is locked here to update the extents.
std::unique_ptr<GX_TTF_Char> GX_TTF_Library::create_ttf_char(uint32_t code) {
  auto ch = std::make_unique<GX_TTF_Char>();
  ch->index = code;
  if (code == 32) return ch;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return ch;
  HFONT font = CreateFontA(80, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, FF_MODERN | FIXED_PITCH,
                           name().to_cp936().c_str());
  HGDIOBJ old = SelectObject(dc, font);
  std::unique_ptr<GX_TTF_Outline> outline = CreateOutline(dc, long(code));
  Zy_Pt end(0, 0, 0);
  ttfrender_to_ptsets(dc, outline.get(), ch->pts_list, end);
  {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    height_ = std::max(height_, end.y);
    widest_ = std::max(widest_, end.x);
  }
  ch->set_end_pos(end.x, end.x / 3, 0);
  // The font must be out of the surface before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return ch;
}

namespace {

// The caller holds mutex_, so the cached glyph cannot be dropped meanwhile. At h = 28.5 the scale
// is 0.5, and a glyph 40 wide moves the pen 22. A glyph without strokes leaves the pen where it
// was.
void place_glyph(const GX_TTF_Char& ch, Zy_Void_List& out, Zy_Pt& pos, double h, bool vertical) {
  if (ch.pts_list.empty()) return;
  const double s = h / 57.0;
  for (const auto& stroke : ch.pts_list) {
    auto* l = new Zy_Pt_List();
    for (const Zy_Pt& p : stroke) l->add_tail(Zy_Pt(p.x * s + pos.x, p.y * s + pos.y, p.z * s + pos.z));
    out.add(l);
  }
  // Vertical text stacks its glyphs a line apart, as the blank does in its direction.
  if (vertical) pos.y -= h * 1.1;
  else pos.x += ch.end_pos().x * s * 1.1;
  pos.z = 0;
}

}  // namespace

bool GX_TTF_Library::char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h,
                                   double w, bool vertical) {
  if (code == 0) return false;
  // Blanks, single-byte or double-byte, skip the cache and only move the pen: h = 10 and w = 1
  // give 6.7.
  if (code == 32 || code == 0xA1A1) {
    const double e = h * w * 0.67;
    if (vertical) pos.y -= e;
    else pos.x += e;
    return true;
  }
  {
    // This lock must end with the block, since create_ttf_char takes the same mutex exclusively.
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto it = chars_.find(code);
    if (it != chars_.end()) {
      place_glyph(*it->second, out, pos, h, vertical);
      return true;
    }
  }
  // Outlined unlocked: a frame laying out cached glyphs does not wait for it. Should another
  // thread have cached the same glyph meanwhile, that one is kept.
  std::unique_ptr<GX_TTF_Char> made = create_ttf_char(code);
  // Held through the placement too, because copy_to into this library clears the cache.
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto it = chars_.try_emplace(code, std::move(made)).first;
  place_glyph(*it->second, out, pos, h, vertical);
  return true;
}
