/*
 * Builds dimensions from three kinds of input: raw field values, three points whose dimension line
 * is computed here, or points copied straight into fields. Most entry points pair a small builder
 * with file_or_hand_out, which optionally builds the display, files the dimension when a target is
 * given and returns its handle. The three-point forms go through three_point_dimension instead.
 * Depending on a setting of the active operation, it yields either the dimension itself or a block
 * made from the dimension's display plus a reference to that block.
 */
#include "kernel/api/gx_dim_api.h"

#include <cstdio>
#include <memory>
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_dimension.h"
#include "platform/clock.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_void_list.h"

// Each counter is handed by reference to free_block_name and only moves forward there. Resetting
// one cannot cause a duplicate name, because every candidate is looked up in the drawing first.
int32_t g_dim_block_counter_create = 0;
int32_t g_dim_block_counter_make = 0;

namespace {

Zy_Pt pt_or_origin(const double* xyz) { return xyz ? Zy_Pt(xyz[0], xyz[1], xyz[2]) : Zy_Pt(); }

// Takes sole ownership of `d` and gives it up: to the drawing when `target` is set, otherwise to
// the caller, who receives nothing but the handle. The display is built before filing. Pass
// `build` as false when it is already built or is meant to stay unbuilt.
long file_or_hand_out(std::unique_ptr<GX_Dimension> d, GX_Drawing* target, bool build) {
  if (build) d->build_draw();
  GX_Dimension* raw = d.release();
  if (target) target->add_object(raw);
  return long(raw->handle());
}

// Works without an active drawing, which the constructor form relies on: the block name is then
// set with a null drawing and the style is skipped. `p` holds seven entries, each of which may be
// null.
std::unique_ptr<GX_Dimension> from_fields(const char* text, const char* block_name,
                                          const char* style_name, const double* p[7],
                                          const double r[6], int kind) {
  GX_Drawing* d = gx_api_target_drawing();
  auto dim = std::make_unique<GX_Dimension>();
  dim->dim_text(text);
  dim->block_name(block_name, d);
  dim->definition_pt(pt_or_origin(p[0]));
  dim->text_mid(pt_or_origin(p[1]));
  dim->insert_pt(pt_or_origin(p[2]));
  dim->arcdef_pt(pt_or_origin(p[3]));
  dim->dim_pt2(pt_or_origin(p[4]));
  dim->dim_pt3(pt_or_origin(p[5]));
  dim->dim_pt4(pt_or_origin(p[6]));
  for (int i = 0; i < GX_Dimension::r_count; ++i) dim->real(i, r[i]);
  if (style_name && *style_name && d) dim->dim_style(d, style_name);
  // Only the low byte of `kind` is kept, so 0x120 is stored as 0x20.
  dim->flag(uint8_t(kind & 0xFF));
  return dim;
}

// Three points to a linear or aligned dimension; false when the points give none.
bool three_point(GX_Dimension& dim, const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3,
                 short kind) {
  // The measured points and the flag are set for every kind, before the kind is examined, so a
  // dimension of another kind still carries them.
  dim.dim_pt2(p1);
  dim.dim_pt3(p2);
  dim.flag(uint8_t(kind & 0xFF));
  Zy_Pt a, b;
  if (kind == 0) {
    // p3.x within the span of p1.x and p2.x, ends included, selects horizontal. With p1 (0,0), p2
    // (10,4) and p3 (5,8) the line runs from (0,8) to (10,8); with p3 (14,2) it is vertical, from
    // (14,0) to (14,4). The computed points have z 0.
    const double lo = std::min(p1.x, p2.x), hi = std::max(p1.x, p2.x);
    const bool horizontal = lo <= p3.x && p3.x <= hi;
    a = horizontal ? Zy_Pt(p1.x, p3.y, 0) : Zy_Pt(p3.x, p1.y, 0);
    b = horizontal ? Zy_Pt(p2.x, p3.y, 0) : Zy_Pt(p3.x, p2.y, 0);
  } else if (kind == 1) {
    // Both points are projected onto the line through p3 parallel to p1-p2. For p1 (0,0), p2 (4,4)
    // and p3 (0,2) that gives a (-1,1) and b (3,5), with the text middle at (1,3). Points no
    // further apart than resabs give no direction, so the dimension is refused.
    const Zy_Vec along = p1 - p2;
    if (!(along.len() > resabs)) return false;
    a = proj_pt_to_line(p1, p3, along);
    b = proj_pt_to_line(p2, p3, along);
  } else {
    return true;
  }
  // The definition point is the dimension line's end on p2's side, and the text sits halfway
  // along. Both must be set before build_draw.
  dim.definition_pt(b);
  dim.text_mid(a + (b - a) * 0.5);
  dim.build_draw();
  return true;
}

// A block name free in `d`: the UTC date and time, zero-padded so that different times never
// give the same digits, then the counter, which moves on past names the drawing already has.
std::string free_block_name(GX_Drawing& d, int32_t& counter) {
  // The time is read once, so retries differ only in the counter. If the counter is 7 and that
  // name is taken, the name ending in 8 is tried, and the counter is left at 9.
  const SYSTEMTIME t = zy::clock().system_time();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u%02u%02u%02u", unsigned(t.wYear),
                unsigned(t.wMonth), unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute),
                unsigned(t.wSecond));
  std::string name;
  do {
    name = std::string(stamp) + std::to_string(counter++);
  } while (d.find_block(name.c_str()));
  return name;
}

// The points are copied into a new entity, so the result outlives the display node they came from.
// Null or empty sets add nothing. The colour is made the entity's own by switching off colour by
// layer.
void add_lines(Zy_Void_List& out, const Zy_Pt* pts, int n, int32_t colour) {
  if (!pts || n < 1) return;
  auto* l = new GX_Lines(n);
  for (int i = 0; i < n; ++i) l->pt_set()[i] = pts[i];
  l->general().color(colour);
  l->general().color_by_layer(false);
  out.add(l);
}

// The dimension's display as plain entities: solids for filled nodes, vertex lists for lines.
void display_entities(GX_Dimension& dim, Zy_Void_List& out) {
  // The dimension must have been built already; a draw node of any other type leaves `out` as it
  // was. Entities added to `out` belong to the caller.
  auto* nodes = dynamic_cast<GX_Draw_Nodes*>(dim.draw_node());
  if (!nodes) return;
  const int32_t colour = dim.general().color();
  for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) {
    switch (n->draw_node_id()) {
      case GX_Draw_Node::kSolid: {
        auto& s = static_cast<GX_Draw_Solid&>(*n);
        if (s.count() < 1) break;
        // Both arrow heads of a pair, each a solid.
        auto* heads = dynamic_cast<GX_Draw_Dim_Heads*>(n);
        // A pair of heads shares one point count but keeps separate point arrays, so it gives two
        // solids; a plain solid node gives one.
        for (int h = 0; h < (heads ? 2 : 1); ++h) {
          const Zy_Pt* pts = heads ? heads->head(h) : s.points();
          auto* solid = new GX_Solid(s.count());
          for (int i = 0; i < s.count(); ++i) (*solid)[i] = pts[i];
          solid->general().color(colour);
          solid->general().color_by_layer(false);
          out.add(solid);
        }
        break;
      }
      case GX_Draw_Node::kLinesSets: {
        auto& sets = static_cast<GX_Draw_Lines_Sets&>(*n);
        for (int i = 0; i < sets.set_count(); ++i)
          add_lines(out, sets.set_points(i), sets.count(i), colour);
        break;
      }
      case GX_Draw_Node::kLinesSet: {
        auto& set = static_cast<GX_Draw_Lines_Set&>(*n);
        add_lines(out, set.points(), set.count(), colour);
        break;
      }
      default:
        // The text keeps no strokes: they are laid out again.
        if (auto* text = dynamic_cast<GX_Draw_Dim_Text*>(n)) {
          const GX_Draw_Lines_Sets& sets = text->strokes();
          for (int i = 0; i < sets.set_count(); ++i)
            add_lines(out, sets.set_points(i), sets.count(i), colour);
        }
        break;
    }
  }
}

// The three-point forms. `target` files the dimension (or the reference); null hands it out.
long three_point_dimension(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3, short kind,
                           GX_Drawing* target, GX_Drawing& blocks, int32_t& counter) {
  // With no active operation the setting counts as off, which is possible when the caller names
  // the drawing itself.
  const bool as_block = g_active_operation &&
                        g_active_operation->settings().get_bool_val(gx_setting::flag_dim_creation);
  if (!as_block) {
    auto dim = std::make_unique<GX_Dimension>();
    // The drawing is set before three_point builds the display, and also for a dimension that will
    // not be filed.
    dim->drawing(&blocks);
    if (!three_point(*dim, p1, p2, p3, kind)) return 0;
    return file_or_hand_out(std::move(dim), target, false);
  }
  Zy_Void_List temps;
  {
    // The dimension and its pieces are scaffolding: nothing of them is recorded.
    GX_Undo_Pause pause;
    // Declared after the pause, so the dimension is also destroyed while recording is paused. The
    // scope closes before the block and its reference are created, which keeps those two outside
    // this pause.
    GX_Dimension dim;
    dim.drawing(&blocks);
    // three_point accepts other kinds but leaves them unbuilt, so there would be no display to
    // turn into a block.
    if (kind != 0 && kind != 1) return 0;
    if (!three_point(dim, p1, p2, p3, kind)) return 0;
    display_entities(dim, temps);
  }
  if (temps.is_empty()) return 0;
  const std::string name = free_block_name(blocks, counter);
  long insert = 0;
  // The block is stored in `blocks` even when `target` is null; only the filing of the reference
  // depends on `target`. If the block cannot be made, `insert` stays 0.
  if (api_gx_create_block(name.c_str(), "DDD", Zy_Pt(), temps, &blocks, nullptr))
    insert = api_gx_create_insert(name.c_str(), Zy_Pt(), 1.0, 1.0, 1.0, 0.0, target != nullptr,
                                  &blocks);
  // The temporary entities are still owned here whether or not the block was made, so both
  // outcomes delete them, again with undo recording paused.
  GX_Undo_Pause pause;
  for (Zy_Void_Node* n = temps.head(); n; n = n->next()) delete static_cast<GX_Object*>(n->data());
  return insert;
}

// The text middle is not set, and the points are stored as given, with nothing computed from them.
std::unique_ptr<GX_Dimension> five_point(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                         const Zy_Pt& d, const Zy_Pt& e, short kind) {
  auto dim = std::make_unique<GX_Dimension>();
  dim->dim_pt2(a);
  dim->dim_pt3(b);
  dim->dim_pt4(c);
  dim->definition_pt(d);
  dim->arcdef_pt(e);
  dim->flag(uint8_t(kind & 0xFF));
  return dim;
}

// The point stored as dim_pt4 comes first in the argument list, ahead of the definition point.
std::unique_ptr<GX_Dimension> radius(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                     short kind) {
  auto dim = std::make_unique<GX_Dimension>();
  dim->dim_pt4(a);
  dim->definition_pt(b);
  dim->text_mid(c);
  dim->flag(uint8_t(kind & 0xFF));
  return dim;
}

// No flag is set, so the dimension keeps the kind a new one starts with. Point `a` serves twice,
// as definition point and as first measured point, and `c` likewise as dim_pt4 and text middle.
std::unique_ptr<GX_Dimension> length(GX_Drawable* entity, const Zy_Pt& a, const Zy_Pt& b,
                                     const Zy_Pt& c) {
  auto dim = std::make_unique<GX_Dimension>();
  if (!entity) {
    dim->definition_pt(a);
    dim->dim_pt2(a);
    dim->dim_pt3(b);
    dim->dim_pt4(c);
    dim->text_mid(c);
  }
  return dim;
}

}  // namespace

// The drawing is checked before anything is allocated, so a missing one returns 0 with nothing to
// release.
long api_gx_create_dimension(const char* text, const char* block_name, const char* style_name,
                             const double* p1, const double* p2, const double* p3,
                             const double* p4, const double* p5, const double* p6,
                             const double* p7, double r1, double r2, double r3, double r4,
                             double r5, double r6, int kind) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  const double* p[7] = {p1, p2, p3, p4, p5, p6, p7};
  const double r[6] = {r1, r2, r3, r4, r5, r6};
  return file_or_hand_out(from_fields(text, block_name, style_name, p, r, kind), d, false);
}

// Needs no active drawing, unlike the creator: a dimension is made either way.
long api_gx_make_dimension(const char* text, const char* block_name, const char* style_name,
                           const double* p1, const double* p2, const double* p3,
                           const double* p4, const double* p5, const double* p6,
                           const double* p7, double r1, double r2, double r3, double r4,
                           double r5, double r6, int kind) {
  const double* p[7] = {p1, p2, p3, p4, p5, p6, p7};
  const double r[6] = {r1, r2, r3, r4, r5, r6};
  return file_or_hand_out(from_fields(text, block_name, style_name, p, r, kind), nullptr,
                          false);
}

// An explicit `drawing` takes precedence over the active one and receives both the dimension or
// reference and any block.
long api_gx_create_dimension(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3, short kind,
                             GX_Drawing* drawing) {
  GX_Drawing* d = drawing ? drawing : gx_api_target_drawing();
  if (!d) return 0;
  return three_point_dimension(p1, p2, p3, kind, d, *d, g_dim_block_counter_create);
}

// Although the result is unfiled, a drawing is required, because the dimension is tied to it and
// an anonymous block would be stored there.
long api_gx_make_dimension(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3, short kind) {
  GX_Drawing* d = gx_api_target_drawing();
  if (!d) return 0;
  return three_point_dimension(p1, p2, p3, kind, nullptr, *d, g_dim_block_counter_make);
}

long api_gx_create_dimension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d,
                             const Zy_Pt& e, short kind) {
  GX_Drawing* target = gx_api_target_drawing();
  if (!target) return 0;
  return file_or_hand_out(five_point(a, b, c, d, e, kind), target, true);
}

// Succeeds without an active drawing, since the builder uses none.
long api_gx_make_dimension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d,
                           const Zy_Pt& e, short kind) {
  return file_or_hand_out(five_point(a, b, c, d, e, kind), nullptr, true);
}

long api_gx_create_radius_demension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                    short kind) {
  GX_Drawing* target = gx_api_target_drawing();
  if (!target) return 0;
  return file_or_hand_out(radius(a, b, c, kind), target, true);
}

long api_gx_make_radius_demension(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, short kind) {
  return file_or_hand_out(radius(a, b, c, kind), nullptr, true);
}

// `entity` is only tested for null. Nothing is read from it.
long api_gx_create_len_dimension(GX_Drawable* entity, const Zy_Pt& a, const Zy_Pt& b,
                                 const Zy_Pt& c, const char*, const char*) {
  GX_Drawing* target = gx_api_target_drawing();
  if (!target) return 0;
  return file_or_hand_out(length(entity, a, b, c), target, true);
}

long api_gx_make_len_dimension(GX_Drawable* entity, const Zy_Pt& a, const Zy_Pt& b,
                               const Zy_Pt& c, const char*, const char*) {
  return file_or_hand_out(length(entity, a, b, c), nullptr, true);
}
