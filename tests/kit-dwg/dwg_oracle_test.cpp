// Per-kind entity counts of every DWG fixture equal to an independent reader's (LibreDWG as
// WebAssembly under node, tools/dwg_oracle). Skipped when node or the package is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// The oracle's name for a kit entity; empty for kinds it has none for.
std::string oracleKind(const OdDbEntity* e) {
  if (auto p = dynamic_cast<const OdDbProxyEntity*>(e)) return odUtf8(p->originalClassName());
  if (auto r = dynamic_cast<const OdDbBlockReference*>(e)) {
    // Tables and dimension kinds the kit lacks are read as references to their blocks.
    const std::string block = odUtf8(r->blockName());
    if (block.starts_with("*T")) return "ACAD_TABLE";
    if (block.starts_with("*D")) return "ARC_DIMENSION";
    return dynamic_cast<const OdDbMInsertBlock*>(e) ? "MINSERT" : "INSERT";
  }
  if (dynamic_cast<const OdDbDimension*>(e)) return "DIMENSION";
  static const std::map<std::string, std::string> kNames = {{"OdDbLine", "LINE"},
                                                            {"OdDbCircle", "CIRCLE"},
                                                            {"OdDbArc", "ARC"},
                                                            {"OdDbEllipse", "ELLIPSE"},
                                                            {"OdDbSpline", "SPLINE"},
                                                            {"OdDbPoint", "POINT"},
                                                            {"OdDbRay", "RAY"},
                                                            {"OdDbXline", "XLINE"},
                                                            {"OdDbSolid", "SOLID"},
                                                            {"OdDbTrace", "TRACE"},
                                                            {"OdDbFace", "3DFACE"},
                                                            {"OdDbText", "TEXT"},
                                                            {"OdDbAttributeDefinition", "ATTDEF"},
                                                            {"OdDbMText", "MTEXT"},
                                                            {"OdDbPolyline", "LWPOLYLINE"},
                                                            {"OdDb2dPolyline", "POLYLINE2D"},
                                                            {"OdDb3dPolyline", "POLYLINE3D"},
                                                            {"OdDbLeader", "LEADER"},
                                                            {"OdDbFcf", "TOLERANCE"},
                                                            {"OdDbMline", "MLINE"},
                                                            {"OdDbHatch", "HATCH"},
                                                            {"OdDbRasterImage", "IMAGE"},
                                                            {"OdDbWipeout", "WIPEOUT"},
                                                            {"OdDb3dSolid", "3DSOLID"},
                                                            {"OdDbRegion", "REGION"},
                                                            {"OdDbBody", "BODY"},
                                                            {"OdDbViewport", "VIEWPORT"},
                                                            {"OdDbOle2Frame", "OLE2FRAME"}};
  auto it = kNames.find(e->isA()->name());
  return it == kNames.end() ? std::string() : it->second;
}

std::map<std::string, int> ourCounts(const std::string& fixture) {
  std::map<std::string, int> counts;
  OdDbDatabasePtr db = readDwgFixture(fixture);
  // Model space and every paper space.
  std::vector<OdDbObjectId> spaces;
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  for (const OdDbObjectId& id : blocks->recordIds()) {
    auto b = odOpen<OdDbBlockTableRecord>(id);
    if (b &&
        (id == db->getModelSpaceId() || odUpperAscii(b->getName()).starts_with(u"*PAPER_SPACE")))
      spaces.push_back(id);
  }
  for (const OdDbObjectId& space : spaces)
    for (const OdDbEntityPtr& e : entitiesOf(space)) {
      ++counts[oracleKind(e.get())];
      if (auto r = odCast<OdDbBlockReference>(e)) counts["ATTRIB"] += int(r->attributes().size());
    }
  return counts;
}

TEST(DwgOracle, EntityCountsPerKindMatchAnIndependentReader) {
  const std::string root = ZY_TEST_SOURCE_DIR;
  const std::string script = root + "/tools/dwg_oracle/dwg_oracle.mjs";
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  std::vector<std::string> fixtures;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/tests/kit-dwg/fixtures"))
    if (entry.path().extension() == ".dwg") fixtures.push_back(entry.path().filename().string());
  std::sort(fixtures.begin(), fixtures.end());
  std::string cmd = "cd '" + root + "/tools/dwg_oracle' && node dwg_oracle.mjs";
  for (const std::string& f : fixtures) cmd += " '" + dwgFixturePath(f) + "'";
  cmd += " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "the oracle package is not installed";
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, std::map<std::string, int>> theirs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string file, kind;
    int n = 0;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    fields >> n;
    theirs[std::filesystem::path(file).filename().string()][kind] = n;
  }
  ASSERT_EQ(theirs.size(), fixtures.size()) << out;
  for (const std::string& f : fixtures) {
    std::map<std::string, int> ours = ourCounts(f);
    // Kinds the oracle does not convert (regions, face meshes, lights ...) cannot be compared;
    // every kind it reports must match.
    for (const auto& [kind, n] : theirs[f]) EXPECT_EQ(ours[kind], n) << f << " " << kind;
  }
}

}  // namespace
