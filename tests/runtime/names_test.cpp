// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/runtime.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/observe.h"

namespace {

static_assert(!std::is_copy_constructible<Quon::DefaultNames>::value &&
                  !std::is_copy_assignable<Quon::DefaultNames>::value,
              "a copy of a table would release its heap twice");

using quon_test::DumpOf;

std::string NamesDump(unsigned size) {
  return " {class {Quon::DefaultNames}} {references {1}} {size {" + std::to_string(size) +
         "}} {bucket {4}}";
}

TEST(NamesHash, HashesTheBytesFourAtATime) {
  struct Case {
    char const* text;
    unsigned int hash;
  };
  Quon::DefaultNames::hash const hash;
  for (Case const& c : std::vector<Case>{{"", 0},
                                         {"a", 0x41},
                                         {"abc", 0x636201},
                                         {"abcd", 0x8C6C5C2C},
                                         {"abcde", 0x8C6C5849},
                                         {"\xE9", 0xC9},
                                         {"Hello, world", 0x3F5BC606}}) {
    EXPECT_EQ(hash(c.text), c.hash) << c.text;
  }
  EXPECT_EQ(Quon::DefaultNames::hash::bucket_size, 4u);
  EXPECT_EQ(Quon::DefaultNames::hash::min_buckets, 1024u);
}

TEST(NamesHash, OrdersTextsByUnsignedBytes) {
  struct Case {
    char const* a;
    char const* b;
    bool before;
  };
  Quon::DefaultNames::hash const less;
  for (Case const& c : std::vector<Case>{{"a", "b", true},
                                         {"b", "a", false},
                                         {"a", "a", false},
                                         {"", "a", true},
                                         {"a", "", false},
                                         {"ab", "abc", true},
                                         {"abc", "ab", false},
                                         {"Z", "a", true},
                                         {"z", "\xE9", true},
                                         {"\xE9", "z", false}}) {
    EXPECT_EQ(less(c.a, c.b), c.before) << c.a << " < " << c.b;
  }
}

class NamesTest : public ::testing::Test {
 protected:
  Quon::Handle<Quon::Names> const names = Quon::Adopt(Quon::NewDefaultNames());
};

TEST_F(NamesTest, AFreshTableHoldsNothing) {
  EXPECT_EQ(DumpOf(*names), NamesDump(0));
  Quon::DefaultNames table;
  EXPECT_EQ(DumpOf(table), NamesDump(0));
}

TEST_F(NamesTest, TheFirstRequestDecidesWhetherTheTableKeepsTheCallersText) {
  char kept[] = "alpha";
  char const* const canonical = names->GetName(kept, false);
  EXPECT_EQ(canonical, kept);
  std::string const elsewhere = "alpha";
  EXPECT_EQ(names->GetName(elsewhere.c_str(), true), kept);
  EXPECT_EQ(names->GetName(elsewhere.c_str(), false), kept);

  std::string copied = "beta";
  char const* const copy = names->GetName(copied.c_str(), true);
  EXPECT_NE(copy, copied.c_str());
  EXPECT_STREQ(copy, "beta");
  EXPECT_EQ(names->GetName("beta", false), copy);
  EXPECT_EQ(names->GetName("beta", true), copy);
  copied = "gamma";  // the copy does not depend on the caller's text
  EXPECT_STREQ(copy, "beta");
  EXPECT_EQ(DumpOf(*names), NamesDump(2));
}

TEST_F(NamesTest, DistinctTextsAreDistinctNames) {
  // Case, bytes at or above 128, prefixes and the empty text all count,
  // also around the eighth byte.
  std::vector<std::string> const texts{"name",
                                       "Name",
                                       "NAME",
                                       "nam",
                                       "names",
                                       "",
                                       "\xE9",
                                       "z",
                                       "\xE9z",
                                       "name\xE9",
                                       "abcdefg",
                                       "abcdefgh",
                                       "abcdefgz",
                                       "abcdefghi",
                                       "abcdefgh\xE9",
                                       "abcdefghz",
                                       "\xE9"
                                       "bcdefgh"};
  std::vector<char const*> canonical;
  for (std::string const& text : texts) canonical.push_back(names->GetName(text.c_str(), true));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(std::string(canonical[i]), texts[i]);
    EXPECT_EQ(names->GetName(texts[i].c_str(), false), canonical[i]) << texts[i];
  }
  EXPECT_EQ(DumpOf(*names), NamesDump(static_cast<unsigned>(texts.size())));
}

TEST_F(NamesTest, ANullTextIsNoName) {
  names->GetName("x", true);
  EXPECT_EQ(names->GetName(nullptr, true), nullptr);
  EXPECT_EQ(names->GetName(nullptr, false), nullptr);
  EXPECT_EQ(DumpOf(*names), NamesDump(1));
}

// Texts that all have the same text hash, so a table keyed by that hash alone
// would put them in one bucket however many buckets it had: `lead` (a multiple of 4 bytes) followed
// by two words wa, wb, where wb makes up for every change of wa.
std::vector<std::string> Colliding(std::string const& lead, std::size_t count) {
  auto const rotl5 = [](std::uint32_t v) { return (v << 5) | (v >> 27); };
  auto const word = [](char const* bytes) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(bytes[i]);
    return w;
  };
  std::uint32_t state = static_cast<std::uint32_t>(lead.size() + 8);
  for (std::size_t i = 0; i < lead.size(); i += 4) state = rotl5(state) ^ word(&lead[i]);
  std::uint32_t const target = 0x41424344;
  std::vector<std::string> texts;
  for (std::uint32_t wa = 0x61616161; texts.size() < count; ++wa) {
    std::uint32_t const wb = target ^ rotl5(rotl5(state) ^ wa);
    char bytes[8];
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<char>(wa >> (8 * i));
      bytes[4 + i] = static_cast<char>(wb >> (8 * i));
    }
    if (std::memchr(bytes, 0, sizeof bytes) == nullptr)
      texts.push_back(lead + std::string(bytes, 8));
  }
  return texts;
}

TEST(NamesBucket, NamesOfOneBucketAreFoundInWhateverOrderTheyCame) {
  // Without and with a common first 8 bytes.
  for (std::string const lead : {"", "_M_impl_"}) {
    SCOPED_TRACE(lead);
    auto const names = Quon::Adopt(Quon::NewDefaultNames());
    std::vector<std::string> texts = Colliding(lead, 200);
    Quon::DefaultNames::hash const hash;
    for (std::string const& text : texts) ASSERT_EQ(hash(text.c_str()), hash(texts[0].c_str()));
    std::vector<std::string> const absent(texts.end() - 20, texts.end());
    texts.resize(texts.size() - 20);
    std::shuffle(texts.begin(), texts.end(), std::mt19937(7));

    std::vector<char const*> canonical;
    for (std::string const& text : texts) canonical.push_back(names->GetName(text.c_str(), true));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(names->GetName(texts[i].c_str(), false), canonical[i]);
    }
    for (std::string const& text : absent) {
      EXPECT_EQ(names->GetName(text.c_str(), false), text.c_str());
    }
    EXPECT_EQ(DumpOf(*names), NamesDump(200));
  }
}

// A text that begins with `lead` (a multiple of 4 bytes) and has the same
// text hash, so that both share a bucket however many buckets there are:
// `lead` followed by the one word that makes up for the longer length.
// Changes the last byte of `lead` until that word holds no NUL.
std::pair<std::string, std::string> WithExtension(std::string lead) {
  auto const rotl5 = [](std::uint32_t v) { return (v << 5) | (v >> 27); };
  auto const fold = [&](std::uint32_t state, std::string const& text) {
    for (std::size_t i = 0; i < text.size(); i += 4) {
      std::uint32_t w = 0;
      for (int k = 3; k >= 0; --k) w = w << 8 | static_cast<unsigned char>(text[i + k]);
      state = rotl5(state) ^ w;
    }
    return state;
  };
  for (;; ++lead.back()) {
    auto const size = static_cast<std::uint32_t>(lead.size());
    std::uint32_t const w = fold(size, lead) ^ rotl5(fold(size + 4, lead));
    char const bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8),
                           static_cast<char>(w >> 16), static_cast<char>(w >> 24)};
    if (std::memchr(bytes, 0, sizeof bytes) == nullptr) {
      return {lead, lead + std::string(bytes, sizeof bytes)};
    }
  }
}

TEST(NamesBucket, ANameAndItsExtensionInOneBucketAreTwoNames) {
  // The shorter text is 8 bytes (all of it in the compared prefix) or longer;
  // either one comes first.
  for (char const* lead : {"abcdefgh", "abcdefghijkl"}) {
    for (bool shorter_first : {true, false}) {
      SCOPED_TRACE(std::string(lead) + (shorter_first ? ", shorter first" : ", longer first"));
      auto const texts = WithExtension(lead);
      Quon::DefaultNames::hash const hash;
      ASSERT_EQ(hash(texts.first.c_str()), hash(texts.second.c_str()));
      Quon::DefaultNames names;
      std::string const& first = shorter_first ? texts.first : texts.second;
      std::string const& second = shorter_first ? texts.second : texts.first;
      EXPECT_EQ(names.GetName(first.c_str(), false), first.c_str());
      EXPECT_EQ(names.GetName(second.c_str(), false), second.c_str());
      for (std::string const* text : {&first, &second}) {
        EXPECT_EQ(names.GetName(std::string(*text).c_str(), true), text->c_str());
      }
      EXPECT_EQ(DumpOf(names), NamesDump(2));
    }
  }
}

TEST_F(NamesTest, TextsThatDifferInOneByteAreDifferentNames) {
  // Every length up to 40 and every position in it: the bytes are compared
  // in words, and a word that is read twice or not at all shows here.
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string const base(length, 'a');
    texts.push_back(base);
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'b';
      texts.push_back(other);
    }
  }
  std::vector<char const*> canonical;
  for (std::string const& text : texts) canonical.push_back(names->GetName(text.c_str(), true));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string const again = texts[i];
    ASSERT_EQ(names->GetName(again.c_str(), false), canonical[i]) << again;
    ASSERT_EQ(std::string(canonical[i]), again);
  }
  EXPECT_EQ(DumpOf(*names), NamesDump(static_cast<unsigned>(texts.size())));
}

TEST_F(NamesTest, EveryNameSurvivesTheGrowthOfTheTable) {
  // Far more names than 4 per bucket of the first 1,024 buckets; half kept
  // as the caller's texts, half copied.
  std::vector<std::string> texts;
  for (int i = 0; i < 50000; ++i) texts.push_back("name_" + std::to_string(i * 7919));
  std::vector<char const*> canonical;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    canonical.push_back(names->GetName(texts[i].c_str(), i % 2 == 0));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string const again = texts[i];
    ASSERT_EQ(names->GetName(again.c_str(), true), canonical[i]) << again;
    ASSERT_EQ(std::string(canonical[i]), again);
  }
  EXPECT_EQ(DumpOf(*names), NamesDump(50000));
}

}  // namespace
