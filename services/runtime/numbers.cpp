// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers: the services of arithmetic and the printed and typed forms.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/runtime.h"
#include "runtime/services.h"

namespace cga {

namespace {

// Digits of `text` without trailing zeros in the fraction, and without the
// point when nothing follows it.
std::string trim_fraction(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Up to 7 significant digits. Whole numbers below ten million print as
// integers; values from 1E+07 up and below .01 take the exponent form; a
// fraction below 1 prints without its leading zero (".5"), as the machine did.
std::string number_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0) return "0";
  const double v = static_cast<double>(value);
  char buffer[64];
  // Round to 7 significant digits first, then decide the form from the result.
  std::snprintf(buffer, sizeof buffer, "%.6e", v);
  const double rounded = std::strtod(buffer, nullptr);
  const double rounded_magnitude = std::fabs(rounded);
  if (rounded_magnitude >= 1e7 || rounded_magnitude < 0.01) {
    std::string mantissa(buffer, std::string(buffer).find('e'));
    mantissa = trim_fraction(mantissa);
    const int exponent = std::atoi(std::string(buffer).substr(std::string(buffer).find('e') + 1).c_str());
    std::snprintf(buffer, sizeof buffer, "%sE%c%02d", mantissa.c_str(), exponent < 0 ? '-' : '+', std::abs(exponent));
    return buffer;
  }
  // Digits before the point, counted from the first significant one: 0 for
  // .1 to 1, -1 for .01 to .1, so that seven significant digits remain.
  // Counted against powers of ten rather than with a logarithm, whose last
  // bit differs between C libraries (.1 is the double that "%.6e" gives for
  // it, and counts as a logarithm would count it).
  int integer_digits = 1;
  if (rounded_magnitude < 0.1) {
    integer_digits = -1;
  } else if (rounded_magnitude < 1) {
    integer_digits = 0;
  } else {
    for (double power = 10; rounded_magnitude >= power && integer_digits < 8; power *= 10) ++integer_digits;
  }
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 7 - integer_digits), rounded);
  std::string text = trim_fraction(buffer);
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
  return text;
}

std::optional<float> parse_number(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0.0f;  // an empty reply is 0
  size_t last = text.find_last_not_of(' ');
  const std::string body = text.substr(first, last - first + 1);
  // Only a decimal form: sign, digits, point, exponent. strtof alone would
  // also take hex, "inf" and "nan".
  size_t i = 0;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
  size_t digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  const double value = std::strtod(body.c_str(), nullptr);
  // Whatever rounds to a finite single-precision number is one: up to half
  // a unit past the largest, where rounding would reach infinity.
  const double limit = static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
  if (!std::isfinite(value) || std::fabs(value) >= limit) return std::nullopt;
  return static_cast<float>(value);
}

float random() {
  Runtime& rt = Runtime::current();
  rt.charge();
  return rt.next_random();
}

float int_part(float x) {
  Runtime::current().charge();
  return std::floor(x);
}

int16_t to_integer(float x) {
  Runtime::current().charge();
  return static_cast<int16_t>(whole_argument("to_integer", "", x, -32768, 32767));
}

float square_root(float x) {
  Runtime::current().charge();
  if (std::isnan(x) || x < 0) throw ServiceError("square_root", number_text(x) + " is negative");
  return std::sqrt(x);
}

}  // namespace cga
