/*
 * Keeps a vertex array, four face indexes per face and one size per face, and turns them into
 * outlines. The size selects which of a face's indexes are joined and whether the outline closes.
 * build_draw gathers the outlines into a single draw node, which pick then searches. A mesh filled
 * by hand needs its points and sizes first, because storing the last face index triggers the
 * rebuild that reads them.
 */
#include "kernel/entities/gx_polyface_mesh.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_solid.h"
#include "zybase/zy_rect.h"

namespace {
GX_Krx_Registration reg_polyface_mesh('Z', &gx_krx_make<GX_Polyface_Mesh>);
}  // namespace

GX_Polyface_Mesh::GX_Polyface_Mesh(int vertex_count, int face_count) {
  // Refused counts leave the members at their defaults, so the mesh has no vertices and no faces.
  if (vertex_count < 0 || vertex_count > ZY_MAX_POINTS || face_count < 0 || face_count > kMaxFaces)
    return;
  vertex_count_ = uint32_t(vertex_count);
  Zy_Pt_Set::init(vertex_count);
  indexes_.assign(size_t(face_count) * 4, 0);
  sizes_.assign(size_t(face_count), 0);
}

GX_Result GX_Polyface_Mesh::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('Z')));
  GX_TRY(const_cast<GX_Polyface_Mesh*>(this)->save_xdata(io));
  GX_TRY(io.write(int32_t(vertex_count_)));
  GX_TRY(io.write(int32_t(sizes_.size())));
  GX_TRY(io.write(int32_t(flag_)));
  for (int32_t v : indexes_)
    GX_TRY(io.write(v));
  for (int32_t v : sizes_)
    GX_TRY(io.write(v));
  return io.write(static_cast<const Zy_Pt_Set&>(*this));
}

GX_Result GX_Polyface_Mesh::materialize(const GX_Opcode& op, GX_File_IO& io) {
  // The mesh data is read into locals and moved into the members only after the checks, so a short
  // or corrupt record leaves the previous vertices and faces in place.
  GX_TRY(read_xdata(op, io));
  int32_t vertices = 0, faces = 0, flag = 0;
  for (int32_t* v : {&vertices, &faces, &flag})
    GX_TRY(io.read(*v));
  if (vertices < 0 || faces < 0 || faces > kMaxFaces) return gx_result::corrupt_data;
  // Four indexes and a size, 20 bytes a face, must follow before anything is sized.
  GX_TRY(io.check_count(faces, 20));
  std::vector<int32_t> indexes(static_cast<size_t>(faces) * 4), sizes(static_cast<size_t>(faces));
  for (int32_t& v : indexes)
    GX_TRY(io.read(v));
  for (int32_t& v : sizes)
    GX_TRY(io.read(v));
  Zy_Pt_Set pts;
  GX_TRY(io.read(pts));
  if (!gx_corners::finite(pts)) return gx_result::corrupt_data;
  vertex_count_ = uint32_t(vertices);
  flag_ = uint16_t(flag & 0xFFFF);
  indexes_ = std::move(indexes);
  sizes_ = std::move(sizes);
  Zy_Pt_Set::operator=(pts);
  return general().materialize(op, io);
}

bool GX_Polyface_Mesh::copy_to(GX_Object*& target) {
  GX_Polyface_Mesh* p = nullptr;
  if (!target) {
    p = new GX_Polyface_Mesh();
    target = p;
  } else {
    p = dynamic_cast<GX_Polyface_Mesh*>(target);
    if (!p) return false;
  }
  // When the target is this same mesh there is nothing to transfer, and only the base copy runs.
  if (p != this) {
    p->Zy_Pt_Set::operator=(*this);
    p->vertex_count_ = vertex_count_;
    p->indexes_ = indexes_;
    p->sizes_ = sizes_;
    p->flag_ = flag_;
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Polyface_Mesh::get_point(int n, int) const {
  return n >= 0 && n < count() ? (*this)[n] : Zy_Pt();
}

int32_t GX_Polyface_Mesh::get_int(int n, int sub) const {
  return n == gx_prop::prop_vertex_count ? count() : GX_Geom::get_int(n, sub);
}

bool GX_Polyface_Mesh::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code,
                            int&, GX_Mouse_Tool*) {
  GX_Draw_Node* node = draw_node();
  if (!node || !node->pick(p, snapped, tol)) return false;
  code = gx_snap::snap_near_polyline;
  return true;
}

// Walks the faces, collects the corners of each as pointers, and appends complete outlines to one
// flat point array with a parallel array of lengths. Two faces of sizes 4 and 5 give lengths {4,
// 5} and 9 points.
void GX_Polyface_Mesh::build_draw() {
  std::vector<int> counts;
  std::vector<Zy_Pt> all;
  const int nv = count();
  for (size_t f = 0; f < sizes_.size(); ++f) {
    const int32_t* idx = &indexes_[f * 4];
    // The vertex a face index names, or null for 0 or a number beyond the vertices.
    auto vertex = [&](int k) -> const Zy_Pt* {
      // Widened to 64 bits first, because the magnitude of the lowest 32-bit value does not fit in
      // 32 bits. Index -7 names element 6.
      const int64_t v = std::llabs(int64_t(idx[k]));
      return v >= 1 && v <= nv ? &(*this)[int(v - 1)] : nullptr;
    };
    // A reference, so the corrections to 0 below are written into the stored sizes and a later
    // save writes them too.
    int32_t& size = sizes_[f];
    std::vector<const Zy_Pt*> pts;
    if (size <= 1) {
      size = 0;
    } else if (size == 2) {
      // Size 2 draws a single edge, starting at the first positive index. With {-1, 2, -3, 4} that
      // is place 1, giving the edge from vertex 2 to vertex 3.
      int k = 0;
      while (k < 4 && idx[k] <= 0) ++k;
      if (k == 4) {
        size = 0;
      } else {
        // After the last used place the edge runs back to place 0: {-1, -2, 3, 0} gives vertex 3
        // to vertex 1.
        const int next = (k + 1 < 4 && idx[k + 1] != 0) ? k + 1 : 0;
        pts = {vertex(k), vertex(next)};
      }
    } else if (size == 3) {
      // Three points stay an open path of two edges; the closed triangle is size 4, with its first
      // corner repeated.
      pts = {vertex(0), vertex(1), vertex(2)};
    } else if (size == 4) {
      pts = {vertex(0), vertex(1), vertex(2), vertex(0)};
    } else {
      // Every size from 5 up ends here as a closed quadrilateral, so a large stored size cannot
      // read past the four indexes.
      pts = {vertex(0), vertex(1), vertex(2), vertex(3), vertex(0)};
    }
    // One missing vertex drops the whole face, which also keeps null pointers out of the copy
    // below.
    if (pts.empty() || std::find(pts.begin(), pts.end(), nullptr) != pts.end()) continue;
    counts.push_back(int(pts.size()));
    for (const Zy_Pt* q : pts) all.push_back(*q);
  }
  // The node is replaced even when no face produced an outline, so outlines from an earlier build
  // do not linger. The box is left as it was in that case.
  auto node = std::make_unique<GX_Draw_Lines_Sets>(COLORREF(general().color()), this);
  node->init(int(counts.size()), counts.data(), all.data());
  draw_node(std::move(node));
  if (!all.empty()) rect().init_by_pts(all.data(), int(all.size()));
}

void GX_Polyface_Mesh::translate(const Zy_Tran& t, int16_t mode) {
  Zy_Pt_Set::translate(t);
  GX_Geom::translate(t, mode);
}

void GX_Polyface_Mesh::add_point(const Zy_Pt& p, int i) {
  if (i >= 0 && i < count()) (*this)[i] = p;
}

void GX_Polyface_Mesh::set_size(int32_t size, int i) {
  if (i >= 0 && size_t(i) < sizes_.size()) sizes_[size_t(i)] = size;
}

void GX_Polyface_Mesh::set_face_pos(int32_t vertex, int i) {
  if (i < 0 || size_t(i) >= indexes_.size()) return;
  indexes_[size_t(i)] = vertex;
  // Only the position of the index matters here, not whether the earlier ones were stored.
  if (size_t(i) + 1 == indexes_.size()) build_draw();
}
