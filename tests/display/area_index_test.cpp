// The area index against a plain walk of the list: the same entities in the same order after
// random additions, moves, deletions, undos and redos; frames, the plainer full frame and
// window selections drawn or found through it match those made without it.

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <unordered_set>
#include <vector>

#include "display_test_util.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_rect_select.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"

namespace {

struct Box {
  double x0, y0, x1, y1;
};

// What the index must return: drawables meeting the window (edges included), always-drawn
// kinds and rectangles that are not numbers, in list order.
std::vector<GX_Drawable*> brute(GX_Object_List& list, const Box& w) {
  std::vector<GX_Drawable*> out;
  for (GX_Object* o = list.get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e) continue;
    const Zy_Rect& r = std::as_const(*e).rect();
    const double ex0 = std::min(r.lt().x, r.rb().x), ex1 = std::max(r.lt().x, r.rb().x);
    const double ey0 = std::min(r.lt().y, r.rb().y), ey1 = std::max(r.lt().y, r.rb().y);
    const bool nan = std::isnan(ex0 + ex1 + ey0 + ey1);
    if (nan || GX_Area_Index::always_drawn(int(e->object_id())) ||
        (ex1 >= w.x0 && ex0 <= w.x1 && ey1 >= w.y0 && ey0 <= w.y1))
      out.push_back(e);
  }
  return out;
}

// The index's answer cut down to the exact test (floats may let a little more through).
std::vector<GX_Drawable*> indexed(GX_Area_Index& index, GX_Object_List& list, const Box& w) {
  std::vector<GX_Drawable*> found;
  index.query(w.x0, w.y0, w.x1, w.y1, found);
  const std::vector<GX_Drawable*> exact = brute(list, w);
  const std::unordered_set<GX_Drawable*> in(exact.begin(), exact.end());
  std::vector<GX_Drawable*> kept;
  for (GX_Drawable* e : found)
    if (in.count(e)) kept.push_back(e);
  return kept;
}

struct Area_Index : ::testing::Test {
  void SetUp() override {
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 160, 120});
    op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op.init(wnd, "area");
    gx_set_active_operation(&op);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    GX_Area_Index::set_enabled(true);
    DestroyWindow(wnd);
    g_y_dir = saved_y;
  }
  GX_Drawable* line(double x, double y, double dx, double dy, int32_t colour) {
    auto* e = new GX_Line(Zy_Pt(x, y), Zy_Pt(x + dx, y + dy));
    e->general().color(colour);
    e->general().color_by_layer(false);
    e->build_draw();
    return e;
  }
  GX_Drawable* circle(double x, double y, double r, int32_t colour) {
    auto* e = new GX_Circle(Zy_Pt(x, y), r);
    e->general().color(colour);
    e->general().color_by_layer(false);
    e->build_draw();
    return e;
  }
  Box random_box() {
    const double x = coord(rng), y = coord(rng);
    const double s = std::exp(std::uniform_real_distribution<double>(-3, 7)(rng));
    return Box{x, y, x + s, y + s * 0.7};
  }

  bool saved_y = g_y_dir;
  HWND wnd = nullptr;
  GX_Operation op;
  std::mt19937 rng{44};
  std::uniform_real_distribution<double> coord{-500.0, 500.0};
};

TEST_F(Area_Index, SameEntitiesAsAScanThroughEditsUndoAndRedo) {
  GX_Drawing& d = *op.drawing();
  GX_Object_List& list = d.object_list();
  gx_context::Scope scope(&op);
  std::uniform_real_distribution<double> len(-30.0, 30.0);
  op.rec_cmd_begin("fill");
  for (int i = 0; i < 3000; ++i) d.add_object(line(coord(rng), coord(rng), len(rng), len(rng), 1));
  GX_Area_Index* index = GX_Area_Index::of(list);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(GX_Area_Index::of(list), index);
  auto check = [&](int round) {
    for (int k = 0; k < 6; ++k) {
      const Box w = random_box();
      ASSERT_EQ(indexed(*index, list, w), brute(list, w)) << "round " << round;
    }
    // A window over the whole drawing takes the index's walk over everything.
    const Box all{-1e4, -1e4, 1e4, 1e4};
    ASSERT_EQ(indexed(*index, list, all), brute(list, all)) << "round " << round;
  };
  check(-1);
  std::uniform_int_distribution<int> action(0, 7);
  Zy_Void_List touched;
  for (int round = 0; round < 400; ++round) {
    const int n = list.count();
    GX_Object* some = n ? list.get(std::uniform_int_distribution<int>(0, n - 1)(rng)) : nullptr;
    auto* l = dynamic_cast<GX_Line*>(some);
    switch (action(rng)) {
      case 0:  // a new entity at the end
        op.rec_cmd_begin("add");
        d.add_object(line(coord(rng), coord(rng), len(rng), len(rng), 2));
        break;
      case 1:  // between two others, and at the head
        list.insert(line(coord(rng), coord(rng), len(rng), len(rng), 3), some);
        list.add_head(circle(coord(rng), coord(rng), 4, 3));
        break;
      case 2:  // an end point moved, recorded for undo
        if (l) {
          op.rec_cmd_begin("move");
          l->end(Zy_Pt(coord(rng), coord(rng)));
        }
        break;
      case 3:  // moved without any record
        if (l) l->translate(translate_transf(Zy_Vec(len(rng) * 10, len(rng) * 10, 0)), 1);
        break;
      case 4:
        if (some) op.delete_object(some, false);
        break;
      case 5: op.undo(touched); break;
      case 6: op.redo(touched); break;
      default:  // moved to the end of the list
        if (some) list.add_tail(some);
        break;
    }
    check(round);
  }
  EXPECT_EQ(index->size(), size_t(list.count()));
}

// Builds after many members joined before others (slots no longer follow the list) and after
// most members left (slots with holes) answer as a scan does, with nobody left waiting.
TEST_F(Area_Index, BuildsAfterManyJoinsAndDeparturesMatchAScan) {
  GX_Object_List& list = op.drawing()->object_list();
  std::uniform_real_distribution<double> len(-30.0, 30.0);
  auto some_line = [&](int32_t colour) {
    return line(coord(rng), coord(rng), len(rng), len(rng), colour);
  };
  for (int i = 0; i < 3000; ++i) list.add_tail(some_line(1));
  GX_Area_Index* index = GX_Area_Index::of(list);
  ASSERT_NE(index, nullptr);
  auto check = [&](const char* stage) {
    for (int k = 0; k < 6; ++k) {
      const Box w = random_box();
      ASSERT_EQ(indexed(*index, list, w), brute(list, w)) << stage;
    }
    const Box all{-1e4, -1e4, 1e4, 1e4};
    ASSERT_EQ(indexed(*index, list, all), brute(list, all)) << stage;
    EXPECT_EQ(index->waiting(), 0u) << stage;
    EXPECT_EQ(index->tree_size(), size_t(list.count())) << stage;
  };
  check("first build");
  for (int i = 0; i < 600; ++i) {
    list.add_head(some_line(2));
    list.insert(some_line(3), std::uniform_int_distribution<int>(0, list.count())(rng));
  }
  check("after joins");
  std::vector<GX_Object*> members;
  for (GX_Object* o = list.get_head(); o; o = o->next()) members.push_back(o);
  std::shuffle(members.begin(), members.end(), rng);
  for (size_t i = 0; i < 3500; ++i) list.kill_object(members[i]);
  check("after departures");
  EXPECT_EQ(index->size(), size_t(list.count()));
}

TEST_F(Area_Index, RectanglesThatAreNotNumbersAndAlwaysDrawnKinds) {
  GX_Object_List& list = op.drawing()->object_list();
  GX_Drawable* odd = line(0, 0, 1, 1, 1);
  list.add_tail(odd);
  GX_Area_Index* index = GX_Area_Index::of(list);
  ASSERT_NE(index, nullptr);
  odd->rect().lt().x = std::nan("");
  std::vector<GX_Drawable*> found;
  index->query(100, 100, 200, 200, found);
  EXPECT_EQ(found, std::vector<GX_Drawable*>{odd});
  odd->build_draw();
  index->query(100, 100, 200, 200, found);
  EXPECT_TRUE(found.empty());
  // A list of another watch is left to the walk; switched off, nothing is indexed.
  GX_Area_Index::set_enabled(false);
  GX_Object_List other;
  EXPECT_EQ(GX_Area_Index::of(other), nullptr);
}

// Frames through the index are pixel for pixel those of the plain walk, at zooms from the
// whole drawing (most entities under a pixel) to a small part of it.
TEST_F(Area_Index, FramesMatchThePlainWalk) {
  GX_Drawing& d = *op.drawing();
  std::uniform_real_distribution<double> len(-20.0, 20.0);
  std::uniform_int_distribution<int32_t> colour(1, 0xFFFFFF);
  for (int i = 0; i < 2500; ++i) {
    if (i % 5 == 0)
      d.add_object(circle(coord(rng), coord(rng), std::fabs(len(rng)) + 0.01, colour(rng)));
    else
      d.add_object(line(coord(rng), coord(rng), len(rng) * (i % 7 ? 1 : 0.001), len(rng), colour(rng)));
  }
  GX_Draw_Render& r = *op.draw_render();
  r.zoom_all();
  HDC dc = GetDC(wnd);
  auto frame = [&](bool with_index, std::vector<COLORREF>& pixels, std::vector<void*>& shown) {
    r.use_index(with_index);
    r.draw(dc);
    pixels.clear();
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) pixels.push_back(GetPixel(r.get_quick_dc(), x, y));
    Zy_Void_Array& a = r.display_array();
    shown.assign(a.data(), a.data() + a.size());
  };
  for (int step = 0; step < 6; ++step) {
    std::vector<COLORREF> a, b;
    std::vector<void*> sa, sb;
    frame(true, a, sa);
    frame(false, b, sb);
    ASSERT_EQ(a, b) << "step " << step;
    ASSERT_EQ(sa, sb) << "step " << step;
    EXPECT_LT(count_colour(r.get_quick_dc(), 160, 120, 0), 160 * 120 - 50) << "step " << step;
    r.scale_view(2.0, 40 + step * 10, 30 + step * 5);
    if (step == 3) r.pan_view(Zy_Vec(37.5, -12.25, 0));
  }
  ReleaseDC(wnd, dc);
}

// Zoom all and a frame only read the members' rectangles: none is handed to the list's watch
// as moved, which would have the index look at every member again before the next query.
TEST_F(Area_Index, ZoomAllAndFramesMoveNoMember) {
  struct Counting_Watch final : GX_List_Watch {
    void linked(GX_Object*) override {}
    void unlinked(GX_Object*) override {}
    void moved(GX_Object*) override { ++moves; }
    int moves = 0;
  } watch;
  GX_Drawing& d = *op.drawing();
  for (int i = 0; i < 40; ++i) {
    d.add_object(line(coord(rng), coord(rng), 5, 3, 0xFFFFFF));
    d.add_object(circle(coord(rng), coord(rng), 4, 0x00FF00));
  }
  GX_Object_List& list = d.object_list();
  list.watch(&watch);
  GX_Draw_Render& r = *op.draw_render();
  HDC dc = GetDC(wnd);
  r.zoom_all();
  r.draw(dc);
  r.scale_view(4.0);
  r.draw(dc);
  r.zoom_all();
  r.draw(dc);
  ReleaseDC(wnd, dc);
  list.watch(nullptr);
  EXPECT_EQ(watch.moves, 0);
}

TEST_F(Area_Index, WindowSelectionFindsWhatTheWalkFinds) {
  GX_Drawing& d = *op.drawing();
  std::uniform_real_distribution<double> len(-40.0, 40.0);
  for (int i = 0; i < 2000; ++i) d.add_object(line(coord(rng), coord(rng), len(rng), len(rng), 1));
  for (int k = 0; k < 20; ++k) {
    const Box w = random_box();
    for (bool window : {true, false}) {
      Zy_Void_List with, without;
      GX_Area_Index::set_enabled(true);
      api_gx_rect_select(d, Zy_Pt(w.x0, w.y0), Zy_Pt(w.x1, w.y1), window, with);
      GX_Area_Index::set_enabled(false);
      api_gx_rect_select(d, Zy_Pt(w.x0, w.y0), Zy_Pt(w.x1, w.y1), window, without);
      ASSERT_EQ(with.size(), without.size());
      for (Zy_Void_Node *a = with.head(), *b = without.head(); a; a = a->next(), b = b->next())
        ASSERT_EQ(a->data(), b->data());
    }
  }
}

}  // namespace
