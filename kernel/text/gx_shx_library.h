#pragma once

// GX_Shx_Library: the font library of compiled SHX files (shape fonts, big fonts with
// double-byte codes, Unicode fonts). It reads the file once into its glyph list and hands a
// glyph's bytes to the shape interpreter when text asks for it. Owns its glyphs. A big font
// (thousands of glyphs, most drawings use none of them) reads only its header and index, keeps
// the codes it defines, and reads the file again to make its glyph list when a text first asks
// for one of those codes; frames on several threads may ask at once, so the making is guarded.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_shx_char.h"

class GX_Font_File;

class ZYKERN_API GX_Shx_Library : public GX_Font_Library {
 public:
  // Kinds by signature; kind_none for anything else.
  enum Kind { kind_none = -1, kind_shapes = 0, kind_bigfont = 1, kind_own = 2, kind_unifont = 3 };

  GX_Shx_Library() = default;
  // Name and file name := `name`, then load_shx_file(name).
  explicit GX_Shx_Library(const char* name);
  ~GX_Shx_Library() override;
  GX_Shx_Library(const GX_Shx_Library&) = delete;
  GX_Shx_Library& operator=(const GX_Shx_Library&) = delete;

  // Writes the opcode 'f' only; the reader makes nothing of it.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  GX_Result sync(GX_File_IO&) { return gx_result::ok; }
  // A copy with its own glyphs; false for a target of another class.
  bool copy_to(GX_Object*& target) override;

  int font_type() const override { return font_shx; }
  // Above, else below, else 1; the big font "gbcbig.shx" reports 1.4140625 times that.
  double height() const override;
  bool char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h, double w,
                     bool vertical) override;
  // The same strokes as point arrays, each glyph run through the interpreter only once.
  bool char_strokes(uint32_t code, GX_Stroke_Points& out, Zy_Pt& pos, double h, double w,
                    bool vertical);

  // Loads the glyphs of the font file `name`, looked up by its base name inside the fonts
  // folder and opened read-only. True when the file was read and its kind recognised, even
  // without glyphs; false for a missing or unreadable file, an unknown signature or a damaged
  // big-font header.
  bool load_shx_file(const char* name);
  // The same for the bytes of a file already in memory.
  bool load_shx_data(const uint8_t* data, size_t size);

  // Writable access forgets the strokes laid out so far.
  Zy_Shx_Char_List& char_list() {
    make_glyphs();
    strokes_.clear();
    return glyphs_;
  }
  const Zy_Shx_Char_List& char_list() const {
    make_glyphs();
    return glyphs_;
  }
  // Whether the font defines any glyph, without making a big font's glyphs.
  bool has_glyphs() const;
  uint16_t above() const { return above_; }
  uint16_t below() const { return below_; }
  uint16_t mode() const { return mode_; }
  int kind() const { return kind_; }
  // Whether the glyphs came from a file named "gbcbig.shx" (any case), whose glyphs are drawn
  // at a different scale.
  bool is_gbcbig() const { return gbcbig_; }

  // The kind of a file's first bytes (at least 34 are needed).
  static int kind_of(const uint8_t* data, size_t size);

 private:
  // `own`, when given, holds the bytes and may be taken.
  bool load_bytes(const uint8_t* data, size_t size, std::vector<uint8_t>* own);
  void load_shapes(const uint8_t* d, size_t n);
  // A big font from its file: `head` holds the file's first bytes; the index is read, the
  // glyph definitions are left in the file until make_glyphs.
  bool load_bigfont_file(const GX_Font_File& file, const std::string& path,
                         std::vector<uint8_t>& head);
  void start_bigfont();
  void end_bigfont();
  // Where a big font's index ends; 0 for a header that is not a big font's.
  static size_t bigfont_index_end(const uint8_t* d, size_t have);
  template <class F>
  static bool each_bigfont_definition(const uint8_t* d, size_t have, size_t n, F&& each);
  // Takes the codes a big font defines from its header and index (`have` bytes of a file of
  // `n`) and says where its information lies; false for a damaged header.
  bool scan_bigfont(const uint8_t* d, size_t have, size_t n, size_t& info_at, size_t& info_len);
  void make_bigfont_glyphs(const uint8_t* d, size_t n);
  // The glyphs of a big font still kept as bytes, made once.
  void make_glyphs() const;
  // Whether a big font still kept as bytes defines `code`.
  bool lacks(uint32_t code) const;
  void load_unifont(const uint8_t* d, size_t n);
  void take_info(const uint8_t* def, size_t len);
  void add_glyph(uint32_t code, const uint8_t* def, size_t len);

  Zy_Shx_Char_List glyphs_;
  GX_Glyph_Cache strokes_;
  // A big font's bytes (or, loaded from a file, the file's path) and its codes (sorted) until
  // its glyphs are made.
  std::vector<uint8_t> pending_;
  std::string pending_path_;
  std::vector<uint32_t> codes_;
  mutable std::atomic<bool> pending_left_{false};
  mutable std::mutex making_;
  uint16_t above_ = 1, below_ = 1, mode_ = 0;
  int kind_ = kind_none;
  bool gbcbig_ = false;
};

// The kind (0 to 3) of the font file `name` in the fonts folder; 0 also for a null or empty
// name, a missing file and an unknown signature.
ZYKERN_API int get_shx_font_type(const char* name);

// Scales strokes in font units by s x w across and s up, moves them to `pos` and appends them
// to `out`; `end` (font units) becomes the advanced pen. Shared by the stroke fonts.
void gx_place_glyph(Zy_Void_List& strokes, Zy_Void_List& out, const Zy_Pt& end, Zy_Pt& pos,
                    double s, double h, double w, bool vertical);
