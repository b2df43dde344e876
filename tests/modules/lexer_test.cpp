// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>
#include <quon/presentation.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Hands out a fixed list of tokens, then null; owns them.
struct Script : Quon::Lexer {
  explicit Script(std::vector<Quon::TokenOf<void>> tokens) : tokens(std::move(tokens)) {}
  void SetText(Substring<char const>, void*) override {}
  // The pointer leads into `tokens`, so that vector must not change while a token is in use. At
  // the end `next` stays put, and further calls give null again.
  Quon::Token* NextToken() override { return next < tokens.size() ? &tokens[next++] : nullptr; }

  std::vector<Quon::TokenOf<void>> tokens;
  std::size_t next = 0;
};

// Counts the tokens it parses.
struct Counter : Quon::Parser {
  void* Parse(Quon::Lexer& lexer) override {
    // The loop tests the pointer and drops the code GetToken returns, since a code of 0 may belong
    // to a real token.
    Quon::Token* token = nullptr;
    while (lexer.GetToken(token), token != nullptr) ++count;
    // The result points into the parser itself and is valid only as long as it. The count is not
    // reset, so a second parse would add to it.
    return &count;
  }
  int count = 0;
};

TEST(Lexer, GetTokenStoresEachTokenAndReturnsItsCode) {
  Script lexer({Quon::TokenOf<void>(42, Quon::Tag(0, 2)), Quon::TokenOf<void>(0, Quon::Tag())});
  Quon::Token* token = nullptr;
  EXPECT_EQ(lexer.GetToken(token), 42);
  EXPECT_EQ(token, &lexer.tokens[0]);
  // Code 0 is a token too: the pointer tells it from the end.
  EXPECT_EQ(lexer.GetToken(token), 0);
  EXPECT_EQ(token, &lexer.tokens[1]);
  // The third call finds the script used up: it returns 0 like the call before, but must overwrite
  // the old pointer with null.
  EXPECT_EQ(lexer.GetToken(token), 0);
  EXPECT_EQ(token, nullptr);
}

TEST(Lexer, DefaultFlagsAreRefusedAndLeftUntouched) {
  Script lexer({});
  for (unsigned flag : {0u, 1u, 0xFFFFFFFFu}) {
    unsigned value = 77;
    EXPECT_FALSE(lexer.GetFlag(flag, value));
    EXPECT_EQ(value, 77u);
    EXPECT_FALSE(lexer.SetFlag(flag, 5));
    // Asked again after the refused SetFlag, to show that the 5 did not get through: `value` must
    // still be 77.
    EXPECT_FALSE(lexer.GetFlag(flag, value));
    EXPECT_EQ(value, 77u);
  }
}

TEST(LexerAndParser, DumpAsComponentsAndParseThroughTheLexer) {
  Script lexer({Quon::TokenOf<void>(1, Quon::Tag()), Quon::TokenOf<void>(2, Quon::Tag())});
  Counter parser;
  EXPECT_EQ(parser.Parse(lexer), &parser.count);
  EXPECT_EQ(parser.count, 2);

  std::ostringstream out;
  // Neither struct overrides the dump, so both show the class name of the base.
  out << static_cast<Quon::Component const&>(lexer) << "|"
      << static_cast<Quon::Component const&>(parser);
  EXPECT_EQ(out.str(),
            " {class {Quon::Component}} {references {1}}|"
            " {class {Quon::Component}} {references {1}}");
}

}  // namespace
