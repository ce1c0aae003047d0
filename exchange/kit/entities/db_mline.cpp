// MLINE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_mline.h"

#include <algorithm>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbMline, OdDbEntity)

int OdDbMline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

namespace {

using Segment = OdDbMline::Segment;

struct MlineVertex {
  OdGePoint3d at;
  Segment seg;
};

// The style a multiline is written with: the drawing's of its name, else its standard one.
OdDbObjectId mlineStyleId(const OdDbMline& e) {
  OdDbDatabase* db = e.database();
  auto dict = odOpen<OdDbDictionary>(db ? db->getMLStyleDictionaryId() : OdDbObjectId());
  if (!dict) return {};
  OdDbObjectId style = dict->getAt(e.styleName());
  return style.isNull() ? dict->getAt(u"Standard") : style;
}

// The offsets of the style's lines, in its order: those derived segment data is made for.
// Without a style, the standard style's two.
std::vector<double> styleOffsets(const OdDbMline& e) {
  auto style = odOpen<OdDbMlineStyle>(mlineStyleId(e));
  if (!style) return {0.5, -0.5};
  std::vector<double> out;
  for (const OdDbMlineStyle::Line& l : style->lines()) out.push_back(l.offset);
  return out;
}

// The lines each vertex carries, as read: as many as the file gave the multiline (its style's
// count) when every vertex has its segment data with that many; else 0.
size_t keptLines(const OdDbMline& e) {
  const std::vector<Segment>& kept = e.segments();
  if (kept.size() != e.vertices().size() || kept.empty()) return 0;
  const size_t lines = kept.front().params.size();
  for (const Segment& s : kept)
    if (lines == 0 || s.params.size() != lines || s.fills.size() != lines) return 0;
  return lines;
}

// Each vertex with its segment data: as read when the file gave it whole; else derived for
// the style's lines (each at its offset from the middle, scaled, moved by the justification),
// since a multiline must carry as many lines as the style it names.
std::vector<MlineVertex> mlineVertices(const OdDbMline& e) {
  const std::vector<OdGePoint3d>& v = e.vertices();
  const std::vector<Segment>& kept = e.segments();
  const bool asRead = keptLines(e) != 0;
  std::vector<MlineVertex> out;
  out.reserve(v.size());
  std::vector<double> offsets;
  double shift = 0.0;
  if (!asRead) {
    offsets = styleOffsets(e);
    // Top puts the topmost line on the vertices, bottom the lowest.
    if (!offsets.empty() && e.justification() == 0)
      shift = -*std::max_element(offsets.begin(), offsets.end());
    else if (!offsets.empty() && e.justification() == 2)
      shift = -*std::min_element(offsets.begin(), offsets.end());
  }
  const OdGeVector3d n = e.normal();
  for (size_t i = 0; i < v.size(); ++i) {
    if (asRead) {
      out.push_back({v[i], kept[i]});
      continue;
    }
    const OdGePoint3d& a = v[i];
    const OdGePoint3d& b = i + 1 < v.size() ? v[i + 1] : (e.isClosed() ? v.front() : a);
    OdGeVector3d dir = {b.x - a.x, b.y - a.y, b.z - a.z};
    if (odLength(dir) < 1e-12 && i > 0)
      dir = {a.x - v[i - 1].x, a.y - v[i - 1].y, a.z - v[i - 1].z};
    dir = odLength(dir) < 1e-12 ? OdGeVector3d{1, 0, 0} : odNormalized(dir);
    Segment seg{dir, odNormalized(odCross(n, dir)), {}, {}};
    for (double offset : offsets) {
      seg.params.push_back({(offset + shift) * e.scale(), 0.0});
      seg.fills.emplace_back();
    }
    out.push_back({a, std::move(seg)});
  }
  return out;
}

// The count of lines written: what every vertex carries.
size_t mlineLines(const OdDbMline& e, const std::vector<MlineVertex>& verts) {
  return verts.empty() ? styleOffsets(e).size() : verts.front().seg.params.size();
}

// Writing: each vertex with its direction, miter and lines' parameters.
void mlineOut(DwgArchive& ar, const OdDbMline& e, uint64_t style) {
  DwgBitWriter& d = *ar.out();
  const std::vector<MlineVertex> verts = mlineVertices(e);
  const OdGeVector3d n = e.normal();
  d.bitDouble(e.scale());
  d.rawChar(e.justification());
  d.bit3d(verts.empty() ? OdGePoint3d() : verts.front().at);
  d.bit3d({n.x, n.y, n.z});
  d.bitShort(e.isClosed() ? 3 : 1);
  d.rawChar(int(mlineLines(e, verts)));
  d.bitShort(int(verts.size()));
  for (const MlineVertex& v : verts) {
    d.bit3d(v.at);
    d.bit3d({v.seg.direction.x, v.seg.direction.y, v.seg.direction.z});
    d.bit3d({v.seg.miter.x, v.seg.miter.y, v.seg.miter.z});
    for (size_t l = 0; l < v.seg.params.size(); ++l)
      for (const std::vector<double>* list : {&v.seg.params[l], &v.seg.fills[l]}) {
        d.bitShort(int(list->size()));
        for (double p : *list) d.bitDouble(p);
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
  std::vector<Segment> segs;
  for (int i = 0; i < nv && !ar.failed(); ++i) {
    OdGePoint3d v;
    Segment seg;
    ar.bd3(v);
    ar.bd3(seg.direction);
    ar.bd3(seg.miter);
    verts.push_back(v);
    for (int l = 0; l < lines && !ar.failed(); ++l) {
      seg.params.emplace_back();
      seg.fills.emplace_back();
      for (std::vector<double>* list : {&seg.params.back(), &seg.fills.back()}) {
        int k = 0;
        ar.bs(k);
        k = ar.listCount(k, 2);
        for (int q = 0; q < k && !ar.failed(); ++q) {
          double d = 0;
          ar.bd(d);
          list->push_back(d);
        }
      }
    }
    segs.push_back(std::move(seg));
  }
  style = ar.handle();
  if (ar.failed()) return;
  e.setScale(scale);
  e.setJustification(just);
  e.setClosed(flags & 2);
  e.setNormal(odDwgFileNormal(n));
  e.setVertices(std::move(verts));
  e.setSegments(std::move(segs));
}

namespace {

OdDbEntityPtr readMline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMline>());
  std::vector<OdGePoint3d> pts;
  std::vector<Segment> segs;
  // Each vertex's groups follow its 11; a line's parameters follow their counts (74, 75).
  in.each([&](const OdDxfGroup& r, size_t& i) {
    Segment* seg = segs.empty() ? nullptr : &segs.back();
    switch (r.code) {
      case 2: e->setStyleName(in.text(r)); break;
      case 40: e->setScale(r.asDouble()); break;
      case 70: e->setJustification(r.asInt32()); break;
      case 71: e->setClosed(r.asInt() & 2); break;
      case 11:
        pts.push_back(in.point(i));
        segs.emplace_back();
        break;
      case 12: if (seg) seg->direction = in.vec(i); break;
      case 13: if (seg) seg->miter = in.vec(i); break;
      case 74:
        if (seg) seg->params.emplace_back(), seg->fills.emplace_back();
        break;
      case 41: if (seg && !seg->params.empty()) seg->params.back().push_back(r.asDouble()); break;
      case 42: if (seg && !seg->fills.empty()) seg->fills.back().push_back(r.asDouble()); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  e->setVertices(std::move(pts));
  e->setSegments(std::move(segs));
  return e;
}

// The same vertices, directions, miters and lines' parameters as the DWG fields. The style is
// named and, when the drawing has it (else its standard one), pointed at.
void writeMline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto m = static_cast<const OdDbMline*>(ent);
  OdDxfSink& out = o.out;
  const std::vector<MlineVertex> verts = mlineVertices(*m);
  const OdDbObjectId style = mlineStyleId(*m);
  auto named = odOpen<OdDbMlineStyle>(style);
  out.str8(100, "AcDbMline");
  out.str(2, named ? named->name() : (m->styleName().empty() ? OdString(u"Standard") : m->styleName()));
  out.handle(340, named ? style.getHandle() : 0);
  out.d(40, m->scale());
  out.i(70, m->justification());
  out.i(71, (verts.empty() ? 0 : 1) | (m->isClosed() ? 2 : 0));
  out.i(72, int64_t(verts.size()));
  out.i(73, int64_t(mlineLines(*m, verts)));
  out.pt(10, verts.empty() ? OdGePoint3d() : verts.front().at);
  odDxfVector(out, 210, m->normal());
  for (const MlineVertex& v : verts) {
    out.pt(11, v.at);
    odDxfVector(out, 12, v.seg.direction);
    odDxfVector(out, 13, v.seg.miter);
    for (size_t l = 0; l < v.seg.params.size(); ++l) {
      out.i(74, int64_t(v.seg.params[l].size()));
      for (double p : v.seg.params[l]) out.d(41, p);
      out.i(75, int64_t(v.seg.fills[l].size()));
      for (double p : v.seg.fills[l]) out.d(42, p);
    }
  }
}

// The style's handle travels beside the fields.
void mlineFields(DwgArchive& ar, OdDbEntity& e, int, DwgOwned&, DwgEntityRefs& refs) {
  dwgFields(ar, static_cast<OdDbMline&>(e), refs.mlineStyle);
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "MLINE", .dwgType = dwgtype::kMline, .desc = OdDbMline::desc, .dxfRead = readMline,
     .dxfWrite = writeMline, .dwgFields = mlineFields},
};

}  // namespace

std::span<const OdDbEntityKind> odDbMlineKinds() { return kKinds; }
