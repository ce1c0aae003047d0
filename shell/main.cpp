// Morvik start-up: settings, one shell per environment, then the main window.

#include <QApplication>
#include <QMainWindow>

#include "client/instance.h"
#include "client/settings.h"
#include "shell/core/net_config.h"
#include "shell/core/update_flow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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

  QMainWindow window;
  window.setWindowTitle(env.instance_title);
  QObject::connect(&instance, &morvik::SingleInstance::activated, &window, [&window] {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
  });
  window.show();
  return app.exec();
}
