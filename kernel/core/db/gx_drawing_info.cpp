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
  if (n > kTitle || n < kCopyright) return nullptr;
  const GX_String& s = texts_[kTitle - n];
  // An empty text still answers "", never null, so callers can tell it from an unknown code.
  return s.ascii() ? s.ascii() : "";
}

void GX_Drawing_Info::set_string(int32_t n, const char* value, int32_t) {
  if (!value || n > kTitle || n < kCopyright) return;
  texts_[kTitle - n] = value;
}
