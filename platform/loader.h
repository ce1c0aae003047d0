#pragma once

// Run-time loading of plug-in modules over dlopen(RTLD_NOW | RTLD_LOCAL).
//
// A Windows module name ("zydwg2008.dll", "x.ocx", "X.DLL") stands for the shared object of
// the same base name with ".so" in the same folder ("zydwg2008.so"); the file is found
// ignoring case. A bare name is looked for beside the program, then beside this library.
// Names are CP936 with either separator.

#include <string>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

using FARPROC = intptr_t (*)();

// The module, or null (GetLastError: ERROR_MOD_NOT_FOUND when no file was found,
// ERROR_BAD_EXE_FORMAT when the file would not load; zy::loader_error() tells more).
ZYPLATFORM_API HMODULE LoadLibraryA(const char* name);
// The exported symbol, or null (ERROR_PROC_NOT_FOUND). Ordinals are not supported.
ZYPLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* name);
ZYPLATFORM_API BOOL FreeLibrary(HMODULE module);
// The full path (CP936) of a loaded module, or of the program for null. Returns the length
// without the NUL; when the buffer is too small, the path is cut, `size` is returned and the
// last error is ERROR_INSUFFICIENT_BUFFER. 0 on failure.
ZYPLATFORM_API DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size);

namespace zy {

// The file a Windows module name maps to (UTF-8), or "" when none exists.
ZYPLATFORM_API std::string find_module_file(std::string_view cp936_name);
// The path (UTF-8) of the loaded file that holds `address`, or "" when none does.
ZYPLATFORM_API std::string module_path_of(const void* address);
// Its folder with a trailing '/', or "".
ZYPLATFORM_API std::string module_dir_of(const void* address);
// The folder of the running program with a trailing '/'.
ZYPLATFORM_API std::string program_dir();
// The loader's message for the calling thread's last failure ("" when none).
ZYPLATFORM_API std::string loader_error();

}  // namespace zy
