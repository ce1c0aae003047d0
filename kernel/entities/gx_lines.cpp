/*
 * Keeps a polyline in one of two forms: a plain point set, or list mode, whose vertices may carry
 * borrowed block references. A link has two sides, the vertex's pointer and the reference's own
 * list, and the code that clears a pointer also unlinks the reference once no vertex here carries
 * it. Loading leaves ids on the vertices, and after_load turns them into links. build_draw moves
 * references to their vertices, while build_by_insert moves a vertex to its reference. Segment
 * picks and intersections read the display points, so build_draw must have run after a change.
 */
#include "kernel/entities/gx_lines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_insert.h"
#include "platform/codec.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_pt_list.h"

namespace {
GX_Krx_Registration reg_lines('l', &gx_krx_make<GX_Lines>);

// Angle in plan from a to b, in radians from -pi to pi; z is ignored.
double direction_of(const Zy_Pt& a, const Zy_Pt& b) { return std::atan2(b.y - a.y, b.x - a.x); }
}  // namespace

bool gx_is_switch_block_name(const char* name) {
  if (!name) return false;
  static const std::string word = zy::utf8_to_cp936("开关");
  const std::string_view s(name);
  // Steps by whole characters, not bytes: a match beginning at the second byte of a double-byte
  // character would be a false one. The name must therefore be in code page 936, like the word.
  for (size_t i = 0; i < s.size(); i = zy::mbcs_next_offset(s, i))
    if (s.compare(i, word.size(), word) == 0) return true;
  return false;
}

GX_Lines::GX_Lines(int n) { pt_set_.init(std::max(n, 0)); }

GX_Lines::~GX_Lines() {
  // The references are borrowed, so they are unlinked and not deleted; one left linked would keep
  // a pointer to this destroyed entity.
  for (Vertex& v : list_)
    if (v.insert) {
      v.insert->unlink_lines(this);
      v.insert = nullptr;
    }
}

void GX_Lines::init_list(const Zy_Pt* pts, int n) {
  // The old references must be unlinked before the list is cleared, as the vertices hold the
  // pointers to them. The new vertices carry none.
  for (Vertex& v : list_)
    if (v.insert) v.insert->unlink_lines(this);
  list_.clear();
  for (int i = 0; i < n; ++i) list_.push_back(Vertex{pts[i], nullptr, 0});
}

// ---------------------------------------------------------------- file

GX_Result GX_Lines::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('l')));
  GX_TRY(const_cast<GX_Lines*>(this)->save_xdata(io));
  if (!list_mode()) {
    // The byte tells the reader which form follows: 1 for bare positions, 0 for positions each
    // followed by a reference id.
    GX_TRY(io.write(uint8_t(1)));
    GX_TRY(io.write(int32_t(pt_set_.count())));
    for (int i = 0; i < pt_set_.count(); ++i)
      GX_TRY(io.write_position(pt_set_[i]));
    return gx_result::ok;
  }
  GX_TRY(io.write(uint8_t(0)));
  GX_TRY(io.write(int32_t(list_.size())));
  for (const Vertex& v : list_) {
    GX_TRY(io.write_position(v.p));
    // A vertex whose id has not been resolved yet writes that id back, so saving before after_load
    // does not lose the link.
    const uint32_t id = v.insert ? v.insert->system_id() : v.stored_id;
    GX_TRY(io.write(int32_t(id)));
  }
  return gx_result::ok;
}

GX_Result GX_Lines::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  // Files up to version 471 have no form byte and are read as bare positions.
  uint8_t array_mode = 1;
  if (GX_Krx_Stream::version_of(io) > 471)
    GX_TRY(io.read(array_mode));
  int32_t n = 0;
  GX_TRY(io.read(n));
  // A bad count fails the read here, so the stream never goes on out of step.
  GX_TRY(io.check_count(n, array_mode ? 24 : 28));
  // n sizes this buffer, so it must have passed check_count first. The vertices are read into
  // locals and stored after the loop, so a read that fails midway leaves the entity's points as
  // they were.
  std::vector<Zy_Pt> pts(static_cast<size_t>(n));
  std::vector<Vertex> list;
  for (int32_t i = 0; i < n; ++i) {
    GX_TRY(gx_entity_io::read_position(io, pts[size_t(i)]));
    if (!array_mode) {
      int32_t id = 0;
      GX_TRY(io.read(id));
      list.push_back(Vertex{pts[size_t(i)], nullptr, uint32_t(id)});
    }
  }
  if (array_mode)
    pt_set_.init(pts.data(), n);
  else
    list_ = std::move(list);
  return general().materialize(op, io);
}

int GX_Lines::after_load(GX_Drawing* drawing) {
  return after_load([&](uint32_t id) {
    // An id that belongs to another kind of object gives null through the cast, and so does a null
    // drawing; the vertex then stays without a reference.
    return drawing ? dynamic_cast<GX_Insert*>(drawing->find_obj(id)) : nullptr;
  });
}

int GX_Lines::after_load(const std::function<GX_Insert*(uint32_t)>& find) {
  for (size_t i = 0; i < list_.size(); ++i) {
    Vertex& v = list_[i];
    const uint32_t id = v.stored_id;
    // The id is used up whether or not it is found, so a second call does nothing for this vertex
    // and an id not found is later saved as 0.
    v.stored_id = 0;
    if (!id || v.insert) continue;
    if (GX_Insert* ins = find(id)) attach(i, ins);
  }
  return 1;
}

// ---------------------------------------------------------------- protocol

bool GX_Lines::copy_to(GX_Object*& target) {
  GX_Lines* t = nullptr;
  if (target) {
    t = dynamic_cast<GX_Lines*>(target);
    if (!t) return false;
    // An existing target receives bare points: get_point reads either form, so a source in list
    // mode is flattened and its references are not passed on.
    std::vector<Zy_Pt> pts;
    for (int i = 0; i < count(); ++i) pts.push_back(get_point(i, 0));
    t->pt_set_.init(pts.data(), int(pts.size()));
    t->closed_ = closed_;
  } else {
    t = new GX_Lines();
    if (list_mode()) {
      // The copy keeps list mode but carries no references or ids; the links stay with this
      // entity.
      for (const Vertex& v : list_) t->list_.push_back(Vertex{v.p, nullptr, 0});
    } else {
      t->pt_set_ = pt_set_;
      t->closed_ = closed_;
    }
  }
  // The base takes a reference to a GX_Object pointer, which a GX_Lines pointer cannot bind to,
  // hence the extra variable.
  GX_Object* self = t;
  GX_Geom::copy_to(self);
  target = t;
  return true;
}

Zy_Pt GX_Lines::get_point(int n, int sub) const {
  const int c = count();
  if (c > 0 && (n == gx_prop::prop_start || n == gx_prop::prop_end || (n >= 0 && n < c))) {
    // With 4 vertices prop_start reads vertex 0 and prop_end vertex 3. The test above ensures c is
    // above 0, so c - 1 is a valid index.
    const int i = n == gx_prop::prop_start ? 0 : n == gx_prop::prop_end ? c - 1 : n;
    return list_mode() ? list_[size_t(i)].p : pt_set_[i];
  }
  return GX_Geom::get_point(n, sub);
}

double GX_Lines::get_real(int n, int sub) const {
  // In list mode the answer is 0 for every code, before the base class is asked.
  if (list_mode()) return 0.0;
  const int c = pt_set_.count();
  switch (n) {
    case gx_prop::prop_length: {
      double len = 0.0;
      // Sums the steps from the first vertex to the last: (0,0), (3,0), (3,4) gives 3 + 4 = 7.
      for (int i = 1; i < c; ++i) len += (pt_set_[i] - pt_set_[i - 1]).len();
      return len;
    }
    case gx_prop::prop_area:
      return c > 0 ? cal_pts_area(pt_set_.points(), c) : 0.0;
    case gx_prop::prop_angle:
      return c > 1 ? direction_of(pt_set_[0], pt_set_[1]) : 0.0;
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Lines::get_int(int n, int sub) const {
  return n == gx_prop::prop_vertex_count ? count() : GX_Geom::get_int(n, sub);
}

void GX_Lines::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  const int c = count();
  if (c == 0 || !(n == gx_prop::prop_start || n == gx_prop::prop_end || (n >= 0 && n < c)))
    return GX_Geom::set_point(n, value, sub);
  const int i = n == gx_prop::prop_start ? 0 : n == gx_prop::prop_end ? c - 1 : n;
  // Records the old point, so it must precede the write. In list mode a reference on the vertex
  // stays where it is until build_draw moves it.
  modify_point(n, value);
  if (list_mode())
    list_[size_t(i)].p = value;
  else
    pt_set_[i] = value;
}

bool GX_Lines::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code,
                    int& index, GX_Mouse_Tool*) {
  // Vertices go first, since a vertex also lies on its segments. The first one closer than tol
  // wins, not the nearest. index is a vertex number with code 1022 and a segment number with 2060,
  // and callers must tell them apart by the code.
  for (int i = 0; i < count(); ++i) {
    const Zy_Pt v = get_point(i, 0);
    if ((p - v).len() < tol) {
      snapped = v;
      code = 1022;
      index = i;
      return true;
    }
  }
  const int seg = segment_set().snap_lines(p, tol, snapped);
  if (seg < 0) return false;
  code = 2060;
  index = seg;
  return true;
}

void GX_Lines::build_marked() {
  // Objects hung on the entity follow it (read through the const view: most entities have
  // none and need no side block for asking).
  const GX_Drawable& self = *this;
  for (Zy_Void_Node* n = self.mark_list().head(); n; n = n->next())
    if (auto* d = static_cast<GX_Drawable*>(n->data())) d->build_draw();
}

void GX_Lines::refresh_list_display() {
  // Draws the vertices as they stand and leaves the references alone, which lets build_by_insert
  // use it after taking a position from a reference.
  std::vector<Zy_Pt> pts;
  pts.reserve(list_.size());
  for (const Vertex& v : list_) pts.push_back(v.p);
  segment_set().init(pts.data(), int(pts.size()));
  rect().init_by_pts(pts.data(), int(pts.size()));
  build_draw_node_with_ltype(segment_set(), true);
  build_marked();
}

void GX_Lines::build_draw() {
  if (list_mode()) {
    refresh_list_display();
    // Pushes the vertex positions to the references, so a vertex changed by set_point or translate
    // takes its reference along here.
    build_pt_list();
  } else {
    segment_set() = pt_set_;
    rect().init_by_pts(pt_set_.points(), pt_set_.count());
    build_draw_node_with_ltype(segment_set(), true);
    build_marked();
  }
}

void GX_Lines::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  for (int i = 0; i < count(); ++i) {
    if (list_mode())
      api_gx_draw_point(dc, get_point(i, 0) * view, 1, 2, 1);
    else
      api_gx_draw_point(dc, get_point(i, 0) * view, 0, 4, 1);
  }
}

void GX_Lines::translate(const Zy_Tran& t, int16_t mode) {
  // Both forms are mapped, so the mode needs no test; an empty one has nothing to map.
  pt_set_.translate(t);
  for (Vertex& v : list_) v.p *= t;
  GX_Geom::translate(t, mode);
}

bool GX_Lines::get_pt_list(Zy_Pt_List& out, int flag) {
  for (int i = 0; i < pt_set_.count(); ++i) out.add_tail(pt_set_[i]);
  (void)flag;
  return false;
}

Zy_Pt GX_Lines::start() { return count() ? get_point(0, 0) : Zy_Pt(); }
Zy_Pt GX_Lines::end() { return count() ? get_point(count() - 1, 0) : Zy_Pt(); }

// ---------------------------------------------------------------- wiring

void GX_Lines::attach(size_t vertex, GX_Insert* insert) {
  // Makes both sides of the link. The vertex must exist, insert must not be null, and a reference
  // already on the vertex has to be unlinked by the caller, because it is overwritten here.
  list_[vertex].insert = insert;
  insert->link_lines(this);
}

GX_Insert* GX_Lines::get_insert(int vertex) const {
  if (vertex < 0 || size_t(vertex) >= list_.size()) return nullptr;
  return list_[size_t(vertex)].insert;
}

int GX_Lines::add_insert(const Zy_Pt& p, GX_Insert* insert, double tol, GX_Drawing*) {
  if (!insert || !list_mode()) return -1;
  // A reference is added to this entity once; a repeat is refused.
  for (const Vertex& v : list_)
    if (v.insert == insert) return -1;
  for (size_t i = 0; i < list_.size(); ++i) {
    if (!same_point(list_[i].p, p, resabs)) continue;
    if (!list_[i].insert) {
      attach(i, insert);
      return 1;
    }
    // An occupied vertex keeps its reference, which takes over the new one's block, scales and
    // rotation. The result is -1 because the new reference itself was not attached.
    list_[i].insert->replace_blk(insert);
    return -1;
  }
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = -1;
  if (!pick(p, scratch, tol, snapped, code, index, nullptr) || index < 0) return -1;
  if (code == 1022) {
    // A vertex within the tolerance takes the reference itself.
    if (list_[size_t(index)].insert) return -1;
    attach(size_t(index), insert);
    return 1;
  }
  // index is a segment here, and the new vertex goes between its two ends: a hit on segment 1
  // becomes vertex 2 and the old vertex 2 becomes 3.
  const size_t at = size_t(index) + 1;
  if (at > list_.size()) return -1;
  list_.insert(list_.begin() + long(at), Vertex{p, nullptr, 0});
  // After the insertion at - 1 and at + 1 are the ends of the segment that was hit, so the
  // reference is turned along it: from (0,0) to (10,10) gives pi/4.
  if (at + 1 < list_.size()) insert->angle(direction_of(list_[at - 1].p, list_[at + 1].p));
  attach(at, insert);
  build_draw();
  return 1;
}

int GX_Lines::remove_insert(GX_Insert* insert) {
  // Frees the first vertex that carries the reference and keeps the vertex itself. detach_insert
  // frees all of them.
  for (Vertex& v : list_)
    if (insert && v.insert == insert) {
      v.insert = nullptr;
      break;
    }
  // The reference keeps this entity only while some vertex carries it.
  if (insert && std::none_of(list_.begin(), list_.end(), [&](const Vertex& v) { return v.insert == insert; }))
    insert->unlink_lines(this);
  return 0;
}

void GX_Lines::detach_insert(GX_Insert* insert) {
  // Every vertex is cleared first, so the link can be dropped without checking for one that still
  // carries the reference.
  for (Vertex& v : list_)
    if (v.insert == insert) v.insert = nullptr;
  if (insert) insert->unlink_lines(this);
}

void GX_Lines::swap_insert(GX_Insert* from, GX_Insert* to) {
  // One vertex changes hands per call. If from sits on another vertex too, it stays linked. Both
  // pointers must be non-null, as they are used unchecked.
  for (Vertex& v : list_)
    if (v.insert == from) {
      v.insert = to;
      break;
    }
  if (std::none_of(list_.begin(), list_.end(), [&](const Vertex& v) { return v.insert == from; }))
    from->unlink_lines(this);
  to->link_lines(this);
}

int GX_Lines::build_by_insert(GX_Insert* insert) {
  auto it = std::find_if(list_.begin(), list_.end(), [&](const Vertex& v) { return v.insert == insert; });
  if (it == list_.end()) return 0;
  // The reference leads here. refresh_list_display is used instead of build_draw, which would also
  // push vertex positions to the other references.
  it->p = insert->point();
  refresh_list_display();
  return 0;
}

int GX_Lines::build_pt_list() {
  for (Vertex& v : list_)
    if (v.insert && !same_point(v.insert->point(), v.p, 0.0)) {
      v.insert->point(v.p);
      v.insert->build_draw();
    }
  return 1;
}

GX_Insert* GX_Lines::find_insert_by_pt(const Zy_Pt& p, double tol) const {
  // The first vertex within tol decides the answer, even when it carries no reference and a later
  // one does.
  for (const Vertex& v : list_)
    if ((v.p - p).len() <= tol) return v.insert;
  return nullptr;
}

int GX_Lines::find_point(const Zy_Pt& p) const {
  if (!list_mode()) return pt_set_.find_point(p);
  for (size_t i = 0; i < list_.size(); ++i)
    if (same_point(list_[i].p, p, resabs)) return int(i);
  return -1;
}

bool GX_Lines::get_relation_lines(GX_Drawing*, Zy_Void_List& out, std::vector<GX_Lines*>& visited) {
  for (const Vertex& v : list_) {
    GX_Insert* ins = v.insert;
    if (!ins) continue;
    const std::string name = ins->block() ? ins->block()->name().to_cp936() : std::string();
    // A switch block ends the connection, so what hangs on its far side is not collected. An
    // unbound reference has an empty name and counts as connected.
    if (gx_is_switch_block_name(name.c_str())) continue;
    for (GX_Lines* l : ins->attached_lines()) {
      // visited is shared between calls, so a caller can go on from the entities in out without
      // going round in circles. This entity is among the attached ones as well and is collected
      // unless the caller has put it in visited.
      if (std::find(visited.begin(), visited.end(), l) != visited.end()) continue;
      visited.push_back(l);
      out.addIfAbsent(l);
    }
  }
  return true;
}

GX_Lines* GX_Lines::break_lines(const Zy_Pt& p, GX_Insert*, double tol, GX_Drawing* drawing) {
  if (!list_mode()) return nullptr;
  // The list size stands for "not found". An existing vertex at p is preferred, so that no second
  // vertex is made on top of it.
  size_t at = list_.size();
  for (size_t i = 0; i < list_.size(); ++i)
    if (same_point(list_[i].p, p, resabs)) {
      at = i;
      break;
    }
  if (at == list_.size()) {
    Zy_Pt_List scratch;
    Zy_Pt snapped;
    int code = 0, index = -1;
    if (!pick(p, scratch, tol, snapped, code, index, nullptr) || index < 0) return nullptr;
    if (code == 1022) {
      at = size_t(index);
    } else {
      at = size_t(index) + 1;
      list_.insert(list_.begin() + long(at), Vertex{p, nullptr, 0});
    }
  }
  // Nothing follows the split vertex: no second half.
  if (at + 1 >= list_.size()) return nullptr;
  auto* second = new GX_Lines();
  // Both halves share the split point; its reference stays with this half.
  second->list_.push_back(Vertex{list_[at].p, nullptr, 0});
  for (size_t i = at + 1; i < list_.size(); ++i) {
    GX_Insert* ins = list_[i].insert;
    second->list_.push_back(Vertex{list_[i].p, nullptr, 0});
    if (ins) {
      // The vertex is cleared before the check, so it does not count itself. The reference is
      // unlinked from this half once its last vertex here is gone, then linked to the second half.
      list_[i].insert = nullptr;
      if (std::none_of(list_.begin(), list_.end(), [&](const Vertex& v) { return v.insert == ins; }))
        ins->unlink_lines(this);
      second->attach(second->list_.size() - 1, ins);
    }
  }
  // The vertices may go only now, after their references have been handed over.
  list_.erase(list_.begin() + long(at) + 1, list_.end());
  GX_Object* self = second;
  // Gives the second half the base class's share of this entity.
  GX_Geom::copy_to(self);
  if (drawing) drawing->add_object(second);
  build_draw();
  second->build_draw();
  return second;
}

bool GX_Lines::intersection(const GX_Lines& other, Zy_Pt_List& out) const {
  // Works on the display points of both entities, so both must have been built.
  const Zy_Pt_Set& a = segment_set();
  const Zy_Pt_Set& b = other.segment_set();
  return api_gx_lines_intersection(a.points(), a.count(), b.points(), b.count(), out);
}

bool GX_Lines::add_or_remove_point(const Zy_Pt& p, double tol) {
  if (list_mode()) return true;
  const int c = pt_set_.count();
  for (int i = 0; i < c; ++i) {
    if ((pt_set_[i] - p).len() > tol) continue;
    // Two points are the least that is kept; refusing this removal is the one case that returns
    // false. True also comes back when nothing was near p.
    if (c == 2) return false;
    std::vector<Zy_Pt> pts(pt_set_.points(), pt_set_.points() + c);
    pts.erase(pts.begin() + i);
    pt_set_.init(pts.data(), int(pts.size()));
    return true;
  }
  for (int i = 0; i + 1 < c; ++i) {
    const Zy_Vec dir = pt_set_[i + 1] - pt_set_[i];
    // Coinciding vertices give no direction to project on.
    if (!(dir.len() > 0.0)) continue;
    if ((proj_pt_to_line(p, pt_set_[i], dir) - p).len() > tol) continue;
    std::vector<Zy_Pt> pts(pt_set_.points(), pt_set_.points() + c);
    // The new point goes after the segment's first end: a hit on segment 0 becomes vertex 1. The
    // display is not rebuilt here.
    pts.insert(pts.begin() + i + 1, p);
    pt_set_.init(pts.data(), int(pts.size()));
    return true;
  }
  return true;
}
