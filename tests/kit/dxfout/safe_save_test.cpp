// Saving over an existing drawing: a failure at any point leaves the previous file as it was
// and no stray file beside it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "exchange/kit/dxfout/safe_save.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxfout/dxf_test_util.h"
#include "tests/kit/od_error_of.h"

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

// Deliberately no drawing, so these bytes cannot be taken for the output of a save.
const std::vector<uint8_t> kPrevious = {'o', 'l', 'd', ' ', 'd', 'r', 'a', 'w', 'i', 'n', 'g'};

}  // namespace

TEST(SafeSave, WritesTheDrawingAndKeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  const fs::path target = dir.file("plan.dxf");
  writeFile(target, kPrevious);
  // A new file under the common umask of 022 would get 0640's neighbour 0644, so finding 0640
  // afterwards means the old mode was carried over.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  OdDxfWriteOptions opt;
  opt.now = 2460000.5;  // the same bytes twice
  odSaveDxfFile(db.get(), odWide(target.string()), opt);
  EXPECT_EQ(readFile(target), writeToBytes(db.get(), opt));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries().size(), 1u);

  // Through a symbolic link the linked file is replaced and the link stays.
  const fs::path link = dir.file("link.dxf");
  fs::create_symlink(target, link);
  // The binary form differs from the text saved above, so the comparison below shows that the
  // target was written again through the link.
  opt.saveType = OdDb::kDxb;
  odSaveDxfFile(db.get(), odWide(link.string()), opt);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), writeToBytes(db.get(), opt));
  // Just the drawing and the link: no working file may remain.
  EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(SafeSave, FailuresLeaveThePreviousFileUntouched) {
  TempDir dir;
  const fs::path target = dir.file("plan.dxf");
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  // A drawing with a value no file can hold fails half-way through its entities.
  auto badDb = host->createDatabase(true, 0);
  auto vp = odNew<OdDbViewport>();
  vp->setWidth(NAN);
  odOpen<OdDbBlockTableRecord>(badDb->getModelSpaceId())->appendOdDbEntity(vp);

  struct Case {
    const char* what;
    std::function<void()> save;
    int code;
  } cases[] = {
      {"writer fails after some bytes",
       [&] {
         // Calls the saving layer directly with a writer that has already put out seven bytes when
         // it throws, so the failure comes after output has begun.
         odSaveFileSafely(target.string(), [](OdStreamBuf* s) {
           s->putBytes("partial", 7);
           odThrow(eFileWriteError);
         });
       },
       eFileWriteError},
      {"bad entity", [&] { odSaveDxfFile(badDb.get(), odWide(target.string()), {}); },
       eInvalidInput},
      {"unsupported version",
       [&] {
         OdDxfWriteOptions opt;
         opt.version = OdDb::vAC21;
         odSaveDxfFile(db.get(), odWide(target.string()), opt);
       },
       eInvalidDwgVersion},
      {"target is a folder", [&] { odSaveDxfFile(db.get(), odWide(dir.path()), {}); },
       eCantOpenFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written afresh for each case, so damage done by one cannot carry over into the next.
    writeFile(target, kPrevious);
    EXPECT_EQ(odErrorOf(c.save), c.code);
    EXPECT_EQ(readFile(target), kPrevious);
    // Counts the whole folder, so a leftover under any name is noticed.
    EXPECT_EQ(dir.entries().size(), 1u);
  }

  // A folder that does not exist gets nothing.
  const fs::path missing = fs::path(dir.file("no-such-folder")) / "plan.dxf";
  EXPECT_EQ(odErrorOf([&] { odSaveDxfFile(db.get(), odWide(missing.string()), {}); }),
            eCantOpenFile);
  // The save must not create the folder on its way to failing.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  // The writer does nothing, so the error can only come from the empty name.
  EXPECT_EQ(odErrorOf([&] { odSaveFileSafely("", [](OdStreamBuf*) {}); }), eNoFileName);
}

TEST(SafeSave, AFullDiskIsReportedAsAWriteError) {
  // On Linux this device opens normally but fails each write with "no space left", so the error
  // appears only once bytes are sent.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  OdStreamBufPtr s = odNew<OdPosixWriteStream>(fd, "/dev/full", true);
  // Only the call to odWriteDxf is watched. It must push its bytes out and report the failure
  // itself, not leave that to the release of the stream.
  EXPECT_EQ(odErrorOf([&] { odWriteDxf(db.get(), s.get(), {}); }), eFileWriteError);
}
