#include "viewer/dialogs/code_page_path.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codec.h"
#include "platform/paths.h"

namespace vuelix {

bool cp936_holds(const std::string& native) {
  return zy::cp936_to_utf8(zy::utf8_to_cp936(native)) == native;
}

Code_Page_Path::Code_Page_Path(const std::string& native) {
  if (cp936_holds(native)) {
    path_ = zy::utf8_to_cp936(native);
    return;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::absolute(fs::path(native), ec);
  if (ec) return;
  // The folder's own name is plain ASCII, so only the file's name needs a CP936 form; the
  // characters CP936 lacks become '?', which the file system takes in a name.
  std::string dir = zy::temp_dir() + "vuelix-name-XXXXXX";
  if (!cp936_holds(dir) || !mkdtemp(dir.data())) return;
  const std::string link =
      dir + "/" + zy::cp936_to_utf8(zy::utf8_to_cp936(target.filename().string()));
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    ::rmdir(dir.c_str());
    return;
  }
  dir_ = dir;
  link_ = link;
  path_ = zy::utf8_to_cp936(link);
}

Code_Page_Path::~Code_Page_Path() {
  if (dir_.empty()) return;
  ::unlink(link_.c_str());
  ::rmdir(dir_.c_str());
}

}  // namespace vuelix
