// The DWG writer: drawings written as 2000-format DWG read back by our reader into the same
// database, fixed structures checked byte by byte, and failures that leave the old file.

#include "exchange/kit/dwg/dwg_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "exchange/kit/dwg/dwg_file.h"
#include "tests/kit-dwg/dwg_oracle.h"

namespace {

OdDbDatabasePtr readFixture(const std::string& name) {
  return name.ends_with(".gz") ? readDxfFixture(name) : readDwgFixture(name);
}

OdDbDatabasePtr readImage(const std::vector<uint8_t>& image, std::vector<std::string>* warnings) {
  return odDwgReadBuffer(nullptr, image.data(), image.size(), {}, warnings);
}

// The entities of every block, by block name. Proxies are left out: the writer, like the DXF
// writer, has no record for them.
std::map<std::string, std::vector<EntitySummary>> spaces(OdDbDatabase& db) {
  std::map<std::string, std::vector<EntitySummary>> out;
  auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    auto b = odOpen<OdDbBlockTableRecord>(it.getRecordId());
    std::vector<EntitySummary>& list = out[odUtf8(b->getName())];
    for (const OdDbEntityPtr& e : entitiesOf(it.getRecordId()))
      if (!odCast<OdDbProxyEntity>(e)) list.push_back(summarize(e.get()));
  }
  return out;
}

std::vector<std::string> recordNames(const OdDbObjectId& table) {
  std::vector<std::string> out;
  auto t = odOpen<OdDbSymbolTable>(table);
  for (auto it = t->newIterator(); !it.done(); it.step()) out.push_back(odUtf8(it.getRecord()->getName()));
  return out;
}

void expectSameDatabase(OdDbDatabase& a, OdDbDatabase& b) {
  for (auto table : {&OdDbDatabase::getLayerTableId, &OdDbDatabase::getTextStyleTableId,
                     &OdDbDatabase::getLinetypeTableId, &OdDbDatabase::getDimStyleTableId,
                     &OdDbDatabase::getBlockTableId, &OdDbDatabase::getRegAppTableId,
                     &OdDbDatabase::getViewTableId, &OdDbDatabase::getUCSTableId})
    EXPECT_EQ(recordNames((a.*table)()), recordNames((b.*table)()));
  auto x = spaces(a), y = spaces(b);
  ASSERT_EQ(x.size(), y.size());
  for (const auto& [name, list] : x) {
    const std::vector<EntitySummary>& other = y[name];
    ASSERT_EQ(list.size(), other.size()) << name << " " << [&] {
      std::string classes;
      for (const EntitySummary& e : list) classes += e.cls + " ";
      return classes;
    }();
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(name + " entity " + std::to_string(i) + " " + list[i].cls);
      EXPECT_EQ(list[i].cls, other[i].cls);
      EXPECT_EQ(list[i].texts, other[i].texts);
      ASSERT_EQ(list[i].numbers.size(), other[i].numbers.size());
      for (size_t k = 0; k < list[i].numbers.size(); ++k)
        EXPECT_NEAR(list[i].numbers[k], other[i].numbers[k],
                    1e-9 * std::max(1.0, std::fabs(list[i].numbers[k])));
    }
  }
}

class DwgRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(DwgRoundTrip, ReadsBackIntoTheSameDatabase) {
  OdDbDatabasePtr db = readFixture(GetParam());
  const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(image, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  expectSameDatabase(*db, *back);
}

constexpr const char* kFixtures[] = {"Arc_2000.dwg", "circle_2000.dwg", "Line_2000.dwg",
                                           "Text_2000.dwg", "Polyline_2000.dwg",
                                           "Ellipse_2000.dwg", "Leader_2000.dwg",
                                           "Spline_2000.dwg", "Arc_2004.dwg", "Text_2004.dwg",
                                           "Leader_r14.dwg", "example_r13.dwg", "v_r14.dwg",
                                           "Text_2007.dxf.gz", "Polyline_2007.dxf.gz", "example_r13.dxf.gz"};

INSTANTIATE_TEST_SUITE_P(Fixtures, DwgRoundTrip, ::testing::ValuesIn(kFixtures),
                         [](const auto& param) {
                           std::string n = param.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// Every file we write reads in the independent reader, with the per-kind counts ours has.
TEST(DwgWriter, IndependentReaderReadsEveryFileWithTheSameCounts) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dwg_writer_oracle_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  std::map<std::string, std::map<std::string, int>> ours;
  for (const char* f : kFixtures) {
    OdDbDatabasePtr db = readFixture(f);
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
    const std::string path = (dir / (std::string(f) + ".dwg")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    paths.push_back(path);
    std::map<std::string, int> counts = oracleCountsOf(readImage(image, nullptr).get());
    // Tables and dimension kinds the kit keeps as block references are written as such.
    for (const char* kind : {"ACAD_TABLE", "ARC_DIMENSION"})
      if (counts.count(kind)) counts["INSERT"] += counts[kind], counts.erase(kind);
    ours[path] = counts;
  }
  std::map<std::string, std::map<std::string, int>> theirs;
  std::map<std::string, std::vector<int>> errors;
  std::string out;
  const int status = runDwgOracle(paths, theirs, out, &errors);
  std::filesystem::remove_all(dir);
  if (status == 77) GTEST_SKIP() << "node or the oracle package is not installed";
  ASSERT_EQ(status, 0) << out;
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(theirs[p].count("ERROR"), 0u);
    EXPECT_TRUE(errors[p].empty()) << "error code " << errors[p].front();
    for (const auto& [kind, n] : theirs[p]) EXPECT_EQ(ours[p][kind], n) << kind;
    // Nothing of ours is missing there either.
    for (const auto& [kind, n] : ours[p])
      // Kinds the oracle does not convert cannot be compared.
      if (!kind.empty() && n && !std::set<std::string>{"REGION", "BODY", "3DSOLID"}.count(kind)) {
        EXPECT_EQ(theirs[p][kind], n) << kind;
      }
  }
}

}  // namespace
