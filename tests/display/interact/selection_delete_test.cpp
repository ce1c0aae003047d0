// Selection and deletion on the operation: the selection rules, rectangle selection, the
// display array kept free of duplicates, and deletion while every holder still points at
// the entity (a second operation on the same drawing, the tool's lists, previews).

#include <algorithm>
#include <vector>

#include "interact_util.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "tests/kernel-core/db/fake_entities.h"
#include "kernel/display/gx_relation.h"

namespace {

int occurrences(GX_Draw_Render& r, const void* e) {
  int n = 0;
  for (int i = 0; i < r.display_array().size(); ++i) n += r.display_array().at(i) == e;
  return n;
}

using Selection = View_Fixture;

TEST_F(Selection, RulesForAddingAndRectangles) {
  Test_Line* inside = add_line(Zy_Pt(10, 10), Zy_Pt(20, 20));
  Test_Line* crossing = add_line(Zy_Pt(25, 15), Zy_Pt(60, 15));
  Test_Line* hidden = add_line(Zy_Pt(12, 12), Zy_Pt(14, 14));
  Test_Line* locked = add_line(Zy_Pt(15, 12), Zy_Pt(16, 14));
  hidden->general().visibility(false);
  locked->general().lock(true);

  EXPECT_FALSE(op->add_entity_to_selection(hidden, false));
  EXPECT_FALSE(op->add_entity_to_selection(locked, false));
  EXPECT_TRUE(op->add_entity_to_selection(inside, false));
  EXPECT_TRUE(op->add_entity_to_selection(inside, false));
  EXPECT_EQ(op->drawing()->selection().size(), 1);
  EXPECT_EQ(inside->sel_flag(), GX_Drawable::kSelected);
  EXPECT_EQ(inside->draw_node()->flag(), 1);
  op->system_setting().set_bool_val(gx_setting::flag_select_locked, 1);
  EXPECT_TRUE(op->add_entity_to_selection(locked, false));
  op->system_setting().set_bool_val(gx_setting::flag_select_locked, 0);
  EXPECT_TRUE(op->clear_selectlist(false));
  EXPECT_EQ(inside->sel_flag(), 1);
  EXPECT_TRUE(op->drawing()->selection().is_empty());

  // Left to right: a window (entirely inside); right to left: crossing.
  struct Case { Zy_Pt p1, p2; int count; };
  for (const Case& c : {Case{Zy_Pt(5, 5), Zy_Pt(30, 30), 1}, Case{Zy_Pt(30, 30), Zy_Pt(5, 5), 2}}) {
    EXPECT_TRUE(op->rect_select(c.p1, c.p2, true));
    EXPECT_EQ(op->drawing()->selection().size(), c.count);
    EXPECT_TRUE(inside->is_selected());
    EXPECT_EQ(crossing->is_selected(), c.count == 2);
    EXPECT_FALSE(hidden->is_selected());
    EXPECT_FALSE(locked->is_selected());
  }
  // The selection rectangle follows the selection.
  EXPECT_DOUBLE_EQ(op->drawing()->sel_rect().rb().x, 60.0);
}

TEST_F(Selection, DisplayArrayHoldsEachEntityOnce) {
  Test_Line* image = add_line(Zy_Pt(10, 10), Zy_Pt(30, 30), 0xFFFFFF, gx_id::id_image);
  Test_Line* line = add_line(Zy_Pt(40, 10), Zy_Pt(60, 30));
  op->add_entity_to_selection(image, false);
  op->add_entity_to_selection(line, false);
  GX_Draw_Render& r = *op->draw_render();
  paint(*op);
  EXPECT_EQ(occurrences(r, image), 1);  // collected with the frame and again as selected
  EXPECT_EQ(occurrences(r, line), 1);
  r.draw_object(image);
  r.redraw_object(image);
  EXPECT_EQ(occurrences(r, image), 1);
}

// Deleted entities leave the array at once; the rest keep their order, and entities drawn
// afterwards join once, at the end.
TEST_F(Selection, DeletingKeepsTheDisplayArrayInOrder) {
  std::vector<Test_Line*> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(add_line(Zy_Pt(10 + 10 * i, 10), Zy_Pt(15 + 10 * i, 20)));
  paint(*op);
  GX_Draw_Render& r = *op->draw_render();
  auto shown = [&] {
    std::vector<const void*> v;
    for (int i = 0; i < r.display_array().size(); ++i) v.push_back(r.display_array().at(i));
    return v;
  };
  for (int i : {0, 3, 4}) op->add_entity_to_selection(lines[size_t(i)], false);
  EXPECT_TRUE(op->delete_selection());
  const std::vector<const void*> rest{lines[1], lines[2], lines[5]};
  EXPECT_EQ(shown(), rest);
  r.redraw_object(lines[2]);
  Test_Line* late = add_line(Zy_Pt(1, 1), Zy_Pt(2, 2));
  r.redraw_object(late);
  r.redraw_object(late);
  EXPECT_TRUE(op->delete_object(lines[1], false));
  EXPECT_EQ(shown(), (std::vector<const void*>{lines[2], lines[5], late}));
  // A caller that empties the array is taken at its word.
  r.display_array().clear();
  r.redraw_object(late);
  EXPECT_TRUE(op->delete_object(lines[5], false));
  EXPECT_EQ(shown(), std::vector<const void*>{late});
}

// The entity is freed at once (no undo recording) while a second operation showing the same
// drawing, the tool's queue, picked list, relations and both previews all point at it.
TEST_F(Selection, DeletingASelectedEntityLeavesNoHolderBehind) {
  HWND wnd2 = zy_create_window(nullptr, RECT{0, 0, 120, 80});
  auto other = std::make_unique<GX_Operation>();
  other->init(wnd2, op->drawing());
  Test_Line* keep = add_line(Zy_Pt(1, 1), Zy_Pt(5, 5));
  Test_Line* doomed = add_line(Zy_Pt(10, 10), Zy_Pt(50, 50));
  const void* gone = doomed;
  paint(*op);
  paint(*other);
  ASSERT_EQ(occurrences(*other->draw_render(), gone), 1);

  auto* tool = new Recording_Tool(1, op.get(), log);
  tool->add_obj_to_queue_list(doomed);
  Zy_Void_List picked;
  picked.add(doomed);
  tool->deal_pickobj_list(picked);
  auto* rel = new GX_Relation(gx_snap::snap_start, op->drawing());
  rel->ent_list().add(doomed);
  tool->relation_list().add(rel);
  tool->push_pos();
  EXPECT_EQ(tool->last_snap_entity(), doomed);
  tool->rubber().draw_begin();
  tool->rubber().draw_entity(doomed, Zy_Tran());
  tool->rubber().draw_end();
  tool->highlight_relation();
  op->add_entity_to_selection(doomed, false);
  paint(*op);

  const int before = Test_Line::destroyed;
  EXPECT_TRUE(op->delete_selection());
  EXPECT_EQ(Test_Line::destroyed, before + 1);
  EXPECT_TRUE(op->drawing()->selection().is_empty());
  EXPECT_EQ(occurrences(*op->draw_render(), gone), 0);
  EXPECT_EQ(occurrences(*other->draw_render(), gone), 0);
  EXPECT_TRUE(tool->queue_list().is_empty());
  EXPECT_TRUE(tool->pickobj_list().is_empty());
  EXPECT_EQ(tool->get_relation(), nullptr);
  EXPECT_EQ(tool->last_snap_entity(), nullptr);
  // Everything that drew or snapped over the entity runs again without touching it.
  paint(*op);
  paint(*other);
  tool->rubber().draw_begin();
  tool->rubber().draw_end();
  op->process_event(0x200, 20, 20, 0);
  op->process_event(0x201, 20, 20, 0);
  EXPECT_EQ(occurrences(*op->draw_render(), keep), 1);

  other.reset();
  DestroyWindow(wnd2);
}

TEST_F(Selection, LayerDeletionKeepsTheLayersNewEntitiesNeed) {
  GX_Drawing& d = *op->drawing();
  auto* zero = new GX_Layer(GX_String("0"));
  auto* current = new GX_Layer(GX_String("Walls"));
  auto* spare = new GX_Layer(GX_String("Spare"));
  for (GX_Layer* l : {zero, current, spare}) d.layer_list().add_tail(l);
  d.current_layer(current);
  Test_Line* on_spare = add_line(Zy_Pt(1, 1), Zy_Pt(2, 2));
  on_spare->general().layer(spare);
  EXPECT_FALSE(op->delete_object(zero, true));
  EXPECT_FALSE(op->delete_object(current, true));
  const int before = Test_Line::destroyed;
  EXPECT_TRUE(op->delete_object(spare, true));
  EXPECT_EQ(Test_Line::destroyed, before + 1);
  EXPECT_EQ(d.layer_list().count(), 2);
  EXPECT_EQ(d.current_layer(), current);
}

// A deleted layer must leave no entity naming it: entities of the entity list go with it,
// entities in blocks, layouts and the undo log move to layer "0", and undo puts all back.
struct Layer_Holders : View_Fixture {
  void SetUp() override {
    View_Fixture::SetUp();
    GX_Drawing& d = *op->drawing();
    zero = new GX_Layer(GX_String("0"));
    doors = new GX_Layer(GX_String("Doors"));
    for (GX_Layer* l : {zero, doors}) d.layer_list().add_tail(l);
    d.current_layer(zero);
    in_model = add_line(Zy_Pt(1, 1), Zy_Pt(2, 2));
    block = new Fake_Block("door");
    d.block_list().add_tail(block);
    in_block = new Fake_Entity();
    block->entities.add_tail(in_block);
    layout = new GX_Layout(GX_String("Sheet"));
    d.layout_list().add_tail(layout);
    in_layout = new Fake_Entity();
    layout->object_list().add_tail(in_layout);
    for (GX_Drawable* e : std::initializer_list<GX_Drawable*>{in_model, in_block, in_layout})
      e->general().layer(doors);
  }
  Fake_Entity_Link link;
  GX_Layer* zero = nullptr;
  GX_Layer* doors = nullptr;
  Test_Line* in_model = nullptr;
  Fake_Block* block = nullptr;
  Fake_Entity* in_block = nullptr;
  GX_Layout* layout = nullptr;
  Fake_Entity* in_layout = nullptr;
};

TEST_F(Layer_Holders, DeletedLayerLeavesNoEntityNamingIt) {
  GX_Drawing& d = *op->drawing();
  op->rec_cmd_begin("delete layer");
  ASSERT_TRUE(op->delete_object(doors, true));
  EXPECT_EQ(d.find_layer("Doors"), nullptr);
  EXPECT_EQ(d.object_list().count(), 0);
  EXPECT_EQ(in_block->general().layer(), zero);
  EXPECT_EQ(in_layout->general().layer(), zero);
  paint(*op);  // a redraw walks every entity's layer

  Zy_Void_List touched;
  op->undo(touched);
  EXPECT_EQ(d.find_layer("Doors"), doors);
  EXPECT_EQ(d.object_list().get_head(), in_model);
  for (GX_Drawable* e : std::initializer_list<GX_Drawable*>{in_model, in_block, in_layout})
    EXPECT_EQ(e->general().layer(), doors);

  op->redo(touched);
  EXPECT_EQ(d.find_layer("Doors"), nullptr);
  EXPECT_EQ(in_block->general().layer(), zero);
  // Dropping the log frees the layer for good; nothing may still point at it.
  op->undo_redo().restart(&d);
  EXPECT_EQ(in_block->general().layer()->name(), "0");
  EXPECT_EQ(in_layout->general().layer()->name(), "0");
}

TEST_F(Layer_Holders, LayerFreedOutsideTheLogDoesNotComeBackThroughUndo) {
  GX_Drawing& d = *op->drawing();
  op->rec_cmd_begin("delete line");
  ASSERT_TRUE(op->delete_object(in_model, false));
  op->rec_cmd_pause();
  ASSERT_TRUE(op->delete_object(doors, false));
  EXPECT_EQ(d.find_layer("Doors"), nullptr);
  Zy_Void_List touched;
  op->undo(touched);
  ASSERT_EQ(d.object_list().get_head(), in_model);
  EXPECT_EQ(in_model->general().layer(), zero);
  paint(*op);
}

TEST_F(Layer_Holders, AGroupOnTheLayerGoesWithItsMembers) {
  GX_Drawing& d = *op->drawing();
  auto* group = new Fake_Group();
  auto* member = new Fake_Entity();
  member->general().layer(doors);
  group->members.push_back(member);
  group->general().layer(doors);
  d.add_object(group);
  // Not recording: the group and its member are freed at once.
  ASSERT_TRUE(op->delete_object(doors, false));
  EXPECT_EQ(d.object_list().count(), 0);
  EXPECT_EQ(in_block->general().layer(), zero);
}

TEST_F(Layer_Holders, WithoutLayerZeroALayerNamedElsewhereIsRefused) {
  GX_Drawing& d = *op->drawing();
  auto* walls = new GX_Layer(GX_String("Walls"));
  d.layer_list().add_tail(walls);
  d.current_layer(walls);
  d.remove_object(zero, d.layer_list());
  EXPECT_FALSE(op->delete_object(doors, true));
  EXPECT_EQ(d.find_layer("Doors"), doors);
  EXPECT_EQ(d.object_list().count(), 1);
  EXPECT_EQ(in_block->general().layer(), doors);
  // Once only the entity list names it, the layer can go with its entities.
  in_block->general().layer(walls);
  in_layout->general().layer(walls);
  EXPECT_TRUE(op->delete_object(doors, true));
  EXPECT_EQ(d.object_list().count(), 0);
}

TEST_F(Selection, DeleteObjectReportsWhatHappened) {
  GX_Drawing& d = *op->drawing();
  auto* view_like = new GX_Layout(GX_String("Sheet"));
  d.layout_list().add_tail(view_like);
  EXPECT_FALSE(op->delete_object(view_like, false));
  EXPECT_EQ(d.layout_list().count(), 1);
  EXPECT_FALSE(op->delete_object(nullptr, false));
  Test_Line* a = add_line(Zy_Pt(1, 1), Zy_Pt(2, 2));
  EXPECT_TRUE(op->delete_object(a, true));
}

TEST_F(Selection, DeleteObjectListEdgeCases) {
  Zy_Void_List empty;
  EXPECT_FALSE(op->delete_object_list(empty, true));
  EXPECT_FALSE(op->delete_selection());
  Test_Line* a = add_line(Zy_Pt(1, 1), Zy_Pt(2, 2));
  op->add_entity_to_selection(a, false);
  // The selection itself as the list: it is copied before anything leaves it.
  EXPECT_TRUE(op->delete_object_list(op->drawing()->selection(), true));
  EXPECT_TRUE(op->drawing()->selection().is_empty());
  EXPECT_EQ(op->drawing()->object_list().count(), 0);
}

}  // namespace
