// SPDX-License-Identifier: MIT
// The table of spellings, and the messages' names of tokens and operators.
#include "front/spellings.h"

#include <string>
#include <utility>
#include <vector>

namespace qn {

namespace {

// The punctuation spellings by their first byte, longest first.
struct ByFirstByte {
  ByFirstByte() {
    for (Spelling const& spelling : kSpellings) {
      // The empty test comes first because `IsKeyword` reads the first character.
      if (spelling.text.empty() || IsKeyword(spelling)) continue;
      auto& list = lists[static_cast<unsigned char>(spelling.text[0])];
      list.push_back(&spelling);
      // Moves the new entry ahead of shorter ones: `=>` is appended after `=`, then swapped before
      // it, so "=>x" matches `=>`, not `=`.
      for (std::size_t i = list.size() - 1;
           i > 0 && list[i]->text.size() > list[i - 1]->text.size(); --i) {
        std::swap(list[i], list[i - 1]);
      }
    }
  }
  std::vector<Spelling const*> lists[256];
};

}  // namespace

Spelling const* Punctuation(std::string_view text) {
  if (text.empty()) return nullptr;
  static ByFirstByte const table;
  // The cast keeps bytes from 0x80 up from becoming negative indexes where `char` is signed.
  for (Spelling const* spelling : table.lists[static_cast<unsigned char>(text[0])]) {
    // `substr` stops at the end of `text`, so a spelling longer than what remains compares
    // unequal.
    if (text.substr(0, spelling->text.size()) == spelling->text) return spelling;
  }
  return nullptr;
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
  // `SpellingOf` gives null for 0 and for `kInvalid` and above.
  if (Spelling const* spelling = SpellingOf(code)) return "'" + std::string(spelling->text) + "'";
  return "an invalid character";
}

}  // namespace qn
