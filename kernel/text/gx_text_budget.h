#pragma once

// What laying text out may build, in one place. A text's characters and a paragraph's
// breaks come from files: a few bytes each make strokes, pieces and display points, so a
// 2 MB paragraph of breaks or a 1 MB line could ask for gigabytes. Layout stops at these
// limits; the text itself is kept whole (it is saved as read), and one message per drawing
// and kind says what was cut.

#include <cstddef>
#include <cstdint>
#include <string>

class GX_Drawing;

struct GX_Text_Limits {
  // Characters one text or paragraph lays out (a paragraph break counts as one): pages of
  // notes fit; at a few hundred bytes of strokes a character it is some tens of megabytes.
  static constexpr size_t kMaxChars = 65536;
  // Bytes of a paragraph's source read for its characters: format codes take a few bytes
  // each, so sixteen a character leaves room for a code on every character.
  static constexpr size_t kMaxSourceBytes = kMaxChars * 16;
  // Stroke points all texts of one drawing lay out, 24 bytes each with a display point
  // of 8 (about 512 MB): a drawing of 10^5 texts of 20 characters needs a quarter of it.
  static constexpr int64_t kMaxStrokePoints = 16'000'000;
};

// Cuts `s` (CP936) after `max` characters, a double-byte character whole; true when it cut.
bool gx_text_cut_chars(std::string& s, size_t max = GX_Text_Limits::kMaxChars);
// Characters in `s` (CP936), and the bytes of its longest start of at most `max` bytes that
// ends on a character's end.
size_t gx_text_chars(const std::string& s);
size_t gx_text_fit_bytes(const std::string& s, size_t max);
// Stroke points the drawing's texts may still lay out (the whole budget without a drawing).
int64_t gx_text_points_left(const GX_Drawing* drawing);
// A layout of the drawing replaced `old_points` stroke points by `new_points`.
void gx_text_points_used(GX_Drawing* drawing, int64_t old_points, int64_t new_points);
// Says once per drawing (once per process for texts in none) that text was cut: too many
// characters in one text, or the drawing's stroke points spent.
void gx_text_report_chars_cut(GX_Drawing* drawing);
void gx_text_report_points_cut(GX_Drawing* drawing);
