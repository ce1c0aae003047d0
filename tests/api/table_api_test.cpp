/*
 * Tests the functions that create blocks, references, styles, layers, line types, views and
 * layouts, plus some setters and the colour table. The create calls take no drawing: they work on
 * the active operation that the fixture sets up, and a block that has been created but not ended
 * collects the entities made after it. Calls that return a long give a handle, which object()
 * turns back into a pointer. The last test runs without the fixture to pin the results when no
 * operation is active.
 */
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text_style.h"
#include "tests/api/api_test_util.h"
#include "zybase/zy_void_list.h"

namespace {

using Tables = Api_Test;

GX_Object* object(long h) { return gx_handles::lookup(GX_Handle(h)); }

// An open block receives new entities in place of the drawing, so the drawing's list is empty
// after the first block is ended. Ending a block files it; from then on new entities go to the
// drawing again.
TEST_F(Tables, OpenBlockCollectsEntitiesAndClashesAreRenamed) {
  const double base[3] = {0, 0, 0};
  GX_Block* first = nullptr;
  ASSERT_TRUE(api_gx_create_block(first, "Door", base));
  GX_Line* l = nullptr;
  api_gx_create_line(l, Zy_Pt(0, 0), Zy_Pt(1, 1));
  api_gx_create_circle(0, 0, 1);
  EXPECT_EQ(api_gx_end_block(first), gx_block_end::filed);
  EXPECT_TRUE(drawing().object_list().is_empty());
  EXPECT_EQ(drawing().block_list().get_tail(), first);
  EXPECT_EQ(first->object_list().count(), 2);

  // Same name in another case: kept under a new name, nothing deleted.
  GX_Block* second = nullptr;
  ASSERT_TRUE(api_gx_create_block(second, "DOOR", base));
  api_gx_create_circle(5, 5, 1);
  // Block names clash without regard to case: DOOR meets Door and is filed as DOOR_2, with its own
  // circle still inside.
  EXPECT_EQ(api_gx_end_block(second), gx_block_end::renamed);
  EXPECT_EQ(second->name().to_cp936(), "DOOR_2");
  EXPECT_EQ(second->object_list().count(), 1);
  EXPECT_EQ(drawing().block_list().count(), 2);
  EXPECT_EQ(api_gx_end_block(second), gx_block_end::failed);  // no longer open

  // Opening while one is open files the first.
  GX_Block* a = nullptr;
  GX_Block* b = nullptr;
  api_gx_create_block(a, "A", nullptr);
  api_gx_create_circle(1, 1, 1);
  api_gx_create_block(b, "B", nullptr);
  EXPECT_EQ(drawing().find_block("A"), a);
  EXPECT_EQ(a->object_list().count(), 1);
  EXPECT_EQ(api_gx_end_block(b), gx_block_end::filed);
}

// Copies are shifted by minus the base point: with base (10, 0) the line (10, 0) to (12, 3)
// becomes (0, 0) to (2, 3), and the source line stays as drawn.
TEST_F(Tables, BlockFromListCopiesAndShifts) {
  GX_Line* l = nullptr;
  api_gx_create_line(l, Zy_Pt(10, 0), Zy_Pt(12, 3));
  Zy_Void_List list;
  list.add(l);
  // Counted beforehand to show that building the block adds no step to the undo log.
  const int32_t steps = op.undo_redo().cmd_list().count();
  const long h = api_gx_create_block("W", "wall", Zy_Pt(10, 0, 0), list, nullptr, nullptr);
  auto* block = dynamic_cast<GX_Block*>(object(h));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(drawing().block_list().get_tail(), block);
  auto* copy = dynamic_cast<GX_Line*>(block->object_list().get_head());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, l);
  EXPECT_EQ(copy->start(), Zy_Pt(0, 0));
  EXPECT_EQ(copy->end(), Zy_Pt(2, 3));
  EXPECT_EQ(l->start(), Zy_Pt(10, 0));
  EXPECT_EQ(op.undo_redo().cmd_list().count(), steps);
  Zy_Void_List empty;
  // An empty list makes no block and gives handle 0.
  EXPECT_EQ(api_gx_create_block("E", "", Zy_Pt(), empty, nullptr, nullptr), 0);
}

TEST_F(Tables, InsertTransformScalesMirrorsAndBinds) {
  GX_Block* b = nullptr;
  api_gx_create_block(b, "P", nullptr);
  api_gx_create_circle(0, 0, 1);
  api_gx_end_block(b);
  const double at[3] = {5, 0, 0};
  GX_Insert* ins = nullptr;
  ASSERT_TRUE(api_gx_create_insert(ins, at, -2, 1, 0, 0, "P", nullptr));
  EXPECT_EQ(ins->block(), b);
  EXPECT_EQ(drawing().object_list().get_tail(), ins);
  EXPECT_GT(ins->system_id(), 0u);
  // The scales are -2, 1 and 0, and a z scale of 0 acts as 1: x gives 5 - 2 = 3, while y and z
  // stay 1.
  EXPECT_EQ(Zy_Pt(1, 1, 1) * ins->trans(), Zy_Pt(3, 1, 1));

  // The pointer form makes a missing block; the handle form never does.
  ASSERT_TRUE(api_gx_create_insert(ins, at, 1, 1, 1, 0, "Made", nullptr));
  EXPECT_NE(drawing().find_block("Made"), nullptr);
  // The false argument keeps the reference out of the drawing, which is why it has no owner list
  // and the test deletes it itself.
  const long h = api_gx_create_insert("Nowhere", Zy_Pt(), 1, 1, 1, 0, false, nullptr);
  auto* loose = dynamic_cast<GX_Insert*>(object(h));
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->block(), nullptr);
  EXPECT_EQ(drawing().find_block("Nowhere"), nullptr);
  EXPECT_EQ(loose->owner_list(), nullptr);
  delete loose;
}

// The block's line is y = x, so the references draw it at x 100 to 110 and 200 to 210. The strip
// from y 4 to 6 cuts both and the plain line at x 150 to 160, which makes 3. Between x 106 and 109
// the first diagonal is at y 6 to 9, above the small rectangle's top of 3.
TEST_F(Tables, CrossingSelectsRealReferencesThroughTheirMembers) {
  GX_Block* b = nullptr;
  api_gx_create_block(b, "Diag", nullptr);
  GX_Line* l = nullptr;
  api_gx_create_line(l, Zy_Pt(0, 0), Zy_Pt(10, 10));
  api_gx_end_block(b);
  api_gx_create_insert("Diag", Zy_Pt(100, 0), 1, 1, 1, 0, true, nullptr);
  api_gx_create_insert("Diag", Zy_Pt(200, 0), 1, 1, 1, 0, true, nullptr);
  api_gx_create_line(l, Zy_Pt(150, 0), Zy_Pt(160, 10));
  Zy_Void_List out;
  api_gx_rect_select(drawing(), Zy_Pt(0, 4), Zy_Pt(300, 6), false, out);
  EXPECT_EQ(out.size(), 3);
  // Inside the references' extents but off their diagonals: none.
  Zy_Void_List off;
  api_gx_rect_select(drawing(), Zy_Pt(106, 1), Zy_Pt(109, 3), false, off);
  EXPECT_TRUE(off.is_empty());
}

TEST_F(Tables, BlockFromDrawingMovesEverythingAndRenames) {
  GX_Block* mine = nullptr;
  api_gx_create_block(mine, "Shared", nullptr);
  // Ended first, so that the circle goes into the drawing and not into this block.
  api_gx_end_block(mine);
  api_gx_create_circle(0, 0, 1);

  // The block made from the drawing is named after its file: folder and extension are dropped and
  // the angle brackets become underscores, which gives my_plan_.
  auto* source = new GX_Drawing(GX_String("/plans/my<plan>.krx"));
  source->block_list().add_tail(new GX_Block(Zy_Pt(), GX_String("shared"), GX_String("")));
  auto* source_layer = new GX_Layer(GX_String("Plan"));
  source->layer_list().add_tail(source_layer);
  auto* moved = new GX_Line(Zy_Pt(0, 0), Zy_Pt(4, 4));
  moved->build_draw();
  moved->general().layer(source_layer);
  source->add_object(moved);
  const uint32_t old_id = moved->system_id();

  GX_Insert* ins = api_gx_create_block_by_drawing(*source, drawing());
  ASSERT_NE(ins, nullptr);
  // The source has to be empty before it is deleted, as moved is read below through the target's
  // block.
  EXPECT_TRUE(source->object_list().is_empty());
  EXPECT_TRUE(source->block_list().is_empty());
  delete source;
  EXPECT_NE(drawing().find_block("shared_2"), nullptr);
  ASSERT_NE(ins->block(), nullptr);
  EXPECT_EQ(ins->block()->name().to_cp936(), "my_plan_");
  EXPECT_EQ(ins->block()->object_list().get_head(), moved);
  EXPECT_EQ(moved->drawing(), &drawing());
  // Its layer is the target's own copy, so deleting the source left nothing dangling.
  ASSERT_NE(moved->general().layer(), nullptr);
  EXPECT_EQ(moved->general().layer(), drawing().find_layer("Plan"));
  EXPECT_NE(moved->system_id(), old_id);  // the target's first entity had that id
  EXPECT_EQ(drawing().object_list().get_tail(), ins);
  EXPECT_GT(ins->system_id(), 0u);
  // Source and target must differ; the same drawing for both is refused with null.
  EXPECT_EQ(api_gx_create_block_by_drawing(drawing(), drawing()), nullptr);
}

TEST_F(Tables, StylesLayersLineTypesViewsLayouts) {
  GX_Text_Style* s = nullptr;
  EXPECT_TRUE(api_gx_create_text_style(s, "Notes", "txt.shx", "", 2.5, 0.8, 0, 0, 0, 0));
  EXPECT_EQ(drawing().find_text_style("NOTES"), s);
  GX_Text_Style* again = nullptr;
  // A second text style of the same name fails and leaves the pointer null, whereas a second layer
  // fails too but hands back the existing one.
  EXPECT_FALSE(api_gx_create_text_style(again, "notes", "", "", 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(again, nullptr);

  GX_Layer* layer = nullptr;
  EXPECT_TRUE(api_gx_create_layer(layer, "Walls", 0xFF, 0, true, true, false, nullptr));
  EXPECT_TRUE(layer->lock());
  EXPECT_EQ(layer->color(), 0xFFu);
  GX_Layer* existing = nullptr;
  EXPECT_FALSE(api_gx_create_layer(existing, "WALLS", 0, 0, true, false, false, nullptr));
  EXPECT_EQ(existing, layer);
  GX_Layer* untouched = nullptr;
  EXPECT_FALSE(api_gx_create_layer(untouched, nullptr, 0, 0, true, false, false, nullptr));
  EXPECT_EQ(untouched, nullptr);

  // One dash of 0.5 and one gap of 0.25, the gap written as negative; the pattern length 0.75 is
  // the sum of their sizes.
  const double vals[2] = {0.5, -0.25}, ones[2] = {1, 1}, zeros[2] = {0, 0};
  const short flags[2] = {0, 0};
  GX_Line_Type* lt = nullptr;
  const long h = api_gx_create_line_type(lt, "DASH2", "__ __", 0.75, 2, vals, ones, zeros, zeros,
                                         zeros, flags, flags);
  ASSERT_NE(h, 0);
  EXPECT_EQ(object(h), lt);
  EXPECT_EQ(drawing().line_type_list().get_tail(), lt);
  EXPECT_DOUBLE_EQ(lt->pattern_length(), 0.75);
  GX_Line_Type* bad = nullptr;
  // A count of 2 with no length array, then a negative count: both give handle 0, and the pointer
  // is not set.
  EXPECT_EQ(api_gx_create_line_type(bad, "X", "", 1, 2, nullptr, ones, zeros, zeros, zeros, flags,
                                    flags), 0);
  EXPECT_EQ(api_gx_create_line_type(bad, "X", "", 1, -1, vals, ones, zeros, zeros, zeros, flags,
                                    flags), 0);
  EXPECT_EQ(bad, nullptr);

  GX_Named_View* v = nullptr;
  EXPECT_NE(api_gx_create_viewport(v, "Front"), 0);
  EXPECT_EQ(drawing().named_view_list().get_tail(), v);
  EXPECT_EQ(v->name().to_cp936(), "Front");
  GX_Named_View* w = nullptr;
  // This form files the view in the caller's list instead of the drawing, so the test empties that
  // list itself with kill_all().
  GX_Object_List list;
  EXPECT_NE(api_gx_create_viewport(w, list), 0);
  EXPECT_EQ(list.get_head(), w);
  EXPECT_TRUE(w->name().empty() || w->name().to_cp936().empty());
  list.kill_all();

  const long lay = api_gx_create_layout("Sheet 1");
  EXPECT_EQ(drawing().layout_list().get_tail(), object(lay));
  EXPECT_EQ(api_gx_create_dim_style(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Tables, SmallSetters) {
  GX_Polyline* p = nullptr;
  ASSERT_TRUE(api_gx_create_polyline(p, 3, false));
  EXPECT_TRUE(api_gx_set_pline_pos(p, 2, 1, 2, 3));
  EXPECT_EQ(p->pline_pos()[2].pos, Zy_Pt(1, 2, 3));
  // Valid indexes are 0 to 2 for three points; 3 is the first past the end.
  for (int bad : {3, -1, 1 << 30}) EXPECT_FALSE(api_gx_set_pline_pos(p, bad, 9, 9, 9));
  GX_Polyline* none = nullptr;
  EXPECT_FALSE(api_gx_set_pline_pos(none, 0, 0, 0, 0));

  GX_Drawable* d = p;
  // For a polyline the call reports success yet leaves the points alone: point 0 is still at the
  // origin, not at (7, 7, 7).
  EXPECT_TRUE(api_gx_set_ptset_pos(d, 0, 7, 7, 7));
  EXPECT_EQ(p->pline_pos()[0].pos, Zy_Pt());
  GX_Drawable* null_entity = nullptr;
  EXPECT_FALSE(api_gx_set_ptset_pos(null_entity, 0, 0, 0, 0));
  auto* rect = dynamic_cast<GX_Lines*>(object(api_gx_create_rect(0, 0, 4, 2)));
  ASSERT_NE(rect, nullptr);
  // A rectangle is stored as five points, so 4 is the highest index that can be set and 5 is
  // refused.
  ASSERT_EQ(rect->count(), 5);
  EXPECT_EQ(rect->get_point(2, 0), Zy_Pt(4, 2));
  GX_Drawable* v = rect;
  EXPECT_TRUE(api_gx_set_ptset_pos(v, 4, 1, 1, 0));
  EXPECT_EQ(rect->get_point(4, 0), Zy_Pt(1, 1));
  for (int bad : {5, -1}) EXPECT_FALSE(api_gx_set_ptset_pos(v, bad, 9, 9, 9));

  GX_Layer* layer = nullptr;
  api_gx_create_layer(layer, "L1", 3, 0, true, false, false, nullptr);
  // The last argument picks the layer by its position. Position 0 is L1, the layer just created;
  // 99 matches none, which clears the layer and still counts as success.
  EXPECT_TRUE(api_set_drawable_prop(d, 0x123456, 0, 0));
  EXPECT_EQ(p->general().color(), 0x123456);
  EXPECT_EQ(p->general().layer(), layer);
  EXPECT_TRUE(api_set_drawable_prop(d, 1, 0, 99));
  EXPECT_EQ(p->general().layer(), nullptr);
  EXPECT_FALSE(api_set_drawable_prop(null_entity, 1, 0, 0));
}

// Entries 10-249 as Python's colorsys gives them, channels rounded half to even.
const COLORREF kRuleColours[240] = {
    0x0000FF, 0x8080FF, 0x0000A6, 0x5353A6, 0x000080, 0x404080, 0x00004C, 0x26264C,
    0x000026, 0x131326, 0x0040FF, 0x809FFF, 0x0029A6, 0x5368A6, 0x002080, 0x405080,
    0x00134C, 0x26304C, 0x000A26, 0x131826, 0x0080FF, 0x80BFFF, 0x0053A6, 0x537CA6,
    0x004080, 0x406080, 0x00264C, 0x26394C, 0x001326, 0x131D26, 0x00BFFF, 0x80DFFF,
    0x007CA6, 0x5391A6, 0x006080, 0x407080, 0x00394C, 0x26434C, 0x001D26, 0x132126,
    0x00FFFF, 0x80FFFF, 0x00A6A6, 0x53A6A6, 0x008080, 0x408080, 0x004C4C, 0x264C4C,
    0x002626, 0x132626, 0x00FFBF, 0x80FFDF, 0x00A67C, 0x53A691, 0x008060, 0x408070,
    0x004C39, 0x264C43, 0x00261D, 0x132621, 0x00FF80, 0x80FFBF, 0x00A653, 0x53A67C,
    0x008040, 0x408060, 0x004C26, 0x264C39, 0x002613, 0x13261D, 0x00FF40, 0x80FF9F,
    0x00A629, 0x53A668, 0x008020, 0x408050, 0x004C13, 0x264C30, 0x00260A, 0x132618,
    0x00FF00, 0x80FF80, 0x00A600, 0x53A653, 0x008000, 0x408040, 0x004C00, 0x264C26,
    0x002600, 0x132613, 0x40FF00, 0x9FFF80, 0x29A600, 0x68A653, 0x208000, 0x508040,
    0x134C00, 0x304C26, 0x0A2600, 0x182613, 0x80FF00, 0xBFFF80, 0x53A600, 0x7CA653,
    0x408000, 0x608040, 0x264C00, 0x394C26, 0x132600, 0x1D2613, 0xBFFF00, 0xDFFF80,
    0x7CA600, 0x91A653, 0x608000, 0x708040, 0x394C00, 0x434C26, 0x1D2600, 0x212613,
    0xFFFF00, 0xFFFF80, 0xA6A600, 0xA6A653, 0x808000, 0x808040, 0x4C4C00, 0x4C4C26,
    0x262600, 0x262613, 0xFFBF00, 0xFFDF80, 0xA67C00, 0xA69153, 0x806000, 0x807040,
    0x4C3900, 0x4C4326, 0x261D00, 0x262113, 0xFF8000, 0xFFBF80, 0xA65300, 0xA67C53,
    0x804000, 0x806040, 0x4C2600, 0x4C3926, 0x261300, 0x261D13, 0xFF4000, 0xFF9F80,
    0xA62900, 0xA66853, 0x802000, 0x805040, 0x4C1300, 0x4C3026, 0x260A00, 0x261813,
    0xFF0000, 0xFF8080, 0xA60000, 0xA65353, 0x800000, 0x804040, 0x4C0000, 0x4C2626,
    0x260000, 0x261313, 0xFF0040, 0xFF809F, 0xA60029, 0xA65368, 0x800020, 0x804050,
    0x4C0013, 0x4C2630, 0x26000A, 0x261318, 0xFF0080, 0xFF80BF, 0xA60053, 0xA6537C,
    0x800040, 0x804060, 0x4C0026, 0x4C2639, 0x260013, 0x26131D, 0xFF00BF, 0xFF80DF,
    0xA6007C, 0xA65391, 0x800060, 0x804070, 0x4C0039, 0x4C2643, 0x26001D, 0x261321,
    0xFF00FF, 0xFF80FF, 0xA600A6, 0xA653A6, 0x800080, 0x804080, 0x4C004C, 0x4C264C,
    0x260026, 0x261326, 0xBF00FF, 0xDF80FF, 0x7C00A6, 0x9153A6, 0x600080, 0x704080,
    0x39004C, 0x43264C, 0x1D0026, 0x211326, 0x8000FF, 0xBF80FF, 0x5300A6, 0x7C53A6,
    0x400080, 0x604080, 0x26004C, 0x39264C, 0x130026, 0x1D1326, 0x4000FF, 0x9F80FF,
    0x2900A6, 0x6853A6, 0x200080, 0x504080, 0x13004C, 0x30264C, 0x0A0026, 0x181326,
};

TEST_F(Tables, ColourByIndex) {
  // The rule table starts at entry 10, hence the offset. COLORREF keeps red in the low byte, so
  // 0x0000FF is red.
  for (int i = 10; i < 250; ++i)
    EXPECT_EQ(api_gx_get_color_byindex(short(i), 0), kRuleColours[i - 10]) << i;
  const struct {
    short index;
    COLORREF colour;
  } fixed[] = {{0, 0x000000}, {1, 0x0000FF}, {7, 0x000000}, {8, 0x989898},
               {9, 0xC0C0C0}, {250, 0x545454}, {252, 0x989898}, {255, 0xBBBBBB}};
  for (const auto& f : fixed) EXPECT_EQ(api_gx_get_color_byindex(f.index, 0), f.colour) << f.index;

  GX_Layer* layer = nullptr;
  api_gx_create_layer(layer, "Red", 0x0000FF, 0, true, false, false, nullptr);
  // 256 and -1 both take the colour of the layer whose position is the second argument, here the
  // red layer at position 0.
  EXPECT_EQ(api_gx_get_color_byindex(256, 0), 0x0000FFu);
  EXPECT_EQ(api_gx_get_color_byindex(-1, 0), 0x0000FFu);
  // Out of range: black, never a read past the table.
  for (short bad : {short(257), short(-2), short(32767), short(-32768)})
    EXPECT_EQ(api_gx_get_color_byindex(bad, 0), 0u) << bad;
  // There is no layer at position 5 or -1, so there is no colour to take and black comes back.
  EXPECT_EQ(api_gx_get_color_byindex(256, 5), 0u);
  EXPECT_EQ(api_gx_get_color_byindex(256, -1), 0u);
}

// A plain TEST has no fixture, so no operation should be active; the assertion guards this, since
// one left over from another test would let the calls succeed.
TEST(Tables_Without_Operation, FailureValues) {
  ASSERT_EQ(g_active_operation, nullptr);
  GX_Block* b = nullptr;
  GX_Layer* l = nullptr;
  GX_Text_Style* s = nullptr;
  GX_Line_Type* lt = nullptr;
  GX_Named_View* v = nullptr;
  GX_Insert* ins = nullptr;
  const double at[3] = {0, 0, 0};
  Zy_Void_List list;
  EXPECT_FALSE(api_gx_create_block(b, "x", at));
  EXPECT_EQ(api_gx_end_block(b), gx_block_end::failed);
  EXPECT_EQ(api_gx_create_block("x", "", Zy_Pt(), list, nullptr, nullptr), 0);
  EXPECT_FALSE(api_gx_create_insert(ins, at, 1, 1, 1, 0, "x", nullptr));
  EXPECT_EQ(api_gx_create_insert("x", Zy_Pt(), 1, 1, 1, 0, true, nullptr), 0);
  EXPECT_FALSE(api_gx_create_text_style(s, "x", "", "", 1, 1, 0, 0, 0, 0));
  EXPECT_FALSE(api_gx_create_layer(l, "x", 0, 0, true, false, false, nullptr));
  EXPECT_EQ(api_gx_create_line_type(lt, "x", "", 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr), 0);
  EXPECT_EQ(api_gx_create_viewport(v, "x"), 0);
  EXPECT_EQ(api_gx_create_layout("x"), 0);
  EXPECT_EQ(api_gx_get_color_byindex(256, 0), 0u);
  // These failed calls leave the caller's pointers as they were, here null.
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(lt, nullptr);
  EXPECT_EQ(v, nullptr);
}

}  // namespace
