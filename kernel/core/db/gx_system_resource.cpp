#include "kernel/core/db/gx_system_resource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_undo_redo.h"
#include "platform/codec.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"

namespace {

GX_System_Resource::Font_Factory g_factories[GX_System_Resource::font_kinds] = {};

// Font files that failed to load. A drawing that names a font the fonts folder lacks asks
// for it again with every text and dimension style it makes; each ask is a search of the
// folder. The answers are forgotten when the folder changes (another folder, modification
// time or inode; a folder changed in the last moments is searched afresh) or a font kind
// gets another factory.
class Failed_Loads {
 public:
  bool known(const std::string& dir, const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    return same_folder(dir) && failed_.count(path) > 0;
  }
  void add(const std::string& dir, const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Names come from drawings: a hostile file could name endless fonts.
    if (failed_.size() >= 4096) failed_.clear();
    if (same_folder(dir)) failed_.insert(path);
  }
  void forget() {
    std::lock_guard<std::mutex> guard(mutex_);
    failed_.clear();
  }

 private:
  // False while the folder is fresh; drops the answers kept for another state of it.
  bool same_folder(const std::string& dir) {
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0) st = {};
    if (dir != dir_ || st.st_ino != ino_ || st.st_mtim.tv_sec != sec_ ||
        st.st_mtim.tv_nsec != nsec_) {
      failed_.clear();
      dir_ = dir;
      ino_ = st.st_ino;
      sec_ = st.st_mtim.tv_sec;
      nsec_ = st.st_mtim.tv_nsec;
    }
    return st.st_ino == 0 || std::time(nullptr) - st.st_mtim.tv_sec >= 2;
  }

  std::mutex mutex_;
  std::string dir_;
  ino_t ino_ = 0;
  time_t sec_ = 0;
  long nsec_ = 0;
  std::unordered_set<std::string> failed_;
};

// Listeners of free(), never destroyed: the process's own resources free at exit.
std::vector<GX_System_Resource::Free_Listener>& free_listeners() {
  static auto* l = new std::vector<GX_System_Resource::Free_Listener>();
  return *l;
}

Failed_Loads& failed_loads() {
  static auto* f = new Failed_Loads();  // fonts may be asked for while the process ends
  return *f;
}

struct File_Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The text up to the end of the line (the newline consumed, not kept; a CR before it dropped).
std::string rest_of_line(const std::string& s, size_t& i) {
  size_t end = s.find('\n', i);
  if (end == std::string::npos) end = s.size();
  std::string line = s.substr(i, end - i);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  i = end < s.size() ? end + 1 : end;
  return line;
}

}  // namespace

GX_Font_Library::~GX_Font_Library() = default;

GX_Font_Char* GX_Font_Library::font_char_set(uint16_t) { return nullptr; }

double GX_Font_Library::height() const { return 1.0; }

bool GX_Font_Library::char_2_ptlist(uint32_t, Zy_Void_List&, Zy_Pt&, double, double, bool) {
  return false;
}

GX_System_Resource g_system_resource;

GX_System_Resource::GX_System_Resource() {
  set_app_title("Kadrel");
  init_dir();
}

GX_System_Resource::~GX_System_Resource() {
  // The process is ending: the listeners' objects may be gone already, so none is told.
  free_fonts();
  free_line_types();
}

bool GX_System_Resource::init_dir() {
  system_dir_ = get_system_dir();
  fonts_dir_ = get_fonts_dir();
  support_dir_ = get_support_dir();
  return true;
}

void GX_System_Resource::read_line_types_once() {
  // Not at the library's start: a program that draws no line type of the library (most
  // drawings bring their own) does not read it, nor the shape fonts its line types name.
  std::call_once(line_types_read_, [this] {
    std::string path = support_dir_ + kLineTypeFile;
    append_ltype_file(path.c_str());
  });
}

bool GX_System_Resource::init_ltype_list() {
  free_line_types();
  std::string path = support_dir_ + kLineTypeFile;
  return read_ltype_file(path.c_str());
}

bool GX_System_Resource::read_ltype_file(const char* path) {
  // What the host reads comes after the library's own, as when that was read at the start.
  read_line_types_once();
  return append_ltype_file(path);
}

bool GX_System_Resource::append_ltype_file(const char* path) {
  if (!path) return false;
  // Read-only: the support folder of an installed program is not writable.
  std::unique_ptr<FILE, File_Closer> f(std::fopen(path, "r"));
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    text.append(buf, got);
    if (long(text.size()) > kMaxLineTypeFile) return false;
  }

  GX_Undo_Pause pause;
  std::unique_ptr<GX_Line_Type> waiting;
  // Parsed apart and added at the end: a line type's shapes may load a font file.
  std::vector<std::unique_ptr<GX_Line_Type>> read;
  int added = 0;
  size_t i = 0;
  while (i < text.size() && added < kMaxLineTypes) {
    char c = text[i++];
    if (c == '*') {
      // A header replaces a header still waiting for its definition.
      waiting = std::make_unique<GX_Line_Type>();
      std::string header = rest_of_line(text, i);
      waiting->init_dec(header.c_str());
    } else if (c == ';') {
      rest_of_line(text, i);
    } else if (c == 'A') {
      std::string def = "A" + rest_of_line(text, i);
      if (waiting) {
        waiting->init_data(def.c_str());
        read.push_back(std::move(waiting));
        ++added;
      }
    }
  }
  std::unique_lock<std::shared_mutex> lock(lists_mutex_);
  for (auto& t : read) line_types_.add(t.release());
  return true;
}

void GX_System_Resource::free_line_types() {
  std::call_once(line_types_read_, [] {});
  std::unique_lock<std::shared_mutex> lock(lists_mutex_);
  for (Zy_Void_Node* n = line_types_.head(); n; n = n->next())
    delete static_cast<GX_Line_Type*>(n->data());
  line_types_.emptyYourself();
}

GX_Line_Type* GX_System_Resource::find_line_type(const char* name) {
  if (!name) return nullptr;
  read_line_types_once();
  std::shared_lock<std::shared_mutex> lock(lists_mutex_);
  for (Zy_Void_Node* n = line_types_.head(); n; n = n->next()) {
    auto* t = static_cast<GX_Line_Type*>(n->data());
    if (zy::iequals_mbcs(t->name(), name)) return t;
  }
  return nullptr;
}

GX_Font_Library* GX_System_Resource::get_fontlib(const char* name) {
  if (!name) return nullptr;
  std::shared_lock<std::shared_mutex> lock(lists_mutex_);
  return find_font(name);
}

GX_Font_Library* GX_System_Resource::find_font(const char* name) const {
  for (Zy_Void_Node* n = font_libs_.head(); n; n = n->next()) {
    auto* lib = static_cast<GX_Font_Library*>(n->data());
    const char* file = lib->file_name();
    if (file && zy::iequals_mbcs(file, name)) return lib;
    std::string lib_name = lib->name().to_cp936();
    if (zy::iequals_mbcs(lib_name, name)) return lib;
  }
  return nullptr;
}

GX_Font_Library* GX_System_Resource::load_font(const char* path) {
  GX_Font_Library* lib = make_font(path);
  if (lib) {
    std::unique_lock<std::shared_mutex> lock(lists_mutex_);
    font_libs_.add(lib);
  }
  return lib;
}

GX_Font_Library* GX_System_Resource::get_or_load_font(const char* name) {
  if (GX_Font_Library* lib = get_fontlib(name)) return lib;
  std::unique_ptr<GX_Font_Library> made(make_font(name));
  if (!made) return nullptr;
  std::unique_lock<std::shared_mutex> lock(lists_mutex_);
  if (GX_Font_Library* first = find_font(name)) return first;  // another thread's came first
  font_libs_.add(made.get());
  return made.release();
}

GX_Font_Library* GX_System_Resource::make_font(const char* path) {
  if (!path) return nullptr;
  switch (path[0]) {
    case '\0': case '*': case '.': case '?': case '\\':
      return nullptr;
    default:
      break;
  }
  std::string p(path);
  const std::string dir = fonts_dir_;
  if (failed_loads().known(dir, p)) return nullptr;
  size_t slash = p.find_last_of("/\\");
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  GX_Undo_Pause pause;
  GX_Font_Library* lib = nullptr;
  bool tried = false;
  auto make = [&](Font_Kind kind, const char* f_path, const char* f_file) {
    if (!g_factories[kind]) return;
    tried = true;
    lib = g_factories[kind](f_path, f_file);
  };
  if (is_file_ext(file.c_str(), "ttf") || is_file_ext(file.c_str(), "ttc")) {
    make(font_truetype, path, file.c_str());
  } else if (is_file_ext(file.c_str(), "shx")) {
    make(font_shx, path, file.c_str());
  } else if (is_file_ext(file.c_str(), "shp")) {
    make(font_shp, path, file.c_str());
  } else {
    make(font_truetype, "simsun.ttc", "simsun.ttc");
  }
  if (!lib && tried) failed_loads().add(dir, p);
  return lib;
}

void GX_System_Resource::free() {
  free_fonts();
  for (Free_Listener l : free_listeners()) l();
}

void GX_System_Resource::free_fonts() {
  std::unique_lock<std::shared_mutex> lock(lists_mutex_);
  for (Zy_Void_Node* n = font_libs_.head(); n; n = n->next())
    delete static_cast<GX_Font_Library*>(n->data());
  font_libs_.emptyYourself();
  failed_loads().forget();
}

void GX_System_Resource::add_free_listener(Free_Listener listener) {
  auto& l = free_listeners();
  if (listener && std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

GX_System_Resource::Font_Factory GX_System_Resource::register_font_factory(Font_Kind kind,
                                                                         Font_Factory factory) {
  if (kind < 0 || kind >= font_kinds) return nullptr;
  Font_Factory previous = g_factories[kind];
  g_factories[kind] = factory;
  failed_loads().forget();
  return previous;
}
