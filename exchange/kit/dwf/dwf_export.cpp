/*
 * Turns the model space of a drawing database into DWF, returned as bytes by odDwfBytes or saved
 * to a file by odExportDwf. A Tessellator walks the entities, descending into blocks with an
 * affine map and an inherited style, and leaves flat primitives in drawing units; z is dropped, so
 * the result is a plan view. Only after the walk can toLogical run, since it needs the extents of
 * everything to choose one scale into the integer range. The W2D writer then encodes the document,
 * and version 600 wraps that stream in a zip with a manifest and a page descriptor.
 */
#include "exchange/kit/dwf/dwf_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwf/dwf_w2d.h"
#include "exchange/kit/dwf/dwf_zip.h"
#include "exchange/kit/od_safe_save.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_color.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Logical coordinates span 0..2^30, which leaves room for deltas in 32 bits.
constexpr double kLogicalSpan = 1073741823.0;
// Deepest level of block within block that is drawn. It also ends the recursion when a block
// contains a reference to itself.
constexpr int kMaxNesting = 16;
// Straight pieces for a full turn. arcPoints and bulgePoints give a shorter arc its share, rounded
// up and at least two; hatch arcs and faceted ellipses spend all 64 on whatever sweep they have.
constexpr int kArcSegments = 64;

// A 2-D affine map: x' = a x + b y + tx, y' = c x + d y + ty.
struct Xf {
  // The defaults form the identity, which drawModelSpace passes as the starting map.
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  OdGePoint2d apply(double x, double y) const { return {a * x + b * y + tx, c * x + d * y + ty}; }
  OdGePoint2d apply(const OdGePoint3d& p) const { return apply(p.x, p.y); }
  // Maps a direction, so the translation is left out; text and ellipse need lengths and angles
  // that do not depend on where a block is placed.
  OdGePoint2d linear(double x, double y) const { return {a * x + b * y, c * x + d * y}; }
  // Order matters. Doubling and then shifting x by 3 takes 5 to 13; shifting first and then
  // doubling gives 16.
  Xf then(const Xf& o) const {  // this first, then o
    return {o.a * a + o.b * c, o.a * b + o.b * d,          o.c * a + o.d * c,
            o.c * b + o.d * d, o.a * tx + o.b * ty + o.tx, o.c * tx + o.d * ty + o.ty};
  }
  double det() const { return a * d - b * c; }
  // A negative determinant reverses orientation, turning counter-clockwise arcs clockwise, so
  // circle and ellipse must negate and swap their angles.
  bool mirrored() const { return det() < 0; }
  // Uniform scale with rotation, perhaps mirrored: circles stay circles.
  bool similar() const {
    // The images of the two axes are the columns (a, c) and (b, d). They must be equally long and
    // at right angles, within a tolerance relative to their size. Scales 2 and 2 pass; 2 and 3
    // fail, and the callers then draw line segments instead.
    const double s = std::hypot(a, c), t = std::hypot(b, d);
    if (s <= 0 || std::fabs(s - t) > 1e-9 * s) return false;
    return std::fabs(a * b + c * d) <= 1e-9 * s * s;
  }
  // Measures the x axis alone, so it stands for the whole map only when similar() holds.
  double scale() const { return std::hypot(a, c); }
  double angle() const { return std::atan2(c, a); }
};

// A primitive in drawing units, before the logical mapping.
struct Prim {
  OdW2dPrim::Kind kind = OdW2dPrim::kLine;
  int layer = 0;
  OdW2dColor color;
  // A single point for circles, arcs, ellipses and text, namely the centre or the text position;
  // the other kinds list their vertices.
  std::vector<OdGePoint2d> pts;
  // Which of these are set depends on the kind, and the rest stay 0. toLogical relies on that when
  // it takes the largest of r, r2 and height as the reach of a primitive. Angles are in radians.
  double r = 0, r2 = 0, a0 = 0, a1 = 0, tilt = 0, height = 0, rotation = 0;
  std::u16string text;
};

// What a block's contents inherit from the reference that draws them. It is already resolved, so
// each nesting level looks only one step up.
struct Style {
  int layer = 0;
  OdW2dColor color;
};

// Holds the state of one walk: layers_ is filled by the constructor and read for every entity,
// depth_ follows the recursion, and prims_ grows as entities are drawn. The database is kept by
// reference and must outlive the object.
class Tessellator {
 public:
  explicit Tessellator(OdDbDatabase& db) : db_(db) {
    auto layers = odOpen<OdDbLayerTable>(db.getLayerTableId());
    int n = 0;
    // Without a layer table the map stays empty; styleOf then falls back to the parent's layer
    // and, for colour by layer, to index 7.
    if (layers)
      for (OdDbSymbolTableIterator it = layers->newIterator(); !it.done(); it.step(), ++n) {
        auto rec = odCast<OdDbLayerTableRecord>(it.getRecord());
        // The loop header still advances n, so a skipped record leaves a gap in the numbering and
        // the later numbers keep matching table positions.
        if (!rec) continue;
        Layer l;
        // styleOf takes number 0 to be layer "0", so this relies on the table giving that layer
        // first.
        l.number = n;
        l.name = rec->getName();
        // Off and frozen count alike. When the hidden entity is a block reference, its contents
        // and attributes disappear with it, whatever their own layers.
        l.hidden = rec->isOff() || rec->isFrozen();
        l.color = colorOf(rec->color(), {});
        layers_.emplace(it.getRecordId().getHandle(), l);
        doc_.layers.push_back({n, l.name});
      }
  }

  void drawModelSpace() {
    auto model = odOpen<OdDbBlockTableRecord>(db_.getModelSpaceId());
    // Depth 0 marks model space itself, where layer "0" is an ordinary layer.
    if (model) drawBlock(*model, Xf{}, Style{}, 0);
  }

  std::vector<Prim>& prims() { return prims_; }
  OdW2dDocument& doc() { return doc_; }

 private:
  struct Layer {
    int number = 0;
    OdString name;
    bool hidden = false;
    OdW2dColor color;
  };

  static OdW2dColor index(int i) {
    OdW2dColor c;
    c.indexed = true, c.index = uint8_t(i);
    return c;
  }
  OdW2dColor colorOf(const OdCmColor& c, const Style& parent) const {
    if (c.isByBlock()) return parent.color;
    if (c.isByColor()) {
      OdW2dColor t;
      t.indexed = false, t.r = c.red(), t.g = c.green(), t.b = c.blue();
      return t;
    }
    const int i = c.colorIndex();
    // Index values outside 1 to 255, such as 0 or 256, become 7.
    return index(i >= 1 && i <= 255 ? i : 7);
  }
  // Layer and colour of an entity drawn under `parent`; false when its layer is hidden.
  bool styleOf(const OdDbEntity& e, const Style& parent, Style& out) const {
    const auto it = layers_.find(e.layerId().getHandle());
    const Layer* layer = it == layers_.end() ? nullptr : &it->second;
    if (layer && layer->hidden) return false;
    // Entities of a block on layer "0" take the reference's layer.
    out.layer = layer && !(layer->number == 0 && depth_ > 0) ? layer->number : parent.layer;
    if (e.color().isByLayer()) {
      const Layer* own = layer;
      if (depth_ > 0 && layer && layer->number == 0) {
        out.color = parent.color;
        return true;
      }
      out.color = own ? own->color : index(7);
    } else {
      out.color = colorOf(e.color(), parent);
    }
    return true;
  }

  // The returned reference points into prims_ and is good only until the next add, which may move
  // the vector's storage. Callers fill it in at once.
  Prim& add(OdW2dPrim::Kind k, const Style& s) {
    prims_.emplace_back();
    Prim& p = prims_.back();
    p.kind = k, p.layer = s.layer, p.color = s.color;
    return p;
  }
  void polyline(std::vector<OdGePoint2d> pts, const Style& s, bool filled = false) {
    // Empty hatch loops and splines without points end here, so the callers need not test for
    // them.
    if (pts.size() < 2) return;
    add(filled ? OdW2dPrim::kPolygon : OdW2dPrim::kPolyline, s).pts = std::move(pts);
  }

  // Points of an arc, counter-clockwise from a0 to a1, in block coordinates.
  static void arcPoints(std::vector<OdGePoint2d>& out, const OdGePoint2d& c, double r, double a0,
                        double a1, bool skipFirst) {
    while (a1 < a0) a1 += kTwoPi;
    // From 350 to 10 degrees the end is first raised to 370; the sweep of 20 degrees then takes
    // ceil(3.56) = 4 pieces, which is five points.
    const int n = std::max(2, int(std::ceil((a1 - a0) / kTwoPi * kArcSegments)));
    for (int i = skipFirst ? 1 : 0; i <= n; ++i) {
      const double t = a0 + (a1 - a0) * i / n;
      out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
  }
  // A polyline segment with a bulge, added without its first point.
  static void bulgePoints(std::vector<OdGePoint2d>& out, const OdGePoint2d& p, const OdGePoint2d& q,
                          double bulge) {
    // A tiny or non-finite bulge counts as a straight segment, which also keeps the sine that
    // divides the chord below away from zero.
    if (std::fabs(bulge) < 1e-12 || !std::isfinite(bulge)) {
      out.push_back(q);
      return;
    }
    // A bulge is the tangent of a quarter of the sweep, positive for counter-clockwise. From (0,
    // 0) to (2, 0) with bulge 1, theta is pi, r is 1, h is 0 and the centre is (1, 0); the points
    // run from angle pi to 2 pi through (1, -1) in 32 pieces.
    const double theta = 4 * std::atan(bulge);
    const double chord = std::hypot(q.x - p.x, q.y - p.y);
    // Coincident ends add nothing: the chord has no direction, and the point is already in the
    // list.
    if (chord <= 0) return;
    const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
    const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
    // The cosine turns negative once the sweep exceeds half a turn, which moves the centre across
    // the chord without a separate case.
    const double h = r * std::cos(theta / 2);  // centre's distance from the chord
    const double ux = (q.x - p.x) / chord, uy = (q.y - p.y) / chord;
    const double side = bulge > 0 ? 1 : -1;
    const OdGePoint2d c{mx - uy * h * side, my + ux * h * side};
    const double a0 = std::atan2(p.y - c.y, p.x - c.x);
    const int n = std::max(2, int(std::ceil(std::fabs(theta) / kTwoPi * kArcSegments)));
    for (int i = 1; i <= n; ++i) {
      const double t = a0 + theta * i / n;
      out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    // Overwrites the last computed point with the exact end, so rounding leaves no gap before the
    // next segment.
    out.back() = q;
  }
  static std::vector<OdGePoint2d> mapped(const std::vector<OdGePoint2d>& pts, const Xf& xf) {
    std::vector<OdGePoint2d> out;
    out.reserve(pts.size());
    for (const OdGePoint2d& p : pts) out.push_back(xf.apply(p.x, p.y));
    return out;
  }

  void circle(const OdGePoint3d& centre, double r, double a0, double a1, bool whole,
              const OdGeVector3d& normal, const Xf& xf, const Style& s) {
    // Written as a negated comparison so that a NaN radius is rejected too.
    if (!(r > 0) || !std::isfinite(r)) return;
    if (normal.z < 0 && !whole) {  // angles measured the other way round
      // Seen from below, the arc's own x axis points the other way, so angle t becomes pi - t. The
      // ends trade places to keep the arc counter-clockwise: 0 to 90 degrees becomes 90 to 180.
      const double t = a0;
      a0 = kPi - a1, a1 = kPi - t;
    }
    if (xf.similar()) {
      Prim& p = add(whole ? OdW2dPrim::kCircle : OdW2dPrim::kArc, s);
      p.pts = {xf.apply(centre)};
      p.r = r * xf.scale();
      const double rot = xf.angle();
      // A mirrored map sends angle t to rot - t, which again reverses the direction, hence the
      // swapped ends. With rot 0, an arc from 0 to 90 degrees becomes -90 to 0; turn() wraps the
      // negative angle later.
      if (xf.mirrored()) {
        p.a0 = rot - a1, p.a1 = rot - a0;
      } else {
        p.a0 = a0 + rot, p.a1 = a1 + rot;
      }
      return;
    }
    // An uneven map makes an ellipse of the circle, so the points are computed in block
    // coordinates and mapped one by one.
    std::vector<OdGePoint2d> pts;
    arcPoints(pts, {centre.x, centre.y}, r, whole ? 0 : a0, whole ? kTwoPi : a1, false);
    polyline(mapped(pts, xf), s);
  }

  void ellipse(const OdDbEllipse& e, const Xf& xf, const Style& s) {
    const OdGeVector3d major = e.majorAxis();
    const double ratio = e.radiusRatio();
    if (odLength(major) <= 0 || !(ratio > 0)) return;
    double t0 = e.startAngle(), t1 = e.endAngle();
    const bool whole = e.isClosed();
    // The minor axis follows the normal; seen from below the parameters run backwards.
    const bool flipped = e.normal().z < 0;
    if (xf.similar()) {
      Prim& p = add(OdW2dPrim::kEllipse, s);
      p.pts = {xf.apply(e.center())};
      const OdGePoint2d m = xf.linear(major.x, major.y);
      // A similar map keeps the ratio of the axes, so mapping the major axis is enough.
      p.r = std::hypot(m.x, m.y), p.r2 = p.r * ratio;
      p.tilt = std::atan2(m.y, m.x);
      if (!whole) {
        // Two reversals cancel out, so the parameters are negated and swapped only when exactly
        // one of the normal and the map reverses direction. A whole ellipse leaves both angles at
        // 0.
        if (flipped != xf.mirrored()) {
          p.a0 = -t1, p.a1 = -t0;
        } else {
          p.a0 = t0, p.a1 = t1;
        }
      }
      return;
    }
    if (whole) t0 = 0, t1 = kTwoPi;
    while (t1 <= t0) t1 += kTwoPi;
    std::vector<OdGePoint2d> pts;
    for (int i = 0; i <= kArcSegments; ++i) {
      const OdGePoint3d q = e.pointAtParam(t0 + (t1 - t0) * i / kArcSegments);
      pts.push_back({q.x, q.y});
    }
    polyline(mapped(pts, xf), s);
  }

  // De Boor's evaluation at evenly spread parameters; the fit points when there is no
  // usable control data.
  void spline(const OdDbSpline& sp, const Xf& xf, const Style& s) {
    const auto& ctrl = sp.controlPoints();
    const auto& knots = sp.knots();
    const int p = sp.degree();
    std::vector<OdGePoint2d> pts;
    // The condition on the knot count ties the arrays together, and the indexing below depends on
    // it.
    if (ctrl.size() >= 2 && p >= 1 && p <= 25 && knots.size() == ctrl.size() + size_t(p) + 1) {
      const bool rational = sp.isRational() && sp.weights().size() == ctrl.size();
      // The curve runs between these two knots. Four control points of degree 3 have 8 knots, so
      // it runs from knots[3] to knots[4], and n is 32, giving 33 points.
      const double u0 = knots[size_t(p)], u1 = knots[ctrl.size()];
      const int n = std::clamp(int(ctrl.size()) * 8, 16, 4096);
      for (int i = 0; i <= n && u1 > u0; ++i) {
        const double u = u0 + (u1 - u0) * i / n;
        // k becomes the knot span holding u. It stops at the last control point, so the final u,
        // equal to u1, is still evaluated in the last span.
        size_t k = size_t(p);
        while (k + 1 < ctrl.size() && knots[k + 1] <= u) ++k;
        // Points are carried as (x w, y w, w), so rational and plain curves share the same
        // blending; the division by w comes last.
        std::vector<std::array<double, 3>> d(size_t(p) + 1);
        for (size_t j = 0; j <= size_t(p); ++j) {
          const OdGePoint3d& c = ctrl[k - size_t(p) + j];
          const double w = rational ? sp.weights()[k - size_t(p) + j] : 1.0;
          d[j] = {c.x * w, c.y * w, w};
        }
        // Blends in place. j runs downwards because each entry needs d[j - 1] from the previous
        // round. Repeated knots can make den zero, and a is then 0 to avoid the division.
        for (size_t r = 1; r <= size_t(p); ++r)
          for (size_t j = size_t(p); j >= r; --j) {
            const size_t i0 = k - size_t(p) + j;
            const double den = knots[i0 + size_t(p) + 1 - r] - knots[i0];
            const double a = den > 0 ? (u - knots[i0]) / den : 0;
            for (int m = 0; m < 3; ++m)
              d[j][size_t(m)] = (1 - a) * d[j - 1][size_t(m)] + a * d[j][size_t(m)];
          }
        const auto& q = d[size_t(p)];
        if (q[2] != 0) pts.push_back({q[0] / q[2], q[1] / q[2]});
      }
    } else {
      for (const OdGePoint3d& f : sp.fitPoints()) pts.push_back({f.x, f.y});
    }
    polyline(mapped(pts, xf), s);
  }

  void text(const OdGePoint3d& at, double height, double rotation, const OdString& str,
            const Xf& xf, const Style& s) {
    // mtext passes blank lines as they are and counts on this test to drop them.
    if (str.empty() || !(height > 0)) return;
    Prim& p = add(OdW2dPrim::kText, s);
    p.pts = {xf.apply(at)};
    // The upright and the baseline are mapped separately, because an uneven map treats them
    // differently. With scales 1 in x and 3 in y, unrotated text of height 2 becomes 6 high.
    const OdGePoint2d up = xf.linear(-std::sin(rotation) * height, std::cos(rotation) * height);
    const OdGePoint2d dir = xf.linear(std::cos(rotation), std::sin(rotation));
    p.height = std::hypot(up.x, up.y);
    p.rotation = std::atan2(dir.y, dir.x);
    p.text = str;
  }
  void mtext(const OdDbMText& m, const Xf& xf, const Style& s) {
    const double h = m.textHeight();
    if (!(h > 0)) return;
    const double rot = m.rotation();
    const OdString all = m.text();
    // line also counts blank lines, so they keep their space. The loop runs while at equals the
    // size as well, which gives text ending in a break one last empty piece.
    size_t line = 0, at = 0;
    while (at <= all.size()) {
      size_t stop = all.find_first_of(u"\r\n", at);
      if (stop == OdString::npos) stop = all.size();
      const OdString piece = all.substr(at, stop - at);
      // Lines hang below the location, one and two thirds of the height apart.
      const double down = h * (1 + 5.0 / 3.0 * double(line));
      // With height 3 and no rotation the baselines lie 3, 8 and 13 below the location.
      const OdGePoint3d base{m.location().x + std::sin(rot) * down,
                             m.location().y - std::cos(rot) * down, 0};
      text(base, h, rot, piece, xf, s);
      ++line;
      at = stop + 1;
      // A carriage return followed by a line feed is one break; counted as two, the pair would
      // leave a blank line between all lines.
      if (stop + 1 < all.size() && all[stop] == u'\r' && all[stop + 1] == u'\n') ++at;
    }
  }

  void hatch(const OdDbHatch& h, const Xf& xf, const Style& s) {
    // The loops stay in block coordinates here, because patternLines clips in those coordinates
    // and maps only its results.
    std::vector<std::vector<OdGePoint2d>> loops;
    for (int i = 0; i < h.numLoops(); ++i) {
      const OdDbHatchLoop& loop = h.loopAt(i);
      std::vector<OdGePoint2d> pts;
      if (!loop.vertices.empty()) {
        const size_t n = loop.vertices.size();
        pts.push_back(loop.vertices[0]);
        for (size_t k = 0; k < n; ++k) {
          // An open loop stops at its last vertex, while a closed one adds the segment back to the
          // first, using the last bulge.
          if (k + 1 == n && !loop.closed) break;
          // Bulges count only when there is one for each vertex; otherwise the loop is
          // straight-sided.
          const double bulge = loop.bulges.size() == n ? loop.bulges[k] : 0;
          bulgePoints(pts, loop.vertices[k], loop.vertices[(k + 1) % n], bulge);
        }
      } else {
        for (const OdDbHatchEdge& e : loop.edges) edgePoints(pts, e);
      }
      loops.push_back(std::move(pts));
    }
    if (!h.isSolidFill() && patternLines(h, loops, xf, s)) return;
    for (const auto& loop : loops) polyline(mapped(loop, xf), s, h.isSolidFill());
  }

  // The pattern's lines clipped to the loops (even-odd) and cut into their dashes. False,
  // with nothing added, when there is no pattern or it would take more lines than a plot
  // should hold; the boundaries are drawn instead.
  bool patternLines(const OdDbHatch& h, const std::vector<std::vector<OdGePoint2d>>& loops,
                    const Xf& xf, const Style& s) {
    constexpr size_t kMaxSegments = 200000;
    const OdHatchPattern& pattern = h.patternDefinitionLines();
    if (pattern.empty()) return false;
    struct Seg {
      OdGePoint2d a, b;
    };
    // Loops of more than two points also get an edge from the last point to the first. If the loop
    // already repeats its first point, that edge has no length and never counts as a crossing.
    std::vector<Seg> edges;
    for (const auto& loop : loops)
      for (size_t i = 0; i + 1 < loop.size() || (loop.size() > 2 && i + 1 == loop.size()); ++i)
        edges.push_back({loop[i], loop[(i + 1) % loop.size()]});
    if (edges.empty()) return false;
    std::vector<Seg> out;
    for (const OdHatchPatternLine& line : pattern) {
      const double ux = std::cos(line.m_dLineAngle), uy = std::sin(line.m_dLineAngle);
      const double nx = -uy, ny = ux;
      const OdGePoint2d o = line.m_patternOffset, b = line.m_basePoint;
      const double step = o.x * nx + o.y * ny, shift = o.x * ux + o.y * uy;
      // Lines with no distance between them could not be numbered across the boundary, and the
      // divisions by step below would fail, so such a family is skipped.
      if (!(std::fabs(step) > 1e-12) || !std::isfinite(step)) continue;
      double lo = 1e300, hi = -1e300;
      for (const Seg& e : edges)
        for (const OdGePoint2d& q : {e.a, e.b}) {
          const double v = (q.x - b.x) * nx + (q.y - b.y) * ny;
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
      // k0 and k1 number the first and last line that can meet the boundary. With a boundary from
      // 0.2 to 1.8 across the lines and a step of 0.5, k0 is ceil(0.4) = 1 and k1 is floor(3.6) =
      // 3. A negative step exchanges lo and hi so that the range still ascends.
      const double k0 = std::ceil((step > 0 ? lo : hi) / step);
      const double k1 = std::floor((step > 0 ? hi : lo) / step);
      if (!std::isfinite(k0) || !std::isfinite(k1) || k1 - k0 > double(kMaxSegments)) return false;
      double period = 0;
      for (double d : line.m_dashes) period += std::fabs(d);
      // A boundary lying between two lines gives k1 below k0; the test keeps that negative
      // difference from being converted to size_t.
      const size_t count = k1 >= k0 ? size_t(k1 - k0) + 1 : 0;
      for (size_t n = 0; n < count; ++n) {
        const double k = k0 + double(n);
        // The k-th line: through b + k * o, running along u.
        const OdGePoint2d p{b.x + k * o.x, b.y + k * o.y};
        std::vector<double> hits;
        for (const Seg& e : edges) {
          const double da = (e.a.x - p.x) * nx + (e.a.y - p.y) * ny;
          const double db = (e.b.x - p.x) * nx + (e.b.y - p.y) * ny;
          // A point exactly on the line counts as not above it. A corner where the boundary passes
          // through the line therefore gives one hit instead of two, and a closed boundary always
          // gives an even number.
          if ((da > 0) == (db > 0) || da == db) continue;
          const double t = da / (da - db);
          hits.push_back((e.a.x + (e.b.x - e.a.x) * t - p.x) * ux +
                         (e.a.y + (e.b.y - e.a.y) * t - p.y) * uy);
        }
        // The hits of all loops share one list, so sorted neighbours pair off as inside pieces and
        // a hole interrupts the line: 0, 2, 3 and 5 give 0 to 2 and 3 to 5.
        std::sort(hits.begin(), hits.end());
        for (size_t i = 0; i + 1 < hits.size(); i += 2) {
          dashes(p, ux, uy, hits[i], hits[i + 1], line.m_dashes, period, k * shift, out);
          if (out.size() > kMaxSegments) return false;
        }
      }
    }
    // Nothing is added before this point, because an earlier return of false must leave prims_
    // untouched. Mapping the ends here makes the pattern turn and scale with the block.
    for (const Seg& seg : out)
      add(OdW2dPrim::kLine, s).pts = {xf.apply(seg.a.x, seg.a.y), xf.apply(seg.b.x, seg.b.y)};
    return true;
  }
  // The dashes of one line between t0 and t1 (distances along it from p); the pattern starts
  // `phase` before p. Dots are left out.
  template <class Seg>
  static void dashes(const OdGePoint2d& p, double ux, double uy, double t0, double t1,
                     const std::vector<double>& pattern, double period, double phase,
                     std::vector<Seg>& out) {
    const auto at = [&](double t) { return OdGePoint2d{p.x + ux * t, p.y + uy * t}; };
    // A dash pattern far finer than the piece it cuts reads as a solid line.
    if (pattern.empty() || !(period > 1e-12) || (t1 - t0) / period > 1e6) {
      out.push_back({at(t0), at(t1)});
      return;
    }
    // The first repetition that reaches t0.
    double t = std::floor((t0 + phase) / period) * period - phase;
    // Positive entries are drawn, negative ones are gaps, and both advance t. Lengths 2 and -1
    // with phase 0, cut between 0.5 and 4, give 0.5 to 2 and 3 to 4. The 200000 must agree with
    // kMaxSegments: one segment beyond it stops this loop and makes patternLines give up.
    for (size_t i = 0; t < t1 && out.size() <= 200000; i = (i + 1) % pattern.size()) {
      const double len = std::fabs(pattern[i]);
      const double a = std::max(t, t0), e = std::min(t + len, t1);
      if (pattern[i] > 0 && e > a) out.push_back({at(a), at(e)});
      t += len;
    }
  }
  static void edgePoints(std::vector<OdGePoint2d>& pts, const OdDbHatchEdge& e) {
    switch (e.type) {
      // Edges are joined in the order given. An end shared by two edges appears twice, which adds
      // only a piece without length.
      case OdDbHatchEdge::kLine: pts.push_back(e.start), pts.push_back(e.end); break;
      case OdDbHatchEdge::kCirArc: {
        // Clockwise edges keep their angles measured clockwise.
        double a0 = e.startAngle, a1 = e.endAngle;
        while (a1 < a0) a1 += kTwoPi;
        std::vector<OdGePoint2d> arc;
        for (int i = 0; i <= kArcSegments; ++i) {
          double t = a0 + (a1 - a0) * i / kArcSegments;
          if (!e.ccw) t = -t;
          arc.push_back({e.center.x + e.radius * std::cos(t), e.center.y + e.radius * std::sin(t)});
        }
        pts.insert(pts.end(), arc.begin(), arc.end());
        break;
      }
      case OdDbHatchEdge::kEllArc: {
        const double mx = e.majorAxis.x, my = e.majorAxis.y;
        double a0 = e.startAngle, a1 = e.endAngle;
        while (a1 < a0) a1 += kTwoPi;
        for (int i = 0; i <= kArcSegments; ++i) {
          double t = a0 + (a1 - a0) * i / kArcSegments;
          if (!e.ccw) t = -t;
          // The minor axis is the major one turned a quarter left and shortened by the ratio:
          // major (2, 0) with ratio 0.5 reaches (0, 1) at 90 degrees when the edge runs
          // counter-clockwise.
          const double cx = std::cos(t), sy = std::sin(t) * e.ratio;
          pts.push_back({e.center.x + mx * cx - my * sy, e.center.y + my * cx + mx * sy});
        }
        break;
      }
      case OdDbHatchEdge::kSpline:
        for (const OdGePoint2d& c : e.fitPoints.empty() ? e.controlPoints : e.fitPoints)
          pts.push_back(c);
        break;
    }
  }

  void reference(const OdDbBlockReference& ref, const Xf& xf, const Style& s) {
    auto block = odOpen<OdDbBlockTableRecord>(ref.blockTableRecord());
    // Beyond the limit the block's contents are dropped, but the reference's attributes are still
    // drawn below.
    if (block && depth_ < kMaxNesting) {
      const OdGeScale3d sc = ref.scaleFactors();
      const double ca = std::cos(ref.rotation()), sa = std::sin(ref.rotation());
      const double mx = ref.normal().z < 0 ? -1 : 1;
      const OdGePoint3d o = block->origin(), at = ref.position();
      // Block coordinates: less the origin, scaled, turned, placed.
      Xf local{ca * sc.sx * mx, -sa * sc.sy, sa * sc.sx, ca * sc.sy, 0, 0};
      // Chooses the translation that puts the block's origin on the insertion position. With scale
      // 2, no rotation, origin (1, 0) and position (10, 0), tx is 8, so x = 1 lands on 10.
      local.tx = at.x - (local.a * o.x + local.b * o.y);
      local.ty = at.y - (local.c * o.x + local.d * o.y);
      // An array repeats the block along the reference's turned axes (at most 65536 copies).
      int rows = 1, cols = 1;
      double dr = 0, dc = 0;
      if (auto* array = dynamic_cast<const OdDbMInsertBlock*>(&ref)) {
        rows = std::max(1, array->rows()), cols = std::max(1, array->columns());
        dr = array->rowSpacing(), dc = array->columnSpacing();
        // The product is formed in 64 bits because two large counts could overflow an int. An
        // array over the limit is drawn as a single copy, so 300 by 300 shows one.
        if (int64_t(rows) * cols > 65536) rows = cols = 1;
      }
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          Xf copy = local;
          // The spacing is turned with the reference but not multiplied by its scale. xf is
          // applied last, so an enclosing block moves and scales the array as a whole.
          copy.tx += ca * c * dc - sa * r * dr, copy.ty += sa * c * dc + ca * r * dr;
          drawBlock(*block, copy.then(xf), s, depth_ + 1);
        }
    }
    // Attributes belong to the reference and not to the block, so they take xf without the block's
    // placement, and are drawn once even for an array.
    for (const OdDbAttributePtr& att : ref.attributes())
      if (att && !att->isErased()) entity(*att, xf, s);
  }

  void drawBlock(const OdDbBlockTableRecord& block, const Xf& xf, const Style& parent, int depth) {
    // styleOf and reference read depth_, so it must be restored; otherwise entities following a
    // reference would be styled as if still inside its block.
    const int saved = depth_;
    depth_ = depth;
    for (OdDbObjectIterator it = block.newIterator(true, true, true); !it.done(); it.step())
      if (OdDbEntityPtr e = it.entity()) entity(*e, xf, parent);
    depth_ = saved;
  }

  void entity(const OdDbEntity& e, const Xf& xf, const Style& parent) {
    // The first matching type wins, so a derived type has to be tested before its base: attribute
    // definitions are a kind of text and are filtered out ahead of OdDbText. Types not listed draw
    // nothing.
    Style s;
    if (!styleOf(e, parent, s)) return;
    if (auto* l = dynamic_cast<const OdDbLine*>(&e)) {
      add(OdW2dPrim::kLine, s).pts = {xf.apply(l->startPoint()), xf.apply(l->endPoint())};
    } else if (auto* a = dynamic_cast<const OdDbArc*>(&e)) {
      circle(a->center(), a->radius(), a->startAngle(), a->endAngle(), false, a->normal(), xf, s);
    } else if (auto* c = dynamic_cast<const OdDbCircle*>(&e)) {
      circle(c->center(), c->radius(), 0, kTwoPi, true, c->normal(), xf, s);
    } else if (auto* el = dynamic_cast<const OdDbEllipse*>(&e)) {
      ellipse(*el, xf, s);
    } else if (auto* sp = dynamic_cast<const OdDbSpline*>(&e)) {
      spline(*sp, xf, s);
    } else if (auto* pl = dynamic_cast<const OdDbPolyline*>(&e)) {
      lwpolyline(*pl, xf, s);
    } else if (auto* hp = dynamic_cast<const OdDb2dPolyline*>(&e)) {
      heavy(*hp, xf, s);
    } else if (auto* p3 = dynamic_cast<const OdDb3dPolyline*>(&e)) {
      std::vector<OdGePoint2d> pts;
      for (const OdDbVertexPtr& v : p3->vertices())
        if (v) pts.push_back({v->position().x, v->position().y});
      if (p3->isClosed() && !pts.empty()) pts.push_back(pts.front());
      polyline(mapped(pts, xf), s);
    } else if (auto* so = dynamic_cast<const OdDbSolid*>(&e)) {
      OdGePoint3d q[4];
      for (int i = 0; i < 4; ++i) so->getPointAt(i, q[i]);
      // A solid stores its last two corners crosswise. Taking them as 0, 1, 3, 2 turns (0, 0), (1,
      // 0), (0, 1), (1, 1) into a square instead of a bow tie.
      polyline({xf.apply(q[0]), xf.apply(q[1]), xf.apply(q[3]), xf.apply(q[2]), xf.apply(q[0])}, s,
               true);
    } else if (auto* f = dynamic_cast<const OdDbFace*>(&e)) {
      std::vector<OdGePoint2d> pts;
      OdGePoint3d q;
      for (int i = 0; i < 4; ++i) f->getVertexAt(i, q), pts.push_back(xf.apply(q));
      pts.push_back(pts.front());
      polyline(pts, s);
    } else if (dynamic_cast<const OdDbAttributeDefinition*>(&e)) {
      // Definitions show in the block editor only.
    } else if (auto* t = dynamic_cast<const OdDbText*>(&e)) {
      text(t->position(), t->height(), t->rotation(), t->textString(), xf, s);
    } else if (auto* m = dynamic_cast<const OdDbMText*>(&e)) {
      mtext(*m, xf, s);
    } else if (auto* h = dynamic_cast<const OdDbHatch*>(&e)) {
      hatch(*h, xf, s);
    } else if (auto* r = dynamic_cast<const OdDbBlockReference*>(&e)) {
      reference(*r, xf, s);
    } else if (auto* d = dynamic_cast<const OdDbDimension*>(&e)) {
      // A dimension is drawn from the block that holds its picture. The map is passed on
      // unchanged, with no placement of its own, and the depth still rises so that the nesting
      // limit applies.
      auto block = odOpen<OdDbBlockTableRecord>(d->dimBlockId());
      if (block && depth_ < kMaxNesting) drawBlock(*block, xf, s, depth_ + 1);
    } else if (auto* ld = dynamic_cast<const OdDbLeader*>(&e)) {
      std::vector<OdGePoint2d> pts;
      for (const OdGePoint3d& v : ld->vertices()) pts.push_back(xf.apply(v));
      polyline(pts, s);
    }
  }

  void lwpolyline(const OdDbPolyline& pl, const Xf& xf, const Style& s) {
    const unsigned n = pl.numVerts();
    // Needed because world[0] is read below without a further test.
    if (n == 0) return;
    std::vector<OdGePoint2d> pts;
    OdGePoint3d w;
    std::vector<OdGePoint2d> world(n);
    for (unsigned i = 0; i < n; ++i) pl.getPointAt(i, w), world[i] = {w.x, w.y};
    const bool flipped = pl.normal().z < 0;
    pts.push_back(world[0]);
    for (unsigned i = 0; i < n; ++i) {
      if (i + 1 == n && !pl.isClosed()) break;
      // An arc that is counter-clockwise about its normal runs clockwise when seen from the other
      // side, so the sign follows the normal.
      const double bulge = pl.getBulgeAt(i) * (flipped ? -1 : 1);
      bulgePoints(pts, world[i], world[(i + 1) % n], bulge);
    }
    polyline(mapped(pts, xf), s);
  }
  void heavy(const OdDb2dPolyline& pl, const Xf& xf, const Style& s) {
    std::vector<OdGePoint2d> verts;
    std::vector<double> bulges;
    for (const OdDbVertexPtr& v : pl.vertices()) {
      auto v2 = odCast<OdDb2dVertex>(v);
      if (!v2 || (v2->vertexFlags() & 16)) continue;  // a spline's frame is not drawn
      const OdGePoint3d p = pl.vertexPosition(*v2);
      verts.push_back({p.x, p.y});
      // Pushed together with the vertex, so verts and bulges keep matching indexes when a vertex
      // is skipped.
      bulges.push_back(v2->bulge() * (pl.normal().z < 0 ? -1 : 1));
    }
    if (verts.empty()) return;
    std::vector<OdGePoint2d> pts{verts[0]};
    for (size_t i = 0; i < verts.size(); ++i) {
      if (i + 1 == verts.size() && !pl.isClosed()) break;
      bulgePoints(pts, verts[i], verts[(i + 1) % verts.size()], bulges[i]);
    }
    polyline(mapped(pts, xf), s);
  }

  OdDbDatabase& db_;
  std::unordered_map<uint64_t, Layer> layers_;
  std::vector<Prim> prims_;
  OdW2dDocument doc_;
  int depth_ = 0;
};

// Converts radians to 65536ths of a turn: 90 degrees is 16384 and -90 is 49152. An angle just
// short of a full turn can round to 65536, which the mask brings back to 0.
uint16_t turn(double radians) {
  double t = std::fmod(radians / kTwoPi, 1.0);
  if (t < 0) t += 1;
  return uint16_t(std::lround(t * 65536.0) & 0xFFFF);
}

// Places the primitives in logical space: the drawing's extents scaled into 0..2^30, the
// transform kept in the stream's units so readers can map back.
void toLogical(std::vector<Prim>& prims, OdW2dDocument& doc, bool metric) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const auto grow = [&](double x, double y, double r) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x0 = std::min(x0, x - r), y0 = std::min(y0, y - r);
    x1 = std::max(x1, x + r), y1 = std::max(y1, y + r);
  };
  for (const Prim& p : prims) {
    // Circles, arcs, ellipses and text have only one point, so the box grows by their largest size
    // on every side. An arc counts as its whole circle, which may leave some margin.
    const double r = std::max({p.r, p.r2, p.height});
    for (const OdGePoint2d& q : p.pts) grow(q.x, q.y, std::isfinite(r) ? r : 0);
  }
  // The limits are still reversed when no finite point was seen, as in an empty drawing; a unit
  // square then keeps the scale defined.
  if (x0 > x1) x0 = y0 = 0, x1 = y1 = 1;
  // One scale, taken from the longer side, serves both axes and keeps circles round. A drawing of
  // 100 by 50 fills the range in x and half of it in y.
  const double span = std::max(x1 - x0, y1 - y0);
  const double s = span > 0 ? kLogicalSpan / span : 1.0;
  const auto lp = [&](const OdGePoint2d& q) -> OdW2dPoint {
    // Clamping absorbs rounding at the edges, so the result stays within the range of int32_t.
    const double x = std::clamp((q.x - x0) * s, 0.0, kLogicalSpan);
    const double y = std::clamp((q.y - y0) * s, 0.0, kLogicalSpan);
    return {int32_t(std::lround(x)), int32_t(std::lround(y))};
  };
  const auto ll = [&](double v) {
    return uint32_t(std::lround(std::clamp(v * s, 0.0, kLogicalSpan)));
  };
  doc.prims.reserve(prims.size());
  for (const Prim& p : prims) {
    // One non-finite point drops the whole primitive, since it has no logical position.
    if (std::any_of(p.pts.begin(), p.pts.end(), [](const OdGePoint2d& q) {
          return !std::isfinite(q.x) || !std::isfinite(q.y);
        }))
      continue;
    OdW2dPrim o;
    o.kind = p.kind, o.layer = p.layer, o.color = p.color;
    o.pts.reserve(p.pts.size());
    for (const OdGePoint2d& q : p.pts) o.pts.push_back(lp(q));
    switch (p.kind) {
      case OdW2dPrim::kCircle: o.radius = ll(p.r); break;
      case OdW2dPrim::kArc:
        o.radius = ll(p.r), o.start = turn(p.a0), o.end = turn(p.a1);
        // Angles that fall on the same unit, as 0 and 2 pi do, leave no sweep to store, so the arc
        // is written as a circle.
        if (o.start == o.end) o.kind = OdW2dPrim::kCircle;
        break;
      case OdW2dPrim::kEllipse:
        o.radius = ll(p.r), o.radius2 = ll(p.r2), o.tilt = turn(p.tilt);
        o.start = turn(p.a0), o.end = turn(p.a1);
        break;
      case OdW2dPrim::kText:
        o.height = int32_t(ll(p.height)), o.rotation = int32_t(turn(p.rotation));
        o.text = p.text;
        break;
      default: break;
    }
    doc.prims.push_back(std::move(o));
  }
  doc.hasUnits = true;
  doc.unitsName = metric ? "mm" : "in";
  // The translation is in the last row, so logical x is x * s - x0 * s. With x0 = 10 and s = 2, a
  // drawing x of 15 becomes 10.
  doc.units = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, -x0 * s, -y0 * s, 0, 1};
}

std::string xmlEscape(const std::string& s) {
  std::string out;
  // Each input character is looked at once, so the ampersands written here are not escaped again.
  // Bytes of multi-byte UTF-8 characters pass through unchanged.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double v) {
  // The shortest exact form of a double takes at most 24 characters, so 32 are enough. to_chars
  // also ignores the locale, so the decimal mark is a point on every system.
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string package(const std::string& w2d, const OdDwfExportParams& p) {
  // These names serve both as zip entries and as href values. The manifest leads to the descriptor
  // and the descriptor to the stream, so the two uses must stay identical.
  const std::string section = "com.autodesk.dwf.ePlot_Model";
  const std::string stream = section + "/Model.w2d";
  const std::string title = xmlEscape(p.title.empty() ? std::string("Model") : odUtf8(p.title));
  // Paper in millimetres from the thousandths of an inch the caller gives.
  const std::string width = number(p.paperWidth * 0.0254), height = number(p.paperHeight * 0.0254);
  // The colour is split into decimal parts, so 0xFF8000 becomes "255 128 0". The longest result
  // takes 12 bytes with its terminator.
  char bg[16];
  std::snprintf(bg, sizeof bg, "%u %u %u", (p.background >> 16) & 255, (p.background >> 8) & 255,
                p.background & 255);
  std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
      "<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\" version=\"6.0\" objectId=\"manifest\">\n"
      "<dwf:Interfaces><dwf:Interface name=\"ePlot\" version=\"1.2\" href=\"ePlot\"/>"
      "</dwf:Interfaces>\n"
      "<dwf:Sections>\n<dwf:Section type=\"com.autodesk.dwf.ePlot\" title=\"" +
      title + "\" version=\"1.2\" name=\"" + section +
      "\" objectId=\"section1\">\n"
      "<dwf:Resources><dwf:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" +
      section +
      "/descriptor.xml\"/></dwf:Resources>\n</dwf:Section>\n</dwf:Sections>\n</dwf:Manifest>\n";
  // The descriptor states the stream's size in bytes, so it can be built only from the finished
  // w2d data.
  std::string descriptor =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
      "<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.2\" version=\"1.2\" name=\"" +
      title + "\" objectId=\"page1\">\n<ePlot:Paper units=\"mm\" width=\"" + width +
      "\" height=\"" + height + "\" color=\"" + bg +
      "\"/>\n"
      "<ePlot:Resources><ePlot:GraphicResource role=\"2d streaming graphics\" "
      "mime=\"application/x-w2d\" href=\"" +
      stream + "\" size=\"" + std::to_string(w2d.size()) +
      "\" objectId=\"graphics1\"/></ePlot:Resources>\n"
      "</ePlot:Page>\n";
  return odZipWrite("(DWF V06.00)", {{"manifest.xml", std::move(manifest)},
                                     {section + "/descriptor.xml", std::move(descriptor)},
                                     {stream, w2d}});
}

}  // namespace

// The standard palette adapted to white paper: index 7, the fallback colour in this code, becomes
// black so that it shows. The table is built on the first call, and the reference stays valid for
// the rest of the program.
const std::array<uint32_t, 256>& odDwfWhitePalette() {
  static const std::array<uint32_t, 256> p = [] {
    std::array<uint32_t, 256> q = odcmAcadPalette();
    q[0] = 0xFFFFFF, q[7] = 0x000000, q[8] = 0x808080, q[9] = 0xC0C0C0;
    return q;
  }();
  return p;
}

std::string odDwfBytes(const OdDwfExportParams& params) {
  if (!params.database) odThrow(eNullObjectPointer);
  // The format is cast to OdW2dEncoding further down without another check, so its range has to be
  // settled here.
  if (params.format < 0 || params.format > 2) odThrow(eInvalidInput);
  if (params.version != 42 && params.version != 55 && params.version != 600)
    odThrow(eInvalidDwgVersion);
  Tessellator t(*params.database);
  t.drawModelSpace();
  OdW2dDocument& doc = t.doc();
  toLogical(t.prims(), doc, params.database->getMEASUREMENT() != 0);
  // toLogical has copied what it needs, so emptying the list releases the points before the
  // encoder builds its output.
  t.prims().clear();
  const std::array<uint32_t, 256>& pal = params.hasPalette ? params.palette : odDwfWhitePalette();
  doc.hasColorMap = true;
  // The high byte is set to FF whatever the palette holds there.
  for (size_t i = 0; i < 256; ++i) doc.colorMap[i] = 0xFF000000u | (pal[i] & 0xFFFFFFu);
  const auto enc = OdW2dEncoding(params.format);
  // Only version 600 is a zip package; the two older versions return the bare stream under their
  // own header.
  if (params.version == 600) return package(odW2dWrite(doc, enc, "(W2D V06.00)"), params);
  return odW2dWrite(doc, enc, params.version == 42 ? "(DWF V00.42)" : "(DWF V00.55)");
}

void odExportDwf(const OdDwfExportParams& params) {
  if (params.fileName.empty()) odThrow(eNoFileName);
  // The bytes are complete before saving starts, so a conversion that throws never reaches the
  // file.
  const std::string bytes = odDwfBytes(params);
  odSaveFileSafely(odUtf8(params.fileName), [&bytes](OdStreamBuf* s) {
    for (size_t done = 0; done < bytes.size();) {
      // The count is passed as 32 bits, so large output goes out in pieces of at most 2^30 bytes;
      // 2.5 GiB takes three calls.
      const auto n = uint32_t(std::min<size_t>(bytes.size() - done, 1u << 30));
      s->putBytes(bytes.data() + done, n);
      done += n;
    }
  });
}
