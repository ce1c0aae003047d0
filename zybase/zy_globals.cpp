/*
 * Finds the folders the library works with and keeps the process-wide settings, the title and an
 * error text for each thread. A folder comes from its environment variable if that has a value,
 * otherwise from the place this library was loaded from. The char* forms wrap the std::string
 * ones: they convert the path first and then copy it whole or not at all.
 */
#include "zybase/zy_globals.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/loader.h"
#include "platform/paths.h"

double resabs = 1e-6;
double resmch = 1e-11;

bool g_y_dir = true;
thread_local bool g_is_rubbering = false;
std::atomic<int> g_draw_time{0};
Zy_Void_List g_opening_drawing_list;
int g_app_version = 1;
Zy_Language g_language;

namespace {

std::string with_slash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// A variable that is set but empty counts as unset. The result ends in '/' because callers append
// names straight to it.
std::string from_env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? with_slash(v) : std::string();
}

// The folder holding this library, found through the dynamic loader.
std::string library_dir() {
  const std::string dir = zy::module_dir_of(reinterpret_cast<const void*>(&library_dir));
  return dir.empty() ? std::string("./") : dir;
}

// <prefix>/share/kadrel/<leaf>/ where the library lies in <prefix>/lib/ or, on a multiarch
// layout, <prefix>/lib/<triplet>/.
std::string share_dir(const char* leaf) {
  std::string dir = library_dir();
  std::string fallback;
  // Climbs one folder per round. From /opt/k/lib/x/ the candidates are /opt/k/lib/share/kadrel/
  // and then /opt/k/share/kadrel/, and the first that exists as a folder wins. If neither does,
  // the first candidate is returned unchecked.
  for (int up = 0; up < 2; ++up) {
    dir.pop_back();  // the trailing '/'
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string("./") : dir.substr(0, slash + 1);
    const std::string candidate = dir + "share/kadrel/";
    if (fallback.empty()) fallback = candidate;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return candidate + leaf + "/";
    // Nothing lies above these: another round would turn "/" into the relative "./".
    if (dir == "./" || dir == "/") break;
  }
  return fallback + leaf + "/";
}

bool copy_out(const std::string& text, char* buf, size_t size) {
  if (!buf || size == 0) return false;
  // The terminating zero needs a byte too: 127 characters fit into 128 bytes, 128 do not.
  if (text.size() + 1 > size) {
    buf[0] = '\0';
    return false;
  }
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return true;
}

std::mutex g_title_mutex;
std::string& title() {
  // Built on the first call, so it is ready even while globals of other files are being
  // constructed.
  static std::string t = "Kadrel";
  return t;
}

// get_last_error_msg points into this string, so its result holds until the same thread sets
// another text or ends.
thread_local std::string t_last_error;

}  // namespace

std::string get_system_dir() {
  std::string env = from_env("ZY_SYSTEM_DIR");
  return env.empty() ? library_dir() : env;
}

std::string get_support_dir() {
  std::string env = from_env("ZY_SUPPORT_DIR");
  return env.empty() ? share_dir("support") : env;
}

std::string get_fonts_dir() {
  std::string env = from_env("ZY_FONTS_DIR");
  return env.empty() ? share_dir("fonts") : env;
}

bool get_system_dir(char* buf, size_t size) {
  return copy_out(zy::from_native_path(get_system_dir()), buf, size);
}

bool get_support_dir(char* buf, size_t size) {
  return copy_out(zy::from_native_path(get_support_dir()), buf, size);
}

bool get_fonts_dir(char* buf, size_t size) {
  return copy_out(zy::from_native_path(get_fonts_dir()), buf, size);
}

void set_app_title(const char* t) {
  if (!t) return;
  std::lock_guard<std::mutex> lock(g_title_mutex);
  title() = t;
}

const char* get_app_title() {
  std::lock_guard<std::mutex> lock(g_title_mutex);
  return title().c_str();
}

void set_app_wnd_title() {}

void set_dlg_title(HWND) {}

void set_last_error_msg(const char* text) { t_last_error = text ? text : ""; }

const char* get_last_error_msg() { return t_last_error.c_str(); }

const char* get_version_info() { return "Kadrel"; }

int get_version_no() { return 1; }

bool get_full_ver(char* buf, size_t size) { return copy_out("Kadrel 0.1.0", buf, size); }

const char* get_base_ver() { return "0.1.0"; }

const char* Zy_Language::get_text(const char* text) const { return text ? text : ""; }
