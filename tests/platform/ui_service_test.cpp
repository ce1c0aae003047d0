/*
 * Pins what MessageBoxA answers and reports when nobody can click a button. Pure flag tests come
 * first, then a recorder that takes over the boxes while it lives, then the fallback with no
 * recorder, which prints to stderr. Callers pass cp936 bytes; the recorder keeps them unconverted,
 * while the stderr line comes out as UTF-8.
 */
#include "platform/ui_service.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/codec.h"

namespace {

TEST(UiService, ButtonsAndDefaultAnswers) {
  struct Case {
    UINT flags;
    std::vector<int> buttons;
    int def;
  };
  // MB_DEFBUTTONn picks the nth button of the set: MB_YESNOCANCEL with MB_DEFBUTTON2 would give
  // IDNO.
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},  // no third button: the first
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(zy::message_box_buttons(c.flags), c.buttons);
    EXPECT_EQ(zy::message_box_default(c.flags), c.def);
  }
  EXPECT_EQ(IDOK, 1);
  EXPECT_EQ(IDNO, 7);
}

TEST(UiService, RecorderKeepsExactTextsAndAnswersFromItsScript) {
  const std::string text = zy::utf8_to_cp936("内存不足");
  zy::UiRecorder rec;
  rec.answer_next(IDNO);
  rec.answer_next(IDRETRY);  // not offered by the next box: the default instead
  EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Kadrel Error Message", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK | MB_ICONERROR), IDOK);
  {
    // A nested recorder sees only its own boxes.
    zy::UiRecorder inner;
    MessageBoxA(nullptr, "inner", "i", MB_OK);
    EXPECT_EQ(inner.count(), 1u);
  }
  // Joined before entries() is read, so the worker's box is already in the list; the recorder
  // catches boxes from other threads too.
  std::thread([] { MessageBoxA(nullptr, "from a worker", "w", MB_OK); }).join();
  auto e = rec.entries();
  // Three boxes before the nested scope and the worker's after it; "inner" went to the nested
  // recorder alone.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].caption, "Kadrel Error Message");
  EXPECT_EQ(e[0].text, text);
  EXPECT_EQ(e[0].flags, MB_YESNO);
  EXPECT_EQ(e[1].answer, IDCANCEL);
  // The third box passed null for both strings: a null caption becomes "Error", a null text
  // becomes empty.
  EXPECT_EQ(e[2].caption, "Error");
  EXPECT_EQ(e[2].text, "");
  EXPECT_EQ(e[3].text, "from a worker");
}

TEST(UiService, HeadlessWritesOneLineAndAnswersTheDefault) {
  // No widgets application runs here: the default service answers without a dialog.
  EXPECT_FALSE(zy::dialogs_possible());
  const std::string text = zy::utf8_to_cp936("文件已修改。\n保存吗？");
  const std::string caption = zy::utf8_to_cp936("提示");
  testing::internal::CaptureStderr();
  int answer = MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_DEFBUTTON2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDNO);
  // The newline inside the text turns into a space, so one box stays one line.
  EXPECT_EQ(err, "提示: 文件已修改。 保存吗？\n");
}

}  // namespace
