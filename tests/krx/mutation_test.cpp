// Damaged compressed streams: every truncation and a deterministic set of byte changes of a
// saved stream must end in a clean result, never a crash, a hang or a leak (run under the
// sanitizers).

#include <gtest/gtest.h>

#include "krx_test_util.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

constexpr int kRecords = 40;

// A stream shaped like a saved drawing: a plain header, then compressed records of every
// primitive kind, then the plain end text.
Bytes saved_stream() {
  Mem_Writer w;
  GX_File_IO& io = w.io;
  io.write("(KRX VA0475)");
  io.heuristics().set_allow_data_compression(true);
  for (int i = 0; i < kRecords; ++i) {
    io.write(static_cast<uint8_t>('L'));
    io.write_count(i % 3 == 0 ? 300 + i : 1 + i);
    io.write_position(Zy_Pt(i * 1.5, -i, 0.25 * i));
    Zy_Pt_List list;
    for (int k = 0; k < i % 5; ++k) list.add_tail(Zy_Pt(k, i, 0), k);
    io.write(list);
    Zy_Loop loop;
    for (int k = 0; k < 3; ++k) loop.add(Zy_Pt(k, k * k, 0));
    if (i % 2) loop.build_rect();
    io.write(loop);
    io.write_quoted_string(i % 4 ? "layer name" : "plain", 0);
    io.write(" ");
  }
  io.heuristics().set_allow_data_compression(false);
  io.close();
  return w.bytes();
}

// Reads the records back; the first failure ends the read.
GX_Result read_back(const Bytes& data) {
  Mem_Reader r(data);
  GX_File_IO& io = r.io;
  char head[12];
  if (GX_Result res = io.read(12, head)) return res;
  char marker[7];
  if (GX_Result res = io.read(7, marker)) return res;
  io.set_data_decompression(16);
  for (int i = 0; i < kRecords; ++i) {
    uint8_t op = 0;
    int32_t count = 0;
    Zy_Pt p;
    Zy_Pt_List list;
    Zy_Loop loop;
    std::unique_ptr<char[]> token;
    if (GX_Result res = io.read(op)) return res;
    if (GX_Result res = io.read_count(count)) return res;
    if (GX_Result res = io.read_position(p)) return res;
    if (GX_Result res = io.read(list)) return res;
    if (GX_Result res = io.read(loop)) return res;
    if (GX_Result res = io.read(token, 64, 0)) return res;
    uint8_t space = 0;  // the token's terminator, left in the stream
    if (GX_Result res = io.read(space)) return res;
  }
  char tail[14];
  return io.read(14, tail);
}

}  // namespace

TEST(KrxMutation, TruncationsAndByteChangesFailCleanly) {
  const Bytes data = saved_stream();
  ASSERT_EQ(read_back(data), gx_result::ok);

  int failures = 0;
  for (size_t cut = 0; cut < data.size(); cut += 3) {
    GX_Result r = read_back(Bytes(data.begin(), data.begin() + cut));
    EXPECT_NE(r, gx_result::ok) << "truncated at " << cut;
    failures += r != gx_result::ok;
  }
  EXPECT_GT(failures, 0);

  // Single-byte changes at spread positions, with values that hit the token fields hardest.
  const uint8_t values[] = {0x00, 0xFF, 0x0F, 0xF0, 0x7D, 0x80};
  uint32_t state = 12345;
  for (int n = 0; n < 600; ++n) {
    state = state * 1664525u + 1013904223u;
    size_t at = 19 + (state >> 8) % (data.size() - 19);
    Bytes changed = data;
    changed[at] = values[n % 6] == changed[at] ? static_cast<uint8_t>(~changed[at]) : values[n % 6];
    read_back(changed);  // any result is fine; it must return
  }
}
