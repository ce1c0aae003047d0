#pragma once

// GX_Polygon_Mesh: an M x N grid of vertices drawn as a wireframe of its rows and columns
// (after the grid, an optional surface grid of M density x N density vertices is drawn
// instead), or a free topology of mesh records and a boundary loop that a host builds
// through g_builddraw_polygon_mesh_callback. Only the grid form is written to files.
//
// Ownership: owns its vertices (point-set base); the topology lists borrow their records,
// which belong to the host that made them.

#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_mesh_records.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

class GX_Polygon_Mesh;

// The host's topology builder; null until a host installs one.
ZYKERN_API extern int (*g_builddraw_polygon_mesh_callback)(GX_Polygon_Mesh*);

class ZYKERN_API GX_Polygon_Mesh : public GX_Geom, public Zy_Pt_Set {
 public:
  GX_Polygon_Mesh() = default;
  // m x n + m density x n density vertices at the origin; counts that are negative or would
  // need more than ZY_MAX_POINTS vertices give an empty mesh.
  GX_Polygon_Mesh(int m, int n, int m_density, int n_density);

  GX_ID object_id() const override { return gx_id::id_polygon_mesh; }
  // Attribute records, 'U', extension block, M, N, both densities, closed flags, vertices.
  GX_Result serialize(GX_File_IO& io) const override;
  // Counts that the vertices read cannot fill are damage.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // The grid (counts, flags, vertices); false for a target of another kind.
  bool copy_to(GX_Object*& target) override;
  // Inside the boundary loop: the point itself, snap_near_polyline.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  // The wireframe of rows and columns.
  void build_draw() override;
  // On the given device context (the surface's when null) under the given transform.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Vertices, topology records and boundary move; the wireframe is rebuilt.
  void translate(const Zy_Tran& t, int16_t mode) override;

  int meshm() const { return m_; }
  int meshn() const { return n_; }
  bool meshm_closed() const { return m_closed_; }
  bool meshn_closed() const { return n_closed_; }
  void meshm_closed(bool c) { m_closed_ = c; }
  void meshn_closed(bool c) { n_closed_ = c; }
  int meshm_density() const { return m_density_; }
  int meshn_density() const { return n_density_; }
  void meshm_density(int d) { m_density_ = d; }
  void meshn_density(int d) { n_density_ = d; }
  const Zy_Pt_Sets& display_sets() const { return sets_; }

  // Vertex i := p; storing the last vertex rebuilds the display.
  void add_point(const Zy_Pt& p, int i);
  // Vertex n + m x N; the origin outside the grid.
  Zy_Pt get_mn_point(int m, int n) const;
  void build_mesh();
  void draw_mesh(HDC dc, const Zy_Tran& view);

  Zy_Void_List& pt3_list() { return pt3_; }
  Zy_Void_List& line_list() { return lines_; }
  Zy_Void_List& face3_list() { return face3_; }
  Zy_Void_List& face4_list() { return face4_; }
  Zy_Void_List& pt4_list() { return pt4_; }
  Zy_Loop& loop() { return loop_; }
  // True when an edge joining the same two positions is listed already; else appends it.
  bool line_listaddIfAbsent(Zy_Mesh_Line* line);
  // Removes the edge a-b (either way) and unlinks a and b as neighbours; true when an edge
  // was removed.
  bool line_listremovevalue(Zy_Mesh_Point* a, Zy_Mesh_Point* b);
  bool face3listremovevalue(Zy_Mesh_Face3* f);
  bool face4listremovevalue(Zy_Mesh_Face4* f);
  void pt4_listaddIfsamept(Zy_Mesh_Point* v);

 private:
  int m_ = 0, n_ = 0;
  bool m_closed_ = false, n_closed_ = false;
  int m_density_ = 0, n_density_ = 0;
  Zy_Pt_Sets sets_;
  Zy_Void_List pt3_, lines_, face3_, face4_, pt4_;
  Zy_Loop loop_;
};
