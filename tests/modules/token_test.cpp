// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>
#include <quon/presentation.h>

#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "support/observe.h"

namespace {

// A token that supplies only its code and so keeps every default.
struct Bare : Quon::Token {
  unsigned short GetToken() const override { return 3; }
};

// A language's token: its own code, lexeme and span.
struct Word : Quon::Token {
  // The tag's type is copied and the lexeme is moved in, so a word depends on nothing of its maker
  // except what the tag's handle points to.
  Word(unsigned short code, std::string lexeme, Quon::Tag tag)
      : code(code), lexeme(std::move(lexeme)), tag(tag) {}
  unsigned short GetToken() const override { return code; }
  std::string GetLexeme() const override { return lexeme; }
  Quon::Tag GetTag() const override { return tag; }

  unsigned short code;
  std::string lexeme;
  Quon::Tag tag;
};

struct Span : Quon::Node {
  Quon::Tag GetTag() const override { return Quon::Tag(4, 9); }
};

// `prepare` runs on the same stream before `write`, so the flags it sets are in force for the
// dump. Both are plain function pointers, so a lambda given here must capture nothing.
std::string Dump(void (*write)(std::ostream&), void (*prepare)(std::ostream&) = nullptr) {
  std::ostringstream out;
  if (prepare) prepare(out);
  write(out);
  return out.str();
}

// The tag dump as the default formatter writes it, with a null handle.
std::string TagDump(unsigned offset, unsigned extent) {
  std::ostringstream out;
  // Numbers come out in decimal because the stream is fresh; a test that changes the flags has to
  // spell out its expected tag itself.
  out << " {class {Quon::Tag}} {offset {" << offset << "}} {extent {" << extent << "}} {handle {"
      << quon_test::AddressText(nullptr) << "}}";
  return out.str();
}

// Compares the three parts through the accessors, with the handle compared as an address.
bool SameTag(Quon::Tag const& a, Quon::Tag const& b) {
  return a.GetOffset() == b.GetOffset() && a.GetExtent() == b.GetExtent() &&
         a.GetHandle() == b.GetHandle();
}

TEST(TokenAndNodeDefaults, HaveNoPositionAndNoLexeme) {
  EXPECT_TRUE(SameTag(Bare().GetTag(), Quon::Tag()));
  EXPECT_EQ(Bare().GetLexeme(), "");
  EXPECT_TRUE(SameTag(Quon::Node().GetTag(), Quon::Tag()));
}

TEST(ReadyToken, KeepsItsCodeAndAModifiableSpan) {
  // Used for its address alone, as a handle that can be told from null.
  int source = 0;
  Quon::TokenOf<void> token(42, Quon::Tag(1, 2, &source));
  // A const view picks the const GetTag, the one that overrides the token's. Called on `token`
  // itself, GetTag gives access to the stored tag.
  Quon::TokenOf<void> const& view = token;
  EXPECT_EQ(view.GetToken(), 42);
  EXPECT_TRUE(SameTag(view.GetTag(), Quon::Tag(1, 2, &source)));
  EXPECT_EQ(view.GetLexeme(), "");

  // The change must be visible through `view`, which shows that GetTag refers to the token's own
  // tag and not to a copy.
  token.GetTag().SetExtent(7);
  EXPECT_EQ(view.GetTag().GetExtent(), 7u);
  // TagDump writes a null handle, so the handle is cleared before the dumps are compared.
  token.GetTag().SetHandle(nullptr);
  std::ostringstream out;
  out << token;
  EXPECT_EQ(out.str(),
            " {class {Quon::Token}} {tag {" + TagDump(1, 7) + "}} {token {42}} {lexeme {}}");

  Quon::TokenOf<void> other(5, Quon::Tag());
  other = token;
  EXPECT_EQ(other.GetToken(), 42);
  // The cast to the base selects the const GetTag, since `other` is not const.
  EXPECT_TRUE(SameTag(static_cast<Quon::Token const&>(other).GetTag(), view.GetTag()));
}

TEST(TokenErrors, CarryTheSpanTheLexemeAndTheDecimalCode) {
  struct Case {
    // A reference, so each token below is a named object that outlives the table of cases.
    Quon::Token const& token;
    unsigned code;
    std::string details;
  };
  Word const x(42, "x", Quon::Tag(3, 4));
  // The largest 16-bit code, with a tab inside the lexeme. The tab is not escaped, so the details
  // hold three tabs although there are two items.
  Word const spaced(65535, "a\tb", Quon::Tag(0, 0));
  // A ready token has no lexeme, but the empty item is still written, so the details begin with a
  // tab.
  Quon::TokenOf<void> const ready(42, Quon::Tag(8, 9));
  Quon::TokenOf<void> const zero(0, Quon::Tag());
  std::vector<Case> const cases = {
      {x, 7, "x\t42\t"},
      {spaced, 1, "a\tb\t65535\t"},
      {ready, 0, "\t42\t"},
      {zero, 9, "\t0\t"},
  };
  for (Case const& c : cases) {
    Quon::Error const error = c.token.GetError(c.code);
    std::string const details(error.GetDetails().begin(), error.GetDetails().end());
    EXPECT_EQ(error.GetCode(), c.code);
    EXPECT_TRUE(SameTag(error.GetTag(), c.token.GetTag()));
    EXPECT_EQ(details, c.details);
  }
}

// Groups digits in threes, as some hosts' locales do.
struct Grouping : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // The string holds one character of value 3, the group size, so under this locale a stream would
  // write 4242 as 4,242.
  std::string do_grouping() const override { return "\3"; }
};

TEST(TokenErrors, WriteDigitsWhateverTheGlobalLocale) {
  // The call installs the new locale and returns the one it replaces, which is put back below
  // before anything is compared. The error must be made in between, while the grouping is in
  // force.
  std::locale const previous =
      std::locale::global(std::locale(std::locale::classic(), new Grouping));
  Quon::Error const error = Quon::TokenOf<void>(4242, Quon::Tag()).GetError(1);
  std::locale::global(previous);
  // With a separator given, the items are joined without a closing one: the empty lexeme, the bar,
  // then the digits without a comma.
  EXPECT_EQ(error.GetDetails("|"), "|4242");
}

TEST(NodeErrors, CarryTheSpanAndNoItems) {
  Quon::Error const error = Span().GetError(5);
  EXPECT_EQ(error.GetCode(), 5u);
  EXPECT_TRUE(SameTag(error.GetTag(), Quon::Tag(4, 9)));
  // Nothing at all is added, not even an empty item, so there is no tab as there is for a token
  // without a lexeme.
  EXPECT_TRUE(error.GetDetails().empty());
}

TEST(TokenDump, WritesFourRecordsWithTheLexemeAsIs) {
  // Braces in the lexeme are not escaped, so a reader of the dump cannot rely on them to balance.
  EXPECT_EQ(Dump([](std::ostream& out) { out << Word(42, "a} {b", Quon::Tag(3, 4)); }),
            " {class {Quon::Token}} {tag {" + TagDump(3, 4) + "}} {token {42}} {lexeme {a} {b}}");
  // A default tag is dumped with its real numbers, 4294967295 for both offset and extent, and not
  // left out.
  EXPECT_EQ(Dump([](std::ostream& out) { out << Bare(); }), " {class {Quon::Token}} {tag {" +
                                                                TagDump(0xFFFFFFFF, 0xFFFFFFFF) +
                                                                "}} {token {3}} {lexeme {}}");
}

TEST(TokenDump, FollowsTheStreamsFlagsThroughout) {
  // The width applies to the first write alone, so " {" grows to three characters and the nested
  // tag keeps its single space. The base stays set: 16, 17 and 42 appear as 10, 11 and 2a.
  EXPECT_EQ(Dump([](std::ostream& out) { out << Quon::TokenOf<void>(42, Quon::Tag(16, 17)); },
                 [](std::ostream& out) { out << std::hex << std::setw(3); }),
            "  {class {Quon::Token}} {tag { {class {Quon::Tag}} {offset {10}} {extent {11}}"
            " {handle {" +
                quon_test::AddressText(nullptr) + "}}}} {token {2a}} {lexeme {}}");
}

TEST(NodeDump, WritesClassAndTag) {
  EXPECT_EQ(Dump([](std::ostream& out) { out << Span(); }),
            " {class {Quon::Node}} {tag {" + TagDump(4, 9) + "}}");
  // Calls Insert directly, without the stream operator, and expects the same form.
  EXPECT_EQ(Dump([](std::ostream& out) { Quon::Node().Insert(out); }),
            " {class {Quon::Node}} {tag {" + TagDump(0xFFFFFFFF, 0xFFFFFFFF) + "}}");
}

}  // namespace
