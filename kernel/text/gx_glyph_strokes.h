#pragma once

// Strokes as point arrays. A line of text collects its characters' strokes in one array
// rather than in a list node per point, and a stroke font keeps each glyph's strokes in font
// units once it has run the glyph, so that a character drawn again is only scaled and moved.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Font_Library;
class Zy_Void_List;

// Strokes one after another: `pts` holds their points in order, `counts` each one's number.
struct ZYKERN_API GX_Stroke_Points {
  std::vector<Zy_Pt> pts;
  std::vector<int> counts;

  void add(const Zy_Pt* p, int n);
  // Appends the point lists (Zy_Pt_List) of `lists` and deletes them; empty ones add nothing.
  void take(Zy_Void_List& lists);
};

// One glyph's strokes in font units and the pen after it.
struct GX_Glyph_Strokes {
  GX_Stroke_Points strokes;
  Zy_Pt end{0, 0, 0};
};

// Counts changes of the fonts' glyphs: a glyph cache emptied (a font loaded or edited) or the
// font cache freed. What is worked out from glyphs and kept (a word's measure) is kept with the
// count it was made under and dropped once the count moves on.
ZYKERN_API uint64_t gx_glyph_generation();
ZYKERN_API void gx_glyphs_changed();

// A font's glyph strokes by code and form. Fonts are shared by every open drawing, hence the
// lock; an entry, once made, stays until clear().
class GX_Glyph_Cache {
 public:
  GX_Glyph_Cache() = default;
  GX_Glyph_Cache(const GX_Glyph_Cache&) = delete;
  GX_Glyph_Cache& operator=(const GX_Glyph_Cache&) = delete;
  // A font made later may take this one's address.
  ~GX_Glyph_Cache() { gx_glyphs_changed(); }
  // The strokes of `code` in form `form`, made by `make(GX_Glyph_Strokes&)` on first use.
  template <class Make>
  const GX_Glyph_Strokes& get(uint32_t code, bool form, Make&& make) {
    const uint64_t key = uint64_t(code) << 1 | (form ? 1u : 0u);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) {
      auto g = std::make_unique<GX_Glyph_Strokes>();
      make(*g);
      it = glyphs_.emplace(key, std::move(g)).first;
    }
    return *it->second;
  }
  void clear() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      glyphs_.clear();
    }
    gx_glyphs_changed();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::unique_ptr<GX_Glyph_Strokes>> glyphs_;
};

// Scales glyph strokes by s x w across and s up, moves them to `pos`, appends them to `out`
// and advances `pos`, exactly as the list form gx_place_glyph does.
void gx_place_glyph_strokes(const GX_Glyph_Strokes& g, GX_Stroke_Points& out, Zy_Pt& pos,
                            double s, double h, double w, bool vertical);

// The strokes of character `code` of `lib` appended to `out`, with the contract of
// GX_Font_Library::char_2_ptlist; stroke fonts answer from their glyph cache.
ZYKERN_API bool gx_char_strokes(GX_Font_Library* lib, uint32_t code, GX_Stroke_Points& out,
                                Zy_Pt& pos, double h, double w, bool vertical);
