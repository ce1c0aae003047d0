#pragma once

// What the main window remembers between runs, kept in the user's configuration folder
// ($XDG_CONFIG_HOME/Tovira/Morvik.conf): the close button's choice and the close prompt's
// don't-show-again box. Autostart is a desktop entry in the user's autostart folder. Nothing
// is written outside the user's own folders.

#include <QString>
#include <QUrl>

namespace morvik {

struct WindowSettings {
  bool close_to_tray = true;  // "Close": the close button hides the window in the tray
  bool show_prompt = true;    // "ShowTag" clear: the close prompt is shown
};

// The settings file; its folder is created when written.
QString window_settings_path();
WindowSettings read_window_settings();
// A message box of the shell through the UI service (tests record it).
void shell_message(const QString& text, const QString& caption, bool error = false);

// False when the file cannot be written.
bool write_close_choice(bool close_to_tray);
bool write_close_prompt(bool close_to_tray, bool dont_show_again);

// $XDG_CONFIG_HOME/autostart/Zy_Soft.desktop.
QString autostart_path();
bool autostart_enabled();
// On: a desktop entry that starts the companion program (`program_folder` + "Morvip") at
// log-in; off: the entry removed. False when that fails.
bool set_autostart(bool on, const QString& program_folder);

// base + "index.php" with the group and the version as query items, percent-encoded.
QUrl portal_url(const QUrl& base, int group_id, const QString& version);

// The origin that gets the control bridge for a portal base: an https origin, or an http one
// on a loopback address (a local portal the settings name). Empty for anything else.
QString bridge_origin(const QUrl& portal_base);
// The origin of `url` in the form pages report it ("scheme://host[:port]").
QString url_origin(const QUrl& url);

}  // namespace morvik
