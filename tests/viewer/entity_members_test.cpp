// The entity members: handles checked against the view's drawing, drawing order, queries,
// edits with undo, and hostile ids and numbers from the automation table.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kernel/api/gx_select_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_relation.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_xline.h"
#include "kernel/display/gx_operation.h"
#include "kernel/text/gx_text.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"

using zy::com::Variant;

namespace {

struct Entity_Test : ::testing::Test {
  void SetUp() override {
    view = std::make_unique<CVuelixView>(320, 240);
    ctrl.attach(view.get(), nullptr);
    for (int i = 0; i < 4; ++i) lines.push_back(add_line(*view, Zy_Pt(i, 0), Zy_Pt(i, 10), i));
  }
  int32_t h(int i) const { return int32_t(lines[i]->handle()); }
  std::vector<int32_t> order() {
    std::vector<int32_t> out;
    for (int32_t i = 1, o; (o = ctrl.GetObject(i)) != 0; ++i) out.push_back(o);
    return out;
  }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<CVuelixView> view;
  std::vector<GX_Line*> lines;
};

TEST_F(Entity_Test, HandlesEnumerateAndOnlyThisDrawingsObjectsAnswer) {
  EXPECT_EQ(order(), (std::vector<int32_t>{h(0), h(1), h(2), h(3)}));
  EXPECT_EQ(ctrl.GetObject(0), 0);
  EXPECT_EQ(ctrl.GetObject(5), 0);
  EXPECT_EQ(ctrl.GetObject(2), h(1));  // out of sequence
  EXPECT_EQ(ctrl.GetLong(h(2), -200), 2);
  // A live object of another drawing is not this control's to touch.
  CVuelixView other(100, 100);
  GX_Line* foreign = add_line(other, Zy_Pt(0, 0), Zy_Pt(1, 1), 7);
  gx_set_active_operation(&view->operation());
  EXPECT_EQ(ctrl.GetLong(int32_t(foreign->handle()), -200), 0);
  EXPECT_EQ(ctrl.SetLong(int32_t(foreign->handle()), -200, 3), 0);
  EXPECT_EQ(foreign->general().color(), 7);
  std::array<double, 4> r{9, 9, 9, 9};
  EXPECT_EQ(ctrl.GetRect(int32_t(foreign->handle()), r), 0);
  EXPECT_EQ(r[0], 9);
  EXPECT_EQ(ctrl.GetRect(-1, r), 1);
  EXPECT_DOUBLE_EQ(std::min(r[0], r[2]), 0.0);
  EXPECT_DOUBLE_EQ(std::max(r[0], r[2]), 3.0);
  // Selection codes.
  EXPECT_EQ(ctrl.GetLong(-2, -200), 0);
  view->operation().add_entity_to_selection(lines[3], false);
  EXPECT_EQ(ctrl.GetLong(-2, -200), 3);
}

TEST_F(Entity_Test, DrawingOrderMoves) {
  ctrl.MoveToFront(h(2));
  EXPECT_EQ(order(), (std::vector<int32_t>{h(0), h(1), h(3), h(2)}));
  ctrl.MoveToFront(h(2));  // already last
  EXPECT_EQ(order().back(), h(2));
  ctrl.MoveToBack(h(3));
  EXPECT_EQ(order().front(), h(3));
  ctrl.MoveToForefront(h(3));
  EXPECT_EQ(order().back(), h(3));
  ctrl.MoveToBackmost(h(1));
  EXPECT_EQ(order(), (std::vector<int32_t>{h(1), h(0), h(2), h(3)}));
}

TEST_F(Entity_Test, EditsLocksTextAndSelection) {
  EXPECT_EQ(ctrl.LockObject(h(0), 1), 0);
  EXPECT_TRUE(lines[0]->general().lock());
  EXPECT_EQ(ctrl.LockObject(-1, 2), 0);
  EXPECT_TRUE(lines[0]->general().lock());
  ctrl.LockObject(-1, 0);
  EXPECT_FALSE(lines[0]->general().lock());
  EXPECT_EQ(ctrl.SetLong(h(1), -200, 42), 0);
  EXPECT_EQ(lines[1]->general().color(), 42);
  // Rotating by half a turn about (1, 0) and undoing it.
  ctrl.RotateObject(h(1), 1, 0, M_PI, 0);
  std::array<double, 4> r{};
  ASSERT_EQ(ctrl.GetRect(h(1), r), 1);
  EXPECT_NEAR(std::min(r[1], r[3]), -10.0, 1e-9);
  Zy_Void_List touched;
  view->operation().undo(touched);
  ASSERT_EQ(ctrl.GetRect(h(1), r), 1);
  EXPECT_NEAR(std::max(r[1], r[3]), 10.0, 1e-9);
  // Scaling adds to the selection on request; mirroring makes a copy.
  ctrl.ScaleObject(h(2), 0, 0, 2, 2, 1);
  EXPECT_EQ(view->operation().selection().count(), 1);
  EXPECT_NE(ctrl.MirrorObject(h(3), 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(order().size(), 5u);
  // Right to left selects what crosses.
  ctrl.RectSelect(3.5, 5, 0.5, 6, 0);
  EXPECT_EQ(view->operation().selection().count(), 2);
  GX_Text* text = nullptr;
  const double pos[3] = {0, 0, 0};
  gx_set_active_operation(&view->operation());
  ASSERT_TRUE(api_gx_create_text(text, "Hello", "", pos, 1, 1, 0));
  EXPECT_EQ(ctrl.FindText("hELLO", 0), int32_t(text->handle()));
  EXPECT_EQ(ctrl.FindText("nope", 0), 0);
}

// Each recorded edit goes back with undo and comes again with redo.
TEST_F(Entity_Test, EditsUndoThenRedo) {
  GX_Operation& op = view->operation();
  Zy_Void_List touched;
  auto low_y = [&](int i) {
    std::array<double, 4> r{};
    EXPECT_EQ(ctrl.GetRect(h(i), r), 1);
    return std::min(r[1], r[3]);
  };
  ctrl.RotateObject(h(1), 1, 0, M_PI, 0);
  EXPECT_NEAR(low_y(1), -10.0, 1e-9);
  ASSERT_TRUE(op.is_can_undo());
  op.undo(touched);
  EXPECT_NEAR(low_y(1), 0.0, 1e-9);
  ASSERT_TRUE(op.is_can_redo());
  op.redo(touched);
  EXPECT_NEAR(low_y(1), -10.0, 1e-9);

  op.rec_cmd_begin("colour");
  EXPECT_EQ(ctrl.SetLong(h(2), -200, 42), 0);
  EXPECT_EQ(ctrl.GetLong(h(2), -200), 42);
  op.undo(touched);
  EXPECT_EQ(ctrl.GetLong(h(2), -200), 2);
  op.redo(touched);
  EXPECT_EQ(ctrl.GetLong(h(2), -200), 42);
  // The rotation is still there under the colour step.
  EXPECT_NEAR(low_y(1), -10.0, 1e-9);
}

TEST_F(Entity_Test, HostileIdsAndNumbersGiveTheFailureValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const int32_t ids[] = {0, -3, -4, -12, 12345678, 0x7fffffff, int32_t(0x80000000)};
  const Variant nums[] = {Variant(nan), Variant(inf), Variant(-1e308), Variant(1e308)};
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    const Variant v(id);
    Variant r;
    auto call = [&](const char* m, std::vector<Variant> args) {
      EXPECT_EQ(ctrl.dispatch().call(m, args, &r), S_OK) << m;
    };
    call("GetReal", {v, v});
    EXPECT_EQ(r, Variant(0.0));
    call("GetLong", {v, Variant(-200)});
    EXPECT_EQ(r, Variant(int32_t(0)));
    call("GetString", {v, Variant(-311)});
    EXPECT_EQ(r, Variant::from_utf8(""));
    call("GetObject", {v});
    EXPECT_EQ(r, Variant(int32_t(0)));
    call("SetLong", {v, v, v});
    EXPECT_EQ(r, Variant(int32_t(0)));
    call("LockObject", {v, Variant(int16_t(1))});
    call("MoveToFront", {v});
    call("MoveToBack", {v});
    for (const Variant& n : nums) {
      call("RotateObject", {v, n, n, n, Variant(int16_t(0))});
      call("ScaleObject", {v, n, n, n, n, Variant(int16_t(1))});
      call("MirrorObject", {v, n, n, n, n, Variant(int16_t(0))});
      EXPECT_EQ(r, Variant(int32_t(0)));
      call("RectSelect", {n, n, n, n, Variant(int16_t(1))});
    }
    // A rectangle buffer of the wrong length is refused before the member runs.
    std::vector<Variant> short_rect{v, Variant(std::vector<Variant>{Variant(1), Variant(2)})};
    EXPECT_NE(ctrl.dispatch().invoke(29, zy::com::DISPATCH_METHOD, short_rect, nullptr, nullptr),
              S_OK);
  }
  EXPECT_EQ(order().size(), 4u);
  for (GX_Line* l : lines) EXPECT_FALSE(l->general().lock());
}

// After any change to the entity list GetObject names what the list holds now, not the
// neighbour of its last answer. Each case asks for the second entity, changes the list (ahead
// of that entity or around it), then asks for the second and third again.
TEST_F(Entity_Test, GetObjectFollowsEveryChangeToTheList) {
  GX_Operation& op = view->operation();
  GX_Object_List& list = op.drawing()->object_list();
  const auto at = [&](int i) { return int32_t(list.get(i - 1)->handle()); };
  struct Case {
    const char* name;
    std::function<void()> before;  // runs before the answer is remembered
    std::function<void()> change;
  };
  const Case cases[] = {
      {"MoveToForefront", nullptr, [&] { ctrl.MoveToForefront(at(2)); }},
      {"MoveToFront", nullptr, [&] { ctrl.MoveToFront(at(2)); }},
      {"MoveToBack", nullptr, [&] { ctrl.MoveToBack(at(2)); }},
      {"MoveToBackmost", nullptr, [&] { ctrl.MoveToBackmost(at(4)); }},
      {"insert ahead", nullptr,
       [&] { list.add_head(add_line(*view, Zy_Pt(9, 9), Zy_Pt(9, 19), 9)); }},
      {"delete ahead", nullptr, [&] { list.kill_object(list.get_head()); }},
      {"undo of a delete ahead",
       [&] {
         op.rec_cmd_begin("delete");
         ASSERT_TRUE(api_gx_delete_entity(at(1), op));
       },
       [&] {
         Zy_Void_List touched;
         op.undo(touched);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const int32_t second = at(2);
    EXPECT_EQ(ctrl.GetObject(2), second);
    c.change();
    ASSERT_GE(list.count(), 3);
    EXPECT_EQ(ctrl.GetObject(2), at(2));
    EXPECT_EQ(ctrl.GetObject(3), at(3));
  }
}

// Rays and construction lines have no extents: they leave the answer where the bounded
// entities put it.
TEST_F(Entity_Test, GetRectLeavesOutUnboundedEntities) {
  GX_Object_List& list = view->operation().drawing()->object_list();
  for (GX_Line* l : lines) list.kill_object(l);
  lines.clear();
  add_line(*view, Zy_Pt(100, 50), Zy_Pt(110, 60), 1);
  for (GX_Line* l : {static_cast<GX_Line*>(new GX_Ray(Zy_Pt(5, 5), Zy_Pt(6, 6))),
                     static_cast<GX_Line*>(new GX_Xline(Zy_Pt(-5, 5), Zy_Pt(6, -6)))}) {
    list.add_head(l);
    l->build_draw();
  }
  std::array<double, 4> r{};
  ASSERT_EQ(ctrl.GetRect(-1, r), 1);
  EXPECT_DOUBLE_EQ(std::min(r[0], r[2]), 100.0);
  EXPECT_DOUBLE_EQ(std::max(r[0], r[2]), 110.0);
  EXPECT_DOUBLE_EQ(std::min(r[1], r[3]), 50.0);
  EXPECT_DOUBLE_EQ(std::max(r[1], r[3]), 60.0);
}

// The snapped entity is the active tool's, the top of the stack, not the bottom tool's.
TEST_F(Entity_Test, GetSnapObjectReadsTheActiveTool) {
  GX_Operation& op = view->operation();
  EXPECT_EQ(ctrl.GetSnapObject(), 0);
  auto snap_to = [&](GX_Mouse_Tool* tool, GX_Line* line) {
    auto* rel = new GX_Relation(1, op.drawing());
    rel->ent_list().add_tail(line);
    tool->relation_list().add_tail(rel);
  };
  auto* bottom = new GX_Mouse_Tool(1, GX_String("bottom"), &op, false);
  snap_to(bottom, lines[0]);
  auto* top = new GX_Mouse_Tool(2, GX_String("top"), &op, true);
  ASSERT_EQ(op.get_active_tool(), top);
  EXPECT_EQ(ctrl.GetSnapObject(), 0);
  snap_to(top, lines[2]);
  EXPECT_EQ(ctrl.GetSnapObject(), h(2));
}

// Two controls on one page: each member that makes or changes entities works on its own
// control's drawing and undo log, whichever operation the pointer made active last, and
// leaves that one active afterwards.
TEST_F(Entity_Test, EditsWorkOnTheirOwnControlsOperation) {
  CVuelixView other_view(200, 150);
  CVuelixCtrl other;
  other.attach(&other_view, nullptr);
  add_line(other_view, Zy_Pt(50, 50), Zy_Pt(60, 60), 5);
  GX_Operation& mine = view->operation();
  GX_Operation& theirs = other_view.operation();
  struct Case {
    const char* name;
    std::function<void(Entity_Test&)> edit;
    int added;  // entities the edit adds to this control's drawing
  };
  const Case cases[] = {
      {"MirrorObject", [](Entity_Test& t) { t.ctrl.MirrorObject(t.h(1), 0, 0, 0, 1, 0); }, 1},
      {"RotateObject", [](Entity_Test& t) { t.ctrl.RotateObject(t.h(1), 0, 0, 1, 0); }, 0},
      {"ScaleObject", [](Entity_Test& t) { t.ctrl.ScaleObject(t.h(1), 0, 0, 2, 2, 1); }, 0},
      {"SetLong", [](Entity_Test& t) { t.ctrl.SetLong(t.h(1), -200, 3); }, 0},
      {"LockObject", [](Entity_Test& t) { t.ctrl.LockObject(t.h(1), 1); }, 0},
      {"MoveToForefront", [](Entity_Test& t) { t.ctrl.MoveToForefront(t.h(1)); }, 0},
      {"RectSelect", [](Entity_Test& t) { t.ctrl.RectSelect(-1, 11, 5, -1, 0); }, 0},
  };
  const bool theirs_undo = theirs.is_can_undo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t mine_before = mine.drawing()->object_list().count();
    gx_set_active_operation(&theirs);
    mine.rec_cmd_begin(c.name);
    c.edit(*this);
    EXPECT_EQ(g_active_operation, &theirs);
    EXPECT_EQ(mine.drawing()->object_list().count(), mine_before + c.added);
    EXPECT_EQ(theirs.drawing()->object_list().count(), 1);
    EXPECT_EQ(theirs.is_can_undo(), theirs_undo);
    EXPECT_EQ(theirs.selection().count(), 0);
  }
  EXPECT_EQ(other.GetObject(2), 0);
}

}  // namespace
