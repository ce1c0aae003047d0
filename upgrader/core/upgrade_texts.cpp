/*
 * Settles which of two languages the upgrader speaks and finds its wording. program_language
 * gathers the profile setting and the locale from the environment, choose_upgrade_language turns
 * the pair into a language, and upgrade_text scans the constant table with it. Nothing is cached,
 * so a changed setting or variable counts at the next call of program_language.
 */
#include "upgrader/core/upgrade_texts.h"

#include <QRegularExpression>

#include <cstdint>

#include "platform/profile.h"

namespace morvik {

namespace {

// Both texts are UTF-8 bytes, which upgrade_text decodes. Rows are found by id, so their order is
// free.
struct Row {
  UpgradeText id;
  const char* chinese;
  const char* english;
};

// The product's own texts keep their blanks: they are compared and shown as they stand.
constexpr Row kTexts[] = {
    {UpgradeText::window_caption, "软件升级 ", "Software update"},
    {UpgradeText::unpacking, "数据解压   ", "Unpacking"},
    {UpgradeText::file_progress, "当前进度 ", "Current file"},
    {UpgradeText::total_progress, "总体进度 ", "Overall"},
    {UpgradeText::cancel, "取消", "Cancel"},
    {UpgradeText::waiting, "正在等待Tovira软件退出…", "Waiting for Tovira to end…"},
    {UpgradeText::no_arguments, "请将下载的文件当参数带入",
     "Please pass the downloaded file as an argument."},
    {UpgradeText::archive_missing, "没有发现文件:", "File not found: "},
    {UpgradeText::close_the_program, "请关闭Tovira软件，升级才会成功！",
     "Please close Tovira so that the update can succeed."},
    {UpgradeText::succeeded, "升级成功!", "Update complete."},
    {UpgradeText::program_missing, "没有发现Tovira程序！", "The Tovira program was not found."},
    {UpgradeText::failed_prefix, "升级失败：", "The update failed: "},
    {UpgradeText::busy, "另一个升级程序正在更新此文件夹，本次升级已停止。",
     "Another upgrader is updating this folder; this one has stopped."},
    {UpgradeText::invalid_arguments, "升级参数无效。", "the upgrader's arguments are not valid."},
    {UpgradeText::still_running, "Tovira软件仍在运行。", "Tovira is still running."},
    {UpgradeText::cancelled, "升级已取消。", "the update was cancelled."},
    {UpgradeText::no_update_key, "此版本无法验证更新文件。",
     "this build cannot check update files."},
    {UpgradeText::unreadable, "无法读取更新文件。", "the update file cannot be read."},
    {UpgradeText::refused, "更新文件校验失败。", "the update file did not pass its check."},
    {UpgradeText::expired, "更新信息已过期。", "the update's manifest is out of date."},
    {UpgradeText::wrong_version, "更新文件的版本与提供的版本不符。",
     "the update file is not the version offered."},
    {UpgradeText::not_newer, "更新文件的版本不比已安装的版本新。",
     "the update is not newer than the installed version."},
    {UpgradeText::install_failed, "无法安装更新文件，原程序保持不变。",
     "the update could not be installed; the program is as it was."},
    {UpgradeText::script_failed, "安装后的处理未能完成，原程序已恢复。",
     "the post-install step failed; the program is as it was."},
    {UpgradeText::version_not_recorded, "无法记录已安装的版本。",
     "the installed version could not be recorded."},
    {UpgradeText::kept_backup, "被替换的文件保存在：", "The replaced files are kept in "},
};

}  // namespace

// An explicit 0 or 1 wins over the locale; every other number, not just -1, leaves the choice to
// it.
UpgradeLanguage choose_upgrade_language(int setting, const QString& locale) {
  if (setting == 1) return UpgradeLanguage::english;
  if (setting == 0) return UpgradeLanguage::chinese;
  // language[_territory][.codeset][@modifier]; plain "zh" counts as the PRC's.
  const QString l = locale.toLower();
  const QString lang = l.section(QRegularExpression(QStringLiteral("[_.@]")), 0, 0);
  if (lang != u"zh") return UpgradeLanguage::english;
  // "zh_TW.UTF-8" is lowered and gives "tw", so English; "zh.UTF-8" has no underscore at index 2,
  // so the territory stays empty and the result is Chinese.
  const QString territory = l.size() > 3 && l[2] == u'_' ? l.mid(3, 2) : QString();
  for (const char* other : {"tw", "hk", "sg", "mo"})
    if (territory == QLatin1String(other)) return UpgradeLanguage::english;
  return UpgradeLanguage::chinese;
}

UpgradeLanguage program_language() {
  QString locale;
  // The first non-empty variable decides, in the POSIX order of precedence; one set to an empty
  // string counts as unset. With none set the locale is empty, which ends in English unless the
  // profile says otherwise.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(name);
    if (!locale.isEmpty()) break;
  }
  // The default of -1 matches neither language, so a missing value falls through to the locale.
  const int setting =
      static_cast<int32_t>(GetPrivateProfileIntA("VUELIX SETTING", "LANGUAGE", -1, "Vuelix.ini"));
  return choose_upgrade_language(setting, locale);
}

// An id without a row gives a null string rather than an error, so a new UpgradeText value needs
// its row here or its message shows up blank.
QString upgrade_text(UpgradeText id, UpgradeLanguage lang) {
  for (const Row& r : kTexts)
    if (r.id == id)
      return QString::fromUtf8(lang == UpgradeLanguage::english ? r.english : r.chinese);
  return {};
}

}  // namespace morvik
