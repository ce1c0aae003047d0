/*
 * Scales vectors to unit length, measures plane angles and compares points and vectors within a
 * tolerance; both unit-vector constructors rely on normalise reporting failure.
 */
#include "zybase/zy_pt.h"

#include <cmath>
#include <numbers>

#include "zybase/zy_globals.h"

bool Zy_Vec::normalise() {
  const double l = len();
  // The negated test also refuses a NaN length, so no division by it happens.
  if (!(l > resmch)) return false;
  x /= l; y /= l; z /= l;
  return true;
}

double Zy_Vec::angle2D() const {
  if (x == 0.0 && y == 0.0) return 0.0;
  double a = std::atan2(y, x);
  // (0, -1) gives -pi/2, which becomes 3pi/2.
  if (a < 0.0) a += 2.0 * std::numbers::pi;
  // atan2 of a tiny negative y gives a value that rounds to exactly 2pi.
  if (a >= 2.0 * std::numbers::pi) a = 0.0;
  return a;
}

Zy_Uvec::Zy_Uvec(double vx, double vy, double vz) : Zy_Vec(vx, vy, vz) {
  if (!normalise()) x = y = z = 0.0;
}

Zy_Uvec::Zy_Uvec(const Zy_Vec& v) : Zy_Vec(v) {
  if (!normalise()) x = y = z = 0.0;
}

bool same_point(const Zy_Pt& p, const Zy_Pt& q, double tol) {
  if (tol < 0.0) tol = resabs;
  return (p - q).len() <= tol;
}

bool same_vector(const Zy_Vec& a, const Zy_Vec& b, double tol) {
  if (tol < 0.0) tol = resabs;
  return (a - b).len() <= tol;
}
