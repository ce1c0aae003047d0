// The shell's texts in its two languages: the product's Chinese as it stands, an English
// form with no Chinese left for each, and the environments' titles shown in the language in
// use.

#include <gtest/gtest.h>

#include "client/settings.h"
#include "platform/ui_service.h"
#include "shell/core/shell_texts.h"
#include "tests/shell/cjk.h"

using namespace morvik;

namespace {

// The language of the window for one scope.
struct English {
  // English holds while one of these is in scope. The destructor switches to Chinese rather than
  // back to an earlier setting, so two must not be nested: the end of the inner one would leave
  // the rest of the outer scope in Chinese.
  English() { zy::set_ui_english(true); }
  ~English() { zy::set_ui_english(false); }
};

}  // namespace

TEST(ShellTexts, EveryTextHasAnEnglishFormWithoutChinese) {
  const std::vector<ShellTextRow>& rows = shell_text_table();
  for (size_t i = 0; i < rows.size(); ++i) {
    // shell_text looks a row up by its place.
    EXPECT_EQ(static_cast<size_t>(rows[i].id), i);
    // A null and an empty QString compare equal, so a missing text and an empty one both fail
    // here.
    EXPECT_NE(QString::fromUtf8(rows[i].chinese), QString()) << i;
    const QString english = QString::fromUtf8(rows[i].english);
    EXPECT_FALSE(english.isEmpty()) << i;
    EXPECT_FALSE(has_cjk(english)) << english.toStdString();
  }
  // The loop above shows that the ids run from 0 without a gap, so the table is complete when its
  // size is the last id plus 1. A text added after panel_multitab has to take its place in this
  // line.
  EXPECT_EQ(rows.size(), static_cast<size_t>(ShellText::panel_multitab) + 1);
  // The checks above read both columns of the table directly; only shell_text depends on the
  // language in use.
  English english;
  EXPECT_EQ(shell_text(ShellText::menu_about), u"About");
}

TEST(ShellTexts, InChineseTheyAreTheProductsOwn) {
  const struct {
    ShellText id;
    const char* text;
  } cases[] = {
      {ShellText::hint_main_menu, "主菜单"},
      {ShellText::hint_minimise, "最小化"},
      {ShellText::hint_maximise, "最大化"},
      {ShellText::hint_restore, "还原"},
      {ShellText::hint_close, "关闭"},
      {ShellText::product, "Tovira个人端 "},
      {ShellText::current_version, "当前版本："},
      {ShellText::check_update, "检查更新 "},
      {ShellText::menu_settings, "系统设置"},
      {ShellText::menu_help, "查看帮助"},
      {ShellText::menu_feedback, "意见反馈"},
      {ShellText::menu_about, "关于我们"},
      {ShellText::menu_logout, "退出登录"},
      {ShellText::menu_exit, " 退  出"},
      {ShellText::close_caption, "关闭设置"},
      {ShellText::close_question, "您点击了关闭按钮，您希望   "},
      {ShellText::close_to_tray, "最小化到托盘区，不退出(&M)   "},
      {ShellText::close_exit, "退出程序(&E)"},
      {ShellText::close_dont_ask, "不再显示提示框，按照本次设置执行(&D)     "},
      {ShellText::settings_caption, " Tovira个人端 "},
      {ShellText::settings_title, "系统设置 "},
      {ShellText::settings_next_run, "(此处设置的修改将在下次运行时生效) "},
      {ShellText::settings_autostart, "开机自动启动"},
      {ShellText::settings_close_button, "点击关闭按钮时："},
      {ShellText::settings_to_tray, "最小化到系统托盘区"},
      {ShellText::settings_exit, "退出程序"},
      {ShellText::message_caption, "提示信息"},
      {ShellText::offer_caption, "更新内容"},
      {ShellText::notice_caption, "提示框"},
      {ShellText::downloading, "您正在下载更新本地程序，请稍等！"},
      {ShellText::bad_address, "请与开发商联系。网络文件格式不对！"},
      {ShellText::missing_upgrader, "缺少更新程序，请联系开发商。"},
  };
  // No English object is alive here, so this also relies on earlier tests having switched back.
  // The match is exact, down to trailing spaces and the (&M) style key marks.
  for (const auto& c : cases) EXPECT_EQ(shell_text(c.id), QString::fromUtf8(c.text)) << c.text;
}

TEST(ShellTexts, EnvironmentsAreShownInTheLanguageInUse) {
  for (const char* tag : {"1", "2", "3", "4", "9"}) {
    const Environment env = environment_for(QString::fromLatin1(tag));
    // Taken before the English object below exists. That object ends with each pass, so the next
    // tag starts in Chinese again.
    const Environment chinese = shown_environment(env);
    EXPECT_EQ(chinese.instance_title, env.instance_title) << tag;
    EXPECT_EQ(chinese.app_title, env.app_title) << tag;
    EXPECT_EQ(chinese.top_panel, env.top_panel) << tag;
    English english;
    const Environment shown = shown_environment(env);
    for (const QString& s : {shown.instance_title, shown.app_title, shown.top_panel})
      EXPECT_FALSE(has_cjk(s)) << tag << ' ' << s.toStdString();
    // Translation must neither drop a panel text nor put one where the environment has none.
    EXPECT_EQ(shown.top_panel.isEmpty(), env.top_panel.isEmpty()) << tag;
    EXPECT_EQ(shown.portal, env.portal) << tag;
  }
}
