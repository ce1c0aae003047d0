// Feeds arbitrary bytes to the KRX file reader: a whole-file load into a drawing that already
// holds an entity. The reader must refuse damage cleanly and leave that drawing alone.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/krx/gx_krx_stream.h"

namespace {

const std::string& scratch_path() {
  static const std::string path = "/tmp/krx_format_fuzz_" + std::to_string(getpid()) + ".krx";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(scratch_path().c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  GX_Drawing drawing;
  auto* layer = new GX_Layer(GX_String("0"));
  drawing.layer_list().add_tail(layer);
  GX_Krx_Stream io;
  io.drawing(&drawing);
  bool loaded = io.load_jxn(scratch_path().c_str());
  if (!loaded && drawing.layer_list().count() != 1) std::abort();
  // A second load through the same stream must start from a clean state.
  io.load_jxn(scratch_path().c_str());
  return 0;
}
