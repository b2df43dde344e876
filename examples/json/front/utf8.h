// SPDX-License-Identifier: MIT
// UTF-8 as RFC 3629 defines it: the shortest form only, no surrogates, no
// code point past U+10FFFF.
#ifndef QUON_JSON_FRONT_UTF8_H
#define QUON_JSON_FRONT_UTF8_H

#include <cstddef>

namespace json {

// The length of the UTF-8 sequence of more than one byte that starts at
// `at` (a byte of 0x80 or more), before `end`. When the bytes there are no
// such sequence, 0, with `offending` set to the first byte that makes it
// invalid (`end` for a sequence cut short).
inline std::size_t SequenceAt(unsigned char const* at, unsigned char const* end,
                              unsigned char const*& offending) noexcept {
  unsigned const lead = at[0];
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    offending = at;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i == end) {
      offending = end;
      return 0;
    }
    unsigned const next = at[i];
    if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) {
      offending = at + i;
      return 0;
    }
  }
  return length;
}

// Appends the UTF-8 form of `point` (at most U+10FFFF, not a surrogate) to
// `out`.
template <class String>
void AppendUtf8(String& out, unsigned point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace json

#endif  // QUON_JSON_FRONT_UTF8_H
