// SPDX-License-Identifier: MIT
// The skim of a module's top-level definitions.
#include "front/skim.h"

#include "front/lexer.h"

namespace qn {

namespace {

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

class Skimmer {
 public:
  Skimmer(Scanner& scanner, CountedVector<TopName>& found) : scanner_(scanner), found_(found) {}

  // False for a closing bracket without its opening one.
  bool Take(Lexeme const& token) {
    switch (expect_) {
      case Expect::kStart:
      case Expect::kExported:
        if (depth_ != 0) break;
        if (expect_ == Expect::kStart && token.code == kExport) {
          exported_ = true;
          expect_ = Expect::kExported;
          return true;
        }
        if (token.code == kLet) {
          expect_ = Expect::kLetName;
          return true;
        }
        if (token.code == kFn) {
          expect_ = Expect::kFunctionName;
          return true;
        }
        break;
      case Expect::kLetName:
        if (token.code == kIdentifier) Define(token, false);
        break;
      case Expect::kFunctionName:
        if (token.code != kIdentifier) break;
        Define(token, true);
        expect_ = Expect::kParameters;
        return true;
      case Expect::kParameters:
        if (token.code != kLeftParen) break;
        ++depth_;
        expect_ = Expect::kParameter;
        return true;
      case Expect::kParameter:
        if (token.code == kIdentifier) ++found_.back().arity;
        if (token.code == kIdentifier || token.code == kComma) return true;
        break;
      case Expect::kRest:
        break;
    }
    expect_ = Expect::kRest;
    return Bracket(token);
  }

  // Takes the rest of the statement from the scanner. False for a closing
  // bracket without its opening one.
  bool Rest() {
    if (!scanner_.SkipStatement(depth_)) return false;
    Next();
    return true;
  }

  bool balanced() const { return depth_ == 0; }
  // Only brackets and ';' matter before the statement's end.
  bool resting() const { return expect_ == Expect::kRest; }

 private:
  bool Bracket(Lexeme const& token) {
    switch (token.code) {
      case kLeftParen:
      case kLeftBrace:
        ++depth_;
        return true;
      case kRightParen:
      case kRightBrace:
        if (depth_ == 0) return false;
        --depth_;
        return true;
      case kSemicolon:
        if (depth_ == 0) Next();
        return true;
      default:
        return true;
    }
  }

  // The statement has ended.
  void Next() {
    ++statement_;
    exported_ = false;
    expect_ = Expect::kStart;
  }

  void Define(Lexeme const& token, bool function) {
    found_.push_back(TopName{scanner_.Intern(token), statement_, 0, token.offset, token.extent,
                             function, exported_});
  }

  Scanner& scanner_;
  CountedVector<TopName>& found_;
  std::uint32_t statement_ = 0;
  std::uint32_t depth_ = 0;
  Expect expect_ = Expect::kStart;
  bool exported_ = false;
};

}  // namespace

bool Skim(Scanner& scanner, CountedVector<TopName>& found) {
  scanner.SetSkimming(true);
  Skimmer skimmer(scanner, found);
  for (Quon::Token* token = scanner.NextToken(); token && scanner.current().code != kEnd;
       token = scanner.NextToken()) {
    if (!skimmer.Take(scanner.current())) return false;
    if (skimmer.resting() && !skimmer.Rest()) return false;
  }
  return skimmer.balanced();
}

}  // namespace qn
