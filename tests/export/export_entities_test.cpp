/*
 * Builds small drawings out of kernel entities, converts them and checks what arrives in the kit's
 * database. The usual path is add() to put an entity in the fixture's drawing, convert() to make
 * the database, then model() to list the resulting entities. Results are read by position, so each
 * expected index depends on the order of the add() calls and on which entities are dropped,
 * expanded or split on the way. Setters called after add() still count, because nothing is read
 * before convert(). Two helpers, split_xdata_text and text_modes, are also called directly,
 * without a database.
 */
#include <QImage>
#include <array>
#include <cmath>
#include <memory>

#include "exchange/convert/export_entities.h"
#include "exchange/convert/export_text.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_url.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_tolerance.h"
#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/codec.h"
#include "tests/export/export_test_util.h"
#include "zybase/zy_loop.h"

namespace {

// Angles in these tests are radians, except inside the hatch definition strings, where they are
// degrees: the 45 there is read back as a part of 7 * kPi / 4.
constexpr double kPi = 3.14159265358979323846;

using Export_Entities = Export_Test;

TEST_F(Export_Entities, EntityColourFollowsTheKernelsMarkers) {
  struct Case {
    bool byBlock, byLayer;
    int32_t colour;
    OdCmEntityColor::ColorMethod method;
    int index;
  };
  // The first two rows carry a red that would be index 1 on its own, which shows that a marker
  // wins over the stored colour. White and black both become index 7, so those two colours can't
  // be told apart in the result.
  const Case cases[] = {
      {true, false, 0x0000FF, OdCmEntityColor::kByBlock, 0},
      {false, true, 0x0000FF, OdCmEntityColor::kByLayer, 256},
      {false, false, 0xFFFFFF, OdCmEntityColor::kByACI, 7},
      {false, false, 0x000000, OdCmEntityColor::kByACI, 7},
      {false, false, 0x0000FF, OdCmEntityColor::kByACI, 1},
      {false, false, 0x808080, OdCmEntityColor::kByACI, 8},
  };
  for (const Case& c : cases) {
    auto* l = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
    l->general().color_by_block(c.byBlock);
    l->general().color_by_layer(c.byLayer);
    l->general().color(c.colour);
  }
  // A colour that comes out as a true colour instead of an index. The kernel keeps red in the
  // lowest byte, so 0x123456 is read back as red 0x56, green 0x34 and blue 0x12.
  auto* rgb = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  rgb->general().color(0x123456);
  std::vector<OdDbEntityPtr> ents = model(convert().get());
  // Checked first, because the loop below indexes the result with the positions of the cases and
  // back() must be the extra line.
  ASSERT_EQ(ents.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ents[i]->color().colorMethod(), cases[i].method);
    EXPECT_EQ(ents[i]->colorIndex(), cases[i].index);
  }
  const OdCmColor& tc = ents.back()->color();
  EXPECT_TRUE(tc.isByColor());
  EXPECT_EQ((std::array<int, 3>{tc.red(), tc.green(), tc.blue()}),
            (std::array<int, 3>{0x56, 0x34, 0x12}));
}

TEST_F(Export_Entities, CommonDataAndExtendedData) {
  GX_Layer* layer = add_layer("Walls", 0x00FF00);
  auto* lt = new GX_Line_Type();
  lt->name("DASHED");
  lt->init_data("A,.5,-.25");
  // The line type goes into the drawing's list as well as onto the entities, since the entity
  // refers to it by name in the result.
  drawing().line_type_list().add_tail(lt);

  auto* line = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(3, 4)));
  line->general().layer(layer);
  line->general().line_type(lt);
  line->general().line_scale(2.5);
  line->general().display_width(27);  // no such lineweight: the nearest one is kept
  line->system_id(77);
  // The 5 counts the four letters and the closing zero. The zero must not reach the extended data,
  // where the text is expected as plain "note".
  line->xdata().buffer("note", 5);
  auto url = std::make_unique<GX_URL>();
  url->current_address("http://x/a");
  url->display_name("A");
  line->general().url(std::move(url));
  // A fill is written for circles only.
  line->create_fill(0x00FF00, 128);
  auto* circle = add(new GX_Circle(Zy_Pt(1, 1), 2));
  circle->system_id(78);
  circle->create_fill(0x00FF00, 128);
  // The by-layer and by-block markers stay markers, whatever line type the kernel resolved.
  circle->general().line_type(lt);
  // Set after the explicit line type on purpose: the circle has DASHED and the by-layer marker
  // together, and "ByLayer" has to come out.
  circle->general().ltype_by_layer(true);
  circle->general().linewidth_by_block(true);

  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> ents = model(db.get());
  ASSERT_EQ(ents.size(), 2u);
  EXPECT_EQ(ents[0]->layer(), u"Walls");
  EXPECT_EQ(ents[0]->linetype(), u"DASHED");
  EXPECT_DOUBLE_EQ(ents[0]->linetypeScale(), 2.5);
  // 27 is 2 away from 25 and 3 away from 30, the standard weights on either side, so it becomes
  // 25.
  EXPECT_EQ(ents[0]->lineWeight(), OdDb::kLnWt025);
  EXPECT_EQ(ents[1]->linetype(), u"ByLayer");
  EXPECT_EQ(ents[1]->lineWeight(), OdDb::kLnWtByBlock);
  EXPECT_EQ(OdDbEntityHyperlinkPE::getHyperlinkCollection(ents[0].get()),
            (OdDbHyperlinkCollection{{u"http://x/a", u"A", u""}}));

  // Flattens the chain of extended data stored under one application name into pairs of group code
  // and text. Integers are turned into decimal text so that one vector type can hold both kinds
  // and keep their order.
  auto items = [](const OdDbEntity* e) {
    std::vector<std::pair<int, std::string>> out;
    for (OdResBufPtr r = e->xData(u"KADREL"); r; r = r->next())
      out.emplace_back(r->restype(), r->holdsString() ? odUtf8(r->getString())
                                                      : std::to_string(r->getInt32()));
    return out;
  };
  using Items = std::vector<std::pair<int, std::string>>;
  // The order matters as much as the values: the application name, then the entity's own text,
  // then its system id. The line was given a fill too, yet no KADREL_FILL follows here.
  EXPECT_EQ(items(ents[0].get()), (Items{{1001, "KADREL"}, {1000, "note"}, {1071, "77"}}));
  EXPECT_EQ(items(ents[1].get()), (Items{{1001, "KADREL"}, {1071, "78"}, {1000, "KADREL_FILL"},
                                         {1071, std::to_string(0x00FF00)}, {1071, "128"}}));
}

// Each part may hold at most 255 bytes, and a cut moves back when it would fall inside a two-byte
// character or a \U+ escape.
TEST_F(Export_Entities, LongExtendedTextIsCutBetweenCharacters) {
  // The conversion matters for the sizes below: the same character takes three bytes in UTF-8, and
  // the cut would land elsewhere.
  const std::string han = zy::utf8_to_cp936("汉");  // two bytes
  struct Case {
    std::string text;
    std::vector<size_t> sizes;
  };
  // The escape takes bytes 250 to 256, so a cut at 255 would split it. The first part therefore
  // stops at 250, and the second holds the 7 bytes of the escape and the "b", 8 in all.
  const std::string escape = std::string(250, 'a') + "\\U+2205" + "b";
  const Case cases[] = {
      {std::string(255, 'a'), {255}},
      {std::string(256, 'a'), {255, 1}},
      {"a" + [&] { std::string s; for (int i = 0; i < 128; ++i) s += han; return s; }(), {255, 2}},
      {escape, {250, 8}},
  };
  // In the third case one letter and 127 characters fill exactly 255 bytes, which leaves the last
  // character's 2 bytes. Joining the parts must give back the input, so nothing is dropped or
  // repeated at a cut.
  for (const Case& c : cases) {
    std::vector<std::string> parts = zydwg::split_xdata_text(c.text);
    std::vector<size_t> sizes;
    std::string joined;
    for (const std::string& p : parts) sizes.push_back(p.size()), joined += p;
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined, c.text);
  }
}

TEST_F(Export_Entities, CurvesKeepTheirGeometry) {
  add(new GX_Arc(Zy_Pt(1, 2, 3), 4, 0.5, 2.0));
  add(new GX_Ellipse(Zy_Pt(0, 0), 10, 20, 0));  // minor above major: the axes swap
  // The end angle is past a full turn (2 * kPi is about 6.283), so it must come back reduced, as
  // about 0.717.
  add(new GX_Ellipse_Arc(Zy_Pt(0, 0), 10, 10, 0, 0, 7.0));
  // The axes differ here, so an angle seen from the centre and an ellipse parameter are different
  // numbers, except on the axes themselves.
  add(new GX_Ellipse_Arc(Zy_Pt(0, 0), 10, 5, 0, kPi / 4, kPi / 2));
  // The numbers after each point are the bulge, the start width and the end width, as the checks
  // on vertex 0 show. The leading true closes the polyline.
  auto* pl = new GX_Polyline(true, 2, new GX_Pline_Pos[2]{{Zy_Pt(0, 0), 0.5, 0.0, 2.0},
                                                         {Zy_Pt(5, 0), 0.0, 1.0, 0.0}});
  pl->elevation(3.0);
  add(pl);
  add(new GX_Solid(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)));
  // A solid in the kit has four corners, so five points can't be written as one and must become a
  // solid-filled hatch. Steps of 1.2 radians reach 4.8 at the last point, less than a full turn,
  // so the points go once round the circle.
  auto* five = new GX_Solid(5);
  for (int i = 0; i < 5; ++i) five->points()[i] = Zy_Pt(std::cos(i * 1.2), std::sin(i * 1.2));
  add(five);
  auto* face = new GX_Face(3);
  face->points()[0] = Zy_Pt(0, 0);
  face->points()[1] = Zy_Pt(1, 0);
  face->points()[2] = Zy_Pt(0, 1);
  // Bits 0 and 2 are set, which hides the first and the third edge.
  face->face_flag(5);
  add(face);
  auto* lines = new GX_Lines(2);
  lines->pt_set().points()[0] = Zy_Pt(0, 0, 1);
  lines->pt_set().points()[1] = Zy_Pt(2, 0, 1);
  add(lines);

  std::vector<OdDbEntityPtr> e = model(convert().get());
  // One result for each of the nine entities added, in the same order, which is what lets the
  // checks below use fixed positions.
  ASSERT_EQ(e.size(), 9u);
  auto arc = odCast<OdDbArc>(e[0]);
  EXPECT_EQ((std::array<double, 5>{arc->center().z, arc->radius(), arc->startAngle(),
                                   arc->endAngle(), arc->center().x}),
            (std::array<double, 5>{3, 4, 0.5, 2.0, 1}));
  // The larger radius, 20, lies along y, so the major axis must turn to (0, 20) and the ratio
  // become 10 / 20 = 0.5. A ratio above 1 isn't allowed for an ellipse in this format.
  auto ell = odCast<OdDbEllipse>(e[1]);
  EXPECT_NEAR(ell->majorAxis().x, 0, 1e-12);
  EXPECT_NEAR(ell->majorAxis().y, 20, 1e-12);
  EXPECT_DOUBLE_EQ(ell->radiusRatio(), 0.5);
  EXPECT_NEAR(odCast<OdDbEllipse>(e[2])->endAngle(), 7.0 - 2 * kPi, 1e-9);
  // The ends are the kernel's angles seen from the centre, written as parameters.
  auto quarter = odCast<OdDbEllipse>(e[3]);
  // With radii 10 and 5, the direction kPi / 4 has the parameter atan(2), about 1.107. Evaluating
  // the point and measuring its angle checks this without repeating the formula, and the end at
  // kPi / 2 is the same in both measures.
  const OdGePoint3d s = quarter->pointAtParam(quarter->startAngle());
  EXPECT_NEAR(std::atan2(s.y, s.x), kPi / 4, 1e-9);
  EXPECT_NEAR(quarter->endAngle(), kPi / 2, 1e-12);

  auto poly = odCast<OdDbPolyline>(e[4]);
  double sw = 0, ew = 0;
  poly->getWidthsAt(0, sw, ew);
  EXPECT_EQ((std::array<double, 2>{sw, ew}), (std::array<double, 2>{0.0, 2.0}));  // 0: none given
  EXPECT_DOUBLE_EQ(poly->getBulgeAt(0), 0.5);
  EXPECT_TRUE(poly->isClosed());
  EXPECT_DOUBLE_EQ(poly->elevation(), 3.0);

  // The kernel lists the corners round the outline, while the kit's solid takes the last two
  // crosswise. The kernel's (1, 1) and (0, 1) are therefore swapped; without the swap the square
  // would be drawn as a bow tie.
  auto solid = odCast<OdDbSolid>(e[5]);
  OdGePoint3d c2, c3;
  solid->getPointAt(2, c2);
  solid->getPointAt(3, c3);
  EXPECT_EQ((std::array<double, 4>{c2.x, c2.y, c3.x, c3.y}), (std::array<double, 4>{0, 1, 1, 1}));
  auto hatch = odCast<OdDbHatch>(e[6]);
  ASSERT_TRUE(hatch);
  EXPECT_TRUE(hatch->isSolidFill());
  EXPECT_EQ(hatch->loopAt(0).vertices.size(), 5u);
  EXPECT_EQ(hatch->loopTypeAt(0), OdDbHatch::kExternal | OdDbHatch::kPolyline);

  auto f = odCast<OdDbFace>(e[7]);
  EXPECT_EQ((std::array<bool, 4>{f->isEdgeVisibleAt(0), f->isEdgeVisibleAt(1),
                                 f->isEdgeVisibleAt(2), f->isEdgeVisibleAt(3)}),
            (std::array<bool, 4>{false, true, false, true}));
  // The face has three points, and the fourth vertex the kit needs repeats the third, (0, 1).
  OdGePoint3d v3;
  f->getVertexAt(3, v3);
  EXPECT_EQ((std::array<double, 2>{v3.x, v3.y}), (std::array<double, 2>{0, 1}));
  EXPECT_EQ(odCast<OdDb3dPolyline>(e[8])->numVertices(), 2u);
}

TEST_F(Export_Entities, SplinesPreferFitPointsAndSkipEmptyOnes) {
  // Four control points and three fit points. Both sets are filled, and the fit points must be the
  // ones that are written.
  auto* both = new GX_Bspline(4, 3);
  for (int i = 0; i < 3; ++i) both->fitpts().points()[i] = Zy_Pt(i, i * i);
  for (int i = 0; i < 4; ++i) both->ctlpts().points()[i] = Zy_Pt(i, 1);
  add(both);
  // A spline with no points of either kind produces no entity at all, so the count below is one
  // for two splines added.
  add(new GX_Bspline(0, 0));
  std::vector<OdDbEntityPtr> e = model(convert().get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(odCast<OdDbSpline>(e[0])->hasFitData());
  EXPECT_EQ(odCast<OdDbSpline>(e[0])->numFitPoints(), 3);
}

// A refused entity must neither stop the conversion nor leave a gap: the two lines around the
// refused ones end up next to each other at positions 0 and 1.
TEST_F(Export_Entities, AnEntityTheKitRefusesIsLeftOutAndTheRestGoesOn) {
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  add(new GX_Circle(Zy_Pt(0, 0), -1.0))->system_id(5);
  add(new GX_Ellipse(Zy_Pt(0, 0), 0.0, 0.0, 0.0));  // no axis at all
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(2, 0)));
  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(odCast<OdDbLine>(e[0]) && odCast<OdDbLine>(e[1]));
  ASSERT_EQ(skipped.size(), 2u);
  // The id 5 was given to the circle, so the first report belongs to it, and the reports follow
  // the order of the drawing.
  EXPECT_NE(skipped[0].find("object 18 (system id 5)"), std::string::npos) << skipped[0];
  // The phase reached last shows that the conversion went on past the refusals and did not end at
  // the first one.
  EXPECT_EQ(lastPhase, "viewport");
}

TEST_F(Export_Entities, TextAlignmentMirroringAndStyleFallback) {
  int h = -1, v = -1;
  struct Mode {
    int32_t flag, h, v;
  };
  // Each flag value stands for a horizontal and a vertical mode together. For example, 0x200 gives
  // 1 and 2, the centre and middle checked on the exported text further down.
  for (const Mode& m : {Mode{0x20, 0, 3}, Mode{0x200, 1, 2}, Mode{0x2000, 2, 1}, Mode{0x800, 0, 1}}) {
    ASSERT_TRUE(zydwg::text_modes(m.flag, h, v));
    EXPECT_EQ((std::array<int, 2>{h, v}), (std::array<int, 2>{m.h, m.v})) << m.flag;
  }
  // 0x30 has two bits set at once and matches no mode, so the function reports failure through its
  // return value.
  EXPECT_FALSE(zydwg::text_modes(0x30, h, v));

  auto* text = new GX_Text(Zy_Pt(1, 2), GX_String("abc"));
  // No style of this name was added to the drawing, so the exported text has to fall back to the
  // database's Standard style.
  text->text_style().name("NoSuchStyle");
  text->text_style().height(2.5);
  text->text_style().ali_flag(0x200);
  // Two bits are set, and both mirrorings are expected from them.
  text->text_style().font_style(0xC0);
  add(text);
  OdDbDatabasePtr db = convert();
  auto t = only<OdDbText>(db.get());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->textString(), u"abc");
  EXPECT_EQ(t->horizontalMode(), OdDb::kTextCenter);
  EXPECT_EQ(t->verticalMode(), OdDb::kTextVertMid);
  // For aligned text the kit keeps two points, and both must be the same here.
  EXPECT_EQ(t->alignmentPoint(), t->position());
  EXPECT_TRUE(t->isMirroredInX() && t->isMirroredInY());
  EXPECT_EQ(t->textStyle(), db->getTextStyleStandardId());
  EXPECT_DOUBLE_EQ(t->widthFactor(), 1.0);  // the kernel's 0 means "as designed"
}

TEST_F(Export_Entities, HatchPatternsAndLoops) {
  auto* h = new GX_Hatch();
  auto& type = *h->get_hatchtype();
  type.name("ANSI31");
  type.patterntype(1);
  type.add_define_string("45,0,0,0,3.175");
  // The stored angle and scale are already part of the definition line, so the export has to take
  // them out again: kPi / 4 - kPi / 2 is -kPi / 4, written as 7 * kPi / 4, and the offset 3.175 /
  // 2 is 1.5875.
  type.savedwg_angle(kPi / 2);
  type.savedwg_scale(2.0);
  // Makes a triangle one unit wide starting at x. The first point isn't repeated at the end; the
  // closed flag stands for the last side.
  auto closed = [](double x) {
    auto* l = new Zy_Loop();
    for (Zy_Pt p : {Zy_Pt(x, 0), Zy_Pt(x + 1, 0), Zy_Pt(x + 1, 1)}) l->add(p);
    l->closed(true);
    return l;
  };
  auto* open = new Zy_Loop();
  for (int i = 0; i < 4; ++i) open->add(Zy_Pt(i, 5));
  open->closed(false);
  h->loop_list().add(closed(0));
  h->loop_list().add(closed(3));
  h->loop_list().add(open);
  add(h);
  auto* custom = new GX_Hatch();
  custom->get_hatchtype()->name("MINE");
  custom->get_hatchtype()->patterntype(2);
  custom->get_hatchtype()->add_define_string("90,0,0,0,5,2,-3");
  custom->get_hatchtype()->savedwg_scale(0.0);  // never divided by
  custom->loop_list().add(closed(0));
  add(custom);

  std::vector<OdDbEntityPtr> e = model(convert().get());
  ASSERT_EQ(e.size(), 2u);
  auto a = odCast<OdDbHatch>(e[0]);
  double angle, bx, by, ox, oy;
  std::vector<double> dashes;
  a->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes);
  EXPECT_NEAR(angle, 7 * kPi / 4, 1e-12);
  EXPECT_EQ((std::array<double, 4>{bx, by, ox, oy}), (std::array<double, 4>{0, 0, 0, 1.5875}));
  ASSERT_EQ(a->numLoops(), 3);
  // The closed loops are written as polylines, and the open one gets type 0 and is written as
  // edges: its four points give three edges, with none added to close it.
  EXPECT_EQ((std::array<int, 3>{a->loopTypeAt(0), a->loopTypeAt(1), a->loopTypeAt(2)}),
            (std::array<int, 3>{7, 7, 0}));
  EXPECT_EQ(a->loopAt(2).edges.size(), 3u);
  auto c = odCast<OdDbHatch>(e[1]);
  EXPECT_EQ(c->patternType(), OdDbHatch::kCustomDefined);
  c->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes);
  // A scale of zero leaves the definition undivided, so the offset stays 5 and the dashes stay 2
  // and -3. The hatch itself then reports scale 1.
  EXPECT_EQ((std::array<double, 2>{ox, oy}), (std::array<double, 2>{0, 5}));
  EXPECT_EQ(dashes, (std::vector<double>{2, -3}));
  EXPECT_EQ((std::array<double, 2>{c->patternAngle(), c->patternScale()}),
            (std::array<double, 2>{0, 1}));
}

TEST_F(Export_Entities, GroupsWriteTheirMembersWithTheirOwnData) {
  auto* g = new GX_Group();
  auto* line = new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0));
  auto* circle = new GX_Circle(Zy_Pt(0, 0), 1);
  line->system_id(3);
  circle->system_id(4);
  // These two members are in the group only and not in the drawing's list, so they reach the
  // database through the group alone.
  g->add_member(line, true);
  g->add_member(circle, true);
  // A member the editing operations added stays in the drawing's list and is written once.
  auto* shared = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(9, 9)));
  g->add_member(shared, false);
  add(g);
  std::vector<OdDbEntityPtr> e = model(convert().get());
  // The group adds no entity of its own. The shared line comes first, because it was added to the
  // drawing before the group, and the group's two members follow in the group's place.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(odCast<OdDbLine>(e[0])->endPoint().x, 9);
  EXPECT_EQ(odCast<OdDbLine>(e[1])->endPoint().x, 1);
  EXPECT_TRUE(odCast<OdDbCircle>(e[2]));
  // The first item is the application name, so the system id is the one after it. It is the
  // circle's own id, 4.
  EXPECT_EQ(e[2]->xData(u"KADREL")->next()->getInt32(), 4);
}

TEST_F(Export_Entities, DimensionsTakeTheirAngleFromTheKernelPoints) {
  // Makes a dimension 10 units long whose line runs 5 above the measured points, and returns it so
  // that a single call can still change it. The kind is in the low bits of the flag, and 0x40
  // picks the x axis for an ordinate.
  auto dim = [&](uint8_t flag, double angle) {
    auto* d = new GX_Dimension();
    d->flag(flag);
    d->dim_angle(angle);
    d->dim_pt2(Zy_Pt(0, 0));
    d->dim_pt3(Zy_Pt(10, 0));
    d->definition_pt(Zy_Pt(10, 5));
    d->text_mid(Zy_Pt(5, 5));
    d->real(GX_Dimension::r_text_angle, 0.5);
    d->dim_style().real_val(gx_dim::DIMASZ, 1.0);
    d->dim_style().real_val(gx_dim::DIMTXT, 2.0);
    d->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
    d->dim_style().int_val(gx_dim::DIMFIT, 1);
    d->measurement(10.0);
    return add(d);
  };
  dim(0, 0.0)->general().layer(add_layer("Dims"));  // the definition point square off point 3
  dim(0, kPi / 2);       // otherwise across it
  dim(0x46, 0.0);        // ordinate along x
  dim(0x06, 0.0);        // ordinate along y
  dim(0x07, 0.0);        // no such kind
  dim(0x00, 0.0)->measurement(0.0);  // nothing measured, no block
  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  // Six were added. The unknown kind 0x07 and the one with a measurement of zero are left out, and
  // the other four keep their order.
  ASSERT_EQ(e.size(), 4u);
  auto r0 = odCast<OdDbRotatedDimension>(e[0]);
  auto r1 = odCast<OdDbRotatedDimension>(e[1]);
  ASSERT_TRUE(r0 && r1);
  // Both dimensions have the same points and differ only in dim_angle, yet the rotations are 0 and
  // kPi. The rotation is worked out together with the points and isn't a copy of dim_angle.
  EXPECT_DOUBLE_EQ(r0->rotation(), 0.0);
  EXPECT_DOUBLE_EQ(r1->rotation(), kPi);
  EXPECT_DOUBLE_EQ(r0->textRotation(), 0.5);
  EXPECT_EQ(r0->layer(), u"Dims");
  EXPECT_DOUBLE_EQ(r0->measurement(), 10.0);
  EXPECT_TRUE(odCast<OdDbOrdinateDimension>(e[2])->isUsingXAxis());
  EXPECT_TRUE(odCast<OdDbOrdinateDimension>(e[3])->isUsingYAxis());
  // DIMATFIT and DIMTMOVE from the style's fit, the block from the kernel's geometry.
  EXPECT_EQ(r0->effectiveDimVars().getInt(OdDimVar::DIMATFIT), 1);
  auto block = odOpen<OdDbBlockTableRecord>(r0->dimBlockId());
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->isAnonymous());
  // The block's entities are counted by kind, since a cast to another kind gives null. Expected
  // are three lines, a filled solid at each end and the measurement text.
  int lines = 0, arrows = 0, texts = 0;
  for (auto it = block->newIterator(); !it.done(); it.step()) {
    lines += odCast<OdDbLine>(it.entity()) ? 1 : 0;
    arrows += odCast<OdDbSolid>(it.entity()) ? 1 : 0;
    texts += odCast<OdDbText>(it.entity()) ? 1 : 0;
  }
  EXPECT_EQ((std::array<int, 3>{lines, arrows, texts}), (std::array<int, 3>{3, 2, 1}));
}

// A dimension's block shows its style's arrows as the kernel draws them: an oblique tick a
// line across the tip, an architectural one a solid along the same stroke, 0.15 of the arrow
// size wide.
TEST_F(Export_Entities, DimensionBlocksShowTheStyleArrows) {
  struct Case {
    gx_dim_geom::Arrow_Shape shape;
    int lines, solids;
  };
  // Three lines are common to all the cases. The oblique style adds one line for each of its two
  // ticks, giving 5, while the other styles add two solids instead.
  const Case cases[] = {{gx_dim_geom::arrow_closed_filled, 3, 2},
                        {gx_dim_geom::arrow_oblique, 5, 0},
                        {gx_dim_geom::arrow_arch_tick, 3, 2}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The dimensions are stacked 20 apart, so a tick's height also tells which dimension it
    // belongs to.
    const double y = 20.0 * double(i);
    auto* d = new GX_Dimension();
    d->dim_pt2(Zy_Pt(0, y));
    d->dim_pt3(Zy_Pt(10, y));
    d->definition_pt(Zy_Pt(10, y + 5));
    d->text_mid(Zy_Pt(5, y + 5));
    d->dim_style().real_val(gx_dim::DIMASZ, 1.0);
    d->dim_style().real_val(gx_dim::DIMSCALE, 1.0);
    // The shape travels in a real-valued style variable, hence the cast.
    d->dim_style().real_val(gx_dim::ARROW_SHAPE, double(cases[i].shape));
    d->measurement(10.0);
    add(d);
  }
  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  ASSERT_EQ(e.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto dim = odCast<OdDbDimension>(e[i]);
    ASSERT_TRUE(dim);
    auto block = odOpen<OdDbBlockTableRecord>(dim->dimBlockId());
    ASSERT_TRUE(block);
    int lines = 0, solids = 0;
    for (auto it = block->newIterator(); !it.done(); it.step()) {
      lines += odCast<OdDbLine>(it.entity()) ? 1 : 0;
      auto solid = odCast<OdDbSolid>(it.entity());
      if (!solid) continue;
      ++solids;
      if (cases[i].shape != gx_dim_geom::arrow_arch_tick) continue;
      // The arrow size is 1, so a stroke spanning one unit in x and in y is sqrt(2) long, and its
      // width is 0.15 * 1.
      OdGePoint3d c[4];
      for (int k = 0; k < 4; ++k) solid->getPointAt(k, c[k]);
      auto apart = [](const OdGePoint3d& a, const OdGePoint3d& b) {
        return std::hypot(a.x - b.x, a.y - b.y);
      };
      // Corners across: along the stroke 0 to 1 and 2 to 3, across it 0 to 2; centred on a tip.
      EXPECT_NEAR(apart(c[0], c[1]), std::sqrt(2.0), 1e-9);
      EXPECT_NEAR(apart(c[2], c[3]), std::sqrt(2.0), 1e-9);
      EXPECT_NEAR(apart(c[0], c[2]), 0.15, 1e-9);
      const double cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4;
      const double cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4;
      // The two tips are at x = 0 and x = 10, and the walk doesn't say which solid belongs to
      // which, so either one is accepted.
      EXPECT_NEAR(std::min(std::fabs(cx), std::fabs(cx - 10)), 0.0, 1e-9);
      EXPECT_NEAR(cy, 20.0 * double(i) + 5, 1e-9);
    }
    EXPECT_EQ((std::array<int, 2>{lines, solids}),
              (std::array<int, 2>{cases[i].lines, cases[i].solids}));
  }
}

TEST_F(Export_Entities, LeadersTolerancesImagesAndOleFrames) {
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(5, 5), Zy_Pt(10, 5)};
  auto* leader = add(new GX_Leader(3, pts));
  leader->is_line(false);
  leader->arrow_head(false);
  leader->dim_style().real_val(gx_dim::DIMASZ, 1.5);
  auto* tol = add(new GX_Tolerance(Zy_Pt(1, 2), "{\\Fgdt;j}%%v0.1"));
  tol->set_height(3.5);
  tol->angle(kPi / 2);
  auto* image = add(new GX_Image());
  image->center(Zy_Pt(10, 10));
  image->width(10);
  image->height(5);
  image->angle(kPi / 2);
  auto* ole = add(new GX_Ole());
  // Sixteen bytes stand in front of the two that must survive: the frame's data is expected to
  // begin at 0xD0.
  std::vector<unsigned char> bytes(16, 0x11);
  bytes.push_back(0xD0);
  bytes.push_back(0xCF);
  ole->set_data(bytes.data(), int(bytes.size()));
  ole->set_upleft(Zy_Pt(0, 10));
  ole->set_width(4);
  ole->set_height(3);

  std::vector<OdDbEntityPtr> e = model(convert().get());
  ASSERT_EQ(e.size(), 4u);
  auto l = odCast<OdDbLeader>(e[0]);
  EXPECT_EQ(l->numVertices(), 3);
  EXPECT_TRUE(l->isSplined());
  EXPECT_FALSE(l->hasArrowHead());
  EXPECT_DOUBLE_EQ(l->dimasz(), 1.5);
  auto f = odCast<OdDbFcf>(e[1]);
  EXPECT_EQ(f->location(), (OdGePoint3d{1, 2, 0}));
  EXPECT_DOUBLE_EQ(f->dimtxt(), 3.5);
  EXPECT_NEAR(f->direction().y, 1.0, 1e-12);
  auto im = odCast<OdDbRasterImage>(e[2]);
  OdGePoint3d o;
  OdGeVector3d u, v;
  // The image is turned by kPi / 2, so its width of 10 points along +y and its height of 5 along
  // -x. The two vectors carry size and direction together.
  im->getOrientation(o, u, v);
  EXPECT_NEAR(u.x, 0, 1e-12);
  EXPECT_NEAR(u.y, 10, 1e-12);
  EXPECT_NEAR(v.x, -5, 1e-12);
  EXPECT_NEAR(v.y, 0, 1e-12);
  EXPECT_EQ(im->displayOptions(), OdDbRasterImage::kShow | OdDbRasterImage::kShowUnAligned);
  auto frame = odCast<OdDbOle2Frame>(e[3]);
  EXPECT_EQ(frame->data(), (std::vector<uint8_t>{0xD0, 0xCF}));
  // The frame starts at (0, 10) and y grows upwards, so the lower right corner is (0 + 4, 10 - 3).
  EXPECT_EQ(frame->position().lowRight, (OdGePoint3d{4, 7, 0}));
}

TEST_F(Export_Entities, TheActiveViewportShowsWhatTheViewShows) {
  GX_Draw_Render* view = op.draw_render();
  ASSERT_TRUE(view);
  // The two corners are opposite, with the left top one higher in y. The viewport stores a centre
  // and a size instead: the midpoint (200, 150) and the differences 400 and 300.
  view->lt() = Zy_Pt(0, 300);
  view->rb() = Zy_Pt(400, 0);
  OdDbDatabasePtr db = convert();
  auto vp = odOpen<OdDbViewportTableRecord>(db->activeViewportId());
  EXPECT_EQ(vp->centerPoint(), (OdGePoint2d{200, 150}));
  EXPECT_EQ((std::array<double, 2>{vp->width(), vp->height()}), (std::array<double, 2>{400, 300}));
}

TEST_F(Export_Entities, ParagraphTracedAndArcTexts) {
  struct Para {
    Zy_Pt dir;
    char attach;
    int32_t spacing;
    double rotation;
    int attachment;
    OdDb::LineSpacingStyle style;
  };
  // The direction's length plays no part, only its angle. Attachments 0 and 10 are outside 1 to 9
  // and become 1, while 5 is kept. Spacing 1 means at least, and the values 2 and 0 both give
  // exact spacing.
  const Para paras[] = {{Zy_Pt(0, -1), 0, 2, 3 * kPi / 2, 1, OdDb::kExactly},
                        {Zy_Pt(3, 0), 5, 1, 0.0, 5, OdDb::kAtLeast},
                        {Zy_Pt(-2, -2), 10, 0, 5 * kPi / 4, 1, OdDb::kExactly}};
  for (const Para& p : paras) {
    auto* m = new GX_Mtext(Zy_Pt(1, 1), "line\\Pnext");
    m->direction(p.dir);
    m->set_attachpt(p.attach);
    m->set_linespacing_style(p.spacing);
    m->set_linespacing_factor(1.0);
    m->set_base_ht(2.5);
    add(m);
  }
  GX_Layer* layer = add_layer("Notes");
  auto* trace = new GX_Trace_Text();
  trace->str("abcde");
  trace->height(1.0);
  const Zy_Pt path[2] = {Zy_Pt(0, 0), Zy_Pt(20, 0)};
  trace->pt_set(Zy_Pt_Set(path, 2));
  // Splits the text into one piece per letter along the path. It has to run before the count of
  // pieces is used below.
  trace->build_draw();
  // The layer is set after the pieces were built, and the exported texts must still be on it.
  trace->general().layer(layer);
  add(trace);
  add(new GX_Arc_Text(Zy_Pt(0, 0), 0.0, kPi, 10.0, "Standard", "arc"))->height(2.0);

  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  // Three paragraphs, five letters and two entities for the arc text: positions 0 to 2, 3 to 7,
  // and 8 and 9.
  ASSERT_EQ(e.size(), 3u + trace->text_list().size() + 2u);
  for (size_t i = 0; i < std::size(paras); ++i) {
    SCOPED_TRACE(i);
    auto m = odCast<OdDbMText>(e[i]);
    ASSERT_TRUE(m);
    // Compares modulo a full turn, so -kPi / 2 and 3 * kPi / 2 count as the same rotation.
    EXPECT_NEAR(std::remainder(m->rotation() - paras[i].rotation, 2 * kPi), 0.0, 1e-12);
    EXPECT_EQ(int(m->attachment()), paras[i].attachment);
    EXPECT_EQ(m->lineSpacingStyle(), paras[i].style);
    EXPECT_EQ(m->contents(), u"line\\Pnext");
  }
  ASSERT_EQ(trace->text_list().size(), 5u);
  for (size_t i = 3; i < 8; ++i) {
    auto t = odCast<OdDbText>(e[i]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->layer(), u"Notes");
  }
  auto arc = odCast<OdDbArc>(e[8]);
  auto aligned = odCast<OdDbArcAlignedText>(e[9]);
  ASSERT_TRUE(arc && aligned);
  // An arc text becomes an arc and a text that refers to it by id. The extended data goes on the
  // text only, so the system id isn't given to two entities.
  EXPECT_FALSE(arc->xData(u"KADREL"));
  EXPECT_TRUE(aligned->xData(u"KADREL"));
  EXPECT_EQ(aligned->arcId(), arc->objectId());
  EXPECT_EQ(aligned->textString(), u"arc");
  EXPECT_DOUBLE_EQ(aligned->textSize(), 2.0);
}

TEST_F(Export_Entities, AHatchPictureBecomesAClippedImageOverItsRectangle) {
  Temp_Dir dir;
  const std::string png = dir.file("fill.png");
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  // The loop is half of the rectangle, a triangle through a, the corner below b and b. The
  // rectangle is set separately, and it, not the loop, gives the picture its place and size.
  auto pictured = [&](const Zy_Pt& a, const Zy_Pt& b) {
    auto* h = new GX_Hatch();
    h->backround().init_image(png.c_str());
    auto* loop = new Zy_Loop();
    for (Zy_Pt p : {a, Zy_Pt(b.x, a.y), b}) loop->add(p);
    loop->closed(true);
    h->loop_list().add(loop);
    h->rect().set_rect(a, b);
    return add(h);
  };
  pictured(Zy_Pt(0, 0), Zy_Pt(10, 5));
  pictured(Zy_Pt(0, 0), Zy_Pt(0, 5));  // no width: nothing to place, nothing divided by it
  OdDbDatabasePtr db = convert();
  std::vector<OdDbEntityPtr> e = model(db.get());
  // The hatch without width leaves nothing behind, not even a plain hatch.
  ASSERT_EQ(e.size(), 1u);
  auto im = odCast<OdDbRasterImage>(e[0]);
  ASSERT_TRUE(im);
  OdGePoint3d o;
  OdGeVector3d u, v;
  im->getOrientation(o, u, v);
  // The picture is stretched over the whole rectangle, 10 by 5, and the clip then cuts it down to
  // the loop.
  EXPECT_EQ((std::array<double, 4>{u.x, u.y, v.x, v.y}), (std::array<double, 4>{10, 0, 0, 5}));
  EXPECT_TRUE(im->isClipped());
  // The loop in pixels of the picture, closed.
  const std::vector<OdGePoint2d>& clip = im->clipBoundary();
  ASSERT_EQ(clip.size(), 4u);
  // 40 pixels over 10 units and 20 over 5 are both 4 pixels per unit, so the drawing's (10, 0) and
  // (10, 5) become (40, 0) and (40, 20).
  EXPECT_EQ(clip[1], (OdGePoint2d{40, 0}));
  EXPECT_EQ(clip[2], (OdGePoint2d{40, 20}));
  EXPECT_EQ(clip[3], clip[0]);
  auto def = odOpen<OdDbRasterImageDef>(im->imageDefId());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->size(), (OdGePoint2d{40, 20}));
  EXPECT_EQ(odUtf8(def->sourceFileName()), png);
}

}  // namespace
