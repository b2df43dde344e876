// SPDX-License-Identifier: MIT
// The command line of quon-run.
#ifndef QUON_RUN_OPTIONS_H
#define QUON_RUN_OPTIONS_H

#include <iosfwd>
#include <string>
#include <vector>

namespace quon_run {

// One module to compile: a file, standard input ("-") or the text of `-e`.
struct Input {
  enum class Kind { kFile, kStandardInput, kText };
  Kind kind;
  std::string value;  // the path, or the text; empty for standard input
  // The extension that picks its plug-in when its own name has none (the
  // data read from standard input is JSON); empty: the input's own.
  std::string extension = std::string();
  // The --data input: its plug-in is the one of its extension even when
  // --plugin names another.
  bool data = false;
};

struct Options {
  std::string plugin;  // as given to --plugin; empty: the default plug-in
  bool dump = false;
  bool help = false;
  bool version = false;
  bool languages = false;     // --languages
  bool interactive = false;   // -i, or no input with a terminal on standard input
  bool terminal = false;      // standard input is a terminal (set by the caller)
  std::string root;           // --root: imports only from inside this folder
  bool no_imports = false;    // --no-imports
  std::string memory;         // --memory in bytes, as decimal text; empty: the plug-in's default
  std::vector<Input> inputs;  // in the order given; standard input when none is and
                              // standard input is no terminal
  std::vector<Input> data;    // --data: at most one, compiled and run before the inputs
};

// `text` as a number of bytes: digits with an optional K, M or G (powers of
// 1024). False for anything else, and for 0 or a size that does not fit.
bool ParseSize(std::string const& text, unsigned long long& bytes);

// What `--help` prints, and what follows a usage error.
void PrintUsage(std::ostream& out);

// Reads `arguments` (without the program name) into `options`. On a usage
// error writes the reason and the usage to `errors` and returns false.
bool ParseOptions(std::vector<std::string> const& arguments, Options& options,
                  std::ostream& errors);

}  // namespace quon_run

#endif  // QUON_RUN_OPTIONS_H
