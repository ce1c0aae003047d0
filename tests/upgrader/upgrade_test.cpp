// The upgrader's run: it waits for the shell's lock, uses only a signed archive, and records
// the version only after a complete install.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "client/instance.h"
#include "client/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widgets_app.h"
#include "tests/upgrader/zip_writer.h"
#include "upgrader/core/folder_lock.h"
#include "upgrader/core/upgrade.h"
#include "upgrader/core/upgrade_texts.h"
#include "upgrader/core/upgrade_window.h"

using namespace morvik;

namespace {

// A widgets application, as the upgrader's window needs one.
QApplication& application() { return test_widgets_app("upgrader_tests"); }

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

PrivateKey test_key() {
  PrivateKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = std::uint8_t(i * 13 + 5);
  return k;
}

struct Upgrade_Fixture {
  Temp_Dir d;
  UpgradeRequest req;
  Upgrade_Fixture() {
    application();
    std::filesystem::create_directories(d.file("app/SysTem"));
    std::filesystem::create_directories(d.file("locks"));
    d.write("app/Morvik", "old program");
    req.folder = QString::fromStdString(d.file("app")) + u'/';
    req.archive = QStringLiteral("Upgrade.cab");
    req.version = QStringLiteral("4.2");
    req.shell_title = QStringLiteral("shell");
    req.lock_folder = QString::fromStdString(d.file("locks"));
    req.wait_ms = 300;
  }
  // The archive and its manifest; the manifest names `version` (default: the offered one).
  void put_archive(const Zip_Writer& z, bool signed_ok = true, QString version = {}) {
    QByteArray bytes = z.bytes();
    d.write("app/Upgrade.cab", bytes.toStdString());
    if (version.isEmpty()) version = req.version;
    d.write("app/Upgrade.cab.sig",
            make_manifest(test_key(), signed_ok ? bytes : bytes + "x", version).toStdString());
  }
  UpgradeOutcome run() { return run_upgrade(req, UpdateVerifier(public_key_for(test_key()))); }
  QString version() const { return read_client_settings(req.folder).local_version; }
};

}  // namespace

TEST(Upgrade, InstallsRunsTheScriptAndRecordsTheVersion) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program", 0100755});
  z.add({"Morvik.sh", "echo ran > post-install.txt\n"});
  f.put_archive(z);
  UpgradeOutcome o = f.run();
  ASSERT_TRUE(o.ok) << o.error.toStdString();
  EXPECT_EQ(read(f.d.file("app/Morvik")), "new program");
  EXPECT_EQ(read(f.d.file("app/post-install.txt")), "ran\n");
  EXPECT_FALSE(std::filesystem::exists(f.d.file("app/Morvik.sh")));  // deleted after it ran
  EXPECT_EQ(f.version(), u"4.2");
}

TEST(Upgrade, FailuresLeaveTheOldProgramAndTheOldVersion) {
  struct Case {
    const char* what;
    bool signed_ok;
    const char* version;       // offered on the command line
    const char* signed_version;  // in the manifest
    const char* installed;
    const char* script;
    const char* error;  // part of the message the user sees
  } cases[] = {
      {"bad signature", false, "4.2", "4.2", "1.0", nullptr, "manifest describes"},
      {"hostile version", true, "4.2\r\n[reg]", "4.2", "1.0", nullptr, "invalid"},
      {"failing script", true, "4.2", "4.2", "1.0", "exit 3\n", "script failed"},
      // An old signed release offered as a new version, or offered for what it is.
      {"manifest older than offered", true, "4.2", "4.0", "1.0", nullptr, "not the offered"},
      {"manifest newer than offered", true, "4.2", "4.3", "1.0", nullptr, "not the offered"},
      {"older than installed", true, "4.0", "4.0", "4.1", nullptr, "not newer"},
      {"equal to installed", true, "4.1", "4.1", "4.1", nullptr, "not newer"},
  };
  for (const Case& c : cases) {
    Upgrade_Fixture f;
    ASSERT_TRUE(write_local_version(f.req.folder, QString::fromLatin1(c.installed)));
    Zip_Writer z;
    z.add({"Morvik", "new program"});
    z.add({"Morvik.sh", c.script ? c.script : "echo ran > post-install.txt\n"});
    f.req.version = QString::fromLatin1(c.version);
    f.put_archive(z, c.signed_ok, QString::fromLatin1(c.signed_version));
    UpgradeOutcome o = f.run();
    EXPECT_FALSE(o.ok) << c.what;
    EXPECT_TRUE(o.error.contains(QString::fromLatin1(c.error))) << c.what << ": "
                                                                 << o.error.toStdString();
    EXPECT_EQ(f.version(), QString::fromLatin1(c.installed)) << c.what;
    // A failing script puts the old program back too.
    EXPECT_EQ(read(f.d.file("app/Morvik")), "old program") << c.what;
    EXPECT_FALSE(std::filesystem::exists(f.d.file("app/Morvik.sh"))) << c.what;
    EXPECT_FALSE(std::filesystem::exists(f.d.file("app/post-install.txt"))) << c.what;
    EXPECT_FALSE(std::filesystem::exists(f.d.file("app/.upgrade-backup"))) << c.what;
  }
}

TEST(Upgrade, ABareArchiveSignatureIsNotEnough) {
  // The earlier form signed the archive bytes alone and so bound no version.
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  const QByteArray bytes = z.bytes();
  f.d.write("app/Upgrade.cab", bytes.toStdString());
  const Signature s = sign(test_key(), bytes);
  f.d.write("app/Upgrade.cab.sig", std::string(reinterpret_cast<const char*>(s.data()), s.size()));
  EXPECT_FALSE(f.run().ok);
  EXPECT_EQ(read(f.d.file("app/Morvik")), "old program");
}

TEST(Upgrade, AnArchiveSwappedDuringTheRunIsNeverInstalled) {
  // A second thread keeps replacing the signed archive with an unsigned one that carries a
  // script, and back, while the upgrader runs: only the signed one may ever be installed.
  Zip_Writer good, evil;
  good.add({"Morvik", "signed program"});
  evil.add({"Morvik", "unsigned program"});
  evil.add({"Morvik.sh", "echo ran > pwned.txt\n"});
  int installed = 0;
  for (int run = 0; run < 60; ++run) {
    Upgrade_Fixture f;
    f.put_archive(good);
    const std::string signed_copy = f.d.write("good.cab", good.bytes().toStdString());
    const std::string unsigned_copy = f.d.write("evil.cab", evil.bytes().toStdString());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int i = 0; !stop; ++i) {
        const std::string next = f.d.file("next.cab");
        std::filesystem::copy_file(i % 2 ? signed_copy : unsigned_copy, next,
                                   std::filesystem::copy_options::overwrite_existing);
        std::rename(next.c_str(), f.d.file("app/Upgrade.cab").c_str());
      }
    });
    const UpgradeOutcome o = f.run();
    stop = true;
    swapper.join();
    const std::string program = read(f.d.file("app/Morvik"));
    EXPECT_NE(program, "unsigned program") << run;
    EXPECT_FALSE(std::filesystem::exists(f.d.file("app/pwned.txt"))) << run;
    EXPECT_FALSE(std::filesystem::exists(f.d.file("app/Morvik.sh"))) << run;
    if (o.ok) {
      ++installed;
      EXPECT_EQ(program, "signed program") << run;
    } else {
      EXPECT_EQ(program, "old program") << run;
      EXPECT_EQ(f.version(), u"1.0") << run;
    }
  }
  EXPECT_GT(installed, 0);  // the signed archive was read now and then: the race did run
}

TEST(Upgrade, WaitsForTheShellsLockAndGivesUp) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  f.put_archive(z);
  SingleInstance shell(f.req.shell_title, f.req.lock_folder);
  ASSERT_TRUE(shell.acquire());
  UpgradeOutcome o = f.run();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(read(f.d.file("app/Morvik")), "old program");
}

TEST(Upgrade, AScriptNotBroughtByTheArchiveIsNotRun) {
  Temp_Dir d;
  d.write("Morvik.sh", "echo ran > ran.txt\n");
  EXPECT_TRUE(run_post_install(QString::fromStdString(d.path()), {QStringLiteral("Morvik")}, 1000));
  EXPECT_FALSE(std::filesystem::exists(d.file("ran.txt")));
}

TEST(Upgrade, TheWindowShowsBothPercentagesOfARun) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  z.add({"lib/one.so", QByteArray(1000, 'x')});
  f.put_archive(z);
  TfrmUpgrade window;
  EXPECT_EQ(window.size(), QSize(499, 182));
  EXPECT_EQ(window.windowTitle(), u"软件升级 ");
  std::vector<int> totals;
  UpgradeOutcome o = run_upgrade(f.req, UpdateVerifier(public_key_for(test_key())), {},
                                 [&](int file, int total) {
                                   window.show_progress(file, total);
                                   totals.push_back(window.ProgressBar2->value());
                                 });
  ASSERT_TRUE(o.ok) << o.error.toStdString();
  ASSERT_FALSE(totals.empty());
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_EQ(totals.back(), 100);
  EXPECT_EQ(window.ProgressBar1->value(), 100);
  window.show_progress(250, -3);  // out of range values stay on the bars' scale
  EXPECT_EQ(window.ProgressBar1->value(), 100);
  EXPECT_EQ(window.ProgressBar2->value(), 0);
}

// The stand-in shell of the next test: holds the shell's lock in its own process a moment.
TEST(StandInShell, HoldsTheLock) {
  const QByteArray dir = qgetenv("MORVIK_TEST_LOCK_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "run by WaitsForAShellProcessToEnd";
  // A plain application starts fast, even on a busy machine. Its name is the program's: the
  // lock records it, and a lock whose process has another name counts as stale.
  static int argc = 1;
  static char name[] = "upgrader_tests";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  SingleInstance shell(QStringLiteral("shell"), QString::fromLocal8Bit(dir));
  ASSERT_TRUE(shell.acquire());
  std::fputs("locked\n", stdout);
  std::fflush(stdout);
  QThread::msleep(700);
}

TEST(Upgrade, WaitsForAShellProcessToEnd) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  f.put_archive(z);
  QProcess shell;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MORVIK_TEST_LOCK_DIR"), f.req.lock_folder);
  shell.setProcessEnvironment(env);
  shell.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=StandInShell.HoldsTheLock")});
  ASSERT_TRUE(shell.waitForStarted());
  // Probing the lock while the child takes it could make the child lose it: wait for its word.
  QByteArray said;
  while (!said.contains("locked") && shell.waitForReadyRead(60000)) said += shell.readAll();
  ASSERT_TRUE(said.contains("locked")) << said.constData();
  ASSERT_TRUE(SingleInstance::running(f.req.shell_title, f.req.lock_folder));
  f.req.wait_ms = 20000;
  UpgradeOutcome o = f.run();
  ASSERT_TRUE(o.ok) << o.error.toStdString();
  // Nothing was installed while the shell still held its lock.
  EXPECT_TRUE(shell.state() == QProcess::NotRunning || shell.waitForFinished(5000));
  EXPECT_EQ(shell.exitCode(), 0);
  EXPECT_EQ(read(f.d.file("app/Morvik")), "new program");
}

// Two upgraders on one program folder used to delete each other's staging folder, and both
// failed. The first holds the folder's lock for its whole run; the second stops at once with
// its message, and the first completes.
TEST(Upgrade, ASecondUpgraderOnTheFolderStopsAndTheFirstCompletes) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  z.add({"lib/one.so", QByteArray(5000, 'x')});
  f.put_archive(z);
  std::atomic<bool> first_in_staging{false}, second_done{false};
  UpgradeOutcome second;
  std::thread other;
  // The first run is stopped inside its install (staging folder full) until the second ends.
  UpgradeOutcome first =
      run_upgrade(f.req, UpdateVerifier(public_key_for(test_key())), {}, [&](int, int) {
        if (first_in_staging.exchange(true)) return;
        other = std::thread([&] {
          second = f.run();
          second_done = true;
        });
        while (!second_done) QThread::msleep(5);
      });
  if (other.joinable()) other.join();
  ASSERT_TRUE(first_in_staging.load());
  ASSERT_TRUE(first.ok) << first.error.toStdString();
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.reason, UpgradeText::busy);
  EXPECT_EQ(second.message(UpgradeLanguage::chinese),
            QStringLiteral("另一个升级程序正在更新此文件夹，本次升级已停止。"));
  EXPECT_EQ(read(f.d.file("app/Morvik")), "new program");
  EXPECT_EQ(read(f.d.file("app/lib/one.so")).size(), 5000u);
  EXPECT_FALSE(std::filesystem::exists(f.d.file("app/.upgrade-staging")));
  // Once the first is done the folder is free again.
  FolderLock lock;
  EXPECT_TRUE(lock.try_lock(f.req.folder));
}

TEST(Upgrade, AnOutOfDateManifestIsRefusedWithItsMessage) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  const QByteArray bytes = z.bytes();
  f.d.write("app/Upgrade.cab", bytes.toStdString());
  const QDateTime issued = QDateTime::currentDateTimeUtc().addDays(-45);
  f.d.write("app/Upgrade.cab.sig",
            make_manifest(test_key(), bytes, f.req.version, issued).toStdString());
  const UpgradeOutcome o = f.run();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.reason, UpgradeText::expired);
  EXPECT_TRUE(o.error.contains(u"45 days ago")) << o.error.toStdString();
  EXPECT_EQ(o.message(UpgradeLanguage::chinese), QStringLiteral("升级失败：更新信息已过期。"));
  EXPECT_EQ(read(f.d.file("app/Morvik")), "old program");
}

// The user reads why an update failed in the program's language: Chinese with no English
// words, English with the details.
TEST(Upgrade, MessagesAreInTheProgramsLanguage) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  f.put_archive(z, /*signed_ok=*/false);
  const UpgradeOutcome o = f.run();
  ASSERT_FALSE(o.ok);
  const QString zh = o.message(UpgradeLanguage::chinese);
  const QString en = o.message(UpgradeLanguage::english);
  EXPECT_EQ(zh, QStringLiteral("升级失败：更新文件校验失败。"));
  EXPECT_TRUE(en.startsWith(QStringLiteral("The update failed: the update file did not pass")))
      << en.toStdString();
  EXPECT_TRUE(en.contains(u"manifest describes")) << en.toStdString();
  const auto cjk = [](const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x2e80; });
  };
  EXPECT_FALSE(cjk(en));
  for (UpgradeText t : {UpgradeText::window_caption, UpgradeText::close_the_program,
                        UpgradeText::succeeded, UpgradeText::program_missing,
                        UpgradeText::no_arguments, UpgradeText::busy, UpgradeText::expired}) {
    EXPECT_FALSE(cjk(upgrade_text(t, UpgradeLanguage::english))) << int(t);
    EXPECT_TRUE(cjk(upgrade_text(t, UpgradeLanguage::chinese))) << int(t);
  }
  // The product's own texts stand as they are.
  EXPECT_EQ(upgrade_text(UpgradeText::succeeded, UpgradeLanguage::chinese), u"升级成功!");
  EXPECT_EQ(upgrade_text(UpgradeText::close_the_program, UpgradeLanguage::chinese),
            u"请关闭Tovira软件，升级才会成功！");
}

TEST(UpgradeLanguage, FollowsTheProgramsSettingThenTheLocale) {
  struct Case {
    int setting;
    const char* locale;
    UpgradeLanguage want;
  } cases[] = {
      {1, "zh_CN.UTF-8", UpgradeLanguage::english}, {0, "en_US.UTF-8", UpgradeLanguage::chinese},
      {-1, "zh_CN.UTF-8", UpgradeLanguage::chinese}, {-1, "zh", UpgradeLanguage::chinese},
      {-1, "zh_TW.UTF-8", UpgradeLanguage::english}, {-1, "C.UTF-8", UpgradeLanguage::english},
      {-1, "", UpgradeLanguage::english},             {7, "zh_CN", UpgradeLanguage::chinese},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_upgrade_language(c.setting, QString::fromLatin1(c.locale)), c.want)
        << c.setting << " " << c.locale;
}

// Argument 4 names the program started after the run, in the upgrader's folder.
TEST(Upgrade, TheProgramToRestartIsArgumentFourInTheFolder) {
  const QString folder = QStringLiteral("/opt/tovira/");
  struct Case {
    const char* arg;
    const char* want;  // empty: none
  } cases[] = {
      {"Morvik", "/opt/tovira/Morvik"},  {"Morvik.exe", "/opt/tovira/Morvik"},
      {"MORVIK.EXE", "/opt/tovira/MORVIK"}, {"Other", "/opt/tovira/Other"},
      {"", ""},  {"../Morvik", ""},  {"/bin/sh", ""},  {"sub\\Morvik", ""},  {"..", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(restart_program(folder, QString::fromLatin1(c.arg)), QString::fromLatin1(c.want))
        << c.arg;
}

// The window starts Timer1 (1000 ms, off until shown) when it is shown; the one tick stops it
// and starts the run.
TEST(UpgradeWindow, TheTimerTicksOnceAfterTheShow) {
  application();
  TfrmUpgrade window;
  EXPECT_FALSE(window.Timer1->isActive());
  EXPECT_EQ(window.Timer1->interval(), 1000);
  int ticks = 0;
  window.on_tick = [&] { ++ticks; };
  window.show();
  EXPECT_TRUE(window.Timer1->isActive());
  window.Timer1->setInterval(10);  // the test does not wait a second
  QElapsedTimer t;
  t.start();
  while (ticks == 0 && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(window.Timer1->isActive());
  window.hide();
  window.show();  // a second show starts nothing
  EXPECT_FALSE(window.Timer1->isActive());
}

// A Cancel before the tick is no silent close: the program has quit for the hand-over, so the
// caller hears it (to say so and start the program again) and the run never starts.
TEST(UpgradeWindow, ACancelBeforeTheTickIsHeardAndStartsNothing) {
  application();
  TfrmUpgrade window;
  int ticks = 0, cancels = 0;
  window.on_tick = [&] { ++ticks; };
  window.on_cancel = [&] { ++cancels; };
  window.show();
  ASSERT_TRUE(window.Timer1->isActive());
  window.cancel_button->click();
  window.reject();  // the title bar's close as well: heard once
  window.Timer1->setInterval(10);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(window.Timer1->isActive());
  EXPECT_FALSE(window.running());
}

// While the run waits for the program to end, the window keeps painting and its Cancel is
// heard: the run ends at once with "cancelled" and nothing installed.
TEST(UpgradeWindow, TheWaitIsOffTheWindowsThreadAndCanBeCancelled) {
  Upgrade_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  f.put_archive(z);
  SingleInstance shell(f.req.shell_title, f.req.lock_folder);
  ASSERT_TRUE(shell.acquire());
  f.req.wait_ms = 60000;
  TfrmUpgrade window;
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  window.installEventFilter(&counter);
  window.show();
  std::optional<UpgradeOutcome> outcome;
  const UpdateVerifier verifier(public_key_for(test_key()));
  window.start_run(
      [&](const std::function<bool()>& cancelled, const InstallProgress& progress) {
        return run_upgrade(f.req, verifier, cancelled, progress);
      },
      [&](const UpgradeOutcome& o) { outcome = o; });
  EXPECT_TRUE(window.running());
  // A second of the wait: the window's thread is free, it repaints.
  QElapsedTimer t;
  t.start();
  int turns = 0;
  while (t.elapsed() < 1000) {
    window.update();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
    ++turns;
  }
  EXPECT_FALSE(outcome.has_value());
  EXPECT_GT(turns, 20);
  EXPECT_GT(counter.paints, 5);
  EXPECT_TRUE(window.cancel_button->isEnabled());
  window.cancel_button->click();
  t.restart();
  while (!outcome && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_EQ(outcome->reason, UpgradeText::cancelled);
  EXPECT_FALSE(window.running());
  EXPECT_EQ(read(f.d.file("app/Morvik")), "old program");
}
