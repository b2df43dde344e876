// SPDX-License-Identifier: MIT
// Allocation-failure sweep over printing: dumps of every kind of object,
// through the default formatter and through an interpreter's own formatter
// bound to the stream. A failure either leaves the library as
// std::bad_alloc or is recorded in the stream's state (a stream does that
// with failures of its own buffer and slots); nothing is left over and no
// count changes.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>

#include "reliability/sweep.h"

namespace {

using quon_test::CountOf;
using quon_test::Sweep;
using quon_test::Unarmed;

// An interpreter that prints values its own way.
class Printer final : public Quon::Interpreter, public Quon::Formatter {
 public:
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  void Insert(std::ostream& stream, Quon::Value const&) const override {
    stream << std::string(" {value {printed by the interpreter's own formatter}}");
  }
};

TEST(PresentationSweep, PrintingEveryKindOfObject) {
  Quon::Module module("a module with a name long enough for the heap", "its/path.qn");
  Quon::Value const value;  // outlives the environment that binds it
  Quon::DefaultEnvironment environment;
  Quon::Signature const signature("a signature", "of some type", "in some module");
  Quon::Error error(7, Quon::Tag(3, 5));
  Quon::TokenOf<void> const token(42, Quon::Tag(1, 2));
  {
    Unarmed unarmed;
    environment.AddValue(signature, &value);
    environment.AddValue(Quon::Signature("x"));
    error << "an item long enough to need a block of its own"
          << "and a second one";
    module.SetText("module text");
  }
  Printer printer;
  unsigned int const count = CountOf(&value);
  Sweep(
      "printing objects",
      [&] {
        for (bool bound : {false, true}) {
          std::ostringstream stream;
          if (bound) stream << Quon::imbue(&printer);
          stream << module << environment << signature << error << token << token.GetTag()
                 << static_cast<Quon::Component const&>(printer)
                 << static_cast<Quon::Interpreter const&>(printer);
          Quon::Interpreter::Clear(stream);
          if (!stream) throw std::bad_alloc();
        }
      },
      [&] { EXPECT_EQ(CountOf(&value), count); });
}

}  // namespace
