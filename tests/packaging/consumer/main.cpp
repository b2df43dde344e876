// SPDX-License-Identifier: MIT
// Uses the installed headers and library; exits non-zero when anything
// answers other than expected.
#include <quon/quon.h>

#include <iostream>
#include <sstream>
#include <string>

int main() {
  static_assert(QUON_VERSION_MAJOR >= 0, "version macros come with quon.h");
  int failures = 0;
  // Counts failures instead of stopping, so one run reports each wrong answer.
  auto expect = [&failures](bool ok, char const* what) {
    if (!ok) {
      std::cerr << "consumer: " << what << '\n';
      ++failures;
    }
  };

  // Allocated with `new` because the last Detach below destroys it.
  Quon::Component* component = new Quon::Component;
  std::ostringstream dump;
  component->Insert(dump);
  expect(dump.str() == " {class {Quon::Component}} {references {1}}", "component dump");
  expect(component->Detach() == 0, "last detach destroys");

  Quon::Error error(7);
  error << "a"
        << "b";
  expect(error.GetDetails(", ") == "a, b", "error details");

  Quon::Signature const signature("sin", "f", "m");
  // The names are equal, so the order rests on the other two arguments.
  expect(Quon::Signature("sin") < signature, "signature order");

  std::cout << "consumer " << QUON_VERSION_MAJOR << '.' << QUON_VERSION_MINOR << '.'
            << QUON_VERSION_PATCH << (failures ? ": failed" : ": ok") << '\n';
  // Returns 1 and not the count, since a POSIX exit status keeps only eight bits and 256 would
  // read as success.
  return failures ? 1 : 0;
}
