// REGION, 3DSOLID and BODY: the classes, their DXF groups, their DWG fields and their
// entries.

#include "exchange/kit/entities/db_modeler_entity.h"

#include <string_view>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbModelerEntity, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbRegion, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDb3dSolid, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDbBody, OdDbModelerEntity)

std::vector<OdDbEntityPtr> OdDbRegion::explode() const {
  std::vector<OdDbEntityPtr> parts = odAcisEdgeCurves(acisData());
  for (const OdDbEntityPtr& p : parts) {
    p->setColor(color(), false);
    p->setLayer(layerId());
    p->setLinetype(linetypeId());
    p->setLineWeight(lineWeight());
  }
  return parts;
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
// code; binary data up to its end record, from 2007 (older readers would take it for text). A
// solid without data the version can hold is written empty.
void modelerOut(DwgArchive& ar, const OdDbModelerEntity& e) {
  DwgBitWriter& d = *ar.out();
  const int version = e.modelerVersion();
  const bool sab = version == 2 && e.binaryData().size() >= 15 && ar.r2007();
  const bool sat = !sab && !e.acisData().empty();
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
  // Binary data lists its materials from 2007, before the revision.
  if (sab && ar.r2007()) d.bitLong(0);
  if (ar.r2013()) {
    // No revision: its flag, numbers and identifier.
    d.bit(false);
    d.bitLong(0);
    d.bitShort(0);
    d.bitShort(0);
    for (int i = 0; i < 8; ++i) d.rawChar(0);
    d.bitLong(0);  // end mark
  }
  // Binary data names its history.
  if (sab) ar.handleOut()->handle(4, 0);
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbModelerEntity& e) {
  if (!ar.isReading()) return modelerOut(ar, e);
  bool empty = true;
  ar.b(empty);
  // From 2013 the data may lie in the file's data storage, out of the record: one read
  // without any is marked so.
  if (empty) {
    e.setDataInStorage(ar.r2013());
    return;
  }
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
    // Binary data in the object up to its end record.
    DwgBitReader probe = d;
    std::vector<uint8_t> rest(d.bitsLeft() / 8);
    probe.rawBytes(rest.data(), rest.size());
    const size_t n = sabLength(rest.data(), rest.size());
    if (n == 0) {
      e.setDataInStorage(ar.r2013());
      return;
    }
    rest.resize(n);
    d.rawBytes(rest.data(), n);
    e.setBinaryData(std::move(rest));
  }
}

namespace {

using namespace oddxf;
using M = OdDbModelerEntity;

// The groups before the modeler text; the text lines follow as 1 and 3 groups.
constexpr OdDxfGroupRow kGroups[] = {
    marker("AcDbModelerGeometry"),
    integer<70, &M::modelerVersion, &M::setModelerVersion>(),
};

template <class T>
OdDbEntityPtr readModeler(OdDxfEntityIn& in) {
  auto e = odDxfReadKind<T>(in, kGroups);
  std::vector<OdString> lines;
  in.each([&](const OdDxfGroup& r, size_t&) {
    if (r.code == 1) lines.push_back(in.text(r));
    else if (r.code == 3 && !lines.empty()) lines.back() += in.text(r);
  });
  e->setAcisData(odAcisDecodeDxfLines(lines));
  return e;
}

// Values longer than this are continued in 3 groups.
constexpr size_t kDxfLine = 255;

void writeAcisLine(OdDxfSink& out, const OdString& line) {
  const OdString enc = odAcisEncodeDxfLine(line);
  bool ascii = true;
  for (char16_t c : enc) ascii = ascii && c < 0x80;
  size_t at = 0;
  do {
    const std::u16string_view piece = std::u16string_view(enc).substr(at, kDxfLine);
    const int code = at == 0 ? 1 : 3;
    // The encoded text holds backslashes the sink would take for escapes: ASCII goes as it is.
    if (ascii) out.str8(code, std::string(piece.begin(), piece.end()));
    else out.str(code, piece);
    at += kDxfLine;
  } while (at < enc.size());
}

// The modeler text in 1 and 3 groups; binary data of 2013 and later goes to a section of
// its own (the writer's), so the entity holds none.
void writeModeler(OdDxfEntityOut& o, const OdDbEntity* ent) {
  o.out.str8(100, "AcDbModelerGeometry");
  o.out.i(70, 1);
  for (const OdString& line : static_cast<const M*>(ent)->acisData()) writeAcisLine(o.out, line);
  if (dynamic_cast<const OdDb3dSolid*>(ent) && o.atLeast(OdDb::vAC21)) {
    o.out.str8(100, "AcDb3dSolid");
    o.out.handle(350, 0);  // no history
  }
}

// Binary modeler data has no text form the kit can make: such an entity is left out of a
// DXF file before 2013.
bool modelerWritable(const OdDbEntity* ent, int version) {
  const auto* m = static_cast<const M*>(ent);
  if (m->dataInStorage()) return false;  // nothing held to write
  return !(m->acisData().empty() && !m->binaryData().empty()) || odModelerDataApart(*m, version);
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "REGION", .dwgType = dwgtype::kRegion, .desc = OdDbRegion::desc,
     .dxfRead = readModeler<OdDbRegion>, .dxfWrite = writeModeler,
     .dwgFields = odDwgFieldsOf<OdDbModelerEntity>, .dxfWritable = modelerWritable},
    {.dxfName = "3DSOLID", .dwgType = dwgtype::k3dSolid, .desc = OdDb3dSolid::desc,
     .dxfRead = readModeler<OdDb3dSolid>, .dxfWrite = writeModeler,
     .dwgFields = odDwgFieldsOf<OdDbModelerEntity>, .dxfWritable = modelerWritable},
    {.dxfName = "BODY", .dwgType = dwgtype::kBody, .desc = OdDbBody::desc,
     .dxfRead = readModeler<OdDbBody>, .dxfWrite = writeModeler,
     .dwgFields = odDwgFieldsOf<OdDbModelerEntity>, .dxfWritable = modelerWritable},
};

}  // namespace

std::span<const OdDbEntityKind> odDbModelerEntityKinds() { return kKinds; }

bool odModelerDataApart(const OdDbModelerEntity& e, int version) {
  return version >= OdDb::vAC31 && e.acisData().empty() && !e.binaryData().empty();
}

bool odModelerDataFitsDwg(const OdDbModelerEntity& e, int version) {
  const bool binaryOnly = e.acisData().empty() && !e.binaryData().empty();
  return !binaryOnly || version >= OdDb::vAC27;
}
