// SPDX-License-Identifier: MIT
// The text builtins.
#include "run/text_builtins.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "front/diagnostics.h"
#include "front/lexer.h"
#include "run/builtin_support.h"
#include "support/budget.h"
#include "values/values.h"

namespace qn::text {

using builtin::Occurrences;
using builtin::Refuse;
using builtin::SetSame;
using builtin::Starts;
using builtin::TooLong;
using builtin::Whole;

namespace {

// The builtins here read their arguments as views of the cells' bytes and leave the answer in
// `result`, either as a number or as a text set by `SetText`. Positions that programs see count
// characters, while searching and copying work on bytes, so `Count` and `Offset` convert between
// the two. Loops over whole texts are charged with `budget::Spend`, which throws once the time is
// up. A result equal to its input goes through `SetSame` rather than being built anew, and a bad
// argument ends in `Refuse`, which the code after it relies on not to return.
std::string_view View(Cell const& cell) { return cell.text().view(); }

// Only stores the pointer and the kind: it counts no reference and does not release what `result`
// held before.
void SetText(Cell& result, TextObject* text) {
  result.object = text;
  result.kind = Cell::kText;
}

// The characters of `text`.
std::size_t Count(std::string_view text) {
  budget::Spend(text.size());
  std::size_t count = 0;
  for (unsigned char c : text) count += Starts(c);
  return count;
}

// Where the character `index` (at most the count) starts in `text`; the size
// of `text` past its last.
std::size_t Offset(std::string_view text, std::size_t index) {
  // Index 0 is always byte 0, even when the text opens with a stray continuation byte, which the
  // loop would skip.
  if (index == 0) return 0;
  budget::Spend(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The index goes down only at bytes that start a character. For index 2 in "aéb", `a` takes it
    // to 1, the first byte of `é` to 0, its second byte is passed over, and `b` returns offset 3.
    if (Starts(static_cast<unsigned char>(text[i])) && index-- == 0) return i;
  }
  return text.size();
}

// A short, readable form of `text` for a message: quoted, bytes that are no
// printable ASCII escaped, cut after 40 bytes.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  // The cut may fall inside a character, which does no harm because bytes outside ASCII are
  // escaped one by one.
  std::size_t const shown = text.size() > 40 ? 40 : text.size();
  for (std::size_t i = 0; i < shown; ++i) {
    auto const c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (shown < text.size() ? "\"..." : "\"");
}

// An index of the text of `count` characters, a negative one from the end,
// within the text.
std::size_t Index(double index, std::size_t count) {
  // Clamps as a double, since converting a negative or too large double to `size_t` is undefined.
  // With 5 characters, -2 gives 3, -9 gives 0 and 7 gives 5.
  double const size = static_cast<double>(count);
  if (index < 0) index += size;
  if (index < 0) return 0;
  return index > size ? count : static_cast<std::size_t>(index);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `s` with every byte changed by `change`.
template <class Change>
void Map(Cell const* arguments, Cell& result, Change change) {
  std::string_view const text = View(arguments[0]);
  budget::Spend(text.size());
  // The new text has exactly the size of the old one, so `change` must give one byte for each
  // byte.
  SetText(result, TextObject::Build(text.size(), [&](char* out) {
            for (char c : text) *out++ = change(c);
          }));
}

}  // namespace

void Length(Cell const* arguments, Cell& result) {
  result = Cell::Number(static_cast<double>(Count(View(arguments[0]))));
}

void Slice(Cell const* arguments, Cell& result) {
  std::string_view const text = View(arguments[0]);
  double const start = Whole(arguments[1], "slice", "start");
  // An empty cell stands for an `end` that was left out.
  bool const to_end = arguments[2].kind == Cell::kEmpty;
  double const end = to_end ? 0 : Whole(arguments[2], "slice", "end");
  std::size_t const count = Count(text);
  std::size_t const first = Index(start, count);
  std::size_t const last = to_end ? count : Index(end, count);
  // Tested before the empty range, so slicing an empty text also gives back the argument itself.
  if (first == 0 && last == count) return SetSame(result, arguments[0]);
  if (last <= first) return SetText(result, TextObject::Make({}));
  std::size_t const from = Offset(text, first);
  // The second offset is counted from `from`, so only the rest is scanned. For characters 1 to 2
  // of "aéb", `from` is 1, the offset in "éb" is 2, and `to` is 3.
  std::size_t const to =
      last == count ? text.size() : from + Offset(text.substr(from), last - first);
  SetText(result, TextObject::Make(text.substr(from, to - from)));
}

void Find(Cell const* arguments, Cell& result) {
  std::string_view const text = View(arguments[0]);
  std::string_view const part = View(arguments[1]);
  budget::Spend(text.size() + part.size());
  // The match is a byte offset; counting the characters before it gives the index. In "aéb", `b`
  // is at byte 3 and so at index 2.
  std::size_t const at = text.find(part);
  result = Cell::Number(
      at == std::string_view::npos ? -1.0 : static_cast<double>(Count(text.substr(0, at))));
}

void Replace(Cell const* arguments, Cell& result) {
  std::string_view const text = View(arguments[0]);
  std::string_view const old = View(arguments[1]);
  std::string_view const replacement = View(arguments[2]);
  // Must come before the copying loop: an empty `old` would match at `from` each time and never
  // move it on.
  if (old.empty()) Refuse("replace", "cannot replace an empty string");
  budget::Spend(text.size());
  // This count fixes the size of the result, so it has to agree with the matches of the loop
  // below. Replacing "aa" by "b" in "aaa" finds one match, giving 3 + 1 * (1 - 2) = 2 bytes, "ba".
  std::size_t const found = Occurrences(text, old);
  if (found == 0) return SetSame(result, arguments[0]);
  // At most 64 MiB of each, so no product here overflows.
  double const size = static_cast<double>(text.size()) +
                      static_cast<double>(found) * (static_cast<double>(replacement.size()) -
                                                    static_cast<double>(old.size()));
  if (size > static_cast<double>(kMaxString)) TooLong();
  auto const bytes = static_cast<std::size_t>(size);
  // Charged apart from the search, as the result can be far longer than `text`.
  budget::Spend(bytes);
  SetText(result, TextObject::Build(bytes, [&](char* out) {
            std::size_t from = 0;
            for (std::size_t at = text.find(old); at != std::string_view::npos;
                 at = text.find(old, from)) {
              out = std::copy(text.data() + from, text.data() + at, out);
              out = std::copy(replacement.begin(), replacement.end(), out);
              from = at + old.size();
            }
            std::copy(text.data() + from, text.data() + text.size(), out);
          }));
}

void Trim(Cell const* arguments, Cell& result) {
  std::string_view text = View(arguments[0]);
  std::size_t const size = text.size();
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  // Charged after the loops, which alone tell how many bytes were dropped.
  budget::Spend(size - text.size());
  if (text.size() == size) return SetSame(result, arguments[0]);
  SetText(result, TextObject::Make(text));
}

void Upper(Cell const* arguments, Cell& result) {
  Map(arguments, result, [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
}

void Lower(Cell const* arguments, Cell& result) {
  Map(arguments, result, [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
}

void Ordinal(Cell const* arguments, Cell& result) {
  std::string_view const text = View(arguments[0]);
  if (text.empty()) Refuse("ord", "needs one character, not an empty string");
  std::size_t const length = Utf8Length(text.data(), text.data() + text.size());
  if (length != text.size()) {
    std::size_t const count = Count(text);
    // A single start byte with a wrong length means broken UTF-8, not too many characters: "A"
    // followed by a stray continuation byte counts as 1 but is 2 bytes long.
    if (count == 1 || length == 0) Refuse("ord", "needs one character, not invalid UTF-8");
    Refuse("ord", "needs one character, not " + std::to_string(count) + " characters");
  }
  result = Cell::Number(DecodeUtf8(text.data(), length));
}

void Character(Cell const* arguments, Cell& result) {
  double const value = Whole(arguments[0], "chr", "n");
  // Checked while still a double, so the conversion to `unsigned` below is always in range.
  if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    Refuse("chr",
           "needs a code point (0 to 10FFFF, without D800 to DFFF), not " + NumberText(value));
  }
  auto const point = static_cast<unsigned>(value);
  char bytes[4];
  std::size_t size;
  if (point < 0x80) {
    bytes[0] = static_cast<char>(point);
    size = 1;
  } else if (point < 0x800) {
    // Shifts bind tighter than `&` and `|`, so this is 0xC0 | (point >> 6). E9 becomes the bytes
    // C3 A9.
    bytes[0] = static_cast<char>(0xC0 | point >> 6);
    bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
    size = 2;
  } else if (point < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | point >> 12);
    bytes[1] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
    size = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | point >> 18);
    bytes[1] = static_cast<char>(0x80 | (point >> 12 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (point & 0x3F));
    size = 4;
  }
  SetText(result, TextObject::Make(std::string_view(bytes, size)));
}

void Number(Cell const* arguments, Cell& result) {
  std::string_view const text = View(arguments[0]);
  budget::Spend(text.size());
  // The form of a number literal after an optional sign.
  char const* p = text.data();
  char const* const end = p + text.size();
  bool const negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  char const* const first = p;
  // Moves `p` past a run of digits and fails on an empty run, which refuses "1.", ".5" and "1e".
  auto digits = [&p, end] {
    char const* const start = p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    return p != start;
  };
  bool fits = digits();
  if (fits && p != end && *p == '.') {
    ++p;
    fits = digits();
  }
  if (fits && p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    fits = digits();
  }
  // `p` short of the end means something follows the number, as in "12 " or "1x".
  if (!fits || p != end) Refuse("num", "needs the text of a number, not " + Quote(text));
  double value = 0;
  if (!ReadDecimal(first, end, value)) {
    Refuse("num", "needs a number within the range of doubles, not " + Quote(text));
  }
  // The sign was kept out of `first`, so it is put back here; "-0" gives negative zero.
  result = Cell::Number(negative ? -value : value);
}

void Fixed(Cell const* arguments, Cell& result) {
  double const value = arguments[0].number;
  double const digits = Whole(arguments[1], "fixed", "digits");
  if (digits < 0 || digits > 100) {
    Refuse("fixed", "needs 0 to 100 as 'digits', not " + NumberText(digits));
  }
  if (!std::isfinite(value)) return SetText(result, TextObject::Make(NumberText(value)));
  // The largest double has 309 digits before the point.
  char text[420];
  // A sign, 309 digits, the point and 100 decimals make 411 characters, so the buffer suffices and
  // the error code needs no look.
  auto const written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                     static_cast<int>(digits));
  // `to_chars` writes no closing NUL, so the length comes from `written.ptr`.
  SetText(result,
          TextObject::Make(std::string_view(text, static_cast<std::size_t>(written.ptr - text))));
}

}  // namespace qn::text
