// Dash lengths against python3-ezdxf's line-type renderer. ezdxf starts the pattern at the
// polyline's start, the kernel centres it; so ezdxf runs on the same line extended backwards
// to the kernel's pattern origin, and the pieces that lie wholly inside (neither touching the
// ends nor cut by them) must coincide.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/db/gx_line_type.h"
#include "zybase/zy_pt_set.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool ezdxf_available() {
  std::string cmd = std::string(kPython) + " -c 'import ezdxf' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// Intervals (start, end) along the x axis from ezdxf for a line from `from` to `to`.
std::vector<std::pair<double, double>> ezdxf_pieces(const std::vector<double>& dashes,
                                                    double from, double to) {
  std::ostringstream py;
  py.precision(17);
  py << kPython << " -c '"
     << "from ezdxf.render.linetypes import LineTypeRenderer\n"
     << "r = LineTypeRenderer([";
  for (double d : dashes) py << d << ",";
  py << "])\n"
     << "for s, e in r.line_segments([(" << from << ",0),(" << to << ",0)]):\n"
     << "  print(repr(s.x), repr(e.x))\n'";
  std::vector<std::pair<double, double>> out;
  FILE* p = popen(py.str().c_str(), "r");
  if (!p) return out;
  double a, b;
  while (std::fscanf(p, "%lf %lf", &a, &b) == 2) out.emplace_back(a, b);
  pclose(p);
  return out;
}

TEST(DashAgainstEzdxf, InteriorPiecesCoincide) {
  if (!ezdxf_available()) GTEST_SKIP() << "python3-ezdxf is not installed";
  struct Case {
    const char* def;
    std::vector<double> ezdxf_dashes;  // alternating dash and gap lengths
    double length, scale;
  } cases[] = {
      {"A,.5,-.25", {0.5, 0.25}, 23.7, 1.0},
      {"A,1.25,-.25,.25,-.25", {1.25, 0.25, 0.25, 0.25}, 41.3, 1.0},
      {"A,.5,-.25,0,-.25", {0.5, 0.25, 0.0, 0.25}, 17.05, 2.0},
      {"A,1.25,-.25,.25,-.25,.25,-.25", {1.25, 0.25, 0.25, 0.25, 0.25, 0.25}, 52.9, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    GX_Line_Type t;
    t.init_data(c.def);
    Zy_Pt line[] = {Zy_Pt(0, 0, 0), Zy_Pt(c.length, 0, 0)};
    Zy_Pt_Sets out;
    ASSERT_TRUE(t.render_line_type(line, 2, c.scale, out, false, true));
    std::vector<std::pair<double, double>> ours;
    for (int i = 0; i < out.set_count(); ++i)
      ours.emplace_back(out.set_points(i)[0].x, out.set_points(i)[out.count(i) - 1].x);
    ASSERT_GE(ours.size(), 4u);

    // The first piece is the head dash cut short; the pattern's origin lies one head length
    // before its end.
    const double unit = t.pattern_length() * c.scale;
    const double head = c.ezdxf_dashes[0] * c.scale;
    double origin = ours.front().second - head;
    while (origin > 0.0) origin -= unit;
    std::vector<double> scaled;
    for (double d : c.ezdxf_dashes) scaled.push_back(d * c.scale);
    auto theirs = ezdxf_pieces(scaled, origin, c.length);
    ASSERT_FALSE(theirs.empty());

    const double lo = ours.front().second, hi = ours.back().first;
    std::vector<std::pair<double, double>> a(ours.begin() + 1, ours.end() - 1), b;
    for (auto& piece : theirs)
      if (piece.first > lo + 1e-9 && piece.second < hi - 1e-9) b.push_back(piece);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_NEAR(a[i].first, b[i].first, 1e-9) << i;
      EXPECT_NEAR(a[i].second, b[i].second, 1e-9) << i;
    }
  }
}

}  // namespace
