// Feeds arbitrary bytes to the KRX stream's readers: the LZ decoder, counts, positions, point
// lists, loops, tokens and parenthesis skipping. The first byte picks plain or compressed
// data and the order of readers; every reader must fail cleanly on damage.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> body(data + 1, data + size);
  body.push_back(0);  // fmemopen needs a non-empty buffer; the size below excludes it
  FILE* f = fmemopen(body.data(), size - 1, "rb");
  if (!f) return 0;
  GX_File_IO io;
  io.set_stream_user_data(f);
  io.set_file_mode(GX_File_IO::File_Read);
  if (mode & 1) io.set_data_decompression(16);
  for (int step = 0; step < 64 && io.error() == 0; ++step) {
    GX_Result r = 0;
    switch (((mode >> 1) + step) & 7) {
      case 0: {
        int32_t n = 0;
        r = io.read_count(n);
        break;
      }
      case 1: {
        Zy_Pt p;
        r = io.read_position(p);
        break;
      }
      case 2: {
        Zy_Pt_List list;
        r = io.read(list);
        break;
      }
      case 3: {
        Zy_Loop loop;
        r = io.read(loop);
        break;
      }
      case 4: {
        Zy_Pt_Sets sets;
        r = io.read(sets);
        break;
      }
      case 5: {
        std::unique_ptr<char[]> token;
        r = io.read(token, 256, 1);
        break;
      }
      case 6:
        io.set_paren_count(1);
        r = io.skip_past_matching_paren(0);
        break;
      default: {
        uint8_t buf[300];
        r = io.read(static_cast<int>(sizeof buf), buf);
        break;
      }
    }
    if (r == gx_result::waiting_for_data) break;
  }
  io.close();
  return 0;
}
