#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/win_types.h"
#include "zybase/zy_void_list.h"
#include "zybase/zybase_export.h"

// Process-wide values and services of the base library. Nothing here reads a file or the
// environment while the library loads; the directory routines look at the environment and
// the library's own location each time they are called.

// Absolute length tolerance: points closer than this are the same point.
ZYBASE_API extern double resabs;
// Relative (machine) tolerance for comparing normalised quantities.
ZYBASE_API extern double resmch;

// True: drawing y grows upward on screen (texts upright); false: texts mirrored in y.
ZYBASE_API extern bool g_y_dir;
// Set while a rubber-band drag is being drawn. One per thread: the window's drag must not
// turn a worker's drawing (an export, a read's layout) into the preview form.
ZYBASE_API extern thread_local bool g_is_rubbering;
// Milliseconds the last paint took; written by frames, read by dialogs on any thread.
ZYBASE_API extern std::atomic<int> g_draw_time;
// Drawings being opened (borrowed pointers).
ZYBASE_API extern Zy_Void_List g_opening_drawing_list;
// Version number of the application, as the version dialog shows it.
ZYBASE_API extern int g_app_version;

// Size of the buffers callers hand to the char* directory and version routines when they
// pass none (the plug-ins reserve 128 bytes).
inline constexpr size_t ZY_DIR_BUF = 128;

// The folder of the installed libraries, where plug-ins lie ($ZY_SYSTEM_DIR when set);
// as a file-system (UTF-8) path ending in '/'.
ZYBASE_API std::string get_system_dir();
// <prefix>/share/kadrel/support/ ($ZY_SUPPORT_DIR when set), ending in '/'.
ZYBASE_API std::string get_support_dir();
// <prefix>/share/kadrel/fonts/ ($ZY_FONTS_DIR when set), ending in '/'.
ZYBASE_API std::string get_fonts_dir();
// The same as code-page-936 text, as kernel strings are kept, copied into buf of size bytes.
// A path that does not fit leaves buf empty and gives false (never a cut path).
ZYBASE_API bool get_system_dir(char* buf, size_t size = ZY_DIR_BUF);
ZYBASE_API bool get_support_dir(char* buf, size_t size = ZY_DIR_BUF);
ZYBASE_API bool get_fonts_dir(char* buf, size_t size = ZY_DIR_BUF);

// The application title (code page 936): caption of message boxes and print job name;
// "Kadrel" until replaced. A null title is ignored.
ZYBASE_API void set_app_title(const char* title);
ZYBASE_API const char* get_app_title();
// Hooks the viewer calls when a window or dialog gains focus; the title stays as it is and
// nothing else happens on this platform.
ZYBASE_API void set_app_wnd_title();
ZYBASE_API void set_dlg_title(HWND dlg);

// The last error text of the calling thread ("" when none); null clears it.
ZYBASE_API void set_last_error_msg(const char* text);
ZYBASE_API const char* get_last_error_msg();

// Version texts for the version dialog.
ZYBASE_API const char* get_version_info();
ZYBASE_API int get_version_no();
// The full version text copied into buf (size bytes); false (buf empty) when it does not fit.
ZYBASE_API bool get_full_ver(char* buf, size_t size = ZY_DIR_BUF);
ZYBASE_API const char* get_base_ver();

// Text translation table used by the kernel and the viewer. Texts have no translations on
// this system: get_text returns its argument ("" for null).
class ZYBASE_API Zy_Language {
public:
  const char* get_text(const char* text) const;
};
ZYBASE_API extern Zy_Language g_language;
