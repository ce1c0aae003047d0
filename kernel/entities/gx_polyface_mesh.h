#pragma once

// GX_Polyface_Mesh: faces of up to four vertices (1-based indexes into the vertex array; a
// negative index marks the edge that starts there as invisible, as exchange formats do), each
// with the number of outline points drawn for it. All outlines form one multi-polyline node.
//
// Ownership: owns its vertices (point-set base), face indexes and face sizes.

#include <vector>

#include "kernel/entities/gx_geom.h"
#include "zybase/zy_pt_set.h"

class ZYKERN_API GX_Polyface_Mesh : public GX_Geom, public Zy_Pt_Set {
 public:
  // Faces beyond this are refused (each face costs 20 bytes of indexes and size).
  static constexpr int64_t kMaxFaces = 1 << 22;

  GX_Polyface_Mesh() = default;
  // That many vertices at the origin and faces with indexes and sizes 0; counts that are
  // negative or too large give an empty mesh.
  GX_Polyface_Mesh(int vertex_count, int face_count);

  GX_ID object_id() const override { return gx_id::id_polyface_mesh; }
  // Attribute records, 'Z', extension block, vertex count, face count, flag, the four indexes
  // of every face, the face sizes, the vertices.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Vertices, faces and flag; false for a target of another kind.
  bool copy_to(GX_Object*& target) override;
  // Index i >= 0: vertex i; a negative index the origin.
  Zy_Pt get_point(int n, int sub) const override;
  // -204: the vertex count; the other codes are the drawable's.
  int32_t get_int(int n, int sub) const override;
  // On an outline: snap_near_polyline.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  // One outline per face; faces naming a vertex that does not exist draw nothing.
  void build_draw() override;
  // The vertices move with the outlines.
  void translate(const Zy_Tran& t, int16_t mode) override;

  uint32_t meshm() const { return vertex_count_; }
  uint32_t meshn() const { return uint32_t(sizes_.size()); }
  uint16_t polyline_flag() const { return flag_; }
  void set_polyline_flag(uint16_t f) { flag_ = f; }
  // Vertex i := p (no rebuild).
  void add_point(const Zy_Pt& p, int i);
  // Face size i := size; an index outside the faces changes nothing.
  void set_size(int32_t size, int i);
  // Face index i (face i / 4, place i % 4) := vertex number; storing the last one rebuilds.
  void set_face_pos(int32_t vertex, int i);
  const std::vector<int32_t>& face_indexes() const { return indexes_; }
  const std::vector<int32_t>& face_sizes() const { return sizes_; }

 private:
  uint32_t vertex_count_ = 0;
  std::vector<int32_t> indexes_;
  std::vector<int32_t> sizes_;
  uint16_t flag_ = 0;
};
