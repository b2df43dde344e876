// SPDX-License-Identifier: MIT
#include "support/records.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quon_fuzz {

namespace {

// A recursive-descent reader of the dump grammar; `at` only moves forward.
class Reader {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit Reader(std::string const& text) : text(text) {}

  // An empty dump passes; anything left over after the last record fails.
  bool Dump() { return Records() && at == text.size(); }

 private:
  bool Peek(char const* literal) const {
    return text.compare(at, std::char_traits<char>::length(literal), literal) == 0;
  }

  // Moves past the literal only on a full match; a failed attempt leaves `at` where it was.
  bool Take(char const* literal) {
    if (!Peek(literal)) return false;
    at += std::char_traits<char>::length(literal);
    return true;
  }

  bool Records() {
    while (Peek(" {")) {
      if (!Record()) return false;
    }
    return true;
  }

  // In " {size {3}}" the key is "size", `Value` stops at the first closing brace, and "}}" closes
  // value and record together.
  bool Record() {
    if (!Take(" {")) return false;
    std::size_t const start = at;
    while (at < text.size() && text[at] >= 'a' && text[at] <= 'z') ++at;
    if (at == start) return false;
    std::string const key = text.substr(start, at - start);
    if (!Take(" {")) return false;
    if (!Value(key)) return false;
    return Take("}}");
  }

  // The key picks the grammar. Nested records are tried before plain text, because the text loop
  // would eat the leading space and stop at the brace, where `Record` expects "}}".
  bool Value(std::string const& key) {
    if (key == "bindings") return Groups();
    if (key == "details") return Items();
    if (Peek(" {")) return Records();
    while (at < text.size() && text[at] != '{' && text[at] != '}') ++at;
    return true;
  }

  // ` {records}` groups, one per binding.
  bool Groups() {
    while (Peek(" {")) {
      at += 2;
      // Takes one brace only, the group's own; the "}}" after the last group is left for `Record`.
      if (!Records() || !Take("}")) return false;
    }
    return true;
  }

  // `{item}` then ` {item}` for each further item; never empty.
  bool Items() {
    if (!Take("{")) return false;
    for (;;) {
      while (at < text.size() && text[at] != '{' && text[at] != '}') ++at;
      if (!Take("}")) return false;
      // Without a further " {" the list is over. For "{x} {y}" the loop runs twice; an item may be
      // empty, as in "{}".
      if (!Peek(" {")) return true;
      at += 2;
    }
  }

  std::string const& text;
  // Never passes the end of `text`, which `compare` in `Peek` needs in order not to throw.
  std::size_t at = 0;
};

}  // namespace

bool IsWellFormedDump(std::string const& dump) { return Reader(dump).Dump(); }

void RequireWellFormed(std::string const& dump, char const* what) {
  if (IsWellFormedDump(dump)) return;
  std::fprintf(stderr, "dump of %s is not a run of records:\n[%s]\n", what, dump.c_str());
  std::abort();
}

bool IsBraceFree(std::string const& text) { return text.find_first_of("{}") == std::string::npos; }

}  // namespace quon_fuzz
