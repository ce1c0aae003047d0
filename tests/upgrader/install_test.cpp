// Installing an update archive: the new tree or the old one, never a mix, and nothing outside
// the program folder touched.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/upgrader/zip_writer.h"
#include "upgrader/core/zip_install.h"

using namespace morvik;

namespace {

// Entries that pass a password of their own to the writer use these same letters. The
// wrong-password case below differs from it only in letter case.
const QByteArray kPassword = QByteArrayLiteral("QJW");

// A file that is missing or can't be opened reads as an empty string, so comparing with non-empty
// text also proves that the file exists.
std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A program folder "app" with an old program, beside a sentinel file that must never change.
struct Install_Fixture {
  Temp_Dir d;
  std::string app;
  Install_Fixture() {
    app = d.file("app");
    std::filesystem::create_directories(app + "/data");
    d.write("app/Morvik", "old program");
    d.write("app/data/netSet.dat", "old settings");
    d.write("sentinel", "untouched");
  }
  QString folder() const { return QString::fromStdString(app); }
  // Only returns the result and asserts nothing, so success and failure tests can both use it. It
  // passes no callbacks; tests that need progress or the final check call install_archive
  // directly.
  InstallResult install(const Zip_Writer& z, const ZipLimits& lim = {},
                        const QByteArray& password = kPassword) const {
    return install_archive(z.bytes(), folder(), password, lim);
  }
  // Checks contents and then the exact set of paths below the folder. A leftover work folder, a
  // new empty folder or a stray file therefore fails it as surely as a changed program.
  void expect_old_tree() const {
    EXPECT_EQ(read(app + "/Morvik"), "old program");
    EXPECT_EQ(read(app + "/data/netSet.dat"), "old settings");
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(app))
      names.push_back(std::filesystem::relative(e.path(), app).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with the sorted list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Morvik", "data", "data/netSet.dat"}));
    EXPECT_EQ(read(d.file("sentinel")), "untouched");
  }
};

}  // namespace

// Backslashes count as separators, and "." parts, doubled slashes and a trailing slash drop out:
// "./a//b/" becomes "a/b". The cases with no wanted name are refused: rooted paths, drive prefixes
// in either letter case, and a ".." part anywhere, even in "a/..", which would not leave the
// folder.
TEST(EntryNames, AreNormalisedOrRefused) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"Morvik", "Morvik"}, {"data\\netSet.dat", "data/netSet.dat"},
      {"./a//b/", "a/b"},   {"/etc/passwd", ""},
      {"\\evil", ""},       {"C:/x", ""},
      {"c:x", ""},          {"a/../../x", ""},
      {"..\\x", ""},        {"a/..", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalise_entry_name(QString::fromLatin1(c.name)), QString::fromLatin1(c.want))
        << c.name;
}

TEST(InstallArchive, ReplacesAndAddsFiles) {
  Install_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program", 0100755});
  // This folder already exists in the old tree, and its entry must neither fail nor disturb the
  // files in it. The trailing backslash has to mark a folder just as the slash of "logs/" does.
  z.add({"data\\", "", 040755, false});
  z.add({"logs/", "", 040755, false});
  z.add({"data\\netSet.dat", "new settings", 0100600, false});
  z.add({"MorvikUpgrade1", QByteArray(100000, 'u'), 0});        // a DOS entry: no mode
  z.add({"plug-ins/新建.dll", "lib", 0100644, true, nullptr});  // unencrypted is fine too
  // Starts at a value no progress call should report, so the check for 100 also fails if the
  // callback never runs.
  int last_total = -1;
  InstallResult r = install_archive(z.bytes(), f.folder(), kPassword, {},
                                    [&](int, int total) { last_total = total; });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(read(f.app + "/Morvik"), "new program");
  EXPECT_EQ(read(f.app + "/data/netSet.dat"), "new settings");
  EXPECT_EQ(read(f.app + "/MorvikUpgrade1").size(), 100000u);
  EXPECT_EQ(read(f.app + "/plug-ins/新建.dll"), "lib");
  EXPECT_TRUE(QDir(f.folder() + "/logs").exists());
  EXPECT_EQ(last_total, 100);
  // Counts files only: Morvik, data/netSet.dat, MorvikUpgrade1 and the library in plug-ins. The
  // entries for data and logs are folders and add nothing.
  EXPECT_EQ(r.installed.size(), 4);
  // Only the owner's execute bit of the stored mode counts; no stored 0600 or setuid.
  auto perms = std::filesystem::status(f.app + "/Morvik").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  perms = std::filesystem::status(f.app + "/data/netSet.dat").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
  EXPECT_FALSE(QDir(f.folder() + "/.upgrade-staging").exists());
  EXPECT_FALSE(QDir(f.folder() + "/.upgrade-backup").exists());
  EXPECT_EQ(read(f.d.file("sentinel")), "untouched");
}

TEST(InstallArchive, HostileArchivesLeaveTheOldTree) {
  auto one = [](Zip_Entry hostile) {
    Zip_Writer z;
    z.add({"Morvik", "new program"});  // a good entry first: it must not stay either
    z.add(hostile);
    return z;
  };
  // Relative to the program folder this is the fixture's sentinel, so an escape would overwrite a
  // file that expect_old_tree reads.
  const std::string sentinel_rel = "../sentinel";
  // Each zip holds the good Morvik entry plus one bad one, so "too many" is two entries against a
  // limit of one. The bomb unpacks to 4194304 zero bytes against a total of 1048576, and "declared
  // smaller" unpacks to 5000 bytes where 100 are declared. "MORVIK" collides with "Morvik" because
  // names are compared without regard to case, and the reserved backup prefix is matched the same
  // way. The file type bits of the stored mode mark the symlink, the fifo and the device.
  struct Case {
    const char* what;
    Zip_Writer zip;
    ZipLimits limits;
  } cases[] = {
      {"dot-dot", one({QByteArray::fromStdString(sentinel_rel), "pwned"}), {}},
      {"absolute", one({"/tmp/morvik-pwned", "pwned"}), {}},
      {"backslash dot-dot", one({"data\\..\\..\\sentinel", "pwned"}), {}},
      {"drive", one({"C:\\Windows\\x", "pwned"}), {}},
      {"symlink", one({"link", "../sentinel", 0120777}), {}},
      {"fifo", one({"fifo", "", 010644}), {}},
      {"char device", one({"dev", "", 020644}), {}},
      {"CRC mismatch", one({"x", "data", 0100644, true, "QJW", 1}), {}},
      {"declared smaller", one({"x", QByteArray(5000, 'a'), 0100644, true, "QJW", 0, 100}), {}},
      {"bomb", one({"bomb", QByteArray(4 << 20, '\0')}), ZipLimits{.max_total = 1 << 20}},
      {"too many", one({"y", "y"}), ZipLimits{.max_entries = 1}},
      {"twice", one({"MORVIK", "other"}), {}},
      {"our staging folder", one({".upgrade-staging/x", "x"}), {}},
      {"a kept backup", one({".Upgrade-Backup-20260101-000000/Morvik", "x"}), {}},
  };
  for (Case& c : cases) {
    // A new tree for each case, so one failing case can't spoil the next.
    Install_Fixture f;
    InstallResult r = f.install(c.zip, c.limits);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.isEmpty()) << c.what;
    f.expect_old_tree();
    // The absolute entry aims at a place that expect_old_tree doesn't look at, so it needs a check
    // of its own.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/morvik-pwned")));
  }
}

TEST(InstallArchive, DamagedArchivesAndWrongPasswordLeaveTheOldTree) {
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  z.add({"data/netSet.dat", "new settings"});
  const QByteArray good = z.bytes();
  // Losing 30 bytes destroys the zip end record, which takes 22 bytes when there is no archive
  // comment. The cut in the data drops bytes 40 to 59, so all that follows sits 20 bytes before
  // the offsets stored in the archive. A well-formed archive without entries must also fail,
  // rather than count as an install with nothing to do.
  struct Case {
    const char* what;
    QByteArray bytes;
    QByteArray password;
  } cases[] = {
      {"wrong password", good, "qjw"},
      {"truncated", good.left(good.size() - 30), kPassword},
      {"cut in the data", good.left(40) + good.mid(60), kPassword},
      {"empty file", QByteArray(), kPassword},
      {"no entries", Zip_Writer().bytes(), kPassword},
      {"not a zip", QByteArray(200, 'x'), kPassword},
  };
  for (const Case& c : cases) {
    Install_Fixture f;
    InstallResult r = install_archive(c.bytes, f.folder(), c.password);
    EXPECT_FALSE(r.ok) << c.what;
    f.expect_old_tree();
  }
}

// The entry names are harmless in themselves; only the link already on disk leads outside. Both a
// file and a folder entry are tried, since each could create something behind the link.
TEST(InstallArchive, AFolderLinkedOutOfTheProgramFolderIsNotWrittenThrough) {
  Install_Fixture f;
  std::filesystem::create_directory(f.d.file("outside"));
  std::filesystem::create_directory_symlink(f.d.file("outside"), f.app + "/plug-ins");
  for (const char* through : {"plug-ins/x.so", "plug-ins/sub/"}) {
    Zip_Writer z;
    z.add({"Morvik", "new program"});
    z.add({through, "", 0100644, false});
    InstallResult r = f.install(z);
    EXPECT_FALSE(r.ok) << through;
    // expect_old_tree can't be used here, because the plug-ins link would show up in its listing.
    // The program and the link's target are checked directly instead.
    EXPECT_EQ(read(f.app + "/Morvik"), "old program") << through;
    EXPECT_TRUE(std::filesystem::is_empty(f.d.file("outside"))) << through;
  }
}

TEST(InstallArchive, AFailedSwapRestoresTheOldFiles) {
  Install_Fixture f;
  // "data/netSet.dat/x" cannot be placed: netSet.dat is a file. Morvik, replaced first, must
  // come back, and the new folders must go.
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  z.add({"empty/", "", 040755, false});
  z.add({"new/deep/file", "n"});
  z.add({"data/netSet.dat/x", "x"});
  InstallResult r = f.install(z);
  EXPECT_FALSE(r.ok);
  // The exact listing also proves that "empty", "new" and "new/deep" are gone again, along with
  // both work folders.
  f.expect_old_tree();
}

namespace {

// Looks at the path itself and not at what a link points to. The mask keeps the setuid, setgid and
// sticky bits, so equality with owner_all means exactly 0700. A missing path gives 07777, which
// can't pass for a private folder.
std::filesystem::perms mode_of(const std::string& path) {
  return std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::all;
}

}  // namespace

TEST(InstallArchive, WorkFoldersArePrivateAndCreatedAfresh) {
  Install_Fixture f;
  // A staging folder left by a crash goes; its content is never installed.
  std::filesystem::create_directories(f.app + "/.upgrade-staging/left");
  f.d.write("app/.upgrade-staging/left/over", "stale");
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  z.add({"extra", "x"});
  // Both start with no bits set, so the checks below also prove that the two callbacks ran.
  std::filesystem::perms staging{}, backup{};
  InstallResult r = install_archive(
      z.bytes(), f.folder(), kPassword, {},
      [&](int, int) { staging = mode_of(f.app + "/.upgrade-staging"); },
      [&](const QStringList&) {
        // The backup folder must still exist when this callback runs, and returning true lets the
        // install stand. The staging mode comes from the last progress call, so that call must
        // also come before the cleanup.
        backup = mode_of(f.app + "/.upgrade-backup");
        return true;
      });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(staging, std::filesystem::perms::owner_all);
  EXPECT_EQ(backup, std::filesystem::perms::owner_all);
  EXPECT_EQ(r.installed, QStringList({"Morvik", "extra"}));
  EXPECT_FALSE(std::filesystem::exists(f.app + "/.upgrade-staging"));
  // Had the old staging content been kept and moved into place, it would have landed here.
  EXPECT_FALSE(std::filesystem::exists(f.app + "/left"));
}

// Covers both work folders, each with a link to a real folder and a link to nothing. The first
// could lose the target's files, the second could get the target created through the link.
TEST(InstallArchive, LinksInPlaceOfTheWorkFoldersAreRefused) {
  for (const char* work : {".upgrade-staging", ".upgrade-backup"}) {
    for (bool dangling : {false, true}) {
      Install_Fixture f;
      // The link points at a folder of the test whose files must stay.
      std::filesystem::create_directories(f.d.file("keep/sub"));
      f.d.write("keep/precious", "p");
      f.d.write("keep/sub/deep", "d");
      const std::string target = dangling ? f.d.file("nowhere") : f.d.file("keep");
      std::filesystem::create_directory_symlink(target, f.app + "/" + work);
      Zip_Writer z;
      z.add({"Morvik", "new program"});
      InstallResult r = f.install(z);
      EXPECT_FALSE(r.ok) << work;
      // The message has to name the folder in the way, so that the user can find the link and
      // remove it.
      EXPECT_TRUE(r.error.contains(QString::fromLatin1(work))) << r.error.toStdString();
      EXPECT_EQ(read(f.app + "/Morvik"), "old program") << work;
      EXPECT_EQ(read(f.d.file("keep/precious")), "p") << work;
      EXPECT_EQ(read(f.d.file("keep/sub/deep")), "d") << work;
      EXPECT_FALSE(std::filesystem::exists(f.d.file("nowhere"))) << work;
      // The link itself must stay too: refusing means leaving it alone, not clearing it and going
      // on.
      EXPECT_TRUE(std::filesystem::is_symlink(f.app + "/" + work)) << work;
      EXPECT_EQ(read(f.d.file("sentinel")), "untouched");
    }
  }
}

TEST(InstallArchive, ABackupKeptByAFailedRollbackSurvivesTheNextInstall) {
  Install_Fixture f;
  Zip_Writer z;
  z.add({"Morvik", "new program"});
  // The check fails after making the old file's place unusable, so the rollback cannot put
  // it back and keeps the backup.
  InstallResult r = install_archive(z.bytes(), f.folder(), kPassword, {}, {},
                                    [&](const QStringList&) {
                                      // A file can't be renamed over a folder, and this one isn't
                                      // empty either, so the old Morvik has nowhere to return to.
                                      // Returning false is what starts the rollback.
                                      std::filesystem::remove(f.app + "/Morvik");
                                      std::filesystem::create_directories(f.app + "/Morvik/x");
                                      return false;
                                    });
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(u".upgrade-backup")) << r.error.toStdString();
  // Stops the test here if there is no kept backup, as all that follows depends on it.
  ASSERT_EQ(read(f.app + "/.upgrade-backup/Morvik"), "old program");

  // The first round only adds readme.txt. Morvik stays a folder throughout, which doesn't matter
  // because neither round touches it.
  for (int n = 0; n < 2; ++n) {  // the second replaces readme.txt: it makes its own backup
    Zip_Writer next;
    next.add({"readme.txt", "r"});
    r = f.install(next);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
  }
  std::vector<std::string> kept;
  for (auto& e : std::filesystem::directory_iterator(f.app)) {
    const std::string name = e.path().filename().string();
    // A match at position 0 means "starts with", so this collects the plain name as well as any
    // longer one.
    if (name.rfind(".upgrade-backup", 0) == 0) kept.push_back(name);
  }
  // One folder left means that the second round cleared its own backup, while the older one was
  // moved to a longer name and kept its content.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0], ".upgrade-backup");
  EXPECT_EQ(read(f.app + "/" + kept[0] + "/Morvik"), "old program");
  EXPECT_EQ(read(f.app + "/readme.txt"), "r");
}

// The work folders are removed through a descriptor opened without following links: a link
// swapped in for the folder between any two steps of the removal is never followed. A second
// thread keeps exchanging the folder with a link to a folder of the test while it is removed.
TEST(InstallArchive, ALinkSwappedInDuringARemovalIsNeverFollowed) {
  Temp_Dir d;
  const std::string app = d.file("app"), outside = d.file("outside");
  std::filesystem::create_directories(app);
  std::filesystem::create_directories(outside + "/sub");
  const auto fill = [&] {
    d.write("outside/precious", "p");
    d.write("outside/sub/deep", "d");
  };
  fill();
  const std::string work = app + "/.upgrade-staging", parked = app + "/parked";
  int removed = 0;
  for (int run = 0; run < 300; ++run) {
    // Either name may hold the link or the folder after the last run. remove_all deletes a link
    // without entering its target, so the outside folder is not at risk here.
    std::filesystem::remove_all(parked);
    std::error_code ec;
    // Clears a link left under the work name. A folder that still has content makes this fail
    // quietly, and create_directories then reuses it.
    std::filesystem::remove(work, ec);
    std::filesystem::create_directories(work + "/a/b");
    d.write("app/.upgrade-staging/a/b/f", "x");
    std::filesystem::create_directory_symlink(outside, parked);
    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps the two names in one atomic step, so the work name always holds either
    // the folder or the link while both exist. Once the folder has been removed the call just
    // fails, and the loop spins until it is stopped.
    std::thread swapper([&] {
      while (!stop) ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, parked.c_str(), RENAME_EXCHANGE);
    });
    // Either result is acceptable in a single run, since the call may meet the link and refuse.
    // Only the successes are counted.
    removed += remove_work_folder(QString::fromStdString(app), kStagingFolder) ? 1 : 0;
    stop = true;
    // Must come before the ASSERT lines, which return from the test on failure: destroying a
    // thread that hasn't been joined ends the program. The next run's setup also needs the
    // swapping to be over.
    swapper.join();
    ASSERT_EQ(read(outside + "/precious"), "p") << run;
    ASSERT_EQ(read(outside + "/sub/deep"), "d") << run;
  }
  // Without at least one success the loop would pass even if the removal always refused and did
  // nothing.
  EXPECT_GT(removed, 0);  // the folder itself did go now and then
  // Plain cases: nothing there is fine; a link or a file in its place stays and is refused.
  std::filesystem::remove_all(parked);
  std::error_code ec;
  std::filesystem::remove(work, ec);
  // Holds whichever state the loop ended in: a full folder that the line above couldn't remove is
  // removed here. The link created next needs the name to be free.
  EXPECT_TRUE(remove_work_folder(QString::fromStdString(app), kStagingFolder));
  std::filesystem::create_directory_symlink(outside, work);
  EXPECT_FALSE(remove_work_folder(QString::fromStdString(app), kStagingFolder));
  EXPECT_TRUE(std::filesystem::is_symlink(work));
  EXPECT_EQ(read(outside + "/precious"), "p");
}
