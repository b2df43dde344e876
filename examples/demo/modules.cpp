// SPDX-License-Identifier: MIT
// A compile unit's life as the host sees it: a new module in the shared
// ready state, then the failed state a language installs after finding
// errors.
#include <quon/quon.h>

#include <ostream>
#include <vector>

#include "demo.h"

namespace demo {

namespace {

void ShowStatus(std::ostream& out, Quon::Module const& module) {
  out << std::boolalpha << "compiled " << module.IsCompiled() << ", has errors "
      << module.HasErrors() << ", errors listed " << module.GetErrors().size() << '\n';
}

}  // namespace

void ShowModules(std::ostream& out) {
  out << "== modules ==\n";
  Quon::Module module("main", "main.qn");
  module.SetText("print(x)\n");
  ShowStatus(out, module);
  out << module << '\n';

  std::vector<Quon::Error> errors{Quon::Error(12, Quon::Tag(6, 7)),
                                  Quon::Error(3, Quon::Tag(8, 9))};
  errors[0] << "unknown name"
            << "x";
  errors[1] << "expected"
            << ";";
  // The module adopts the reference that NewState hands back.
  module.SetState(
      Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
  ShowStatus(out, module);
  for (Quon::Error const& error : module.GetErrors()) {
    out << "  code " << error.GetCode() << " at " << error.GetOffset() << ": "
        << error.GetDetails(" ") << '\n';
  }
  out << module << '\n';
}

}  // namespace demo
