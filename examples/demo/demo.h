// SPDX-License-Identifier: MIT
// The demo host's sections: each makes some framework objects and prints
// what they say of themselves.
#ifndef QUON_EXAMPLES_DEMO_H
#define QUON_EXAMPLES_DEMO_H

#include <iosfwd>

namespace demo {

// Counted components, errors with details, signatures.
void ShowObjects(std::ostream& out);
// Tags, errors, tokens and nodes through `out << x`, with the default and a host formatter.
void ShowPrinting(std::ostream& out);
// A module in the ready state, then with a failed state built from errors.
void ShowModules(std::ostream& out);

}  // namespace demo

#endif  // QUON_EXAMPLES_DEMO_H
