// Text output through the process font engine. The engine gives unrotated outlines with the
// origin on the baseline; here the DC applies alignment, escapement, the opaque background
// cell, clipping and mapping. Strings arrive as code page 936 bytes.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"
#include "platform/codec.h"

#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

using namespace zy::gdi;

namespace {

// Decodes code page 936 strings, measures them with the DC's realised font and draws them as
// filled glyph outlines. A text call first builds a Layout; draw_text then shifts the outlines for
// alignment, maps them to device pixels and passes them to the device. A recording DC gets a log
// entry in place of drawing, and a DC with a metafile attached gets text records. DrawTextA splits
// and places its own lines and reuses draw_text, so it swaps the alignment and clip held in the
// DC's state and restores them afterwards.
constexpr int kMaxTextBytes = 1 << 20;

// Holds the decoded string with its natural width in logical units. A null font means none could
// be realised; the advance then stays 0 and draw_text draws nothing.
struct Layout {
  std::shared_ptr<const zy::fonts::Font> font;
  std::u16string text;
  double advance = 0;
};

Layout layout(Dc& dc, const char* text, int count) {
  Layout l;
  l.font = dc.st.font->realised();
  if (text && count > 0) l.text = zy::cp936_to_utf16(std::string_view(text, size_t(count)));
  if (l.font) l.advance = l.font->advance(l.text);
  return l;
}

std::string log_text(const char* text, int count) {
  if (!text || count <= 0) return "\"\"";
  return "\"" + zy::cp936_to_utf8(std::string_view(text, size_t(count))) + "\"";
}

// Logical text space (baseline origin, y down, unrotated) to device pixels.
QTransform text_transform(const Dc& dc, double x, double y) {
  // Qt applies the last added step to a point first, so glyphs are scaled, then rotated, then
  // moved to the device position of (x, y). Changing the order would rotate or scale that position
  // too.
  QPointF o = dc.to_device(x, y);
  // Escapement is in tenths of a degree, so 900 turns the text by 90 degrees.
  double angle = dc.st.font->lf.lfEscapement / 10.0;
  QTransform t;
  t.translate(o.x(), o.y());
  t.rotate(-angle);  // counter-clockwise on screen, where y grows downward
  // Absolute scales keep glyphs from being mirrored when the mapping flips an axis.
  t.scale(std::abs(dc.scale_x()), std::abs(dc.scale_y()));
  return t;
}

// Shift from the reference point to the baseline origin for the DC's alignment.
QPointF align_shift(const Dc& dc, const zy::fonts::Metrics& m, double advance) {
  UINT a = dc.st.text_align;
  double dx = 0, dy = 0;
  // TA_CENTER contains the TA_RIGHT bit, so the whole mask is compared, and before TA_RIGHT is
  // tested. With an advance of 80, centred text shifts by -40 and right-aligned text by -80.
  if ((a & TA_CENTER) == TA_CENTER) dx = -advance / 2;
  else if (a & TA_RIGHT) dx = -advance;
  // TA_BASELINE contains the TA_BOTTOM bit, hence the same full compare. For top alignment the
  // baseline lies one ascent below the reference point, since y grows downward here.
  if ((a & TA_BASELINE) == TA_BASELINE) dy = 0;
  else if (a & TA_BOTTOM) dy = -m.descent;
  else dy = m.ascent;
  return QPointF(dx, dy);
}

void fill_polygon(Dc& dc, const QPolygonF& poly, COLORREF color) {
  Brush b;
  b.color = color;
  QPainterPath p;
  p.addPolygon(poly);
  p.closeSubpath();
  dc.dev()->fill(dc, p, b, false);
}

// Draws laid-out text at the logical reference (x, y); `dx` (per byte) overrides advances.
void draw_text(Dc& dc, double x, double y, const Layout& l, const char* bytes, int count,
               const INT* dx) {
  // Without a font or a device there is nothing to draw, and callers are not told.
  if (!l.font || !dc.dev()) return;
  const auto& m = l.font->metrics();
  QPainterPath glyphs;
  double advance = l.advance;
  // The per-byte path needs the original bytes as well as dx, because l.text no longer shows which
  // characters took two bytes.
  if (dx && bytes) {
    // Place each character at the sum of the byte advances before it.
    double pen_x = 0;
    int i = 0;
    while (i < count) {
      // A lead byte at the very end has no partner and is taken as a single byte, which keeps the
      // read inside count.
      int len = (zy::is_lead_byte(bytes[i]) && i + 1 < count) ? 2 : 1;
      std::u16string ch = zy::cp936_to_utf16(std::string_view(bytes + i, size_t(len)));
      QPainterPath g = l.font->path(ch);
      g.translate(pen_x, 0);
      glyphs.addPath(g);
      // A double-byte character uses up two advances. For a one-byte character followed by a
      // two-byte one and dx of 10, 8, 8, the glyphs start at 0 and 10 and the pen ends at 26.
      for (int k = 0; k < len; ++k) pen_x += dx[i + k];
      i += len;
    }
    // Alignment and the background cell must use the width actually laid out, not the font's
    // natural one.
    advance = pen_x;
  } else {
    glyphs = l.font->path(l.text);
  }
  QPointF shift = align_shift(dc, m, advance);
  QTransform t = text_transform(dc, x, y);
  glyphs.translate(shift);
  if (dc.st.bk_mode == OPAQUE) {
    // The cell spans one ascent above the baseline to one descent below it. It is shifted like the
    // glyphs and mapped by the same transform, so it turns with rotated text. It is filled first,
    // as it would otherwise cover the glyphs.
    QRectF cell(shift.x(), shift.y() - m.ascent, advance, m.ascent + m.descent);
    fill_polygon(dc, t.map(QPolygonF(cell)), dc.st.bk_color);
  }
  QPainterPath out = t.map(glyphs);
  // With the winding rule, overlapping contours that run the same way stay filled instead of
  // cancelling out, which matters once several glyphs share one path.
  out.setFillRule(Qt::WindingFill);
  dc.dev()->text(dc, out, dc.st.text_color);
}

// The text and advances for a metafile text record, whose advances are per UTF-16 unit of
// the recorded string: a double-byte character's two byte advances become one entry.
// Characters are cut exactly as draw_text cuts them, so the recorded text draws the same.
std::u16string record_advances(const char* bytes, int count, const INT* dx,
                               std::vector<INT>* units) {
  std::u16string text;
  int i = 0;
  while (i < count) {
    int len = (zy::is_lead_byte(bytes[i]) && i + 1 < count) ? 2 : 1;
    std::u16string ch = zy::cp936_to_utf16(std::string_view(bytes + i, size_t(len)));
    // Summed in a wider type and clamped below, because two large INT advances could overflow.
    // Advances of 8 and 8 for a two-byte character give one unit of 16.
    long long sum = 0;
    for (int k = 0; k < len; ++k) sum += dx[i + k];
    text += ch;
    // A character the decoder splits keeps its whole advance on its first unit.
    for (size_t u = 0; u < ch.size(); ++u)
      units->push_back(u == 0 ? INT(std::clamp<long long>(sum, INT_MIN, INT_MAX)) : 0);
    i += len;
  }
  return text;
}

// Where TA_UPDATECP moves the current position: along the baseline by the advance.
POINT advanced(const Dc& dc, POINT from, double advance) {
  // Converts tenths of a degree to radians. With an escapement of 900 and an advance of 50, the
  // point (10, 100) moves to (10, 50): up the screen, as y is subtracted.
  double a = dc.st.font->lf.lfEscapement / 10.0 * M_PI / 180.0;
  return POINT{LONG(std::lround(from.x + advance * std::cos(a))),
               LONG(std::lround(from.y - advance * std::sin(a)))};
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  auto dc = dc_of(hdc);
  // A null string is accepted only with a count of 0. Counts above kMaxTextBytes are refused
  // before anything is decoded.
  if (!dc || count < 0 || count > kMaxTextBytes || (count > 0 && !text)) return FALSE;
  if (dc->recording()) log_call(*dc, fmt("TextOutA(%d,%d,", x, y) + log_text(text, count) + ")");
  Layout l = layout(*dc, text, count);
  POINT ref{x, y};
  if (dc->st.text_align & TA_UPDATECP) ref = dc->st.pos;
  // The record keeps the caller's x and y, not the current position that ref may hold.
  if (dc->meta) meta_text(*dc, x, y, 0, nullptr, l.text, nullptr);
  if (!dc->recording()) draw_text(*dc, ref.x, ref.y, l, text, count, nullptr);
  if (dc->st.text_align & TA_UPDATECP) dc->st.pos = advanced(*dc, ref, l.advance);
  return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
  auto dc = dc_of(hdc);
  // The unsigned count is compared before it is narrowed to int, so a huge value cannot turn
  // negative.
  if (!dc || count > UINT(kMaxTextBytes) || (count > 0 && !text)) return FALSE;
  if (dc->recording()) {
    std::string r = rect ? fmt("%d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom)
                         : "null";
    log_call(*dc, fmt("ExtTextOutA(%d,%d,%u,", x, y, options) + r + "," +
                      log_text(text, int(count)) + ")");
  }
  Layout l = layout(*dc, text, int(count));
  POINT ref{x, y};
  if (dc->st.text_align & TA_UPDATECP) ref = dc->st.pos;
  if (dc->meta) {
    // Other option bits are dropped from the record; these two are the ones that give the
    // rectangle a meaning.
    const UINT kept = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (dx && count > 0) {
      std::vector<INT> units;
      // The string is decoded again character by character, so t and units have equal lengths and
      // each unit has its own advance.
      std::u16string t = record_advances(text, int(count), dx, &units);
      meta_text(*dc, x, y, kept, rect, t, units.data());
    } else {
      meta_text(*dc, x, y, kept, rect, l.text, nullptr);
    }
  }
  if (!dc->recording() && dc->dev()) {
    // An empty optional stands for no clip, so it is saved whole and put back after drawing.
    std::optional<QRegion> saved_clip = dc->st.clip;
    if (rect) {
      QPointF a = dc->to_device(rect->left, rect->top), b = dc->to_device(rect->right, rect->bottom);
      // Mapping can swap the corners when an axis is flipped, hence the normalising.
      QRectF rf = QRectF(a, b).normalized();
      if (options & ETO_OPAQUE)
        fill_polygon(*dc, QPolygonF(rf.adjusted(0, 0, -0.0, -0.0)), dc->st.bk_color);
      if (options & ETO_CLIPPED) {
        // Aligning rounds outward: edges at 10.2 and 20.7 become 10 and 21, so partly covered
        // pixels stay inside the clip. The result can only narrow a clip that was already set.
        QRegion r(rf.toAlignedRect());
        dc->st.clip = saved_clip ? (*saved_clip & r) : r;
      }
    }
    draw_text(*dc, ref.x, ref.y, l, text, int(count), dx);
    dc->st.clip = saved_clip;
  }
  if (dc->st.text_align & TA_UPDATECP) dc->st.pos = advanced(*dc, ref, l.advance);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
  auto dc = dc_of(hdc);
  if (!dc || !size || count < 0 || count > kMaxTextBytes || (count > 0 && !text)) return FALSE;
  Layout l = layout(*dc, text, count);
  if (!l.font) return FALSE;
  size->cx = LONG(std::lround(l.advance));
  // The height is that of the font, whatever the string holds, even when it is empty.
  size->cy = l.font->metrics().height;
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  auto dc = dc_of(hdc);
  if (!dc || !tm) return FALSE;
  auto font = dc->st.font->realised();
  if (!font) return FALSE;
  const auto& m = font->metrics();
  *tm = TEXTMETRICA{};
  // Sizes, weight and slant come from the realised font, while underline, strikeout, character set
  // and pitch are copied from the requested LOGFONT. The aspect and the first, last, default and
  // break characters are constants for any font.
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internal_leading;
  tm->tmExternalLeading = m.external_leading;
  tm->tmAveCharWidth = m.ave_char_width;
  tm->tmMaxCharWidth = m.max_char_width;
  tm->tmWeight = m.weight;
  tm->tmItalic = m.italic ? 1 : 0;
  tm->tmUnderlined = dc->st.font->lf.lfUnderline;
  tm->tmStruckOut = dc->st.font->lf.lfStrikeOut;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmCharSet = dc->st.font->lf.lfCharSet;
  tm->tmPitchAndFamily = dc->st.font->lf.lfPitchAndFamily;
  return TRUE;
}

int GetTextFaceA(HDC hdc, int count, LPSTR name) {
  auto dc = dc_of(hdc);
  if (!dc) return 0;
  auto font = dc->st.font->realised();
  std::string face = font ? zy::utf8_to_cp936(font->metrics().family) : std::string();
  // A null buffer asks for the size including the terminator; a copy returns the length without
  // it. A six-byte face gives 7 for null, and 3 with a count of 4, as one byte is kept for the
  // terminator.
  if (!name) return int(face.size()) + 1;
  if (count <= 0) return 0;
  size_t n = std::min(face.size(), size_t(count - 1));
  std::memcpy(name, face.data(), n);
  name[n] = 0;
  return int(n);
}

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format) {
  auto dc = dc_of(hdc);
  if (!dc || !rect || !text) return 0;
  // A negative count means a terminated string; the scan stops at kMaxTextBytes if no terminator
  // is found.
  if (count < 0) count = int(strnlen(text, size_t(kMaxTextBytes)));
  if (count > kMaxTextBytes) return 0;
  if (dc->recording())
    log_call(*dc, std::string("DrawTextA(") + log_text(text, count) +
                      fmt(",%d,%d,%d,%d,%u)", rect->left, rect->top, rect->right, rect->bottom,
                          format));
  // Lines (single-line: one), with '&' prefixes removed unless told otherwise.
  std::vector<std::string> lines{std::string()};
  for (int i = 0; i < count; ++i) {
    char c = text[i];
    if (!(format & DT_SINGLELINE) && (c == '\n' || c == '\r')) {
      // A CR LF pair makes one break, while either character alone makes one too. A trailing break
      // therefore adds an empty last line that counts towards the height.
      if (c == '\r' && i + 1 < count && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    // Both bytes are copied together so that the trail byte is not examined as a character of its
    // own.
    if (zy::is_lead_byte(c) && i + 1 < count) {
      lines.back() += c;
      lines.back() += text[++i];
      continue;
    }
    if (c == '&' && !(format & DT_NOPREFIX)) {
      // A doubled prefix leaves one '&' and a single one vanishes: "&Open" gives "Open" and "A&&B"
      // gives "A&B".
      if (i + 1 < count && text[i + 1] == '&') lines.back() += text[++i];
      continue;
    }
    lines.back() += c;
  }
  auto font = dc->st.font->realised();
  if (!font) return 0;
  const int line_h = font->metrics().height;
  std::vector<double> widths;
  double max_w = 0;
  for (const auto& ln : lines) {
    widths.push_back(font->advance(zy::cp936_to_utf16(ln)));
    max_w = std::max(max_w, widths.back());
  }
  const int total_h = line_h * int(lines.size());
  // Measuring writes only the right and bottom edges and returns before any record or pixel is
  // made.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + LONG(std::lround(max_w));
    rect->bottom = rect->top + total_h;
    return total_h;
  }
  double top = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single-line text alone. A 20-unit line in a rectangle from 0
    // to 100 starts at 40 when centred.
    if (format & DT_VCENTER) top = (rect->top + rect->bottom - total_h) / 2.0;
    else if (format & DT_BOTTOM) top = rect->bottom - total_h;
  }
  if (dc->meta) {
    // Metafiles get one text record per line, placed as laid out here.
    meta_emit(*dc, kEmrSetTextAlign, {int32_t(TA_LEFT | TA_TOP)});
    for (size_t i = 0; i < lines.size(); ++i) {
      double x = rect->left;
      if (format & DT_CENTER) x = (rect->left + rect->right - widths[i]) / 2.0;
      else if (format & DT_RIGHT) x = rect->right - widths[i];
      meta_text(*dc, int(std::floor(x)), int(std::lround(top + double(i) * line_h)),
                (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, zy::cp936_to_utf16(lines[i]), nullptr);
    }
    // Puts the DC's own alignment back into the record stream, so later text records are not read
    // as left and top aligned.
    meta_emit(*dc, kEmrSetTextAlign, {int32_t(dc->st.text_align)});
  }
  if (dc->recording() || !dc->dev()) return total_h;
  UINT saved_align = dc->st.text_align;
  std::optional<QRegion> saved_clip = dc->st.clip;
  // The x and y computed below are top-left corners, so the caller's alignment must not shift them
  // again. This also clears TA_UPDATECP.
  dc->st.text_align = TA_LEFT | TA_TOP;
  if (!(format & DT_NOCLIP)) {
    QPointF a = dc->to_device(rect->left, rect->top), b = dc->to_device(rect->right, rect->bottom);
    QRegion r(QRectF(a, b).normalized().toAlignedRect());
    dc->st.clip = saved_clip ? (*saved_clip & r) : r;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = rect->left;
    if (format & DT_CENTER) x = (rect->left + rect->right - widths[i]) / 2.0;
    else if (format & DT_RIGHT) x = rect->right - widths[i];
    Layout l;
    l.font = font;
    l.text = zy::cp936_to_utf16(lines[i]);
    l.advance = widths[i];
    // Null bytes and dx make draw_text use the laid-out string with the width measured earlier.
    draw_text(*dc, std::floor(x), top + double(i) * line_h, l, nullptr, 0, nullptr);
  }
  dc->st.text_align = saved_align;
  dc->st.clip = saved_clip;
  return total_h;
}

DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size,
                       LPVOID buffer, const MAT2* mat) {
  auto dc = dc_of(hdc);
  if (!dc || !gm || !mat) return GDI_ERROR;
  if (format != GGO_NATIVE && format != GGO_METRICS) return GDI_ERROR;
  char bytes[2];
  size_t n = 0;
  // Codes above 0xFF hold the lead byte high and the trail byte low: 0xB0A1 becomes the bytes B0
  // A1.
  if (ch > 0xFF) bytes[n++] = char((ch >> 8) & 0xFF);
  bytes[n++] = char(ch & 0xFF);
  std::u16string u = zy::cp936_to_utf16(std::string_view(bytes, n));
  // The outline lookup takes one UTF-16 unit, so codes that decode to none or to several are
  // refused.
  if (u.size() != 1) return GDI_ERROR;
  auto font = dc->st.font->realised();
  if (!font) return GDI_ERROR;
  zy::fonts::Font::GlyphMetrics m;
  int32_t r;
  // A null buffer is passed with size 0, whatever size the caller gave. For GGO_NATIVE the
  // engine's result is returned as it is; GGO_METRICS returns 1.
  if (format == GGO_METRICS) r = font->native_outline(u[0], &m, nullptr, 0);
  else r = font->native_outline(u[0], &m, static_cast<uint8_t*>(buffer), buffer ? size : 0);
  if (r < 0) return GDI_ERROR;
  gm->gmBlackBoxX = m.black_box_x;
  gm->gmBlackBoxY = m.black_box_y;
  gm->gmptGlyphOrigin = m.glyph_origin;
  gm->gmCellIncX = m.cell_inc_x;
  gm->gmCellIncY = m.cell_inc_y;
  return format == GGO_METRICS ? 1 : DWORD(r);
}
