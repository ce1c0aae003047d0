// Hatches (boundary loops, pattern lines, solid boundaries chained from loose edges,
// gradients), raster images with their clip boundary, and OLE frames.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include <sys/stat.h>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_kinds.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_stream.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_polyline.h"
#include "platform/codec.h"
#include "platform/numfmt.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_spline.h"
#include "zybase/zy_void_list.h"

namespace zydwg {

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr int kArcPoints = 40;

using Points = std::vector<Zy_Pt>;

// ---- boundary pieces ----

Points arc_points(const OdDbHatchEdge& e, double z) {
  double s = e.startAngle, en = e.endAngle;
  if (!finite(s) || !finite(en) || !(e.radius > 0)) return {};
  if (!e.ccw) {
    const double s2 = -en, e2 = -s;
    s = s2, en = e2;
    if (en < 0) s += kTwoPi, en += kTwoPi;
  }
  Points p(kArcPoints);
  if (std::fabs(std::fabs(en - s) - kTwoPi) <= resabs) en = s + kTwoPi;
  if (!arc_to_ptset(Zy_Pt(e.center.x, e.center.y, z), e.radius, s, en, kArcPoints, p.data()))
    return {};
  // The routine gives each end exactly; a mirrored arc runs the other way.
  if (!e.ccw) std::reverse(p.begin(), p.end());
  return p;
}

Points ellipse_points(const OdDbHatchEdge& e, double z) {
  const double major = std::hypot(e.majorAxis.x, e.majorAxis.y);
  if (!(major > 0) || !finite(major) || !finite(e.ratio)) return {};
  const double rot = direction_angle(e.majorAxis.x, e.majorAxis.y);
  double s = norm_angle(e.ccw ? e.startAngle : -e.endAngle);
  double en = e.ccw ? e.endAngle : -e.startAngle;
  if (!finite(en)) return {};
  const double sweep = std::fmod(en - (e.ccw ? e.startAngle : -e.endAngle), kTwoPi);
  en = s + (sweep <= 0 ? sweep + kTwoPi : sweep);
  Points p(kArcPoints + 1);
  if (!ellipse_arc_to_ptset(Zy_Pt(e.center.x, e.center.y, z), major, major * e.ratio, s, en, rot,
                            kArcPoints + 1, p.data()))
    return {};
  if (!e.ccw) std::reverse(p.begin(), p.end());
  return p;
}

Points spline_points(const OdDbHatchEdge& e, double z) {
  const size_t n = e.controlPoints.size();
  if (n < 2 || n > size_t(ZY_MAX_POINTS)) return {};
  std::vector<double> ctl;
  ctl.reserve(n * 3);
  for (const OdGePoint2d& c : e.controlPoints) ctl.insert(ctl.end(), {c.x, c.y, 0.0});
  // Rational edges keep their weights.
  const bool weighted = e.weights.size() == n;
  int count = 0;
  Zy_Pt* pts = nullptr;
  const int ok = gr_splinegen1(
      e.degree, e.rational ? 4 : 0, int(e.knots.size()), e.knots.empty() ? nullptr : e.knots.data(),
      0.00001, int(n), ctl.data(), weighted ? e.weights.data() : nullptr, 0.0, 1.3, count, pts);
  Points out;
  if (ok && pts && count > 0) {
    out.assign(pts, pts + count);
    for (Zy_Pt& p : out) p.z = z;
  }
  zy_base_free_array(pts);
  return out;
}

Points edge_points(Import_Context& ctx, const OdDbHatchEdge& e, double z) {
  switch (e.type) {
    case OdDbHatchEdge::kLine:
      ctx.kind = "hatch_lineSeg";
      return {Zy_Pt(e.start.x, e.start.y, z), Zy_Pt(e.end.x, e.end.y, z)};
    case OdDbHatchEdge::kCirArc: ctx.kind = "hatch_CircleArc"; return arc_points(e, z);
    case OdDbHatchEdge::kEllArc: ctx.kind = "hatch_EllipseArc"; return ellipse_points(e, z);
    case OdDbHatchEdge::kSpline: ctx.kind = "hatch_NurbCurve2d"; return spline_points(e, z);
  }
  return {};
}

bool same(const Zy_Pt& a, const Zy_Pt& b) {
  return std::fabs(a.x - b.x) <= resabs && std::fabs(a.y - b.y) <= resabs;
}

struct Piece {
  Points pts;
  bool closed = false;
};

// Joins open pieces end to end into boundaries, in whatever order and direction the pieces
// come. End points are indexed by a grid of the matching tolerance, so the work is linear.
// Chains that close are returned closed; those that do not are returned open.
std::vector<Piece> chain(std::vector<Piece> pieces) {
  std::vector<Piece> out;
  const double cell = std::max(resabs, 1e-12) * 4;
  auto key = [cell](const Zy_Pt& p) {
    return std::pair<long long, long long>(std::llround(p.x / cell), std::llround(p.y / cell));
  };
  struct Hash {
    size_t operator()(const std::pair<long long, long long>& k) const {
      return std::hash<long long>()(k.first * 1000003LL ^ k.second);
    }
  };
  std::unordered_map<std::pair<long long, long long>, std::vector<size_t>, Hash> ends;
  std::vector<bool> used(pieces.size(), false);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].closed || pieces[i].pts.size() < 2) continue;
    ends[key(pieces[i].pts.front())].push_back(i);
    ends[key(pieces[i].pts.back())].push_back(i);
  }
  // An unused piece with an end at p (the cell and its neighbours).
  auto touching = [&](const Zy_Pt& p) -> long long {
    const auto k = key(p);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = ends.find({k.first + dx, k.second + dy});
        if (it == ends.end()) continue;
        for (size_t j : it->second)
          if (!used[j] && (same(pieces[j].pts.front(), p) || same(pieces[j].pts.back(), p)))
            return static_cast<long long>(j);
      }
    return -1;
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (used[i]) continue;
    if (pieces[i].closed || pieces[i].pts.size() < 2) {
      if (!pieces[i].pts.empty()) out.push_back(std::move(pieces[i]));
      used[i] = true;
      continue;
    }
    used[i] = true;
    Points c = std::move(pieces[i].pts);
    bool closed = false;
    while (!closed) {
      const long long j = touching(c.back());
      if (j < 0) break;
      used[size_t(j)] = true;
      Points& q = pieces[size_t(j)].pts;
      if (!same(q.front(), c.back())) std::reverse(q.begin(), q.end());
      c.insert(c.end(), q.begin() + 1, q.end());
      closed = same(c.front(), c.back());
    }
    if (closed) c.pop_back();
    out.push_back({std::move(c), closed});
  }
  return out;
}

bool loop_taken(int style, int type) {
  if (style == OdDbHatch::kIgnore) return type & OdDbHatch::kExternal;
  if (style == OdDbHatch::kOuter) return type & (OdDbHatch::kExternal | OdDbHatch::kOutermost);
  return true;
}

// Whatever locale the host runs in, the kernel reads a point.
std::string fmt4(double v) { return zy::format_double(finite(v) ? v : 0.0, 4, 'f'); }

// One pattern line in the kernel's definition form, relative to the first line's base.
std::string pattern_line(const OdHatchPatternLine& l, const OdGePoint2d& base0) {
  double a = norm_angle(l.m_dLineAngle);
  double deg = a * 180.0 / kPi;
  bool reversed = false;
  if (deg > 180) deg -= 180, reversed = true;
  const double ox = l.m_patternOffset.x, oy = l.m_patternOffset.y;
  double along = std::cos(a) * ox + std::sin(a) * oy;
  double across = std::cos(a) * oy - std::sin(a) * ox;
  if (across < 0) along = -along, across = -across;
  std::string s = fmt4(deg);
  for (double v : {l.m_basePoint.x - base0.x, l.m_basePoint.y - base0.y, along, across})
    s += "," + fmt4(v);
  std::vector<double> dashes = l.m_dashes;
  if (reversed) std::reverse(dashes.begin(), dashes.end());
  for (double d : dashes) s += "," + fmt4(d);
  return s;
}

bool solid_name(const std::string& n) {
  return n == "SOLID" || n == "_SOLID" || n.compare(0, 5, "SOLID") == 0;
}

COLORREF rgb_of(const OdCmColor& c) {
  return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

// The picture a drawing names: relative names beside the drawing, and a name that is not
// found as written (a Windows path, another machine's folder) looked for beside the drawing
// by its last component. Only regular files: a device or a pipe would block or never end.
fs::path image_file(const std::string& stored, const std::string& drawing) {
  std::string name = stored;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) return {};
  const fs::path base = fs::u8path(drawing).parent_path();
  fs::path as_written = fs::u8path(name);
  if (as_written.is_relative()) as_written = base / as_written;
  const fs::path beside = base / fs::u8path(name).filename();
  for (const fs::path& p : {as_written, beside}) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  }
  return {};
}

}  // namespace

void import_hatch(Entity_Job& job) {
  // FILLMODE only says how fills are shown; the hatch is converted either way.
  const auto& h = static_cast<const OdDbHatch&>(job.ent);
  const double z = h.elevation();
  const std::string name = kit_text(h.patternName());
  const bool solid = solid_name(name) && !h.isGradient();
  std::vector<Piece> closed_loops;
  for (int i = 0; i < h.numLoops(); ++i) {
    const OdDbHatchLoop& loop = h.loopAt(i);
    if (!loop_taken(h.hatchStyle(), loop.type)) continue;
    if (loop.type & OdDbHatch::kPolyline) {
      job.ctx.kind = "hatch_polyline";
      Piece p;
      p.closed = true;
      const size_t n = loop.vertices.size();
      const bool bulged = loop.bulges.size() == n;
      Zy_Loop tmp;
      for (size_t k = 0; k < n; ++k) {
        const OdGePoint2d& v = loop.vertices[k];
        const double b = bulged ? loop.bulges[k] : 0.0;
        if (b == 0 || !finite(b)) {
          p.pts.emplace_back(v.x, v.y, z);
          continue;
        }
        const OdGePoint2d& w = loop.vertices[(k + 1) % n];
        GX_Pline_Pos a, e;
        a.pos = Zy_Pt(v.x, v.y, z), a.bulge = b;
        e.pos = Zy_Pt(w.x, w.y, z);
        Zy_Loop arc;
        convert_arc_2_lines(a, e, &arc);
        const Zy_Loop_Node* node = arc.head();
        for (int m = 0; m < arc.count() && node; ++m, node = node->next())
          p.pts.push_back(node->pt);
      }
      if (!p.pts.empty()) closed_loops.push_back(std::move(p));
      continue;
    }
    // The edges of one loop are one boundary: joined end to end in any order.
    std::vector<Piece> pieces;
    for (const OdDbHatchEdge& e : loop.edges) {
      Points pts = edge_points(job.ctx, e, z);
      if (pts.size() < 2) continue;
      const bool whole = same(pts.front(), pts.back());
      if (whole) pts.pop_back();
      pieces.push_back({std::move(pts), whole});
    }
    for (Piece& p : chain(std::move(pieces))) {
      // A solid fill cannot take a boundary that does not close.
      if (p.closed || !solid) closed_loops.push_back(std::move(p));
      else job.ctx.note_unusable("{boundary of a solid fill that does|boundaries of solid fills that do} not close");
    }
  }
  job.ctx.kind = "hatch";
  if (closed_loops.empty()) return;

  auto hatch = std::make_unique<GX_Hatch>();
  for (Piece& p : closed_loops) {
    auto* l = new Zy_Loop();
    for (const Zy_Pt& q : p.pts) l->add(q, 0);
    l->closed(p.closed);
    hatch->loop_add(l);
  }
  GX_Hatch_Type& def = *hatch->get_hatchtype();
  const OdHatchPattern& lines = h.patternDefinitionLines();
  if (!solid)
    for (const OdHatchPatternLine& l : lines)
      def.add_define_string(pattern_line(l, lines.front().m_basePoint));
  def.name(name);
  def.scale(1.0);
  def.angle(0.0);
  def.savedwg_angle(h.patternAngle());
  def.savedwg_scale(h.patternScale());
  def.patterntype(int32_t(h.patternType()));
  if (h.isGradient()) {
    hatch->is_gradient(true);
    hatch->gradient_angle(h.gradientAngle());
    hatch->gradient_name(kit_text(h.gradientName()).c_str());
    hatch->gradient_shift(h.gradientShift());
    std::vector<OdCmColor> colours;
    std::vector<double> values;
    h.getGradientColors(colours, values);
    if (!colours.empty()) hatch->gradient_color0(int32_t(rgb_of(colours.front())));
    if (colours.size() > 1) hatch->gradient_color1(int32_t(rgb_of(colours[1])));
  }
  file_entity(job, std::move(hatch), attr_scale | attr_width);
}

void import_image(Entity_Job& job) {
  const auto& img = static_cast<const OdDbRasterImage&>(job.ent);
  auto def = odOpen<OdDbRasterImageDef>(img.imageDefId());
  job.ctx.used_image_defs.insert(img.imageDefId().getHandle());
  if (!def) return;
  const std::string stored = odUtf8(def->sourceFileName());
  const fs::path file = image_file(stored, odUtf8(job.ctx.db.getFilename()));
  const std::vector<OdGePoint3d> c = img.corners();  // origin, +u, +u+v, +v
  if (c.size() < 4) return;
  const OdGePoint3d o = c[0];
  const double w = std::hypot(c[1].x - o.x, c[1].y - o.y);
  const double ht = std::hypot(c[3].x - o.x, c[3].y - o.y);
  if (!(w > 0) || !(ht > 0)) return;
  auto image = std::make_unique<GX_Image>();
  bool found = !file.empty();
  bool cut = false;  // found, but beyond the drawing's picture budget
  if (found) {
    const std::string local = zy::utf8_to_cp936(file.string());
    image->set_filename(local.c_str());
    const int type = std::max(FindImageType(local.c_str()), 0);
    image->image_format(uint16_t(type));
    const bool meta = is_file_ext(local.c_str(), "emf") || is_file_ext(local.c_str(), "wmf");
    found = meta ? image->LoadPictureFile(local.c_str())
                 : image->init_cximage(local.c_str(), type, job.ctx.pictures);
    cut = !found && !meta && job.ctx.pictures.get(local, type).cut;
  }
  if (!found) {
    // Kept with the path the file gives, and shown as its frame and file name.
    if (stored.empty()) return;
    image = std::make_unique<GX_Image>();
    const std::string local = zy::utf8_to_cp936(stored);
    image->set_filename(local.c_str());
    image->image_format(uint16_t(std::max(FindImageType(local.c_str()), 0)));
    image->picture_not_found();
    if (!cut) job.ctx.note_missing_file(stored);
  }
  // The centre of the placed picture, halfway along both of its directions, turned as its
  // width direction is.
  image->center(Zy_Pt((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, o.z));
  image->width(w);
  image->height(ht);
  image->angle(direction_angle(c[1].x - o.x, c[1].y - o.y));
  if (found && img.isClipped() && img.clipBoundary().size() >= 2) {
    // Both keep pixels from the picture's top left; the file's count from pixel centres.
    const auto& cb = img.clipBoundary();
    Zy_Pt_List pts;
    auto add = [&pts](double u, double v) { pts.add_tail(Zy_Pt(u + 0.5, v + 0.5, 0)); };
    if (img.clipBoundaryType() == OdDbRasterImage::kRect && cb.size() == 2) {
      add(cb[0].x, cb[0].y), add(cb[1].x, cb[0].y), add(cb[1].x, cb[1].y), add(cb[0].x, cb[1].y);
    } else {
      for (const OdGePoint2d& p : cb) add(p.x, p.y);
    }
    Zy_Void_List lists;
    lists.add(&pts);
    image->loop_list(lists);
    image->is_clipped(true);
  }
  Entity_Common c2 = job.common;
  c2.line_scale = 1.0 / job.ctx.ltscale;  // the line scale is 1 whatever LTSCALE says
  file_entity(job, std::move(image), attr_scale, c2, job.ent);
}

void import_ole(Entity_Job& job) {
  const auto& f = static_cast<const OdDbOle2Frame&>(job.ent);
  // The compound document is kept as it is and never run; the frame shows where it sits.
  OdMemoryStreamPtr doc = OdMemoryStream::createNew(2048);
  f.getCompoundDocument(doc.get());
  const std::vector<uint8_t> bytes = doc->contents();
  // An empty frame's document, which holds no object.
  constexpr size_t kEmptyDocument = 11304;
  if (bytes.empty() || bytes.size() == kEmptyDocument || bytes.size() > size_t(INT32_MAX)) return;
  const OdDbOle2Frame::Rect r = f.position();
  auto ole = std::make_unique<GX_Ole>();
  ole->set_data(bytes.data(), int(bytes.size()));
  ole->set_upleft(Zy_Pt(r.upLeft.x, r.upLeft.y, 0));
  ole->set_width(std::fabs(r.lowRight.x - r.lowLeft.x));
  ole->set_height(std::fabs(r.upRight.y - r.lowLeft.y));
  file_entity(job, std::move(ole), attr_none);
}

}  // namespace zydwg
