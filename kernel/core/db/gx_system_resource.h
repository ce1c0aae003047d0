#pragma once

// GX_System_Resource: what the kernel keeps beside the drawings, once per process as
// g_system_resource: the base library's directories, the line types of the line-type library
// file "vantor.lin", and a cache of loaded font libraries. Ownership: it owns its line types
// (drawings take copies) and its font libraries, and deletes both when it goes. A read on a
// worker thread loads fonts while frames on the window thread look them up: both lists are
// guarded, and nothing is loaded with the guard held.

#include <mutex>
#include <shared_mutex>
#include <string>

#include "kernel/zykern_export.h"
#include "zybase/zy_void_list.h"

class GX_Font_Library;
class GX_Line_Type;

class ZYKERN_API GX_System_Resource {
 public:
  // Font library kinds a factory is registered for.
  enum Font_Kind { font_truetype = 0, font_shx = 1, font_shp = 2, font_kinds = 3 };
  // Makes the library of `path` (whose file-name part is `file_name`); null when the file
  // yields nothing usable. Ownership passes to the caller.
  using Font_Factory = GX_Font_Library* (*)(const char* path, const char* file_name);
  static constexpr const char* kLineTypeFile = "vantor.lin";
  // A line-type library larger than this is not read (the published one is a few KB).
  static constexpr long kMaxLineTypeFile = 4L * 1024 * 1024;
  static constexpr int kMaxLineTypes = 10000;

  // Sets the application title and fills the directories. The line-type library is read when
  // the line types are first asked for, unless the host has filled or emptied the list first.
  GX_System_Resource();
  virtual ~GX_System_Resource();
  GX_System_Resource(const GX_System_Resource&) = delete;
  GX_System_Resource& operator=(const GX_System_Resource&) = delete;

  const char* fonts_dir() const { return fonts_dir_.c_str(); }
  const char* support_dir() const { return support_dir_.c_str(); }
  const char* system_dir() const { return system_dir_.c_str(); }
  // The lists themselves, unguarded: for a host at a quiet moment, when no read runs.
  Zy_Void_List& linetype_list() {
    read_line_types_once();
    return line_types_;
  }
  Zy_Void_List& fontlib_list() { return font_libs_; }

  bool init_dir();
  // Reads "vantor.lin" from the support directory (replacing the line types held).
  bool init_ltype_list();
  // Reads a line-type library file (opened read-only; CRLF lines accepted) and appends its
  // line types. False when the file cannot be opened or is too large.
  bool read_ltype_file(const char* path);
  void free_line_types();
  // First line type of that name, ignoring case; null when none.
  GX_Line_Type* find_line_type(const char* name);
  // First cached font library whose file name or name equals `name`, ignoring case.
  GX_Font_Library* get_fontlib(const char* name);
  // Loads a font library through the factory of its kind (by extension: ttf/ttc, shx, shp;
  // anything else gives the TrueType library of "simsun.ttc") and caches it. Null for an
  // empty path, one starting with '*', '.', '?' or '\', when no factory is registered for the
  // kind, or when the factory yields nothing. Absolute paths ('/...') are accepted.
  GX_Font_Library* load_font(const char* path);
  // The cached library of `name` (as get_fontlib), else one loaded from it (as load_font).
  // Two threads asking for the same font at once get the same library.
  GX_Font_Library* get_or_load_font(const char* name);
  // Deletes every cached font library (no text may be laid out meanwhile), then tells the listeners (holders of borrowed fonts
  // outside the drawings, such as the default text style) so they drop their pointers.
  void free();
  using Free_Listener = void (*)();
  // Adds a listener called by every free(); adding one twice calls it once.
  static void add_free_listener(Free_Listener listener);

  // Registers the factory of a kind (null removes it); returns the previous one.
  static Font_Factory register_font_factory(Font_Kind kind, Font_Factory factory);

 private:
  // Reads "vantor.lin" the first time the line types are asked for; once the list has been
  // read, filled or emptied otherwise, never.
  void read_line_types_once();
  bool append_ltype_file(const char* path);
  void free_fonts();
  GX_Font_Library* find_font(const char* name) const;  // the guard held
  // Makes the library of `path` with no guard held; null as load_font says.
  GX_Font_Library* make_font(const char* path);

  std::string system_dir_, fonts_dir_, support_dir_;
  // Guards both lists; lookups share it.
  mutable std::shared_mutex lists_mutex_;
  Zy_Void_List line_types_;
  std::once_flag line_types_read_;
  Zy_Void_List font_libs_;
};

ZYKERN_API extern GX_System_Resource g_system_resource;
