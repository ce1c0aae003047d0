// Feeds arbitrary bytes to the KRX file reader: a whole-file load into a drawing that already
// holds a layer, then an insertion of the same file into it. The reader must refuse damage
// cleanly and leave that drawing alone. Entity records are built by whatever classes have
// registered with the factory; the stand-in line fills the line opcode until a real one does.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "fuzz/fuzz_files.h"
#include "tests/support/test_line.h"

namespace {

std::string g_path;

const char* scratch_path() { return g_path.c_str(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = zyfuzz::scratch_file("krx_format_fuzz");
  if (!gx_krx_factory::byte_maker('L')) gx_krx_factory::register_byte('L', &gx_krx_make<Test_Line>);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zyfuzz::write_file(g_path, data, size);

  GX_Drawing drawing;
  auto* layer = new GX_Layer(GX_String("0"));
  drawing.layer_list().add_tail(layer);
  GX_Krx_Stream io;
  io.drawing(&drawing);
  bool loaded = io.load_jxn(scratch_path());
  if (!loaded && drawing.layer_list().count() != 1) std::abort();
  // A second load through the same stream must start from a clean state.
  io.load_jxn(scratch_path());

  // Insertion merges into a drawing that keeps what it had; a failed one adds nothing.
  GX_Drawing host;
  host.layer_list().add_tail(new GX_Layer(GX_String("0")));
  host.add_object(new Test_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  GX_Krx_Stream ins;
  ins.drawing(&host);
  const int before = host.object_list().count();
  if (!ins.insert_jxn(scratch_path()) &&
      (host.object_list().count() != before || host.layer_list().count() != 1))
    std::abort();
  return 0;
}
