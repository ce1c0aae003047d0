#pragma once

// GX_Text: one line of text at an insertion point, shaped by a private copy of a text style
// and drawn as strokes (or, for a style with use_gdi, by the window system at paint time).
// A TrueType text's glyph outlines are painted filled, or filled with its background pattern.
// Owns its background pattern and its bound points; borrows its fonts from the font cache.
// The style copy may be shared with other texts (a paragraph's pieces of one format) until
// one of them writes to it: the writable accessors take a copy of its own first.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_string.h"
#include "kernel/display/gx_draw_ttf_text.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

class GX_Draw_Lines_Sets;
class GX_Drawing;

namespace gx_prop {
// Codes a text answers besides the drawable's and its style's (gx_text_style.h).
enum GX_Text_Prop : int32_t {
  prop_text_insert = -5,
  prop_text_bound_corner = -10,  // moves bound point 1
  prop_text_direction = -102,
  prop_text_pattern_scale = -123,
  prop_text_undo_only = -225,
  prop_text_visible = -246,
  prop_text_string = -301,
  prop_text_pattern = -308,
  prop_text_user_pattern = -312,
  prop_text_tag = -317,
  prop_text_prompt = -318,
  prop_text_gdi_font = -320,
};
}  // namespace gx_prop

class ZYKERN_API GX_Text : public GX_Drawable, public GX_Ttf_Text_Source {
 public:
  // A user pattern text is cut to this length.
  static constexpr size_t kMaxUserPattern = 1023;

  GX_Text();
  GX_Text(const Zy_Pt& base, const GX_String& text);
  // The further arrays of this form are accepted and not used.
  GX_Text(const Zy_Pt& base, const GX_String& text, const Zy_Pt* points, int count,
          const int* codes, int count2, const int* codes2);
  ~GX_Text() override;

  GX_ID object_id() const override { return gx_id::id_text; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Nothing for an empty text, nor for one without strokes while texts are exploded;
  // otherwise attribute and style records, 'T', extension block, position, text, GDI
  // settings, pattern block and, when the drawing keeps display data, the strokes.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Insertion point, text, tag, style values with the window-system settings, bound points,
  // pattern and visibility, then the drawable part; a target of another class gets nothing
  // (false).
  bool copy_to(GX_Object*& target) override;

  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;

  // Near the insertion point: it, code 1050; on a stroke (or, without strokes, inside the
  // extents): the point, code 2066.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // As draw, the strokes in `colour` when one is given (a paragraph's piece on screen).
  void draw_in(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour);
  // Turns the style rotation with the transform, scales the height, moves the insertion and
  // bound points; mode 1 maps the strokes in place.
  void translate(const Zy_Tran& t, int16_t mode) override;

  // The drawing's style of that name (ignoring case) into the private style: true. Else the
  // default style (made once, with a copy in the drawing's table) and false.
  bool init_text_style(GX_Drawing* d, const char* name);
  void init_text_style(const GX_Text_Style* style);
  // Lays the text out again as the stroke layout does for every font kind.
  void build_draw0();
  // Moves laid-out strokes, extents and bound points so that the insertion point lands on
  // `to`, which is what laying the text out there gives, without building the glyphs again.
  // False, with nothing changed, when the text must be laid out anew: no strokes yet, drawn
  // by the window system, filled with a pattern (whose lines keep to the drawing's grid), or
  // a move in z.
  bool shift_laid_out(const Zy_Pt& to);
  // Stand-ins for text too small to read (the renderer's choice; draw calls neither): the
  // string in a "宋体" font `pixels` high at the extents' lower left, complemented when its
  // colour is `bg`; or the mapped extents filled (2 pixels and more), one stroke along them,
  // or a single mark below 0.01 pixels.
  void draw_small_ttf(HDC dc, const Zy_Tran& view, int pixels, COLORREF bg);
  void draw_filled_rect(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, double pixels);
  // Takes height, width factor, rotation and oblique from the four bound points.
  void build_text_by_bound_pts();
  void bound_pts(const Zy_Pt& p0, const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3);
  const Zy_Pt* bound_pts() const { return bound_ ? bound_->data() : nullptr; }
  void delete_bound_pts() { bound_.reset(); }
  bool is_have_htype() const;

  GX_Text_Style& text_style() { return own_style(); }
  const GX_Text_Style& text_style() const { return *style_; }
  // Takes `other`'s style as it stands, shared until either text writes to it.
  void share_text_style(const GX_Text& other) { style_ = other.style_; }
  // Takes `style` as it stands, shared with its other holders until this text writes to it.
  void share_text_style(std::shared_ptr<const GX_Text_Style> style) { style_ = std::move(style); }
  const Zy_Pt& base_pos() const { return base_; }
  // What a TrueType text node (`GX_Draw_TTF_Text`) draws of this text.
  Zy_Pt insertion_point() const override { return base_; }
  double style_height() const override;
  std::string face_name() const override;
  std::string text_string() const override { return text_.to_cp936(); }
  void base_pos(const Zy_Pt& p) { base_ = p; }
  const GX_String& string() const { return text_; }
  void set_text(const char* s) { text_ = s ? s : ""; }
  // Empty unless set.
  const GX_String& tag() const;
  void set_tag(const char* s);
  const GX_String& prompt() const;
  void set_prompt(const char* s);
  bool visibility() const { return visible_; }
  void visibility(bool v) { visible_ = v; }
  unsigned char flag() const { return flag_; }
  void flag(unsigned char f) { flag_ = f; }
  // The background pattern (never null): its lines fill a TrueType text's outlines. A text
  // keeps none until one is asked for writing; until then it reads as the default pattern.
  GX_Hatch_Type* htype();
  const GX_Hatch_Type* htype() const;
  // Moves the background pattern's lines along with strokes moved in place.
  void translate_pattern(const Zy_Tran& t) {
    if (pattern_) pattern_->translate(t, 1);
  }
  // How a paragraph's piece made its strokes: laid out with its style at `at` (mirrored in y
  // when the layout was), then moved by `shift` when `shifted`, then by each of `after`.
  // The flags sit together after the count: a paragraph keeps one recipe a piece.
  struct Stroke_Recipe {
    Zy_Pt at;
    Zy_Vec shift;
    std::shared_ptr<const std::vector<Zy_Tran>> after;
    GX_Drawable* owner = nullptr;  // the strokes' drawable
    int points = 0;                // how many the layout made
    bool mirrored = false;
    bool shifted = false;
    // Laid out as TrueType outlines, and those painted filled (as the build found the
    // display setting): the strokes made again are closed the same way.
    bool outlines = false;
    bool filled = false;
    // Measured by the layout without strokes, which gives `points` and the advance again.
    bool measured = false;
  };
  // While its paragraph builds, a piece lays out without keeping its stroke points where the
  // recipe can make them again (no pattern, y up); its moves into place are noted in the
  // recipe.
  void defer_strokes(bool on) { defer_strokes_ = on; }
  // The strokes' drawable for strokes made again.
  void strokes_owner(GX_Drawable* owner) {
    if (recipe_) recipe_->owner = owner;
  }
  // Gives back the stroke points, which `recipe` makes again the same on demand from the
  // fonts' glyph cache. False, with the strokes kept, for a text whose strokes are not its
  // stroke or outline layout alone: drawn by the window system, patterned, or none built.
  bool release_strokes(Stroke_Recipe recipe);
  bool strokes_released() const { return recipe_ != nullptr; }
  // The number of stroke points, kept or not.
  int stroke_count() const;
  // The strokes: the kept ones or, once released, made again into a node of this thread
  // that the next call overwrites. Null without strokes.
  GX_Draw_Lines_Sets* strokes() const;
  // Makes released strokes again and keeps them as the draw node.
  void keep_strokes();
  // A paragraph's piece whose strokes are released, kept without the text object: what
  // draw, pick and the extents read, and what makes the text again. Its strokes were laid out
  // at its base, or, for a shifted piece, at the origin (where a paragraph measures its pieces)
  // and moved from there to its base. Its text, style, pen (colour and display width), z and
  // later moves are its paragraph's (Lean_Set). Its advance and stroke count are not kept: a
  // measured piece measures again to give them, as the layout that measured it did.
  struct Lean {
    enum Bit : uint8_t { mirrored = 1, shifted = 2, outlines = 4, filled = 8, measured = 16 };
    double x = 0.0, y = 0.0;  // the base
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;  // the extents
    static constexpr uint16_t kNoMoves = 0xFFFFu;
    uint32_t text_at = 0;
    uint16_t text_len = 0;
    uint16_t style = 0, moves = kNoMoves;  // places in the set's held list
    uint8_t pen = 0;                       // place in the set's pens
    uint8_t bits = 0;
    int8_t kind = 0;
  };
  // A paragraph's lean pieces with their texts one after another (CP936), the styles and
  // moves they name (held once for pieces that follow one another), their pens, and the z of
  // their bases and extents, which all share. A piece is kept as a head and its numbers (its
  // x; its y unless the piece before has it; its extents unless they are the point of its
  // base, as a blank's are): most pieces of a line share their y, and a blank keeps one
  // number. Words and blanks of one style that follow one another on a line, each measured
  // at the origin and moved into place, are one run: one head and the first one's x (and y)
  // for all; each piece's extents and the next one's x come from measuring it again. A
  // Builder grows them while the paragraph builds; the set keeps numbers, pens, heads and
  // text in one block. each() gives them back as Lean records, bit for bit as added.
  struct ZYKERN_API Lean_Set {
    struct Pen {
      int32_t colour = 0;
      int32_t display_width = 0;
    };
    struct Head {
      // run: the head stands for a run; its text's blanks and words are its pieces, the
      // words drawn with `pen`, the blanks with `blank_pen`.
      enum Form : uint8_t { same_y = 1, point_box = 2, run = 4 };
      uint16_t text_len = 0;
      uint16_t style = 0, moves = Lean::kNoMoves;
      uint8_t pen = 0;
      uint8_t bits = 0;
      int8_t kind = 0;
      uint8_t form = 0;
      uint8_t blank_pen = 0;
    };
    struct ZYKERN_API Builder {
      std::vector<Head> heads;
      std::vector<double> reals;
      std::string text;
      std::vector<std::shared_ptr<const void>> held;
      std::vector<Pen> pens;
      double z = 0.0, rect_z0 = 0.0, rect_z1 = 0.0;
      double last_y = 0.0;  // the y of the piece added last
      // The run the last head stands for, while pieces may join it: where the next piece
      // must stand, whether the last one was a blank, and which pens it has fixed.
      bool run_open = false, run_blank = false, run_word_pen = false, run_blank_pen = false;
      double run_next_x = 0.0;
      bool empty() const { return heads.empty(); }
      // Emptied, its room kept for the next paragraph.
      void clear();
      // What it holds as a set; the builder is left empty.
      std::unique_ptr<Lean_Set> finish();
    };
    Lean_Set(const Lean_Set&) = delete;
    Lean_Set& operator=(const Lean_Set&) = delete;
    ~Lean_Set();
    // Made by Builder::finish with its block right behind it, one heap block in all.
    static void operator delete(void* p) { ::operator delete(p); }
    // The z of the bases and of the extents' two corners; kept only when one is not zero.
    double z() const { return z_of(0); }
    double rect_z0() const { return z_of(1); }
    double rect_z1() const { return z_of(2); }
    // The style or moves a piece names.
    const std::shared_ptr<const void>& held(uint16_t at) const { return held_at()[at]; }
    size_t size() const { return heads_; }
    bool empty() const { return heads_ == 0; }
    // Calls `each(const Lean&)` for the pieces in order; a call that answers true stops
    // the walk, and so does the answer.
    template <class Each>
    bool each(Each&& each) const {
      Lean l;
      const unsigned char* real = reals_at();
      const unsigned char* head = heads_at();
      uint32_t text_at = 0;
      // The thread's table of the style the last run measured with, held across runs.
      GX_Origin_Hold hold;
      const GX_Text_Style* held_style = nullptr;
      auto next = [&real] {
        double v;
        std::memcpy(&v, real, sizeof v);
        real += sizeof v;
        return v;
      };
      for (uint32_t i = 0; i < heads_; ++i, head += sizeof(Head)) {
        Head h;
        std::memcpy(&h, head, sizeof h);
        l.text_at = text_at;
        l.text_len = h.text_len;
        text_at += h.text_len;
        l.style = h.style;
        l.moves = h.moves;
        l.pen = h.pen;
        l.bits = h.bits;
        l.kind = h.kind;
        l.x = next();
        if (!(h.form & Head::same_y)) l.y = next();
        if (h.form & Head::run) {
          const std::string_view run = text().substr(l.text_at, h.text_len);
          auto* style = const_cast<GX_Text_Style*>(&style_of(l));
          const uint32_t start = l.text_at;
          if (style != held_style) {
            held_style = style;
            hold = GX_Origin_Hold();
          }
          // The run's pieces measured a few at a time, with one look at the style for each
          // few, into room the measure makes each of them in.
          constexpr size_t kFew = 16;
          alignas(GX_Run_Measure) unsigned char room[kFew * sizeof(GX_Run_Measure)];
          auto* measured = reinterpret_cast<GX_Run_Measure*>(room);
          size_t have = 0, used = 0, after = 0;
          // The pen's place kept apart from the record the call reads: a record written
          // number by number and read back in pairs would wait on its own stores.
          double x = l.x;
          const double y = l.y;
          for (size_t at = 0; at < run.size();) {
            if (used == have) {
              have = gx_origin_run_measure(run, at, style, &hold, measured, kFew, &after);
              used = 0;
            }
            const GX_Run_Measure& m = *std::launder(measured + used++);
            const size_t end = m.end;
            l.text_at = start + uint32_t(at);
            l.text_len = uint16_t(end - at);
            l.pen = run[at] == ' ' ? h.blank_pen : h.pen;
            const double advance = run_piece(m, x, y, z(), l);
            if (each(std::as_const(l))) return true;
            x = x + advance;
            at = end;
          }
          continue;
        }
        if (h.form & Head::point_box) {
          l.left = l.right = l.x;
          l.top = l.bottom = l.y;
        } else {
          l.left = next();
          l.top = next();
          l.right = next();
          l.bottom = next();
        }
        if (each(std::as_const(l))) return true;
      }
      return false;
    }
    std::string_view text_of(const Lean& piece) const {
      return text().substr(piece.text_at, piece.text_len);
    }
    const GX_Text_Style& style_of(const Lean& piece) const {
      return *static_cast<const GX_Text_Style*>(held(piece.style).get());
    }
    Zy_Pt base_of(const Lean& piece) const { return Zy_Pt(piece.x, piece.y, z()); }
    Zy_Rect rect_of(const Lean& piece) const {
      Zy_Rect r;
      r.lt() = Zy_Pt(piece.left, piece.top, rect_z0());
      r.rb() = Zy_Pt(piece.right, piece.bottom, rect_z1());
      return r;
    }
    Pen pen_of(const Lean& piece) const {
      Pen p;
      std::memcpy(&p, pens_at() + piece.pen * sizeof(Pen), sizeof p);
      return p;
    }
    // Every pen takes that colour.
    void colour_pens(int32_t colour);

   private:
    Lean_Set() = default;
    std::string_view text() const {
      return std::string_view(reinterpret_cast<const char*>(heads_at() + heads_ * sizeof(Head)),
                              text_len_);
    }
    // A run's piece, measured again at the origin, placed at x, y and z (the set's): its
    // place and extents into the piece as its build gave them; answers its advance.
    static double run_piece(const GX_Run_Measure& measured, double x, double y, double z,
                            Lean& piece);
    // The block behind the set: the held list, the z values when kept, the numbers, then the
    // pens, the heads and the text.
    unsigned char* block() const {
      return reinterpret_cast<unsigned char*>(const_cast<Lean_Set*>(this) + 1);
    }
    // Aligned for the held list and numbers right behind the set.
    alignas(std::shared_ptr<const void>) uint32_t reals_ = 0;
    uint32_t heads_ = 0, text_len_ = 0;
    uint16_t held_ = 0, pens_ = 0;
    bool has_z_ = false;  // most sets lie in z = 0 and keep none
    std::shared_ptr<const void>* held_at() const {
      return reinterpret_cast<std::shared_ptr<const void>*>(block());
    }
    unsigned char* z_at() const { return block() + held_ * sizeof(std::shared_ptr<const void>); }
    double z_of(int k) const {
      double v = 0.0;
      if (has_z_) std::memcpy(&v, z_at() + k * sizeof v, sizeof v);
      return v;
    }
    const unsigned char* reals_at() const { return z_at() + (has_z_ ? 3 * sizeof(double) : 0); }
    unsigned char* pens_at() const {
      return const_cast<unsigned char*>(reals_at()) + reals_ * sizeof(double);
    }
    const unsigned char* heads_at() const { return pens_at() + pens_ * sizeof(Pen); }
  };
  // True when its strokes are released and it holds nothing else a lean piece leaves out
  // (a pattern, a tag or prompt, wide text, hidden, flagged or in a list). The bound points
  // are left out too: the layout the recipe runs gives them again.
  bool leanable() const;
  // This text as a lean piece added to `set`; only for a leanable one. False, the set as
  // it was, when the piece does not fit one (a pen of more than colour and width, a move
  // it cannot note, a text past 65535 bytes, a z other than the set's, a 257th pen).
  bool to_lean(Lean_Set::Builder& set) const;
  // As to_lean for a piece given by its parts: its narrow text, style, recipe, place,
  // extents, kind and pen.
  static bool add_lean(Lean_Set::Builder& set, std::string_view text,
                       const std::shared_ptr<const GX_Text_Style>& style, const Stroke_Recipe& r,
                       const Zy_Pt& base, const Zy_Rect& rect, int32_t kind, int32_t colour,
                       int32_t display_width);
  // As add_lean, joining the piece to the run the set's last piece began when it can:
  // `advance` is the piece's measured advance, where the next piece of the run stands.
  static bool add_lean_run(Lean_Set::Builder& set, std::string_view text,
                           const std::shared_ptr<const GX_Text_Style>& style,
                           const Stroke_Recipe& r, const Zy_Pt& base, const Zy_Rect& rect,
                           int32_t kind, int32_t colour, int32_t display_width, double advance);
  // What a paragraph's piece measures (CP936 `text`, cut to the character limit, with a main
  // font) laid out at `at`: its extents, bound points and advance (left as it was when the
  // layout does not reach it), and the recipe that makes its strokes again.
  static void measure_piece(const std::string& text, const Zy_Pt& at, const GX_Text_Style& style,
                            Zy_Rect& rect, std::array<Zy_Pt, 4>& bound, double& advance,
                            Stroke_Recipe& r);
  // shift_laid_out of a measured piece given by its parts: its recipe, base, extents and
  // bound points (null: none kept) move to `to` (false, nothing changed, for a move in z, or
  // a blank whose box is not the point a layout leaves).
  static bool shift_measured(Stroke_Recipe& r, Zy_Pt& base, Zy_Rect& rect,
                             std::array<Zy_Pt, 4>* bound, const Zy_Pt& to);
  // The text the lean piece was taken from, its strokes released as they were and made again
  // for `owner`.
  static std::unique_ptr<GX_Text> from_lean(const Lean& piece, const Lean_Set& set,
                                            GX_Drawable* owner);
  // As draw_in and pick of the text the piece was taken from.
  static void draw_lean(const Lean& piece, const Lean_Set& set, GX_Drawable* owner, HDC dc,
                        Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour);
  static bool pick_lean(const Lean& piece, const Lean_Set& set, GX_Drawable* owner,
                        const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code);
  double space_len() const { return space_len_; }
  int32_t piece_kind() const { return piece_kind_; }
  void piece_kind(int32_t k) { piece_kind_ = k; }

 private:
  void make_style();
  // The style, first copied when another text shares it.
  GX_Text_Style& own_style();
  void layout(bool any_font);
  // TrueType outlines: painted filled, or their rings filled with the background pattern.
  void fill_outlines(GX_Draw_Lines_Sets& outlines);
  // Whether outlines without a pattern are painted filled, by the display setting.
  static bool outlines_filled();
  void draw_ttf(HDC dc, const Zy_Tran& view);
  void draw_ttf_fixed_hei(HDC dc, const Zy_Tran& view);
  // The recipe a lean piece keeps in parts.
  static Stroke_Recipe recipe_of(const Lean& piece, const Lean_Set& set, GX_Drawable* owner);
  // Runs the recipe into `node` (emptied first).
  void remake_strokes(GX_Draw_Lines_Sets& node) const;
  // As remake_strokes for CP936 `text`; `bound`, when given, gets the box corners of the
  // layout moved as the recipe's shift moves them.
  // `advance` and `points`, when given, get the layout's advance and stroke count.
  static void remake_strokes(std::string text, const GX_Text_Style& style,
                             const Stroke_Recipe& r, GX_Draw_Lines_Sets* node,
                             std::array<Zy_Pt, 4>* bound = nullptr, double* advance = nullptr,
                             int* points = nullptr);
  // Released strokes made again into a node of this thread that the next call overwrites.
  static GX_Draw_Lines_Sets* scratch_strokes(const std::string& text, const GX_Text_Style& style,
                                             const Stroke_Recipe& r, int32_t colour);
  // A text too small to read on the surface (not through a device context) drawn as its
  // box: true when it was.
  static bool draw_as_box(const GX_Text_Style& style, const Zy_Rect& rect, HDC dc, Zy_Qdc& qdc,
                          const Zy_Tran& view);
  // The same for the box given by its numbers: its first corner's x, y and z (least x,
  // greatest y, least z), then its second's.
  static bool draw_as_box(const GX_Text_Style& style, double left, double top, double z0,
                          double right, double bottom, double z1, HDC dc, Zy_Qdc& qdc,
                          const Zy_Tran& view);
  // The strokes' part of draw_in, for a text with strokes kept or released.
  static void draw_strokes(GX_Draw_Node* kept, const std::string& text, const GX_Text_Style& style,
                           const Stroke_Recipe* r, int32_t own_colour, const Zy_Rect& rect,
                           HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const COLORREF* colour);
  // The strokes' part of pick.
  static bool pick_strokes(GX_Draw_Node* node, const Zy_Pt& base, const Zy_Rect& rect,
                           const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code);
  GX_Result save_display(GX_File_IO& io) const;
  GX_Result load_display(GX_File_IO& io);

  unsigned char flag_ = 0;
  Zy_Pt base_;
  GX_String text_;
  // An attribute definition's tag and prompt: most texts have neither.
  struct Attribute_Strings {
    GX_String tag, prompt;
  };
  Attribute_Strings& attribute_strings();
  std::unique_ptr<Attribute_Strings> attribute_;
  bool visible_ = true;
  std::shared_ptr<const GX_Text_Style> style_;
  std::unique_ptr<GX_Hatch_Type> pattern_;  // null: the default pattern
  std::unique_ptr<std::array<Zy_Pt, 4>> bound_;
  double space_len_ = 0.0;
  int32_t piece_kind_ = 0;
  std::unique_ptr<Stroke_Recipe> recipe_;  // set while the strokes are released
  bool defer_strokes_ = false;
  std::string scratch_;
};
