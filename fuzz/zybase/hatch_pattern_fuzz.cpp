// Hatch-pattern files come from the support folder and may be damaged or hostile: loading,
// from text or from a file (inputs of odd size), must keep to its limits, and every pattern
// it keeps must be well formed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_files.h"
#include "zybase/zy_hatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Zy_Hatch_Type_List* list = new Zy_Hatch_Type_List;
  static const std::string path = zyfuzz::scratch_file("hatch_pattern_fuzz");
  if (size % 2) {
    zyfuzz::write_file(path, data, size);
    if (!list->load(path) && list->count() != 0) abort();
  } else {
    list->load_text(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  const int n = list->count();
  if (n < 0 || n > 4096) abort();
  for (int i = 0; i < n; ++i) {
    const Zy_Hacthtype* t = list->at(i);
    if (!t || t->name().empty() || t->line_count() > 256) abort();
    // A name holding a NUL cannot be asked for by a C string.
    if (t->name().find('\0') == std::string::npos && list->find_htype(t->name().c_str()) == nullptr)
      abort();
    for (int k = 0; k < t->line_count(); ++k)
      if (!t->line(k)) abort();
  }
  return 0;
}
