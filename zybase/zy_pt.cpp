#include "zybase/zy_pt.h"

#include <cmath>
#include <numbers>

#include "zybase/zy_globals.h"

Zy_Pt::Zy_Pt(const Zy_Vec& v) : x(v.x), y(v.y), z(v.z) {}

Zy_Pt& Zy_Pt::operator+=(const Zy_Vec& v) {
  x += v.x; y += v.y; z += v.z;
  return *this;
}

Zy_Pt& Zy_Pt::operator-=(const Zy_Vec& v) {
  x -= v.x; y -= v.y; z -= v.z;
  return *this;
}

double Zy_Pt::distance(const Zy_Pt& q) const { return (*this - q).len(); }

double Zy_Vec::len() const { return std::sqrt(x * x + y * y + z * z); }

bool Zy_Vec::normalise() {
  const double l = len();
  if (!(l > resmch)) return false;
  x /= l; y /= l; z /= l;
  return true;
}

double Zy_Vec::angle2D() const {
  if (x == 0.0 && y == 0.0) return 0.0;
  double a = std::atan2(y, x);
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

Zy_Vec operator-(const Zy_Pt& a, const Zy_Pt& b) { return Zy_Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
Zy_Pt operator+(const Zy_Pt& p, const Zy_Vec& v) { return Zy_Pt(p.x + v.x, p.y + v.y, p.z + v.z); }
Zy_Pt operator+(const Zy_Vec& v, const Zy_Pt& p) { return p + v; }
Zy_Pt operator-(const Zy_Pt& p, const Zy_Vec& v) { return Zy_Pt(p.x - v.x, p.y - v.y, p.z - v.z); }
Zy_Vec operator+(const Zy_Vec& a, const Zy_Vec& b) { return Zy_Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
Zy_Vec operator-(const Zy_Vec& a, const Zy_Vec& b) { return Zy_Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
Zy_Vec operator*(const Zy_Vec& v, double s) { return Zy_Vec(v.x * s, v.y * s, v.z * s); }
Zy_Vec operator*(double s, const Zy_Vec& v) { return v * s; }
Zy_Vec operator/(const Zy_Vec& v, double s) { return Zy_Vec(v.x / s, v.y / s, v.z / s); }

Zy_Vec cross(const Zy_Vec& a, const Zy_Vec& b) {
  return Zy_Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Zy_Vec operator*(const Zy_Vec& a, const Zy_Vec& b) { return cross(a, b); }
double dot(const Zy_Vec& a, const Zy_Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double operator%(const Zy_Vec& a, const Zy_Vec& b) { return dot(a, b); }

bool operator==(const Zy_Pt& a, const Zy_Pt& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool operator==(const Zy_Vec& a, const Zy_Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool same_point(const Zy_Pt& p, const Zy_Pt& q, double tol) {
  if (tol < 0.0) tol = resabs;
  return (p - q).len() <= tol;
}

bool same_vector(const Zy_Vec& a, const Zy_Vec& b, double tol) {
  if (tol < 0.0) tol = resabs;
  return (a - b).len() <= tol;
}

Zy_Pt mid_point(const Zy_Pt& a, const Zy_Pt& b) {
  return Zy_Pt((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
}
