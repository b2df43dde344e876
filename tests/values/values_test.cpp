// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>

#include "support/observe.h"

namespace {

using quon_test::CountOf;
using Items = Range<Quon::Value const* const>;

TEST(Values, ReadBackWhatTheyWereMadeOf) {
  EXPECT_TRUE(Quon::Boolean(true).GetValue());
  EXPECT_EQ(Quon::Number(-2.25).GetValue(), -2.25);
  // A text keeps its bytes, NULs and invalid UTF-8 included.
  char const bytes[] = {'a', '\0', '\xff', 'z'};
  Quon::Text text(Substring<char const>(bytes, bytes + 4));
  Substring<char const> back = text.GetValue();
  EXPECT_EQ(std::string(back.begin(), back.end()), std::string(bytes, 4));
}

TEST(Values, ListHoldsOneReferencePerItemUntilItGoes) {
  auto* number = new Quon::Number(1);
  auto* text = new Quon::Text("x");
  Quon::Value const* items[] = {number, text, number, nullptr};
  auto* list = new Quon::List(Items(items, items + 4));
  EXPECT_EQ(CountOf(number), 3u);
  EXPECT_EQ(CountOf(text), 2u);
  ASSERT_EQ(list->GetSize(), 4u);
  EXPECT_EQ(list->GetItems().first[2], number);
  EXPECT_EQ(list->GetItems().first[3], nullptr);
  list->Detach();
  EXPECT_EQ(CountOf(number), 1u);
  EXPECT_EQ(CountOf(text), 1u);
  number->Detach();
  text->Detach();
}

// A list nested far deeper than any native stack could recurse, with a
// shared text at every level (which outlives it): its dump stops at a depth
// the native stack takes, and it goes without a trace, the text losing
// exactly the references it held.
TEST(Values, ListsOfAnyDepthAreDumpedAndDestroyedOnAFlatStack) {
  auto* bottom = new Quon::Text("x");
  auto* list = new Quon::List;
  for (int level = 0; level < 400000; ++level) {
    Quon::Value const* items[] = {list, bottom, nullptr};
    auto* outer = new Quon::List(Items(items, items + 3));
    list->Detach();
    list = outer;
  }
  EXPECT_EQ(CountOf(bottom), 400001u);
  // Its dump stops at a depth the native stack can take.
  std::ostringstream dump;
  list->Insert(dump);
  EXPECT_NE(std::string::npos, dump.str().find(" {items { {...}}}"));
  list->Detach();
  EXPECT_EQ(CountOf(bottom), 1u);
  bottom->Detach();
}

struct TypeCase {
  Quon::Value const* value;
  char const* type;
};

TEST(Values, TypeTexts) {
  Quon::Value bare;
  auto none = [](Items) -> Quon::Value const* { return nullptr; };
  TypeCase const cases[] = {
      {new Quon::Nothing, "nothing"},
      {new Quon::Boolean(false), "bool"},
      {new Quon::Number(0), "num"},
      {new Quon::Text(""), "str"},
      {new Quon::List, "list"},
      {Quon::NewFunction("f", [] {}), "fn(0)"},
      {Quon::NewFunction("g", [](double, std::string, bool) {}), "fn(3)"},
      {Quon::NewFunction("h", 12, none), "fn(12)"},
      {Quon::NewFunction("v", Quon::Function::variadic, none), "fn"},
  };
  for (TypeCase const& c : cases) {
    auto const value = Quon::Adopt(c.value);
    EXPECT_EQ(Quon::TypeOf(value.get()), c.type);
  }
  EXPECT_EQ(Quon::TypeOf(&bare), "any");
  EXPECT_EQ(Quon::TypeOf(nullptr), "any");
}

TEST(Values, FindValueByNameAlone) {
  auto const one = Quon::Adopt(new Quon::Number(1));
  Quon::DefaultEnvironment environment;
  environment.AddValue(Quon::Signature("rate", "num", "rules"), one.get());
  environment.AddValue(Quon::Signature("twice", "fn(1)", "a"), one.get());
  environment.AddValue(Quon::Signature("twice", "fn(2)", "b"), one.get());
  environment.AddValue(Quon::Signature("unset", "num"), nullptr);
  struct Case {
    char const* name;
    Quon::Value const* found;
  };
  Case const cases[] = {
      {"rate", one.get()},  // whatever its type and module
      {"twice", nullptr},   // more than one binding of the name
      {"unset", nullptr},  {"nowhere", nullptr}, {"", nullptr},
  };
  for (Case const& c : cases) EXPECT_EQ(Quon::FindValue(environment, c.name), c.found) << c.name;
}

}  // namespace
