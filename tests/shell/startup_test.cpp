// Start-up: settings from the program folder, the environment table, and one shell per
// environment.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <unistd.h>

#include <initializer_list>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/instance.h"
#include "client/settings.h"
#include "tests/shell/test_app.h"
#include "tests/support/temp_dir.h"

using namespace morvik;

namespace {

// Qt needs an application object before events are processed or the executable's path is asked
// for, so tests that do either call this first.
QCoreApplication& application() { return shell_test_app(); }

// The trailing slash is part of the form program_folder() returns; names such as SysTem are
// appended to it directly.
QString folder_of(const Temp_Dir& d) { return QString::fromStdString(d.path()) + u'/'; }

// Runs the event loop until `done` or two seconds have passed.
template <class F>
bool wait_for(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition met in the last round still counts when the
  // time has run out.
  return done();
}

}  // namespace

TEST(ClientSettings, DefaultsWithoutTheFileAndTheFolderIsCreated) {
  Temp_Dir d;
  ClientSettings s = read_client_settings(folder_of(d));
  EXPECT_EQ(s.tag, u"1");
  EXPECT_EQ(s.group_id, -1);
  EXPECT_EQ(s.local_version, u"1.0");
  // Reading alone has created the folder.
  EXPECT_TRUE(QDir(folder_of(d) + "SysTem").exists());
  EXPECT_FALSE(QFile::exists(system_dat_path(folder_of(d))));  // start-up never writes it
}

TEST(ClientSettings, ReadsSystemDatWithProfileRules) {
  Temp_Dir d;
  std::filesystem::create_directory(d.file("SysTem"));
  // The sample covers a comment line, blanks around a value (" 3 " reads as 3), a key that ends in
  // a colon before the equals sign, and a number with a tail: 42x reads as 42.
  d.write("SysTem/System.dat",
          "; installed\r\n[VER]\r\nzysofttag = 3 \r\nNO:=4.01.09\r\n[Reg]\r\nGroupID=42x\r\n");
  ClientSettings s = read_client_settings(folder_of(d));
  EXPECT_EQ(s.tag, u"3");
  EXPECT_EQ(s.local_version, u"4.01.09");
  EXPECT_EQ(s.group_id, 42);
}

TEST(ClientSettings, ProgramFolderIsTheExecutablesNotTheCurrentOne) {
  application();
  Temp_Dir d;
  QString before = QDir::currentPath();
  // Moving to the temporary folder makes the current folder differ from the executable's, so a
  // mix-up of the two would show. The old one is restored before the checks, as it belongs to the
  // whole process and the temporary folder is short-lived.
  QDir::setCurrent(QString::fromStdString(d.path()));
  QString folder = program_folder();
  QDir::setCurrent(before);
  EXPECT_EQ(folder, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + u'/');
  EXPECT_NE(folder, folder_of(d));
}

TEST(ClientSettings, InstalledVersionIsWrittenOnlyWhenValid) {
  Temp_Dir d;
  EXPECT_TRUE(write_local_version(folder_of(d), QStringLiteral("4.2")));
  EXPECT_EQ(read_client_settings(folder_of(d)).local_version, u"4.2");
  // The line break would end the value early and let the rest stand in the file as a section
  // header of its own. The write is refused and the 4.2 written before stays.
  EXPECT_FALSE(write_local_version(folder_of(d), QStringLiteral("4.3\r\n[reg]")));
  EXPECT_EQ(read_client_settings(folder_of(d)).local_version, u"4.2");
}

TEST(Environments, TagTable) {
  Environment e1 = environment_for(QStringLiteral("1"));
  EXPECT_EQ(e1.instance_title, QStringLiteral("Tovira_个人端外壳_tamlo"));
  EXPECT_EQ(e1.app_title, u"Tovira");
  EXPECT_FALSE(e1.test_service);
  EXPECT_EQ(e1.portal, PortalSite::production);

  // Every tag here shares the test titles and the test service; only portal and panel vary. Tags 7
  // and the empty one have no row of their own kind: they get the production portal and no panel,
  // yet still count as test service.
  struct Case {
    const char* tag;
    PortalSite portal;
    QString panel;
  } cases[] = {{"2", PortalSite::test, QStringLiteral("内部测试")},
               {"3", PortalSite::experience, QStringLiteral("用户体验")},
               {"4", PortalSite::multitab, QStringLiteral("内部多标签测试")},
               {"7", PortalSite::production, QString()},
               {"", PortalSite::production, QString()}};
  for (const Case& c : cases) {
    Environment e = environment_for(QString::fromLatin1(c.tag));
    EXPECT_EQ(e.instance_title, QStringLiteral("Tovira_个人端外壳_tamlo_test")) << c.tag;
    EXPECT_EQ(e.app_title, QStringLiteral("Tovira个人端内部测试")) << c.tag;
    EXPECT_TRUE(e.test_service) << c.tag;
    EXPECT_EQ(e.portal, c.portal) << c.tag;
    EXPECT_EQ(e.top_panel, c.panel) << c.tag;
  }
}

TEST(SingleInstance, SecondInstanceActivatesTheFirst) {
  application();
  Temp_Dir d;
  const QString dir = QString::fromStdString(d.path());
  const QString title = environment_for(QStringLiteral("1")).instance_title;
  SingleInstance first(title, dir);
  ASSERT_TRUE(first.acquire());
  int activations = 0;
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
  EXPECT_TRUE(SingleInstance::running(title, dir));

  SingleInstance second(title, dir);
  // The refused acquire is also what tells the first instance to activate.
  EXPECT_FALSE(second.acquire());
  // The signal reaches the first instance through the event loop, so the count can't be checked
  // straight away.
  EXPECT_TRUE(wait_for([&] { return activations == 1; }));

  // Another environment's title is another instance.
  SingleInstance test_env(environment_for(QStringLiteral("2")).instance_title, dir);
  EXPECT_TRUE(test_env.acquire());
}

TEST(SingleInstance, LockIsFreeAgainWhenTheFirstEnds) {
  application();
  Temp_Dir d;
  const QString dir = QString::fromStdString(d.path());
  {
    SingleInstance first(QStringLiteral("t"), dir);
    ASSERT_TRUE(first.acquire());
  }
  // The first instance ended with the block above, and its lock must have gone with it.
  EXPECT_FALSE(SingleInstance::running(QStringLiteral("t"), dir));
  SingleInstance again(QStringLiteral("t"), dir);
  EXPECT_TRUE(again.acquire());
}

// The child half of the two-process test: a second start in another process.
namespace {

// Sets environment variables for one scope; an empty value unsets.
class Scoped_Env {
 public:
  explicit Scoped_Env(std::initializer_list<std::pair<const char*, std::string>> vars) {
    for (const auto& [name, value] : vars) {
      // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
      // array both for an unset variable and for an empty one.
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
      if (value.empty()) qunsetenv(name);
      else qputenv(name, QByteArray::fromStdString(value));
    }
  }
  ~Scoped_Env() {
    // Values go back in the order they were saved, so a name should be listed once per object:
    // with a second entry, the value set by the first would be restored last.
    for (const auto& [name, was_set, value] : saved_) {
      if (was_set) qputenv(name, value);
      else qunsetenv(name);
    }
  }

 private:
  // Name, whether it was set, and the old value. Only the pointer to the name is kept, so the
  // names must outlive the object, as literals do.
  std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

// symlink_status does not follow a link, so the mode is that of the entry itself. The mask leaves
// just the read, write and execute bits.
std::filesystem::perms mode_of(const std::string& path) {
  return std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::all;
}

}  // namespace

TEST(SingleInstance, LocksLiveInAFolderOfTheUsersOwn) {
  application();
  Temp_Dir d;
  std::filesystem::create_directories(d.file("tmp"));
  std::filesystem::create_directories(d.file("home"));
  std::filesystem::create_directories(d.file("planted"));
  // Both fallback places point into the test's own folder, so the user's real temporary and home
  // folders stay untouched.
  Scoped_Env env{{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", d.file("tmp")}, {"HOME", d.file("home")}};
  // The user's numeric id in the name gives users who share a temporary folder separate lock
  // folders.
  const std::string mine = d.file("tmp") + "/morvik-" + std::to_string(getuid());

  // Without a runtime folder: a folder of our own in the temporary folder, never the shared
  // folder itself.
  EXPECT_EQ(default_lock_folder().toStdString(), mine);
  // The call above has also created the folder, open to its owner alone.
  EXPECT_EQ(mode_of(mine), std::filesystem::perms::owner_all);
  {
    SingleInstance first(QStringLiteral("title"));
    ASSERT_TRUE(first.acquire());
    EXPECT_EQ(QFileInfo(first.lock_path()).absolutePath().toStdString(), mine);
  }

  // Another user's link or an open folder in its place is not used: the home folder's is.
  std::filesystem::remove_all(mine);
  std::filesystem::create_directory_symlink(d.file("planted"), mine);
  const std::string home = d.file("home") + "/.morvik-run";
  EXPECT_EQ(default_lock_folder().toStdString(), home);
  EXPECT_EQ(mode_of(home), std::filesystem::perms::owner_all);
  SingleInstance second(QStringLiteral("title"));
  ASSERT_TRUE(second.acquire());
  // Checked while the second instance holds its lock, so a lock file written through the link
  // would be seen here.
  EXPECT_TRUE(std::filesystem::is_empty(d.file("planted")));
  // Removes the link itself, not the folder it points to.
  std::filesystem::remove(mine);
  std::filesystem::create_directory(mine);
  // Set explicitly, since the mode create_directory gives depends on the process's umask.
  std::filesystem::permissions(mine, std::filesystem::perms::all);
  // An empty result is how private_folder refuses a folder.
  EXPECT_TRUE(private_folder(QString::fromStdString(mine)).isEmpty());
  EXPECT_EQ(default_lock_folder().toStdString(), home);

  // A private runtime folder is used as it is.
  std::filesystem::create_directory(d.file("run"));
  std::filesystem::permissions(d.file("run"), std::filesystem::perms::owner_all);
  // Declared after env and so destroyed before it: the variable is first unset again, then gets
  // the value it had before the test.
  Scoped_Env runtime{{"XDG_RUNTIME_DIR", d.file("run")}};
  EXPECT_EQ(default_lock_folder().toStdString(), d.file("run"));
}

TEST(SingleInstanceChild, SecondStart) {
  QByteArray dir = qgetenv("MORVIK_TEST_LOCK_DIR");
  // In an ordinary run the variable is not set and the test skips itself.
  if (dir.isEmpty()) GTEST_SKIP() << "run by TwoProcesses";
  application();
  SingleInstance second(QStringLiteral("two processes"), QString::fromLocal8Bit(dir));
  // A failure here makes the child exit with a non-zero code, which the parent checks.
  EXPECT_FALSE(second.acquire());
}

TEST(SingleInstance, TwoProcesses) {
  application();
  Temp_Dir d;
  const QString dir = QString::fromStdString(d.path());
  // Title and folder must match those in SecondStart, or the child would take a lock of its own
  // and succeed.
  SingleInstance first(QStringLiteral("two processes"), dir);
  ASSERT_TRUE(first.acquire());
  int activations = 0;
  QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MORVIK_TEST_LOCK_DIR"), dir);
  child.setProcessEnvironment(env);
  // The child is this same test program, filtered down to the one test.
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SingleInstanceChild.SecondStart")});
  ASSERT_TRUE(child.waitForStarted());
  // The child needs our event loop to answer its connection.
  EXPECT_TRUE(wait_for([&] { return activations == 1; }));
  // waitForFinished blocks without running the event loop, so it has to come after the wait for
  // the activation.
  ASSERT_TRUE(child.waitForFinished(20000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();
}
