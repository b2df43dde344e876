// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/object.h>

#include <string>
#include <string_view>

namespace {

TEST(Views, DefaultIsEmptyAtTheAllOnesAddress) {
  Substring<char const> text;
  Range<int const> numbers;
  // An empty view made this way has ends that are not null, so comparing `first` with null doesn't
  // detect it; `empty()` does.
  auto const all_ones = ~std::uintptr_t{0};
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text.first), all_ones);
  EXPECT_EQ(text.first, text.last);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(numbers.last), all_ones);
  EXPECT_EQ(numbers.size(), 0u);
}

TEST(Views, SubstringsComeFromTextsStringsAndWritableViews) {
  char buffer[] = "abc";
  std::string const owned = "hello";
  // The view stops before the terminating zero: "abc" gives three characters, although the array
  // has four.
  Substring<char> writable(buffer);
  Substring<char const> from_writable = writable;
  Substring<char const> from_string = owned;
  Substring<char const> from_text = "xy";
  Substring<char const> from_null = static_cast<char const*>(nullptr);

  EXPECT_EQ(std::string(from_writable.begin(), from_writable.end()), "abc");
  // The view points into the string's own storage, so `owned` must outlive it and stay unmodified
  // while the view is in use.
  EXPECT_EQ(from_string.first, owned.data());
  EXPECT_EQ(from_string.size(), 5u);
  EXPECT_EQ(from_text.size(), 2u);
  EXPECT_TRUE(from_null.empty());
  *writable.begin() = 'z';
  // `writable` and `from_writable` cover the same buffer, so a write through one is seen through
  // the other.
  EXPECT_EQ(std::string(from_writable.begin(), from_writable.end()), "zbc");
}

TEST(Views, SubstringsAndStringViewsConvertBothWaysOverTheSameCharacters) {
  std::string_view const text = "hello world";
  // Eleven characters less the first six leave the five of "world", still at their place in the
  // original text.
  Substring<char const> view = text.substr(6);
  EXPECT_EQ(view.first, text.data() + 6);
  EXPECT_EQ(view.size(), 5u);
  std::string_view back = view;
  EXPECT_EQ(back.data(), view.first);
  EXPECT_EQ(back, "world");
  EXPECT_EQ(std::string(view), "world");

  // The empty view's all-ones ends never reach a string view.
  std::string_view empty = Substring<char const>();
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_TRUE(empty.empty());
  char buffer[] = "ab";
  std::string_view from_writable = Substring<char>(buffer);
  EXPECT_EQ(from_writable, "ab");
}

TEST(Views, SubstringsCompareByCharactersWithEveryKindOfText) {
  std::string const owned = "sin";
  char writable[] = "sin";
  struct Case {
    Substring<char const> view;
    std::string_view text;
    bool equal;
  };
  // "sin" and "sine" appear in both orders, so a comparison that stops at the shorter length
  // fails. The empty views come from a literal, the default and a null pointer, and must be equal
  // despite their different addresses.
  Case const cases[] = {
      {"sin", "sin", true},
      {owned, "sin", true},
      {"sin", "sine", false},
      {"sine", "sin", false},
      {"sin", "cos", false},
      {"", "", true},
      {Substring<char const>(), "", true},
      {Substring<char const>(), "x", false},
      {static_cast<char const*>(nullptr), "", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " against " + std::string(c.text));
    Substring<char const> other(c.text);
    std::string const as_string(c.text);
    // Both operand orders are written out because, before C++20, the compiler doesn't swap the
    // operands of == to find an overload.
    EXPECT_EQ(c.view == c.text, c.equal);
    EXPECT_EQ(c.text == c.view, c.equal);
    EXPECT_EQ(c.view != c.text, !c.equal);
    EXPECT_EQ(c.text != c.view, !c.equal);
    EXPECT_EQ(c.view == other, c.equal);
    EXPECT_EQ(c.view != other, !c.equal);
    EXPECT_EQ(c.view == as_string, c.equal);
    EXPECT_EQ(as_string == c.view, c.equal);
    EXPECT_EQ(c.view == as_string.c_str(), c.equal);
  }
  // The two views cover different storage and differ in constness, so only the characters can make
  // them equal.
  EXPECT_TRUE(Substring<char const>(owned) == Substring<char>(writable));
  EXPECT_TRUE(Substring<char>(writable) == "sin");
}

TEST(Views, RangesConvertToConst) {
  int numbers[] = {1, 2, 3};
  // The end is one past the last element, so the size is 3 and the loop adds 1 + 2 + 3.
  Range<int> all(numbers, numbers + 3);
  Range<int const> read_only = all;
  int sum = 0;
  for (int number : read_only) sum += number;
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(read_only.size(), 3u);
}

}  // namespace
