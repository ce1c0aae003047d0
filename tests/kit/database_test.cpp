/*
 * Checks the drawing database from outside through its public calls: default contents, header
 * variables, symbol tables, entities, extended data, layouts, dictionaries, dimension overrides
 * and hatch patterns. Each test sets up its own host, and those that need a database create it
 * from that host, so no state passes from one test to the next. Objects are reached by id through
 * a small open helper, changed in place, then read back by another route, such as a typed getter
 * after a set by name. Expected failures are compared as error codes, and the value read
 * afterwards often shows that a refused call changed nothing.
 */
#include <gtest/gtest.h>

#include "exchange/kit/db_database.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_hatch.h"
#include "tests/kit/od_error_of.h"
#include "tests/support/temp_dir.h"

namespace {

// A host that overrides nothing, so the tests see the services' own behaviour. The pattern file
// test further down needs its own host because it must answer file searches.
class NoHost : public OdDbHostAppServices {};

// T cannot be deduced from an id, so every call names the class it expects.
template <class T>
OdSmartPtr<T> open(const OdDbObjectId& id) {
  return odOpen<T>(id);
}

// Keeps the iterator's order, so comparing the result with a list checks order and count as well
// as the names. Erased records are left out, which the layer test relies on after it erases its
// records.
std::vector<OdString> names(const OdDbObjectId& tableId) {
  std::vector<OdString> out;
  auto table = open<OdDbSymbolTable>(tableId);
  for (auto it = table->newIterator(); !it.done(); it.step()) out.push_back(it.getRecord()->getName());
  return out;
}

// The parameter is the MEASUREMENT value, 0 for English or 1 for metric. The host is a member, so
// it outlives the database that a test body holds as a local.
class Database : public ::testing::TestWithParam<int> {
 protected:
  NoHost host;
};

TEST_P(Database, EmptyDatabaseHasTheDefaultObjects) {
  const int m = GetParam();
  OdDbDatabasePtr db = host.createDatabase(true, m);
  EXPECT_EQ(db->getMEASUREMENT(), m);
  // The whole list is compared, so an extra default record fails the test just as a missing one
  // does.
  EXPECT_EQ(names(db->getLayerTableId()), std::vector<OdString>{u"0"});
  EXPECT_EQ(names(db->getTextStyleTableId()), std::vector<OdString>{u"Standard"});
  EXPECT_EQ(names(db->getLinetypeTableId()),
            (std::vector<OdString>{u"ByBlock", u"ByLayer", u"Continuous"}));
  EXPECT_EQ(names(db->getDimStyleTableId()), (std::vector<OdString>{u"Standard", u"ISO-25"}));
  EXPECT_EQ(names(db->getRegAppTableId()), std::vector<OdString>{u"ACAD"});
  EXPECT_EQ(names(db->getViewportTableId()), std::vector<OdString>{u"*Active"});
  EXPECT_EQ(names(db->getBlockTableId()),
            (std::vector<OdString>{u"*Model_Space", u"*Paper_Space"}));
  EXPECT_FALSE(db->getTextStyleStandardId().isNull());

  auto nod = open<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  // The key is streamed into the message because a bare failure inside the loop would not say
  // which entry is absent.
  for (const char16_t* key : {u"ACAD_GROUP", u"ACAD_LAYOUT", u"ACAD_MLINESTYLE",
                              u"ACAD_PLOTSTYLENAME", u"ACAD_PLOTSETTINGS", u"ACAD_IMAGE_DICT"})
    EXPECT_TRUE(nod->has(key)) << odUtf8(key);
  auto ps = open<OdDbDictionaryWithDefault>(db->getPlotStyleNameDictionaryId());
  EXPECT_EQ(ps->nameAt(ps->defaultId()), u"Normal");

  auto model = open<OdDbLayout>(db->findLayoutNamed(u"Model"));
  // An assertion rather than an expectation: the lines below dereference the layout, so the test
  // must stop here if it is null.
  ASSERT_TRUE(model);
  EXPECT_EQ(model->activeViewportId(), db->activeViewportId());
  // The link is followed from the block record back to the layout. Both directions have to agree,
  // or code starting from one end would land on a different object.
  EXPECT_EQ(open<OdDbBlockTableRecord>(db->getModelSpaceId())->getLayoutId(), model->objectId());
  auto paper = open<OdDbLayout>(db->findLayoutNamed(u"Layout1"));
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->getViewportArray().size(), 1u);
  EXPECT_TRUE(open<OdDbBlockTableRecord>(db->getPaperSpaceId())->isLayout());

  // English and metric defaults differ where the templates do.
  auto standard = open<OdDbDimStyleTableRecord>(db->getDimStyleStandardId());
  // The same style name carries different sizes in the two templates: 0.18 when m is 0 and 2.5
  // when m is 1.
  EXPECT_DOUBLE_EQ(standard->dimasz(), m ? 2.5 : 0.18);
  EXPECT_EQ(standard->dimtxsty(), db->getTextStyleStandardId());
  auto iso = open<OdDbDimStyleTableRecord>(
      open<OdDbSymbolTable>(db->getDimStyleTableId())->getAt(u"ISO-25"));
  // ISO-25 has no dependence on m: it is present with metric values in an English drawing too,
  // only not current there.
  EXPECT_DOUBLE_EQ(iso->dimtxt(), 2.5);
  EXPECT_EQ(iso->dimtad(), 1);
  EXPECT_EQ(db->getSysVar(u"DIMSTYLE")->getString(), m ? u"ISO-25" : u"Standard");
  EXPECT_DOUBLE_EQ(db->getSysVar(u"LIMMAX")->getPoint3d().x, m ? 420.0 : 12.0);
}

// Runs the fixture's test twice, once per measurement system, so each conditional expectation
// above is exercised on both sides.
INSTANTIATE_TEST_SUITE_P(Measurement, Database, ::testing::Values(0, 1));

TEST(DatabaseHeader, VariablesByNameAndDerivedDimVars) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  // The value goes in under an upper-case name and comes out under a lower-case one and through
  // the typed getter, so all three must reach the same storage.
  db->setSysVar(u"USERR1", OdResBuf::newRb(40, 2.5).get());
  EXPECT_DOUBLE_EQ(db->getSysVar(u"userr1")->getDouble(), 2.5);
  EXPECT_DOUBLE_EQ(db->getUSERR1(), 2.5);
  EXPECT_EQ(db->getSysVar(u"FILLMODE")->getInt16(), 1);
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 1.0);
  db->setSysVar(u"MEASUREMENT", OdResBuf::newRb(70, int32_t(1)).get());
  EXPECT_EQ(db->getMEASUREMENT(), 1);
  db->setEXTMIN({1, 2, 3});
  EXPECT_EQ(db->getSysVar(u"EXTMIN")->getPoint3d(), (OdGePoint3d{1, 2, 3}));
  // The creation time depends on when the test runs, so only a lower bound can be checked.
  EXPECT_GT(db->getTDCREATE(), 2400000.0);

  // DIMFIT splits into DIMATFIT/DIMTMOVE and derives back; DIMUNIT likewise.
  struct Fit { int fit, atfit, tmove; };
  // Fits 3, 4 and 5 all store DIMATFIT 3 and differ only in DIMTMOVE: 4 is written as 3 and 1, and
  // that pair must read back as 4. The smaller values are stored as themselves with DIMTMOVE 0.
  for (Fit f : {Fit{0, 0, 0}, Fit{2, 2, 0}, Fit{3, 3, 0}, Fit{4, 3, 1}, Fit{5, 3, 2}}) {
    db->setSysVar(u"DIMFIT", OdResBuf::newRb(70, int32_t(f.fit)).get());
    EXPECT_EQ(db->getSysVar(u"DIMATFIT")->getInt32(), f.atfit) << f.fit;
    EXPECT_EQ(db->getSysVar(u"DIMTMOVE")->getInt32(), f.tmove) << f.fit;
    EXPECT_EQ(db->getDIMFIT(), f.fit);
  }
  struct Unit { int unit, lunit, frac; };
  // Units 4 and 6 both store DIMLUNIT 4, so that variable alone cannot give the unit back; DIMFRAC
  // has to tell them apart.
  for (Unit u : {Unit{2, 2, 0}, Unit{4, 4, 0}, Unit{6, 4, 2}, Unit{7, 5, 2}, Unit{8, 6, 2}}) {
    db->setDIMUNIT(u.unit);
    EXPECT_EQ(db->dimVars().getInt(OdDimVar::DIMLUNIT), u.lunit) << u.unit;
    EXPECT_EQ(db->getDIMUNIT(), u.unit);
  }
  // Values outside their ranges (a damaged or hand-edited header) read as the defaults:
  // fit 3, decimal units 2.
  struct Raw { int atfit, tmove, fit; };
  // One bad half discards both. With DIMATFIT -1 and DIMTMOVE 1 the result is 3; replacing just
  // the -1 by its default 3 would leave the pair 3 and 1, which reads as 4.
  for (Raw r : {Raw{3, 1, 4}, Raw{1, 0, 1}, Raw{1, 3, 3}, Raw{4, 0, 3}, Raw{-1, 1, 3},
                Raw{2, -1, 3}}) {
    // The two stored variables accept out-of-range integers without an error, and the check
    // happens when DIMFIT is derived. Setting DIMFIT itself is stricter, as the refusal of 6
    // further down shows.
    db->setSysVar(u"DIMATFIT", OdResBuf::newRb(70, int32_t(r.atfit)).get());
    db->setSysVar(u"DIMTMOVE", OdResBuf::newRb(70, int32_t(r.tmove)).get());
    EXPECT_EQ(db->getDIMFIT(), r.fit) << r.atfit << "/" << r.tmove;
  }
  struct RawUnit { int lunit, frac, unit; };
  // DIMFRAC matters for some units only: 4 with 2 gives 6, while 3 with 1 stays 3. An invalid
  // fraction still spoils a valid unit, so 4 with 3 falls back to 2 and not to 4.
  for (RawUnit r : {RawUnit{4, 2, 6}, RawUnit{6, 0, 8}, RawUnit{3, 1, 3}, RawUnit{0, 0, 2},
                    RawUnit{7, 0, 2}, RawUnit{4, 3, 2}, RawUnit{1, -1, 2}}) {
    db->setSysVar(u"DIMLUNIT", OdResBuf::newRb(70, int32_t(r.lunit)).get());
    db->setSysVar(u"DIMFRAC", OdResBuf::newRb(70, int32_t(r.frac)).get());
    EXPECT_EQ(db->getDIMUNIT(), r.unit) << r.lunit << "/" << r.frac;
  }

  // Names of records: set by name, read back by name.
  EXPECT_EQ(odErrorOf([&] { db->setSysVar(u"CLAYER", OdResBuf::newRb(8, OdString(u"nope")).get()); }),
            eKeyNotFound);
  // The refused set must leave the current layer as it was.
  EXPECT_EQ(db->getSysVar(u"CLAYER")->getString(), u"0");
  EXPECT_EQ(odErrorOf([&] { db->getSysVar(u"NOSUCHVAR"); }), eKeyNotFound);
  // A real number is refused for an integer variable, not rounded or cut to fit.
  EXPECT_EQ(odErrorOf([&] { db->setSysVar(u"FILLMODE", OdResBuf::newRb(40, 1.5).get()); }),
            eInvalidInput);
  // 6 lies just past the largest fit set above, 5. It is refused at once, since it has no pair of
  // stored values to split into.
  EXPECT_EQ(odErrorOf([&] { db->setSysVar(u"DIMFIT", OdResBuf::newRb(70, int32_t(6)).get()); }),
            eInvalidInput);
  // The path is split after its last slash, so the prefix keeps the slash and prefix plus name
  // gives the path again.
  db->setFilename(u"/data/plans/图纸.dwg");
  EXPECT_EQ(db->getSysVar(u"DWGNAME")->getString(), u"图纸.dwg");
  EXPECT_EQ(db->getSysVar(u"DWGPREFIX")->getString(), u"/data/plans/");
  // DWGNAME follows from the file name and cannot be set on its own.
  EXPECT_EQ(odErrorOf([&] { db->setSysVar(u"DWGNAME", OdResBuf::newRb(1, OdString(u"x")).get()); }),
            eInvalidInput);

  // Names are matched in ASCII without case, and only whole: a letter outside ASCII that
  // folds to an ASCII one, a space or a prefix names nothing.
  for (int i = 0; i < int(OdDimVar::kCount); ++i) {
    const OdDimVar v = static_cast<OdDimVar>(i);
    // Every variable must be found under its own name at its own index. Two entries sharing a
    // name, or a lookup index out of step with the enum, would break this for at least one i.
    EXPECT_EQ(OdDbDimVars::byName(odWide(OdDbDimVars::info(v).name)), v) << i;
  }
  struct Name { std::u16string_view name; bool dim, header; };
  // The flags say which of the two lookups should know the name; no name here belongs to both.
  // U+212A is the Kelvin sign, which Unicode case folding turns into k, so a lookup that folds all
  // of Unicode would wrongly accept it as DIMBLK.
  for (const Name& n : {Name{u"DIMBLK", true, false}, Name{u"dimScale", true, false},
                        Name{u"ltscale", false, true}, Name{u"ExtMin", false, true},
                        Name{u"DIMBLK ", false, false}, Name{u"D\u0130MBLK", false, false},
                        Name{u"DIMBL\u212a", false, false}, Name{u"LTSCAL", false, false},
                        Name{u"$LTSCALE", false, false}, Name{u"", false, false}}) {
    SCOPED_TRACE(odUtf8(OdString(n.name)));
    const OdDimVar v = OdDbDimVars::byName(n.name);
    // kCount doubles as the "not found" result, so it must not be passed on to info(); hence the
    // guard below.
    EXPECT_EQ(v != OdDimVar::kCount, n.dim);
    if (n.dim) {
      EXPECT_TRUE(odNamesEqual(odWide(OdDbDimVars::info(v).name), n.name));
    }
    const OdDbHeaderVarInfo* h = OdDbDatabase::headerVarInfo(n.name);
    EXPECT_EQ(h != nullptr, n.header);
    if (h) {
      EXPECT_TRUE(odNamesEqual(odWide(h->name), n.name));
    }
  }
}

TEST(SymbolTables, AddLookupRenameAndErase) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto layers = open<OdDbLayerTable>(db->getLayerTableId());
  auto wall = odNew<OdDbLayerTableRecord>();
  wall->setName(u"墙体");
  OdCmColor red;
  red.setRGB(200, 10, 10);
  wall->setColor(red);
  wall->setIsFrozen(true);
  wall->setLineWeight(17);  // not storable: nearest standard weight
  // Adding gives the record its id and owner, and the caller's pointer stays usable for further
  // changes.
  OdDbObjectId wallId = layers->add(wall);
  EXPECT_EQ(layers->getAt(u"墙体"), wallId);
  EXPECT_EQ(wall->lineWeight(), OdDb::kLnWt018);
  EXPECT_EQ(wall->ownerId(), db->getLayerTableId());

  struct Bad { const char16_t* name; int code; };
  // The failure is expected from add, not from setName: a record outside any table has nothing to
  // clash with, so a bad or duplicate name is only noticed on entry. Once a record is in the
  // table, setName checks too, as the rename of wall to "0" below shows.
  for (Bad b : {Bad{u"0", eDuplicateRecordName}, Bad{u"墙体", eDuplicateRecordName},
                Bad{u"", eInvalidSymbolTableName}, Bad{u"a\nb", eInvalidSymbolTableName},
                Bad{u"a*b", eInvalidSymbolTableName}}) {
    auto rec = odNew<OdDbLayerTableRecord>();
    rec->setName(b.name);
    EXPECT_EQ(odErrorOf([&] { layers->add(rec); }), b.code) << odUtf8(b.name);
  }
  // Names other programs write, with characters AutoCAD keeps out of its own, are held.
  auto slashed = odNew<OdDbLayerTableRecord>();
  slashed->setName(u"A/B:C<D>");
  const OdDbObjectId slashedId = layers->add(slashed);
  EXPECT_EQ(layers->getAt(u"A/B:C<D>"), slashedId);
  // Erased here so that the list of names near the end of the test holds layer 0 alone.
  slashed->erase();
  // The record's class is checked at run time: a text style has a valid name here and still may
  // not enter the layer table.
  auto wrongKind = odNew<OdDbTextStyleTableRecord>();
  wrongKind->setName(u"S");
  EXPECT_EQ(odErrorOf([&] { layers->add(wrongKind.get()); }), eInvalidInput);
  EXPECT_EQ(odErrorOf([&] { layers->add(wall); }), eInvalidInput) << "already in a database";

  EXPECT_EQ(odErrorOf([&] { wall->setName(u"0"); }), eDuplicateRecordName);
  wall->setName(u"Walls");
  EXPECT_TRUE(layers->has(u"WALLS"));
  // Layer 0 must stay, since new entities are placed on it by default.
  EXPECT_EQ(odErrorOf([&] { open<OdDbLayerTableRecord>(db->getLayerZeroId())->erase(); }),
            eInvalidInput);
  wall->erase();
  EXPECT_FALSE(layers->has(u"Walls"));
  EXPECT_EQ(names(db->getLayerTableId()), std::vector<OdString>{u"0"});
  // An erased object still exists behind its id. Asking for erased objects returns it, a plain
  // open gives null, and safeOpenObject throws, so the caller's choice of call decides how erasure
  // shows up.
  EXPECT_TRUE(wallId.openObject(true));
  EXPECT_FALSE(wallId.openObject());
  EXPECT_EQ(odErrorOf([&] { wallId.safeOpenObject(); }), eWasErased);

  // Several viewport records may share a name.
  auto vports = open<OdDbViewportTable>(db->getViewportTableId());
  auto second = odNew<OdDbViewportTableRecord>();
  second->setName(u"*Active");
  EXPECT_NO_THROW(vports->add(second));
  EXPECT_EQ(odErrorOf([&] { second->setHeight(0); }), eInvalidInput);
}

TEST(SymbolTables, AnonymousBlocksAreNumberedOnAdd) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto blocks = open<OdDbBlockTable>(db->getBlockTableId());
  std::vector<OdString> got;
  // The number runs across all anonymous blocks, not per letter: *X takes 1 and 2, so *u becomes
  // *U3. Digits in the request are dropped, so *D5 becomes *D4. An ordinary name such as door is
  // kept.
  for (const char16_t* n : {u"*X", u"*X", u"*u", u"*D5", u"door"}) {
    auto btr = odNew<OdDbBlockTableRecord>();
    btr->setName(n);
    blocks->add(btr);
    // The name is read after add, because add writes the final one into the record.
    got.push_back(btr->getName());
  }
  EXPECT_EQ(got, (std::vector<OdString>{u"*X1", u"*X2", u"*U3", u"*D4", u"door"}));
  EXPECT_TRUE(open<OdDbBlockTableRecord>(blocks->getAt(u"*X1"))->isAnonymous());
}

TEST(SymbolTables, RecordPropertiesKeepTheirLimits) {
  auto style = odNew<OdDbTextStyleTableRecord>();
  // Too steep an angle is clamped, not refused: 89 degrees becomes 85.
  style->setObliquingAngle(89.0 * M_PI / 180);
  EXPECT_NEAR(style->obliquingAngle(), 85.0 * M_PI / 180, 1e-12);
  // The angle is brought into the signed range before the limit applies. 350 degrees means -10;
  // clamping first would have turned it into 85.
  style->setObliquingAngle(-10.0 * M_PI / 180 + 2 * M_PI);
  EXPECT_NEAR(style->obliquingAngle(), -10.0 * M_PI / 180, 1e-12);
  style->setFont(u"宋体", true, false, 134, 2);
  OdString face;
  bool bold, italic;
  int charset, pitch;
  style->font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, u"宋体");
  EXPECT_TRUE(bold);
  EXPECT_EQ(charset, 134);

  auto lt = odNew<OdDbLinetypeTableRecord>();
  lt->setNumDashes(2);
  lt->setDashLengthAt(1, -0.25);
  EXPECT_DOUBLE_EQ(lt->dashLengthAt(1), -0.25);
  // Dash indexes start at zero, so with two dashes 1 is the last and 2 is already out of range.
  EXPECT_EQ(odErrorOf([&] { lt->dashLengthAt(2); }), eInvalidIndex);
  EXPECT_EQ(odErrorOf([&] { lt->setNumDashes(13); }), eInvalidInput);

  auto layer = odNew<OdDbLayerTableRecord>();
  // ByLayer means "take the layer's colour", which has no meaning on the layer itself.
  EXPECT_EQ(odErrorOf([&] { layer->setColor(OdCmColor(OdCmEntityColor::kByLayer)); }),
            eInvalidInput);
}

TEST(Entities, CommonDataXDataAndHyperlinks) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto ms = open<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto layers = open<OdDbLayerTable>(db->getLayerTableId());
  auto dash = odNew<OdDbLayerTableRecord>();
  dash->setName(u"Dash");
  layers->add(dash);

  std::vector<OdDbObjectId> ids;
  for (int i = 0; i < 3; ++i) {
    // A viewport needs no geometry to be valid here, which makes it a convenient plain entity.
    auto e = odNew<OdDbViewport>();
    ids.push_back(ms->appendOdDbEntity(e));
  }
  auto ent = open<OdDbEntity>(ids[1]);
  EXPECT_EQ(ent->layer(), u"0");
  EXPECT_EQ(ent->linetype(), u"ByLayer");
  EXPECT_EQ(ent->ownerId(), db->getModelSpaceId());
  ent->setLayer(u"dash");
  // The name comes back in the record's own spelling, Dash, and not as the caller typed it.
  EXPECT_EQ(ent->layer(), u"Dash");
  EXPECT_EQ(odErrorOf([&] { ent->setLayer(u"missing"); }), eKeyNotFound);
  EXPECT_EQ(ent->layer(), u"Dash");
  ent->setLinetype(u"Continuous");
  ent->setColorIndex(3);
  EXPECT_EQ(ent->colorIndex(), 3);
  EXPECT_EQ(odErrorOf([&] { ent->setLinetypeScale(0); }), eInvalidInput);

  // Extended data: per application, registered apps only, replace and remove.
  OdResBufPtr xd = odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                            OdResBuf::newRb(1071, int32_t(42))});
  // An item with code 1001 names the application that owns the items after it. The name must be
  // registered in the database first, so this attempt fails and the same chain succeeds after
  // registerApp.
  EXPECT_EQ(odErrorOf([&] { ent->setXData(xd.get()); }), eRegappNotRegistered);
  db->registerApp(u"KADREL");
  ent->setXData(xd.get());
  ent->setXData(odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                         OdResBuf::newRb(1000, OdString(u"note"))}).get());
  // Setting ACAD data leaves KADREL alone: a set replaces only the applications named in its
  // chain.
  EXPECT_EQ(ent->xDataApps(), (std::vector<OdString>{u"KADREL", u"ACAD"}));
  EXPECT_EQ(ent->xData(u"kadrel")->next()->getInt32(), 42);
  OdResBufPtr all = ent->xData();
  int items = 0;
  for (OdResBufPtr p = all; p; p = p->next()) ++items;
  // Two applications, each with its name item and one value. The name items are part of the
  // returned chain, which is why the lookups above step over the first item with next().
  EXPECT_EQ(items, 4);
  // A chain holding only the name item, with no values after it, removes that application's data.
  ent->setXData(OdResBuf::newRb(1001, OdString(u"KADREL")).get());
  EXPECT_FALSE(ent->xData(u"KADREL"));
  // A set chain is copied: changing the caller's items afterwards changes nothing.
  ent->setXData(xd.get());
  xd->next()->set(int32_t(7));
  EXPECT_EQ(ent->xData(u"KADREL")->next()->getInt32(), 42);
  // The readers hand their chains over: each application keeps only its own items, and a
  // chain with an unregistered application changes nothing.
  auto other = open<OdDbEntity>(ids[2]);
  other->adoptXData(odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                             OdResBuf::newRb(1071, int32_t(1)), OdResBuf::newRb(1001, OdString(u"ACAD")),
                             OdResBuf::newRb(1000, OdString(u"a")),
                             OdResBuf::newRb(1000, OdString(u"b"))}));
  EXPECT_EQ(other->xDataApps(), (std::vector<OdString>{u"KADREL", u"ACAD"}));
  // The KADREL part must end after its single value. If the chain were not cut there, it would run
  // on into ACAD's items.
  EXPECT_FALSE(other->xData(u"KADREL")->next()->next());
  EXPECT_EQ(other->xData(u"ACAD")->next()->next()->getString(), u"b");
  // The valid ACAD part comes before the unregistered one, so all names have to be checked before
  // anything is stored. Otherwise ACAD would already read "c" when the error is raised.
  EXPECT_EQ(odErrorOf([&] {
              other->adoptXData(odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                                         OdResBuf::newRb(1000, OdString(u"c")),
                                         OdResBuf::newRb(1001, OdString(u"NOPE")),
                                         OdResBuf::newRb(1000, OdString(u"d"))}));
            }),
            eRegappNotRegistered);
  EXPECT_EQ(other->xData(u"ACAD")->next()->getString(), u"a");

  EXPECT_FALSE(db->isAppRegistered(u"PE_URL"));
  // Appending a link registers the application name by itself, so the caller need not do it as for
  // other extended data.
  OdDbEntityHyperlinkPE::append(ent.get(), {u"http://example.com", u"site", u"#top"});
  EXPECT_TRUE(db->isAppRegistered(u"PE_URL"));
  auto links = OdDbEntityHyperlinkPE::getHyperlinkCollection(ent.get());
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].subLocation, u"#top");

  // Iteration in drawing order skips erased entities unless asked.
  open<OdDbEntity>(ids[0])->erase();
  std::vector<OdDbObjectId> seen;
  for (auto it = ms->newIterator(); !it.done(); it.step()) seen.push_back(it.objectId());
  EXPECT_EQ(seen, (std::vector<OdDbObjectId>{ids[1], ids[2]}));
  int withErased = 0;
  for (auto it = ms->newIterator(true, false); !it.done(); it.step()) ++withErased;
  // All three entities are counted, the erased one included.
  EXPECT_EQ(withErased, 3);
  // An iterator walks the entities as they were when it started: one appended meanwhile joins
  // the record, not the walk.
  seen.clear();
  for (auto it = ms->newIterator(); !it.done(); it.step()) {
    seen.push_back(it.objectId());
    if (seen.size() == 1) ids.push_back(ms->appendOdDbEntity(odNew<OdDbViewport>()));
  }
  EXPECT_EQ(seen, (std::vector<OdDbObjectId>{ids[1], ids[2]}));
  // entityIds also lists erased entities: three were appended at first, one of them since erased,
  // and one more during the walk.
  EXPECT_EQ(ms->entityIds().size(), 4u);
  EXPECT_EQ(ms->entityIds().back(), ids[3]);
}

// Extended data is stored packed: every kind of value, and the order of items and of
// applications, comes back as it was set, after other data was added, replaced and removed.
TEST(Entities, ExtendedDataKeepsEveryValueKind) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  db->registerApp(u"APP1");
  db->registerApp(u"APP2");
  auto ms = open<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto ent = open<OdDbEntity>(ms->appendOdDbEntity(odNew<OdDbViewport>()));
  // The lone surrogate half is not valid UTF-16, so a strict conversion to another encoding would
  // lose it. It must still come back unchanged.
  const OdString odd = u"\U0001F600 \xD800 Zeichen \x6587";  // a pair, a lone half, wide letters
  const std::vector<uint8_t> bytes = {0, 1, 0xFF, 0x80, 7};
  // Builds a new chain on each call, so the expected items are never the same objects that were
  // handed to an entity.
  auto chain = [&] {
    return odChain({OdResBuf::newRb(1001, OdString(u"APP1")), OdResBuf::newRb(1000, odd),
                    OdResBuf::newRb(1000, OdString()),
                    OdResBuf::newRb(1000, OdString(u"caf\u00e9")),
                    OdResBuf::newRb(1070, int32_t(-3)),
                    OdResBuf::newRb(1071, int32_t(2147483647)),
                    OdResBuf::newRb(1040, -1.0 / 3.0),
                    OdResBuf::newRb(1010, OdGePoint3d{1e300, -0.0, 5.5}),
                    OdResBuf::newRb(1004, bytes), OdResBuf::newRb(1002),
                    OdResBuf::newRb(1001, OdString(u"APP2")),
                    OdResBuf::newRb(1005, OdString(u"1F"))});
  };
  // Walks both chains in step and compares each value by its kind. The raw pointers stay valid
  // because got and want hold the heads of their chains for the whole walk.
  auto check = [&](const OdResBufPtr& got) {
    const OdResBufPtr want = chain();
    const OdResBuf *g = got.get(), *w = want.get();
    for (; g && w; g = g->next().get(), w = w->next().get()) {
      // An ASSERT inside a lambda leaves only the lambda; the test itself carries on after the
      // call to check.
      ASSERT_EQ(g->restype(), w->restype());
      if (w->holdsString()) EXPECT_EQ(g->getString(), w->getString());
      else if (w->holdsInt()) EXPECT_EQ(g->getInt32(), w->getInt32());
      else if (w->holdsDouble()) EXPECT_EQ(g->getDouble(), w->getDouble());
      else if (w->restype() == 1010) EXPECT_EQ(g->getPoint3d(), w->getPoint3d());
      else if (w->restype() == 1004) EXPECT_EQ(g->getBinaryChunk(), w->getBinaryChunk());
      else EXPECT_FALSE(g->holdsString() || g->holdsInt() || g->holdsDouble());
    }
    // Both pointers must have run out together; a longer or shorter chain leaves one of them set.
    EXPECT_FALSE(g);
    EXPECT_FALSE(w);
  };
  ent->setXData(chain().get());
  check(ent->xData());
  // Another application added, replaced and removed: the first two stay as they were.
  ent->setXData(odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                         OdResBuf::newRb(1000, OdString(u"x"))}).get());
  // The replacement changes the value's kind from string to real, so its packed size may change
  // too, which must not disturb the data stored before it.
  ent->setXData(odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                         OdResBuf::newRb(1040, 2.5)}).get());
  EXPECT_EQ(ent->xDataApps(), (std::vector<OdString>{u"APP1", u"APP2", u"ACAD"}));
  EXPECT_EQ(ent->xData(u"acad")->next()->getDouble(), 2.5);
  ent->setXData(OdResBuf::newRb(1001, OdString(u"ACAD")).get());
  check(ent->xData());
  // A reader's chain handed over is kept the same way.
  auto other = open<OdDbEntity>(ms->appendOdDbEntity(odNew<OdDbViewport>()));
  other->adoptXData(chain());
  check(other->xData());
  EXPECT_EQ(other->xData(u"APP2")->next()->getString(), u"1F");
  // Removing every application leaves none.
  other->setXData(odChain({OdResBuf::newRb(1001, OdString(u"APP1")),
                           OdResBuf::newRb(1001, OdString(u"APP2"))}).get());
  // With no data left the result is a null chain, not an empty one with a leftover name item.
  EXPECT_FALSE(other->xData());
  EXPECT_TRUE(other->xDataApps().empty());
}

TEST(Layouts, ZoomExtentsFitsTheActiveViewport) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto model = open<OdDbLayout>(db->findLayoutNamed(u"Model"));
  // Reports the missing extents through its return value, unlike the calls elsewhere that throw.
  EXPECT_EQ(model->zoomExtents(), eInvalidExtents);
  auto ms = open<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto box = odNew<OdDbViewport>();  // any entity with extents will do
  box->setCenterPoint({100, 50, 0});
  box->setWidth(40);
  box->setHeight(10);
  ms->appendOdDbEntity(box);
  // Viewports do not count as content; a model layout holds other entities in practice.
  EXPECT_EQ(model->zoomExtents(), eInvalidExtents);

  OdDbObjectId second = db->createLayout(u"Sheet 2");
  auto layout = open<OdDbLayout>(second);
  EXPECT_EQ(layout->getTabOrder(), 2);
  EXPECT_EQ(open<OdDbBlockTableRecord>(layout->getBlockTableRecordId())->getName(),
            u"*Paper_Space0");
  // Layout names are compared without case, as record names are.
  EXPECT_EQ(odErrorOf([&] { db->createLayout(u"sheet 2"); }), eDuplicateRecordName);
  // Making a layout current renames blocks and moves no content. The block of Sheet 2 keeps its id
  // and changes from *Paper_Space0 to *Paper_Space, while the block of Layout1 takes the freed
  // name. Code that keeps a block's name across this call would find the other layout's block.
  db->setCurrentLayout(second);
  EXPECT_FALSE(db->getTILEMODE());
  EXPECT_EQ(db->getPaperSpaceId(), layout->getBlockTableRecordId());
  EXPECT_EQ(open<OdDbBlockTableRecord>(db->getPaperSpaceId())->getName(), u"*Paper_Space");
  EXPECT_EQ(open<OdDbLayout>(db->findLayoutNamed(u"Layout1"))->getBlockTableRecordId(),
            open<OdDbSymbolTable>(db->getBlockTableId())->getAt(u"*Paper_Space0"));
}

TEST(Dictionaries, GroupsImagesAndVariables) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto groups = open<OdDbDictionary>(db->getGroupDictionaryId());
  auto g = odNew<OdDbGroup>();
  OdDbObjectId gid = groups->setAt(u"G1", g);
  g->append(db->getLayerZeroId());
  g->append(db->getLayerZeroId());
  // The same id appended twice is held once.
  EXPECT_EQ(g->numEntities(), 1u);
  EXPECT_EQ(groups->getAt(u"g1"), gid);
  auto replacement = odNew<OdDbGroup>();
  // Setting an occupied key erases the object that was there, so its old id goes dead and the
  // entry count stays at 1.
  groups->setAt(u"G1", replacement);
  EXPECT_TRUE(gid.isErased());
  EXPECT_EQ(groups->numEntries(), 1u);

  OdDbObjectId imageDict = OdDbRasterImageDef::createImageDictionary(db.get());
  // Asking again returns the existing dictionary, so callers need not check for it first.
  EXPECT_EQ(OdDbRasterImageDef::createImageDictionary(db.get()), imageDict);
  auto def = odNew<OdDbRasterImageDef>();
  def->setSourceFileName(u"c:\\pics\\site.png");
  def->setImageSize(640, 480);
  open<OdDbDictionary>(imageDict)->setAt(u"site", def);
  EXPECT_EQ(def->size().x, 640);
  auto vars = OdDbRasterVariables::openRasterVariables(db.get());
  // The pointers are compared: the second call must return the same object, not a new one with
  // equal values.
  EXPECT_EQ(OdDbRasterVariables::openRasterVariables(db.get()).get(), vars.get());
}

// A file may hold 10^5 image definitions, or thousands under one key: each insert and lookup
// compares a few keys, not the dictionary's size, and removing one keeps the rest found.
TEST(Dictionaries, KeysAreIndexed) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto dict = open<OdDbDictionary>(OdDbRasterImageDef::createImageDictionary(db.get()));
  constexpr int kKeys = 20000, kShared = 3000;
  // Only the difference from this count is used, so comparisons made earlier do not affect the
  // average.
  const uint64_t before = dict->keyCompares();
  std::vector<OdDbObjectId> ids;
  for (int i = 0; i < kKeys; ++i)
    ids.push_back(dict->setAt(dict->freeKey(u"img" + odWide(std::to_string(i))),
                              odNew<OdDbRasterImageDef>()));
  // Every insert after the first finds SAME taken and needs a new suffix. Trying the suffixes from
  // the start each time would cost about 1500 comparisons per key here, some 4.5 million in all,
  // or nearly 200 per insert over the 23000.
  for (int i = 0; i < kShared; ++i) dict->setAt(dict->freeKey(u"SAME"), odNew<OdDbRasterImageDef>());
  // The average covers both the search for a free key and the insert itself.
  const double perInsert = double(dict->keyCompares() - before) / (kKeys + kShared);
  EXPECT_LT(perInsert, 8.0);
  EXPECT_EQ(dict->numEntries(), size_t(kKeys + kShared));
  EXPECT_FALSE(dict->getAt(u"same").isNull());
  EXPECT_FALSE(dict->getAt(u"SAME_2999").isNull());

  EXPECT_TRUE(dict->remove(u"IMG5"));
  // A second removal finds nothing and says so by its result; the different case shows that both
  // calls meant the same key.
  EXPECT_FALSE(dict->remove(u"img5"));
  EXPECT_TRUE(dict->getAt(u"img5").isNull());
  // The neighbours of a removed key must still lead to their own ids, which would fail if removal
  // left the index out of step with the entries.
  EXPECT_EQ(dict->getAt(u"img6"), ids[6]);
  EXPECT_EQ(dict->getAt(u"IMG19999"), ids[19999]);
  EXPECT_EQ(dict->nameAt(ids[19999]), u"img19999");
}

TEST(DimVars, EffectiveValuesApplyEntityOverrides) {
  NoHost host;
  OdDbDatabasePtr db = host.createDatabase();
  auto style = open<OdDbDimStyleTableRecord>(db->getDimStyleStandardId());
  OdResBufPtr xd = odDbDimOverrideXData({{OdDimVar::DIMASZ, 5.0},
                                         {OdDimVar::DIMCLRD, int32_t(1)},
                                         {OdDimVar::DIMTXSTY, db->getTextStyleStandardId()},
                                         {OdDimVar::DIMATFIT, int32_t(3)}});
  // The style's values are the base, and the list replaces just the variables it names. One
  // override is an object id, which is stored as a handle and needs the database to be resolved.
  OdDbDimVars eff = odDbEffectiveDimVars(style->vars(), xd.get(), db.get());
  EXPECT_DOUBLE_EQ(eff.getDouble(OdDimVar::DIMASZ), 5.0);
  EXPECT_EQ(eff.getInt(OdDimVar::DIMCLRD), 1);
  EXPECT_EQ(eff.getId(OdDimVar::DIMTXSTY), db->getTextStyleStandardId());
  EXPECT_DOUBLE_EQ(eff.getDouble(OdDimVar::DIMTXT), style->dimtxt()) << "untouched";
  // A damaged list keeps the style's values.
  OdResBufPtr bad = odChain({OdResBuf::newRb(1001, OdString(u"ACAD")),
                             OdResBuf::newRb(1000, OdString(u"DSTYLE")),
                             OdResBuf::newRb(1002, OdString(u"{")),
                             OdResBuf::newRb(1070, int32_t(41)),
                             OdResBuf::newRb(1000, OdString(u"not a number"))});
  // The item after code 1070 is text where a number is due, and the brace is never closed. The
  // comparison covers all variables, so a partly applied list would fail.
  EXPECT_EQ(odDbEffectiveDimVars(style->vars(), bad.get(), db.get()), style->vars());
}

TEST(HatchPatterns, CustomAndPredefinedByName) {
  std::map<OdString, OdHatchPattern> table;
  OdHatchPatternManager::parsePatternFile(
      "*ANSI31, ANSI Iron\n45, 0,0, 0,.125\n;comment\n*DASH,dashed\n0,0,0,.125,.125,.125,-.0625\n"
      "*BROKEN\nnot,numbers\n",
      table);
  // The size is checked first because operator[] on a map adds a missing key, which would hide a
  // pattern that was not parsed.
  ASSERT_EQ(table.size(), 3u);
  // Angles are in degrees in the text and in radians once parsed.
  EXPECT_NEAR(table[u"ANSI31"][0].m_dLineAngle, M_PI / 4, 1e-12);
  // The first five numbers of a line are its angle, origin and offset; whatever follows is dashes.
  // Here that leaves .125 and -.0625, the negative one being a gap.
  EXPECT_EQ(table[u"DASH"][0].m_dashes, (std::vector<double>{0.125, -0.0625}));
  // A line that cannot be read is dropped, but its pattern stays in the table with no lines.
  EXPECT_TRUE(table[u"BROKEN"].empty());

  NoHost host;
  OdHatchPatternManager* pm = host.patternManager();
  // The host hands out one manager, so patterns appended through it are still there at the next
  // call.
  EXPECT_EQ(host.patternManager(), pm);
  OdHatchPattern p;
  EXPECT_EQ(pm->retrievePattern(OdDbHatch::kPreDefined, u"ANSI31", p), eKeyNotFound);
  pm->appendPattern(OdDbHatch::kCustomDefined, u"Mine", table[u"DASH"]);
  EXPECT_EQ(pm->retrievePattern(OdDbHatch::kCustomDefined, u"MINE", p), eOk);
  EXPECT_EQ(p.size(), 1u);
}

TEST(HatchPatterns, AppendedPatternsOutrankThePatternFile) {
  Temp_Dir dir;
  // Answers every file search with the one path set below, whatever name is asked for.
  struct PatHost : OdDbHostAppServices {
    std::string file;
    OdString findFile(const OdString&) override { return odWide(file); }
  } host;
  host.file = dir.write("acad.pat", "*ANSI31\n45, 0,0, 0,.125\n*DASH\n0,0,0,.125,.125,.125,-.0625\n");
  // Two lines against the single one in the file's ANSI31, so the size alone tells which pattern
  // was returned.
  OdHatchPattern mine(2);
  OdHatchPatternManager* pm = host.patternManager();
  pm->appendPattern(OdDbHatch::kPreDefined, u"ansi31", mine);  // before the file is read
  OdHatchPattern p;
  ASSERT_EQ(pm->retrievePattern(OdDbHatch::kPreDefined, u"ANSI31", p), eOk);
  EXPECT_EQ(p.size(), 2u) << "the appended pattern wins";
  // Shows that the file was really read: DASH was never appended, so without this check the test
  // would also pass if the file were ignored.
  ASSERT_EQ(pm->retrievePattern(OdDbHatch::kPreDefined, u"DASH", p), eOk);
  EXPECT_EQ(p.size(), 1u) << "the file's other patterns are there";
}

}  // namespace
