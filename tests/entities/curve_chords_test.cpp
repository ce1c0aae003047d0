// Circles and arcs large on screen: the chords a frame draws stay within half a pixel of the
// curve, whatever the zoom, while the display list built once stays as it was.

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entity_test_util.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "zybase/zy_tran.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The points of every polyline the recording logged, in order.
std::vector<std::vector<POINT>> logged_polylines(HDC dc) {
  std::vector<std::vector<POINT>> out;
  for (const std::string& line : zy_recording_log(dc)) {
    if (line.rfind("Polyline(", 0) != 0) continue;
    std::vector<POINT> pts;
    std::istringstream in(line.substr(9));
    char c = 0;
    LONG x = 0, y = 0;
    while (in >> c && c == '(' && in >> x >> c >> y >> c) {
      pts.push_back(POINT{x, y});
      in >> c;  // ',' or the closing ')'
    }
    out.push_back(pts);
  }
  return out;
}

struct Drawn {
  int chords = 0;
  double worst_px = 0;  // largest distance of a chord from the curve
  double off_px = 0;    // largest distance of a drawn point from the curve (pixel snapping)
};

// Draws `e` under `view` on a recording device and measures the chords against the circle
// of `radius_px` about `centre_px` over `sweep` radians. The chords are equal in angle (their
// ends are checked to lie on the curve), so the widest lies r (1 - cos(sweep / 2n)) inside.
Drawn measure(GX_Circle& e, const Zy_Tran& view, double radius_px, double sweep, bool closed) {
  HDC dc = zy_create_recording_dc(1000, 1000);
  Zy_Qdc q;
  Zy_Tran v = view;
  e.draw(dc, q, v);
  const auto lines = logged_polylines(dc);
  DeleteDC(dc);
  Drawn d;
  if (lines.size() != 1) {
    ADD_FAILURE() << "polylines drawn: " << lines.size();
    return d;
  }
  const Zy_Pt c = e.center() * view;
  for (const POINT& p : lines[0])
    d.off_px = std::max(d.off_px, std::fabs(std::hypot(p.x - c.x, p.y - c.y) - radius_px));
  // A closed outline repeats its second point as a joint.
  d.chords = int(lines[0].size()) - (closed ? 2 : 1);
  d.worst_px = radius_px * (1.0 - std::cos(sweep / (2.0 * d.chords)));
  return d;
}

TEST(GX_Curve_Chords, DrawnChordsStayWithinHalfAPixelAtEveryZoom) {
  Context_Scope ctx;
  struct Case {
    bool arc;
    double radius, zoom;
    int display_points;  // as built, whatever the zoom
  } cases[] = {
      {false, 10, 1, 60},       // 10 px: the display list is fine as it is
      {false, 1, 60, 60},       // 60 px
      {false, 1, 331, 60},      // 331 px: 59 chords lie 0.47 px inside, still enough
      {false, 1, 1000, 60},     // 59 chords would lie 1.4 px inside
      {false, 0.01, 1e6, 60},   // 10 000 px
      {true, 1, 20, 30},        // a 350 degree arc of 20 px
      {true, 1, 331, 30},       // 29 chords would lie 1.8 px inside
      {true, 1, 1000, 30},
      {true, 1e-3, 1e7, 30},
  };
  std::printf("  kind    radius px  chords  largest chord distance px\n");
  for (const auto& c : cases) {
    std::unique_ptr<GX_Circle> e;
    const double sweep = c.arc ? 350.0 / 180.0 * kPi : 2.0 * kPi;
    if (c.arc)
      e = std::make_unique<GX_Arc>(Zy_Pt(0.3, -0.2), c.radius, 0.2, 0.2 + sweep);
    else
      e = std::make_unique<GX_Circle>(Zy_Pt(0.3, -0.2), c.radius);
    e->build_draw();
    ASSERT_EQ(e->segment_set().count(), c.display_points);
    const Zy_Pt first = e->segment_set()[0];
    const Zy_Tran view = scale_transf(c.zoom) * translate_transf(Zy_Vec(500, 500, 0));
    const double radius_px = c.radius * c.zoom;
    const Drawn d = measure(*e, view, radius_px, sweep, !c.arc);
    std::printf("  %-6s %10.0f %7d %10.3f\n", c.arc ? "arc" : "circle", radius_px, d.chords,
                d.worst_px);
    EXPECT_LE(d.worst_px, 0.5) << radius_px;
    EXPECT_LE(d.off_px, 1.5) << radius_px;  // the ends snap to whole pixels
    // Never fewer chords than the display list holds.
    EXPECT_GE(d.chords, c.display_points - 1) << radius_px;
    // The frame leaves the entity as it was built.
    EXPECT_EQ(e->segment_set().count(), c.display_points);
    EXPECT_EQ(e->segment_set()[0], first);
  }
}

TEST(GX_Curve_Chords, HugeRadiiAreCappedAndTheCountRuleHoldsItsBounds) {
  Context_Scope ctx;
  GX_Circle e(Zy_Pt(0, 0), 1.0);
  e.build_draw();
  // 10^7 pixels: some 9900 chords would be needed.
  const Zy_Tran view = scale_transf(1e7);
  const Drawn d = measure(e, view, 1e7, 2.0 * kPi, true);
  EXPECT_EQ(d.chords, gx_curve::kMaxViewChords);

  struct Rule {
    double radius_px, sweep;
    int held, chords;
  } rules[] = {
      {0.4, 2 * kPi, 59, 0},                           // under a pixel: nothing to add
      {100, 2 * kPi, 59, 0},                           // 59 chords lie 0.28 px inside
      {331, 2 * kPi, 59, 0},                           // 0.47 px inside
      {1000, 2 * kPi, 59, 100},                        // ceil(2 pi / (2 acos(1 - 0.5 / 1000)))
      {1000, 2 * kPi, 200, 0},                         // a finer display list is kept
      {331, 350.0 / 180.0 * kPi, 29, 56},
      {1e30, 2 * kPi, 59, gx_curve::kMaxViewChords},   // capped
      {std::nan(""), 2 * kPi, 59, 0},
      {331, 0.0, 59, 0},
  };
  for (const auto& r : rules)
    EXPECT_EQ(gx_curve::view_chords(r.radius_px, r.sweep, r.held), r.chords) << r.radius_px;
}

}  // namespace
