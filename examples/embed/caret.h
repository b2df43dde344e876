// SPDX-License-Identifier: MIT
// A diagnostic as a person reads it: `file:line:column: error CODE: message`,
// then the source line and a caret under the span.
#ifndef QUON_EMBED_CARET_H
#define QUON_EMBED_CARET_H

#include <quon/quon.h>

#include <iosfwd>

namespace embed {

// Prints `error`. Its tag's offsets are bytes of the text of the module its
// handle names (`fallback` when the handle is null); an error without a
// position gets the first line only, with `fallback`'s path.
void PrintDiagnostic(std::ostream& out, Quon::Error const& error, Quon::Module const& fallback);

}  // namespace embed

#endif  // QUON_EMBED_CARET_H
