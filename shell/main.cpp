// Morvik start-up: settings, one shell per environment, then the main window.

#include <QApplication>

#include "client/instance.h"
#include "client/settings.h"
#include "shell/bridge/page_bridge.h"
#include "shell/core/net_config.h"
#include "shell/core/update_flow.h"
#include "shell/window/main_window.h"
#include "viewer/public/vuelix_control.h"

int main(int argc, char** argv) {
  morvik::PageBridge::register_scheme();
  QApplication app(argc, argv);
  // The viewer control picks the language of every text the window shows, the shell's own
  // included: it starts before the first of them.
  vuelix::vuelix_app();
  const QString folder = morvik::program_folder();
  const morvik::ClientSettings settings = morvik::read_client_settings(folder);
  const morvik::Environment env = morvik::environment_for(settings.tag);

  morvik::SingleInstance instance(env.instance_title);
  if (!instance.acquire()) return 0;  // the running shell has been asked to come forward

  // A started upgrader replaces this program: end here and let it work.
  morvik::DialogPrompter prompter;
  morvik::UpdateContext update;
  update.folder = folder;
  update.config = morvik::read_client_config(morvik::config_path(folder));
  update.download.max_bytes = morvik::kMaxArchiveBytes;
  update.prompter = &prompter;
  if (morvik::CheckForUpdate(update)) return 0;

  morvik::MainWindowOptions options;
  options.program_folder = folder;
  options.environment = env;
  options.client = morvik::read_client_settings(folder);  // the check may have moved the version
  options.portal_base = update.config.portal_base(env);
  options.maker_site = update.config.maker_site;
  options.check_for_update = [&update] { return morvik::CheckForUpdateOnRequest(update); };
  morvik::TFrmMain window(options);
  QObject::connect(&instance, &morvik::SingleInstance::activated, &window, [&window] {
    if (window.isMinimized() || window.isHidden()) {
      window.restore_from_tray();
      return;
    }
    window.raise();
    window.activateWindow();
  });
  window.show();
  return app.exec();
}
