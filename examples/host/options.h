// SPDX-License-Identifier: MIT
// The command line of quon-run.
#ifndef QUON_RUN_OPTIONS_H
#define QUON_RUN_OPTIONS_H

#include <iosfwd>
#include <string>
#include <vector>

namespace quon_run {

struct Options {
  std::string plugin;  // empty: the plug-in built next to the host
  bool dump = false;
  bool help = false;
  std::vector<std::string> files;
};

// What `--help` prints, and what follows a usage error.
void PrintUsage(std::ostream& out);

// Reads `arguments` (without the program name) into `options`. On a usage
// error writes the reason and the usage to `errors` and returns false.
bool ParseOptions(std::vector<std::string> const& arguments, Options& options,
                  std::ostream& errors);

}  // namespace quon_run

#endif  // QUON_RUN_OPTIONS_H
