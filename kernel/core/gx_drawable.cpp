/*
 * Implements the state and default behaviour that displayable objects share: property access by
 * numeric code, copying, display node building, saving flags and the object coordinate transform.
 * Rare fields sit in a side block reached through the display attributes; reads fall back to one
 * shared default block, and a first write that matters creates a real one. Setters change the
 * attributes, and only a colour change is passed straight to an existing display node; other
 * changes show once the node is built again. Lookups of layers and line types go through the
 * drawing link and change nothing when it is absent.
 */
#include "kernel/core/gx_drawable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawing_link.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_url.h"
#include "kernel/core/db/gx_line_type.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_set.h"

namespace gx_prop {
namespace {

// The two flags tell whether a code can be read and whether it can be set. They must agree with
// the switches below: the rectangle codes appear only in the getters, and the by-block and
// by-layer colour codes only in set_int.
constexpr Code_Info kCodes[] = {
    {prop_centre, point, true, false, "centre of the bounding rectangle"},
    {prop_middle, point, true, false, "centre of the bounding rectangle"},
    {prop_left_top, point, true, false, "left-top corner"},
    {prop_right_bottom, point, true, false, "right-bottom corner"},
    {prop_left_bottom, point, true, false, "left-bottom corner"},
    {prop_right_top, point, true, false, "right-top corner"},
    {prop_rect_width, real, true, false, "rectangle width"},
    {prop_rect_height, real, true, false, "rectangle height"},
    {prop_real_val, real, true, true, "caller's number"},
    {prop_line_scale, real, true, true, "line scale"},
    {prop_width, real, true, true, "width"},
    {prop_colour, integer, true, true, "colour"},
    {prop_user_id, integer, true, true, "user id"},
    {prop_fill_alpha, integer, true, true, "fill transparency"},
    {prop_display_width, integer, true, true, "display width"},
    {prop_colour_by_block, integer, false, true, "colour by block"},
    {prop_screen_size_second, integer, true, true, "screen size, second"},
    {prop_screen_size_first, integer, true, true, "screen size, first"},
    {prop_colour_by_layer, integer, false, true, "colour by layer"},
    {prop_fill_colour, integer, true, true, "fill colour"},
    {prop_xdata, string, true, true, "extension bytes"},
    {prop_line_type_name, string, true, true, "line type name"},
    {prop_line_type_description, string, true, false, "line type description"},
    {prop_layer_name, string, true, true, "layer name"},
    {prop_user_string, string, true, true, "caller's string"},
    {prop_url_name, string, true, true, "URL display name"},
    {prop_url_address, string, true, true, "URL address"},
};

}  // namespace

const Code_Info* drawable_codes(int& count) {
  count = int(std::size(kCodes));
  return kCodes;
}

}  // namespace gx_prop

GX_Drawable_Side::GX_Drawable_Side() = default;
// Defined here because destroying the owned fill needs the complete GX_Fill, which the header only
// declares.
GX_Drawable_Side::~GX_Drawable_Side() = default;

void GX_Drawable_Side_Free::operator()(GX_Drawable_Side* side) const { delete side; }

namespace {

// Holds a value at the nearest 16-bit bound: 40000 becomes 32767, where a bare cast would wrap to
// -25536 and put the edge on the opposite side.
int16_t clamp16(LONG v) { return int16_t(std::clamp<LONG>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

GX_Screen_Box::GX_Screen_Box(const RECT& r)
    : left(clamp16(r.left)), top(clamp16(r.top)), right(clamp16(r.right)),
      bottom(clamp16(r.bottom)) {}

// One constant block serves every entity that has none of its own, so what is returned must never
// be written through.
const GX_Drawable::Side& GX_Drawable::no_side() {
  static const Side defaults;
  return defaults;
}

// Creates the block on demand, so calling this merely to read costs an allocation. Setters
// therefore test side_ptr() first and skip storing a default value when no block exists.
GX_Drawable::Side& GX_Drawable::side() {
  GX_General::Rare& r = general_.rare();
  if (!r.side) r.side.reset(new Side);
  return *r.side;
}

GX_Drawable::GX_Drawable() = default;

GX_Drawable::~GX_Drawable() {
  // The node goes first, while the entity it points back to is still whole. The test of rare_
  // below avoids making a rare block just to empty it.
  draw_node_.reset();
  drawing_ = nullptr;
  if (general_.rare_) general_.rare_->side.reset();
}

void GX_Drawable::draw_node(std::unique_ptr<GX_Draw_Node> node) { draw_node_ = std::move(node); }

// A target that is null or not a drawable fails, and copying onto itself succeeds at once. The
// display node, drawing, system id and selection state are not carried over here.
bool GX_Drawable::copy_to(GX_Object*& target) {
  auto* t = dynamic_cast<GX_Drawable*>(target);
  if (!t) return false;
  if (t == this) return true;
  t->owner(owner());
  t->rect_ = rect_;
  GX_Object* as_object = t;
  general_.copy_to(as_object);
  t->save_flag_ = save_flag_;
  // A user id of 0 still overwrites one the target has, but does not create a side block for it.
  t->user_id(user_id());
  if (const Side* mine = side_ptr()) {
    Side& ts = t->side();
    ts.string = mine->string;
    ts.real_val = mine->real_val;
    mine->xdata.copy_to(ts.xdata);
    if (mine->fill) t->create_fill(mine->fill->color(), int16_t(mine->fill->alpha()));
    mine->prop_list.copy_to(ts.prop_list);
  } else if (Side* ts = t->side_ptr()) {
    // An empty source still clears the target's string, number and properties.
    ts->string = GX_String();
    ts->real_val = 0.0;
    ts->prop_list.kill_all();
  }
  return true;
}

// ---- the property protocol ----

Zy_Pt GX_Drawable::get_point(int n, int) const {
  const Zy_Pt& lt = rect_.lt();
  const Zy_Pt& rb = rect_.rb();
  switch (n) {
    case gx_prop::prop_centre:
    // Half the diagonal added to the left-top corner: (0, 10) and (20, 0) give (10, 5).
    case gx_prop::prop_middle: return lt + (rb - lt) / 2.0;
    case gx_prop::prop_left_top: return lt;
    case gx_prop::prop_right_bottom: return rb;
    // The two mixed corners take their z from the left-top corner.
    case gx_prop::prop_left_bottom: return Zy_Pt(lt.x, rb.y, lt.z);
    case gx_prop::prop_right_top: return Zy_Pt(rb.x, lt.y, lt.z);
    default:
      return GX_Object::get_point(n, 0);
  }
}

double GX_Drawable::get_real(int n, int) const {
  switch (n) {
    case gx_prop::prop_rect_width: return rect_.rb().x - rect_.lt().x;
    // The top has the larger y, so the subtraction runs the other way from the width: a top of 10
    // and a bottom of 4 give 6.
    case gx_prop::prop_rect_height: return rect_.lt().y - rect_.rb().y;
    case gx_prop::prop_real_val: return real_val();
    case gx_prop::prop_line_scale: return general_.line_scale();
    case gx_prop::prop_width: return general_.width();
    default:
      return GX_Object::get_real(n, 0);
  }
}

int32_t GX_Drawable::get_int(int n, int) const {
  switch (n) {
    case gx_prop::prop_colour: return general_.color();
    case gx_prop::prop_user_id: return int32_t(user_id());
    // Without a fill this answers 100, and the fill colour below answers the entity's own colour,
    // so neither reading shows whether a fill exists.
    case gx_prop::prop_fill_alpha: return fill() ? int32_t(fill()->alpha()) : 100;
    case gx_prop::prop_display_width: return general_.display_width();
    case gx_prop::prop_screen_size_second: return scr_size()[1];
    case gx_prop::prop_screen_size_first: return scr_size()[0];
    case gx_prop::prop_fill_colour: return fill() ? fill()->color() : general_.color();
    default:
      return GX_Object::get_int(n, 0);
  }
}

const char* GX_Drawable::get_string(int n, int) {
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  switch (n) {
    case gx_prop::prop_xdata: {
      // This method is not const, so xdata() or string() would pick the writable overload and
      // create a side block. Going through side_or_default() keeps a read from allocating.
      const GX_Xdata& x = side_or_default().xdata;
      return x.size() ? x.buffer() : nullptr;
    }
    case gx_prop::prop_line_type_name:
      return general_.line_type() && link ? link->line_type_name(*general_.line_type()) : nullptr;
    case gx_prop::prop_line_type_description:
      return general_.line_type() && link ? link->line_type_desc(*general_.line_type()) : nullptr;
    case gx_prop::prop_layer_name:
      if (general_.layer() && link) return link->layer_name(*general_.layer());
      // Also the answer when the entity has a layer but no drawing link is available; the line
      // type codes give null in that case.
      return "~No layer";
    case gx_prop::prop_user_string: return side_or_default().string.ascii();
    case gx_prop::prop_url_name:
      return general_.url() ? general_.url()->display_name().ascii() : nullptr;
    case gx_prop::prop_url_address:
      return general_.url() ? general_.url()->current_address().ascii() : nullptr;
    default:
      return GX_Object::get_string(n, 0);
  }
}

void GX_Drawable::set_real(int32_t n, double value, int32_t) {
  // Called before the switch, while the old value is still in place, and for unknown codes too.
  modify_real(n, value);
  switch (n) {
    case gx_prop::prop_real_val: real_val(value); break;
    case gx_prop::prop_line_scale: general_.line_scale(value); break;
    case gx_prop::prop_width: general_.width(value); break;
    default:
      break;
  }
}

void GX_Drawable::set_int(int32_t n, int32_t value, int32_t) {
  modify_long(n, value);
  switch (n) {
    case gx_prop::prop_colour:
      // The attributes receive the value as given, while the node may turn it into its complement
      // near the background. Setting a colour explicitly also ends following the layer's colour.
      general_.color(value);
      if (draw_node_) {
        draw_node_->color(COLORREF(value));  // applies the background contrast once
      }
      general_.color_by_layer(false);
      break;
    case gx_prop::prop_user_id: user_id(uint32_t(value)); break;
    case gx_prop::prop_fill_alpha:
      // Ignored without a fill, outside 0 to 255, or when nothing would change; it never creates a
      // fill.
      if (GX_Fill* f = fill(); f && value >= 0 && value <= 255 && uint16_t(value) != f->alpha())
        f->alpha(uint16_t(value));
      break;
    case gx_prop::prop_display_width:
      // Accepts 1 to 511 and silently keeps the old width otherwise.
      if (value > 0 && value < 512) general_.display_width(value);
      break;
    // The value is not read: any call with this code switches it on.
    case gx_prop::prop_colour_by_block: general_.color_by_block(true); break;
    case gx_prop::prop_screen_size_second:
      // Zero is already the default, so it is stored only when a side block exists and may hold
      // another size.
      if (side_ptr() || value != 0) side().scr_size[1] = value;
      break;
    case gx_prop::prop_screen_size_first:
      if (side_ptr() || value != 0) side().scr_size[0] = value;
      break;
    case gx_prop::prop_colour_by_layer: general_.color_by_layer(value != 0); break;
    case gx_prop::prop_fill_colour:
      if (GX_Fill* f = fill(); f && value != f->color()) f->color(value);
      break;
    default:
      break;
  }
}

// No point can be set at this level, since the point codes are all derived from the rectangle.
void GX_Drawable::set_point(int32_t, const Zy_Pt&, int32_t) {}

void GX_Drawable::set_string(int32_t n, const char* value, int32_t) {
  switch (n) {
    case gx_prop::prop_xdata:
      // The length is taken up to the first zero byte, and null leaves the present bytes alone.
      if (value) xdata().buffer(value, int(std::strlen(value)));
      break;
    case gx_prop::prop_line_type_name:
      // Looked up in the drawing that holds this entity, never another operation's.
      if (value && drawing_)
        if (GX_Drawing_Link* link = GX_Drawing_Link::get())
          if (GX_Line_Type* lt = link->find_line_type(*drawing_, value)) general_.line_type(lt);
      break;
    case gx_prop::prop_layer_name:
      // An empty name is ignored as well as null, and an entity outside any drawing has nowhere to
      // look one up.
      if (value && *value && drawing_)
        if (GX_Drawing_Link* link = GX_Drawing_Link::get())
          if (GX_Layer* layer = link->find_layer(*drawing_, GX_String(value)))
            general_.layer(layer);
      break;
    case gx_prop::prop_user_string:
      if (value) string() = value;
      break;
    case gx_prop::prop_url_name: general_.get_enable_url()->display_name(value); break;
    case gx_prop::prop_url_address: general_.get_enable_url()->current_address(value); break;
    default:
      break;
  }
}

// ---- display and interaction defaults ----

bool GX_Drawable::pick(const Zy_Pt&, Zy_Pt_List&, double, Zy_Pt&, int&, int&, GX_Mouse_Tool*) {
  return false;
}
void GX_Drawable::build_draw() {}
void GX_Drawable::draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) {}
void GX_Drawable::draw(HDC, Zy_Qdc&, Zy_Tran&) {}

void GX_Drawable::translate(const Zy_Tran& t, int16_t mode) {
  // In other modes the node keeps its old points, so the caller has to rebuild or map it
  // separately. The list is told last, once the rectangle has moved.
  if (mode == 1 && draw_node_) draw_node_->translate(t);
  rect_.translate(t);
  if (GX_Object_List* l = owner_list()) l->touched(this);
}

// Forwards to build_draw, so a class that overrides only that one is rebuilt correctly too.
void GX_Drawable::rebuild(GX_Drawing*, GX_Operation*) { build_draw(); }
bool GX_Drawable::rect_select(Zy_Rect&, int) { return false; }

bool GX_Drawable::get_pt_list(Zy_Pt_List&, int flag) {
  return object_type() == gx_id::type_geometry && flag == 0;
}

int GX_Drawable::drag(const Zy_Pt&, const Zy_Pt&, GX_Mouse_Tool*) { return 0; }
int GX_Drawable::drag_rubber(const Zy_Pt&, const Zy_Pt&, GX_Mouse_Tool*) { return 0; }
int GX_Drawable::lost_focus(GX_Mouse_Tool*) { return 0; }
bool GX_Drawable::is_closed() { return false; }

bool GX_Drawable::create_fill(int32_t color, int16_t alpha) {
  // A negative alpha is held at 0, because converting -1 to 16 bits unsigned would give 65535.
  side().fill = std::make_unique<GX_Fill>(color, uint16_t(alpha < 0 ? 0 : alpha));
  return true;
}

bool GX_Drawable::kill_fill() {
  // Uses side_ptr() so that removing a fill that was never there creates nothing; the result is
  // true either way.
  if (Side* s = side_ptr()) s->fill.reset();
  return true;
}

void GX_Drawable::build_draw_node_with_ltype(const Zy_Pt_Set& pts, bool limit) {
  // The old node goes before any early return, so an entity that lost its line type is left
  // without a dashed node.
  draw_node_.reset();
  GX_Line_Type* type = general_.line_type();
  if (!type) {
    general_.max_linetype_dashed_length(-1.0);
    return;
  }
  // The largest gap is taken afresh from this pattern, so a pattern without gaps never keeps
  // the gap of a line type the entity had before.
  const double scale = general_.line_scale();
  // Negative pattern values are gaps. With scale 2 and values 0.5, -0.25, 0.1, -0.4 the result is
  // 0.8; with no negative value it stays -1.0.
  double widest = -1.0;
  GX_Linetype_Node* head = type->linetype_loop().head();
  int left = type->linetype_loop().count();
  // The pattern may be a ring, so the walk ends at the recorded count, at a null link or on coming
  // back to the head, whichever is first.
  for (GX_Linetype_Node* n = head; n && left > 0; n = n->next(), --left) {
    if (n->val() < 0.0) widest = std::max(widest, scale * std::fabs(n->val()));
    if (n->next() == head) break;
  }
  // Stored before the length test, so it is up to date even when no node is built. A pending block
  // transform stays pending on that return.
  general_.max_linetype_dashed_length(widest);
  if (type->pattern_length() == 0.0) return;

  const Zy_Pt_Set* source = &pts;
  Zy_Pt_Set moved;
  if (tran_used()) {
    // The caller's points are constant, so the transform works on a copy. tran_used() is true only
    // with a side block, hence side_ptr() is not null here. Clearing the flag makes the transform
    // apply to one build only.
    moved = pts;
    moved.translate(side_ptr()->block_tran);
    source = &moved;
    side_ptr()->tran_used = false;
  }
  // The source may be the local copy, which ends with this call; that works because the node's
  // constructor copies the points.
  draw_node_ = std::make_unique<GX_Draw_Lines_Sets>(source->points(), source->count(),
                                                    COLORREF(general_.color()), scale, type,
                                                    this, limit);
}

int32_t GX_Drawable::get_draw_precision() const {
  const int32_t own = draw_precision();
  // Zero or less means no precision of its own.
  return own > 0 ? own : get_def_draw_precision();
}

int32_t GX_Drawable::get_def_draw_precision() const {
  const GX_System_Setting& s = gx_context::settings();
  switch (object_id()) {
    case gx_id::id_arc: return s.get_long_val(gx_setting::long_arc_precision);
    case gx_id::id_bspline: return s.get_long_val(gx_setting::long_spline_precision);
    case gx_id::id_ellipse: return s.get_long_val(gx_setting::long_ellipse_precision);
    case gx_id::id_ellipse_arc: return s.get_long_val(gx_setting::long_elliptic_arc_precision);
    case gx_id::id_polyline: return s.get_long_val(gx_setting::long_polyline_precision);
    default: return s.get_long_val(gx_setting::long_circle_precision);
  }
}

void GX_Drawable::set_layer(const GX_String& name, GX_Drawing& drawing) {
  if (GX_Drawing_Link* link = GX_Drawing_Link::get())
    if (GX_Layer* layer = link->find_layer(drawing, name)) general_.layer(layer);
}

void GX_Drawable::set_layer(uint16_t id, GX_Drawing& drawing) {
  if (GX_Drawing_Link* link = GX_Drawing_Link::get())
    if (GX_Layer* layer = link->find_layer(drawing, id)) general_.layer(layer);
}

// Tests fields against their defaults, so a value equal to its default is not flagged. A system id
// and a string alone give 0x01 | 0x04 = 0x05. The result is also kept in save_flag_.
uint32_t GX_Drawable::build_save_flag() {
  uint32_t f = 0;
  if (system_id_ != 0) f |= bit_system_id;
  if (user_id() != 0) f |= bit_user_id;
  if (const Side* s = side_ptr()) {
    if (!s->string.empty()) f |= bit_string;
    if (s->real_val != 0.0) f |= bit_real_val;
    if (s->xdata.size() != 0) f |= bit_xdata;
  }
  save_flag_ = uint8_t(f);
  return f;
}

// Finds the rotation that takes the normal to Z and the u axis to X, then applies its inverse
// about the origin point. Points multiply from the left (n * r), so in a product the leftmost
// transform acts first.
Zy_Tran GX_Drawable::build_tran_by_normal() const {
  const Side& s = side_or_default();
  const Zy_Vec n = s.normal;
  Zy_Vec axis(1.0, 0.0, 0.0);
  if (n.x != 0.0) {
    // Builds a unit axis in the XY plane at right angles to the normal: for n = (0.6, 0, 0.8), k
    // is 0, b is -1 and the axis is (0, -1, 0). With n.x at 0 the division is impossible, but X
    // itself is then perpendicular.
    double k = -n.y / n.x;
    double b = -std::sqrt(1.0 / (k * k + 1.0));
    axis = Zy_Vec(k * b, b, 0.0);
  }
  // The angle comes from the chord between two unit vectors: for n = (1, 0, 0) the chord is 1.414,
  // half of it 0.707, so theta is 90 degrees. The normal must have length 1 for this to hold.
  double theta = 2.0 * std::asin((Zy_Vec(0.0, 0.0, 1.0) - n).len() / 2.0);
  Zy_Tran r = rotate_transf(theta, axis);
  // The chord gives the size of the turn but not its direction. If the normal misses Z, the same
  // turn is made the other way, 90 degrees becoming 270.
  if (!same_vector(n * r, Zy_Vec(0.0, 0.0, 1.0), resabs)) {
    theta = 2.0 * std::numbers::pi - theta;
    r = rotate_transf(theta, axis);
  }
  // With the normal on Z, the u axis lies in the XY plane at angle e, and turning by a full circle
  // less e brings it onto X.
  double e = (Zy_Vec(s.u_axis) * r).angle2D();
  Zy_Tran m = r * rotate_transf(2.0 * std::numbers::pi - e, Zy_Vec(0.0, 0.0, 1.0));
  Zy_Tran t = translate_transf(Zy_Pt() - s.origin);
  // Moves the origin point to zero, turns X and Z onto the u axis and the normal, and moves back,
  // so the origin point itself stays fixed.
  return t * m.inverse() * t.inverse();
}
