/*
 * Exercises a drawing as the owner of its tables and entities: name lookups, filing of new
 * objects, extents, block removal, undo, teardown and the KRX save report. The tests build small
 * drawings by hand, mostly with fake entities, change them through the drawing or directly through
 * its lists, then check that lookups and indexes agree with the lists. Ownership decides the order
 * of many steps: a list frees what is in it, and a removal made while recording passes the object
 * to the undo log. A log is therefore normally destroyed before its drawing, and the destruction
 * test covers the opposite order.
 */
#include "kernel/core/db/gx_drawing.h"

#include <gtest/gtest.h>

#include "fake_entities.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/db/gx_system_resource.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_globals.h"

namespace {

// The list owns the new layer, so callers keep a borrowed pointer that dies with the list entry.
// Visibility is set explicitly so that no test depends on the constructor's flags.
GX_Layer* add_layer(GX_Drawing& d, const char* name) {
  auto* l = new GX_Layer(GX_String(name));
  l->visibility(true);
  d.layer_list().add_tail(l);
  return l;
}

GX_Line_Type* add_line_type(GX_Drawing& d, const char* name) {
  auto* t = new GX_Line_Type();
  t->name(name);
  d.line_type_list().add_tail(t);
  return t;
}

// A recording undo log made current for the test's scope.
struct Recording {
  // Member order matters: destruction runs backwards, so the scope ends first, then the context
  // goes, and the log with the objects it holds goes last. The context therefore never points at a
  // dead log.
  GX_Undo_Redo log;
  GX_Basic_Context ctx;
  gx_context::Scope scope{&ctx};
  explicit Recording(GX_Drawing* d) : log(d) {
    ctx.undo_log(&log);
    ctx.drawing(d);
    // Opens the command that the removals of a test are recorded in; one undo() then takes back
    // everything since this call.
    log.rec_cmd_begin("edit");
  }
};

TEST(Drawing, RegistersInOpenDrawingListForItsLifetime) {
  auto d = std::make_unique<GX_Drawing>(GX_String("a.krx"));
  EXPECT_TRUE(g_opening_drawing_list.contains(d.get()));
  EXPECT_EQ(d->kernel_version(), 475);
  // Kept as a plain address to ask the global list about after the drawing is freed; it is not
  // dereferenced.
  GX_Drawing* raw = d.get();
  d.reset();
  EXPECT_FALSE(g_opening_drawing_list.contains(raw));
}

TEST(Drawing, LayerLookupIgnoresCaseButNotDoubleByteTrailBytes) {
  GX_Drawing d;
  GX_Layer* plain = add_layer(d, "layer0");
  // 0x81 leads a double-byte character; its trail bytes 'A' and 'a' are different
  // characters, not two cases of one.
  GX_Layer* trail_upper = add_layer(d, "\x81" "A" "wall");
  GX_Layer* trail_lower = add_layer(d, "\x81" "a" "wall");
  GX_Layer* cjk = add_layer(d, "\xCD\xBC\xB2\xE3" "Dim");  // a CJK name with ASCII letters

  // The fifth and sixth names differ in one byte, 0xE3 against 0xC3. These are 0x20 apart, just
  // like 'a' and 'A', so a fold that treated every byte as a letter would wrongly match them. The
  // empty and null names must give null without a failure.
  struct Case {
    const char* name;
    GX_Layer* expect;
  } cases[] = {
      {"LAYER0", plain},
      {"\x81" "A" "WALL", trail_upper},
      {"\x81" "a" "WALL", trail_lower},
      {"\x81" "B" "wall", nullptr},
      {"\xCD\xBC\xB2\xE3" "dIM", cjk},
      {"\xCD\xBC\xB2\xC3" "dim", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.find_layer(c.name), c.expect) << (c.name ? c.name : "(null)");

  // Lookup by number counts from 0 in the order the layers were added: 0 is the first, 3 the
  // fourth, and 4 is past the end and gives null.
  EXPECT_EQ(d.find_layer(0ul), plain);
  EXPECT_EQ(d.find_layer(3ul), cjk);
  EXPECT_EQ(d.find_layer(4ul), nullptr);
}

TEST(Drawing, LayerLookupFollowsChangesMadeDirectlyToTheList) {
  GX_Drawing d;
  GX_Layer* walls = add_layer(d, "Walls");
  EXPECT_EQ(d.find_layer("WALLS"), walls);  // remembered from here on
  d.layer_list().kill_object(walls);         // deleted behind the drawing's back
  EXPECT_EQ(d.find_layer("walls"), nullptr);
  // The new layer may be allocated at the address just freed, so a remembered pointer alone could
  // not tell the two apart; the lookup has to follow the list itself.
  GX_Layer* again = add_layer(d, "WALLS");
  EXPECT_EQ(d.find_layer("Walls"), again);
  again->name("Doors");
  EXPECT_EQ(d.find_layer("walls"), nullptr);
  EXPECT_EQ(d.find_layer("doors"), again);
  // Adding an entry to a second list takes it out of the first, so it has one owner and is freed
  // once, although both drawings are destroyed here.
  GX_Drawing other;
  other.layer_list().add_tail(again);  // moved to another drawing
  EXPECT_EQ(d.find_layer("DOORS"), nullptr);
  EXPECT_EQ(other.find_layer("DOORS"), again);
}

// Filing a table of many new names must not compare each new name with every entry: a
// 10^5-layer file once took minutes for that alone.
TEST(Drawing, NewTableNamesCostAFewComparisonsEachNotTheTableSize) {
  Fake_Entity_Link link;
  GX_Drawing d;
  constexpr int kEntries = 20000;
  // Each round looks a name up before filing it, which must miss, as when a file is read. The
  // layer is then found again by its lower-case spelling, so the layer table answers two lookups
  // per entry.
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "L" + std::to_string(i);
    ASSERT_EQ(d.find_layer(name.c_str()), nullptr);
    add_layer(d, name.c_str());
    ASSERT_EQ(d.find_line_type(name.c_str()), nullptr);
    add_line_type(d, name.c_str());
    ASSERT_EQ(d.find_text_style(name.c_str()), nullptr);
    d.text_style_list().add_tail(new Fake_Block(name.c_str()));
    ASSERT_NE(d.find_layer(("l" + std::to_string(i)).c_str()), nullptr);
  }
  // The limit is 40000 comparisons for 20000 entries. A scan of the whole table for each new name
  // would need 0 + 1 + ... + 19999, about 200 million, so the bound fails as soon as a miss costs
  // more than a few comparisons.
  EXPECT_LE(d.layer_index().comparisons(), uint64_t(2 * kEntries));
  EXPECT_LE(d.line_type_index().comparisons(), uint64_t(2 * kEntries));
  EXPECT_LE(d.text_style_index().comparisons(), uint64_t(2 * kEntries));
}

// The index follows renames, deletes and their undo, whichever way they are made.
TEST(Drawing, LayerIndexFollowsRenamesDeletesAndUndo) {
  GX_Drawing d;
  GX_Layer* walls = add_layer(d, "Walls");
  add_layer(d, "Doors");
  walls->name(GX_String(u"\u5899"));  // renamed to a wide name, found in its CP936 form
  const std::string wide = zy::utf8_to_cp936("墙");
  EXPECT_EQ(d.find_layer(wide.c_str()), walls);
  EXPECT_EQ(d.find_layer("walls"), nullptr);
  GX_Line_Type* dashed = add_line_type(d, "Dashed");
  dashed->name("Dotted");
  EXPECT_EQ(d.find_line_type("DOTTED"), dashed);
  EXPECT_EQ(d.find_line_type("dashed"), nullptr);
  // A null target makes copy_to allocate the copy. It is renamed before any list holds it, so the
  // index must take the name it has on insertion, not the one it was copied with.
  GX_Object* copy = nullptr;
  dashed->copy_to(copy);
  static_cast<GX_Line_Type*>(copy)->name("Dashed");
  d.line_type_list().add_head(copy);
  EXPECT_EQ(d.find_line_type("dashed"), copy);
  {
    // The inner block destroys the log before the drawing. The last step is a redo, so the layer
    // belongs to the log at that point and walls must not be used after the block.
    Recording rec(&d);
    d.remove_object(walls, d.layer_list());
    EXPECT_EQ(d.find_layer(wide.c_str()), nullptr);
    GX_Object_Vector touched;
    rec.log.undo(touched);
    EXPECT_EQ(d.find_layer(wide.c_str()), walls);
    rec.log.redo(touched);
    EXPECT_EQ(d.find_layer(wide.c_str()), nullptr);
  }
  EXPECT_TRUE(d.layer_index().consistent());
  EXPECT_TRUE(d.line_type_index().consistent());
}

TEST(Drawing, LineTypeTextStyleAndBlockLookups) {
  Fake_Entity_Link link;
  GX_Drawing d;
  GX_Layer* layer = add_layer(d, "L");
  GX_Line_Type* dashed = add_line_type(d, "Dashed");
  GX_Line_Type* named_bylayer = add_line_type(d, "ByLayer");
  layer->line_type(dashed);
  // With a layer given, the name ByLayer stands for that layer's own line type, even though the
  // table has an entry of that name. Without a layer it is an ordinary name and finds the entry.
  EXPECT_EQ(d.find_line_type("BYLAYER", layer), dashed);
  EXPECT_EQ(d.find_line_type("bylayer", nullptr), named_bylayer);
  EXPECT_EQ(d.find_line_type("DASHED"), dashed);
  EXPECT_EQ(d.find_line_type(nullptr), nullptr);

  auto* style = new Fake_Block("Default_Style");  // any table entry with a name will do
  d.text_style_list().add_tail(style);
  // The expected result is the global g_text_style, compared purely as an address; the cast just
  // makes the pointer types agree.
  EXPECT_EQ(d.find_text_style("default_style"), reinterpret_cast<GX_Object*>(g_text_style));
  auto* block = new Fake_Block("Door");
  d.block_list().add_tail(block);
  EXPECT_EQ(d.find_block("DOOR"), block);
  EXPECT_EQ(d.find_block(nullptr), nullptr);
}

TEST(Drawing, ResourceLineTypesAreCopiedIntoEachDrawing) {
  GX_Line_Type* res = g_system_resource.find_line_type("DASHED");
  ASSERT_NE(res, nullptr) << "the shipped vantor.lin defines DASHED";
  // Held by pointer so that it can be freed before b, which shows that the adopted copies share
  // nothing with each other.
  auto a = std::make_unique<GX_Drawing>();
  GX_Drawing b;
  // The first call copies the resource's type into the drawing's own table. The later call with
  // another spelling must find that copy, which is why the table count stays at 1.
  GX_Line_Type* in_a = a->find_or_adopt_line_type("dashed");
  GX_Line_Type* in_b = b.find_or_adopt_line_type("Dashed");
  ASSERT_NE(in_a, nullptr);
  ASSERT_NE(in_b, nullptr);
  EXPECT_NE(in_a, res);
  EXPECT_NE(in_a, in_b);
  EXPECT_EQ(in_a->linetype_loop().count(), res->linetype_loop().count());
  EXPECT_EQ(a->find_or_adopt_line_type("DASHED"), in_a) << "adopted once";
  EXPECT_EQ(a->line_type_list().count(), 1);
  a.reset();  // frees its copy; the other drawing and the resource are untouched
  EXPECT_EQ(b.line_type_list().get_head(), in_b);
  EXPECT_STREQ(in_b->name(), res->name());
  EXPECT_EQ(b.find_or_adopt_line_type("NO_SUCH_TYPE"), nullptr);
}

TEST(Drawing, AddObjectGivesIdsThatNeverCollide) {
  GX_Drawing d;
  // The counter holds the highest id given out, so after 41 the next object without an id gets 42.
  d.max_system_id(41);
  auto* fresh = new Fake_Entity();
  d.add_object(fresh);
  EXPECT_EQ(fresh->system_id(), 42u);
  EXPECT_EQ(fresh->drawing(), &d);

  auto* kept_low = new Fake_Entity();
  // An object that already has an id keeps it. As 7 is below the counter, the counter stays at 42.
  kept_low->system_id(7);
  d.add_object(kept_low);
  EXPECT_EQ(kept_low->system_id(), 7u);
  EXPECT_EQ(d.max_system_id(), 42);

  // An id read from a file above the counter raises it, so the next new id is unique.
  auto* kept_high = new Fake_Entity();
  kept_high->system_id(100);
  d.add_object(kept_high);
  auto* next = new Fake_Entity();
  d.add_object(next);
  EXPECT_EQ(next->system_id(), 101u);
  EXPECT_EQ(d.find_obj(100), kept_high);
  EXPECT_EQ(d.find_obj(101), next);
  EXPECT_EQ(d.find_obj(5), nullptr);
}

// Follows one add_object call through its possible targets in order of precedence: a group still
// waiting for members, then the open block, then the model space list.
TEST(Drawing, FilingIntoGroupsBeingReadThenOpenBlockThenEntityList) {
  Fake_Entity_Link link;
  GX_Drawing d;
  auto* group = new Fake_Group(2);
  d.add_object(group);
  // The group waits for two members. Each added entity uses up one place, and after the second the
  // group leaves the reading stack by itself, so the third entity goes to the drawing's list.
  d.push_reading_group(group, 2);
  auto* m1 = new Fake_Entity();
  auto* m2 = new Fake_Entity();
  auto* third = new Fake_Entity();
  d.add_object(m1);
  d.add_object(m2);
  EXPECT_FALSE(d.is_reading_group());
  d.add_object(third);
  EXPECT_EQ(group->members, (std::vector<GX_Object*>{m1, m2}));
  EXPECT_EQ(d.object_list().count(), 2);  // the group and the third entity
  EXPECT_EQ(d.object_list().get_tail(), third);

  auto* block = new Fake_Block("B");
  d.block_list().add_tail(block);
  d.temp_block(block);
  // Taken before the block gets an entity at 100 to 200, which would enlarge the extents if it
  // were counted. Geometry inside a block definition has no place in the drawing until it is
  // inserted.
  Zy_Rect before = d.max_rect();
  auto* in_block = new Fake_Entity(Zy_Pt(100, 100, 0), Zy_Pt(200, 200, 0));
  d.add_object(in_block);
  EXPECT_EQ(block->entities.get_tail(), in_block);
  EXPECT_EQ(&d.get_active_object_list(), &block->entities);
  EXPECT_EQ(d.max_rect().rb().x, before.rb().x);
  d.temp_block(nullptr);

  auto* layout = new GX_Layout(GX_String("Sheet"));
  d.layout_list().add_tail(layout);
  d.set_active_layout(layout);
  EXPECT_EQ(&d.get_active_object_list(), &layout->object_list());
  layout->object_list().add_tail(new Fake_Entity());  // owned by the layout from here
  d.add_object(new Fake_Entity());                    // new entities still go to model space
  // The three are the group, the third entity and the one just added. The active layout changes
  // what get_active_object_list returns, but not where add_object files.
  EXPECT_EQ(d.object_list().count(), 3);
}

TEST(Drawing, ExtentsStartAtFirstEntityAndSkipZeroRectangles) {
  GX_Drawing d;
  d.add_object(new Fake_Entity(Zy_Pt(0, 0, 0), Zy_Pt(0, 0, 0)));
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt(0, 0, 0));
  // The rectangle keeps the smallest x and z and the largest y in lt, and the opposite in rb. Had
  // the zero rectangle before it been counted, lt would be (0, 5, 0) here instead of (1, 5, 0).
  d.add_object(new Fake_Entity(Zy_Pt(1, 5, 0), Zy_Pt(3, 2, 0)));
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt(1, 5, 0));
  EXPECT_EQ(d.max_rect().rb(), Zy_Pt(3, 2, 0));
  d.add_object(new Fake_Entity(Zy_Pt(0, 0, 0), Zy_Pt(0, 0, 0)));
  d.add_object(new Fake_Entity(Zy_Pt(-4, 1, -1), Zy_Pt(2, -6, 2)));
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt(-4, 5, -1));
  EXPECT_EQ(d.max_rect().rb(), Zy_Pt(3, -6, 2));
  GX_Layer not_an_entity;
  EXPECT_FALSE(d.deal_max_rect(&not_an_entity));

  // The service rebuilds the same extents from the whole list.
  d.max_rect() = Zy_Rect();
  // The extents were blanked just before, so the values below have to come from the walk over the
  // list.
  d.rebuild_max_rect();
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt(-4, 5, -1));
  EXPECT_EQ(d.max_rect().rb(), Zy_Pt(3, -6, 2));

  // Classes taking turns in the list: one whose drawable side is not its first base, and one
  // of a drawable type that is no drawable, which the extents pass over.
  struct Side {
    virtual ~Side() = default;
    double weight = 0;
  };
  // Side comes first and has a vtable and data, so the Fake_Entity part sits at an offset inside
  // the object. A pointer adjustment worked out for a plain Fake_Entity would read the wrong
  // memory here.
  struct Late : Side, Fake_Entity {
    Late(const Zy_Pt& a, const Zy_Pt& b) : Fake_Entity(a, b) {}
  };
  // Reports type_geometry yet derives from GX_Attribute, so the type id alone does not allow a
  // cast to a drawable.
  struct Typed_Geometry : GX_Attribute {
    GX_Type object_type() const override { return gx_id::type_geometry; }
    GX_ID object_id() const override { return gx_id::id_line; }
    GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
    GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
    GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  };
  // Added straight to the list, past add_object, so the extents do not grow until the rebuild. The
  // classes alternate so that a cast remembered from the previous object is wrong for the next.
  d.object_list().add_tail(new Late(Zy_Pt(10, 20, 0), Zy_Pt(12, 18, 0)));
  d.object_list().add_tail(new Typed_Geometry());
  d.object_list().add_tail(new Late(Zy_Pt(-9, 0, 0), Zy_Pt(-8, -1, 0)));
  d.object_list().add_tail(new Typed_Geometry());
  d.object_list().add_tail(new Fake_Entity(Zy_Pt(0, 0, -3), Zy_Pt(1, -1, 0)));
  d.rebuild_max_rect();
  // In lt, -9 comes from the second Late, 20 from the first and -3 from the last entity. In rb, 12
  // comes from the first Late, while -6 and 2 are still those of the earlier entity.
  EXPECT_EQ(d.max_rect().lt(), Zy_Pt(-9, 20, -3));
  EXPECT_EQ(d.max_rect().rb(), Zy_Pt(12, -6, 2));
}

TEST(Drawing, CurrentLayerSurvivesThroughItsProperty) {
  GX_Drawing d;
  GX_Layer* walls = add_layer(d, "Walls");
  d.current_layer(walls);
  EXPECT_STREQ(d.drawing_info().prop_list().get_val("*CURRENT_LAYER"), "Walls");
  // Clearing the pointer leaves the stored name in place, and after_load_jxn finds the layer again
  // from that name.
  d.current_layer(nullptr);
  d.after_load_jxn();
  EXPECT_EQ(d.current_layer(), walls);
  // Overwrites the same property with a name no layer has. The load step must then leave the
  // current layer null, and the list still holds one property.
  d.drawing_info().prop_list().set_prop("*CURRENT_LAYER", "*CURRENT_LAYER", "gone", 1, "0", "0",
                                        "0");
  d.after_load_jxn();
  EXPECT_EQ(d.current_layer(), nullptr);
  EXPECT_EQ(d.drawing_info().prop_list().size(), 1);
}

TEST(Drawing, EntitiesFindLayersOfTheirOwnDrawingWithoutRegardToCase) {
  GX_Drawing mine, other;
  GX_Layer* mine_walls = add_layer(mine, "Walls");
  // Differs from the other drawing's layer in case alone, so a search that ignored which drawing
  // the entity belongs to could return the wrong one.
  add_layer(other, "WALLS");
  GX_Basic_Context ctx;
  ctx.drawing(&mine);
  gx_context::Scope scope(&ctx);
  mine.current_layer(mine_walls);
  auto* e = new Fake_Entity();
  EXPECT_EQ(e->general().layer(), mine_walls) << "new entities take the current layer";
  mine.add_object(e);
  GX_Layer* doors = add_layer(mine, "Doors");
  e->set_string(gx_prop::prop_layer_name, "DOORS", 0);
  EXPECT_EQ(e->general().layer(), doors);
  e->set_string(gx_prop::prop_layer_name, "walls", 0);
  EXPECT_EQ(e->general().layer(), mine_walls);
  EXPECT_STREQ(e->get_string(gx_prop::prop_layer_name, 0), "Walls");
  // The cast selects the overload that takes a layer number. Number 0 is the first layer added,
  // Walls, and must not be read as "no layer".
  e->set_layer(uint16_t(0), mine);
  EXPECT_EQ(e->general().layer(), mine_walls) << "ids start at 0, never unset";
}

TEST(Drawing, LayerFlagsRuleTheirEntities) {
  GX_Drawing d;
  GX_Layer* layer = add_layer(d, "L");
  auto* e = new Fake_Entity();
  e->general().layer(layer);
  d.add_object(e);
  // Entities take their state from the layer: visible needs the visible flag set and the frozen
  // flag clear, so the third row is hidden despite its visible flag. Locking does not affect
  // visibility.
  struct Case {
    uint8_t layer_flag;
    bool visible, locked, frozen;
  } cases[] = {
      {GX_Layer::flag_visible, true, false, false},
      {0, false, false, false},
      {GX_Layer::flag_visible | GX_Layer::flag_frozen, false, false, true},
      {GX_Layer::flag_visible | GX_Layer::flag_locked, true, true, false},
  };
  for (const Case& c : cases) {
    layer->lay_flag(c.layer_flag);
    EXPECT_EQ(e->general().visibility(), c.visible) << int(c.layer_flag);
    EXPECT_EQ(e->general().lock(), c.locked) << int(c.layer_flag);
    EXPECT_EQ(e->general().freeze(), c.frozen) << int(c.layer_flag);
  }
}

TEST(Drawing, DestructionFreesEveryOwnedTableAndIsSafeWithUndoSteps) {
  Fake_Entity_Link link;
  // The baseline is taken before the drawing exists, so anything still counted at the end was not
  // freed by its owner.
  const size_t live = gx_handles::live_count();
  auto d = std::make_unique<GX_Drawing>();
  Recording rec(d.get());
  GX_Layer* l = add_layer(*d, "L");
  d->current_layer(l);
  auto* lt = add_line_type(*d, "X");
  l->line_type(lt);
  auto* e = new Fake_Entity();
  e->general().layer(l);
  e->general().line_type(lt);
  d->add_object(e);
  d->add_object(new Fake_Entity());
  d->remove_object(d->object_list().get_tail(), d->object_list());  // held by the log now
  auto* v = new GX_Named_View();
  d->named_view_list().add_tail(v);
  auto* block = new Fake_Block("B");
  block->entities.add_tail(new Fake_Entity());
  d->block_list().add_tail(block);
  auto* layout = new GX_Layout(GX_String("P1"));
  layout->object_list().add_tail(new Fake_Entity());
  d->layout_list().add_tail(layout);
  d->selection().add(e);
  d.reset();
  // The context and the log still hold the address of the freed drawing, so both are cleared
  // before the log is used again.
  rec.ctx.drawing(nullptr);
  rec.log.drawing(nullptr);
  // Only the entity the log took is left, and its step no longer names the freed list.
  EXPECT_EQ(gx_handles::live_count(), live + 1);
  GX_Delete_Cmd* del = nullptr;
  // The walk goes through the current command's steps to find the delete step that owns its
  // object, which is the removed entity.
  for (GX_Sub_Command* s = rec.log.cmd_list().cur()->head(); s; s = s->next())
    if (auto* step = dynamic_cast<GX_Delete_Cmd*>(s); step && step->owns()) del = step;
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->list(), nullptr);
  EXPECT_TRUE(del->owns());
  GX_Object_Vector touched;
  rec.log.undo(touched);  // nowhere to put it back: the step keeps it
  EXPECT_EQ(del->object()->owner_list(), nullptr);
  // Dropping the recorded steps frees the entity that the undo could not put back, and the count
  // returns to the baseline.
  rec.log.restart(nullptr);
  EXPECT_EQ(gx_handles::live_count(), live);
}

// ---- block removal ----

struct Block_Fixture {
  // Declared before the drawing, so it is destroyed after it and is still there while the drawing
  // frees its entities.
  Fake_Entity_Link link;
  GX_Drawing d;
  Fake_Block* block;
  Block_Fixture() {
    block = new Fake_Block("Door");
    block->entities.add_tail(new Fake_Entity());
    block->entities.add_tail(new Fake_Entity());
    d.block_list().add_tail(block);
  }
};

TEST(DeleteBlock, RefusesOrRemovesEveryKindOfReference) {
  enum Where { none, entity_list, minsert, other_block, in_group };
  // The rows give the rules of delete_block. An unreferenced block goes even in mode 0. With
  // references, mode 0 refuses, mode 1 explodes them, mode 2 deletes them, and an unknown mode
  // such as 7 refuses. A reference inside a group makes modes 1 and 2 refuse as well. The result
  // is 1 on removal and -1 on refusal.
  struct Case {
    Where where;
    int16_t mode;
    int result;
    bool block_gone;
  } cases[] = {
      {none, 0, 1, true},          {entity_list, 0, -1, false}, {entity_list, 2, 1, true},
      {entity_list, 1, 1, true},   {entity_list, 7, -1, false}, {minsert, 0, -1, false},
      {minsert, 2, 1, true},       {other_block, 0, -1, false}, {other_block, 2, 1, true},
      {other_block, 1, 1, true},   {in_group, 1, -1, false},    {in_group, 2, -1, false},
  };
  for (const Case& c : cases) {
    Block_Fixture f;
    auto* outer = new Fake_Block("Outer");
    f.d.block_list().add_tail(outer);
    GX_Object_List* holder = nullptr;
    Fake_Insert* ref = nullptr;
    switch (c.where) {
      case none: break;
      case entity_list:
      case minsert:
        ref = new Fake_Insert(f.block, c.where == minsert);
        f.d.add_object(ref);
        holder = &f.d.object_list();
        break;
      case other_block:
        ref = new Fake_Insert(f.block);
        outer->entities.add_tail(ref);
        holder = &outer->entities;
        break;
      case in_group: {
        auto* g = new Fake_Group();
        ref = new Fake_Insert(f.block);
        // The group holds this reference, not an entity list, so holder stays null and the list
        // checks below are skipped.
        g->members.push_back(ref);
        f.d.add_object(g);
        break;
      }
    }
    // Selected beforehand, to check that a removed reference also leaves the selection.
    if (ref) f.d.selection().add(ref);
    SCOPED_TRACE(testing::Message() << "where " << int(c.where) << " mode " << c.mode);
    EXPECT_EQ(f.d.delete_block("DOOR", c.mode), c.result);
    EXPECT_EQ(f.d.find_block("door") == nullptr, c.block_gone);
    if (holder && c.block_gone) {
      EXPECT_FALSE(f.d.selection().contains(ref)) << "no holder keeps a removed reference";
      // Exploding leaves the block's two entities in the reference's place.
      EXPECT_EQ(holder->count(), c.mode == 1 ? 2 : 0);
    }
    if (holder && !c.block_gone) {
      EXPECT_TRUE(holder->contains(ref));
    }
  }
}

TEST(DeleteBlock, UnknownNameAndFailedExplodeKeepTheBlock) {
  Block_Fixture f;
  EXPECT_EQ(f.d.delete_block("Window", 2), -1);
  f.d.add_object(new Fake_Insert(f.block));
  // Makes the explode fail. The block must then stay along with its reference, hence the count of
  // 1, or the reference would name a block that is gone.
  f.link.fail_explode = true;
  EXPECT_EQ(f.d.delete_block("Door", 1), -1);
  EXPECT_NE(f.d.find_block("Door"), nullptr);
  EXPECT_EQ(f.d.object_list().count(), 1);
}

TEST(DeleteBlock, GoesThroughTheUndoLogAndComesBack) {
  Block_Fixture f;
  auto* ref = new Fake_Insert(f.block);
  f.d.add_object(ref);
  auto* nested_holder = new Fake_Block("Outer");
  auto* nested = new Fake_Insert(f.block);
  nested_holder->entities.add_tail(nested);
  f.d.block_list().add_tail(nested_holder);
  {
    Recording rec(&f.d);
    EXPECT_EQ(f.d.delete_block("Door", 2), 1);
    EXPECT_EQ(f.d.find_block("Door"), nullptr);
    EXPECT_TRUE(f.d.object_list().is_empty());
    GX_Object_Vector touched;
    rec.log.undo(touched);
    // Undo puts back the very same objects, not copies, so the pointers taken before the deletion
    // compare equal.
    EXPECT_EQ(f.d.find_block("Door"), f.block);
    EXPECT_TRUE(f.d.object_list().contains(ref));
    EXPECT_TRUE(nested_holder->entities.contains(nested));
    rec.log.redo(touched);
    EXPECT_EQ(f.d.find_block("Door"), nullptr);
  }  // the log goes first and frees what it held; nothing dangles
  EXPECT_TRUE(nested_holder->entities.is_empty());
}

TEST(BlockIndex, FollowsInsertsRenamesDeletesAndUndo) {
  Block_Fixture f;
  auto* window = new Fake_Block("Window");
  f.d.block_list().add_tail(window);
  // Several blocks of one name: the first in list order, wherever it was put.
  auto* twin = new Fake_Block("DOOR");
  f.d.block_list().add_tail(twin);
  EXPECT_EQ(f.d.find_block("door"), f.block);
  // Added last but placed at the head, so it must win over the older blocks of that name: list
  // order decides, not the order of insertion.
  auto* front = new Fake_Block("door");
  f.d.block_list().add_head(front);
  EXPECT_EQ(f.d.find_block("Door"), front);
  EXPECT_TRUE(f.d.block_index().consistent());
  // Deleted directly instead of through the list; the list and the index must both drop it all the
  // same.
  delete front;
  f.d.block_list().kill_object(twin);
  EXPECT_EQ(f.d.find_block("DOOR"), f.block);
  EXPECT_TRUE(f.d.block_index().consistent());

  window->rename("Gate");
  // Renaming a fake block does not reach the drawing, so this call is what moves the index entry
  // to the new name.
  f.d.block_renamed(window);
  EXPECT_EQ(f.d.find_block("gate"), window);
  EXPECT_EQ(f.d.find_block("Window"), nullptr);
  // A rename the drawing was not told of is noticed when the old name is looked up.
  window->rename("Porch");
  EXPECT_EQ(f.d.find_block("Gate"), nullptr);
  EXPECT_EQ(f.d.find_block("porch"), window);
  EXPECT_TRUE(f.d.block_index().consistent());

  {
    Recording rec(&f.d);
    ASSERT_EQ(f.d.delete_block("Door", 2), 1);
    EXPECT_EQ(f.d.find_block("Door"), nullptr);
    EXPECT_TRUE(f.d.block_index().consistent());
    GX_Object_Vector touched;
    rec.log.undo(touched);
    EXPECT_EQ(f.d.find_block("Door"), f.block);
    EXPECT_TRUE(f.d.block_index().consistent());
    rec.log.redo(touched);
    EXPECT_EQ(f.d.find_block("Door"), nullptr);
    EXPECT_TRUE(f.d.block_index().consistent());
  }
  f.d.block_list().kill_all();
  EXPECT_TRUE(f.d.block_index().consistent());
  EXPECT_EQ(f.d.find_block("porch"), nullptr);
}

TEST(Drawing, BuildDrawRebuildsBlocksAndEntitiesSkippingStoredNodes) {
  Fake_Entity_Link link;
  GX_Drawing d;
  auto* block = new Fake_Block("B");
  d.block_list().add_tail(block);
  auto* line = new Fake_Entity(gx_id::id_line);
  auto* hatch = new Fake_Entity(gx_id::id_hatch);
  auto* text = new Fake_Entity(gx_id::id_text);
  for (auto* e : {line, hatch, text}) d.add_object(e);
  d.drawing_info().is_save_display_node(true);
  // With display nodes marked as stored and true passed, the hatch and the text keep theirs and
  // are not rebuilt, while the line and the block are. Passing false rebuilds the hatch although
  // the mark is still set.
  d.build_draw(true);
  EXPECT_EQ(block->builds, 1);
  EXPECT_EQ(line->builds, 1);
  EXPECT_EQ(hatch->builds, 0);
  EXPECT_EQ(text->builds, 0);
  d.build_draw(false);
  EXPECT_EQ(hatch->builds, 1);
  // One block and three entities.
  EXPECT_EQ(d.get_objs_count(), 1 + 3);
  EXPECT_TRUE(d.progress().is_end());
}

TEST(Drawing, FilePositionsAreRelativeInXAndY) {
  GX_Drawing d;
  Zy_Pt p(10, 20, 5);
  // The first point goes out unchanged and becomes the base for the next: 12 - 10 = 2 and 25 - 20
  // = 5, while z stays 7.
  d.fo_position(p);
  EXPECT_EQ(p, Zy_Pt(10, 20, 5));
  Zy_Pt q(12, 25, 7);
  d.fo_position(q);
  EXPECT_EQ(q, Zy_Pt(2, 5, 7));
  // The base is kept in the drawing, so reading uses a fresh one and must take the points in the
  // order they were written.
  GX_Drawing r;
  Zy_Pt a(10, 20, 5), b(2, 5, 7);
  r.fi_position(a);
  r.fi_position(b);
  EXPECT_EQ(b, Zy_Pt(12, 25, 7));
}

}  // namespace

namespace {

// A KRX file has no record for a layout's page setup nor for a layer's colour being a true
// colour: the save names both, once each with its count.
TEST(Drawing, AKrxSaveNamesPageSetupsAndLayerTrueColours) {
  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Drawing d;
  // Has a colour but no true-colour mark, so it must not be counted; the two layers below make the
  // 2 in the message.
  add_layer(d, "plain")->color(0x0000FF);
  for (const char* name : {"black", "red"}) {
    GX_Layer* l = add_layer(d, name);
    l->color(0);
    l->true_colour(true);
  }
  auto* sheet = new GX_Layout(GX_String("A1"));
  // Marks this sheet alone as having a page setup; the default sheet added below has none, which
  // gives the count of 1.
  sheet->page_setup().kept = true;
  d.layout_list().add_tail(sheet);
  d.layout_list().add_tail(new GX_Layout(GX_String("default sheet")));
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.save_jxn(dir.file("a.krx").c_str()));
  // Both losses must share one message. This is an ASSERT because the next line reads entry 0.
  ASSERT_EQ(ui.count(), 1u);
  const std::string text = ui.entries()[0].text;
  EXPECT_NE(text.find("paper layout page setups: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("layer true colour (its RGB is kept): 2"), std::string::npos) << text;
}

}  // namespace
