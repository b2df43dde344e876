// SPDX-License-Identifier: MIT
#include "diagnostics/search.h"

#include <cstdint>
#include <cstring>

namespace Quon {
namespace search {

namespace {

// Each character counts as a signed 8-bit number; sums wrap modulo 2^32.
std::uint32_t Weight(char c) noexcept {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
}

// Doubling makes position count: "ab" gives 97 * 2 + 98 = 292, while "ba" gives 293.
std::uint32_t HashOf(char const* text, std::size_t length) noexcept {
  std::uint32_t hash = 0;
  for (std::size_t i = 0; i < length; ++i) hash = hash * 2 + Weight(text[i]);
  return hash;
}

}  // namespace

std::size_t Find(Substring<char const> text, Substring<char const> pattern) noexcept {
  std::size_t const n = text.size();
  std::size_t const m = pattern.size();
  // Must precede hashing, which would otherwise read m characters from a shorter text.
  if (m > n) return npos;
  if (m == 0) return 0;
  // Weight of the character that leaves the window: 2^(m-1), which is 0
  // modulo 2^32 once m passes 32.
  std::uint32_t const leaving = m <= 32 ? std::uint32_t{1} << (m - 1) : 0;
  std::uint32_t const wanted = HashOf(pattern.first, m);
  std::uint32_t window = HashOf(text.first, m);
  for (std::size_t at = 0;; ++at) {
    // Equal sums only suggest a match, since "ac" and "ba" both give 293, so the bytes decide.
    if (window == wanted && std::memcmp(text.first + at, pattern.first, m) == 0) return at;
    // Stops at the last window, before the next line would read past the text.
    if (at + m == n) return npos;
    // Sliding "ab" to "bc" takes (292 - 97 * 2) * 2 + 99 = 295, the sum of "bc" itself.
    window = (window - Weight(text.first[at]) * leaving) * 2 + Weight(text.first[at + m]);
  }
}

std::string ReplaceAll(Substring<char const> source, Substring<char const> pattern,
                       Substring<char const> replacement) {
  std::string result;
  result.reserve(source.size());
  char const* position = source.first;
  for (;;) {
    std::size_t const found = Find(Substring<char const>(position, source.last), pattern);
    if (found == npos) break;
    result.append(position, found);
    result.append(replacement.first, replacement.size());
    // Resumes after the match, so inserted text is not searched: "aaa" with "aa" replaced by "b"
    // becomes "ba". An empty pattern would never advance here.
    position += found + pattern.size();
  }
  result.append(position, static_cast<std::size_t>(source.last - position));
  return result;
}

}  // namespace search
}  // namespace Quon
