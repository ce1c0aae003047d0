// Entities written by the DXF writer as other DXF software reads them back: every kind the
// export creates, with its common data, in both encodings and the 2000 and 2007 formats.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <cmath>
#include <numbers>
#include <set>

#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxfout/dxf_test_util.h"

using namespace dxftest;

namespace {

constexpr double kPi = std::numbers::pi;

// One value to look for in the JSON that the ezdxf audit gives for an entity. The key picks the
// object to look in: a key starting with "extra." is read from the entity's "extra" object, any
// other from its "dxf" object.
struct Expect {
  const char* key;
  QJsonValue value;  // numbers and arrays of numbers compare within 1e-9
};

// One row of the table that drives the tests. make() builds a new entity for the given database
// and returns it without appending it; the caller does that, after setting its own common data. It
// may add objects the entity needs, such as a block or an image definition. Several rows can share
// a type, so a row is identified by its index.
struct Kind {
  const char* type;
  std::function<OdDbEntityPtr(OdDbDatabase*)> make;
  std::vector<Expect> expect;
  // ezdxf keeps kinds it has no class for as raw groups and shows none of their data.
  bool ezdxfModels = true;
};

QJsonArray xyz(double x, double y, double z) { return QJsonArray{x, y, z}; }

// Compares recursively, so points inside lists of points get the same 1e-9 tolerance as plain
// numbers. Arrays of different length differ. Anything else, such as strings, must be equal
// exactly, and a key missing from the JSON gives an undefined value, which does not match a number
// or an array.
bool near(const QJsonValue& a, const QJsonValue& b) {
  if (a.isDouble() && b.isDouble()) return std::abs(a.toDouble() - b.toDouble()) < 1e-9;
  if (a.isArray() && b.isArray()) {
    QJsonArray x = a.toArray(), y = b.toArray();
    if (x.size() != y.size()) return false;
    for (qsizetype k = 0; k < x.size(); ++k)
      if (!near(x[k], y[k])) return false;
    return true;
  }
  return a == b;
}

// The database defaults go in first, so that the values a row sets afterwards are the ones that
// stay.
template <class T>
OdSmartPtr<T> make(OdDbDatabase* db) {
  auto e = odNew<T>();
  e->setDatabaseDefaults(db);
  return e;
}

// The order matters to the callers: they derive colours and extended data from a row's index, and
// the round-trip test gives row 0 the hyperlink. Some rows add named objects to the database, and
// each test runs the table once on a database of its own.
std::vector<Kind> kinds() {
  return {
      {"LINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbLine>(db);
         e->setStartPoint({1, 2, 3});
         e->setEndPoint({4.25, 5, 6});
         return OdDbEntityPtr(e);
       },
       {{"start", xyz(1, 2, 3)}, {"end", xyz(4.25, 5, 6)}}},
      {"CIRCLE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbCircle>(db);
         e->setCenter({10, 20, 0});
         e->setRadius(0.1);
         return OdDbEntityPtr(e);
       },
       {{"center", xyz(10, 20, 0)}, {"radius", 0.1}}},
      {"ARC",
       [](OdDbDatabase* db) {
         auto e = make<OdDbArc>(db);
         e->setCenter({1, 1, 0});
         e->setRadius(2);
         // Angles are set in radians but ezdxf reports an arc's in degrees: pi / 6 comes back as
         // 30 and pi as 180.
         e->setStartAngle(kPi / 6);
         e->setEndAngle(kPi);
         return OdDbEntityPtr(e);
       },
       {{"center", xyz(1, 1, 0)}, {"radius", 2.0}, {"start_angle", 30.0}, {"end_angle", 180.0}}},
      {"ELLIPSE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbEllipse>(db);
         // Unlike the arc's angles, the ellipse's parameters 0.25 and 3.0 are expected back as
         // they are, with no turn into degrees.
         e->set({5, 5, 0}, {0, 0, 1}, {3, 0, 0}, 0.5, 0.25, 3.0);
         return OdDbEntityPtr(e);
       },
       {{"center", xyz(5, 5, 0)}, {"major_axis", xyz(3, 0, 0)}, {"ratio", 0.5},
        {"start_param", 0.25}, {"end_param", 3.0}}},
      {"SPLINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbSpline>(db);
         // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots. Four zeros and four ones
         // leave a single span, and the R12 test counts on that for its number of vertices.
         e->setNurbsData(3, false, false, false, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}},
                         {0, 0, 0, 0, 1, 1, 1, 1}, {});
         return OdDbEntityPtr(e);
       },
       {{"degree", 3},
        {"extra.control_points", QJsonArray{xyz(0, 0, 0), xyz(1, 2, 0), xyz(3, 2, 0), xyz(4, 0, 0)}},
        {"extra.knots", QJsonArray{0, 0, 0, 0, 1, 1, 1, 1}}}},
      {"SPLINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbSpline>(db);
         // A spline given by points it passes through instead of control points, so the
         // expectations look at the fit points and the start tangent.
         e->setFitData({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 3, 1e-10, {1, 0, 0}, {1, 0, 0});
         return OdDbEntityPtr(e);
       },
       {{"extra.fit_points", QJsonArray{xyz(0, 0, 0), xyz(1, 1, 0), xyz(2, 0, 0)}},
        {"start_tangent", xyz(1, 0, 0)}}},
      {"POINT",
       [](OdDbDatabase* db) {
         auto e = make<OdDbPoint>(db);
         e->setPosition({7, 8, 9});
         return OdDbEntityPtr(e);
       },
       {{"location", xyz(7, 8, 9)}}},
      {"SOLID",
       [](OdDbDatabase* db) {
         auto e = make<OdDbSolid>(db);
         // The y of k * k makes each corner differ: corner 3 is (3, 9, 0), so corners written in
         // another order would show.
         for (int k = 0; k < 4; ++k) e->setPointAt(k, {double(k), double(k * k), 0});
         return OdDbEntityPtr(e);
       },
       {{"vtx0", xyz(0, 0, 0)}, {"vtx3", xyz(3, 9, 0)}}},
      {"3DFACE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbFace>(db);
         for (int k = 0; k < 4; ++k) e->setVertexAt(k, {double(k), 1, double(k)});
         // The edge index is a bit position in the DXF flags: edge 1 gives 1 << 1 = 2, the value
         // expected for "invisible".
         e->makeEdgeInvisibleAt(1);
         return OdDbEntityPtr(e);
       },
       {{"vtx2", xyz(2, 1, 2)}, {"invisible", 2}}},
      {"LWPOLYLINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbPolyline>(db);
         // The arguments after the point are the bulge, then the start and end widths, while
         // ezdxf's rows put the bulge last. A width of -1 here is expected back as 0.
         e->addVertexAt(0, {0, 0}, 0.5, -1, -1);
         e->addVertexAt(1, {10, 0}, 0, 1, 2);
         e->addVertexAt(2, {10, 10});
         e->setClosed(true);
         e->setElevation(2.5);
         return OdDbEntityPtr(e);
       },
       {{"flags", 1}, {"elevation", 2.5},
        // x, y, start width, end width, bulge
        {"extra.points", QJsonArray{QJsonArray{0, 0, 0, 0, 0.5}, QJsonArray{10, 0, 1, 2, 0},
                                    QJsonArray{10, 10, 0, 0, 0}}}}},
      {"POLYLINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDb3dPolyline>(db);
         // The vertices (k, 1, 2) are appended in order and must come back in order; the flags
         // value 8 is what marks a POLYLINE as three-dimensional.
         for (int k = 0; k < 3; ++k) {
           auto v = make<OdDb3dPolylineVertex>(db);
           v->setPosition({double(k), 1, 2});
           e->appendVertex(v);
         }
         return OdDbEntityPtr(e);
       },
       {{"flags", 8}, {"extra.vertices", QJsonArray{xyz(0, 1, 2), xyz(1, 1, 2), xyz(2, 1, 2)}}}},
      {"TEXT",
       [](OdDbDatabase* db) {
         auto e = make<OdDbText>(db);
         // The string mixes Chinese characters, which depend on the file's encoding, with a caret,
         // which DXF text uses to introduce control characters. Both must come back unchanged.
         e->setTextString(u"图纸 A^B");
         e->setPosition({1, 2, 0});
         e->setHeight(2.5);
         e->setRotation(kPi / 2);
         e->setWidthFactor(0.8);
         // A justification other than the default makes the alignment point count, so it is set
         // too. Centre and top are expected as 1 and 3.
         e->setHorizontalMode(OdDb::kTextCenter);
         e->setVerticalMode(OdDb::kTextTop);
         e->setAlignmentPoint({3, 4, 0});
         // Mirroring in X is kept as a bit of the text generation flag, hence the 2 expected
         // below.
         e->mirrorInX(true);
         e->setTextStyle(db->getTextStyleStandardId());
         return OdDbEntityPtr(e);
       },
       {{"text", "图纸 A^B"}, {"height", 2.5}, {"rotation", 90.0}, {"width", 0.8},
        {"halign", 1}, {"valign", 3}, {"align_point", xyz(3, 4, 0)}, {"text_generation_flag", 2},
        {"style", "Standard"}}},
      {"MTEXT",
       [](OdDbDatabase* db) {
         auto e = make<OdDbMText>(db);
         OdString s;
         // 600 characters are more than the 250 that one chunk of MTEXT holds in DXF, so the text
         // has to be split and joined again. Every 50th character is a Chinese one, at indexes 49,
         // 99 and so on; index 249 is the last place of the first 250. The expected string is
         // built by the same rule.
         for (int k = 0; k < 600; ++k) s += k % 50 == 49 ? u'文' : char16_t(u'a' + k % 26);
         e->setContents(s);
         e->setLocation({1, 1, 0});
         e->setTextHeight(3);
         e->setWidth(40);
         e->setAttachment(OdDbMText::kMiddleCenter);
         e->setLineSpacingFactor(1.5);
         return OdDbEntityPtr(e);
       },
       {{"extra.text", [] {
          QString s;
          for (int k = 0; k < 600; ++k) s += k % 50 == 49 ? QChar(u'文') : QChar(u'a' + k % 26);
          return QJsonValue(s);
        }()},
        {"char_height", 3.0}, {"width", 40.0}, {"attachment_point", 5},
        {"line_spacing_factor", 1.5}}},
      {"INSERT",
       [](OdDbDatabase* db) {
         // The block has to be in the block table before the reference is made, because the
         // reference takes the id that add() returns.
         auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
         auto btr = odNew<OdDbBlockTableRecord>();
         btr->setName(u"Door");
         OdDbObjectId btrId = blocks->add(btr);
         auto def = make<OdDbAttributeDefinition>(db);
         def->setTag(u"NO");
         def->setTextString(u"1");
         btr->appendOdDbEntity(def);
         auto line = make<OdDbLine>(db);
         line->setEndPoint({1, 1, 0});
         btr->appendOdDbEntity(line);
         auto e = make<OdDbBlockReference>(db);
         e->setBlockTableRecord(btrId);
         e->setPosition({5, 6, 0});
         e->setScaleFactors({2, 2, 1});
         e->setRotation(kPi);
         // The attribute has the tag of the definition in the block but another value, "A-12"
         // against "1", so reading the definition's default in its place would be noticed.
         auto att = make<OdDbAttribute>(db);
         att->setTag(u"NO");
         att->setTextString(u"A-12");
         e->appendAttribute(att);
         return OdDbEntityPtr(e);
       },
       {{"name", "Door"}, {"insert", xyz(5, 6, 0)}, {"xscale", 2.0}, {"rotation", 180.0},
        {"extra.attribs", QJsonArray{QJsonArray{"NO", "A-12"}}}}},
      {"HATCH",
       [](OdDbDatabase* db) {
         auto e = make<OdDbHatch>(db);
         e->setPattern(OdDbHatch::kPreDefined, u"ANSI31");
         e->setPatternAngle(kPi / 4);
         e->setPatternScale(2);
         OdHatchPatternLine line;
         line.m_dLineAngle = kPi / 4;
         // The offset is at right angles to the 45 degree line, as (1, 1) and (-2.25, 2.25) have a
         // dot product of 0, so neighbouring lines lie 2.25 * sqrt(2), about 3.18, apart without
         // sliding along.
         line.m_patternOffset = {-2.25, 2.25};
         e->setPatternDefinitionLines({line});
         // "extra.paths" gives a pair of flags and size for each loop. This one is external (1)
         // plus polyline (2) with three vertices, so 3 and 3; the loop of edges below has flags 0
         // and two edges.
         e->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline,
                       {{0, 0}, {10, 0}, {10, 10}}, {0, 0.5, 0});
         OdDbHatchEdge a, b, c;
         // A half disc: the line runs from (2, 2) to (4, 2), and the arc around (3, 2) with radius
         // 1 ends at angle pi, which is (2, 2) again, so the loop closes where it began.
         a.start = {2, 2}, a.end = {4, 2};
         b.type = OdDbHatchEdge::kCirArc, b.center = {3, 2}, b.radius = 1, b.endAngle = kPi;
         e->appendLoop(OdDbHatch::kDefault, std::vector<OdDbHatchEdge>{a, b});
         return OdDbEntityPtr(e);
       },
       {{"pattern_name", "ANSI31"}, {"solid_fill", 0}, {"pattern_angle", 45.0},
        {"pattern_scale", 2.0}, {"extra.paths", QJsonArray{QJsonArray{3, 3}, QJsonArray{0, 2}}},
        {"extra.pattern_lines", 1}}},
      {"HATCH",
       [](OdDbDatabase* db) {
         auto e = make<OdDbHatch>(db);
         // A gradient is also a solid fill to a reader that looks at the pattern alone, so the
         // name SOLID and solid_fill 1 are expected.
         e->setHatchObjectType(OdDbHatch::kGradientObject);
         e->setGradient(OdDbHatch::kPreDefinedGradient, u"LINEAR");
         OdCmColor c1, c2;
         c1.setRGB(255, 0, 0), c2.setRGB(0, 0, 255);
         e->setGradientColors({c1, c2}, {0, 1});
         e->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline, {{0, 0}, {5, 0}, {5, 5}},
                       {});
         return OdDbEntityPtr(e);
       },
       {{"pattern_name", "SOLID"}, {"solid_fill", 1}}},
      {"DIMENSION",
       [](OdDbDatabase* db) {
         // The dimension type 32 is 0 for a rotated dimension plus the 32 that says its block
         // belongs to this dimension alone.
         auto e = make<OdDbRotatedDimension>(db);
         e->setXLine1Point({0, 0, 0});
         e->setXLine2Point({10, 0, 0});
         e->setDimLinePoint({0, 5, 0});
         e->setTextPosition({5, 5, 0});
         e->setDimensionStyle(db->getDimStyleStandardId());
         e->setDimVarOverrides({{OdDimVar::DIMATFIT, int32_t(3)}});
         return OdDbEntityPtr(e);
       },
       {{"defpoint2", xyz(0, 0, 0)}, {"defpoint3", xyz(10, 0, 0)}, {"defpoint", xyz(0, 5, 0)},
        {"dimstyle", "Standard"}, {"dimtype", 32}}},
      {"DIMENSION",
       [](OdDbDatabase* db) {
         // Here the type is 4 for a radius plus the same 32, giving 36. The "<>" in the text
         // stands for the measured value and must be kept as typed.
         auto e = make<OdDbRadialDimension>(db);
         e->setCenter({1, 1, 0});
         e->setChordPoint({4, 5, 0});
         e->setDimensionText(u"R<>");
         return OdDbEntityPtr(e);
       },
       {{"defpoint", xyz(1, 1, 0)}, {"defpoint4", xyz(4, 5, 0)}, {"text", "R<>"},
        {"dimtype", 36}}},
      {"LEADER",
       [](OdDbDatabase* db) {
         auto e = make<OdDbLeader>(db);
         e->setVertices({{0, 0, 0}, {5, 5, 0}, {8, 5, 0}});
         e->setToSplineLeader();
         e->setDimensionStyle(db->getDimStyleStandardId());
         return OdDbEntityPtr(e);
       },
       {{"path_type", 1}, {"has_arrowhead", 1}}},
      {"TOLERANCE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbFcf>(db);
         e->setLocation({3, 4, 0});
         // The string is full of formatting codes, with a backslash, braces and percent signs, and
         // must come back character for character.
         e->setText(u"{\\Fgdt;j}%%v0.1");
         e->setDimensionStyle(db->getDimStyleStandardId());
         return OdDbEntityPtr(e);
       },
       {{"insert", xyz(3, 4, 0)}, {"content", "{\\Fgdt;j}%%v0.1"}}},
      {"IMAGE",
       [](OdDbDatabase* db) {
         // The definition goes into the image dictionary first, since the image refers to it by
         // the id that setAt() returns.
         auto def = odNew<OdDbRasterImageDef>();
         def->setSourceFileName(u"maps/site.png");
         def->setImageSize(200, 100);
         OdDbObjectId defId =
             odOpen<OdDbDictionary>(OdDbRasterImageDef::createImageDictionary(db))
                 ->setAt(u"site", def);
         auto e = make<OdDbRasterImage>(db);
         e->setImageDefId(defId);
         e->setImageSize({200, 100});
         // The entity is given its full side vectors, but the file holds the size of one pixel: 40
         // / 200 = 0.2 along u and 20 / 100 = 0.2 along v.
         e->setOrientation({10, 10, 0}, {40, 0, 0}, {0, 20, 0});
         // The three options are the bits 1, 2 and 4, so the flags are expected as 7.
         e->setDisplayOptions(OdDbRasterImage::kShow | OdDbRasterImage::kShowUnAligned |
                              OdDbRasterImage::kClip);
         // Three corners are given without repeating the first, and three boundary points are
         // expected back.
         e->setClipBoundary(OdDbRasterImage::kPoly, {{0, 0}, {100, 0}, {50, 80}});
         e->setClipped(true);
         return OdDbEntityPtr(e);
       },
       {{"insert", xyz(10, 10, 0)}, {"u_pixel", xyz(0.2, 0, 0)}, {"v_pixel", xyz(0, 0.2, 0)},
        {"flags", 7}, {"clipping", 1}, {"count_boundary_points", 3}}},
      {"OLE2FRAME",
       [](OdDbDatabase* db) {
         auto e = make<OdDbOle2Frame>(db);
         e->setPosition({0, 10, 0}, {20, 0, 0});
         std::vector<uint8_t> data(300);
         // The multiplication wraps at 256: k = 37 gives 259, stored as 3. As 7 is odd and there
         // are more than 256 bytes, every byte value occurs in the data. The audit compares the
         // length alone.
         for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 7);
         e->setData(data);
         return OdDbEntityPtr(e);
       },
       {{"extra.data_bytes", 300}}},
      {"WIPEOUT",
       [](OdDbDatabase* db) {
         auto e = make<OdDbWipeout>(db);
         // With no image behind it, a wipeout counts as a single pixel: u_pixel is the whole side
         // vector (3, 0, 0) and the definition's handle is 0.
         e->setOrientation({5, 5, 0}, {3, 0, 0}, {0, 3, 0});
         e->setDisplayOptions(7);
         e->setClipped(true);
         // The corners are in units of that one pixel, measured from its centre, hence the range
         // from -0.5 to 0.5. The first corner is repeated to close the triangle, so three corners
         // make four boundary points.
         e->setClipBoundary(OdDbRasterImage::kPoly, {{-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, 0.5}});
         return OdDbEntityPtr(e);
       },
       {{"insert", xyz(5, 5, 0)}, {"u_pixel", xyz(3, 0, 0)}, {"image_def_handle", "0"},
        {"count_boundary_points", 4}}},
      {"MLINE",
       [](OdDbDatabase* db) {
         auto e = make<OdDbMline>(db);
         e->setVertices({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}});
         e->setScale(2);
         e->setStyleName(u"Standard");
         return OdDbEntityPtr(e);
       },
       {{"style_name", "Standard"}, {"scale_factor", 2},
        {"extra.vertices", QJsonArray{xyz(0, 0, 0), xyz(5, 5, 0), xyz(10, 0, 0)}}}},
      {"3DSOLID",
       [](OdDbDatabase* db) {
         auto e = make<OdDb3dSolid>(db);
         // The modeler data is compared as lines of text; the lines need not describe a real
         // solid.
         e->setAcisData({u"400 0 1 0", u"body $-1 -1 $-1 $1 $-1 $2 #", u"End-of-ACIS-data"});
         return OdDbEntityPtr(e);
       },
       {{"extra.sat", QJsonArray{"400 0 1 0", "body $-1 -1 $-1 $1 $-1 $2 #", "End-of-ACIS-data"}}}},
      {"REGION",
       [](OdDbDatabase* db) {
         auto e = make<OdDbRegion>(db);
         // The middle line has 8 + 300 = 308 characters, more than the 255 a DXF string group
         // traditionally holds, so it has to be split and joined again into one line. Its
         // backslash must survive as well.
         e->setAcisData({u"400 0 1 0", u"ACIS \\C " + OdString(300, u'z'), u"End-of-ACIS-data"});
         return OdDbEntityPtr(e);
       },
       {{"extra.sat", QJsonArray{"400 0 1 0", "ACIS \\C " + QString(300, 'z'), "End-of-ACIS-data"}}}},
      {"BODY",
       [](OdDbDatabase* db) {
         auto e = make<OdDbBody>(db);
         e->setAcisData({u"400 0 1 0", u"End-of-ACIS-data"});
         return OdDbEntityPtr(e);
       },
       {{"extra.sat", QJsonArray{"400 0 1 0", "End-of-ACIS-data"}}}},
      {"ARCALIGNEDTEXT",
       [](OdDbDatabase* db) {
         // The text refers to an arc by id, so the arc is appended to model space here, ahead of
         // the text. Model space therefore ends up with one entity more than the table has rows,
         // and the tests have to allow for it.
         auto arc = make<OdDbArc>(db);
         arc->setCenter({50, 50, 0});
         arc->setRadius(10);
         arc->setEndAngle(kPi);
         OdDbObjectId arcId =
             odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(arc);
         auto e = make<OdDbArcAlignedText>(db);
         e->setArcId(arcId);
         e->setCenter({50, 50, 0});
         e->setRadius(10);
         e->setEndAngle(kPi);
         e->setTextString(u"弧形文字");
         e->setTextSize(2);
         return OdDbEntityPtr(e);
       },
       {},
       false},
  };
}

}  // namespace

// Builds one database with every row of the table, saves it in two versions and two encodings, and
// compares what ezdxf's audit reports for each entity with the row it came from. Entities are
// matched by handle, as model space also holds the helper arc.
TEST(DxfEntities, EveryKindReadsBackWithItsCommonData) {
  DXF_REQUIRE_EZDXF();
  TempDir dir;
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  auto layer = odNew<OdDbLayerTableRecord>();
  // A layer name with a Chinese character and a space puts the encoding of table names to the test
  // as well as that of texts.
  layer->setName(u"墙 Walls");
  layers->add(layer);
  auto ltypes = odOpen<OdDbLinetypeTable>(db->getLinetypeTableId());
  auto dashed = odNew<OdDbLinetypeTableRecord>();
  dashed->setName(u"DASHED");
  dashed->setNumDashes(2);
  dashed->setDashLengthAt(0, 5);
  dashed->setDashLengthAt(1, -5);
  // The pattern length is the sum of the parts without their signs: a dash of 5 and a gap of 5,
  // given as -5, make 10.
  dashed->setPatternLength(10);
  ltypes->add(dashed);

  const std::vector<Kind> table = kinds();
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  std::vector<QString> handles;  // of the table's entities (a kind may add helpers)
  for (size_t k = 0; k < table.size(); ++k) {
    OdDbEntityPtr e = table[k].make(db.get());
    // Common data is set after make(), which would otherwise leave the database defaults in place.
    e->setLayer(OdString(u"墙 Walls"));
    e->setLinetype(OdString(u"DASHED"));
    OdCmColor c;
    // The row index as the blue part gives each entity a colour of its own: row 3 is (10 << 16) +
    // (20 << 8) + 3 = 660483, as the check of true_color computes it.
    c.setRGB(10, 20, uint8_t(k));
    e->setColor(c);
    e->setLinetypeScale(2.5);
    e->setLineWeight(35);
    // Handles are kept as upper-case hexadecimal text, because they are looked up among the handle
    // strings of the audit.
    handles.push_back(QString::number(ms->appendOdDbEntity(e).getHandle(), 16).toUpper());
  }

  for (int version : {OdDb::vAC23, OdDb::vAC27}) {
    for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
      SCOPED_TRACE(std::to_string(version) + (type == OdDb::kDxb ? " binary" : " ascii"));
      // The warnings pile up on the host, which all four saves share, so they are cleared to count
      // those of one save.
      host->warnings.clear();
      OdDxfWriteOptions opt;
      opt.version = version;
      opt.saveType = type;
      const auto path = dir.file("kinds.dxf");
      writeFile(path, writeToBytes(db.get(), opt));
      // The 2000 form has no entity true colours: the writer says how many it turned into the
      // nearest index, and nothing else.
      if (version < OdDb::vAC24) {
        ASSERT_EQ(host->warnings.size(), 1u);
        EXPECT_TRUE(odUtf8(host->warnings[0]).ends_with(
            " entity true colours written as the nearest colour index"))
            << odUtf8(host->warnings[0]);
      } else {
        EXPECT_TRUE(host->warnings.empty());
      }
      bool ok = false;
      QJsonObject s = audit(path, {"EXTMIN", "EXTMAX"}, ok);
      ASSERT_TRUE(ok) << QJsonDocument(s).toJson().toStdString().substr(0, 3000);
      // A repair would mean the file needed one (a dimension without its block is dropped).
      EXPECT_TRUE(s["fixes"].toArray().isEmpty())
          << QJsonDocument(s["fixes"].toArray()).toJson().toStdString();
      // Entities outside model space, such as those in paper space, are left out here.
      std::map<QString, QJsonObject> byHandle;
      for (const QJsonValue& e : s["entities"].toArray())
        if (e["layout"].toString() == "Model") byHandle[e["dxf"]["handle"].toString()] = e.toObject();
      // Puts the audited entities in the table's order, so that index k means the same row in
      // both. A lost entity makes this list shorter, and the size check below stops the test
      // before indexes could run apart.
      std::vector<QJsonObject> model;
      for (const QString& h : handles)
        if (byHandle.count(h)) model.push_back(byHandle[h]);
      ASSERT_EQ(model.size(), table.size());
      for (size_t k = 0; k < table.size(); ++k) {
        SCOPED_TRACE(table[k].type);
        EXPECT_EQ(model[k]["type"].toString().toStdString(), table[k].type);
        if (!table[k].ezdxfModels) continue;
        QJsonObject dxf = model[k]["dxf"].toObject();
        EXPECT_EQ(dxf["layer"].toString().toStdString(), "墙 Walls");
        EXPECT_EQ(dxf["linetype"].toString().toStdString(), "DASHED");
        EXPECT_EQ(dxf["ltscale"].toDouble(), 2.5);
        EXPECT_EQ(dxf["lineweight"].toInt(), 35);
        if (version >= OdDb::vAC25) {
          EXPECT_EQ(dxf["true_color"].toInt(), (10 << 16) | (20 << 8) | int(k));
        }
        QJsonObject extra = model[k]["extra"].toObject();
        for (const Expect& x : table[k].expect) {
          const std::string key = x.key;
          // The six characters of "extra." are cut off: "extra.knots" is looked up as "knots" in
          // the extra object.
          const QJsonValue got = key.starts_with("extra.")
                                     ? extra[QString::fromStdString(key.substr(6))]
                                     : dxf[x.key];
          // The value is wrapped in an array for the message because a JSON document can hold an
          // array or an object but no bare value.
          EXPECT_TRUE(near(got, x.value))
              << key << ": "
              << QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact).toStdString();
        }
      }
    }
  }
}

namespace {

// Compares both corners coordinate by coordinate with an absolute tolerance. This lets the round
// trip check the geometry of any kind that has extents without code for each kind.
bool sameBox(const OdGeExtents3d& a, const OdGeExtents3d& b) {
  auto close = [](const OdGePoint3d& p, const OdGePoint3d& q) {
    return std::abs(p.x - q.x) < 1e-9 && std::abs(p.y - q.y) < 1e-9 && std::abs(p.z - q.z) < 1e-9;
  };
  return close(a.min, b.min) && close(a.max, b.max);
}

// Items of an extended-data chain as (code, text of the value).
std::vector<std::pair<int, std::string>> items(const OdResBuf* rb) {
  std::vector<std::pair<int, std::string>> out;
  // The loop holds plain pointers into the chain, so the caller has to keep its head alive during
  // the call. A null head gives an empty list, so two entities without such data compare equal.
  for (; rb; rb = rb->next().get()) {
    // Doubles become text with six decimals, and a value that is no string, integer or double
    // becomes "?", so for those the code alone is compared.
    std::string v = rb->holdsString() ? odUtf8(rb->getString())
                     : rb->holdsInt() ? std::to_string(rb->getInt32())
                     : rb->holdsDouble() ? std::to_string(rb->getDouble()) : "?";
    out.emplace_back(rb->restype(), v);
  }
  return out;
}

}  // namespace

// Saves the table's entities in three versions and two encodings, reads each file with the
// project's own reader, and compares the result with the originals, entity by entity, in model
// space order.
TEST(DxfEntities, EveryKindRoundTripsThroughOurReader) {
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  // The application name is registered before entities carry extended data under it, as DXF
  // expects such names in its table of applications.
  db->registerApp(u"KADREL");
  const std::vector<Kind> table = kinds();
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (size_t k = 0; k < table.size(); ++k) {
    OdDbEntityPtr e = table[k].make(db.get());
    OdCmColor c;
    // The row index cycles through the three ways to give a colour: a true colour for rows 0, 3,
    // 6, an index for rows 1, 4, 7 (row 4 gets index 5), and by block for the rest. The + 1 keeps
    // the index in 1 to 255, clear of 0, which means by block.
    if (k % 3 == 0) c.setRGB(200, 100, uint8_t(k));
    else if (k % 3 == 1) c.setColorIndex(int(k % 255) + 1);
    else c.setColorMethod(OdCmEntityColor::kByBlock);
    e->setColor(c);
    e->setLineWeight(k % 2 ? 50 : -2);
    // The text and number follow the row, "data A" with 1000 for row 0 and "data B" with 1001 for
    // row 1, so data that ends up on another entity is noticed.
    e->setXData(odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                         OdResBuf::newRb(1000, OdString(u"data ") + char16_t(u'A' + k)),
                         OdResBuf::newRb(1071, int32_t(1000 + k))})
                    .get());
    if (k == 0) OdDbEntityHyperlinkPE::append(e.get(), {u"https://example.com", u"home", u""});
    ms->appendOdDbEntity(e);
  }
  std::vector<OdDbEntityPtr> originals;
  // The originals are taken from model space and not from the table, so the helper arc is among
  // them. It has no extended data, and from its place on, indexes here are one ahead of the
  // table's rows.
  for (auto it = ms->newIterator(); !it.done(); it.step()) originals.push_back(it.entity());
  ASSERT_GE(originals.size(), table.size());

  for (int version : {OdDb::vAC23, OdDb::vAC27, OdDb::vAC33}) {
    for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
      SCOPED_TRACE(std::to_string(version) + (type == OdDb::kDxb ? " binary" : " ascii"));
      OdDxfWriteOptions opt;
      opt.version = version;
      opt.saveType = type;
      const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
      OdDbDatabasePtr back;
      // An exception from the reader becomes a failure that names the version and encoding. FAIL()
      // also leaves the test, so the null database is not used below.
      try {
        back = odDxfReadBuffer(host.get(), bytes.data(), bytes.size());
      } catch (const OdError& e) {
        FAIL() << "our reader refused the file: " << e.what();
      }
      EXPECT_EQ(back->originalFileVersion(), version == OdDb::vAC23 ? 23 : version);
      auto bms = odOpen<OdDbBlockTableRecord>(back->getModelSpaceId());
      std::vector<OdDbEntityPtr> read;
      for (auto it = bms->newIterator(); !it.done(); it.step()) read.push_back(it.entity());
      ASSERT_EQ(read.size(), originals.size());
      for (size_t k = 0; k < read.size(); ++k) {
        const OdDbEntity* a = originals[k].get();
        const OdDbEntity* b = read[k].get();
        SCOPED_TRACE(a->isA()->name());
        EXPECT_EQ(b->isA()->name(), a->isA()->name());
        EXPECT_EQ(b->layer(), a->layer());
        EXPECT_EQ(b->linetype(), a->linetype());
        // True colours exist in files from the 2004 format on; before, the nearest index.
        if (a->color().isByColor() && version < OdDb::vAC25)
          EXPECT_EQ(b->colorIndex(), a->colorIndex());
        else
          EXPECT_EQ(b->color(), a->color());
        EXPECT_EQ(b->lineWeight(), a->lineWeight());
        OdGeExtents3d ea, eb;
        // Kinds that give no extents are passed over; where the original has them, the entity read
        // back must have them too.
        if (a->getGeomExtents(ea) == eOk) {
          ASSERT_EQ(b->getGeomExtents(eb), eOk);
          EXPECT_TRUE(sameBox(ea, eb));
        }
        EXPECT_EQ(items(b->xData(u"KADREL").get()), items(a->xData(u"KADREL").get()));
        EXPECT_EQ(OdDbEntityHyperlinkPE::getHyperlinkCollection(b),
                  OdDbEntityHyperlinkPE::getHyperlinkCollection(a));
        if (auto t = odCast<OdDbText>(originals[k])) {
          auto tb = odCast<OdDbText>(read[k]);
          EXPECT_EQ(tb->textString(), t->textString());
          EXPECT_EQ(tb->horizontalMode(), t->horizontalMode());
          EXPECT_EQ(tb->verticalMode(), t->verticalMode());
          EXPECT_EQ(tb->isMirroredInX(), t->isMirroredInX());
        }
        if (auto m = odCast<OdDbMText>(originals[k])) {
          EXPECT_EQ(odCast<OdDbMText>(read[k])->contents(), m->contents());
        }
        if (auto r = odCast<OdDbBlockReference>(originals[k])) {
          auto rb = odCast<OdDbBlockReference>(read[k]);
          // Blocks are compared by name, since ids belong to their own database. The table's one
          // INSERT carries one attribute, so index 0 exists once the sizes agree.
          EXPECT_EQ(rb->blockName(), r->blockName());
          ASSERT_EQ(rb->attributes().size(), r->attributes().size());
          EXPECT_EQ(rb->attributes()[0]->textString(), r->attributes()[0]->textString());
        }
        if (auto h = odCast<OdDbHatch>(originals[k])) {
          auto hb = odCast<OdDbHatch>(read[k]);
          EXPECT_EQ(hb->numLoops(), h->numLoops());
          EXPECT_EQ(hb->patternName(), h->patternName());
          // Gradients are expected back from vAC25 on. In the 2000 form the hatch must come back
          // as no gradient, yet with the same loops and pattern name.
          EXPECT_EQ(hb->isGradient(), h->isGradient() && version >= OdDb::vAC25);
        }
      }
    }
  }
}

// Saves the same table in the R12 form, counts by type what comes back through the project's own
// reader, and has ezdxf audit both encodings if it is installed.
TEST(DxfEntities, R12FormWritesWhatR12HasAndApproximatesCurves) {
  auto host = std::make_unique<Host>();
  // This number sets how finely curves are cut into pieces; the vertex counts expected further
  // down are worked out from it.
  host->setR12SaveAccuracy(48);
  auto db = host->createDatabase(true, 0);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  const std::vector<Kind> table = kinds();
  for (const Kind& k : table) ms->appendOdDbEntity(k.make(db.get()));
  // Counted from what model space really holds, so the helper arc makes two arcs. Two splines, an
  // ellipse and two polylines make five POLYLINE. Classes missing from the map have no count here.
  std::map<std::string, size_t> wanted;  // R12 type -> count in model space
  for (auto it = ms->newIterator(); !it.done(); it.step()) {
    std::string t = it.entity()->isA()->name();
    static const std::map<std::string, std::string> r12 = {
        {"OdDbLine", "LINE"}, {"OdDbCircle", "CIRCLE"}, {"OdDbArc", "ARC"},
        {"OdDbEllipse", "POLYLINE"}, {"OdDbSpline", "POLYLINE"}, {"OdDbPoint", "POINT"},
        {"OdDbSolid", "SOLID"}, {"OdDbFace", "3DFACE"}, {"OdDbPolyline", "POLYLINE"},
        {"OdDb3dPolyline", "POLYLINE"}, {"OdDbText", "TEXT"}, {"OdDbBlockReference", "INSERT"},
        {"OdDbRotatedDimension", "DIMENSION"}, {"OdDbRadialDimension", "DIMENSION"}};
    if (r12.count(t)) ++wanted[r12.at(t)];
  }
  wanted["TEXT"] += 1;  // the multi-line text has one line here

  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC16;
  const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
  const std::string text = toString(bytes);
  EXPECT_NE(text.find("AC1009"), std::string::npos);
  // The search runs over the whole file, so a row whose own text contained one of these words
  // would fail it too.
  for (const char* absent : {"AcDb", "OBJECTS", "CLASSES", "BLOCK_RECORD", "LWPOLYLINE"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  // Hatches, leaders, tolerances, images, wipeouts, multilines, OLE frames, modeler bodies and
  // arc-aligned texts have no R12 form: each is reported. The paper viewport has one.
  EXPECT_EQ(host->warnings.size(), 12u);
  EXPECT_NE(text.find("VIEWPORT"), std::string::npos);

  OdDbDatabasePtr back = odDxfReadBuffer(host.get(), bytes.data(), bytes.size());
  EXPECT_EQ(back->originalFileVersion(), OdDb::vAC16);
  std::map<std::string, size_t> got;
  std::set<size_t> vertexCounts;
  for (auto it = odOpen<OdDbBlockTableRecord>(back->getModelSpaceId())->newIterator(); !it.done();
       it.step()) {
    OdDbEntityPtr e = it.entity();
    std::string t = e->isA()->name();
    if (auto p = odCast<OdDbHeavyPolyline>(e)) vertexCounts.insert(p->numVertices());
    // Turns class names back into R12 types. A class not listed keeps its own name, which is no
    // key of the wanted counts, so an unexpected kind makes the comparison fail.
    ++got[t == "OdDbLine" ? "LINE" : t == "OdDbCircle" ? "CIRCLE" : t == "OdDbArc" ? "ARC"
          : t == "OdDbPoint" ? "POINT" : t == "OdDbSolid" ? "SOLID" : t == "OdDbFace" ? "3DFACE"
          : t == "OdDbText" ? "TEXT" : t == "OdDbBlockReference" ? "INSERT"
          : odCast<OdDbDimension>(e) ? "DIMENSION" : odCast<OdDbHeavyPolyline>(e) ? "POLYLINE"
                                                                                  : t];
  }
  EXPECT_EQ(got, wanted);
  // The ellipse arc of the table (0.25 to 3.0) at 48 pieces a quarter turn; the cubic spline
  // with one span at twice that.
  const int ellipsePieces = int(std::ceil((3.0 - 0.25) / (kPi / 2) * 48));
  EXPECT_TRUE(vertexCounts.count(size_t(ellipsePieces + 1)));
  EXPECT_TRUE(vertexCounts.count(97));

  // A plain return keeps the results of the checks above, which need no ezdxf.
  if (ezdxfPython().empty()) return;
  TempDir dir;
  for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
    opt.saveType = type;
    writeFile(dir.file("r12.dxf"), writeToBytes(db.get(), opt));
    bool ok = false;
    QJsonObject s = audit(dir.file("r12.dxf"), {}, ok);
    EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
    EXPECT_EQ(s["version"].toString(), "AC1009");
    size_t model = 0;
    // Adds 1 for an entity in model space and 0 for others. The total must be the 17 wanted, so
    // vertices and attributes must not show up as entities of their own.
    for (const QJsonValue& e : s["entities"].toArray()) model += e["layout"] == "Model";
    size_t all = 0;
    for (auto& [t, n] : wanted) all += n;
    EXPECT_EQ(model, all);
  }
}
