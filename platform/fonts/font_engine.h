#pragma once

// The process-wide font engine behind the GDI stand-in's text calls: resolves a Windows font
// request to an installed face (fontconfig, with an alias table for Windows face names) and
// serves metrics, advances and outlines through FreeType. Rotation (escapement) is applied by
// the device context, not here.

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zy::fonts {

// The fourteen CreateFontA parameters. `face_name` is CP936 bytes, as callers pass it.
struct LogFont {
  int32_t height = 0;  // < 0: character height in pixels; > 0: cell height; 0: default size
  int32_t width = 0;   // average character width; 0: keep the face's aspect
  int32_t escapement = 0;   // tenths of a degree, counter-clockwise
  int32_t orientation = 0;  // tenths of a degree
  int32_t weight = 0;       // 0 default, 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  uint8_t char_set = 0;
  uint8_t out_precision = 0;
  uint8_t clip_precision = 0;
  uint8_t quality = 0;
  uint8_t pitch_and_family = 0;
  std::string face_name;
};

// Pixel metrics of a realised font, in the sense of TEXTMETRIC.
struct Metrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internal_leading = 0;
  int32_t external_leading = 0;
  int32_t ave_char_width = 0;
  int32_t max_char_width = 0;
  int32_t weight = 400;
  bool italic = false;
  std::string family;  // the family really used (UTF-8)
};

// A realised font at one pixel size. Immutable and shared; safe to use from any thread.
class ZYPLATFORM_API Font {
 public:
  virtual ~Font() = default;
  virtual const Metrics& metrics() const = 0;
  // Sum of the advances of `text`, in pixels, unrotated.
  virtual int32_t advance(std::u16string_view text) const = 0;
  // Outline of `text` in pixels: origin on the baseline at the start of the first glyph,
  // y growing downward, unrotated; underline and strike-out included when requested.
  virtual QPainterPath path(std::u16string_view text) const = 0;
  // One glyph as GetGlyphOutline(GGO_NATIVE) lays it out: TTPOLYGONHEADER/TTPOLYCURVE records
  // with 16.16 fixed-point points in pixels, y up, quadratic splines (cubic outlines are
  // converted). With `buffer` null (or `size` 0, as GDI) returns the size needed; returns -1
  // when the glyph is missing or `size` is too small. `gm` receives the glyph metrics when not
  // null. A character this font lacks is taken from the default Chinese face, as Windows links
  // one behind Latin faces; a blank has no contours (size 0).
  struct GlyphMetrics {
    uint32_t black_box_x = 0;
    uint32_t black_box_y = 0;
    POINT glyph_origin;
    int16_t cell_inc_x = 0;
    int16_t cell_inc_y = 0;
  };
  virtual int32_t native_outline(char16_t ch, GlyphMetrics* gm, uint8_t* buffer,
                                 uint32_t size) const = 0;
};

// Realises `request` from the process-wide cache. Never null: a face that cannot be found
// falls back to a default installed face (the metrics name the family really used).
ZYPLATFORM_API std::shared_ptr<const Font> open_font(const LogFont& request);

// The installed font file that `face_name` (CP936) resolves to, and whether the resolved
// family really is the one asked for (fontconfig always answers something).
struct FaceMatch {
  std::string file;
  int index = 0;
  std::string family;
  bool exact = false;
};
ZYPLATFORM_API FaceMatch match_face(std::string_view face_name, int weight, bool italic);
// The same, honouring the FIXED_PITCH bit of `pitch_and_family` for faces that have a
// fixed-pitch sibling.
ZYPLATFORM_API FaceMatch match_face(std::string_view face_name, int weight, bool italic,
                                    uint8_t pitch_and_family);

}  // namespace zy::fonts
