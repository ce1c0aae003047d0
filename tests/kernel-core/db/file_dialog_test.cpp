/*
 * Checks what ShowFileDialog promises its callers, and how filter lists of null-separated pairs
 * are parsed. A FileDialogRecorder takes the place of the dialog: a test queues an answer or a
 * cancel, makes the call, then reads the request that arrived. The file buffer is both input and
 * output, with the initial name before the call and the chosen path after it.
 */
#include "kernel/core/db/gx_file_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/file_dialog.h"

namespace {

TEST(ShowFileDialog, PassesTheRequestAndReturnsTheChosenName) {
  zy::FileDialogRecorder rec;
  rec.answer_next("/home/user/plans/floor.dwg");
  char file[kShowFileDialogBuffer] = "floor.dwg";
  const char filter[] = "Drawings\0*.dwg;*.dxf\0KRX\0*.krx\0\0";
  EXPECT_EQ(ShowFileDialog(nullptr, 1, file, "/home/user/plans", nullptr, filter), 1);
  EXPECT_STREQ(file, "/home/user/plans/floor.dwg");
  ASSERT_EQ(rec.requests().size(), 1u);
  zy::FileDialogRequest r = rec.requests()[0];
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.title, "Open File");
  EXPECT_EQ(r.initial_name, "floor.dwg");
  EXPECT_EQ(r.initial_dir, "/home/user/plans");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].second, "*.dwg;*.dxf");
  EXPECT_EQ(r.filters[1].first, "KRX");
}

TEST(ShowFileDialog, DefaultsCancelAndBadBuffers) {
  zy::FileDialogRecorder rec;
  char file[kShowFileDialogBuffer] = "keep";
  rec.cancel_next();
  EXPECT_EQ(ShowFileDialog(nullptr, 0, file, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(file, "keep");
  zy::FileDialogRequest r = rec.requests().back();
  EXPECT_FALSE(r.open);
  EXPECT_EQ(r.title, "Save File");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first, "All Files (*.*)");
  EXPECT_EQ(r.filters[0].second, "*.*");
  EXPECT_TRUE(r.initial_dir.empty());

  // Null buffer: no dialog at all.
  size_t before = rec.requests().size();
  EXPECT_EQ(ShowFileDialog(nullptr, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(rec.requests().size(), before);

  // A Linux path longer than the buffer is refused, never cut.
  rec.answer_next("/" + std::string(300, 'd') + "/a.dwg");
  // The answer has 307 characters, so the call returns 0 as for a cancel and the buffer keeps its
  // text.
  EXPECT_EQ(ShowFileDialog(nullptr, 1, file, nullptr, "Pick", nullptr), 0);
  EXPECT_STREQ(file, "keep");
  // 259 characters plus the terminator are still accepted.
  rec.answer_next(std::string(259, 'x'));
  EXPECT_EQ(ShowFileDialog(nullptr, 1, file, nullptr, "Pick", nullptr), 1);
  EXPECT_EQ(std::strlen(file), 259u);

  // An initial name without its terminator is read up to the buffer's size only.
  std::memset(file, 'y', sizeof file);
  rec.cancel_next();
  ShowFileDialog(nullptr, 1, file, nullptr, nullptr, nullptr);
  EXPECT_EQ(rec.requests().back().initial_name.size(), size_t(kShowFileDialogBuffer - 1));
}

// No recorder is created here, so the call reaches the default service.
TEST(ShowFileDialog, HeadlessDefaultServiceCancels) {
  char file[kShowFileDialogBuffer] = "a.krx";
  EXPECT_EQ(ShowFileDialog(nullptr, 1, file, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(file, "a.krx");
}

TEST(FilterList, StopsAtTheBoundAndAtBrokenEntries) {
  const char list[] = "A\0*.a\0B\0";  // B has no pattern
  // sizeof takes in the literal's own terminator, so an empty string follows B within the bound;
  // the complete pair A is kept and B is dropped.
  auto f = zy::parse_filter_list(list, sizeof list);
  ASSERT_EQ(f.size(), 1u);
  // The bound falls inside the pattern, before any terminator, so the entry is left out.
  const char unterminated[4] = {'A', 0, '*', '.'};
  EXPECT_TRUE(zy::parse_filter_list(unterminated, sizeof unterminated).empty());
  EXPECT_TRUE(zy::parse_filter_list(nullptr).empty());
}

}  // namespace
