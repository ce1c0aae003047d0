#pragma once

// GX_Dimension: a measured distance, angle, diameter or radius with its extension lines,
// dimension line or arc, arrow heads and text. Its data follows the DWG dimension entity so
// that the exchange plug-in moves dimensions through unchanged. With a pseudo block (a ready
// made block of graphics) it owns a reference to it and draws that; otherwise it builds its
// display list from its points and its private dimension style.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/text/gx_dim_style.h"

class GX_Draw_Node;
class GX_Draw_Nodes;
class GX_Draw_Lines_Sets;
class GX_Insert;

namespace gx_prop {
enum GX_Dim_Prop : int32_t {
  prop_dim_real_first = -140,  // -140 - k: the private style's real k, k = 0..15
  prop_dim_real_last = -155,
  prop_dim_measurement = -156,  // read only
  prop_dim_int_first = -230,    // -230 - k: the private style's integer k, k = 0..13
  prop_dim_int_last = -243,
  prop_dim_number = -244,  // the index number of dimensions and leaders
  prop_dim_line_colour = -200,
  prop_dim_ext_colour = -201,
  prop_dim_text_colour = -202,
  prop_dim_user_string = -319,  // the same string as prop_user_string
};
}  // namespace gx_prop

// Kept for hosts that link it; the kernel no longer touches it. The index written and read
// with every dimension is its drawing's (gx_annotation_index.h), so that a read on
// one thread cannot change what another drawing's save writes.
ZYKERN_API extern int32_t g_dimension_index;

class Zy_Qdc;
class Zy_Tran;
// Draws the children of an annotation's display list each in its own colour (on a device
// context with a pen and brush of that colour, on the surface through its colour), so arrow
// heads and lines never take whatever the surface held last.
ZYKERN_API void gx_draw_annotation_nodes(GX_Draw_Node* list, HDC dc, Zy_Qdc& qdc, const Zy_Tran& view);

// A dimension's text in its display list, kept as what lays its strokes out (the text, the
// text style as turned and sized for it, where the pen started and the moves since) rather
// than as the strokes, which for TrueType outlines run to a kilobyte or more. Draw, pick and
// the bounds lay the same strokes out again from the fonts' glyph cache.
class ZYKERN_API GX_Draw_Dim_Text : public GX_Draw_Node {
 public:
  // `laid` is the layout's box, taken as the bounds; `filled` paints outlines filled.
  GX_Draw_Dim_Text(std::string text, std::shared_ptr<const GX_Text_Style> style, const Zy_Pt& pen,
                   const Zy_Rect& laid, bool filled, COLORREF colour, GX_Drawable* owner);
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  // As for the strokes: from the points, the moves since the layout included.
  void build_rect() override;
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
  // Noted; the bounds stay as they were until build_rect, as a stroke node's do.
  void translate(const Zy_Tran& t) override;
  // The strokes laid out again, in this node's colour, closed and drawable, into a node of
  // the calling thread that the next call overwrites.
  GX_Draw_Lines_Sets& strokes() const;
  const std::string& text() const { return text_; }
  bool filled() const { return filled_; }

 private:
  std::string text_;
  std::shared_ptr<const GX_Text_Style> style_;
  Zy_Pt pen_;
  // Made by the first move: most texts never move.
  std::unique_ptr<std::vector<Zy_Tran>> moves_;
  bool filled_ = false;
  bool rect_current_ = true;
};

// A dimension's two arrow heads in one node, filled triangles (3 corners a head) or wide
// ticks (4, drawn as their centre line while narrower than 4 pixels): drawn, picked, moved
// and bounded head by head as a node of one head each would be, at one node's cost. Its own
// points are the first head's.
class ZYKERN_API GX_Draw_Dim_Heads : public GX_Draw_Solid {
 public:
  // Null for a count but 3 or 4.
  static GX_Draw_Dim_Heads* make(const Zy_Pt* first, const Zy_Pt* second, int corners,
                                 COLORREF colour, GX_Drawable* owner);
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
  void translate(const Zy_Tran& t) override;
  void build_rect() override;
  // Both heads' box.
  bool box(Zy_Rect& r) const;
  // The node's own points are the first head's, the second's follow them.
  const Zy_Pt* head(int i) const { return points() + i * count(); }
  int corners() const { return count(); }

 protected:
  GX_Draw_Dim_Heads() = default;
};

class ZYKERN_API GX_Dimension : public GX_Drawable {
 public:
  GX_Dimension();
  // Starts with `style` as its private style, shared with other dimensions until one of them
  // changes its own: dimensions of one style and colours drawn from their blocks never do.
  explicit GX_Dimension(std::shared_ptr<GX_Dim_Style> style);
  ~GX_Dimension() override;

  GX_ID object_id() const override { return gx_id::id_dimension; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Attribute records, 'X', extension block, private style, kind byte, texts, points, reals,
  // number, the drawing's dimension index and the pseudo-block name.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Into a null target a new dimension, into a dimension everything including the private
  // style; false for another class.
  bool copy_to(GX_Object*& target) override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  // No point of a dimension is set through a property code.
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;
  // The text (1050), then extension lines, dimension line or arc, extra line and arrows
  // (snap_on_dimension); with a pseudo block the reference decides.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Maps the points; mode 1 also maps the display so that it follows without a rebuild.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // Binds the pseudo block in `drawing` again and builds.
  void rebuild(GX_Drawing* drawing, GX_Operation* operation) override;

  // The first style of `drawing` named `name` exactly goes into the private style.
  void dim_style(GX_Drawing* drawing, const char* name);
  // Names the pseudo block and, when `drawing` has it, references it.
  void block_name(const char* name, GX_Drawing* drawing);

  // Writable access first makes a shared private style the dimension's own.
  GX_Dim_Style& dim_style() { return own_style(); }
  const GX_Dim_Style& dim_style() const { return *style_; }
  GX_Dim_Style* dim_style_star() { return &own_style(); }
  const GX_Dim_Style* dim_style_star() const { return style_.get(); }
  const GX_String& dim_text() const { return dim_text_; }
  void dim_text(const char* t);
  const GX_String& pseundo_blk() const { return pseudo_block_; }
  void pseundo_blk(const char* t);
  // The name of the drawing's style the dimension came from; kept as the private style's own
  // name while the two agree, as the import's do.
  const GX_String& dimstyle_name() const;
  void dimstyle_name(const char* t);

  enum Point_Index { pt_definition, pt_text_mid, pt_insert, pt_2, pt_3, pt_4, pt_arcdef, pt_count };
  enum Real_Index { r_leader_len, r_dim_angle, r_hor_dir, r_oblique, r_text_angle, r_block_angle, r_count };
  const Zy_Pt& point(int i) const;
  void point(int i, const Zy_Pt& p);
  const Zy_Pt& definition_pt() const { return point(pt_definition); }
  void definition_pt(const Zy_Pt& p) { point(pt_definition, p); }
  const Zy_Pt& text_mid() const { return point(pt_text_mid); }
  void text_mid(const Zy_Pt& p) { point(pt_text_mid, p); }
  const Zy_Pt& insert_pt() const { return point(pt_insert); }
  void insert_pt(const Zy_Pt& p) { point(pt_insert, p); }
  const Zy_Pt& dim_pt2() const { return point(pt_2); }
  void dim_pt2(const Zy_Pt& p) { point(pt_2, p); }
  const Zy_Pt& dim_pt3() const { return point(pt_3); }
  void dim_pt3(const Zy_Pt& p) { point(pt_3, p); }
  const Zy_Pt& dim_pt4() const { return point(pt_4); }
  void dim_pt4(const Zy_Pt& p) { point(pt_4, p); }
  const Zy_Pt& arcdef_pt() const { return point(pt_arcdef); }
  void arcdef_pt(const Zy_Pt& p) { point(pt_arcdef, p); }
  double real(int i) const;
  void real(int i, double v);
  double dim_angle() const { return dim_angle_; }
  void dim_angle(double v) { real(r_dim_angle, v); }
  double leader_len() const { return real(r_leader_len); }
  void leader_len(double v) { real(r_leader_len, v); }
  double hor_dir() const { return real(r_hor_dir); }
  void hor_dir(double v) { real(r_hor_dir, v); }
  double oblique_angle() const { return real(r_oblique); }
  void oblique_angle(double v) { real(r_oblique, v); }
  double text_angle() const { return real(r_text_angle); }
  void text_angle(double v) { real(r_text_angle, v); }
  double block_angle() const { return real(r_block_angle); }
  void block_angle(double v) { real(r_block_angle, v); }
  uint8_t flag() const { return flag_; }
  void flag(uint8_t f);
  int kind() const { return flag_ & 7; }
  double measurement() const { return measurement_; }
  void measurement(double m);
  int32_t number() const { return number_; }
  // Only numbers above 0 are taken.
  void number(int32_t n) {
    if (n > 0) number_ = n;
  }
  bool usedefaulttextposition() const { return use_default_text_pos_; }
  void usedefaulttextposition(bool v) { use_default_text_pos_ = v; }
  GX_Insert* insert() const { return rare_ ? rare_->insert.get() : nullptr; }
  // The index frame that show_index() adds once built: the box around the number and the
  // number's strokes; null when there is none.
  const GX_Draw_Node* index_box_node() const { return rare_ ? rare_->index_box_node : nullptr; }
  const GX_Draw_Node* index_node() const { return rare_ ? rare_->index_node : nullptr; }
  // The text's box as last built; empty without a text.
  const Zy_Rect& text_rect() const;
  // Where the text was drawn. The angular kinds put it at the arc middle unless the kind byte
  // says the user placed it (flag_text_moved), and never overwrite text_mid.
  const Zy_Pt& drawn_text_pos() const { return drawn_text_pos_; }
  // The DWG bit of the kind byte: the text stands where the user put it.
  static constexpr uint8_t flag_text_moved = 0x80;

  // Where one line piece of the last build lies (an extension line, the dimension line or
  // arc, the diameter's extra line): pieces of one colour share a node, so a piece is told by
  // which of the (at most two) line nodes holds it, its first set and how many sets it has.
  struct Line_Piece {
    static constexpr int kMaxSets = 2;
    uint8_t node = 0, first = 0, count = 0;
  };

 private:
  void clear_node_refs();
  GX_Dim_Style& own_style();
  GX_Draw_Node* make_text_node(const std::string& text, const Zy_Pt& at, const Zy_Vec& dir,
                               GX_Draw_Nodes& nodes);
  double text_width(const std::string& text);

  // What most dimensions leave at zero or unset (the points and reals other kinds use, a
  // pseudo block's reference, the index frame's nodes), kept apart and made on the first
  // value that is not: a dimension in its style's defaults carries one pointer for them.
  struct Rare {
    Zy_Pt pts[3];      // pt_insert, pt_4, pt_arcdef
    double reals[r_count] = {};  // all but r_dim_angle, which stays inline
    std::unique_ptr<GX_Insert> insert;
    GX_Draw_Node* index_node = nullptr;  // owned by the display list
    GX_Draw_Node* index_box_node = nullptr;
    GX_String style_name;  // when it is not the private style's name
  };
  // The slot of point i in pts_ (>= 0) or in the rare block (-1 - slot).
  static int point_slot(int i);
  Rare& rare();
  // The setters' stores, recording nothing for undo.
  void store_point(int i, const Zy_Pt& p);
  void store_real(int i, double v);
  void store_style_name(const GX_String& name);

  GX_String dim_text_, pseudo_block_;
  Zy_Pt pts_[4];  // pt_definition, pt_text_mid, pt_2, pt_3
  double dim_angle_ = 0.0;
  double measurement_ = 0.0;
  int32_t number_ = 0;
  uint8_t flag_ = 0;
  bool use_default_text_pos_ = false;
  // The style name is the private style's name (none kept apart).
  bool style_name_is_style_ = false;
  std::unique_ptr<Rare> rare_;
  std::shared_ptr<GX_Dim_Style> style_;
  Zy_Pt drawn_text_pos_;
  // Nodes of the last build, owned by the display list.
  GX_Draw_Node* text_node_ = nullptr;
  GX_Draw_Lines_Sets* line_nodes_[2] = {};
  GX_Draw_Node* arrow_node_[2] = {};
  Line_Piece ext_piece_[2];
  Line_Piece line_piece_;
  Line_Piece extra_piece_;
};
