// Draw nodes: colour contrast, picking, bounds, the calls each kind makes on a device context
// and on the quick surface, node lists, and the TrueType text node.

#include <cmath>
#include <limits>
#include <memory>

#include "display_test_util.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/display/gx_draw_ttf_text.h"
#include "platform/gdi/window.h"
#include "zyimage/cx_image.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"

namespace {

TEST(GX_Draw_Node, ColourWithin99OfTheBackgroundBecomesItsComplement) {
  struct Case {
    int32_t bg;
    // The complement is taken over the low 24 bits only. Against black, 99 is 0x63 and turns into
    // 0xFFFF9C, while 100 is just far enough away to stay as it is. In the grey case 0x808080 - 99
    // is 0x80801D, which becomes 0x7F7FE2.
    COLORREF colour, want;
  } cases[] = {
      {0, 0, 0xFFFFFF},        {0, 99, 0xFFFF9C},          {0, 100, 100},
      {0xFFFFFF, 0xFFFFFF, 0}, {0xFFFFFF, 0xFFFF9C, 0x63}, {0xFFFFFF, 0xFFFF9B, 0xFFFF9B},
      {0x808080, 0x808080 - 99, ~COLORREF(0x808080 - 99) & 0xFFFFFF},
  };
  for (const auto& c : cases) {
    // The node is given no background of its own, so the setting must be in the current context
    // before its colour is asked for. A new scope for each case keeps one background from reaching
    // the next.
    Context_Scope ctx;
    ctx.settings().set_long_val(gx_setting::long_background_colour, c.bg);
    const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(1, 1)};
    GX_Draw_Lines_Set n(pts, 2, c.colour, nullptr);
    EXPECT_EQ(n.color(), c.want) << std::hex << c.bg << " " << c.colour;
  }
}

// An image node stretches its picture over the box of its extents about the centre, at the
// view's scale; without a picture it draws nothing.
TEST(GX_Draw_Node, ImageNodeFillsItsBoxAtTheViewScale) {
  // One solid colour, so stretching cannot blend in other shades and the drawn box can be counted
  // exactly.
  CxImage picture;
  ASSERT_NE(picture.Create(4, 4, 24), nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) picture.SetPixelColor(x, y, RGB(255, 0, 0));
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 60, 60});
  HDC dc = GetDC(wnd);
  struct Case {
    double scale;
    int side;  // pixels of the drawn box
  } cases[] = {{1.0, 10}, {2.0, 20}};
  for (const Case& c : cases) {
    RECT all{0, 0, 60, 60};
    // Wiped before each case, so red left by the case before is not counted again.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The centre (15, 15) lands on pixel (30, 30) at either scale.
    const Zy_Tran t = translate_transf(Zy_Vec(-15, -15, 0)) * scale_transf(c.scale) *
                      translate_transf(Zy_Vec(30, 30, 0));
    // The box runs from 10 to 20 on both axes. At scale 1 that maps to 25..35 on screen, 100
    // pixels in all; at scale 2 to 20..40, 400 pixels.
    GX_Draw_Image node(&picture, Zy_Pt(15, 15), 10, 10, 0, nullptr);
    node.draw(dc, t, nullptr);
    EXPECT_EQ(count_colour(dc, 60, 60, RGB(255, 0, 0)), c.side * c.side) << c.scale;
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 0, 0));
    // The pixel just left of the box: 24 at scale 1, where the box begins at 25, and 19 at scale
    // 2, where it begins at 20.
    EXPECT_EQ(GetPixel(dc, 30 - c.side / 2 - 1, 30), RGB(0, 0, 0));
  }
  RECT all{0, 0, 60, 60};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Under the identity transform used below, this box would lie well inside the window, so a count
  // of 0 is not the result of clipping.
  GX_Draw_Image empty(nullptr, Zy_Pt(15, 15), 10, 10, 0, nullptr);
  empty.draw(dc, Zy_Tran(), nullptr);
  EXPECT_EQ(count_colour(dc, 60, 60, RGB(255, 0, 0)), 0);
  ReleaseDC(wnd, dc);
  DestroyWindow(wnd);
}

TEST(GX_Draw_Node, KindIds) {
  GX_Draw_Point point;
  GX_Draw_Lines_Set set;
  GX_Draw_Lines_Sets sets;
  GX_Draw_Solid solid;
  // Null pointers together with non-zero numbers must leave the node empty: its set count and
  // colour are both read back as 0 below.
  GX_Draw_Solids solids(nullptr, 5, 7, 1.0, nullptr, nullptr);
  GX_Draw_Trans trans;
  GX_Draw_Image image;
  GX_Draw_Nodes nodes;
  GX_Draw_TTF_Text text;
  const GX_Draw_Node* all[] = {&point, &set, &sets, &solid, &solids, &trans, &image, &nodes};
  // The transform and image nodes share id 6, so the id alone does not tell these two kinds apart.
  const int want[] = {1, 2, 3, 4, 5, 6, 6, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i]->draw_node_id(), want[i]);
  EXPECT_TRUE(text.draw_node_id() < 1 || text.draw_node_id() > 8);
  EXPECT_EQ(solids.set_count(), 0);
  EXPECT_EQ(solids.color(), 0u);
}

TEST(GX_Draw_Lines_Set, PickIsStrictAndSurvivesZeroLengthSegments) {
  // The first two points coincide. Projecting onto that segment would divide by its zero length,
  // which is what the NaN check in the loop watches for.
  const Zy_Pt pts[4] = {Zy_Pt(0, 0), Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)};
  GX_Draw_Lines_Set n(pts, 4, 1, nullptr);
  struct Case {
    Zy_Pt p;
    double tol;
    bool hit;
    Zy_Pt out;
  } cases[] = {
      {Zy_Pt(5, 0), 0.0, false, {}},          // tolerance 0 never picks
      {Zy_Pt(5, 0.5), 1.0, true, Zy_Pt(5, 0)},  // projection onto the line
      {Zy_Pt(0.5, 0.5), 1.0, true, Zy_Pt(0, 0)},  // end point first
      // Exactly tol from the end point: not the end point, but the line through the segment.
      {Zy_Pt(-1, 0), 1.0, true, Zy_Pt(-1, 0)},
      {Zy_Pt(10.5, 5), 1.0, true, Zy_Pt(10, 5)},
      {Zy_Pt(5, 5), 1.0, false, {}},
  };
  // An end point within the tolerance wins over the projection: (0.5, 0.5) is about 0.71 from the
  // origin and snaps to it rather than to (0.5, 0). At (-1, 0) the end point is exactly 1.0 away
  // and fails the strict test, but the distance to the segment's line is 0, so the point itself
  // comes back.
  for (const auto& c : cases) {
    Zy_Pt out(-7, -7);
    EXPECT_EQ(n.pick(c.p, out, c.tol), c.hit) << c.p.x << "," << c.p.y;
    if (c.hit) {
      EXPECT_NEAR(out.x, c.out.x, 1e-12);
      EXPECT_NEAR(out.y, c.out.y, 1e-12);
    }
    EXPECT_FALSE(std::isnan(out.x));
  }
  // A single point forms no segment, so even a pick right on it with a wide tolerance misses.
  GX_Draw_Lines_Set one(pts, 1, 1, nullptr);
  Zy_Pt out;
  EXPECT_FALSE(one.pick(Zy_Pt(0, 0), out, 5.0));
}

TEST(GX_Draw_Lines_Set, DeviceContextCallsTruncateTowardZero) {
  HDC dc = zy_create_recording_dc(100, 100);
  // Truncation takes -0.7 to 0 and -2.5 to -2, where rounding down would give -1 and -3.
  const Zy_Pt two[2] = {Zy_Pt(-0.7, 1.9), Zy_Pt(5.5, -2.5)};
  const Zy_Pt three[3] = {Zy_Pt(1, 1), Zy_Pt(2, 2), Zy_Pt(3, 1)};
  // Two points are logged as a move and a line, three as a single polyline.
  GX_Draw_Lines_Set a(two, 2, 1, nullptr), b(three, 3, 1, nullptr);
  a.draw(dc, Zy_Tran(), nullptr);
  b.draw(dc, scale_transf(2.0), nullptr);
  std::vector<std::string> want{"MoveToEx(0,1)", "LineTo(5,-2)", "Polyline((2,2),(4,4),(6,2))"};
  EXPECT_EQ(blanked_log(dc), want);
  DeleteDC(dc);
}

TEST(GX_Draw_Lines_Set, FarEndPointsKeepTheSlopeOnScreen) {
  // A 45-degree line through the view whose ends lie beyond any pixel range.
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(40, 40));
  HDC dc = q.GetDC();
  // 1e13 does not fit a 32-bit pixel coordinate, so the ends cannot simply be converted; the
  // visible part must still run through (0,0), (1,1) and so on.
  const Zy_Pt pts[2] = {Zy_Pt(-1e13, -1e13), Zy_Pt(1e13, 1e13)};
  GX_Draw_Lines_Set n(pts, 2, 0xFFFFFF, nullptr);
  // The first pass goes through the device context overload, the second through the surface
  // overload; both must light the same pixels.
  for (int pass = 0; pass < 2; ++pass) {
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    HPEN pen = CreatePen(PS_SOLID, 0, 0xFFFFFF);
    HGDIOBJ old = SelectObject(dc, pen);
    q.SetColor(0xFFFFFF, false);
    if (pass == 0) n.draw(dc, Zy_Tran(), nullptr); else n.draw(q, Zy_Tran(), nullptr);
    // The old pen goes back first, because GDI does not delete a pen that is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(GetPixel(dc, i, i), 0xFFFFFFu) << pass << " " << i;
    // With the 40 diagonal pixels checked above, a total of 40 means nothing was drawn off the
    // diagonal.
    EXPECT_EQ(count_colour(dc, 40, 40, 0xFFFFFF), 40) << pass;
  }
}

TEST(GX_Draw_Lines_Sets, OnePointSetsAndClosedFills) {
  Context_Scope ctx;
  ctx.settings().set_long_val(gx_setting::long_background_colour, 0);
  GX_Draw_Lines_Sets n(0x0000FF, nullptr);
  const Zy_Pt pts[4] = {Zy_Pt(3.5, 4), Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)};
  // The counts cut the flat point array into sets: the first point alone, then the other three.
  const int counts[2] = {1, 3};
  ASSERT_TRUE(n.init(2, counts, pts, false));
  HDC dc = zy_create_recording_dc(100, 100);
  n.draw(dc, Zy_Tran(), nullptr);
  // LineTo leaves out its end pixel, so the one-point set is drawn as a line one pixel long, from
  // 3 to 4; a line back to its own start would show nothing.
  std::vector<std::string> open{"MoveToEx(3,4)", "LineTo(4,4)", "Polyline((0,0),(10,0),(10,10))"};
  EXPECT_EQ(blanked_log(dc), open);

  zy_clear_recording_log(dc);
  n.closed(true);
  n.draw(dc, Zy_Tran(), nullptr);
  auto log = blanked_log(dc);
  // Fill bracket first, outline pass after it, every object put back.
  auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  // The lookup gives the log's size for a missing entry, so BeginPath must be found before
  // positions are compared.
  ASSERT_LT(at("BeginPath()"), std::ptrdiff_t(log.size()));
  EXPECT_LT(at("BeginPath()"), at("EndPath()"));
  EXPECT_LT(at("EndPath()"), at("StrokeAndFillPath()"));
  EXPECT_EQ(log.back().rfind("SelectObject(", 0), 0u);
  // In closed form the one-point set has no area to fill and appears as a single pixel, not as the
  // short line of the open form.
  EXPECT_NE(std::find(log.begin(), log.end(), "SetPixel(3,4,0000FF)"), log.end());
  DeleteDC(dc);

  Zy_Pt out;
  EXPECT_TRUE(n.pick(Zy_Pt(5, 0.2), out, 0.5));
  EXPECT_NEAR(out.y, 0.0, 1e-12);
  n.build_rect();
  ASSERT_NE(n.rect(), nullptr);
  EXPECT_DOUBLE_EQ(n.rect()->rb().x, 10.0);
  GX_Draw_Lines_Sets empty(1, nullptr);
  // Without points the bounds stay a null pointer rather than an empty rectangle, so callers must
  // test for null.
  empty.build_rect();
  EXPECT_EQ(empty.rect(), nullptr);
}

TEST(GX_Draw_Solid, TwoPointsDrawNothingAndPolygonsPathThenOutline) {
  HDC dc = zy_create_recording_dc(100, 100);
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(8, 0), Zy_Pt(0, 8)};
  GX_Draw_Solid two(pts, 2, 1, nullptr), three(pts, 3, 1, nullptr);
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(10, 10));
  two.draw(dc, Zy_Tran(), nullptr);
  two.draw(q, Zy_Tran(), nullptr);
  EXPECT_TRUE(zy_recording_log(dc).empty());
  three.draw(dc, Zy_Tran(), nullptr);
  // The first point is repeated to close the ring, both inside the path and in the outline drawn
  // after it.
  std::vector<std::string> want{"BeginPath()", "Polyline((0,0),(8,0),(0,8),(0,0))", "EndPath()",
                                "StrokeAndFillPath()", "Polyline((0,0),(8,0),(0,8),(0,0))"};
  EXPECT_EQ(blanked_log(dc), want);
  DeleteDC(dc);
  Zy_Pt out(9, 9);
  // Unlike a line set, a solid is picked by its inside, even at tolerance 0. The slanted side is x
  // + y = 8, so (1, 1) is in and (7, 7) is out.
  EXPECT_TRUE(three.pick(Zy_Pt(1, 1), out, 0.0));
  EXPECT_FALSE(three.pick(Zy_Pt(7, 7), out, 0.0));
  EXPECT_DOUBLE_EQ(out.x, 9.0);  // not written
}

TEST(GX_Draw_Trans, ComposesOwnTransformFirstAndMovesTheChildBounds) {
  const Zy_Pt pts[2] = {Zy_Pt(1, 0), Zy_Pt(2, 0)};
  GX_Draw_Lines_Set child(pts, 2, 1, nullptr);
  GX_Draw_Trans t(translate_transf(Zy_Vec(10, 0)), &child, 1, nullptr);
  HDC dc = zy_create_recording_dc(100, 100);
  t.draw(dc, scale_transf(2.0), nullptr);  // (1 + 10) * 2, not 1 * 2 + 10
  std::vector<std::string> want{"MoveToEx(22,0)", "LineTo(24,0)"};
  EXPECT_EQ(blanked_log(dc), want);
  DeleteDC(dc);
  t.build_rect();
  EXPECT_EQ(t.rect(), nullptr);  // the child's bounds are not built here
  child.build_rect();
  t.build_rect();
  // The child's left end at 1 is moved by 10, giving 11.
  ASSERT_NE(t.rect(), nullptr);
  EXPECT_DOUBLE_EQ(t.rect()->lt().x, 11.0);
  GX_Draw_Trans empty;
  empty.draw(dc, Zy_Tran(), nullptr);  // no child: nothing, and no use of the dead DC
}

TEST(GX_Draw_Nodes, BoundsUnionSkipsOriginChildrenAndPickTakesTheFirst) {
  const Zy_Pt origin[2] = {Zy_Pt(0, 0), Zy_Pt(0, 0)};
  const Zy_Pt a[2] = {Zy_Pt(1, 1), Zy_Pt(2, 3)};
  const Zy_Pt b[2] = {Zy_Pt(-5, 0.5), Zy_Pt(1.5, 1.5)};
  {
    GX_Draw_Nodes g;
    g.node_list().add(new GX_Draw_Lines_Set(a, 2, 1, nullptr));
    g.node_list().add(new GX_Draw_Lines_Set(origin, 2, 1, nullptr));
    g.node_list().add(new GX_Draw_Point);  // no bounds
    g.node_list().add(new GX_Draw_Lines_Set(b, 2, 1, nullptr));
    g.build_rect();
    ASSERT_NE(g.rect(), nullptr);
    // The union of the first and last sets. Had the origin set counted, the bottom edge would be 0
    // instead of 0.5. The top is the larger y here.
    EXPECT_DOUBLE_EQ(g.rect()->lt().x, -5.0);
    EXPECT_DOUBLE_EQ(g.rect()->lt().y, 3.0);
    EXPECT_DOUBLE_EQ(g.rect()->rb().x, 2.0);
    EXPECT_DOUBLE_EQ(g.rect()->rb().y, 0.5);
    Zy_Pt out;
    // Both sets are in reach: the first one's end point is 0.4 away and the last one's line about
    // 0.48, so list order decides.
    EXPECT_TRUE(g.pick(Zy_Pt(1.4, 1.0), out, 0.5));
    EXPECT_DOUBLE_EQ(out.x, 1.0);  // the first child's end point
  }
  GX_Draw_Nodes all_origin;
  all_origin.node_list().add(new GX_Draw_Lines_Set(origin, 2, 1, nullptr));
  all_origin.node_list().add(new GX_Draw_Lines_Set(origin, 2, 1, nullptr));
  all_origin.build_rect();
  // When all children lie at the origin there are still bounds, of zero size; only a group without
  // bounds to join gives null.
  ASSERT_NE(all_origin.rect(), nullptr);
  EXPECT_DOUBLE_EQ(all_origin.diagonal_len(), 0.0);
  GX_Draw_Nodes none;
  none.build_rect();
  EXPECT_EQ(none.rect(), nullptr);
}

TEST(GX_Draw_List, AddResetsLinksAndKillTakesOnlyMembers) {
  GX_Draw_List l1, l2;
  auto* a = new GX_Draw_Point;
  auto* b = new GX_Draw_Point;
  auto* c = new GX_Draw_Point;
  l1.add(a);
  l1.add(b);
  EXPECT_EQ(b->prev(), a);
  l2.add(c);
  // A node of another list is neither unlinked nor deleted.
  EXPECT_FALSE(l2.kill(a));
  EXPECT_EQ(l2.head(), c);
  EXPECT_EQ(l2.tail(), c);
  EXPECT_EQ(l1.head(), a);
  // Moving a node between lists: the new list does not inherit old links.
  GX_Draw_List l3;
  auto* d = new GX_Draw_Point;
  // Stale links into the first list, set by hand. If add kept them, kill_all on the third list
  // could walk on into nodes that the first list still holds.
  d->prev(a);
  d->next(b);
  l3.add(d);
  EXPECT_EQ(d->prev(), nullptr);
  EXPECT_EQ(d->next(), nullptr);
  l3.kill_all();
  EXPECT_TRUE(l1.contains(a));
  EXPECT_TRUE(l2.kill(c));  // the only node
  EXPECT_EQ(l2.head(), nullptr);
  EXPECT_EQ(l2.tail(), nullptr);
  l1.add_head(new GX_Draw_Point);
  l1.kill_all();
  EXPECT_EQ(l1.head(), nullptr);
  EXPECT_EQ(l1.tail(), nullptr);
  // Deleting a point-set node through its point-set base frees the whole node.
  const Zy_Pt pts[2] = {Zy_Pt(), Zy_Pt(1, 1)};
  // Deleting through the base is only defined when the base's destructor is virtual.
  Zy_Pt_Set* as_set = new GX_Draw_Lines_Set(pts, 2, 1, nullptr);
  delete as_set;
}

// A text source whose answers are plain fields, so a test can change them between draws. The node
// keeps a pointer to it and must see the new values at the next draw, so the source has to outlive
// the node's use.
struct Fake_Text : GX_Ttf_Text_Source {
  Zy_Pt insertion_point() const override { return pos; }
  double style_height() const override { return height; }
  std::string face_name() const override { return face ? face : ""; }
  std::string text_string() const override { return text; }
  Zy_Pt pos{3.7, 9.2};
  double height = 2.5;
  const char* face = "Arial";
  const char* text = "ab";
};

TEST(GX_Draw_TTF_Text, WritesAtTheMappedPointWithTheScaledHeight) {
  Fake_Text src;
  GX_Draw_TTF_Text node(1, &src);
  HDC dc = zy_create_recording_dc(100, 100);
  node.draw(dc, scale_transf(2.0));
  // 2.5 times the scale of 2 is 5. The position (3.7, 9.2) maps to (7.4, 18.4) and is cut to (7,
  // 18) in the logged call.
  EXPECT_EQ(node.font_height(), 5);
  auto log = blanked_log(dc);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "TextOutA(7,18,\"ab\")");
  src.height = 0.4;
  src.face = nullptr;  // a style without a font: the default face, no crash
  node.draw(dc, scale_transf(2.0));
  // 0.4 times 2 is 0.8, which is cut to 0 rather than rounded up to 1.
  EXPECT_EQ(node.font_height(), 0);
  // The three-argument draws and the surface draw do nothing for this node.
  zy_clear_recording_log(dc);
  static_cast<GX_Draw_Node&>(node).draw(dc, Zy_Tran(), nullptr);
  EXPECT_TRUE(zy_recording_log(dc).empty());
  DeleteDC(dc);
}

TEST(GX_Draw_TTF_Text, FaceNamesAreBoundedWithoutSplittingCharacters) {
  EXPECT_EQ(GX_Draw_TTF_Text::bounded_face(nullptr), GX_Draw_TTF_Text::default_face());
  EXPECT_EQ(GX_Draw_TTF_Text::bounded_face(""), GX_Draw_TTF_Text::default_face());
  // A GDI face name field holds 32 characters including the closing null, which leaves 31.
  EXPECT_EQ(GX_Draw_TTF_Text::bounded_face(std::string(40, 'x').c_str()), std::string(31, 'x'));
  // 16 double-byte characters are 32 bytes: the 16th does not fit and is not cut in half.
  std::string cjk;
  for (int i = 0; i < 16; ++i) cjk += "\xCB\xCE";
  // Fifteen whole characters take 30 bytes; filling the 31st would leave a lone lead byte at the
  // end.
  EXPECT_EQ(GX_Draw_TTF_Text::bounded_face(cjk.c_str()).size(), 30u);
}

}  // namespace
