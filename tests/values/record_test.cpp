// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/observe.h"

namespace {

using quon_test::CountOf;
using quon_test::DumpOf;
using Fields = Range<Quon::Record::Field const>;

// The keys given, in order, each with a text of the key and its place ("a1"
// for key "a" given second) as its value, and the record they make.
struct Case {
  std::vector<char const*> keys;
  char const* fields;  // the record's fields as "key=value ..." in order
};

std::string Described(Quon::Record const& record) {
  std::string out;
  for (std::size_t i = 0; i < record.GetSize(); ++i) {
    auto const* text = dynamic_cast<Quon::Text const*>(record.GetValue(i));
    Substring<char const> key = record.GetKey(i);
    Substring<char const> value = text ? text->GetValue() : Substring<char const>("-");
    if (!out.empty()) out += ' ';
    out.append(key.begin(), key.end()).append("=").append(value.begin(), value.end());
  }
  return out;
}

TEST(Record, KeepsTheOrderOfKeysAndTheLastValueOfEach) {
  Case const cases[] = {
      {{}, ""},
      {{"a"}, "a=a0"},
      {{"b", "a", "c"}, "b=b0 a=a1 c=c2"},
      {{"a", "b", "a"}, "a=a2 b=b1"},
      {{"", "x", ""}, "=2 x=x1"},
      // Past the size searched from the front: sorted and indexed.
      {{"k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"},
       "k=k0 j=j1 i=i2 h=h3 g=g4 f=f5 e=e6 d=d7 c=c8 b=b9 a=a10"},
      {{"k", "j", "i", "h", "k", "g", "f", "e", "j", "d", "c", "k"},
       "k=k11 j=j8 i=i2 h=h3 g=g5 f=f6 e=e7 d=d9 c=c10"},
  };
  for (Case const& c : cases) {
    std::vector<Quon::Handle<Quon::Value>> values;
    std::vector<Quon::Record::Field> fields;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      values.push_back(Quon::Adopt<Quon::Value>(new Quon::Text(c.keys[i] + std::to_string(i))));
      fields.push_back({c.keys[i], values.back().get()});
    }
    auto const record =
        Quon::Adopt(new Quon::Record(Fields(fields.data(), fields.data() + fields.size())));
    EXPECT_EQ(Described(*record), c.fields);
    // Every key is found at its place, and no other text is.
    for (std::size_t i = 0; i < record->GetSize(); ++i) {
      EXPECT_EQ(record->Find(record->GetKey(i)), i) << c.fields;
      EXPECT_EQ(record->Lookup(record->GetKey(i)), record->GetValue(i)) << c.fields;
    }
    for (std::string_view absent :
         {std::string_view("z"), std::string_view("aa"), std::string_view("a\0", 2)}) {
      EXPECT_EQ(record->Find(absent), record->GetSize()) << c.fields;
      EXPECT_EQ(record->Lookup(absent), nullptr) << c.fields;
    }
  }
}

TEST(Record, KeysAreBytesNotCStrings) {
  char const with_nul[] = {'a', '\0', 'b'};
  auto const one = Quon::Adopt(new Quon::Number(1));
  auto const two = Quon::Adopt(new Quon::Number(2));
  Quon::Record::Field const fields[] = {{Substring<char const>(with_nul, with_nul + 3), one.get()},
                                        {"a", two.get()}};
  Quon::Record record(Fields(fields, fields + 2));
  ASSERT_EQ(record.GetSize(), 2u);
  EXPECT_EQ(record.Lookup(Substring<char const>(with_nul, with_nul + 3)), one.get());
  EXPECT_EQ(record.Lookup("a"), two.get());
}

TEST(Record, HoldsOneReferenceOnEachValueItKeeps) {
  auto* kept = new Quon::Number(1);
  auto* overridden = new Quon::Number(2);
  Quon::Record::Field const fields[] = {
      {"x", overridden}, {"y", kept}, {"z", nullptr}, {"x", kept}};
  auto* record = new Quon::Record(Fields(fields, fields + 4));
  EXPECT_EQ(CountOf(kept), 3u);
  EXPECT_EQ(CountOf(overridden), 1u);
  ASSERT_EQ(record->GetSize(), 3u);
  EXPECT_EQ(record->Find("z"), 2u);
  EXPECT_EQ(record->GetValue(2), nullptr);
  record->Detach();
  EXPECT_EQ(CountOf(kept), 1u);
  kept->Detach();
  overridden->Detach();
}

TEST(Record, TypeTextAndDump) {
  auto const one = Quon::Adopt(new Quon::Number(1));
  Quon::Record inner;
  Quon::Record::Field const fields[] = {{"n", one.get()}, {"a b}", nullptr}, {"", &inner}};
  auto const record = Quon::Adopt(new Quon::Record(Fields(fields, fields + 3)));
  EXPECT_EQ(Quon::TypeOf(record.get()), "rec");
  EXPECT_EQ(DumpOf(*record),
            " {class {Quon::Record}} {references {1}} {fields {"
            " {n { {class {Quon::Number}} {references {2}} {value {1}}}}"
            " {a b} {}}"
            " { { {class {Quon::Record}} {references {2}} {fields {}}}}}}");
  EXPECT_EQ(DumpOf(inner), " {class {Quon::Record}} {references {2}} {fields {}}");
}

// Dumping and destroying a nest far deeper than the native stack could take
// one frame per level: records in lists in records, each holding the only
// reference on the next. The dump stops where the nest passes 512 levels.
TEST(Record, DeepNestsAreDumpedAndDestroyedWithoutRecursion) {
  constexpr int kDepth = 300000;
  Quon::Value const* inner = new Quon::Nothing;
  for (int level = 0; level < kDepth; ++level) {
    Quon::Value const* next;
    if (level % 2 == 0) {
      Quon::Record::Field const field{"next", inner};
      next = new Quon::Record(Fields(&field, &field + 1));
    } else {
      next = new Quon::List(Range<Quon::Value const* const>(&inner, &inner + 1));
    }
    inner->Detach();  // the container holds it now
    inner = next;
  }
  std::ostringstream dump;
  inner->Insert(dump);
  EXPECT_NE(std::string::npos, dump.str().find(" { {...}}}"));
  EXPECT_EQ(std::string::npos, dump.str().find("Quon::Nothing"));
  inner->Detach();
}

}  // namespace
