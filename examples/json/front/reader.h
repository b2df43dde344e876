// SPDX-License-Identifier: MIT
// The JSON reader: checks a text against the grammar of RFC 8259 and hands
// what it finds, in document order, to a builder. It accepts exactly the
// texts that grammar defines (after a byte order mark, which it passes
// over) and stops at the first byte that no JSON text could have there,
// saying which kind of problem that is.
//
// It is iterative: arrays and objects nested to any depth take a byte each
// on a stack of its own, never a native stack frame; `max_depth` bounds the
// nesting all the same, for the sake of the code that walks the values.
//
// A builder is any class with these members, each of which may throw (the
// reader holds nothing that needs releasing):
//   void Null(); void Boolean(bool); void Number(double);
//   void String(std::string_view);    // the decoded bytes, valid during the call
//   void BeginArray(); void EndArray();
//   void BeginObject(); void Key(std::string_view); void EndObject();
//
//   json::Reader<Builder> reader(text, 1000, builder);
//   json::Problem problem;
//   if (!reader.Read(problem)) Report(problem);
#ifndef QUON_JSON_FRONT_READER_H
#define QUON_JSON_FRONT_READER_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "front/codes.h"
#include "front/number.h"
#include "front/utf8.h"

namespace json {

// Why a text is not JSON: the kind, the bytes at fault (`offset` the first
// offending byte, the text's length when it ended too soon), a message in
// place of the kind's own when that says more, and a detail for it.
struct Problem {
  Code code = Code::kMissingValue;
  std::size_t offset = 0;
  std::size_t extent = 0;
  char const* message = nullptr;  // null: the kind's message
  std::string detail;             // empty: none
  // For a string that is not closed: where it opened.
  static constexpr std::size_t kNowhere = ~std::size_t{0};
  std::size_t opened = kNowhere;
};

namespace detail {

// What a byte inside a string is to the reader.
enum Byte : unsigned char { kPlain, kQuote, kBackslash, kControl, kHigh };

constexpr std::array<unsigned char, 256> ByteTable() {
  std::array<unsigned char, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    table[i] = i < 0x20 ? kControl : i >= 0x80 ? kHigh : kPlain;
  }
  table['"'] = kQuote;
  table['\\'] = kBackslash;
  return table;
}
inline constexpr std::array<unsigned char, 256> kBytes = ByteTable();

constexpr bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The value of a hexadecimal digit, or -1.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "U+000A" for a control byte.
inline std::string CodePointText(unsigned char byte) {
  char const digits[] = "0123456789ABCDEF";
  return std::string("U+00") + digits[byte >> 4] + digits[byte & 15];
}

}  // namespace detail

template <class Builder>
class Reader {
 public:
  // Reads `text` (which must outlive the reader) for `builder`, nesting at
  // most `max_depth` arrays and objects.
  Reader(std::string_view text, std::size_t max_depth, Builder& builder)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(max_depth),
        builder_(builder) {}

  // Reads the whole text. True when it is one JSON document, all of which
  // reached the builder; otherwise false with `problem` set, the builder
  // having seen the document up to there.
  bool Read(Problem& problem) {
    problem_ = &problem;
    // A byte order mark at the start is passed over.
    if (end_ - p_ >= 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF') p_ += 3;
    bool const read = ReadDocument();
    problem_ = nullptr;
    return read;
  }

  // The offset of the byte the reader is at: where a builder's exception
  // came from.
  std::size_t Offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }

 private:
  bool ReadDocument() {
    SkipSpace();
    for (;;) {
      // A value is wanted here.
      if (!ReadValue()) return false;
      // After a value: the next item, the end of a container, or the end.
      for (;;) {
        SkipSpace();
        if (stack_.empty()) {
          if (p_ != end_) return Fail(Code::kAfterDocument, p_);
          return true;
        }
        bool const object = stack_.back();
        char const closer = object ? '}' : ']';
        if (p_ != end_ && *p_ == ',') {
          ++p_;
          SkipSpace();
          if (p_ != end_ && (*p_ == ']' || *p_ == '}')) return Fail(Code::kTrailingComma, p_);
          if (object && !ReadKey()) return false;
          break;  // to the next value
        }
        if (p_ != end_ && *p_ == closer) {
          ++p_;
          stack_.pop_back();
          if (object) {
            builder_.EndObject();
          } else {
            builder_.EndArray();
          }
          continue;  // after the container, as after any value
        }
        return Fail(Code::kMissingComma, p_,
                    object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

  // Reads one value; for an array or object, only up to its first item
  // (nested ones included), or up to its closer when it is empty: the
  // caller's loop reads the rest.
  bool ReadValue() {
    for (;;) {
      if (p_ == end_) return Fail(Code::kMissingValue, p_);
      switch (*p_) {
        case '[':
        case '{': {
          bool const object = *p_ == '{';
          if (stack_.size() >= max_depth_) {
            return Fail(Code::kTooDeep, p_, nullptr,
                        "more than " + std::to_string(max_depth_) + " levels");
          }
          ++p_;
          stack_.push_back(object);
          if (object) {
            builder_.BeginObject();
          } else {
            builder_.BeginArray();
          }
          SkipSpace();
          // Empty: the reader stands on the closer, which the caller's loop
          // finds after this value.
          if (p_ != end_ && *p_ == (object ? '}' : ']')) return true;
          if (object && !ReadKey()) return false;
          continue;  // the first value
        }
        case '"':
          return ReadString(false);
        case 't':
          return ReadLiteral("true") && (builder_.Boolean(true), true);
        case 'f':
          return ReadLiteral("false") && (builder_.Boolean(false), true);
        case 'n':
          return ReadLiteral("null") && (builder_.Null(), true);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
          NumberScan const scan = ScanNumber(p_, end_);
          if (!scan.ok) {
            if (scan.problem == Code::kNumberRange) {
              return Fail(Code::kNumberRange, p_, nullptr, std::string(), scan.end);
            }
            return Fail(scan.problem, scan.end);
          }
          builder_.Number(scan.value);
          p_ = scan.end;
          return true;
        }
        default:
          return Fail(Code::kMissingValue, p_);
      }
    }
  }

  // Reads `"key"`, white space and the ':' after it, and the white space
  // before the value.
  bool ReadKey() {
    if (p_ == end_ || *p_ != '"') return Fail(Code::kMissingKey, p_);
    if (!ReadString(true)) return false;
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return Fail(Code::kMissingColon, p_);
    ++p_;
    SkipSpace();
    return true;
  }

  bool ReadLiteral(char const* word) {
    char const* q = p_;
    for (char const* w = word; *w; ++w, ++q) {
      if (q == end_ || *q != *w) {
        return Fail(Code::kBadLiteral, q, nullptr, std::string("expected '") + word + "'");
      }
    }
    p_ = q;
    return true;
  }

  // Reads the string whose '"' the reader is at and hands it to the
  // builder as a key or a value.
  bool ReadString(bool key) {
    char const* const opened = p_;
    char const* p = p_ + 1;
    char const* run = p;  // the start of the bytes not yet copied
    bool copied = false;  // whether `scratch_` holds the decoded string so far
    for (;;) {
      while (p != end_ && detail::kBytes[static_cast<unsigned char>(*p)] == detail::kPlain) ++p;
      if (p == end_) {
        problem_->opened = static_cast<std::size_t>(opened - begin_);
        return Fail(Code::kUnterminatedString, p);
      }
      switch (detail::kBytes[static_cast<unsigned char>(*p)]) {
        case detail::kQuote: {
          std::string_view value;
          if (copied) {
            scratch_.append(run, p);
            value = scratch_;
          } else {
            value = std::string_view(run, static_cast<std::size_t>(p - run));
          }
          p_ = p + 1;
          if (key) {
            builder_.Key(value);
          } else {
            builder_.String(value);
          }
          return true;
        }
        case detail::kControl:
          return Fail(Code::kControlCharacter, p, nullptr,
                      detail::CodePointText(static_cast<unsigned char>(*p)));
        case detail::kHigh: {
          unsigned char const* offending = nullptr;
          std::size_t const length =
              SequenceAt(reinterpret_cast<unsigned char const*>(p),
                         reinterpret_cast<unsigned char const*>(end_), offending);
          if (length == 0) {
            return Fail(Code::kInvalidUtf8, reinterpret_cast<char const*>(offending));
          }
          p += length;
          break;
        }
        default: {  // a backslash
          if (!copied) {
            scratch_.clear();
            copied = true;
          }
          scratch_.append(run, p);
          if (!ReadEscape(p)) {
            if (problem_->code == Code::kUnterminatedString) {
              problem_->opened = static_cast<std::size_t>(opened - begin_);
            }
            return false;
          }
          run = p;
          break;
        }
      }
    }
  }

  // Decodes the escape at `p` (its backslash) into `scratch_` and moves `p`
  // past it.
  bool ReadEscape(char const*& p) {
    char const* const escape = p;
    if (p + 1 == end_) {
      return Fail(Code::kUnterminatedString, end_);
    }
    char const c = p[1];
    char decoded;
    switch (c) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u': {
        p += 2;
        unsigned point = 0;
        if (!ReadHex(p, point)) return false;
        if (point >= 0xDC00 && point <= 0xDFFF) {
          return Fail(Code::kLoneSurrogate, escape, nullptr, "a low surrogate without a high one",
                      p);
        }
        if (point >= 0xD800 && point <= 0xDBFF) {
          // A high surrogate: a \u escape of a low one must follow.
          if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u') {
            if (p == end_ || (p + 1 == end_ && *p == '\\')) {
              return Fail(Code::kUnterminatedString, end_);
            }
            return Fail(Code::kLoneSurrogate, escape, nullptr, "a high surrogate without a low one",
                        p);
          }
          char const* low_escape = p;
          p += 2;
          unsigned low = 0;
          if (!ReadHex(p, low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            return Fail(Code::kLoneSurrogate, escape, nullptr, "a high surrogate without a low one",
                        low_escape);
          }
          point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(scratch_, point);
        return true;
      }
      default:
        return Fail(Code::kBadEscape, p + 1);
    }
    scratch_.push_back(decoded);
    p += 2;
    return true;
  }

  // Reads the four hexadecimal digits at `p` and moves past them.
  bool ReadHex(char const*& p, unsigned& point) {
    for (int i = 0; i < 4; ++i, ++p) {
      if (p == end_) return Fail(Code::kUnterminatedString, end_);
      int const digit = detail::HexValue(*p);
      if (digit < 0) return Fail(Code::kBadEscape, p, "expected 4 hexadecimal digits after \\u");
      point = point * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  void SkipSpace() noexcept {
    while (p_ != end_ && detail::IsSpace(*p_)) ++p_;
  }

  // Records the problem `code` at `at` (to `last`, by default the byte
  // after it, or nothing at the end) and returns false.
  bool Fail(Code code, char const* at, char const* message = nullptr, std::string detail = {},
            char const* last = nullptr) {
    problem_->code = code;
    problem_->offset = static_cast<std::size_t>(at - begin_);
    if (!last) last = at == end_ ? at : at + 1;
    problem_->extent = static_cast<std::size_t>(last - begin_);
    problem_->message = message;
    problem_->detail = std::move(detail);
    p_ = at;
    return false;
  }

  char const* begin_;
  char const* p_;
  char const* end_;
  std::size_t max_depth_;
  Builder& builder_;
  Problem* problem_ = nullptr;
  std::vector<bool> stack_;  // the open containers: true for an object
  std::string scratch_;      // the decoded bytes of a string with escapes
};

}  // namespace json

#endif  // QUON_JSON_FRONT_READER_H
