// Each kind written and read back through its one description of groups and of DWG fields:
// what the writer gives, the reader takes to the same values, in the 2000 form and in R12 of
// DXF, and in the 2000 and 2004 forms of DWG.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/entities/db_viewport.h"
#include "tests/kit/dxfout/dxf_test_util.h"

using namespace dxftest;

namespace {

using Values = std::vector<double>;

// The add() overloads flatten points, vectors and strings into one list of doubles, so that a
// single loop can compare any kind. The order of calls fixes the index that a failure prints as
// "value k": after a LINE's thickness and normal (0 to 3), its start point is values 4 to 6.
void add(Values& v, const OdGePoint3d& p) { v.insert(v.end(), {p.x, p.y, p.z}); }
void add(Values& v, const OdGeVector3d& p) { v.insert(v.end(), {p.x, p.y, p.z}); }
void add(Values& v, const OdGePoint2d& p) { v.insert(v.end(), {p.x, p.y}); }
// A string as a number that differs when the string does.
void add(Values& v, const OdString& s) { v.push_back(double(std::hash<std::u16string>{}(s) % 1000003)); }

// A tilted plane, so that points in its OCS and in the world differ.
const OdGeVector3d kTilted{0, 0.6, 0.8};

// One row of the table in cases(). Most rows are filled by position and the rest by designated
// names, so the order of the members matters: a member put in the middle would shift the
// positional rows.
struct Case {
  const char* name;
  std::function<OdDbEntityPtr()> make;
  // The entity's values as the kind keeps them.
  std::function<Values(const OdDbEntity*)> values;
  // When false, only the R12 form of DXF is skipped; the other DXF forms and both DWG forms still
  // run.
  bool r12 = true;  // whether R12 has a record of the kind (not a polyline in its place)
  // What the entity needs of its drawing (a block), once it has the drawing's defaults.
  std::function<void(OdDbDatabase*, OdDbEntity*)> place = nullptr;
  // When false, both DWG forms are skipped for the row.
  bool dwg = true;  // whether DWG has a record of the kind (not a stand-in)
  bool dxf = true;  // whether the DXF writers write the kind
};

// The cast is unchecked, so a row must pair its make function with a values function that reads
// the same type or a base of it.
template <class T>
const T* as(const OdDbEntity* e) {
  return static_cast<const T*>(e);
}

// Gives the four numbers that begin the lists of the planar kinds: the thickness, then the
// normal's x, y and z.
Values planar(const OdDbPlanarEntity* e) {
  Values v{e->thickness()};
  add(v, e->normal());
  return v;
}

// RAY and XLINE: the base point and the direction.
Values line_through(const OdDbEntity* e) {
  Values v;
  add(v, as<OdDbRay>(e)->basePoint());
  add(v, as<OdDbRay>(e)->unitDir());
  return v;
}

// SOLID and TRACE: the plane and the four corners.
Values corners(const OdDbEntity* e) {
  Values v = planar(as<OdDbSolid>(e));
  for (int k = 0; k < 4; ++k) {
    OdGePoint3d p;
    // The corners are taken in index order, so two corners swapped in the file show as differing
    // values although the outline has the same points.
    as<OdDbSolid>(e)->getPointAt(k, p);
    add(v, p);
  }
  return v;
}

// A heavy polyline's flags and each vertex's position and flags, and a 2-D vertex's
// widths and bulge.
Values heavy(const OdDbEntity* e) {
  auto p = as<OdDbHeavyPolyline>(e);
  // The polyline's own flags come first, then the vertices in iteration order. A 2-D vertex adds
  // seven numbers and a 3-D one four, so three 3-D vertices give 1 + 3 * 4 = 13 values.
  Values v{double(p->polylineFlags())};
  for (auto it = p->vertexIterator(); !it.done(); it.step()) {
    OdDbVertexPtr x = it.entity();
    add(v, x->position());
    v.push_back(double(x->vertexFlags()));
    // The cast gives null for a vertex that is not 2-D, and then nothing is added, which lets the
    // 2-D and 3-D polylines share this function.
    if (auto x2 = odCast<OdDb2dVertex>(x)) v.insert(v.end(), {x2->startWidth(), x2->endWidth(), x2->bulge()});
  }
  return v;
}

// INSERT and MINSERT: the placement, the block's name and an array's counts and spacing.
Values reference(const OdDbEntity* e) {
  auto r = as<OdDbBlockReference>(e);
  // The block is compared by its name, as 1 or 0, and not by its id, since the drawing read back
  // is a different database with ids of its own.
  Values v{r->rotation(), double(r->blockName() == u"B")};
  add(v, r->position());
  add(v, r->normal());
  v.insert(v.end(), {r->scaleFactors().sx, r->scaleFactors().sy, r->scaleFactors().sz});
  // A plain INSERT stops at eleven values; an array adds four more. An array that came back as a
  // plain INSERT would therefore differ in the length of its list too.
  if (auto m = dynamic_cast<const OdDbMInsertBlock*>(e))
    v.insert(v.end(), {double(m->rows()), double(m->columns()), m->rowSpacing(), m->columnSpacing()});
  return v;
}

// Puts an empty block named B into the drawing and points the reference at it. This needs the
// database, so it runs as a row's place step and not in make(). Each pass of the test has a new
// database, so the name is added once in each.
void inBlock(OdDbDatabase* db, OdDbEntity* e) {
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  auto btr = odNew<OdDbBlockTableRecord>();
  btr->setName(u"B");
  // The block table gives the record its id as it takes it in, so the record has to be added
  // before the reference can point at it.
  static_cast<OdDbBlockReference*>(e)->setBlockTableRecord(blocks->add(btr));
}

// TEXT, ATTDEF and ATTRIB: the plane, the placement, the look and an attribute's own values.
Values text(const OdDbEntity* e) {
  auto t = as<OdDbText>(e);
  Values v = planar(t);
  add(v, t->position());
  add(v, t->alignmentPoint());
  add(v, t->textString());
  v.insert(v.end(), {t->height(), t->widthFactor(), t->rotation(), t->oblique(),
                     double(t->horizontalMode()), double(t->verticalMode()),
                     double(t->isMirroredInX()), double(t->isMirroredInY())});
  // An attribute definition adds its tag, prompt and flags, so TEXT gives 19 values and ATTDEF 22.
  if (auto d = dynamic_cast<const OdDbAttributeDefinition*>(e)) {
    add(v, d->tag());
    add(v, d->prompt());
    v.push_back(double(d->attributeFlags()));
  }
  return v;
}

// A text on the tilted plane: its position and alignment point share the plane's elevation.
template <class T>
OdSmartPtr<T> tiltedText() {
  auto t = odNew<T>();
  // Both points start from plane coordinates with the same z of 0.5 and are turned into world
  // points. By DXF's arbitrary axis rule this normal gives an X axis of (-1, 0, 0) and a Y axis of
  // (0, -0.8, 0.6), so (1, 2, 0.5) lies at (-1, -1.3, 1.6) in the world.
  const OdGeOcs ocs(kTilted);
  t->setNormal(kTilted);
  t->setPosition(ocs.toWcs({1, 2, 0.5}));
  t->setAlignmentPoint(ocs.toWcs({4, 2, 0.5}));
  t->setHorizontalMode(OdDb::kTextCenter);
  t->setVerticalMode(OdDb::kTextTop);
  // The letter outside ASCII makes the string depend on the encoding that each form uses for its
  // text.
  t->setTextString(u"Wall Ä 1");
  t->setHeight(2.5);
  t->setWidthFactor(0.75);
  t->setRotation(0.5);
  t->setOblique(0.25);
  // Only one of the two mirror flags is set, so a reader that confused X with Y would be caught.
  t->mirrorInX(true);
  t->setThickness(1.5);
  return t;
}

Values hatch(const OdDbEntity* e) {
  auto h = as<OdDbHatch>(e);
  // The number of loops is listed here, ahead of the loops themselves, so a lost or added loop
  // shows as a value of its own.
  Values v{h->elevation(), double(h->hatchStyle()), double(h->patternType()), h->patternAngle(),
           h->patternScale(), double(h->numLoops())};
  add(v, h->normal());
  add(v, h->patternName());
  // The dashes of a line are listed without their count, so a line without dashes adds just five
  // numbers: the angle, the base point and the offset.
  for (const OdHatchPatternLine& l : h->patternDefinitionLines()) {
    v.push_back(l.m_dLineAngle);
    add(v, l.m_basePoint);
    add(v, l.m_patternOffset);
    v.insert(v.end(), l.m_dashes.begin(), l.m_dashes.end());
  }
  for (int k = 0; k < h->numLoops(); ++k) {
    const OdDbHatchLoop& loop = h->loopAt(k);
    v.push_back(double(loop.type));
    for (const OdGePoint2d& p : loop.vertices) add(v, p);
    v.insert(v.end(), loop.bulges.begin(), loop.bulges.end());
    for (const OdDbHatchEdge& g : loop.edges) {
      // The edge's type goes in first, because it decides which fields follow: a line gives 5
      // numbers in all, a circular arc 7 and an elliptical arc 9.
      v.push_back(double(g.type));
      if (g.type == OdDbHatchEdge::kLine) {
        add(v, g.start);
        add(v, g.end);
        // A line has only its two ends; the centre, angles and radius below belong to arcs, and
        // are not compared for it.
        continue;
      }
      add(v, g.center);
      v.insert(v.end(), {g.startAngle, g.endAngle, double(g.ccw)});
      // The comma in the else branch keeps both additions under the one condition, so the ratio is
      // listed for elliptical arcs alone.
      if (g.type == OdDbHatchEdge::kCirArc) v.push_back(g.radius);
      else add(v, g.majorAxis), v.push_back(g.ratio);
    }
  }
  return v;
}

// REGION, 3DSOLID and BODY: the modeler's version and its text lines, with capital As (a
// caret in the file), a C (a backslash there) and a line longer than a group holds.
template <class T>
OdDbEntityPtr modeler() {
  auto s = odNew<T>();
  // The second line also carries \U+0041 and ^J, which look like DXF's own escapes for characters.
  // They have to come back as those very letters and signs: a reader that decoded them would
  // change the line's hash in acis().
  s->setAcisData({u"700 0 1 0", u"@13 kit test body ACIS \\U+0041 ^J", u"body $-1 $1 $-1 $-1 #",
                  OdString(300, u'x') + u" A", u"End-of-ACIS-data"});
  return s;
}

// IMAGE and WIPEOUT: the display settings, the plane, the size and the clip boundary.
Values image(const OdDbEntity* e) {
  auto im = as<OdDbRasterImage>(e);
  // The id of the image's definition is compared only as null or not, since an id has no meaning
  // outside its own database.
  Values v{double(im->displayOptions()), double(im->isClipped()), double(im->brightness()),
           double(im->contrast()), double(im->fade()), double(im->clipBoundaryType()),
           double(im->imageDefId().isNull())};
  OdGePoint3d origin;
  OdGeVector3d u, w;
  // One call fills all three: the origin and the two vectors that span the picture.
  im->getOrientation(origin, u, w);
  add(v, origin);
  add(v, u);
  add(v, w);
  add(v, im->imageSize());
  for (const OdGePoint2d& p : im->clipBoundary()) add(v, p);
  return v;
}

Values acis(const OdDbEntity* e) {
  auto s = as<OdDbModelerEntity>(e);
  // The number of lines precedes their hashes, so a long line that came back in two pieces would
  // be seen as a wrong count.
  Values v{double(s->modelerVersion()), double(s->acisData().size())};
  for (const OdString& line : s->acisData()) add(v, line);
  return v;
}

// The table that the first test runs through. A row's make() builds an entity outside any
// database, place() then gives it what it needs from the drawing, and values() reads both the
// original and the copy. A new kind needs a row here, with its flags cleared for forms that have
// no record of it.
std::vector<Case> cases() {
  return {
      {"LINE",
       [] {
         // DXF keeps a LINE's ends in world coordinates whatever its normal, so the tilted plane
         // must leave both points where they are.
         auto l = odNew<OdDbLine>();
         l->setStartPoint({1, 2, 3});
         l->setEndPoint({-4, 5.5, 6});
         l->setThickness(2);
         l->setNormal(kTilted);
         return OdDbEntityPtr(l);
       },
       [](const OdDbEntity* e) {
         Values v = planar(as<OdDbLine>(e));
         add(v, as<OdDbLine>(e)->startPoint());
         add(v, as<OdDbLine>(e)->endPoint());
         return v;
       }},
      {"POINT",
       [] {
         auto p = odNew<OdDbPoint>();
         p->setPosition({7, 8, 9});
         p->setThickness(0.5);
         p->setNormal(kTilted);
         return OdDbEntityPtr(p);
       },
       [](const OdDbEntity* e) {
         Values v = planar(as<OdDbPoint>(e));
         add(v, as<OdDbPoint>(e)->position());
         return v;
       }},
      {"RAY",
       [] {
         // The direction given has length 3. Both sides of the comparison read it through
         // unitDir(), so what is compared is the entity's own form of it and not these numbers.
         auto r = odNew<OdDbRay>();
         r->setBasePoint({1, -1, 2});
         r->setUnitDir({1, 2, 2});
         return OdDbEntityPtr(r);
       },
       line_through,
       false},
      {"XLINE",
       [] {
         auto x = odNew<OdDbXline>();
         x->setBasePoint({3, 0, 0});
         x->setUnitDir({0, -1, 0});
         return OdDbEntityPtr(x);
       },
       line_through,
       false},
      {"CIRCLE",
       [] {
         // DXF keeps a circle's centre in the coordinates of its plane. With the tilted normal the
         // world point (1, 2, 3) is (-1, 0.2, 3.6) there, so a conversion left out on one side
         // alone would move the centre.
         auto c = odNew<OdDbCircle>();
         c->setCenter({1, 2, 3});
         c->setRadius(2.5);
         c->setThickness(0.5);
         c->setNormal(kTilted);
         return OdDbEntityPtr(c);
       },
       [](const OdDbEntity* e) {
         Values v = planar(as<OdDbCircle>(e));
         add(v, as<OdDbCircle>(e)->center());
         v.push_back(as<OdDbCircle>(e)->radius());
         return v;
       }},
      {"ARC",
       [] {
         // The angles are radians here and degrees in DXF: 0.25 is written as about 14.32. The
         // normal is left as the arc has it from the start, so this row covers the untilted case.
         auto a = odNew<OdDbArc>();
         a->setCenter({-1, 2, 0});
         a->setRadius(3);
         a->setStartAngle(0.25);
         a->setEndAngle(2.5);
         return OdDbEntityPtr(a);
       },
       [](const OdDbEntity* e) {
         auto a = as<OdDbArc>(e);
         Values v = planar(a);
         add(v, a->center());
         v.insert(v.end(), {a->radius(), a->startAngle(), a->endAngle()});
         return v;
       }},
      {"ELLIPSE",
       [] {
         auto el = odNew<OdDbEllipse>();
         // The major axis (2, 0, 0) is at right angles to the tilted normal, as an ellipse
         // requires. The ratio of 0.5 makes the minor axis 1 long.
         el->set({1, 2, 3}, kTilted, {2, 0, 0}, 0.5, 0.1, 2.0);
         return OdDbEntityPtr(el);
       },
       [](const OdDbEntity* e) {
         auto el = as<OdDbEllipse>(e);
         Values v;
         add(v, el->center());
         add(v, el->normal());
         add(v, el->majorAxis());
         v.insert(v.end(), {el->radiusRatio(), el->startAngle(), el->endAngle()});
         return v;
       },
       false},
      {"SPLINE",
       [] {
         auto s = odNew<OdDbSpline>();
         // The counts have to agree: four control points of degree 3 need 4 + 3 + 1 = 8 knots, and
         // a rational curve needs one weight for each point. The unequal weights keep the curve
         // truly rational.
         s->setNurbsData(3, true, false, false, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}},
                         {0, 0, 0, 0, 1, 1, 1, 1}, {1, 2, 2, 1});
         return OdDbEntityPtr(s);
       },
       [](const OdDbEntity* e) {
         auto s = as<OdDbSpline>(e);
         Values v{double(s->degree()), double(s->isRational())};
         for (const OdGePoint3d& p : s->controlPoints()) add(v, p);
         v.insert(v.end(), s->knots().begin(), s->knots().end());
         v.insert(v.end(), s->weights().begin(), s->weights().end());
         return v;
       },
       false},
      {"SOLID",
       [] {
         auto s = odNew<OdDbSolid>();
         // The corners are (0, 0), (1, 1), (2, 4) and (3, 9) at z = 1, all different, so any
         // change in their order is seen.
         for (int k = 0; k < 4; ++k) s->setPointAt(k, {double(k), double(k * k), 1});
         s->setThickness(1.5);
         s->setNormal(kTilted);
         return OdDbEntityPtr(s);
       },
       corners},
      {"TRACE",
       [] {
         auto t = odNew<OdDbTrace>();
         for (int k = 0; k < 4; ++k) t->setPointAt(k, {double(-k), 2, 0});
         t->setThickness(3);
         return OdDbEntityPtr(t);
       },
       corners},
      {"3DFACE",
       [] {
         auto f = odNew<OdDbFace>();
         for (int k = 0; k < 4; ++k) f->setVertexAt(k, {double(k), 1, double(k) / 2});
         f->setInvisibleEdgeFlags(5);
         return OdDbEntityPtr(f);
       },
       [](const OdDbEntity* e) {
         auto f = as<OdDbFace>(e);
         Values v{double(f->invisibleEdgeFlags())};
         for (int k = 0; k < 4; ++k) {
           OdGePoint3d p;
           f->getVertexAt(k, p);
           add(v, p);
         }
         return v;
       }},
      {"LWPOLYLINE",
       [] {
         // After the point come the bulge and the start and end widths, all different at the first
         // vertex. R12 is skipped because a heavy polyline takes this kind's place there, and the
         // check of the class would fail.
         auto p = odNew<OdDbPolyline>();
         p->addVertexAt(0, {0, 0}, 0.5, 0.25, 0.75);
         p->addVertexAt(1, {3, 1}, 0, 1, 1);
         p->addVertexAt(2, {2, 4}, -1, 0, 0.5);
         p->setClosed(true);
         p->setElevation(2);
         p->setThickness(1.5);
         p->setNormal(kTilted);
         return OdDbEntityPtr(p);
       },
       [](const OdDbEntity* e) {
         auto p = as<OdDbPolyline>(e);
         Values v{double(p->isClosed()), p->elevation(), p->thickness()};
         add(v, p->normal());
         for (unsigned k = 0; k < p->numVerts(); ++k) {
           OdGePoint2d q;
           double sw, ew;
           p->getPointAt(k, q);
           p->getWidthsAt(k, sw, ew);
           v.insert(v.end(), {q.x, q.y, p->getBulgeAt(k), sw, ew});
         }
         return v;
       },
       false},
      {"POLYLINE 2D",
       [] {
         auto p = odNew<OdDb2dPolyline>();
         p->setPolylineFlags(1);
         p->setElevation(0.5);
         p->setThickness(2);
         p->setNormal(kTilted);
         for (int k = 0; k < 3; ++k) {
           auto x = odNew<OdDb2dVertex>();
           // The z of each vertex repeats the elevation of 0.5 set on the polyline, so the two
           // agree before anything is written.
           x->setPosition({double(k), double(k * k), 0.5});
           // The start widths are 0, 0.25 and 0.5 and only the middle vertex has a bulge, so
           // values that slipped to a neighbouring vertex would not match.
           x->setStartWidth(0.25 * k);
           x->setEndWidth(0.5);
           x->setBulge(k == 1 ? 0.5 : 0);
           p->appendVertex(x);
         }
         return OdDbEntityPtr(p);
       },
       [](const OdDbEntity* e) {
         auto p = as<OdDb2dPolyline>(e);
         // The shared part comes from heavy(); the elevation, thickness and normal are added here
         // because the 3-D polyline's row does not compare them.
         Values v = heavy(e);
         v.insert(v.end(), {p->elevation(), p->thickness()});
         add(v, p->normal());
         return v;
       }},
      {"POLYLINE 3D",
       [] {
         auto p = odNew<OdDb3dPolyline>();
         p->setPolylineFlags(8);
         for (int k = 0; k < 3; ++k) {
           auto x = odNew<OdDb3dPolylineVertex>();
           x->setPosition({double(k), 1, double(-k)});
           x->setVertexFlags(32);
           p->appendVertex(x);
         }
         return OdDbEntityPtr(p);
       },
       heavy},
      {"INSERT",
       [] {
         auto r = odNew<OdDbBlockReference>();
         r->setPosition({1, 2, 3});
         r->setScaleFactors({2, 3, 4});
         r->setRotation(0.75);
         r->setNormal(kTilted);
         return OdDbEntityPtr(r);
       },
       reference, true, inBlock},
      {"MINSERT",
       [] {
         auto m = odNew<OdDbMInsertBlock>();
         m->setPosition({-1, 0, 0});
         // Rows and columns differ in both count and spacing, so the two directions cannot be
         // exchanged unnoticed.
         m->setRows(2);
         m->setColumns(3);
         m->setRowSpacing(1.5);
         m->setColumnSpacing(2.5);
         return OdDbEntityPtr(m);
       },
       reference, true, inBlock},
      {"LEADER",
       [] {
         auto l = odNew<OdDbLeader>();
         l->setVertices({{0, 0, 0}, {2, 1, 0}, {4, 1, 0}});
         // One switch is on and the other off, so a reader that mixed up the two would not match.
         l->setToSplineLeader();
         l->disableArrowHead();
         return OdDbEntityPtr(l);
       },
       [](const OdDbEntity* e) {
         auto l = as<OdDbLeader>(e);
         Values v{double(l->isSplined()), double(l->hasArrowHead())};
         add(v, l->normal());
         for (const OdGePoint3d& p : l->vertices()) add(v, p);
         return v;
       },
       false},
      {"TOLERANCE",
       [] {
         auto f = odNew<OdDbFcf>();
         f->setLocation({1, 2, 0});
         f->setDirection({0, 1, 0});
         // The braces, the backslash and the %% code are part of the stored text and must pass
         // through unread. The comparison below gives 1 only if every character came back.
         f->setText(u"{\\Fgdt;j}%%v0.5");
         return OdDbEntityPtr(f);
       },
       [](const OdDbEntity* e) {
         auto f = as<OdDbFcf>(e);
         Values v{double(f->text() == u"{\\Fgdt;j}%%v0.5")};
         add(v, f->location());
         add(v, f->direction());
         add(v, f->normal());
         return v;
       },
       false},
      {"TEXT", [] { return OdDbEntityPtr(tiltedText<OdDbText>()); }, text},
      {"ATTDEF",
       [] {
         auto d = tiltedText<OdDbAttributeDefinition>();
         d->setTag(u"ROOM");
         d->setPrompt(u"Room number");
         d->setAttributeFlags(8);
         return OdDbEntityPtr(d);
       },
       text},
      {"MTEXT",
       [] {
         auto m = odNew<OdDbMText>();
         m->setLocation({1, 2, 3});
         m->setNormal(kTilted);
         m->setRotation(0.5);
         // The paragraph and font codes have to return as written; a line break in place of \P
         // would alter the hash of the contents.
         m->setContents(u"First \\Pline {\\fArial;two}");
         m->setTextHeight(1.5);
         m->setWidth(10);
         m->setAttachment(OdDbMText::kMiddleCenter);
         m->setLineSpacingStyle(OdDb::kExactly);
         m->setLineSpacingFactor(1.5);
         return OdDbEntityPtr(m);
       },
       [](const OdDbEntity* e) {
         auto m = as<OdDbMText>(e);
         Values v{m->textHeight(), m->width(), double(m->attachment()), double(m->lineSpacingStyle()),
                  m->lineSpacingFactor()};
         add(v, m->location());
         add(v, m->normal());
         // The list holds the text's direction as a vector and leaves out the angle set in make().
         add(v, m->direction());
         add(v, m->contents());
         return v;
       },
       false},
      {.name = "ARCALIGNEDTEXT",
       .make =
           [] {
             // With both R12 and DWG turned off, this kind is tested in the 2000 and 2018 forms of
             // DXF alone, as is RTEXT below.
             auto a = odNew<OdDbArcAlignedText>();
             a->setTextString(u"Along");
             a->setCenter({1, 2, 0});
             a->setRadius(5);
             a->setStartAngle(0.25);
             a->setEndAngle(2);
             a->setTextSize(0.5);
             a->setCharSpacing(0.1);
             a->setAlignment(OdDbArcAlignedText::kCenter);
             a->setTextPosition(2);
             return OdDbEntityPtr(a);
           },
       .values =
           [](const OdDbEntity* e) {
             auto a = as<OdDbArcAlignedText>(e);
             Values v{a->radius(), a->startAngle(), a->endAngle(), a->textSize(), a->charSpacing(),
                      double(a->alignment()), double(a->textPosition())};
             add(v, a->center());
             add(v, a->textString());
             return v;
           },
       .r12 = false,
       .dwg = false},
      {.name = "RTEXT",
       .make =
           [] {
             auto r = odNew<OdDbRText>();
             r->setPoint({3, 4, 0});
             r->setRotation(0.5);
             r->setHeight(2);
             r->setFlags(1);
             // An expression that a CAD program would evaluate. The text itself has to survive,
             // not its result.
             r->setContents(u"$(getvar, dwgname)");
             return OdDbEntityPtr(r);
           },
       .values =
           [](const OdDbEntity* e) {
             auto r = as<OdDbRText>(e);
             Values v{r->rotation(), r->height(), double(r->flags())};
             add(v, r->point());
             add(v, r->contents());
             return v;
           },
       .r12 = false,
       .dwg = false},
      {"HATCH",
       [] {
         auto h = odNew<OdDbHatch>();
         h->setNormal(kTilted);
         h->setElevation(1.5);
         h->setHatchStyle(OdDbHatch::kOuter);
         h->setPattern(OdDbHatch::kUserDefined, u"_USER");
         h->setPatternAngle(0.5);
         h->setPatternScale(2);
         // The first line has no dashes and is continuous; the second has a dash of 1 and a gap of
         // 0.5, the minus sign marking the gap. Both the empty and the filled list are thereby
         // covered.
         h->setPatternDefinitionLines({{0.5, {0, 0}, {-0.5, 1}, {}}, {1, {1, 0}, {0, 2}, {1, -0.5}}});
         // A polyline loop carries one bulge for each vertex. The 0.5 at the second vertex bends
         // the side from (8, 0) to (8, 6) into an arc of 4 * atan(0.5), about 106 degrees.
         h->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline, {{0, 0}, {8, 0}, {8, 6}},
                       {0, 0.5, 0});
         // Only the arcs are given a type below, so the first edge relies on OdDbHatchEdge
         // starting out as a line.
         OdDbHatchEdge line, arc, ell;
         line.start = {1, 1}, line.end = {3, 1};
         arc.type = OdDbHatchEdge::kCirArc, arc.center = {2, 2}, arc.radius = 1;
         // The circular arc runs clockwise, while the elliptical one keeps the default sense.
         arc.startAngle = 0.25, arc.endAngle = 2, arc.ccw = false;
         ell.type = OdDbHatchEdge::kEllArc, ell.center = {2, 3}, ell.majorAxis = {2, 0.5};
         ell.ratio = 0.5, ell.startAngle = 0.5, ell.endAngle = 3;
         h->appendLoop(OdDbHatch::kDefault, {line, arc, ell});
         return OdDbEntityPtr(h);
       },
       hatch,
       false},
      {"VIEWPORT",
       [] {
         auto vp = odNew<OdDbViewport>();
         vp->setCenterPoint({5, 4, 0});
         vp->setWidth(10);
         vp->setHeight(8);
         vp->setViewCenter({1, 2});
         vp->setViewHeight(20);
         vp->setTwistAngle(0.3);
         vp->setViewTarget({1, 2, 3});
         return OdDbEntityPtr(vp);
       },
       [](const OdDbEntity* e) {
         auto vp = as<OdDbViewport>(e);
         Values v{vp->width(), vp->height(), vp->viewHeight(), vp->twistAngle()};
         add(v, vp->centerPoint());
         add(v, vp->viewCenter());
         add(v, vp->viewTarget());
         return v;
       }},
      {"IMAGE",
       [] {
         auto im = odNew<OdDbRasterImage>();
         im->setImageSize({200, 100});
         im->setOrientation({10, 10, 1}, {40, 0, 0}, {0, 20, 5});
         im->setDisplayOptions(OdDbRasterImage::kShow | OdDbRasterImage::kClip);
         // This outline names its three points once each, whereas the WIPEOUT row below repeats
         // its first point at the end. Both ways have to come back with the same number of points.
         im->setClipBoundary(OdDbRasterImage::kPoly, {{0, 0}, {100, 0}, {50, 80}});
         im->setClipped(true);
         im->setBrightness(60);
         im->setContrast(40);
         im->setFade(10);
         return OdDbEntityPtr(im);
       },
       image,
       false,
       [](OdDbDatabase* db, OdDbEntity* e) {
         // An image refers to a definition kept in a dictionary of the drawing, so the definition
         // is stored first and the id that setAt() returns is given to the image. Its size matches
         // the 200 by 100 set on the image.
         auto def = odNew<OdDbRasterImageDef>();
         def->setSourceFileName(u"site.png");
         def->setImageSize(200, 100);
         static_cast<OdDbRasterImage*>(e)->setImageDefId(
             odOpen<OdDbDictionary>(OdDbRasterImageDef::createImageDictionary(db))->setAt(u"site", def));
       }},
      {"WIPEOUT",
       [] {
         // The row has no place step, so no image definition is made for the wipeout.
         auto w = odNew<OdDbWipeout>();
         w->setOrientation({5, 5, 0}, {3, 0, 0}, {0, 3, 0});
         w->setDisplayOptions(7);
         w->setClipped(true);
         w->setClipBoundary(OdDbRasterImage::kPoly, {{-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, 0.5}});
         return OdDbEntityPtr(w);
       },
       image, false},
      {"OLE2FRAME",
       [] {
         auto f = odNew<OdDbOle2Frame>();
         f->setPosition({0, 10, 0}, {20, 0, 0});
         f->setType(3);
         // An item header (where DWG keeps the frame), then the document.
         std::vector<uint8_t> data(300);
         data[0] = 0x80, data[1] = 0x55;
         // Past the header the bytes run through k * 7 modulo 256, beginning with 128, 135 and
         // 142. Neighbours differ, so a block that was shifted or cut would not match.
         for (size_t k = 128; k < data.size(); ++k) data[k] = uint8_t(k * 7);
         f->setData(std::move(data));
         return OdDbEntityPtr(f);
       },
       [](const OdDbEntity* e) {
         auto f = as<OdDbOle2Frame>(e);
         const OdDbOle2Frame::Rect r = f->position();
         // The full size is listed, but only the bytes from 128 on are compared: 172 of the 300.
         // The lower bound taken with std::min keeps the start of that range inside the data when
         // fewer than 128 bytes came back.
         Values v{double(f->type()), double(f->tileMode()), double(f->data().size())};
         for (const OdGePoint3d& p : {r.upLeft, r.upRight, r.lowRight, r.lowLeft}) add(v, p);
         // Past the header, which DWG fills with the frame.
         v.insert(v.end(), f->data().begin() + std::min<size_t>(128, f->data().size()), f->data().end());
         return v;
       },
       false},
      {.name = "MLINE",
       .make =
           [] {
             auto m = odNew<OdDbMline>();
             m->setVertices({{0, 0, 1}, {4, 0, 1}, {4, 3, 1}});
             m->setScale(2);
             m->setJustification(1);
             m->setClosed(true);
             // Lines off the middle, one dashed, one filled, as the file gave them.
             std::vector<OdDbMline::Segment> segs;
             // The first offset of the second line is -1.5, -2.5 and -3.5 in turn, so the three
             // segments differ and their order is checked. One fill list is empty and the other
             // has two numbers.
             for (int k = 0; k < 3; ++k)
               segs.push_back({{0, 1, 0}, {-0.6, 0.8, 0}, {{1.5, 0.25, 0.75}, {-1.5 - k, 0}}, {{}, {0.5, 2}}});
             m->setSegments(std::move(segs));
             return OdDbEntityPtr(m);
           },
       .values =
           [](const OdDbEntity* e) {
             auto m = as<OdDbMline>(e);
             Values v{m->scale(), double(m->justification()), double(m->isClosed())};
             add(v, m->normal());
             for (const OdGePoint3d& p : m->vertices()) add(v, p);
             for (const OdDbMline::Segment& s : m->segments()) {
               add(v, s.direction);
               add(v, s.miter);
               for (const auto* lists : {&s.params, &s.fills})
                 for (const std::vector<double>& l : *lists) {
                   // Each list is preceded by its length, as otherwise different splits would look
                   // alike: {} and {0.5, 2} give 0, 2, 0.5, 2, while {0.5} and {2} give 1, 0.5, 1,
                   // 2.
                   v.push_back(double(l.size()));
                   v.insert(v.end(), l.begin(), l.end());
                 }
             }
             return v;
           },
       .r12 = false},
      {.name = "3DSOLID", .make = modeler<OdDb3dSolid>, .values = acis, .r12 = false},
      {.name = "REGION", .make = modeler<OdDbRegion>, .values = acis, .r12 = false},
      {.name = "BODY", .make = modeler<OdDbBody>, .values = acis, .r12 = false},
  };
}

// The one entity of the drawing's model space, or null.
OdDbEntityPtr onlyEntity(const OdDbDatabasePtr& db) {
  auto btr = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  OdDbEntityPtr found;
  for (auto it = btr->newIterator(); !it.done(); it.step()) {
    // A second entity makes the result null, just as an empty model space does, so the caller's
    // one check covers both a lost record and an extra one.
    if (found) return {};
    found = it.entity();
  }
  return found;
}

}  // namespace

// The forms each kind is written in: DXF or DWG, and the version.
struct Form {
  const char* name;
  bool dwg;
  int version;
};
// The name serves only the trace of a failure; the test decides by the dwg flag and the version.
// R12 is recognised there by vAC16, which is what brings a row's r12 flag into play.
constexpr Form kForms[] = {{"DXF 2000", false, OdDb::vAC23},
                           {"DXF R12", false, OdDb::vAC16},
                           {"DXF 2018", false, OdDb::vAC33},
                           {"DWG 2000", true, OdDb::vAC23},
                           {"DWG 2004", true, OdDb::vAC25}};

// Every pair of kind and form goes through the same steps: build the entity in a new drawing,
// write it to memory, read that into a second drawing and compare the two lists of values. The
// ASSERT checks end the whole test, so after one of them fails the remaining kinds and forms do
// not run.
TEST(DxfKindGroups, EachKindReadsBackWhatItWrote) {
  for (const Case& c : cases())
    for (const Form& form : kForms) {
      // A DWG form asks only for the dwg flag, a DXF form for dxf and, in R12, r12 as well. RAY,
      // for example, runs in four of the five forms, and TEXT in all five.
      if (form.dwg ? !c.dwg : (!c.dxf || (form.version == OdDb::vAC16 && !c.r12))) continue;
      SCOPED_TRACE(std::string(c.name) + " " + form.name);
      // A new host for each pass keeps the warnings of one kind from being counted against the
      // next.
      Host host;
      auto db = host.createDatabase(true, 1);
      OdDbEntityPtr e = c.make();
      e->setDatabaseDefaults(db.get());
      if (c.place) c.place(db.get(), e.get());
      odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(e);
      OdDbDatabasePtr back;
      if (form.dwg) {
        OdDwgWriteOptions opt;
        opt.version = form.version;
        const std::vector<uint8_t> bytes = odDwgFileImage(db.get(), opt);
        std::vector<std::string> warnings;
        back = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
        // The DWG reader reports into this vector. A warning fails the check even if the entity
        // itself reads back well, and the first one is printed as the reason.
        EXPECT_EQ(warnings.size(), 0u) << (warnings.empty() ? "" : warnings.front());
      } else {
        OdDxfWriteOptions opt;
        opt.version = form.version;
        const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
        back = odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
      }
      // The readers are not handed this host, so this check concerns the drawing that was built
      // and written. A kind that the DXF writer left out would be told here, as the second test
      // shows.
      EXPECT_EQ(host.warnings.size(), 0u);
      OdDbEntityPtr read = onlyEntity(back);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->isA(), e->isA());
      // Points in an OCS come back through the world within rounding.
      const Values got = c.values(read.get()), want = c.values(e.get());
      // The lengths have to match before the loop, which uses one index for both lists.
      ASSERT_EQ(got.size(), want.size());
      // The tolerance is absolute. Flags, counts and the hashes of strings are whole numbers, so
      // for them it amounts to equality.
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << "value " << k;
    }
}

// Binary modeler data (DWG 2007 on keeps solids so) has no DXF form before 2013 (from 2013 it
// goes to a section of its own): the solid is left out and the host told, rather than written
// empty.
TEST(DxfKindGroups, BinaryModelerDataIsLeftOutAndTold) {
  for (int version : {int(OdDb::vAC23), int(OdDb::vAC29)}) {
    SCOPED_TRACE(version);
    Host host;
    auto db = host.createDatabase(true, 1);
    auto s = odNew<OdDb3dSolid>();
    s->setModelerVersion(2);
    // The parentheses matter: they make forty bytes of value 7, where braces would make the two
    // bytes 40 and 7.
    s->setBinaryData(std::vector<uint8_t>(40, 7));
    s->setDatabaseDefaults(db.get());
    odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(s);
    OdDxfWriteOptions opt;
    opt.version = version;
    const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
    // The whole output is searched, so the name may not appear anywhere in it, not just among the
    // entities.
    EXPECT_EQ(toString(bytes).find("3DSOLID"), std::string::npos);
    // Stops here unless there is exactly one warning, as the next line reads the first element.
    ASSERT_EQ(host.warnings.size(), 1u);
    // The message is matched word for word, with its count and kind, so a change to the writer's
    // wording has to be made here too.
    EXPECT_EQ(odUtf8(host.warnings[0]), "DXF: 1 3DSOLID left out (data the form has no place for)");
  }
}
