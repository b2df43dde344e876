// SPDX-License-Identifier: MIT
// The interpreter's defaults: no dependencies, no options, and its dump.
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "object/record.h"
#include "quon/presentation.h"

namespace Quon {

Interpreter::~Interpreter() {
  // Binding takes no reference, so the current interpreter must not outlive
  // its object.
  if (Fetch() == this) Clear();
}

std::string Interpreter::GetDependencies(std::streambuf&) { return std::string(); }

bool Interpreter::GetOption(unsigned int, std::ostream&) const { return false; }

bool Interpreter::SetOption(unsigned int, std::istream&) { return false; }

void Interpreter::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Interpreter", references);
}

}  // namespace Quon
