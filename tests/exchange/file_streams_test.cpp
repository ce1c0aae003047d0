/*
 * Exercises three streams on real files: a plain one on a descriptor, a writer that gathers bytes
 * in a buffer, and a reader that serves from a private copy. Each test gets a fresh temporary
 * directory from the fixture. Most checks compare what the stream reports with the size on disk,
 * since the two differ while bytes are buffered, or compare the error code thrown by a refused
 * call. Streams are closed before the final disk size is read, because close() writes out what is
 * left.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "exchange/kit/od_error.h"
#include "exchange/services/file_streams.h"
#include "tests/kit/od_error_of.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class FileStreams : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }
  OdString wide(const char* name) const { return odWide(path(name)); }
  void writeFile(const char* name, const std::string& bytes) const { dir_.write(name, bytes); }
  uint64_t diskSize(const char* name) const { return fs::file_size(path(name)); }
  // Byte i is 'a' + i % 26, so a wrong offset shows up as a wrong letter: offset 10 holds 'k' and
  // offset 26 is 'a' again.
  static std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }
  Temp_Dir dir_;
};

constexpr uint32_t kRead = Oda::kFileRead, kWrite = Oda::kFileWrite;

TEST_F(FileStreams, OpenRefusesWhatCannotBeOpenedAsAsked) {
  // The single byte is the witness for the last check: no refused open may empty or grow this
  // file.
  writeFile("exists", "x");
  struct Case {
    const char* what;
    std::function<void()> open;
    int code;
  };
  // Each lambda makes its own stream, so a refused open cannot influence the next case. The last
  // argument is the creation mode as a bare number, which lets a value outside the known modes be
  // passed.
  const Case cases[] = {
      {"empty name", [&] { odNew<Win32FileStream>()->open(u"", Oda::kShareDenyNo, kRead, 3); },
       eNoFileName},
      {"missing file",
       [&] { odNew<Win32FileStream>()->open(wide("none"), Oda::kShareDenyNo, kRead, 3); },
       eCantOpenFile},
      {"directory",
       [&] { odNew<Win32FileStream>()->open(odWide(dir_.path()), Oda::kShareDenyNo, kRead, 3); },
       eCantOpenFile},
      {"create new over a file",
       [&] { odNew<Win32FileStream>()->open(wide("exists"), Oda::kShareDenyNo, kWrite, 1); },
       eCantOpenFile},
      {"unknown creation mode",
       [&] { odNew<Win32FileStream>()->open(wide("exists"), Oda::kShareDenyNo, kRead, 0); },
       eCantOpenFile},
      {"truncating without write access",
       [&] { odNew<Win32FileStream>()->open(wide("exists"), Oda::kShareDenyNo, kRead, 5); },
       eCantOpenFile},
      {"writer for reading",
       [&] { odNew<BufferedFileWriter>()->open(wide("exists"), Oda::kShareDenyNo, kRead, 3); },
       eCantOpenFile},
      {"reader for writing",
       [&] {
         odNew<MappedFileReader>()->open(wide("exists"), Oda::kShareDenyNo, kRead | kWrite, 3);
       },
       eCantOpenFile},
  };
  for (const Case& c : cases) EXPECT_EQ(odErrorOf(c.open), c.code) << c.what;
  EXPECT_EQ(diskSize("exists"), 1u);
}

TEST_F(FileStreams, CreationModesCreateKeepOrTruncate) {
  // sizeAfter tells the modes apart: 3 means the old "abc" was kept, 0 means the file was created
  // or emptied.
  struct Case { int mode; bool exists; int code; int64_t sizeAfter; };  // -1: no file
  const Case cases[] = {{Oda::kCreateNew, false, 0, 0},
                        {Oda::kCreateAlways, true, 0, 0},
                        {Oda::kCreateAlways, false, 0, 0},
                        {Oda::kOpenExisting, true, 0, 3},
                        {Oda::kOpenExisting, false, eCantOpenFile, -1},
                        {Oda::kOpenAlways, false, 0, 0},
                        {Oda::kOpenAlways, true, 0, 3},
                        {Oda::kTruncateExisting, true, 0, 0},
                        {Oda::kTruncateExisting, false, eCantOpenFile, -1}};
  for (const Case& c : cases) {
    // Every case starts without the file; otherwise the result of the previous mode would leak
    // into this one.
    fs::remove(path("f"));
    if (c.exists) writeFile("f", "abc");
    auto s = odNew<Win32FileStream>();
    EXPECT_EQ(odErrorOf([&] { s->open(wide("f"), Oda::kShareDenyNo, kRead | kWrite, c.mode); }),
              c.code)
        << c.mode << " " << c.exists;
    // Also runs after a refused open, so close() has to accept a stream that never opened.
    s->close();
    EXPECT_EQ(fs::exists(path("f")) ? int64_t(diskSize("f")) : -1, c.sizeAfter)
        << c.mode << " " << c.exists;
  }
}

TEST_F(FileStreams, WriterGathersSmallWritesAndPassesLargeOnes) {
  auto w = odNew<BufferedFileWriter>();
  w->open(wide("out"), Oda::kShareDenyNo, kWrite, Oda::kCreateAlways);
  const std::string big = pattern(10000);
  w->putBytes(big.data(), 10000);
  EXPECT_EQ(diskSize("out"), 10000u) << "a block larger than the buffer goes straight out";
  EXPECT_EQ(w->buffered(), 0u);
  // truncate() cuts at the current position, so the rewind is what empties the file. Without it
  // the 10000 bytes would stay and spoil the sizes below.
  w->seek(0, OdDb::kSeekFromStart);
  w->truncate();

  // These 4000 bytes wait in the buffer. Another 5000 would make 9000, more than it holds, so the
  // 4000 go to disk and the 5000 take their place; close() then brings the file to 9000.
  w->putBytes(big.data(), 4000);
  EXPECT_EQ(diskSize("out"), 0u);
  w->putBytes(big.data(), 5000);
  EXPECT_EQ(diskSize("out"), 4000u) << "what does not fit behind the buffered bytes flushes first";
  EXPECT_EQ(w->buffered(), 5000u);
  w->close();
  EXPECT_EQ(diskSize("out"), 9000u);

  // Tell and length count the buffered bytes before they reach the disk.
  w->open(wide("out2"), Oda::kShareDenyNo, kWrite, Oda::kCreateAlways);
  w->putBytes(big.data(), 8192);
  // Puts the disk at a known 8192 bytes. The 100 single bytes after it stay buffered, so tell()
  // and length() must add them: 8192 + 100 = 8292.
  w->flushBuffer();
  for (int i = 0; i < 100; ++i) w->putByte('z');
  EXPECT_EQ(w->tell(), 8292u);
  EXPECT_EQ(w->length(), 8292u);
  EXPECT_EQ(diskSize("out2"), 8192u);
  w->close();
  EXPECT_EQ(diskSize("out2"), 8292u);
}

TEST_F(FileStreams, WriteFailuresAreReportedAndNeverSilentlyDropped) {
  // This Linux device opens normally but fails every write for lack of space, which gives a write
  // error on demand.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto w = odNew<BufferedFileWriter>();
  w->open(u"/dev/full", Oda::kShareDenyNo, kWrite, Oda::kOpenExisting);
  // Succeeds because the bytes are just buffered; the error appears when the flush reaches the
  // device.
  w->putBytes("abc", 3);
  EXPECT_EQ(odErrorOf([&] { w->flushBuffer(); }), eFileWriteError);
  EXPECT_TRUE(w->writeFailed());
  w->putBytes("def", 3);  // buffered again, but a write has failed: close reports the loss
  EXPECT_EQ(odErrorOf([&] { w->close(); }), eFileWriteError);
  // close() throws, yet it must still release the file. The same object is opened again just
  // below.
  EXPECT_FALSE(w->isOpen());

  // Buffered bytes that cannot be written at close are reported by close()...
  w->open(u"/dev/full", Oda::kShareDenyNo, kWrite, Oda::kOpenExisting);
  w->putBytes("abc", 3);
  EXPECT_EQ(odErrorOf([&] { w->close(); }), eFileWriteError);
  // ... and a writer freed without close() cannot report, but must not throw.
  {
    // The inner scope ends the writer's life here. Its destructor then has bytes it cannot write,
    // and an exception leaving it would end the program.
    auto quiet = odNew<BufferedFileWriter>();
    quiet->open(u"/dev/full", Oda::kShareDenyNo, kWrite, Oda::kOpenExisting);
    quiet->putBytes("abc", 3);
  }

  auto plain = odNew<Win32FileStream>();
  plain->open(u"/dev/full", Oda::kShareDenyNo, kWrite, Oda::kOpenExisting);
  // No buffer lies between this stream and the device, so the write itself reports the failure.
  EXPECT_EQ(odErrorOf([&] { plain->putByte('x'); }), eFileWriteError);
  EXPECT_TRUE(plain->writeFailed());
}

TEST_F(FileStreams, ShareModesKeepOtherOpenersOut) {
  writeFile("shared", "keep me");
  auto first = odNew<MappedFileReader>();
  // Lets other readers in but refuses writers for as long as this stream is open.
  first->open(wide("shared"), Oda::kShareDenyWrite, kRead, Oda::kOpenExisting);
  auto writer = odNew<BufferedFileWriter>();
  EXPECT_EQ(odErrorOf([&] {
              // The creation mode is one that empties the file, so this proves that sharing is
              // checked before any truncation takes place.
              writer->open(wide("shared"), Oda::kShareDenyNo, kWrite, Oda::kCreateAlways);
            }),
            eCantOpenFile);
  EXPECT_EQ(diskSize("shared"), 7u) << "a refused writer must not have truncated the file";
  auto reader = odNew<MappedFileReader>();
  EXPECT_NO_THROW(reader->open(wide("shared"), Oda::kShareDenyNo, kRead, Oda::kOpenExisting));
  EXPECT_EQ(reader->getShareMode(), Oda::kShareDenyNo);
  first->close();

  auto exclusive = odNew<Win32FileStream>();
  // Both readers have to be closed before the exclusive open, which tolerates no other opener.
  reader->close();
  exclusive->open(wide("shared"), Oda::kShareDenyReadWrite, kRead | kWrite, Oda::kOpenExisting);
  EXPECT_EQ(odErrorOf([&] {
              reader->open(wide("shared"), Oda::kShareDenyNo, kRead, Oda::kOpenExisting);
            }),
            eCantOpenFile);
  exclusive->close();
  // Closing the exclusive stream must release its claim at once. The reader object whose open was
  // just refused is used again.
  EXPECT_NO_THROW(reader->open(wide("shared"), Oda::kShareDenyNo, kRead, Oda::kOpenExisting));
}

TEST_F(FileStreams, ReaderServesAPrivateCopyWithCheckedBounds) {
  const std::string data = pattern(65536);
  writeFile("in", data);
  auto r = odNew<MappedFileReader>();
  r->open(wide("in"), Oda::kShareDenyNo, kRead, Oda::kOpenExisting);
  ASSERT_TRUE(r->hasView());
  EXPECT_EQ(r->length(), 65536u);

  // Another process cuts the file while we read: our copy stays whole (no SIGBUS).
  ASSERT_EQ(truncate(path("in").c_str(), 0), 0);
  std::string back(65536, '\0');
  r->getBytes(back.data(), 65536);
  EXPECT_EQ(back, data);
  // Reading exactly the full length leaves the position at 65536, which counts as the end without
  // a further failed read.
  EXPECT_TRUE(r->isEof());

  struct Seek { int64_t off; OdDb::FilerSeekType origin; int code; uint64_t pos; };
  // The rows run in order on one reader that starts at 65536. One past the end and -65537 from the
  // end (position -1) are refused, as is -70000 from here (-4464). Then -10 from the end gives
  // 65526 and -6 more gives 65520. The last row shows that the end itself is a valid position.
  const Seek seeks[] = {{1, OdDb::kSeekFromEnd, eFilerError, 0},
                        {-65537, OdDb::kSeekFromEnd, eFilerError, 0},
                        {-1, OdDb::kSeekFromStart, eFilerError, 0},
                        {65537, OdDb::kSeekFromStart, eFilerError, 0},
                        {-70000, OdDb::kSeekFromCurrent, eFilerError, 0},
                        {-10, OdDb::kSeekFromEnd, 0, 65526},
                        {-6, OdDb::kSeekFromCurrent, 0, 65520},
                        {65536, OdDb::kSeekFromStart, 0, 65536}};
  for (const Seek& s : seeks) {
    uint64_t before = r->tell();
    EXPECT_EQ(odErrorOf([&] { r->seek(s.off, s.origin); }), s.code) << s.off;
    // A refused seek must leave the position as it was, or the later rows relative to the current
    // position would go wrong.
    EXPECT_EQ(r->tell(), s.code ? before : s.pos) << s.off;
  }
  EXPECT_EQ(odErrorOf([&] { r->getByte(); }), eUnexpectedEndOfFile);
  // Six bytes remain from here, so a read of seven must fail as a whole.
  r->seek(65530, OdDb::kSeekFromStart);
  EXPECT_EQ(odErrorOf([&] { r->getBytes(back.data(), 7); }), eUnexpectedEndOfFile);
  EXPECT_EQ(odErrorOf([&] { r->putByte(1); }), eFileWriteError);
  EXPECT_EQ(odErrorOf([&] { r->truncate(); }), eFileWriteError);
  // The range 0 to 10 is valid, so the null target alone causes this error.
  EXPECT_EQ(odErrorOf([&] { r->copyDataTo(nullptr, 0, 10); }), eNullObjectPointer);
  auto mem = OdMemoryStream::createNew();
  // The end offset is exclusive: 65536 would be allowed, 65537 is one byte too many.
  EXPECT_EQ(odErrorOf([&] { r->copyDataTo(mem.get(), 0, 65537); }), eUnexpectedEndOfFile);
  // Copies offsets 10 to 13, four bytes, which the pattern makes 'k' to 'n'.
  r->copyDataTo(mem.get(), 10, 14);
  EXPECT_EQ(mem->contents(), (std::vector<uint8_t>{'k', 'l', 'm', 'n'}));
}

TEST_F(FileStreams, ReaderWithoutACopyReadsThroughTheDescriptor) {
  // A character device is not copied; reads still work, writes still fail.
  auto r = odNew<MappedFileReader>();
  r->open(u"/dev/zero", Oda::kShareDenyNo, kRead, Oda::kOpenExisting);
  EXPECT_FALSE(r->hasView());
  // Starts with a 1 so that the zero found afterwards must have come from the device.
  uint8_t buf[16] = {1};
  r->getBytes(buf, 16);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(odErrorOf([&] { r->putBytes(buf, 1); }), eFileWriteError);
}

TEST_F(FileStreams, PlainStreamReadsWritesSeeksAndCopies) {
  auto s = odNew<Win32FileStream>();
  s->open(wide("rw"), Oda::kShareDenyWrite, kRead | kWrite, Oda::kOpenAlways);
  s->putBytes("0123456789", 10);
  // Ten bytes were written, so four back from the current position is 6.
  EXPECT_EQ(s->seek(-4, OdDb::kSeekFromCurrent), 6u);
  EXPECT_EQ(s->getByte(), '6');
  // The read moved the position from 6 to 7, and truncate() cuts there: "0123456" remains and the
  // stream stands at its end.
  s->truncate();
  EXPECT_EQ(s->length(), 7u);
  EXPECT_TRUE(s->isEof());
  EXPECT_EQ(odErrorOf([&] { s->getByte(); }), eUnexpectedEndOfFile);
  EXPECT_EQ(odErrorOf([&] { s->seek(-100, OdDb::kSeekFromStart); }), eFilerError);
  // copyDataTo() without a range starts at the current position, so from 2 to the end at 7 it
  // copies five bytes.
  s->seek(2, OdDb::kSeekFromStart);
  auto mem = OdMemoryStream::createNew();
  s->copyDataTo(mem.get());  // from here to the end
  EXPECT_EQ(mem->contents(), (std::vector<uint8_t>{'2', '3', '4', '5', '6'}));
  EXPECT_EQ(s->fileName(), wide("rw"));
  s->close();
  // close() clears the name, so an empty name marks a stream with no file.
  EXPECT_EQ(s->fileName(), u"");
  EXPECT_EQ(diskSize("rw"), 7u);
}

}  // namespace
