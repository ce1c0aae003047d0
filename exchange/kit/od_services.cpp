/*
 * Supplies default host services: result texts, a hatch pattern manager made on first request, and
 * support files found by name.
 */
#include "exchange/kit/od_services.h"

#include <sys/stat.h>

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_hatch.h"

ODRX_DEFINE_MEMBERS(OdGsModule, OdRxModule)
ODRX_DEFINE_MEMBERS(OdCrypt, OdRxObject)

OdString OdDbSystemServices::formatMessage(int code, const std::vector<OdString>& args) {
  OdString text = odWide(odResultText(code));
  // Each argument follows a colon, so text T with arguments A and B gives "T: A: B".
  for (const OdString& a : args) text += u": " + a;
  return text;
}

int OdDbSystemServices::getEnvVar(const OdString&, OdString&) { return eNotImplemented; }
int OdDbSystemServices::setEnvVar(const OdString&, const OdString&) { return eNotImplemented; }

OdDbHostAppServices::~OdDbHostAppServices() = default;

OdHatchPatternManager* OdDbHostAppServices::patternManager() {
  if (!patterns_) patterns_ = odNew<OdHatchPatternManager>(this);
  return patterns_.get();
}

OdString OdDbHostAppServices::findFile(const OdString& name) {
  if (name.empty()) return {};
  std::string n = odUtf8(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  struct stat st;
  // A name with a folder part, such as fonts\a.shx turned into fonts/a.shx, is tried as given and
  // never joined to the search path.
  if (n.find('/') != std::string::npos)
    return (::stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? odWide(n) : OdString();
  for (const std::string& dir : searchPath_) {
    // Skipped because back() below needs a non-empty string.
    if (dir.empty()) continue;
    std::string p = dir + (dir.back() == '/' ? "" : "/") + n;
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return odWide(p);
  }
  return {};
}
