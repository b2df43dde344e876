// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "support/observe.h"

namespace {

using quon_test::DumpOf;

// Checks the exact text that values write about themselves. Each case pairs a newly made value,
// whose single reference the test loop takes over, with the dump expected of it. The later tests
// change the stream instead: first its number flags, which must have no effect, then its
// formatter, which must decide how list items look.
struct Case {
  Quon::Value const* value;
  char const* dump;
};

TEST(ValueDump, EachClassWritesItsRecords) {
  // Text goes out unescaped, so the braces in "a}b {c" appear as they are. Negative zero and
  // negative infinity keep their sign, while a negative NaN is written as plain "nan".
  Case const cases[] = {
      {new Quon::Nothing, " {class {Quon::Nothing}} {references {1}}"},
      {new Quon::Boolean(true), " {class {Quon::Boolean}} {references {1}} {value {true}}"},
      {new Quon::Boolean(false), " {class {Quon::Boolean}} {references {1}} {value {false}}"},
      {new Quon::Number(2.5), " {class {Quon::Number}} {references {1}} {value {2.5}}"},
      {new Quon::Number(0.1), " {class {Quon::Number}} {references {1}} {value {0.1}}"},
      {new Quon::Number(1e100), " {class {Quon::Number}} {references {1}} {value {1e+100}}"},
      {new Quon::Number(-0.0), " {class {Quon::Number}} {references {1}} {value {-0}}"},
      {new Quon::Number(-std::numeric_limits<double>::infinity()),
       " {class {Quon::Number}} {references {1}} {value {-inf}}"},
      {new Quon::Number(-std::nan("")), " {class {Quon::Number}} {references {1}} {value {nan}}"},
      {new Quon::Text("a}b {c"), " {class {Quon::Text}} {references {1}} {value {a}b {c}}"},
      {new Quon::Text(""), " {class {Quon::Text}} {references {1}} {value {}}"},
      {new Quon::List, " {class {Quon::List}} {references {1}} {items {}}"},
      {Quon::NewFunction("scale", [](double x, double k) { return x * k; }),
       " {class {Quon::Function}} {references {1}} {name {scale}} {type {fn(2)}}"},
      {Quon::NewFunction(
           "any", Quon::Function::variadic,
           [](Range<Quon::Value const* const>) -> Quon::Value const* { return nullptr; }),
       " {class {Quon::Function}} {references {1}} {name {any}} {type {fn}}"},
  };
  for (Case const& c : cases) {
    // Adopt takes over the reference the value was created with and adds none, which is why the
    // dumps read 1.
    auto const value = Quon::Adopt(c.value);
    EXPECT_EQ(DumpOf(*value), c.dump);
  }
}

TEST(ValueDump, NumbersIgnoreTheStreamsFlags) {
  Quon::Number number(255.5);
  std::ostringstream out;
  // Written directly with these flags, 255.5 would come out in scientific notation with a plus
  // sign.
  out << std::hex << std::showpos << std::scientific << std::setprecision(2);
  number.Insert(out);
  EXPECT_EQ(out.str(), " {class {Quon::Number}} {references {1}} {value {255.5}}");
}

// A formatter that prints every value as `V`, to show that list items go
// through the stream's formatter.
struct Marking : Quon::Interpreter, Quon::Formatter {
  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
  void Insert(std::ostream& stream, Quon::Value const&) const override { stream << "V"; }
};

TEST(ValueDump, ListItemsPrintThroughTheStreamsFormatter) {
  Quon::Number one(1);
  Quon::Text two("two");
  Quon::List inner;
  Quon::Value const* items[] = {&one, nullptr, &two, &inner};
  Quon::List list(Range<Quon::Value const* const>(items, items + 4));
  // Each item reads 2 references, one from its local variable and one from the list. The null item
  // is written as an empty pair of braces.
  EXPECT_EQ(DumpOf(list),
            " {class {Quon::List}} {references {1}} {items {"
            " { {class {Quon::Number}} {references {2}} {value {1}}} {}"
            " { {class {Quon::Text}} {references {2}} {value {two}}}"
            " { {class {Quon::List}} {references {2}} {items {}}}}}");
  Marking marking;
  std::ostringstream out;
  out << Quon::imbue(&marking);
  list.Insert(out);
  out << Quon::imbue(nullptr);
  // The nested list shrinks to a single V because its own records are never written. The null item
  // stays empty, as Marking's Insert takes a reference and cannot be given a null.
  EXPECT_EQ(out.str(), " {class {Quon::List}} {references {1}} {items { {V} {} {V} {V}}}");
}

}  // namespace
