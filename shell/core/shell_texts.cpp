/*
 * Holds the shell's texts in Chinese and English and hands out the form for the language in use.
 * Lookup by id indexes straight into the table, while the environment's titles, which arrive as
 * Chinese text, are found by comparing strings. Both paths ask for the language on each call, so a
 * text fetched before the language is set keeps its old form until it is fetched again.
 */
#include "shell/core/shell_texts.h"

#include "platform/ui_service.h"

namespace morvik {

// The product's own texts keep their blanks: they are shown as they stand.
const std::vector<ShellTextRow>& shell_text_table() {
  using T = ShellText;
  // Row order is a rule, not a matter of style: shell_text uses the enum value as the index and
  // does not look at the row's id. check_update, for example, has the value 7 and must be the
  // eighth row. A row left out or moved would shift the texts after it without any error, so a new
  // text goes into the enum and this table at the same position. The table is built on the first
  // call and then kept, so references to it stay valid.
  static const std::vector<ShellTextRow> rows = {
      {T::product, "Tovira个人端 ", "Tovira Personal "},
      {T::hint_main_menu, "主菜单", "Main menu"},
      {T::hint_minimise, "最小化", "Minimise"},
      {T::hint_maximise, "最大化", "Maximise"},
      {T::hint_restore, "还原", "Restore"},
      {T::hint_close, "关闭", "Close"},
      {T::current_version, "当前版本：", "Version: "},
      {T::check_update, "检查更新 ", "Check for updates "},
      {T::menu_settings, "系统设置", "Settings"},
      {T::menu_help, "查看帮助", "Help"},
      {T::menu_feedback, "意见反馈", "Feedback"},
      {T::menu_about, "关于我们", "About"},
      {T::menu_logout, "退出登录", "Log out"},
      {T::menu_exit, " 退  出", "Exit"},
      {T::close_caption, "关闭设置", "Closing"},
      {T::close_question, "您点击了关闭按钮，您希望   ",
       "You clicked the close button. Do you want to"},
      {T::close_to_tray, "最小化到托盘区，不退出(&M)   ",
       "&Minimise to the notification area and keep running"},
      {T::close_exit, "退出程序(&E)", "&Exit the program"},
      {T::close_dont_ask, "不再显示提示框，按照本次设置执行(&D)     ",
       "&Do not ask again; do this every time"},
      {T::settings_caption, " Tovira个人端 ", " Tovira Personal "},
      {T::settings_title, "系统设置 ", "Settings"},
      {T::settings_next_run, "(此处设置的修改将在下次运行时生效) ",
       "(Changes made here take effect the next time the program runs)"},
      {T::settings_autostart, "开机自动启动", "Start when I log in"},
      {T::settings_close_button, "点击关闭按钮时：", "When the close button is clicked:"},
      {T::settings_to_tray, "最小化到系统托盘区", "Minimise to the notification area"},
      {T::settings_exit, "退出程序", "Exit the program"},
      {T::ok, "确定", "OK"},
      {T::cancel, "取消", "Cancel"},
      {T::message_caption, "提示信息", "Information"},
      {T::offer_caption, "更新内容", "Update"},
      {T::offer,
       "    Tovira已升级至新版本，只需花几分钟\r就会让您体验到更新的产品数据和更强大的\r 产品功能，"
       "立即更新？                  ",
       "A new version of Tovira is out. In a few minutes\ryou can have the newest product "
       "data\rand "
       "more powerful features. Update now?"},
      {T::offer_accept, "立即更新", "Update now"},
      {T::offer_decline, "以后再说", "Later"},
      {T::notice_caption, "提示框", "Notice"},
      {T::downloading, "您正在下载更新本地程序，请稍等！",
       "Downloading the update for this program. Please wait."},
      {T::bad_address, "请与开发商联系。网络文件格式不对！",
       "Please contact the maker: the update file on the network is not in the right format."},
      {T::missing_upgrader, "缺少更新程序，请联系开发商。",
       "The update program is missing. Please contact the maker."},
      {T::download_failed, "更新文件下载失败，请稍后再试。",
       "The update could not be downloaded. Please try again later."},
      {T::upgrader_start_failed, "更新程序无法启动，请联系开发商。",
       "The update program cannot be started. Please contact the maker."},
      {T::update_refused, "更新文件校验失败，请联系开发商。",
       "The update file did not pass its check. Please contact the maker."},
      {T::update_expired, "更新服务提供的更新信息已过期，暂时无法更新，请联系开发商。",
       "The update service's information is out of date, so no update can be made now. Please "
       "contact the maker."},
      {T::no_update_service, "没有配置更新服务，无法检查更新。",
       "No update service is configured, so updates cannot be checked."},
      {T::latest_version, "当前已是最新版本。", "This is the latest version."},
      {T::service_unreachable, "无法连接更新服务，请稍后再试。",
       "The update service cannot be reached. Please try again later."},
      {T::settings_not_saved, "无法保存设置，请检查文件：",
       "The settings cannot be saved. Please check the file: "},
      {T::autostart_not_saved, "无法设置开机自动启动，请检查文件：",
       "Starting at log-in cannot be set. Please check the file: "},
      {T::no_help_page, "没有设置帮助页面。", "No help page is set."},
      {T::title_production, "Tovira_个人端外壳_tamlo", "Tovira"},
      {T::title_test, "Tovira_个人端外壳_tamlo_test", "Tovira Personal (test)"},
      {T::app_title_test, "Tovira个人端内部测试", "Tovira Personal Internal Test"},
      {T::panel_test, "内部测试", "Internal test"},
      {T::panel_experience, "用户体验", "User experience"},
      {T::panel_multitab, "内部多标签测试", "Internal multi-tab test"},
  };
  return rows;
}

QString shell_text(ShellText id) {
  // There is no bounds check: an enum value without a row would read past the end of the table.
  const ShellTextRow& r = shell_text_table()[static_cast<size_t>(id)];
  // The source strings are UTF-8 and are converted anew on each call, so the caller owns its copy.
  return QString::fromUtf8(zy::ui_english() ? r.english : r.chinese);
}

Environment shown_environment(const Environment& env) {
  // Works on a copy, leaving the caller's environment with its original titles; with Chinese in
  // use the copy is returned unchanged.
  Environment shown = env;
  if (!zy::ui_english()) return shown;
  // The environment table words its titles in Chinese; each has its row here.
  const auto english = [](const QString& chinese) {
    // The match is exact, blanks included, and the first equal row wins: "内部测试" gives "Internal
    // test". Rewording a title in the environment table without changing its row here would leave
    // it in Chinese.
    for (const ShellTextRow& r : shell_text_table())
      if (chinese == QString::fromUtf8(r.chinese)) return QString::fromUtf8(r.english);
    // A text without a row, an empty one for instance, is shown as it came.
    return chinese;
  };
  shown.instance_title = english(env.instance_title);
  shown.app_title = english(env.app_title);
  shown.top_panel = english(env.top_panel);
  return shown;
}

}  // namespace morvik
