// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/diagnostics.h>

#include <string>

namespace {

// Checks how an Error gathers items, by << or Append, into one detail text in which a TAB ends
// each item, and how GetDetails with a separator writes that text joined. The helper here copies
// the raw range from begin to end, so TABs and NULs stay visible to the comparisons. The last two
// tests check that copies, assigned errors and thrown errors can grow without touching their
// source.
std::string Raw(Quon::Error const& error) {
  Substring<char const> details = error.GetDetails();
  return std::string(details.begin(), details.end());
}

TEST(Error, WithoutArgumentsHasCodeZeroNoPositionAndNoItems) {
  Quon::Error const error;
  EXPECT_EQ(error.GetCode(), 0u);
  EXPECT_EQ(error.GetOffset(), 0xFFFFFFFFu);
  EXPECT_EQ(error.GetExtent(), 0xFFFFFFFFu);
  EXPECT_EQ(error.GetHandle(), nullptr);
  EXPECT_TRUE(error.GetDetails().empty());
}

TEST(Error, EveryKindOfItemEndsWithATab) {
  char writable[] = "d";
  Quon::Error error(3);
  error << "a" << 'b' << std::string("c") << Substring<char>(writable) << Substring<char const>("e")
        << '\0' << '\t';
  error.Append("f");
  // The length is given because the text holds a NUL, at which a plain literal would end. The TAB
  // item yields two TABs, its own and the one that ends it.
  EXPECT_EQ(Raw(error), std::string("a\tb\tc\td\te\t\0\t\t\tf\t", 16));
}

TEST(Error, DetailsJoinWithAnySeparator) {
  struct Case {
    std::string raw_items;  // items separated by '|', "" for no items
    char const* separator;
    std::string expected;
  };
  Case const cases[] = {
      {"a|b|c", ", ", "a, b, c"},
      {"a|b|c", "-", "a-b-c"},
      {"a|b|c", "", "abc"},
      {"a|b|c", "<separator longer than thirty-two characters>",
       "a<separator longer than thirty-two characters>b"
       "<separator longer than thirty-two characters>c"},
      {"x\ty", "/", "x/y"},  // a TAB inside an item splits it
      {"|", "/", "/"},       // two empty items
      {"", "/", ""},         // one empty item
      {"only", ", ", "only"},
  };
  for (Case const& c : cases) {
    Quon::Error error;
    std::string::size_type start = 0;
    // The item is streamed before the end is tested, so "" gives one empty item and "|" gives two.
    for (;;) {
      auto const bar = c.raw_items.find('|', start);
      error << c.raw_items.substr(start, bar - start);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_EQ(error.GetDetails(c.separator), c.expected) << "items " << c.raw_items;
  }
  // The loop above streams at least one item, so an error without items needs its own check.
  Quon::Error const none;
  EXPECT_EQ(none.GetDetails(", "), "");
  EXPECT_EQ(none.GetDetails(""), "");
}

TEST(Error, CopiesHaveTheirOwnDetails) {
  Quon::Error first(5, Quon::Tag(1, 2));
  first << "one";
  Quon::Error copy(first);
  copy << "two";
  Quon::Error assigned;
  assigned = first;
  assigned << "three";
  EXPECT_EQ(first.GetDetails("+"), "one");
  EXPECT_EQ(copy.GetDetails("+"), "one+two");
  EXPECT_EQ(assigned.GetDetails("+"), "one+three");
  EXPECT_EQ(assigned.GetCode(), 5u);
  EXPECT_EQ(assigned.GetExtent(), 2u);
}

TEST(Error, OnErrorThrowsACopyAndLeavesTheArgument) {
  int source;
  Quon::Error error(9, Quon::Tag(4, 8, &source));
  error << "bad"
        << "thing";
  try {
    Quon::OnError(error);
    FAIL() << "OnError returned";
  } catch (Quon::Error& raised) {
    EXPECT_NE(&raised, &error);
    EXPECT_EQ(raised.GetCode(), 9u);
    EXPECT_EQ(raised.GetHandle(), &source);
    EXPECT_EQ(raised.GetOffset(), 4u);
    EXPECT_EQ(Raw(raised), "bad\tthing\t");
    // Growing the caught error first lets the check after the handler show that the argument kept
    // its own text.
    raised << "more";
  }
  EXPECT_EQ(Raw(error), "bad\tthing\t");
}

}  // namespace
