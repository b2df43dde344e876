// SPDX-License-Identifier: MIT
// The skim of a module's top-level definitions.
#include "front/skim.h"

#include <cstring>
#include <string>

namespace qn {

namespace {

bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsWordPart(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

// The bytes that matter once the start of a statement has been read:
// brackets, the ';' that ends it, and what starts a string or a comment.
struct Marks {
  bool marked[256] = {};
  constexpr Marks() {
    for (char c : {';', '{', '}', '(', ')', '"', '#'}) marked[static_cast<unsigned char>(c)] = true;
  }
};
constexpr Marks kMarks;

// Where the skim stands in the statement being read.
enum class Expect : std::uint8_t {
  kStart,     // the statement's first token
  kExported,  // after `export`
  kLetName,   // after `let`
  kFunctionName,
  kParameters,  // after the function's name: `(`
  kParameter,   // inside the parameter list
  kRest,        // nothing more to learn before the ';'
};

// One token's worth of the skim.
class Skimmer {
 public:
  Skimmer(Quon::Names& names, std::vector<TopName>& found) : names_(names), found_(found) {}

  bool Run(char const* p, char const* end) {
    while (p < end) {
      if (expect_ == Expect::kRest) {
        // Only brackets, ';', strings and comments matter here.
        for (; p < end; ++p) {
          unsigned char const mark = static_cast<unsigned char>(*p);
          if (!kMarks.marked[mark]) continue;
          if (mark == '(' || mark == '{') {
            ++depth_;
          } else if (mark == ')' || mark == '}') {
            if (depth_ == 0) return false;
            --depth_;
          } else {
            break;
          }
        }
        if (p == end) break;
      }
      char const c = *p;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p;
      } else if (c == '#') {
        p = static_cast<char const*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (p == nullptr) break;
      } else if (c == '"') {
        for (++p; p < end && *p != '"' && *p != '\n'; ++p) {
          if (*p == '\\' && p + 1 < end && p[1] != '\n') ++p;
        }
        if (p < end && *p == '"') ++p;
        Other();
      } else if (IsWordStart(c)) {
        char const* start = p;
        while (p < end && IsWordPart(*p)) ++p;
        Word(start, static_cast<std::size_t>(p - start));
      } else if (c >= '0' && c <= '9') {
        while (p < end && (IsWordPart(*p) || *p == '.')) ++p;
        Other();
      } else {
        ++p;
        if (!Punctuation(c)) return false;
      }
    }
    return depth_ == 0;
  }

 private:
  void Word(char const* word, std::size_t length) {
    auto is = [&](char const* keyword) {
      return length == std::strlen(keyword) && std::memcmp(word, keyword, length) == 0;
    };
    switch (expect_) {
      case Expect::kStart:
      case Expect::kExported:
        if (depth_ != 0) break;
        if (expect_ == Expect::kStart && is("export")) {
          exported_ = true;
          expect_ = Expect::kExported;
          return;
        }
        if (is("let")) {
          expect_ = Expect::kLetName;
          return;
        }
        if (is("fn")) {
          expect_ = Expect::kFunctionName;
          return;
        }
        break;
      case Expect::kLetName:
        Define(word, length, false);
        break;
      case Expect::kFunctionName:
        Define(word, length, true);
        expect_ = Expect::kParameters;
        return;
      case Expect::kParameter:
        ++found_.back().arity;
        return;
      case Expect::kParameters:
      case Expect::kRest:
        break;
    }
    expect_ = Expect::kRest;
  }

  void Other() {
    if (expect_ != Expect::kParameter) expect_ = Expect::kRest;
  }

  // False for a closing bracket without its opening one.
  bool Punctuation(char c) {
    switch (c) {
      case '(':
      case '{':
        ++depth_;
        if (expect_ == Expect::kParameters && c == '(') {
          expect_ = Expect::kParameter;
          return true;
        }
        break;
      case ')':
      case '}':
        if (depth_ == 0) return false;
        --depth_;
        break;
      case ',':
        if (expect_ == Expect::kParameter) return true;
        break;
      case ';':
        if (depth_ == 0) {
          ++statement_;
          exported_ = false;
          expect_ = Expect::kStart;
          return true;
        }
        break;
      default:
        break;
    }
    expect_ = Expect::kRest;
    return true;
  }

  void Define(char const* word, std::size_t length, bool function) {
    buffer_.assign(word, length);
    found_.push_back(
        TopName{names_.GetName(buffer_.c_str(), true), statement_, 0, function, exported_});
  }

  Quon::Names& names_;
  std::vector<TopName>& found_;
  std::string buffer_;
  std::uint32_t statement_ = 0;
  std::uint32_t depth_ = 0;
  Expect expect_ = Expect::kStart;
  bool exported_ = false;
};

}  // namespace

bool Skim(Substring<char const> text, Quon::Names& names, std::vector<TopName>& found) {
  char const* begin = text.begin();
  // A byte order mark at the very start is no token.
  if (text.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
  return Skimmer(names, found).Run(begin, text.end());
}

}  // namespace qn
