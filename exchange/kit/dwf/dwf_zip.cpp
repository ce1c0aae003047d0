/*
 * Builds and reads ZIP archives held wholly in memory by giving minizip callbacks that act on a
 * growing string or a borrowed byte span instead of a file. For writing, a position in the string
 * starts past the prefix and moves with each callback until the archive is closed. For reading,
 * the constructor opens the span and indexes the acceptable entry names, and later reads look
 * names up in that index before inflating anything. The inflated sizes add up over the reader's
 * life and shrink what later reads may return.
 */
#include "exchange/kit/dwf/dwf_zip.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "exchange/kit/od_error.h"

namespace {

// ---- writing: minizip over a growing string ----

struct WriteSink {
  std::string* out;
  // Starts at the prefix's length and never passes the string's size, because wSeek refuses to go
  // beyond the end.
  uint64_t pos;
};

// The returned pointer becomes the `stream` argument of the other callbacks, so the "package" file
// name given at opening is ignored.
voidpf ZCALLBACK wOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK wRead(voidpf, voidpf, void*, uLong) { return 0; }
uLong ZCALLBACK wWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<WriteSink*>(stream);
  // Grows only when the write passes the end. After closing an entry minizip seeks back to fill in
  // its header, and those bytes must overwrite in place.
  if (s->pos + size > s->out->size()) s->out->resize(size_t(s->pos + size));
  std::memcpy(s->out->data() + s->pos, buf, size);
  s->pos += size;
  return size;
}
ZPOS64_T ZCALLBACK wTell(voidpf, voidpf stream) { return static_cast<WriteSink*>(stream)->pos; }
long ZCALLBACK wSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<WriteSink*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->pos;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->out->size();
  if (base + offset > s->out->size()) return -1;
  s->pos = base + offset;
  return 0;
}
int ZCALLBACK wClose(voidpf, voidpf) { return 0; }
int ZCALLBACK wError(voidpf, voidpf) { return 0; }

// ---- reading: minizip over a byte span ----

voidpf ZCALLBACK rOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK rRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<OdZipSpan*>(stream);
  const uint64_t left = s->pos < s->size ? s->size - s->pos : 0;
  // A read past the end gives a short count, which minizip takes as end of file.
  const uLong n = uLong(std::min<uint64_t>(left, size));
  if (n) std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return n;
}
uLong ZCALLBACK rWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK rTell(voidpf, voidpf stream) { return static_cast<OdZipSpan*>(stream)->pos; }
long ZCALLBACK rSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<OdZipSpan*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->pos;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->size;
  // Compares by subtraction so that a huge offset cannot wrap: with size 100, base 90 and offset
  // 20, 90 > 80 gives -1 and the position stays put.
  if (offset > s->size || base > s->size - offset) return -1;
  s->pos = base + offset;
  return 0;
}

}  // namespace

std::string odZipWrite(const std::string& prefix,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = prefix;
  WriteSink sink{&out, out.size()};
  zlib_filefunc64_def io{};
  io.zopen64_file = wOpen, io.zread_file = wRead, io.zwrite_file = wWrite;
  io.ztell64_file = wTell, io.zseek64_file = wSeek, io.zclose_file = wClose;
  io.zerror_file = wError, io.opaque = &sink;
  zipFile z = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &io);
  if (!z) odThrow(eFileWriteError);
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  info.tmz_date.tm_sec = uInt(t.tm_sec), info.tmz_date.tm_min = uInt(t.tm_min);
  info.tmz_date.tm_hour = uInt(t.tm_hour), info.tmz_date.tm_mday = uInt(t.tm_mday);
  // tm_year counts from 1900, so 124 becomes 2024; tm_mon stays zero-based, as minizip expects.
  info.tmz_date.tm_mon = uInt(t.tm_mon), info.tmz_date.tm_year = uInt(t.tm_year + 1900);
  bool ok = true;
  for (const auto& [name, content] : entries) {
    // Once `ok` is false the remaining entries are skipped. The last argument asks for 64-bit size
    // fields, which must be chosen before the entry's data is written.
    ok = ok &&
         zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, content.size() >= 0xFFFFFFFFu) == ZIP_OK;
    for (size_t done = 0; ok && done < content.size();) {
      // minizip takes a 32-bit length, so content goes in pieces of at most 1 GiB; 2.5 GiB takes
      // three calls. Empty content skips the loop but still makes an entry.
      const unsigned n = unsigned(std::min<size_t>(content.size() - done, 1u << 30));
      ok = zipWriteInFileInZip(z, content.data() + done, n) == ZIP_OK;
      done += n;
    }
    ok = ok && zipCloseFileInZip(z) == ZIP_OK;
  }
  // zipClose stands first in the test so that it runs, and frees the handle, even after an entry
  // failed.
  if (zipClose(z, nullptr) != ZIP_OK || !ok) odThrow(eFileWriteError);
  out.resize(size_t(sink.pos));
  return out;
}

bool odZipSafeName(const std::string& name) {
  if (name.empty() || name.size() > 1024 || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '\\' || c == 0x7F) return false;
  size_t at = 0;
  while (at <= name.size()) {
    // Takes one path segment at a time: "a/../b" gives "a", then ".." from 2 to 4, and is refused,
    // while "a..b" passes. Without a further slash the segment ends at the name's end and the loop
    // stops.
    const size_t slash = std::min(name.find('/', at), name.size());
    if (name.compare(at, slash - at, "..") == 0 && slash - at == 2) return false;
    at = slash + 1;
  }
  return true;
}

// minizip keeps a pointer to `src_`, so the reader must stay at one address, and the caller's
// bytes must outlive it.
OdZipReader::OdZipReader(const uint8_t* data, size_t size) : src_{data, size, 0} {
  zlib_filefunc64_def io{};
  io.zopen64_file = rOpen, io.zread_file = rRead, io.zwrite_file = rWrite;
  io.ztell64_file = rTell, io.zseek64_file = rSeek, io.zclose_file = wClose;
  io.zerror_file = wError, io.opaque = &src_;
  zip_ = unzOpen2_64("package", &io);
  if (!zip_) odThrow(eInvalidDrawingFile);
  // The destructor does not run when the constructor raises.
  try {
    readDirectory();
  } catch (...) {
    unzClose(zip_);
    zip_ = nullptr;
    throw;
  }
}

void OdZipReader::readDirectory() {
  unz_global_info64 g{};
  if (unzGetGlobalInfo64(zip_, &g) != UNZ_OK) odThrow(eInvalidDrawingFile);
  if (g.number_entry > DwfReadLimits::kMaxEntries)
    odThrow(eOutOfMemory, "DWF package has too many entries");
  size_t seen = 0;
  for (int r = unzGoToFirstFile(zip_); r == UNZ_OK; r = unzGoToNextFile(zip_)) {
    if (++seen > DwfReadLimits::kMaxEntries)
      odThrow(eOutOfMemory, "DWF package has too many entries");
    // Room for the 1024 bytes odZipSafeName accepts, plus the terminator.
    char name[1025];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      odThrow(eInvalidDrawingFile);
    // minizip leaves a name that fills the buffer unterminated, so this test must come before the
    // string is built.
    if (info.size_filename >= sizeof name) continue;  // a name this long is not ours to read
    const std::string n(name);
    // For duplicate names the first entry wins, which is also the one unzLocateFile finds.
    if (odZipSafeName(n) && index_.insert(n).second) names_.push_back(n);
  }
}

OdZipReader::~OdZipReader() {
  if (zip_) unzClose(zip_);
}

bool OdZipReader::has(const std::string& name) const {
  return index_.count(name) != 0;
}

std::vector<uint8_t> OdZipReader::read(const std::string& name) {
  // The index test keeps names refused by readDirectory unreadable even though the archive holds
  // them. Locating, with case respected, also selects the entry the calls below work on.
  if (!has(name) || unzLocateFile(zip_, name.c_str(), 1) != UNZ_OK) odThrow(eFileNotFound);
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    odThrow(eInvalidDrawingFile);
  if (info.flag & 1) odThrow(eInvalidDrawingFile);  // encrypted
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    odThrow(eInvalidDrawingFile);
  // The declared size only hints the first allocation; the inflated bytes are what count.
  const size_t cap = std::min(DwfReadLimits::kMaxEntrySize, DwfReadLimits::kMaxTotalSize - total_);
  if (info.uncompressed_size > cap)
    odThrow(eOutOfMemory, "DWF package entry " + name + " is larger than the reader allows");
  if (unzOpenCurrentFile(zip_) != UNZ_OK) odThrow(eInvalidDrawingFile);
  std::vector<uint8_t> out;
  out.reserve(size_t(std::min<uint64_t>(info.uncompressed_size, 1 << 20)));
  uint8_t buf[1 << 16];
  int n = 0;
  while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
    // Tested before appending, so an entry that inflates to more than it declared never grows
    // `out` past the cap. Closing first leaves the archive handle usable for another read.
    if (out.size() + size_t(n) > cap) {
      unzCloseCurrentFile(zip_);
      odThrow(eOutOfMemory, "DWF package entry " + name + " is larger than the reader allows");
    }
    out.insert(out.end(), buf, buf + n);
  }
  // The CRC is checked when the entry is closed.
  if (unzCloseCurrentFile(zip_) != UNZ_OK || n < 0) odThrow(eInvalidDrawingFile);
  // Each successful read counts, even of the same entry again. As no result exceeds `cap`, the
  // total stays within kMaxTotalSize and the subtraction above cannot wrap.
  total_ += out.size();
  return out;
}
