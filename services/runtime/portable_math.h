// SPDX-License-Identifier: GPL-2.0-or-later
// Sine, cosine and arc tangent that give the same bits on every C library.
//
// The C libraries differ in the last bit of these (glibc and the musl of
// the web build do), and a last bit can move a rounded pixel: the outline
// of a circle, the end of an arc. These use only +, -, *, / and comparisons
// of IEEE doubles, in a fixed order, so every build that rounds doubles the
// IEEE way (x86-64, WebAssembly) computes the same values. Their error is
// about an ulp, like the C libraries'. The file is compiled without
// contracting a * b + c into one rounding (-ffp-contract=off).
#pragma once

namespace cga::portable {

// For |x| up to about 1e9 (beyond, still the same everywhere but less exact).
double sin(double x);
double cos(double x);
// The angle of (x, y) in -pi to pi, with the C library's signs for zeros.
double atan2(double y, double x);

}  // namespace cga::portable
