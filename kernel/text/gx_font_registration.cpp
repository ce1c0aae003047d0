// Hands the text layer's font libraries to the kernel resources' font cache and resolves the
// shape elements of line types. Registered ahead of the other static objects of the library,
// so that the line types read while the resources are built already find their shapes.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shx_library.h"
#include "kernel/text/gx_ttf_library.h"

namespace {

// A library holding the file's glyphs, or those of the fallback font when the file is
// missing or yields none. It keeps the requested name, so the cache finds it again by it.
GX_Font_Library* make_shx(const char*, const char* file) {
  if (!file || !*file) return nullptr;
  auto* lib = new GX_Shx_Library();
  lib->name() = file;
  lib->file_name(file);
  if (lib->load_shx_file(file) && lib->has_glyphs()) return lib;
  const char* sub = gx_font_substitute(file);
  if (!gx_font_name_is(file, sub)) {
    lib->char_list().kill_all();
    if (lib->load_shx_file(sub) && lib->has_glyphs()) return lib;
  }
  delete lib;
  return nullptr;
}

// An SHP file that cannot be read is not cached as an empty library: the name is drawn with
// its fallback SHX font instead.
GX_Font_Library* make_shp(const char* path, const char* file) {
  if (!file || !*file) return nullptr;
  if (!gx_font_file_path(file).empty()) {
    auto* lib = new GX_Shp_Library(file);
    if (lib->glyph_count() > 0) return lib;
    delete lib;
  }
  return make_shx(path, file);
}

// A TrueType library names its face; drawing it needs no file here, so it is always made.
GX_Font_Library* make_ttf(const char*, const char* file) {
  if (!file || !*file) return nullptr;
  return new GX_TTF_Library(file);
}

// Shape files of line types are held here for the life of the process, apart from the font
// cache, because line types keep pointers to their shapes and the cache can be emptied. Line
// types are parsed by reads on a worker and by the window thread alike, hence the lock.
Zy_Shx_Char* resolve_shape(const char* name, const char* file) {
  static std::map<std::string, std::unique_ptr<GX_Shx_Library>> shape_files;
  static std::mutex lock;
  if (!name || !*name || !file || !*file) return nullptr;
  std::string base = gx_font_base_name(file);
  if (base.empty()) return nullptr;
  if (base.find('.') == std::string::npos) base += ".shx";
  std::string key;
  for (char c : base) key += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  std::lock_guard<std::mutex> guard(lock);
  auto it = shape_files.find(key);
  if (it == shape_files.end()) {
    GX_Undo_Pause pause;
    auto lib = std::make_unique<GX_Shx_Library>();
    lib->name() = base.c_str();
    lib->file_name(base.c_str());
    lib->load_shx_file(base.c_str());
    it = shape_files.emplace(key, std::move(lib)).first;
  }
  return it->second->char_list().find_by_name(name);
}

struct Registration {
  Registration() {
    GX_System_Resource::register_font_factory(GX_System_Resource::font_shx, &make_shx);
    GX_System_Resource::register_font_factory(GX_System_Resource::font_shp, &make_shp);
    GX_System_Resource::register_font_factory(GX_System_Resource::font_truetype, &make_ttf);
    GX_Line_Type::shape_resolver = &resolve_shape;
  }
};

__attribute__((init_priority(200))) Registration g_registration;

}  // namespace
