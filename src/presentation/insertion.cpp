// SPDX-License-Identifier: MIT
// The stream insertion operators: each hands the object to the stream's
// formatter, fetched anew on every insertion.
#include <ostream>

#include "quon/presentation.h"

namespace Quon {

namespace {

// `T` is the parameter type of the calling operator, so the `Insert` overload is fixed at compile
// time; an object's dynamic type matters only in virtual calls made later.
template <class T>
std::ostream& Print(std::ostream& stream, T const& object) {
  // Never null: without a bound or current interpreter that is also a `Formatter`, `Fetch` returns
  // the shared default.
  Formatter::Fetch(stream)->Insert(stream, object);
  return stream;
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, Tag const& tag) { return Print(stream, tag); }

std::ostream& operator<<(std::ostream& stream, Node const& node) { return Print(stream, node); }

std::ostream& operator<<(std::ostream& stream, Error const& error) { return Print(stream, error); }

std::ostream& operator<<(std::ostream& stream, Token const& token) { return Print(stream, token); }

std::ostream& operator<<(std::ostream& stream, Value const& value) { return Print(stream, value); }

std::ostream& operator<<(std::ostream& stream, Signature const& signature) {
  return Print(stream, signature);
}

std::ostream& operator<<(std::ostream& stream, Component const& component) {
  return Print(stream, component);
}

// The argument is only the object printed; the stream's binding, or else the current interpreter,
// decides which formatter writes it.
std::ostream& operator<<(std::ostream& stream, Interpreter const& interpreter) {
  return Print(stream, interpreter);
}

}  // namespace Quon
