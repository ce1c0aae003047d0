#pragma once

// The update check the shell runs before its main window (and the main window runs on the
// user's request): ask the web service, offer the newer version, download the signed manifest
// and the archive, check that they are the offered version, and hand over to the upgrader.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "client/settings.h"
#include "client/signature.h"
#include "shell/core/http_client.h"
#include "shell/core/net_config.h"

namespace morvik {

// What the check asks of the user. The shell's own answers are dialogs; tests script them.
class UpdatePrompter {
 public:
  virtual ~UpdatePrompter();
  virtual bool offer(const QString& text) = 0;     // true: the user accepted
  virtual void announce(const QString& text) = 0;  // a forced update: OK only
  virtual void message(const QString& text) = 0;   // information, the message caption
  virtual void show_notice(const QString& text) = 0;
  virtual void hide_notice() = 0;
};

// Starts a program detached with an argument list (never through a shell).
using ProgramStarter =
    std::function<bool(const QString& program, const QStringList& args, const QString& dir)>;

struct UpdateContext {
  QString folder;  // the program folder, with a trailing '/'
  ClientConfig config;
  HttpOptions service;   // the web-service request (proxy filled in by the check)
  HttpOptions download;  // the archive (its manifest is capped smaller)
  // The release key; without one no update is looked for.
  std::optional<UpdateVerifier> verifier = UpdateVerifier::release();
  UpdatePrompter* prompter = nullptr;
  ProgramStarter start;  // default: QProcess::startDetached
};

// The web service's answer to `action`, empty on any failure; only an HTTPS service is asked.
QByteArray QueryWebService(const UpdateContext& ctx, const Environment& env,
                           const QString& action);

enum class UpdateCheck {
  handed_over,  // the upgrader has been started: the caller ends the program
  no_service,   // no update service (or no release key) is configured
  unreachable,  // the service gave no answer
  latest,       // the service names no newer version
  stopped,      // declined, refused or failed (a failure has been shown)
};

UpdateCheck check_for_update(const UpdateContext& ctx);

// True when the upgrader has been started with the downloaded archive: the caller ends the
// program. False in every other case, and the caller goes on. Silent where nothing is to be
// done, as the start-up check must be.
bool CheckForUpdate(const UpdateContext& ctx);

// The check the user asked for ("检查更新 "): also says when no service is configured, when
// it cannot be reached, and when this is the latest version.
bool CheckForUpdateOnRequest(const UpdateContext& ctx);

// The shell's prompter: the offer dialog and the download notice where dialogs can be shown,
// the UI service's message boxes otherwise (where an unanswered offer counts as declined).
class DialogPrompter : public UpdatePrompter {
 public:
  DialogPrompter();
  ~DialogPrompter() override;
  bool offer(const QString& text) override;
  void announce(const QString& text) override;
  void message(const QString& text) override;
  void show_notice(const QString& text) override;
  void hide_notice() override;

 private:
  struct Notice;
  Notice* notice_;
};

}  // namespace morvik
