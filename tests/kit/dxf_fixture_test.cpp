// Reads the ezdxf-written fixtures (every version ezdxf writes, ASCII and binary) and checks
// each entity kind property by property against what tools/dxf_fixtures/make_fixtures.py
// wrote.

#include <gtest/gtest.h>

#include <cmath>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxf_test_util.h"

using namespace dxftest;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Turns degrees into radians, the unit the angle accessors return: 30 * kDeg is about 0.5236.
constexpr double kDeg = kPi / 180;

// Copies the point once, so an argument that is a call runs a single time, and checks each
// coordinate within 1e-9. The checks are non-fatal, so one wrong coordinate does not hide the
// others, and the do/while makes the macro one statement.
#define EXPECT_PT(p, X, Y, Z)      \
  do {                             \
    OdGePoint3d q_ = (p);          \
    EXPECT_NEAR(q_.x, X, 1e-9);    \
    EXPECT_NEAR(q_.y, Y, 1e-9);    \
    EXPECT_NEAR(q_.z, Z, 1e-9);    \
  } while (0)

// One fixture version: the name is a piece of the file's name, the code is what
// originalFileVersion() must return for it.
struct Version {
  const char* name;
  int code;
};
// The codes also choose the checks: 16 leaves out the later kinds, 23 runs them without true
// colours and gradients, and 25 or more runs them all.
constexpr Version kVersions[] = {{"R12", 16},   {"R2000", 23}, {"R2004", 25}, {"R2007", 27},
                                 {"R2010", 29}, {"R2013", 31}, {"R2018", 33}};

// Opens the record by the base class of symbol table records, so one helper serves linetypes, text
// styles and dimension styles. An id that opens nothing gives an empty name, which fails the
// caller's comparison instead of crashing it.
OdString styleName(const OdDbObjectId& id) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  return rec ? rec->getName() : OdString();
}

// Checks the kinds that all versions hold; with r12 set it passes over the measurement system,
// lineweight, linetype scale, extended data and hyperlinks. A failed ASSERT returns from this
// function alone, so the caller still goes on to the later kinds and the next file.
void checkCommonKinds(const OdDbDatabasePtr& db, bool r12) {
  if (!r12) {
    EXPECT_EQ(db->getMEASUREMENT(), 1);
  }
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 2.5);
  EXPECT_DOUBLE_EQ(db->getUSERR1(), 42.25);
  EXPECT_FALSE(db->getFILLMODE());

  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  auto l1 = odOpen<OdDbLayerTableRecord>(layers->getAt(u"L1"));
  ASSERT_TRUE(l1);
  EXPECT_EQ(l1->colorIndex(), 3);
  EXPECT_EQ(styleName(l1->linetypeObjectId()), u"DASHED");

  auto line = first<OdDbLine>(db);
  ASSERT_TRUE(line);
  EXPECT_PT(line->startPoint(), 1, 2, 3);
  EXPECT_PT(line->endPoint(), 4, 5, 6);
  EXPECT_EQ(line->layer(), u"L1");
  EXPECT_EQ(line->colorIndex(), 1);
  if (!r12) {
    EXPECT_EQ(line->lineWeight(), OdDb::kLnWt035);
    EXPECT_DOUBLE_EQ(line->linetypeScale(), 2.0);
    OdResBufPtr xd = line->xData(u"MYAPP");
    ASSERT_TRUE(xd);
    // Steps over the chain's first item; the values follow in order as the string, 3.5 and 7. Each
    // link is asserted before use, as a short chain would otherwise be dereferenced at its null
    // end.
    xd = xd->next();
    ASSERT_TRUE(xd);
    EXPECT_EQ(xd->restype(), 1000);
    EXPECT_EQ(xd->getString(), u"hello");
    xd = xd->next();
    ASSERT_TRUE(xd);
    EXPECT_DOUBLE_EQ(xd->getDouble(), 3.5);
    ASSERT_TRUE(xd->next());
    EXPECT_EQ(xd->next()->getInt32(), 7);
    auto links = OdDbEntityHyperlinkPE::getHyperlinkCollection(line.get());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], (OdDbHyperlink{u"http://example.com/a", u"A link", u"Sheet1"}));
    // The link is to be had from the hyperlink collection only: no raw PE_URL data may be left on
    // the line beside it.
    EXPECT_TRUE(line->xData(u"PE_URL").isNull());
  }

  auto circle = first<OdDbCircle>(db);
  ASSERT_TRUE(circle);
  EXPECT_PT(circle->center(), 10, 10, 0);
  EXPECT_DOUBLE_EQ(circle->radius(), 5);

  // The arc's plane faces down: its OCS centre (5, 6) is world (-5, 6).
  auto arc = first<OdDbArc>(db);
  ASSERT_TRUE(arc);
  EXPECT_PT(arc->center(), -5, 6, 0);
  EXPECT_EQ(arc->normal(), (OdGeVector3d{0, 0, -1}));
  // Angles are measured in the arc's own plane, so they stay 30 and 120 degrees although the plane
  // is flipped. Seen in world axes, where x is negated, the start would point at 180 - 30 = 150
  // degrees.
  EXPECT_NEAR(arc->startAngle(), 30 * kDeg, 1e-12);
  EXPECT_NEAR(arc->endAngle(), 120 * kDeg, 1e-12);

  EXPECT_PT(first<OdDbPoint>(db)->position(), 7, 8, 9);

  auto text = first<OdDbText>(db);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->textString(), u"Hello");
  EXPECT_PT(text->position(), 1, 1, 0);
  EXPECT_DOUBLE_EQ(text->height(), 2.5);
  EXPECT_NEAR(text->rotation(), 30 * kDeg, 1e-12);
  EXPECT_DOUBLE_EQ(text->widthFactor(), 0.8);
  EXPECT_NEAR(text->oblique(), 15 * kDeg, 1e-12);
  EXPECT_EQ(styleName(text->textStyle()), u"MyStyle");
  EXPECT_TRUE(text->isMirroredInX());
  EXPECT_FALSE(text->isMirroredInY());

  OdGePoint3d p;
  auto solid = first<OdDbSolid>(db);
  ASSERT_TRUE(solid);
  solid->getPointAt(3, p);
  EXPECT_PT(p, 10, 10, 0);
  auto trace = first<OdDbTrace>(db);
  ASSERT_TRUE(trace);
  trace->getPointAt(1, p);
  EXPECT_PT(p, 30, 0, 0);
  auto face = first<OdDbFace>(db);
  ASSERT_TRUE(face);
  face->getVertexAt(2, p);
  EXPECT_PT(p, 1, 1, 1);
  // In DXF a set bit hides an edge, so edges 0 and 2 hidden means flags 1 + 4 = 5. The visible
  // edge between them makes an inverted meaning show.
  EXPECT_FALSE(face->isEdgeVisibleAt(0));
  EXPECT_TRUE(face->isEdgeVisibleAt(1));
  EXPECT_FALSE(face->isEdgeVisibleAt(2));

  auto pl2 = first<OdDb2dPolyline>(db);
  ASSERT_TRUE(pl2);
  EXPECT_TRUE(pl2->isClosed());
  EXPECT_DOUBLE_EQ(pl2->elevation(), 2);
  ASSERT_EQ(pl2->numVertices(), 3u);
  auto v0 = odCast<OdDb2dVertex>(pl2->vertices()[0]);
  auto v1 = odCast<OdDb2dVertex>(pl2->vertices()[1]);
  EXPECT_DOUBLE_EQ(v0->bulge(), 0.5);
  EXPECT_EQ(v0->vertexType(), OdDb::k2dVertex);
  // The height comes from the polyline, not the vertex: a vertex at (10, 0) with elevation 2 lies
  // at (10, 0, 2).
  EXPECT_PT(pl2->vertexPosition(*v1), 10, 0, 2);

  auto pl3 = first<OdDb3dPolyline>(db);
  ASSERT_TRUE(pl3);
  ASSERT_EQ(pl3->numVertices(), 3u);
  EXPECT_PT(pl3->vertices()[1]->position(), 1, 2, 3);

  auto mesh = first<OdDbPolygonMesh>(db);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->mSize(), 3);
  EXPECT_EQ(mesh->nSize(), 2);
  EXPECT_EQ(mesh->numVertices(), 6u);
  // Vertices run along N fastest, so in a 3 by 2 mesh index 5 is 2 * 2 + 1: the last row and the
  // last column.
  EXPECT_PT(mesh->vertices()[5]->position(), 2, 1, 2);

  auto pface = first<OdDbPolyFaceMesh>(db);
  ASSERT_TRUE(pface);
  EXPECT_EQ(pface->numFaces(), 2);
  // Exploding replaces the vertex numbers of the face records by corner points, so the corners
  // below also check that lookup.
  auto faces = pface->explode();
  ASSERT_EQ(faces.size(), 2u);
  faces[0]->getVertexAt(2, p);
  EXPECT_PT(p, 1, 1, 0);
  faces[1]->getVertexAt(3, p);
  EXPECT_PT(p, 0, 0, 1);  // a triangle repeats its last corner

  std::vector<OdDbBlockReferencePtr> refs = entitiesOf<OdDbBlockReference>(db->getModelSpaceId());
  ASSERT_EQ(refs.size(), 1u);
  auto ref = refs[0];
  EXPECT_EQ(ref->blockName(), u"B1");
  EXPECT_PT(ref->position(), 100, 50, 0);
  EXPECT_EQ(ref->scaleFactors(), (OdGeScale3d{2, 3, 1}));
  EXPECT_NEAR(ref->rotation(), 45 * kDeg, 1e-12);
  OdDbAttributeIterator ai = ref->attributeIterator();
  ASSERT_FALSE(ai.done());
  EXPECT_EQ(ai.entity()->tag(), u"TAG1");
  EXPECT_EQ(ai.entity()->textString(), u"val");
  EXPECT_DOUBLE_EQ(ai.entity()->height(), 0.75);
  auto btr = odOpen<OdDbBlockTableRecord>(ref->blockTableRecord());
  EXPECT_PT(btr->origin(), 1, 1, 0);
  // The definition shares its tag with the attribute above but has its own text, "def" against
  // "val", so a mix-up of the two shows.
  auto defs = entitiesOf<OdDbAttributeDefinition>(btr->objectId());
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0]->tag(), u"TAG1");
  EXPECT_EQ(defs[0]->prompt(), u"Prompt?");
  EXPECT_EQ(defs[0]->textString(), u"def");

  auto minsert = first<OdDbMInsertBlock>(db);
  ASSERT_TRUE(minsert);
  EXPECT_EQ(minsert->rows(), 2);
  EXPECT_EQ(minsert->columns(), 3);
  EXPECT_DOUBLE_EQ(minsert->rowSpacing(), 10);
  EXPECT_DOUBLE_EQ(minsert->columnSpacing(), 20);

  // Measurements are computed from the definition points.
  // ezdxf writes its aligned dimension as a rotated one along (3, 4).
  auto rotated = entitiesOf<OdDbRotatedDimension>(db->getModelSpaceId());
  ASSERT_EQ(rotated.size(), 2u);
  EXPECT_NEAR(rotated[0]->measurement(), 10, 1e-9);
  // The length along (3, 4) is sqrt(9 + 16) = 5.
  EXPECT_NEAR(rotated[1]->measurement(), 5, 1e-9);
  EXPECT_NEAR(first<OdDbRadialDimension>(db)->measurement(), 4, 1e-9);
  EXPECT_NEAR(first<OdDbDiametricDimension>(db)->measurement(), 6, 1e-9);
  EXPECT_NEAR(first<OdDb3PointAngularDimension>(db)->measurement(), kPi / 2, 1e-9);
  auto dim = first<OdDbRotatedDimension>(db);
  EXPECT_FALSE(dim->dimBlockId().isNull());
  // A non-null id is not enough: it must also open as a block record.
  EXPECT_TRUE(odOpen<OdDbBlockTableRecord>(dim->dimBlockId()));
  EXPECT_EQ(styleName(dim->dimensionStyle()), u"EZDXF");
  // Effective values: the style's, with the entity's own overrides.
  EXPECT_DOUBLE_EQ(dim->dimtxt(), 0.7);
  EXPECT_EQ(dim->dimclrd().colorIndex(), 3);
  auto style = odOpen<OdDbDimStyleTableRecord>(dim->dimensionStyle());
  // The style's own text height must differ from 0.7, or the check above would pass without the
  // override being applied. The arrow size below is the opposite case, where the style's value
  // comes through.
  EXPECT_NE(style->dimtxt(), 0.7);
  EXPECT_DOUBLE_EQ(dim->dimasz(), style->dimasz());
}

// Checks the kinds that R12 files are not asked for. The flag stands for 2004 and later and
// governs both the true colour and the second, gradient hatch.
void checkLaterKinds(const OdDbDatabasePtr& db, bool gradient) {
  // Style values that name records arrive by handle.
  EXPECT_TRUE(odOpen<OdDbTextStyleTableRecord>(first<OdDbRotatedDimension>(db)->dimtxsty()));
  if (gradient) {  // 2004 and later: true colours
    auto circle = first<OdDbCircle>(db);
    EXPECT_TRUE(circle->color().isByColor());
    EXPECT_EQ(circle->color().red(), 10);
    EXPECT_EQ(circle->color().green(), 20);
    EXPECT_EQ(circle->color().blue(), 30);
  }
  EXPECT_NEAR(first<OdDb2LineAngularDimension>(db)->measurement(), kPi / 4, 1e-9);
  auto ord = first<OdDbOrdinateDimension>(db);
  ASSERT_TRUE(ord);
  EXPECT_TRUE(ord->isUsingXAxis());
  EXPECT_NEAR(ord->measurement(), 6, 1e-9);

  auto leader = first<OdDbLeader>(db);
  ASSERT_TRUE(leader);
  ASSERT_EQ(leader->numVertices(), 3);
  EXPECT_PT(leader->vertexAt(2), 10, 5, 0);
  EXPECT_TRUE(leader->hasArrowHead());
  EXPECT_FALSE(leader->isSplined());
  EXPECT_GT(leader->dimasz(), 0);

  auto fcf = first<OdDbFcf>(db);
  ASSERT_TRUE(fcf);
  EXPECT_PT(fcf->location(), 1, 2, 0);
  // %%v separates the cells of a tolerance frame and stays in the text as stored. Searching for a
  // part leaves the rest of the string open.
  EXPECT_NE(fcf->text().find(u"%%v0.1"), OdString::npos);

  auto lw = first<OdDbPolyline>(db);
  ASSERT_TRUE(lw);
  ASSERT_EQ(lw->numVerts(), 3u);
  EXPECT_TRUE(lw->isClosed());
  EXPECT_DOUBLE_EQ(lw->elevation(), 1.5);
  EXPECT_DOUBLE_EQ(lw->getBulgeAt(0), 0.5);
  double sw, ew;
  // Start and end widths differ, so swapped values show.
  lw->getWidthsAt(0, sw, ew);
  EXPECT_DOUBLE_EQ(sw, 0.1);
  EXPECT_DOUBLE_EQ(ew, 0.2);

  auto ell = first<OdDbEllipse>(db);
  ASSERT_TRUE(ell);
  EXPECT_EQ(ell->majorAxis(), (OdGeVector3d{4, 0, 0}));
  EXPECT_DOUBLE_EQ(ell->radiusRatio(), 0.5);
  EXPECT_NEAR(ell->endAngle(), kPi, 1e-12);

  auto splines = entitiesOf<OdDbSpline>(db->getModelSpaceId());
  // The first spline is checked by its fit points, the second by its control points, weights and
  // knots.
  ASSERT_EQ(splines.size(), 2u);
  EXPECT_EQ(splines[0]->numFitPoints(), 4);
  EXPECT_TRUE(splines[1]->isRational());
  EXPECT_EQ(splines[1]->weights(), (std::vector<double>{1, 2, 2, 1}));
  EXPECT_EQ(splines[1]->numControlPoints(), 4);
  // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots.
  EXPECT_EQ(splines[1]->knots().size(), 8u);

  auto mt = first<OdDbMText>(db);
  ASSERT_TRUE(mt);
  // contents() keeps the paragraph code \P as written, while text() turns it into a line break.
  EXPECT_EQ(mt->contents(), u"Line1\\PLine2");
  EXPECT_EQ(mt->text(), u"Line1\nLine2");
  EXPECT_PT(mt->location(), 5, 5, 0);
  EXPECT_DOUBLE_EQ(mt->textHeight(), 1.5);
  EXPECT_DOUBLE_EQ(mt->width(), 20);
  EXPECT_EQ(mt->attachment(), OdDbMText::kMiddleCenter);
  EXPECT_NEAR(mt->rotation(), kPi / 2, 1e-9);
  EXPECT_DOUBLE_EQ(mt->lineSpacingFactor(), 1.5);
  EXPECT_EQ(styleName(mt->textStyle()), u"MyStyle");
  EXPECT_GT(mt->actualWidth(), 0);

  EXPECT_TRUE(first<OdDbRay>(db));
  EXPECT_TRUE(first<OdDbXline>(db));

  auto hatches = entitiesOf<OdDbHatch>(db->getModelSpaceId());
  // Fatal because hatches[0], and hatches[1] with a gradient, are indexed below.
  ASSERT_EQ(hatches.size(), gradient ? 2u : 1u);
  auto h = hatches[0];
  EXPECT_EQ(h->patternName(), u"ANSI31");
  EXPECT_FALSE(h->isSolidFill());
  EXPECT_DOUBLE_EQ(h->patternScale(), 2);
  EXPECT_NEAR(h->patternAngle(), 45 * kDeg, 1e-12);
  ASSERT_EQ(h->numPatternDefinitions(), 1);
  // The lines of ANSI31 lie at 45 degrees by themselves, and the definition already includes the
  // hatch's own angle: 45 + 45 = 90.
  EXPECT_NEAR(h->patternDefinitionLines()[0].m_dLineAngle, 90 * kDeg, 1e-9);
  ASSERT_EQ(h->numLoops(), 2);
  std::vector<OdGePoint2d> verts;
  std::vector<double> bulges;
  // The overload follows the output arguments: this one gives a polyline loop as vertices with one
  // bulge each, the one below gives a loop as typed edges.
  h->getLoopAt(0, verts, bulges);
  ASSERT_EQ(verts.size(), 3u);
  ASSERT_EQ(bulges.size(), 3u);
  EXPECT_DOUBLE_EQ(bulges[0], 0.5);
  std::vector<OdDbHatchEdge> edges;
  h->getLoopAt(1, edges);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].type, OdDbHatchEdge::kLine);
  EXPECT_EQ(edges[1].type, OdDbHatchEdge::kCirArc);
  EXPECT_DOUBLE_EQ(edges[1].radius, 5);
  EXPECT_EQ(edges[2].type, OdDbHatchEdge::kEllArc);
  EXPECT_DOUBLE_EQ(edges[2].ratio, 0.5);
  EXPECT_EQ(edges[3].type, OdDbHatchEdge::kSpline);
  EXPECT_EQ(edges[3].degree, 2);
  EXPECT_EQ(edges[3].controlPoints.size(), 3u);
  // Degree 2 with 3 control points: 3 + 2 + 1 = 6 knots.
  EXPECT_EQ(edges[3].knots.size(), 6u);
  if (gradient) {
    auto g = hatches[1];
    EXPECT_TRUE(g->isGradient());
    EXPECT_EQ(g->gradientName(), u"CYLINDER");
    EXPECT_NEAR(g->gradientAngle(), 30 * kDeg, 1e-9);
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    g->getGradientColors(colors, values);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].red(), 255);
    EXPECT_EQ(colors[1].blue(), 255);
    EXPECT_EQ(values, (std::vector<double>{0, 1}));
  }

  auto image = first<OdDbRasterImage>(db);
  ASSERT_TRUE(image);
  auto def = odOpen<OdDbRasterImageDef>(image->imageDefId());
  ASSERT_TRUE(def);
  EXPECT_EQ(def->sourceFileName(), u"pic.png");
  EXPECT_EQ(def->size(), (OdGePoint2d{640, 480}));
  OdGePoint3d origin;
  OdGeVector3d u, v;
  image->getOrientation(origin, u, v);
  // The vectors span the whole picture, not one pixel as DXF stores them: 640 pixels of 0.01 give
  // 6.4, and 480 give 4.8.
  EXPECT_NEAR(odLength(u), 6.4, 1e-9);
  EXPECT_NEAR(odLength(v), 4.8, 1e-9);

  EXPECT_TRUE(first<OdDbWipeout>(db));
  auto ml = first<OdDbMline>(db);
  ASSERT_TRUE(ml);
  EXPECT_EQ(ml->vertices().size(), 3u);
  auto shape = first<OdDbShape>(db);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->name(), u"X");
  EXPECT_DOUBLE_EQ(shape->size(), 3);
}

}  // namespace

TEST(DxfFixtures, EveryKindInEveryVersionAsciiAndBinary) {
  if (fixtureDir().empty()) GTEST_SKIP() << "python3-ezdxf not available";
  for (const Version& ver : kVersions) {
    for (const char* form : {"asc", "bin"}) {
      // For example kinds_R12_asc.dxf; seven versions in two forms make 14 files.
      const std::string path =
          fixtureDir() + "/kinds_" + ver.name + "_" + form + ".dxf";
      SCOPED_TRACE(path);
      OdDbDatabasePtr db;
      // A file that fails to read is reported and passed over, so the others are still checked and
      // the null database is never used.
      try {
        db = odDxfReadFile(nullptr, odWide(path));
      } catch (const OdError& e) {
        ADD_FAILURE() << "read failed: " << e.description();
        continue;
      }
      EXPECT_EQ(db->originalFileVersion(), ver.code);
      const bool r12 = ver.code == 16;
      checkCommonKinds(db, r12);
      if (!r12) checkLaterKinds(db, ver.code >= 25);
    }
  }
}

// Code page 1252 has no Chinese characters, so a file in it can carry them only as escapes; the
// same text is expected from the UTF-8 case. A read error is not caught here and ends the test, as
// does a file without a text entity.
TEST(DxfFixtures, TextInCodePagesAndEscapes) {
  if (fixtureDir().empty()) GTEST_SKIP() << "python3-ezdxf not available";
  struct Case {
    const char* file;
    const char16_t* text;
  } cases[] = {{"text_1252.dxf", u"Grüße 中文"}, {"text_936.dxf", u"中文 Grü"},
                 {"text_utf8.dxf", u"Grüße 中文"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(fixtureDir() + "/" + c.file));
    auto text = first<OdDbText>(db);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->textString(), c.text);
  }
}
