// SPDX-License-Identifier: MIT
// What a compile asks of a plug-in (its budgets) and what it gives back
// (its diagnostics, at places in modules' texts), in the server's terms.
#ifndef QUON_LSP_LANGUAGE_DIAGNOSTIC_H
#define QUON_LSP_LANGUAGE_DIAGNOSTIC_H

#include <quon/plugin.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quon_lsp {

// What a plug-in may use while it compiles and runs, as option texts: the
// memory budget in bytes (`Quon::MemoryBudgetOption`, as quon-run passes
// it) and the time budget in milliseconds (`Quon::TimeBudgetOption`, which
// bounds what it runs). A plug-in that takes neither is not bounded.
struct Budget {
  std::string memory = "536870912";
  std::string time = "10000";
};

// A place in some module's text: its path (empty: the document compiled),
// a copy of the text the offsets are in, and the span, which `whole` says
// is the whole module.
struct Place {
  std::string path;
  std::string text;
  std::size_t offset = 0;
  std::size_t extent = 0;
  bool whole = false;
};

// One diagnostic of the document, at a place in its own text, with the
// notes (code 0) that follow it and the errors of other modules that led to
// it (an import's) as related places.
struct Diagnostic {
  struct Related {
    Place place;
    std::string message;
  };
  std::size_t offset = 0;
  std::size_t extent = 0;
  bool whole = false;
  unsigned code = 0;
  std::string message;
  std::vector<Related> related;
};

// The error `error` of a module other than the one compiled (`source`, which
// holds the text its tag is in), as a related place with its message.
Diagnostic::Related RelatedOf(Quon::Error const& error, Quon::Module const* source);

}  // namespace quon_lsp

#endif  // QUON_LSP_LANGUAGE_DIAGNOSTIC_H
