#pragma once

// Test fixtures for the DWG reader: the drawings under tests/kit-dwg/fixtures and their DXF
// exports, read with the kit's readers.

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_stream.h"

// The drawing written as DWG or DXF of `version`.
inline std::vector<uint8_t> dwgTestWritten(OdDbDatabase* db, int saveType, int version) {
  if (saveType == OdDb::kDwg) {
    OdDwgWriteOptions opt;
    opt.version = version;
    return odDwgFileImage(db, opt);
  }
  OdDxfWriteOptions opt;
  opt.version = version;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db, mem.get(), opt);
  return mem->contents();
}

// A DXF text's lines, each trimmed of blanks and a carriage return.
inline std::vector<std::string> dxfTrimmedLines(const std::vector<uint8_t>& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  const std::string all(text.begin(), text.end());
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string l = all.substr(at, end - at);
    l.erase(0, l.find_first_not_of(" "));
    l.erase(l.find_last_not_of(" \r") + 1);
    lines.push_back(std::move(l));
    at = end + 1;
  }
  return lines;
}

inline std::string dwgFixturePath(const std::string& name) {
  return std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/" + name;
}

inline std::vector<uint8_t> dwgFixtureBytes(const std::string& name) {
  std::ifstream in(dwgFixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A gzip-compressed fixture, uncompressed.
inline std::vector<uint8_t> dwgFixtureGunzip(const std::string& name) {
  std::vector<uint8_t> out;
  gzFile f = gzopen(dwgFixturePath(name).c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return out;
}

// Keeps a crafted file as a fuzz seed: written to the folder ZY_FUZZ_SEED_DIR names, when it
// is set (the seeds under fuzz/kit-dwg/corpus were made so).
inline void keepAsFuzzSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("ZY_FUZZ_SEED_DIR");
  if (!dir || !*dir) return;
  std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline OdDbDatabasePtr readDwgFixture(const std::string& name,
                                      std::vector<std::string>* warnings = nullptr,
                                      const OdDwgReadOptions& options = {}) {
  std::vector<uint8_t> bytes = dwgFixtureBytes(name);
  return odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), options, warnings);
}

// A fixture read for `host`, which then hears the writers' notes on what was read too.
inline OdDbDatabasePtr readDwgFixtureFor(OdDbHostAppServices& host, const std::string& name) {
  std::vector<uint8_t> bytes = dwgFixtureBytes(name);
  return odDwgReadBuffer(&host, bytes.data(), bytes.size());
}

inline OdDbDatabasePtr readDxfFixture(const std::string& gzName) {
  std::vector<uint8_t> bytes = dwgFixtureGunzip(gzName);
  return odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
}

// Entities of a block record (with the vertices and attributes they own) by class name.
inline std::map<std::string, int> entityCounts(const OdDbObjectId& block) {
  std::map<std::string, int> counts;
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  if (!btr) return counts;
  for (auto it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (e) ++counts[e->isA()->name()];
  }
  return counts;
}

#include <cmath>

#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"

// What the tests compare of an entity: its class, its common properties and the numbers and
// texts of its geometry, in a fixed order per kind.
struct EntitySummary {
  std::string cls;
  std::vector<std::string> texts;
  std::vector<double> numbers;
};

inline void addPoint(EntitySummary& s, const OdGePoint3d& p) {
  s.numbers.insert(s.numbers.end(), {p.x, p.y, p.z});
}

inline EntitySummary summarize(const OdDbEntity* e) {
  EntitySummary s;
  s.cls = e->isA()->name();
  s.texts.push_back(odUtf8(e->layer()));
  s.texts.push_back(odUtf8(e->linetype()));
  s.numbers.push_back(e->colorIndex());
  s.numbers.push_back(e->linetypeScale());
  if (auto l = dynamic_cast<const OdDbLine*>(e)) {
    addPoint(s, l->startPoint());
    addPoint(s, l->endPoint());
  } else if (auto a = dynamic_cast<const OdDbArc*>(e)) {
    addPoint(s, a->center());
    s.numbers.insert(s.numbers.end(), {a->radius(), a->startAngle(), a->endAngle()});
  } else if (auto c = dynamic_cast<const OdDbCircle*>(e)) {
    addPoint(s, c->center());
    s.numbers.push_back(c->radius());
  } else if (auto el = dynamic_cast<const OdDbEllipse*>(e)) {
    addPoint(s, el->center());
    addPoint(s, odPt(el->majorAxis()));
    s.numbers.insert(s.numbers.end(), {el->radiusRatio(), el->startAngle(), el->endAngle()});
  } else if (auto t = dynamic_cast<const OdDbText*>(e)) {
    s.texts.push_back(odUtf8(t->textString()));
    addPoint(s, t->position());
    s.numbers.insert(s.numbers.end(), {t->height(), t->rotation(), t->widthFactor()});
    if (auto d = dynamic_cast<const OdDbAttributeDefinition*>(e))
      s.texts.push_back(odUtf8(d->tag()));
  } else if (auto m = dynamic_cast<const OdDbMText*>(e)) {
    s.texts.push_back(odUtf8(m->contents()));
    addPoint(s, m->location());
    s.numbers.insert(s.numbers.end(), {m->textHeight(), m->width()});
  } else if (auto p = dynamic_cast<const OdDbPolyline*>(e)) {
    for (unsigned i = 0; i < p->numVerts(); ++i) {
      OdGePoint2d q;
      p->getPointAt(i, q);
      s.numbers.insert(s.numbers.end(), {q.x, q.y, p->getBulgeAt(i)});
    }
    s.numbers.push_back(p->isClosed());
  } else if (auto h = dynamic_cast<const OdDbHeavyPolyline*>(e)) {
    for (auto it = h->vertexIterator(); !it.done(); it.step()) addPoint(s, it.entity()->position());
    s.numbers.push_back(h->polylineFlags() & 0x7F);
  } else if (auto sp = dynamic_cast<const OdDbSpline*>(e)) {
    // A spline given by fit points keeps only them in a DWG; a DXF export adds the control
    // points computed from them.
    s.numbers.push_back(sp->degree());
    for (const OdGePoint3d& q : sp->fitPoints()) addPoint(s, q);
    if (!sp->hasFitData()) {
      for (const OdGePoint3d& q : sp->controlPoints()) addPoint(s, q);
      for (double k : sp->knots()) s.numbers.push_back(k);
    }
  } else if (auto r = dynamic_cast<const OdDbBlockReference*>(e)) {
    // Writers number anonymous blocks afresh, so only their being anonymous compares.
    std::string name = odUtf8(r->blockName());
    s.texts.push_back(name.starts_with("*") ? "*" : name);
    addPoint(s, r->position());
    OdGeScale3d sc = r->scaleFactors();
    s.numbers.insert(s.numbers.end(), {sc.sx, sc.sy, sc.sz, r->rotation()});
    s.numbers.push_back(double(r->attributes().size()));
  } else if (auto d = dynamic_cast<const OdDbDimension*>(e)) {
    s.texts.push_back(odUtf8(d->dimensionText()));
    addPoint(s, d->textPosition());
  } else if (auto ld = dynamic_cast<const OdDbLeader*>(e)) {
    for (const OdGePoint3d& q : ld->vertices()) addPoint(s, q);
    s.numbers.insert(s.numbers.end(), {ld->isSplined() ? 1.0 : 0.0, ld->hasArrowHead() ? 1.0 : 0.0});
  } else if (auto f = dynamic_cast<const OdDbFace*>(e)) {
    for (int i = 0; i < 4; ++i) {
      OdGePoint3d q;
      f->getVertexAt(i, q);
      addPoint(s, q);
    }
  } else if (auto so = dynamic_cast<const OdDbSolid*>(e)) {
    for (int i = 0; i < 4; ++i) {
      OdGePoint3d q;
      so->getPointAt(i, q);
      addPoint(s, q);
    }
  } else if (auto pt = dynamic_cast<const OdDbPoint*>(e)) {
    addPoint(s, pt->position());
  } else if (auto ray = dynamic_cast<const OdDbRay*>(e)) {
    addPoint(s, ray->basePoint());
    addPoint(s, odPt(ray->unitDir()));
  }
  return s;
}

// The entities of a block record, in order.
inline std::vector<OdDbEntityPtr> entitiesOf(const OdDbObjectId& block) {
  std::vector<OdDbEntityPtr> out;
  if (auto btr = odOpen<OdDbBlockTableRecord>(block))
    for (auto it = btr->newIterator(); !it.done(); it.step())
      if (OdDbEntityPtr e = it.entity()) out.push_back(e);
  return out;
}

// The first object of `kind` kept as its DWG record; null for none.
inline OdDbDwgRawObjectPtr firstRecordOf(OdDbDatabase& db, const std::string& kind) {
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(db.getObject(h)); raw && raw->kind() == kind) return raw;
  return {};
}

// `db` saved as DWG or DXF of `version` and read back.
inline OdDbDatabasePtr writtenAndRead(OdDbDatabase* db, int saveType, int version) {
  if (saveType == OdDb::kDwg) {
    OdDwgWriteOptions opt;
    opt.version = version;
    const std::vector<uint8_t> bytes = odDwgFileImage(db, opt);
    return odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
  }
  OdDxfWriteOptions opt;
  opt.version = version;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db, mem.get(), opt);
  const std::vector<uint8_t> text = mem->contents();
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}
