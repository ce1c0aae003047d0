#pragma once

// The shell's texts in the language the whole window shows: the product's Chinese ones, or
// their English forms when the viewer control has chosen English (zy::ui_english(), which
// the control sets at its start from its LANGUAGE setting and the system's locale). One
// table, looked up by id, so a text has its two forms side by side.

#include <QString>

#include <vector>

#include "client/settings.h"

namespace morvik {

enum class ShellText {
  // The title bar and the status panel.
  product,
  hint_main_menu,
  hint_minimise,
  hint_maximise,
  hint_restore,
  hint_close,
  current_version,  // + the version
  check_update,
  // The menu.
  menu_settings,
  menu_help,
  menu_feedback,
  menu_about,
  menu_logout,
  menu_exit,
  // The close prompt.
  close_caption,
  close_question,
  close_to_tray,
  close_exit,
  close_dont_ask,
  // The settings dialog.
  settings_caption,
  settings_title,
  settings_next_run,
  settings_autostart,
  settings_close_button,
  settings_to_tray,
  settings_exit,
  // The dialogs' buttons (Qt words its own in English).
  ok,
  cancel,
  // The update check: its windows and messages (\r breaks the offer's lines).
  message_caption,
  offer_caption,
  offer,
  offer_accept,
  offer_decline,
  notice_caption,
  downloading,
  bad_address,  // the archive address is refused
  missing_upgrader,
  download_failed,
  upgrader_start_failed,
  update_refused,  // the download is not the signed offered version
  update_expired,  // the signed manifest is older than allowed
  no_update_service,
  latest_version,
  service_unreachable,
  // Messages of the window.
  settings_not_saved,   // + the settings file
  autostart_not_saved,  // + the autostart entry's file
  no_help_page,
  // The environments' titles and top-panel captions.
  title_production,
  title_test,
  app_title_test,
  panel_test,
  panel_experience,
  panel_multitab,
};

struct ShellTextRow {
  ShellText id;
  const char* chinese;  // UTF-8, as the product words it
  const char* english;
};

// Every text, in the order of the enum.
const std::vector<ShellTextRow>& shell_text_table();

// The text in the language in use.
QString shell_text(ShellText id);

// The environment as the window shows it: its titles and caption in the language in use.
// The single-instance title is a key as well as a title, so only the shown copy changes.
Environment shown_environment(const Environment& env);

}  // namespace morvik
