// Groups (reading members from the stream, ownership, colours, copies) and the clipboard
// (pasting into another drawing whose layer and block names clash).

#include <memory>
#include <string>
#include <vector>

#include "entity_test_util.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_copy.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

GX_Line* line_at(double y) { return new GX_Line(Zy_Pt(0, y, 0), Zy_Pt(10, y, 0)); }

GX_Group* group_of(int n, double y0 = 0) {
  auto* g = new GX_Group();
  for (int i = 0; i < n; ++i) g->add_member(line_at(y0 + i), true);
  return g;
}

TEST(GX_Group, ReadingTakesExactlyTheAnnouncedMembers) {
  std::unique_ptr<GX_Group> three(group_of(3));
  three->general().color(0x00AA00);
  three->base_pt(Zy_Pt(4, 5, 0));
  std::unique_ptr<GX_Line> extra(line_at(9));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, record_of(*three) + record_of(*extra)), gx_result::ok);
  ASSERT_EQ(d.object_list().count(), 2);
  auto* g = dynamic_cast<GX_Group*>(d.object_list().get_head());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->members().size(), 3u);
  EXPECT_TRUE(g->owns(g->members()[0]));
  EXPECT_EQ(g->base_pt(), Zy_Pt(4, 5, 0));
  EXPECT_EQ(g->general().color(), 0x00AA00);

  // Nested: outer [inner [line], line].
  auto outer = std::make_unique<GX_Group>();
  outer->add_member(group_of(1), true);
  outer->add_member(line_at(3), true);
  GX_Drawing n;
  ASSERT_EQ(read_into(n, record_of(*outer) + record_of(*extra)), gx_result::ok);
  ASSERT_EQ(n.object_list().count(), 2);
  auto* o = static_cast<GX_Group*>(n.object_list().get_head());
  ASSERT_EQ(o->members().size(), 2u);
  EXPECT_EQ(static_cast<GX_Group*>(o->members()[0])->members().size(), 1u);

  // No members: the group is complete at once; a negative count is refused.
  auto empty = std::make_unique<GX_Group>();
  GX_Drawing e;
  ASSERT_EQ(read_into(e, record_of(*empty) + record_of(*extra)), gx_result::ok);
  EXPECT_EQ(e.object_list().count(), 2);
  const Bytes whole = record_of(*empty);
  ASSERT_GT(whole.size(), 4u);
  const Bytes neg(whole.begin(), whole.end() - 4);
  GX_Drawing bad;
  EXPECT_NE(read_into(bad, neg + int_bytes(-1)), gx_result::ok);
}

TEST(GX_Group, OwnershipColoursPickAndCopies) {
  auto d = std::make_unique<GX_Drawing>();
  GX_Line* shared = line_at(0);
  d->add_object(shared);
  auto* g = new GX_Group();
  g->add_member(shared, false);
  g->add_member(line_at(1), true);
  d->add_object(g);
  g->build_draw();

  g->set_int(gx_prop::prop_colour, 0x0000FF, 0);
  EXPECT_NE(shared->general().color(), 0x0000FF);
  g->set_int(GX_Group::prop_follow_colour, 1, 0);
  g->set_int(gx_prop::prop_colour, 0x0000FF, 0);
  EXPECT_EQ(shared->general().color(), 0x0000FF);

  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_TRUE(g->pick(Zy_Pt(5, 1, 0), scratch, 0.1, snapped, code, index, nullptr));
  EXPECT_EQ(g->picked(), g->members()[1]);

  GX_Object* copy = nullptr;
  ASSERT_TRUE(g->copy_to(copy));
  std::unique_ptr<GX_Object> hold(copy);
  auto* c = static_cast<GX_Group*>(copy);
  EXPECT_EQ(c->members().size(), 2u);
  EXPECT_TRUE(c->owns(c->members()[0]));
  std::unique_ptr<GX_Group> small(group_of(1));
  GX_Object* target = small.get();
  EXPECT_FALSE(g->copy_to(target));  // unequal counts: the shorter list only, and said so
  GX_Line other(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0));
  GX_Object* wrong = &other;
  EXPECT_FALSE(g->copy_to(wrong));

  g->name(std::string(300, 'x').c_str());
  EXPECT_EQ(g->name().size(), GX_Group::kMaxName);

  // Removing the group deletes only what it owns; the shared line stays with the drawing.
  d->object_list().kill_object(g);
  EXPECT_TRUE(d->object_list().contains(shared));
  d.reset();
}

// Drawn in the selection pass (no device context, dashed lines): without a back colour the
// members take the selection colour; with one they are drawn solid in their own colours on it.
TEST(GX_Group, SelectedGroupShowsItsSelection) {
  Context_Scope ctx;
  const COLORREF sel =
      COLORREF(gx_context::settings().get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
  const COLORREF own = sel == 0x00FF00 ? 0xFF0000 : 0x00FF00;
  for (int32_t back : {-1, 0x202020}) {
    SCOPED_TRACE(back);
    Raster r(30, 30);
    GX_Group g;
    for (double y : {5.0, 15.0}) {
      auto* l = new GX_Line(Zy_Pt(2, y), Zy_Pt(20, y));
      l->general().color(int32_t(own));
      g.add_member(l, true);
    }
    g.build_draw();
    g.back_color(back);
    g.sel_flag(GX_Drawable::kSelected);
    r.q.SetLineStyleDashed(1);
    Zy_Tran view;
    g.draw(nullptr, r.q, view);
    if (back < 0) {
      EXPECT_GT(r.count(sel), 0);
      EXPECT_EQ(r.count(own), 0);
    } else {
      EXPECT_EQ(r.count(own), 36);  // two solid lines of 18 pixels
      EXPECT_GT(r.count(0x202020), 0);
      EXPECT_EQ(r.q.line_style_dashed(), 1);
    }
  }
}

GX_Layer* add_layer(GX_Drawing& d, const char* name) {
  auto* l = new GX_Layer(GX_String(name));
  d.layer_list().add_tail(l);
  return l;
}

GX_Block* add_block(GX_Drawing& d, const char* name, double len) {
  auto* b = new GX_Block(Zy_Pt(), GX_String(name), GX_String(""));
  b->object_list().add_tail(new GX_Line(Zy_Pt(), Zy_Pt(len, 0, 0)));
  d.block_list().add_tail(b);
  return b;
}

GX_Hatch* square_hatch(const char* pattern) {
  auto* h = new GX_Hatch();
  h->get_hatchtype()->name(pattern);
  return h;
}

TEST(GX_Group, PatternCodesReachTheFirstHatchMember) {
  // The first hatch is looked for in order; a nested group is searched in place of the rest.
  struct Case {
    const char* name;
    std::vector<int> layout;  // 0 line, 1 hatch, 2 group holding a line, 3 group holding a hatch
    int found;                // index of the hatch member found, -1 none
  } cases[] = {{"line, hatch", {0, 1}, 1},
               {"group[line], hatch", {2, 1}, -1},
               {"group[hatch], line", {3, 0}, 0},
               {"no hatch", {0, 2}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GX_Group g;
    std::vector<GX_Hatch*> hatches;
    for (int kind : c.layout) {
      GX_Hatch* h = (kind == 1 || kind == 3) ? square_hatch("ANSI31") : nullptr;
      hatches.push_back(h);
      if (kind == 0) g.add_member(line_at(0), true);
      if (kind == 1) g.add_member(h, true);
      if (kind >= 2) {
        auto* inner = new GX_Group();
        inner->add_member(kind == 2 ? static_cast<GX_Object*>(line_at(1)) : h, true);
        g.add_member(inner, true);
      }
    }
    GX_Hatch* want = c.found >= 0 ? hatches[size_t(c.found)] : nullptr;
    EXPECT_EQ(g.find_hatch(), want);
    g.set_real(gx_prop::prop_hatch_scale, 2.5, 0);
    g.set_string(gx_prop::prop_hatch_pattern, "SOLID", 0);
    g.set_string(gx_prop::prop_hatch_pattern, nullptr, 0);
    if (!want) {
      EXPECT_EQ(g.get_real(gx_prop::prop_hatch_scale, 0), 0.0);
      EXPECT_EQ(g.get_string(gx_prop::prop_hatch_pattern, 0), nullptr);
      continue;
    }
    EXPECT_EQ(want->get_real(gx_prop::prop_hatch_scale, 0), 2.5);
    EXPECT_EQ(g.get_real(gx_prop::prop_hatch_scale, 0), 2.5);
    EXPECT_STREQ(g.get_string(gx_prop::prop_hatch_pattern, 0), "SOLID");
  }
  // A group answers for any layer it is asked about, and for no null one.
  GX_Group g;
  GX_Layer layer;
  Zy_Void_List out;
  g.get_objlist_by_layer(out, nullptr);
  EXPECT_TRUE(out.is_empty());
  g.get_objlist_by_layer(out, &layer);
  EXPECT_EQ(out.count(), 1);
}

TEST(GX_Group, HugeGroupPreviewShowsItsRectangleOnly) {
  GX_Group g;
  for (int i = 0; i <= GX_Group::kRubberMembers; ++i)
    g.add_member(new GX_Line(Zy_Pt(10, 10 + i * 1e-4), Zy_Pt(30, 10 + i * 1e-4)), true);
  g.add_member(new GX_Line(Zy_Pt(10, 30), Zy_Pt(30, 30)), true);
  g.build_draw();
  Zy_Tran view;
  Raster r(40, 40);
  r.q.SetColor(0xFFFFFF, true);
  const bool saved = g_is_rubbering;
  g_is_rubbering = true;
  g.draw(nullptr, r.q, view);
  g_is_rubbering = saved;
  // The outline from (10, 10) to (30, 30), NOT-XOR over black: white; the first member's
  // line (along the outline's edge) is not drawn on its own.
  EXPECT_EQ(r.at(20, 30), COLORREF(0xFFFFFF));
  EXPECT_EQ(r.at(10, 20), COLORREF(0xFFFFFF));
  EXPECT_EQ(r.at(20, 20), COLORREF(0));
  EXPECT_NEAR(r.count(0xFFFFFF), 80, 4);
  // Drawn normally, every member shows.
  Raster full(40, 40);
  full.q.SetColor(0xFFFFFF, true);
  g.draw(nullptr, full.q, view);
  EXPECT_EQ(full.at(20, 10), COLORREF(0xFFFFFF));
  EXPECT_EQ(full.at(10, 20), COLORREF(0));
}

TEST(GX_Copy, PasteIntoDrawingWithClashingNames) {
  GX_Drawing src;
  GX_Layer* wall = add_layer(src, "wall");
  GX_Block* door = add_block(src, "door", 1.0);
  add_block(src, "win", 2.0);
  auto* ins = new GX_Insert(Zy_Pt(), 0, 1, 1, 1);
  ins->block(door);
  ins->general().layer(wall);
  src.add_object(ins);
  auto* grp = new GX_Group();
  auto* member = new GX_Insert(Zy_Pt(5, 0, 0), 0, 1, 1, 1);
  member->block(door);
  member->general().layer(wall);
  grp->add_member(member, true);
  src.add_object(grp);

  Zy_Void_List picked;
  picked.add(ins);
  picked.add(grp);
  g_copy.set_copy_list(picked, &src);
  ASSERT_EQ(g_copy.entity_count(), 2u);
  EXPECT_NE(g_copy.find_copy_layer("WALL"), nullptr);  // names compare without case

  GX_Drawing dst;
  GX_Layer* their_wall = add_layer(dst, "WALL");
  GX_Block* their_door = add_block(dst, "DOOR", 7.0);
  Zy_Void_List out;
  EXPECT_EQ(g_copy.paste_obj_list(&dst, out, translate_transf(Zy_Vec(100, 0, 0))), 0);
  ASSERT_EQ(out.count(), 2);
  EXPECT_EQ(dst.layer_list().count(), 1);  // the target's layer is reused
  EXPECT_EQ(dst.block_list().count(), 2);  // "win" added, "door" kept as the target has it
  auto* pasted = static_cast<GX_Insert*>(out.at(0));
  EXPECT_EQ(pasted->block(), their_door);
  EXPECT_EQ(pasted->general().layer(), their_wall);
  EXPECT_EQ(pasted->point(), Zy_Pt(100, 0, 0));
  auto* pasted_group = static_cast<GX_Group*>(out.at(1));
  auto* pasted_member = static_cast<GX_Insert*>(pasted_group->members()[0]);
  EXPECT_EQ(pasted_member->block(), their_door);  // not the clipboard's block
  EXPECT_EQ(pasted_member->general().layer(), their_wall);

  // A second paste makes new objects with new ids; refilling the clipboard leaves the pasted
  // objects whole.
  Zy_Void_List again;
  g_copy.paste_obj_list(&dst, again, Zy_Tran());
  EXPECT_NE(static_cast<GX_Drawable*>(again.at(0))->system_id(), pasted->system_id());
  Zy_Void_List none;
  g_copy.set_copy_list(none, &src);
  EXPECT_EQ(g_copy.entity_count(), 2u);  // an empty list changes nothing
  Zy_Void_List other;
  other.add(src.object_list().get_head());
  g_copy.set_copy_list(other, &src);
  Raster r(16, 16);
  Zy_Tran view;
  pasted_group->build_draw();
  pasted_group->draw(nullptr, r.q, view);
  EXPECT_EQ(pasted_member->block(), their_door);
}

}  // namespace
