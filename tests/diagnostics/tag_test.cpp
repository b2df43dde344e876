// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/diagnostics.h>

namespace {

// Checks that a Tag without arguments has all-ones positions and a null handle, and that + and +=
// keep the left tag's offset and handle but take the right one's extent. The addresses of these
// two variables serve as distinct handles.
int h, g;

struct Span {
  unsigned int offset;
  unsigned int extent;
  void* handle;
};

Span SpanOf(Quon::Tag const& tag) { return {tag.GetOffset(), tag.GetExtent(), tag.GetHandle()}; }

TEST(Tag, WithoutArgumentsHasNoPosition) {
  Span const none = SpanOf(Quon::Tag());
  EXPECT_EQ(none.offset, 0xFFFFFFFFu);
  EXPECT_EQ(none.extent, 0xFFFFFFFFu);
  EXPECT_EQ(none.handle, nullptr);
}

TEST(Tag, PlusTakesTheStartOfTheLeftAndTheEndOfTheRight) {
  struct Case {
    Quon::Tag left, right;
    Span expected;
  } const cases[] = {
      {Quon::Tag(3, 7, &h), Quon::Tag(10, 15, &g), {3, 15, &h}},
      {Quon::Tag(10, 15, &g), Quon::Tag(3, 7, &h), {10, 7, &g}},
      {Quon::Tag(3, 7, &h), Quon::Tag(), {3, 0xFFFFFFFF, &h}},
  };
  // The ends are taken as given, not sorted: 10..15 plus 3..7 gives 10..7.
  for (Case const& c : cases) {
    Span const sum = SpanOf(c.left + c.right);
    EXPECT_EQ(sum.offset, c.expected.offset);
    EXPECT_EQ(sum.extent, c.expected.extent);
    EXPECT_EQ(sum.handle, c.expected.handle);
  }

  Quon::Tag tag(3, 7, &h);
  // Binding the result to a reference lets the next check prove that += returns the tag itself.
  Quon::Tag& result = tag += Quon::Tag(20, 30, &g);
  EXPECT_EQ(&result, &tag);
  Span const grown = SpanOf(tag);
  EXPECT_EQ(grown.offset, 3u);
  EXPECT_EQ(grown.extent, 30u);
  EXPECT_EQ(grown.handle, &h);
}

}  // namespace
