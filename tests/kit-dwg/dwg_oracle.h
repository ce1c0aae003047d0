#pragma once

// The independent test-time reader (LibreDWG as WebAssembly under node, tools/dwg_oracle):
// running it on files, and the per-kind entity counts of our own reading in its names.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit-dwg/dwg_test_util.h"

// The oracle's name for a kit entity; empty for kinds it has none for.
inline std::string oracleKind(const OdDbEntity* e) {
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

inline std::map<std::string, int> oracleCountsOf(OdDbDatabase* db) {
  std::map<std::string, int> counts;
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

// Runs the oracle on `files`: 0 with `out` holding counts by file name and kind (and
// `errors`, when given, the error codes the reader reported per file), 77 when node or the
// package is missing, another status on failure (`text` has the output).
inline int runDwgOracle(const std::vector<std::string>& files,
                        std::map<std::string, std::map<std::string, int>>& out, std::string& text,
                        std::map<std::string, std::vector<int>>* errors = nullptr) {
  const std::string root = ZY_TEST_SOURCE_DIR;
  if (std::system("node --version > /dev/null 2>&1") != 0) return 77;
  std::string cmd = "cd '" + root + "/tools/dwg_oracle' && node dwg_oracle.mjs";
  for (const std::string& f : files) cmd += " '" + f + "'";
  cmd += " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return 1;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status)) return 1;
  if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string file, kind;
    int n = 0;
    std::getline(fields, file, '\t');
    std::getline(fields, kind, '\t');
    fields >> n;
    if (kind == "!error") {
      if (errors) (*errors)[file].push_back(n);
      continue;
    }
    out[file][kind] = n;
  }
  return 0;
}

// LibreDWG's native reader (a static build the project keeps beside its checkout, or where
// ZY_DWGREAD names it): it reports the faults it meets in ERROR lines, which the WebAssembly
// oracle does not show. Empty when absent.
inline std::string dwgreadPath() {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("ZY_DWGREAD")) candidates.emplace_back(env);
  const std::string root = ZY_TEST_SOURCE_DIR;
  candidates.push_back(root + "/../shared/tools/libredwg/dwgread");
  candidates.push_back(root + "/../../shared/tools/libredwg/dwgread");
  for (const std::string& c : candidates)
    if (!c.empty() && access(c.c_str(), X_OK) == 0) return c;
  return {};
}

// What dwgread says of one file: its ERROR lines, the header variables it printed (name
// to value as printed; the first of each name), how many entities of each kind it added,
// the handles (hex) of the block records it read with their first and last entity links,
// the block each dimension names and the reactors each object lists.
struct DwgreadReport {
  std::vector<std::string> errors;
  std::map<std::string, std::string> header;
  std::map<std::string, int> entities;
  std::set<std::string> blockRecords;
  std::map<std::string, std::pair<std::string, std::string>> blockLinks;
  std::vector<std::string> dimensionBlocks;
  std::map<std::string, std::vector<std::string>> reactors;  // by the handle of their object
  int objects = 0;  // every object it added, table records and entities among them
  bool ran = false, whole = false;  // whole: it ran to its end with no ERROR line
};

// `verbosity` 2 is enough for the errors and the objects, and much quicker than 3.
inline DwgreadReport runDwgread(const std::string& tool, const std::string& file,
                                int verbosity = 3) {
  DwgreadReport r;
  FILE* pipe = popen(
      ("'" + tool + "' -v" + std::to_string(verbosity) + " '" + file + "' 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::string text;
  char buf[65536];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  const int status = pclose(pipe);
  r.ran = WIFEXITED(status);
  r.whole = r.ran && WEXITSTATUS(status) == 0;
  std::istringstream lines(text);
  std::string current;  // the kind of the object being read
  std::string record;   // the handle of the block record being read
  std::string object;   // the handle of the object being read
  // The hex handle that ends "handle: 0.1.2F [H 5]" or "block: (5.1.2F) abs:2F [H 0]".
  auto lastHandle = [](const std::string& line, char before) {
    const size_t end = line.find(" [");
    const size_t start = line.rfind(before, end) + 1;
    return line.substr(start, end - start);
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ERROR")) {
      r.errors.push_back(line);
      r.whole = false;
      continue;
    }
    if (line.starts_with("Add ")) {
      ++r.objects;
      object.clear();
      const size_t end = line.find(" [");
      current = line.substr(line.rfind(' ', end - 1) + 1, end - line.rfind(' ', end - 1) - 1);
      if (line.starts_with("Add entity ")) ++r.entities[current];
      continue;
    }
    if (line.starts_with("handle: ") && object.empty()) object = lastHandle(line, '.');
    if (line.starts_with("reactors[")) r.reactors[object].push_back(lastHandle(line, ':'));
    if (current == "BLOCK_HEADER" && line.starts_with("handle: "))
      r.blockRecords.insert(record = lastHandle(line, '.'));
    if (current == "BLOCK_HEADER" && line.starts_with("first_entity: "))
      r.blockLinks[record].first = lastHandle(line, ':');
    if (current == "BLOCK_HEADER" && line.starts_with("last_entity: "))
      r.blockLinks[record].second = lastHandle(line, ':');
    if (current.starts_with("DIMENSION_") && line.starts_with("block: "))
      r.dimensionBlocks.push_back(lastHandle(line, ':'));
    if (line.starts_with("-> HEADER.")) line = line.substr(10);
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || colon == 0) continue;
    const std::string name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }))
      continue;
    std::string value = line.substr(colon + 2);
    if (size_t type = value.rfind(" ["); type != std::string::npos) value.resize(type);
    if (size_t note = value.find(" ("); note != std::string::npos && name == "MEASUREMENT")
      value.resize(note);
    r.header.try_emplace(name, value);
  }
  return r;
}
