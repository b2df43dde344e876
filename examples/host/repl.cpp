// SPDX-License-Identifier: MIT
// The interactive session.
#include "repl.h"

#include <iostream>
#include <sstream>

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

bool Unfinished(std::string const& text) {
  long open = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"' || c == '\n') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '(' || c == '{' || c == '[') {
      ++open;
    } else if (c == ')' || c == '}' || c == ']') {
      --open;
    }
  }
  return open > 0;
}

void Interact(Guard& guard, Reporter& reporter, Quon::Interpreter& interpreter, LineReader& reader,
              std::vector<Quon::Handle<Quon::Module>> const& files) {
  // Declared first, so that they go last: errors and functions point into
  // them.
  std::vector<Quon::Handle<Quon::Module>> entries;
  guard("SetOption", nullptr, [&] {
    std::istringstream on("1");
    interpreter.SetOption(kInteractive, on);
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
  std::string line;
  for (unsigned count = 1; !guard.broken(); ++count) {
    if (!reader.Read("> ", line)) break;
    std::string entry = line;
    bool quit = Trim(line) == ":quit";
    // An unfinished entry goes on; at the end of input it is compiled as it
    // stands, and ":quit" leaves it behind.
    while (!quit && Unfinished(entry) && reader.Read("... ", line)) {
      quit = Trim(line) == ":quit";
      if (!quit) entry += "\n" + line;
    }
    if (quit) break;
    if (Trim(entry).empty()) continue;
    reader.Remember(entry);

    auto module = Quon::Adopt(new Quon::Module("input" + std::to_string(count), ""));
    module->SetText(entry);
    entries.push_back(module);
    reporter.Name(*module, "<input>");
    bool done = false;
    guard("Compile", module.get(), [&] {
      interpreter.SetEnvironment(session.get());
      done = interpreter.Compile(*module) && interpreter.Execute(*module);
    });
    std::cout.flush();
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
