/*
 * Places a block in a drawing as a reference: point, rotation and scales are composed into trans_,
 * and drawing, picking and exploding run the block's members through the block's own transform,
 * then trans_. The binding is held twice, as a block pointer and as a name, so a reference can
 * exist before its block does and bind later by name. Setters change the plain fields only;
 * build_transf must follow before trans_ is used again, and build_draw does that along with the
 * extents and the linked vertex lists. Attributes live in drawing coordinates and bypass trans_.
 * The array variant repeats the same member walk over a grid of cells, takes its transforms from
 * that grid instead of trans_, and merges cells that crowd below a pixel.
 */
#include "kernel/entities/gx_insert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "kernel/display/gx_pen_rule.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_lines.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_qdc.h"

namespace {
// The letter is the record tag that serialize_at writes, so the two must stay equal for saved
// references to be read back as this class.
GX_Krx_Registration reg_insert('I', &gx_krx_make<GX_Insert>);
constexpr double kPi = 3.141592653589793;

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The scale, mirror and rotation part of a reference, then the move to `at`.
Zy_Tran reference_tran(const Zy_Pt& at, double angle, const double* s, bool mirrors,
                       bool zero_z_is_one) {
  double sz = std::fabs(s[2]);
  // A z scale of 0 would flatten the transform and leave it without an inverse, which pick needs;
  // callers that ask for it get 1 instead.
  if (zero_z_is_one && s[2] == 0.0) sz = 1.0;
  Zy_Tran t = scale_transf(std::fabs(s[0]), std::fabs(s[1]), sz);
  if (mirrors && s[0] < 0.0) t = t * reflect_transf(Zy_Vec(1.0, 0.0, 0.0));
  if (mirrors && s[1] < 0.0) t = t * reflect_transf(Zy_Vec(0.0, 1.0, 0.0));
  // Points multiply from the left, so the leftmost factor acts first: scale, mirror, turn, move.
  // With scales (-2, 1), a quarter turn and the point (5, 5), the block point (1, 0) goes to (2,
  // 0), (-2, 0), (0, -2) and ends at (5, 3).
  return t * rotate_transf(angle) * translate_transf(at - Zy_Pt());
}

// A circle or arc of the block mapped by h when h scales x and y unequally: an ellipse, or an
// elliptic arc whose parameters follow the mapped end points (a mirror swaps them).
GX_Geom* circle_to_ellipse(GX_Circle& c, const Zy_Tran& h) {
  const Zy_Pt centre = c.center() * h;
  const double r = c.radius();
  // The images of two perpendicular radii serve as the half axes, which holds as long as h keeps
  // them perpendicular. Radius 2 under scales 3 and 1 gives lengths 6 and 2: the first becomes the
  // major axis and the ratio is 1/3.
  Zy_Vec u = (c.center() + Zy_Vec(r, 0.0, 0.0)) * h - centre;
  Zy_Vec v = (c.center() + Zy_Vec(0.0, r, 0.0)) * h - centre;
  const double lu = u.len(), lv = v.len();
  // The negated comparisons also catch NaN, which a plain "<= 0" would let through. The null
  // result makes explode_through skip the member.
  if (!(lu > 0.0) || !(lv > 0.0)) return nullptr;
  Zy_Vec major = lu >= lv ? u : v;
  const double ratio = lu >= lv ? lv / lu : lu / lv;
  auto* arc = dynamic_cast<GX_Arc*>(&c);
  if (!arc) return new GX_Ellipse(centre, Zy_Pt(major.x, major.y, major.z), ratio);
  const double a = major.len(), b = a * ratio;
  Zy_Vec mx = major;
  mx /= a;
  const Zy_Vec my(-mx.y, mx.x, 0.0);
  // Turns an angle on the circle into the ellipse's parameter by mapping the point and dividing
  // its parts along each axis by that half axis. For radius 2 and scales 3 and 1, the 45 degree
  // point maps to about (4.24, 1.41); divided by 6 and 2 both parts are 0.71, so the parameter is
  // 45 degrees, while the plain angle to the point would be about 18.
  auto param = [&](double angle) {
    const Zy_Pt p = (c.center() + Zy_Vec(r * std::cos(angle), r * std::sin(angle), 0.0)) * h;
    const Zy_Vec d = p - centre;
    return std::atan2((d.x * my.x + d.y * my.y) / b, (d.x * mx.x + d.y * mx.y) / a);
  };
  double s = param(arc->start_angle()), e = param(arc->end_angle());
  // A mirror reverses the sense of travel: the arc now runs from the old end to the old start.
  const bool mirrored = (u.x * v.y - u.y * v.x) < 0.0;
  // The cross product tells the sense: unmirrored, v lies to the left of u and it is positive.
  // With an x scale of -3 and radius 2, u is (-6, 0) and v is (0, 2), which gives -12.
  if (mirrored) std::swap(s, e);
  return new GX_Ellipse_Arc(centre, Zy_Pt(major.x, major.y, major.z), ratio, s, e);
}

}  // namespace

GX_Insert::GX_Insert() = default;

// trans_ keeps its default here; process, build_draw and explode set it through build_transf, and
// a copy takes it from its source.
GX_Insert::GX_Insert(const Zy_Pt& point, double angle, double sx, double sy, double sz)
    : point_(point), angle_(angle), scale_{sx, sy, sz} {}

GX_Insert::~GX_Insert() {
  if (block_) block_->detach(this);
  // The loop runs over a copy of the list, so a call back into unlink_lines from detach_insert
  // cannot invalidate the iteration.
  for (GX_Lines* l : std::vector<GX_Lines*>(lines_)) l->detach_insert(this);
}

// Expects three values, z included. A null pointer leaves the scales as they are.
void GX_Insert::scale(const double* s) {
  if (!s) return;
  for (int i = 0; i < 3; ++i) scale_[i] = s[i];
}

// Keeps block_ and the block's list of attached references in step: the old block is detached
// before the new one is attached. Binding the same block again only refreshes the name, and
// binding null keeps block_name_, so the reference can find its block again later.
void GX_Insert::block(GX_Block* b) {
  if (block_ == b) {
    if (b) block_name_ = b->name();
    return;
  }
  if (block_) block_->detach(this);
  block_ = b;
  if (block_) {
    block_->attach(this);
    block_name_ = block_->name();
  }
}

void GX_Insert::block(const GX_String& name, GX_Drawing& drawing) {
  // A name that is not found gets a new empty block, so after this call the reference is bound.
  // block0 is the variant that creates nothing.
  auto* b = dynamic_cast<GX_Block*>(drawing.find_block(name.to_cp936().c_str()));
  if (!b) {
    b = new GX_Block(Zy_Pt(), name, GX_String("Block desc"));
    // A new block that already stands at the tail of the list is not added a second time.
    if (drawing.block_list().get_tail() != b) drawing.block_list().add_tail(b);
  }
  block(b);
  block_name_ = name;
}

// Binds only to a block that exists. If there is none, block_ becomes null but the name is kept,
// so build_draw can try again and serialize_at can still write it.
void GX_Insert::block0(const GX_String& name, GX_Drawing& drawing) {
  block(dynamic_cast<GX_Block*>(drawing.find_block(name.to_cp936().c_str())));
  block_name_ = name;
}

// Leaves block_name_ alone, which is what lets build_draw bind the reference again.
void GX_Insert::unbind() {
  if (block_) block_->detach(this);
  block_ = nullptr;
}

// Has to run after a change to point_, angle_ or scale_ before trans_ is used. Both switches are
// on: negative scales mirror, and a z scale of 0 counts as 1.
void GX_Insert::build_transf() { trans_ = reference_tran(point_, angle_, scale_, true, true); }

// ---------------------------------------------------------------- file

GX_Result GX_Insert::serialize(GX_File_IO& io) const { return serialize_at(io, point_); }

// Writes one complete reference record at the given point, which is how the array variant saves
// its cells. The order of the fields from the tag on must match materialize; the z scale is not
// written, and reading sets it to 1.
GX_Result GX_Insert::serialize_at(GX_File_IO& io, const Zy_Pt& at) const {
  // The bound block's current name wins over the stored one, which may be older; the stored one
  // serves while the reference is unbound.
  const std::string name = block_ ? block_->name().to_cp936() : block_name_.to_cp936();
  // Tested before the first field goes out, so a reference that cannot be named leaves no
  // half-written record.
  if (name.empty()) return gx_krx_drop(io, "block reference without a block");
  GX_TRY(general().serialize(io));
  if (GX_FIFO_Rendition* state = io.fifo_rendition()) state->write_sync_blk_name(name.c_str());
  // The result of the block name write is not returned by the call above, so an error in it is
  // picked up here before the tag follows.
  GX_TRY(io.error());
  GX_TRY(io.write(uint8_t('I')));
  GX_TRY(const_cast<GX_Insert*>(this)->save_xdata(io));
  GX_TRY(io.write_position(at));
  GX_TRY(io.write_double(angle_));
  GX_TRY(io.write_double(scale_[0]));
  GX_TRY(io.write_double(scale_[1]));
  // The number of ids comes first, then one 32-bit id per linked vertex list; materialize relies
  // on this to step over them.
  GX_TRY(io.write(int32_t(lines_.size())));
  for (GX_Lines* l : lines_)
    GX_TRY(io.write(int32_t(l->system_id())));
  // The record has no place for attribute texts: the save says how many stayed behind.
  for (size_t i = 0; i < attributes_.size(); ++i) gx_krx_drop(io, "block attribute text");
  return gx_result::ok;
}

// Fills the reference from its record but does not bind a block: the name comes from the stream's
// state and is looked up in process, which runs on the finished fields.
GX_Result GX_Insert::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, point_));
  GX_TRY(gx_entity_io::read_finite(io, angle_));
  GX_TRY(gx_entity_io::read_finite(io, scale_[0]));
  GX_TRY(gx_entity_io::read_finite(io, scale_[1]));
  scale_[2] = 1.0;
  if (GX_Krx_Stream::version_of(io) >= 472) {
    // The vertex lists attach themselves again after loading; the ids are only skipped.
    int32_t count = 0;
    GX_TRY(io.read(count));
    // The count comes from the file, so it is checked against 4 bytes per id before it drives the
    // loop.
    GX_TRY(io.check_count(count, 4));
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      GX_TRY(io.read(id));
    }
  }
  return general().materialize(op, io);
}

// Second half of loading: binds the block by the name the stream holds, then builds trans_ before
// the entity is handed on. block0 is used so that a block not yet in the drawing leaves just its
// name behind.
GX_Result GX_Insert::process(GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  if (!d) return gx_result::internal_error;
  if (GX_FIFO_Rendition* state = io.fifo_rendition()) {
    const char* name = state->block_name();
    if (name && std::strcmp(name, GX_FIFO_Rendition::kNoBlock) != 0)
      block0(GX_String(name), *d);
  }
  build_transf();
  return gx_entity_io::process(*this, io);
}

// ---------------------------------------------------------------- copy and properties

bool GX_Insert::copy_insert_part(GX_Insert& t) {
  // block() overwrites the target's name with the block's own, so the name is assigned after it;
  // this also carries the name over when the source is unbound. Linked vertex lists are not copied
  // and stay with the source.
  t.block(block_);
  t.block_name_ = block_name_;
  t.angle_ = angle_;
  t.scale(scale_);
  t.point_ = point_;
  t.trans_ = trans_;
  t.display_flag_ = display_flag_;
  t.back_color_ = back_color_;
  // A non-null pointer asks copy_to to fill the given object instead of making a new one.
  GX_Object* self = &t;
  if (!GX_Drawable::copy_to(self)) return false;
  for (auto& a : attributes_) {
    GX_Object* copy = nullptr;
    // An attribute that cannot be copied, or whose copy is not drawable, is deleted and left out;
    // the reference as a whole still counts as copied.
    if (a->copy_to(copy) && copy) {
      if (auto* d = dynamic_cast<GX_Drawable*>(copy))
        t.attributes_.emplace_back(d);
      else
        delete copy;
    } else {
      delete copy;
    }
  }
  return true;
}

// Fills a given target or, when target is null, makes a new reference. target is set only on
// success, and a given target must also report the plain reference id, so a derived class with
// another id is refused.
bool GX_Insert::copy_to(GX_Object*& target) {
  if (target) {
    auto* t = dynamic_cast<GX_Insert*>(target);
    if (!t || t->object_id() != gx_id::id_insert) return false;
    return copy_insert_part(*t);
  }
  auto* t = new GX_Insert(point_, angle_, scale_[0], scale_[1], scale_[2]);
  if (!copy_insert_part(*t)) {
    // The copy may already be attached to the block at this point; its destructor detaches it
    // again.
    delete t;
    return false;
  }
  target = t;
  return true;
}

Zy_Pt GX_Insert::get_point(int n, int sub) const {
  return n == prop_insert_point ? point_ : GX_Drawable::get_point(n, sub);
}

double GX_Insert::get_real(int n, int sub) const {
  switch (n) {
    case prop_rotation: return angle_;
    case prop_scale_x: return scale_[0];
    case prop_scale_y: return scale_[1];
    case prop_scale_z: return scale_[2];
    default: return GX_Drawable::get_real(n, sub);
  }
}

int32_t GX_Insert::get_int(int n, int sub) const {
  // Comes before the index test below, so that this property number is not taken for an attribute
  // index. With three attributes, 0, 1 and 2 return handles and other numbers go on to the base
  // class.
  if (n == prop_attribute_count) return int32_t(attributes_.size());
  // Attribute texts are named by their handles: addresses do not fit the 32-bit value.
  if (n >= 0 && size_t(n) < attributes_.size()) return int32_t(attributes_[size_t(n)]->handle());
  return GX_Drawable::get_int(n, sub);
}

const char* GX_Insert::get_string(int n, int sub) {
  if (n == gx_prop::prop_table_name) {
    // One buffer per thread serves every reference, so the returned pointer is good only until the
    // next such call on the same thread. An unbound reference yields an empty text even if
    // block_name_ is set.
    static thread_local std::string name;
    name = block_ ? block_->name().to_cp936() : std::string();
    return name.c_str();
  }
  return GX_Drawable::get_string(n, sub);
}

void GX_Insert::set_real(int32_t n, double value, int32_t sub) {
  double* field = nullptr;
  switch (n) {
    case prop_rotation: field = &angle_; break;
    case prop_scale_x: field = &scale_[0]; break;
    case prop_scale_y: field = &scale_[1]; break;
    case prop_scale_z: field = &scale_[2]; break;
    default: return GX_Drawable::set_real(n, value, sub);
  }
  // A NaN or infinity would spread through trans_ into the extents, so it is ignored without any
  // change.
  if (!std::isfinite(value)) return;
  // Called while the field still holds the old value; set_int and set_point keep the same order of
  // announcing first and assigning after.
  modify_real(n, value);
  *field = value;
}

void GX_Insert::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n == gx_prop::prop_colour) {
    modify_long(n, value);
    general().color(value);
    return;
  }
  if (n == prop_back_colour) {
    modify_long(n, value);
    back_color_ = value;
    return;
  }
  GX_Drawable::set_int(n, value, sub);
}

void GX_Insert::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != prop_insert_point) return GX_Drawable::set_point(n, value, sub);
  modify_point(n, value);
  point_ = value;
}

// ---------------------------------------------------------------- display

void GX_Insert::build_draw() {
  // A reference read before its block (or whose block went away) binds again by name.
  if (!block_ && !block_name_.empty() && drawing())
    block0(block_name_, *drawing());
  // A tag block may hold nothing drawable: its reference is then its attributes alone.
  if (!block_ || (block_->object_list().is_empty() && attributes_.empty())) return;
  // Setters may have changed the fields since the last build, so trans_ is renewed before the
  // extents are computed from it.
  build_transf();
  Zy_Rect r;
  bool any = false;
  if (!block_->object_list().is_empty()) {
    const Zy_Rect& br = block_->rect();
    // A rectangle whose corners coincide is taken as not built yet, so the block is built on
    // demand and its rectangle is read afresh below.
    if (same_point(br.lt(), br.rb(), resabs)) block_->build_draw(nullptr);
    r = block_->rect();
    r.translate(trans_);
    any = true;
  }
  for (auto& a : attributes_) {
    a->build_draw();
    const Zy_Rect& ar = a->rect();
    // Hidden attributes and those with both corners at the origin have no extent to add. Joining
    // such a rectangle would stretch a reference spanning (100, 100) to (110, 110) all the way
    // down to (0, 0).
    if (!(a->general().flag() & GX_General::flag_visible) ||
        (same_point(ar.lt(), Zy_Pt(), resabs) && same_point(ar.rb(), Zy_Pt(), resabs)))
      continue;
    if (any) r.add_rect(ar);
    else r = ar;
    any = true;
  }
  if (!any) return;
  rect() = r;
  // Comes last, so the linked vertex lists are rebuilt when trans_ and the extents are already up
  // to date.
  build_marklist();
}

// Draws the block's members through m; the caller has checked block_ and holds the visit. With
// resolve set, width and colour are worked out against the owner and nested references are given
// that owner; without it the members' own values are used. Whether a member shows is decided
// against the owner either way.
void GX_Insert::draw_block(HDC dc, Zy_Qdc& qdc, const Zy_Tran& m, const GX_Pen_Owner& owner,
                           bool resolve) {
  for (GX_Object* o = block_->object_list().get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e) continue;
    const GX_General& g = e->general();
    if (!gx_pen_shown(g, &owner)) continue;
    const int32_t width = resolve ? gx_pen_width(g, &owner) : g.display_width();
    const int32_t colour = resolve ? gx_pen_colour(g, &owner) : g.color();
    if (!dc) qdc.SetColor(COLORREF(colour) & 0xFFFFFF, true);
    GX_Paint_As scope(*e, width, colour);
    // draw takes its transform by non-const reference, so each member gets a fresh copy and cannot
    // disturb the next.
    Zy_Tran mm = m;
    // A nested reference resolves its own members against this one.
    auto* nested = resolve && e->object_id() == gx_id::id_insert ? dynamic_cast<GX_Insert*>(e) : nullptr;
    if (nested)
      nested->draw_as(dc, qdc, mm, &owner);
    else
      e->draw(dc, qdc, mm);
  }
}

void GX_Insert::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) { draw_as(dc, qdc, view, nullptr); }

// outer is the pen owner of the enclosing reference, or null at the top level. Passing it down
// lets a member several levels deep take its colour and width through the whole chain of
// references.
void GX_Insert::draw_as(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const GX_Pen_Owner* outer) {
  if (!block_ || (block_->object_list().is_empty() && attributes_.empty())) return;
  // The visit lives until the method returns, so it is still open when a nested reference comes
  // back in through draw_block. A refused visit draws nothing.
  GX_Block::Visit visit(block_);
  if (!visit) return;
  // The fill is drawn first so that the members lie on top of it. A back colour of -1 means no
  // fill, and drawing to a device context skips it.
  if (is_selected() && !dc && back_color_ != -1 &&
      gx_context::settings().get_bool_val(gx_setting::flag_insert_display)) {
    gx_fill_selected_back(qdc, rect(), view, back_color_);
  }
  const COLORREF before = qdc.cur_color();
  const GX_Pen_Owner owner = gx_pen_owner(general(), outer);
  // A member's point passes through the block's own transform, then this reference's, then the
  // view; the product must keep that order.
  draw_block(dc, qdc, block_->tran() * trans_ * view, owner, true);
  for (auto& a : attributes_) {
    const GX_General& g = a->general();
    if (!(g.flag() & GX_General::flag_visible)) continue;
    const int32_t colour = gx_pen_colour(g, &owner);
    if (!dc) qdc.SetColor(COLORREF(colour) & 0xFFFFFF, true);
    GX_Paint_As scope(*a, g.display_width(), colour);
    // Attributes are already placed in the coordinates the reference sits in, so the view alone
    // applies; trans_ would move them a second time.
    a->draw(dc, qdc, view);
  }
  if (!dc) qdc.SetColor(before, false);
}

void GX_Insert::draw_ihl(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) {
  if (!block_ || (block_->object_list().is_empty() && attributes_.empty())) return;
  GX_Block::Visit visit(block_);
  if (!visit) return;
  Zy_Tran m = block_->tran() * trans_ * view;
  const COLORREF before = qdc.cur_color();
  // Members that are not geometry are drawn in this colour: the layer's if there is a layer,
  // otherwise the reference's own.
  const int32_t layer_colour =
      general().layer() ? int32_t(general().layer()->color()) : general().color();
  for (GX_Object* o = block_->object_list().get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e || !e->general().visibility()) continue;
    if (auto* g = dynamic_cast<GX_Geom*>(e); g && e->object_type() == gx_id::type_geometry) {
      const Zy_Pt_Set& pts = g->segment_set();
      if (pts.count() == 0) continue;
      const COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
      if (dc) {
        // A pen of width 0 is one pixel wide at any scale, so geometry comes out as thin lines
        // whatever its own width.
        GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, 0, c), nullptr);
        gx_pixel::polyline(dc, pts.points(), pts.count(), m);
      } else {
        qdc.SetColor(c, true);
        qdc.Polyline(pts.points(), pts.count(), m, nullptr);
      }
    } else if (!dc) {
      qdc.SetColor(COLORREF(layer_colour) & 0xFFFFFF, true);
      e->draw(nullptr, qdc, m);
    }
  }
  // view is const here while draw wants a transform it may change, so the attributes get a copy.
  Zy_Tran v = view;
  for (auto& a : attributes_) {
    if (!a->general().visibility()) continue;
    if (!dc) qdc.SetColor(COLORREF(a->general().color()) & 0xFFFFFF, true);
    a->draw(dc, qdc, v);
  }
  if (!dc) qdc.SetColor(before, false);
}

void GX_Insert::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  for (auto& a : attributes_)
    if (a->general().flag() & GX_General::flag_visible)
      api_gx_draw_point(dc, a->get_point(kAttributePoint, 0) * view, 0, 3, 0);
}

// Tries the attributes first, within twice the tolerance, so an attribute point wins over block
// geometry under it, and snap_att_ records which one. Then the members are tried in list order:
// the first hit is returned, not the nearest.
bool GX_Insert::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                     int& index, GX_Mouse_Tool* tool) {
  if (!block_) return false;
  for (size_t i = 0; i < attributes_.size(); ++i) {
    const Zy_Pt at = attributes_[i]->get_point(kAttributePoint, 0);
    if ((p - at).len() < 2.0 * tol) {
      snapped = at;
      code = 2065;
      snap_att_ = int(i);
      return true;
    }
  }
  GX_Block::Visit visit(block_);
  if (!visit) return false;
  const Zy_Tran to_drawing = block_->tran() * trans_;
  bool ok = false;
  const Zy_Tran to_block = to_drawing.inverse(&ok);
  // With an x or y scale of 0 there is no way back into block coordinates, so only the attributes
  // of such a reference can be picked.
  if (!ok) return false;
  const double s = trans_.scaling();
  // Members are tested in block units, so the tolerance shrinks as the reference grows: 2 at a
  // scaling of 4 becomes 0.5. An unusable scaling falls back to the plain tolerance.
  const double t = std::isfinite(s) && s > 0.0 ? tol / s : tol;
  const Zy_Pt q = p * to_block;
  for (GX_Object* o = block_->object_list().get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e || !e->pick(q, scratch, t, snapped, code, index, tool)) continue;
    // The member reports its snap point in block coordinates; the caller expects drawing
    // coordinates.
    snapped = snapped * to_drawing;
    if (o->object_id() == gx_id::id_point) code = 2053;
    return true;
  }
  return false;
}

// Folds t into the point, angle and scales, since a reference has no other place to keep a
// transform. Attributes are not moved here; translate_attribute_list does that and has to be
// called separately.
void GX_Insert::translate(const Zy_Tran& t, int16_t mode) {
  if (t.rotates() || t.mirrors()) {
    // The reference's own x axis, mapped. A mirror is kept as a negated x scale, whose axis
    // then runs the other way.
    Zy_Vec x = Zy_Vec(std::cos(angle_), std::sin(angle_), 0.0) * t;
    x.z = 0.0;
    // Mirroring x on a reference turned 30 degrees maps its axis (0.87, 0.5) to (-0.87, 0.5);
    // negated, that is (0.87, -0.5), so the angle becomes -30 degrees and the x scale changes
    // sign.
    if (t.mirrors()) {
      x = -x;
      scale_[0] = -scale_[0];
    }
    if (x.len() > 0.0) angle_ = std::atan2(x.y, x.x);
  }
  // A scale the same along x and y scales the drawn block; an unequal one has no form in a
  // reference's own scales and leaves them as they are.
  const double lx = std::hypot(t.affine(0, 0), t.affine(0, 1));
  const double ly = std::hypot(t.affine(1, 0), t.affine(1, 1));
  const double lz = std::hypot(t.affine(2, 0), t.affine(2, 1), t.affine(2, 2));
  // Lengths are compared relative to their size, so the test works at any scale. With 2 along both
  // axes, scales (1, -1) become (2, -2): lx is positive and signs survive. A length of exactly 1
  // is skipped.
  if (std::isfinite(lx) && lx > 0.0 && std::fabs(lx - ly) <= 1e-12 * lx && lx != 1.0) {
    scale_[0] *= lx;
    scale_[1] *= lx;
  }
  if (std::isfinite(lz) && lz > 0.0) scale_[2] *= lz;
  point_ *= t;
  // Mode 1 brings the transform, extents and vertex lists up to date at once. Other modes leave
  // them stale, so the caller must run build_draw, as explode_through does.
  if (mode == 1) {
    build_transf();
    rect().translate(t);
    build_marklist();
  }
}

void GX_Insert::translate_attribute_list(const Zy_Tran& t, int16_t mode) {
  for (auto& a : attributes_) {
    a->translate(t, mode);
    a->build_draw();
  }
}

void GX_Insert::rebuild(GX_Drawing* drawing, GX_Operation*) {
  if (!drawing) return;
  // Looks the block up again by name even if one is bound, so a block that has since taken over
  // the name is picked up.
  block0(block_name_, *drawing);
  build_draw();
}

void GX_Insert::get_owner_blocks(Zy_Void_List& out) {
  if (!block_) return;
  // The block reports first, so whatever it adds stands ahead of the block itself in the list; a
  // block shared by several references is entered once.
  block_->get_owner_blocks(out);
  out.addIfAbsent(block_);
}

// ---------------------------------------------------------------- explode

bool GX_Insert::explode(GX_Drawing* drawing, Zy_Void_List& out) {
  if (!block_ || block_->object_list().is_empty()) return false;
  GX_Block::Visit visit(block_);
  if (!visit) return false;
  build_transf();
  return explode_through(block_->tran() * trans_, drawing, out);
}

bool GX_Insert::explode_through(const Zy_Tran& h, GX_Drawing* drawing, Zy_Void_List& out) {
  // Signs are ignored: scales 2 and -2 keep a circle a circle, while 2 and 3 turn it into an
  // ellipse. The tolerance is relative to the larger scale, and two zero scales count as equal.
  const bool uniform = std::fabs(std::fabs(scale_[0]) - std::fabs(scale_[1])) <=
                       1e-12 * std::max(std::fabs(scale_[0]), std::fabs(scale_[1]));
  GX_Undo_Pause pause;
  bool made = false;
  for (GX_Object* o = block_->object_list().get_head(); o; o = o->next()) {
    GX_Object* copy = nullptr;
    const gx_id::GX_ID id = o->object_id();
    if ((id == gx_id::id_circle || id == gx_id::id_arc) && !uniform) {
      copy = circle_to_ellipse(*static_cast<GX_Circle*>(o), h);
      if (copy) {
        GX_Object* self = copy;
        // Naming the base class copies only the common drawable part into the ellipse; a virtual
        // call would run the circle's own copy instead.
        static_cast<GX_Drawable*>(o)->GX_Drawable::copy_to(self);
      }
    } else if (o->copy_to(copy) && copy) {
      auto* d = dynamic_cast<GX_Drawable*>(copy);
      if (auto* inner = dynamic_cast<GX_Insert*>(copy)) {
        // The nested reference takes the composed scales and rotation.
        Zy_Vec x = Zy_Vec(inner->scale_[0], 0.0, 0.0) *
                   rotate_transf(inner->angle_) * h;
        Zy_Vec y = Zy_Vec(0.0, 1.0, 0.0) * reference_tran(Zy_Pt(), inner->angle_, inner->scale_,
                                                          true, false) * h;
        // The x scale is stored as a length, so a mirror has to show up in the y scale. A plain
        // nested reference under scales (-2, 3) gives x = (-2, 0) and y = (0, 3), hence -6: the
        // angle becomes half a turn and the scales 2 and -3, which maps both axes to the same
        // places.
        const double det = x.x * y.y - x.y * y.x;
        inner->point_ = inner->point_ * h;
        inner->angle_ = std::atan2(x.y, x.x);
        inner->scale_[0] = x.len();
        inner->scale_[1] = det < 0.0 ? -y.len() : y.len();
        // An outer z scale of 0 counts as 1, the same rule that build_transf applies.
        inner->scale_[2] *= std::fabs(scale_[2] == 0.0 ? 1.0 : scale_[2]);
        inner->build_draw();
      } else if (d) {
        // Mode 0 is enough, because build_draw below renews everything derived.
        d->translate(h, 0);
      }
    } else {
      delete copy;
      copy = nullptr;
    }
    auto* d = dynamic_cast<GX_Drawable*>(copy);
    if (!d) {
      delete copy;
      continue;
    }
    d->build_draw();
    // With a drawing, the copies join its active list; without one, out holds the only pointers to
    // them.
    if (drawing) {
      d->drawing(drawing);
      drawing->get_active_object_list().add_tail(d);
    }
    out.add(d);
    made = true;
  }
  return made;
}

// ---------------------------------------------------------------- vertex lists

void GX_Insert::link_lines(GX_Lines* lines) {
  if (lines && std::find(lines_.begin(), lines_.end(), lines) == lines_.end())
    lines_.push_back(lines);
}

void GX_Insert::unlink_lines(GX_Lines* lines) {
  lines_.erase(std::remove(lines_.begin(), lines_.end(), lines), lines_.end());
}

// Works on a copy of the list, so vertex lists may link or unlink themselves during the rebuild.
// The result is 1 whether or not there are any.
int GX_Insert::build_marklist() {
  for (GX_Lines* l : std::vector<GX_Lines*>(lines_)) l->build_by_insert(this);
  return 1;
}

// Takes over block, scales and angle but keeps its own point. A null argument cuts the vertex
// lists loose instead, and a reference to the same block changes nothing, not even scale or angle.
void GX_Insert::replace_blk(GX_Insert* other) {
  if (!other) {
    for (GX_Lines* l : std::vector<GX_Lines*>(lines_)) l->detach_insert(this);
    return;
  }
  if (other->block_ == block_) return;
  block(other->block_);
  scale(other->scale_);
  angle_ = other->angle_;
  // build_draw returns early for a block with nothing to show, so trans_ is renewed here first.
  build_transf();
  build_draw();
}

// Hands the linked vertex lists over to other; this reference stays as it is otherwise. The copied
// list allows swap_insert to unlink from it.
bool GX_Insert::replace_insert(GX_Insert* other, GX_Drawing*) {
  if (!other || other == this) return false;
  for (GX_Lines* l : std::vector<GX_Lines*>(lines_)) l->swap_insert(this, other);
  return true;
}

// ---------------------------------------------------------------- array reference

GX_Minsert::GX_Minsert(const Zy_Pt& point, double angle, double sx, double sy, double sz,
                       uint32_t columns, double column_spacing, uint32_t rows,
                       double row_spacing)
    : GX_Insert(point, angle, sx, sy, sz),
      columns_(columns),
      rows_(rows),
      column_spacing_(finite_or(column_spacing, 0.0)),
      row_spacing_(finite_or(row_spacing, 0.0)) {}

size_t GX_Minsert::cell_count() const {
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32. A product above kMaxCells is
  // reported as 0, so an oversized array is treated like an empty one by drawing, saving and
  // exploding.
  const uint64_t n = uint64_t(columns_) * uint64_t(rows_);
  return n > kMaxCells ? 0 : size_t(n);
}

GX_Minsert::Grid GX_Minsert::grid() const {
  // A cell sits at the array's point moved along the turned columns and rows, and is a
  // reference of its own there; the cells differ only in that move.
  Grid g;
  g.origin = Zy_Pt(point_.x, point_.y, 0.0);
  // With both switches off, negative scales count by size alone and a z scale of 0 stays 0, unlike
  // in a single reference.
  g.first = reference_tran(g.origin, angle_, scale_, false, false);
  const Zy_Tran turn = rotate_transf(angle_);
  // Spacings are turned but not scaled: a column spacing of 10 at a quarter turn steps by (0, 10),
  // whatever the block's scales.
  g.column = Zy_Vec(column_spacing_, 0.0, 0.0) * turn;
  g.row = Zy_Vec(0.0, row_spacing_, 0.0) * turn;
  return g;
}

Zy_Pt GX_Minsert::Grid::point(uint32_t c, uint32_t r) const {
  return origin + column * double(c) + row * double(r);
}

Zy_Tran GX_Minsert::Grid::tran(uint32_t c, uint32_t r) const {
  return first * translate_transf(column * double(c) + row * double(r));
}

Zy_Pt GX_Minsert::cell_point(size_t i) const {
  if (columns_ == 0) return point_;
  // Cells are numbered along the rows: with 3 columns, cell 7 is column 1 of row 2. The test above
  // avoids dividing by zero; i is not checked against cell_count.
  return grid().point(uint32_t(i % columns_), uint32_t(i / columns_));
}

Zy_Tran GX_Minsert::cell_tran(size_t i) const {
  if (columns_ == 0) return Zy_Tran();
  return grid().tran(uint32_t(i % columns_), uint32_t(i / columns_));
}

GX_Result GX_Minsert::serialize(GX_File_IO& io) const {
  // An empty or oversized array is dropped whole. Any other is written as separate plain
  // references, so 3 columns by 2 rows make six records, and nothing in them ties the cells
  // together again.
  if (cell_count() == 0) return gx_krx_drop(io, "array insert");
  const Grid g = grid();
  for (uint32_t r = 0; r < rows_; ++r)
    for (uint32_t c = 0; c < columns_; ++c)
      GX_TRY(serialize_at(io, g.point(c, r)));
  return gx_result::ok;
}

bool GX_Minsert::copy_to(GX_Object*& target) {
  GX_Minsert* t = nullptr;
  if (target) {
    t = dynamic_cast<GX_Minsert*>(target);
    if (!t) return false;
  } else {
    t = new GX_Minsert();
  }
  t->columns_ = columns_;
  t->rows_ = rows_;
  t->column_spacing_ = column_spacing_;
  t->row_spacing_ = row_spacing_;
  if (!copy_insert_part(*t)) {
    // Only an object made here is deleted; a given target belongs to the caller.
    if (!target) delete t;
    return false;
  }
  target = t;
  return true;
}

bool GX_Minsert::pick(const Zy_Pt&, Zy_Pt_List&, double, Zy_Pt&, int&, int&, GX_Mouse_Tool*) {
  return false;
}

void GX_Minsert::build_draw() {
  if (!block_ || cell_count() == 0) return;
  // Every cell is the first moved along the grid, so the cells at the four corners reach
  // furthest each way.
  const Grid g = grid();
  const Zy_Rect& br = block_->rect();
  // cell_count was not 0, so neither subtraction can wrap below zero. With one column or row the
  // same cell is simply joined twice.
  const uint32_t cs[2] = {0, columns_ - 1}, rs[2] = {0, rows_ - 1};
  bool any = false;
  Zy_Rect all;
  for (uint32_t r : rs)
    for (uint32_t c : cs) {
      Zy_Rect cell = br;
      cell.translate(g.tran(c, r));
      if (!any) all = cell;
      else all.add_rect(cell);
      any = true;
    }
  rect() = all;
}

void GX_Minsert::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  if (!block_ || cell_count() == 0 || block_->object_list().is_empty()) return;
  // Every cell draws on one budget, and its note comes once, also where no frame holds one.
  std::optional<GX_Walk_Total> scope;
  if (!GX_Walk_Total::current()) scope.emplace();
  const Zy_Tran base = block_->tran();
  const Grid g = grid();
  // Returns true when the crowded cells have been drawn as merged shapes; only otherwise does the
  // loop below draw cell by cell.
  if (draw_small_cells(dc, qdc, g, view)) return;
  const GX_Pen_Owner owner{general().layer(), general().color(), general().display_width()};
  for (uint32_t r = 0; r < rows_; ++r)
    for (uint32_t c = 0; c < columns_; ++c) {
      // Each cell opens its own visit, and the first one refused ends the whole array.
      GX_Block::Visit visit(block_);
      if (!visit) return;
      draw_block(dc, qdc, base * g.tran(c, r) * view, owner, false);
    }
}

namespace {

// The convex hull of pts (Andrew's monotone chain), counter-clockwise; its size is returned.
int hull(std::vector<POINT>& pts) {
  // The chain needs the points ordered by x, then y; the order also puts equal points side by
  // side, which unique depends on.
  std::sort(pts.begin(), pts.end(), [](const POINT& a, const POINT& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (pts.size() < 3) return int(pts.size());
  auto turn = [](const POINT& o, const POINT& a, const POINT& b) {
    // Coordinates reach 1e8 either way, so these products would overflow a 32-bit LONG; double
    // holds their range.
    return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
  };
  std::vector<POINT> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && turn(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // t keeps the second pass from removing points of the first. Both passes drop points on a
  // straight line, so a flat set ends as its two end points, which the caller draws as a stroke.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && turn(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The second pass ends on the starting point again, so the last entry is left off.
  h.resize(k - 1);
  pts = std::move(h);
  return int(pts.size());
}

}  // namespace

// Returns true if it has drawn the array itself, and false if the caller should draw the cells one
// by one. Sizes and steps are judged in pixels after the view, so the same array can go either way
// at different zooms.
bool GX_Minsert::draw_small_cells(HDC dc, Zy_Qdc& qdc, const Grid& g, const Zy_Tran& view) {
  const Zy_Rect& br = block_->rect();
  const Zy_Pt corners[4] = {br.lt(), Zy_Pt(br.rb().x, br.lt().y, 0.0), br.rb(),
                            Zy_Pt(br.lt().x, br.rb().y, 0.0)};
  // The first cell's block corners in pixels, and the pixel steps to the next column and row.
  const Zy_Tran to_pixels = block_->tran() * g.first * view;
  Zy_Pt first[4];
  double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    first[i] = corners[i] * to_pixels;
    x0 = std::min(x0, first[i].x), x1 = std::max(x1, first[i].x);
    y0 = std::min(y0, first[i].y), y1 = std::max(y1, first[i].y);
  }
  const Zy_Pt at = corners[0] * block_->tran() * g.first;
  // Taking the difference of two mapped points cancels the view's offset and leaves the pixel step
  // alone.
  const Zy_Vec column = (at + g.column) * view - at * view;
  const Zy_Vec row = (at + g.row) * view - at * view;
  // NaN or overflow: drawn as ever.
  if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0) || !std::isfinite(column.len()) ||
      !std::isfinite(row.len()))
    return false;
  const bool small = x1 - x0 < 1.0 && y1 - y0 < 1.0;
  const bool fine_c = columns_ > 1 && column.len() < 1.0;
  const bool fine_r = rows_ > 1 && row.len() < 1.0;
  // A direction is dense when its cells run together: the step is under a pixel or there is just
  // one. 1000 columns 0.2 pixels apart by 50 rows 8 pixels apart are dense along columns only, and
  // end up as 50 bands instead of 50000 cells.
  const bool dense_c = columns_ == 1 || fine_c, dense_r = rows_ == 1 || fine_r;
  if (!small) {
    if (!fine_c && !fine_r) return false;
    // Only one way closer than a pixel: worth it when each band stands for many cells.
    if (!(dense_c && dense_r) && ((fine_c && columns_ < 4) || (fine_r && rows_ < 4)))
      return false;
  }
  // The first shown member's colour stands for the cell, as the cells draw their members.
  const GX_Pen_Owner owner{general().layer(), general().color(), general().display_width()};
  COLORREF colour = COLORREF(general().color()) & 0xFFFFFF;
  for (GX_Object* o = block_->object_list().get_head(); o; o = o->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(o); e && gx_pen_shown(e->general(), &owner)) {
      colour = COLORREF(e->general().color()) & 0xFFFFFF;
      break;
    }
  std::optional<GX_Paint_Scope> paint;
  if (dc) paint.emplace(dc, PS_SOLID, 0, colour);
  else qdc.SetColor(colour, true);
  auto pixel = [](const Zy_Pt& p) {
    POINT q;
    // The clamp keeps the value within what a LONG holds; converting a larger double would be
    // undefined.
    q.x = LONG(std::clamp(std::floor(p.x), -1e8, 1e8));
    q.y = LONG(std::clamp(std::floor(p.y), -1e8, 1e8));
    return q;
  };
  auto stroke = [&](POINT a, POINT b) {
    // A dot is a line one pixel long: a line of no length draws nothing.
    if (a.x == b.x && a.y == b.y) ++b.x;
    const POINT pts[2] = {a, b};
    if (dc) Polyline(dc, pts, 2);
    else qdc.Polyline(pts, 2);
  };
  // The cells from (c0, r0) to (c1, r1) close together as the area their blocks' corners span.
  std::vector<POINT> pts;
  auto area = [&](double c0, double r0, double c1, double r1) {
    pts.clear();
    // Four corner cells with four block corners each give 16 points. Cells differ only by whole
    // steps, so the hull of these covers all the cells between. It may collapse to a line or a
    // single pixel, which the cases below draw as a stroke.
    const std::pair<double, double> cells[4] = {{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}};
    for (const auto& [c, r] : cells)
      for (const Zy_Pt& f : first) pts.push_back(pixel(f + column * c + row * r));
    const int n = hull(pts);
    if (n >= 3) {
      if (dc) Polygon(dc, pts.data(), n);
      else qdc.Polygon(pts.data(), n, 1, colour);
    } else if (n == 2) {
      stroke(pts[0], pts[1]);
    } else if (n == 1) {
      stroke(pts[0], pts[0]);
    }
  };
  const double last_c = columns_ - 1.0, last_r = rows_ - 1.0;
  if (dense_c && dense_r) {
    area(0, 0, last_c, last_r);
  } else if (dense_c) {
    for (uint32_t r = 0; r < rows_; ++r) area(0, r, last_c, r);
  } else if (dense_r) {
    for (uint32_t c = 0; c < columns_; ++c) area(c, 0, c, last_r);
  } else {
    // A pixel or more apart each way: a dot per cell on the surface.
    RECT surface = qdc.client_rect();
    // The printable or visible size in pixels bounds the dots for a device context; the client
    // rectangle does so otherwise.
    if (dc) surface = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    const Zy_Pt middle((x0 + x1) / 2, (y0 + y1) / 2, 0.0);
    for (uint32_t r = 0; r < rows_; ++r)
      for (uint32_t c = 0; c < columns_; ++c) {
        const POINT p = pixel(middle + column * double(c) + row * double(r));
        // Cells off the surface are passed over; one pixel of slack on the left and top keeps a
        // dot that reaches in from there.
        if (p.x >= surface.left - 1 && p.x <= surface.right && p.y >= surface.top - 1 &&
            p.y <= surface.bottom)
          stroke(p, p);
      }
  }
  return true;
}

bool GX_Minsert::explode(GX_Drawing* drawing, Zy_Void_List& out) {
  const size_t n = cell_count();
  if (!block_ || n == 0 || block_->object_list().is_empty()) return false;
  const int64_t most =
      std::min(gx_context::settings().walk_budget(), GX_Walk_Total::kMaxBudget);
  // Dividing the budget avoids an overflow in cells times members. With a budget of 10000 and 9
  // members, 10000 / 10 allows 1000 cells; 1001 are refused before any copy is made.
  if (int64_t(n) > most / (int64_t(block_->object_list().count()) + 1)) return false;
  GX_Block::Visit visit(block_);
  if (!visit) return false;
  const Zy_Tran base = block_->tran();
  const Grid g = grid();
  // In the loop, explode_through stands left of the || so that it still runs for every cell once
  // made is true.
  bool made = false;
  for (uint32_t r = 0; r < rows_; ++r)
    for (uint32_t c = 0; c < columns_; ++c)
      made = explode_through(base * g.tran(c, r), drawing, out) || made;
  return made;
}
