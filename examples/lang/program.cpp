// SPDX-License-Identifier: MIT
// The compiled and executed state of a Qn module.
#include "program.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "record.h"

namespace qn {

Program::Program(Quon::Module& module, Quon::Names& names, Quon::Environment& environment)
    : name(module.GetName().begin(), module.GetName().end()),
      module(&module),
      names(&names),
      environment(&environment) {
  // Held until the last member is made, so that a failure gives back the rest.
  auto tree = Quon::Adopt(Quon::NewDefaultHeap(64 * 1024));
  auto own_imports = Quon::Adopt(new Quon::DefaultEnvironment);
  auto own_exports = Quon::Adopt(new Quon::DefaultEnvironment);
  auto own_liveness = Quon::Adopt(new Liveness);
  heap = tree.release();
  imports = own_imports.release();
  exports = own_exports.release();
  liveness = own_liveness.release();
  liveness->program = this;
  names.Attach();
  environment.Attach();
}

Program::~Program() {
  // Values first (they may be functions of the programs released below),
  // then the environments, the imported programs, and last the tree.
  liveness->program = nullptr;
  liveness->Detach();
  for (Object const* value : globals) {
    if (value) value->Detach();
  }
  globals.clear();
  external_values.clear();
  adopted.clear();
  for (auto& [bits, value] : numbers_) value->Detach();
  for (auto& [text, value] : texts_) value->Detach();
  exports->Detach();
  imports->Detach();
  environment->Detach();
  for (Program* dependency : dependencies) dependency->Detach();
  heap->Detach();
  names->Detach();
}

Range<Quon::Error const> Program::GetErrors() const {
  if (errors.empty()) return Range<Quon::Error const>();
  return Range<Quon::Error const>(errors.data(), errors.data() + errors.size());
}

void Program::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Program", references);
  record::Number(stream, "stage", stage);
  record::Open(stream, "imports");
  stream << *imports;
  record::Close(stream);
  record::Open(stream, "exports");
  stream << *exports;
  record::Close(stream);
}

Object const* Program::Constant(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (auto found = numbers_.find(bits); found != numbers_.end()) return found->second;
  // Made before it is listed, so that a failure leaves no empty entry.
  auto made = Quon::Adopt<Object const>(new Number(value));
  numbers_.emplace(bits, made.get());
  return made.release();
}

Object const* Program::Constant(std::string const& text) {
  if (auto found = texts_.find(text); found != texts_.end()) return found->second;
  auto made = Quon::Adopt<Object const>(new Text(text));
  texts_.emplace(text, made.get());
  return made.release();
}

void Program::Depend(Program& dependency, Syntax const& site) {
  if (std::find(dependencies.begin(), dependencies.end(), &dependency) != dependencies.end()) {
    return;
  }
  // Listed before it is attached, so that a failure takes no reference.
  dependencies.push_back(&dependency);
  dependency.Attach();
  dependency_sites.push_back(&site);
}

}  // namespace qn
