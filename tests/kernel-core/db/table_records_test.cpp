// Layers, named views and the drawing information record.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fake_entities.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_info.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"

namespace {

// A default layer starts visible, while one built from a name starts with no flag set. Frozen
// overrides visible, so a layer with both bits reads as not visible through the accessor and the
// property code alike.
TEST(Layer, DefaultsAndPropertyCodes) {
  GX_Layer def;
  EXPECT_STREQ(def.get_string(gx_prop::prop_layer_name, 0), "layer0");
  EXPECT_EQ(def.lay_flag(), GX_Layer::flag_visible);
  EXPECT_EQ(def.id(), 0) << "never left unset";
  EXPECT_EQ(def.color(), 0xFFFFFFu);
  EXPECT_EQ(def.get_string(gx_prop::prop_layer_line_type_name, 0), nullptr);

  GX_Layer l(GX_String("Walls"));
  EXPECT_EQ(l.lay_flag(), 0);
  l.lay_flag(GX_Layer::flag_visible | GX_Layer::flag_frozen);
  EXPECT_FALSE(l.visibility());
  EXPECT_EQ(l.get_int(gx_prop::prop_layer_visible, 0), 0);
  EXPECT_EQ(l.get_int(gx_prop::prop_layer_freeze, 0), 1);
  // The first four rows show switches that read back as 0 or 1 whatever non-zero number was
  // written, so 5 and 7 both give 1. Code -251 hands back the full number.
  struct Case {
    int32_t code, value;
    int32_t read_back;
  } cases[] = {{-253, 5, 1}, {-253, 0, 0}, {-254, 0, 0}, {-252, 7, 1}, {-251, 0x123456, 0x123456}};
  for (const Case& c : cases) {
    l.set_int(c.code, c.value, 0);
    EXPECT_EQ(l.get_int(c.code, 0), c.read_back) << c.code;
  }
  l.set_real(gx_prop::prop_layer_line_scale, 2.5, 0);
  l.set_real(gx_prop::prop_layer_thickness, 0.7, 0);
  EXPECT_EQ(l.get_real(gx_prop::prop_layer_line_scale, 0), 2.5);
  EXPECT_EQ(l.get_real(gx_prop::prop_layer_thickness, 0), 0.7);
  // An unknown code is ignored on writing and reads as 0.
  l.set_int(-999, 1, 0);
  EXPECT_EQ(l.get_int(-999, 0), 0);
  GX_Line_Type lt;
  lt.name("HIDDEN");
  l.line_type(&lt);
  EXPECT_STREQ(l.get_string(gx_prop::prop_layer_line_type_name, 0), "HIDDEN");
}

// The layer has no direct link to the log: its setters find it through the context that the scope
// makes current. Without the scope nothing would be recorded.
TEST(Layer, SettersRecordUndoSteps) {
  GX_Undo_Redo log;
  GX_Basic_Context ctx;
  ctx.undo_log(&log);
  gx_context::Scope scope(&ctx);
  GX_Layer l(GX_String("L"));
  // Both changes follow a single rec_cmd_begin, so one undo reverts colour and lock together and
  // one redo brings both back.
  log.rec_cmd_begin("colour");
  l.set_int(gx_prop::prop_layer_colour, 0x0000FF, 0);
  l.set_int(gx_prop::prop_layer_lock, 1, 0);
  GX_Object_Vector touched;
  log.undo(touched);
  EXPECT_EQ(l.color(), 0xFFFFFFu);
  EXPECT_FALSE(l.lock());
  log.redo(touched);
  EXPECT_EQ(l.color(), 0x0000FFu);
  EXPECT_TRUE(l.lock());
}

// Name, colour, line scale, width and flags travel with the copy; id, thickness and line type come
// out at 0, 0.0 and null.
TEST(Layer, CopyTakesDisplayValuesNotIdentity) {
  GX_Layer l(GX_String("Src"));
  l.color(0x00FF00);
  l.line_scale(3.0);
  l.width(2);
  l.lay_flag(0x0B);
  l.id() = 9;
  l.thickness(4.0);
  GX_Line_Type lt;
  l.line_type(&lt);
  // Starting from null makes copy_to allocate the new layer, which the test then owns and deletes.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(l.copy_to(copy));
  auto* c = static_cast<GX_Layer*>(copy);
  EXPECT_STREQ(c->get_string(gx_prop::prop_layer_name, 0), "Src");
  EXPECT_EQ(c->color(), 0x00FF00u);
  EXPECT_EQ(c->line_scale(), 3.0);
  EXPECT_EQ(c->width(), 2);
  EXPECT_EQ(c->lay_flag(), 0x0B);
  EXPECT_EQ(c->id(), 0);
  EXPECT_EQ(c->thickness(), 0.0);
  EXPECT_EQ(c->line_type(), nullptr);
  delete copy;
}

// The index lists the entities of a layer, including members of nested groups, and rebuild()
// pushes the layer's line type, scale and width onto exactly those entities.
TEST(Layer, EntityIndexReachesGroupMembersAndRebuildAppliesLayerValues) {
  Fake_Entity_Link link;
  GX_Drawing d;
  auto* layer = new GX_Layer(GX_String("L"));
  auto* other = new GX_Layer(GX_String("O"));
  d.layer_list().add_tail(layer);
  d.layer_list().add_tail(other);
  // With no entities in the drawing the count is 0 and the array stays null, so callers must check
  // the count before indexing.
  EXPECT_EQ(layer->create_index(&d), 0);
  EXPECT_EQ(layer->obj_array(), nullptr);

  auto* top = new Fake_Entity();
  top->general().layer(layer);
  auto* group = new Fake_Group();
  group->general().layer(layer);
  auto* member_on = new Fake_Entity();
  member_on->general().layer(layer);
  auto* member_off = new Fake_Entity();
  member_off->general().layer(other);
  // This inner group is given no layer, yet its member must still be found: the search descends
  // whatever the group's own layer is.
  auto* inner = new Fake_Group();
  auto* deep = new Fake_Entity();
  deep->general().layer(layer);
  inner->members.push_back(deep);
  group->members = {member_on, member_off, inner};
  d.add_object(top);
  d.add_object(group);

  // The outer group is on the layer but is not listed itself; its matching members are. That
  // leaves top, member_on and deep, in drawing order and depth first, while member_off is skipped
  // for its other layer.
  ASSERT_EQ(layer->create_index(&d), 3);
  EXPECT_EQ(layer->obj_array()[0], top);
  EXPECT_EQ(layer->obj_array()[1], member_on);
  EXPECT_EQ(layer->obj_array()[2], deep);

  GX_Line_Type lt;
  layer->line_type(&lt);
  layer->line_scale(4.0);
  layer->width(3);
  layer->rebuild(&d);
  for (Fake_Entity* e : {top, member_on, static_cast<Fake_Entity*>(deep)}) {
    EXPECT_EQ(e->general().line_type(), &lt);
    EXPECT_EQ(e->general().line_scale(), 4.0);
    EXPECT_EQ(e->general().display_width(), 3);
    EXPECT_EQ(e->builds, 1);
  }
  // An entity on another layer must not be rebuilt, even when it shares a group with one that is.
  EXPECT_EQ(member_off->builds, 0);

  Zy_Rect r;
  top->rect().set_rect(Zy_Pt(0, 1, 0), Zy_Pt(2, 0, 0));
  deep->rect().set_rect(Zy_Pt(5, 5, 0), Zy_Pt(6, 4, 0));
  // Joins the rectangles of the layer's entities: x runs from 0 (top) to 6 (deep) and y from 5
  // (deep) down to 0 (top), giving corners (0,5) and (6,0).
  api_gx_get_entity_rect(layer, r, &d);
  EXPECT_EQ(r.lt(), Zy_Pt(0, 5, 0));
  EXPECT_EQ(r.rb(), Zy_Pt(6, 0, 0));
  layer->line_type(nullptr);  // lt goes out of scope before the drawing
}

TEST(NamedView, RectangleAndPicks) {
  GX_Named_View v;
  v.paper_width(200);
  v.paper_height(100);
  // The rectangle is derived from the paper size around a centre at the origin: 200 by 100 gives x
  // from -100 to 100 and y from 50 to -50, with y pointing up.
  v.build_draw();
  EXPECT_EQ(v.rect().lt(), Zy_Pt(-100, 50, 0));
  EXPECT_EQ(v.rect().rb(), Zy_Pt(100, -50, 0));
  EXPECT_FALSE(v.is_drawable());

  Zy_Pt_List scratch;
  // Picks use a tolerance of 2. A point 0.5 from the centre snaps to it, and a corner sets the
  // code but no index. Other hits return the picked point itself: 101.5 lies 1.5 outside the edge
  // and still hits, while 103 lies 3 outside and misses.
  struct Case {
    Zy_Pt p;
    bool hit;
    Zy_Pt snapped;
    int code, index;
  } cases[] = {
      {Zy_Pt(0.5, 0, 0), true, Zy_Pt(0, 0, 0), gx_snap::snap_inside_frame, gx_snap::snap_centre},
      {Zy_Pt(100, -50, 0), true, Zy_Pt(100, -50, 0), gx_snap::snap_inside_frame, -7},
      {Zy_Pt(30, 20, 0), true, Zy_Pt(30, 20, 0), -7, -7},
      {Zy_Pt(101.5, 0, 0), true, Zy_Pt(101.5, 0, 0), -7, -7},
      {Zy_Pt(103, 0, 0), false, Zy_Pt(9, 9, 9), -7, -7},
      {Zy_Pt(0, 60, 0), false, Zy_Pt(9, 9, 9), -7, -7},
  };
  for (const Case& c : cases) {
    // Start values that no snap produces, so an output that pick() leaves alone can be told from
    // one it wrote.
    Zy_Pt snapped(9, 9, 9);
    int code = -7, index = -7;
    EXPECT_EQ(v.pick(c.p, scratch, 2.0, snapped, code, index, nullptr), c.hit);
    EXPECT_EQ(snapped, c.snapped);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(index, c.index);
  }
}

TEST(NamedView, TranslateMovesThePaperCentreUnderUndo) {
  GX_Named_View v;
  v.paper_width(10);
  v.paper_height(10);
  v.mode_center(Zy_Pt(7, 7, 0));
  v.build_draw();
  v.translate(translate_transf(Zy_Vec(3, 4, 0)), 0);
  EXPECT_EQ(v.paper_center(), Zy_Pt(3, 4, 0));
  EXPECT_EQ(v.rect().lt(), Zy_Pt(-5, 5, 0)) << "mode 0 keeps the rectangle";
  // The paper centre moves in both modes but the rectangle only in mode 1, so it shifts by this
  // second step alone: -5 + 1 = -4. The centre is now (4,4).
  v.translate(translate_transf(Zy_Vec(1, 0, 0)), 1);
  EXPECT_EQ(v.rect().lt(), Zy_Pt(-4, 5, 0));
  EXPECT_EQ(v.mode_center(), Zy_Pt(7, 7, 0));
  // Model centre to paper centre at the view scale.
  v.scale(2.0);
  // (8,7) lies (1,0) from the model centre (7,7). Scaled by 2 that is (2,0), and added to the
  // paper centre (4,4) it gives (6,4).
  EXPECT_EQ(Zy_Pt(8, 7, 0) * v.model_to_paper(), Zy_Pt(6, 4, 0));
}

TEST(NamedView, PlanTransform) {
  // Compares by distance, since a rotation built from floating-point directions need not hit the
  // expected vector bit for bit.
  auto maps = [](const Zy_Tran& t, const Zy_Vec& v, const Zy_Vec& want) {
    Zy_Vec got = v * t;
    return (got - want).len() < 1e-9;
  };
  GX_Named_View untouched;  // zero direction vectors: a plan view
  Zy_Tran t = untouched.rotate_tran();
  EXPECT_TRUE(maps(t, Zy_Vec(1, 0, 0), Zy_Vec(1, 0, 0)));
  EXPECT_TRUE(maps(t, Zy_Vec(0, 1, 0), Zy_Vec(0, 1, 0)));
  EXPECT_TRUE(maps(t, Zy_Vec(0, 0, 1), Zy_Vec(0, 0, 1)));

  GX_Named_View side;  // looking along -y: z direction (0,-1,0)
  side.z_direction(Zy_Vec(0, -1, 0));
  side.x_direction(Zy_Vec(1, 0, 0));
  side.y_direction(Zy_Vec(0, 0, 1));
  // The rotation carries the view's own axes onto the world axes: its z direction becomes (0,0,1)
  // and its x direction (1,0,0).
  Zy_Tran s = side.rotate_tran();
  EXPECT_TRUE(maps(s, Zy_Vec(0, -1, 0), Zy_Vec(0, 0, 1)));
  EXPECT_TRUE(maps(s, Zy_Vec(1, 0, 0), Zy_Vec(1, 0, 0)));

  GX_Named_View tilted;
  tilted.z_direction(Zy_Vec(1, 0, 0));
  tilted.x_direction(Zy_Vec(0, 1, 0));
  tilted.y_direction(Zy_Vec(0, 0, 1));
  Zy_Tran r = tilted.rotate_tran();
  EXPECT_TRUE(maps(r, Zy_Vec(1, 0, 0), Zy_Vec(0, 0, 1)));
  EXPECT_TRUE(maps(r, Zy_Vec(0, 1, 0), Zy_Vec(1, 0, 0)));

  // Any oblique direction comes into plan, not only those along an axis.
  for (Zy_Vec z : {Zy_Vec(1, 2, 2), Zy_Vec(-3, 1, -2), Zy_Vec(0, 0, -1)}) {
    // Only z is given and x and y stay zero, so just the image of z is checked and not the turn
    // about it. The direction need not be of unit length: (1,2,2) has length 3 and is divided by
    // it first. The last direction points exactly opposite to plan.
    GX_Named_View oblique;
    oblique.z_direction(z);
    EXPECT_TRUE(maps(oblique.rotate_tran(), z / z.len(), Zy_Vec(0, 0, 1))) << z.x << z.y << z.z;
  }
}

TEST(DrawingInfo, DefaultsAndTextCodes) {
  GX_Drawing_Info info;
  const char* defaults[] = {"Title", "Descpiption", "Comments", "Author", "Keywords", "Copyright"};
  // The six texts answer to consecutive codes running downwards, from -323 for index 0 to -328 for
  // index 5.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(info.get_string(-323 - i, 0), defaults[i]);
  EXPECT_STREQ(info.text(6).ascii(), "123");
  EXPECT_STREQ(info.text(7).ascii(), "123");
  EXPECT_EQ(info.flag(), 4);
  EXPECT_TRUE(info.is_save_display_node());
  // Texts 6 and 7 exist but have no property code: -329 reads as null, and writing -330 is
  // ignored.
  EXPECT_EQ(info.get_string(-329, 0), nullptr);
  info.set_string(-330, "x", 0);
  // A null text leaves the old value in place and does not clear it.
  info.set_string(gx_prop::prop_info_author, nullptr, 0);
  EXPECT_STREQ(info.get_string(gx_prop::prop_info_author, 0), "Author");
  info.set_string(gx_prop::prop_info_author, "\xD5\xC5\xC8\xFD", 0);  // a CP936 name
  EXPECT_STREQ(info.get_string(gx_prop::prop_info_author, 0), "\xD5\xC5\xC8\xFD");
  info.set_major_revision(4);
  info.set_minor_revision(75);
  // The two parts combine as major times 100 plus minor: 4 * 100 + 75 = 475.
  EXPECT_EQ(info.decimal_revision(), 475);
  // The default flag of 4 is just this one bit, so switching it off leaves 0.
  info.is_save_display_node(false);
  EXPECT_EQ(info.flag(), 0);
  GX_Timestamp ts;
  EXPECT_EQ(ts.seconds(), 0);
  EXPECT_EQ(ts.object_type(), 4);
}

}  // namespace
