/*
 * Makes several objects act as one entity: settings, picks, moves and drawing are passed on to the
 * members in order. members_ holds them all, while owned_ holds those the group must dispose of,
 * so both lists have to change together. When read from a file, a group first gets only its header
 * and a member count; process then files it with the drawing, and the members arrive afterwards
 * through add_member. The group's bounds come from its members, so they are measured after the
 * members are built.
 */
#include "kernel/entities/gx_group.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_hatch.h"
#include "zybase/zy_draw.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

namespace {
GX_Krx_Registration reg_group('v', &gx_krx_make<GX_Group>);

// Groups can be made to hold themselves through the API; walks stop at this depth.
constexpr int kMaxDepth = 32;
// One counter per thread, shared by all the guarded methods, so nested calls add up even when one
// kind of walk starts another.
thread_local int g_depth = 0;

// Entered at the top of a recursive walk. The first 32 nested guards succeed; the 33rd has ok
// false, and its caller must return without visiting members. The destructor lowers the count only
// if this guard raised it, which keeps the counter balanced.
struct Depth {
  Depth() : ok(g_depth < kMaxDepth) {
    if (ok) ++g_depth;
  }
  ~Depth() {
    if (ok) --g_depth;
  }
  bool ok;
};

GX_Drawable* as_drawable(GX_Object* o) { return o ? dynamic_cast<GX_Drawable*>(o) : nullptr; }

}  // namespace

// Members added without ownership are not on this list and are left alone.
GX_Group::~GX_Group() { owned_.kill_all(); }

void GX_Group::name(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kMaxName) {
    size_t cut = 0;
    while (cut < s.size()) {
      const size_t next = zy::mbcs_next_offset(s, cut);
      // The cut advances a whole character at a time, so a multi-byte character that would cross
      // the limit is dropped entirely rather than split.
      if (next > kMaxName) break;
      cut = next;
    }
    s.resize(cut);
  }
  name_ = s;
}

void GX_Group::add_member(GX_Object* member, bool owned) {
  if (!member || member == this) return;
  if (owned) owned_.add_tail(member);
  members_.push_back(member);
}

// Takes the member off both lists without killing it, so the destructor no longer reaches it and
// the caller becomes responsible for it.
bool GX_Group::release_member(GX_Object* member) {
  auto it = std::find(members_.begin(), members_.end(), member);
  if (it == members_.end()) return false;
  members_.erase(it);
  if (owned_.contains(member)) owned_.remove(member);
  return true;
}

// The newcomer is always owned by the group, even if the member it replaces was only borrowed. An
// owned predecessor is killed; a borrowed one just loses its slot.
bool GX_Group::replace_member(size_t i, GX_Object* object) {
  if (i >= members_.size() || !object) return false;
  GX_Object* old = members_[i];
  if (owned_.contains(old)) owned_.kill_object(old);
  owned_.add_tail(object);
  members_[i] = object;
  return true;
}

GX_Result GX_Group::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('v')));
  GX_TRY(const_cast<GX_Group*>(this)->save_xdata(io));
  GX_TRY(io.write(int32_t(general().color())));
  GX_TRY(io.write(uint8_t(follow_ ? 1 : 0)));
  GX_TRY(io.write_position(base_));
  // Members follow as full records of their own, and this count tells the reader how many of them
  // belong to the group. The name and back colour are not part of the record.
  GX_TRY(io.write(int32_t(members_.size())));
  for (GX_Object* m : members_)
    GX_TRY(m->serialize(io));
  return gx_result::ok;
}

// The layout depends on the file version. Before 460 there are only the base point and the count;
// from 460 attribute records, colour and the follow flag come first; the general part is taken up
// only from 465. Version 462, for example, reads the colour but returns before the general part.
GX_Result GX_Group::materialize(const GX_Opcode& op, GX_File_IO& io) {
  const int32_t version = GX_Krx_Stream::version_of(io);
  if (version >= 460) {
    GX_TRY(read_xdata(op, io));
    int32_t colour = 0;
    uint8_t follow = 0;
    GX_TRY(io.read(colour));
    GX_TRY(io.read(follow));
    general().color(colour);
    follow_ = follow != 0;
  }
  GX_TRY(gx_entity_io::read_position(io, base_));
  GX_TRY(io.read(pending_));
  if (pending_ < 0) return gx_result::corrupt_data;
  if (version >= 465) return general().materialize(op, io);
  return gx_result::ok;
}

GX_Result GX_Group::process(GX_File_IO& io) {
  GX_Drawing* d = io.drawing();
  if (!d) return gx_result::internal_error;
  // Filing comes before push_reading_group: once pushed, the group is the one that collects added
  // objects, and it would be offered to itself.
  d->add_object(this);
  // Zero members: complete now, so the group never swallows what follows.
  if (pending_ > 0) d->push_reading_group(this, pending_);
  return gx_result::ok;
}

// An existing target is updated in place, member by member, up to the shorter list. Copying five
// members onto three updates three and returns false, so false does not mean the target is
// unchanged. A null target gets a new group that owns copies of the members.
bool GX_Group::copy_to(GX_Object*& target) {
  if (target) {
    auto* t = dynamic_cast<GX_Group*>(target);
    if (!t) return false;
    t->set_point(prop_base_point, base_, 0);
    GX_Object* self = t;
    GX_Drawable::copy_to(self);
    const size_t n = std::min(members_.size(), t->members_.size());
    for (size_t i = 0; i < n; ++i) {
      GX_Object* m = t->members_[i];
      members_[i]->copy_to(m);
    }
    return members_.size() == t->members_.size();
  }
  auto* t = new GX_Group();
  t->base_ = base_;
  t->follow_ = follow_;
  t->back_color_ = back_color_;
  t->name_ = name_;
  GX_Object* self = t;
  GX_Drawable::copy_to(self);
  {
    GX_Undo_Pause pause;
    for (GX_Object* m : members_) {
      GX_Object* copy = nullptr;
      // A member that cannot be copied is left out, so the new group may hold fewer members and
      // the result is still true.
      if (m->copy_to(copy) && copy)
        t->add_member(copy, true);
      else
        delete copy;
    }
  }
  target = t;
  return true;
}

Zy_Pt GX_Group::get_point(int n, int sub) const {
  const Zy_Rect& r = rect();
  switch (n) {
    case prop_base_point: return base_;
    case gx_prop::prop_centre:
    case gx_prop::prop_middle: return r.center();
    case gx_prop::prop_left_top: return r.lt();
    case gx_prop::prop_right_bottom: return r.rb();
    case gx_prop::prop_left_bottom: return Zy_Pt(r.lt().x, r.rb().y, r.lt().z);
    case gx_prop::prop_right_top: return Zy_Pt(r.rb().x, r.lt().y, r.lt().z);
    default: return GX_Drawable::get_point(n, sub);
  }
}

void GX_Group::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != prop_base_point) return GX_Drawable::set_point(n, value, sub);
  // Must run before the assignment, while base_ still holds the old value.
  modify_point(n, value);
  base_ = value;
}

void GX_Group::set_int(int32_t n, int32_t value, int32_t) {
  Depth depth;
  if (!depth.ok) return;
  auto each = [&] {
    for (GX_Object* m : members_) m->set_int(n, value, 0);
  };
  switch (n) {
    case gx_prop::prop_colour:
      // Without the follow flag the members keep their own colours and only the group's colour
      // changes.
      if (follow_) each();
      break;
    case gx_prop::prop_user_id:
      break;
    case prop_back_colour:
      modify_long(n, value);
      back_color_ = value;
      break;
    case prop_follow_colour:
      modify_long(n, value);
      follow_ = value != 0;
      // Passed on whatever the new value, so that nested groups switch along with this one.
      each();
      break;
    default:
      each();
      break;
  }
  GX_Drawable::set_int(n, value, 0);
}

bool GX_Group::pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
                    int& index, GX_Mouse_Tool* tool) {
  Depth depth;
  // Cleared before the depth check, so a failed pick leaves no earlier result behind. The first
  // member that answers wins, and for a nested group picked_ is that inner group, not the entity
  // within it.
  picked_ = nullptr;
  if (!depth.ok) return false;
  for (GX_Object* m : members_) {
    GX_Drawable* d = as_drawable(m);
    if (d && d->pick(p, scratch, tol, snapped, code, index, tool)) {
      picked_ = d;
      return true;
    }
  }
  return false;
}

void GX_Group::build_draw() {
  Depth depth;
  if (!depth.ok) return;
  for (GX_Object* m : members_)
    if (GX_Drawable* d = as_drawable(m)) {
      d->build_draw();
      // Set after the rebuild so that it lands on the node the rebuild leaves.
      if (GX_Draw_Node* node = d->draw_node()) node->owner(this);
    }
  build_draw_not_build_entities();
}

// Recounts the members and measures the bounds without rebuilding any member. draw compares the
// count with kRubberMembers to decide whether to show only a box.
void GX_Group::build_draw_not_build_entities() {
  member_count_ = 0;
  Zy_Void_List list;
  for (GX_Object* m : members_) {
    list.add(m);
    // Every member counts, drawn by a node or by its bare points.
    if (as_drawable(m)) ++member_count_;
  }
  Zy_Rect r;
  // When no box can be measured, the previous bounds stay.
  if (api_gx_get_entity_list_rect(list, r)) rect() = r;
}

namespace {

// Descends one level at a time, in member order, and whichever comes first decides: a hatch ends
// the search, a group moves it inside. For a line, group A and a hatch, only A is searched and the
// later hatch is not considered. The level limit ends the loop for groups that contain themselves.
GX_Hatch* first_hatch(const std::vector<GX_Object*>& members, Zy_Void_List& out) {
  const std::vector<GX_Object*>* list = &members;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const std::vector<GX_Object*>* inner = nullptr;
    for (GX_Object* m : *list) {
      if (!m) continue;
      if (m->object_id() == gx_id::id_hatch) {
        if (auto* h = dynamic_cast<GX_Hatch*>(m)) {
          out.add(h);
          return h;
        }
      } else if (m->object_id() == gx_id::id_group) {
        if (auto* g = dynamic_cast<GX_Group*>(m)) {
          inner = &g->members();
          break;
        }
      }
    }
    if (!inner) return nullptr;
    list = inner;
  }
  return nullptr;
}

}  // namespace

GX_Hatch* GX_Group::find_hatch() const {
  Zy_Void_List out;
  return first_hatch(members_, out);
}

GX_Hatch* GX_Group::find_hatch(Zy_Void_List& members, Zy_Void_List& out) {
  std::vector<GX_Object*> list;
  for (Zy_Void_Node* n = members.head(); n; n = n->next())
    list.push_back(static_cast<GX_Object*>(n->data()));
  return first_hatch(list, out);
}

void GX_Group::get_objlist_by_layer(Zy_Void_List& out, GX_Layer* layer) {
  if (layer) out.add(this);
}

double GX_Group::get_real(int n, int sub) const {
  const Zy_Rect& r = rect();
  switch (n) {
    case gx_prop::prop_rect_width: return std::fabs(r.rb().x - r.lt().x);
    case gx_prop::prop_rect_height: return std::fabs(r.lt().y - r.rb().y);
    case gx_prop::prop_hatch_scale: {
      const GX_Hatch* h = find_hatch();
      return h ? h->get_real(n, 0) : 0.0;
    }
    default: return GX_Drawable::get_real(n, 0);
  }
  (void)sub;
}

void GX_Group::set_real(int32_t n, double value, int32_t) {
  if (n == gx_prop::prop_hatch_scale) {
    if (GX_Hatch* h = find_hatch()) h->set_real(n, value, 0);
    // Returns even when there is no hatch; the value is then dropped and not passed to the
    // drawable.
    return;
  }
  GX_Drawable::set_real(n, value, 0);
}

const char* GX_Group::get_string(int n, int) {
  if (n == gx_prop::prop_hatch_pattern) {
    GX_Hatch* h = find_hatch();
    return h ? h->get_string(n, 0) : nullptr;
  }
  return GX_Drawable::get_string(n, 0);
}

void GX_Group::set_string(int32_t n, const char* value, int32_t) {
  if (!value) return;
  if (n == gx_prop::prop_hatch_pattern || n == gx_prop::prop_hatch_user_pattern) {
    if (GX_Hatch* h = find_hatch()) h->set_string(n, value, 0);
    return;
  }
  GX_Drawable::set_string(n, value, 0);
}

void gx_fill_selected_back(Zy_Qdc& qdc, const Zy_Rect& r, const Zy_Tran& view, int32_t colour) {
  HDC sdc = qdc.GetDC();
  if (!sdc) return;
  const POINT a = gx_pixel::map(r.lt(), view), b = gx_pixel::map(r.rb(), view);
  // The view may flip an axis, so the mapped corners are put in order first. Corners mapped to
  // (10, 80) and (50, 20) give a box from (10, 20) to (50, 80).
  RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  HBRUSH brush = CreateSolidBrush(COLORREF(colour) & 0xFFFFFF);
  FillRect(sdc, &box, brush);
  DeleteObject(brush);
}

void GX_Group::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  Depth depth;
  if (!depth.ok) return;
  if (g_is_rubbering && member_count_ > kRubberMembers) {
    HDC sdc = dc ? dc : qdc.GetDC();
    if (!sdc) return;
    // With this mode, drawing the same outline a second time restores the pixels beneath, so a
    // dragged box can be erased without a repaint. The old mode is put back before returning.
    const int old = SetROP2(sdc, R2_NOTXORPEN);
    const Zy_Pt lt = rect().lt() * view, rb = rect().rb() * view;
    const Zy_Pt rt(rb.x, lt.y, lt.z), lb(lt.x, rb.y, lt.z);
    api_gx_draw_line(sdc, rt, lt);
    api_gx_draw_line(sdc, rb, rt);
    api_gx_draw_line(sdc, lb, rb);
    api_gx_draw_line(sdc, lt, lb);
    SetROP2(sdc, old);
    return;
  }
  const bool selected = is_selected();
  auto own_colour = [&](GX_Drawable* d) {
    return COLORREF(follow_ ? general().color() : d->general().color()) & 0xFFFFFF;
  };
  // A negative back colour means none is set, and the group then takes the ordinary path with the
  // selection colour.
  if (selected && !dc && back_color_ >= 0) {
    // A selected group with a back colour shows its members solid, in their own colours,
    // on that colour.
    gx_fill_selected_back(qdc, rect(), view, back_color_);
    const int dashed = qdc.line_style_dashed();
    for (GX_Object* m : members_) {
      GX_Drawable* d = as_drawable(m);
      if (!d || !d->general().visibility()) continue;
      // Repeated for each member because the one drawn before may have changed the style; the
      // caller's style is restored after the loop.
      qdc.SetLineStyleDashed(0);
      qdc.SetColor(own_colour(d), true);
      d->draw(nullptr, qdc, view);
    }
    qdc.SetLineStyleDashed(dashed);
    return;
  }
  const COLORREF sel =
      selected
          ? COLORREF(gx_context::settings().get_long_val(gx_setting::long_selection_colour)) &
                0xFFFFFF
          : 0;
  for (GX_Object* m : members_) {
    GX_Drawable* d = as_drawable(m);
    if (!d || !d->general().visibility()) continue;
    if (!dc) qdc.SetColor(own_colour(d), true);
    // Otherwise the members' own colours would hide that the group is selected.
    if (selected) qdc.SetColor(sel, false);
    d->draw(dc, qdc, view);
  }
}

void GX_Group::translate(const Zy_Tran& t, int16_t mode) {
  Depth depth;
  if (!depth.ok) return;
  base_ *= t;
  for (GX_Object* m : members_)
    if (GX_Drawable* d = as_drawable(m)) {
      d->translate(t, mode);
      // Each member is rebuilt right after its move, so its display matches its new geometry
      // whatever the mode.
      d->build_draw();
    }
  // The box is moved along rather than measured again; in other modes it stays as it was until the
  // next build.
  if (mode == 1) rect().translate(t);
}
