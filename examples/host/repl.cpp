// SPDX-License-Identifier: MIT
// The interactive session.
#include "repl.h"

#include <iostream>
#include <sstream>

#include "interrupts.h"

namespace quon_run {

namespace {

std::string Trim(std::string const& text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A new environment: the bindings of `exports`, then those of `session`
// whose names `exports` does not bind (a later entry's binding replaces an
// earlier one of the same name).
Quon::Handle<Quon::Environment> Merged(Quon::Environment const& session,
                                       Quon::Environment const& exports) {
  struct Copy : Quon::Environment::Visitor {
    Copy(Quon::Environment& into, Quon::Environment const* shadow) : into(into), shadow(shadow) {}
    bool Visit(Quon::Signature const& signature, Quon::Value const* value) override {
      bool echo = signature.GetName().empty();
      if (!echo && (!shadow || shadow->GetSignatures(signature.GetName()) == 0)) {
        into.AddValue(signature, value);
      }
      return true;
    }
    Quon::Environment& into;
    Quon::Environment const* shadow;
  };
  auto merged = Quon::Adopt<Quon::Environment>(new Quon::DefaultEnvironment);
  Copy fresh(*merged, nullptr);
  exports.Accept(fresh);
  Copy older(*merged, &exports);
  session.Accept(older);
  return merged;
}

}  // namespace

bool Incomplete(Quon::Module const& module) {
  bool incomplete = false;
  for (Quon::Error const& error : module.GetErrors()) {
    if (error.GetCode() == Quon::IncompleteEntryCode) {
      incomplete = true;
    } else if (error.GetCode() != 0) {
      return false;
    }
  }
  return incomplete;
}

void Interact(Guard& guard, Reporter& reporter, Quon::Interpreter& interpreter, LineReader& reader,
              std::vector<Quon::Handle<Quon::Module>> const& files) {
  // Declared first, so that they go last: errors and functions point into
  // them.
  std::vector<Quon::Handle<Quon::Module>> entries;
  // Only an interpreter that takes entries knows what ending early means.
  bool continues = false;
  guard("SetOption", nullptr, [&] {
    std::istringstream on("1");
    continues = interpreter.SetOption(Quon::InteractiveOption, on);
  });
  Quon::Handle<Quon::Environment> session;
  if (!guard("GetEnvironment", nullptr, [&] {
        session = Quon::Adopt<Quon::Environment>(
            new Quon::DefaultEnvironment(*interpreter.GetEnvironment()));
        for (Quon::Handle<Quon::Module> const& module : files) {
          if (module->IsExecuted() && module->GetExports()) {
            session = Merged(*session, *module->GetExports());
          }
        }
      })) {
    return;
  }
  using Got = LineReader::Got;
  std::string line;
  for (unsigned count = 1; !guard.broken(); ++count) {
    Got got = reader.Read("> ", line);
    if (got == Got::kEnd) break;
    if (got == Got::kInterrupted || Trim(line).empty()) continue;
    if (Trim(line) == ":quit") break;
    // The entry goes on while the plug-in finds only that it ended early;
    // at the end of input it is reported as it stands, and ":quit" or
    // Ctrl-C leaves it behind.
    std::string entry = line;
    Quon::Handle<Quon::Module> module;
    bool compiled = false;
    for (;;) {
      module = Quon::Adopt(new Quon::Module("input" + std::to_string(count), ""));
      module->SetText(entry);
      entries.push_back(module);  // named for the reporter, which outlives it
      reporter.Name(*module, "<input>");
      guard("Compile", module.get(), [&] {
        interpreter.SetEnvironment(session.get());
        compiled = interpreter.Compile(*module);
      });
      bool more = false;
      if (!compiled && continues && !guard.broken()) {
        guard("GetErrors", module.get(), [&] { more = Incomplete(*module); });
      }
      if (!more) break;
      got = reader.Read("... ", line);
      if (got != Got::kLine) break;
      if (Trim(line) == ":quit") return;
      entry += "\n" + line;
    }
    if (got == Got::kInterrupted) continue;
    reader.Remember(entry);
    if (Interrupts::Take()) {  // pressed while it compiled: it does not run
      reporter.Problem(*module, "interrupted");
      continue;
    }

    bool done = compiled;
    if (done) guard("Execute", module.get(), [&] { done = interpreter.Execute(*module); });
    std::cout.flush();
    Interrupts::Take();  // a press while it ran was answered by its run
    if (!done) {
      guard("GetErrors", module.get(), [&] { reporter.Print(*module); });
      continue;
    }
    std::ostringstream echo;
    guard("GetExports", module.get(), [&] {
      Quon::Environment* exports = module->GetExports();
      if (!exports) return;
      if (Quon::Value const* value = Quon::FindValue(*exports, "")) {
        echo << Quon::imbue(&interpreter) << *value << '\n';
      }
      session = Merged(*session, *exports);
    });
    std::cout << echo.str() << std::flush;
  }
}

}  // namespace quon_run
