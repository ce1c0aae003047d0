#pragma once

// GX_Mtext: paragraph text. One string with inline formatting codes at an insertion point,
// wrapped against a reference width, aligned on one of nine attachment points and turned by a
// direction vector. build_draw cuts the string into pieces (single-line texts with their own
// style values), lays them out in lines and turns, mirrors and measures them. Its style may be
// shared with other paragraphs of the same values until one of them writes to it (the
// writable accessor takes a copy of its own first). Owns its background pattern (once set),
// its strings and its pieces; pieces are built with undo paused, are never added to a
// drawing, and live until the next build.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/zykern_export.h"

class GX_Drawing;
class GX_Hatch_Type;
struct GX_Mtext_Format;
struct GX_Mtext_Line_Params;
struct GX_Mtext_Piece_Spec;

namespace gx_prop {
// Codes a paragraph answers besides the text codes it shares (gx_text.h) and the drawable's.
enum GX_Mtext_Prop : int32_t {
  prop_mtext_colour_by_block = 2,  // write only
  prop_mtext_ref_width = -109,
  prop_mtext_spacing_factor = -126,
  prop_mtext_spacing_style = -215,
  prop_mtext_plain_text = -321,  // read only
};
}  // namespace gx_prop

class ZYKERN_API GX_Mtext : public GX_Drawable {
 public:
  GX_Mtext();
  GX_Mtext(const Zy_Pt& at, const char* text);
  ~GX_Mtext() override;

  GX_ID object_id() const override { return gx_id::id_mtext; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Attribute and style records, 'Y', extension block, string, insertion point, direction,
  // spacing style, attachment, drawing direction, five reals and the pattern block.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Joins the reading drawing from version 450 on; older files never showed the record, so
  // it is read and let go.
  GX_Result process(GX_File_IO& io) override;
  // Values, style, pattern and the drawable part into a new or existing paragraph; pieces are
  // not copied (the copy builds its own). False for a target of another class.
  bool copy_to(GX_Object*& target) override;

  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;

  // The first piece that picks; false without a string.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code, int& index,
            GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Moves the insertion point; mode 1 also moves the pieces and the extents. The direction
  // stays: the rotate operation turns it itself.
  void translate(const Zy_Tran& t, int16_t mode) override;

  // The drawing's style of that name (ignoring case) into the own style: true. Else the
  // default style and false. Undo is paused throughout.
  bool init_text_style(GX_Drawing* d, const char* name);
  // Parses the string into pieces built at the origin.
  void deal_string();
  // Places the pieces in lines.
  void set_base_point();
  // Makes one piece with that format and appends it.
  void create_text(const GX_Mtext_Piece_Spec& spec);
  // Replaces every "\P" of the string by CR LF in place, then keeps the parts of the string
  // between backslashes and letters "f" as fragments (a "{" before a font code left out).
  // Fragments are never drawn or picked; the next build_draw drops them.
  void convert_mtext_string();
  const std::vector<std::string>& fragments() const;

  // The pieces with their strokes, which pieces that gave them back make again and keep.
  const std::vector<std::unique_ptr<GX_Text>>& text_list() const;
  // The pieces as they stand: a piece may have given back its strokes (GX_Text::strokes()
  // makes them for a moment). A paragraph keeps lean pieces where it can and makes the
  // text objects on the first call (or text_list()'s), which its builds keep from then on,
  // so that the list stays the caller's.
  const std::vector<std::unique_ptr<GX_Text>>& pieces() const;
  const Zy_Pt& text_pos() const { return pos_; }
  void set_text_pos(const Zy_Pt& p) { pos_ = p; }
  GX_Text_Style& text_style() { return own_style(); }
  const GX_Text_Style& text_style() const { return *style_; }
  // A style of `from`'s values as GX_Text_Style::copy_to gives them to a fresh one, shared
  // with the paragraphs this thread gave the same values last (an import's many paragraphs
  // of one drawing style hold one).
  void take_text_style(const GX_Text_Style& from);
  // The background pattern, made when first written; most paragraphs have none.
  GX_Hatch_Type& htype();
  const GX_Hatch_Type& htype() const;
  double width() const { return ref_width_; }
  void set_width(double w) { ref_width_ = w; }
  double base_ht() const { return height_; }
  void set_base_ht(double h) { height_ = h; }
  int32_t linespacing_style() const { return spacing_style_; }
  void set_linespacing_style(int32_t s) { spacing_style_ = s; }
  double linespacing_factor() const { return spacing_factor_; }
  void set_linespacing_factor(double f) { spacing_factor_ = f; }
  char attachpt() const { return attach_; }
  void set_attachpt(char a) { attach_ = a; }
  char drawdir() const { return drawdir_; }
  void set_drawdir(char d) { drawdir_ = d; }
  double box_height() const { return box_height_; }
  void set_boxht(double h) { box_height_ = h; }
  double box_width() const { return box_width_; }
  void set_boxwid(double w) { box_width_ = w; }
  const std::string& string() const { return text_; }
  void string(const char* s) { text_ = s ? s : ""; }
  // The string without its codes, breaks and fractions, as a build reads it; empty before
  // the first build.
  const std::string& gettext() const;
  bool backword() const { return backwards_; }
  void backword(bool b) { backwards_ = b; }
  const Zy_Pt& direction() const { return dir_; }
  void direction(const Zy_Pt& d) { dir_ = d; }
  // The turn of the direction about +z in [0, 2 pi); 0 for a zero vector.
  double rotation() const;

 private:
  // The style, first copied when another paragraph shares it.
  GX_Text_Style& own_style();
  // The lean pieces made into text objects.
  void make_full() const;
  // The pieces into lean ones when every one can be.
  void make_lean();
  // As create_text; a piece whose style values match `previous` (how the last piece was
  // made) shares that piece's style.
  void create_text(const GX_Mtext_Piece_Spec& spec, const GX_Mtext_Piece_Spec* previous);
  // As set_base_point, noting in `recipes` (one per piece) where each piece's strokes were
  // laid out and the move that placed them.
  void place_pieces(std::vector<GX_Text::Stroke_Recipe>* recipes);
  // Parses the string and hands `make` each piece within the text budget with the one made
  // before it; `make` answers the stroke points it made, or -1 to stop: false then.
  bool each_piece(
      const std::function<int64_t(const GX_Mtext_Piece_Spec&, const GX_Mtext_Piece_Spec*)>& make);
  GX_Mtext_Line_Params line_params() const;
  // The format the string starts in.
  GX_Mtext_Format start_format() const;
  // The string as a build reads it: cut to the text budget's bytes into `buffer` when it is
  // longer (cut then true).
  const char* budget_source(std::string& buffer, bool& cut) const;
  // The build of a paragraph laid out as it stands (no turn, mirror, pattern or text objects
  // asked for) straight into lean pieces, measured as their text objects would be and
  // placed as they would be, with no text object made. False, with nothing kept and no
  // points counted, when it does not apply or a piece does not fit a lean record.
  bool build_lean();

  // The text objects behind one pointer, as most paragraphs keep lean pieces and none: the
  // list is made when first filled or given out and kept from then on (a caller may hold it).
  struct Piece_List {
    using List = std::vector<std::unique_ptr<GX_Text>>;
    std::unique_ptr<List> list;
    List& made() {
      if (!list) list = std::make_unique<List>();
      return *list;
    }
    size_t size() const { return list ? list->size() : 0; }
    bool empty() const { return !list || list->empty(); }
    void clear() {
      if (list) list->clear();
    }
    void reserve(size_t n) { made().reserve(n); }
    void push_back(std::unique_ptr<GX_Text> p) { made().push_back(std::move(p)); }
    std::unique_ptr<GX_Text>& operator[](size_t i) const { return (*list)[i]; }
    std::unique_ptr<GX_Text>& front() const { return list->front(); }
    std::unique_ptr<GX_Text>& back() const { return list->back(); }
    std::unique_ptr<GX_Text>* begin() const { return list ? list->data() : nullptr; }
    std::unique_ptr<GX_Text>* end() const { return list ? list->data() + list->size() : nullptr; }
  };
  // The pieces: text objects, or lean pieces (one of the two is empty) until a caller asks
  // for the objects.
  mutable Piece_List pieces_;
  mutable std::unique_ptr<GX_Text::Lean_Set> lean_;
  Zy_Pt pos_;
  std::shared_ptr<const GX_Text_Style> style_;
  std::unique_ptr<GX_Hatch_Type> pattern_;
  double ref_width_ = 0.0;
  double height_ = 2.5;
  double spacing_factor_ = 1.0;
  double box_height_ = 0.0;
  double box_width_ = 0.0;
  std::string text_;
  Zy_Pt dir_;  // a vector, kept as the record keeps it
  // What few paragraphs are asked for, made on first use.
  struct Rare {
    std::vector<std::string> fragments;
    std::string plain;
    bool plain_made = false;  // since the last build
    std::string scratch;      // get_string's answers
  };
  Rare& rare() const;
  mutable std::unique_ptr<Rare> rare_;
  // The small members side by side: a drawing holds many paragraphs.
  int32_t spacing_style_ = 1;
  // Stroke points the pieces hold, as counted against the drawing's text budget (which
  // stops a paragraph far below the limit).
  int32_t points_ = 0;
  // Set once a caller asked for the text objects: builds keep them from then on.
  mutable bool objects_asked_ = false;
  bool built_ = false;
  char attach_ = 1;
  char drawdir_ = 5;
  bool backwards_ = false;
};
