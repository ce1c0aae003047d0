/*
 * Handles two forms of mesh in one class. A grid keeps its M x N vertices, optionally followed by
 * a finer surface grid, in the point-set base; build_draw turns it into row and column polylines
 * that draw paints. The other form lives in lists of points, lines and faces bounded by a loop,
 * and draw_mesh paints it face by face when both grid counts are 0. The list functions also
 * maintain the links between points and from points to faces, so entries should be removed through
 * them.
 */
#include "kernel/entities/gx_polygon_mesh.h"

#include <set>
#include <vector>

#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_solid.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

// Null until something installs a mesher; until then build_mesh does nothing. Its return value is
// ignored.
int (*g_builddraw_polygon_mesh_callback)(GX_Polygon_Mesh*) = nullptr;

namespace {

GX_Krx_Registration reg_polygon_mesh('U', &gx_krx_make<GX_Polygon_Mesh>);

// Vertices a grid of these counts needs, -1 when a count is negative or the total too large.
int64_t grid_size(int64_t m, int64_t n, int64_t md, int64_t nd) {
  if (m < 0 || n < 0 || md < 0 || nd < 0) return -1;
  // Both grids share one array: 3 x 4 vertices with densities 5 x 6 need 12 + 30 = 42 points.
  const int64_t total = m * n + md * nd;  // each factor below 2^31: no overflow
  return total > ZY_MAX_POINTS ? -1 : total;
}

}  // namespace

GX_Polygon_Mesh::GX_Polygon_Mesh(int m, int n, int md, int nd) {
  const int64_t total = grid_size(m, n, md, nd);
  // Refused counts leave an empty mesh with the default members.
  if (total < 0) return;
  m_ = m, n_ = n, m_density_ = md, n_density_ = nd;
  Zy_Pt_Set::init(int(total));
}

GX_Result GX_Polygon_Mesh::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('U')));
  GX_TRY(const_cast<GX_Polygon_Mesh*>(this)->save_xdata(io));
  for (int32_t v : {m_, n_, m_density_, n_density_})
    GX_TRY(io.write(v));
  // Bit 0 stands for closed in M and bit 1 for closed in N, so a mesh closed both ways stores 3.
  GX_TRY(io.write(uint8_t((m_closed_ ? 1 : 0) | (n_closed_ ? 2 : 0))));
  return io.write(static_cast<const Zy_Pt_Set&>(*this));
}

GX_Result GX_Polygon_Mesh::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  int32_t c[4] = {0, 0, 0, 0};
  for (int32_t& v : c)
    GX_TRY(io.read(v));
  uint8_t flags = 0;
  GX_TRY(io.read(flags));
  Zy_Pt_Set pts;
  GX_TRY(io.read(pts));
  const int64_t need = grid_size(c[0], c[1], c[2], c[3]);
  // Extra points are accepted, too few are not, since the counts are used to index the array. The
  // grid members are assigned only after this test.
  if (need < 0 || need > pts.count() || !gx_corners::finite(pts)) return gx_result::corrupt_data;
  m_ = c[0], n_ = c[1], m_density_ = c[2], n_density_ = c[3];
  m_closed_ = flags & 1;
  n_closed_ = flags & 2;
  Zy_Pt_Set::operator=(pts);
  return general().materialize(op, io);
}

bool GX_Polygon_Mesh::copy_to(GX_Object*& target) {
  GX_Polygon_Mesh* p = nullptr;
  if (!target) {
    p = new GX_Polygon_Mesh();
    target = p;
  } else {
    p = dynamic_cast<GX_Polygon_Mesh*>(target);
    if (!p) return false;
  }
  // Hands over the grid form only: points, counts and closed flags. The point, line and face lists
  // and the loop are not transferred here.
  if (p != this) {
    p->Zy_Pt_Set::operator=(*this);
    p->m_ = m_, p->n_ = n_, p->m_density_ = m_density_, p->n_density_ = n_density_;
    p->m_closed_ = m_closed_, p->n_closed_ = n_closed_;
  }
  return GX_Geom::copy_to(target);
}

bool GX_Polygon_Mesh::pick(const Zy_Pt& p, Zy_Pt_List&, double, Zy_Pt& snapped, int& code, int&,
                           GX_Mouse_Tool*) {
  // Any position inside the loop is a hit and is returned unchanged; the tolerance plays no part.
  // A mesh without a loop, such as a plain grid, is not picked here.
  if (loop_.is_empty() || loop_.is_pt_in_loop(p) < 1) return false;
  snapped = p;
  code = gx_snap::snap_near_polyline;
  return true;
}

// Makes one polyline per row and one per column of the chosen grid. An open 3 x 4 grid gives 3
// rows of 4 points and 4 columns of 3, that is 7 polylines and 24 points.
void GX_Polygon_Mesh::build_draw() {
  if (count() == 0) return;
  int64_t base = 0, rows = m_, cols = n_;
  if (m_density_ >= 1 && n_density_ >= 1) {
    // The surface grid follows the M x N vertices.
    base = int64_t(m_) * n_;
    rows = m_density_;
    cols = n_density_;
  }
  // Leaving here keeps the earlier polylines and box, which is why translate clears the set before
  // it rebuilds.
  if (rows < 1 || cols < 1 || base + rows * cols > count()) return;
  std::vector<int> counts;
  std::vector<Zy_Pt> all;
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) all.push_back((*this)[int(base + i * cols + j)]);
    // Closing in N repeats the first point of the row, so a row of 4 has 5 points; the length
    // pushed below must count it as well.
    if (n_closed_) all.push_back((*this)[int(base + i * cols)]);
    counts.push_back(int(cols + (n_closed_ ? 1 : 0)));
  }
  for (int64_t j = 0; j < cols; ++j) {
    for (int64_t i = 0; i < rows; ++i) all.push_back((*this)[int(base + i * cols + j)]);
    // Closing in M leads each column back to its point in the first row.
    if (m_closed_) all.push_back((*this)[int(base + j)]);
    counts.push_back(int(rows + (m_closed_ ? 1 : 0)));
  }
  sets_.init(int(counts.size()), counts.data(), all.data());
  rect().init_by_pts(all.data(), int(all.size()));
}

void GX_Polygon_Mesh::draw(HDC hdc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC dc = hdc ? hdc : qdc.GetDC();
  if (!dc) return;
  COLORREF c = COLORREF(general().color()) & 0xFFFFFF;
  if (c == (qdc.bg_color() & 0xFFFFFF)) c = ~c & 0xFFFFFF;
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  // Both counts must be 0 for the list form; a grid with either one set is painted from the stored
  // polylines.
  if (m_ == 0 && n_ == 0)
    draw_mesh(dc, view);
  else
    sets_.draw(dc, view, c);
  // The old pen goes back first, because GDI does not delete a pen that is still selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Needs a loop, even though the edges come from the faces. Each face draws its full outline, so an
// edge shared by two faces is painted twice; an edge with a missing end is left out.
void GX_Polygon_Mesh::draw_mesh(HDC dc, const Zy_Tran& view) {
  if (loop_.is_empty()) return;
  auto edge = [&](const Zy_Mesh_Point* a, const Zy_Mesh_Point* b) {
    if (a && b) api_gx_draw_line(dc, a->pt() * view, b->pt() * view);
  };
  for (Zy_Void_Node* n = face3_.head(); n; n = n->next()) {
    auto* f = static_cast<Zy_Mesh_Face3*>(n->data());
    if (!f) continue;
    edge(f->bottom_endpt(), f->bottom_beginpt());
    edge(f->bottom_endpt(), f->toppt());
    edge(f->toppt(), f->bottom_beginpt());
  }
  for (Zy_Void_Node* n = face4_.head(); n; n = n->next()) {
    auto* f = static_cast<Zy_Mesh_Face4*>(n->data());
    if (!f || f->count() < 2) continue;
    // Draws the closing edge from the last corner to the first; the loop adds the remaining count
    // - 1 edges.
    edge(f->corner(f->count() - 1), f->corner(0));
    for (int i = 0; i + 1 < f->count(); ++i) edge(f->corner(i), f->corner(i + 1));
  }
}

void GX_Polygon_Mesh::translate(const Zy_Tran& t, int16_t) {
  // Moves the grid vertices; the list points and the loop hold their own coordinates and are moved
  // separately below. Afterwards a grid rebuilds its polylines, while the list form only takes its
  // box from the loop.
  Zy_Pt_Set::translate(t);
  // A record listed twice is still moved once.
  std::set<Zy_Mesh_Point*> moved;
  for (Zy_Void_List* list : {&pt3_, &pt4_})
    for (Zy_Void_Node* n = list->head(); n; n = n->next())
      if (auto* p = static_cast<Zy_Mesh_Point*>(n->data()); p && moved.insert(p).second) p->pt() *= t;
  loop_.translate(t);
  if (count() > 0 && (m_ > 0 || n_ > 0)) {
    sets_.clear();
    build_draw();
  } else if (loop_.build_rect() && loop_.rect()) {
    rect() = *loop_.rect();
  }
}

void GX_Polygon_Mesh::add_point(const Zy_Pt& p, int i) {
  if (i < 0 || i >= count()) return;
  (*this)[i] = p;
  // Storing the last point rebuilds the outlines, so a caller should fill the others first; points
  // changed later do not show until the next build.
  if (i + 1 == count()) build_draw();
}

Zy_Pt GX_Polygon_Mesh::get_mn_point(int m, int n) const {
  // Row by row: with N = 4, m = 2 and n = 1 give element 9. The test of n against N matters
  // because n = 4 would otherwise land in the next row.
  const int64_t i = int64_t(m) * n_ + n;
  if (m < 0 || n < 0 || n >= n_ || i >= count()) return Zy_Pt();
  return (*this)[int(i)];
}

void GX_Polygon_Mesh::build_mesh() {
  if (g_builddraw_polygon_mesh_callback) g_builddraw_polygon_mesh_callback(this);
}

// True means an equal line was already listed and this one was not stored, so it stays with the
// caller. False means it was appended, or that it was null. A line lacking an end point is
// appended without comparison.
bool GX_Polygon_Mesh::line_listaddIfAbsent(Zy_Mesh_Line* line) {
  if (!line) return false;
  if (line->startpt() && line->endpt())
    for (Zy_Void_Node* n = lines_.head(); n; n = n->next()) {
      auto* l = static_cast<Zy_Mesh_Line*>(n->data());
      if (l && l->is_same_line(line->startpt()->pt(), line->endpt()->pt())) return true;
    }
  lines_.add_tail(line);
  return false;
}

// Drops at most one matching line from the list, then unlinks the two points from each other even
// if no line matched. The result tells only whether a line was removed.
bool GX_Polygon_Mesh::line_listremovevalue(Zy_Mesh_Point* a, Zy_Mesh_Point* b) {
  bool removed = false;
  if (a && b)
    for (Zy_Void_Node* n = lines_.head(); n; n = n->next()) {
      auto* l = static_cast<Zy_Mesh_Line*>(n->data());
      if (l && l->is_same_line(a->pt(), b->pt())) {
        lines_.remove_node(n);
        removed = true;
        // Stops before the loop would step on from a node that has just been taken out of the
        // list.
        break;
      }
    }
  if (a) a->pt_list().remove_value(b);
  if (b) b->pt_list().remove_value(a);
  return removed;
}

// Before the face leaves the list, each of its corners is passed the face's angle there through
// optomizeangminus and drops its link to the face. This happens even if the face was not listed;
// the result reports only the list removal. The face itself is not deleted here.
bool GX_Polygon_Mesh::face3listremovevalue(Zy_Mesh_Face3* f) {
  if (!f) return false;
  for (Zy_Mesh_Point* v : {f->toppt(), f->bottom_beginpt(), f->bottom_endpt()}) {
    if (!v) continue;
    v->optomizeangminus(f->get_internalang_bypt(v));
    v->face_list().remove_value(f);
  }
  return face3_.remove_value(f);
}

// Does the same for a face with a variable number of corners, skipping empty ones.
bool GX_Polygon_Mesh::face4listremovevalue(Zy_Mesh_Face4* f) {
  if (!f) return false;
  for (int i = 0; i < f->count(); ++i) {
    Zy_Mesh_Point* v = f->corner(i);
    if (!v) continue;
    v->face_list().remove_value(f);
    v->optomizeangminus(f->get_internalang_bypt(v));
  }
  return face4_.remove_value(f);
}

// Compares positions, not pointers, so a different record at an already listed place is not added.
// The caller gets no sign of that and must not assume the list holds its pointer.
void GX_Polygon_Mesh::pt4_listaddIfsamept(Zy_Mesh_Point* v) {
  if (!v) return;
  for (Zy_Void_Node* n = pt4_.head(); n; n = n->next())
    if (auto* p = static_cast<Zy_Mesh_Point*>(n->data()); p && same_point(p->pt(), v->pt())) return;
  pt4_.add_tail(v);
}
