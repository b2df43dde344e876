// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>

#include "support/slots.h"

namespace {

using quon_test::Consecutive;
using quon_test::SlotOf;

TEST(Slots, TokenOrder) {
  // The two destructor entries come first.
  EXPECT_EQ(SlotOf(static_cast<Quon::Tag (Quon::Token::*)() const>(&Quon::Token::GetTag)), 2);
  // The first member's number is fixed at 2 above, so a consecutive run fixes the rest at 3 to 6.
  EXPECT_TRUE(Consecutive({
      SlotOf(static_cast<Quon::Tag (Quon::Token::*)() const>(&Quon::Token::GetTag)),
      SlotOf(&Quon::Token::GetToken),
      SlotOf(&Quon::Token::GetLexeme),
      SlotOf(&Quon::Token::GetError),
      SlotOf(&Quon::Token::Insert),
  }));
  // The ready token adds no slot; its overrides take the token's.
  using Ready = Quon::TokenOf<void>;
  // The ready token also has a GetTag that gives a modifiable tag, so the cast is needed to pick
  // the const one, which is the override.
  EXPECT_EQ(SlotOf(static_cast<Quon::Tag (Ready::*)() const>(&Ready::GetTag)), 2);
  EXPECT_EQ(SlotOf(&Ready::GetToken), SlotOf(&Quon::Token::GetToken));
}

TEST(Slots, NodeOrder) {
  // As with the token, the two destructor entries take slots 0 and 1.
  EXPECT_EQ(SlotOf(&Quon::Node::GetTag), 2);
  EXPECT_TRUE(Consecutive({
      SlotOf(&Quon::Node::GetTag),
      SlotOf(&Quon::Node::GetError),
      SlotOf(&Quon::Node::Insert),
  }));
}

TEST(Slots, LexerAndParserFollowTheComponent) {
  // OnError anchors the run: if it has slot n, GetFlag must have n + 1 and NextToken n + 4.
  EXPECT_TRUE(Consecutive({
      SlotOf(&Quon::Component::OnError),
      SlotOf(&Quon::Lexer::GetFlag),
      SlotOf(&Quon::Lexer::SetFlag),
      SlotOf(&Quon::Lexer::SetText),
      SlotOf(&Quon::Lexer::NextToken),
  }));
  // The parser numbers on from the component independently of the lexer, so Parse and GetFlag
  // share a number.
  EXPECT_EQ(SlotOf(&Quon::Parser::Parse), SlotOf(&Quon::Component::OnError) + 1);
}

}  // namespace
