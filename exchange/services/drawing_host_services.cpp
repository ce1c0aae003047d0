/*
 * Answers the kit's questions about its host from POSIX file calls, the font engine and a password
 * provider. The file queries turn kit names into local paths with localFilePath, as the streams
 * from createFile do, so both reach the same file. Those queries report failure as -1 or false,
 * while createFile raises kit errors. The object keeps little state: the code page fixed at
 * construction and a borrowed provider that can be replaced.
 */
#include "exchange/services/drawing_host_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_work.h"
#include "exchange/services/file_streams.h"
#include "platform/cancel.h"
#include "platform/codec.h"
#include "platform/fonts/font_engine.h"

namespace {
// A read the user cancelled (or a quit) ends at the kit's next check: the exception is the
// platform's own, which no reader takes for damage.
[[maybe_unused]] const bool g_work_check = (odSetWorkCheck([] { zy::stop_if_cancelled(); }), true);
}  // namespace

DrawingHostServices::DrawingHostServices(UINT ansiCodePage)
    : codePage_(codePageFromAcp(ansiCodePage)), passwords_(&defaultPasswordProvider()) {}

DrawingHostServices::~DrawingHostServices() = default;

OdCodePageId DrawingHostServices::codePageFromAcp(UINT acp) {
  switch (acp) {
    case 874: return CP_ANSI_874;
    case 932: return CP_ANSI_932;
    case 936: return CP_ANSI_936;
    case 949: return CP_ANSI_949;
    case 950: return CP_ANSI_950;
    case 1200: return CP_ANSI_1200;
    case 1250: return CP_ANSI_1250;
    case 1251: return CP_ANSI_1251;
    case 1252: return CP_ANSI_1252;
    case 1253: return CP_ANSI_1253;
    case 1254: return CP_ANSI_1254;
    case 1255: return CP_ANSI_1255;
    case 1256: return CP_ANSI_1256;
    case 1257: return CP_ANSI_1257;
    default: return CP_UNDEFINED;
  }
}

OdStreamBufPtr DrawingHostServices::createFile(const OdString& name, uint32_t access,
                                               int shareMode, int creationDisposition) {
  if (name.empty()) odThrow(eNoFileName);
  // An exact match, not a bit test: read combined with write must go to the writer, because the
  // reader refuses write access.
  if (access == Oda::kFileRead) {
    auto reader = odNew<MappedFileReader>();
    reader->open(name, shareMode, access, creationDisposition);
    return reader;
  }
  auto writer = odNew<BufferedFileWriter>();
  writer->open(name, shareMode, access, creationDisposition);
  return writer;
}

bool DrawingHostServices::accessFile(const OdString& name, uint32_t access) {
  if (name.empty()) return false;
  const std::string p = localFilePath(name);
  // With neither bit asked for, the mode is 0 and the call below tests existence only; with both,
  // both must be granted.
  int mode = ((access & Oda::kFileRead) ? R_OK : 0) | ((access & Oda::kFileWrite) ? W_OK : 0);
  if (::access(p.c_str(), mode ? mode : F_OK) != 0) return false;
  // access() also succeeds for directories, so the type is checked separately.
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t DrawingHostServices::getFileCTime(const OdString& name) {
  // The birth time where the file system keeps one, else the status-change time.
  struct statx sx;
  if (statx(AT_FDCWD, localFilePath(name).c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) != 0) return -1;
  // statx can succeed without supplying a birth time; only the returned mask tells whether
  // stx_btime was filled in.
  return (sx.stx_mask & STATX_BTIME) ? int64_t(sx.stx_btime.tv_sec) : int64_t(sx.stx_ctime.tv_sec);
}

int64_t DrawingHostServices::getFileMTime(const OdString& name) {
  struct stat st;
  return ::stat(localFilePath(name).c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

int64_t DrawingHostServices::getFileSize(const OdString& name) {
  struct stat st;
  // Failure is -1 and not 0, because 0 is the true size of an empty file.
  if (name.empty() || ::stat(localFilePath(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

OdString DrawingHostServices::formatMessage(int code, const std::vector<OdString>& args) {
  if (code < 0 || code > 499) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Unknown message (code: %d)", code);
    return odWide(buf);
  }
  return OdDbSystemServices::formatMessage(code, args);
}

bool DrawingHostServices::getPassword(const OdString& drawingName, bool isXref,
                                      OdString& password) {
  // Null after setPasswordProvider(nullptr), which turns asking off.
  if (!passwords_) return false;
  OdString typed;
  // The text goes into a local, so `password` stays untouched unless the method returns true.
  if (!passwords_->askPassword(drawingName, isXref, typed)) return false;
  // A size of 260 passes and 261 is refused; a shortened password would be a different password.
  if (typed.size() > kMaxPassword) return false;
  password = odUpperAscii(typed);
  return true;
}

bool DrawingHostServices::findTrueTypeFile(const OdTtfDescriptor& font, OdString& fileName) {
  // The font engine resolves Windows face names (宋体, Arial, ...) to their installed
  // stand-ins and says whether the answer really is that face and not a fallback.
  const std::string face = zy::utf16_to_cp936(font.typeface);
  // Refuses an empty or all-space face name before the engine is asked.
  if (face.find_first_not_of(' ') == std::string::npos) return false;
  // Bold is requested as weight 700, anything else as 400.
  const zy::fonts::FaceMatch m =
      zy::fonts::match_face(face, font.bold ? 700 : 400, font.italic,
                            static_cast<uint8_t>(font.pitchAndFamily));
  if (!m.exact || m.file.empty()) return false;
  fileName = odWide(m.file);
  return true;
}

OdGsDevicePtr DrawingHostServices::gsBitmapDevice() {
  // A module that raises OdError and one that is not an OdGsModule both end as an empty pointer;
  // exceptions of other types pass through.
  try {
    OdRxModulePtr module = OdRxDynamicLinker::loadModule("WinBitmap.gs", true);
    auto gs = odCast<OdGsModule>(module);
    if (!gs) return {};
    return gs->createBitmapDevice();
  } catch (const OdError&) {
    return {};
  }
}
