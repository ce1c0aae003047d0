// The selection tool: clicks, window and crossing rectangles, deselection, grips and the
// snapped coordinates, through the operation's mouse routing.

#include <cstring>

#include "kernel/core/gx_system_setting.h"
#include "tool_test_util.h"
#include "viewer/tools/select_tool.h"

using vuelix::CSelectTool;

namespace {

struct Select : Tool_View {
  void SetUp() override {
    Tool_View::SetUp();
    a = add_line(Zy_Pt(20, 20, 0), Zy_Pt(40, 20, 0));
    b = add_line(Zy_Pt(120, 60, 0), Zy_Pt(160, 60, 0));
    paint();
  }
  CSelectTool* push() {
    vuelix::Tool_Host h = host();
    h.modify_allowed = [this] { return modify; };
    return new CSelectTool(CSelectTool::kId, GX_String("select"), op.get(), h);
  }
  void flag(int i, bool on) { op->system_setting().set_bool_val(i, on ? 1 : 0); }
  // The pixel of a drawing point.
  POINT px(double x, double y) {
    const Zy_Pt p = to_pixel(Zy_Pt(x, y, 0));
    return POINT{int(p.x + 0.5), int(p.y + 0.5)};
  }
  void click_at(double x, double y) {
    const POINT p = px(x, y);
    click(p.x, p.y);
  }
  int selected() { return op->selection().size(); }

  GX_Line* a = nullptr;
  GX_Line* b = nullptr;
  bool modify = true;
};

TEST_F(Select, ClickSelectsAddsOrReplacesAndAClickInPlaceDeselects) {
  push();
  flag(gx_setting::flag_pick_clears_selection, false);
  click_at(30, 20);
  EXPECT_TRUE(a->is_selected());
  click_at(140, 60);
  EXPECT_TRUE(a->is_selected() && b->is_selected());  // flag 15 off: added
  // A click on a selected entity without moving deselects it.
  click_at(140, 60);
  EXPECT_FALSE(b->is_selected());
  EXPECT_EQ(selected(), 1);

  flag(gx_setting::flag_pick_clears_selection, true);
  click_at(140, 60);
  EXPECT_TRUE(b->is_selected());
  EXPECT_FALSE(a->is_selected());  // flag 15 on: replaced
  EXPECT_EQ(selected(), 1);
}

TEST_F(Select, WithoutTheControlsModifySwitchAReleaseDeselectsNothing) {
  push();
  modify = false;
  click_at(30, 20);
  EXPECT_TRUE(a->is_selected());  // the press still selects
  click_at(30, 20);
  EXPECT_TRUE(a->is_selected());
}

TEST_F(Select, WindowAndCrossingRectangles) {
  CSelectTool* tool = push();
  flag(gx_setting::flag_pick_arms_rect, true);
  // Left to right: a window; only what lies inside is taken.
  click_at(10, 10);
  EXPECT_TRUE(tool->window_started());
  click_at(130, 70);
  EXPECT_FALSE(tool->window_started());
  EXPECT_TRUE(a->is_selected());
  EXPECT_FALSE(b->is_selected());  // only partly inside
  // Right to left: crossing; what the rectangle touches is taken.
  click_at(130, 90);
  EXPECT_EQ(selected(), 0);  // a click in empty space clears first
  click_at(5, 10);
  EXPECT_TRUE(b->is_selected());
  EXPECT_TRUE(a->is_selected());
}

TEST_F(Select, ADragFromEmptySpaceSelectsLikeTwoClicks) {
  CSelectTool* tool = push();
  flag(gx_setting::flag_pick_arms_rect, true);
  modify = false;  // selecting is no modification
  struct Case {
    double x0, y0, x1, y1;
    bool a, b;
  };
  // Left to right: a window; right to left: crossing.
  for (const Case& c : {Case{10, 10, 130, 70, true, false}, Case{130, 90, 5, 10, true, true}}) {
    const POINT p = px(c.x0, c.y0), q = px(c.x1, c.y1);
    send(0x200, p.x, p.y);
    send(0x201, p.x, p.y, MK_LBUTTON);
    EXPECT_TRUE(tool->window_started());
    send(0x200, (p.x + q.x) / 2, (p.y + q.y) / 2, MK_LBUTTON);
    send(0x200, q.x, q.y, MK_LBUTTON);
    send(0x202, q.x, q.y);
    EXPECT_FALSE(tool->window_started());
    EXPECT_EQ(a->is_selected(), c.a);
    EXPECT_EQ(b->is_selected(), c.b);
  }
  // A click in empty space still waits for the second corner.
  click_at(130, 90);
  EXPECT_TRUE(tool->window_started());
}

TEST_F(Select, RubberRectangleIsSolidForWindowAndDottedForCrossing) {
  push();
  flag(gx_setting::flag_pick_arms_rect, true);
  GX_Mouse_Tool* tool = op->get_active_tool();
  click_at(100, 40);
  const POINT right = px(150, 30), left = px(50, 30);
  send(0x200, right.x, right.y);
  int style = -1;
  for (Zy_Void_Node* n = tool->rubber().old_list().head(); n; n = n->next())
    style = static_cast<GX_Rubber_Node*>(n->data())->style();
  EXPECT_EQ(style, 0);
  send(0x200, left.x, left.y);
  for (Zy_Void_Node* n = tool->rubber().old_list().head(); n; n = n->next())
    style = static_cast<GX_Rubber_Node*>(n->data())->style();
  EXPECT_EQ(style, 2);
  EXPECT_EQ(tool->rubber().get_style(), 0);
}

TEST_F(Select, WithoutWindowFlagAClickInEmptySpaceOnlyClears) {
  CSelectTool* tool = push();
  flag(gx_setting::flag_pick_arms_rect, false);
  click_at(30, 20);
  click_at(90, 90);
  EXPECT_FALSE(tool->window_started());
  EXPECT_EQ(selected(), 0);
}

TEST_F(Select, GripsStandEightPixelsOutsideAndGoWithTheSelection) {
  CSelectTool* tool = push();
  flag(gx_setting::flag_selection_grips, true);
  flag(gx_setting::flag_pick_arms_rect, true);
  click_at(30, 20);
  ASSERT_TRUE(tool->grips_shown());
  const Zy_Rect& box = op->drawing()->sel_rect();
  const double px8 = 8.0 * op->screen_to_drawing().scaling();
  EXPECT_NEAR(box.lt().x, 20 - px8, 1e-9);
  EXPECT_NEAR(box.lt().y, 20 + px8, 1e-9);
  EXPECT_NEAR(box.rb().x, 40 + px8, 1e-9);
  EXPECT_NEAR(box.rb().y, 20 - px8, 1e-9);
  // The painter marks the corners on the frame.
  paint();
  HDC dc = GetDC(wnd);
  const POINT corner = px(20 - px8, 20 + px8);
  const COLORREF bg = GetPixel(dc, 2, 2);
  EXPECT_NE(GetPixel(dc, corner.x, corner.y), bg);
  ReleaseDC(wnd, dc);
  click_at(90, 90);  // empty space: the selection and the grips go
  EXPECT_EQ(selected(), 0);
  EXPECT_FALSE(tool->grips_shown());
  click_at(30, 20);  // the view then goes with the grips shown
  EXPECT_TRUE(tool->grips_shown());
}

TEST_F(Select, SnappedCoordinatesAppearOverAnEndPoint) {
  push();
  flag(gx_setting::flag_label_snap_point, true);
  GX_Mouse_Tool* tool = op->get_active_tool();
  const POINT end = px(40, 20);
  send(0x200, end.x + 1, end.y);
  ASSERT_NE(tool->get_relation(), nullptr);
  std::string text;
  for (Zy_Void_List* l : {&tool->rubber().new_list(), &tool->rubber().old_list()})
    for (Zy_Void_Node* n = l->head(); n; n = n->next())
      if (auto* t = dynamic_cast<GX_Rubber_Text*>(static_cast<GX_Rubber_Node*>(n->data())))
        text = t->text();
  EXPECT_EQ(text, "40.00,20.00");
}

TEST_F(Select, RightClickEndsTheTool) {
  push();
  rclick(5, 5);
  send(0x200, 5, 5);
  EXPECT_EQ(op->get_active_tool(), nullptr);
}

}  // namespace
