#pragma once

#include <vector>

#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

// Most points one spline generator call returns; the sampling density drops to stay below.
inline constexpr int ZY_SPLINE_MAX_OUTPUT = 1 << 20;
// Most fit points Generate_Spline takes.
inline constexpr int ZY_SPLINE_MAX_FIT = 1 << 16;
// Highest degree the generators accept.
inline constexpr int ZY_SPLINE_MAX_DEGREE = 25;

// Frees an array that a spline generator returned (null is ignored).
ZYBASE_API void zy_base_free_array(void* array);

// Points of a NURBS curve. degree >= 1; ctl holds nctl points as x, y, z triples; weights
// holds nctl positive weights (null: all 1); knots holds nknots = nctl + degree + 1
// non-decreasing values (nknots 0: a clamped uniform vector is used). flag and reserved are
// accepted for the callers' sake and change nothing (the weights tell whether the curve is
// rational); fittol is not used for a curve given by control points. g (>= 1, smaller
// values read as 1) sets the density: every non-empty knot span inside the curve's domain
// gives ceil(8 g) segments, at most 64, fewer when the total would pass
// ZY_SPLINE_MAX_OUTPUT. The first point is the curve's start and the last its end.
// On success out_pts is a new array of out_count points (free it with zy_base_free_array)
// and the result is 1. Bad input gives 0, out_count 0 and out_pts null.
ZYBASE_API int gr_splinegen1(int degree, int flag, int nknots, const double* knots, double fittol,
                             int nctl, const double* ctl, const double* weights, double reserved,
                             double g, int& out_count, Zy_Pt*& out_pts);

// The B-spline through fit points with optional end tangents (global interpolation with end
// derivatives, chord-length parameters). Fill input_points() with the count points given to
// the constructor, then generate(). Fit points closer than tol (resabs when not positive) to
// the previous one are dropped first. A zero tangent is estimated from the first or last
// three points; a given tangent is used as a direction, its length set to the fit polygon's
// length. Odd degrees take the fit parameters as knots, even degrees averaged parameters.
// The output runs through every fit point, with the density rule of gr_splinegen1 applied to
// each interval between fit points. Degree 1 gives the fit polygon itself; one distinct
// point gives no curve. The degree is lowered when there are too few points for it.
// Ownership: the generator owns its input and the solved curve; the output array belongs to
// the caller, who frees it with zy_base_free_array (the generator never frees it).
class ZYBASE_API Generate_Spline {
public:
  Generate_Spline(int degree, int count, double tol, const Zy_Vec& start_tangent,
                  const Zy_Vec& end_tangent, int flag, double g);
  Generate_Spline(const Generate_Spline&) = delete;
  Generate_Spline& operator=(const Generate_Spline&) = delete;

  // count points to fill (none when the count was negative or above ZY_SPLINE_MAX_FIT).
  Zy_Pt* input_points() { return input_.empty() ? nullptr : input_.data(); }
  int input_count() const { return static_cast<int>(input_.size()); }

  // Computes the curve; false when there is none (output count 0).
  bool generate();
  int output_count() const { return out_count_; }
  Zy_Pt* output_points() const { return out_; }

  // The curve found by generate(): degree, control points and knots.
  int curve_degree() const { return curve_degree_; }
  const std::vector<Zy_Pt>& control_points() const { return ctl_; }
  const std::vector<double>& knots() const { return knots_; }

private:
  int degree_;
  double tol_;
  Zy_Vec t1_, t2_;
  double g_;
  std::vector<Zy_Pt> input_;
  int curve_degree_ = 0;
  std::vector<Zy_Pt> ctl_;
  std::vector<double> knots_;
  int out_count_ = 0;
  Zy_Pt* out_ = nullptr;
};
