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

constexpr Code_Info kCodes[] = {
    {-3, point, true, false, "centre of the bounding rectangle"},
    {-4, point, true, false, "centre of the bounding rectangle"},
    {-9, point, true, false, "left-top corner"},
    {-10, point, true, false, "right-bottom corner"},
    {-13, point, true, false, "left-bottom corner"},
    {-14, point, true, false, "right-top corner"},
    {-109, real, true, false, "rectangle width"},
    {-110, real, true, false, "rectangle height"},
    {-114, real, true, true, "caller's number"},
    {-122, real, true, true, "line scale"},
    {-124, real, true, true, "width"},
    {-200, integer, true, true, "colour"},
    {-205, integer, true, true, "user id"},
    {-208, integer, true, true, "fill transparency"},
    {-212, integer, true, true, "display width"},
    {-217, integer, false, true, "colour by block"},
    {-222, integer, true, true, "screen size, second"},
    {-223, integer, true, true, "screen size, first"},
    {-226, integer, false, true, "colour by layer"},
    {-228, integer, true, true, "fill colour"},
    {-302, string, true, true, "extension bytes"},
    {-304, string, true, true, "line type name"},
    {-305, string, true, false, "line type description"},
    {-310, string, true, true, "layer name"},
    {-311, string, true, true, "caller's string"},
    {-314, string, true, true, "URL display name"},
    {-315, string, true, true, "URL address"},
};

}  // namespace

const Code_Info* drawable_codes(int& count) {
  count = int(std::size(kCodes));
  return kCodes;
}

}  // namespace gx_prop

GX_Drawable::Side::Side() = default;
GX_Drawable::Side::~Side() = default;

const GX_Drawable::Side& GX_Drawable::no_side() {
  static const Side defaults;
  return defaults;
}

GX_Drawable::GX_Drawable() = default;

GX_Drawable::~GX_Drawable() {
  draw_node_.reset();
  drawing_ = nullptr;
  side_.reset();
}

void GX_Drawable::screen_rect(const RECT& r) {
  // Every frame resets the rectangle of entities it skips: that must not make a side block.
  const RECT& now = side_or_default().screen_rect;
  if (r.left == now.left && r.top == now.top && r.right == now.right && r.bottom == now.bottom)
    return;
  side().screen_rect = r;
}

void GX_Drawable::draw_node(std::unique_ptr<GX_Draw_Node> node) { draw_node_ = std::move(node); }

bool GX_Drawable::copy_to(GX_Object*& target) {
  auto* t = dynamic_cast<GX_Drawable*>(target);
  if (!t) return false;
  if (t == this) return true;
  t->owner_ = owner_;
  t->rect_ = rect_;
  GX_Object* as_object = t;
  general_.copy_to(as_object);
  t->save_flag_ = save_flag_;
  t->user_id_ = user_id_;
  if (side_) {
    Side& ts = t->side();
    ts.string = side_->string;
    ts.real_val = side_->real_val;
    side_->xdata.copy_to(ts.xdata);
    if (side_->fill) t->create_fill(side_->fill->color(), int16_t(side_->fill->alpha()));
    side_->prop_list.copy_to(ts.prop_list);
  } else if (t->side_) {
    // An empty source still clears the target's string, number and properties.
    t->side_->string = GX_String();
    t->side_->real_val = 0.0;
    t->side_->prop_list.kill_all();
  }
  return true;
}

// ---- the property protocol ----

Zy_Pt GX_Drawable::get_point(int n, int) const {
  const Zy_Pt& lt = rect_.lt();
  const Zy_Pt& rb = rect_.rb();
  switch (n) {
    case -3:
    case -4:
      return lt + (rb - lt) / 2.0;
    case -9:
      return lt;
    case -10:
      return rb;
    case -13:
      return Zy_Pt(lt.x, rb.y, lt.z);
    case -14:
      return Zy_Pt(rb.x, lt.y, lt.z);
    default:
      return GX_Object::get_point(n, 0);
  }
}

double GX_Drawable::get_real(int n, int) const {
  switch (n) {
    case -109:
      return rect_.rb().x - rect_.lt().x;
    case -110:
      return rect_.lt().y - rect_.rb().y;
    case -114:
      return real_val();
    case -122:
      return general_.line_scale();
    case -124:
      return general_.width();
    default:
      return GX_Object::get_real(n, 0);
  }
}

int32_t GX_Drawable::get_int(int n, int) const {
  switch (n) {
    case -200:
      return general_.color();
    case -205:
      return int32_t(user_id_);
    case -208:
      return fill() ? int32_t(fill()->alpha()) : 100;
    case -212:
      return general_.display_width();
    case -222:
      return scr_size_[1];
    case -223:
      return scr_size_[0];
    case -228:
      return fill() ? fill()->color() : general_.color();
    default:
      return GX_Object::get_int(n, 0);
  }
}

const char* GX_Drawable::get_string(int n, int) {
  GX_Drawing_Link* link = GX_Drawing_Link::get();
  switch (n) {
    case -302: {
      const GX_Xdata& x = side_or_default().xdata;
      return x.size() ? x.buffer() : nullptr;
    }
    case -304:
      return general_.line_type() && link ? link->line_type_name(*general_.line_type()) : nullptr;
    case -305:
      return general_.line_type() && link ? link->line_type_desc(*general_.line_type()) : nullptr;
    case -310:
      if (general_.layer() && link) return link->layer_name(*general_.layer());
      return "~No layer";
    case -311:
      return side_ ? side_->string.ascii() : no_side().string.ascii();
    case -314:
      return general_.url() ? general_.url()->display_name().ascii() : nullptr;
    case -315:
      return general_.url() ? general_.url()->current_address().ascii() : nullptr;
    default:
      return GX_Object::get_string(n, 0);
  }
}

void GX_Drawable::set_real(int32_t n, double value, int32_t) {
  modify_real(n, value);
  switch (n) {
    case -114:
      real_val(value);
      break;
    case -122:
      general_.line_scale(value);
      break;
    case -124:
      general_.width(value);
      break;
    default:
      break;
  }
}

void GX_Drawable::set_int(int32_t n, int32_t value, int32_t) {
  modify_long(n, value);
  switch (n) {
    case -200:
      general_.color(value);
      if (draw_node_) {
        draw_node_->color(COLORREF(value));  // applies the background contrast once
      }
      general_.color_by_layer(false);
      break;
    case -205:
      user_id_ = uint32_t(value);
      break;
    case -208:
      if (GX_Fill* f = fill(); f && value >= 0 && value <= 255 && uint16_t(value) != f->alpha())
        f->alpha(uint16_t(value));
      break;
    case -212:
      if (value > 0 && value < 512) general_.display_width(value);
      break;
    case -217:
      general_.color_by_block(true);
      break;
    case -222:
      scr_size_[1] = value;
      break;
    case -223:
      scr_size_[0] = value;
      break;
    case -226:
      general_.color_by_layer(value != 0);
      break;
    case -228:
      if (GX_Fill* f = fill(); f && value != f->color()) f->color(value);
      break;
    default:
      break;
  }
}

void GX_Drawable::set_point(int32_t, const Zy_Pt&, int32_t) {}

void GX_Drawable::set_string(int32_t n, const char* value, int32_t) {
  switch (n) {
    case -302:
      if (value) xdata().buffer(value, int(std::strlen(value)));
      break;
    case -304:
      // Looked up in the drawing that holds this entity, never another operation's.
      if (value && drawing_)
        if (GX_Drawing_Link* link = GX_Drawing_Link::get())
          if (GX_Line_Type* lt = link->find_line_type(*drawing_, value)) general_.line_type(lt);
      break;
    case -310:
      if (value && *value && drawing_)
        if (GX_Drawing_Link* link = GX_Drawing_Link::get())
          if (GX_Layer* layer = link->find_layer(*drawing_, GX_String(value)))
            general_.layer(layer);
      break;
    case -311:
      if (value) string() = value;
      break;
    case -314:
      general_.get_enable_url()->display_name(value);
      break;
    case -315:
      general_.get_enable_url()->current_address(value);
      break;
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
  if (mode == 1 && draw_node_) draw_node_->translate(t);
  rect_.translate(t);
}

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
  side().fill = std::make_unique<GX_Fill>(color, uint16_t(alpha < 0 ? 0 : alpha));
  return true;
}

bool GX_Drawable::kill_fill() {
  if (side_) side_->fill.reset();
  return true;
}

void GX_Drawable::build_draw_node_with_ltype(const Zy_Pt_Set& pts, bool limit) {
  draw_node_.reset();
  GX_Line_Type* type = general_.line_type();
  if (!type) {
    general_.max_linetype_dashed_length(-1.0);
    return;
  }
  // The largest gap is taken afresh from this pattern, so a pattern without gaps never keeps
  // the gap of a line type the entity had before.
  const double scale = general_.line_scale();
  double widest = -1.0;
  GX_Linetype_Node* head = type->linetype_loop().head();
  int left = type->linetype_loop().count();
  for (GX_Linetype_Node* n = head; n && left > 0; n = n->next(), --left) {
    if (n->val() < 0.0) widest = std::max(widest, scale * std::fabs(n->val()));
    if (n->next() == head) break;
  }
  general_.max_linetype_dashed_length(widest);
  if (type->pattern_length() == 0.0) return;

  const Zy_Pt_Set* source = &pts;
  Zy_Pt_Set moved;
  if (tran_used()) {
    moved = pts;
    moved.translate(side_->block_tran);
    source = &moved;
    side_->tran_used = false;
  }
  draw_node_ = std::make_unique<GX_Draw_Lines_Sets>(source->points(), source->count(),
                                                    COLORREF(general_.color()), scale, type,
                                                    this, limit);
}

int32_t GX_Drawable::get_draw_precision() const {
  return draw_precision_ > 0 ? draw_precision_ : get_def_draw_precision();
}

int32_t GX_Drawable::get_def_draw_precision() const {
  const GX_System_Setting& s = gx_context::settings();
  switch (object_id()) {
    case gx_id::id_arc:
      return s.get_long_val(14);
    case gx_id::id_bspline:
      return s.get_long_val(18);
    case gx_id::id_ellipse:
      return s.get_long_val(16);
    case gx_id::id_ellipse_arc:
      return s.get_long_val(17);
    case gx_id::id_polyline:
      return s.get_long_val(19);
    default:
      return s.get_long_val(15);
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

uint32_t GX_Drawable::build_save_flag() {
  uint32_t f = 0;
  if (system_id_ != 0) f |= bit_system_id;
  if (user_id_ != 0) f |= bit_user_id;
  if (side_) {
    if (!side_->string.empty()) f |= bit_string;
    if (side_->real_val != 0.0) f |= bit_real_val;
    if (side_->xdata.size() != 0) f |= bit_xdata;
  }
  save_flag_ = f;
  return f;
}

Zy_Tran GX_Drawable::build_tran_by_normal() const {
  const Side& s = side_or_default();
  const Zy_Vec n = s.normal;
  Zy_Vec axis(1.0, 0.0, 0.0);
  if (n.x != 0.0) {
    double k = -n.y / n.x;
    double b = -std::sqrt(1.0 / (k * k + 1.0));
    axis = Zy_Vec(k * b, b, 0.0);
  }
  double theta = 2.0 * std::asin((Zy_Vec(0.0, 0.0, 1.0) - n).len() / 2.0);
  Zy_Tran r = rotate_transf(theta, axis);
  if (!same_vector(n * r, Zy_Vec(0.0, 0.0, 1.0), resabs)) {
    theta = 2.0 * std::numbers::pi - theta;
    r = rotate_transf(theta, axis);
  }
  double e = (Zy_Vec(s.u_axis) * r).angle2D();
  Zy_Tran m = r * rotate_transf(2.0 * std::numbers::pi - e, Zy_Vec(0.0, 0.0, 1.0));
  Zy_Tran t = translate_transf(Zy_Pt() - s.origin);
  return t * m.inverse() * t.inverse();
}
