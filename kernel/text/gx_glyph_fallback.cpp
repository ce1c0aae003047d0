#include "kernel/text/gx_glyph_fallback.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

// Font units per em to the text cell: a shape font's height is about its capitals', which
// are some three quarters of an em, so an em is drawn at 1.3 cells.
constexpr double kEmPerCell = 1.3;
// The box of a character no face has: most of a cell wide, a cell high.
constexpr double kBoxWidth = 0.7;
// The gap shape fonts leave after a character, in cells (a third of the height in every font
// shipped). A face's own bearings are made for its own letters: beside shape-font letters they
// crowd the next one and push the previous away, so a face's glyph starts where the pen is
// and leaves this gap after its ink.
constexpr double kGapCells = 1.0 / 3.0;
// Characters remembered; a text cannot make the cache grow past this (it starts again).
constexpr size_t kMaxGlyphs = 4096;
// Segments per curve of an outline.
constexpr int kCurveSteps = 6;

// One character's strokes in cells (x right from the pen, y up from the baseline) and its
// advance.
struct Glyph {
  bool found = false;
  std::vector<std::vector<Zy_Pt>> strokes;
  double advance = 0;
};

}  // namespace

std::string gx_fallback_face_file(uint32_t u, int* index) {
  if (index) *index = 0;
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, u);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddCharSet(pat, FC_CHARSET, chars);
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  FcCharSetDestroy(chars);
  if (!match) return {};
  // The best match may still lack the character: then no installed face has it.
  FcCharSet* has = nullptr;
  FcChar8* file = nullptr;
  int at = 0;
  std::string path;
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
      FcCharSetHasChar(has, u) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      file)
    path = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(match, FC_INDEX, 0, &at) != FcResultMatch) at = 0;
  FcPatternDestroy(match);
  if (index && !path.empty()) *index = at;
  return path;
}

namespace {

class Outline_Strokes {
 public:
  explicit Outline_Strokes(double scale) : scale_(scale) {}
  std::vector<std::vector<Zy_Pt>> strokes;

  void run(FT_Outline* outline) {
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
      auto* self = static_cast<Outline_Strokes*>(u);
      self->close();
      self->strokes.emplace_back();
      self->add(point(*to));
      return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
      static_cast<Outline_Strokes*>(u)->add(point(*to));
      return 0;
    };
    f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto* self = static_cast<Outline_Strokes*>(u);
      const Zy_Pt a = self->at_, b = point(*c), e = point(*to);
      for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = double(i) / kCurveSteps, s = 1 - t;
        self->add(Zy_Pt(s * s * a.x + 2 * s * t * b.x + t * t * e.x,
                        s * s * a.y + 2 * s * t * b.y + t * t * e.y, 0));
      }
      return 0;
    };
    f.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto* self = static_cast<Outline_Strokes*>(u);
      const Zy_Pt a = self->at_, b = point(*c1), c = point(*c2), e = point(*to);
      for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = double(i) / kCurveSteps, s = 1 - t;
        const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
        self->add(Zy_Pt(k0 * a.x + k1 * b.x + k2 * c.x + k3 * e.x,
                        k0 * a.y + k1 * b.y + k2 * c.y + k3 * e.y, 0));
      }
      return 0;
    };
    FT_Outline_Decompose(outline, &f, this);
    close();
    for (auto& s : strokes)
      for (Zy_Pt& p : s) p = Zy_Pt(p.x * scale_, p.y * scale_, 0);
  }

 private:
  static Zy_Pt point(const FT_Vector& v) { return Zy_Pt(double(v.x), double(v.y), 0); }
  void add(const Zy_Pt& p) {
    at_ = p;
    if (!strokes.empty()) strokes.back().push_back(p);
  }
  // Contours are closed shapes: the last point returns to the first.
  void close() {
    if (!strokes.empty() && strokes.back().size() > 1) strokes.back().push_back(strokes.back().front());
  }
  double scale_;
  Zy_Pt at_;
};

// Faces by code point through fontconfig, opened with FreeType once per file; both live as
// long as the process. One lock: FreeType faces are not shared between threads.
class Fallback_Faces {
 public:
  std::mutex& lock() { return mutex_; }

  const Glyph& glyph(uint32_t u) {
    auto it = glyphs_.find(u);
    if (it != glyphs_.end()) return it->second;
    if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
    return glyphs_.emplace(u, make(u)).first->second;
  }

 private:
  Glyph make(uint32_t u) {
    Glyph g;
    FT_Face face = face_for(u);
    const FT_UInt index = face ? FT_Get_Char_Index(face, u) : 0;
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->units_per_EM == 0)
      return g;
    const double scale = kEmPerCell / face->units_per_EM;
    Outline_Strokes strokes(scale);
    strokes.run(&face->glyph->outline);
    g.found = true;
    g.strokes = std::move(strokes.strokes);
    double left = 0, right = 0;
    bool inked = false;
    for (const auto& stroke : g.strokes)
      for (const Zy_Pt& p : stroke) {
        left = inked ? std::min(left, p.x) : p.x;
        right = inked ? std::max(right, p.x) : p.x;
        inked = true;
      }
    if (!inked) {
      // A blank of the face keeps its own advance.
      g.advance = double(face->glyph->metrics.horiAdvance) * scale;
      return g;
    }
    for (auto& stroke : g.strokes)
      for (Zy_Pt& p : stroke) p.x -= left;
    g.advance = right - left + kGapCells;
    return g;
  }

  FT_Face face_for(uint32_t u) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    int index = 0;
    const std::string path = gx_fallback_face_file(u, &index);
    if (path.empty()) return nullptr;
    const auto key = std::make_pair(path, index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FT_Face f = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &f) != 0) f = nullptr;
    faces_.emplace(key, f);  // failures are remembered too
    return f;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
  std::map<uint32_t, Glyph> glyphs_;
};

Fallback_Faces& faces() {
  static auto* f = new Fallback_Faces();  // lives as long as the process, as FreeType does
  return *f;
}

void add_stroke(Zy_Void_List& out, const std::vector<Zy_Pt>& pts) {
  auto* l = new Zy_Pt_List();
  for (const Zy_Pt& p : pts) l->add_tail(p);
  out.add(l);
}

}  // namespace

bool gx_fallback_glyph(uint32_t u, Zy_Void_List& out, Zy_Pt& pen, double h, double w,
                       bool vertical) {
  const Zy_Pt at = pen;
  double advance = 0;
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(faces().lock());
    const Glyph& g = faces().glyph(u);
    found = g.found;
    if (found) {
      for (const auto& stroke : g.strokes) {
        if (stroke.size() < 2) continue;
        std::vector<Zy_Pt> placed;
        placed.reserve(stroke.size());
        for (const Zy_Pt& p : stroke) placed.emplace_back(at.x + p.x * h * w, at.y + p.y * h, at.z);
        add_stroke(out, placed);
      }
      advance = g.advance * h * w;
    }
  }
  if (!found) {
    const double bw = kBoxWidth * h * w;
    const double x0 = at.x + 0.1 * h * w;
    add_stroke(out, {Zy_Pt(x0, at.y, at.z), Zy_Pt(x0 + bw, at.y, at.z), Zy_Pt(x0 + bw, at.y + h, at.z),
                     Zy_Pt(x0, at.y + h, at.z), Zy_Pt(x0, at.y, at.z)});
    advance = (kBoxWidth + 0.2) * h * w;
  }
  if (vertical) pen.y -= h * 1.1;
  else pen.x += advance;
  return found;
}
