/*
 * Maps the Windows module calls onto dlopen, dlsym and dlclose. A module name is first turned into
 * the path of an existing file, which LoadLibraryA then opens; the handle it returns is the dlopen
 * handle itself, so GetProcAddress, FreeLibrary and GetModuleFileNameA cast it straight back.
 * Failures to load, look up or unload go through one helper that sets both the last-error code and
 * a per-thread text, read with loader_error().
 */
#include "platform/loader.h"

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <unistd.h>

#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/win_errors.h"

namespace fs = std::filesystem;

namespace zy {

namespace {

thread_local std::string t_loader_error;

void fail(DWORD code, std::string message) {
  SetLastError(code);
  t_loader_error = std::move(message);
}

bool is_windows_module_ext(std::string_view ext) {
  for (const char* e : {".dll", ".ocx", ".drv", ".exe"})
    if (iequals_mbcs(ext, e)) return true;
  return false;
}

// The running program's file, or "" when the system does not tell.
std::string program_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// Accepts regular files, so a folder with a module's name is no match. The result carries the
// spelling on disk, which may differ in case from `path`.
std::string existing(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  if (auto real = resolve_path_nocase(path); real && fs::is_regular_file(*real, ec)) return *real;
  return {};
}

}  // namespace

std::string find_module_file(std::string_view cp936_name) {
  std::string native = to_native_path(cp936_name);
  if (native.empty()) return {};
  // "x.dll" -> "x.so"; a name given with its real extension stays as it is.
  size_t name_at = native.rfind('/');
  // For "plug\X.DLL" the native form is "plug/X.DLL": the name starts at 5 and the dot is at 6,
  // giving "plug/X.so". The dot must lie past the name's first character, so dots in folder names
  // and a leading dot are left alone.
  name_at = name_at == std::string::npos ? 0 : name_at + 1;
  size_t dot = native.rfind('.');
  if (dot != std::string::npos && dot > name_at && is_windows_module_ext(native.substr(dot)))
    native = native.substr(0, dot) + ".so";
  // A name with a folder is tried just there; a relative one goes by the working directory.
  if (native.find('/') != std::string::npos) return existing(native);
  for (const std::string& dir : {program_dir(), module_dir_of(reinterpret_cast<const void*>(
                                                    &find_module_file))}) {
    // An empty folder would turn this into a search of the working directory.
    if (dir.empty()) continue;
    if (std::string p = existing(dir + native); !p.empty()) return p;
  }
  return {};
}

std::string module_path_of(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  fs::path p = fs::weakly_canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : p.string();
}

std::string module_dir_of(const void* address) {
  std::string p = module_path_of(address);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string program_dir() {
  std::string exe = program_path();
  return exe.empty() ? std::string() : fs::path(exe).parent_path().string() + "/";
}

std::string loader_error() { return t_loader_error; }

}  // namespace zy

HMODULE LoadLibraryA(const char* name) {
  if (!name || !*name) {
    zy::fail(ERROR_INVALID_PARAMETER, "no module name");
    return nullptr;
  }
  std::string file = zy::find_module_file(name);
  if (file.empty()) {
    zy::fail(ERROR_MOD_NOT_FOUND, "module not found: " + zy::cp936_to_utf8(name));
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here instead of at their first call. `file` contains
  // a '/', so dlopen skips its own library search. Loads are counted: a second load of the same
  // file needs a second FreeLibrary.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    zy::fail(ERROR_BAD_EXE_FORMAT, why ? why : ("cannot load " + file));
    return nullptr;
  }
  SetLastError(0);
  zy::t_loader_error.clear();
  return reinterpret_cast<HMODULE>(h);
}

// A null `name` falls in the ordinal range too, so it is refused before dlsym.
FARPROC GetProcAddress(HMODULE module, const char* name) {
  // Small integers are ordinals, which shared objects do not have.
  if (!module || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    zy::fail(ERROR_PROC_NOT_FOUND, "no such export");
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(reinterpret_cast<void*>(module), name);
  if (!sym) {
    zy::fail(ERROR_PROC_NOT_FOUND, std::string("no export named ") + name);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    zy::fail(ERROR_INVALID_HANDLE, "no module");
    return FALSE;
  }
  if (dlclose(reinterpret_cast<void*>(module)) != 0) {
    const char* why = dlerror();
    zy::fail(ERROR_INVALID_HANDLE, why ? why : "cannot unload");
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size) {
  std::string path;
  if (!module) {
    path = zy::program_path();
  } else {
    link_map* lm = nullptr;
    if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name)
      path = lm->l_name;
  }
  if (path.empty() || !buf || size == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string cp = zy::from_native_path(path);
  // With size 10, a 9-byte path fits and returns 9; a 10-byte path is cut to 9 bytes plus the NUL
  // and returns 10, so a result equal to `size` means a cut.
  if (cp.size() + 1 > size) {
    std::memcpy(buf, cp.data(), size - 1);
    buf[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buf, cp.c_str(), cp.size() + 1);
  return DWORD(cp.size());
}
