#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/text/gx_annotation_index.h"
#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_shp_library.h"
#include "tests/entities/entity_test_util.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

// A rotated dimension from (0, 0) to (10, 0) with its line at y = 5.
GX_Dimension* rotated_dimension() {
  auto* d = new GX_Dimension;
  d->dim_pt2(Zy_Pt(0, 0));
  d->dim_pt3(Zy_Pt(10, 0));
  d->definition_pt(Zy_Pt(10, 5));
  d->text_mid(Zy_Pt(5, 8));
  d->build_draw();
  return d;
}

bool picks(GX_Dimension& d, const Zy_Pt& p, int& code) {
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int index = 0;
  return d.pick(p, scratch, 0.1, snapped, code, index, nullptr);
}

}  // namespace

TEST(Dimension, BuildsMeasuresAndPicks) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  EXPECT_DOUBLE_EQ(d->measurement(), 10.0);
  EXPECT_STREQ(d->dim_text().ascii(), "10.0000");
  ASSERT_NE(d->draw_node(), nullptr);
  int code = 0;
  EXPECT_TRUE(picks(*d, Zy_Pt(5, 5.05), code));  // the dimension line
  EXPECT_EQ(code, 2063);
  EXPECT_TRUE(picks(*d, Zy_Pt(0, 3), code));  // the first extension line
  EXPECT_TRUE(picks(*d, Zy_Pt(10, 3), code));  // the second
  EXPECT_FALSE(picks(*d, Zy_Pt(20, 20), code));
  {
    // Inside the arrow head at (10, 5), clear of the dimension line: snapped where it was picked.
    Zy_Pt_List scratch;
    Zy_Pt snapped;
    int index = 0;
    ASSERT_TRUE(d->pick(Zy_Pt(8, 5.3), scratch, 0.1, snapped, code, index, nullptr));
    expect_pt(snapped, 8, 5.3);
  }
  // Extents cover the extension lines (EXE 2 beyond the dimension line) from their origins.
  EXPECT_GE(d->rect().lt().y, 7.0);
  EXPECT_NEAR(d->rect().rb().y, 0.0, 1e-9);

  // Quick translation moves points and display together.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  d->translate(Zy_Tran(identity, Zy_Vec(100, 0, 0), 1.0), 1);
  expect_pt(d->dim_pt3(), 110, 0);
  EXPECT_TRUE(picks(*d, Zy_Pt(105, 5.05), code));
  EXPECT_TRUE(picks(*d, Zy_Pt(110, 3), code));
  EXPECT_FALSE(picks(*d, Zy_Pt(5, 5.05), code));
}

TEST(Dimension, KindsSixAndSevenAndDegeneratePointsBuildNothing) {
  GX_Dimension d;
  d.flag(6);
  d.build_draw();
  ASSERT_NE(d.draw_node(), nullptr);
  EXPECT_TRUE(static_cast<GX_Draw_Nodes*>(d.draw_node())->node_list().is_empty());
  // A radius dimension with every point at one place: no node, no NaN extents.
  d.flag(4);
  d.build_draw();
  EXPECT_TRUE(std::isfinite(d.rect().lt().x));
}

TEST(Dimension, PropertyCodes) {
  using namespace gx_prop;
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  EXPECT_EQ(d->get_real(prop_dim_measurement, 0), 10.0);
  d->set_real(prop_dim_measurement, 3.0, 0);
  EXPECT_EQ(d->measurement(), 10.0);
  d->set_real(-140 - gx_dim::DIMASZ, 5.0, 0);
  EXPECT_EQ(d->dim_style().real_val(gx_dim::DIMASZ), 5.0);
  d->set_int(-230 - gx_dim::DIMDEC, 2, 0);
  EXPECT_EQ(d->get_int(-234, 0), 2);
  const int32_t entity_colour = d->get_int(prop_colour, 0);
  d->set_int(prop_dim_line_colour, 0x0000FF, 0);
  EXPECT_EQ(d->dim_style().color(gx_dim::DIMCLRD), 0x0000FF);
  d->general().color(entity_colour);
  EXPECT_EQ(d->get_int(prop_dim_ext_colour, 0), 0x00FFFF);
  d->number(0);
  d->number(-5);
  EXPECT_EQ(d->number(), 0);
  d->set_int(prop_dim_number, -5, 0);
  EXPECT_EQ(d->get_int(prop_dim_number, 0), -5);
  d->set_string(prop_dim_user_string, "ABC", 0);
  EXPECT_STREQ(d->get_string(prop_user_string, 0), "ABC");
  d->build_draw();
  EXPECT_STREQ(d->dim_text().ascii(), "10.00");
}

TEST(Dimension, NamedRealsAreTheIndexedOnes) {
  GX_Dimension d;
  d.leader_len(1);
  d.dim_angle(2);
  d.hor_dir(3);
  d.oblique_angle(4);
  d.text_angle(5);
  d.block_angle(6);
  const int order[] = {GX_Dimension::r_leader_len, GX_Dimension::r_dim_angle,
                       GX_Dimension::r_hor_dir,    GX_Dimension::r_oblique,
                       GX_Dimension::r_text_angle, GX_Dimension::r_block_angle};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.real(order[i]), i + 1.0) << i;
  EXPECT_EQ(d.leader_len() + d.hor_dir() + d.oblique_angle() + d.text_angle() + d.block_angle(),
            1 + 3 + 4 + 5 + 6);
  EXPECT_EQ(d.dim_style_star(), &d.dim_style());
}

TEST(Dimension, RecordRoundTripAndDamagedRecords) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  d->flag(0x0B);  // diameter, with upper bits that must survive
  d->definition_pt(Zy_Pt(-5, 0));
  d->dim_pt4(Zy_Pt(5, 0));
  d->dim_style().color(gx_dim::DIMCLRT, 0x112233);
  d->dim_style().real_val(gx_dim::DIMGAP, 0.5);
  d->set_int(gx_prop::prop_dim_number, 12, 0);
  d->dim_angle(0.25);
  GX_Drawing source;
  gx_set_dimension_index(source, 77);
  Record_Writer w;
  w.io.drawing(&source);
  ASSERT_EQ(d->serialize(w.io), gx_result::ok);
  const Bytes bytes = w.bytes();

  GX_Drawing drawing;
  ASSERT_EQ(read_into(drawing, bytes), gx_result::ok);
  auto* read = only_entity<GX_Dimension>(drawing);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->flag(), 0x0B);
  EXPECT_EQ(read->kind(), 3);
  expect_pt(read->definition_pt(), -5, 0);
  expect_pt(read->dim_pt4(), 5, 0);
  expect_pt(read->text_mid(), 5, 8);
  EXPECT_EQ(read->dim_angle(), 0.25);
  EXPECT_EQ(read->number(), 12);
  EXPECT_EQ(gx_annotation_indexes(&drawing).dimension, 77);
  EXPECT_EQ(read->dim_style().color(gx_dim::DIMCLRT), 0x112233);
  EXPECT_EQ(read->dim_style().real_val(gx_dim::DIMGAP), 0.5);
  EXPECT_EQ(read->insert(), nullptr);

  // Before version 474 the record ends without the pseudo-block byte.
  Bytes old(bytes.begin(), bytes.end() - 1);
  GX_Drawing d473;
  ASSERT_EQ(read_into(d473, old, 473), gx_result::ok);
  EXPECT_EQ(only_entity<GX_Dimension>(d473)->number(), 12);

  // Cut short, or a point that is no number: refused, nothing added.
  Bytes cut(bytes.begin(), bytes.end() - 20);
  Bytes nan = bytes;
  const size_t reals_end = bytes.size() - 1 - 8 - 8 - 8;
  for (int k = 1; k <= 8; ++k) nan[reals_end - k] = 0xFF;  // block_angle
  for (const Bytes* b : {&cut, &nan}) {
    GX_Drawing bad;
    EXPECT_NE(read_into(bad, *b), gx_result::ok);
    EXPECT_EQ(bad.object_list().count(), 0);
  }
}

// The points and reals most dimensions leave at zero are kept apart only once one is set:
// unset, they still answer, move, save and copy as values of their own would.
TEST(Dimension, ValuesLeftUnsetAnswerAsSetOnes) {
  using Get = const Zy_Pt& (GX_Dimension::*)() const;
  const Get unset[] = {&GX_Dimension::insert_pt, &GX_Dimension::dim_pt4, &GX_Dimension::arcdef_pt};
  {
    // A move takes the origin along, as it takes a point set there.
    std::unique_ptr<GX_Dimension> d(rotated_dimension());
    d->translate(translate_transf(Zy_Vec(1, 2, 3)), 0);
    for (Get g : unset) expect_pt((*d.*g)(), 1, 2, 3);
    expect_pt(d->dim_pt3(), 11, 2, 3);
  }
  // Negative zeros keep their sign through a save and a read: the record is the same bytes.
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  d->leader_len(-0.0);
  d->block_angle(-0.0);
  d->dim_pt4(Zy_Pt(-0.0, 0.0, -0.0));
  GX_Drawing drawing;
  const Bytes bytes = record_of(*d);
  ASSERT_EQ(read_into(drawing, bytes), gx_result::ok);
  auto* read = only_entity<GX_Dimension>(drawing);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(std::signbit(read->leader_len()));
  EXPECT_TRUE(std::signbit(read->dim_pt4().z));
  // The points, reals, number, index and block byte end the record (the attribute records
  // before them carry the reading drawing's own ids).
  const auto tail = [](const Bytes& b) { return Bytes(b.end() - (7 * 24 + 9 * 8 + 1), b.end()); };
  EXPECT_EQ(tail(record_of(*read)), tail(bytes));

  // A plain dimension copied over one with such values leaves them zero, not as they were.
  std::unique_ptr<GX_Dimension> plain(rotated_dimension());
  std::unique_ptr<GX_Dimension> target(rotated_dimension());
  target->arcdef_pt(Zy_Pt(7, 7));
  target->text_angle(0.5);
  GX_Object* t = target.get();
  ASSERT_TRUE(plain->copy_to(t));
  expect_pt(target->arcdef_pt(), 0, 0);
  EXPECT_EQ(target->text_angle(), 0.0);
  EXPECT_EQ(tail(record_of(*target)), tail(record_of(*plain)));
}

TEST(Dimension, CopyCarriesThePrivateStyle) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  d->flag(4);
  d->set_int(gx_prop::prop_dim_line_colour, 0x00AA00, 0);
  d->set_real(-140 - gx_dim::DIMTXT, 7.0, 0);
  GX_Object* target = nullptr;
  ASSERT_TRUE(d->copy_to(target));
  std::unique_ptr<GX_Object> owned(target);
  auto* c = dynamic_cast<GX_Dimension*>(target);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind(), 4);
  EXPECT_EQ(c->dim_style().color(gx_dim::DIMCLRD), 0x00AA00);
  EXPECT_EQ(c->dim_style().real_val(gx_dim::DIMTXT), 7.0);
  expect_pt(c->definition_pt(), 10, 5);
  GX_Dim_Style other;
  GX_Object* wrong = &other;
  EXPECT_FALSE(d->copy_to(wrong));
}

// Dimensions of one style may share their private style (the import's do): a build on a
// turned line leaves it as it was, and a change goes to the changed dimension's own copy.
TEST(Dimension, ASharedPrivateStyleStaysAsItWas) {
  auto style = std::make_shared<GX_Dim_Style>();
  style->real_val(gx_dim::DIMTXT, 2.5);
  GX_Dimension turned(style), level(style);
  turned.dim_pt2(Zy_Pt(0, 0));
  turned.dim_pt3(Zy_Pt(10, 10));
  turned.definition_pt(Zy_Pt(10, 15));
  turned.text_mid(Zy_Pt(5, 12));
  turned.dim_angle(0.5);
  const double angle = style->text_style().angle(), height = style->text_style().height();
  turned.build_draw();
  ASSERT_NE(turned.draw_node(), nullptr);
  EXPECT_EQ(style->text_style().angle(), angle);
  EXPECT_EQ(style->text_style().height(), height);
  EXPECT_EQ(&std::as_const(turned).dim_style(), style.get());
  turned.set_real(-140 - gx_dim::DIMTXT, 7.0, 0);
  EXPECT_EQ(std::as_const(turned).dim_style().real_val(gx_dim::DIMTXT), 7.0);
  EXPECT_EQ(std::as_const(level).dim_style().real_val(gx_dim::DIMTXT), 2.5);
  level.dim_style().color(gx_dim::DIMCLRD, 0x00AA00);
  EXPECT_NE(style->color(gx_dim::DIMCLRD), 0x00AA00);
}

TEST(Dimension, DrawingStyleByExactName) {
  GX_Drawing drawing;
  auto* s = new GX_Dim_Style;
  s->name("Iso");
  s->real_val(gx_dim::DIMASZ, 9.0);
  drawing.dim_style_list().add_tail(s);
  GX_Dimension d;
  d.dim_style(&drawing, "ISO");
  EXPECT_EQ(d.dim_style().real_val(gx_dim::DIMASZ), 3.0);
  d.dim_style(&drawing, "Iso");
  EXPECT_EQ(d.dim_style().real_val(gx_dim::DIMASZ), 9.0);
  d.dim_style(nullptr, "Iso");
}

TEST(Dimension, EachPieceIsDrawnInItsOwnColour) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  d->dim_style().color(gx_dim::DIMCLRE, 0x0000FF);
  d->dim_style().color(gx_dim::DIMCLRT, 0x00FF00);
  d->dim_style().color(gx_dim::DIMCLRD, 0xFF0000);
  d->build_draw();
  // Drawing units to pixels: x 10 + 5x, y 50 - 5y; the dimension line runs at pixel row 25
  // from x 10 to 60, the inside arrow heads 15 pixels long.
  Zy_Tran view = scale_transf(5.0, -5.0, 1.0) * translate_transf(Zy_Vec(10, 50, 0));
  for (bool on_dc : {false, true}) {
    Raster r(120, 70);
    // Whatever colour the surface or device context held before must not leak in.
    r.q.SetColor(0xFFFFFF, false);
    GX_Paint_Scope stale(r.q.GetDC(), PS_SOLID, 0, 0xFFFFFF);
    d->draw(on_dc ? r.q.GetDC() : nullptr, r.q, view);
    EXPECT_EQ(r.at(57, 25) & 0xFFFFFF, 0xFF0000u) << on_dc;  // arrow head by the tip
    EXPECT_EQ(r.at(13, 25) & 0xFFFFFF, 0xFF0000u) << on_dc;
    EXPECT_EQ(r.at(10, 40) & 0xFFFFFF, 0x0000FFu) << on_dc;  // first extension line
    EXPECT_GT(r.count(0x00FF00), 10) << on_dc;               // the text
    EXPECT_EQ(r.count(0xFFFFFF), 0) << on_dc;
  }
}

// Pieces of one colour (extension lines, dimension line or arc, extra lines) share a node;
// drawn on either surface, picked and marked, a dimension must show just as it does when
// each colour is its own and no two pieces share.
TEST(Dimension, PiecesOfOneColourShowAsWhenApart) {
  struct Case {
    const char* name;
    int kind;
    Zy_Pt p2, p3, p4, def, text, arc;
  };
  const Case cases[] = {
      {"rotated", gx_dim_geom::kind_rotated, {0, 0}, {10, 0}, {}, {10, 5}, {5, 8}, {}},
      {"rotated, arrows outside", gx_dim_geom::kind_rotated, {0, 0}, {1, 0}, {}, {1, 5}, {6, 8}, {}},
      {"aligned", gx_dim_geom::kind_aligned, {0, 0}, {8, 6}, {}, {5, 10}, {3, 9}, {}},
      // The arc passes both lines' ends, so each has an extension line from its end.
      {"angular, two lines", gx_dim_geom::kind_angular_2_lines, {6, 0}, {2, 0}, {0, 6}, {0, 2}, {5, 5}, {6, 6}},
      {"diameter, text outside", gx_dim_geom::kind_diameter, {}, {}, {5, 0}, {-5, 0}, {10, 3}, {}},
      {"radius", gx_dim_geom::kind_radius, {}, {}, {5, 0}, {0, 0}, {8, 3}, {}},
      {"angular, three points", gx_dim_geom::kind_angular_3_points, {10, 0}, {0, 10}, {0, 0}, {5, 5}, {20, 30}, {}},
  };
  // x 40 + 5x, y 80 - 5y: drawing units -6..18 across, -6..13 up.
  Zy_Tran view = scale_transf(5.0, -5.0, 1.0) * translate_transf(Zy_Vec(40, 80, 0));
  struct Shown {
    std::vector<bool> on_surface, on_dc, marks;
    std::vector<std::string> picks;
  };
  auto mask = [](Raster& r) {
    std::vector<bool> m;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) m.push_back((r.at(x, y) & 0xFFFFFF) != 0);
    return m;
  };
  auto show = [&](const Case& c, COLORREF ext) {
    GX_Dimension d;
    d.flag(uint8_t(c.kind));
    d.dim_pt2(c.p2);
    d.dim_pt3(c.p3);
    d.dim_pt4(c.p4);
    d.definition_pt(c.def);
    d.text_mid(c.text);
    d.arcdef_pt(c.arc);
    d.dim_style().color(gx_dim::DIMCLRD, 0xFF0000);
    d.dim_style().color(gx_dim::DIMCLRE, ext);
    d.dim_style().color(gx_dim::DIMCLRT, 0x00FF00);
    d.build_draw();
    Shown s;
    Raster a(140, 120), b(140, 120), k(140, 120);
    d.draw(nullptr, a.q, view);
    d.draw(b.q.GetDC(), b.q, view);
    {
      // Key points take the pen selected.
      GX_Paint_Scope white(k.q.GetDC(), PS_SOLID, 0, 0xFFFFFF);
      d.draw_key_point(k.q.GetDC(), k.q, view);
    }
    s.on_surface = mask(a);
    s.on_dc = mask(b);
    s.marks = mask(k);
    for (double y = -6; y <= 13; y += 0.25)
      for (double x = -6; x <= 18; x += 0.25) {
        Zy_Pt_List scratch;
        Zy_Pt snapped;
        int code = 0, index = 0;
        if (d.pick(Zy_Pt(x, y), scratch, 0.1, snapped, code, index, nullptr))
          s.picks.push_back(std::to_string(x) + "," + std::to_string(y) + ": " +
                            std::to_string(code) + " " + std::to_string(snapped.x) + "," +
                            std::to_string(snapped.y));
      }
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown shared = show(c, 0xFF0000), apart = show(c, 0x0000FF);
    EXPECT_GT(std::count(shared.on_surface.begin(), shared.on_surface.end(), true), 40);
    EXPECT_GT(shared.picks.size(), 10u);
    EXPECT_TRUE(shared.on_surface == apart.on_surface);
    EXPECT_TRUE(shared.on_dc == apart.on_dc);
    EXPECT_TRUE(shared.marks == apart.marks);
    EXPECT_EQ(shared.picks, apart.picks);
  }
  // The two-line angle marks its extension lines' origins, the lines' ends (6, 0) and (0, 6).
  const Shown angle = show(cases[3], 0xFF0000);
  auto lit_near = [&](int px, int py) {
    for (int y = py - 3; y <= py + 3; ++y)
      for (int x = px - 3; x <= px + 3; ++x)
        if (angle.marks[size_t(y) * 140 + size_t(x)]) return true;
    return false;
  };
  EXPECT_TRUE(lit_near(70, 80));
  EXPECT_TRUE(lit_near(40, 50));
}

TEST(Dimension, AngularTextStaysWhereTheUserPutIt) {
  // Three points: vertex at the origin, arms along +x and +y, arc through (5, 5).
  GX_Dimension d;
  d.flag(gx_dim_geom::kind_angular_3_points);
  d.dim_pt4(Zy_Pt(0, 0));
  d.dim_pt2(Zy_Pt(10, 0));
  d.dim_pt3(Zy_Pt(0, 10));
  d.definition_pt(Zy_Pt(5, 5));
  d.text_mid(Zy_Pt(20, 30));
  d.build_draw();
  EXPECT_NEAR(d.measurement(), 90.0, 1e-9);
  expect_pt(d.drawn_text_pos(), 5, 5, 0, 1e-9);  // the arc middle
  expect_pt(d.text_mid(), 20, 30);               // kept
  d.flag(gx_dim_geom::kind_angular_3_points | GX_Dimension::flag_text_moved);
  d.build_draw();
  expect_pt(d.drawn_text_pos(), 20, 30);
  // The text node is laid out there too (a gap above it).
  EXPECT_GT(d.text_rect().lt().x, 15);
  EXPECT_GT(std::min(d.text_rect().lt().y, d.text_rect().rb().y), 25);
}

TEST(Dimension, TheUsersTextReplacesTheMeasuredValue) {
  auto width = [](const char* user) {
    std::unique_ptr<GX_Dimension> d(rotated_dimension());
    if (user) d->string() = user;
    d->build_draw();
    EXPECT_DOUBLE_EQ(d->measurement(), 10.0);
    return std::fabs(d->text_rect().rb().x - d->text_rect().lt().x);
  };
  const double measured = width(nullptr), ten = width("10.0000");
  ASSERT_GT(measured, 0.0);
  EXPECT_NEAR(ten, measured, 1e-9);
  EXPECT_GT(width("platewidth"), measured * 1.2);
  // "<>" stands for the measured value, wherever it stands and how often.
  EXPECT_NEAR(width("W=<>"), width("W=10.0000"), 1e-9);
  EXPECT_NEAR(width("<>-<>"), width("10.0000-10.0000"), 1e-9);
}

// As texts paint them: an imported dimension draws its own text where its block's text stood.
TEST(Dimension, TrueTypeTextIsFilled) {
  for (const char* font : {"txt.shx", "simhei.ttf"}) {
    GX_Dimension d;
    d.dim_pt2(Zy_Pt(0, 0));
    d.dim_pt3(Zy_Pt(10, 0));
    d.definition_pt(Zy_Pt(10, 5));
    d.text_mid(Zy_Pt(5, 8));
    d.dim_style().text_style().font_lib(font);
    d.build_draw();
    auto* nodes = dynamic_cast<GX_Draw_Nodes*>(d.draw_node());
    ASSERT_NE(nodes, nullptr) << font;
    // The text is the last node made.
    auto* text = dynamic_cast<GX_Draw_Dim_Text*>(nodes->node_list().tail());
    ASSERT_NE(text, nullptr) << font;
    EXPECT_GT(text->strokes().total_count(), 0) << font;
    EXPECT_EQ(text->strokes().closed(), std::string(font) == "simhei.ttf") << font;
  }
}

// The text style a build lays the text out with is kept for the next builds: changed in place,
// the next build takes the change.
TEST(Dimension, ATextStyleChangedInPlaceIsLaidOutByTheNextBuild) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  auto text = [&] {
    auto* nodes = dynamic_cast<GX_Draw_Nodes*>(d->draw_node());
    return nodes ? dynamic_cast<GX_Draw_Dim_Text*>(nodes->node_list().tail()) : nullptr;
  };
  d->dim_style().text_style().font_lib("txt.shx");
  d->build_draw();
  ASSERT_NE(text(), nullptr);
  EXPECT_FALSE(text()->strokes().closed());
  d->dim_style().text_style().font_lib("simhei.ttf");
  d->build_draw();
  ASSERT_NE(text(), nullptr);
  EXPECT_TRUE(text()->strokes().closed());
}

// A font loaded anew under the same style is laid out again by the next build, not taken from
// the bounds kept for the style's text.
TEST(Dimension, AFontLoadedAnewIsMeasuredAgain) {
  GX_Shp_Library font;
  ASSERT_TRUE(font.load_text("*0,4,m\n10,2,2,0\n*65,3,\n8,(2,10),0\n"));
  std::unique_ptr<GX_Dimension> d(rotated_dimension());
  d->string() = "A";
  d->dim_style().text_style().font_lib(&font);
  auto width = [&] {
    d->build_draw();
    return d->text_rect().rb().x - d->text_rect().lt().x;
  };
  const double narrow = width();
  ASSERT_GT(narrow, 0.0);
  ASSERT_TRUE(font.load_text("*0,4,m\n10,2,2,0\n*65,3,\n8,(9,10),0\n"));
  EXPECT_GT(width(), 3.0 * narrow);
  d->dim_style().text_style().font_lib(static_cast<GX_Font_Library*>(nullptr));
}

TEST(Arrow, ThePainterDrawsTheArrowHeadTriangle) {
  // Tip at pixel (5, 20), 3 long and 1 wide, ten pixels a unit.
  Zy_Tran view = scale_transf(10.0, -10.0, 1.0) * translate_transf(Zy_Vec(5, 20, 0));
  int lit_first = -1;
  for (uint8_t kind : {uint8_t(0), uint8_t(7)}) {
    Raster r(40, 40);
    GX_Paint_Scope paint(r.q.GetDC(), PS_SOLID, 0, 0x00FF00);
    Zy_Pt tip(0, 0, 0);
    double len = 3.0, wide = 1.0;
    g_arrow.draw(r.q.GetDC(), view, kind, tip, Zy_Uvec(1, 0, 0), len, wide);
    EXPECT_EQ(r.at(30, 17) & 0xFFFFFF, 0x00FF00u);  // base corners at y 15 and 25
    EXPECT_EQ(r.at(30, 23) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(r.at(10, 16) & 0xFFFFFF, 0u);         // narrow near the tip
    EXPECT_EQ(r.at(37, 20) & 0xFFFFFF, 0u);         // nothing past the base
    const int lit = r.count(0x00FF00);
    if (lit_first < 0) lit_first = lit;
    EXPECT_EQ(lit, lit_first);  // every kind draws the same shape
  }
}

TEST(Dimension, Version466RecordsHaveNoNumberAndAShorterStyle) {
  std::unique_ptr<GX_Dimension> d(rotated_dimension());  // dim_text "10.0000"
  d->dim_style().real_val(gx_dim::DIMGAP, 0.5);
  d->set_int(gx_prop::prop_dim_number, 12, 0);
  Bytes bytes = record_of(*d);
  // From the end: pseudo-block byte, index, number, measurement, six reals, seven points,
  // the three texts and the kind byte; before them the style's two show bytes and its
  // eighteenth real, which a 466 style does not have.
  const size_t style_end = bytes.size() - (1 + 8 + 8 + 8 + 6 * 8 + 7 * 24 + (4 + 7) + 4 + 4 + 1);
  Bytes old(bytes.begin(), bytes.begin() + std::ptrdiff_t(style_end - 2 - 8));
  old.insert(old.end(), bytes.begin() + std::ptrdiff_t(style_end), bytes.end() - 17);
  GX_Drawing drawing;
  gx_set_dimension_index(drawing, 9);
  ASSERT_EQ(read_into(drawing, old, 466), gx_result::ok);
  auto* read = only_entity<GX_Dimension>(drawing);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->number(), 0);
  EXPECT_EQ(gx_annotation_indexes(&drawing).dimension, 9);
  EXPECT_EQ(read->dim_style().real_val(gx_dim::DIMGAP), 0.5);
  EXPECT_TRUE(read->dim_style().show_value());
  expect_pt(read->definition_pt(), 10, 5);
  expect_pt(read->text_mid(), 5, 8);
  EXPECT_DOUBLE_EQ(read->measurement(), 10.0);
}
