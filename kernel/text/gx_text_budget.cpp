/*
 * Measures and cuts CP936 text by whole characters, keeps each drawing's running total of stroke
 * points, and warns once per kind of cut. Nothing here stops a layout: callers ask for the points
 * left and report what they used.
 */
#include "kernel/text/gx_text_budget.h"

#include <atomic>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

namespace {

// Texts outside any drawing (previews, pieces being measured) share these, on any thread.
std::atomic<bool> g_no_drawing_told_chars{false};
std::atomic<bool> g_no_drawing_told_points{false};

// True the first time for the drawing, or outside any drawing the first time at all.
bool first_time(GX_Drawing* drawing, bool GX_Drawing::Text_Budget::*told,
                std::atomic<bool>& no_drawing) {
  // The exchange is atomic, so of several threads arriving together just one gets true.
  if (!drawing) return !no_drawing.exchange(true);
  return !std::exchange(drawing->text_budget().*told, true);
}

void warn(const std::string& text) {
  // The told flag is already set when this blocks, so a layout run while the box is open does not
  // open another.
  MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_ICONWARNING);
}

}  // namespace

bool gx_text_cut_chars(std::string& s, size_t max) {
  // A character takes at least one byte, so a text this short needs no walk.
  if (s.size() <= max) return false;
  size_t i = 0;
  for (size_t chars = 0; i < s.size() && chars < max; ++chars)
    i += zy::is_lead_byte(s[i]) && i + 1 < s.size() ? 2 : 1;
  // Two double-byte characters with a max of 3 pass the size test but end here, uncut.
  if (i >= s.size()) return false;
  s.resize(i);
  return true;
}

size_t gx_text_chars(const std::string& s) {
  size_t chars = 0;
  // A lead byte in last place counts as one character, which keeps i within the text.
  for (size_t i = 0; i < s.size(); ++chars) i += zy::is_lead_byte(s[i]) && i + 1 < s.size() ? 2 : 1;
  return chars;
}

size_t gx_text_fit_bytes(const std::string& s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t w = zy::is_lead_byte(s[i]) && i + 1 < s.size() ? 2 : 1;
    // With a max of 3, two double-byte characters give 2.
    if (i + w > max) break;
    i += w;
  }
  return i;
}

int64_t gx_text_points_left(const GX_Drawing* drawing) {
  const int64_t used = drawing ? drawing->text_budget().points : 0;
  // The total may pass the limit, since adding to it is not capped.
  return used >= GX_Text_Limits::kMaxStrokePoints ? 0 : GX_Text_Limits::kMaxStrokePoints - used;
}

void gx_text_points_used(GX_Drawing* drawing, int64_t old_points, int64_t new_points) {
  if (!drawing) return;
  int64_t& used = drawing->text_budget().points;
  // Laying out again charges the difference: 500 points replaced by 300 give back 200.
  used += new_points - old_points;
  if (used < 0) used = 0;
}

void gx_text_report_chars_cut(GX_Drawing* drawing) {
  const std::string n = std::to_string(GX_Text_Limits::kMaxChars);
  if (first_time(drawing, &GX_Drawing::Text_Budget::told_chars, g_no_drawing_told_chars))
    warn("A text holds more than " + n + " characters; only its first " + n + " are shown.");
}

void gx_text_report_points_cut(GX_Drawing* drawing) {
  if (first_time(drawing, &GX_Drawing::Text_Budget::told_points, g_no_drawing_told_points))
    warn("The drawing's texts make more than " + std::to_string(GX_Text_Limits::kMaxStrokePoints) +
         " stroke points; the texts past that are not shown.");
}
