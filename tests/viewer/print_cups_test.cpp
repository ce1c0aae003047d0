// A real print queue: the test starts its own CUPS scheduler with a private configuration
// on a private socket, adds a cups-pdf queue and prints to it through the job. Skipped when
// the scheduler or the cups-pdf driver is missing or cannot start.

#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QThread>

#include <chrono>
#include <map>

#include "tests/platform/scoped_env.h"
#include "tests/viewer/print_fixture.h"
#include "viewer/print/print_members.h"

using namespace vuelix;
using namespace print_test;
namespace fs = std::filesystem;

namespace {

constexpr char kPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr char kQueue[] = "zy_print_test";

// cups-pdf writes into the submitting user's "PDF" folder (its system configuration).
std::string output_folder() {
  const passwd* pw = getpwuid(getuid());
  return pw ? std::string(pw->pw_dir) + "/PDF" : std::string();
}

// The PDF files of a folder with their times (the driver names files by job number, which
// a fresh scheduler starts again at 1).
std::map<std::string, fs::file_time_type> pdfs_in(const std::string& folder) {
  std::map<std::string, fs::file_time_type> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pdf") out[it->path().string()] = it->last_write_time(ec);
  return out;
}

struct Cups : Print_Fixture {
  void SetUp() override {
    Print_Fixture::SetUp();
    if (IsSkipped()) return;
    for (const char* f : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf", kPpd})
      if (!fs::exists(f)) GTEST_SKIP() << f << " is missing (cups-daemon, printer-driver-cups-pdf)";
    if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only for a root scheduler";
    // The scheduler's filters run as another user: they must reach the spool.
    fs::permissions(env.dir().path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    const std::string root = env.dir().file("cups");
    for (const char* d : {"", "/spool", "/cache", "/state", "/tmp", "/log"})
      fs::create_directories(root + d);
    fs::permissions(root + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    socket = root + "/cups.sock";
    env.dir().write("cups/cupsd.conf", "Listen " + socket +
                                           "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Location /admin>\n  Order allow,deny\n"
                                           "  Allow all\n</Location>\n");
    env.dir().write("cups/cups-files.conf",
                    "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                        "/cache\nStateDir " + root + "/state\nTempDir " + root +
                        "/tmp\nAccessLog " + root + "/log/access_log\nErrorLog " + root +
                        "/log/error_log\nPageLog " + root +
                        "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    cupsd.start("/usr/sbin/cupsd", {"-f", "-c", QString::fromStdString(root + "/cupsd.conf"), "-s",
                                    QString::fromStdString(root + "/cups-files.conf")});
    if (!cupsd.waitForStarted(5000)) GTEST_SKIP() << "cupsd cannot start";
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) QThread::msleep(50);
    if (!fs::exists(socket)) GTEST_SKIP() << "cupsd did not open its socket";
    server = std::make_unique<ScopedEnv>("CUPS_SERVER", socket.c_str());
    const std::string added = run(std::string("/usr/sbin/lpadmin -p ") + kQueue +
                                  " -E -v cups-pdf:/ -P " + kPpd + " 2>&1 && echo added");
    if (added.find("added") == std::string::npos) GTEST_SKIP() << "lpadmin failed: " << added;
  }
  void TearDown() override {
    if (cupsd.state() != QProcess::NotRunning) {
      cupsd.terminate();
      if (!cupsd.waitForFinished(5000)) cupsd.kill();
      cupsd.waitForFinished(2000);
    }
    server.reset();
    Print_Fixture::TearDown();
  }

  std::string socket;
  QProcess cupsd;
  std::unique_ptr<ScopedEnv> server;
};

}  // namespace

TEST_F(Cups, TiledDrawingPrintsThroughACupsPdfQueue) {
  const std::string folder = output_folder();
  const auto before = pdfs_in(folder);
  square(0, 0, 300);  // two columns, two rows at 1:1 on A4
  print_settings().printer_name = kQueue;
  print_settings().fit_to_page = false;
  print_settings().print_scale_text = "1:1";
  ASSERT_EQ(print_file(job, &op), Print_Result::printed);
  std::string made;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (made.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const auto& [f, t] : pdfs_in(folder))
      if (!before.count(f) || before.at(f) != t) made = f;
    if (made.empty()) QThread::msleep(100);
  }
  ASSERT_FALSE(made.empty()) << "no PDF appeared in " << folder;
  // The driver writes the file as it goes: wait until poppler reads it whole.
  int pages = -1;
  for (int i = 0; i < 50 && pages != 4; ++i) {
    pages = pdf_pages(made);
    if (pages != 4) QThread::msleep(100);
  }
  EXPECT_EQ(pages, 4) << made << " layout pages " << job.layout().pages << run("tail -5 " + env.dir().file("cups/log/error_log"));
  EXPECT_NE(pdf_info(made, "Page size").find("(A4)"), std::string::npos);
  if (!HasFailure()) fs::remove(made);
}
