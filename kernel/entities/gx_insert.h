#pragma once

// GX_Insert: a block reference. It keeps no display of its own: each paint walks its block's
// entities through the block's transform and the reference's transform (scale, mirrors,
// rotation, insertion point). It may carry attribute texts, held in drawing coordinates and
// owned; they are any drawables (the text kinds live in a later layer), reached only through
// the drawable protocol. GX_Minsert repeats the block over a grid of cells.
//
// Ownership: the block is borrowed and the reference registers with it, so a block that goes
// away unbinds it; the block name is kept so that rebuild can bind again. The vertex lists
// (GX_Lines) that carry the reference on a vertex are borrowed too, and each side unlinks the
// other when it goes away.

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/core/gx_drawable.h"

class GX_Block;
struct GX_Pen_Owner;
class GX_Lines;

class ZYKERN_API GX_Insert : public GX_Drawable {
 public:
  // Property codes of references.
  enum Code : int32_t {
    prop_insert_point = gx_prop::prop_insertion,
    prop_rotation = gx_prop::prop_angle,
    prop_scale_x = -106,
    prop_scale_y = -107,
    prop_scale_z = -108,
    prop_back_colour = -219,
    prop_attribute_count = -224,
  };
  // The insertion point of an attribute text (the text kinds' code).
  static constexpr int32_t kAttributePoint = -5;

  GX_Insert();
  // Insertion point, rotation (radians), x, y and z scale; unbound, transform not built.
  GX_Insert(const Zy_Pt& point, double angle, double sx, double sy, double sz);
  ~GX_Insert() override;

  GX_ID object_id() const override { return gx_id::id_insert; }
  GX_Type object_type() const override { return gx_id::type_reference; }
  // 'J' with the block name when it changed, then 'I', extension block, point, rotation,
  // x and y scale, the attached vertex lists' ids. An unbound reference is written under its
  // block name; one without a name writes nothing and is counted as dropped, as are the
  // attribute texts (the record cannot hold them).
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Binds the block the stream's last 'J' named and files the reference in the drawing.
  GX_Result process(GX_File_IO& io) override;
  // A null target gets a new reference; an existing one must be a single reference. The
  // attribute texts are copied too. True when a copy was made.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Attribute insertion points (2065), then the block's entities; a point entity 2053.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // By-block and by-layer colours and widths are resolved for this paint only: the block's
  // entities keep their own values.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Draws as a member of the reference `outer` (null: of the drawing itself).
  void draw_as(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const GX_Pen_Owner* outer);
  // The highlight the view gives the reference under the cursor: curves as their bare display
  // points in their own colours, other entities (surface only) in the reference layer's
  // colour, then the visible attribute texts.
  void draw_ihl(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view);
  // Maps the insertion point, turns the reference with t and scales it by t's scale when
  // that is the same along x and y; a mirror in t negates the x scale, so the drawn block is
  // the mirror image.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // Binds again by block name in `drawing` (no block is made) and rebuilds.
  void rebuild(GX_Drawing* drawing, GX_Operation* operation) override;

  // Copies of the block's entities in drawing coordinates, filed in the drawing's active list
  // and appended to `out`. Circles and arcs under unequal x and y scales become ellipses and
  // elliptic arcs. False when nothing could be made.
  virtual bool explode(GX_Drawing* drawing, Zy_Void_List& out);
  void translate_attribute_list(const Zy_Tran& t, int16_t mode);
  // The blocks this reference draws, the deepest first.
  void get_owner_blocks(Zy_Void_List& out);

  const Zy_Pt& point() const { return point_; }
  void point(const Zy_Pt& p) { point_ = p; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }
  const double* scale() const { return scale_; }
  void scale(const double* s);
  GX_Block* block() const { return block_; }
  // Binds (null unbinds); a block's name becomes the block name.
  void block(GX_Block* b);
  // Binds to the drawing's block of that name, making an empty one when there is none.
  void block(const GX_String& name, GX_Drawing& drawing);
  // Binds to the drawing's block of that name, if any; the name is kept either way.
  void block0(const GX_String& name, GX_Drawing& drawing);
  // Drops the binding, keeping the block name (the block calls this when it goes away).
  void unbind();
  const GX_String& block_name() const { return block_name_; }
  void block_name(const char* name) { block_name_ = name ? name : ""; }
  const Zy_Tran& trans() const { return trans_; }
  void build_transf();
  bool display_flag() const { return display_flag_; }
  void display_flag(bool v) { display_flag_ = v; }
  int32_t back_color() const { return back_color_; }
  void back_color(int32_t c) { back_color_ = c; }
  Zy_Void_List& explode_list() { return explode_list_; }
  // Owned attribute texts, in drawing coordinates.
  std::vector<std::unique_ptr<GX_Drawable>>& attribute_list() { return attributes_; }
  int snap_att_index() const { return snap_att_; }

  // Another reference takes this one's block, scales and rotation (null: detach this one
  // from every vertex list).
  void replace_blk(GX_Insert* other);
  // The vertex lists carrying this reference carry `other` instead; false for null or self.
  bool replace_insert(GX_Insert* other, GX_Drawing* drawing);
  // Moves the vertices of the attached vertex lists to the insertion point.
  int build_marklist();

  // The vertex lists carrying this reference (maintained by GX_Lines).
  const std::vector<GX_Lines*>& attached_lines() const { return lines_; }
  void link_lines(GX_Lines* lines);
  void unlink_lines(GX_Lines* lines);

 protected:
  // The record of a reference at `at` (the rest as this one's).
  GX_Result serialize_at(GX_File_IO& io, const Zy_Pt& at) const;
  // The block's entities mapped by m, each drawn with its effective colour and width.
  // `owner` is this reference as the pen rule resolved it; without `resolve` the entities keep
  // their own colours and widths.
  void draw_block(HDC dc, Zy_Qdc& qdc, const Zy_Tran& m, const GX_Pen_Owner& owner, bool resolve);
  bool copy_insert_part(GX_Insert& target);
  // The block's entities copied through h (block to drawing), as explode files them.
  bool explode_through(const Zy_Tran& h, GX_Drawing* drawing, Zy_Void_List& out);

  Zy_Pt point_;
  double angle_ = 0.0;
  double scale_[3] = {1.0, 1.0, 1.0};
  GX_Block* block_ = nullptr;
  Zy_Tran trans_;
  bool display_flag_ = false;
  Zy_Void_List explode_list_;
  std::vector<std::unique_ptr<GX_Drawable>> attributes_;
  int snap_att_ = -1;
  int32_t back_color_ = -1;
  GX_String block_name_;
  std::vector<GX_Lines*> lines_;
};

// An array of references: columns x rows cells. DWG and DXF keep it as one array reference;
// a KRX file has no array record and gets the grid as its single references. The array keeps
// only its grid: each cell's place is made when the cell is drawn, saved or exploded, so a
// large array costs no memory, and the walk budget of a frame bounds the cells it draws.
class ZYKERN_API GX_Minsert : public GX_Insert {
 public:
  // Cells beyond this are refused (the array stays empty). A reader also holds all the
  // arrays of one drawing to this many cells together.
  static constexpr uint64_t kMaxCells = uint64_t(1) << 24;

  GX_Minsert() = default;
  GX_Minsert(const Zy_Pt& point, double angle, double sx, double sy, double sz, uint32_t columns,
             double column_spacing, uint32_t rows, double row_spacing);

  GX_ID object_id() const override { return gx_id::id_minsert; }
  // The file has no array record: the grid is written as its single references, row by row.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // A new array (null target) or into an existing array; true when a copy was made.
  bool copy_to(GX_Object*& target) override;
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  // The extents of the four corner cells hold every cell's.
  void build_draw() override;
  // Cell by cell, row by row, each paid from the walk budget; the first cell it cannot pay
  // for ends the draw, and the budget's note names the block. Cells closer than a pixel, or
  // under a pixel themselves, are drawn as what they make at that size: one area for an
  // array whose cells are closer than a pixel both ways, one band per row (or column) for
  // one way, a dot per cell for cells under a pixel further apart.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Every cell's copies; refused (false, nothing made) when they would pass what one walk
  // may visit.
  bool explode(GX_Drawing* drawing, Zy_Void_List& out) override;

  uint32_t columns() const { return columns_; }
  uint32_t rows() const { return rows_; }
  double column_spacing() const { return column_spacing_; }
  double row_spacing() const { return row_spacing_; }
  // columns x rows, or 0 for an array past kMaxCells.
  size_t cell_count() const;
  // Cell i (row i / columns, column i % columns): its insertion point and its transform.
  Zy_Pt cell_point(size_t i) const;
  Zy_Tran cell_tran(size_t i) const;

 private:
  // The grid as it stands: the first cell's transform and the steps to the next column and
  // the next row, both turned with the array.
  struct Grid {
    Zy_Tran first;
    Zy_Pt origin;
    Zy_Vec column, row;
    Zy_Pt point(uint32_t c, uint32_t r) const;
    Zy_Tran tran(uint32_t c, uint32_t r) const;
  };
  Grid grid() const;
  // The draw of cells closer than a pixel or under one (see draw); false when it does not
  // apply.
  bool draw_small_cells(HDC dc, Zy_Qdc& qdc, const Grid& g, const Zy_Tran& view);

  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  double column_spacing_ = 0.0;
  double row_spacing_ = 0.0;
};
