// Vertex lists with references on their vertices: the record and its links by system id,
// attaching and breaking, links unmade from either side, and the topology relations.

#include <memory>

#include "entity_test_util.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_tp_relation.h"
#include "platform/codec.h"
#include "zybase/zy_pt_list.h"

namespace {

constexpr double kPi = 3.141592653589793;

GX_Lines* wire(std::initializer_list<Zy_Pt> pts) {
  auto* l = new GX_Lines();
  std::vector<Zy_Pt> v(pts);
  l->init_list(v.data(), int(v.size()));
  l->build_draw();
  return l;
}

TEST(GX_Lines, RecordLinksByIdAfterLoadAndRefusesBadCounts) {
  GX_Drawing src;
  auto* ins = new GX_Insert(Zy_Pt(1, 0, 0), 0, 1, 1, 1);
  src.add_object(ins);
  GX_Lines* l = wire({Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0), Zy_Pt(2, 0, 0)});
  src.add_object(l);
  ASSERT_EQ(l->add_insert(Zy_Pt(1, 0, 0), ins, 0.1, &src), 1);
  const Bytes rec = record_of(*l);
  const Bytes body(rec.begin() + long(rec.size() - (1 + 4 + 3 * 28)), rec.end());
  EXPECT_EQ(body[0], 0);  // list mode
  EXPECT_TRUE(ends_with(rec, pos_bytes(1, 0, 0) + int_bytes(int32_t(ins->system_id())) +
                                 pos_bytes(1, 0, 0) + int_bytes(0)));

  GX_Drawing d;
  auto* target = new GX_Insert();
  target->system_id(ins->system_id());
  d.add_object(target);
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  d.after_load_jxn();
  auto* back = dynamic_cast<GX_Lines*>(d.object_list().get_tail());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->get_insert(1), target);
  EXPECT_EQ(target->attached_lines().size(), 1u);
  EXPECT_EQ(back->get_insert(0), nullptr);

  // Ids nobody has leave no link; a negative count fails the read.
  GX_Drawing none;
  ASSERT_EQ(read_into(none, rec), gx_result::ok);
  none.after_load_jxn();
  EXPECT_EQ(static_cast<GX_Lines*>(none.object_list().get_head())->get_insert(1), nullptr);
  Bytes bad(rec.begin(), rec.end() - long(3 * 28 + 4));
  GX_Drawing broken;
  EXPECT_NE(read_into(broken, bad + int_bytes(-1) + pos_bytes(0, 0, 0)), gx_result::ok);
}

TEST(GX_Lines, AddInsertReportsWhatHappened) {
  GX_Lines* l = wire({Zy_Pt(0, 0, 0), Zy_Pt(10, 0, 0), Zy_Pt(10, 10, 0), Zy_Pt(20, 10, 0)});
  std::unique_ptr<GX_Lines> owner(l);
  GX_Insert on_vertex(Zy_Pt(), 0.3, 1, 1, 1), mid(Zy_Pt(), 0, 1, 1, 1), near(Zy_Pt(), 0, 1, 1, 1),
      missed(Zy_Pt(), 0, 1, 1, 1);
  EXPECT_EQ(l->add_insert(Zy_Pt(10, 10, 0), &on_vertex, 0.5, nullptr), 1);
  EXPECT_DOUBLE_EQ(on_vertex.angle(), 0.3);  // not turned
  EXPECT_EQ(l->add_insert(Zy_Pt(10, 10, 0), &on_vertex, 0.5, nullptr), -1);  // twice
  EXPECT_EQ(l->add_insert(Zy_Pt(10, 5, 0), &mid, 0.5, nullptr), 1);
  EXPECT_EQ(l->count(), 5);
  EXPECT_EQ(l->get_insert(2), &mid);
  EXPECT_NEAR(mid.angle(), kPi / 2, 1e-12);
  EXPECT_EQ(l->add_insert(Zy_Pt(0.2, 0.1, 0), &near, 0.5, nullptr), 1);  // a vertex hit
  EXPECT_EQ(l->get_insert(0), &near);
  EXPECT_EQ(l->count(), 5);
  EXPECT_EQ(l->add_insert(Zy_Pt(50, 50, 0), &missed, 0.5, nullptr), -1);  // nothing hit
  EXPECT_TRUE(missed.attached_lines().empty());
  owner.reset();  // the wire goes first: every reference forgets it
  EXPECT_TRUE(on_vertex.attached_lines().empty());
  EXPECT_TRUE(mid.attached_lines().empty());

  // And the other way round.
  std::unique_ptr<GX_Lines> w(wire({Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)}));
  auto* gone = new GX_Insert();
  ASSERT_EQ(w->add_insert(Zy_Pt(1, 0, 0), gone, 0.1, nullptr), 1);
  delete gone;
  EXPECT_EQ(w->get_insert(1), nullptr);
  w->build_draw();  // no freed reference is touched
}

TEST(GX_Lines, BreakKeepsAttributesAndSharesTheSplitPoint) {
  GX_Drawing d;
  GX_Lines* l = wire({Zy_Pt(0, 0, 0), Zy_Pt(10, 0, 0), Zy_Pt(20, 0, 0)});
  l->general().color(0x123456);
  l->general().display_width(7);
  d.add_object(l);
  auto* ins = new GX_Insert(Zy_Pt(20, 0, 0), 0, 1, 1, 1);
  d.add_object(ins);
  ASSERT_EQ(l->add_insert(Zy_Pt(20, 0, 0), ins, 0.1, &d), 1);
  EXPECT_EQ(l->break_lines(Zy_Pt(20, 0, 0), nullptr, 0.1, &d), nullptr);  // at the end
  GX_Lines* second = l->break_lines(Zy_Pt(15, 0, 0), nullptr, 0.1, &d);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(l->count(), 3);
  ASSERT_EQ(second->count(), 2);
  EXPECT_EQ(second->get_point(0, 0), Zy_Pt(15, 0, 0));
  EXPECT_EQ(l->get_point(gx_prop::prop_end, 0), Zy_Pt(15, 0, 0));
  EXPECT_EQ(second->general().color(), 0x123456);
  EXPECT_EQ(second->general().display_width(), 7);
  EXPECT_EQ(second->get_insert(1), ins);
  ASSERT_EQ(ins->attached_lines().size(), 1u);
  EXPECT_EQ(ins->attached_lines()[0], second);
  EXPECT_EQ(d.object_list().get_tail(), second);
}

// Objects hung on a vertex list follow its rebuild in both modes (and when a reference moves
// a vertex); two lists report where they cross and which segment of the other they cross.
TEST(GX_Lines, ArrayInitCrossingsAndHungObjects) {
  Zy_Pt_List pts;
  pts.add_tail(Zy_Pt(0, 0, 0));
  pts.add_tail(Zy_Pt(10, 0, 0));
  pts.add_tail(Zy_Pt(10, 10, 0));
  GX_Lines a;
  a.init(pts);
  ASSERT_EQ(a.count(), 3);
  EXPECT_EQ(a.points()[2], Zy_Pt(10, 10, 0));
  a.build_draw();
  GX_Lines b;
  b.init(2);
  EXPECT_EQ(b.points()[1], Zy_Pt());
  b.points()[0] = Zy_Pt(0, -5, 0);
  b.points()[1] = Zy_Pt(10, 5, 0);
  b.build_draw();
  Zy_Pt_List cross;
  ASSERT_TRUE(a.intersection(b, cross));
  ASSERT_EQ(cross.count(), 2);
  EXPECT_EQ(cross.head()->pt, Zy_Pt(5, 0, 0));
  EXPECT_EQ(cross.tail()->pt, Zy_Pt(10, 5, 0));
  EXPECT_EQ(cross.tail()->flag, 0);
  Zy_Pt_List none;
  GX_Lines far_away(2);
  far_away.build_draw();
  EXPECT_FALSE(a.intersection(far_away, none));

  GX_Lines hung(2);
  hung.build_draw();
  a.mark_list().add(&hung);
  hung.init(3, a.points());  // changed, not rebuilt yet
  a.build_draw();
  EXPECT_EQ(hung.segment_set().count(), 3);

  std::unique_ptr<GX_Lines> w(wire({Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)}));
  w->mark_list().add(&hung);
  hung.init(4);
  GX_Insert ins(Zy_Pt(), 0, 1, 1, 1);
  ASSERT_EQ(w->add_insert(Zy_Pt(1, 0, 0), &ins, 0.1, nullptr), 1);
  ins.point(Zy_Pt(3, 0, 0));
  w->build_by_insert(&ins);
  EXPECT_EQ(w->get_point(1, 0), Zy_Pt(3, 0, 0));
  EXPECT_EQ(hung.segment_set().count(), 4);
  w->mark_list().emptyYourself();
  a.mark_list().emptyYourself();
}

TEST(GX_Tp_Relation, LongChainsSwitchesAndUserIds) {
  GX_Drawing d;
  GX_Block* plain = new GX_Block(Zy_Pt(), GX_String("node"), GX_String(""));
  const std::string sw = zy::utf8_to_cp936("主开关");
  GX_Block* cut = new GX_Block(Zy_Pt(), GX_String(sw.c_str()), GX_String(""));
  d.block_list().add_tail(plain);
  d.block_list().add_tail(cut);
  // 3000 wires in a row joined by references; one joint is a switch.
  constexpr int kWires = 3000;
  std::vector<GX_Lines*> wires;
  for (int i = 0; i < kWires; ++i) {
    GX_Lines* l = wire({Zy_Pt(i, 0, 0), Zy_Pt(i + 1, 0, 0)});
    l->user_id(77);
    d.add_object(l);
    wires.push_back(l);
  }
  for (int i = 1; i < kWires; ++i) {
    auto* joint = new GX_Insert(Zy_Pt(i, 0, 0), 0, 1, 1, 1);
    joint->block(i == 2000 ? cut : plain);
    d.add_object(joint);
    ASSERT_EQ(wires[size_t(i - 1)]->add_insert(Zy_Pt(i, 0, 0), joint, 0.1, &d), 1);
    ASSERT_EQ(wires[size_t(i)]->add_insert(Zy_Pt(i, 0, 0), joint, 0.1, &d), 1);
  }
  EXPECT_FALSE(api_gx_rebuild_tp_relation(&d, nullptr));
  // The switch stops the walk from either side only when met: one side reaches it from the
  // wire before it, the other from the wire after it, so the chain splits in two.
  ASSERT_EQ(d.tp_list().count(), 2);
  GX_Tp_Relation* first = GX_Tp_Relation::of(wires[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->lines().count(), 2000);
  EXPECT_EQ(GX_Tp_Relation::of(wires[kWires - 1])->lines().count(), kWires - 2000);
  EXPECT_EQ(wires[5]->user_id(), 77u);  // host data is left alone
  EXPECT_EQ(uint32_t(wires[5]->general().color()), 0xFF0000u);

  // Removing a wire leaves no relation naming it; a second rebuild starts over.
  d.remove_object(wires[3], d.object_list());
  EXPECT_FALSE(first->lines().contains(wires[3]));
  api_gx_rebuild_tp_relation(&d, nullptr);
  EXPECT_EQ(d.tp_list().count(), 3);
}

TEST(GX_Tp_Relation, SwitchNameMatchesWholeCharactersAndLinkChecksTheIndex) {
  EXPECT_TRUE(gx_is_switch_block_name(zy::utf8_to_cp936("开关").c_str()));
  EXPECT_TRUE(gx_is_switch_block_name(zy::utf8_to_cp936("A1开关柜").c_str()));
  EXPECT_FALSE(gx_is_switch_block_name("node"));
  // The bytes of the word straddle three characters here: no match.
  const char straddle[] = {char(0x81), char(0xBF), char(0xAA), char(0xB9), char(0xD8), char(0xA1), 0};
  EXPECT_FALSE(gx_is_switch_block_name(straddle));

  std::unique_ptr<GX_Lines> a(wire({Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)}));
  GX_Insert other;
  EXPECT_EQ(api_link_pt_to_other(a.get(), 2, Zy_Pt(), &other, nullptr), 0);
  EXPECT_EQ(api_link_pt_to_other(a.get(), -1, Zy_Pt(), &other, nullptr), 0);
  EXPECT_EQ(api_link_pt_to_other(a.get(), 1, Zy_Pt(), &other, nullptr), 1);
  EXPECT_EQ(a->get_insert(1), &other);
  EXPECT_EQ(gx_tp_color(10), 0x0000FFu);
  EXPECT_EQ(gx_tp_color(11), 0x8080FFu);
  EXPECT_EQ(gx_tp_color(19), 0x131326u);
  EXPECT_EQ(gx_tp_color(21), 0x809FFFu);
  EXPECT_EQ(gx_tp_color(60), 0x00FFBFu);
  EXPECT_EQ(gx_tp_color(249), 0x181326u);
  EXPECT_EQ(gx_tp_color(255), 0xBBBBBBu);
}

}  // namespace
