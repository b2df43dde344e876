// SPDX-License-Identifier: MIT
// The table of spellings, and the messages' names of tokens and operators.
#include "spellings.h"

#include <string>

#include "lexer.h"

namespace qn {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Spelling const* Keyword(std::string_view word) {
  for (Spelling const& spelling : kSpellings) {
    if (IsLetter(spelling.text.front()) && spelling.text == word) return &spelling;
  }
  return nullptr;
}

Spelling const* Punctuation(std::string_view text) {
  Spelling const* longest = nullptr;
  for (Spelling const& spelling : kSpellings) {
    if (IsLetter(spelling.text.front()) || text.substr(0, spelling.text.size()) != spelling.text) {
      continue;
    }
    if (!longest || spelling.text.size() > longest->text.size()) longest = &spelling;
  }
  return longest;
}

std::string Describe(unsigned short code) {
  switch (code) {
    case kEnd:
      return "end of file";
    case kNumber:
      return "a number";
    case kString:
      return "a string";
    case kIdentifier:
      return "a name";
    default:
      break;
  }
  if (Spelling const* spelling = SpellingOf(code)) return "'" + std::string(spelling->text) + "'";
  return "an invalid character";
}

char const* OpText(Op op) {
  for (Spelling const& spelling : kSpellings) {
    if (op != Op::kNone && (spelling.infix == op || spelling.prefix == op)) {
      return spelling.text.data();  // the table's literals end with a NUL
    }
  }
  return "";
}

}  // namespace qn
