// SPDX-License-Identifier: MIT
// The Qn lexer.
#include "front/lexer.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace qn {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// What a byte is to the scanner's loops, by byte.
enum class Byte : std::uint8_t {
  kOther,
  kWord,  // a letter, digit or '_': goes on a name or number
  kSpace,
  kNewline,
  kComment,  // '#'
  kQuote,
  kOpen,  // '(' or '{'
  kClose,
  kEnds,  // ';'
};

// Space (or a comment, which counts as space) starts at the byte.
constexpr bool IsSpace(Byte kind) { return kind >= Byte::kSpace && kind <= Byte::kComment; }
// The byte starts a comment, a string, a bracket or a ';'.
constexpr bool IsMark(Byte kind) { return kind >= Byte::kComment; }

struct ByteTable {
  Byte of[256] = {};
  constexpr ByteTable() {
    for (int c = 0; c < 256; ++c) {
      if (IsWordStart(static_cast<char>(c)) || IsDigit(static_cast<char>(c))) of[c] = Byte::kWord;
    }
    for (char c : {' ', '\t', '\r'}) of[static_cast<unsigned char>(c)] = Byte::kSpace;
    of[static_cast<unsigned char>('\n')] = Byte::kNewline;
    of[static_cast<unsigned char>('#')] = Byte::kComment;
    of[static_cast<unsigned char>('"')] = Byte::kQuote;
    for (char c : {'(', '{'}) of[static_cast<unsigned char>(c)] = Byte::kOpen;
    for (char c : {')', '}'}) of[static_cast<unsigned char>(c)] = Byte::kClose;
    of[static_cast<unsigned char>(';')] = Byte::kEnds;
  }
  constexpr Byte operator[](char c) const { return of[static_cast<unsigned char>(c)]; }
};
constexpr ByteTable kBytes;

bool IsWord(char c) { return kBytes[c] == Byte::kWord; }

// The brackets that the skim counts are the tokens that open and close
// groups, and every other byte it passes starts or continues some other
// token.
constexpr bool BracketsAreTokens() {
  unsigned brackets = 0;
  for (Spelling const& spelling : kSpellings) {
    for (char c : spelling.text) {
      Byte const kind = kBytes[c];
      if (kind == Byte::kOpen || kind == Byte::kClose || kind == Byte::kEnds) {
        if (spelling.text.size() != 1) return false;
        ++brackets;
      }
      if (kind == Byte::kQuote || kind == Byte::kComment) return false;
    }
  }
  return brackets == 5;
}
static_assert(BracketsAreTokens(), "brackets and ';' are one-byte tokens, in no other spelling");

// The length of the longest keyword.
constexpr std::size_t LongestKeyword() {
  std::size_t longest = 0;
  for (Spelling const& spelling : kSpellings) {
    if (IsKeyword(spelling) && spelling.text.size() > longest) longest = spelling.text.size();
  }
  return longest;
}

// How many keywords there are.
constexpr std::size_t KeywordCount() {
  std::size_t count = 0;
  for (Spelling const& spelling : kSpellings) count += IsKeyword(spelling) ? 1 : 0;
  return count;
}
static_assert(KeywordCount() < 255, "a keyword's index and one more fit in a byte");

// Below 10^15 a run of decimal digits is read exactly without `strtod`.
constexpr std::size_t kExactDigits = 15;

bool IsContinuation(char const* p, char const* last, unsigned char low = 0x80,
                    unsigned char high = 0xBF) {
  if (p >= last) return false;
  auto c = static_cast<unsigned char>(*p);
  return c >= low && c <= high;
}

// Reads the number that `[first, last)` spells (digits, then an optional
// fraction and exponent, as `ScanNumber` takes them), rounded to the nearest
// double. False when it is out of range: too large for a double, or so small
// that it rounds to zero though one of its digits is not zero (a subnormal
// result is kept). `std::strtod` reads a NUL-terminated copy in which the
// fraction is marked by the decimal point of the C library's current locale,
// whatever a host set it to, so the result is the one of the "C" locale.
bool ReadNumber(char const* first, char const* last, double& value) {
  char const* const point = std::localeconv()->decimal_point;
  std::size_t const point_size = std::strlen(point);
  std::size_t const size = static_cast<std::size_t>(last - first) + point_size + 1;
  char small[64];
  std::unique_ptr<char[]> large;
  char* copy = small;
  if (size > sizeof small) {
    large.reset(new char[size]);
    copy = large.get();
  }
  char* out = copy;
  bool exponent = false;
  bool nonzero = false;
  for (char const* p = first; p != last; ++p) {
    if (*p == '.') {
      out = std::copy(point, point + point_size, out);
      continue;
    }
    if (*p == 'e' || *p == 'E') exponent = true;
    if (!exponent && *p != '0') nonzero = true;
    *out++ = *p;
  }
  *out = '\0';
  char* end = nullptr;
  value = std::strtod(copy, &end);
  return end == out && !std::isinf(value) && !(value == 0 && nonzero);
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The code point of a valid UTF-8 sequence of `length` bytes.
unsigned Decode(char const* p, std::size_t length) {
  auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  if (length == 1) return byte(0);
  if (length == 2) return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
  if (length == 3) return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
         (byte(3) & 0x3Fu);
}

// Appends the UTF-8 encoding of the scalar value `code`.
void AppendUtf8(CountedString& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ReadDecimal(char const* first, char const* last, double& value) {
  return ReadNumber(first, last, value);
}

unsigned DecodeUtf8(char const* p, std::size_t length) { return Decode(p, length); }

std::size_t Utf8Length(char const* first, char const* last) {
  auto lead = static_cast<unsigned char>(*first);
  char const* p = first + 1;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return IsContinuation(p, last) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return IsContinuation(p, last, low, high) && IsContinuation(p + 1, last) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return IsContinuation(p, last, low, high) && IsContinuation(p + 1, last) &&
                   IsContinuation(p + 2, last)
               ? 4
               : 0;
  }
  return 0;
}

Scanner::Scanner(Quon::Names& names, Diagnostics& diagnostics)
    : names_(names), diagnostics_(diagnostics) {
  static_assert(LongestKeyword() <= kLongestKeyword, "every keyword has its place by length");
  for (Spelling const& spelling : kSpellings) {
    if (!IsKeyword(spelling)) continue;
    keywords_.push_back(Word{names.GetName(std::string(spelling.text).c_str(), true), spelling.code,
                             spelling.text});
  }
  auto const key = [](Word const& word) {
    return std::make_pair(word.text.size(), static_cast<unsigned char>(word.text[0]));
  };
  std::stable_sort(keywords_.begin(), keywords_.end(),
                   [&key](Word const& a, Word const& b) { return key(a) < key(b); });
  for (std::size_t i = keywords_.size(); i-- > 0;) {
    auto const [length, first] = key(keywords_[i]);
    first_keyword_[length][first] = static_cast<std::uint8_t>(i + 1);
  }
  for (Spelling const& spelling : kSpellings) {
    // A dot is a token only before a name: it is never taken on sight.
    if (spelling.text.size() != 1 || IsKeyword(spelling) || spelling.code == kDot) continue;
    bool alone = true;
    for (Spelling const& other : kSpellings) {
      alone = alone && !(other.text.size() > 1 && other.text[0] == spelling.text[0]);
    }
    if (alone) single_[static_cast<unsigned char>(spelling.text[0])] = spelling.code;
  }
}

void Scanner::SetText(TextWindow& window, void* handle) {
  SetText(Substring<char const>(window.data(), window.data() + window.size()), handle);
  window_ = &window;
  base_ = window.base();
}

bool Scanner::More() {
  if (!window_) return false;
  // What stays: the current token, and what follows it.
  std::size_t const next = static_cast<std::size_t>(next_ - begin_);
  bool const held = token_.first != nullptr && token_.offset >= base_;
  std::size_t const first = held ? token_.offset - base_ : next;
  std::size_t const keep = std::min(first, next);
  // The window has moved, whether or not more came.
  bool const more = window_->More(keep);
  begin_ = window_->data();
  end_ = begin_ + window_->size();
  base_ = window_->base();
  next_ = begin_ + (next - keep);
  if (held) {
    token_.first = begin_ + (first - keep);
    token_.last = begin_ + (token_.extent - base_);
  }
  return more;
}

void Scanner::SetText(Substring<char const> text, void* handle) {
  window_ = nullptr;
  base_ = 0;
  token_.first = token_.last = nullptr;
  begin_ = text.begin();
  end_ = text.end();
  next_ = begin_;
  // A byte order mark at the very start says the text is UTF-8: skipped.
  if (std::string_view(begin_, text.size()).substr(0, 3) == "\xEF\xBB\xBF") next_ += 3;
  handle_ = handle;
  done_ = false;
  line_start_ = true;
}

void Scanner::OnError(Quon::Error& error) const {
  if (!skimming_) diagnostics_.Report(error);
}

void Scanner::Start(unsigned short code, char const* first) {
  token_.code = code;
  token_.first = first;
  token_.offset = OffsetOf(first);
  token_.handle = handle_;
  token_.name = nullptr;
  token_.first_on_line = line_start_;
  line_start_ = false;
}

void Scanner::Finish(char const* last) {
  token_.last = last;
  token_.extent = OffsetOf(last);
  next_ = last;
}

// Reports `message` as an error of the token spanning `first` to `last`
// (built by `Quon::Token::GetError`, so it carries the lexeme and code too).
void Scanner::Report(unsigned code, char const* first, char const* last,
                     std::string const& message) {
  if (skimming_) return;
  Lexeme bad;
  bad.code = kInvalid;
  bad.first = first;
  bad.last = last;
  bad.offset = OffsetOf(first);
  bad.extent = OffsetOf(last);
  bad.handle = handle_;
  Quon::Error error = bad.GetError(code);
  error << message;
  OnError(error);
}

bool Scanner::SkipStatement(std::uint32_t& depth) {
  char const* p = next_;
  char const* end = end_;
  for (;;) {
    // Most bytes are no mark: four at a time while there are four.
    while (end - p >= 4 && !IsMark(kBytes[p[0]]) && !IsMark(kBytes[p[1]]) &&
           !IsMark(kBytes[p[2]]) && !IsMark(kBytes[p[3]])) {
      p += 4;
    }
    while (p < end && !IsMark(kBytes[*p])) ++p;
    if (p == end) {
      next_ = p;
      if (!More()) break;
      p = next_;
      end = end_;
      continue;
    }
    switch (kBytes[*p]) {
      case Byte::kQuote:
        SkipString(p);
        continue;
      case Byte::kComment:
        // To the line's end: no byte of a UTF-8 sequence is a newline.
        while (p < end && *p != '\n') ++p;
        continue;
      case Byte::kOpen:
        ++depth;
        break;
      case Byte::kClose:
        if (depth == 0) {
          next_ = p;
          return false;
        }
        --depth;
        break;
      default:  // the ';'
        if (depth != 0) break;
        next_ = p + 1;
        return true;
    }
    ++p;
  }
  next_ = p;
  return true;
}

// Moves `p` from a string's opening quote to just after its closing one, or
// to the newline or end of the text that leaves it unterminated. An escape
// is the backslash and the byte after it, unless that is a newline: no
// longer escape holds a quote or a newline.
void Scanner::SkipString(char const*& p) const {
  for (++p; p < end_; ++p) {
    char const c = *p;
    if (c == '"') {
      ++p;
      return;
    }
    if (c == '\n') return;
    if (c == '\\' && p + 1 < end_ && p[1] != '\n') ++p;
  }
}

bool Scanner::NextIs(char c) {
  for (std::size_t i = 0;; ++i) {
    int const at = After(i);
    if (at == ' ' || at == '\t' || at == '\n' || at == '\r') continue;
    if (at != '#') return at == static_cast<unsigned char>(c);
    while (After(i + 1) >= 0 && After(i + 1) != '\n') ++i;
  }
}

int Scanner::After(std::size_t index) {
  while (static_cast<std::size_t>(end_ - next_) <= index) {
    if (!More()) return -1;
  }
  return static_cast<unsigned char>(next_[index]);
}

void Scanner::SkipSpace() {
  while (next_ < end_) {
    Byte const kind = kBytes[*next_];
    if (kind == Byte::kSpace) {
      ++next_;
    } else if (kind == Byte::kNewline) {
      line_start_ = true;
      ++next_;
    } else if (kind == Byte::kComment) {
      // A comment runs to the end of the line; its text must be UTF-8.
      while (next_ < end_ && *next_ != '\n') {
        std::size_t length = Utf8Length(next_, end_);
        if (length == 0) {
          Report(kBadUtf8, next_, next_ + 1,
                 "invalid UTF-8 byte " + Hex(static_cast<unsigned char>(*next_)));
          length = 1;
        }
        next_ += length;
      }
    } else {
      return;
    }
  }
}

Quon::Token* Scanner::NextToken() {
  for (;;) {
    // Between two tokens there is most often nothing, one blank or the end
    // of a line.
    if (next_ < end_ && (*next_ == ' ' || *next_ == '\n')) {
      if (*next_ == '\n') line_start_ = true;
      ++next_;
    }
    if (next_ < end_ && IsSpace(kBytes[*next_])) SkipSpace();
    if (next_ >= end_) {
      if (More()) continue;
      if (done_) return nullptr;
      done_ = true;
      Start(kEnd, end_);
      Finish(end_);
      return &token_;
    }
    char c = *next_;
    if (IsDigit(c)) {
      ScanNumber();
    } else if (c == '"') {
      ScanString();
    } else if (IsWordStart(c)) {
      ScanWord();
    } else if (!ScanOperator()) {
      ScanInvalid();
      continue;
    }
    return &token_;
  }
}

void Scanner::ScanNumber() {
  char const* first = next_;
  char const* p = first;
  while (p < end_ && IsDigit(*p)) ++p;
  char const* const digits = p;
  if (p + 1 < end_ && *p == '.' && IsDigit(p[1])) {
    ++p;
    while (p < end_ && IsDigit(*p)) ++p;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    char const* q = p + 1;
    if (q < end_ && (*q == '+' || *q == '-')) ++q;
    if (q < end_ && IsDigit(*q)) {
      p = q;
      while (p < end_ && IsDigit(*p)) ++p;
    }
  }
  Start(kNumber, first);
  Finish(p);
  if (skimming_) return;
  if (p == digits && static_cast<std::size_t>(p - first) <= kExactDigits) {
    std::uint64_t whole = 0;
    for (char const* q = first; q != p; ++q) whole = whole * 10 + static_cast<unsigned>(*q - '0');
    token_.number = static_cast<double>(whole);
    return;
  }
  double value = 0;
  if (!ReadNumber(first, p, value)) {
    value = 0;
    Quon::Error error = token_.GetError(kNumberOutOfRange);
    error << "number is out of range";
    OnError(error);
  }
  token_.number = value;
}

void Scanner::ScanString() {
  char const* first = next_;
  char const* p = first + 1;
  token_.text.clear();
  for (;;) {
    if (p >= end_ || *p == '\n') {
      Start(kString, first);
      Finish(p);
      Quon::Error error = token_.GetError(kUnterminatedString);
      error << "unterminated string";
      OnError(error);
      return;
    }
    char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      p = ScanEscape(p);
      continue;
    }
    if (skimming_) {
      ++p;
      continue;
    }
    std::size_t length = Utf8Length(p, end_);
    if (length == 0) {
      Report(kBadUtf8, p, p + 1, "invalid UTF-8 byte " + Hex(static_cast<unsigned char>(c)));
      ++p;
      continue;
    }
    token_.text.append(p, length);
    p += length;
  }
  Start(kString, first);
  Finish(p + 1);
}

// Decodes the escape whose backslash is at `escape` into the token's text
// and returns where the string goes on. A bad escape is reported and
// skipped; a backslash at the end of the line or text is left for the
// string's own end to report.
char const* Scanner::ScanEscape(char const* escape) {
  char const* p = escape + 1;
  if (p >= end_ || *p == '\n') return p;
  char e = *p++;
  switch (e) {
    case 'n':
      token_.text += '\n';
      return p;
    case 't':
      token_.text += '\t';
      return p;
    case 'r':
      token_.text += '\r';
      return p;
    case '"':
    case '\\':
      token_.text += e;
      return p;
    case 'x': {
      int high = p < end_ ? HexDigit(p[0]) : -1;
      int low = high >= 0 && p + 1 < end_ ? HexDigit(p[1]) : -1;
      if (low >= 0) {
        token_.text += static_cast<char>(high * 16 + low);
        return p + 2;
      }
      char const* stop = p + (high >= 0 ? 1 : 0);
      Report(kBadEscape, escape, stop, "'\\x' needs two hex digits, as in \\x41");
      return stop;
    }
    case 'u': {
      char const* q = p;
      unsigned long value = 0;
      std::size_t digits = 0;
      bool braced = q < end_ && *q == '{';
      if (braced) {
        for (++q; q < end_ && HexDigit(*q) >= 0 && digits < 7; ++q, ++digits) {
          value = value * 16 + static_cast<unsigned>(HexDigit(*q));
        }
      }
      if (!braced || digits == 0 || digits > 6 || q >= end_ || *q != '}') {
        Report(kBadEscape, escape, q, "'\\u' needs 1 to 6 hex digits in braces, as in \\u{E9}");
        return q;
      }
      ++q;
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        Report(kBadEscape, escape, q,
               "'" + std::string(escape, q) +
                   "' is not a Unicode scalar value (0 to 10FFFF, without D800 to DFFF)");
        return q;
      }
      AppendUtf8(token_.text, static_cast<unsigned>(value));
      return q;
    }
    default:
      break;
  }
  std::size_t length = Utf8Length(p - 1, end_);
  char const* stop = p - 1 + (length ? length : 1);
  auto byte = static_cast<unsigned char>(e);
  std::string named;
  if (length == 0) {
    named = "'\\' followed by the byte " + Hex(byte);
  } else if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", byte);
    named = std::string("'\\' followed by ") + code;
  } else {
    named = "'\\" + std::string(p - 1, stop) + "'";
  }
  Report(kBadEscape, escape, stop,
         "unknown escape " + named + "; the escapes are \\n \\t \\r \\\" \\\\ \\xHH \\u{H...}");
  return stop;
}

void Scanner::ScanWord() {
  char const* first = next_;
  char const* p = first;
  while (p < end_ && IsWord(*p)) ++p;
  // A dotted name, `lib.area`, is one token: the fields of an imported
  // module's value, which the resolve phase looks up.
  while (p + 1 < end_ && *p == '.' && IsWordStart(p[1])) {
    ++p;
    while (p < end_ && IsWord(*p)) ++p;
  }
  Start(kIdentifier, first);
  Finish(p);
  if (Word const* keyword = Keyword(first, static_cast<std::size_t>(p - first))) {
    token_.code = keyword->code;
    if (!skimming_) token_.name = keyword->name;
    return;
  }
  if (skimming_) return;
  token_.name = Intern(token_);
  if (static_cast<std::size_t>(p - first) > kMaxName) ReportLongName();
}

void Scanner::ReportLongName() {
  Quon::Error error = token_.GetError(kNameTooLong);
  error << "name is longer than " + std::to_string(kMaxName) + " bytes";
  OnError(error);
}

Scanner::Word const* Scanner::Keyword(char const* first, std::size_t length) const {
  if (length > kLongestKeyword) return nullptr;
  std::size_t const at = first_keyword_[length][static_cast<unsigned char>(*first)];
  if (at == 0) return nullptr;
  for (std::size_t i = at - 1; i < keywords_.size(); ++i) {
    Word const& keyword = keywords_[i];
    if (keyword.text.size() != length || keyword.text[0] != *first) break;
    std::size_t same = 1;
    while (same < length && keyword.text[same] == first[same]) ++same;
    if (same == length) return &keyword;
  }
  return nullptr;
}

char const* Scanner::Intern(Lexeme const& token) {
  std::size_t const length = static_cast<std::size_t>(token.last - token.first);
  if (length > kMaxName) {
    buffer_.assign(token.first, token.last);
    return names_.GetName(buffer_.c_str(), true);
  }
  // Copied behind a NUL for the interning, on the stack.
  char text[kMaxName + 1];
  std::memcpy(text, token.first, length);
  text[length] = '\0';
  return names_.GetName(text, true);
}

bool Scanner::ScanOperator() {
  // A token of one byte that starts no longer one is found without a search.
  unsigned short const single = single_[static_cast<unsigned char>(*next_)];
  Spelling const* spelling =
      single ? SpellingOf(single) : Punctuation(std::string_view(next_, end_ - next_));
  if (!spelling) return false;
  char const* first = next_;
  // A dot stands only before a name (`f(x).name`); `1.` and `.5` are no
  // numbers, and no dots either.
  if (spelling->code == kDot && (first + 1 >= end_ || !IsWordStart(first[1]))) return false;
  Start(spelling->code, first);
  Finish(first + spelling->text.size());
  return true;
}

void Scanner::ScanInvalid() {
  char const* first = next_;
  auto byte = static_cast<unsigned char>(*first);
  std::size_t length = Utf8Length(first, end_);
  if (length == 0) {
    Report(kBadUtf8, first, first + 1, "invalid UTF-8 byte " + Hex(byte));
    next_ = first + 1;
    return;
  }
  std::string message;
  if (byte > 0x20 && byte < 0x7F) {
    message = std::string("unexpected character '") + static_cast<char>(byte) + "'";
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", Decode(first, length));
    message = std::string("unexpected character ") + code;
  }
  Report(kUnexpectedCharacter, first, first + length, message);
  next_ = first + length;
}

}  // namespace qn
