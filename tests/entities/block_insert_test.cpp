// Blocks and block references: records, nesting and cycles, binding and unbinding in every
// order of deletion, transforms and explode (checked against python3-ezdxf), drawing without
// touching the model, array references.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entity_test_util.h"
#include "kernel/api/gx_output_api.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "platform/ui_service.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_pt_list.h"

namespace {

constexpr double kPi = 3.141592653589793;

GX_Block* add_block(GX_Drawing& d, const char* name, const Zy_Pt& base = Zy_Pt()) {
  auto* b = new GX_Block(base, GX_String(name), GX_String("d"));
  d.block_list().add_tail(b);
  return b;
}

GX_Insert* add_insert(GX_Object_List& list, GX_Block* b, const Zy_Pt& at = Zy_Pt(),
                      double angle = 0.0, double sx = 1.0, double sy = 1.0) {
  auto* i = new GX_Insert(at, angle, sx, sy, 1.0);
  i->block(b);
  list.add_tail(i);
  return i;
}

TEST(GX_Block, RecordRoundTripRenamesDuplicatesAndClosesNestedBegin) {
  GX_Drawing src;
  GX_Block* b = add_block(src, "door", Zy_Pt(1, 2, 0));
  b->object_list().add_tail(new GX_Line(Zy_Pt(1, 2, 0), Zy_Pt(5, 2, 0)));
  add_block(src, "empty");  // no entities: no bytes
  Bytes rec = record_of(*b);
  EXPECT_EQ(rec.front(), 'B');
  EXPECT_EQ(rec.back(), 'N');
  EXPECT_TRUE(record_of(*src.block_list().get_tail()).empty());
  // A begin record made from the block's values writes the block's opening bytes.
  GX_Block_Begin begin(Zy_Pt(1, 2, 0), "door", b->desc());
  begin.block(b);
  EXPECT_EQ(begin.block(), b);
  const Bytes head = record_of(begin);
  ASSERT_LT(head.size(), rec.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), rec.begin()));

  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec + rec), gx_result::ok);
  ASSERT_EQ(d.block_list().count(), 2);
  auto* first = static_cast<GX_Block*>(d.block_list().get_head());
  auto* second = static_cast<GX_Block*>(d.block_list().get_tail());
  EXPECT_EQ(first->name().to_cp936(), "door");
  EXPECT_EQ(second->name().to_cp936(), "door_2");  // a duplicate stays reachable by name
  EXPECT_EQ(first->base_pos(), Zy_Pt(1, 2, 0));
  EXPECT_EQ(first->object_list().count(), 1);

  // 'B' inside an open block: the open one is filed, not leaked.
  Bytes nested(rec.begin(), rec.end() - 1);
  GX_Drawing d2;
  ASSERT_EQ(read_into(d2, nested + rec), gx_result::ok);
  EXPECT_EQ(d2.block_list().count(), 2);
  EXPECT_EQ(d2.temp_block(), nullptr);
}

TEST(GX_Block, AnExternalReferenceLeftOutOfAKrxSaveIsNamed) {
  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Drawing d;
  GX_Block* xref = add_block(d, "PLAN");
  xref->prop_list().add(GX_Block::kXrefPathProp, GX_Block::kXrefPathProp, "xref/plan.dwg", 0,
                        "", "", "");
  add_block(d, "empty");  // an empty block of no kind is no loss
  d.add_object(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.save_jxn(dir.file("x.krx").c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("external reference: 1"), std::string::npos)
      << ui.entries()[0].text;
}

TEST(GX_Block, SelfReferenceIsSkippedInEveryWalk) {
  GX_Drawing d;
  GX_Block* a = add_block(d, "A");
  GX_Block* b = add_block(d, "B");
  a->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  add_insert(a->object_list(), b);
  add_insert(b->object_list(), a);  // A -> B -> A
  add_insert(a->object_list(), a);  // and A -> A
  GX_Insert* top = add_insert(d.object_list(), a, Zy_Pt(10, 0, 0));

  a->build_draw(&d);
  top->build_draw();
  Zy_Void_List owners;
  a->get_owner_blocks(owners);
  EXPECT_EQ(owners.count(), 2);  // B and A, once each
  Raster r(64, 64);
  Zy_Tran view;
  top->draw(nullptr, r.q, view);
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_TRUE(top->pick(Zy_Pt(10.5, 0, 0), scratch, 0.1, snapped, code, index, nullptr));
  Zy_Void_List made;
  EXPECT_TRUE(top->explode(nullptr, made));
  for (Zy_Void_Node* n = made.head(); n; n = n->next()) delete static_cast<GX_Object*>(n->data());
}

// A line that counts how often it is drawn.
int g_lines_drawn = 0;
struct Counted_Line : GX_Line {
  using GX_Line::GX_Line;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override {
    ++g_lines_drawn;
    GX_Line::draw(dc, qdc, view);
  }
};

// Blocks B0 (one counted line) to B<depth>, each inserting the one before ten times.
std::vector<GX_Block*> fan_out(GX_Drawing& d, int depth) {
  GX_Block* prev = add_block(d, "B0");
  prev->object_list().add_tail(new Counted_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  prev->build_draw(&d);
  std::vector<GX_Block*> levels{prev};
  for (int level = 1; level <= depth; ++level) {
    GX_Block* b = add_block(d, ("B" + std::to_string(level)).c_str());
    for (int i = 0; i < 10; ++i) add_insert(b->object_list(), prev, Zy_Pt(i, 0, 0))->build_draw();
    b->build_draw(&d);
    levels.push_back(prev = b);
  }
  return levels;
}

// A fanned-out drawing under its own context with the given walk budget, and the messages
// shown while it lives.
struct Fan_Out_Drawing {
  Fan_Out_Drawing(int64_t budget, int depth) {
    ctx.settings().walk_budget(budget);
    levels = fan_out(d, depth);
  }
  GX_Basic_Context ctx;
  gx_context::Scope scope{&ctx};
  zy::UiRecorder boxes;
  GX_Drawing d;
  std::vector<GX_Block*> levels;
};

// Blocks that each insert the one before ten times, nine deep: a billion lines from a few
// records. Each walk stops once the settings' budget of entities is spent, and the block
// says so once, not at every repaint.
TEST(GX_Block, FanOutIsBoundedByTheWalkBudget) {
  Fan_Out_Drawing f(20000, 9);
  zy::UiRecorder& boxes = f.boxes;
  GX_Drawing& d = f.d;
  const std::vector<GX_Block*>& levels = f.levels;
  GX_Insert* top = add_insert(d.object_list(), levels.back());
  top->build_draw();
  Raster r(64, 64);
  Zy_Tran view;
  g_lines_drawn = 0;
  top->draw(nullptr, r.q, view);
  EXPECT_GT(g_lines_drawn, 0);
  EXPECT_LT(g_lines_drawn, 20000);
  top->draw(nullptr, r.q, view);
  Zy_Void_List owners;
  top->get_owner_blocks(owners);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("\"B9\""), std::string::npos);
  // A walk within the budget is whole: block 3 draws its thousand lines.
  GX_Insert* small = add_insert(d.object_list(), levels[3]);
  small->build_draw();
  g_lines_drawn = 0;
  small->draw(nullptr, r.q, view);
  EXPECT_EQ(g_lines_drawn, 1000);
  EXPECT_EQ(boxes.count(), 1u);
}

// Fifty top-level references to a block of a thousand lines: each walk fits the budget, so
// only a total across the picture's walks keeps the picture bounded.
TEST(GX_Block, ReferencesInOnePictureShareOneWalkBudget) {
  Fan_Out_Drawing f(7000, 3);
  zy::UiRecorder& boxes = f.boxes;
  Zy_Void_List tops;
  for (int i = 0; i < 50; ++i) {
    GX_Insert* top = add_insert(f.d.object_list(), f.levels.back(), Zy_Pt(0, i, 0));
    top->build_draw();
    tops.add(top);
  }
  Raster r(64, 64);
  g_lines_drawn = 0;
  api_gx_draw_object_list_on_dc(r.q.GetDC(), tops, 32, 32, 64, 64);
  // A walk costs 3221 (each visit pays its block's entities and one); two whole walks fit,
  // the third ends part way, and every one after it is refused. Alone, each would fit.
  EXPECT_GE(g_lines_drawn, 2000);
  EXPECT_LT(g_lines_drawn, 3000);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("\"B3\""), std::string::npos);

  // Each picture has its own total, and a scope inside another one joins it.
  g_lines_drawn = 0;
  {
    GX_Walk_Total outer;
    {
      GX_Walk_Total inner;
      Zy_Tran view;
      static_cast<GX_Insert*>(tops.head()->data())->draw(nullptr, r.q, view);
    }
    EXPECT_EQ(outer.left(), 7000 - 3221);
  }
  EXPECT_EQ(g_lines_drawn, 1000);
  EXPECT_EQ(boxes.count(), 1u);
}

// A frame whose walk was cut once must not pay the whole budget again at every repaint: the
// block remembers the cut, later frames walk only its share, and the message is not repeated.
TEST(GX_Block, FramesAfterACutWalkOnlyTheirShare) {
  constexpr int64_t kBudget = 100000;
  Fan_Out_Drawing f(kBudget, 9);
  GX_Insert* top = add_insert(f.d.object_list(), f.levels.back());
  top->build_draw();
  Raster r(64, 64);
  Zy_Tran view;
  auto frame = [&] {
    GX_Walk_Total walks;
    top->draw(nullptr, r.q, view);
    return kBudget - walks.left();  // the walk steps the frame took
  };
  EXPECT_GT(frame(), kBudget * 9 / 10);
  EXPECT_TRUE(f.levels.back()->walk_cut());
  for (int repaint = 0; repaint < 3; ++repaint) {
    g_lines_drawn = 0;
    EXPECT_LE(frame(), kBudget / GX_Block::kCutWalkShare);
    EXPECT_GT(g_lines_drawn, 0);  // what fits is still drawn
  }
  EXPECT_EQ(f.boxes.count(), 1u);
  // Blocks whose walks fit are whole as before.
  GX_Insert* small = add_insert(f.d.object_list(), f.levels[3]);
  small->build_draw();
  g_lines_drawn = 0;
  small->draw(nullptr, r.q, view);
  EXPECT_EQ(g_lines_drawn, 1000);
  EXPECT_FALSE(f.levels[3]->walk_cut());
}

// A chain of blocks each inserting the next (a 10^6-deep one once ran for minutes) is walked
// kMaxDepth deep and no further, and a frame says so once, not at every repaint.
TEST(GX_Block, DeepChainsAreWalkedToTheDepthLimitAndToldOnce) {
  GX_Basic_Context ctx;
  gx_context::Scope scope{&ctx};
  zy::UiRecorder boxes;
  GX_Drawing d;
  std::vector<GX_Block*> chain;
  for (int i = 0; i < 1000; ++i) {
    chain.push_back(add_block(d, ("C" + std::to_string(i)).c_str()));
    chain.back()->object_list().add_tail(new Counted_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  }
  for (int i = 999; i >= 0; --i) {
    if (i + 1 < 1000) add_insert(chain[i]->object_list(), chain[i + 1], Zy_Pt(0, 1, 0));
    chain[i]->build_draw(&d);
  }
  GX_Insert* top = add_insert(d.object_list(), chain[0]);
  top->build_draw();
  Raster r(64, 64);
  Zy_Tran view;
  for (int frame = 0; frame < 3; ++frame) {
    GX_Walk_Total walks;
    g_lines_drawn = 0;
    top->draw(nullptr, r.q, view);
    EXPECT_EQ(g_lines_drawn, GX_Block::kMaxDepth);
  }
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("more than 32 deep"), std::string::npos);
  EXPECT_NE(boxes.entries()[0].text.find("\"C32\""), std::string::npos);
}

TEST(GX_Block, DeletingBlocksAndReferencesInAnyOrderLeavesNothingDangling) {
  for (int order = 0; order < 5; ++order) {
    auto d = std::make_unique<GX_Drawing>();
    GX_Block* b = add_block(*d, "K");
    b->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0)));
    GX_Insert* i = add_insert(d->object_list(), b);
    switch (order) {
      case 0:  // the block first, directly
        d->block_list().kill_object(b);
        EXPECT_EQ(i->block(), nullptr);
        EXPECT_EQ(i->block_name().to_cp936(), "K");
        i->build_draw();  // rebinding finds nothing
        EXPECT_EQ(i->block(), nullptr);
        break;
      case 1:  // the reference first
        d->object_list().kill_object(i);
        EXPECT_TRUE(b->inserts().empty());
        break;
      case 2:  // delete_block removing references
        EXPECT_EQ(d->delete_block("k", 2), 1);
        break;
      case 3: {  // delete_block under an undo command, then the command is dropped
        Recording rec;
        EXPECT_EQ(d->delete_block("K", 0), -1);  // references remain
        EXPECT_EQ(d->delete_block("K", 1), 1);   // exploded into a line
        EXPECT_EQ(d->object_list().count(), 1);
        break;
      }
      case 4: {  // the block alone removed under undo; the log frees it when it goes
        {
          Recording rec;
          d->remove_object(b, d->block_list());
          EXPECT_EQ(i->block(), b);  // kept alive by the log, still bound
        }
        EXPECT_EQ(i->block(), nullptr);
        i->build_draw();
        Raster r(8, 8);
        Zy_Tran view;
        i->draw(nullptr, r.q, view);
        break;
      }
    }
    d.reset();  // the drawing's own teardown order
  }
}

TEST(GX_Insert, RecordKeepsUnboundNameAndReadsBinding) {
  GX_Drawing src;
  GX_Block* b = add_block(src, "pump");
  b->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  GX_Insert* i = add_insert(src.object_list(), b, Zy_Pt(3, 4, 0), 0.5, 2.0, -3.0);
  i->scale(std::array<double, 3>{2.0, -3.0, 7.0}.data());
  const Bytes with_block = record_of(*b) + record_of(*i);
  GX_Drawing d;
  ASSERT_EQ(read_into(d, with_block), gx_result::ok);
  auto* back = only_entity<GX_Insert>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->block(), d.block_list().get_head());
  EXPECT_EQ(back->scale()[0], 2.0);
  EXPECT_EQ(back->scale()[1], -3.0);
  EXPECT_EQ(back->scale()[2], 1.0);  // the record has no z scale
  EXPECT_DOUBLE_EQ(back->angle(), 0.5);

  // Unbound but named: still written, bound again once the block exists.
  i->unbind();
  const Bytes unbound = record_of(*i);
  ASSERT_FALSE(unbound.empty());
  GX_Drawing d2;
  ASSERT_EQ(read_into(d2, unbound), gx_result::ok);
  auto* later = only_entity<GX_Insert>(d2);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->block(), nullptr);
  GX_Block* nb = add_block(d2, "PUMP");
  nb->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  later->build_draw();
  EXPECT_EQ(later->block(), nb);

  // A hostile mark count fails the read instead of running on.
  const Bytes good = record_of(*back);
  ASSERT_GT(good.size(), 4u);
  const Bytes bad = Bytes(good.begin(), good.end() - 4) + int_bytes(0x7FFFFFFF);
  GX_Drawing d3;
  EXPECT_NE(read_into(d3, bad), gx_result::ok);
}

TEST(GX_Insert, TransformOrderAndCopy) {
  GX_Insert i(Zy_Pt(10, 0, 0), 0.0, -2.0, 3.0, 0.0);
  i.build_transf();
  expect_pt(Zy_Pt(1, 1, 0) * i.trans(), 8, 3, 0);
  GX_Insert j(Zy_Pt(), 0.0, -1.0, -1.0, 1.0);
  j.build_transf();
  expect_pt(Zy_Pt(1, 2, 0) * j.trans(), -1, -2, 0);

  GX_Drawing d;
  GX_Block* b = add_block(d, "X");
  i.block(b);
  GX_Object* copy = nullptr;
  EXPECT_TRUE(i.copy_to(copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<GX_Insert*>(copy)->block(), b);
  GX_Line line(Zy_Pt(), Zy_Pt(1, 0, 0));
  GX_Object* wrong = &line;
  EXPECT_FALSE(i.copy_to(wrong));
  delete copy;
  i.unbind();
  EXPECT_EQ(b->inserts().size(), 0u);
}

// Moving a reference by t must draw its block where t takes the block's points, mirrors and
// scales the same along x and y included.
TEST(GX_Insert, TranslateMapsTheDrawnBlock) {
  const Zy_Pt probe[3] = {{1, 0, 0}, {0, 2, 0}, {-3, 1, 0}};
  const Zy_Tran mirror_y = translate_transf(Zy_Vec(-2, 0, 0)) * reflect_transf(Zy_Vec(1, 0, 0)) *
                           translate_transf(Zy_Vec(2, 0, 0));
  const Zy_Tran mirror_slant = reflect_transf(Zy_Vec(0.6, -0.8, 0));
  const Zy_Tran turn = rotate_transf(0.7) * translate_transf(Zy_Vec(5, -1, 0));
  const Zy_Tran grow = scale_transf(2.5) * translate_transf(Zy_Vec(1, 1, 0));
  for (const Zy_Tran& t : {mirror_y, mirror_slant, turn, mirror_y * turn * mirror_slant, grow,
                           mirror_slant * scale_transf(0.5), turn * scale_transf(3, 3, 1)}) {
    GX_Insert i(Zy_Pt(3, 1, 0), 0.4, 2.0, -1.5, 1.0);
    i.build_transf();
    Zy_Pt want[3];
    for (int k = 0; k < 3; ++k) want[k] = probe[k] * i.trans() * t;
    i.translate(t, 0);
    i.build_transf();
    for (int k = 0; k < 3; ++k) {
      const Zy_Pt got = probe[k] * i.trans();
      expect_pt(got, want[k].x, want[k].y, want[k].z);
    }
  }
}

TEST(GX_Insert, DrawResolvesByBlockColourWithoutChangingTheBlock) {
  GX_Drawing d;
  GX_Block* b = add_block(d, "C");
  auto* l = new GX_Line(Zy_Pt(0, 5, 0), Zy_Pt(20, 5, 0));
  l->general().color(0x00FF00);
  l->general().color_by_block(true);
  l->general().display_width(3);
  l->general().linewidth_by_block(true);
  b->object_list().add_tail(l);
  b->build_draw(nullptr);
  GX_Insert* red = add_insert(d.object_list(), b, Zy_Pt(0, 0, 0));
  GX_Insert* blue = add_insert(d.object_list(), b, Zy_Pt(0, 10, 0));
  red->general().color(0x0000FF);
  blue->general().color(0xFF0000);
  red->build_draw();
  blue->build_draw();
  Raster r(32, 32);
  Zy_Tran view;
  r.q.SetColor(0x0000FF, true);
  red->draw(nullptr, r.q, view);
  r.q.SetColor(0xFF0000, true);
  blue->draw(nullptr, r.q, view);
  EXPECT_GT(r.count(0x0000FF), 0);
  EXPECT_GT(r.count(0xFF0000), 0);
  EXPECT_EQ(r.count(0x00FF00), 0);
  EXPECT_EQ(l->general().color(), 0x00FF00);  // the model keeps its own values
  EXPECT_EQ(l->general().display_width(), 3);
}

// A tag block holds only attribute definitions, so nothing of the block itself is drawn: the
// reference still has the extents of its attributes and shows their values, plainly and
// highlighted.
TEST(GX_Insert, AReferenceToABlockOfOnlyAttributesShowsTheirValues) {
  GX_Drawing d;
  GX_Block* tag = add_block(d, "TAG");
  GX_Insert* i = add_insert(d.object_list(), tag, Zy_Pt(4, 4, 0));
  auto value = std::make_unique<GX_Line>(Zy_Pt(4, 4, 0), Zy_Pt(24, 14, 0));
  value->general().color(0x00FF00);
  i->attribute_list().push_back(std::move(value));
  i->build_draw();
  EXPECT_NEAR(i->rect().lt().x, 4, 1e-9);
  EXPECT_NEAR(i->rect().rb().x, 24, 1e-9);
  EXPECT_NEAR(std::fabs(i->rect().rb().y - i->rect().lt().y), 10, 1e-9);
  for (bool highlight : {false, true}) {
    SCOPED_TRACE(highlight);
    Raster r(32, 32);
    Zy_Tran view;
    if (highlight) i->draw_ihl(nullptr, r.q, view);
    else i->draw(nullptr, r.q, view);
    EXPECT_GT(r.count(0x00FF00), 5);
  }
}

TEST(GX_Insert, HighlightDrawsCurvesAsTheirPointsInTheirOwnColours) {
  GX_Drawing d;
  GX_Block* inner = add_block(d, "INNER");
  inner->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(0, 10, 0)));
  inner->build_draw(nullptr);
  GX_Block* b = add_block(d, "H");
  auto* l = new GX_Line(Zy_Pt(0, 2, 0), Zy_Pt(10, 2, 0));
  l->general().color(0x00FF00);
  b->object_list().add_tail(l);
  add_insert(b->object_list(), inner, Zy_Pt(5, 0, 0));
  b->build_draw(nullptr);
  GX_Insert* i = add_insert(d.object_list(), b, Zy_Pt(4, 4, 0), 0.0, 2.0, 2.0);
  i->build_draw();
  Zy_Tran view;
  {
    Raster r(40, 40);
    i->draw_ihl(nullptr, r.q, view);
    EXPECT_EQ(r.at(20, 8), COLORREF(0x00FF00));  // the line, mapped by the reference
    EXPECT_NE(r.at(14, 20), COLORREF(0));         // the nested reference draws itself
  }
  {
    // On a device context only the curves are drawn.
    Raster r(40, 40);
    i->draw_ihl(r.q.GetDC(), r.q, view);
    EXPECT_EQ(r.at(20, 8), COLORREF(0x00FF00));
    EXPECT_EQ(r.at(14, 20), COLORREF(0));
  }
  // Unbound, nothing.
  Raster r(40, 40);
  GX_Insert loose(Zy_Pt(), 0.0, 1.0, 1.0, 1.0);
  loose.draw_ihl(nullptr, r.q, view);
  EXPECT_EQ(r.count(0), 40 * 40);
}

// ---- explode against python3-ezdxf

struct Shape {
  std::string kind;
  double v[6];
};

std::vector<Shape> ezdxf_explode(double sx, double sy, double deg) {
  char path[] = "/tmp/zy_explode_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::ostringstream py;
  py << "import ezdxf, math\n"
        "d = ezdxf.new()\n"
        "b = d.blocks.new('B', base_point=(1, 1))\n"
        "b.add_line((1, 1), (3, 2))\n"
        "b.add_circle((2, 0), 1)\n"
        "b.add_arc((0, 0), 1, 20, 110)\n"
        "m = d.modelspace()\n"
        "i = m.add_blockref('B', (10, 5), dxfattribs={'xscale': " << sx << ", 'yscale': " << sy
     << ", 'rotation': " << deg << "})\n"
        "for e in i.virtual_entities():\n"
        "  t = e.dxftype()\n"
        "  if t == 'LINE': print('L', e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y, 0, 0)\n"
        "  elif t == 'CIRCLE': c = e.ocs().to_wcs(e.dxf.center); print('C', c.x, c.y, e.dxf.radius, 0, 0, 0)\n"
        "  elif t == 'ARC':\n"
        "    s, f, c = e.start_point, e.end_point, e.ocs().to_wcs(e.dxf.center)\n"
        "    print('A', c.x, c.y, s.x, s.y, f.x, f.y)\n"
        "  elif t == 'ELLIPSE':\n"
        "    s, f = e.start_point, e.end_point\n"
        "    full = abs(abs(e.dxf.end_param - e.dxf.start_param) - 2 * math.pi) < 1e-9\n"
        "    print('E' if full else 'EA', e.dxf.center.x, e.dxf.center.y, s.x, s.y, f.x, f.y)\n";
  FILE* f = std::fopen(path, "w");
  std::fputs(py.str().c_str(), f);
  std::fclose(f);
  std::vector<Shape> out;
  FILE* p = popen((std::string("/usr/bin/python3 ") + path + " 2>/dev/null").c_str(), "r");
  if (p) {
    char kind[8];
    Shape s;
    while (std::fscanf(p, "%7s %lf %lf %lf %lf %lf %lf", kind, &s.v[0], &s.v[1], &s.v[2], &s.v[3],
                       &s.v[4], &s.v[5]) == 7) {
      s.kind = kind;
      out.push_back(s);
    }
    pclose(p);
  }
  std::remove(path);
  return out;
}

TEST(GX_Insert, ExplodeMatchesEzdxf) {
  struct Case {
    double sx, sy, deg;
  } cases[] = {{1, 1, 0}, {2, 2, 30}, {2, 3, 0}, {2, 3, 40}, {-1, 1, 0}, {-2, 1.5, 25}, {1, -1, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy << " " << c.deg);
    const std::vector<Shape> want = ezdxf_explode(c.sx, c.sy, c.deg);
    ASSERT_EQ(want.size(), 3u) << "python3-ezdxf is needed";
    GX_Drawing d;
    GX_Block* b = add_block(d, "B", Zy_Pt(1, 1, 0));
    b->object_list().add_tail(new GX_Line(Zy_Pt(1, 1, 0), Zy_Pt(3, 2, 0)));
    b->object_list().add_tail(new GX_Circle(Zy_Pt(2, 0, 0), 1.0));
    b->object_list().add_tail(new GX_Arc(Zy_Pt(0, 0, 0), 1.0, 20 * kPi / 180, 110 * kPi / 180));
    GX_Insert* i = add_insert(d.object_list(), b, Zy_Pt(10, 5, 0), c.deg * kPi / 180, c.sx, c.sy);
    Zy_Void_List got;
    ASSERT_TRUE(i->explode(&d, got));
    ASSERT_EQ(got.count(), 3);
    // Our arcs always run counter-clockwise: under a mirror they start where ezdxf's end.
    const bool mirrored = c.sx * c.sy < 0;
    for (int k = 0; k < 3; ++k) {
      auto* e = static_cast<GX_Object*>(got.at(k));
      Shape w = want[size_t(k)];
      if (mirrored && (w.kind == "A" || w.kind == "EA")) {
        std::swap(w.v[2], w.v[4]);
        std::swap(w.v[3], w.v[5]);
      }
      SCOPED_TRACE(w.kind);
      if (w.kind == "L") {
        auto* l = dynamic_cast<GX_Line*>(e);
        ASSERT_NE(l, nullptr);
        expect_pt(l->get_point(gx_prop::prop_start, 0), w.v[0], w.v[1], 0, 1e-9);
        expect_pt(l->get_point(gx_prop::prop_end, 0), w.v[2], w.v[3], 0, 1e-9);
      } else if (w.kind == "C") {
        auto* ci = dynamic_cast<GX_Circle*>(e);
        ASSERT_NE(ci, nullptr);
        expect_pt(ci->center(), w.v[0], w.v[1], 0, 1e-9);
        EXPECT_NEAR(ci->radius(), w.v[2], 1e-9);
      } else if (w.kind == "A") {
        auto* a = dynamic_cast<GX_Arc*>(e);
        ASSERT_NE(a, nullptr);
        expect_pt(a->center(), w.v[0], w.v[1], 0, 1e-9);
        expect_pt(a->get_point_by_param(a->start_angle()), w.v[2], w.v[3], 0, 1e-9);
        expect_pt(a->get_point_by_param(a->end_angle()), w.v[4], w.v[5], 0, 1e-9);
      } else {
        auto* el = dynamic_cast<GX_Ellipse*>(e);
        ASSERT_NE(el, nullptr) << w.kind;
        expect_pt(el->center(), w.v[0], w.v[1], 0, 1e-9);
        if (w.kind == "EA") {
          auto* ea = dynamic_cast<GX_Ellipse_Arc*>(e);
          ASSERT_NE(ea, nullptr);
          expect_pt(ea->get_para_pos(ea->start_angle()), w.v[2], w.v[3], 0, 1e-9);
          expect_pt(ea->get_para_pos(ea->end_angle()), w.v[4], w.v[5], 0, 1e-9);
        } else {
          EXPECT_EQ(dynamic_cast<GX_Ellipse_Arc*>(e), nullptr);
        }
      }
    }
  }
}

TEST(GX_Minsert, CellsAreCappedAndTheArraySavesAsItsGrid) {
  GX_Minsert huge(Zy_Pt(), 0.0, 1, 1, 1, 0xFFFFFFFFu, 1.0, 0xFFFFFFFFu, 1.0);
  EXPECT_EQ(huge.cell_count(), 0u);  // 2^64 cells refused, no overflow
  Zy_Qdc q;
  Zy_Tran view;
  huge.build_draw();
  huge.draw(nullptr, q, view);  // no cells, nothing read

  GX_Drawing d;
  GX_Block* b = add_block(d, "M");
  b->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  b->build_draw(nullptr);
  // A reference's attribute texts cannot be stored either; the notice counts them.
  auto* tagged = new GX_Insert(Zy_Pt(), 0, 1, 1, 1);
  tagged->block(b);
  tagged->attribute_list().emplace_back(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0)));
  d.object_list().add_tail(tagged);
  auto* m = new GX_Minsert(Zy_Pt(0, 0, 0), kPi / 2, 1, 1, 1, 3, 10.0, 2, 5.0);
  m->block(b);
  d.object_list().add_tail(m);
  ASSERT_EQ(m->cell_count(), 6u);
  expect_pt(m->cell_point(1), 0, 10, 0, 1e-9);   // column 1 turned by 90 degrees
  expect_pt(m->cell_point(3), -5, 0, 0, 1e-9);   // row 1
  GX_Object* copy = nullptr;
  EXPECT_TRUE(m->copy_to(copy));
  ASSERT_NE(dynamic_cast<GX_Minsert*>(copy), nullptr);
  delete copy;

  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Krx_Stream s;
  s.drawing(&d);
  const std::string path = dir.file("minsert.krx");
  ASSERT_TRUE(s.save_jxn(path.c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text.find("array insert"), std::string::npos);
  EXPECT_NE(ui.entries()[0].text.find("block attribute text: 1"), std::string::npos);
  GX_Drawing back;
  GX_Krx_Stream r;
  r.drawing(&back);
  ASSERT_TRUE(r.load_jxn(path.c_str()));
  // The reference, then the array's six cells as single references of the same block.
  ASSERT_EQ(back.object_list().count(), 7);
  EXPECT_TRUE(static_cast<GX_Insert*>(back.object_list().get_head())->attribute_list().empty());
  EXPECT_EQ(back.block_list().count(), 1);
  size_t i = 0;
  for (GX_Object* o = back.object_list().get_head()->next(); o; o = o->next(), ++i) {
    auto* cell = dynamic_cast<GX_Insert*>(o);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->object_id(), gx_id::id_insert);
    EXPECT_EQ(cell->block(), back.block_list().get_head());
    expect_pt(cell->point(), m->cell_point(i).x, m->cell_point(i).y, 0, 1e-9);
    EXPECT_NEAR(cell->angle(), kPi / 2, 1e-12);
  }
  EXPECT_EQ(i, 6u);
}

// The array keeps its grid and makes each cell's place when it is used: the extents are the
// cells' own, a move takes the cells along, and exploding makes every cell's copies.
TEST(GX_Minsert, CellsFollowTheArrayAndExplodeCellByCell) {
  GX_Drawing d;
  GX_Block* b = add_block(d, "M");
  b->object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0)));
  b->build_draw(nullptr);
  auto* m = new GX_Minsert(Zy_Pt(5, 0, 0), kPi / 2, 2, 1, 1, 3, 10.0, 2, 5.0);
  m->block(b);
  d.object_list().add_tail(m);
  m->build_draw();
  ASSERT_EQ(m->cell_count(), 6u);
  Zy_Rect cells;
  for (size_t i = 0; i < 6; ++i) {
    Zy_Rect r = b->rect();
    r.translate(b->tran() * m->cell_tran(i));
    if (i == 0) cells = r;
    else cells.add_rect(r);
  }
  expect_pt(m->rect().lt(), cells.lt().x, cells.lt().y, 0, 1e-9);
  expect_pt(m->rect().rb(), cells.rb().x, cells.rb().y, 0, 1e-9);

  m->translate(translate_transf(Zy_Vec(100, 0, 0)), 1);
  expect_pt(m->cell_point(5), 100, 20, 0, 1e-9);  // column 2, row 1, turned by 90 degrees

  Zy_Void_List out;
  ASSERT_TRUE(m->explode(&d, out));
  ASSERT_EQ(out.count(), 6);
  size_t i = 0;
  for (Zy_Void_Node* n = out.head(); n; n = n->next(), ++i) {
    auto* line = dynamic_cast<GX_Line*>(static_cast<GX_Object*>(n->data()));
    ASSERT_NE(line, nullptr);
    const Zy_Pt at = m->cell_point(i);
    expect_pt(line->get_point(gx_prop::prop_start, 0), at.x, at.y, 0, 1e-9);
    expect_pt(line->get_point(gx_prop::prop_end, 0), at.x, at.y + 2, 0, 1e-9);
  }
}

// A 4096 x 4096 array of a block of a hundred lines (a 4.5 KB file) holds no cell of its own:
// each frame draws the cells its walk budget pays for, one message names the block, and
// exploding it, which no budget bounds, is refused.
TEST(GX_Minsert, AHugeArrayDrawsWithinTheWalkBudgetAndSaysSoOnce) {
  GX_Basic_Context ctx;
  ctx.settings().walk_budget(50 * 101);  // fifty cells of a hundred lines and the block
  gx_context::Scope scope{&ctx};
  zy::UiRecorder boxes;
  GX_Drawing d;
  GX_Block* b = add_block(d, "CELL");
  for (int k = 0; k < 100; ++k)
    b->object_list().add_tail(new Counted_Line(Zy_Pt(0, k * 0.1, 0), Zy_Pt(1, k * 0.1, 0)));
  b->build_draw(&d);
  auto* m = new GX_Minsert(Zy_Pt(), 0.0, 1, 1, 1, 4096, 2.0, 4096, 2.0);
  m->block(b);
  d.object_list().add_tail(m);
  m->build_draw();
  EXPECT_EQ(m->cell_count(), size_t(GX_Minsert::kMaxCells));
  expect_pt(m->rect().lt(), 0, 4095 * 2 + 9.9, 0, 1e-9);
  expect_pt(m->rect().rb(), 4095 * 2 + 1, 0, 0, 1e-9);
  expect_pt(Zy_Pt() + m->cell_tran(GX_Minsert::kMaxCells - 1).translation(), 8190, 8190, 0,
            1e-9);
  Raster r(64, 64);
  Zy_Tran view;
  for (int frame = 0; frame < 2; ++frame) {
    GX_Walk_Total walks;
    g_lines_drawn = 0;
    m->draw(nullptr, r.q, view);
    EXPECT_EQ(g_lines_drawn, 50 * 100);
  }
  g_lines_drawn = 0;
  m->draw(nullptr, r.q, view);  // with no frame's total, on one budget of its own
  EXPECT_EQ(g_lines_drawn, 50 * 100);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("\"CELL\""), std::string::npos);

  Zy_Void_List out;
  EXPECT_FALSE(m->explode(&d, out));
  EXPECT_TRUE(out.is_empty());
  EXPECT_EQ(d.object_list().count(), 1);
}

// Cells closer than a pixel, or under one, draw the picture the cells themselves make at
// that size without walking a member: one area when they are closer than a pixel both ways,
// a band per row when only along the rows, a dot per cell under a pixel further apart. The
// picture is the one the same cells drawn one reference at a time make, up to the pixels
// along the edges.
TEST(GX_Minsert, CellsUnderAPixelDrawTheirPictureWithoutWalkingTheBlock) {
  struct Case {
    const char* what;
    double column_spacing, row_spacing, cell_width;  // drawing units; 0.25 pixel per unit
  };
  const Case cases[] = {{"an area", 2.0, 2.0, 2.0},
                        {"an area of cells wider than a pixel", 2.0, 2.0, 12.0},
                        {"rows", 2.0, 14.0, 2.0},
                        {"rows of cells wider than a pixel", 2.0, 14.0, 12.0},
                        {"dots", 10.0, 14.0, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GX_Drawing d;
    GX_Block* b = add_block(d, "CELL");
    for (int k = 0; k < 10; ++k) {
      auto* l = new Counted_Line(Zy_Pt(0, k * 0.3, 0), Zy_Pt(c.cell_width, k * 0.3, 0));
      l->general().color(0x00FF00);
      b->object_list().add_tail(l);
    }
    b->build_draw(&d);
    constexpr uint32_t kColumns = 120, kRows = 90;
    GX_Minsert m(Zy_Pt(20, 20, 0), 0.0, 1, 1, 1, kColumns, c.column_spacing, kRows,
                 c.row_spacing);
    m.block(b);
    m.build_draw();
    Zy_Tran view = scale_transf(0.25);
    Raster fast(128, 128), slow(128, 128);
    g_lines_drawn = 0;
    m.draw(nullptr, fast.q, view);
    EXPECT_EQ(g_lines_drawn, 0);
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t col = 0; col < kColumns; ++col) {
        GX_Insert cell(Zy_Pt(20 + col * c.column_spacing, 20 + r * c.row_spacing, 0), 0.0, 1, 1,
                       1);
        cell.block(b);
        cell.build_draw();
        Zy_Tran v = view;
        cell.draw(nullptr, slow.q, v);
      }
    // Each picture's lit pixels, and those with no lit pixel of the other one pixel around:
    // a cell under a pixel may land a pixel apart, a lost or misplaced picture is far off.
    auto lit = [](Raster& r, int x, int y) {
      return x >= 0 && y >= 0 && x < 128 && y < 128 && r.at(x, y) == 0x00FF00;
    };
    auto near = [&](Raster& r, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (lit(r, x + dx, y + dy)) return true;
      return false;
    };
    int fast_lit = 0, slow_lit = 0, only_fast = 0, only_slow = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        if (lit(fast, x, y)) {
          ++fast_lit;
          only_fast += !near(slow, x, y);
        }
        if (lit(slow, x, y)) {
          ++slow_lit;
          only_slow += !near(fast, x, y);
        }
      }
    EXPECT_GT(fast_lit, 20);
    EXPECT_LE(only_slow, slow_lit / 50) << only_slow;
    // Lines under a pixel that begin and end in one pixel draw nothing, so the cells drawn
    // one at a time leave dots out: there the picture may only hold more.
    if (c.column_spacing * 0.25 < 1.0) EXPECT_LE(only_fast, slow_lit / 50) << only_fast;
    else EXPECT_GE(fast_lit, slow_lit);
  }
}

}  // namespace

namespace {

TEST(GX_Block, StreamStateMakesBlocksAndPreviewsDrawThem) {
  GX_Drawing d;
  GX_FIFO_Rendition s(&d);
  ASSERT_TRUE(s.start_block(GX_String("DOOR"), Zy_Pt(1, 1, 0)));
  auto* b = dynamic_cast<GX_Block*>(d.block_list().get_head());
  ASSERT_NE(b, nullptr);
  s.add_object(new GX_Line(Zy_Pt(1, 1, 0), Zy_Pt(11, 6, 0)));
  EXPECT_TRUE(s.set_block_base(Zy_Pt(0, 0, 0)));
  EXPECT_TRUE(s.end_block());
  EXPECT_EQ(b->object_list().count(), 1);

  Raster r(100, 80);
  const Zy_Tran m = b->draw_to_dc(r.q.GetDC(), 50, 40, 100, 80, true, 0);
  EXPECT_FALSE(m.is_identity());
  EXPECT_LT(r.count(0x000000), 100 * 80);  // something was drawn
  // A block without extent draws nothing.
  GX_Block flat(Zy_Pt(), GX_String("F"), GX_String(""));
  flat.object_list().add_tail(new GX_Line(Zy_Pt(0, 0, 0), Zy_Pt(5, 0, 0)));
  flat.build_draw(nullptr);
  EXPECT_TRUE(flat.draw_to_dc(r.q.GetDC(), 50, 40, 100, 80, true, 0).is_identity());
}

}  // namespace
