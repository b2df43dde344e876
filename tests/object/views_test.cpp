// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/object.h>

#include <string>

namespace {

TEST(Views, DefaultIsEmptyAtTheAllOnesAddress) {
  Substring<char const> text;
  Range<int const> numbers;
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
  Substring<char> writable(buffer);
  Substring<char const> from_writable = writable;
  Substring<char const> from_string = owned;
  Substring<char const> from_text = "xy";
  Substring<char const> from_null = static_cast<char const*>(nullptr);

  EXPECT_EQ(std::string(from_writable.begin(), from_writable.end()), "abc");
  EXPECT_EQ(from_string.first, owned.data());
  EXPECT_EQ(from_string.size(), 5u);
  EXPECT_EQ(from_text.size(), 2u);
  EXPECT_TRUE(from_null.empty());
  *writable.begin() = 'z';
  EXPECT_EQ(std::string(from_writable.begin(), from_writable.end()), "zbc");
}

TEST(Views, RangesConvertToConst) {
  int numbers[] = {1, 2, 3};
  Range<int> all(numbers, numbers + 3);
  Range<int const> read_only = all;
  int sum = 0;
  for (int number : read_only) sum += number;
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(read_only.size(), 3u);
}

}  // namespace
