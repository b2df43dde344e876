// SPDX-License-Identifier: MIT
// The table of spellings, and the messages' names of tokens and operators.
#include "spellings.h"

#include <string>

namespace qn {

Spelling const* Punctuation(std::string_view text) {
  Spelling const* longest = nullptr;
  if (text.empty()) return longest;
  for (Spelling const& spelling : kSpellings) {
    // The first byte rules out most spellings at once.
    if (spelling.text.empty() || spelling.text[0] != text[0]) continue;
    if (IsKeyword(spelling) || text.substr(0, spelling.text.size()) != spelling.text) {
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
