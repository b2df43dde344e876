// SPDX-License-Identifier: MIT
// The number paths of the machine's operators, inline: what the loop does
// with two numbers before it turns to the out-of-line paths for other kinds
// and for faults; the compiler computes constant operands the same way.
#ifndef QN_ARITHMETIC_H
#define QN_ARITHMETIC_H

#include <cmath>
#include <cstdint>

#include "front/operator_table.h"
#include "values/cell.h"

namespace qn {

// The remainder of `x / y` with the sign of `x`: exactly `std::fmod(x, y)`
// for every `y != 0` (infinities, nan, -0 and huge values included).
// Integral operands below 2^53 in magnitude, the usual ones, take the
// integer unit's division, which is exact there as `fmod` is; the sign of
// `x` then goes on the result, so `-4 % 2` is -0 as with `fmod`.
inline double Remainder(double x, double y) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  double const a = std::fabs(x);
  double const b = std::fabs(y);
  if (a < kExact && b < kExact) {  // false for nan
    auto const i = static_cast<std::uint64_t>(a);
    auto const j = static_cast<std::uint64_t>(b);
    if (static_cast<double>(i) == a && static_cast<double>(j) == b && j != 0) {
      // A 32-bit division is the faster one where both fit.
      std::uint64_t const rest = (i | j) >> 32 == 0
                                     ? static_cast<std::uint32_t>(i) % static_cast<std::uint32_t>(j)
                                     : i % j;
      return std::copysign(static_cast<double>(rest), x);
    }
  }
  return std::fmod(x, y);
}

// Whether `y` is a whole number from 1 to 2^32 - 1: a divisor that
// `RemainderByWhole` takes.
inline bool IsWholeDivisor(double y) {
  return y >= 1 && y < 4294967296.0 && static_cast<double>(static_cast<std::uint32_t>(y)) == y;
}

// `Remainder(x, y)` for a `y` that `IsWholeDivisor` accepts: a left operand
// that is a whole number below 2^32 in magnitude, the usual one, goes
// straight to a 32-bit division.
inline double RemainderByWhole(double x, double y) {
  double const a = std::fabs(x);
  if (a < 4294967296.0) {  // false for nan
    auto const i = static_cast<std::uint32_t>(a);
    if (static_cast<double>(i) == a) {
      return std::copysign(static_cast<double>(i % static_cast<std::uint32_t>(y)), x);
    }
  }
  return Remainder(x, y);
}

// `x op y` for an arithmetic operator `op` of two numbers (not a division
// or remainder by zero, which is a fault), as the machine computes it.
inline double Calculate(Op op, double x, double y) {
  switch (op) {
    case Op::kAdd:
      return x + y;
    case Op::kSubtract:
      return x - y;
    case Op::kMultiply:
      return x * y;
    case Op::kDivide:
      return x / y;
    default:
      return Remainder(x, y);
  }
}

// Whether `x op y` holds, for a comparison operator `op`, by IEEE rules
// (every order with nan is false, `0 == -0`).
template <Op op>
constexpr bool Holds(double x, double y) {
  static_assert(IsComparison(op), "a comparison");
  if constexpr (op == Op::kEqual) return x == y;
  if constexpr (op == Op::kNotEqual) return x != y;
  if constexpr (op == Op::kLess) return x < y;
  if constexpr (op == Op::kLessEqual) return x <= y;
  if constexpr (op == Op::kGreater) return x > y;
  if constexpr (op == Op::kGreaterEqual) return x >= y;
  return false;
}

// Whether `callee` is the interpreter's own builtin called `name` (the
// machine's direct paths check this before they skip the call).
inline bool IsBuiltinNamed(Cell const& callee, char const* name) {
  if (callee.kind != Cell::kBuiltin) return false;
  // The builtins' names are literals, which the linker mostly merges with
  // the callers' own: then the pointers alone tell.
  if (callee.builtin().name == name) return true;
  // Byte by byte inline: a call of the C library's strcmp would cost as
  // much as the builtin's own work.
  for (char const* own = callee.builtin().name;; ++own, ++name) {
    if (*own != *name) return false;
    if (*own == '\0') return true;
  }
}

}  // namespace qn

#endif  // QN_ARITHMETIC_H
