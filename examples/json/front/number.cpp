// SPDX-License-Identifier: MIT
// Scanning and converting JSON numbers.
#include "front/number.h"

#include <charconv>
#include <cstdint>
#include <system_error>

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
  double value = 0;
  auto const [last, problem] = std::from_chars(at, p, value, std::chars_format::general);
  if (problem == std::errc::result_out_of_range) {
    // Past either end of the doubles: the decimal magnitude says which.
    if (digits + power > 0) return NumberScan{p, Code::kNumberRange, false, 0};
    value = negative ? -0.0 : 0.0;
  } else if (problem != std::errc() || last != p) {
    return Refused(at, Code::kBadNumber);  // not reached: the grammar was checked
  }
  scan.value = value;
  return scan;
}

}  // namespace json
