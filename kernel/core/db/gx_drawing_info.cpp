/*
 * Fills the record's eight texts with defaults, then reads or replaces the named ones by property
 * code, both accessors sharing one range check and index rule.
 */
#include "kernel/core/db/gx_drawing_info.h"

namespace {
const char* const kDefaults[8] = {"Title",    "Descpiption", "Comments", "Author",
                                  "Keywords", "Copyright",   "123",      "123"};
}

GX_Drawing_Info::GX_Drawing_Info() {
  for (int i = 0; i < 8; ++i) texts_[i] = kDefaults[i];
}

GX_Drawing_Info::~GX_Drawing_Info() = default;

const char* GX_Drawing_Info::get_string(int n, int) {
  if (n > gx_prop::prop_info_title || n < gx_prop::prop_info_copyright) return nullptr;
  // Codes count down from the title while slots count up: the title's code gives slot 0, the code
  // one below it slot 1.
  const GX_String& s = texts_[gx_prop::prop_info_title - n];
  // An empty text still answers "", never null, so callers can tell it from an unknown code.
  return s.ascii() ? s.ascii() : "";
}

void GX_Drawing_Info::set_string(int32_t n, const char* value, int32_t) {
  if (!value || n > gx_prop::prop_info_title || n < gx_prop::prop_info_copyright) return;
  texts_[gx_prop::prop_info_title - n] = value;
}
