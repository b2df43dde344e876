// SPDX-License-Identifier: MIT
// Where interpreters are bound: one current interpreter for the process and
// one slot per stream, kept in the stream's `pword` storage.
#include <ios>
#include <istream>
#include <ostream>

#include "quon/presentation.h"

namespace Quon {

namespace {

// The current interpreter of the process; null until one is imbued.
Interpreter const* current = nullptr;

// The stream's slot: its `pword` at an index taken from `xalloc` on first
// use and kept for the life of the process. `pword` may have to grow the
// stream's storage, hence the non-const stream; a stream never given a slot
// value reads as null.
void*& Slot(std::ios_base& stream) {
  static int const index = std::ios_base::xalloc();
  return stream.pword(index);
}

// Stores `interpreter` in the stream's slot; returns the previous value.
Interpreter const* Bind(std::ios_base& stream, Interpreter const* interpreter) {
  void*& slot = Slot(stream);
  auto const* previous = static_cast<Interpreter const*>(slot);
  slot = const_cast<Interpreter*>(interpreter);
  return previous;
}

}  // namespace

Interpreter const* Interpreter::Fetch() noexcept { return current; }

Interpreter const* Interpreter::Fetch(std::basic_ios<char> const& stream) {
  auto const* bound =
      static_cast<Interpreter const*>(Slot(const_cast<std::basic_ios<char>&>(stream)));
  return bound != nullptr ? bound : current;
}

Interpreter const* Interpreter::Clear() noexcept {
  Interpreter const* previous = current;
  current = nullptr;
  return previous;
}

Interpreter const* Interpreter::Clear(std::basic_ios<char>& stream) {
  return Bind(stream, nullptr);
}

Interpreter const* Interpreter::Imbue() const noexcept {
  Interpreter const* previous = current;
  current = this;
  return previous;
}

Interpreter const* Interpreter::Imbue(std::basic_ios<char>& stream) const {
  return Bind(stream, this);
}

std::ostream& operator<<(std::ostream& stream, imbue const& manipulator) {
  Bind(stream, manipulator.interpreter);
  return stream;
}

std::istream& operator>>(std::istream& stream, imbue const& manipulator) {
  Bind(stream, manipulator.interpreter);
  return stream;
}

}  // namespace Quon
