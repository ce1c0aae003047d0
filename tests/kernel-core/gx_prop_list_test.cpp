/*
 * Checks the counted byte buffer and the property list: what they hold after edits, how they are
 * written and read back, and how damaged input is turned away. Round trips write through a
 * Mem_Writer and feed the resulting bytes to a Mem_Reader. A failed read is judged by its result
 * code and by what the target holds afterwards. The last test creates its UiRecorder before the
 * failing reads, so that the messages they raise can be counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/core/gx_prop_list.h"
#include "kernel/core/gx_xdata.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "tests/kernel-core/core_test_util.h"

namespace {

TEST(GX_Xdata, BufferCopyAndFileForm) {
  GX_Xdata x;
  x.buffer("abc", 3);
  EXPECT_EQ(x.size(), 3u);
  EXPECT_EQ(x.buffer()[3], 0);
  GX_Xdata empty;
  empty.copy_to(x);  // an empty source leaves the target alone
  EXPECT_EQ(x.size(), 3u);
  GX_Xdata copy(x);
  EXPECT_NE(copy.buffer(), x.buffer());

  Mem_Writer w;
  ASSERT_EQ(empty.serialize(w.io), gx_result::ok);
  ASSERT_EQ(x.serialize(w.io), gx_result::ok);
  EXPECT_EQ(w.bytes(), (Bytes{0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
  Mem_Reader r(w.bytes());
  GX_Xdata a, b;
  // One reader serves both calls, so a must consume exactly its four length bytes for b to start
  // at the 3.
  EXPECT_EQ(a.materialize(nullptr, r.io), gx_result::ok);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.materialize(nullptr, r.io), gx_result::ok);
  EXPECT_STREQ(b.buffer(), "abc");
}

TEST(GX_Xdata, AnnouncedSizesAreChecked) {
  // The first length is all one bits, -1 if taken as signed and about four billion if not. The
  // second, 9, is plausible, but only two bytes follow it.
  const Bytes cases[] = {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, {9, 0, 0, 0, 1, 2}};
  for (const Bytes& b : cases) {
    Mem_Reader r(b);
    GX_Xdata x;
    x.buffer("k", 1);
    EXPECT_NE(x.materialize(nullptr, r.io), gx_result::ok);
    EXPECT_STREQ(x.buffer(), "k");
  }
}

TEST(GX_Prop_List, LookupAndEditing) {
  GX_Prop_List l;
  l.add("*FILL_COLOR", nullptr, "255", 1, nullptr, nullptr, nullptr);
  l.add("size", "Size", "3", 0, "0", "9", "1");
  EXPECT_STREQ(l.find_prop_node("*fill_color")->name(), "*FILL_COLOR");
  EXPECT_STREQ(l.find_prop_node("*fill_color")->title(), "");
  EXPECT_EQ(l.get_val("missing"), nullptr);
  // Setting an unknown name adds no node, so the size stays at 2.
  l.set_prop("missing", "t", "v", 0, "", "", "");
  EXPECT_EQ(l.size(), 2);
  // A null value is stored as empty text and replaces the "3"; it does not mean "leave unchanged".
  EXPECT_TRUE(l.modify_prop_node("size", "Big", nullptr));
  EXPECT_STREQ(l.get_val("size"), "");
  EXPECT_STREQ(l.find_prop_node("size")->title(), "Big");
  EXPECT_TRUE(l.modify_prop_node("size", " ", "x"));  // a blank title deletes
  EXPECT_EQ(l.size(), 1);
  EXPECT_FALSE(l.modify_prop_node(nullptr, "a", "b"));
  EXPECT_FALSE(l.kill_node(nullptr));
  l.kill_tail();
  EXPECT_TRUE(l.is_empty());
  GX_Prop_Node d;
  EXPECT_STREQ(d.name(), "No name");
  EXPECT_STREQ(d.min_val(), "0");
}

TEST(GX_Prop_List, CaseFoldingLeavesDoubleByteCharactersAlone) {
  // 0xC8 0x41 and 0xC8 0x61 are two different double-byte characters; folding the trail byte
  // would make them equal.
  GX_Prop_List l;
  l.add("\xC8\x41", "", "1", 0, "", "", "");
  EXPECT_EQ(l.find_prop_node("\xC8\x61"), nullptr);
  EXPECT_NE(l.find_prop_node("\xC8\x41"), nullptr);
}

TEST(GX_Prop_List, LongTextsAreCutSafely) {
  std::string long_name(300, 'n');
  GX_Prop_Node n(long_name.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::strlen(n.name()), 255u);
  std::string cjk = std::string(254, 'v') + zy::utf8_to_cp936("值");
  // 254 bytes plus a two-byte character make 256, one over the limit. A plain cut at 255 would
  // keep half of the character, so all of it is dropped.
  n.val(cjk.c_str());
  EXPECT_EQ(std::string(n.val()), std::string(254, 'v'));
}

TEST(GX_Prop_List, CopyLeavesSubListsBehind) {
  GX_Prop_List src, dst;
  GX_Prop_Node* node = src.add("outer", "", "1", 0, "", "", "");
  node->sub_list().add("inner", "", "2", 0, "", "", "");
  dst.add("old", "", "", 0, "", "", "");
  // Copying replaces the target's content: "old" is gone and one node remains.
  EXPECT_EQ(src.copy_to(dst), 1);
  ASSERT_EQ(dst.size(), 1);
  EXPECT_STREQ(dst.head()->name(), "outer");
  EXPECT_TRUE(dst.head()->sub_list().is_empty());
  GX_Prop_Node copy(*node);
  EXPECT_TRUE(copy.sub_list().is_empty());
}

TEST(GX_Prop_List, FileFormAndCountLimit) {
  GX_Prop_List big;
  for (int i = 0; i < 1024; ++i) big.add(std::to_string(i).c_str(), "", "v", i, "", "", "");
  Mem_Writer w;
  ASSERT_EQ(big.serialize(w.io), gx_result::ok);
  Bytes b = w.bytes();
  {
    Mem_Reader r(b);
    GX_Prop_List back;
    ASSERT_EQ(back.materialize(r.io), gx_result::ok);
    EXPECT_EQ(back.size(), 1024);
    EXPECT_EQ(back.tail()->type(), 1023);
  }
  zy::UiRecorder ui;
  {
    // The count is stored low byte first, so 01 04 reads as 0x0401, one more than the 1024
    // accepted above. It has to be refused before the "keep" node is dropped.
    Bytes too_many = b;
    too_many[0] = 0x01;
    too_many[1] = 0x04;  // 1025
    Mem_Reader r(too_many);
    GX_Prop_List back;
    back.add("keep", "", "", 0, "", "", "");
    EXPECT_EQ(back.materialize(r.io), gx_result::corrupt_data);
    EXPECT_EQ(back.size(), 1);
  }
  {
    Bytes truncated(b.begin(), b.begin() + 40);  // count 1024, data for barely one node
    Mem_Reader r(truncated);
    GX_Prop_List back;
    EXPECT_NE(back.materialize(r.io), gx_result::ok);
    EXPECT_TRUE(back.is_empty());
  }
  // Each of the two failed reads raised one message.
  ASSERT_EQ(ui.count(), 2u);
  EXPECT_EQ(zy::cp936_to_utf8(ui.entries()[0].text), "文件读取出错!");
  EXPECT_EQ(zy::cp936_to_utf8(ui.entries()[0].caption), "出错");
  EXPECT_EQ(ui.entries()[0].flags, UINT(MB_OK));
}

}  // namespace
