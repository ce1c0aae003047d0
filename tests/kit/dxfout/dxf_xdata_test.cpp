// Extended data in written files: texts longer than a file allows, hyperlinks, and the
// preview section.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxfout/dxf_test_util.h"

using namespace dxftest;

namespace {

// A paper-space viewport: an entity kind every database has, to carry the data.
OdDbViewportPtr addViewport(OdDbDatabase* db) {
  auto vp = odNew<OdDbViewport>();
  vp->setDatabaseDefaults(db);
  // The number 2 is also how the ezdxf test finds this viewport again among the entities of the
  // file.
  vp->setNumber(2);
  odOpen<OdDbBlockTableRecord>(db->getPaperSpaceId())->appendOdDbEntity(vp);
  return vp;
}

// In GBK this makes 300 + 300 + 7 + 4 = 611 bytes, the seven being the escape \U+0E01. The first
// 300 characters are plain ASCII, so a test can compare that part whatever the encoding.
OdString longText() {
  OdString s;
  for (int k = 0; k < 300; ++k) s += char16_t(u'a' + k % 26);
  for (int k = 0; k < 150; ++k) s += k % 2 ? u'图' : u'纸';  // two bytes each in GBK
  s += u"\u0E01 end";  // no GBK code: escaped, and the escape is never cut
  return s;
}

// The 1000 texts between "1001 app" and the next 1001 in an ASCII file.
std::vector<std::string> texts1000(const std::string& file, const char* app) {
  std::vector<std::string> out;
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t e = file.find("\r\n", pos);
    lines.push_back(file.substr(pos, e - pos));
    pos = e + 2;
  }
  bool inApp = false;
  // Lines come in pairs, a group code and its value. The bound k + 1 leaves out a last line
  // without a partner.
  for (size_t k = 0; k + 1 < lines.size(); k += 2) {
    const int code = std::stoi(lines[k]);
    // Another application's 1001 switches collecting off. Codes above 1001, such as 1071, change
    // nothing, and a code below 1000 means the entity's extended data has ended.
    if (code == 1001) inApp = lines[k + 1] == app;
    else if (code == 1000 && inApp) out.push_back(lines[k + 1]);
    else if (code < 1000) inApp = false;
  }
  return out;
}

}  // namespace

// Runs once below vAC27, where the text is checked as GBK with escapes, and once at vAC27, where
// the sink that gives the expected bytes is built with its flag on.
TEST(DxfXData, LongTextsAreSplitBetweenCharactersWithinTheLimit) {
  for (int version : {OdDb::vAC23, OdDb::vAC27}) {
    auto host = std::make_unique<Host>();
    auto db = host->createDatabase(true, 1);
    db->registerApp(u"KADREL");
    auto vp = addViewport(db.get());
    const OdString text = longText();
    vp->setXData(odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                          OdResBuf::newRb(1000, text), OdResBuf::newRb(1071, int32_t(42))}).get());
    OdDxfWriteOptions opt;
    opt.version = version;
    const std::string file = toString(writeToBytes(db.get(), opt));
    const std::vector<std::string> pieces = texts1000(file, "KADREL");
    // With a single piece the checks on joins would hold without any split having happened.
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (size_t k = 0; k < pieces.size(); ++k) {
      // The limit counts encoded bytes, not characters, which is why the raw file text is
      // measured.
      EXPECT_LE(pieces[k].size(), kOdDxfMaxXDataString);
      // Pieces are filled up to the limit, short of at most one character.
      if (k + 1 < pieces.size()) {
        // The longest unit in the text is the seven-byte escape. If it does not fit, the piece
        // ends at most six bytes short, so seven leaves one to spare.
        EXPECT_GE(pieces[k].size(), kOdDxfMaxXDataString - 7);
      }
      joined += pieces[k];
    }
    // This sink writes no file. It only encodes the whole text in one go, and the joined pieces
    // must equal that, so a split may neither lose nor add a byte.
    auto mem = OdMemoryStream::createNew();
    OdDxfAsciiSink sink(mem.get(), CP_ANSI_936, version >= OdDb::vAC27, 16);
    EXPECT_EQ(joined, sink.encode(text)) << "version " << version;
    // Every piece decodes on its own.
    if (version < OdDb::vAC27) {
      for (const std::string& p : pieces) {
        // The round trip is there to show a cut inside a two-byte character, which the joined text
        // alone would hide.
        EXPECT_EQ(odEncode(odDecode(p, CP_ANSI_936), CP_ANSI_936), p);
      }
    }
  }
}

// The R12 form has no UTF-8: an emoji is written as two escapes, one per UTF-16 unit. After
// 245 ASCII bytes the first escape still fits a piece and the second does not, so a cut by
// bytes alone would leave the pair split across two pieces.
TEST(DxfXData, R12PiecesKeepSurrogatePairsWhole) {
  OdString text(245, u'a');
  text += u"\U0001F600";
  // With a limit of 255 bytes, whole pairs give a second piece of 14 + 240 = 254 bytes and the
  // next emoji starts the third. A cut by bytes alone would give 7 + 240 + 7 = 254 and split the
  // second emoji too.
  text += OdString(240, u'b');
  text += u"\U0001F680 end";
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 1);
  db->registerApp(u"KADREL");
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  line->setEndPoint({10, 0, 0});
  line->setXData(odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                          OdResBuf::newRb(1000, text), OdResBuf::newRb(1071, int32_t(5))}).get());
  odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(line);
  OdDxfWriteOptions opt;
  opt.version = 16;
  const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
  const std::string file = toString(bytes);
  // AC1009 is the version mark of R12. Without it the checks below would be looking at a form with
  // other encoding rules.
  ASSERT_NE(file.find("AC1009"), std::string::npos);
  const std::vector<std::string> raw = texts1000(file, "KADREL");
  // The text takes 245 + 14 + 240 + 14 + 4 = 517 bytes, more than two full pieces hold.
  ASSERT_GE(raw.size(), 3u);
  for (const std::string& p : raw) {
    EXPECT_LE(p.size(), kOdDxfMaxXDataString);
    // No piece ends with the escape of a leading surrogate ("\U+D800" to "\U+DBFF").
    const std::string tail = p.size() >= 7 ? p.substr(p.size() - 7, 5) : std::string();
    // Five of the seven bytes fix the upper half of the code unit: both emoji here begin with
    // \U+D83D, whose tail would be \U+D8. A piece under seven bytes has an empty tail and matches
    // none.
    for (const char* lead : {"\\U+D8", "\\U+D9", "\\U+DA", "\\U+DB"})
      EXPECT_NE(tail, lead) << p;
  }

  auto isHigh = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
  auto isLow = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
  OdDbDatabasePtr back = odDxfReadBuffer(host.get(), bytes.data(), bytes.size());
  OdDbEntityPtr read;
  for (auto it = odOpen<OdDbBlockTableRecord>(back->getModelSpaceId())->newIterator();
       !it.done(); it.step())
    if (odCast<OdDbLine>(it.entity())) read = it.entity();
  ASSERT_TRUE(read);
  std::vector<OdString> pieces;
  for (OdResBufPtr rb = read->xData(u"KADREL"); rb; rb = rb->next())
    if (rb->restype() == 1000) pieces.push_back(rb->getString());
  // The reader must hand back one item per 1000 group, without joining them itself.
  ASSERT_EQ(pieces.size(), raw.size());
  OdString joined;
  for (const OdString& p : pieces) {
    // Must stop the test here, as back() and front() need a text that is not empty.
    ASSERT_FALSE(p.empty());
    EXPECT_FALSE(isHigh(p.back())) << odUtf8(p);
    EXPECT_FALSE(isLow(p.front())) << odUtf8(p);
    joined += p;
  }
  EXPECT_EQ(joined, text);

  // A plain return, not a skip: the checks above have run and still count when ezdxf is absent.
  if (ezdxfPython().empty()) return;
  TempDir dir;
  writeFile(dir.file("r12.dxf"), bytes);
  bool ok = false;
  QJsonObject s = audit(dir.file("r12.dxf"), {}, ok);
  EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
  // ezdxf keeps the escapes as they stand; it must see the same pieces.
  std::vector<std::string> other;
  for (const QJsonValue& e : s["entities"].toArray())
    for (const QJsonValue& item : e["xdata"]["KADREL"].toArray())
      if (item[0].toInt() == 1000) other.push_back(item[1].toString().toStdString());
  EXPECT_EQ(other, raw);
}

TEST(DxfXData, ExtendedDataAndHyperlinksReadBackInOtherSoftware) {
  DXF_REQUIRE_EZDXF();
  TempDir dir;
  for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
    auto host = std::make_unique<Host>();
    auto db = host->createDatabase(true, 1);
    db->registerApp(u"KADREL");
    auto vp = addViewport(db.get());
    vp->setXData(odChain({OdResBuf::newRb(1001, OdString(u"KADREL")),
                          OdResBuf::newRb(1000, longText()), OdResBuf::newRb(1071, int32_t(7)),
                          OdResBuf::newRb(1000, OdString(u"KADREL_FILL")),
                          OdResBuf::newRb(1071, int32_t(0x00FF00)),
                          OdResBuf::newRb(1071, int32_t(128))}).get());
    // Appended after setXData, so the file must hold both applications' data: KADREL and PE_URL
    // are looked up separately below.
    OdDbEntityHyperlinkPE::append(vp.get(), {u"https://example.com/a b", u"Site 图", u"#p1"});
    OdDxfWriteOptions opt;
    opt.saveType = type;
    const auto path = dir.file("xdata.dxf");
    writeFile(path, writeToBytes(db.get(), opt));
    bool ok = false;
    QJsonObject s = audit(path, {}, ok);
    EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
    QJsonObject xd;
    for (const QJsonValue& e : s["entities"].toArray())
      if (e["dxf"]["id"].toInt() == 2) xd = e["xdata"].toObject();
    ASSERT_TRUE(xd.contains("KADREL")) << QJsonDocument(s).toJson().toStdString();
    QString joined;
    std::vector<int> codes;
    for (const QJsonValue& item : xd["KADREL"].toArray()) {
      const int code = item[0].toInt();
      // Neighbouring 1000 items count as one text. The 1071 after the long text is what keeps
      // KADREL_FILL from being joined to it, and three pieces still give a single 1000 in codes.
      if (code == 1000 && codes.size() >= 1 && codes.back() == 1000) {
        joined += item[1].toString();
        continue;
      }
      codes.push_back(code);
      // Only the first text starts joined. KADREL_FILL finds it filled and adds just its code.
      if (code == 1000 && joined.isEmpty()) joined = item[1].toString();
    }
    // Only the ASCII start and the ending are compared, so it does not matter how the other
    // program shows the characters between.
    EXPECT_EQ(joined.left(300).toStdString(), odUtf8(longText().substr(0, 300)));
    EXPECT_TRUE(joined.endsWith(" end"));
    EXPECT_EQ(codes, (std::vector<int>{1000, 1071, 1000, 1071, 1071}));
    ASSERT_TRUE(xd.contains("PE_URL"));
    QStringList texts;
    for (const QJsonValue& item : xd["PE_URL"].toArray())
      if (item[0].toInt() == 1000) texts << item[1].toString();
    EXPECT_EQ(texts, (QStringList{"https://example.com/a b", "Site 图", "#p1"}));
  }
}

TEST(DxfThumbnail, WrittenOnlyWhenAskedAndGiven) {
  auto host = std::make_unique<Host>();
  auto db = host->createDatabase(true, 0);
  std::vector<uint8_t> dib(300);
  // Values wrap after 255, so byte 256 is 00 again. That makes the start of each line below
  // recognisable.
  for (size_t k = 0; k < dib.size(); ++k) dib[k] = uint8_t(k);
  struct Case {
    bool flag;
    bool source;
    bool expected;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    OdDxfWriteOptions opt;
    opt.saveThumbnail = c.flag;
    // Without a source the callback stays unset, and the flag alone must not produce a section.
    if (c.source) opt.thumbnail = [&](OdDbDatabase* d) {
      EXPECT_EQ(d, db.get());
      return dib;
    };
    const std::string file = toString(writeToBytes(db.get(), opt));
    const size_t at = file.find("THUMBNAILIMAGE");
    EXPECT_EQ(at != std::string::npos, c.expected);
    if (at == std::string::npos) continue;
    EXPECT_NE(file.find(" 90\r\n   300\r\n", at), std::string::npos);
    // 127 bytes a line: three lines, the last with the rest.
    EXPECT_NE(file.find("310\r\n000102", at), std::string::npos);
    // Lines start at bytes 0, 127 (7F) and 254 (FE, FF, then 00), which leaves 300 - 254 = 46
    // bytes for the third.
    EXPECT_NE(file.find("\r\n310\r\n7F8081", at), std::string::npos);
    EXPECT_NE(file.find("\r\n310\r\nFEFF00", at), std::string::npos);
    // The preview comes after the objects. If OBJECTS were missing, find would give npos and this
    // would fail as well.
    EXPECT_GT(at, file.find("OBJECTS"));
  }
}
