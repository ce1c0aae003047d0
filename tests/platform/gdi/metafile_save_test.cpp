// A metafile written to a file replaces an old one only once it is wholly written.

#include "gdi_test_util.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

HENHMETAFILE record_to(const std::string& file) {
  const RECT frame{0, 0, 2540, 2540};
  HDC dc = CreateEnhMetaFileA(nullptr, file.c_str(), &frame, nullptr);
  if (!dc) return nullptr;
  for (int i = 0; i < 50; ++i) {
    MoveToEx(dc, i, 0, nullptr);
    LineTo(dc, 0, i);
  }
  return CloseEnhMetaFile(dc);
}

TEST(GdiMetafileSave, AFailedWriteLeavesTheOldFile) {
  const fs::path dir = fs::temp_directory_path() / ("zy_emf_save_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "old.emf";
  std::ofstream(file, std::ios::binary) << "previous contents";

  // Writes beyond 64 bytes fail (EFBIG) while the limit holds.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  HENHMETAFILE failed = record_to(file.string());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(failed, nullptr);  // reported as a failure
  EXPECT_EQ(slurp(file), "previous contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Without the limit the file is replaced, and either separator names it.
  std::string stored = file.string();
  stored[stored.rfind('/')] = '\\';
  HENHMETAFILE written = record_to(stored);
  ASSERT_NE(written, nullptr);
  DeleteEnhMetaFile(written);
  HENHMETAFILE read = GetEnhMetaFileA(stored.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(GetEnhMetaFileBits(read, 0, nullptr), fs::file_size(file));
  DeleteEnhMetaFile(read);
  fs::remove_all(dir);
}

}  // namespace
