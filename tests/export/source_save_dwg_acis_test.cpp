// A DXF 2018 drawing whose solids, region and body keep their modeler data in the file's data
// section, opened, saved on every route (edited and unchanged): each one keeps its data, as
// ezdxf (DXF) or our reader and dwgread (DWG) see it, or the note names what was left out by
// kind and count.

#include <filesystem>
#include <map>

#include <QCryptographicHash>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/db_database.h"
#include "tests/export/opened_drawing.h"

namespace {

using namespace save_test;

const std::string kScript = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_dwg_acis.py";

struct Body {
  std::string kind, shape, sab;
};

std::string dwgread() {
  if (const char* p = std::getenv("ZY_DWGREAD")) return p;
  const std::string shared = "/work/shared/tools/libredwg/dwgread";
  return std::filesystem::exists(shared) ? shared : std::string();
}

std::vector<Body> bodies_of(const QJsonArray& a) {
  std::vector<Body> bodies;
  for (const QJsonValue& v : a) {
    const QJsonObject o = v.toObject();
    bodies.push_back({o["kind"].toString().toStdString(), o["shape"].toString().toStdString(),
                      o["sab"].toString().toStdString()});
  }
  return bodies;
}

std::vector<Body> ezdxf_bodies(const std::string& dxf) {
  const std::string out = run("/usr/bin/python3 '" + kScript + "' bodies '" + dxf + "' 2>&1");
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(out));
  EXPECT_TRUE(d.isArray()) << out.substr(0, 2000);
  return bodies_of(d.array());
}

// As dwgread sees a DWG; what it calls an error fails the test.
std::vector<Body> dwgread_bodies(const std::string& dwg) {
  const QJsonObject o = json(run("/usr/bin/python3 '" + kScript + "' dwgbodies '" + dwg + "' '" + dwgread() + "' 2>&1"));
  EXPECT_TRUE(o["errors"].toArray().isEmpty()) << compact(o["errors"]);
  return bodies_of(o["bodies"].toArray());
}

// Model space's modeler entities as our reader finds them in a DWG: kind and the SHA-1 of
// their binary data ("" for none).
std::vector<Body> kit_bodies(const std::string& dwg) {
  const std::string bytes = slurp(dwg);
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::vector<Body> bodies;
  for (auto it = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->newIterator(); !it.done(); it.step()) {
    auto m = odCast<OdDbModelerEntity>(it.entity());
    if (!m) continue;
    const std::vector<uint8_t>& b = m->binaryData();
    const QByteArray sha = b.empty() ? QByteArray()
        : QCryptographicHash::hash(QByteArrayView(b.data(), qsizetype(b.size())), QCryptographicHash::Sha1).toHex();
    bodies.push_back({odDbKindName(m.get()), "", sha.toStdString()});
  }
  return bodies;
}

using Acis_Save = Opened_Drawing;

TEST_F(Acis_Save, SolidsKeepTheirDataOnEveryRouteOrAreNamed) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = dir.file("solids.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + kScript + "' make '" + src + "' && echo ok"), "ok\n");
  const std::vector<Body> had = ezdxf_bodies(src);
  ASSERT_EQ(had.size(), 4u);
  for (const Body& b : had) ASSERT_FALSE(b.shape.empty() || b.sab.empty()) << b.kind;

  struct Route {
    int save_type, version;
    const char* file;
  };
  const Route routes[] = {{OdDb::kDxf, OdDb::vAC33, "out.dxf"},
                          {OdDb::kDxf, OdDb::vAC31, "out.dxf"},
                          {OdDb::kDxf, OdDb::vAC23, "out.dxf"},
                          {OdDb::kDwg, OdDb::vAC33, "out.dwg"},
                          {OdDb::kDwg, OdDb::vAC23, "out.dwg"}};
  for (const bool edited : {false, true}) {
    for (const Route& r : routes) {
      SCOPED_TRACE(std::string(r.file) + " version " + std::to_string(r.version) + (edited ? ", edited" : ""));
      ASSERT_TRUE(open(src));
      if (edited) {
        ASSERT_TRUE(move_a_line());
      }
      const std::string out = dir.file(r.file);
      ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
      const std::string n = notes();
      const bool dwg = r.save_type == OdDb::kDwg;
      std::vector<std::vector<Body>> views = {dwg ? kit_bodies(out) : ezdxf_bodies(out)};
      if (dwg && !dwgread().empty()) views.push_back(dwgread_bodies(out));
      for (const std::vector<Body>& has : views) {
        // Each body comes back with its data in the source's order, or its kind is named
        // with the count of those missing.
        std::map<std::string, int> missing;
        size_t at = 0;
        for (const Body& b : had) {
          const bool kept = at < has.size() && has[at].kind == b.kind &&
                            (dwg ? has[at].sab == b.sab : has[at].shape == b.shape);
          if (kept) ++at;
          else ++missing[b.kind];
        }
        for (const auto& [kind, count] : missing)
          EXPECT_NE(n.find(std::to_string(count) + " " + kind), std::string::npos) << kind << " lost unnamed\n" << n;
      }
    }
  }
}

}  // namespace
