// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/diagnostics.h>
#include <quon/object.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace {

// Each call uses a new stream, so flags set by `prepare` can't leak into the next dump. A function
// pointer is enough because the lambdas passed here capture nothing.
std::string DumpOf(
    Quon::Component const& component, void (*prepare)(std::ostream&) = [](std::ostream&) {}) {
  std::ostringstream out;
  prepare(out);
  component.Insert(out);
  return out.str();
}

TEST(ComponentDump, WritesClassAndReferences) {
  Quon::Component component;
  EXPECT_EQ(DumpOf(component), " {class {Quon::Component}} {references {1}}");
  component.Attach();
  EXPECT_EQ(DumpOf(component), " {class {Quon::Component}} {references {2}}");
  // Gives back the extra reference, so that the local ends with the one it started with.
  component.Detach();
}

TEST(ComponentDump, FollowsTheStreamsFlags) {
  Quon::Component component;
  // Nine attaches on top of the first reference make ten, the smallest count that reads
  // differently in hexadecimal: "a" against "10".
  for (int i = 0; i < 9; ++i) component.Attach();
  EXPECT_EQ(DumpOf(component, [](std::ostream& out) { out << std::hex; }),
            " {class {Quon::Component}} {references {a}}");
  // A width pads the first opener only: formatted insertion resets it.
  EXPECT_EQ(DumpOf(component, [](std::ostream& out) { out << std::setw(4); }),
            "   {class {Quon::Component}} {references {10}}");
  for (int i = 0; i < 9; ++i) component.Detach();
}

TEST(ValueDump, WritesNothing) {
  Quon::Value value;
  std::ostringstream out;
  value.Insert(out);
  EXPECT_EQ(out.str(), "");
}

TEST(ComponentErrorHook, DefaultRaisesACopy) {
  Quon::Component component;
  Quon::Error error(7, Quon::Tag(3, 5));
  error << "x"
        << "y z";
  try {
    component.OnError(error);
    // Reached only when OnError returns normally, which the default must not do.
    FAIL() << "OnError returned";
  } catch (Quon::Error const& raised) {
    EXPECT_EQ(raised.GetCode(), 7u);
    EXPECT_EQ(raised.GetOffset(), 3u);
    EXPECT_EQ(raised.GetExtent(), 5u);
    // Each insertion is one detail and the separator goes between details, so the space inside "y
    // z" stays as it is.
    EXPECT_EQ(raised.GetDetails("/"), "x/y z");
  }
  // The caller's error still has its details after the throw, so they were copied and not moved
  // out.
  EXPECT_EQ(error.GetDetails("/"), "x/y z");
}

}  // namespace
