// SHX and SHP font files come with drawings from anywhere: loading one and drawing its
// glyphs must stay inside the data and finish, whatever the bytes say.

#include "fuzz/text/font_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_font_file(data, size);
  return 0;
}
