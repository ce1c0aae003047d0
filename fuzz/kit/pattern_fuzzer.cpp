// Hatch-pattern files come from the support folder and may be damaged or hostile. The bytes
// are the "acad.pat" the host finds on its search path; asking for a predefined pattern
// reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/od_hatch.h"
#include "exchange/kit/od_services.h"
#include "fuzz/fuzz_files.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = zyfuzz::scratch_dir("kit_pattern_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyfuzz::write_file(g_dir + "/acad.pat", data, size);
  OdDbHostAppServices host;
  host.setSearchPath({g_dir});
  OdHatchPatternManager patterns(&host);
  // The first pattern the file names, and one it most likely does not.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  OdString name = u"ANSI31";
  if (!text.empty() && text[0] == '*') name = odWide(text.substr(1, text.find_first_of(",\n") - 1));
  OdHatchPattern pattern;
  (void)patterns.retrievePattern(OdDbHatch::kPreDefined, name, pattern);
  (void)patterns.retrievePattern(OdDbHatch::kPreDefined, u"NO SUCH PATTERN", pattern);
  return 0;
}
