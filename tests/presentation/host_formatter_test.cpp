// SPDX-License-Identifier: MIT
// A host's interpreter that is also a formatter, defined here outside the
// library: the library's lookup must cross-cast to it.
#include <gtest/gtest.h>
#include <quon/presentation.h>

#include <sstream>
#include <string>

#include "support/observe.h"

namespace {

struct Plain : Quon::Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

// Prints tags, signatures, values and errors in a short form of its own and
// leaves the rest to the defaults.
struct Printer : Quon::Interpreter, Quon::Formatter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }

  // Both bases' own dumps stay visible beside the overrides.
  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  void Insert(std::ostream& stream, Quon::Tag const& tag) const override {
    stream << "<" << tag.GetOffset() << ".." << tag.GetExtent() << ">";
  }
  void Insert(std::ostream& stream, Quon::Signature const& signature) const override {
    stream << "<" << std::string(signature.GetName()) << ">";
  }
  void Insert(std::ostream& stream, Quon::Value const&) const override { stream << "<value>"; }
  void Insert(std::ostream& stream, Quon::Error const& error) const override {
    stream << "<error " << error.GetCode() << ">";
  }
};

// One binding, so that the environment's dump prints a signature and a value.
struct OneBinding : Quon::Environment {
  void Accept(Visitor& visitor) const override { visitor.Visit(pi, &value); }
  Quon::Signature pi{"pi", "n", "math"};
  Quon::Value value;
};

struct Span : Quon::Node {
  Quon::Tag GetTag() const override { return Quon::Tag(4, 9); }
};

class HostFormatter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Quon::Interpreter::Fetch(), nullptr); }
  void TearDown() override { Quon::Interpreter::Clear(); }

  // Everything printed on one stream, in one line.
  static std::string PrintAll(std::ostringstream& out) {
    OneBinding environment;
    out << Quon::Tag(1, 2) << "|" << Quon::Error(7) << "|" << Quon::Signature("x") << "|"
        << Quon::TokenOf<void>(42, Quon::Tag(1, 2)) << "|" << Span() << "|" << environment << "|";
    // The environment's own dump prints its bindings through the formatter.
    environment.Insert(out);
    return out.str();
  }

  Printer printer;
  Plain plain;
  std::ostringstream hosted, untouched;
};

std::string const kHosted =
    "<1..2>|<error 7>|<x>|"
    " {class {Quon::Token}} {tag {<1..2>}} {token {42}} {lexeme {}}|"
    " {class {Quon::Node}} {tag {<4..9>}}|<value>|"
    " {class {Quon::Environment}} {references {1}} {bindings { {<pi><value>}}}";

// The same insertions through the default formatter; every handle is null.
std::string Defaults() {
  std::string const h = " {handle {" + quon_test::AddressText(nullptr) + "}}";
  std::string const tag = " {class {Quon::Tag}} {offset {1}} {extent {2}}" + h;
  std::string const environment =
      " {class {Quon::Environment}} {references {1}} {bindings { {"
      " {class {Quon::Signature}} {name {pi}} {type {n}} {module {math}}}}}";
  return tag + "| {class {Quon::Error}} {code {7}} {offset {4294967295}} {extent {4294967295}}" +
         h + " {details {{}}}| {class {Quon::Signature}} {name {x}} {type {}} {module {}}|" +
         " {class {Quon::Token}} {tag {" + tag + "}} {token {42}} {lexeme {}}|" +
         " {class {Quon::Node}} {tag { {class {Quon::Tag}} {offset {4}} {extent {9}}" + h + "}}|" +
         environment + "|" + environment;
}

TEST_F(HostFormatter, ImbuedPrinterTakesOverOneStreamOnly) {
  hosted << Quon::imbue(&printer);
  EXPECT_EQ(Quon::Formatter::Fetch(hosted), static_cast<Quon::Formatter const*>(&printer));
  EXPECT_EQ(PrintAll(hosted), kHosted);

  EXPECT_EQ(PrintAll(untouched), Defaults());
}

TEST_F(HostFormatter, CurrentPrinterServesStreamsWithoutAnInterpreter) {
  Quon::Formatter const* const standard = Quon::Formatter::Fetch(untouched);
  printer.Imbue();
  EXPECT_EQ(PrintAll(untouched), kHosted);

  // An interpreter of the stream's own that is no formatter wins over the
  // current one, and the stream prints with the defaults.
  hosted << Quon::imbue(&plain);
  EXPECT_EQ(Quon::Formatter::Fetch(hosted), standard);
  EXPECT_EQ(PrintAll(hosted), Defaults());

  hosted << Quon::imbue(nullptr);
  EXPECT_EQ(Quon::Formatter::Fetch(hosted), static_cast<Quon::Formatter const*>(&printer));
}

TEST_F(HostFormatter, BothBasesShareOneCount) {
  auto* shared = new Printer;
  static_cast<Quon::Formatter*>(shared)->Attach();
  std::ostringstream out;
  out << static_cast<Quon::Interpreter const&>(*shared) << "|"
      << static_cast<Quon::Component const&>(*shared);
  EXPECT_EQ(out.str(),
            " {class {Quon::Interpreter}} {references {2}}|"
            " {class {Quon::Component}} {references {2}}");
  EXPECT_EQ(static_cast<Quon::Interpreter*>(shared)->Detach(), 1u);
  EXPECT_EQ(static_cast<Quon::Formatter*>(shared)->Detach(), 0u);
}

}  // namespace
