#pragma once

#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

// Kind flags of a transform (Zy_Tran::flags). Callers test rotation with a mask of 0x3 and
// mirroring with a mask of 0xC.
enum : int {
  ZY_TRAN_ROTATE = 0x1,     // the linear part turns the plane (a half-turn included)
  ZY_TRAN_MIRROR = 0x4,     // the linear part reverses orientation (negative determinant)
  ZY_TRAN_SCALE = 0x10,     // uniform scale factor other than 1
  ZY_TRAN_SHEAR = 0x20,     // axes scaled unequally
  ZY_TRAN_TRANSLATE = 0x40  // non-zero translation
};

// Affine transform in the row-vector convention: a point maps as p * T = p * A + t, where A is
// the 3x3 linear part whose rows are the images of the x, y and z axes. a * b applies a first.
// Besides the matrix it keeps a scale factor: the uniform scale its factors multiply to
// (sqrt(|sx * sy|) for a per-axis scale), which callers use for radii, text heights and
// pixel sizes. A value type; copying is cheap.
class ZYBASE_API Zy_Tran {
public:
  // The identity.
  Zy_Tran();
  // A transform from its linear part (row-major, rows are axis images), its translation and
  // its scale factor.
  Zy_Tran(const double linear[9], const Zy_Vec& translation, double scale);

  // The linear part, 9 doubles row-major; the first two are the x and y of the image of the
  // x axis.
  const double* affine() const { return m_; }
  double affine(int row, int col) const { return m_[row * 3 + col]; }
  const Zy_Vec& translation() const { return t_; }
  double scaling() const { return scale_; }
  int flags() const { return flags_; }
  bool rotates() const { return (flags_ & 0x3) != 0; }
  bool mirrors() const { return (flags_ & 0xC) != 0; }
  bool is_identity() const;

  // The transform that undoes this one. A singular transform (a zero scale) has none: the
  // result is then the identity and ok, when given, is set false.
  Zy_Tran inverse(bool* ok = nullptr) const;

  Zy_Tran& operator*=(const Zy_Tran& next);

private:
  void update_flags();

  double m_[9];
  Zy_Vec t_;
  double scale_ = 1.0;
  int flags_ = 0;
};

// a * b: the transform that applies a, then b.
ZYBASE_API Zy_Tran operator*(const Zy_Tran& a, const Zy_Tran& b);
// Vectors take the linear part only (no translation). Inline, as the point's: a frame maps
// every point it draws.
inline Zy_Vec operator*(const Zy_Vec& v, const Zy_Tran& t) {
  const double* m = t.affine();
  return Zy_Vec(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]);
}
inline Zy_Pt operator*(const Zy_Pt& p, const Zy_Tran& t) {
  const double* m = t.affine();
  const Zy_Vec o = t.translation();
  return Zy_Pt(p.x * m[0] + p.y * m[3] + p.z * m[6] + o.x, p.x * m[1] + p.y * m[4] + p.z * m[7] + o.y,
               p.x * m[2] + p.y * m[5] + p.z * m[8] + o.z);
}
// A unit vector stays a unit vector: the image is normalised again.
ZYBASE_API Zy_Uvec operator*(const Zy_Uvec& v, const Zy_Tran& t);
inline Zy_Pt& operator*=(Zy_Pt& p, const Zy_Tran& t) { return p = p * t; }
inline Zy_Vec& operator*=(Zy_Vec& v, const Zy_Tran& t) { return v = v * t; }

ZYBASE_API Zy_Tran translate_transf(const Zy_Vec& v);
// Counter-clockwise by angle radians about axis (through the origin; the right-hand rule
// decides the sense, so (0, 0, 1) turns x towards y). A zero axis gives the identity.
ZYBASE_API Zy_Tran rotate_transf(double angle, const Zy_Vec& axis = Zy_Vec(0.0, 0.0, 1.0));
ZYBASE_API Zy_Tran scale_transf(double s);
ZYBASE_API Zy_Tran scale_transf(double sx, double sy, double sz = 1.0);
// Mirror that negates the component along normal (a plane through the origin). A zero
// normal gives the identity.
ZYBASE_API Zy_Tran reflect_transf(const Zy_Vec& normal);
