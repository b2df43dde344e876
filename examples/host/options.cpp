// SPDX-License-Identifier: MIT
// The command line of quon-run.
#include "options.h"

#include <ostream>

namespace quon_run {

void PrintUsage(std::ostream& out) {
  out << "usage: quon-run [--plugin PATH] [--dump] FILE...\n"
         "Compiles each FILE as a module with the language plug-in, prints the\n"
         "diagnostics, runs the modules that compiled and, with --dump, prints\n"
         "each module's dump. Exit status: 0 when all compiled and ran, 1 on\n"
         "diagnostics, 2 on usage or loading errors.\n"
         "  --plugin PATH  the plug-in to load (default: the one built next to quon-run)\n"
         "  --dump         print each module's brace-list dump at the end\n";
}

bool ParseOptions(std::vector<std::string> const& arguments, Options& options,
                  std::ostream& errors) {
  auto fail = [&errors](std::string const& reason) {
    errors << "quon-run: " << reason << '\n';
    PrintUsage(errors);
    return false;
  };
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string const& argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != '-' || argument == "-") {
      options.files.push_back(argument);
    } else if (argument == "--") {
      only_files = true;
    } else if (argument == "--dump") {
      options.dump = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--plugin") {
      if (i + 1 == arguments.size()) return fail("--plugin needs a path");
      options.plugin = arguments[++i];
    } else if (argument.rfind("--plugin=", 0) == 0) {
      options.plugin = argument.substr(9);
      if (options.plugin.empty()) return fail("--plugin needs a path");
    } else {
      return fail("unknown option '" + argument + "'");
    }
  }
  if (options.help) return true;
  if (options.files.empty()) return fail("no input files");
  return true;
}

}  // namespace quon_run
