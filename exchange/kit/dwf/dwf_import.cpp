/*
 * Turns the bytes of a DWF file into entities in a database's model space. The version in the
 * header picks the path: from 600 on, one sheet's stream is taken out of the ZIP package, below
 * that the whole buffer is the stream. odW2dRead fills a document of primitives from it, and
 * Builder then converts them one by one. Builder first settles a single mapping from logical to
 * drawing units, which points, lengths and angles all go through. Warnings gathered while reading
 * are handed on last, once the entities are in place.
 */
#include "exchange/kit/dwf/dwf_import.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/dwf/dwf_export.h"
#include "exchange/kit/dwf/dwf_w2d.h"
#include "exchange/kit/dwf/dwf_zip.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_work.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Stream angles count 65536 to the full turn, so 16384 gives a quarter turn, pi/2. Values beyond
// one turn pass through and are folded later by Builder::norm.
double radians(int64_t turns65536) { return double(turns65536) / 65536.0 * kTwoPi; }

// ---- package ----

// The values of `attr` in every tag of `xml` that contains `marker`, in document order.
std::vector<std::string> tagAttributes(const std::string& xml, const std::string& marker,
                                       const std::string& attr) {
  // A plain text scan rather than an XML parse: a tag runs from '<' to the next '>', the marker
  // may stand anywhere inside it, and a value must be in double quotes to be found.
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    const size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    const std::string tag = xml.substr(at, close - at);
    // Moving on before the tests below means that a tag skipped with "continue" cannot be found
    // again.
    at = close;
    if (tag.find(marker) == std::string::npos) continue;
    const std::string key = attr + "=\"";
    const size_t v = tag.find(key);
    if (v == std::string::npos) continue;
    const size_t end = tag.find('"', v + key.size());
    if (end == std::string::npos) continue;
    // "&amp;" stands for "&": one pass, each stored character copied once.
    std::string value;
    value.reserve(end - v - key.size());
    for (size_t i = v + key.size(); i < end;) {
      value += tag[i];
      // "a&amp;b" copies 'a', then '&' while stepping over five characters, then 'b'. The entity
      // holds no quote, so the step cannot jump past the closing one.
      i += tag.compare(i, 5, "&amp;") == 0 ? 5 : 1;
    }
    out.push_back(std::move(value));
  }
  return out;
}

// An href as the package names it: from the root, else beside the document that names it.
std::string resolve(const OdZipReader& zip, const std::string& href, const std::string& from) {
  // For "a.w2d" named in "sec/descriptor.xml" this tries "a.w2d" first, then "sec/a.w2d".
  if (zip.has(href)) return href;
  const size_t slash = from.rfind('/');
  if (slash != std::string::npos && zip.has(from.substr(0, slash + 1) + href))
    return from.substr(0, slash + 1) + href;
  // Empty tells the caller that the package has no such entry; both uses below skip it.
  return {};
}

std::string asText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The 2-D streams of the package's sheets, in the manifest's order.
std::vector<std::string> sheetStreams(OdZipReader& zip) {
  std::vector<std::string> streams;
  std::unordered_set<std::string> seen;
  const auto addFrom = [&](const std::string& xml, const std::string& from) {
    for (const std::string& href : tagAttributes(xml, "application/x-w2d", "href")) {
      const std::string name = resolve(zip, href, from);
      // A stream named by the manifest and again by a descriptor counts once, so the sheet number
      // indexes distinct streams.
      if (!name.empty() && seen.insert(name).second) streams.push_back(name);
    }
  };
  if (zip.has("manifest.xml")) {
    const std::string manifest = asText(zip.read("manifest.xml"));
    addFrom(manifest, "manifest.xml");
    // Each descriptor is read once, however often the manifest lists it.
    std::unordered_set<std::string> descriptors;
    for (const std::string& href : tagAttributes(manifest, "role=\"descriptor\"", "href")) {
      const std::string name = resolve(zip, href, "manifest.xml");
      if (!name.empty() && descriptors.insert(name).second) addFrom(asText(zip.read(name)), name);
    }
  }
  if (streams.empty())  // a package without usable metadata: its streams by name
    for (const std::string& n : zip.names())
      if (n.size() > 4 &&
          (n.compare(n.size() - 4, 4, ".w2d") == 0 || n.compare(n.size() - 4, 4, ".W2D") == 0))
        streams.push_back(n);
  return streams;
}

// ---- building ----

class Builder {
 public:
  // Both arguments are kept as references and must outlive the call to run().
  Builder(const OdDwfImportParams& p, const OdW2dDocument& doc) : p_(p), doc_(doc) {}

  void run() {
    // Must come before the loop: pt(), len() and angle() read the mapping that this sets.
    placement();
    OdDbDatabase& db = *p_.database;
    model_ = odOpen<OdDbBlockTableRecord>(db.getModelSpaceId());
    if (!model_) odThrow(eNullObjectPointer);
    for (const OdW2dPrim& prim : doc_.prims) {
      odCheckWork();
      OdDbEntityPtr e = entity(prim);
      // A primitive that yields no entity is dropped before layerId() is called, so it creates no
      // layer record either.
      if (!e) continue;
      e->setDatabaseDefaults(&db);
      e->setLayer(layerId(prim.layer));
      e->setColor(color(prim.color));
      model_->appendOdDbEntity(e);
    }
  }

 private:
  // Logical coordinates to drawing units: the stream's units transform inverted, or the
  // stream's extents fitted into the page.
  void placement() {
    // The matrix maps drawing to logical units with the translation in its last row: x' = m0*x +
    // m4*y + m12 and y' = m1*x + m5*y + m13. The import needs the way back, so the 2x2 part is
    // inverted and the translation subtracted first. With m0 = m5 = 100 and m12 = 50, logical x
    // 250 becomes (250 - 50) / 100 = 2.
    const auto& m = doc_.units;
    const double det = m[0] * m[5] - m[4] * m[1];
    // This fills the members even when it ends up returning false; the fallback below overwrites
    // all six of them.
    const auto usable = [&] {
      if (!doc_.hasUnits || !std::isfinite(det) || std::fabs(det) < 1e-200) return false;
      ia_ = m[5] / det, ib_ = -m[4] / det, ic_ = -m[1] / det, id_ = m[0] / det;
      tx_ = m[12], ty_ = m[13];
      // A transform that would throw points out of any sensible range is ignored.
      const double scale = std::sqrt(std::fabs(ia_ * id_ - ib_ * ic_));
      const double most =
          std::max({std::fabs(ia_), std::fabs(ib_), std::fabs(ic_), std::fabs(id_)});
      return std::isfinite(tx_) && std::isfinite(ty_) && std::fabs(tx_) < 1e200 &&
             std::fabs(ty_) < 1e200 && scale > 1e-150 && most < 1e150;
    };
    if (!usable()) {
      // The bounds start inverted, so x0 <= x1 holds only after a point has been seen; an empty
      // stream thus falls back to 0,0 below. Stored points alone are measured: a circle counts
      // with its centre, not its radius.
      double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
      for (const OdW2dPrim& prim : doc_.prims)
        for (const OdW2dPoint& q : prim.pts) {
          x0 = std::min(x0, double(q.x)), y0 = std::min(y0, double(q.y));
          x1 = std::max(x1, double(q.x)), y1 = std::max(y1, double(q.y));
        }
      double s = 1;
      if (x1 > x0 || y1 > y0) {
        // A side shorter than 1 is taken as 1, so a purely horizontal or vertical drawing does not
        // divide by zero. Extents of 1000 by 500 on a 297 by 210 page give min(0.297, 0.42) =
        // 0.297.
        const double w = std::max(x1 - x0, 1.0), h = std::max(y1 - y0, 1.0);
        const double pw = p_.paperWidth > 0 ? p_.paperWidth : 297;
        const double ph = p_.paperHeight > 0 ? p_.paperHeight : 210;
        s = std::min(pw / w, ph / h);
      }
      // The stream's lower left corner goes to the origin.
      ia_ = id_ = s, ib_ = ic_ = 0;
      tx_ = x0 <= x1 ? x0 : 0, ty_ = y0 <= y1 ? y0 : 0;
    }
    // The geometric mean of the scaling: exact when both axes scale alike, a compromise otherwise
    // (factors 4 and 1 give 2). Radii and text heights use this one number.
    lengthScale_ = std::sqrt(std::fabs(ia_ * id_ - ib_ * ic_));
    // The direction in which the logical x axis points in the drawing.
    turn_ = std::atan2(ic_, ia_);
    // A negative determinant flips the sense of rotation, so angle() subtracts and callers have to
    // swap start and end.
    mirrored_ = ia_ * id_ - ib_ * ic_ < 0;
  }
  OdGePoint3d pt(const OdW2dPoint& q) const {
    const double x = double(q.x) - tx_, y = double(q.y) - ty_;
    return {ia_ * x + ib_ * y, ic_ * x + id_ * y, 0};
  }
  double len(double v) const { return v * lengthScale_; }
  double angle(double a) const { return mirrored_ ? turn_ - a : turn_ + a; }

  // Returns null for a primitive that has too few points, no size or no text to show; run() passes
  // over those.
  OdDbEntityPtr entity(const OdW2dPrim& prim) {
    switch (prim.kind) {
      case OdW2dPrim::kLine: {
        if (prim.pts.size() != 2) return {};
        auto l = odNew<OdDbLine>();
        l->setStartPoint(pt(prim.pts[0])), l->setEndPoint(pt(prim.pts[1]));
        return l;
      }
      case OdW2dPrim::kPolyline: {
        std::vector<OdW2dPoint> pts = prim.pts;
        // More than three points are asked for, so a closed outline has at least three corners
        // besides the repeated one. The sequence a, b, a stays an open polyline with all its
        // points.
        const bool closed = pts.size() > 3 && pts.front() == pts.back();
        if (closed) pts.pop_back();
        if (pts.size() < 2) return {};
        auto pl = odNew<OdDbPolyline>();
        for (const OdW2dPoint& q : pts) {
          const OdGePoint3d w = pt(q);
          pl->addVertexAt(pl->numVerts(), {w.x, w.y});
        }
        pl->setClosed(closed);
        return pl;
      }
      case OdW2dPrim::kPolygon: {
        std::vector<OdGePoint2d> loop;
        for (const OdW2dPoint& q : prim.pts) {
          const OdGePoint3d w = pt(q);
          loop.push_back({w.x, w.y});
        }
        // The repeated closing point goes before the count is checked: four points ending on the
        // first leave a valid triangle, three leave nothing to fill.
        if (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
        if (loop.size() < 3) return {};
        auto h = odNew<OdDbHatch>();
        h->setPattern(OdDbHatch::kPreDefined, u"SOLID");
        h->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline, loop, {});
        return h;
      }
      case OdW2dPrim::kCircle:
      case OdW2dPrim::kArc: {
        if (prim.pts.empty() || prim.radius == 0) return {};
        const double r = len(prim.radius);
        if (prim.kind == OdW2dPrim::kCircle) {
          auto c = odNew<OdDbCircle>();
          c->setCenter(pt(prim.pts[0])), c->setRadius(r);
          return c;
        }
        auto a = odNew<OdDbArc>();
        a->setCenter(pt(prim.pts[0])), a->setRadius(r);
        double a0 = angle(radians(prim.start)), a1 = angle(radians(prim.end));
        // Arcs run counterclockwise from start to end. With y flipped, 0 to 90 degrees maps to 0
        // and -90; swapped and normalised, the arc runs from 270 to 0.
        if (mirrored_) std::swap(a0, a1);
        a->setStartAngle(norm(a0)), a->setEndAngle(norm(a1));
        return a;
      }
      case OdW2dPrim::kEllipse: return ellipse(prim);
      case OdW2dPrim::kText: {
        if (prim.pts.empty() || prim.text.empty() || prim.height <= 0) return {};
        auto t = odNew<OdDbText>();
        t->setPosition(pt(prim.pts[0]));
        t->setHeight(len(prim.height));
        t->setRotation(norm(angle(radians(prim.rotation))));
        OdString s;
        // Control characters other than the tab are dropped, and a text made up of nothing else
        // gives no entity.
        for (char16_t c : prim.text)
          if (c >= 0x20 || c == u'\t') s.push_back(c);
        if (s.empty()) return {};
        t->setTextString(s);
        return t;
      }
    }
    return {};
  }
  // fmod keeps the sign of its argument, hence the extra turn for negative results: -pi/2 becomes
  // 3*pi/2.
  static double norm(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
  }
  OdDbEntityPtr ellipse(const OdW2dPrim& prim) {
    if (prim.pts.empty() || prim.radius == 0 || prim.radius2 == 0) return {};
    double rh = len(prim.radius), rv = len(prim.radius2);
    double tilt = angle(radians(prim.tilt));
    double t0 = radians(prim.start), t1 = radians(prim.end);
    // The reader stores a full turn as equal start and end, so equality stands for the closed
    // ellipse rather than an empty arc.
    const bool whole = prim.start == prim.end;
    // Mirroring reverses the direction of the parameter: both ends are negated, then swapped to
    // keep start before end.
    if (mirrored_) t0 = -t0, t1 = -t1, std::swap(t0, t1);
    // The kit keeps the major axis as the longer one: turn the parameters with it.
    if (rv > rh) {
      // With radii 2 and 5 the major axis becomes 5, turned a quarter turn further, and the ratio
      // 0.4. Parameter 0 lay on the old axis of length 2, which is now at -90 degrees, so both
      // parameters go back a quarter turn.
      std::swap(rh, rv);
      tilt += kTwoPi / 4, t0 -= kTwoPi / 4, t1 -= kTwoPi / 4;
    }
    auto e = odNew<OdDbEllipse>();
    const OdGeVector3d major{rh * std::cos(tilt), rh * std::sin(tilt), 0};
    if (whole) {
      e->set(pt(prim.pts[0]), OdGeVector3d::kZAxis(), major, rv / rh);
    } else {
      e->set(pt(prim.pts[0]), OdGeVector3d::kZAxis(), major, rv / rh, norm(t0), norm(t1));
    }
    return e;
  }

  // The top byte of a colour map entry is masked off before the comparison, and the fourth
  // component of a direct colour is not carried over.
  OdCmColor color(const OdW2dColor& c) const {
    OdCmColor out;
    if (c.indexed) {
      const std::array<uint32_t, 256>& standard = odDwfWhitePalette();
      const uint32_t rgb =
          (doc_.hasColorMap ? doc_.colorMap[c.index] : standard[c.index]) & 0xFFFFFFu;
      if (p_.preserveColorIndices || rgb == standard[c.index]) {
        // Index 0 means "by block" in a drawing, not a colour of its own, so 7 stands in for it.
        out.setColorIndex(c.index >= 1 ? c.index : 7);
        return out;
      }
      out.setRGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
      return out;
    }
    out.setRGB(c.r, c.g, c.b);
    return out;
  }

  // A layer record per file layer number, named as in the file (characters a layer name
  // cannot hold become "_"; a name taken by another number gets the number appended).
  OdDbObjectId layerId(int number) {
    // Primitives carry only the layer number, so the first one on a layer settles its record and
    // the rest are served from this map.
    const auto it = layers_.find(number);
    if (it != layers_.end()) return it->second;
    OdString name;
    for (const OdW2dLayer& l : doc_.layers)
      if (l.number == number) name = l.name;
    for (char16_t& ch : name)
      if (ch < 0x20 ||
          std::u16string_view(u"<>/\\\":;?*|=`,").find(ch) != std::u16string_view::npos)
        ch = u'_';
    if (name.size() > 255) name.resize(255);
    if (name.empty())
      name = number == 0 ? OdString(u"0") : odWide("LAYER_" + std::to_string(number));
    auto table = odOpen<OdDbLayerTable>(p_.database->getLayerTableId());
    if (!table) odThrow(eNullObjectPointer);
    OdDbObjectId id = table->getAt(name);
    // Only names given out in this run count as taken; a layer that the database already had is
    // shared. If numbers 3 and 8 are both called "Walls", the second becomes "Walls_8".
    if (!id.isNull() && usedNames_.count(name) && usedNames_[name] != number) {
      name += odWide("_" + std::to_string(number));
      id = table->getAt(name);
    }
    if (id.isNull()) {
      auto rec = odNew<OdDbLayerTableRecord>();
      rec->setName(name);
      id = table->add(rec);
    }
    usedNames_[name] = number;
    layers_[number] = id;
    return id;
  }

  const OdDwfImportParams& p_;
  const OdW2dDocument& doc_;
  OdDbBlockTableRecordPtr model_;
  std::unordered_map<int, OdDbObjectId> layers_;
  std::unordered_map<OdString, int> usedNames_;
  // The linear part and the offset subtracted before it, an identity until placement() has run.
  double ia_ = 1, ib_ = 0, ic_ = 0, id_ = 1, tx_ = 0, ty_ = 0;
  double lengthScale_ = 1, turn_ = 0;
  bool mirrored_ = false;
};

void report(OdDbDatabase& db, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  // The list is taken out, extended and put back, so warnings the database already held stay in
  // it.
  std::vector<OdString> lines = db.readWarnings();
  for (const std::string& w : warnings) {
    const OdString line = odWide("DWF: " + w);
    lines.push_back(line);
    if (db.appServices()) db.appServices()->warning(line);
  }
  db.setReadWarnings(std::move(lines));
}

}  // namespace

void odImportDwfBuffer(const OdDwfImportParams& params, const uint8_t* data, size_t size) {
  if (!params.database) odThrow(eNullObjectPointer);
  if (!data || size < 12) odThrow(eUnknownFileType);
  OdW2dDocument doc;
  int version = 0;
  // A bare stream tagged "W2D" is refused here, although odW2dRead accepts that tag for the
  // streams inside a package.
  if (!odW2dHeader(data, size, "DWF", &version)) odThrow(eUnknownFileType);
  if (version >= 600) {
    OdZipReader zip(data, size);
    const std::vector<std::string> sheets = sheetStreams(zip);
    if (sheets.empty()) odThrow(eInvalidDrawingFile);
    // Any negative number selects the first sheet, not just -1.
    const size_t sheet = params.layoutNumber < 0 ? 0 : size_t(params.layoutNumber);
    if (sheet >= sheets.size()) odThrow(eInvalidIndex);
    const std::vector<uint8_t> stream = zip.read(sheets[sheet]);
    odW2dRead(stream.data(), stream.size(), doc);
  } else {
    odW2dRead(data, size, doc);
  }
  // The lines above only check that there is a database, so input refused by them leaves it
  // unchanged.
  Builder(params, doc).run();
  report(*params.database, doc.warnings);
}

void odImportDwf(const OdDwfImportParams& params) {
  // Checked here as well, so that a missing database is reported before the file is opened.
  if (!params.database) odThrow(eNullObjectPointer);
  OdDbSystemServices* sys = odSystemServices();
  if (!sys) odThrow(eNotInitializedYet);
  OdStreamBufPtr stream =
      sys->createFile(params.dwfPath, Oda::kFileRead, Oda::kShareDenyNo, Oda::kOpenExisting);
  const std::vector<uint8_t> bytes = odReadWholeStream(stream.get());
  odImportDwfBuffer(params, bytes.data(), bytes.size());
}

namespace {

bool looksLikeDwf(const uint8_t* data, size_t size) {
  // odW2dHeader tests the size itself but reads through the pointer unchecked, hence the null test
  // first.
  return data && odW2dHeader(data, size, "DWF", nullptr);
}

OdDbDatabasePtr readDwf(OdDbHostAppServices* host, const uint8_t* data, size_t size) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(host, true, 1);
  // The remaining parameters keep their defaults: first sheet, colours matched against the
  // standard palette.
  OdDwfImportParams params;
  params.database = db.get();
  odImportDwfBuffer(params, data, size);
  return db;
}

}  // namespace

void odDwfRegisterReader() { odDbRegisterReader({"DWF", ".dwf", looksLikeDwf, readDwf}); }
