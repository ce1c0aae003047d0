// The DXF reader on hand-written files: R12-style files without handles or subclass
// markers, sub-entity sequences, OLE data in chunks, text escapes, the stored preview,
// hostile input, a deterministic mutation run, and real files no one here wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxf/dxf_sorted_runs.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/formats/kit_formats.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_planar_entity.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxf_test_util.h"

using namespace dxftest;
namespace fs = std::filesystem;

namespace {

// Builds DXF text from code/value pairs.
std::string dxf(std::initializer_list<std::pair<int, const char*>> groups) {
  std::string out;
  for (const auto& [code, value] : groups) {
    out += std::to_string(code);
    out += '\n';
    out += value;
    out += '\n';
  }
  return out;
}

OdDbDatabasePtr readText(const std::string& text) {
  return odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads `text` from a file of its own through a window of `window` bytes.
OdDbDatabasePtr readThroughFile(const std::string& text, size_t window) {
  const fs::path path = fs::path(ZY_TEST_BINARY_DIR) / ("dxf_reader_window_" + std::to_string(getpid()) + ".dxf");
  std::ofstream(path, std::ios::binary) << text;
  DxfReadLimits limits;
  limits.window = window;
  OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(path.string()), limits);
  fs::remove(path);
  return db;
}

// The drawing as DXF text: two databases alike write alike.
std::string dxfOf(const OdDbDatabasePtr& db) {
  OdMemoryStreamPtr out = OdMemoryStream::createNew();
  db->writeFile(out.get(), OdDb::kDxf, OdDb::vAC24);
  out->rewind();
  const std::vector<uint8_t> bytes = odReadWholeStream(out.get());
  // The clock's variables ($TDCREATE and the like) say when the database was made.
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string text, line;
  for (int skip = 0; std::getline(in, line);) {
    if (skip > 0 && skip--) continue;
    if (line.rfind("$TD", 0) == 0) skip = 2;
    text += line + '\n';
  }
  return text;
}

std::string readOutcome(const std::function<OdDbDatabasePtr()>& read) {
  try {
    OdDbDatabasePtr db = read();
    std::string warnings;
    for (const OdString& w : db->readWarnings()) warnings += odUtf8(w) + "\n";
    return warnings + dxfOf(db);
  } catch (const OdError& e) {
    return "error " + std::to_string(e.code());
  }
}

int readError(const std::string& text) {
  try {
    readText(text);
  } catch (const OdError& e) {
    return e.code();
  }
  return 0;
}

// An R12-style file: no header, no handles, no subclass markers.
const std::string kR12 = dxf({
    {0, "SECTION"}, {2, "BLOCKS"},
    {0, "BLOCK"}, {8, "0"}, {2, "SQUARE"}, {70, "2"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
    {0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "x"}, {3, "Size?"}, {2, "SIZE"}, {70, "0"},
    {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"},
    {0, "ENDBLK"}, {8, "0"},
    {0, "ENDSEC"},
    {0, "SECTION"}, {2, "ENTITIES"},
    {0, "POLYLINE"}, {8, "WALLS"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "5"}, {70, "1"},
    {0, "VERTEX"}, {8, "WALLS"}, {10, "0"}, {20, "0"}, {42, "1.0"},
    {0, "VERTEX"}, {8, "WALLS"}, {10, "4"}, {20, "0"}, {62, "5"},
    {0, "VERTEX"}, {8, "WALLS"}, {10, "4"}, {20, "4"},
    {0, "SEQEND"}, {8, "WALLS"},
    {0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "SQUARE"}, {10, "10"}, {20, "20"}, {30, "0"},
    {0, "ATTRIB"}, {8, "0"}, {10, "10"}, {20, "20"}, {40, "1"}, {1, "big\\U+00e9"}, {2, "SIZE"}, {70, "1"},
    {0, "SEQEND"}, {8, "0"},
    {0, "OLE2FRAME"}, {8, "0"}, {70, "2"}, {10, "1"}, {20, "9"}, {30, "0"}, {11, "7"}, {21, "2"},
    {31, "0"}, {71, "2"}, {72, "0"}, {90, "12"},
    {310, "0102D0CF11E0"}, {310, "A1B11AE1FFEE"}, {1, "OLE"},
    {0, "TEXT"}, {8, "0"}, {60, "1"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "\\M+5D6D0 ok"},
    {0, "ENDSEC"},
    {0, "EOF"}});

}  // namespace

TEST(DxfReader, R12StyleFileWithSequencesAndChunks) {
  OdDbDatabasePtr db = readText(kR12);
  EXPECT_EQ(db->originalFileVersion(), OdDb::vAC16);

  auto pl = first<OdDb2dPolyline>(db);
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->layer(), u"WALLS");  // created on first use
  EXPECT_TRUE(pl->isClosed());
  ASSERT_EQ(pl->numVertices(), 3u);
  auto v0 = odCast<OdDb2dVertex>(pl->vertices()[0]);
  EXPECT_DOUBLE_EQ(v0->bulge(), 1.0);
  EXPECT_EQ(pl->vertices()[1]->colorIndex(), 5);
  EXPECT_EQ(pl->vertexPosition(*odCast<OdDb2dVertex>(pl->vertices()[2])), (OdGePoint3d{4, 4, 5}));
  // A half circle from (0,0) to (4,0) bulging below: the box reaches y = -2.
  OdGeExtents3d ext;
  ASSERT_EQ(pl->getGeomExtents(ext), eOk);
  EXPECT_NEAR(ext.min.y, -2, 1e-9);

  auto ref = first<OdDbBlockReference>(db);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->blockName(), u"SQUARE");
  OdDbAttributeIterator it = ref->attributeIterator();
  ASSERT_FALSE(it.done());
  EXPECT_EQ(it.entity()->textString(), u"big\u00e9");
  EXPECT_TRUE(it.entity()->isInvisible());
  auto defs = entitiesOf<OdDbAttributeDefinition>(ref->blockTableRecord());
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0]->prompt(), u"Size?");
  // The reference's box is its block's line moved to (10, 20) plus its attribute.
  ASSERT_EQ(ref->getGeomExtents(ext), eOk);
  EXPECT_NEAR(ext.min.x, 10, 1e-9);
  EXPECT_NEAR(ext.min.y, 20, 1e-9);

  auto ole = first<OdDbOle2Frame>(db);
  ASSERT_TRUE(ole);
  EXPECT_EQ(ole->data().size(), 12u);
  EXPECT_EQ(ole->position().upLeft, (OdGePoint3d{1, 9, 0}));
  EXPECT_EQ(ole->position().lowRight, (OdGePoint3d{7, 2, 0}));
  OdMemoryStreamPtr doc = OdMemoryStream::createNew();
  ole->getCompoundDocument(doc.get());
  EXPECT_EQ(doc->contents(), (std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A,
                                                   0xE1, 0xFF, 0xEE}));

  // "\M+5D6D0" is a GBK double-byte character.
  EXPECT_EQ(first<OdDbText>(db)->textString(), u"\u4E2D ok");
  EXPECT_EQ(first<OdDbText>(db)->visibility(), OdDb::kInvisible);
}

TEST(DxfReader, PathStreamAndBufferGiveTheSameDrawing) {
  const fs::path path = fs::path(ZY_TEST_BINARY_DIR) / "dxf_reader_same.dxf";
  std::ofstream(path, std::ios::binary) << kR12;
  OdMemoryStreamPtr stream = OdMemoryStream::createNew();
  stream->putBytes(kR12.data(), uint32_t(kR12.size()));
  stream->rewind();
  OdDbDatabasePtr viaStream = odDxfReadStream(nullptr, stream.get());
  OdDbDatabasePtr viaPath = odDxfReadFile(nullptr, odWide(path.string()));
  OdDbDatabasePtr viaBuffer = readText(kR12);
  for (const OdDbDatabasePtr& db : {viaStream, viaPath, viaBuffer}) {
    EXPECT_EQ(db->numObjects(), viaBuffer->numObjects());
    EXPECT_EQ(first<OdDbText>(db)->textString(), u"\u4E2D ok");
  }
  EXPECT_EQ(viaPath->getFilename(), odWide(path.string()));
  try {
    odDxfReadFile(nullptr, u"/nonexistent/x.dxf");
    FAIL();
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eCantOpenFile);
  }
  // The database reader takes DXF through its stream and leaves other formats alone.
  odRegisterKitFormats();
  stream->rewind();
  OdDbHostAppServices host;
  OdDbDatabasePtr viaHost = odReadDatabase(&host, stream.get(), true, false, {});
  EXPECT_EQ(viaHost->numObjects(), viaBuffer->numObjects());
  EXPECT_EQ(first<OdDbText>(viaHost)->textString(), u"\u4E2D ok");
  OdMemoryStreamPtr other = OdMemoryStream::createNew();
  other->putBytes("%PDF-1.4\n0\n", 11);  // neither a drawing nor DXF, though a line reads "0"
  other->rewind();
  EXPECT_THROW(odReadDatabase(&host, other.get(), true, false, {}), OdError);
  EXPECT_TRUE(odDxfLooksLike(reinterpret_cast<const uint8_t*>(kR12.data()), kR12.size()));
  EXPECT_FALSE(odDxfLooksLike(reinterpret_cast<const uint8_t*>("AC1015"), 6));
  EXPECT_FALSE(odDxfLooksLike(reinterpret_cast<const uint8_t*>("%PDF-1.4\n0\n"), 11));
}

// A plain file is read in pieces: lines, strings and binary values cut at any byte, records
// longer than the window and damage near its edges read as the whole file does.
TEST(DxfReader, FilesReadInPiecesReadAsTheWholeFile) {
  odRegisterKitFormats();
  std::vector<std::pair<std::string, std::string>> files = {{"R12 text", kR12}};
  OdMemoryStreamPtr dxb = OdMemoryStream::createNew();
  readText(kR12)->writeFile(dxb.get(), OdDb::kDxb, OdDb::vAC24);
  dxb->rewind();
  const std::vector<uint8_t> binary = odReadWholeStream(dxb.get());
  files.emplace_back("binary", std::string(binary.begin(), binary.end()));
  files.emplace_back("CRLF and padding", [] {
    std::string t;
    for (char c : kR12) t += c == '\n' ? std::string("  \r\n") : std::string(1, c);
    return t;
  }());
  files.emplace_back("cut inside a record", kR12.substr(0, kR12.size() / 2));
  files.emplace_back("cut binary", files[1].second.substr(0, files[1].second.size() * 2 / 3));
  files.emplace_back("no end marker", kR12.substr(0, kR12.rfind("0\nEOF")));
  files.emplace_back("damaged", std::string(kR12).replace(kR12.find("10\n10\n"), 6, "10\nxx\n"));
  if (!fixtureDir().empty())
    for (const auto& f : fs::directory_iterator(fixtureDir()))
      if (f.path().extension() == ".dxf") {
        std::ifstream in(f.path(), std::ios::binary);
        files.emplace_back(f.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), {}));
      }
  for (const auto& [what, text] : files) {
    SCOPED_TRACE(what);
    const std::string whole = readOutcome([&] { return readText(text); });
    for (size_t window : {text.size() < 4096 ? 1 : 13, 64, 4096}) {
      SCOPED_TRACE(window);
      EXPECT_EQ(readOutcome([&] { return readThroughFile(text, window); }), whole);
    }
  }
}

TEST(DxfReader, TextEscapesAndCodePages) {
  struct Case {
    const char* bytes;
    OdCodePageId cp;
    bool utf8;
    const char16_t* text;
  } cases[] = {
      {"A\\U+4E2DB", CP_ANSI_1252, false, u"A\u4E2DB"},
      {"\\u+00e9", CP_ANSI_1252, false, u"\u00e9"},
      {"\xE9t\xE9", CP_ANSI_1252, false, u"\u00e9t\u00e9"},
      {"\xD6\xD0\xCE\xC4", CP_ANSI_936, false, u"\u4E2D\u6587"},
      {"\xE4\xB8\xAD", CP_ANSI_1252, true, u"\u4E2D"},
      {"\\M+1829F", CP_ANSI_1252, false, u"\u3041"},  // Shift-JIS small hiragana a
      {"\\U+ZZZZ stays", CP_ANSI_1252, false, u"\\U+ZZZZ stays"},
      {"cut \\U+12", CP_ANSI_1252, false, u"cut \\U+12"},
      {"a\\U+0001F600b", CP_ANSI_1252, false, u"a\U0001F600b"},  // one escape, one character
      {"\\U+D83D\\U+DE00", CP_ANSI_1252, false, u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(odDxfDecodeText(c.bytes, c.cp, c.utf8), c.text);
  }
  EXPECT_EQ(odDxfCodePageByName("ansi_936"), CP_ANSI_936);
  // Windows line ends and padded structure words read the same.
  std::string crlf;
  for (char c : kR12) {
    if (c == '\n') crlf += " \r";
    crlf += c;
  }
  EXPECT_EQ(first<OdDbText>(readText(crlf))->textString(), u"\u4E2D ok ");
  EXPECT_EQ(odDxfCodePageByName("nonsense"), CP_ANSI_1252);
}

TEST(DxfReader, ThumbnailWithoutLoadingTheDrawing) {
  const std::string withThumb =
      dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "not a number"}, {0, "ENDSEC"},
           {0, "SECTION"}, {2, "THUMBNAILIMAGE"}, {90, "5"}, {310, "2800000001"},
           {0, "ENDSEC"}, {0, "EOF"}});
  std::vector<uint8_t> image;
  // The damaged entity is never parsed: the preview reader skips to its section.
  EXPECT_TRUE(odDxfReadThumbnail(reinterpret_cast<const uint8_t*>(withThumb.data()),
                                 withThumb.size(), image));
  EXPECT_EQ(image, (std::vector<uint8_t>{0x28, 0, 0, 0, 1}));

  EXPECT_FALSE(odDxfReadThumbnail(reinterpret_cast<const uint8_t*>(kR12.data()), kR12.size(),
                                  image));
  EXPECT_TRUE(image.empty());

  const std::string badSize = dxf({{0, "SECTION"}, {2, "THUMBNAILIMAGE"}, {90, "9"},
                                   {310, "28000000"}, {0, "ENDSEC"}, {0, "EOF"}});
  EXPECT_THROW(odDxfReadThumbnail(reinterpret_cast<const uint8_t*>(badSize.data()),
                                  badSize.size(), image),
               OdError);
}

// A memory stream that counts the bytes read from it.
struct CountingStream : OdMemoryStream {
  uint64_t read = 0;
  uint8_t getByte() override {
    ++read;
    return OdMemoryStream::getByte();
  }
  void getBytes(void* buffer, uint32_t n) override {
    read += n;
    OdMemoryStream::getBytes(buffer, n);
  }
};

// A large drawing is not read whole for its picture: the thumbnail is found from the end.
TEST(DxfReader, ThumbnailOfALargeFileIsReadFromItsEnd) {
  // 90 KB of picture in chunks of 128 bytes: more than the first window read.
  std::string big = "0\nENDSEC\n0\nSECTION\n2\nTHUMBNAILIMAGE\n90\n92160\n";
  for (int i = 0; i < 720; ++i) big += "310\n" + std::string(256, 'A') + "\n";
  big += "0\nENDSEC\n0\nEOF\n";
  std::string lines;
  const std::string line = dxf({{0, "LINE"}, {8, "0"}, {10, "1.5"}, {20, "2.5"}, {11, "3"},
                                {21, "4"}});
  while (lines.size() < 25u * 1024 * 1024) lines += line;
  const std::string head = dxf({{0, "SECTION"}, {2, "ENTITIES"}});
  struct Case {
    const char* what;
    std::string tail;
    bool found;
    size_t bytes;
  } cases[] = {
      {"small picture, CRLF",
       "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nTHUMBNAILIMAGE\r\n 90\r\n3\r\n310\r\n"
       "282A2B\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n",
       true, 3},
      {"large picture", big, true, 92160},
      {"no picture", dxf({{0, "ENDSEC"}, {0, "EOF"}}), false, 0},
      {"section name in a text value",
       dxf({{0, "TEXT"}, {1, "THUMBNAILIMAGE"}, {0, "ENDSEC"}, {0, "EOF"}}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingStream s;
    const std::string whole = head + lines + c.tail;
    s.putBytes(whole.data(), uint32_t(whole.size()));
    s.rewind();
    std::vector<uint8_t> image;
    EXPECT_EQ(odDxfReadThumbnail(&s, image), c.found);
    EXPECT_EQ(image.size(), c.bytes);
    EXPECT_LT(s.read, 1024u * 1024) << "of " << whole.size();
  }
}

TEST(DxfReader, HostileFilesFailWithAKitError) {
  const std::string head = dxf({{0, "SECTION"}, {2, "ENTITIES"}});
  const std::string tail = dxf({{0, "ENDSEC"}, {0, "EOF"}});
  struct Case {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"empty", "", eFilerError},
      {"no end", head, eUnexpectedEndOfFile},
      {"code without value", "0\nSECTION\n2", eUnexpectedEndOfFile},
      {"bad code", "zero\nSECTION\n", eFilerError},
      {"nothing readable", dxf({{0, "LAYER"}, {2, "X"}, {0, "EOF"}}), eFilerError},
      {"only a bad entity", head + dxf({{0, "LINE"}, {10, "x"}}) + tail, eFilerError},
      {"unknown version", dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC9999"},
                               {0, "ENDSEC"}, {0, "EOF"}}), eInvalidDwgVersion},
      {"binary cut short", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENT", 37),
       eUnexpectedEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readError(c.text), c.code);
  }
}

TEST(DxfReader, DamagedValuesAreRepairedWhereSafe) {
  const std::string text =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
           {9, "$DIMEXE"}, {40, "2.0"}, {0, "ENDSEC"},  // header values after the header
           {0, "SECTION"}, {2, "ENTITIES"},
           {0, "LINE"}, {62, "999"}, {48, "-2"}, {370, "17"}, {10, "0"}, {11, "1"},
           {0, "INSERT"}, {2, "LOOP"}, {41, "0"}, {70, "-3"},
           {0, "CIRCLE"}, {40, "0"},
           {0, "ENDSEC"},
           {0, "SECTION"}, {2, "BLOCKS"},
           {0, "BLOCK"}, {2, "LOOP"}, {0, "INSERT"}, {2, "LOOP"}, {0, "ENDBLK"},
           {0, "BLOCK"}, {2, "*D1"}, {0, "DIMENSION"}, {2, "*D1"}, {70, "1"}, {0, "ENDBLK"},
           {0, "ENDSEC"}, {0, "EOF"}});
  OdDbDatabasePtr db = readText(text);
  EXPECT_DOUBLE_EQ(db->dimVars().getDouble(OdDimVar::DIMEXE), 2.0);
  auto line = first<OdDbLine>(db);
  EXPECT_TRUE(line->color().isByLayer());      // colour index out of range
  EXPECT_DOUBLE_EQ(line->linetypeScale(), 1);  // scale not positive
  EXPECT_EQ(line->lineWeight(), OdDb::kLnWt018);
  ASSERT_TRUE(first<OdDbCircle>(db));  // radius 0 is legal: drawn as a point
  EXPECT_EQ(first<OdDbCircle>(db)->radius(), 0);
  // A block that contains itself: the extents walk stops instead of recursing.
  auto ref = first<OdDbBlockReference>(db);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->scaleFactors().sx, 1);
  OdGeExtents3d ext;
  EXPECT_EQ(ref->getGeomExtents(ext), eInvalidExtents);
  // So does a dimension whose block holds that dimension again.
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  std::vector<OdSmartPtr<OdDbAlignedDimension>> dims;
  for (const OdDbObjectId& id : blocks->recordIds())
    for (auto& d : entitiesOf<OdDbAlignedDimension>(id)) dims.push_back(d);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0]->dimBlockId(), dims[0]->ownerId());
  EXPECT_EQ(dims[0]->getGeomExtents(ext), eOk);  // falls back to its definition points
}

// Blocks that each insert the one before ten times, nine deep: a billion lines from a few
// kilobytes. The extents walk works out each reference once, so it stays linear; its budget
// of entities stops whatever is left.
TEST(DxfReader, BlockFanOutExtentsStayWithinTheBudget) {
  std::string text = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n"
                     "0\nENDBLK\n";
  for (int level = 1; level <= 9; ++level) {
    text += "0\nBLOCK\n2\nB" + std::to_string(level) + "\n";
    for (int i = 0; i < 10; ++i)
      text += "0\nINSERT\n2\nB" + std::to_string(level - 1) + "\n10\n" + std::to_string(i) +
              "\n20\n0\n";
    text += "0\nENDBLK\n";
  }
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB9\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
  ASSERT_LT(text.size(), 8000u);
  OdDbDatabasePtr db = readText(text);
  auto ref = first<OdDbBlockReference>(db);
  ASSERT_TRUE(ref);
  // Whole and exact: each level shifts by up to 9, the line reaches 1 further.
  OdGeExtents3d ext;
  EXPECT_EQ(ref->getGeomExtents(ext), eOk);
  EXPECT_DOUBLE_EQ(ext.min.x, 0);
  EXPECT_DOUBLE_EQ(ext.max.x, 9 * 9 + 1);
  EXPECT_LT(OdDbExtentsNesting::lastWalkSteps(), 1000);
  // A walk that meets the budget stops there.
  const int64_t budget = OdDbExtentsNesting::workBudget();
  OdDbExtentsNesting::setWorkBudget(50);
  EXPECT_EQ(ref->getGeomExtents(ext), eOk);
  EXPECT_EQ(OdDbExtentsNesting::lastWalkSteps(), 50);
  OdDbExtentsNesting::setWorkBudget(budget);
}

namespace {

// Blocks B0..B<n-1>, each inserting the next, the last holding a line; `top` names the blocks
// model space inserts, `back` adds a reference from the last block to B0 (a ring).
std::string blockChain(int n, std::initializer_list<int> top, bool back = false) {
  std::string text = "0\nSECTION\n2\nBLOCKS\n";
  for (int i = 0; i < n; ++i) {
    text += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n";
    if (i + 1 < n) text += "0\nINSERT\n2\nB" + std::to_string(i + 1) + "\n10\n1\n20\n0\n";
    else text += "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n";
    if (i + 1 == n && back) text += "0\nINSERT\n2\nB0\n10\n1\n20\n0\n";
    text += "0\nENDBLK\n";
  }
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int b : top) text += "0\nINSERT\n2\nB" + std::to_string(b) + "\n10\n0\n20\n0\n";
  return text + "0\nENDSEC\n0\nEOF\n";
}

// The same file with every INSERT an ACAD_TABLE.
std::string tablesFor(std::string text) {
  for (size_t at = 0; (at = text.find("INSERT", at)) != std::string::npos; at += 10)
    text.replace(at, 6, "ACAD_TABLE");
  return text;
}

// Which blocks of B0..B<n-1> the database holds, as a string of 0 and 1.
std::string keptBlocks(const OdDbDatabasePtr& db, int n) {
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  std::string kept;
  for (int i = 0; i < n; ++i) kept += table->has(odWide("B" + std::to_string(i))) ? '1' : '0';
  return kept;
}

}  // namespace

// Blocks nest only through references, and walks draw 32 deep: blocks no layout reaches in
// 32 steps are left out as the file is read, with the references to them, and said once.
TEST(DxfReader, BlocksNestedDeeperThanWalksDrawAreLeftOutAsRead) {
  const int kMax = OdDbBlockNesting::kMaxDepth;
  const std::string upToMax = std::string(size_t(kMax), '1');
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  } cases[] = {
      {"a chain model space inserts", blockChain(kMax + 8, {0}), upToMax + "00000000"},
      {"a chain nothing inserts", blockChain(kMax + 8, {}), upToMax + "00000000"},
      {"a chain just within the limit", blockChain(kMax, {0}), upToMax},
      // Model space also inserts B35: it and what it holds are shallow that way.
      {"a chain with a shortcut", blockChain(kMax + 8, {0, kMax + 3}), upToMax + "00011111"},
      {"a ring nothing inserts", blockChain(kMax + 8, {}, true), upToMax + "00000000"},
      // Tables draw as their block: a file whose only references they are is checked too.
      {"a chain of tables", tablesFor(blockChain(kMax + 8, {0})), upToMax + "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OdDbDatabasePtr db = readText(c.text);
    const int n = int(c.kept.size());
    EXPECT_EQ(keptBlocks(db, n), c.kept);
    // A file read in pieces finds the references however the pieces fall.
    for (size_t window : {1, 300, 1000})
      EXPECT_EQ(keptBlocks(readThroughFile(c.text, window), n), c.kept) << window;
    // The last kept block of a cut chain holds no reference to a block left out.
    auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
    for (int i = 0; i < n; ++i) {
      auto btr = odOpen<OdDbBlockTableRecord>(table->getAt(odWide("B" + std::to_string(i))));
      if (!btr) continue;
      for (auto it = btr->newIterator(); !it.done(); it.step()) {
        if (auto ref = odCast<OdDbBlockReference>(it.entity())) {
          EXPECT_TRUE(odOpen<OdDbBlockTableRecord>(ref->blockTableRecord())) << i;
        }
      }
    }
    const size_t left = size_t(std::count(c.kept.begin(), c.kept.end(), '0'));
    ASSERT_EQ(db->readWarnings().size(), left ? 1u : 0u);
    if (left) {
      EXPECT_EQ(odUtf8(db->readWarnings()[0]), "DXF: " + OdDbBlockNesting::warning(left));
    }
  }
  EXPECT_NE(OdDbBlockNesting::warning(8).find("32 deep"), std::string::npos);
}

// The read and the checked cast test objects by the kit's class chain: for every kind it
// builds, the chain says what the C++ classes say.
TEST(DxfReader, ClassChainAgreesWithTheClassesOfEveryKind) {
  size_t made = 0;
  for (const OdDbEntityKind* kind : odDbEntityKinds()) {
    if (!kind->desc) continue;
    OdRxObjectPtr o = kind->desc()->create();
    auto* e = dynamic_cast<OdDbEntity*>(o.get());
    if (!e) continue;
    ++made;
    SCOPED_TRACE(kind->dxfName ? kind->dxfName : "?");
    EXPECT_EQ(e->isKindOf(OdDbBlockReference::desc()), dynamic_cast<OdDbBlockReference*>(e) != nullptr);
    EXPECT_EQ(e->isKindOf(OdDbDimension::desc()), dynamic_cast<OdDbDimension*>(e) != nullptr);
    EXPECT_EQ(e->isKindOf(OdDbProxyEntity::desc()), dynamic_cast<OdDbProxyEntity*>(e) != nullptr);
    // The checked cast goes by the chain too.
    EXPECT_EQ(odCast<OdDbPlanarEntity>(o).get(), dynamic_cast<OdDbPlanarEntity*>(e));
    EXPECT_EQ(odCast<OdDbBlockReference>(o).get(), dynamic_cast<OdDbBlockReference*>(e));
    EXPECT_EQ(odCast<OdDbEntity>(o).get(), e);
  }
  EXPECT_GT(made, 20u);
}

// The nesting counts the whole file: a reference past damage that ends the read still makes
// the block it names shallow, however the file is read.
TEST(DxfReader, NestingCountsReferencesPastDamage) {
  const int kMax = OdDbBlockNesting::kMaxDepth;
  std::string text = blockChain(kMax + 8, {0, kMax + 3});
  const std::string shortcut = "0\nINSERT\n2\nB" + std::to_string(kMax + 3) + "\n";
  text.insert(text.rfind(shortcut), "0\nENDBLK\n");  // a block end among the entities
  const std::string kept = std::string(size_t(kMax), '1') + "00011111";
  OdDbDatabasePtr db = readText(text);
  EXPECT_EQ(keptBlocks(db, kMax + 8), kept);
  ASSERT_EQ(db->readWarnings().size(), 2u);
  EXPECT_EQ(odUtf8(db->readWarnings()[0]), "DXF: " + OdDbBlockNesting::warning(3));
  EXPECT_EQ(entitiesOf<OdDbBlockReference>(db->getModelSpaceId()).size(), 1u);  // not past it
  for (size_t window : {1, 300})
    EXPECT_EQ(keptBlocks(readThroughFile(text, window), kMax + 8), kept) << window;
}

// Each block's depth is lowered only a few times, whatever the references: a long chain
// whose every block also refers back to the first costs a bounded number of visits each.
TEST(DxfReader, BlockNestingWorkStaysLinear) {
  OdDbBlockNesting nesting;
  const size_t n = 100000;
  const size_t model = nesting.add(true);
  for (size_t i = 0; i < n; ++i) nesting.add(false);
  nesting.refer(model, 1);
  for (size_t i = 1; i < n; ++i) {
    nesting.refer(i, i + 1);
    nesting.refer(i + 1, 1);
  }
  const std::vector<bool> deep = nesting.tooDeep();
  EXPECT_EQ(size_t(std::count(deep.begin(), deep.end(), false)), size_t(1 + OdDbBlockNesting::kMaxDepth));
  EXPECT_LE(nesting.lastSteps(), uint64_t(OdDbBlockNesting::kMaxDepth + 2) * (n + 1));
}

namespace {

size_t entityCount(const OdDbDatabasePtr& db) {
  size_t n = 0;
  for (const OdDbObjectId& id : {db->getModelSpaceId(), db->getPaperSpaceId()})
    for (auto it = odOpen<OdDbBlockTableRecord>(id)->newIterator(); !it.done(); it.step()) ++n;
  return n;
}

// Start offsets of the top-level records of an ASCII file's ENTITIES section, then of its
// ENDSEC; each with the length of its two opening lines.
std::vector<std::pair<size_t, size_t>> entityRecordStarts(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> out;
  bool inEntities = false, sectionName = false;
  size_t pos = 0;
  auto line = [&](std::string& s) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return false;
    s = text.substr(pos, nl - pos);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    s.erase(0, s.find_first_not_of(' '));
    pos = nl + 1;
    return true;
  };
  std::string code, value;
  for (size_t start = pos; line(code) && line(value); start = pos) {
    if (code == "2" && sectionName) inEntities = value == "ENTITIES";
    sectionName = code == "0" && value == "SECTION";
    if (!inEntities || code != "0") continue;
    if (value == "VERTEX" || value == "ATTRIB" || value == "SEQEND") continue;
    out.emplace_back(start, pos - start);
    if (value == "ENDSEC") break;
  }
  return out;
}

}  // namespace

TEST(DxfReader, MutatedFilesReadOrFailCleanly) {
  // Deterministic: the same seeds every run. Each mutant either reads or raises OdError, and
  // a file cut inside its entities keeps every entity that precedes the cut.
  std::vector<std::string> seeds = {kR12};
  if (!fixtureDir().empty())
    for (const auto& f : fs::directory_iterator(fixtureDir())) {
      if (f.path().extension() != ".dxf") continue;
      std::ifstream in(f.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      seeds.push_back(ss.str());
    }
  std::mt19937 rng(20261214);
  int reads = 0, errors = 0, cuts = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 60; ++round) {
      std::string m = seed;
      std::uniform_int_distribution<size_t> at(0, m.size() - 1);
      switch (round % 5) {
        case 0: m[at(rng)] ^= static_cast<char>(1 << (rng() % 8)); break;
        case 1: m.resize(at(rng)); break;
        case 2: m[at(rng)] = "0123456789-.\n e"[rng() % 15]; break;
        case 3: { size_t a = at(rng); m.insert(a, m.substr(at(rng), rng() % 64)); break; }
        case 4: for (int k = 0; k < 8; ++k) m[at(rng)] = static_cast<char>(rng()); break;
      }
      try {
        readText(m);
        ++reads;
      } catch (const OdError&) {
        ++errors;
      }
    }
    // Cuts inside each entity record: the file read keeps what the same file ended cleanly
    // before that record keeps.
    const auto starts = entityRecordStarts(seed);
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
      const auto [start, head] = starts[k];
      const size_t len = starts[k + 1].first - start;
      const std::string clean = seed.substr(0, start) + "  0\nENDSEC\n  0\nEOF\n";
      const std::string cut = seed.substr(0, start + head + rng() % (len - head + 1));
      SCOPED_TRACE("cut in entity record " + std::to_string(k));
      EXPECT_EQ(entityCount(readText(cut)), entityCount(readText(clean)));
      ++cuts;
    }
  }
  EXPECT_GT(reads, 0);
  EXPECT_GT(errors, 0);
  EXPECT_GT(cuts, 0);
}

TEST(DxfReader, RealFilesNoOneHereWroteAllRead) {
  std::vector<fs::path> files;
  for (const char* root : {"/usr/share/librecad", "/usr/lib/python3/dist-packages/ezdxf"}) {
    std::error_code ec;
    if (!fs::exists(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      std::string ext = it->path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".dxf" && it->is_regular_file()) files.push_back(it->path());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no librecad-data or python3-ezdxf files on this machine";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    try {
      OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(f.string()));
      EXPECT_GT(db->originalFileVersion(), 0);
    } catch (const OdError& e) {
      ADD_FAILURE() << e.description();
    }
  }
}

TEST(DxfReader, HandlesResolveAcrossTheFileAndGiveTheDrawOrder) {
  const std::string text = dxf({
      {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "BLOCK_RECORD"},
      {0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"}, {0, "ENDTAB"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "ENTITIES"},
      {0, "LINE"}, {5, "A1"}, {330, "1F"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
      {0, "CIRCLE"}, {5, "A2"}, {10, "0"}, {20, "0"}, {40, "1"},
      {0, "ARC"}, {5, "A3"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "0"}, {51, "90"},
      {0, "ARCALIGNEDTEXT"}, {5, "A4"}, {1, "Curved"}, {10, "0"}, {20, "0"}, {40, "2"},
      {42, "0.5"}, {50, "0"}, {51, "1.5"}, {72, "4"}, {330, "A3"},
      {0, "MTEXT"}, {5, "A5"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "note"},
      {0, "LEADER"}, {5, "A6"}, {3, "Standard"}, {76, "2"}, {10, "0"}, {20, "0"}, {10, "5"},
      {20, "5"}, {340, "A5"},
      {0, "RTEXT"}, {5, "A7"}, {10, "1"}, {20, "2"}, {40, "0.5"}, {70, "1"},
      {1, "$(getvar,dwgname)"}, {7, "Standard"},
      {0, "ENDSEC"},
      {0, "SECTION"}, {2, "OBJECTS"},
      {0, "SORTENTSTABLE"}, {5, "B1"}, {100, "AcDbSortentsTable"}, {330, "1F"},
      {331, "A1"}, {5, "F0"}, {331, "A2"}, {5, "10"},
      {0, "ENDSEC"}, {0, "EOF"}});
  OdDbDatabasePtr db = readText(text);
  EXPECT_EQ(db->originalFileVersion(), OdDb::vAC23);
  auto arc = first<OdDbArc>(db);
  auto aat = first<OdDbArcAlignedText>(db);
  ASSERT_TRUE(arc && aat);
  EXPECT_EQ(aat->arcId(), arc->objectId());
  EXPECT_EQ(aat->alignment(), OdDbArcAlignedText::kCenter);
  EXPECT_DOUBLE_EQ(aat->textSize(), 0.5);
  EXPECT_EQ(first<OdDbLeader>(db)->annotationObjId(), first<OdDbMText>(db)->objectId());
  auto rtext = first<OdDbRText>(db);
  ASSERT_TRUE(rtext);
  EXPECT_TRUE(rtext->isStringExpression());
  EXPECT_EQ(rtext->contents(), u"$(getvar,dwgname)");

  // The sort table puts the circle (sort handle 10) first and the line (F0) last.
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  OdDbObjectIterator plain = ms->newIterator();
  EXPECT_TRUE(odCast<OdDbLine>(plain.entity()));
  OdDbObjectIterator sorted = ms->newIterator(true, true, true);
  EXPECT_EQ(sorted.entity()->isA(), OdDbCircle::desc());
  OdDbEntityPtr last;
  int n = 0;
  for (; !sorted.done(); sorted.step(), ++n) last = sorted.entity();
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(odCast<OdDbLine>(last));
  // Erased entities are skipped in either order.
  first<OdDbCircle>(db)->erase();
  EXPECT_EQ(ms->newIterator(true, true, true).entity()->isA(), OdDbArc::desc());
}

TEST(DxfReader, DatabaseWritesAndReadsItselfThroughStreams) {
  odRegisterKitFormats();
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  line->setEndPoint({3, 4, 0});
  odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(line);
  for (int saveType : {OdDb::kDxf, OdDb::kDxb}) {
    SCOPED_TRACE(saveType);
    OdMemoryStreamPtr out = OdMemoryStream::createNew();
    db->writeFile(out.get(), saveType, OdDb::vAC23);
    out->rewind();
    OdDbHostAppServices* host = nullptr;
    std::vector<uint8_t> bytes = odReadWholeStream(out.get());
    OdDbDatabasePtr back = odDxfReadBuffer(host, bytes.data(), bytes.size());
    EXPECT_EQ(back->originalFileVersion(), OdDb::vAC23);
    EXPECT_EQ(back->getMEASUREMENT(), 1);
    auto l = first<OdDbLine>(back);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->endPoint(), (OdGePoint3d{3, 4, 0}));
  }
  // DWG is written in the 2000 format only; other versions are refused before anything is
  // written.
  OdMemoryStreamPtr dwg = OdMemoryStream::createNew();
  db->writeFile(dwg.get(), OdDb::kDwg, OdDb::vAC23);
  dwg->rewind();
  std::vector<uint8_t> bytes = odReadWholeStream(dwg.get());
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "AC1015");
  OdMemoryStreamPtr other = OdMemoryStream::createNew();
  try {
    db->writeFile(other.get(), OdDb::kDwg, OdDb::vAC27);
    FAIL();
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidDwgVersion);
  }
  EXPECT_EQ(other->length(), 0u);
}

// A hatch keeps its first loops up to the bound; the rest are left out with one repair.
// The handles of entities in a dimension block built at the read's end (a second run after the
// file's own) resolve references and map back to the file's handles.
TEST(DxfReader, HandlesOfLateDimensionBlocksResolve) {
  auto dim = [](const char* handle, const char* block, const char* own) {
    return dxf({{0, "DIMENSION"}, {5, handle}, {100, "AcDbEntity"}, {8, "0"},
                {100, "AcDbDimension"}, {2, block}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"},
                {70, "33"}, {1, own}, {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"},
                {14, "10"}, {24, "0"}});
  };
  auto block = [](const char* name, const char* line, const char* text) {
    return dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "1"}, {10, "0"}, {20, "0"},
                {0, "LINE"}, {5, line}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                {0, "MTEXT"}, {5, text}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "20"},
                {0, "ENDBLK"}, {8, "0"}});
  };
  // As ezdxf numbers them: each dimension before its block's entities (dimension 10·k,
  // its block's line and text 10·k + 1 and + 2).
  const int kBlocks = 6;
  std::string blocks, dims;
  std::vector<uint64_t> model, inBlocks;
  for (int k = 1; k <= kBlocks; ++k) {
    const std::string name = "*D" + std::to_string(k);
    auto hex = [&](int i) { return (std::ostringstream() << std::hex << (16 * k + i)).str(); };
    blocks += block(name.c_str(), hex(1).c_str(), hex(2).c_str());
    dims += dim(hex(0).c_str(), name.c_str(), "own");
    model.push_back(uint64_t(16 * k));
    inBlocks.insert(inBlocks.end(), {uint64_t(16 * k + 1), uint64_t(16 * k + 2)});
  }
  const std::string text =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
           {0, "SECTION"}, {2, "BLOCKS"}}) +
      blocks + dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + dims +
      dxf({{0, "LEADER"}, {5, "100"}, {3, "Standard"}, {76, "2"}, {10, "0"}, {20, "0"},
           {10, "5"}, {20, "5"}, {340, "12"}, {0, "ENDSEC"}, {0, "EOF"}});
  model.push_back(0x100);
  std::vector<uint64_t> want = model;
  want.insert(want.end(), inBlocks.begin(), inBlocks.end());
  OdDbHostAppServices judging;
  judging.dimensionDrawsItself = [](const OdDbDimension& d) { return d.dimensionText().empty(); };
  OdDbDatabasePtr db = odDxfReadBuffer(&judging, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  std::vector<OdDbObjectId> owners = {db->getModelSpaceId()};
  for (int k = 1; k <= kBlocks; ++k) owners.push_back(table->getAt(odWide("*D" + std::to_string(k))));
  std::vector<uint64_t> got;
  OdDbObjectId firstText;
  for (const OdDbObjectId& owner : owners) {
    auto btr = odOpen<OdDbBlockTableRecord>(owner);
    ASSERT_TRUE(btr);
    for (const OdDbObjectId& id : btr->entityIds()) {
      got.push_back(db->fileHandleOf(id.getHandle()));
      if (got.back() == 0x12) firstText = id;
    }
  }
  EXPECT_EQ(got, want);
  auto leader = first<OdDbLeader>(db);
  ASSERT_TRUE(leader && !firstText.isNull());
  EXPECT_EQ(leader->annotationObjId(), firstText);
}

// Blocks are found by name whatever the order and case the file names them in: its table
// records, its definitions, the dimensions and references naming them and the header each
// in an order of their own, with names coming twice in a row and once only.
TEST(DxfReader, BlocksNamedInAnyOrderAreOneBlockEach) {
  const std::vector<std::string> records = {"*D1", "*D2", "*D3", "*D4", "Arrow"};
  std::string table;
  for (const std::string& name : records)
    table += dxf({{0, "BLOCK_RECORD"}, {100, "AcDbSymbolTableRecord"}, {2, name.c_str()}});
  std::string blocks;
  for (const char* name : {"*d3", "*D1", "ARROW", "*D2", "*D4"})
    blocks += dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "1"}, {10, "0"}, {20, "0"},
                   {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                   {0, "ENDBLK"}, {8, "0"}});
  std::string entities;
  const std::vector<std::string> dimNames = {"*D4", "*d2", "*D2", "*D1", "*D3", "*D1"};
  for (const std::string& name : dimNames)
    entities += dxf({{0, "DIMENSION"}, {8, "0"}, {100, "AcDbDimension"}, {2, name.c_str()},
                     {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"}, {70, "33"},
                     {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}});
  entities += dxf({{0, "INSERT"}, {8, "0"}, {2, "arrow"}, {10, "0"}, {20, "0"}});
  const std::string text =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$DIMBLK"},
           {1, "aRRow"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},
           {2, "BLOCK_RECORD"}}) +
      table +
      dxf({{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}}) + blocks +
      dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + entities +
      dxf({{0, "ENDSEC"}, {0, "EOF"}});
  OdDbHostAppServices judging;  // every dimension drawing itself: the blocks wait
  judging.dimensionDrawsItself = [](const OdDbDimension&) { return true; };
  for (OdDbHostAppServices* host : {static_cast<OdDbHostAppServices*>(nullptr), &judging}) {
    SCOPED_TRACE(host ? "blocks waiting" : "blocks read at once");
    OdDbDatabasePtr db = odDxfReadBuffer(host, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto btable = odOpen<OdDbBlockTable>(db->getBlockTableId());
    std::vector<OdDbObjectId> want;
    for (const std::string& name : records) {
      want.push_back(btable->getAt(odWide(name)));
      ASSERT_FALSE(want.back().isNull()) << name;
      // A block only self-drawn dimensions name waits unbuilt; the referenced one is built.
      const size_t built = host && name[0] == '*' ? 0 : 1;
      EXPECT_EQ(odOpen<OdDbBlockTableRecord>(want.back())->entityIds().size(), built) << name;
    }
    // The two layouts and the five named: none made twice under another case.
    EXPECT_EQ(btable->recordIds().size(), records.size() + 2);
    std::vector<OdDbObjectId> named;
    auto model = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
    for (const OdDbObjectId& id : model->entityIds()) {
      if (auto d = odOpen<OdDbDimension>(id)) named.push_back(d->dimBlockId());
      else if (auto r = odOpen<OdDbBlockReference>(id)) named.push_back(r->blockTableRecord());
    }
    EXPECT_EQ(named, (std::vector<OdDbObjectId>{want[3], want[1], want[1], want[0], want[2],
                                                want[0], want[4]}));
    EXPECT_EQ(db->dimVars().getId(OdDbDimVars::byName(u"DIMBLK")), want[4]);
  }
}

// Merging runs sorts as a whole sort does, up to the most runs it merges and past them.
TEST(DxfReader, SortingByRunsMatchesAWholeSort) {
  using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
  const std::vector<Pairs> cases = {
      {},
      {{5, 1}},
      {{1, 1}, {2, 1}, {3, 1}},
      {{4, 1}, {6, 1}, {1, 2}, {5, 2}},               // two runs: the file's, the late blocks'
      {{3, 1}, {3, 0}, {1, 9}, {3, 0}, {2, 2}},       // equal keys across runs
      {{8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}},  // one run too many
      {{9, 0}, {1, 0}, {8, 0}, {2, 0}, {7, 0}, {3, 0}, {6, 0}, {4, 0}, {5, 0}},
  };
  for (const Pairs& c : cases) {
    Pairs want = c, got = c;
    std::sort(want.begin(), want.end());
    odSortRuns(got);
    EXPECT_EQ(got, want);
  }
  std::mt19937 rng(83);
  for (size_t runs : {1, 2, 7, 8, 9, 40}) {
    Pairs v;
    for (size_t r = 0; r < runs; ++r) {
      uint64_t at = rng() % 50;
      for (int i = 0; i < 30; ++i) v.emplace_back(at += rng() % 3, rng() % 4);
    }
    Pairs want = v;
    std::sort(want.begin(), want.end());
    odSortRuns(v);
    EXPECT_EQ(v, want) << runs << " runs";
  }
}

TEST(DxfReaderLimits, HatchLoopsPastTheBoundAreLeftOut) {
  const int loops = OdDbHatch::kMaxLoops + 5;
  std::string text = "0\nSECTION\n2\nENTITIES\n0\nHATCH\n8\n0\n2\nSOLID\n70\n1\n71\n0\n91\n" +
                     std::to_string(loops) + "\n";
  for (int k = 0; k < loops; ++k) {
    const std::string x = std::to_string(k % 1000), y = std::to_string(k / 1000);
    text += "92\n2\n72\n0\n73\n1\n93\n3\n10\n" + x + "\n20\n" + y + "\n10\n" + x + ".5\n20\n" + y +
            "\n10\n" + x + "\n20\n" + y + ".5\n97\n0\n";
  }
  text += "75\n0\n76\n1\n98\n0\n0\nENDSEC\n0\nEOF\n";
  OdDbDatabasePtr db = readText(text);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto it = ms->newIterator();
  ASSERT_FALSE(it.done());
  auto hatch = odCast<OdDbHatch>(it.entity());
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->numLoops(), OdDbHatch::kMaxLoops);
  EXPECT_EQ(hatch->loopsLeftOut(), 5);
  ASSERT_EQ(db->readWarnings().size(), 1u);
  EXPECT_NE(odUtf8(db->readWarnings()[0]).find("loops past 100000 left out"), std::string::npos);
}

// A host that draws some dimensions itself: the anonymous dimension blocks that only such
// dimensions name are not built; a block anything else names is, with what it names in turn.
// Read in pieces and whole alike; without the host's judgement every block is built.
TEST(DxfReader, DimensionBlocksOnlySelfDrawnDimensionsNameAreNotBuilt) {
  // The host draws a dimension itself unless it has its own text.
  auto dim = [](const char* block, const char* own) {
    return dxf({{0, "DIMENSION"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"},
                {2, block}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"}, {70, "33"}, {1, own},
                {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}});
  };
  auto block = [](const char* name, const std::string& body) {
    return dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "1"}, {10, "0"}, {20, "0"}}) + body +
           dxf({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                {0, "ENDBLK"}, {8, "0"}});
  };
  auto insert = [](const char* name) { return dxf({{0, "INSERT"}, {8, "0"}, {2, name}}); };
  const std::string text =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
           {0, "SECTION"}, {2, "BLOCKS"}}) +
      block("*D1", insert("*D7")) +                          // only a drawn dimension
      block("*D2", dim("*D5", "")) +                         // a reference too
      block("*D3", "") +                                     // no dimension
      block("*d4", insert("*D6")) +                          // a dimension with its own text
      block("*D5", "") +                                     // a drawn one in *D2
      block("*D6", "") +                                     // a reference in *D4
      block("*D7", "") +                                     // a reference in *D1 only
      block("*D8", dxf({{0, "POINT"}, {8, "0"}, {10, "0"}, {20, "0"},
                        {0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "x"}})) +
      dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + dim("*D1", "") + dim("*D2", "") +
      insert("*D2") + dim("*D4", "own") + dim("*D7", "") + dim("*D8", "own") +
      dxf({{0, "ENDSEC"}, {0, "EOF"}});
  // *D1 to *D7 (*D8 holds a damaged circle); the lower-case name is a dimension block too.
  const char* const names[] = {"*D1", "*D2", "*D3", "*d4", "*D5", "*D6", "*D7"};
  const std::string built = "0111010";
  OdDbHostAppServices judging;
  judging.dimensionDrawsItself = [](const OdDbDimension& d) { return d.dimensionText().empty(); };
  auto blocksBuilt = [&](const OdDbDatabasePtr& db) {
    std::string out;
    auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
    for (const char* name : names) {
      auto btr = odOpen<OdDbBlockTableRecord>(table->getAt(odWide(name)));
      out += btr && !btr->entityIds().empty() ? '1' : '0';
    }
    return out;
  };
  // The same groups with codes right-aligned in three places and lines ended by CR LF, as
  // some writers have them: a waiting block keeps its groups' own bytes.
  std::string padded;
  {
    std::istringstream in(text);
    std::string line;
    for (bool code = true; std::getline(in, line); code = !code)
      padded += (code ? std::string(3 - std::min<size_t>(3, line.size()), ' ') + line : line) + "\r\n";
  }
  const fs::path path = fs::path(ZY_TEST_BINARY_DIR) / ("dxf_dim_blocks_" + std::to_string(getpid()) + ".dxf");
  for (const std::string* file : {&text, static_cast<const std::string*>(&padded)}) {
    std::ofstream(path, std::ios::binary) << *file;
    for (size_t window : {size_t(0), size_t(1), size_t(100), size_t(1) << 20}) {
      SCOPED_TRACE(window);
      SCOPED_TRACE(file == &text ? "plain" : "padded");
      DxfReadLimits limits;
      if (window) limits.window = window;
      OdDbDatabasePtr db =
          window ? odDxfReadFile(&judging, odWide(path.string()), limits)
                 : odDxfReadBuffer(&judging, reinterpret_cast<const uint8_t*>(file->data()), file->size());
      EXPECT_EQ(blocksBuilt(db), built);
      // A block built late tells its damage at the file's own line.
      const size_t circle = size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find("CIRCLE")), '\n'));
      ASSERT_EQ(db->readWarnings().size(), 1u);
      EXPECT_NE(odUtf8(db->readWarnings()[0]).find("(line " + std::to_string(circle) + ")"), std::string::npos)
          << odUtf8(db->readWarnings()[0]);
      EXPECT_EQ(entitiesOf<OdDbAlignedDimension>(db->getModelSpaceId()).size(), 5u);
      // A late block's line, from its groups' own bytes, ends where the file's does.
      auto d2 = odOpen<OdDbBlockTableRecord>(odOpen<OdDbBlockTable>(db->getBlockTableId())->getAt(u"*D2"));
      ASSERT_TRUE(d2);
      auto line = entitiesOf<OdDbLine>(d2->objectId());
      ASSERT_EQ(line.size(), 1u);
      EXPECT_EQ(line[0]->endPoint(), OdGePoint3d(1, 1, 0));
    }
  }
  fs::remove(path);
  EXPECT_EQ(blocksBuilt(readText(text)), "1111111");
  // A cut inside a waiting block keeps what came before it.
  const std::string cut = text.substr(0, text.find("CIRCLE") + 7);
  OdDbDatabasePtr db = odDxfReadBuffer(&judging, reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  auto d8 = odOpen<OdDbBlockTableRecord>(odOpen<OdDbBlockTable>(db->getBlockTableId())->getAt(u"*D8"));
  ASSERT_TRUE(d8);
  EXPECT_EQ(d8->entityIds().size(), 1u);  // the point
  EXPECT_EQ(blocksBuilt(db), "1111111");  // no dimension names them yet
}

// A waiting dimension block is read back from where its groups lie in the file, not from a
// copy: at the read's end, and in its middle when the section ends inside the block (damage:
// what came before is kept). A buffer, a file through windows of several sizes and a stream
// all give the same drawing.
TEST(DxfReader, WaitingDimensionBlocksAreReadBackFromTheFile) {
  auto dim = [](const char* block, const char* own) {
    return dxf({{0, "DIMENSION"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"},
                {2, block}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"}, {70, "33"}, {1, own},
                {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}});
  };
  auto line = [](int x) {
    const std::string v = std::to_string(x);
    return dxf({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, v.c_str()}, {21, "1"}});
  };
  auto block = [&](const char* name, int x, bool ended) {
    return dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "1"}, {10, "0"}, {20, "0"}}) + line(x) +
           (ended ? dxf({{0, "ENDBLK"}, {8, "0"}}) : std::string());
  };
  const std::string head =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
           {0, "SECTION"}, {2, "BLOCKS"}});
  // *D1 is named by a dimension with its own text, *D3 by one drawn by the host.
  std::string whole = head + block("*D1", 11, true) + block("*D3", 33, true) +
                      dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
                      dim("*D1", "own") + dim("*D3", "");
  // Enough after the blocks for the windows to move on past them.
  for (int i = 0; i < 200; ++i) whole += line(100 + i);
  whole += dxf({{0, "ENDSEC"}, {0, "EOF"}});
  // *D2 has no end record: built when its section ends, the rest left out; *D1 before it is
  // built at the end. The blocks nested too deep after the damage are still found, which
  // takes the read going on from where it was after *D2 was read back.
  const std::string damaged = head + block("*D1", 11, true) + block("*D2", 22, false) +
                              dxf({{0, "ENDSEC"}}) +
                              blockChain(OdDbBlockNesting::kMaxDepth + 8, {0});
  OdDbHostAppServices judging;
  judging.dimensionDrawsItself = [](const OdDbDimension& d) { return d.dimensionText().empty(); };
  auto lineIn = [](const OdDbDatabasePtr& db, const char16_t* name) {
    auto lines = entitiesOf<OdDbLine>(odOpen<OdDbBlockTable>(db->getBlockTableId())->getAt(name));
    return lines.size() == 1 ? lines[0]->endPoint().x : lines.empty() ? 0.0 : -1.0;
  };
  const fs::path path =
      fs::path(ZY_TEST_BINARY_DIR) / ("dxf_dim_read_back_" + std::to_string(getpid()) + ".dxf");
  const std::string* const texts[] = {&whole, &damaged};
  for (const std::string* text : texts) {
    SCOPED_TRACE(text == &whole ? "whole" : "damaged");
    std::vector<std::function<OdDbDatabasePtr()>> reads = {[&] {
      return odDxfReadBuffer(&judging, reinterpret_cast<const uint8_t*>(text->data()), text->size());
    }};
    std::ofstream(path, std::ios::binary) << *text;
    for (size_t window : {13, 64, 4096})
      reads.push_back([&, window] {
        DxfReadLimits limits;
        limits.window = window;
        return odDxfReadFile(&judging, odWide(path.string()), limits);
      });
    reads.push_back([&] {
      OdMemoryStreamPtr stream = OdMemoryStream::createNew();
      stream->putBytes(text->data(), uint32_t(text->size()));
      stream->rewind();
      return odDxfReadStream(&judging, stream.get());
    });
    const std::string first = readOutcome(reads[0]);
    for (size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE(i);
      OdDbDatabasePtr db = reads[i]();
      EXPECT_EQ(lineIn(db, u"*D1"), 11.0);
      if (text == &whole) {
        EXPECT_EQ(lineIn(db, u"*D3"), 0.0);  // not built
        auto lines = entitiesOf<OdDbLine>(db->getModelSpaceId());
        ASSERT_EQ(lines.size(), 200u);
        EXPECT_EQ(lines.back()->endPoint(), OdGePoint3d(299, 1, 0));
      } else {
        EXPECT_EQ(lineIn(db, u"*D2"), 22.0);
        ASSERT_EQ(db->readWarnings().size(), 2u);
        EXPECT_NE(odUtf8(db->readWarnings()[0]).find("deep"), std::string::npos);
      }
      EXPECT_EQ(readOutcome(reads[i]), first);
    }
  }
  fs::remove(path);
}

// A waiting block is passed over by its lines alone: damage inside it shows only when it is
// built. The drawing is then read whole; the block built keeps its entities before the record
// the damage is in, and the repair names the damaged group's line; a block never built says
// nothing.
TEST(DxfReader, DamageInsideAWaitingBlockShowsWhenItIsBuilt) {
  auto dim = [](const char* block, const char* own) {
    return dxf({{0, "DIMENSION"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"},
                {2, block}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"}, {70, "33"}, {1, own},
                {100, "AcDbAlignedDimension"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}});
  };
  auto line = [](const char* x) {
    return dxf({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, x}, {21, "1"}});
  };
  const std::string damage = "1x\nA\n";  // no code
  auto block = [&](const char* name) {
    return dxf({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "1"}, {10, "0"}, {20, "0"}}) + line("11") +
           line("12") + damage + line("13") + dxf({{0, "ENDBLK"}, {8, "0"}});
  };
  const std::string head =
      dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
           {0, "SECTION"}, {2, "BLOCKS"}});
  // *D1 is named by a dimension with its own text, which keeps its block; *D2 is not built.
  const std::string text = head + block("*D1") + block("*D2") +
                           dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) + dim("*D1", "own") +
                           dim("*D2", "") + line("40") + dxf({{0, "ENDSEC"}, {0, "EOF"}});
  const size_t damagedLine = size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find(damage)), '\n')) + 1;
  OdDbHostAppServices judging;
  judging.dimensionDrawsItself = [](const OdDbDimension& d) { return d.dimensionText().empty(); };
  OdDbDatabasePtr db = odDxfReadBuffer(&judging, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(db);
  auto table = odOpen<OdDbBlockTable>(db->getBlockTableId());
  auto d1 = entitiesOf<OdDbLine>(table->getAt(u"*D1"));
  ASSERT_EQ(d1.size(), 1u);
  EXPECT_EQ(d1[0]->endPoint().x, 11.0);
  EXPECT_TRUE(entitiesOf<OdDbLine>(table->getAt(u"*D2")).empty());
  EXPECT_EQ(entitiesOf<OdDbAlignedDimension>(db->getModelSpaceId()).size(), 2u);
  EXPECT_EQ(entitiesOf<OdDbLine>(db->getModelSpaceId()).size(), 1u);
  ASSERT_EQ(db->readWarnings().size(), 1u);
  const std::string warning = odUtf8(db->readWarnings()[0]);
  EXPECT_NE(warning.find("damaged data inside blocks"), std::string::npos) << warning;
  EXPECT_NE(warning.find("(line " + std::to_string(damagedLine) + ")"), std::string::npos) << warning;
}

// The references inside a waiting dimension block, passed over by its lines, still reach
// the nesting check: a chain of blocks that only the dimension block's reference makes too
// deep is found as when every block is built, the reference written as INSERT or as
// ACAD_TABLE, its name padded.
TEST(DxfReader, ReferencesInAWaitingBlockReachTheNestingCheck) {
  const std::string dimBlock =
      dxf({{0, "BLOCK"}, {8, "0"}, {2, "*D1"}, {70, "1"}, {10, "0"}, {20, "0"},
           {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
           {0, "POINT"}, {8, "0"}, {10, "0"}, {20, "0"},
           {0, " INSERT "}, {8, "0"}, {2, "B0"}, {10, "0"}, {20, "0"},
           {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
           {0, "ENDBLK"}, {8, "0"}});
  const std::string dim =
      dxf({{0, "DIMENSION"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"}, {2, "*D1"},
           {10, "0"}, {20, "0"}, {11, "5"}, {21, "1"}, {70, "33"}, {100, "AcDbAlignedDimension"},
           {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}});
  // B0 to B31 a chain: from the dimension block the last is one too deep, from B0 it is not.
  std::string plain = dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}}) +
                      blockChain(OdDbBlockNesting::kMaxDepth, {});
  plain.insert(plain.find("BLOCKS\n") + 7, dimBlock);
  plain.insert(plain.find("ENTITIES\n") + 9, dim);
  std::string table = plain;
  table.replace(table.find(" INSERT "), 8, "ACAD_TABLE");
  OdDbHostAppServices judging;
  judging.dimensionDrawsItself = [](const OdDbDimension&) { return true; };
  for (const std::string* text : {static_cast<const std::string*>(&plain), static_cast<const std::string*>(&table)}) {
    for (OdDbHostAppServices* host : {static_cast<OdDbHostAppServices*>(nullptr), &judging}) {
      SCOPED_TRACE(host ? "blocks waiting" : "blocks read at once");
      SCOPED_TRACE(text == &plain ? "INSERT" : "ACAD_TABLE");
      OdDbDatabasePtr db = odDxfReadBuffer(host, reinterpret_cast<const uint8_t*>(text->data()), text->size());
      ASSERT_TRUE(db);
      EXPECT_EQ(keptBlocks(db, OdDbBlockNesting::kMaxDepth),
                std::string(OdDbBlockNesting::kMaxDepth - 1, '1') + "0");
      ASSERT_EQ(db->readWarnings().size(), 1u);
      EXPECT_NE(odUtf8(db->readWarnings()[0]).find("deep left out (1 block"), std::string::npos)
          << odUtf8(db->readWarnings()[0]);
    }
  }
}

// Files before 2000 name a style's arrow blocks (5, 6, 7) and keep one creation date; what
// they hold must come through: the arrows by name once the blocks are read, the universal
// dates from the local ones.
TEST(DxfReader, OlderFilesArrowNamesAndDatesAreKept) {
  const auto file = [](const char* version, bool handles) {
    std::string text = dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version},
                            {9, "$TDCREATE"}, {40, "2450000.25"}, {9, "$TDUPDATE"}, {40, "2450001.5"},
                            {0, "ENDSEC"}, {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},
                            {2, "DIMSTYLE"}, {70, "2"}, {0, "DIMSTYLE"}});
    if (handles) text += dxf({{105, "1D"}});
    text += dxf({{2, "ARCH"}, {70, "0"}, {5, "_Oblique"}, {6, "tick"}, {7, "missing"}, {40, "1.0"},
                 {0, "DIMSTYLE"}});
    if (handles) text += dxf({{105, "1E"}});
    return text + dxf({{2, "PLAIN"}, {70, "0"}, {5, ""}, {6, ""}, {7, ""},
                       {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"},
                       {0, "BLOCK"}, {8, "0"}, {2, "_OBLIQUE"}, {70, "0"}, {10, "0"}, {20, "0"},
                       {0, "LINE"}, {8, "0"}, {10, "-1"}, {20, "-1"}, {11, "1"}, {21, "1"},
                       {0, "ENDBLK"}, {8, "0"},
                       {0, "BLOCK"}, {8, "0"}, {2, "TICK"}, {70, "0"}, {10, "0"}, {20, "0"},
                       {0, "ENDBLK"}, {8, "0"}, {0, "ENDSEC"}, {0, "EOF"}});
  };
  for (const auto& [version, handles] : {std::pair{"AC1009", false}, std::pair{"AC1014", true}}) {
    SCOPED_TRACE(version);
    OdDbDatabasePtr db = readText(file(version, handles));
    auto styles = odOpen<OdDbDimStyleTable>(db->getDimStyleTableId());
    auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
    auto arch = odOpen<OdDbDimStyleTableRecord>(styles->getAt(u"ARCH"));
    ASSERT_TRUE(arch);
    EXPECT_EQ(arch->vars().getId(OdDimVar::DIMBLK), blocks->getAt(u"_OBLIQUE"));
    EXPECT_EQ(arch->vars().getId(OdDimVar::DIMBLK1), blocks->getAt(u"TICK"));
    EXPECT_TRUE(arch->vars().getId(OdDimVar::DIMBLK2).isNull());
    EXPECT_TRUE(blocks->getAt(u"missing").isNull());  // a name is no reason to make a block
    auto plain = odOpen<OdDbDimStyleTableRecord>(styles->getAt(u"PLAIN"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->vars().getId(OdDimVar::DIMBLK).isNull());
    std::string warnings;
    for (const OdString& w : db->readWarnings()) warnings += odUtf8(w) + "\n";
    EXPECT_NE(warnings.find("arrow"), std::string::npos) << warnings;
    EXPECT_EQ(db->getSysVar(u"TDUCREATE")->getDouble(), 2450000.25);
    EXPECT_EQ(db->getSysVar(u"TDUUPDATE")->getDouble(), 2450001.5);
  }
}

// What a table record or a dictionary holds beyond the kit's own fields comes through a read:
// a view record's snap, grid and coordinate system, other applications' data on records and
// dictionaries (a save through the kit, as an edited drawing's, writes them back).
TEST(DxfReader, RecordsAndDictionariesKeepTheirSettingsAndOthersData) {
  const std::string text = dxf({
      {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1024"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "TABLES"},
      {0, "TABLE"}, {2, "APPID"}, {5, "9"}, {100, "AcDbSymbolTable"}, {70, "1"},
      {0, "APPID"}, {5, "12"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbRegAppTableRecord"},
      {2, "AcadAnnotative"}, {70, "0"}, {0, "ENDTAB"},
      {0, "TABLE"}, {2, "VPORT"}, {5, "8"}, {100, "AcDbSymbolTable"}, {70, "1"},
      {0, "VPORT"}, {5, "94"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"},
      {2, "*Active"}, {70, "0"}, {13, "1.0"}, {23, "2.0"}, {14, "0.5"}, {24, "0.25"},
      {15, "10.0"}, {25, "20.0"}, {42, "35.0"}, {75, "1"}, {76, "1"}, {146, "7.5"}, {61, "4"},
      {0, "ENDTAB"},
      {0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {100, "AcDbSymbolTable"}, {70, "1"},
      {0, "STYLE"}, {5, "DC"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
      {2, "Notes"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
      {3, "txt"}, {4, ""}, {1001, "AcadAnnotative"}, {1000, "AnnotativeData"}, {1002, "{"},
      {1070, "1"}, {1070, "1"}, {1002, "}"}, {0, "ENDTAB"},
      {0, "ENDSEC"},
      {0, "SECTION"}, {2, "OBJECTS"},
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
      {3, "ACAD_GROUP"}, {350, "D"}, {3, "DATA"}, {350, "A80"},
      {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
      {0, "DICTIONARY"}, {5, "A80"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"},
      {1001, "AcadAnnotative"}, {1070, "2"},
      {0, "ENDSEC"}, {0, "EOF"}});
  OdDbDatabasePtr db = readText(text);
  auto vport = odOpen<OdDbViewportTableRecord>(db->activeViewportId());
  ASSERT_TRUE(vport && vport->settings());
  const OdDbViewportSettings& s = *vport->settings();
  EXPECT_EQ(s.snapBase, OdGePoint2d(1, 2));
  EXPECT_EQ(s.snapSpacing, OdGePoint2d(0.5, 0.25));
  EXPECT_EQ(s.gridSpacing, OdGePoint2d(10, 20));
  EXPECT_EQ(s.lens, 35);
  EXPECT_TRUE(s.snapOn && s.gridOn);
  EXPECT_EQ(s.elevation, 7.5);
  EXPECT_TRUE(s.has2007);
  EXPECT_EQ(s.gridMajor, 4);
  auto style = odOpen<OdDbTextStyleTableRecord>(odOpen<OdDbTextStyleTable>(db->getTextStyleTableId())->getAt(u"Notes"));
  ASSERT_TRUE(style);
  OdResBufPtr annotative = style->xData(u"AcadAnnotative");
  ASSERT_TRUE(annotative && annotative->next());
  EXPECT_EQ(annotative->next()->getString(), u"AnnotativeData");
  auto root = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  auto data = odOpen<OdDbDictionary>(root->getAt(u"DATA"));
  ASSERT_TRUE(data);
  OdResBufPtr flag = data->xData(u"AcadAnnotative");
  ASSERT_TRUE(flag && flag->next());
  EXPECT_EQ(flag->next()->getInt16(), 2);
  // Written back as they came.
  odRegisterKitFormats();
  const std::string out = dxfOf(db);
  EXPECT_NE(out.find("AnnotativeData"), std::string::npos);
  EXPECT_NE(out.find("0.25"), std::string::npos);
}
