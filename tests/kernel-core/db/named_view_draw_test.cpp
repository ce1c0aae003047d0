// Drawing a named view: the active drawing's entities through the model-to-paper transform,
// clipped to the paper, each with a pen and brush of its colour; then the paper's edges.

#include <gtest/gtest.h>

#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_kernel_context.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// An entity that draws its segment a-b with the pen it finds selected, and notes that pen's
// colour and the transform it was given.
class Segment : public GX_Drawable {
 public:
  Segment(const Zy_Pt& a, const Zy_Pt& b, COLORREF colour) : a_(a), b_(b) {
    general().color(int32_t(colour));
  }
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& t) override {
    HDC target = dc ? dc : qdc.GetDC();
    LOGPEN pen{};
    GetObjectA(GetCurrentObject(target, OBJ_PEN), sizeof pen, &pen);
    pen_colours.push_back(pen.lopnColor);
    const Zy_Pt p = a_ * t, q = b_ * t;
    MoveToEx(target, int(p.x), int(p.y), nullptr);
    LineTo(target, int(q.x), int(q.y));
  }
  std::vector<COLORREF> pen_colours;

 private:
  Zy_Pt a_, b_;
};

struct Named_View_Draw : ::testing::Test {
  Named_View_Draw() : scope(&ctx) {
    ctx.drawing(&drawing);
    ctx.settings().set_long_val(gx_setting::long_background_colour, int32_t(kWhite));  // background
    // Paper 20 x 10 about (30, 20), showing model space about (0, 0) at scale 2.
    view.paper_center(Zy_Pt(30, 20, 0));
    view.paper_width(20);
    view.paper_height(10);
    view.scale(2);
    view.build_draw();
  }
  GX_Drawing drawing;
  GX_Basic_Context ctx;
  gx_context::Scope scope;
  GX_Named_View view;
};

TEST_F(Named_View_Draw, EntitiesAreClippedToThePaperAndFramed) {
  auto* red = new Segment(Zy_Pt(-100, 0), Zy_Pt(100, 0), 0x0000FF);
  auto* hidden = new Segment(Zy_Pt(-100, 1), Zy_Pt(100, 1), kWhite);  // the background colour
  drawing.object_list().add_tail(red);
  drawing.object_list().add_tail(hidden);
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(60, 40));
  q.SetColor(kWhite, false);
  q.FillRect(q.client_rect());
  HDC dc = q.GetDC();
  q.SetColor(0x00FF00, false);  // the frame's colour
  HPEN pen = CreatePen(PS_SOLID, 0, 0xFF0000);
  HGDIOBJ old = SelectObject(dc, pen);
  IntersectClipRect(dc, 0, 0, 60, 40);

  Zy_Tran identity;
  view.draw(nullptr, q, identity);

  // The model line y = 0 lands on paper row 20, only between x 20 and 40.
  EXPECT_EQ(GetPixel(dc, 25, 20), 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 10, 20), kWhite);
  EXPECT_EQ(GetPixel(dc, 45, 20), kWhite);
  // An entity in the background colour is drawn in its complement.
  ASSERT_EQ(hidden->pen_colours.size(), 1u);
  EXPECT_EQ(hidden->pen_colours[0], kBlack);
  EXPECT_EQ(GetPixel(dc, 25, 22), kBlack);
  ASSERT_EQ(red->pen_colours.size(), 1u);
  EXPECT_EQ(red->pen_colours[0], 0x0000FFu);
  // The edges come in the surface's colour, and the caller's pen and clip are back.
  EXPECT_EQ(GetPixel(dc, 30, 15), 0x00FF00u);
  EXPECT_EQ(GetPixel(dc, 20, 20), 0x00FF00u);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  RECT box{};
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.bottom, 40);
  SelectObject(dc, old);
  DeleteObject(pen);
}

TEST_F(Named_View_Draw, ViewsAmongTheEntitiesAreNotEntered) {
  auto* inner = new GX_Named_View;
  inner->paper_width(4);
  inner->paper_height(4);
  drawing.object_list().add_tail(inner);
  drawing.object_list().add_tail(&view);
  HDC rec = zy_create_recording_dc(60, 40);
  Zy_Qdc q;
  Zy_Tran identity;
  view.draw(rec, q, identity);  // must return
  drawing.object_list().remove(&view);
  const auto log = zy_recording_log(rec);
  // Only the four edges were drawn: no line from an inner frame.
  int lines = 0;
  for (const std::string& l : log) lines += l.rfind("LineTo", 0) == 0;
  EXPECT_EQ(lines, 4);
  DeleteDC(rec);
}

// The calls a 10 x 6 view about (10, 10) makes on a recording context, given the identity.
std::vector<std::string> small_view_calls() {
  GX_Named_View v;
  v.paper_center(Zy_Pt(10, 10, 0));
  v.paper_width(10);
  v.paper_height(6);
  HDC rec = zy_create_recording_dc(40, 40);
  Zy_Qdc q;
  Zy_Tran identity;
  v.draw(rec, q, identity);
  auto log = zy_recording_log(rec);
  // No device context at all: nothing happens.
  v.draw(nullptr, q, identity);
  DeleteDC(rec);
  return log;
}

TEST(NamedViewFrame, WithoutDrawingOnlyTheFrameIsDrawnOnTheGivenContext) {
  const std::vector<std::string> want = {"MoveToEx(5,13)",  "LineTo(15,13)", "MoveToEx(15,13)",
                                         "LineTo(15,7)",    "MoveToEx(15,7)", "LineTo(5,7)",
                                         "MoveToEx(5,7)",   "LineTo(5,13)"};
  EXPECT_EQ(small_view_calls(), want);
}

// A context that shows a view: the frame goes where that view puts the paper, whatever
// transform the caller passes.
struct Viewing_Context : GX_Basic_Context {
  bool view_transform(Zy_Tran& out) const override {
    out = translate_transf(Zy_Vec(10, 20, 0));
    return true;
  }
};

TEST(NamedViewFrame, FollowsTheViewTheContextShows) {
  Viewing_Context ctx;
  gx_context::Scope scope(&ctx);
  const auto log = small_view_calls();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "MoveToEx(15,33)");
  EXPECT_EQ(log[1], "LineTo(25,33)");
  EXPECT_EQ(log[5], "LineTo(15,27)");
}

}  // namespace
