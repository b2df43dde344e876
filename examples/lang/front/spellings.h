// SPDX-License-Identifier: MIT
// The one table of Qn's keywords and operators: how each is spelled, which
// token the lexer makes of it, and which operator it stands for in the
// syntax tree. The lexer scans by it, the parser takes operators and their
// precedence from it, and messages describe tokens and operators by it.
#ifndef QN_SPELLINGS_H
#define QN_SPELLINGS_H

#include <string>
#include <string_view>

#include "front/operator_table.h"

namespace qn {

// Token codes. 0 is never a code, so `Lexer::GetToken`'s 0 means "no token".
// The binary operators' tokens come from the operator table, in its order.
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
  kNot,
  kLeftParen,
  kRightParen,
  kLeftBrace,
  kRightBrace,
  kComma,
  kSemicolon,
  kAssign,
  kArrow,
  kLeftBracket,
  kRightBracket,
  kColon,
  kDot,  // only before a name: `f(x).name`
  kFor,
  kIn,
  kWith,
#define QN_TOKEN_(Name, ...) k##Name##Token,
  QN_BINARY_OPERATORS(QN_TOKEN_, _)
#undef QN_TOKEN_
      kInvalid,  // a character that starts no token; reported, never handed out
};

struct Spelling {
  unsigned short code;
  std::string_view text;
  Op infix = Op::kNone;   // the binary operator it spells
  Op prefix = Op::kNone;  // the unary operator it spells
  Precedence level = kNoInfix;
};

// Every keyword (spelled in letters) and operator or punctuation token, in
// the order of their codes. A prefix operator's spelling is found by its
// text, so `-` spells both subtraction and negation.
inline constexpr Spelling kSpellings[] = {{kLet, "let"},
                                          {kFn, "fn"},
                                          {kExport, "export"},
                                          {kImport, "import"},
                                          {kPrint, "print"},
                                          {kIf, "if"},
                                          {kThen, "then"},
                                          {kElse, "else"},
                                          {kTrue, "true"},
                                          {kFalse, "false"},
                                          {kNot, "not", Op::kNone, PrefixSpelled("not")},
                                          {kLeftParen, "("},
                                          {kRightParen, ")"},
                                          {kLeftBrace, "{"},
                                          {kRightBrace, "}"},
                                          {kComma, ","},
                                          {kSemicolon, ";"},
                                          {kAssign, "="},
                                          {kArrow, "=>"},
                                          {kLeftBracket, "["},
                                          {kRightBracket, "]"},
                                          {kColon, ":"},
                                          {kDot, "."},
                                          {kFor, "for"},
                                          {kIn, "in", Op::kNone, Op::kNone, kCompareLevel},
                                          {kWith, "with"},
#define QN_SPELLING_(Name, spelling, level, ...) \
  {k##Name##Token, spelling, Op::k##Name, PrefixSpelled(spelling), level},
                                          QN_BINARY_OPERATORS(QN_SPELLING_, _)
#undef QN_SPELLING_
};

constexpr bool InCodeOrder() {
  unsigned short code = kLet;
  for (Spelling const& spelling : kSpellings) {
    if (spelling.code != code++) return false;
  }
  return code == kInvalid;
}
static_assert(InCodeOrder(), "one entry for each code from kLet to the last operator, in order");

// Every prefix operator is spelled by some token.
constexpr bool EveryPrefixSpelled() {
  for (Operator const& entry : kOperators) {
    if (entry.rule != Rule::kNone) continue;
    bool found = false;
    for (Spelling const& spelling : kSpellings) found = found || spelling.prefix == entry.op;
    if (!found) return false;
  }
  return true;
}
static_assert(EveryPrefixSpelled(), "a token for each prefix operator");

// The entry of `code`, or null for tokens without a fixed spelling (names,
// numbers, strings, end of file).
inline Spelling const* SpellingOf(unsigned short code) {
  return code >= kLet && code < kInvalid ? &kSpellings[code - kLet] : nullptr;
}

// Whether `spelling` is a keyword: spelled in letters, scanned as a name is.
constexpr bool IsKeyword(Spelling const& spelling) {
  char first = spelling.text.front();
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

// How a token is named in messages: "';'", "'let'", "a name", "end of file".
std::string Describe(unsigned short code);

// The longest operator or punctuation token that `text` starts with, or null.
Spelling const* Punctuation(std::string_view text);

}  // namespace qn

#endif  // QN_SPELLINGS_H
