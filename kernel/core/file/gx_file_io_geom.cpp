// The point, list, loop and colour forms of the KRX stream.

#include <string>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_rect.h"

namespace {

void report_damaged_file(GX_File_IO& io) {
  const std::string text =
      zy::utf8_to_cp936(zy::ui_pick("此文件损坏,读取错误!", "This file is damaged: read error!"));
  io.report_damage(text.c_str(), get_app_title(), MB_OK | MB_ICONERROR);
}

}  // namespace

// A 32-bit element count: negative counts are reported as a damaged file; counts beyond the
// data left are refused before anything is sized from them.
GX_Result GX_File_IO::read_record_count(int32_t& n, int64_t unit_bytes) {
  // Read into a local first, so n keeps its old value when the read, the sign test or check_count
  // fails.
  int32_t v = 0;
  GX_TRY(read(v));
  if (v < 0) {
    report_damaged_file(*this);
    return note_read_failure(gx_result::corrupt_data);
  }
  // Callers pass the stream bytes of one element: 24 for a position, 28 for a position with its
  // int32 flag, 4 for a bare count.
  GX_TRY(check_count(v, unit_bytes));
  n = v;
  return gx_result::ok;
}

GX_Result GX_File_IO::write(const Zy_Pt_List& list) {
  GX_TRY(write(static_cast<int32_t>(list.count())));
  for (const Zy_Pt_Node* n = list.head(); n; n = n->next()) {
    GX_TRY(write_position(n->pt));
    GX_TRY(write(n->flag));
  }
  return error_;
}

GX_Result GX_File_IO::read(Zy_Pt_List& list) {
  int32_t n = 0;
  GX_TRY(read_record_count(n, 28));
  // Nodes gather in a separate list that replaces the caller's only after the last one is read, so
  // a failure midway leaves the caller's list as it was.
  Zy_Pt_List out;
  for (int32_t i = 0; i < n; ++i) {
    Zy_Pt p;
    int32_t flag = 0;
    GX_TRY(read_position(p));
    GX_TRY(read(flag));
    out.add_tail(p, flag);
  }
  list = std::move(out);
  return gx_result::ok;
}

GX_Result GX_File_IO::write(const Zy_Pt_Set& set) {
  GX_TRY(write(static_cast<int32_t>(set.count())));
  for (int i = 0; i < set.count(); ++i)
    GX_TRY(write_position(set[i]));
  return error_;
}

GX_Result GX_File_IO::read(Zy_Pt_Set& set) {
  int32_t n = 0;
  GX_TRY(read_record_count(n, 24));
  std::vector<Zy_Pt> pts(static_cast<size_t>(n));
  for (auto& p : pts)
    GX_TRY(read_position(p));
  // Points that init refuses are treated as corrupt data, the same as a bad count.
  if (!set.init(pts.data(), n)) return note_read_failure(gx_result::corrupt_data);
  return gx_result::ok;
}

// Writes the number of sets, one closed byte shared by them all, the count of each set, then all
// positions in one run. Two sets of 3 and 5 points give 2, the closed byte, 3, 5 and eight
// positions; the reader depends on this order.
GX_Result GX_File_IO::write(const Zy_Pt_Sets& sets) {
  GX_TRY(write(static_cast<int32_t>(sets.set_count())));
  GX_TRY(write(static_cast<uint8_t>(sets.closed() ? 1 : 0)));
  for (int i = 0; i < sets.set_count(); ++i)
    GX_TRY(write(static_cast<int32_t>(sets.count(i))));
  for (int i = 0; i < sets.total_count(); ++i)
    GX_TRY(write_position(sets.points()[i]));
  return error_;
}

GX_Result GX_File_IO::read(Zy_Pt_Sets& sets) {
  int32_t s = 0;
  GX_TRY(read_record_count(s, 4));
  uint8_t closed = 0;
  GX_TRY(read(closed));
  std::vector<int> counts(static_cast<size_t>(s));
  // Summed in 64 bits and tested after each addition, so int32 counts cannot overflow it before
  // the limit stops the loop.
  int64_t total = 0;
  for (auto& c : counts) {
    int32_t v = 0;
    GX_TRY(read(v));
    if (v < 0) {
      report_damaged_file(*this);
      return note_read_failure(gx_result::corrupt_data);
    }
    c = v;
    total += v;
    if (total > ZY_MAX_POINTS) return note_read_failure(gx_result::corrupt_data);
  }
  // The first check covered only the 4-byte counts; the positions need their own before the vector
  // is sized. Counts of 3 and 5 ask for 8 * 24 = 192 bytes.
  GX_TRY(check_count(total, 24));
  std::vector<Zy_Pt> pts(static_cast<size_t>(total));
  for (auto& p : pts)
    GX_TRY(read_position(p));
  if (!sets.init(s, counts.data(), pts.data(), closed != 0))
    return note_read_failure(gx_result::corrupt_data);
  return gx_result::ok;
}

GX_Result GX_File_IO::write(const Zy_Loop& loop) {
  GX_TRY(write(static_cast<int32_t>(loop.count())));
  GX_TRY(write(static_cast<uint8_t>(loop.closed() ? 1 : 0)));
  const Zy_Loop_Node* n = loop.head();
  // The walk is bounded by count(), not by a null next() as in the point list.
  for (int i = 0; i < loop.count(); ++i, n = n->next()) {
    GX_TRY(write_position(n->pt));
    GX_TRY(write(n->flag));
  }
  if (!loop.rect()) return write(uint8_t{0});
  GX_TRY(write(uint8_t{1}));
  return write(*loop.rect());
}

GX_Result GX_File_IO::read(Zy_Loop& loop) {
  int32_t n = 0;
  GX_TRY(read_record_count(n, 28));
  uint8_t closed = 0;
  GX_TRY(read(closed));
  Zy_Loop out;
  out.closed(closed != 0);
  for (int32_t i = 0; i < n; ++i) {
    Zy_Pt p;
    int32_t flag = 0;
    GX_TRY(read_position(p));
    GX_TRY(read(flag));
    if (!out.add(p, flag)) return note_read_failure(gx_result::corrupt_data);
  }
  uint8_t has_rect = 0;
  GX_TRY(read(has_rect));
  // Only the value 1 is followed by a rectangle; for any other value nothing more is read and the
  // loop gets none.
  if (has_rect == 1) {
    Zy_Rect rect;
    GX_TRY(read(rect));
    out.set_rect(rect);
  }
  loop = out;
  return gx_result::ok;
}

GX_Result GX_File_IO::write(GX_RGBA32 c) {
  const uint8_t b[4] = {c.red(), c.green(), c.blue(), c.alpha()};
  return write_bytes(4, b);
}

GX_Result GX_File_IO::read(GX_RGBA32& c) {
  uint8_t b[4];
  GX_Result r = read(4, b);
  // The colour is assigned only after a successful read, so a failure leaves c unchanged.
  if (!r) c = GX_RGBA32(b[0], b[1], b[2], b[3]);
  return r;
}

// Writes the components as decimal text in the order of the binary form, for example
// "255,128,0,255".
GX_Result GX_File_IO::write_ascii(GX_RGBA32 c) {
  std::string s = std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
                  std::to_string(c.blue()) + "," + std::to_string(c.alpha());
  return write(s.c_str());
}
