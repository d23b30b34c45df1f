// SPDX-License-Identifier: GPL-2.0-or-later
// The polynomials are the minimax ones of the classic freely distributable
// math library (their coefficients are the well-known published values);
// the arrangement is this file's own: a two-step reduction by pi/2 for sine
// and cosine, and the arc tangent reduced to |x| < 7/16 by four breakpoints.
#include "runtime/portable_math.h"

// GCC contracts nothing in ISO mode and is told so on the command line too;
// clang is told here as well.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace cga::portable {

namespace {

constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in two parts: the first has 33 bits, so n times it is exact for
// |n| < 2^20.
constexpr double kPiOver2Hi = 1.57079632673412561417e+00;
constexpr double kPiOver2Lo = 6.07710050650619224932e-11;
constexpr double kPi = 3.1415926535897931160e+00;
constexpr double kPiLo = 1.2246467991473531772e-16;

// sin(r) and cos(r) for |r| <= pi/4.
double sin_kernel(double r) {
  constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                   s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                   s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
  const double z = r * r;
  const double v = z * r;
  const double p = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
  return r + v * (s1 + z * p);
}

double cos_kernel(double r) {
  constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                   c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                   c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
  const double z = r * r;
  const double p = z * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
  const double half = 0.5 * z;
  const double w = 1.0 - half;
  // 1 - z/2 + z*p, with the part lost in 1 - z/2 put back.
  return w + (((1.0 - w) - half) + z * p);
}

// The nearest whole number to v (halves away from zero), as a double.
double nearest(double v) {
  const double t = v < 0 ? v - 0.5 : v + 0.5;
  const double whole = static_cast<double>(static_cast<long long>(t));
  return whole;
}

// x = n pi/2 + r, |r| <= about pi/4; the quadrant n mod 4.
double reduce(double x, int& quadrant) {
  if (x > -0.785398163397448 && x < 0.785398163397448) {
    quadrant = 0;
    return x;
  }
  const double n = x > 9e15 || x < -9e15 ? 0.0 : nearest(x * kTwoOverPi);
  const double r = (x - n * kPiOver2Hi) - n * kPiOver2Lo;
  const auto whole = static_cast<long long>(n);
  quadrant = static_cast<int>(((whole % 4) + 4) % 4);
  return r;
}

double atan_positive(double x) {
  static constexpr double hi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                  9.82793723247329054082e-01, 1.57079632679489655800e+00};
  static constexpr double lo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                  1.39033110312309984516e-17, 6.12323399573676603587e-17};
  static constexpr double a[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01,
                                 1.42857142725034663711e-01,  -1.11111104054623557880e-01,
                                 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                                 6.66107313738753120669e-02,  -5.83357013379057348645e-02,
                                 4.97687799461593236017e-02,  -3.65315727442169155270e-02,
                                 1.62858201153657823623e-02};
  if (x > 7.3786976294838206464e19) return hi[3] + lo[3];  // 2^66: pi/2 to the last bit
  int id = -1;
  if (x < 0.4375) {
    if (x < 1e-9) return x;
  } else if (x < 1.1875) {
    if (x < 0.6875) {
      id = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    } else {
      id = 1;
      x = (x - 1.0) / (x + 1.0);
    }
  } else if (x < 2.4375) {
    id = 2;
    x = (x - 1.5) / (1.0 + 1.5 * x);
  } else {
    id = 3;
    x = -1.0 / x;
  }
  const double z = x * x;
  const double w = z * z;
  const double s1 = z * (a[0] + w * (a[2] + w * (a[4] + w * (a[6] + w * (a[8] + w * a[10])))));
  const double s2 = w * (a[1] + w * (a[3] + w * (a[5] + w * (a[7] + w * a[9]))));
  if (id < 0) return x - x * (s1 + s2);
  return hi[id] - ((x * (s1 + s2) - lo[id]) - x);
}

}  // namespace

double sin(double x) {
  if (x != x) return x;
  int quadrant = 0;
  const double r = reduce(x, quadrant);
  switch (quadrant) {
    case 0: return sin_kernel(r);
    case 1: return cos_kernel(r);
    case 2: return -sin_kernel(r);
    default: return -cos_kernel(r);
  }
}

double cos(double x) {
  if (x != x) return x;
  int quadrant = 0;
  const double r = reduce(x, quadrant);
  switch (quadrant) {
    case 0: return cos_kernel(r);
    case 1: return -sin_kernel(r);
    case 2: return -cos_kernel(r);
    default: return sin_kernel(r);
  }
}

double atan2(double y, double x) {
  if (x != x || y != y) return x + y;
  const bool y_negative = y < 0 || (y == 0 && 1.0 / y < 0);
  const bool x_negative = x < 0 || (x == 0 && 1.0 / x < 0);
  if (y == 0) {
    if (!x_negative) return y;  // +-0
    return y_negative ? -kPi : kPi;
  }
  if (x == 0) return y_negative ? -(kPi / 2) : kPi / 2;
  const double ay = y_negative ? -y : y;
  const double ax = x_negative ? -x : x;
  const double q = ay / ax;
  // Far below 1 and x negative: the angle is pi less a tiny amount.
  const double z = q == 0 ? 0.0 : atan_positive(q);
  if (!x_negative) return y_negative ? -z : z;
  const double turned = kPi - (z - kPiLo);
  return y_negative ? -turned : turned;
}

}  // namespace cga::portable
