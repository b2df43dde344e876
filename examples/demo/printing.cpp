// SPDX-License-Identifier: MIT
// Printing through `stream << x`: first with the default formatter, then
// with an interpreter of the host's own that is also a formatter and is
// imbued on the stream.
#include <quon/quon.h>

#include <ostream>
#include <string>

#include "demo.h"

namespace demo {

namespace {

// A host's interpreter that prints spans and errors in a short form of its
// own and leaves the rest to the default brace lists.
class Terse : public Quon::Interpreter, public Quon::Formatter {
 public:
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }

  // Both bases' own dumps stay visible beside the overrides.
  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;
  void Insert(std::ostream& stream, Quon::Tag const& tag) const override {
    stream << '@' << tag.GetOffset() << ".." << tag.GetExtent();
  }
  void Insert(std::ostream& stream, Quon::Error const& error) const override {
    stream << "error " << error.GetCode() << " @" << error.GetOffset() << ".." << error.GetExtent()
           << ": " << error.GetDetails(", ");
  }
};

// A language's identifier token: a code, a span and its text.
class Name : public Quon::Token {
 public:
  Name(std::string text, Quon::Tag tag) : text(std::move(text)), tag(tag) {}
  unsigned short GetToken() const override { return 7; }
  std::string GetLexeme() const override { return text; }
  Quon::Tag GetTag() const override { return tag; }

 private:
  std::string text;
  Quon::Tag tag;
};

class Call : public Quon::Node {
 public:
  Quon::Tag GetTag() const override { return Quon::Tag(0, 6); }
};

void PrintAll(std::ostream& out) {
  Name const name("sin", Quon::Tag(0, 3));
  out << "tag:   " << Quon::Tag(0, 3) << '\n';
  out << "error: " << name.GetError(12) << '\n';
  out << "token: " << name << '\n';
  out << "ready: " << Quon::TokenOf<void>(40, Quon::Tag(3, 4)) << '\n';
  out << "node:  " << Call() << '\n';
}

}  // namespace

void ShowPrinting(std::ostream& out) {
  out << "== printing with the default formatter ==\n";
  PrintAll(out);

  out << "== printing with the host's own formatter ==\n";
  Terse terse;
  Quon::Interpreter const* previous = terse.Imbue(out);
  PrintAll(out);
  // Binding takes no reference: restore the stream before `terse` goes.
  out << Quon::imbue(previous);
}

}  // namespace demo
