// SPDX-License-Identifier: MIT
// quon-lsp: a language server for the languages of Quon plug-ins, speaking
// the Language Server Protocol over standard input and output.
//
//   quon-lsp [--plugin EXTENSION=PLUGIN]... [--memory BYTES] [--time MS]
//
// Each file is compiled by the plug-in of the plug-in folder that declares
// its extension (".qn": Qn); `--plugin .txt=quon-text` makes files ending
// in ".txt" compiled by the plug-in quon-text of the plug-in folder (a
// PLUGIN with a '/' is a file).
// `--memory` and `--time` are the budgets of each compile (512 MiB and 10 s
// unless given). Standard output carries protocol messages alone: whatever
// else writes to it (a plug-in that prints) writes to standard error. The
// exit status is 0 after `shutdown` and `exit`, 1 when the input ends or
// `exit` comes without `shutdown`, 2 on usage errors.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "language/languages.h"
#include "protocol/transport.h"
#include "server/server.h"

namespace {

constexpr char kUsage[] =
    "usage: quon-lsp [--plugin EXTENSION=PLUGIN]... [--memory BYTES] [--time MS]\n";

bool Digits(std::string const& text) {
  return !text.empty() && text.size() < 19 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  quon_lsp::Languages languages;
  quon_lsp::Budget budget;
  std::vector<std::string> const arguments(argv + 1, argv + argc);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string const& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "quon-lsp " << QUON_VERSION_MAJOR << '.' << QUON_VERSION_MINOR << '.'
                << QUON_VERSION_PATCH << '\n';
      return 0;
    }
    bool const valued = argument == "--plugin" || argument == "--memory" || argument == "--time";
    if (!valued || i + 1 == arguments.size()) {
      std::cerr << "quon-lsp: " << (valued ? "missing value of " : "unknown option ") << argument
                << '\n'
                << kUsage;
      return 2;
    }
    std::string const& value = arguments[++i];
    if (argument == "--plugin") {
      std::size_t const equals = value.find('=');
      if (equals == std::string::npos || equals == 0 || value[0] != '.' ||
          equals + 1 == value.size()) {
        std::cerr << "quon-lsp: --plugin takes EXTENSION=PLUGIN, as .sums=quon-sums\n";
        return 2;
      }
      languages.Add(value.substr(0, equals), value.substr(equals + 1));
    } else if (!Digits(value) || value == "0" ||
               value.find_first_not_of('0') == std::string::npos) {
      std::cerr << "quon-lsp: " << argument << " takes a positive number\n";
      return 2;
    } else {
      (argument == "--memory" ? budget.memory : budget.time) = value;
    }
  }
  // The protocol keeps standard output; everything else written there goes
  // to standard error.
  int const protocol = dup(STDOUT_FILENO);
  if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::cerr << "quon-lsp: cannot set standard output aside\n";
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a client gone is the end of the input, not of the process

  quon_lsp::FileSource input(STDIN_FILENO);
  quon_lsp::FileSink output(protocol);
  quon_lsp::Reader reader(input);
  int status = 1;
  {
    quon_lsp::Server server(languages, output, budget);
    server.SetPending([&reader] { return reader.Ready(); });
    std::string body;
    std::string problem;
    for (;;) {
      quon_lsp::Reader::Result const result = reader.Next(body, problem);
      if (result == quon_lsp::Reader::Result::kEnd) break;
      if (result == quon_lsp::Reader::Result::kBadHeader) {
        server.Flush();
        server.Malformed(problem);
      } else {
        server.Receive(body);
      }
      if (!reader.Ready()) server.Flush();
      if (server.exited()) break;
    }
    server.Flush();
    status = server.status();
    if (!server.exited()) status = 1;
  }
  std::cout.flush();
  return status;
}
