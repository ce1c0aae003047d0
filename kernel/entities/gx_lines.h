#pragma once

// GX_Lines: a chain of straight segments through a list of vertices. In array mode the
// vertices are a point set; in list mode (for wiring) each vertex may carry a block reference,
// linked both ways: the vertex holds the GX_Insert, the insert lists the GX_Lines, and each
// side unlinks the other when it goes away. A vertex read from a file holds the reference's
// system id until after_load turns it into the link.

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/entities/gx_geom.h"

class GX_Drawing;
class GX_Insert;

class ZYKERN_API GX_Lines : public GX_Geom {
 public:
  struct Vertex {
    Zy_Pt p;
    GX_Insert* insert = nullptr;
    uint32_t stored_id = 0;  // from the file, until after_load
  };

  GX_Lines() = default;
  explicit GX_Lines(int n);
  ~GX_Lines() override;

  GX_ID object_id() const override { return gx_id::id_lines; }
  // 'l', extension block, storage byte, then the points (array mode) or the vertices with
  // their references' system ids (list mode).
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // A null target gets a new entity (list-mode attachments are not copied); an existing one
  // must be a GX_Lines.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // A vertex within tol (snap_key_point, index = the vertex), else a segment (snap_near_segment,
  // index = segment).
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void translate(const Zy_Tran& t, int16_t mode) override;
  bool get_pt_list(Zy_Pt_List& out, int flag) override;

  virtual Zy_Pt start();
  virtual Zy_Pt end();
  // Turns the stored system ids into links; ids the drawing lacks leave no link.
  virtual int after_load(GX_Drawing* drawing);
  // The same with a lookup of references by system id (one map for a whole drawing).
  int after_load(const std::function<GX_Insert*(uint32_t)>& find);

  Zy_Pt_Set& pt_set() { return pt_set_; }
  std::vector<Vertex>& pt_list() { return list_; }
  bool list_mode() const { return !list_.empty(); }
  int count() const { return list_mode() ? int(list_.size()) : pt_set_.count(); }
  bool closed() const { return closed_; }
  void closed(bool c) { closed_ = c; }
  // Array-mode vertices: n at the origin, a copy of n points, or a copy of the list's points.
  void init(int n) { pt_set_.init(n); }
  void init(int n, const Zy_Pt* pts) { pt_set_.init(pts, n); }
  void init(const Zy_Pt_List& list) { pt_set_.init(list); }
  Zy_Pt* points() { return pt_set_.points(); }
  // Switches to list mode with these points and no attachments.
  void init_list(const Zy_Pt* pts, int n);

  // 1 when attached; -1 when nothing was attached (array mode, already attached, another
  // reference on that vertex, or no vertex or segment at p).
  int add_insert(const Zy_Pt& p, GX_Insert* insert, double tol, GX_Drawing* drawing);
  int remove_insert(GX_Insert* insert);
  int build_by_insert(GX_Insert* insert);
  int build_pt_list();
  GX_Insert* get_insert(int vertex) const;
  GX_Insert* find_insert_by_pt(const Zy_Pt& p, double tol) const;
  int find_point(const Zy_Pt& p) const;
  // Appends the vertex lists reached through this one's references (not through references
  // whose block name holds "开关"), skipping those in `visited` and adding them to it.
  bool get_relation_lines(GX_Drawing* drawing, Zy_Void_List& out, std::vector<GX_Lines*>& visited);
  // Splits at p; the second half is a new entity (drawable attributes copied, starting at the
  // split point) filed in the drawing. Null when nothing was split.
  GX_Lines* break_lines(const Zy_Pt& p, GX_Insert* insert, double tol, GX_Drawing* drawing);
  bool add_or_remove_point(const Zy_Pt& p, double tol);
  // The crossings of the two entities' display polylines, appended to `out` (each node's flag
  // is the index of the other entity's crossed segment); false when there are none.
  bool intersection(const GX_Lines& other, Zy_Pt_List& out) const;

  // Link maintenance (called by GX_Insert).
  void detach_insert(GX_Insert* insert);
  void swap_insert(GX_Insert* from, GX_Insert* to);

 private:
  void attach(size_t vertex, GX_Insert* insert);
  void refresh_list_display();
  void build_marked();

  Zy_Pt_Set pt_set_;
  bool closed_ = false;
  std::vector<Vertex> list_;
};

// True when `name` (CP936) holds the characters "开关", matched on character boundaries.
ZYKERN_API bool gx_is_switch_block_name(const char* name);
