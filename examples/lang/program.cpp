// SPDX-License-Identifier: MIT
// The compiled and executed state of a Qn module.
#include "program.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "record.h"

namespace qn {

// The heap, both environments and the liveness are made here, and the destructor gives up the
// program's reference on each. `names` and `environment` are shared with the caller, hence the two
// `Attach` calls that the destructor balances. `module` is a bare pointer without a reference.
Program::Program(Quon::Module& module, Quon::Names& names, Quon::Environment& environment)
    : name(module.GetName().begin(), module.GetName().end()),
      module(&module),
      heap(Quon::NewDefaultHeap(64 * 1024)),
      names(&names),
      environment(&environment),
      imports(new Quon::DefaultEnvironment),
      exports(new Quon::DefaultEnvironment),
      liveness(new Liveness) {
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
  // External values may point at what `adopted` holds, so they are cleared before it, and both go
  // before the environments are released.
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
  // The tree's nodes keep interned names, so the names are released after the heap.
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
  // Keyed by bits, 0.0 and -0.0 stay two constants although they compare equal, and a NaN finds
  // its own entry again although it never equals itself.
  auto [entry, added] = numbers_.emplace(bits, nullptr);
  if (added) entry->second = new Number(value);
  return entry->second;
}

Object const* Program::Constant(std::string const& text) {
  auto [entry, added] = texts_.emplace(text, nullptr);
  if (added) entry->second = new Text(text);
  return entry->second;
}

void Program::Depend(Program& dependency, Syntax const& site) {
  // A program imported twice keeps one reference and its first site, so entry i of `dependencies`
  // pairs with entry i of `dependency_sites`.
  if (std::find(dependencies.begin(), dependencies.end(), &dependency) != dependencies.end()) {
    return;
  }
  dependency.Attach();
  dependencies.push_back(&dependency);
  dependency_sites.push_back(&site);
}

}  // namespace qn
