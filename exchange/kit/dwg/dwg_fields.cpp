#include "exchange/kit/dwg/dwg_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

namespace {

// Writing: the kit keeps the vertices; each gets its direction and miter, and the two lines
// of the standard style their offsets along the miter.
void mlineOut(DwgArchive& ar, const OdDbMline& e, uint64_t style) {
  DwgBitWriter& d = *ar.out();
  const std::vector<OdGePoint3d>& v = e.vertices();
  const OdGeVector3d n = e.normal();
  d.bitDouble(e.scale());
  d.rawChar(e.justification());
  d.bit3d(v.empty() ? OdGePoint3d() : v.front());
  d.bit3d({n.x, n.y, n.z});
  d.bitShort(e.isClosed() ? 3 : 1);
  d.rawChar(2);
  d.bitShort(int(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    const OdGePoint3d& a = v[i];
    const OdGePoint3d& b = i + 1 < v.size() ? v[i + 1] : (e.isClosed() ? v.front() : a);
    OdGeVector3d dir = {b.x - a.x, b.y - a.y, b.z - a.z};
    if (odLength(dir) < 1e-12 && i > 0)
      dir = {a.x - v[i - 1].x, a.y - v[i - 1].y, a.z - v[i - 1].z};
    dir = odLength(dir) < 1e-12 ? OdGeVector3d{1, 0, 0} : odNormalized(dir);
    const OdGeVector3d miter = odNormalized(odCross(n, dir));
    d.bit3d(a);
    d.bit3d({dir.x, dir.y, dir.z});
    d.bit3d({miter.x, miter.y, miter.z});
    for (double offset : {0.5, -0.5}) {
      d.bitShort(2);
      d.bitDouble(offset * e.scale());
      d.bitDouble(0.0);
      d.bitShort(0);
    }
  }
  ar.handleOut()->handle(5, style);
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbMline& e, uint64_t& style) {
  if (!ar.isReading()) return mlineOut(ar, e, style);
  double scale = 1;
  int just = 0, flags = 0, lines = 0, nv = 0;
  OdGePoint3d base;
  OdGeVector3d n;
  ar.bd(scale);
  ar.rc(just);
  ar.bd3(base);
  ar.bd3(n);
  ar.bs(flags);
  ar.rc(lines);
  ar.bs(nv);
  nv = ar.listCount(nv, 18);
  std::vector<OdGePoint3d> verts;
  for (int i = 0; i < nv && !ar.failed(); ++i) {
    OdGePoint3d v;
    OdGeVector3d dir, miter;
    ar.bd3(v);
    ar.bd3(dir);
    ar.bd3(miter);
    verts.push_back(v);
    for (int l = 0; l < lines && !ar.failed(); ++l) {
      for (int part = 0; part < 2; ++part) {  // segment, then area-fill parameters
        int k = 0;
        ar.bs(k);
        k = ar.listCount(k, 2);
        for (int q = 0; q < k; ++q) {
          double d = 0;
          ar.bd(d);
        }
      }
    }
  }
  style = ar.handle();
  if (ar.failed()) return;
  e.setScale(scale);
  e.setJustification(just);
  e.setClosed(flags & 2);
  e.setNormal(odDwgFileNormal(n));
  e.setVertices(std::move(verts));
}

namespace {

// Binary modeler data has no length of its own: it runs to its end record, which older and
// newer modelers spell differently.
constexpr std::string_view kSabEnds[] = {
    std::string_view("\x0e\x03" "End\x0e\x02of\x0e\x04" "ACIS\x0d\x04" "data", 21),
    std::string_view("\x0e\x03" "End\x0e\x02of\x0e\x03" "ASM\x0d\x04" "data", 20)};

// The length of binary data up to and with its end record; 0 when it has none.
size_t sabLength(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t best = std::string_view::npos;
  for (std::string_view end : kSabEnds)
    if (size_t at = bytes.find(end); at != std::string_view::npos && (best == std::string_view::npos || at + end.size() < best))
      best = at + end.size();
  return best == std::string_view::npos ? 0 : best;
}

// Writing: SAT text in one block, each character but control ones stored as 159 minus its
// code; binary data up to its end record. A solid without data is written empty.
void modelerOut(DwgArchive& ar, const OdDbModelerEntity& e) {
  DwgBitWriter& d = *ar.out();
  const int version = e.modelerVersion();
  const bool sat = version != 2 && !e.acisData().empty();
  const bool sab = version == 2 && e.binaryData().size() >= 15;
  d.bit(!sat && !sab);
  if (sat) {
    d.bit(false);
    d.bitShort(1);
    std::string text;
    for (const OdString& line : e.acisData()) text += odUtf8(line) + "\n";
    for (char& c : text)
      if (uint8_t(c) > 32) c = char(159 - uint8_t(c));
    d.bitLong(int32_t(text.size()));
    d.rawBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    d.bitLong(0);
  } else if (sab) {
    const std::vector<uint8_t>& b = e.binaryData();
    d.bit(false);
    d.bitShort(2);
    const size_t n = sabLength(b.data(), b.size());
    d.rawBytes(b.data(), n ? n : b.size());
    if (!n) {
      const std::string_view end = kSabEnds[0];
      d.rawBytes(reinterpret_cast<const uint8_t*>(end.data()), end.size());
    }
  }
  d.bit(false);  // no wireframe
  d.bit(true);   // nothing further
  // Binary data names its history, from 2007 after its materials.
  if (sab) {
    if (ar.r2007()) d.bitLong(0);
    ar.handleOut()->handle(4, 0);
  }
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbModelerEntity& e) {
  if (!ar.isReading()) return modelerOut(ar, e);
  bool empty = true;
  ar.b(empty);
  if (empty) return;
  bool unknown = false;
  int version = 0;
  ar.b(unknown);
  ar.bs(version);
  e.setModelerVersion(version);
  DwgBitReader& d = ar.data();
  if (version == 1) {
    // SAT text in blocks, each character but control ones stored as 159 minus its code.
    std::string sat;
    for (int blocks = 0; blocks < 100000; ++blocks) {
      const uint32_t n = uint32_t(d.bitLong());
      if (n == 0 || d.failed() || size_t(n) * 8 > d.bitsLeft()) break;
      const size_t at = sat.size();
      sat.resize(at + n);
      d.rawBytes(reinterpret_cast<uint8_t*>(sat.data() + at), n);
    }
    for (char& c : sat) {
      const uint8_t u = uint8_t(c);
      if (u > 32) c = char(159 - u);
    }
    std::vector<OdString> lines;
    size_t start = 0;
    for (size_t i = 0; i <= sat.size(); ++i) {
      if (i == sat.size() || sat[i] == '\n' || sat[i] == '\r') {
        if (i > start) lines.push_back(odWide(sat.substr(start, i - start)));
        start = i + 1;
      }
    }
    e.setAcisData(std::move(lines));
  } else if (version == 2) {
    // Binary data in the object up to its end record; from 2013 it may live in the file's
    // data storage instead, and then the object holds none.
    DwgBitReader probe = d;
    std::vector<uint8_t> rest(d.bitsLeft() / 8);
    probe.rawBytes(rest.data(), rest.size());
    const size_t n = sabLength(rest.data(), rest.size());
    if (n == 0) return;
    rest.resize(n);
    d.rawBytes(rest.data(), n);
    e.setBinaryData(std::move(rest));
  }
}

// ---- Any entity by its type number --------------------------------------------------------

void dwgEntityFields(DwgArchive& ar, OdDbEntity& entity, int type, DwgOwned& owned,
                     DwgEntityRefs& refs) {
  // Kinds with a home of their own carry their fields in their entry; one the file numbers
  // through its class table is known by the entity's class.
  const OdDbEntityKind* kind = type > 0   ? odDbKindByDwgType(type)
                               : type < 0 ? odDbKindOf(&entity)
                                          : nullptr;
  if (kind && kind->dwgFields) return kind->dwgFields(ar, entity, type, owned, refs);
  using namespace dwgtype;
  OdDbEntity* e = &entity;
  switch (type) {
    case kRegion:
    case k3dSolid:
    case kBody: return dwgFields(ar, static_cast<OdDbModelerEntity&>(*e));
    case kMline: return dwgFields(ar, static_cast<OdDbMline&>(*e), refs.mlineStyle);
    default: odThrow(eInvalidInput);
  }
}

