#pragma once

// GX_Shp_Library: the font library of SHP files, the text source form of shape and big fonts.
// The source is compiled to shape bytes and every glyph is run once through the shape
// interpreter while loading, so that an SHP font draws exactly as its compiled SHX form.
// Owns its glyph records and sub-shape records.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/text/gx_font_char.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/zykern_export.h"

class GX_Shp_Source;

// The pen while a glyph's strokes are recorded into its glyph record.
class ZYKERN_API GX_Shp_Status {
 public:
  GX_Shp_Status() = default;
  GX_Shp_Status(double x, double y) : x_(x), y_(y) {}
  virtual ~GX_Shp_Status() = default;

  double x() const { return x_; }
  double y() const { return y_; }
  void x(double v) { x_ = v; }
  void y(double v) { y_ = v; }
  double scale() const { return scale_; }
  void scale(double s) { scale_ = s; }
  bool pen_down() const { return down_; }
  // Putting the pen down starts a new stroke at the current position.
  void pen_down(bool down);
  // Moves the pen, adding the point while the pen is down.
  void add_pos(double x, double y);
  void set_end_pos();
  // Makes `c` the glyph being recorded and resets the pen to the origin, up, scale 1.
  void font_char(GX_Font_Char* c);
  GX_Font_Char* font_char() const { return char_; }
  void init() { font_char(nullptr); }

 private:
  double x_ = 0, y_ = 0;
  bool down_ = false;
  double scale_ = 1.0;
  GX_Font_Char* char_ = nullptr;
};

class ZYKERN_API GX_Shp_Library : public GX_Font_Library {
 public:
  GX_Shp_Library() = default;
  // Name and file name := `name`, then load_data(); a failure shows "Error open the shp
  // file:" with the path.
  explicit GX_Shp_Library(const char* name);
  ~GX_Shp_Library() override;
  GX_Shp_Library(const GX_Shp_Library&) = delete;
  GX_Shp_Library& operator=(const GX_Shp_Library&) = delete;

  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  bool copy_to(GX_Object*& target) override;

  int font_type() const override { return font_shp; }
  double height() const override;
  GX_Font_Char* font_char_set(uint16_t code) override;
  // Places the glyph's recorded strokes like an SHX font does.
  bool char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h, double w,
                     bool vertical) override;
  // The same strokes as point arrays, each glyph's kept after its first use.
  bool char_strokes(uint32_t code, GX_Stroke_Points& out, Zy_Pt& pos, double h, double w,
                    bool vertical);

  // Loads the file named by file_name() from the fonts folder (read-only). False, after the
  // message, when it cannot be read or holds no shape.
  bool load_data();
  // Loads from source text in memory; false when it holds no shape. No message.
  bool load_text(std::string_view text);
  void create_font_name() { name() = file_name(); }
  bool save_jxt(GX_File_IO&, const char*) { return true; }

  uint16_t above() const { return above_; }
  uint16_t below() const { return below_; }
  int16_t mode() const { return mode_; }
  bool is_bigfont() const { return bigfont_; }
  int glyph_count() const { return int(glyphs_.size()); }
  const std::vector<std::unique_ptr<GX_Sub_Shp>>& sub_shapes() const { return subs_; }

 private:
  void clear();
  void take(const GX_Shp_Source& src);

  uint16_t above_ = 1, below_ = 1;
  int16_t mode_ = 0;
  bool bigfont_ = false;
  GX_Shp_Status status_;
  std::vector<std::unique_ptr<GX_Sub_Shp>> subs_;
  std::vector<std::unique_ptr<GX_Font_Char>> glyphs_;
  std::unordered_map<uint32_t, GX_Font_Char*> by_code_;
  GX_Glyph_Cache strokes_;
};
