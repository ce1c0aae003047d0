/*
 * Runs an update check from the service query to the start of the upgrader. check_for_update asks
 * the service, has the reply judged, fetches the signed manifest and then the archive, verifies
 * both and passes them on through files in the program folder. User contact goes through an
 * UpdatePrompter, which DialogPrompter implements with Qt windows or message boxes. The two public
 * entry points differ in what they tell the user: only the requested check reports a missing
 * service, an unreachable one or an up-to-date version.
 */
#include "shell/core/update_flow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>

#include <algorithm>

#include "client/signature.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "shell/core/shell_texts.h"
#include "shell/core/update_check.h"
#include "shell/core/update_dialogs.h"

namespace morvik {

namespace {

const QString kArchiveName = QStringLiteral("Upgrade.cab");
const QString kUpgraderName = QStringLiteral("MorvikUpgrade");
const QString kShellName = QStringLiteral("Morvik");

// Downloads into `target` through a temporary file that only a whole answer replaces it with.
bool download(const QUrl& url, const HttpOptions& options, const QString& target) {
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const HttpResult r = http_get(url, options, &file);
  if (!r.ok) {
    // The bytes went to QSaveFile's temporary file, so cancelling leaves whatever stood at the
    // target untouched.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::string cp936(const QString& s) { return zy::utf8_to_cp936(s.toStdString()); }

int box(const QString& text, const QString& caption, UINT flags) {
  return MessageBoxA(nullptr, cp936(text).c_str(), cp936(caption).c_str(), flags);
}

}  // namespace

UpdatePrompter::~UpdatePrompter() = default;

QByteArray QueryWebService(const UpdateContext& ctx, const Environment& env,
                           const QString& action) {
  const QUrl url = ctx.config.service_request(env, action);
  // The reply decides what is offered: it must come from the service itself.
  if (url.isEmpty() || url.scheme() != u"https") return {};
  HttpOptions options = ctx.service;
  // Read again for each query, so a changed proxy file takes effect without a restart.
  options.proxy = read_proxy_settings(ctx.folder);
  // http_get clears the body on failure, so an empty result covers every failed request as well as
  // an empty answer.
  return http_get(url, options).body;
}

bool CheckForUpdate(const UpdateContext& ctx) {
  return check_for_update(ctx) == UpdateCheck::handed_over;
}

bool CheckForUpdateOnRequest(const UpdateContext& ctx) {
  switch (check_for_update(ctx)) {
    case UpdateCheck::handed_over: return true;
    case UpdateCheck::no_service:
      ctx.prompter->message(shell_text(ShellText::no_update_service));
      break;
    case UpdateCheck::unreachable:
      ctx.prompter->message(shell_text(ShellText::service_unreachable));
      break;
    case UpdateCheck::latest: ctx.prompter->message(shell_text(ShellText::latest_version)); break;
    // The reason has been shown already, or the user declined, or the version was malformed, which
    // stays silent.
    case UpdateCheck::stopped: break;
  }
  return false;
}

UpdateCheck check_for_update(const UpdateContext& ctx) {
  constexpr UpdateCheck stopped = UpdateCheck::stopped;
  UpdatePrompter& ui = *ctx.prompter;
  const QDir folder(ctx.folder);
  // Comes first because nothing could install a download without the upgrader.
  if (!install_newer_upgrader(ctx.folder)) {
    ui.message(shell_text(ShellText::missing_upgrader));
    return stopped;
  }
  const ClientSettings settings = read_client_settings(ctx.folder);
  const Environment env = environment_for(settings.tag);
  // This build can accept no update, or there is no service to ask.
  const QUrl service = ctx.config.service_request(env, QStringLiteral("softclient"));
  if (!ctx.verifier || service.scheme() != u"https") return UpdateCheck::no_service;
  const QString archive = folder.filePath(kArchiveName);
  // Files left by an earlier run must go before anything else can fail, or an old archive and
  // signature could outlive this check.
  QFile::remove(archive);
  QFile::remove(signature_path(archive));

  const QByteArray answer = QueryWebService(ctx, env, QStringLiteral("softclient"));
  if (answer.isEmpty()) return UpdateCheck::unreachable;
  const UpdateReply reply = parse_update_reply(answer);
  switch (decide_update(reply, settings.local_version, ctx.config.update_origin)) {
    case UpdateVerdict::none:
      return UpdateCheck::latest;
    case UpdateVerdict::bad_version:
      return stopped;
    case UpdateVerdict::bad_address: ui.message(shell_text(ShellText::bad_address)); return stopped;
    case UpdateVerdict::offer:
      if (!ui.offer(shell_text(ShellText::offer))) return stopped;
      break;
    // A forced update shows the same text but takes no answer; the download follows once the box
    // is closed.
    case UpdateVerdict::forced: ui.announce(shell_text(ShellText::offer)); break;
  }

  const ProxySettings proxy = read_proxy_settings(ctx.folder);
  HttpOptions manifest_options = ctx.download;
  manifest_options.proxy = proxy;
  manifest_options.max_bytes = kMaxManifestBytes;
  const QUrl address(reply.address, QUrl::StrictMode);
  QUrl manifest_address = address;
  // The manifest lies beside the archive: a path "/x/Upgrade.cab" gives "/x/Upgrade.cab.sig", with
  // host, port and query unchanged.
  manifest_address.setPath(address.path() + QStringLiteral(".sig"));
  const QString manifest_path = signature_path(archive);
  // Shared exit for failures after the offer: no half-finished pair stays on disk. Callers hide
  // the notice first, as it stays on top and could cover the message.
  auto drop = [&](const QString& text) {
    QFile::remove(archive);
    QFile::remove(manifest_path);
    ui.message(text);
    return stopped;
  };

  // The signed manifest first: it says which version the archive is and how long it is, so a
  // forged offer costs no archive download.
  ui.show_notice(shell_text(ShellText::downloading));
  const HttpResult manifest_reply = http_get(manifest_address, manifest_options);
  std::optional<UpdateManifest> manifest;
  if (manifest_reply.ok) manifest = ctx.verifier->read_manifest(manifest_reply.body);
  // An old manifest, still answered, would hide every later release: say so, fetch nothing.
  if (manifest && !ctx.verifier->fresh(*manifest)) {
    ui.hide_notice();
    return drop(shell_text(ShellText::update_expired));
  }
  // Stays true when a manifest arrived but could not be read or names another version, so that
  // case is reported as refused and not as a failed download.
  bool fetched = manifest_reply.ok;
  if (manifest && manifest->version == reply.version) {
    HttpOptions options = ctx.download;
    options.proxy = proxy;
    // The smallest limit wins: with an option of 1048576 and a manifest size of 300000, the
    // transfer is aborted past 300000 bytes. A shorter archive gets through here and is left to
    // verify_archive.
    options.max_bytes = std::min(std::min(options.max_bytes, manifest->size), kMaxArchiveBytes);
    fetched = download(address, options, archive);
  }
  ui.hide_notice();
  if (!fetched) return drop(shell_text(ShellText::download_failed));
  QByteArray bytes;
  // The order matters: the manifest is tested before it is used, and the archive is read only when
  // the versions agree, since otherwise none was downloaded.
  if (!manifest || manifest->version != reply.version ||
      !read_file_capped(archive, kMaxArchiveBytes, &bytes) ||
      !ctx.verifier->verify_archive(bytes, manifest_reply.body))
    return drop(shell_text(ShellText::update_refused));
  // Written byte for byte as received, because those are the bytes the archive was verified
  // against.
  QSaveFile manifest_file(manifest_path);
  if (!manifest_file.open(QIODevice::WriteOnly) ||
      manifest_file.write(manifest_reply.body) != manifest_reply.body.size() ||
      !manifest_file.commit())
    return drop(shell_text(ShellText::download_failed));
  // The upgrader records the version once the archive is verified and installed.
  const QStringList args = {kArchiveName, QStringLiteral("1"), reply.version, kShellName};
  // The upgrader gets a full path, but the archive is named without a folder, so it depends on the
  // working directory passed below.
  const QString upgrader = folder.filePath(kUpgraderName);
  const bool started = ctx.start ? ctx.start(upgrader, args, ctx.folder)
                                 : QProcess::startDetached(upgrader, args, ctx.folder);
  // The verified files stay on disk here; the next check that gets as far as asking the service
  // removes them.
  if (!started) {
    ui.message(shell_text(ShellText::upgrader_start_failed));
    return stopped;
  }
  return UpdateCheck::handed_over;
}

struct DialogPrompter::Notice {
  Tfrmstate window;
};

DialogPrompter::DialogPrompter() : notice_(nullptr) {}

DialogPrompter::~DialogPrompter() { hide_notice(); }

bool DialogPrompter::offer(const QString& text) {
  if (zy::dialogs_possible()) {
    TfrmCheckUpdate dialog;
    dialog.Label1->setText(text);
    return dialog.exec() == 1;
  }
  // "No" is the default button, so pressing Enter by habit does not start an update.
  return box(text, shell_text(ShellText::offer_caption),
             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void DialogPrompter::announce(const QString& text) {
  box(text, shell_text(ShellText::message_caption), MB_OK);
}

void DialogPrompter::message(const QString& text) {
  box(text, shell_text(ShellText::message_caption), MB_OK | MB_ICONINFORMATION);
}

void DialogPrompter::show_notice(const QString& text) {
  if (!zy::dialogs_possible()) return;
  // Replaces a notice still open, so there is one at most and its pointer is not lost.
  hide_notice();
  notice_ = new Notice;
  notice_->window.labtitle->setText(text);
  notice_->window.show();
  // Draws the text at once, before the caller goes on to the download.
  notice_->window.repaint();
  QApplication::processEvents();
}

void DialogPrompter::hide_notice() {
  // May be called with no notice open, as deleting null does nothing; the destructor relies on
  // this.
  delete notice_;
  notice_ = nullptr;
}

}  // namespace morvik
