#include "kernel/text/gx_ttf_files.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kernel/core/db/gx_system_resource.h"
#include "kernel/text/gx_font_files.h"
#include "platform/codec.h"
#include "platform/fonts/font_engine.h"

namespace {

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Faces the Windows font table lists under another name.
std::string search_key(const std::string& face) {
  static const struct {
    const char* face;
    const char* key;
  } renames[] = {{"新宋体", "宋体"}, {"楷体_GB2312", "楷体"}, {"仿宋_GB2312", "仿宋体"}};
  for (const auto& r : renames)
    if (ascii_lower(face) == ascii_lower(r.face)) return r.key;
  return face;
}

std::string base_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<GX_Font_Entry> list_installed() {
  std::vector<GX_Font_Entry> out;
  if (!FcInit()) return out;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  if (!set) return out;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    GX_Font_Entry e;
    e.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) e.index = index & 0xFFFF;
    FcChar8* fam = nullptr;
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
      if (k) e.name += " & ";
      e.name += reinterpret_cast<const char*>(fam);
    }
    e.name += " (TrueType)";
    out.push_back(std::move(e));
  }
  FcFontSetDestroy(set);
  std::sort(out.begin(), out.end(), [](const GX_Font_Entry& a, const GX_Font_Entry& b) {
    return a.file != b.file ? a.file < b.file : a.index < b.index;
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const GX_Font_Entry& a, const GX_Font_Entry& b) {
                          return a.file == b.file && a.index == b.index;
                        }),
            out.end());
  return out;
}

}  // namespace

bool gx_entry_names_face(const std::string& entry_name, const std::string& face) {
  if (face.empty()) return false;
  const std::string want = ascii_lower(face);
  std::string faces = entry_name.substr(0, entry_name.find(" ("));
  size_t at = 0;
  while (at <= faces.size()) {
    size_t amp = faces.find(" & ", at);
    std::string one = faces.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    if (ascii_lower(one) == want) return true;
    if (amp == std::string::npos) break;
    at = amp + 3;
  }
  return false;
}

const GX_Font_Entry* gx_find_font_entry(const std::vector<GX_Font_Entry>& table,
                                        const char* face) {
  if (!face || !*face) return nullptr;
  const std::string key = search_key(zy::cp936_to_utf8(face));
  for (const GX_Font_Entry& e : table)
    if (gx_entry_names_face(e.name, key)) return &e;
  return nullptr;
}

const std::vector<GX_Font_Entry>& gx_installed_fonts() {
  static const std::vector<GX_Font_Entry> table = list_installed();
  return table;
}

bool api_gx_get_font_filename(const char* face, std::string* file, int* index) {
  if (!face || !*face) return false;
  if (const GX_Font_Entry* e = gx_find_font_entry(gx_installed_fonts(), face)) {
    if (file) *file = e->file;
    if (index) *index = e->index;
    return true;
  }
  const std::string key = zy::utf8_to_cp936(search_key(zy::cp936_to_utf8(face)));
  zy::fonts::FaceMatch m = zy::fonts::match_face(key, 400, false);
  if (!m.exact || m.file.empty()) return false;
  if (file) *file = m.file;
  if (index) *index = m.index;
  return true;
}

namespace {

std::string find_ttf_path(const std::string& base, int& index) {
  std::string path = gx_font_file_path(base.c_str());
  if (!path.empty()) return path;
  zy::fonts::FaceMatch m = zy::fonts::match_face(base, 400, false);
  if (m.exact && !m.file.empty()) {
    index = m.index;
    return m.file;
  }
  const std::string want = ascii_lower(zy::cp936_to_utf8(base));
  for (const GX_Font_Entry& e : gx_installed_fonts()) {
    if (ascii_lower(base_of(e.file)) == want) {
      index = e.index;
      return e.file;
    }
  }
  return {};
}

// The fonts folder as a hold on this thread found it first (gx_ttf_files.h).
struct Folder_Seen {
  int holds = 0;
  bool taken = false;
  std::string dir;
  struct stat st {};
};
thread_local Folder_Seen t_seen;

// The state of the fonts folder `dir`: zeros when it is missing.
struct stat folder_state(const std::string& dir) {
  if (t_seen.holds > 0 && t_seen.taken && t_seen.dir == dir) return t_seen.st;
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0) st = {};
  if (t_seen.holds > 0) {
    t_seen.taken = true;
    t_seen.dir = dir;
    t_seen.st = st;
  }
  return st;
}

// Every text layout asks for its file (and the fallback face's) again, and an answer costs a
// listing of the fonts folder and a walk of the installed faces. Answers are kept per folder
// while its entries stay as they were (same modification time and inode), so a font copied
// in or removed is seen at once; a missing folder counts as one state, left when it appears.
class Path_Cache {
 public:
  std::string find(const std::string& base, int& index) {
    const std::string dir = g_system_resource.fonts_dir();
    const struct stat st = folder_state(dir);
    // A folder changed in the last moments may change again within the same clock tick
    // without a new time: it is read afresh until it has been still for a while. (A missing
    // one reads as of time 0.)
    if (std::time(nullptr) - st.st_mtim.tv_sec < 2) return find_ttf_path(base, index);
    std::lock_guard<std::mutex> guard(lock_);
    if (dir != dir_ || st.st_ino != ino_ || st.st_mtim.tv_sec != sec_ ||
        st.st_mtim.tv_nsec != nsec_) {
      answers_.clear();
      dir_ = dir;
      ino_ = st.st_ino;
      sec_ = st.st_mtim.tv_sec;
      nsec_ = st.st_mtim.tv_nsec;
    }
    if (auto it = answers_.find(base); it != answers_.end()) {
      index = it->second.second;
      return it->second.first;
    }
    // Names come from drawings: a hostile file could name endless fonts.
    if (answers_.size() >= 4096) answers_.clear();
    std::string path = find_ttf_path(base, index);
    answers_.emplace(base, std::make_pair(path, index));
    return path;
  }

 private:
  std::mutex lock_;
  std::string dir_;
  ino_t ino_ = 0;
  time_t sec_ = 0;
  long nsec_ = 0;
  std::unordered_map<std::string, std::pair<std::string, int>> answers_;
};

}  // namespace

GX_Font_Folder_Hold::GX_Font_Folder_Hold() { ++t_seen.holds; }

GX_Font_Folder_Hold::~GX_Font_Folder_Hold() {
  // What the last hold saw is forgotten; most holds (a frame's paragraphs drawn as boxes)
  // looked at nothing, and have nothing to clear.
  Folder_Seen& seen = t_seen;
  if (--seen.holds == 0 && seen.taken) seen = Folder_Seen{};
}

std::string gx_ttf_font_path(const char* name, int* index) {
  if (index) *index = 0;
  const std::string base = gx_font_base_name(name);
  if (base.empty()) return {};
  static Path_Cache cache;
  int i = 0;
  std::string path = cache.find(base, i);
  if (index) *index = i;
  return path;
}
