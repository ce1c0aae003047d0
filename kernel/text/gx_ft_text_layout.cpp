#include "kernel/text/gx_ft_text_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_glyph_fallback.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_ttf_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/code_points.h"
#include "zybase/zy_font_manage.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Outline units are 1/64 pixel at 64 pixels per em: one em is 4096 units.
constexpr double kUnit = 0.000337890625;
constexpr double kEm = 4096.0;
constexpr double kUnderY = -563.2;
constexpr double kOverY = 3604.48;
constexpr size_t kMaxUnits = 499;
constexpr size_t kMaxFaces = 32;
constexpr size_t kMaxGlyphs = 8192;
constexpr size_t kMaxScratch = 1 << 16;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool name_is_one_of(const char* file, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (gx_font_name_is(file, n)) return true;
  return false;
}

// One glyph's outline as FreeType loads it at the origin, and its advance: a text places it by
// moving the points by whole outline units, which gives the same outline as loading it there.
struct Glyph_Outline {
  bool ok = false;
  long advance = 0;
  int flags = 0;
  std::vector<FT_Vector> points;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::tags)>> tags;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::contours)>> contours;

  // Appends the flattened contours with the outline moved by (dx, dy); `moved` is scratch.
  void flatten_at(long dx, long dy, int steps, std::vector<FT_Vector>& moved,
                  std::vector<Zy_Pt>& pts, std::vector<int>& counts) const;
};

// FreeType stays open for the process; faces are kept per file and face index, since opening
// a collection such as a CJK TTC costs far more than laying out a line. Each face's glyph
// outlines are kept once loaded (texts and dimensions repeat few characters many times). One
// lock covers the library, the cache and every face in use: FreeType faces are not shared
// between threads.
class Face_Cache {
 public:
  std::mutex& lock() { return mutex_; }
  // Scratch arrays of the layout that holds the lock, kept so a text allocates none of them.
  struct Scratch {
    std::vector<Zy_Pt> pts;
    std::vector<int> counts;
    std::vector<FT_Vector> moved;
  };
  Scratch& scratch() { return scratch_; }
  void release() {
    std::lock_guard<std::mutex> guard(mutex_);
    clear();
  }

  // Keeps the cache bounded; called before a layout takes its faces, never while it holds them.
  void make_room() {
    if (faces_.size() + 2 > kMaxFaces) clear();
    // A long text leaves big arrays behind: give them back.
    if (scratch_.pts.capacity() > kMaxScratch) scratch_ = Scratch();
    if (glyph_count_ > kMaxGlyphs) {
      glyphs_.clear();
      glyph_count_ = 0;
    }
  }

  // The outline of glyph `gi` of `face` (loaded without transform at the face's current size,
  // which every layout sets to the same 64 pixels).
  const Glyph_Outline& glyph(FT_Face face, FT_UInt gi) {
    auto [it, added] = glyphs_[face].try_emplace(gi);
    Glyph_Outline& g = it->second;
    if (!added) return g;
    ++glyph_count_;
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return g;  // failures are remembered too
    const FT_Outline& o = face->glyph->outline;
    g.ok = true;
    g.advance = face->glyph->advance.x;
    g.flags = o.flags;
    g.points.assign(o.points, o.points + o.n_points);
    g.tags.assign(o.tags, o.tags + o.n_points);
    g.contours.assign(o.contours, o.contours + o.n_contours);
    return g;
  }

  // Null when the file is no face FreeType can open.
  FT_Face face(const std::string& path, int index) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    auto key = std::make_pair(path, index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FT_Face f = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &f) != 0) f = nullptr;
    faces_.emplace(key, f);  // failures are remembered too
    return f;
  }

 private:
  void clear() {
    for (auto& [k, f] : faces_)
      if (f) FT_Done_Face(f);
    faces_.clear();
    glyphs_.clear();
    glyph_count_ = 0;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
  std::unordered_map<FT_Face, std::unordered_map<FT_UInt, Glyph_Outline>> glyphs_;
  size_t glyph_count_ = 0;
  Scratch scratch_;
};

Face_Cache& cache() {
  static auto* c = new Face_Cache();  // lives as long as the process, as FreeType does
  return *c;
}

std::string default_ttf() {
  char buf[1024] = {};
  return get_default_ttf_fname(buf, sizeof buf) ? zy::to_native_path(buf) : std::string();
}

// Flattens one outline into closed point lists, in outline units: their points one after the
// other in `pts`, their sizes in `counts` (one array for a whole line, not one per contour).
class Flattener {
 public:
  Flattener(std::vector<Zy_Pt>& pts, std::vector<int>& counts, int steps)
      : pts_(pts), counts_(counts), steps_(steps) {}

  void run(FT_Outline* outline) {
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
      auto* self = static_cast<Flattener*>(u);
      self->counts_.push_back(0);
      self->add(*to);
      return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
      static_cast<Flattener*>(u)->add(*to);
      return 0;
    };
    f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      static_cast<Flattener*>(u)->curve(&c, 1, *to);
      return 0;
    };
    f.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      const FT_Vector* c[2] = {c1, c2};
      static_cast<Flattener*>(u)->curve(c, 2, *to);
      return 0;
    };
    FT_Outline_Decompose(outline, &f, this);
  }

 private:
  void add(const FT_Vector& v) {
    at_ = Zy_Pt(double(v.x), double(v.y), 0);
    push(at_);
  }
  void push(const Zy_Pt& p) {
    pts_.push_back(p);
    ++counts_.back();
  }
  // Points at t = k/N, k = 1..N; with no steps the curve keeps only its end.
  void curve(const FT_Vector* const* c, int n, const FT_Vector& to) {
    const Zy_Pt q0 = at_, q3(double(to.x), double(to.y), 0);
    const Zy_Pt q1(double(c[0]->x), double(c[0]->y), 0);
    const Zy_Pt q2 = n == 2 ? Zy_Pt(double(c[1]->x), double(c[1]->y), 0) : q1;
    const int steps = steps_ > 0 ? steps_ : 1;
    for (int k = 1; k <= steps; ++k) {
      const double t = double(k) / steps, s = 1 - t;
      Zy_Pt p;
      if (n == 1) {
        p = Zy_Pt(s * s * q0.x + 2 * t * s * q1.x + t * t * q3.x,
                  s * s * q0.y + 2 * t * s * q1.y + t * t * q3.y, 0);
      } else {
        p = Zy_Pt(s * s * s * q0.x + 3 * s * s * t * q1.x + 3 * s * t * t * q2.x + t * t * t * q3.x,
                  s * s * s * q0.y + 3 * s * s * t * q1.y + 3 * s * t * t * q2.y + t * t * t * q3.y,
                  0);
      }
      push(p);
    }
    at_ = q3;
  }

  std::vector<Zy_Pt>& pts_;
  std::vector<int>& counts_;
  int steps_;
  Zy_Pt at_;
};

void Glyph_Outline::flatten_at(long dx, long dy, int steps, std::vector<FT_Vector>& moved,
                               std::vector<Zy_Pt>& pts, std::vector<int>& counts) const {
  moved.assign(points.begin(), points.end());
  for (FT_Vector& v : moved) {
    v.x += dx;
    v.y += dy;
  }
  FT_Outline o{};
  o.n_contours = static_cast<decltype(o.n_contours)>(contours.size());
  o.n_points = static_cast<decltype(o.n_points)>(moved.size());
  o.points = moved.data();
  o.tags = const_cast<decltype(o.tags)>(tags.data());
  o.contours = const_cast<decltype(o.contours)>(contours.data());
  o.flags = flags;
  Flattener(pts, counts, steps).run(&o);
}

}  // namespace

void gx_ft_release_faces() { cache().release(); }

void gx_flatten_outline(const FT_Outline_& outline, int steps,
                        std::vector<std::vector<Zy_Pt>>& out) {
  std::vector<Zy_Pt> pts;
  std::vector<int> counts;
  Flattener(pts, counts, steps).run(const_cast<FT_Outline*>(&outline));
  size_t at = 0;
  for (int n : counts) {
    const auto first = pts.begin() + std::ptrdiff_t(at);
    out.emplace_back(first, first + n);
    at += size_t(n);
  }
}

std::u16string gx_ttf_units(const char* t, bool symbol, bool has_diameter) {
  std::u16string out;
  if (!t) return out;
  const size_t n = std::strlen(t);
  // A character beyond U+FFFF is its two halves, never only one of them.
  auto put = [&](uint32_t u) {
    if (!u || out.size() + (u > 0xFFFF ? 2 : 1) > kMaxUnits) return;
    if (u > 0xFFFF) {
      out.push_back(char16_t(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(u));
    }
  };
  const std::string_view text(t, n);
  size_t i = 0;
  while (i < n && out.size() < kMaxUnits) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '%' && i + 2 < n && t[i + 1] == '%') {
      uint32_t u = 0;
      switch (lower(t[i + 2])) {
        case '%': u = '%'; break;
        case 'c': u = has_diameter ? 0x2205 : 0x03A6; break;
        case 'd': u = 176; break;
        case 'p': u = 177; break;
        case 'o': u = 1; break;
        case 'u': u = 2; break;
        default: break;
      }
      if (u) {
        put(u);
        i += 3;
        continue;
      }
    }
    char32_t escaped = 0;
    if (const size_t step = c == '\\' ? zy::unicode_escape_at(text, i, &escaped) : 0) {
      // Without the diameter sign in the face, the slashed o stands for it.
      put(escaped == 0x2205 && !has_diameter ? 248 : uint32_t(escaped));
      i += step;
      continue;
    }
    if (symbol) {
      put(0xF000 + c);
      ++i;
      continue;
    }
    size_t len = 1;
    const char32_t u = zy::cp936_char_at(text, i, &len);
    if (zy::is_lead_byte(c) && len < 2) break;  // a lead byte at the end ends the text
    put(u);
    i += len;
  }
  return out;
}

bool ft_text_2_ptsets(const char* text, Zy_Pt* pen, GX_Text_Style* style,
                      GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound, double* advance,
                      int* points) {
  if (points) *points = 0;
  if (!text || !pen || !style || !style->font_lib()) return false;
  GX_Font_Library* lib = style->font_lib();
  const char* file = lib->file_name();
  const std::string face_name = lib->name().to_cp936();
  const bool simsun_name = face_name == zy::utf8_to_cp936("宋体") ||
                           face_name == zy::utf8_to_cp936("新宋体");
  const char* main_file = simsun_name ? "SimSun.ttc" : file;
  const bool half_width = name_is_one_of(file, {"SIMLI.TTF", "SIMYOU.TTF"});
  const bool simsun_file = gx_font_name_is(file, "simsun.ttc");
  const bool symbol_file = name_is_one_of(
      file, {"SYMBOL.TTF", "SANSS___.TTF", "WEBDINGS.TTF", "WINGDING2.TTF", "WINGDING.TTF",
             "WINGDING3.TTF"});
  const int steps = std::max(0, gx_context::settings().get_long_val(gx_setting::long_ttf_outline));

  int index = 0;
  std::string path = gx_ttf_font_path(main_file, &index);
  if (path.empty()) path = default_ttf();
  if (path.empty()) return false;

  Face_Cache& fc = cache();
  std::lock_guard<std::mutex> guard(fc.lock());
  fc.make_room();
  FT_Face main = fc.face(path, index);
  if (!main) return false;
  bool symbol = false;
  if (symbol_file) symbol = FT_Select_Charmap(main, FT_ENCODING_MS_SYMBOL) == 0;
  else FT_Select_Charmap(main, FT_ENCODING_UNICODE);
  FT_Set_Pixel_Sizes(main, 0, 64);
  FT_Face fallback = nullptr;
  if (!simsun_file) {
    int fi = 0;
    std::string fpath = gx_ttf_font_path("SimSun.ttc", &fi);
    if (!fpath.empty()) {
      fallback = fc.face(fpath, 1);
      if (!fallback) fallback = fc.face(fpath, fi);
    }
    if (fallback == main) fallback = nullptr;
    if (fallback) {
      FT_Select_Charmap(fallback, FT_ENCODING_UNICODE);
      FT_Set_Pixel_Sizes(fallback, 0, 64);
    }
  }

  const bool has_diameter = FT_Get_Char_Index(main, 0x2205) != 0;
  const std::u16string units = gx_ttf_units(text, symbol, has_diameter);
  const bool vertical = (style->font_style() & GX_Text_Style::style_vertical) != 0;

  std::vector<Zy_Pt>& pts = fc.scratch().pts;
  std::vector<int>& counts = fc.scratch().counts;
  std::vector<FT_Vector>& moved = fc.scratch().moved;
  pts.clear();
  counts.clear();
  long pen_x = 0, pen_y = 0;
  bool over = false, under = false;
  for (size_t k = 0; k < units.size(); ++k) {
    uint32_t u = units[k];
    if (u == 1) { over = !over; continue; }
    if (u == 2) { under = !under; continue; }
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    }
    FT_Face face = main;
    FT_UInt gi = FT_Get_Char_Index(main, u);
    if (gi == 0 && fallback && (gi = FT_Get_Char_Index(fallback, u)) != 0) face = fallback;
    if (gi == 0) {
      // The faces of the text lack it: any installed face that has it, as a stroke text
      // finds one; with none, the main face's box shows that something is there.
      int fi = 0;
      const std::string fpath = gx_fallback_face_file(u, &fi);
      FT_Face other = fpath.empty() ? nullptr : fc.face(fpath, fi);
      if (other && other != main && FT_Select_Charmap(other, FT_ENCODING_UNICODE) == 0 &&
          FT_Set_Pixel_Sizes(other, 0, 64) == 0 && (gi = FT_Get_Char_Index(other, u)) != 0)
        face = other;
      else if (simsun_file || !fallback)
        continue;
      else
        face = fallback;
    }
    const Glyph_Outline& g = fc.glyph(face, gi);
    if (!g.ok) continue;
    g.flatten_at(pen_x, pen_y, steps, moved, pts, counts);
    const long a = g.advance;
    // The pieces follow the pen, so vertical text gets one under each character.
    auto piece = [&](double y) {
      const double x0 = static_cast<double>(pen_x), yy = static_cast<double>(pen_y) + y;
      const double x1 = x0 + static_cast<double>(a);
      pts.insert(pts.end(),
                 {Zy_Pt(x0, yy, 0), Zy_Pt(x1, yy, 0), Zy_Pt(x1, yy, 0), Zy_Pt(x0, yy, 0)});
      counts.push_back(4);
    };
    if (under) piece(kUnderY);
    if (over) piece(kOverY);
    if (vertical) pen_y -= long(kEm);
    else if (half_width && u < 256) pen_x += a / 2;
    else pen_x += a;
  }

  const double h = style->height(), w = style->width_scale();
  // Blanks draw nothing but still move the pen: a paragraph spaces its words by this.
  if (advance) *advance = h * w * kUnit * double(pen_x);
  if (pts.empty()) return false;

  const Zy_Pt P = *pen;

  Zy_Rect r0;
  r0.init_by_pts(pts.data(), int(pts.size()));
  Zy_Pt b[4] = {Zy_Pt(r0.lt().x, r0.rb().y, 0), r0.rb(), Zy_Pt(r0.rb().x, r0.lt().y, 0), r0.lt()};
  const Zy_Tran S = scale_transf(h * w * kUnit, h * kUnit, 0.0);
  for (Zy_Pt& p : pts) p = p * S;
  for (Zy_Pt& p : b) p = p * S;
  Zy_Pt e[4] = {b[0], b[1], b[2], b[3]};

  double a = style->oblique_angle();
  if (a > 0.0) {
    if (a >= kPi) a -= 2 * kPi;
    if (a != 0.0 && std::fabs(a - kPi / 2) > resabs) {
      const double t = std::tan(a);
      for (Zy_Pt& p : pts) p.x += p.y * t;
      for (Zy_Pt& p : b) p.x += p.y * t;
    }
  }
  const Zy_Tran T = rotate_transf(style->angle()) * translate_transf(P - Zy_Pt(0, 0, 0));
  for (Zy_Pt& p : pts) p = p * T;
  for (int k = 0; k < 4; ++k) {
    b[k] = b[k] * T;
    e[k] = e[k] * T;
  }
  gx_finish_line(style, P, pts, counts, b, e, node, rect, bound);
  if (points) *points = int(pts.size());
  return true;
}
