#pragma once

// What the multileader tests share: each multileader of a drawing as the groups DXF holds it,
// references as what they name, and a drawing taken through DWG of a version.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

// What a reference names: a kept object's kind, a table record's name.
inline std::string targetOf(const OdDbObjectId& id) {
  OdDbObjectPtr o = id.openObject();
  if (!o) return "null";
  if (auto kept = odCast<OdDbOpaqueObject>(o)) return kept->kind();
  if (auto rec = odCast<OdDbSymbolTableRecord>(o)) return odUtf8(rec->getName());
  return "other";
}

// The own groups of each multileader of the model space, as text.
inline std::vector<std::vector<std::string>> leadersOf(OdDbDatabase& db) {
  std::vector<std::vector<std::string>> out;
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId())) {
    auto kept = odCast<OdDbOpaqueEntity>(e);
    if (!kept || kept->kind() != "MULTILEADER") continue;
    std::vector<std::string>& groups = out.emplace_back();
    for (size_t i = kept->commonGroups(); i < kept->groups().size(); ++i) {
      const OdDbXrecordItem& g = kept->groups()[i];
      const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value);
      OdDbXrecordItem item = g;
      if (const double* d = std::get_if<double>(&g.value); d && *d == 0) item.value = 0.0;  // -0
      groups.push_back(id ? std::to_string(g.code) + "->" + targetOf(*id) : formsGroupText(item));
    }
    // Programs give the text's top and bottom attachment in either order.
    for (size_t i = 1; i < groups.size(); ++i)
      if (groups[i].rfind("272=", 0) == 0 && groups[i - 1].rfind("273=", 0) == 0) std::swap(groups[i], groups[i - 1]);
  }
  return out;
}

// How many objects of `kind` the drawing keeps.
inline size_t objectsOf(OdDbDatabase& db, const std::string& kind) {
  size_t n = 0;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h)); o && !o->isErased() && o->kind() == kind) ++n;
  return n;
}

// `want` without the groups only the 2010 and later forms have (the version, each leader
// line's own settings, each leader's attachment direction, the text's top and bottom
// attachment, the extended text flag), which a 2000 to 2007 record holds at their usual values.
inline std::vector<std::string> before2010(const std::vector<std::string>& want) {
  std::vector<std::string> out;
  bool line = false, ownTail = false;
  const auto is = [](const std::string& g, const char* code) { return g.rfind(code, 0) == 0; };
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string& g = want[i];
    if (ownTail || (i == 1 && is(g, "270="))) continue;
    if (is(g, "304=LEADER_LINE{")) line = true;
    else if (is(g, "305=}")) line = false;
    else if (line && !is(g, "10=") && !is(g, "20=") && !is(g, "30=") && !is(g, "91=")) continue;
    else if (!line && (is(g, "271=") || is(g, "272=") || is(g, "273="))) continue;
    out.push_back(g);
    // The multileader's own settings end with its scale (45) before the later forms' groups.
    if (is(g, "45=") && std::count_if(want.begin() + std::ptrdiff_t(i) + 1, want.end(),
                                      [&](const std::string& x) { return is(x, "45="); }) == 0)
      ownTail = true;
  }
  return out;
}

// `db` written as DWG of `version` and that read back, as the DXF of 2018 it gives.
inline OdDbDatabasePtr throughDwg(OdDbDatabase& db, int version, FormsHost& host) {
  OdDbDatabasePtr back = formsThroughDwg(db, version, host);
  if (!back) return back;
  const std::vector<uint8_t> text = formsDxfOf(*back, OdDb::vAC33);
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}
