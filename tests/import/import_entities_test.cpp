// Drawings of every kind, written by ezdxf in several versions, opened into a kernel drawing
// and checked entity by entity.

#include <cmath>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "tests/import/import_test_util.h"

using namespace importtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

#define EXPECT_XYZ(p, X, Y, Z)  \
  do {                          \
    const Zy_Pt q_ = (p);       \
    EXPECT_NEAR(q_.x, X, 1e-9); \
    EXPECT_NEAR(q_.y, Y, 1e-9); \
    EXPECT_NEAR(q_.z, Z, 1e-9); \
  } while (0)

class Kinds : public Import_Test, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    NEED_FIXTURES();
    ASSERT_TRUE(open(fixture(std::string("kinds_") + GetParam() + ".dxf"))) << error;
    // The fixtures' TRACE is the one thing opened as another kind.
    ASSERT_EQ(ui.count(), 1u);
    EXPECT_EQ(ui.entries()[0].text,
              "Opened otherwise than the file had them (a DWG or DXF save writes them back where "
              "not edited): 1 TRACE as SOLID.");
  }
  bool r12() const { return std::string(GetParam()) == "R12"; }
};

TEST_P(Kinds, TablesAndHeader) {
  GX_Layer* walls = layer("WALLS");
  ASSERT_TRUE(walls);
  EXPECT_EQ(walls->color(), 0x0000FFu);  // index 1 is red
  ASSERT_TRUE(walls->line_type());
  EXPECT_STREQ(walls->line_type()->name(), "DASHED");
  ASSERT_TRUE(layer("OFF"));
  EXPECT_FALSE(layer("OFF")->visibility());
  EXPECT_EQ(layer("OFF")->color(), 0x00FF00u);  // a layer switched off keeps its colour
  EXPECT_TRUE(drawing().find_text_style("ROMANS"));
  // The counter the file carried (1234.9 truncated), raised by nothing below it.
  EXPECT_GE(drawing().max_system_id(), 1234);
  if (!r12()) {
    EXPECT_EQ(op.system_setting().get_short_val(gx_setting::short_measurement), 1);
  }
  EXPECT_TRUE(drawing().find_block("A"));
  EXPECT_TRUE(drawing().find_block("B"));
  EXPECT_TRUE(drawing().find_block("C"));
  EXPECT_FALSE(drawing().find_block("*Model_Space"));
  EXPECT_FALSE(drawing().named_view_list().is_empty());
}

TEST_P(Kinds, CurvesWithTheirAttributes) {
  auto lines = all<GX_Line>(model(), gx_id::id_line);
  ASSERT_GE(lines.size(), 1u);
  GX_Line* wall = lines[0];
  EXPECT_XYZ(wall->start(), 0, 0, 0);
  EXPECT_XYZ(wall->end(), 10, 0, 0);
  EXPECT_EQ(wall->general().layer(), layer("WALLS"));
  EXPECT_TRUE(wall->general().color_by_layer());
  EXPECT_EQ(wall->general().color(), 0x0000FF);
  EXPECT_TRUE(wall->general().ltype_by_layer());
  EXPECT_EQ(wall->general().line_type(), layer("WALLS")->line_type());
  EXPECT_DOUBLE_EQ(wall->general().line_scale(), 2.0);  // LTSCALE x the entity's 1
  EXPECT_NE(wall->system_id(), 0u);

  auto circles = all<GX_Circle>(model(), gx_id::id_circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0]->general().color(), 0xFFFFFF);  // index 7 is white, not black
  // "dashed" finds DASHED: entity line types compare without case.
  EXPECT_EQ(circles[0]->general().line_type(), layer("WALLS")->line_type());

  auto arcs = all<GX_Arc>(model(), gx_id::id_arc);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_XYZ(arcs[0]->center(), 20, 0, 0);
  EXPECT_NEAR(arcs[0]->start_angle(), 0, 1e-12);
  EXPECT_NEAR(arcs[0]->end_angle(), kPi / 2, 1e-12);
  EXPECT_EQ(arcs[0]->general().color(), 0x00FFFF);  // index 2 yellow
  // The mirrored arc runs counter-clockwise in the drawing: pi/2 .. pi about (30, 0).
  EXPECT_XYZ(arcs[1]->center(), 30, 0, 0);
  EXPECT_NEAR(arcs[1]->start_angle(), kPi / 2, 1e-12);
  EXPECT_NEAR(arcs[1]->end_angle(), kPi, 1e-12);

  auto polys = all<GX_Polyline>(model(), gx_id::id_polyline);
  // The 2-D and 3-D polylines, and for 2000 and later the light-weight one first.
  ASSERT_EQ(polys.size(), r12() ? 2u : 3u);
  GX_Polyline* p2 = polys[r12() ? 0 : 1];
  ASSERT_EQ(p2->count(), 3u);
  EXPECT_XYZ(p2->pline_pos()[1].pos, 5, 105, 0);
  GX_Polyline* p3 = polys[r12() ? 1 : 2];
  ASSERT_EQ(p3->count(), 3u);
  EXPECT_XYZ(p3->pline_pos()[2].pos, 10, 110, 3);
  if (!r12()) {
    GX_Polyline* lw = polys[0];
    ASSERT_EQ(lw->count(), 3u);
    EXPECT_TRUE(lw->closed());
    EXPECT_DOUBLE_EQ(lw->pline_pos()[0].bulge, 1.0);
    EXPECT_DOUBLE_EQ(lw->pline_pos()[1].start_width, 0.5);
    EXPECT_DOUBLE_EQ(lw->pline_pos()[1].pos.z, 0.0);  // the elevation is kept apart
    EXPECT_DOUBLE_EQ(lw->elevation(), 4.0);

    auto ellipses = all<GX_Ellipse_Arc>(model(), gx_id::id_ellipse_arc);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_XYZ(ellipses[0]->center(), 40, 0, 0);
    EXPECT_DOUBLE_EQ(ellipses[0]->major(), 4);
    EXPECT_DOUBLE_EQ(ellipses[0]->minor(), 2);
    EXPECT_NEAR(ellipses[0]->angle(), kPi / 2, 1e-12);
    EXPECT_NEAR(ellipses[0]->end_angle(), kPi, 1e-12);
    // The file's parameters 0.5 and 2.0 name the points (6 cos t, 3 sin t) from the centre;
    // the kernel keeps the directions of those points.
    EXPECT_NEAR(ellipses[1]->start_angle(), std::atan2(3 * std::sin(0.5), 6 * std::cos(0.5)),
                1e-12);
    EXPECT_NEAR(ellipses[1]->end_angle(), std::atan2(3 * std::sin(2.0), 6 * std::cos(2.0)),
                1e-12);
    // A closed one is the kernel's whole ellipse.
    auto whole = all<GX_Ellipse>(model(), gx_id::id_ellipse);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_XYZ(whole[0]->center(), 80, 0, 0);

    auto splines = all<GX_Bspline>(model(), gx_id::id_bspline);
    ASSERT_EQ(splines.size(), 2u);
    EXPECT_EQ(splines[0]->fitpts().count(), 4);
    EXPECT_EQ(splines[1]->ctlpts().count(), 4);
    EXPECT_EQ(splines[1]->knot_number(), 8u);
  }
}

TEST_P(Kinds, SurfacesKeepTheirCornerOrder) {
  auto solids = all<GX_Solid>(model(), gx_id::id_solid);
  ASSERT_EQ(solids.size(), 2u);
  // Both keep their outline order, 0, 1, 3, 2 of the file's corners: no bow tie.
  EXPECT_XYZ((*solids[0])[2], 4, 124, 0);
  EXPECT_XYZ((*solids[0])[3], 0, 124, 0);
  EXPECT_XYZ((*solids[1])[2], 14, 124, 0);
  EXPECT_XYZ((*solids[1])[3], 10, 124, 0);
  auto faces = all<GX_Face>(model(), gx_id::id_face);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->face_flag(), 2);
  EXPECT_XYZ((*faces[0])[2], 24, 124, 1);
}

TEST_P(Kinds, TextsAndExtendedData) {
  auto texts = all<GX_Text>(model(), gx_id::id_text);
  for (GX_Text* t : texts) EXPECT_NE(std::string(t->string().view()), "   ");
  if (r12()) return;
  ASSERT_GE(texts.size(), 1u);
  GX_Text* roman = texts[0];
  EXPECT_EQ(std::string(roman->string().view()), "ROMAN");
  EXPECT_EQ(std::string(roman->text_style().name().view()), "ROMANS");
  EXPECT_NEAR(roman->text_style().angle(), kPi / 6, 1e-12);
  EXPECT_DOUBLE_EQ(roman->text_style().height(), 2.5);
  EXPECT_TRUE(roman->text_style().font_style() & GX_Text_Style::style_backward);
  EXPECT_EQ(roman->general().layer(), layer("TXT"));
  // A paragraph text keeps its formatting codes, style and place.
  auto paragraphs = all<GX_Mtext>(model(), gx_id::id_mtext);
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_EQ(paragraphs[0]->string(), "first\\Psecond");
  EXPECT_EQ(std::string(paragraphs[0]->text_style().name().view()), "ROMANS");
  EXPECT_DOUBLE_EQ(paragraphs[0]->base_ht(), 2.0);
  EXPECT_EQ(paragraphs[0]->attachpt(), 1);
  EXPECT_NEAR(paragraphs[0]->text_pos().y, 80, 1e-9);

  auto lines = all<GX_Line>(model(), gx_id::id_line);
  ASSERT_EQ(lines.size(), 2u);
  // True colours exist from 2004 on; red is in the low byte.
  if (std::string(GetParam()) == "R2018") {
    EXPECT_EQ(lines[1]->general().color(), 0x563412);
  }
  EXPECT_EQ(lines[1]->system_id(), 500u);
  auto points = all<GX_Point>(model(), gx_id::id_point);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]->system_id(), 600u);
  ASSERT_TRUE(points[0]->fill());
  EXPECT_EQ(points[0]->fill()->color(), 255);
  EXPECT_EQ(points[0]->fill()->alpha(), 128);
}

TEST_P(Kinds, ReferencesAndBlocks) {
  auto* c = static_cast<GX_Block*>(drawing().find_block("C"));
  auto* a = static_cast<GX_Block*>(drawing().find_block("A"));
  auto* b = static_cast<GX_Block*>(drawing().find_block("B"));
  ASSERT_TRUE(a && b && c);
  // A's reference to C, defined later, is bound once every block exists.
  auto inner = all<GX_Insert>(a->object_list(), gx_id::id_insert);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0]->block(), c);
  EXPECT_EQ(b->att_list().size(), 1u);  // its attribute definition
  EXPECT_XYZ(b->base_pos(), 1, 1, 0);

  auto refs = all<GX_Insert>(model(), gx_id::id_insert);
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0]->block(), a);
  GX_Insert* rb = refs[1];
  EXPECT_EQ(rb->block(), b);
  EXPECT_DOUBLE_EQ(rb->scale()[0], 2.0);
  EXPECT_NEAR(rb->angle(), kPi / 4, 1e-12);
  ASSERT_EQ(rb->attribute_list().size(), 1u);
  auto* att = static_cast<GX_Text*>(rb->attribute_list()[0].get());
  EXPECT_EQ(std::string(att->string().view()), "value");
  EXPECT_EQ(std::string(att->tag().view()), "TAG");
  // A reference seen from below is mirrored: x scale and rotation change sign.
  EXPECT_DOUBLE_EQ(refs[2]->scale()[0], -2.0);
  EXPECT_NEAR(refs[2]->angle(), -0.5, 1e-9);

  if (r12()) return;
  auto arrays = all<GX_Minsert>(model(), gx_id::id_minsert);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(arrays[0]->columns(), 3u);
  EXPECT_EQ(arrays[0]->rows(), 2u);
  EXPECT_EQ(arrays[0]->block(), c);
}

INSTANTIATE_TEST_SUITE_P(Versions, Kinds, ::testing::Values("R12", "R2000", "R2018"));

}  // namespace
