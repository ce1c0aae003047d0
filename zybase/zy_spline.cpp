/*
 * Builds B-spline curves and flattens them into malloc'd point arrays. gr_splinegen1 takes control
 * points, with optional weights and knots; Generate_Spline takes fit points and first solves for
 * the control points of a curve through them. Above degree 1 both fill a Curve and pass it with a
 * list of parameter breaks to sample, which calls Curve::eval, and that finds the knot span and
 * its basis functions. The fit points must be in input_ before generate runs.
 */
#include "zybase/zy_spline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

bool finite(const Zy_Pt& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z); }

// Knot span index i with knots[i] <= u < knots[i + 1], limited to [p, n - 1] where n is the
// control point count (the last span takes u = its end).
int find_span(int n, int p, double u, const std::vector<double>& U) {
  // At or past the end of the domain the half-open rule finds no span, so this steps back over
  // zero-length spans to the last one that has a length.
  if (u >= U[static_cast<size_t>(n)]) {
    int i = n - 1;
    while (i > p && U[static_cast<size_t>(i)] >= U[static_cast<size_t>(n)]) --i;
    return i;
  }
  // The mirror case at the start: steps forward over repeated knots to the first span with a
  // length.
  if (u <= U[static_cast<size_t>(p)]) {
    int i = p;
    while (i < n - 1 && U[static_cast<size_t>(i + 1)] <= u) ++i;
    return i;
  }
  // Bisection keeps U[lo] <= u < U[hi]. On repeated knots lo moves to the last of them, so the
  // span found is never empty.
  int lo = p, hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (u < U[static_cast<size_t>(mid)]) hi = mid; else lo = mid;
  }
  return lo;
}

// The p + 1 non-zero basis functions at u in span i (Cox-de Boor, triangular scheme).
void basis_funs(int i, double u, int p, const std::vector<double>& U, double* N) {
  // p must not exceed ZY_SPLINE_MAX_DEGREE, here and for the caller's N, as nothing checks it at
  // this point.
  double left[ZY_SPLINE_MAX_DEGREE + 1];
  double right[ZY_SPLINE_MAX_DEGREE + 1];
  N[0] = 1.0;
  // Each pass raises the degree by one in place; saved carries the part of the old N[r] that
  // belongs to the next entry. For p = 1 on the span [0, 1], u = 0.25 gives N = 0.75, 0.25.
  for (int j = 1; j <= p; ++j) {
    left[j] = u - U[static_cast<size_t>(i + 1 - j)];
    right[j] = U[static_cast<size_t>(i + j)] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double den = right[r + 1] + left[j - r];
      // A zero denominator comes from repeated knots; the term then counts as 0.
      const double tmp = den != 0.0 ? N[r] / den : 0.0;
      N[r] = saved + right[r + 1] * tmp;
      saved = left[j - r] * tmp;
    }
    N[j] = saved;
  }
}

// A curve ready for evaluation: U holds ctl.size() + p + 1 non-decreasing knots, and w is empty or
// as long as ctl.
struct Curve {
  int p = 0;
  std::vector<Zy_Pt> ctl;
  std::vector<double> w;  // empty: all 1
  std::vector<double> U;

  Zy_Pt eval(double u) const {
    const int n = static_cast<int>(ctl.size());
    const int span = find_span(n, p, u, U);
    double N[ZY_SPLINE_MAX_DEGREE + 1];
    basis_funs(span, u, p, U, N);
    double x = 0, y = 0, z = 0, ws = 0;
    for (int j = 0; j <= p; ++j) {
      // Only the p + 1 control points ending at index span act on this span.
      const size_t k = static_cast<size_t>(span - p + j);
      const double wk = w.empty() ? 1.0 : w[k];
      const double b = N[j] * wk;
      x += b * ctl[k].x;
      y += b * ctl[k].y;
      z += b * ctl[k].z;
      ws += b;
    }
    if (ws == 0.0) return ctl[static_cast<size_t>(span)];
    // Dividing by the weighted basis sum makes the curve rational; with no weights the sum is 1 up
    // to rounding.
    return Zy_Pt(x / ws, y / ws, z / ws);
  }
};

int segments_per_span(double g) {
  if (!(g >= 1.0)) g = 1.0;  // also catches NaN
  // g = 1 gives 8 segments and g = 2.5 gives 20; from g = 8 on the limit of 64 holds. The limit is
  // applied before the cast, so an infinite g cannot overflow the int.
  const double s = std::ceil(8.0 * g);
  return static_cast<int>(std::min(s, 64.0));
}

// Samples the curve over the parameter breaks (strictly increasing), seg segments each,
// lowering seg to stay within the output cap. The result is malloc'd.
Zy_Pt* sample(const Curve& c, const std::vector<double>& breaks, int seg, int& count) {
  count = 0;
  const long long spans = static_cast<long long>(breaks.size()) - 1;
  if (spans < 1) return nullptr;
  // Even one segment per span needs spans + 1 points, so beyond that the call fails instead of
  // skipping breaks.
  if (spans + 1 > ZY_SPLINE_MAX_OUTPUT) return nullptr;
  while (seg > 1 && spans * seg + 1 > ZY_SPLINE_MAX_OUTPUT) --seg;
  const long long total = spans * seg + 1;
  auto* out = static_cast<Zy_Pt*>(std::malloc(sizeof(Zy_Pt) * static_cast<size_t>(total)));
  if (!out) return nullptr;
  long long k = 0;
  for (long long s = 0; s < spans; ++s) {
    const double a = breaks[static_cast<size_t>(s)], b = breaks[static_cast<size_t>(s + 1)];
    // Each span writes its start but not its end, so a shared break appears once and break s lands
    // at index s * seg. Three spans of 8 segments give 25 points with breaks at 0, 8, 16 and 24.
    // generate relies on this layout.
    for (int i = 0; i < seg; ++i) out[k++] = c.eval(a + (b - a) * i / seg);
  }
  out[k++] = c.eval(breaks.back());
  count = static_cast<int>(k);
  return out;
}

// Solves A x = rhs for a banded matrix (half bandwidth bw) without pivoting, which is sound
// for B-spline collocation matrices (totally positive). Rows are stored as full rows of the
// band: A(i, j) = band[i * width + (j - i + bw)]. False on a zero pivot.
bool solve_banded(int n, int bw, std::vector<double>& band, std::vector<Zy_Pt>& rhs) {
  // at() is valid only for |j - i| <= bw; the loop limits below keep to that. With bw = 1 a row
  // has three slots and the diagonal is slot 1.
  const int width = 2 * bw + 1;
  auto at = [&](int i, int j) -> double& {
    return band[static_cast<size_t>(i) * width + static_cast<size_t>(j - i + bw)];
  };
  for (int k = 0; k < n; ++k) {
    const double piv = at(k, k);
    if (std::fabs(piv) < 1e-14) return false;
    // Only the bw rows below the pivot can hold a non-zero in column k, and the pivot row ends at
    // column k + bw, so elimination never fills in outside the band. Both band and rhs are
    // overwritten.
    for (int i = k + 1; i <= std::min(n - 1, k + bw); ++i) {
      const double f = at(i, k) / piv;
      if (f == 0.0) continue;
      for (int j = k; j <= std::min(n - 1, k + bw); ++j) at(i, j) -= f * at(k, j);
      rhs[static_cast<size_t>(i)] -= Zy_Vec(rhs[static_cast<size_t>(k)]) * f;
    }
  }
  // Back substitution from the last row up: the entries of rhs after k are already solutions, for
  // x, y and z together.
  for (int k = n - 1; k >= 0; --k) {
    Zy_Vec s(rhs[static_cast<size_t>(k)]);
    for (int j = k + 1; j <= std::min(n - 1, k + bw); ++j)
      s -= Zy_Vec(rhs[static_cast<size_t>(j)]) * at(k, j);
    rhs[static_cast<size_t>(k)] = Zy_Pt(s / at(k, k));
  }
  return true;
}

}  // namespace

// Matches the malloc in sample and generate, so delete must not be used on those arrays. Null is
// allowed.
void zy_base_free_array(void* array) { std::free(array); }

// Returns 1 with a point array the caller must free, or 0 with a null array and a count of 0. ctl
// holds three doubles for each control point.
int gr_splinegen1(int degree, int flag, int nknots, const double* knots, double fittol, int nctl,
                  const double* ctl, const double* weights, double reserved, double g,
                  int& out_count, Zy_Pt*& out_pts) {
  out_count = 0;
  out_pts = nullptr;
  if (degree < 1 || degree > ZY_SPLINE_MAX_DEGREE || !ctl || nctl < degree + 1 ||
      nctl > ZY_MAX_POINTS)
    return 0;
  Curve c;
  c.p = degree;
  c.ctl.resize(static_cast<size_t>(nctl));
  for (int i = 0; i < nctl; ++i) {
    c.ctl[static_cast<size_t>(i)] = Zy_Pt(ctl[3 * i], ctl[3 * i + 1], ctl[3 * i + 2]);
    const Zy_Pt& q = c.ctl[static_cast<size_t>(i)];
    if (!finite(q)) return 0;
  }
  // Strictly positive weights keep the divisor in Curve::eval above zero.
  if (weights) {
    c.w.assign(weights, weights + nctl);
    for (double w : c.w)
      if (!(w > 0.0) || !std::isfinite(w)) return 0;
  }
  const int m = nctl + degree + 1;
  if (nknots == 0) {
    // Clamped and uniform.
    c.U.assign(static_cast<size_t>(m), 0.0);
    // The number of non-empty spans. Degree 3 with 5 control points has 9 knots and 2 spans: four
    // zeros, 0.5, four ones.
    const int inner = nctl - degree;
    for (int i = 0; i < m; ++i) {
      if (i <= degree) c.U[static_cast<size_t>(i)] = 0.0;
      else if (i >= nctl) c.U[static_cast<size_t>(i)] = 1.0;
      else c.U[static_cast<size_t>(i)] = static_cast<double>(i - degree) / inner;
    }
  } else {
    if (nknots != m || !knots) return 0;
    c.U.assign(knots, knots + m);
    for (int i = 0; i < m; ++i) {
      if (!std::isfinite(c.U[static_cast<size_t>(i)])) return 0;
      // Equal neighbours are allowed as repeated knots; a falling value would break the search in
      // find_span.
      if (i > 0 && c.U[static_cast<size_t>(i)] < c.U[static_cast<size_t>(i - 1)]) return 0;
    }
  }
  // The curve is defined only between these two knots; those outside just shape the end basis
  // functions.
  const double u0 = c.U[static_cast<size_t>(degree)], u1 = c.U[static_cast<size_t>(nctl)];
  if (!(u1 > u0)) return 0;
  std::vector<double> breaks;
  for (int i = degree; i <= nctl; ++i) {
    const double u = c.U[static_cast<size_t>(i)];
    // Repeated knots are taken once, as sample needs strictly increasing breaks.
    if (breaks.empty() || u > breaks.back()) breaks.push_back(u);
  }
  Zy_Pt* pts = sample(c, breaks, segments_per_span(g), out_count);
  if (!pts) {
    out_count = 0;
    return 0;
  }
  out_pts = pts;
  return 1;
}

Generate_Spline::Generate_Spline(int degree, int count, double tol, const Zy_Vec& start_tangent,
                                 const Zy_Vec& end_tangent, int flag, double g)
    : degree_(degree), tol_(tol > 0.0 ? tol : resabs), t1_(start_tangent), t2_(end_tangent),
      g_(g) {
  // A count out of range leaves input_ empty, and generate then returns false.
  if (count > 0 && count <= ZY_SPLINE_MAX_FIT) input_.resize(static_cast<size_t>(count));
}

bool Generate_Spline::generate() {
  out_count_ = 0;
  out_ = nullptr;
  ctl_.clear();
  knots_.clear();
  curve_degree_ = 0;
  // Filtering shrinks this copy, so input_ keeps its points.
  std::vector<Zy_Pt> Q = input_;
  for (const Zy_Pt& q : Q)
    if (!finite(q)) return false;
  Q.resize(static_cast<size_t>(filter_same_points(Q.data(), static_cast<int>(Q.size()), tol_)));
  const int N = static_cast<int>(Q.size());
  if (N < 2 || degree_ < 1) return false;
  const int n = N - 1;
  // Chord-length parameters on [0, 1].
  std::vector<double> t(static_cast<size_t>(N), 0.0);
  // Points at 0, 3 and 4 on a line give L = 4 and the parameters 0, 0.75 and 1.
  double L = 0.0;
  for (int k = 1; k < N; ++k) {
    L += (Q[static_cast<size_t>(k)] - Q[static_cast<size_t>(k - 1)]).len();
    t[static_cast<size_t>(k)] = L;
  }
  if (!(L > 0.0) || !std::isfinite(L)) return false;
  for (double& v : t) v /= L;
  t.back() = 1.0;

  if (degree_ == 1) {
    ctl_ = Q;
    curve_degree_ = 1;
    // The parameters with both ends doubled: 0, 0.75, 1 becomes 0, 0, 0.75, 1, 1. The output is
    // the fit points themselves, so g_ has no effect here.
    knots_.assign(static_cast<size_t>(N + 2), 0.0);
    for (int k = 0; k < N; ++k) knots_[static_cast<size_t>(k + 1)] = t[static_cast<size_t>(k)];
    knots_.back() = 1.0;
    out_ = static_cast<Zy_Pt*>(std::malloc(sizeof(Zy_Pt) * static_cast<size_t>(N)));
    if (!out_) return false;
    std::memcpy(static_cast<void*>(out_), Q.data(), sizeof(Zy_Pt) * static_cast<size_t>(N));
    out_count_ = N;
    return true;
  }
  // n + 3 control points need degree <= n + 2.
  const int p = std::min({degree_, n + 2, ZY_SPLINE_MAX_DEGREE});

  // End derivatives in parameter units: a given direction takes the polygon's length.
  auto estimate = [&](bool at_start) {
    if (N == 2) return Zy_Vec((Q[1] - Q[0]) / 1.0);
    const size_t a = at_start ? 0 : static_cast<size_t>(n), b = at_start ? 1 : static_cast<size_t>(n - 1),
                 c = at_start ? 2 : static_cast<size_t>(n - 2);
    // At the end of the curve a, b, c run backwards, so the steps need absolute values; the chord
    // slopes then point backwards too, which the negated return corrects.
    const double d1 = std::fabs(t[b] - t[a]), d2 = std::fabs(t[c] - t[b]);
    const Zy_Vec q1 = (Q[b] - Q[a]) / d1, q2 = (Q[c] - Q[b]) / d2;
    // Derivative at the end of the parabola through the three points.
    Zy_Vec d = (q1 * (2 * d1 + d2) - q2 * d1) / (d1 + d2);
    return at_start ? d : -d;
  };
  Zy_Vec D0 = t1_, Dn = t2_;
  // A tangent of almost no length counts as not given. Otherwise only its direction is used: the
  // parameter covers a length of about L in one unit, so L is the natural speed.
  if (D0.len() <= resmch) D0 = estimate(true); else { D0.normalise(); D0 *= L; }
  if (Dn.len() <= resmch) Dn = estimate(false); else { Dn.normalise(); Dn *= L; }

  // Knots: n + 3 control points, degree p.
  const int ncp = n + 3;
  std::vector<double> U(static_cast<size_t>(ncp + p + 1), 0.0);
  for (int i = ncp; i < ncp + p + 1; ++i) U[static_cast<size_t>(i)] = 1.0;
  // Inner knots between the p + 1 zeros and p + 1 ones. Four fit points at degree 3 have 6 control
  // points and 10 knots, so the 2 inner ones are t[1] and t[2].
  const int inner = ncp - p - 1;
  if (p % 2 == 1) {
    for (int j = 0; j < inner; ++j) U[static_cast<size_t>(p + 1 + j)] = t[static_cast<size_t>(1 + j)];
  } else {
    // An even degree averages p neighbouring parameters, which puts knots between fit points: at
    // degree 2, the parameters 0, 0.75, 1 give 0.375 and 0.875.
    for (int j = 0; j < inner; ++j) {
      double s = 0.0;
      for (int i = j; i < j + p; ++i) s += t[static_cast<size_t>(std::min(i, n))];
      U[static_cast<size_t>(p + 1 + j)] = s / p;
    }
  }
  Curve c;
  c.p = p;
  c.U = U;
  c.ctl.assign(static_cast<size_t>(ncp), Zy_Pt());
  c.ctl[0] = Q[0];
  // A clamped curve starts with derivative p * (ctl[1] - ctl[0]) / U[p + 1]; solving for ctl[1]
  // gives this line, and the end is alike. For two points at 0 and 3, degree 3 and no tangents,
  // the control points are 0, 1, 2, 3.
  c.ctl[1] = Q[0] + D0 * (U[static_cast<size_t>(p + 1)] / p);
  c.ctl[static_cast<size_t>(ncp - 2)] = Q[static_cast<size_t>(n)] - Dn * ((1.0 - U[static_cast<size_t>(ncp - 1)]) / p);
  c.ctl[static_cast<size_t>(ncp - 1)] = Q[static_cast<size_t>(n)];
  // Interior fit points give rows for the unknown control points 2 .. n.
  const int unknowns = n - 1;
  if (unknowns > 0) {
    const int bw = p + 1;
    const int width = 2 * bw + 1;
    std::vector<double> band(static_cast<size_t>(unknowns) * width, 0.0);
    std::vector<Zy_Pt> rhs(static_cast<size_t>(unknowns));
    double Nb[ZY_SPLINE_MAX_DEGREE + 1];
    // Row k - 1 states that the curve passes through Q[k] at t[k].
    for (int k = 1; k <= n - 1; ++k) {
      const double u = t[static_cast<size_t>(k)];
      const int span = find_span(ncp, p, u, U);
      basis_funs(span, u, p, U, Nb);
      Zy_Vec r(Q[static_cast<size_t>(k)]);
      const int row = k - 1;
      for (int j = 0; j <= p; ++j) {
        const int col = span - p + j;  // control point index
        // The two control points at each end are already fixed, so their share moves to the
        // right-hand side.
        if (col == 0 || col == 1 || col == ncp - 2 || col == ncp - 1) {
          r -= Zy_Vec(c.ctl[static_cast<size_t>(col)]) * Nb[j];
        } else {
          const int uc = col - 2;
          // An entry outside the band would be written into another row's slots, so the fit fails
          // instead.
          if (uc - row > bw || row - uc > bw) return false;
          band[static_cast<size_t>(row) * width + static_cast<size_t>(uc - row + bw)] += Nb[j];
        }
      }
      rhs[static_cast<size_t>(row)] = Zy_Pt(r);
    }
    if (!solve_banded(unknowns, bw, band, rhs)) return false;
    // Unknown i is control point i + 2, the reverse of the col - 2 shift above.
    for (int i = 0; i < unknowns; ++i) c.ctl[static_cast<size_t>(i + 2)] = rhs[static_cast<size_t>(i)];
  }
  for (const Zy_Pt& q : c.ctl)
    if (!finite(q)) return false;

  // The breaks are the fit parameters, not the knots, so that every fit point falls on a sample.
  Zy_Pt* pts = sample(c, t, segments_per_span(g_), out_count_);
  if (!pts) {
    out_count_ = 0;
    return false;
  }
  // The fit points themselves, exactly.
  const int seg = (out_count_ - 1) / n;
  for (int k = 0; k < N; ++k) pts[static_cast<size_t>(k) * seg] = Q[static_cast<size_t>(k)];
  out_ = pts;
  curve_degree_ = p;
  ctl_ = c.ctl;
  knots_ = c.U;
  return true;
}
