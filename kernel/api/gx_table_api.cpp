/*
 * Makes blocks, references, styles, layers, line types, views and layouts, files them in a
 * drawing's lists and hands hosts a pointer or a handle; a few setters and a colour table complete
 * it. Where no drawing is passed, or a null one, the active operation's drawing is used. A block
 * is built either in steps, as the drawing's temp block between the opening and the ending call,
 * or at once from copies or from another drawing's contents. Finished blocks pass through
 * file_block. Moving between drawings relies on rebind, which cuts an entity's ties to its old
 * drawing.
 */
#include "kernel/api/gx_table_api.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_text_style.h"
#include "platform/codec.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

// Upper bound for one call's element count, tested before anything is allocated.
constexpr int kMaxLinetypeElements = 65535;

// The result can still be null when no operation supplies a drawing, so callers test it before
// use.
GX_Drawing* target(GX_Drawing* given) { return given ? given : gx_api_target_drawing(); }

// The first of "<name>_2", "<name>_3" ... that the drawing has no block of.
std::string free_block_name(GX_Drawing& d, const std::string& name) {
  // A name that is free comes back unchanged, and callers compare the result with the input to
  // detect a clash. With "A" and "A_2" both taken the loop returns "A_3".
  if (!d.find_block(name.c_str())) return name;
  for (int i = 2;; ++i) {
    std::string candidate = name + "_" + std::to_string(i);
    if (!d.find_block(candidate.c_str())) return candidate;
  }
}

// A block name from a file path: the file's name without folder and extension, with the
// characters block names may not hold replaced.
std::string block_name_from_path(const std::string& path) {
  // For "C:\plans\gate.v2.dwg" the folder goes first, leaving "gate.v2.dwg", then the last
  // extension, leaving "gate.v2". The search has to respect characters because the second byte of
  // a CP936 character can have the value of a backslash.
  std::string name = path;
  for (char sep : {'/', '\\', ':'}) {
    const size_t at = zy::mbcs_rfind(name, sep);
    if (at != std::string::npos) name.erase(0, at + 1);
  }
  // The folder is already gone, so a dot in a folder name cannot cut the name short. A dot in
  // first place is kept: ".dwg" stays ".dwg" instead of becoming empty.
  const size_t dot = zy::mbcs_rfind(name, '.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  // Steps by whole characters and leaves double-byte ones alone, since replacing one of their
  // bytes would corrupt the text.
  for (size_t i = 0; i < name.size(); i = zy::mbcs_next_offset(name, i)) {
    if (zy::is_lead_byte(name[i])) continue;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::string_view("<>\"?*|,=`;").find(name[i]) != std::string_view::npos)
      name[i] = '_';
  }
  // Reached with an empty name when the path is empty or ends in a separator.
  return name.empty() ? "noname" : name;
}

// An entity moving from `from` into `to` borrows its layer and line type from `to` (the same
// name, copied over when `to` has none) and takes a new id there, so nothing points into a
// drawing that may go away. Group members move with their group.
void rebind(GX_Object* o, GX_Drawing& from, GX_Drawing& to, int depth = 0) {
  // Objects that are not drawable are left untouched. The depth limit ends the recursion if groups
  // are nested very deeply or contain one another.
  auto* e = dynamic_cast<GX_Drawable*>(o);
  if (!e || depth > 64) return;
  e->drawing(&to);
  // The new id is one above the target's highest and is written back at once, so the next entity
  // or group member gets a different one. With a maximum of 41 this entity takes 42 and the next
  // 43.
  e->system_id(uint32_t(to.max_system_id()) + 1);
  to.max_system_id(int32_t(e->system_id()));
  if (GX_Layer* l = e->general().layer()) {
    const std::string name = l->name().to_cp936();
    GX_Layer* mine = to.find_layer(name.c_str());
    GX_Object* copy = nullptr;
    if (!mine && l->copy_to(copy) && copy) {
      to.layer_list().add_tail(copy);
      mine = static_cast<GX_Layer*>(copy);
    }
    // If the target has no such layer and the copy failed, this stores null: the entity loses its
    // layer rather than keep a pointer into the source drawing. The line type below is handled the
    // same way.
    e->general().layer(mine);
  }
  if (GX_Line_Type* lt = e->general().line_type()) {
    GX_Line_Type* mine = to.find_line_type(lt->name());
    GX_Object* copy = nullptr;
    if (!mine && lt->copy_to(copy) && copy) {
      to.line_type_list().add_tail(copy);
      mine = static_cast<GX_Line_Type*>(copy);
    }
    e->general().line_type(mine);
  }
  // Members are reached through the installed link; with none installed, only the entity itself is
  // rebound.
  if (GX_Entity_Link* link = GX_Entity_Link::get()) {
    std::vector<GX_Object*> members;
    link->group_members(*o, members);
    for (GX_Object* m : members) rebind(m, from, to, depth + 1);
  }
}

void file_block(GX_Drawing& d, GX_Block* block) {
  block->build_draw(nullptr);
  d.block_list().add_tail(block);
}

// COLORREF keeps red in the low byte, so the channels are shifted in the order red, green, blue.
// Inputs are fractions from 0 to 1; 0.5 gives 127.5, which rounds to 128.
COLORREF rgb(double r, double g, double b) {
  // Halves go to the even neighbour (the default rounding mode).
  auto ch = [](double v) { return COLORREF(std::nearbyint(255.0 * v)); };
  return ch(r) | (ch(g) << 8) | (ch(b) << 16);
}

// Hue is a fraction of the full circle. Its six sectors are chosen by i, and f is the position
// within the sector. Hue 30/360, saturation 0.5 and value 1 give i = 0, f = 0.5, p = 0.5 and t =
// 0.75, hence red 255, green 191, blue 128.
COLORREF hsv(double h, double s, double v) {
  const int i = int(h * 6.0);
  const double f = h * 6.0 - i;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i % 6) {
    case 0: return rgb(v, t, p);
    case 1: return rgb(q, v, p);
    case 2: return rgb(p, v, t);
    case 3: return rgb(p, q, v);
    case 4: return rgb(t, p, v);
    default: return rgb(v, p, q);
  }
}

// The table is computed on the first call and kept for the life of the program, so later lookups
// cost one array access.
const std::array<COLORREF, 256>& index_colours() {
  static const std::array<COLORREF, 256> table = [] {
    std::array<COLORREF, 256> t{};
    // Written in COLORREF order, blue-green-red: 0x0000FF is red and 0xFF0000 is blue.
    const COLORREF fixed[10] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                0xFF0000, 0xFF00FF, 0x000000, 0x989898, 0xC0C0C0};
    for (int i = 0; i < 10; ++i) t[size_t(i)] = fixed[i];
    const double values[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    // The tens pick the hue in steps of 15 degrees, from 0 at index 10 to 345 at index 240. The
    // last digit picks the shade: each even-odd pair shares a brightness, and the odd one has half
    // the saturation. Index 31 is hue 30, saturation 0.5, brightness 1.0.
    for (int i = 10; i < 250; ++i) {
      const double hue = 15.0 * (i / 10 - 1) / 360.0;
      t[size_t(i)] = hsv(hue, i % 2 ? 0.5 : 1.0, values[(i % 10) / 2]);
    }
    const COLORREF greys[6] = {0x545454, 0x767676, 0x989898, 0xBBBBBB, 0xDDDDDD, 0xBBBBBB};
    for (int i = 0; i < 6; ++i) t[size_t(250 + i)] = greys[i];
    return t;
  }();
  return table;
}

}  // namespace

bool api_gx_create_block(GX_Block*& out, const char* name, const double* base) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return false;
  // A block still open would otherwise be dropped with the entities in it.
  if (auto* open = dynamic_cast<GX_Block*>(d->temp_block())) api_gx_end_block(open);
  const Zy_Pt at = base ? Zy_Pt(base[0], base[1], base[2]) : Zy_Pt();
  out = new GX_Block(at, GX_String(name ? name : ""), GX_String(" "));
  // The block is not in the block list yet; api_gx_end_block puts it there and settles a name
  // clash at that point.
  d->temp_block(out);
  return true;
}

int api_gx_end_block(GX_Block*& block) {
  GX_Drawing* d = gx_api_target_drawing();
  // The pointer must be the very block that is open; one that was already ended, or ended by
  // opening another, is refused.
  if (!d || !block || d->temp_block() != block) return gx_block_end::failed;
  d->temp_block(nullptr);
  // A clash never deletes the caller's entities: the block is filed under a free name.
  const std::string name = block->name().to_cp936();
  // The name has to be tested before the block is filed, or the block would clash with itself.
  const std::string free = free_block_name(*d, name);
  if (free != name) block->name() = GX_String(free.c_str());
  file_block(*d, block);
  return free == name ? gx_block_end::filed : gx_block_end::renamed;
}

long api_gx_create_block(const char* name, const char* description, const Zy_Pt& base,
                         Zy_Void_List& entities, GX_Drawing* drawing, GX_Operation*) {
  GX_Drawing* d = target(drawing);
  if (!d || entities.is_empty()) return 0;
  // The block's own base point is the origin because the copies are shifted instead. The smart
  // pointer frees the block if copying throws.
  auto block = std::make_unique<GX_Block>(Zy_Pt(), GX_String(name ? name : ""),
                                          GX_String(description ? description : ""));
  // With base (10, 5, 0) an entity at (12, 5, 0) ends up at (2, 0, 0) in the block.
  const Zy_Tran move = translate_transf(Zy_Pt() - base);
  {
    // The copies are new parts of a new block: nothing to undo one by one. Steps go to the
    // active log only, so pausing it covers the operation passed in too.
    GX_Undo_Pause pause;
    for (Zy_Void_Node* n = entities.head(); n; n = n->next()) {
      auto* e = static_cast<GX_Object*>(n->data());
      GX_Object* copy = nullptr;
      // Null entries, objects that are not drawable and those that cannot be copied are skipped
      // without failing the call. The drawable test also makes the cast below valid.
      if (!e || !e->is_drawable() || !e->copy_to(copy) || !copy) continue;
      auto* c = static_cast<GX_Drawable*>(copy);
      c->translate(move, 0);
      c->build_draw();
      block->object_list().add_tail(c);
    }
  }
  // Ownership leaves the smart pointer here, as the drawing's list holds the block from now on.
  GX_Block* raw = block.release();
  file_block(*d, raw);
  return long(raw->handle());
}

GX_Insert* api_gx_create_block_by_drawing(GX_Drawing& source, GX_Drawing& target_drawing) {
  if (&source == &target_drawing) return nullptr;
  GX_Drawing& t = target_drawing;
  // The source's blocks, renamed where the target has the name already.
  while (GX_Object* o = source.block_list().get_head()) {
    // Taking the head off each time drains the list; an object must leave the source's list before
    // it joins another. The block itself moves, not a copy, so pointers to it stay good.
    source.block_list().remove(o);
    if (auto* b = dynamic_cast<GX_Block*>(o)) {
      const std::string name = b->name().to_cp936();
      const std::string free = free_block_name(t, name);
      if (free != name) b->name() = GX_String(free.c_str());
      for (GX_Object* e = b->object_list().get_head(); e; e = e->next()) rebind(e, source, t);
    }
    t.block_list().add_tail(o);
  }
  // Chosen after the source's blocks have moved in, so that the new block's name avoids theirs as
  // well.
  const std::string name = free_block_name(t, block_name_from_path(source.filename().to_cp936()));
  auto* block = new GX_Block(Zy_Pt(), GX_String(name.c_str()), GX_String(""));
  // Filed through the open-block path, so each entity gets an id of the target.
  GX_Object* open = t.temp_block();
  // While this is the target's temp block, add_object puts the entities into it instead of the
  // current space. The block that was open before is saved and put back after the loop.
  t.temp_block(block);
  while (GX_Object* o = source.object_list().get_head()) {
    source.object_list().remove(o);
    source.notify_removed(o);
    rebind(o, source, t);
    t.add_object(o);
  }
  t.temp_block(open);
  file_block(t, block);
  // Placed at the origin, unrotated and at scale 1, so the entities appear at the coordinates they
  // had in the source.
  auto* insert = new GX_Insert(Zy_Pt(), 0.0, 1.0, 1.0, 1.0);
  insert->block(block);
  insert->build_transf();
  insert->build_draw();
  // Must come after the temp block is restored, or the reference would be added to the very block
  // it refers to.
  t.add_object(insert);
  return insert;
}

bool api_gx_create_insert(GX_Insert*& out, const double* point, double sx, double sy, double sz,
                          double rotation, const char* block_name, GX_Drawing* drawing) {
  GX_Drawing* d = target(drawing);
  if (!d || !point || !block_name) return false;
  auto* insert = new GX_Insert(Zy_Pt(point[0], point[1], point[2]), rotation, sx, sy, sz);
  insert->block(GX_String(block_name), *d);
  insert->build_transf();
  insert->build_draw();
  d->add_object(insert);
  out = insert;
  return true;
}

long api_gx_create_insert(const char* block_name, const Zy_Pt& point, double sx, double sy,
                          double sz, double rotation, bool add, GX_Drawing* drawing) {
  GX_Drawing* d = target(drawing);
  if (!d || !block_name) return 0;
  auto* insert = new GX_Insert(point, rotation, sx, sy, sz);
  insert->block0(GX_String(block_name), *d);
  insert->build_transf();
  insert->build_draw();
  if (add) d->add_object(insert);
  return long(insert->handle());
}

bool api_gx_create_text_style(GX_Text_Style*& out, const char* name, const char* font_file,
                              const char* big_font_file, double height, double width_factor,
                              double oblique, double rotation, long font_style, long align_flag) {
  GX_Drawing* d = gx_api_target_drawing();
  // A null name is refused just like a taken one, before anything is allocated.
  if (!d || !name || d->find_text_style(name)) return false;
  out = new GX_Text_Style(name, font_file ? font_file : "", big_font_file ? big_font_file : "",
                          height, width_factor, oblique, rotation, int32_t(font_style),
                          int32_t(align_flag));
  d->text_style_list().add_tail(out);
  return true;
}

bool api_gx_create_layer(GX_Layer*& out, const char* name, long colour, unsigned short,
                         bool visible, bool locked, bool frozen, GX_Drawing* drawing) {
  GX_Drawing* d = target(drawing);
  if (!d || !name) return false;
  // False does not mean that `out` is unusable: it holds the existing layer, whose colour and
  // states are not changed to the values passed.
  if (GX_Layer* existing = d->find_layer(name)) {
    out = existing;
    return false;
  }
  auto* layer = new GX_Layer(GX_String(name));
  layer->color(uint32_t(colour));
  layer->visibility(visible);
  layer->lock(locked);
  layer->freeze(frozen);
  d->layer_list().add_tail(layer);
  out = layer;
  return true;
}

long api_gx_create_line_type(GX_Line_Type*& ltype, const char* name, const char* description,
                             double pattern_length, int count, const double* values,
                             const double* scales, const double* rotations,
                             const double* x_offsets, const double* y_offsets,
                             const short* shape_flags, const short* shape_codes) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d || count < 0 || count > kMaxLinetypeElements) return 0;
  // The arrays are needed only when there are elements, so a type without a pattern may pass null
  // for all of them. Checking before the allocation leaves `ltype` as it was on failure.
  if (count > 0 && (!values || !scales || !rotations || !x_offsets || !y_offsets ||
                    !shape_flags || !shape_codes))
    return 0;
  if (!ltype) ltype = new GX_Line_Type();
  if (name) ltype->name(name);
  if (description) ltype->desc(description);
  ltype->pattern_length(pattern_length);
  // Elements are added to those a passed-in type already has; calling twice with three elements
  // leaves six.
  for (int i = 0; i < count; ++i)
    ltype->linetype_loop().add(new GX_Linetype_Node(values[i], scales[i], rotations[i],
                                                    x_offsets[i], y_offsets[i], shape_flags[i],
                                                    shape_codes[i]));
  // A type that already belongs to a list is only updated, not filed a second time.
  if (!ltype->owner_list()) d->line_type_list().add_tail(ltype);
  return long(ltype->handle());
}

long api_gx_create_dim_style(const char*, const char*, long*, unsigned short*, double*) {
  return 0;
}

long api_gx_create_dim_style(GX_Dim_Style*& style, const char* name) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  if (!style) style = new GX_Dim_Style();
  style->name(name);
  // A style already filed somewhere is not filed twice.
  if (!style->owner_list()) d->dim_style_list().add_tail(style);
  return long(style->handle());
}

long api_gx_create_viewport(GX_Named_View*& view, const char* name) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  // Lasts until the function returns, so neither naming nor filing the view is recorded for undo.
  GX_Undo_Pause pause;
  if (!view) view = new GX_Named_View();
  view->name() = GX_String(name ? name : "");
  if (!view->owner_list()) d->named_view_list().add_tail(view);
  return long(view->handle());
}

long api_gx_create_viewport(GX_Named_View*& view, GX_Object_List& list) {
  // Needs no active drawing, since the caller supplies the list.
  if (!view) view = new GX_Named_View();
  view->name() = GX_String("");
  if (!view->owner_list()) list.add_tail(view);
  return long(view->handle());
}

long api_gx_create_layout(const char* name) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  auto* layout = new GX_Layout(GX_String(name ? name : ""));
  // Names are not compared, so a second call with the same name adds a second layout.
  d->layout_list().add_tail(layout);
  return long(layout->handle());
}

COLORREF api_gx_get_color_byindex(short index, short layer_number) {
  if (index == -1 || index == 256) {
    GX_Drawing* d = gx_api_target_drawing();
    if (!d || layer_number < 0) return 0;
    int i = 0;
    // Layers are counted from 0 in list order: layer_number 2 means the third layer. The number
    // therefore shifts when an earlier layer is removed.
    for (GX_Object* o = d->layer_list().get_head(); o; o = o->next(), ++i)
      if (i == layer_number) return static_cast<GX_Layer*>(o)->color();
    return 0;
  }
  if (index < 0 || index > 255) return 0;
  return index_colours()[size_t(index)];
}

bool api_gx_set_pline_pos(GX_Polyline*& pline, int index, double x, double y, double z) {
  // The sign is tested first because the unsigned comparison could not tell a negative index from
  // a huge one. A polyline without a vertex array is refused too.
  if (!pline || index < 0 || uint32_t(index) >= pline->count() || !pline->pline_pos())
    return false;
  // Only the position is replaced; the vertex's other data stays, and nothing is rebuilt here.
  pline->pline_pos()[index].pos = Zy_Pt(x, y, z);
  return true;
}

bool api_gx_set_ptset_pos(GX_Drawable*& entity, int index, double x, double y, double z) {
  if (!entity) return false;
  // Only vertex lists take a vertex; every other kind is left as it is.
  auto* lines = dynamic_cast<GX_Lines*>(entity);
  // True therefore does not prove that a point was changed.
  if (!lines) return true;
  if (index < 0 || index >= lines->count()) return false;
  lines->set_point(index, Zy_Pt(x, y, z), 0);
  return true;
}

bool api_set_drawable_prop(GX_Drawable*& entity, long colour, long, long layer_number) {
  if (!entity) return false;
  entity->general().color(int32_t(colour));
  GX_Drawing* d = gx_api_target_drawing();
  // Negative numbers are ruled out before the cast, which would turn them into huge positions.
  // Without a drawing or a matching layer the entity ends up with no layer, and the call still
  // returns true.
  entity->general().layer(d && layer_number >= 0 ? d->find_layer(static_cast<unsigned long>(layer_number))
                                                 : nullptr);
  return true;
}
