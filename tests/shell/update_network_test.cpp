// The network side of the update check against loopback servers: the blocking GET and its
// limits, TLS, the proxy profile, and whole checks from the reply to the hand-over (and on to
// the upgrader's install).

#include <QDir>
#include <QFile>
#include <QLabel>

#include <fstream>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "client/settings.h"
#include "client/signature.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "shell/core/shell_texts.h"
#include "shell/core/update_check.h"
#include "shell/core/update_dialogs.h"
#include "shell/core/update_flow.h"
#include "tests/shell/loopback_http.h"
#include "tests/shell/test_app.h"
#include "tests/support/temp_dir.h"
#include "tests/upgrader/zip_writer.h"
#include "upgrader/core/upgrade.h"

using namespace morvik;

namespace {

// Generous, so a busy machine does not fail a request that should succeed.
HttpOptions quick() {
  // The stall case lowers transfer_ms on its own copy; the other requests keep these limits.
  HttpOptions o;
  o.transfer_ms = 20000;
  o.total_ms = 30000;
  return o;
}

}  // namespace

TEST(HttpGet, OnlyAWholeOkAnswerWithinTheLimitsSucceeds) {
  // Qt networking needs an application object, so this call comes before any server or request is
  // created.
  shell_test_app();
  LoopbackServer server;
  LoopbackServer other;
  server.answer("/ok", {200, "hello", {}, -1, false});
  server.answer("/gone", {404, "no", {}, -1, false});
  // Claims a length of 1000 but sends ten bytes, so the body ends early. The other answers pass -1
  // and claim nothing false.
  server.answer("/cut", {200, "0123456789", {}, 1000, false});
  server.answer("/slow", {200, "0123456789", {}, -1, true});
  server.answer("/big", {200, QByteArray(5000, 'x'), {}, -1, false});
  // Two redirects that differ only in their target: /here stays on this server and is followed,
  // while /away leads to the second server, whose port makes it another origin.
  server.answer("/here", {302, "", {{"Location", "/ok"}}, -1, false});
  other.answer("/ok", {200, "elsewhere", {}, -1, false});
  server.answer("/away", {302, "", {{"Location", other.url("/ok").toEncoded()}}, -1, false});
  struct Case {
    const char* path;
    bool ok;
    // For a failed request this is empty, because bytes that did arrive, as with /cut or the 404
    // page, must not reach the caller.
    const char* body;
  } cases[] = {
      {"/ok", true, "hello"},   {"/gone", false, ""}, {"/cut", false, ""},
      {"/slow", false, ""},     {"/big", false, ""},  {"/here", true, "hello"},
      {"/away", false, ""},
  };
  HttpOptions o = quick();
  // Well above the short answers and well below the 5000 bytes of /big, so only that case meets
  // the limit.
  o.max_bytes = 1000;
  for (const Case& c : cases) {
    // A copy for each case keeps the short timeout of /slow from leaking into the cases after it.
    HttpOptions oc = o;
    if (std::string_view(c.path) == "/slow") oc.transfer_ms = 300;  // stalls after half
    const HttpResult r = http_get(server.url(QString::fromLatin1(c.path)), oc);
    EXPECT_EQ(r.ok, c.ok) << c.path << " " << r.error.toStdString();
    EXPECT_EQ(r.body, QByteArray(c.body)) << c.path;
    if (!c.ok) {
      // Every failure has to give a reason, whichever limit or status caused it.
      EXPECT_FALSE(r.error.isEmpty()) << c.path;
    }
  }
  EXPECT_TRUE(other.requests().isEmpty());  // the redirect to another origin was not taken
  // The first recorded request is the one for /ok. value(0) yields an empty record if nothing
  // arrived, so the check fails instead of reading past the end.
  EXPECT_EQ(server.requests().value(0).headers.value("user-agent"),
            "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(server.requests().value(0).headers.value("accept"), "text/html, */*");
}

TEST(HttpGet, TlsNeedsACertificateTheClientTrusts) {
  shell_test_app();
  LoopbackServer server(/*tls=*/true);
  server.answer("/a", {200, "secret", {}, -1, false});
  HttpOptions o = quick();
  // The same request is made twice against the same server. The only change between the two is the
  // certificate added to extra_ca, so trust alone decides the result.
  EXPECT_FALSE(http_get(server.url(QStringLiteral("/a")), o).ok);
  o.extra_ca << loopback_certificate();
  const HttpResult r = http_get(server.url(QStringLiteral("/a")), o);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.body, "secret");
}

TEST(HttpGet, ProxyProfileOneSendsTheRequestWithItsCredentials) {
  shell_test_app();
  // The server plays the proxy and answers for the path, although the request names a different
  // host and port.
  LoopbackServer proxy(/*tls=*/false, /*proxy=*/true);
  proxy.answer("/WebService.php", {200, "via proxy", {}, -1, false});
  Temp_Dir d;
  std::filesystem::create_directory(d.file("data"));
  const QString folder = QString::fromStdString(d.path()) + u'/';
  for (int profile : {1, 2}) {
    d.write("data/netSet.dat", "[netconfig]\ntype=" + std::to_string(profile) +
                                   "\n[IP]\n" + std::to_string(profile) + "=127.0.0.1\n[Port]\n" +
                                   std::to_string(profile) + "=" + std::to_string(proxy.port()) +
                                   "\n[User]\n" + std::to_string(profile) + "=ann\n[pass]\n" +
                                   std::to_string(profile) + "=s3cret\n");
    HttpOptions o = quick();
    o.proxy = read_proxy_settings(folder);
    // The origin is a port nobody listens on: only the proxy can answer.
    const HttpResult r =
        http_get(QUrl(QStringLiteral("http://127.0.0.1:9/WebService.php?action=softclient")), o);
    if (profile == 1) {
      EXPECT_TRUE(r.ok) << r.error.toStdString();
      EXPECT_EQ(r.body, "via proxy");
      // The proxy password must not show up in text that may be displayed or logged.
      EXPECT_FALSE(r.error.contains(u"s3cret"));
    } else {
      EXPECT_FALSE(r.ok);  // profile 2 uses no proxy
    }
  }
  // Qt sends proxy credentials in answer to a challenge, so the first request goes out without
  // them and is then repeated. The assertion also guards the last() calls below, which need a list
  // that is not empty.
  ASSERT_GE(proxy.requests().size(), 2);
  // A plain HTTP request through a proxy carries the full address in its request line, not just
  // the path.
  EXPECT_EQ(proxy.requests().last().line,
            "GET http://127.0.0.1:9/WebService.php?action=softclient HTTP/1.1");
  EXPECT_EQ(proxy.requests().last().headers.value("proxy-authorization"),
            "Basic " + QByteArray("ann:s3cret").toBase64());
}

namespace {

// Takes the place of the dialogs and writes each call into one list, so a test can check the order
// of different kinds of call as well as their texts.
class ScriptedPrompter : public UpdatePrompter {
 public:
  // Read by offer() only. announce() returns nothing, so a forced update leaves the user no way to
  // decline.
  bool accept = true;
  QStringList calls;
  bool offer(const QString& text) override {
    calls << "offer:" + text;
    return accept;
  }
  void announce(const QString& text) override { calls << "announce:" + text; }
  void message(const QString& text) override { calls << "message:" + text; }
  void show_notice(const QString& text) override { calls << "notice:" + text; }
  void hide_notice() override { calls << "hide"; }
};

// A fixed key, so the manifests signed here match the public half that UpdateSite gives the
// verifier. The cast keeps the low byte of each value.
PrivateKey release_key() {
  PrivateKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = std::uint8_t(i * 11 + 3);
  return k;
}

// The check's texts, in Chinese as the tests run.
const QString kOffer = shell_text(ShellText::offer);
// These constants are set during static initialisation, before any test switches the language.
// They therefore stay Chinese, and the English test compares against literal text instead.
const QString kDownloading = shell_text(ShellText::downloading);
const QString kBadAddress = shell_text(ShellText::bad_address);
const QString kNoService = shell_text(ShellText::no_update_service);
const QString kUnreachable = shell_text(ShellText::service_unreachable);
const QString kLatest = shell_text(ShellText::latest_version);
const QString kExpired = shell_text(ShellText::update_expired);
const QString kDownloadFailed = shell_text(ShellText::download_failed);
const QString kMissingUpgrader = shell_text(ShellText::missing_upgrader);
const QString kStartFailed = shell_text(ShellText::upgrader_start_failed);
const QString kRefused = shell_text(ShellText::update_refused);

// A program folder with its upgrader, settings and site configuration, and the two HTTPS
// servers: the web service and the update origin, which publishes a signed archive of 4.01.10.
struct UpdateSite {
  // Members are initialised in the order they are declared: folder needs dir, and the constructor
  // body needs the ports of both servers.
  Temp_Dir dir;
  // Ends in a slash because file names are appended to it directly.
  QString folder = QString::fromStdString(dir.path()) + u'/';
  LoopbackServer service{/*tls=*/true};
  LoopbackServer origin{/*tls=*/true};
  ScriptedPrompter prompter;
  // One flat list: the program's file name, followed by its arguments.
  QStringList started;
  // Points at prompter, and its start hook captures this, so a site must stay where it was built
  // and not be copied.
  UpdateContext ctx;

  UpdateSite() {
    std::filesystem::create_directory(dir.file("SysTem"));
    // The installed version that the replies are measured against; 4.01.10 is one step newer.
    dir.write("SysTem/System.dat", "[Ver]\r\nNO:=4.01.09\r\n");
    // The check wants an upgrader to be present. The start hook below only records the call, so
    // the content of this file does not matter.
    dir.write("MorvikUpgrade", "#!/bin/sh\n");
    configure("https://127.0.0.1:" + std::to_string(service.port()));
    publish(origin, "archive bytes", "4.01.10");
    ctx.folder = folder;
    ctx.service = quick();
    ctx.service.extra_ca << loopback_certificate();
    // Copied after the certificate has been added; taken earlier, the downloads would not trust
    // the origin server.
    ctx.download = ctx.service;
    ctx.prompter = &prompter;
    // Only the public half goes to the check. Tests reset this to act as a build without a release
    // key.
    ctx.verifier = UpdateVerifier(public_key_for(release_key()));
    // Returning true tells the check that the upgrader started; a test for the failing start
    // replaces the hook.
    ctx.start = [this](const QString& program, const QStringList& args, const QString&) {
      started << QFileInfo(program).fileName() << args;
      return true;
    };
  }
  // Rewrites the whole file and reads it back into ctx, so a test can call it again to point the
  // check at another service while the update origin stays the same. The base is passed without
  // its final slash, which is added here.
  void configure(const std::string& service_base) {
    dir.write("Morvik.ini", "[WebService]\nproduction=" + service_base +
                                "/\n[Update]\norigin=https://127.0.0.1:" +
                                std::to_string(origin.port()) + "\n");
    ctx.config = read_client_config(config_path(folder));
  }
  // The archive and its manifest on `server`; the manifest names `version`.
  static void publish(LoopbackServer& server, const QByteArray& archive, const char* version,
                      const PrivateKey& key = release_key(), const QDateTime& issued = {}) {
    // Answering a path again replaces its earlier answer. Tests rely on this to publish over what
    // the constructor set up.
    server.answer("/u/Upgrade.CAB", {200, archive, {}, -1, false});
    // The manifest is fetched from the archive's own address plus .sig, and it covers both the
    // archive bytes and the version. A null time leaves the time of issue to make_manifest.
    server.answer("/u/Upgrade.CAB.sig",
                  {200, make_manifest(key, archive, QString::fromLatin1(version), issued), {}, -1,
                   false});
  }
  // Kept so that a test can serve the identical answer from a different server.
  LoopbackAnswer service_answer;
  void reply(const QByteArray& version, const QByteArray& address, const QByteArray& force) {
    // Nothing is escaped, so quotes and line breaks in a version reach the parser as given.
    service_answer = {200,
                      "<?xml version=\"1.0\"?><Xml><Xml_Ed>" + version + "</Xml_Ed><Xml_Force>" +
                          force + "</Xml_Force><Xml_Url><![CDATA[" + address + "]]></Xml_Url></Xml>",
                      {}, -1, false};
    service.answer("/WebService.php", service_answer);
  }
  // The upper-case ending must be accepted, and the file is still stored locally as Upgrade.cab.
  QByteArray cab() const { return origin.url(QStringLiteral("/u/Upgrade.CAB")).toEncoded(); }
  bool has_archive() const { return QFile::exists(folder + "Upgrade.cab"); }
};

}  // namespace

TEST(CheckForUpdate, OfferedAcceptedUpdateDownloadsAndHandsOver) {
  shell_test_app();
  UpdateSite site;
  site.reply("4.01.10", site.cab(), "0");
  EXPECT_TRUE(CheckForUpdate(site.ctx));
  // The notice opens after the user has agreed and is closed again by the end; a successful run
  // shows no message.
  EXPECT_EQ(site.prompter.calls,
            QStringList({"offer:" + kOffer, "notice:" + kDownloading, "hide"}));
  QFile cab(site.folder + "Upgrade.cab");
  ASSERT_TRUE(cab.open(QIODevice::ReadOnly));
  EXPECT_EQ(cab.readAll(), "archive bytes");
  // The signature stays beside the archive, so the archive can be verified again at install time.
  EXPECT_TRUE(QFile::exists(signature_path(site.folder + "Upgrade.cab")));
  // The order is a contract with the upgrader: the archive comes first and the version third,
  // which is how the test that runs the upgrade in this process reads them.
  EXPECT_EQ(site.started,
            QStringList({"MorvikUpgrade", "Upgrade.cab", "1", "4.01.10", "Morvik"}));
  // The upgrader records the version once it has installed it.
  EXPECT_EQ(read_client_settings(site.folder).local_version, u"4.01.09");
  // The configured base ends in a slash, and joining must not double it.
  EXPECT_EQ(site.service.requests().value(0).line,
            "GET /WebService.php?action=softclient HTTP/1.1");
}

TEST(CheckForUpdate, EachReplyEndsAsTheRulesSay) {
  shell_test_app();
  struct Case {
    const char* name;
    QByteArray version;
    // The address of the real archive contains a port known only once the site exists, so the
    // table holds a flag for it and other_address is used when the flag is false.
    bool cab_address;
    QByteArray other_address;
    QByteArray force;
    bool accept;
    bool want;
    // Everything the user sees, in order. An unusable version stays silent at start-up, while an
    // unusable address is reported, because it is found only after a newer version has been
    // accepted as valid.
    QStringList calls;
  } cases[] = {
      {"declined", "4.01.10", true, "", "0", false, false, {"offer:" + kOffer}},
      {"forced", "4.01.10", true, "", "1", true, true,
       {"announce:" + kOffer, "notice:" + kDownloading, "hide"}},
      {"equal and forced", "4.01.09", true, "", "1", true, false, {}},
      {"older", "4.01.08", true, "", "0", true, false, {}},
      {"no version", "", true, "", "0", true, false, {}},
      {"a zip", "4.01.10", false, "https://127.0.0.1/u/Upgrade.zip", "0", true, false,
       {"message:" + kBadAddress}},
      {"plain http", "4.01.10", false, "http://127.0.0.1/u/Upgrade.CAB", "0", true, false,
       {"message:" + kBadAddress}},
      {"blank in version", "4.01 10", true, "", "0", true, false, {}},
      {"quote in version", "5\"", true, "", "0", true, false, {}},
      {"line break in version", "5\r\n", true, "", "0", true, false, {}},
      {"dots in version", "../9", true, "", "0", true, false, {}},
  };
  for (const Case& c : cases) {
    UpdateSite site;
    site.prompter.accept = c.accept;
    site.reply(c.version, c.cab_address ? site.cab() : c.other_address, c.force);
    EXPECT_EQ(CheckForUpdate(site.ctx), c.want) << c.name;
    EXPECT_EQ(site.prompter.calls, c.calls) << c.name;
    // One expected value covers the result, the archive on disk and the started program: either
    // all of them happen or none does.
    EXPECT_EQ(site.has_archive(), c.want) << c.name;
    EXPECT_EQ(site.started.isEmpty(), !c.want) << c.name;
    if (!c.want) {
      // The decision falls before any download, so a declined or rejected update never contacts
      // the origin.
      EXPECT_TRUE(site.origin.requests().isEmpty()) << c.name;
    }
  }
}

// The check the user asks for answers every time; the start-up check stays silent.
TEST(CheckForUpdate, AskedByTheUserItSaysWhatItFound) {
  shell_test_app();
  struct Case {
    const char* name;
    // Changes a finished site before the check runs; rows that leave it alone, such as "no
    // answer", find no reply set up at the service.
    std::function<void(UpdateSite&)> setup;
    QString said;
  } cases[] = {
      {"no service configured", [](UpdateSite& s) {
         s.dir.write("Morvik.ini", "");
         s.ctx.config = read_client_config(config_path(s.folder));
       }, kNoService},
      {"a service that is not HTTPS", [](UpdateSite& s) {
         // The service is there and listening, but its scheme alone makes it count as not
         // configured.
         s.configure("http://127.0.0.1:" + std::to_string(s.service.port()));
       }, kNoService},
      {"a build without a release key", [](UpdateSite& s) { s.ctx.verifier.reset(); },
       kNoService},
      {"no answer", [](UpdateSite&) {}, kUnreachable},
      {"the installed version", [](UpdateSite& s) { s.reply("4.01.09", s.cab(), "0"); },
       kLatest},
      {"an older version", [](UpdateSite& s) { s.reply("4.01.08", s.cab(), "1"); },
       kLatest},
  };
  for (const Case& c : cases) {
    // Each situation is checked both ways on a new site: asked for, it gives exactly one message;
    // at start-up, the same situation gives none. The older version also carries the force flag,
    // which changes nothing.
    for (bool asked : {true, false}) {
      UpdateSite site;
      c.setup(site);
      EXPECT_FALSE(asked ? CheckForUpdateOnRequest(site.ctx) : CheckForUpdate(site.ctx)) << c.name;
      EXPECT_EQ(site.prompter.calls, asked ? QStringList("message:" + c.said) : QStringList())
          << c.name;
      EXPECT_TRUE(site.origin.requests().isEmpty()) << c.name;
    }
  }
  UpdateSite site;  // a newer version is offered as before
  site.prompter.accept = false;
  site.reply("4.01.10", site.cab(), "0");
  EXPECT_FALSE(CheckForUpdateOnRequest(site.ctx));
  EXPECT_EQ(site.prompter.calls, QStringList("offer:" + kOffer));
}

// With the window in English, the check words its windows and messages in English too.
TEST(CheckForUpdate, InEnglishItSaysItInEnglish) {
  shell_test_app();
  // The language is a setting shared by the whole process, so it has to be put back before this
  // test ends.
  zy::set_ui_english(true);
  UpdateSite none;
  none.dir.write("Morvik.ini", "");
  none.ctx.config = read_client_config(config_path(none.folder));
  EXPECT_FALSE(CheckForUpdateOnRequest(none.ctx));
  UpdateSite newer;
  newer.prompter.accept = false;
  newer.reply("4.01.10", newer.cab(), "0");
  EXPECT_FALSE(CheckForUpdateOnRequest(newer.ctx));
  // Both windows are built while English is on. Their titles are read after the switch back, so
  // they must have been fixed at construction.
  const TfrmCheckUpdate offer;
  const Tfrmstate notice;
  // Restored before the first assertion, because an ASSERT that fails returns at once and would
  // leave the later tests in English.
  zy::set_ui_english(false);
  EXPECT_EQ(none.prompter.calls, QStringList("message:No update service is configured, so "
                                             "updates cannot be checked."));
  ASSERT_EQ(newer.prompter.calls.size(), 1);
  EXPECT_TRUE(newer.prompter.calls[0].startsWith(u"offer:A new version of Tovira"));
  EXPECT_EQ(offer.windowTitle(), u"Update");
  EXPECT_EQ(notice.windowTitle(), u"Notice");
}

// A service that keeps answering an old signed manifest cannot hold back newer releases
// unseen: the manifest's age is checked before the archive is fetched.
TEST(CheckForUpdate, AnOutOfDateManifestIsRefusedWithItsMessage) {
  shell_test_app();
  UpdateSite site;
  // Publishes over the constructor's manifest with the same archive, version and key, issued 40
  // days ago, so age is the only thing left to refuse.
  UpdateSite::publish(site.origin, "archive bytes", "4.01.10", release_key(),
                      QDateTime::currentDateTimeUtc().addDays(-40));
  site.reply("4.01.10", site.cab(), "0");
  EXPECT_FALSE(CheckForUpdate(site.ctx));
  EXPECT_EQ(site.prompter.calls.last(), "message:" + kExpired);
  // One request in all, and it is for the manifest; the archive was never asked for. The assertion
  // also protects the index on the next line.
  ASSERT_EQ(site.origin.requests().size(), 1);
  EXPECT_TRUE(site.origin.requests()[0].line.contains(".sig"));
  EXPECT_FALSE(site.has_archive());
  EXPECT_TRUE(site.started.isEmpty());
}

TEST(CheckForUpdate, FailuresShowAMessageAndLeaveNoArchive) {
  shell_test_app();
  {
    UpdateSite site;  // the archive is missing on the origin
    // Nothing is published under this name, though the address itself passes the origin and file
    // type rules.
    site.reply("4.01.10", site.origin.url(QStringLiteral("/u/Missing.CAB")).toEncoded(), "0");
    EXPECT_FALSE(CheckForUpdate(site.ctx));
    EXPECT_EQ(site.prompter.calls.last(), "message:" + kDownloadFailed);
    EXPECT_FALSE(site.has_archive());
    EXPECT_TRUE(site.started.isEmpty());
  }
  {
    UpdateSite site;  // the signature is missing
    // Replaces the manifest from the constructor; the archive is still there but must not be kept
    // without it.
    site.origin.answer("/u/Upgrade.CAB.sig", {404, "", {}, -1, false});
    site.reply("4.01.10", site.cab(), "0");
    EXPECT_FALSE(CheckForUpdate(site.ctx));
    EXPECT_FALSE(site.has_archive());
  }
  {
    UpdateSite site;  // an old archive goes before the request, even when none follows
    site.dir.write("Upgrade.cab", "old");
    EXPECT_FALSE(CheckForUpdate(site.ctx));  // the service answers 404
    EXPECT_TRUE(site.prompter.calls.isEmpty());
    EXPECT_FALSE(site.has_archive());
  }
  {
    UpdateSite site;  // no upgrader: no request at all
    QFile::remove(site.folder + "MorvikUpgrade");
    site.reply("4.01.10", site.cab(), "0");
    EXPECT_FALSE(CheckForUpdate(site.ctx));
    EXPECT_EQ(site.prompter.calls, QStringList({"message:" + kMissingUpgrader}));
    // The upgrader is looked for before the service is asked, as an update could not be installed
    // without it.
    EXPECT_TRUE(site.service.requests().isEmpty());
  }
  {
    UpdateSite site;  // the upgrader does not start
    // By now the download has succeeded, so the message is about the start and not the download.
    site.ctx.start = [](const QString&, const QStringList&, const QString&) { return false; };
    site.reply("4.01.10", site.cab(), "0");
    EXPECT_FALSE(CheckForUpdate(site.ctx));
    EXPECT_EQ(site.prompter.calls.last(), "message:" + kStartFailed);
  }
}

TEST(CheckForUpdate, ForgedAnswersInstallNothing) {
  // From the service's answer to the upgrader's end: the upgrader runs in this process on
  // what the shell hands it. Only the genuine offer installs and records its version.
  shell_test_app();
  Zip_Writer signed_zip;
  signed_zip.add({"Morvik", "new program"});
  // The script leaves a file behind, which later shows whether anything from the archive was run.
  signed_zip.add({"Morvik.sh", "echo ran > post-install.txt\n"});
  const QByteArray zip = signed_zip.bytes();
  enum class Where { genuine, http_service, other_origin };
  struct Case {
    const char* name;
    QByteArray offered;     // the service's version
    // Must equal the offered version. An earlier one (4.01.05 for 4.01.10) and a later one
    // (4.01.11) are both refused, even though the key is right.
    const char* signed_as;  // the manifest's version
    QByteArray force;
    Where where;
    QString message;  // what the user sees; empty: nothing, the shell starts as usual
    // Stays false for the refused manifests too, because the version is compared before the
    // archive is requested.
    bool archive_fetched;
  } cases[] = {
      {"genuine", "4.01.10", "4.01.10", "0", Where::genuine, {}, true},
      {"older version", "4.01.08", "4.01.08", "0", Where::genuine, {}, false},
      {"equal version", "4.01.09", "4.01.09", "0", Where::genuine, {}, false},
      {"force flag, old version", "4.01.08", "4.01.08", "1", Where::genuine, {}, false},
      {"an old release offered as new", "4.01.10", "4.01.05", "0", Where::genuine,
       kRefused, false},
      {"manifest names a later version", "4.01.10", "4.01.11", "0", Where::genuine,
       kRefused, false},
      {"http service", "4.01.10", "4.01.10", "0", Where::http_service, {}, false},
      {"signed archive on another https origin", "4.01.10", "4.01.10", "0", Where::other_origin,
       kBadAddress, false},
  };
  for (const Case& c : cases) {
    UpdateSite site;
    site.dir.write("Morvik", "old program");
    // Gives the upgrade a lock folder of its own, so nothing else on the machine can hold it up.
    std::filesystem::create_directory(site.dir.file("locks"));
    UpdateSite::publish(site.origin, zip, c.signed_as);
    LoopbackServer plain, elsewhere{/*tls=*/true};
    // The same archive and manifest on a second HTTPS server, so only the origin sets that case
    // apart.
    UpdateSite::publish(elsewhere, zip, c.signed_as);
    QByteArray address = site.cab();
    if (c.where == Where::other_origin)
      address = elsewhere.url(QStringLiteral("/u/Upgrade.CAB")).toEncoded();
    site.reply(c.offered, address, c.force);
    if (c.where == Where::http_service) {
      // The plain server gives the very answer the HTTPS service would, leaving the scheme as the
      // only difference.
      plain.answer("/WebService.php", site.service_answer);
      site.configure("http://127.0.0.1:" + std::to_string(plain.port()));
    }
    // Keeps its default value if the hook is not called; the refused cases expect ok to be false
    // then.
    UpgradeOutcome outcome;
    // Runs the upgrade inside the hook, so it has finished by the time CheckForUpdate returns and
    // the folder can be inspected at once. The captured references are valid because the hook is
    // called only within this round.
    site.ctx.start = [&](const QString&, const QStringList& args, const QString& dir) {
      UpgradeRequest req;
      req.folder = dir;
      req.archive = args.value(0);
      req.version = args.value(2);
      req.shell_title = QStringLiteral("shell");
      req.lock_folder = QString::fromStdString(site.dir.file("locks"));
      outcome = run_upgrade(req, *site.ctx.verifier);
      return true;
    };
    const bool handed_over = CheckForUpdate(site.ctx);
    // The string_view makes this a comparison of text, not of pointers.
    const bool genuine = c.name == std::string_view("genuine");
    EXPECT_EQ(handed_over, genuine) << c.name;
    EXPECT_EQ(outcome.ok, genuine) << c.name << " " << outcome.error.toStdString();
    // Offers and notices are left out here; only what was reported as a message counts.
    QStringList messages = site.prompter.calls.filter(QStringLiteral("message:"));
    EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList("message:" + c.message))
        << c.name;
    std::ifstream program(site.dir.file("Morvik"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(program), {}),
              genuine ? "new program" : "old program")
        << c.name;
    EXPECT_EQ(std::filesystem::exists(site.dir.file("post-install.txt")), genuine) << c.name;
    // The new version is recorded by the upgrade itself, so it changes only when the install went
    // through.
    EXPECT_EQ(read_client_settings(site.folder).local_version, genuine ? u"4.01.10" : u"4.01.09")
        << c.name;
    if (!genuine) {
      EXPECT_FALSE(site.has_archive()) << c.name;
    }
    bool fetched = false;
    // The blank after the name keeps requests for Upgrade.CAB.sig from matching. Both HTTPS
    // servers are searched, since the archive lies on each.
    for (const LoopbackRequest& r : site.origin.requests() + elsewhere.requests())
      fetched |= r.line.startsWith("GET /u/Upgrade.CAB ");
    EXPECT_EQ(fetched, c.archive_fetched) << c.name;
    // An HTTP service is ruled out by its address and gets no request at all.
    EXPECT_TRUE(plain.requests().isEmpty()) << c.name;
  }
}

TEST(CheckForUpdate, ADownloadThatIsNotTheSignedArchiveIsRefused) {
  shell_test_app();
  struct Case {
    const char* name;
    QByteArray archive;
    QByteArray manifest;
  } cases[] = {
      {"manifest under another key", "archive bytes",
       make_manifest(PrivateKey{}, "archive bytes", QStringLiteral("4.01.10"))},
      {"archive swapped on the origin", "other bytes!!",
       make_manifest(release_key(), "archive bytes", QStringLiteral("4.01.10"))},
      {"a bare signature", "archive bytes",
       [] {
         // A correct signature of the right bytes by the right key, but without the manifest
         // around it that names a version.
         const Signature s = sign(release_key(), "archive bytes");
         return QByteArray(reinterpret_cast<const char*>(s.data()), 64);
       }()},
  };
  for (const Case& c : cases) {
    UpdateSite site;
    // The offer itself is valid in each case, so a refusal can come only from the downloaded
    // files.
    site.origin.answer("/u/Upgrade.CAB", {200, c.archive, {}, -1, false});
    site.origin.answer("/u/Upgrade.CAB.sig", {200, c.manifest, {}, -1, false});
    site.reply("4.01.10", site.cab(), "0");
    EXPECT_FALSE(CheckForUpdate(site.ctx)) << c.name;
    EXPECT_EQ(site.prompter.calls.last(), "message:" + kRefused) << c.name;
    EXPECT_FALSE(site.has_archive()) << c.name;
    // The signature is removed together with the archive, leaving nothing for a later start to
    // pick up.
    EXPECT_FALSE(QFile::exists(signature_path(site.folder + "Upgrade.cab"))) << c.name;
    EXPECT_TRUE(site.started.isEmpty()) << c.name;
  }
  UpdateSite site;  // a build without a key asks nobody
  site.ctx.verifier.reset();
  site.reply("4.01.10", site.cab(), "0");
  EXPECT_FALSE(CheckForUpdate(site.ctx));
  EXPECT_TRUE(site.service.requests().isEmpty());
}

TEST(UpdateDialogs, OfferWindowAndNoticeAsDesigned) {
  shell_test_app();
  TfrmCheckUpdate offer;
  EXPECT_EQ(offer.size(), QSize(364, 173));
  EXPECT_EQ(offer.windowTitle(), u"更新内容");
  EXPECT_TRUE(offer.windowFlags() & Qt::FramelessWindowHint);
  // Clicks through the meta-object, which finishes the dialog without showing it; the result 1 is
  // what QDialog calls Accepted.
  QMetaObject::invokeMethod(offer.accept_button, "click");
  EXPECT_EQ(offer.result(), 1);
  Tfrmstate notice;
  EXPECT_EQ(notice.size(), QSize(501, 188));
  EXPECT_EQ(notice.windowTitle(), u"提示框");
  EXPECT_TRUE(notice.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(notice.labtitle->alignment(), Qt::AlignCenter);
}

TEST(UpdateDialogs, WithoutADisplayTheOfferIsAQuestionThatDefaultsToNo) {
  shell_test_app();
  // Captures message boxes instead of showing them, and supplies the answers queued in it.
  zy::UiRecorder ui;
  DialogPrompter prompter;
  // Serves one box only, so the second offer goes unanswered and falls to its default.
  ui.answer_next(IDYES);
  EXPECT_TRUE(prompter.offer(kOffer));
  EXPECT_FALSE(prompter.offer(kOffer));  // unanswered: the default button declines
  prompter.message(kBadAddress);
  const auto boxes = ui.entries();
  ASSERT_EQ(boxes.size(), 3u);
  // The recorded texts are in code page 936, so the expected UTF-8 text is converted before
  // comparing.
  EXPECT_EQ(boxes[0].text, zy::utf8_to_cp936(kOffer.toStdString()));
  EXPECT_EQ(boxes[0].caption, zy::utf8_to_cp936("更新内容"));
  EXPECT_EQ(boxes[2].caption, zy::utf8_to_cp936("提示信息"));
  EXPECT_EQ(boxes[2].text, zy::utf8_to_cp936("请与开发商联系。网络文件格式不对！"));
  EXPECT_EQ(boxes[2].flags & MB_ICONMASK, MB_ICONINFORMATION);
}
