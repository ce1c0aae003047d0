#include "exchange/services/drawing_host_services.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "exchange/kit/od_error.h"
#include "exchange/services/file_streams.h"

namespace {

std::string localPath(const OdString& name) {
  std::string p = odUtf8(name);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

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
  const std::string p = localPath(name);
  int mode = ((access & Oda::kFileRead) ? R_OK : 0) | ((access & Oda::kFileWrite) ? W_OK : 0);
  if (::access(p.c_str(), mode ? mode : F_OK) != 0) return false;
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t DrawingHostServices::getFileCTime(const OdString& name) {
  struct stat st;
  // Linux keeps no creation time in stat; the status-change time is the closest.
  return ::stat(localPath(name).c_str(), &st) == 0 ? int64_t(st.st_ctime) : -1;
}

int64_t DrawingHostServices::getFileMTime(const OdString& name) {
  struct stat st;
  return ::stat(localPath(name).c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

int64_t DrawingHostServices::getFileSize(const OdString& name) {
  struct stat st;
  if (name.empty() || ::stat(localPath(name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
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

void DrawingHostServices::warning(int code) {
  (void)formatMessage(code);
  ++warnings_;
}

void DrawingHostServices::warning(const OdString&) { ++warnings_; }

bool DrawingHostServices::getPassword(const OdString& drawingName, bool isXref,
                                      OdString& password) {
  if (!passwords_) return false;
  OdString typed;
  if (!passwords_->askPassword(drawingName, isXref, typed)) return false;
  if (typed.size() > kMaxPassword) return false;
  password = odUpperAscii(typed);
  return true;
}

bool DrawingHostServices::findTrueTypeFile(const OdTtfDescriptor& font, OdString& fileName) {
  std::string family = odUtf8(font.typeface);
  while (!family.empty() && family.back() == ' ') family.pop_back();
  if (family.empty()) return false;
  if (!FcInit()) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  bool found = false;
  if (match) {
    // fontconfig always offers some face; accept it only when it is the family asked for.
    const std::string want = lowerAscii(family);
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
      if (lowerAscii(reinterpret_cast<const char*>(fam)) == want) {
        found = true;
        break;
      }
    }
    FcChar8* file = nullptr;
    if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      fileName = odWide(reinterpret_cast<const char*>(file));
    else
      found = false;
    FcPatternDestroy(match);
  }
  return found;
}

OdGsDevicePtr DrawingHostServices::gsBitmapDevice() {
  try {
    OdRxModulePtr module = OdRxDynamicLinker::loadModule("WinBitmap.gs", true);
    auto gs = odCast<OdGsModule>(module);
    if (!gs) return {};
    return gs->createBitmapDevice();
  } catch (const OdError&) {
    return {};
  }
}

void DrawingHostServices::start(const OdString& displayString) { prefix_ = displayString; }
void DrawingHostServices::stop() {}

void DrawingHostServices::meterProgress() {
  ++count_;
  if (limit_ <= 0) return;
  double done = 100.0 * count_ / limit_;
  double before = 100.0 * reported_ / limit_;
  if (done - before > 0.7) reported_ = count_;
}

void DrawingHostServices::setLimit(int max) {
  limit_ = max;
  count_ = reported_ = 0;
}
