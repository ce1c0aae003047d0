// The DXF writer: number text, the two encodings, every section of an empty drawing as other
// DXF software reads it, header values, extended data and the preview section.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxfout/dxf_test_util.h"
#include "tests/kit/od_error_of.h"

using namespace dxftest;

namespace {

// An entity kind the writer has no record for, with a known box: it shows that extents come
// from the drawing even for kinds the file leaves out.
class TestBoxEntity : public OdDbEntity {
 public:
  OdGeExtents3d box;
  // Returns the box the test filled in, so the expected extents are known exactly without real
  // geometry.
  int getGeomExtents(OdGeExtents3d& ext) const override {
    ext = box;
    return eOk;
  }
};

// Pairs of (code, value) lines of an ASCII file.
std::vector<std::pair<int, std::string>> groups(const std::string& text) {
  std::vector<std::pair<int, std::string>> out;
  size_t pos = 0;
  auto next = [&]() {
    size_t e = text.find('\n', pos);
    std::string l = text.substr(pos, e - pos);
    // A last line without a newline gives npos; moving to the end of the text then stops the outer
    // loop instead of wrapping round to 0.
    pos = e == std::string::npos ? text.size() : e + 1;
    // Only the line ending is removed. Leading blanks of a value stay, so integers are compared
    // with their padding.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
  };
  while (pos < text.size()) {
    std::string c = next();
    std::string v = next();
    out.emplace_back(std::stoi(c), v);
  }
  return out;
}

// The value following header variable `name` (the group after its 9 group).
std::string headerValue(const std::vector<std::pair<int, std::string>>& g, const char* name,
                        int nth = 0) {
  // For a point, nth picks the coordinate: the groups after the name are x, y and z, so 0 is x and
  // 2 is z. The bound keeps the lookup inside the list, and a variable that is absent gives an
  // empty string.
  for (size_t k = 0; k + 1 + nth < g.size(); ++k)
    if (g[k].first == 9 && g[k].second == std::string("$") + name) return g[k + 1 + nth].second;
  return {};
}

}  // namespace

// The listed values cover short decimals, the switch to exponent form, negative zero, thirds, and
// both ends of the double range down to the smallest subnormal. Those without a literal are judged
// by reading the text back.
TEST(DxfNumberText, RealsReadBackExactlyWithFewestDigits) {
  struct Case {
    double v;
    const char* expected;  // null: only the read-back is checked
  } cases[] = {
      {0.1, "0.1"},          {1.0, "1.0"},     {-2.5, "-2.5"},    {25.4, "25.4"},
      {1e20, "1.0E+20"},     {-1e20, "-1.0E+20"}, {0.0, "0.0"},   {-0.0, "0.0"},
      {1.0 / 3.0, nullptr},  {2.0 / 3.0, nullptr}, {DBL_MAX, nullptr}, {DBL_MIN, nullptr},
      {4.9e-324, nullptr},   {123456789.123456789, nullptr}, {0.30000000000000004, nullptr},
      {std::nextafter(1.0, 2.0), nullptr},
  };
  for (const Case& c : cases) {
    const std::string s = odDxfFormatDouble(c.v, 16);
    double back = 0;
    // from_chars ignores the locale and rounds correctly, so a difference comes from the text and
    // not from the parsing.
    auto r = std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(r.ec, std::errc()) << s;
    // Equality also holds for -0.0 written as "0.0", since the two zeros compare equal.
    EXPECT_EQ(back, c.v) << s;
    if (c.expected) {
      EXPECT_EQ(s, c.expected);
    }
    // A real needs a point or an exponent, or its text would look like an integer.
    EXPECT_TRUE(s.find('.') != std::string::npos || s.find('E') != std::string::npos) << s;
    EXPECT_EQ(s.find(','), std::string::npos) << s;
  }
  // 16 digits where they are enough; one more where they are not.
  EXPECT_EQ(odDxfFormatDouble(1.0 / 3.0, 16).size(), std::string("0.3333333333333333").size());
  // With 16 digits this value would be 0.3000000000000000, which reads back as 0.3, a different
  // double. The seventeenth digit is what tells them apart.
  EXPECT_EQ(odDxfFormatDouble(0.30000000000000004, 16), "0.30000000000000004");
  for (double bad : {NAN, INFINITY, -INFINITY})
    EXPECT_EQ(odErrorOf([&] { odDxfFormatDouble(bad, 16); }), eInvalidInput);
}

TEST(DxfNumberText, IndependentOfTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the pointer from setlocale may become invalid at the next call,
  // which follows at once.
  std::string saved = old ? old : "C";
  bool switched = false;
  // Takes the first locale that is installed. The German and French ones write a decimal comma, so
  // a formatter that followed the process would produce 1234,5.
  for (const char* loc : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"})
    if (std::setlocale(LC_ALL, loc)) {
      switched = true;
      break;
    }
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  db->setUSERR1(1234.5);
  const std::string text = toString(writeToBytes(db.get()));
  // Restored before the skip and the check, both of which can leave the test, so later tests run
  // in the locale they started with.
  std::setlocale(LC_ALL, saved.c_str());
  if (!switched) GTEST_SKIP() << "no other locale installed";
  EXPECT_EQ(headerValue(groups(text), "USERR1"), "1234.5");
}

// The same calls go to both sinks, and the group code alone decides how wide a number is in the
// binary form: 70 takes two bytes, 90 takes four and 290 takes one.
TEST(DxfSink, AsciiAndBinaryEncodeByGroupCode) {
  auto ascii = OdMemoryStream::createNew();
  auto binary = OdMemoryStream::createNew();
  {
    OdDxfAsciiSink a(ascii.get(), CP_ANSI_936, false, 16);
    OdDxfBinarySink b(binary.get(), CP_ANSI_936, false);
    for (OdDxfSink* s : {static_cast<OdDxfSink*>(&a), static_cast<OdDxfSink*>(&b)}) {
      s->str(0, u"LINE");
      s->handle(5, 0x2A);
      s->i(70, -2);
      // 70000 does not fit in 16 bits. It is 0x11170, which gives the bytes 70 11 01 00 expected
      // below.
      s->i(90, 70000);
      s->i(290, 1);
      s->d(40, 0.5);
      s->str(1, u"a\nb");  // a control character must not end the value
      const uint8_t chunk[3] = {0x01, 0xAB, 0x00};
      s->bin(310, chunk, 3);
      s->flush();
    }
  }
  // Group codes are right-aligned in three columns and integers in six, while strings, handles and
  // reals start in the first column. Binary data becomes two hex digits per byte.
  EXPECT_EQ(toString(ascii->contents()),
            "  0\r\nLINE\r\n  5\r\n2A\r\n 70\r\n    -2\r\n 90\r\n 70000\r\n290\r\n     1\r\n"
            " 40\r\n0.5\r\n  1\r\na^Jb\r\n310\r\n01AB00\r\n");
  std::string expected(OdDxfBinarySink::kSentinel);
  // Binary codes are two bytes with the low one first, so 310 (0x136) is written as 36 01.
  auto code = [&](uint16_t c) { expected += char(c & 0xFF), expected += char(c >> 8); };
  // The length is given so that the closing zero byte is kept; building the string from the
  // literal alone would stop before it. Strings and handles both end with that byte.
  code(0), expected += std::string("LINE\0", 5);
  code(5), expected += std::string("2A\0", 3);
  // -2 as a 16-bit two's complement number is 0xFFFE, stored low byte first.
  code(70), expected += std::string("\xFE\xFF", 2);
  code(90), expected += std::string("\x70\x11\x01\x00", 4);
  code(290), expected += std::string("\x01", 1);
  double half = 0.5;
  code(40), expected += std::string(reinterpret_cast<const char*>(&half), 8);
  code(1), expected += std::string("a^Jb\0", 5);
  // Binary data starts with its length, here 3, because it may contain zero bytes and so cannot
  // end at one.
  code(310), expected += std::string("\x03\x01\xAB\x00", 4);
  EXPECT_EQ(toString(binary->contents()), expected);

  // Wrong value kinds for a code are refused rather than written in a form no reader expects.
  OdDxfAsciiSink a(ascii.get(), CP_ANSI_936, false, 16);
  // Code 70 takes integers and 40 takes reals, so the first two calls mismatch code and value. The
  // third has the right kind of value but no number that could be written.
  EXPECT_EQ(odErrorOf([&] { a.d(70, 1.0); }), eInvalidInput);
  EXPECT_EQ(odErrorOf([&] { a.str(40, u"x"); }), eInvalidInput);
  EXPECT_EQ(odErrorOf([&] { a.d(10, NAN); }), eInvalidInput);
}

TEST(DxfSink, TextsInTheCodePageBefore2007AndUtf8After) {
  for (bool utf8 : {false, true}) {
    auto mem = OdMemoryStream::createNew();
    OdDxfAsciiSink s(mem.get(), CP_ANSI_936, utf8, 16);
    // The first character is in GBK as D6 D0. The second therefore shows the escape in the same
    // value, while in UTF-8 both simply take three bytes.
    s.str(1, u"中\u0E01");  // a Thai letter has no GBK code
    s.flush();
    const std::string text = toString(mem->contents());
    if (utf8) EXPECT_EQ(text, "  1\r\n\xE4\xB8\xAD\xE0\xB8\x81\r\n");
    else EXPECT_EQ(text, "  1\r\n\xD6\xD0\\U+0E01\r\n");
  }
}

TEST(DxfWriter, RefusesVersionsAndTypesItDoesNotWriteBeforeWriting) {
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  // The first three pairs keep one save type and vary the version. The others use types 0 and 3,
  // two of them with version 23, which is written elsewhere in these tests, so there the type
  // alone causes the refusal.
  for (auto [type, version] : {std::pair{1, 13}, {1, 21}, {1, 99}, {0, 23}, {3, 23}, {0, 16}}) {
    auto mem = OdMemoryStream::createNew();
    OdDxfWriteOptions opt;
    opt.saveType = OdDb::SaveType(type);
    opt.version = version;
    EXPECT_EQ(odErrorOf([&] { odWriteDxf(db.get(), mem.get(), opt); }), eInvalidDwgVersion)
        << type << "/" << version;
    // The refusal has to come before the first byte, so the caller's stream is left empty rather
    // than holding the start of a file.
    EXPECT_EQ(mem->length(), 0u);
  }
  EXPECT_EQ(odErrorOf([&] { odWriteDxf(nullptr, OdMemoryStream::createNew().get(), {}); }),
            eNullObjectPointer);
}

TEST(DxfWriter, HeaderKeepsCreationDateAndComputesExtents) {
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  // Set by hand so that it differs from the time of the save; the two dates can then be told apart
  // in the header.
  db->setTDCREATE(2450000.25);
  // Stale values a caller left behind must not reach the file.
  db->setEXTMIN({0, 0, 0});
  db->setEXTMAX({25, 35, 0});
  auto box = odNew<TestBoxEntity>();
  // The two points give a minimum of (-3, 4, 0) and a maximum of (10, 20, 1.5). These differ from
  // the stale values above in each coordinate checked below.
  box->box.addPoint({-3, 4, 0});
  box->box.addPoint({10, 20, 1.5});
  odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(box);

  OdDxfWriteOptions opt;
  // Fixes the clock of the save, which makes the update time a literal that can be compared.
  opt.now = 2460000.5;
  const auto g = groups(toString(writeToBytes(db.get(), opt)));
  EXPECT_EQ(headerValue(g, "ACADVER"), "AC1015");
  EXPECT_EQ(headerValue(g, "TDCREATE"), "2450000.25");
  EXPECT_EQ(headerValue(g, "TDUPDATE"), "2460000.5");
  EXPECT_EQ(headerValue(g, "EXTMIN", 0), "-3.0");
  EXPECT_EQ(headerValue(g, "EXTMIN", 1), "4.0");
  EXPECT_EQ(headerValue(g, "EXTMAX", 0), "10.0");
  EXPECT_EQ(headerValue(g, "EXTMAX", 2), "1.5");
  // The five blanks are the padding of an integer to six columns, which groups leaves in place.
  EXPECT_EQ(headerValue(g, "MEASUREMENT"), "     1");
  // The seed is above every handle written, the writer's own ones included.
  uint64_t seed = std::stoull(headerValue(g, "HANDSEED"), nullptr, 16), highest = 0;
  // Handles are collected only after the first ENDSEC, which closes the header. HANDSEED is itself
  // a group 5 there; counting it would make the highest handle equal to the seed and fail the
  // strict comparison. Code 105 is included because dimension style records carry their handle in
  // it.
  bool pastHeader = false;
  for (auto& [code, value] : g)
    if (code == 0 && value == "ENDSEC") pastHeader = true;
    else if (pastHeader && (code == 5 || code == 105)) highest = std::max<uint64_t>(highest, std::stoull(value, nullptr, 16));
  EXPECT_GT(seed, highest);
  // The kind without a record is reported, not silently dropped.
  EXPECT_EQ(host->warnings.size(), 1u);
}

// Saves one drawing in six versions and two encodings, once for each value of MEASUREMENT. The
// audit must report no errors and no repairs, since ezdxf can mend a faulty file on loading and
// still call it readable.
TEST(DxfWriter, EmptyDrawingPassesAuditInEveryVersionAndBothEncodings) {
  DXF_REQUIRE_EZDXF();
  TempDir dir;
  const std::pair<int, const char*> versions[] = {{23, "AC1015"}, {25, "AC1018"},
                                                  {27, "AC1021"}, {29, "AC1024"},
                                                  {31, "AC1027"}, {33, "AC1032"}};
  for (int measurement : {0, 1}) {
    auto host = std::make_unique<Host>();
    auto db = host->createDatabase(true, measurement);
    // Registered applications and a second layout add records beyond the defaults, so the tables
    // and the layout dictionary are tested with more than one entry.
    db->registerApp(u"KADREL");
    db->registerApp(u"PE_URL");
    db->createLayout(u"Sheet 2");
    for (auto [version, tag] : versions) {
      for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
        OdDxfWriteOptions opt;
        opt.version = version;
        opt.saveType = type;
        const auto path = dir.file("empty.dxf");
        writeFile(path, writeToBytes(db.get(), opt));
        bool ok = false;
        // Names the header variable the script should include in its summary; it is compared with
        // the loop's value below.
        QJsonObject s = audit(path, {"MEASUREMENT"}, ok);
        SCOPED_TRACE(std::string(tag) + (type == OdDb::kDxb ? " binary" : " ascii"));
        EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
        EXPECT_EQ(s["version"].toString().toStdString(), tag);
        // Nothing needed repairing either.
        EXPECT_TRUE(s["fixes"].toArray().isEmpty())
            << QJsonDocument(s["fixes"].toArray()).toJson().toStdString();
        EXPECT_EQ(s["header"].toObject()["MEASUREMENT"].toInt(), measurement);
        QJsonArray apps = s["appids"].toArray();
        for (const char* app : {"ACAD", "KADREL", "PE_URL"})
          EXPECT_TRUE(apps.contains(QString(app))) << app;
        QJsonArray layouts = s["layouts"].toArray();
        for (const char* l : {"Model", "Layout1", "Sheet 2"})
          EXPECT_TRUE(layouts.contains(QString(l))) << l;
      }
    }
  }
}

TEST(DxfWriter, GroupsImagesAndTheirDictionariesReadBack) {
  DXF_REQUIRE_EZDXF();
  TempDir dir;
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  auto vp = odNew<OdDbViewport>();
  vp->setDatabaseDefaults(db.get());
  // The viewport enters paper space first because the group refers to its member by the id that
  // appending returns.
  OdDbObjectId member =
      odOpen<OdDbBlockTableRecord>(db->getPaperSpaceId())->appendOdDbEntity(vp);
  auto group = odNew<OdDbGroup>();
  group->setDescription(u"doors");
  odOpen<OdDbDictionary>(db->getGroupDictionaryId())->setAt(u"DOORS", group);
  group->append(member);
  auto def = odNew<OdDbRasterImageDef>();
  def->setSourceFileName(u"site/photo.png");
  def->setImageSize(640, 480);
  odOpen<OdDbDictionary>(OdDbRasterImageDef::imageDictionary(db.get()))->setAt(u"photo", def);
  // Opening the raster variables to set the quality makes the database hold the object that is
  // counted as RASTERVARIABLES below.
  OdDbRasterVariables::openRasterVariables(db.get())->setImageQuality(0);
  // An erased dictionary entry is not written.
  auto gone = odNew<OdDbGroup>();
  odOpen<OdDbDictionary>(db->getGroupDictionaryId())->setAt(u"GONE", gone);
  // Erased after it was put in the dictionary, so the writer meets an entry whose object is gone.
  // Both the list of group names and the GROUP count of 1 would show it if it were written.
  gone->erase();

  for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
    OdDxfWriteOptions opt;
    opt.saveType = type;
    const auto path = dir.file("objects.dxf");
    writeFile(path, writeToBytes(db.get(), opt));
    bool ok = false;
    QJsonObject s = audit(path, {}, ok);
    EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
    QJsonObject groups = s["groups"].toObject();
    // Compares the full list of keys, so an extra group fails as surely as a missing one.
    EXPECT_EQ(groups.keys(), QStringList{"DOORS"});
    char hex[24];
    // DXF writes handles as upper-case hex without leading zeros, so the member is formatted the
    // same way for comparison. A 64-bit handle needs at most 16 digits and the closing zero, which
    // fits the buffer.
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(member.getHandle()));
    EXPECT_EQ(groups["DOORS"].toArray(), QJsonArray{QString(hex)});
    QJsonObject objects = s["objects"].toObject();
    EXPECT_EQ(objects["IMAGEDEF"].toInt(), 1);
    EXPECT_EQ(objects["RASTERVARIABLES"].toInt(), 1);
    EXPECT_EQ(objects["GROUP"].toInt(), 1);
    // The two layouts are Model and Layout1; this test creates no further sheet.
    EXPECT_EQ(objects["LAYOUT"].toInt(), 2);
  }
}

// Gives one record of each table values other than the usual defaults, saves the drawing in both
// encodings and looks each record up by name afterwards. Most values are compared exactly, because
// real numbers are written so that they read back unchanged.
TEST(DxfWriter, TablesRoundTripThroughOurReader) {
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  auto styles = odOpen<OdDbTextStyleTable>(db->getTextStyleTableId());
  auto style = odNew<OdDbTextStyleTableRecord>();
  style->setName(u"仿宋");
  // The arguments after the face name are bold, italic, character set and pitch. Bold and italic
  // differ so that swapping them would be noticed.
  style->setFont(u"仿宋_GB2312", false, true, 1, 1);
  style->setTextSize(3.5);
  style->setXScale(0.7);
  style->setObliquingAngle(0.25);
  style->setIsBackwards(true);
  styles->add(style);
  auto standard = odOpen<OdDbTextStyleTableRecord>(db->getTextStyleStandardId());
  standard->setBigFontFileName(u"GBCBIG.SHX");

  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  auto layer = odNew<OdDbLayerTableRecord>();
  layer->setName(u"Hidden");
  OdCmColor red;
  red.setRGB(255, 0, 0);
  // Pure red has an exact match in the colour index table, entry 1, which is what remains in a
  // 2000 file.
  layer->setColor(red);
  // DXF marks a layer as off by a negative colour number, while locked and frozen are flag bits.
  // Setting off and locked but not frozen shows that the three are kept apart.
  layer->setIsOff(true);
  layer->setIsLocked(true);
  layer->setLineWeight(50);
  layers->add(layer);

  auto ltypes = odOpen<OdDbLinetypeTable>(db->getLinetypeTableId());
  auto lt = odNew<OdDbLinetypeTableRecord>();
  lt->setName(u"DASHDOT");
  lt->setComments(u"__ . __");
  lt->setNumDashes(3);
  // The dashes become 5, -2.5 and 5, where a negative length is a gap. The pattern length set next
  // is the sum of their absolute values, 12.5.
  for (int k = 0; k < 3; ++k) lt->setDashLengthAt(k, k == 1 ? -2.5 : 5.0);
  lt->setPatternLength(12.5);
  ltypes->add(lt);

  auto dims = odOpen<OdDbDimStyleTable>(db->getDimStyleTableId());
  auto ds = odNew<OdDbDimStyleTableRecord>();
  ds->setName(u"Arch");
  ds->setDimasz(3.25);
  ds->setDimtad(1);
  ds->setDimtxsty(db->getTextStyleStandardId());
  dims->add(ds);

  auto vp = odOpen<OdDbViewportTableRecord>(db->activeViewportId());
  // A VPORT record holds the height and the ratio of width to height. The width of 400 is
  // therefore rebuilt on reading, as 300 times 4/3.
  vp->setCenterPoint({200, 150});
  vp->setHeight(300);
  vp->setWidth(400);
  db->setUSERR1(12345);
  db->setDIMFIT(3);

  for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
    const std::vector<uint8_t> bytes = writeToBytes(db.get(), {.saveType = type, .thumbnail = {}});
    OdDbDatabasePtr back = odDxfReadBuffer(host.get(), bytes.data(), bytes.size());
    auto bs = odOpen<OdDbTextStyleTableRecord>(
        odOpen<OdDbTextStyleTable>(back->getTextStyleTableId())->getAt(u"仿宋"));
    // Each ASSERT on a looked-up record stops the test before a null pointer is used.
    ASSERT_TRUE(bs);
    OdString face;
    bool bold, italic;
    int charset, pitch;
    bs->font(face, bold, italic, charset, pitch);
    EXPECT_EQ(face, u"仿宋_GB2312");
    EXPECT_TRUE(italic);
    EXPECT_FALSE(bold);
    EXPECT_EQ(charset, 1);
    EXPECT_EQ(pitch, 1);
    EXPECT_EQ(bs->textSize(), 3.5);
    EXPECT_EQ(bs->xScale(), 0.7);
    // The only tolerance here: the file holds this angle in degrees, about 14.32, and the
    // conversion from radians and back may change the last digit.
    EXPECT_NEAR(bs->obliquingAngle(), 0.25, 1e-12);
    EXPECT_TRUE(bs->isBackwards());
    EXPECT_EQ(odOpen<OdDbTextStyleTableRecord>(back->getTextStyleStandardId())
                  ->bigFontFileName(),
              u"GBCBIG.SHX");

    auto bl = odOpen<OdDbLayerTableRecord>(
        odOpen<OdDbLayerTable>(back->getLayerTableId())->getAt(u"Hidden"));
    ASSERT_TRUE(bl);
    EXPECT_TRUE(bl->isOff());
    EXPECT_TRUE(bl->isLocked());
    EXPECT_FALSE(bl->isFrozen());
    EXPECT_EQ(bl->colorIndex(), 1);  // true colours need the 2004 format; 2000 keeps the index
    EXPECT_EQ(bl->lineWeight(), 50);

    auto blt = odOpen<OdDbLinetypeTableRecord>(
        odOpen<OdDbLinetypeTable>(back->getLinetypeTableId())->getAt(u"DASHDOT"));
    ASSERT_TRUE(blt);
    EXPECT_EQ(blt->comments(), u"__ . __");
    // Ends the test on a wrong count, so the index below stays within the pattern.
    ASSERT_EQ(blt->numDashes(), 3);
    EXPECT_EQ(blt->dashLengthAt(1), -2.5);
    EXPECT_EQ(blt->patternLength(), 12.5);

    auto bds = odOpen<OdDbDimStyleTableRecord>(
        odOpen<OdDbDimStyleTable>(back->getDimStyleTableId())->getAt(u"Arch"));
    ASSERT_TRUE(bds);
    EXPECT_EQ(bds->dimasz(), 3.25);
    EXPECT_EQ(bds->dimtad(), 1);
    // Compared with the Standard style of the database just read, because the id used when
    // building the source belongs to another database.
    EXPECT_EQ(bds->dimtxsty(), back->getTextStyleStandardId());

    auto bvp = odOpen<OdDbViewportTableRecord>(back->activeViewportId());
    EXPECT_EQ(bvp->centerPoint(), (OdGePoint2d{200, 150}));
    EXPECT_EQ(bvp->height(), 300);
    EXPECT_EQ(bvp->width(), 400);
    EXPECT_EQ(back->getUSERR1(), 12345);
    EXPECT_EQ(back->getDIMFIT(), 3);
    EXPECT_EQ(back->getMEASUREMENT(), 1);
  }
}
