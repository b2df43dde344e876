// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/presentation.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "support/observe.h"

namespace {

// What the stream's `const void*` inserter writes for `handle`.
std::string Pointer(void const* handle) { return quon_test::AddressText(handle); }

// Prints through a fresh stream, so flags set by prepare in one call cannot leak into the next.
// Without prepare the stream keeps its default flags.
template <class T>
std::string Printed(
    T const& object, void (*prepare)(std::ostream&) = [](std::ostream&) {}) {
  std::ostringstream out;
  prepare(out);
  out << object;
  return out.str();
}

class DefaultFormatter : public ::testing::Test {
 protected:
  // The expected texts hold only while no interpreter is current: one that is also a formatter
  // would serve every stream without an interpreter of its own.
  void SetUp() override { ASSERT_EQ(Quon::Interpreter::Fetch(), nullptr); }

  // Only the address of source matters, as a handle that is not null; its value is never read.
  int source = 0;
  void* handle = &source;
};

TEST_F(DefaultFormatter, WritesTags) {
  // A default tag has offset and extent 4294967295, the largest 32-bit unsigned value, and a null
  // handle.
  EXPECT_EQ(Printed(Quon::Tag()),
            " {class {Quon::Tag}} {offset {4294967295}} {extent {4294967295}} {handle {" +
                Pointer(nullptr) + "}}");
  EXPECT_EQ(Printed(Quon::Tag(3, 5, handle)),
            " {class {Quon::Tag}} {offset {3}} {extent {5}} {handle {" + Pointer(handle) + "}}");
}

TEST_F(DefaultFormatter, WritesErrorsWithEachItemInBraces) {
  struct Case {
    std::vector<std::string> items;
    std::string details;
  };
  // Items are joined by one space and braces inside them are not escaped. No item and one empty
  // item both give {}, so the text cannot tell them apart; two empty items give {} {}.
  std::vector<Case> const cases = {
      {{"x", "y z"}, "{x} {y z}"}, {{}, "{}"}, {{""}, "{}"}, {{"", ""}, "{} {}"},
      {{"a}b", "{"}, "{a}b} {{}"},
  };
  for (Case const& c : cases) {
    Quon::Error error(7, Quon::Tag(3, 5, handle));
    for (std::string const& item : c.items) error << item;
    EXPECT_EQ(Printed(error),
              " {class {Quon::Error}} {code {7}} {offset {3}} {extent {5}} {handle {" +
                  Pointer(handle) + "}} {details {" + c.details + "}}")
        << c.details;
  }
}

TEST_F(DefaultFormatter, WritesSignaturesPartByPart) {
  EXPECT_EQ(Printed(Quon::Signature("sin", "f", "math")),
            " {class {Quon::Signature}} {name {sin}} {type {f}} {module {math}}");
  EXPECT_EQ(Printed(Quon::Signature("a}b")),
            " {class {Quon::Signature}} {name {a}b}} {type {}} {module {}}");
}

TEST_F(DefaultFormatter, FollowsTheStreamsFlags) {
  // The integers 255, 16 and 32 become 0xff, 0x10 and 0x20, while the detail 10 is text and stays
  // as it is. The width of 4 pads the leading space and brace to three spaces and a brace.
  Quon::Error error(255, Quon::Tag(16, 32));
  error << "10";
  // Base 16 and show-base apply to every integer; the width to the first
  // opener only.
  EXPECT_EQ(
      Printed(error, [](std::ostream& out) { out << std::hex << std::showbase << std::setw(4); }),
      "   {class {Quon::Error}} {code {0xff}} {offset {0x10}} {extent {0x20}} {handle {" +
          Pointer(nullptr) + "}} {details {{10}}}");
  EXPECT_EQ(
      Printed(Quon::Tag(10, 11), [](std::ostream& out) { out << std::uppercase << std::hex; }),
      " {class {Quon::Tag}} {offset {A}} {extent {B}} {handle {" + Pointer(nullptr) + "}}");
}

TEST_F(DefaultFormatter, PassesObjectsToTheirOwnDump) {
  // A plain value's own dump writes nothing, so the empty text is the expected result and not a
  // missing overload.
  Quon::Value value;
  EXPECT_EQ(Printed(value), "");
  Quon::Component component;
  // Attach raises the count from 1 to 2, so the dump must show the live number. The Detach below
  // brings it back to 1 before the stack object ends.
  component.Attach();
  EXPECT_EQ(Printed(component), " {class {Quon::Component}} {references {2}}");
  component.Detach();
}

TEST_F(DefaultFormatter, InsertionsChain) {
  Quon::Tag const tag(1, 2);
  Quon::Error const error(3, tag);
  std::ostringstream out;
  // Nothing is put between the objects; the space that separates them is the one each dump begins
  // with.
  out << tag << error << Quon::Signature("x");
  EXPECT_EQ(out.str(), Printed(tag) + Printed(error) + Printed(Quon::Signature("x")));
}

TEST_F(DefaultFormatter, IsOneSharedUncountedObject) {
  std::ostringstream one, two;
  Quon::Formatter const* formatter = Quon::Formatter::Fetch(one);
  ASSERT_NE(formatter, nullptr);
  EXPECT_EQ(Quon::Formatter::Fetch(two), formatter);
  std::istringstream in;
  EXPECT_EQ(Quon::Formatter::Fetch(in), formatter);
  // Its own component dump stays reachable beside the eight overloads.
  std::ostringstream out;
  // Three fetches have returned this object and its count still reads 1, so Fetch hands out a
  // borrowed pointer that callers must not detach.
  formatter->Insert(out);
  EXPECT_EQ(out.str(), " {class {Quon::Component}} {references {1}}");
}

}  // namespace
