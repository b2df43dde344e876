// SPDX-License-Identifier: MIT
// The one table of Qn's keywords and operators: how each is spelled, which
// token the lexer makes of it, and which operator it stands for in the
// syntax tree. The lexer scans by it, the parser takes operators and their
// precedence from it, and messages describe tokens and operators by it.
#ifndef QN_SPELLINGS_H
#define QN_SPELLINGS_H

#include <string>
#include <string_view>

#include "front/syntax.h"

namespace qn {

// Token codes. 0 is never a code, so `Lexer::GetToken`'s 0 means "no token".
enum TokenCode : unsigned short {
  kEnd = 1,  // handed out once, at the end of the text; then no more tokens
  kNumber,
  kString,
  kIdentifier,
  kLet,
  kFn,
  kExport,
  kImport,
  kPrint,
  kIf,
  kThen,
  kElse,
  kTrue,
  kFalse,
  kAnd,
  kOr,
  kNot,
  kLeftParen,
  kRightParen,
  kLeftBrace,
  kRightBrace,
  kComma,
  kSemicolon,
  kAssign,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kInvalid,  // a character that starts no token; reported, never handed out
};

// How tightly a binary operator binds, loosest first; `kNoInfix` for a token
// that is not a binary operator. `not` binds between `and` and comparisons.
enum Precedence : unsigned char {
  kNoInfix,
  kOrLevel,
  kAndLevel,
  kCompareLevel,  // at most one comparison: they do not chain
  kSumLevel,
  kProductLevel,
};

struct Spelling {
  unsigned short code;
  std::string_view text;
  Op infix = Op::kNone;   // the binary operator it spells
  Op prefix = Op::kNone;  // the unary operator it spells
  Precedence level = kNoInfix;
};

// Every keyword (spelled in letters) and operator or punctuation token, in
// the order of their codes.
inline constexpr Spelling kSpellings[] = {
    {kLet, "let"},
    {kFn, "fn"},
    {kExport, "export"},
    {kImport, "import"},
    {kPrint, "print"},
    {kIf, "if"},
    {kThen, "then"},
    {kElse, "else"},
    {kTrue, "true"},
    {kFalse, "false"},
    {kAnd, "and", Op::kAnd, Op::kNone, kAndLevel},
    {kOr, "or", Op::kOr, Op::kNone, kOrLevel},
    {kNot, "not", Op::kNone, Op::kNot},
    {kLeftParen, "("},
    {kRightParen, ")"},
    {kLeftBrace, "{"},
    {kRightBrace, "}"},
    {kComma, ","},
    {kSemicolon, ";"},
    {kAssign, "="},
    {kPlus, "+", Op::kAdd, Op::kNone, kSumLevel},
    {kMinus, "-", Op::kSubtract, Op::kNegate, kSumLevel},
    {kStar, "*", Op::kMultiply, Op::kNone, kProductLevel},
    {kSlash, "/", Op::kDivide, Op::kNone, kProductLevel},
    {kPercent, "%", Op::kRemainder, Op::kNone, kProductLevel},
    {kEqual, "==", Op::kEqual, Op::kNone, kCompareLevel},
    {kNotEqual, "!=", Op::kNotEqual, Op::kNone, kCompareLevel},
    {kLess, "<", Op::kLess, Op::kNone, kCompareLevel},
    {kLessEqual, "<=", Op::kLessEqual, Op::kNone, kCompareLevel},
    {kGreater, ">", Op::kGreater, Op::kNone, kCompareLevel},
    {kGreaterEqual, ">=", Op::kGreaterEqual, Op::kNone, kCompareLevel},
};

constexpr bool InCodeOrder() {
  unsigned short code = kLet;
  for (Spelling const& spelling : kSpellings) {
    if (spelling.code != code++) return false;
  }
  return code == kInvalid;
}
static_assert(InCodeOrder(), "one entry for each code from kLet to kGreaterEqual, in order");

// The entry of `code`, or null for tokens without a fixed spelling (names,
// numbers, strings, end of file).
inline Spelling const* SpellingOf(unsigned short code) {
  return code >= kLet && code < kInvalid ? &kSpellings[code - kLet] : nullptr;
}

// Whether `spelling` is a keyword: spelled in letters, scanned as a name is.
inline bool IsKeyword(Spelling const& spelling) {
  char first = spelling.text.front();
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

// How a token is named in messages: "';'", "'let'", "a name", "end of file".
std::string Describe(unsigned short code);

// The longest operator or punctuation token that `text` starts with, or null.
Spelling const* Punctuation(std::string_view text);

}  // namespace qn

#endif  // QN_SPELLINGS_H
