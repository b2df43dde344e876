// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/symbols.h>

#include <stdexcept>
#include <string>

namespace {

// Checks three-part signatures: what their accessors give back, how == and < treat two of them,
// what a write through a view does, and which lengths the constructor refuses. The accessors give
// views rather than strings, so the tests copy the parts into std::string, often through PartsOf,
// before comparing contents. Ordering is checked first on hand-picked pairs and then against
// strings made by joining the parts with NUL bytes. Each test builds its own signatures, so the
// tests share no state.
struct Parts {
  std::string name, type, module;
};

// Copies the three views into owned strings, so the result no longer depends on the signature's
// storage.
Parts PartsOf(Quon::Signature const& signature) {
  return {std::string(signature.GetName()), std::string(signature.GetType()),
          std::string(signature.GetModule())};
}

TEST(Signature, PartsComeBackAsGiven) {
  // The explicit length 3 in the last case keeps the NUL and the "b"; a plain literal would end at
  // the NUL and leave only "a".
  struct Case {
    Quon::Signature signature;
    Parts expected;
  } const cases[] = {
      {Quon::Signature(), {"", "", ""}},
      {Quon::Signature("sin"), {"sin", "", ""}},
      {Quon::Signature("sin", "f"), {"sin", "f", ""}},
      {Quon::Signature("sin", "f", "m"), {"sin", "f", "m"}},
      {Quon::Signature("", "", "m"), {"", "", "m"}},
      {Quon::Signature(std::string("a\0b", 3), "t"), {std::string("a\0b", 3), "t", ""}},
  };
  for (Case const& c : cases) {
    Parts const parts = PartsOf(c.signature);
    EXPECT_EQ(parts.name, c.expected.name);
    EXPECT_EQ(parts.type, c.expected.type);
    EXPECT_EQ(parts.module, c.expected.module);
  }
}

TEST(Signature, MissingPartsCountAsEmpty) {
  EXPECT_EQ(Quon::Signature(), Quon::Signature(""));
  Quon::Signature const forms[] = {Quon::Signature("x"), Quon::Signature("x", ""),
                                   Quon::Signature("x", "", "")};
  for (auto const& a : forms) {
    for (auto const& b : forms) {
      EXPECT_TRUE(a == b);
      // Equal signatures must not rank before each other in either direction, or an ordered
      // container would hold them as separate keys.
      EXPECT_FALSE(a < b);
    }
  }
  EXPECT_EQ(Quon::Signature("x", "t"), Quon::Signature("x", "t", ""));
  // The module of a signature built without one is an empty view at the end.
  Quon::Signature const x("x", "t");
  EXPECT_TRUE(x.GetModule().empty());
  // One byte lies between the type and the module. For "x" and "t" the type starts at 2 and ends
  // before 3, so the module starts at 4.
  EXPECT_EQ(x.GetModule().first, x.GetType().last + 1);
}

TEST(Signature, OrdersByNameThenTypeThenModule) {
  // In the first pair "a" is a prefix of "ab" and ranks first although it has the type "z"; in the
  // second, the types decide before the module "m" is looked at.
  struct Case {
    Quon::Signature less, greater;
  } const cases[] = {
      {Quon::Signature("a", "z"), Quon::Signature("ab")},
      {Quon::Signature("a", "", "m"), Quon::Signature("a", "b")},
      {Quon::Signature("a"), Quon::Signature("a", "", "m")},
      {Quon::Signature("sin", "f", "m1"), Quon::Signature("sin", "f", "m2")},
      {Quon::Signature("z"), Quon::Signature("\x80")},  // bytes compare unsigned
  };
  for (Case const& c : cases) {
    EXPECT_TRUE(c.less < c.greater)
        << std::string(c.less.GetName()) << " vs " << std::string(c.greater.GetName());
    EXPECT_FALSE(c.greater < c.less);
    EXPECT_FALSE(c.less == c.greater);
  }
  // Same bytes in the parts, different split: different signatures.
  EXPECT_FALSE(Quon::Signature("ab") == Quon::Signature("a", "b"));
}

// Parts longer than a machine word: the order and equality are those of the
// three parts joined with NUL bytes, compared as strings, wherever the first
// difference lies.
TEST(Signature, OrderIsThatOfTheJoinedPartsAtAnyLength) {
  // The stem is 22 bytes. Cutting it at 7, 8, 15 or 16 bytes puts the first difference from the
  // full stem on either side of an 8-byte boundary.
  std::string const stem = "identifier_0123456789_";
  Quon::Signature const signatures[] = {
      Quon::Signature(stem),
      Quon::Signature(stem, "f"),
      Quon::Signature(stem, "f", "math"),
      Quon::Signature(stem + "x"),
      Quon::Signature(stem + "\x80"),
      Quon::Signature(stem + "\xff", "t"),
      Quon::Signature(stem.substr(0, 8)),
      Quon::Signature(stem.substr(0, 7), "x"),
      Quon::Signature(stem.substr(0, 16), "(num)num", "collections"),
      Quon::Signature(stem.substr(0, 15) + "\x81", "(num)num", "collections"),
      Quon::Signature("identifiez"),
      Quon::Signature("\x80identifier"),
      Quon::Signature(),
  };
  // NUL sorts below every other byte, so a shorter name ranks first whatever type follows it.
  // std::string compares bytes as unsigned, which puts "\x80" above "x".
  auto const joined = [](Quon::Signature const& s) {
    return std::string(s.GetName()) + '\0' + std::string(s.GetType()) + '\0' +
           std::string(s.GetModule());
  };
  for (auto const& a : signatures) {
    for (auto const& b : signatures) {
      EXPECT_EQ(a < b, joined(a) < joined(b)) << joined(a) << " vs " << joined(b);
      EXPECT_EQ(a == b, joined(a) == joined(b));
    }
  }
}

TEST(Signature, WritableViewsChangeWhatComparisonsSee) {
  Quon::Signature signature("abc", "t");
  Substring<char> name = signature.GetName();
  name.begin()[0] = 'x';
  EXPECT_EQ(signature, Quon::Signature("xbc", "t"));
  // This holds only if the comparison reads the changed byte: "b" ranks before "xbc" but not
  // before "abc".
  EXPECT_TRUE(Quon::Signature("b") < signature);
  EXPECT_EQ(std::string(signature.GetType()), "t");
}

TEST(Signature, CopiesAndAssignmentsAreIndependent) {
  Quon::Signature original("n", "t", "m");
  Quon::Signature copy(original);
  Quon::Signature assigned("other");
  assigned = original;
  // The write comes after both copies were made, so storage shared with the original would show up
  // as an "x" there.
  copy.GetModule().begin()[0] = 'x';
  EXPECT_EQ(PartsOf(original).module, "m");
  EXPECT_EQ(PartsOf(assigned).module, "m");
  EXPECT_EQ(PartsOf(copy).module, "x");
}

TEST(Signature, RefusesPartsWhosePositionsWouldNotFit) {
  // The type and module positions are 16-bit: name + 1 and name + type + 2.
  struct Case {
    // The module position must be at most 65535: 32767 + 32766 + 2 is exactly that and fits, while
    // one more type byte gives 65536 and is refused.
    std::size_t name_length, type_length;
    bool fits;
  } const cases[] = {
      {65533, 0, true},      {65534, 0, false}, {65535, 0, false}, {32767, 32766, true},
      {32767, 32767, false}, {0, 65533, true},  {0, 65534, false},
  };
  for (Case const& c : cases) {
    std::string const name(c.name_length, 'n');
    std::string const type(c.type_length, 't');
    if (c.fits) {
      Quon::Signature const signature(name, type, "m");
      EXPECT_EQ(signature.GetName().size(), c.name_length);
      EXPECT_EQ(signature.GetType().size(), c.type_length);
      EXPECT_EQ(std::string(signature.GetModule()), "m");
    } else {
      EXPECT_THROW(Quon::Signature(name, type), std::length_error)
          << c.name_length << " + " << c.type_length;
    }
  }
  // The module has no limit.
  std::string const long_module(200000, 'm');
  EXPECT_EQ(Quon::Signature("n", "t", long_module).GetModule().size(), long_module.size());
}

}  // namespace
