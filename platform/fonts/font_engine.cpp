// Realised fonts over FreeType, and the process-wide cache of them.
//
// Each realised font owns its own FT_Face (FreeType faces hold one size and one loaded glyph at
// a time, so sharing one across sizes and threads would need a lock around every call anyway);
// FreeType maps the file, so faces of one file share its pages. Creating and freeing faces
// goes through one library lock, as FreeType requires; everything else a font does is guarded
// by the font's own lock.

#include "platform/fonts/font_internal.h"

#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace zy::fonts {
namespace {

// GDI's choice when a request leaves the height at 0.
constexpr int kDefaultCharHeight = 12;
// Bigger requests are clamped: no screen or plot needs more, and FreeType's fixed-point
// scales overflow far beyond it.
constexpr int kMaxPixels = 16384;
constexpr int kFwSemiBold = 600;
// FreeType's own synthetic oblique: a shear of about 12 degrees (16.16).
constexpr FT_Fixed kObliqueShear = 0x0366A;
// Per-font glyph cache bound; a font that serves more distinct characters starts over.
constexpr size_t kMaxCachedGlyphs = 8192;
constexpr size_t kMaxCachedFonts = 256;

std::mutex& library_mutex() {
  static std::mutex m;
  return m;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

struct FaceCloser {
  void operator()(FT_Face f) const {
    std::lock_guard<std::mutex> lock(library_mutex());
    FT_Done_Face(f);
  }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// Opens a face fit for outline text; null when FreeType refuses the file or the face has no
// scalable outlines, no glyphs, or an implausible design grid.
FacePtr open_face(const std::string& file, int index) {
  if (file.empty() || index < 0) return nullptr;
  FT_Face face = nullptr;
  {
    std::lock_guard<std::mutex> lock(library_mutex());
    FT_Library lib = library();
    if (!lib || FT_New_Face(lib, file.c_str(), index, &face) != 0) return nullptr;
  }
  FacePtr owned(face);
  if (!FT_IS_SCALABLE(face) || face->num_glyphs <= 0 || face->units_per_EM < 16 ||
      face->units_per_EM > 16384) {
    return nullptr;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && !face->charmap) return nullptr;
  return owned;
}

int32_t round_px(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Vertical design metrics as GDI reads them: the OS/2 Windows ascent and descent, with the
// horizontal header as the fallback.
struct Design {
  double upem = 1000;
  double win_ascent = 800;
  double win_descent = 200;
  double ext_leading = 0;  // font units
  double avg_width = 500;
  double max_advance = 1000;
  bool bold = false;
  bool italic = false;
  double strike_pos = 0;
  double strike_size = 0;
};

Design read_design(FT_Face face) {
  Design d;
  d.upem = face->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const double hhea_a = hhea ? hhea->Ascender : face->ascender;
  const double hhea_d = hhea ? -double(hhea->Descender) : -double(face->descender);
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    d.win_ascent = os2->usWinAscent;
    d.win_descent = os2->usWinDescent;
  } else if (hhea_a + hhea_d > 0) {
    d.win_ascent = hhea_a;
    d.win_descent = hhea_d;
  } else {
    d.win_ascent = d.upem * 0.8;
    d.win_descent = d.upem * 0.2;
  }
  // GDI's external leading: the line gap less what the Windows metrics already cover beyond
  // the typographic ascent and descent.
  if (hhea) {
    const double gap =
        hhea->Line_Gap - ((d.win_ascent + d.win_descent) - (hhea_a + hhea_d));
    d.ext_leading = std::max(0.0, gap);
  }
  d.max_advance = face->max_advance_width > 0 ? face->max_advance_width : d.upem;
  d.avg_width = 0;
  if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) d.avg_width = os2->xAvgCharWidth;
  if (d.avg_width <= 0) {
    const FT_UInt x = FT_Get_Char_Index(face, 'x');
    if (x && FT_Load_Glyph(face, x, FT_LOAD_NO_SCALE) == 0 && face->glyph->advance.x > 0) {
      d.avg_width = double(face->glyph->advance.x);
    } else {
      d.avg_width = d.upem / 2;
    }
  }
  d.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) ||
           (os2 && os2->version != 0xFFFF && os2->usWeightClass >= kFwSemiBold);
  d.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    d.strike_pos = os2->yStrikeoutPosition;
    d.strike_size = os2->yStrikeoutSize;
  } else {
    d.strike_pos = d.upem * 0.3;
    d.strike_size = std::max<double>(face->underline_thickness, d.upem / 20);
  }
  return d;
}

// FT_Outline_Decompose callbacks building a QPainterPath, y flipped to grow downward.
struct PathSink {
  QPainterPath* path;
  bool open = false;
};

QPointF to_qt(const FT_Vector* v) { return {double(v->x) / 64.0, double(-v->y) / 64.0}; }

int move_to(const FT_Vector* to, void* user) {
  auto* s = static_cast<PathSink*>(user);
  if (s->open) s->path->closeSubpath();
  s->path->moveTo(to_qt(to));
  s->open = true;
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  static_cast<PathSink*>(user)->path->lineTo(to_qt(to));
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<PathSink*>(user)->path->quadTo(to_qt(c), to_qt(to));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<PathSink*>(user)->path->cubicTo(to_qt(c1), to_qt(c2), to_qt(to));
  return 0;
}

QPainterPath outline_path(FT_Outline* outline) {
  QPainterPath path;
  PathSink sink{&path};
  FT_Outline_Funcs funcs{};
  funcs.move_to = move_to;
  funcs.line_to = line_to;
  funcs.conic_to = conic_to;
  funcs.cubic_to = cubic_to;
  if (FT_Outline_Decompose(outline, &funcs, &sink) != 0) return {};
  if (sink.open) path.closeSubpath();
  // Outer contours run one way in TrueType and the other in PostScript outlines; keep the
  // TrueType sense so that the underline and strike-out bars (added in that sense) join
  // glyphs under the winding rule instead of cutting holes where they overlap.
  if (FT_Outline_Get_Orientation(outline) == FT_ORIENTATION_POSTSCRIPT) {
    path = path.toReversed();
  }
  return path;
}

// A bar from x0 to x1 between y_top and y_bottom (y down), in the TrueType contour sense.
void add_bar(QPainterPath& path, double x0, double x1, double y_top, double y_bottom) {
  path.moveTo(x0, y_bottom);
  path.lineTo(x0, y_top);
  path.lineTo(x1, y_top);
  path.lineTo(x1, y_bottom);
  path.closeSubpath();
}

class FontImpl final : public Font {
 public:
  FontImpl(FacePtr face, const LogFont& req, std::string family, bool windows_cjk_cell)
      : face_(std::move(face)), windows_cjk_cell_(windows_cjk_cell) {
    metrics_.family = std::move(family);
    metrics_.weight = req.weight > 0 ? std::min(req.weight, 1000) : 400;
    metrics_.italic = req.italic;
    underline_ = req.underline;
    strike_out_ = req.strike_out;
    realise(req);
  }

  const Metrics& metrics() const override { return metrics_; }

  int32_t advance(std::u16string_view text) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t total = 0;
    for_each_code(text, [&](char32_t cp) { total += glyph(cp).advance; });
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
  }

  QPainterPath path(std::u16string_view text) const override {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    double pen = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for_each_code(text, [&](char32_t cp) {
        const Glyph& g = glyph(cp);
        if (!g.path.isEmpty()) out.addPath(g.path.translated(pen, 0));
        pen += g.advance;
      });
    }
    if (pen > 0 && underline_) {
      add_bar(out, 0, pen, underline_top_, underline_top_ + underline_size_);
    }
    if (pen > 0 && strike_out_) add_bar(out, 0, pen, strike_top_, strike_top_ + strike_size_);
    return out;
  }

  int32_t native_outline(char16_t ch, GlyphMetrics* gm, uint8_t* buffer,
                         uint32_t size) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ch >= 0xD800 && ch <= 0xDFFF) return -1;  // half a character
    FT_Face face = nullptr;
    const FT_UInt gi = lookup(ch, face);
    if (gi == 0) return -1;
    FT_Outline* outline = load(face, gi);
    if (!outline) return -1;
    const int32_t adv = advance_of(face);
    std::vector<uint8_t> bytes;
    if (!detail::encode_native_outline(*outline, bytes)) return -1;
    if (gm) {
      *gm = GlyphMetrics{};
      if (outline->n_points > 0) {
        FT_BBox box{};
        FT_Outline_Get_BBox(outline, &box);
        const auto lo = [](FT_Pos v) { return int32_t(v >> 6); };
        const auto hi = [](FT_Pos v) { return int32_t((v + 63) >> 6); };
        gm->black_box_x = uint32_t(std::max(1, hi(box.xMax) - lo(box.xMin)));
        gm->black_box_y = uint32_t(std::max(1, hi(box.yMax) - lo(box.yMin)));
        gm->glyph_origin.x = lo(box.xMin);
        gm->glyph_origin.y = hi(box.yMax);
      } else {
        // A blank glyph: GDI reports a one-pixel box at the origin.
        gm->black_box_x = 1;
        gm->black_box_y = 1;
      }
      gm->cell_inc_x = int16_t(std::clamp(adv, -32768, 32767));
      gm->cell_inc_y = 0;
    }
    const uint32_t needed = uint32_t(bytes.size());
    if (!buffer || size == 0) return int32_t(needed);
    if (size < needed) return -1;
    if (needed) std::memcpy(buffer, bytes.data(), needed);
    return int32_t(needed);
  }

 private:
  struct Glyph {
    int32_t advance = 0;
    QPainterPath path;  // pixels, y down, origin on the baseline
  };

  template <class F>
  static void for_each_code(std::u16string_view text, F&& f) {
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t cp = text[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      f(cp);
    }
  }

  void realise(const LogFont& req) {
    if (!face_) {
      metrics_.height = req.height > 0 ? std::min(req.height, kMaxPixels) : kDefaultCharHeight;
      metrics_.ascent = metrics_.height;
      return;
    }
    design_ = read_design(face_.get());
    if (windows_cjk_cell_) {
      design_.win_ascent = design_.upem * 220 / 256;
      design_.win_descent = design_.upem * 36 / 256;
      design_.ext_leading = 0;
      design_.avg_width = design_.upem / 2;
      design_.max_advance = design_.upem;
    }
    const Design& d = design_;
    const double cell_units = d.win_ascent + d.win_descent;
    int ppem = 0;
    if (req.height > 0) {
      const int cell = std::min(req.height, kMaxPixels);
      ppem = std::clamp(round_px(cell * d.upem / cell_units), 1, kMaxPixels);
      metrics_.height = cell;
      metrics_.ascent = round_px(cell * d.win_ascent / cell_units);
      metrics_.descent = cell - metrics_.ascent;
    } else {
      const int64_t em = req.height < 0 ? -int64_t(req.height) : kDefaultCharHeight;
      ppem = int(std::min<int64_t>(em, kMaxPixels));
      metrics_.ascent = round_px(d.win_ascent * ppem / d.upem);
      metrics_.descent = round_px(d.win_descent * ppem / d.upem);
      metrics_.height = metrics_.ascent + metrics_.descent;
    }
    scale_ = ppem / d.upem;
    metrics_.internal_leading = metrics_.height - ppem;
    metrics_.external_leading = round_px(d.ext_leading * scale_);
    // A width asks for that average character width: scale x alone.
    // GDI takes a negative width by its magnitude.
    const int64_t width = std::abs(int64_t(req.width));
    double x_ppem = ppem;
    if (width > 0) {
      x_ppem = std::clamp(double(std::min<int64_t>(width, kMaxPixels)) * d.upem / d.avg_width,
                          1.0, double(kMaxPixels));
    }
    x_scale_ = x_ppem / d.upem;
    embolden_ = metrics_.weight >= kFwSemiBold && !d.bold;
    oblique_ = req.italic && !d.italic;
    // GDI widens a synthetic bold by whole pixels; a 24th of the em matches FreeType's look.
    bold_extra_ = embolden_ ? std::max(1, round_px(ppem / 24.0)) : 0;
    metrics_.ave_char_width = round_px(d.avg_width * x_scale_) + bold_extra_;
    metrics_.max_char_width = round_px(d.max_advance * x_scale_) + bold_extra_;

    FT_Set_Char_Size(face_.get(), FT_F26Dot6(std::lround(x_ppem * 64)), FT_F26Dot6(ppem) * 64,
                     72, 72);
    ppem_ = ppem;
    x_ppem_ = x_ppem;

    const double ul_size = std::max(1, round_px(face_->underline_thickness * scale_));
    underline_size_ = ul_size;
    underline_top_ = round_px(-face_->underline_position * scale_ - ul_size / 2);
    strike_size_ = std::max(1, round_px(d.strike_size * scale_));
    strike_top_ = -round_px(d.strike_pos * scale_);
  }

  // The face and glyph index that show `cp`: this font's face, else (for text beyond ASCII)
  // the default CJK face, as Windows links a Chinese face behind Latin ones. 0 when neither has
  // the character.
  FT_UInt lookup(char32_t cp, FT_Face& face) const {
    face = face_.get();
    if (!face) return 0;
    const FT_UInt gi = FT_Get_Char_Index(face, cp);
    if (gi != 0 || cp < 0x80) return gi;
    if (!link_tried_) {
      link_tried_ = true;
      const FaceMatch def = detail::default_face();
      if (def.family != metrics_.family) {
        link_ = open_face(def.file, def.index);
        if (link_) {
          FT_Set_Char_Size(link_.get(), FT_F26Dot6(std::lround(x_ppem_ * 64)),
                           FT_F26Dot6(ppem_) * 64, 72, 72);
        }
      }
    }
    if (link_) {
      const FT_UInt lgi = FT_Get_Char_Index(link_.get(), cp);
      if (lgi != 0) {
        face = link_.get();
        return lgi;
      }
    }
    return 0;
  }

  // Loads a glyph outline with the synthetic bold and oblique applied; null when the glyph
  // has no usable outline or exceeds the caps.
  FT_Outline* load(FT_Face face, FT_UInt gi) const {
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    FT_Outline* o = &slot->outline;
    if (o->n_points > detail::kMaxOutlinePoints || o->n_contours > detail::kMaxOutlineContours) {
      return nullptr;
    }
    if (embolden_ && o->n_points > 0) {
      FT_Outline_EmboldenXY(o, FT_Pos(bold_extra_) * 64, FT_Pos(bold_extra_) * 64);
      FT_Outline_Translate(o, 0, -FT_Pos(bold_extra_) * 32);
    }
    if (oblique_ && o->n_points > 0) {
      FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
      FT_Outline_Transform(o, &shear);
    }
    return o;
  }

  // The advance of the glyph last loaded into `face`, in whole pixels as GDI steps text.
  int32_t advance_of(FT_Face face) const {
    return int32_t((face->glyph->advance.x + 32) >> 6) + bold_extra_;
  }

  const Glyph& glyph(char32_t cp) const {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
    Glyph g;
    FT_Face face = nullptr;
    FT_UInt gi = lookup(cp, face);
    // A character no face has shows the font's missing-glyph box, as GDI does.
    if (face) {
      if (FT_Outline* o = load(face, gi)) {
        g.advance = advance_of(face);
        g.path = outline_path(o);
      }
    }
    return glyphs_.emplace(cp, std::move(g)).first->second;
  }

  FacePtr face_;
  const bool windows_cjk_cell_;
  mutable FacePtr link_;
  mutable bool link_tried_ = false;
  mutable std::mutex mutex_;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
  Metrics metrics_;
  Design design_;
  double scale_ = 0, x_scale_ = 0, x_ppem_ = 0;
  int ppem_ = 0;
  bool embolden_ = false, oblique_ = false;
  int32_t bold_extra_ = 0;
  bool underline_ = false, strike_out_ = false;
  double underline_top_ = 0, underline_size_ = 0, strike_top_ = 0, strike_size_ = 0;
};

std::string family_of(FT_Face face) { return face && face->family_name ? face->family_name : ""; }

// Realises `req` from `file`, falling back to the default face when the file is refused.
std::shared_ptr<const Font> realise(const std::string& file, int index, std::string family,
                                    const LogFont& req, bool windows_cjk_cell) {
  FacePtr face = open_face(file, index);
  if (!face) {
    windows_cjk_cell = false;
    const FaceMatch def = detail::default_face();
    face = open_face(def.file, def.index);
    family = face ? def.family : std::string();
  }
  if (family.empty()) family = family_of(face.get());
  return std::make_shared<FontImpl>(std::move(face), req, std::move(family), windows_cjk_cell);
}

using CacheKey = std::tuple<int32_t, int32_t, int32_t, bool, bool, bool, uint8_t, uint8_t,
                            std::string>;

}  // namespace

namespace detail {

std::shared_ptr<const Font> open_font_file(const std::string& file, int index,
                                           const LogFont& request) {
  return realise(file, index, std::string(), request, false);
}

}  // namespace detail

std::shared_ptr<const Font> open_font(const LogFont& request) {
  // Escapement and orientation are applied by the device context: fonts differing only there
  // share one realisation. Precision and quality flags change nothing in an outline engine.
  CacheKey key{request.height,     request.width,    request.weight,
               request.italic,     request.underline, request.strike_out,
               request.char_set,   request.pitch_and_family,
               std::string(request.face_name.substr(0, request.face_name.find('\0')))};
  static std::mutex m;
  static std::map<CacheKey, std::shared_ptr<const Font>> cache;
  {
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  const FaceMatch match =
      match_face(request.face_name, request.weight, request.italic, request.pitch_and_family);
  std::shared_ptr<const Font> font =
      realise(match.file, match.index, match.family, request,
              detail::has_windows_cjk_cell(request.face_name, match));
  std::lock_guard<std::mutex> lock(m);
  auto [it, inserted] = cache.emplace(std::move(key), font);
  if (!inserted) return it->second;  // another thread realised it first: share one
  if (cache.size() > kMaxCachedFonts) {
    // Drop what no caller holds any more.
    for (auto i = cache.begin(); i != cache.end();) {
      i = i->second.use_count() == 1 ? cache.erase(i) : std::next(i);
    }
  }
  return font;
}

}  // namespace zy::fonts
