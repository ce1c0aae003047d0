// The main window's remembered choices, the autostart entry, the portal address and the
// close prompt's state machine.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/codec.h"
#include "platform/ui_service.h"
#include "shell/core/close_flow.h"
#include "shell/core/shell_texts.h"
#include "shell/core/window_settings.h"

namespace {

using namespace morvik;

// Points the user's configuration folder at a fresh temporary folder for one test.
class UserConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a usable folder the test stops here, before it can touch the real configuration.
    ASSERT_TRUE(home_.isValid());
    saved_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
  }
  // A variable that was not set comes back empty, which the XDG rules treat the same as unset.
  void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
  QString path(const QString& rel) const { return QDir(home_.path()).filePath(rel); }
  QTemporaryDir home_;
  QByteArray saved_;
};

TEST_F(UserConfig, CloseChoicesPersistInTheUsersConfiguration) {
  // No file exists yet, so these are the defaults: go to the tray, and ask first.
  WindowSettings fresh = read_window_settings();
  EXPECT_TRUE(fresh.close_to_tray);
  EXPECT_TRUE(fresh.show_prompt);
  EXPECT_EQ(window_settings_path(), path("Tovira/Morvik.conf"));

  // The second argument is the "don't ask again" box, so true is stored as show_prompt false.
  ASSERT_TRUE(write_close_prompt(false, true));
  WindowSettings w = read_window_settings();
  EXPECT_FALSE(w.close_to_tray);
  EXPECT_FALSE(w.show_prompt);
  ASSERT_TRUE(write_close_choice(true));
  w = read_window_settings();
  EXPECT_TRUE(w.close_to_tray);
  EXPECT_FALSE(w.show_prompt);  // the settings dialog leaves the prompt's box alone
  EXPECT_TRUE(QFile::exists(path("Tovira/Morvik.conf")));
}

TEST_F(UserConfig, AutostartEntryStartsTheCompanionAndGoesAway) {
  EXPECT_FALSE(autostart_enabled());
  // The folder holds a blank, a dollar sign and a quote, each of which would break an unquoted
  // Exec line, and it ends in a slash that must not be doubled before the program name.
  ASSERT_TRUE(set_autostart(true, QStringLiteral("/opt/to vira/$x\"/")));
  EXPECT_EQ(autostart_path(), path("autostart/Zy_Soft.desktop"));
  ASSERT_TRUE(autostart_enabled());
  QFile f(autostart_path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("Type=Application\n")));
  // Quoted, with the characters quoting reserves escaped.
  EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/to vira/\\$x\\\"/Morvip\"\n")))
      << entry.toStdString();
  // Switching off needs no folder, so an empty one is accepted.
  ASSERT_TRUE(set_autostart(false, QString()));
  EXPECT_FALSE(autostart_enabled());
  EXPECT_TRUE(set_autostart(false, QString()));  // removing what is not there is no error
}

TEST(PortalAddress, QueryItemsArePercentEncoded) {
  const QUrl base(QStringLiteral("https://portal.example/app/"));
  // The blank becomes %20, not a plus sign.
  EXPECT_EQ(portal_url(base, 7, QStringLiteral("4.01 beta")).toString(QUrl::FullyEncoded),
            QStringLiteral("https://portal.example/app/index.php?group=7&version=4.01%20beta"));
  // Left as they are, the & would start a second query item and the # would cut the address off;
  // encoded, all of it stays inside the version. The group is passed on even when negative.
  EXPECT_EQ(portal_url(base, -1, QStringLiteral("1.0&x=1#y")).toString(QUrl::FullyEncoded),
            QStringLiteral("https://portal.example/app/index.php?group=-1&version=1.0%26x%3D1%23y"));
}

TEST(PortalAddress, OnlyHttpsOrLoopbackOriginsGetTheBridge) {
  const struct {
    const char* base;
    const char* origin;
  } cases[] = {
      {"https://portal.example/", "https://portal.example"},
      {"https://portal.example:443/x/", "https://portal.example"},
      {"https://portal.example:8443/", "https://portal.example:8443"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://localhost/", "http://localhost"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"http://portal.example/", ""},
      {"http://10.0.0.1/", ""},
      {"ftp://127.0.0.1/", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bridge_origin(QUrl(QString::fromLatin1(c.base))), QString::fromLatin1(c.origin))
        << c.base;
}

// A scripted prompt that records what it was asked and what it stored.
struct FakePrompter : ClosePrompter {
  // Left empty, it acts as a prompt the user cancelled.
  std::optional<CloseAnswer> reply;
  int asked = 0;
  // What the prompt was told to preselect, which should be the choice remembered so far.
  bool asked_to_tray = false;
  std::vector<CloseAnswer> stored;
  std::optional<CloseAnswer> ask(bool to_tray) override {
    ++asked;
    asked_to_tray = to_tray;
    return reply;
  }
  // Set to false to act as a configuration that cannot be written.
  bool store_ok = true;
  bool store(const CloseAnswer& a) override {
    stored.push_back(a);
    return store_ok;
  }
};

TEST(CloseFlow, PromptAnswersDecideAndAreKept) {
  const struct {
    const char* name;
    // The flags stand in the order exit requested, show the prompt, close to the tray. An answer
    // holds the tray choice and then "don't ask again", so CloseAnswer{false, true} leaves both
    // later flags false.
    CloseState before;
    std::optional<CloseAnswer> reply;
    CloseAction action;
    bool asked;
    CloseState after;
  } cases[] = {
      {"exit menu ends without asking", {true, true, true}, {}, CloseAction::close, false,
       {true, true, true}},
      {"cancelled prompt keeps the window", {false, true, true}, std::nullopt,
       CloseAction::refuse, true, {false, true, true}},
      {"prompt to the tray", {false, true, false}, CloseAnswer{true, false}, CloseAction::to_tray,
       true, {false, true, true}},
      {"prompt to exit, don't ask again", {false, true, true}, CloseAnswer{false, true},
       CloseAction::close, true, {false, false, false}},
      {"no prompt, to the tray", {false, false, true}, {}, CloseAction::to_tray, false,
       {false, false, true}},
      {"no prompt, exit", {false, false, false}, {}, CloseAction::close, false,
       {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePrompter p;
    p.reply = c.reply;
    CloseState s = c.before;
    EXPECT_EQ(decide_close(s, p), c.action);
    EXPECT_EQ(p.asked, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_EQ(p.asked_to_tray, c.before.close_to_tray);
    }
    // Only an answer that was really given is stored; a cancelled prompt or a close without one
    // stores nothing.
    EXPECT_EQ(p.stored.size(), c.reply && c.asked ? 1u : 0u);
    EXPECT_EQ(s.close_to_tray, c.after.close_to_tray);
    EXPECT_EQ(s.show_prompt, c.after.show_prompt);
  }
}

// An answer that cannot be written still decides this close, and the user is told: a failed
// write was dropped without a word before.
TEST(CloseFlow, AnAnswerThatCannotBeKeptIsReported) {
  zy::UiRecorder ui;
  FakePrompter p;
  p.reply = CloseAnswer{false, true};
  p.store_ok = false;
  CloseState s;
  // The default state asks, and the user's answer takes effect although storing it fails.
  EXPECT_EQ(decide_close(s, p), CloseAction::close);
  ASSERT_EQ(ui.entries().size(), 1u);
  EXPECT_EQ(zy::cp936_to_utf8(ui.entries()[0].text),
            (shell_text(ShellText::settings_not_saved) + window_settings_path()).toStdString());
  EXPECT_EQ(ui.entries()[0].flags & MB_ICONMASK, MB_ICONERROR);
  p.store_ok = true;
  // A new state brings the prompt up again, whatever the first call left in the old one. This time
  // storing works, so the count of boxes stays at one.
  s = CloseState{};
  decide_close(s, p);
  EXPECT_EQ(ui.entries().size(), 1u);
}

// Where the user's configuration folder cannot hold the files (a plain file stands where a
// folder must be), the writes say so.
TEST_F(UserConfig, WritesThatCannotHappenReportFailure) {
  // A plain file now has the name of the folder that Morvik.conf belongs in, so that folder cannot
  // be created.
  QFile blocker(path("Tovira"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(write_close_choice(false));
  EXPECT_FALSE(write_close_prompt(false, true));
  // The same obstacle for the autostart entry, which lives in a folder of its own.
  QFile autostart(path("autostart"));
  ASSERT_TRUE(autostart.open(QIODevice::WriteOnly));
  autostart.close();
  EXPECT_FALSE(set_autostart(true, QStringLiteral("/opt/tovira/")));
}

}  // namespace
