// The drawing's summary (title, author, who saved last, named properties): read from the DWG
// files of 2004 on, written into each DWG form from 2004 as AutoCAD stores it and read back by
// our reader and the native one, in DXF from 2004 as far as DXF holds it, and named where a
// form leaves it out.

#include "exchange/kit/dwg/dwg_summary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "exchange/kit/dwg/dwg_r2004.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_oracle.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A summary with every part, texts beyond ASCII and beyond one page of the section.
OdDbSummaryInfo fullSummary() {
  OdDbSummaryInfo s;
  s.title = u"Pump house, level 2";
  s.subject = u"Piping";
  s.author = u"Zo\u00eb M\u00fcller";
  s.keywords = u"pump; valve";
  s.comments = OdString(200, u'c') + u"!";
  s.revisionNumber = u"C";
  s.custom = {{u"Client", u"Waterworks"}, {u"Sheet", u"4 of 9"}};
  return s;
}

OdString saverOf(OdDbDatabase& db) { return db.getSysVar(u"LASTSAVEDBY")->getString(); }

const int kSummaryForms[] = {OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33};

// dwgread's words on a file, written where it can read it.
DwgreadReport nativeReading(const std::string& tool, const Bytes& image, const std::string& tag) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("dwg_summary_" + tag + "_" + std::to_string(::getpid()) + ".dwg"))
                               .string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  DwgreadReport r = runDwgread(tool, path);
  std::filesystem::remove(path);
  return r;
}

// The fixtures of 2004 on name their last saver in the summary; each DWG form from 2004 keeps
// it, and a summary of every part, through our reader and the native one.
TEST(DwgSummary, ReadFromEachVersionAndWrittenIntoEachForm) {
  for (const char* name :
       {"Leader_2004.dwg", "Leader_2007.dwg", "Leader_2010.dwg", "Leader_2018.dwg"}) {
    OdDbDatabasePtr db = readDwgFixture(name);
    ASSERT_TRUE(db) << name;
    EXPECT_EQ(odUtf8(saverOf(*db)), "rurban") << name;
  }
  OdDbDatabasePtr db = readDwgFixture("Leader_2004.dwg");
  const std::string tool = dwgreadPath();
  const std::pair<OdDbSummaryInfo, OdString> summaries[] = {{db->summaryInfo(), u"rurban"},
                                                             {fullSummary(), u"mueller"}};
  for (const auto& [summary, saver] : summaries) {
    db->setSummaryInfo(summary);
    db->setSysVar(u"LASTSAVEDBY", OdResBuf::newRb(1, saver).get());
    db->setSysVar(u"HYPERLINKBASE",
                  OdResBuf::newRb(1, OdString(u"https://example.org/pumps/")).get());
    for (int version : kSummaryForms) {
      SCOPED_TRACE(std::string(OdDb::tagFromVersion(version)) + " " + odUtf8(summary.title));
      const Bytes image = formsDwgOf(*db, version);
      // Where AutoCAD keeps it: one uncompressed page of 0x80 bytes or more, the file's first,
      // whose data the file header points at.
      EXPECT_EQ(image[0x20] | image[0x21] << 8, 0x120);
      OdDbDatabasePtr back = odDwgReadBuffer(nullptr, image.data(), image.size());
      EXPECT_EQ(back->summaryInfo(), summary);
      EXPECT_EQ(saverOf(*back), saver);
      EXPECT_EQ(back->getSysVar(u"HYPERLINKBASE")->getString(), u"https://example.org/pumps/");
      if (tool.empty()) continue;
      DwgreadReport r = nativeReading(tool, image, std::to_string(version));
      ASSERT_TRUE(r.ran);
      for (const std::string& e : r.errors) ADD_FAILURE() << e;
      // Up to 2004 it prints the text bare (nothing at all for an empty one), from 2007 quoted.
      std::string saved = r.header["LASTSAVEDBY"], title = r.header["TITLE"];
      for (std::string* t : {&saved, &title}) {
        if (t->starts_with("[")) t->clear();
        if (t->size() >= 2 && t->front() == '"') *t = t->substr(1, t->size() - 2);
      }
      EXPECT_EQ(saved, odUtf8(saver));
      EXPECT_EQ(title, odUtf8(summary.title));
    }
  }
}

// A new drawing's summary as AutoCAD writes an empty one: eight empty texts, the dates, no
// named properties and two zeros.
TEST(DwgSummary, NewDrawingHasAnEmptySummary) {
  FormsHost host;
  OdDbDatabasePtr db = host.createDatabase(true, 0);
  for (int version : {OdDb::vAC25, OdDb::vAC33}) {
    SCOPED_TRACE(version);
    const Bytes image = formsDwgOf(*db, version);
    std::vector<std::string> warnings;
    const DwgContainer2004 c(image.data(), image.size(), warnings);
    const Bytes* s = c.section("AcDb:SummaryInfo");
    ASSERT_TRUE(s);
    const size_t unit = version >= OdDb::vAC27 ? 2 : 1;
    ASSERT_EQ(s->size(), 8 * (2 + unit) + 3 * 8 + 2 + 8);
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ((*s)[i * (2 + unit)], 1) << i;  // the terminating zero alone
      EXPECT_EQ((*s)[i * (2 + unit) + 2], 0) << i;
    }
    // Created and updated: days from the Julian day number 2440587 (1970) on.
    const uint8_t* dates = s->data() + 8 * (2 + unit);
    EXPECT_GT(dates[8] | dates[9] << 8 | dates[10] << 16 | uint32_t(dates[11]) << 24, 2440587u);
    EXPECT_TRUE(std::all_of(s->end() - 10, s->end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(odDwgReadBuffer(nullptr, image.data(), image.size())->summaryInfo(),
              OdDbSummaryInfo());
  }
}

// DXF from 2004 holds who saved last and the named properties, after the code page as AutoCAD
// reads them; the other texts, and before 2004 all of it, are named as left out. The 2000 DWG
// form and R12 have no summary and name it too.
TEST(DwgSummary, DxfKeepsItsPartAndEveryFormNamesWhatItLeavesOut) {
  FormsHost host;
  OdDbDatabasePtr db = host.createDatabase(true, 0);
  db->setSummaryInfo(fullSummary());
  db->setSysVar(u"LASTSAVEDBY", OdResBuf::newRb(1, OdString(u"mueller")).get());
  const Bytes text = formsDxfOf(*db, OdDb::vAC33);
  std::string dxf(text.begin(), text.end());
  std::erase(dxf, '\r');
  const size_t page = dxf.find("$DWGCODEPAGE"), saver = dxf.find("$LASTSAVEDBY\n  1\nmueller\n"),
               tag = dxf.find(
                   "$CUSTOMPROPERTYTAG\n  1\nClient\n  9\n$CUSTOMPROPERTY\n  1\nWaterworks\n");
  ASSERT_NE(saver, std::string::npos);
  ASSERT_NE(tag, std::string::npos);
  EXPECT_LT(page, saver);
  EXPECT_LT(saver, tag);
  OdDbDatabasePtr back = odDxfReadBuffer(nullptr, text.data(), text.size());
  EXPECT_EQ(saverOf(*back), u"mueller");
  EXPECT_EQ(back->summaryInfo().custom, fullSummary().custom);
  EXPECT_NE(
      host.all.find("DXF: 6 drawing properties not kept in this form: title, subject, author, "
                       "keywords, comments, revision number\n"),
      std::string::npos)
      << host.all;

  const struct {
    int saveType, version;
    const char* form;
  } older[] = {{OdDb::kDxf, OdDb::vAC23, "DXF"}, {OdDb::kDwg, OdDb::vAC23, "DWG"},
               {OdDb::kDxf, OdDb::vAC16, "DXF R12"}};
  for (const auto& o : older) {
    SCOPED_TRACE(o.form);
    host.all.clear();
    const Bytes file =
        o.saveType == OdDb::kDwg ? formsDwgOf(*db, o.version) : formsDxfOf(*db, o.version);
    EXPECT_EQ(std::string(file.begin(), file.end()).find("LASTSAVEDBY"), std::string::npos);
    const std::string said = host.all;
    EXPECT_NE(
        said.find(std::string(o.form) +
                  ": 7 drawing properties not kept in this form: title, subject, author, "
                  "keywords, comments, revision number, named properties\n"),
        std::string::npos)
        << said;
    // Among the header variables the form has no place for (R12 names more of them).
    const size_t at = said.find("LASTSAVEDBY\n");
    ASSERT_NE(at, std::string::npos) << said;
    const size_t from = said.rfind('\n', at) + 1;  // npos + 1: the first line
    const std::string line = said.substr(from, at - from);
    EXPECT_TRUE(line.starts_with(std::string(o.form) + ": ")) << line;
    EXPECT_NE(line.find("header variable"), std::string::npos) << line;
  }
}

// A section cut anywhere, or whose counts reach past its end, is refused whole.
TEST(DwgSummary, SectionsThatDoNotHoldTogetherAreRefused) {
  DwgSummary full;
  full.info = fullSummary();
  for (int version : {OdDb::vAC25, OdDb::vAC33}) {
    const Bytes s = odDwgSummarySection(full, version, CP_ANSI_1252);
    DwgSummary back;
    ASSERT_TRUE(odDwgReadSummary(s, version, CP_ANSI_1252, back));
    EXPECT_EQ(back.info, full.info);
    // The two closing zeros are not needed to read it.
    for (size_t cut = 0; cut + 8 < s.size(); ++cut)
      EXPECT_FALSE(odDwgReadSummary(std::span(s).first(cut), version, CP_ANSI_1252, back)) << cut;
    Bytes huge = s;
    huge[0] = 0xFF, huge[1] = 0xFF;  // the title's count
    EXPECT_FALSE(odDwgReadSummary(huge, version, CP_ANSI_1252, back));
    // A text past what its count holds is cut to that, and counted.
    DwgSummary long_ = full;
    long_.info.comments = OdString(70000, u'x');
    size_t cut = 0;
    const Bytes cutShort = odDwgSummarySection(long_, version, CP_ANSI_1252, &cut);
    EXPECT_EQ(cut, 1u);
    ASSERT_TRUE(odDwgReadSummary(cutShort, version, CP_ANSI_1252, back));
    EXPECT_EQ(back.info.comments, OdString(0xFFFE, u'x'));
  }
}

}  // namespace
