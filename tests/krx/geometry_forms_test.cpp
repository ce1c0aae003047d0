// Point lists, point sets, loops and colours in the KRX stream: byte forms, round trips and
// damaged counts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "krx_test_util.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_rect.h"

namespace {

// Writes point lists, point sets, groups of point sets, loops and a colour to an in-memory stream
// and reads them back, checking the byte length of each form as well as the values. Damaged input
// is checked separately: counts that are negative or larger than the data can hold, and a list
// record cut short at several places. The bad counts are built by le32, which puts the low byte
// first, so -1 becomes FF FF FF FF and 1000000 becomes 40 42 0F 00.
Bytes le32(int32_t v) {
  return bytes_of({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
}

}  // namespace

TEST(KrxGeometryForms, SizesAndRoundTrips) {
  Zy_Pt_List list;
  list.add_tail(Zy_Pt(1, 2, 3), 7);
  list.add_tail(Zy_Pt(-4, 5, 0), -1);
  Zy_Pt set_pts[3] = {Zy_Pt(0, 0, 0), Zy_Pt(10, 0, 1), Zy_Pt(10, 10, 2)};
  Zy_Pt_Set set(set_pts, 3);
  Zy_Pt_Set empty_set;
  Zy_Pt_Sets sets;
  // The points lie in one flat array: the first set takes point 0, the second points 1 and 2.
  const int counts[2] = {1, 2};
  ASSERT_TRUE(sets.init(2, counts, set_pts, true));
  Zy_Loop loop;
  loop.add(Zy_Pt(0, 0, 0), 0);
  loop.add(Zy_Pt(5, 0, 0), 3);
  loop.add(Zy_Pt(5, 5, 0), 0);
  loop.closed(false);
  // Copied before build_rect, so only the copy carries a rectangle, which adds 48 bytes to its
  // record.
  Zy_Loop boxed = loop;
  boxed.build_rect();

  Mem_Writer w;
  size_t at = 0;
  // Measures the bytes added since the previous call, so it must follow each write directly.
  auto grew = [&](size_t expect) {
    size_t now = w.bytes().size();
    EXPECT_EQ(now - at, expect);
    at = now;
  };
  ASSERT_EQ(w.io.write(list), gx_result::ok);
  // Each list entry takes 28 bytes: three 8-byte coordinates and a 4-byte flag. Sets have no flags
  // and take 24.
  grew(4 + 28 * 2);
  ASSERT_EQ(w.io.write(set), gx_result::ok);
  grew(4 + 24 * 3);
  ASSERT_EQ(w.io.write(empty_set), gx_result::ok);
  grew(4);
  ASSERT_EQ(w.io.write(sets), gx_result::ok);
  grew(5 + 4 * 2 + 24 * 3);
  ASSERT_EQ(w.io.write(loop), gx_result::ok);
  grew(6 + 28 * 3);
  ASSERT_EQ(w.io.write(boxed), gx_result::ok);
  grew(6 + 28 * 3 + 48);
  ASSERT_EQ(w.io.write(GX_RGBA32(1, 2, 3, 4)), gx_result::ok);
  grew(4);
  Bytes all = w.bytes();
  EXPECT_EQ(Bytes(all.end() - 4, all.end()), bytes_of({1, 2, 3, 4}));

  // Reads must follow the order of the writes, since the sizes above leave no room for a type tag.
  Mem_Reader r(all);
  Zy_Pt_List list2;
  Zy_Pt_Set set2, empty2;
  Zy_Pt_Sets sets2;
  Zy_Loop loop2, boxed2;
  GX_RGBA32 c(0, 0, 0, 0);
  ASSERT_EQ(r.io.read(list2), gx_result::ok);
  ASSERT_EQ(r.io.read(set2), gx_result::ok);
  ASSERT_EQ(r.io.read(empty2), gx_result::ok);
  ASSERT_EQ(r.io.read(sets2), gx_result::ok);
  ASSERT_EQ(r.io.read(loop2), gx_result::ok);
  ASSERT_EQ(r.io.read(boxed2), gx_result::ok);
  ASSERT_EQ(r.io.read(c), gx_result::ok);

  ASSERT_EQ(list2.count(), 2);
  EXPECT_EQ(list2.tail()->pt.x, -4);
  EXPECT_EQ(list2.tail()->flag, -1);
  ASSERT_EQ(set2.count(), 3);
  EXPECT_EQ(set2[2].y, 10);
  EXPECT_EQ(set2[2].z, 2);
  EXPECT_EQ(empty2.count(), 0);
  ASSERT_EQ(sets2.set_count(), 2);
  EXPECT_EQ(sets2.count(1), 2);
  EXPECT_TRUE(sets2.closed());
  EXPECT_EQ(sets2.points()[2].x, 10);
  ASSERT_EQ(loop2.count(), 3);
  EXPECT_FALSE(loop2.closed());
  EXPECT_EQ(loop2.head()->next()->flag, 3);
  EXPECT_EQ(loop2.rect(), nullptr);
  ASSERT_NE(boxed2.rect(), nullptr);
  EXPECT_EQ(boxed2.rect()->rb().x, 5);
  EXPECT_EQ(c, GX_RGBA32(1, 2, 3, 4));
}

TEST(KrxGeometryForms, ColourAsText) {
  Mem_Writer w;
  ASSERT_EQ(w.io.write_ascii(GX_RGBA32(255, 0, 12, 128)), gx_result::ok);
  EXPECT_EQ(w.bytes(), bytes_of("255,0,12,128"));
}

TEST(KrxGeometryForms, DamagedCountsAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    Bytes data;
    bool reported;  // negative counts tell the user the file is damaged
  };
  // A million points would need at least 24 million bytes, but only 100 follow the count.
  const Case cases[] = {
      {"negative count", le32(-1), true},
      {"count beyond the data", concat({le32(1000000), Bytes(100, 0)}), false},
      {"huge count", le32(0x7FFFFFFF), false},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < 4; ++kind) {
      zy::UiRecorder ui;
      Mem_Reader r(c.data);
      Zy_Pt_List list;
      // A point already present shows whether a failed read (kind 0) clears or changes its target.
      list.add_tail(Zy_Pt(9, 9, 9));
      Zy_Pt_Set set;
      Zy_Pt_Sets sets;
      Zy_Loop loop;
      GX_Result res = kind == 0 ? r.io.read(list) : kind == 1 ? r.io.read(set)
                      : kind == 2 ? r.io.read(sets) : r.io.read(loop);
      EXPECT_EQ(res, gx_result::corrupt_data) << c.what << " kind " << kind;
      // Stops the test on a mismatch, because entries()[0] is read next.
      ASSERT_EQ(ui.count(), c.reported ? 1u : 0u) << c.what << " kind " << kind;
      if (c.reported) {
        // The damaged-file box: application title, error icon.
        EXPECT_EQ(ui.entries()[0].text, zy::utf8_to_cp936("此文件损坏,读取错误!"));
        EXPECT_EQ(ui.entries()[0].caption, get_app_title());
        EXPECT_EQ(ui.entries()[0].flags, UINT(MB_OK | MB_ICONERROR));
      }
      EXPECT_EQ(list.count(), 1);  // untouched on failure
    }
  }
  // A negative count of one set inside a Zy_Pt_Sets.
  zy::UiRecorder ui;
  // Two sets, a zero flag byte, then the counts 1 and -3; the outer count is valid, so only the
  // inner one can cause the refusal.
  Mem_Reader r(concat({le32(2), bytes_of({0}), le32(1), le32(-3), Bytes(48, 0)}));
  Zy_Pt_Sets sets;
  EXPECT_EQ(r.io.read(sets), gx_result::corrupt_data);
  EXPECT_EQ(ui.count(), 1u);
}

TEST(KrxGeometryForms, TruncatedRecordsFail) {
  Zy_Pt_List list;
  for (int i = 0; i < 4; ++i) list.add_tail(Zy_Pt(i, i, i), i);
  Mem_Writer w;
  ASSERT_EQ(w.io.write(list), gx_result::ok);
  Bytes full = w.bytes();
  // The full record is 4 + 4 * 28 = 116 bytes. Cut 60 ends exactly after the second point, yet the
  // read must still fail and leave no points behind; cut 115 lacks a single byte.
  for (size_t cut = 0; cut < full.size(); cut += 5) {
    Mem_Reader r(Bytes(full.begin(), full.begin() + cut));
    Zy_Pt_List back;
    EXPECT_NE(r.io.read(back), gx_result::ok) << cut;
    EXPECT_EQ(back.count(), 0);
  }
}
