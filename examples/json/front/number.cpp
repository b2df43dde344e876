// SPDX-License-Identifier: MIT
// Scanning and converting JSON numbers.
#include "front/number.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace json {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

NumberScan Refused(char const* at, Code problem) noexcept { return {at, problem, false, 0}; }

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Exponents beyond this make every nonzero number overflow or underflow;
// larger ones are read as this, so that no count overflows.
constexpr int kExponentCap = 100000;

// Significant digits that decide the rounding of any decimal to a double:
// the exact halfway point between two doubles has at most 767, and one more
// stands for every digit after them that is not zero.
constexpr std::size_t kKeptDigits = 800;

// The double nearest to the number `[at, end)`, whose grammar was checked,
// correctly rounded; infinite past the largest double, zero below the least.
// `std::strtod` reads a bounded copy: the significant digits as "0.DIGITSeE"
// (the first 800, and a 1 for the rest when one of them is not zero), the
// fraction marked by the decimal point of the C library's current locale,
// whatever a host set it to, so the result is the one of the "C" locale.
double ReadDecimal(char const* at, char const* end) noexcept {
  char const* const point = std::localeconv()->decimal_point;
  std::size_t const point_size = std::min<std::size_t>(std::strlen(point), 8);
  char copy[1 + 1 + 8 + kKeptDigits + 1 + 24];  // sign, 0, point, digits, 1, exponent
  char* out = copy;
  char const* p = at;
  if (*p == '-') *out++ = *p++;
  *out++ = '0';
  out = std::copy(point, point + point_size, out);
  // The digits of mantissa, leading zeros left out; `place` counts where the
  // decimal point falls after the first digit kept.
  long long place = 0;
  std::size_t kept = 0;
  bool integer = true;
  bool rest = false;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      integer = false;
      continue;
    }
    if (kept == 0 && *p == '0') {
      if (!integer) --place;
      continue;
    }
    if (integer) ++place;
    if (kept < kKeptDigits) {
      *out++ = *p;
      ++kept;
    } else if (*p != '0') {
      rest = true;
    }
  }
  if (kept == 0) return 0;
  if (rest) *out++ = '1';
  long long exponent = 0;
  if (p != end) {
    ++p;  // the 'e'
    bool const below = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p != end; ++p) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
    }
    if (exponent > kExponentCap) exponent = kExponentCap;
    if (below) exponent = -exponent;
  }
  std::snprintf(out, static_cast<std::size_t>(copy + sizeof copy - out), "e%lld", place + exponent);
  return std::strtod(copy, nullptr);
}

}  // namespace

NumberScan ScanNumber(char const* at, char const* end) noexcept {
  char const* p = at;
  bool const negative = *p == '-';
  if (negative) ++p;
  if (p == end || !IsDigit(*p)) return Refused(p, Code::kBadNumber);
  // Up to 19 significant digits, exactly; the rest only move the exponent
  // and make the value inexact.
  std::uint64_t mantissa = 0;
  int digits = 0;  // the significant digits in `mantissa`, leading zeros not counted
  int scale = 0;   // the power of ten that `mantissa` is to be multiplied by
  bool exact = true;
  auto take = [&](char c, bool fraction) {
    if (digits < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      if (mantissa != 0) ++digits;
      if (fraction) --scale;
    } else {
      if (c != '0') exact = false;
      if (!fraction) ++scale;
    }
  };
  if (*p == '0') {
    ++p;
    if (p != end && IsDigit(*p)) return Refused(p, Code::kLeadingZero);
  } else {
    while (p != end && IsDigit(*p)) take(*p++, false);
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !IsDigit(*p)) return Refused(p, Code::kBadNumber);
    while (p != end && IsDigit(*p)) take(*p++, true);
  }
  int exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool const below = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return Refused(p, Code::kBadNumber);
    while (p != end && IsDigit(*p)) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exponent > kExponentCap) exponent = kExponentCap;
    if (below) exponent = -exponent;
  }
  NumberScan scan{p, Code::kMissingValue, true, 0};
  if (mantissa == 0) {
    scan.value = negative ? -0.0 : 0.0;
    return scan;
  }
  int const power = scale + exponent;
  if (exact && mantissa <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
    // Both operands are exact, so the one rounding is the correct one.
    double const m = static_cast<double>(mantissa);
    scan.value = power < 0 ? m / kExactPowers[-power] : m * kExactPowers[power];
    if (negative) scan.value = -scan.value;
    return scan;
  }
  double value = ReadDecimal(at, p);
  if (std::isinf(value)) return NumberScan{p, Code::kNumberRange, false, 0};
  if (value == 0) value = negative ? -0.0 : 0.0;  // below the least double
  scan.value = value;
  return scan;
}

}  // namespace json
