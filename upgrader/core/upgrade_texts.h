#pragma once

// The upgrader's texts, in the program's language: the Chinese ones of the product, or their
// English forms where the program runs in English. One table, looked up by id.

#include <QString>

namespace morvik {

enum class UpgradeLanguage { chinese, english };

// The language the program runs in, by the rule the viewer control follows: the "LANGUAGE"
// value of the control's profile "Vuelix.ini" [VUELIX SETTING] (1 English, 0 Chinese), and
// where it is missing (or -1), Chinese on a zh_CN system and English elsewhere.
UpgradeLanguage program_language();
// The same rule over given values (the profile's, the locale name).
UpgradeLanguage choose_upgrade_language(int setting, const QString& locale);

enum class UpgradeText {
  // The window.
  window_caption,
  unpacking,
  file_progress,
  total_progress,
  cancel,
  waiting,
  // The run.
  no_arguments,
  archive_missing,  // + the path
  close_the_program,
  succeeded,
  program_missing,
  // Why an update did not go through (followed by the details where there are any).
  failed_prefix,
  busy,
  invalid_arguments,
  still_running,
  cancelled,
  no_update_key,
  unreadable,
  refused,
  expired,
  wrong_version,
  not_newer,
  install_failed,
  script_failed,
  version_not_recorded,
  kept_backup,  // + the folder
};

QString upgrade_text(UpgradeText id, UpgradeLanguage lang);

}  // namespace morvik
