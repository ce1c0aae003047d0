#pragma once

#include <cmath>

#include "zybase/zybase_export.h"

// Points, vectors and unit vectors: three doubles each, public so that callers and file
// records read them directly. Point - point is a vector, vector * vector the cross product,
// vector % vector the dot product. The arithmetic is inline: a frame maps millions of points,
// and a call across the library boundary for each costs more than the sum itself.

class Zy_Vec;

class ZYBASE_API Zy_Pt {
public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Zy_Pt() = default;
  constexpr Zy_Pt(double px, double py, double pz = 0.0) : x(px), y(py), z(pz) {}
  // The position a vector reaches from the origin.
  explicit Zy_Pt(const Zy_Vec& v);

  Zy_Pt& operator+=(const Zy_Vec& v);
  Zy_Pt& operator-=(const Zy_Vec& v);
  // Coordinate by index 0..2; any other index reads z.
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  void set(double px, double py, double pz = 0.0) { x = px; y = py; z = pz; }
  // Distance to q.
  double distance(const Zy_Pt& q) const;
};

class ZYBASE_API Zy_Vec {
public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Zy_Vec() = default;
  constexpr Zy_Vec(double vx, double vy, double vz = 0.0) : x(vx), y(vy), z(vz) {}
  // The vector from the origin to p.
  explicit Zy_Vec(const Zy_Pt& p) : x(p.x), y(p.y), z(p.z) {}

  double len() const { return std::sqrt(x * x + y * y + z * z); }
  double len_sq() const { return x * x + y * y + z * z; }
  // Scales to length 1 in place; a vector shorter than resmch stays as it is and the
  // result is false.
  bool normalise();
  // Direction of the x-y projection in radians, in [0, 2pi); 0 for a vector with no x-y part.
  double angle2D() const;
  bool is_zero(double tol) const { return len() <= tol; }

  Zy_Vec operator-() const { return Zy_Vec(-x, -y, -z); }
  Zy_Vec& operator+=(const Zy_Vec& v) { x += v.x; y += v.y; z += v.z; return *this; }
  Zy_Vec& operator-=(const Zy_Vec& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  Zy_Vec& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  Zy_Vec& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// A vector of length 1. Construction normalises; a zero vector (the default too) stays
// (0, 0, 0), which callers read as "no direction".
class ZYBASE_API Zy_Uvec : public Zy_Vec {
public:
  Zy_Uvec() = default;
  Zy_Uvec(double vx, double vy, double vz = 0.0);
  Zy_Uvec(const Zy_Vec& v);  // NOLINT: converting on purpose, as a unit vector is a vector
};

inline Zy_Pt::Zy_Pt(const Zy_Vec& v) : x(v.x), y(v.y), z(v.z) {}
inline Zy_Pt& Zy_Pt::operator+=(const Zy_Vec& v) {
  x += v.x; y += v.y; z += v.z;
  return *this;
}
inline Zy_Pt& Zy_Pt::operator-=(const Zy_Vec& v) {
  x -= v.x; y -= v.y; z -= v.z;
  return *this;
}

inline Zy_Vec operator-(const Zy_Pt& a, const Zy_Pt& b) { return Zy_Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Zy_Pt operator+(const Zy_Pt& p, const Zy_Vec& v) { return Zy_Pt(p.x + v.x, p.y + v.y, p.z + v.z); }
inline double Zy_Pt::distance(const Zy_Pt& q) const { return (*this - q).len(); }
inline Zy_Pt operator+(const Zy_Vec& v, const Zy_Pt& p) { return p + v; }
inline Zy_Pt operator-(const Zy_Pt& p, const Zy_Vec& v) { return Zy_Pt(p.x - v.x, p.y - v.y, p.z - v.z); }
inline Zy_Vec operator+(const Zy_Vec& a, const Zy_Vec& b) { return Zy_Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Zy_Vec operator-(const Zy_Vec& a, const Zy_Vec& b) { return Zy_Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Zy_Vec operator*(const Zy_Vec& v, double s) { return Zy_Vec(v.x * s, v.y * s, v.z * s); }
inline Zy_Vec operator*(double s, const Zy_Vec& v) { return v * s; }
inline Zy_Vec operator/(const Zy_Vec& v, double s) { return Zy_Vec(v.x / s, v.y / s, v.z / s); }
inline Zy_Vec cross(const Zy_Vec& a, const Zy_Vec& b) {
  return Zy_Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Cross product.
inline Zy_Vec operator*(const Zy_Vec& a, const Zy_Vec& b) { return cross(a, b); }
inline double dot(const Zy_Vec& a, const Zy_Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Dot product.
inline double operator%(const Zy_Vec& a, const Zy_Vec& b) { return dot(a, b); }

// Exact comparisons; use same_point for a tolerance.
inline bool operator==(const Zy_Pt& a, const Zy_Pt& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator==(const Zy_Vec& a, const Zy_Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// True when p and q are no further apart than tol (resabs when tol is negative).
ZYBASE_API bool same_point(const Zy_Pt& p, const Zy_Pt& q, double tol = -1.0);
// True when the vectors differ by no more than tol in length (resabs when negative).
ZYBASE_API bool same_vector(const Zy_Vec& a, const Zy_Vec& b, double tol = -1.0);
// The point halfway between a and b.
inline Zy_Pt mid_point(const Zy_Pt& a, const Zy_Pt& b) {
  return Zy_Pt((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
}
