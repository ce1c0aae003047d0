// The measuring, rectangle-pick and markup tools through the operation's mouse routing.

#include <cstring>

#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_polyline.h"
#include "platform/codec.h"
#include "tool_test_util.h"
#include "viewer/tools/measure_tool.h"
#include "viewer/tools/redline_tool.h"

using vuelix::CMeasureTool;
using vuelix::CRectPickTool;
using vuelix::CRedlineTool;
using vuelix::Print_Area_Texts;

namespace {

// Tests speak in drawing units and the helpers turn them into client pixels, so an expected
// readout such as 30.000 can be checked against the points given.
struct Measure : Tool_View {
  // The client pixel of a drawing point.
  POINT px(double x, double y) {
    const Zy_Pt p = to_pixel(Zy_Pt(x, y, 0));
    // Adding 0.5 before the cast rounds to the nearest pixel, 12.6 to 13, but only for coordinates
    // that are not negative: the cast cuts towards zero, so -3.0 would become -2.
    return POINT{int(p.x + 0.5), int(p.y + 0.5)};
  }
  void click_at(double x, double y) {
    const POINT p = px(x, y);
    click(p.x, p.y);
  }
  void move_to(double x, double y) {
    const POINT p = px(x, y);
    send(0x200, p.x, p.y);
  }
  int entities() {
    int n = 0;
    // Counts whatever the drawing already holds too, so callers compare with a count taken
    // beforehand.
    for (GX_Object* o = op->drawing()->object_list().get_head(); o; o = o->next()) ++n;
    return n;
  }
};

TEST_F(Measure, AreaPerimeterAndSnappedCoordinatesFollowThePointer) {
  auto* tool = new CMeasureTool(CMeasureTool::kId, GX_String("measure"), op.get(), host());
  EXPECT_EQ(cursors.back(), "IDC_MEASURE_DIST");
  move_to(50, 50);
  EXPECT_TRUE(tool->readout().area.empty());  // no point yet: nothing shown
  click_at(10, 10);
  move_to(40, 10);  // one point: the outline is the segment, drawn closed
  EXPECT_EQ(tool->readout().area, "0.000");
  // Going out and back along the closed segment would give 60.
  EXPECT_EQ(tool->readout().perimeter, "30.000");  // a segment is measured once
  click_at(40, 10);
  move_to(40, 50);  // right triangle 30-40-50, counter-clockwise
  // Half of 30 times 40 is 600, and 30 + 40 + 50 is 120, although only two corners are clicked:
  // the pointer supplies the third.
  EXPECT_EQ(tool->readout().area, "600.000");
  EXPECT_EQ(tool->readout().perimeter, "120.000");  // the closing edge counts
  EXPECT_EQ(tool->readout().coords, "X:40.00,Y:50.00");
  // The lines shown say what each number is.
  EXPECT_EQ(tool->readout().lines[0], "X:40.00,Y:50.00");
  EXPECT_EQ(tool->readout().lines[1], zy::utf8_to_cp936("面积: 600.000"));
  EXPECT_EQ(tool->readout().lines[2], zy::utf8_to_cp936("周长: 120.000"));
  // The preview is painted with the view, not XOR-drawn.
  EXPECT_FALSE(tool->rubber().xor_flag());

  rclick(5, 5);
  // The right click ends the tool and this next message lets the operation drop it, so the tool
  // pointer must not be read from here on.
  send(0x200, 5, 5);
  EXPECT_EQ(op->get_active_tool(), nullptr);
  EXPECT_EQ(cursors.back(), "arrow");
}

// Clockwise outlines give the same area as counter-clockwise ones: no sign.
TEST_F(Measure, ClockwiseOutlineHasThePositiveArea) {
  auto* tool = new CMeasureTool(CMeasureTool::kId, GX_String("measure"), op.get(), host());
  click_at(10, 10);
  click_at(40, 50);
  move_to(40, 10);
  // In this order the shoelace sum is 100 - 1600 + 300 = -1200, half of it -600, so the sign has
  // to be dropped.
  EXPECT_EQ(tool->readout().area, "600.000");
  EXPECT_EQ(tool->readout().perimeter, "120.000");
}

TEST_F(Measure, CoordinatesShowTheSnappedPointWhileTheOutlineFollowsThePointer) {
  add_line(Zy_Pt(100, 50, 0), Zy_Pt(150, 50, 0));
  paint();
  auto* tool = new CMeasureTool(CMeasureTool::kId, GX_String("measure"), op.get(), host());
  click_at(10, 10);
  const POINT end = px(100, 50);
  // One pixel off the line's end both ways, so exactly 100.00 and 50.00 can only come from
  // snapping, while cur_pos keeps the raw position.
  send(0x200, end.x + 1, end.y + 1);
  EXPECT_EQ(tool->readout().coords, "X:100.00,Y:50.00");
  EXPECT_NE(tool->cur_pos().x, 100.0);
}

TEST_F(Measure, RectanglePickGivesTheSameAreaFromEitherCornerAndKeepsTheTool) {
  std::vector<Print_Area_Texts> picked;
  new CRectPickTool(0, GX_String("pick"), op.get(),
                    [&](const Print_Area_Texts& t) { picked.push_back(t); });
  click_at(150, 20);
  rclick(5, 5);  // forgets the first corner
  click_at(150, 20);
  move_to(100, 50);
  click_at(30, 80);
  click_at(30, 80);
  click_at(150, 20);
  // The count alone would not show a first corner that survived the right click: the clicks would
  // then pair as two empty rectangles, also two picks. The bounds below tell them apart.
  ASSERT_EQ(picked.size(), 2u);
  for (const Print_Area_Texts& t : picked) {
    EXPECT_EQ(t.left, "30.00");
    // Drawing y grows upwards, so top is the larger value.
    EXPECT_EQ(t.top, "80.00");
    EXPECT_EQ(t.right, "150.00");
    EXPECT_EQ(t.bottom, "20.00");
  }
  EXPECT_EQ(op->get_active_tool_id(), 0);
  EXPECT_EQ(op->mousetool_list().size(), 1);
}

struct Markup : Measure {
  CRedlineTool* push() {
    return new CRedlineTool(CRedlineTool::kId, GX_String("sketch"), op.get(), host());
  }
  void stroke() {
    click_at(10, 10);
    // Sends 51 moves, from (10, 10) to (60, 35); the right click then finishes the stroke.
    for (int x = 10; x <= 60; ++x) move_to(x, 10 + (x - 10) / 2.0);
    rclick(60, 35);
  }
};

TEST_F(Markup, StrokeBecomesAClosedWidePolylineMarkedRedline) {
  CRedlineTool* tool = push();
  EXPECT_EQ(cursors.back(), "IDC_CURSOR_REDLINE");
  const int before = entities();
  stroke();
  ASSERT_EQ(entities(), before + 1);
  auto* pl = dynamic_cast<GX_Polyline*>(tool->last_stroke());
  ASSERT_NE(pl, nullptr);
  EXPECT_TRUE(pl->closed());
  ASSERT_GE(pl->count(), 2u);
  for (uint32_t i = 0; i < pl->count(); ++i) {
    EXPECT_EQ(pl->pline_pos()[i].start_width, 5.0);
    EXPECT_EQ(pl->pline_pos()[i].end_width, 5.0);
    EXPECT_EQ(pl->pline_pos()[i].bulge, 0.0);
  }
  const GX_Xdata& x = pl->xdata();
  ASSERT_NE(x.buffer(), nullptr);
  // Compares only as many bytes as the mark has, so data following it in the buffer does not
  // matter.
  EXPECT_EQ(std::string(x.buffer(), std::strlen(CRedlineTool::kMark)), "@redline");
  // Points closer than the step were dropped: 50 pixels of movement in 1-pixel moves.
  EXPECT_LT(pl->count(), 40u);
  // The lower bound catches thinning that drops too much of the stroke.
  EXPECT_GT(pl->count(), 15u);
  EXPECT_EQ(op->get_active_tool_id(), CRedlineTool::kId);  // ready for another stroke
}

TEST_F(Markup, WithTheUndoLogOnTheStrokeIsOneUndoableCommand) {
  op->undo_redo().enable(true);
  push();
  const int before = entities();
  stroke();
  ASSERT_EQ(entities(), before + 1);
  ASSERT_NE(op->undo_redo().cmd_list().cur(), nullptr);
  EXPECT_EQ(std::string(op->undo_redo().cmd_list().cur()->name()), zy::utf8_to_cp936("创建折线"));
  Zy_Void_List touched;
  // A single undo must remove the whole stroke; a stroke logged in several steps could leave the
  // polyline behind.
  op->undo(touched);
  EXPECT_EQ(entities(), before);
}

TEST_F(Markup, WithTheUndoLogOffNothingIsRecorded) {
  op->undo_redo().enable(false);
  push();
  stroke();
  EXPECT_FALSE(op->is_can_undo());
}

TEST_F(Markup, AClickWithoutAStrokeEndsTheToolAndCreatesNothing) {
  push();
  const int before = entities();
  click_at(10, 10);
  // With no moves in between there is only one point, so unlike after a finished stroke the right
  // click ends the tool.
  rclick(10, 10);
  send(0x200, 10, 10);
  EXPECT_EQ(entities(), before);
  EXPECT_EQ(op->get_active_tool(), nullptr);
  EXPECT_EQ(cursors.back(), "arrow");
}

}  // namespace
