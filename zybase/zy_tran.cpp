/*
 * Builds affine transforms and combines, inverts and classifies them. A transform carries its
 * matrix, translation and scale factor, and the kind flags are worked out from these on
 * construction, so products, inverses and the factory functions get matching flags by going
 * through the three-argument constructor. Matrices follow the row-vector order throughout, and the
 * scale factor is carried along separately rather than read back from the matrix.
 */
#include "zybase/zy_tran.h"

#include <algorithm>
#include <cmath>

namespace {

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

double det3(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

// The identity needs no flag pass: the member defaults, scale 1 and flags 0, already fit it.
Zy_Tran::Zy_Tran() { std::copy(kIdentity, kIdentity + 9, m_); }

Zy_Tran::Zy_Tran(const double linear[9], const Zy_Vec& translation, double scale)
    : t_(translation), scale_(scale) {
  std::copy(linear, linear + 9, m_);
  update_flags();
}

bool Zy_Tran::is_identity() const {
  return std::equal(m_, m_ + 9, kIdentity) && t_.x == 0.0 && t_.y == 0.0 && t_.z == 0.0;
}

void Zy_Tran::update_flags() {
  flags_ = 0;
  double big = 0.0;
  for (double v : m_) big = std::max(big, std::fabs(v));
  // The tolerance follows the largest entry, so rounding noise in a strongly scaled matrix does
  // not count as a rotation.
  const double eps = big * 1e-12;
  const double det = det3(m_);
  if (det < 0.0) flags_ |= ZY_TRAN_MIRROR;
  bool off_diagonal = false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != c && std::fabs(m_[r * 3 + c]) > eps) off_diagonal = true;
  if (off_diagonal) {
    flags_ |= ZY_TRAN_ROTATE;
  } else {
    // A diagonal part turns the plane when two (or three) of its entries are negative: a
    // half-turn, possibly with a mirror.
    const int negatives = (m_[0] < 0.0) + (m_[4] < 0.0) + (m_[8] < 0.0);
    // diag(-1, 1, 1) is a plain mirror, while diag(-1, -1, 1) is a half-turn with a positive
    // determinant.
    if (negatives >= 2) flags_ |= ZY_TRAN_ROTATE;
  }
  if (std::fabs(scale_ - 1.0) > 1e-12) flags_ |= ZY_TRAN_SCALE;
  // Unequal axis lengths: the rows of a similarity all have the same length.
  const double l0 = std::sqrt(m_[0] * m_[0] + m_[1] * m_[1] + m_[2] * m_[2]);
  const double l1 = std::sqrt(m_[3] * m_[3] + m_[4] * m_[4] + m_[5] * m_[5]);
  const double l2 = std::sqrt(m_[6] * m_[6] + m_[7] * m_[7] + m_[8] * m_[8]);
  if (std::fabs(l0 - l1) > eps * 10 || std::fabs(l0 - l2) > eps * 10) flags_ |= ZY_TRAN_SHEAR;
  if (t_.x != 0.0 || t_.y != 0.0 || t_.z != 0.0) flags_ |= ZY_TRAN_TRANSLATE;
}

Zy_Tran Zy_Tran::inverse(bool* ok) const {
  const double det = det3(m_);
  if (ok) *ok = true;
  if (det == 0.0 || !std::isfinite(det) || scale_ == 0.0) {
    if (ok) *ok = false;
    return Zy_Tran();
  }
  const double* m = m_;
  // The adjugate divided by the determinant. The scale factor is inverted beside it, which is why
  // a zero factor is refused above even when the matrix itself could be inverted.
  double inv[9] = {
      (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
      (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
      (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
      (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
      (m[0] * m[4] - m[1] * m[3]) / det};
  // p = (q - t) * inv  =>  translation -t * inv.
  const Zy_Vec nt(-(t_.x * inv[0] + t_.y * inv[3] + t_.z * inv[6]),
                  -(t_.x * inv[1] + t_.y * inv[4] + t_.z * inv[7]),
                  -(t_.x * inv[2] + t_.y * inv[5] + t_.z * inv[8]));
  return Zy_Tran(inv, nt, 1.0 / scale_);
}

Zy_Tran& Zy_Tran::operator*=(const Zy_Tran& next) {
  *this = *this * next;
  return *this;
}

Zy_Tran operator*(const Zy_Tran& a, const Zy_Tran& b) {
  const double* A = a.affine();
  const double* B = b.affine();
  double m[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[r * 3 + c] = A[r * 3] * B[c] + A[r * 3 + 1] * B[3 + c] + A[r * 3 + 2] * B[6 + c];
  // From (p * A + ta) * B + tb: a's translation passes through b's linear part. Moving by (1, 0,
  // 0) and then scaling by 2 gives a translation of (2, 0, 0).
  const Zy_Vec t = a.translation() * b + b.translation();
  return Zy_Tran(m, t, a.scaling() * b.scaling());
}

Zy_Uvec operator*(const Zy_Uvec& v, const Zy_Tran& t) {
  // The cast picks the plain vector overload; without it this operator would call itself.
  return Zy_Uvec(static_cast<const Zy_Vec&>(v) * t);
}

Zy_Tran translate_transf(const Zy_Vec& v) { return Zy_Tran(kIdentity, v, 1.0); }

Zy_Tran rotate_transf(double angle, const Zy_Vec& axis) {
  Zy_Vec u = axis;
  if (!u.normalise()) return Zy_Tran();
  const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
  // Column form R = cI + s[u]x + k u u^T; rows of the row-vector matrix are R's columns.
  const double R[9] = {c + k * u.x * u.x,       k * u.x * u.y - s * u.z, k * u.x * u.z + s * u.y,
                       k * u.y * u.x + s * u.z, c + k * u.y * u.y,       k * u.y * u.z - s * u.x,
                       k * u.z * u.x - s * u.y, k * u.z * u.y + s * u.x, c + k * u.z * u.z};
  // Transposed into row-vector order. A quarter turn about (0, 0, 1) gives the first row (0, 1,
  // 0), so x lands on y.
  const double m[9] = {R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]};
  return Zy_Tran(m, Zy_Vec(), 1.0);
}

Zy_Tran scale_transf(double s) {
  const double m[9] = {s, 0, 0, 0, s, 0, 0, 0, s};
  // The factor stays positive for a negative s; the sign shows up as the mirror and rotate flags
  // instead.
  return Zy_Tran(m, Zy_Vec(), std::fabs(s));
}

Zy_Tran scale_transf(double sx, double sy, double sz) {
  const double m[9] = {sx, 0, 0, 0, sy, 0, 0, 0, sz};
  // sz is left out of the mean: (4, 1, 1) gives a factor of 2.
  const double s = (sx == sy && sy == sz) ? std::fabs(sx) : std::sqrt(std::fabs(sx * sy));
  return Zy_Tran(m, Zy_Vec(), s);
}

Zy_Tran reflect_transf(const Zy_Vec& normal) {
  Zy_Vec n = normal;
  if (!n.normalise()) return Zy_Tran();
  // I - 2 n n^T is symmetric, so it reads the same in row and column convention.
  const double m[9] = {1 - 2 * n.x * n.x, -2 * n.x * n.y,    -2 * n.x * n.z,
                       -2 * n.y * n.x,    1 - 2 * n.y * n.y, -2 * n.y * n.z,
                       -2 * n.z * n.x,    -2 * n.z * n.y,    1 - 2 * n.z * n.z};
  return Zy_Tran(m, Zy_Vec(), 1.0);
}
