// SPDX-License-Identifier: MIT
// quon-embed: a host application that embeds a language through Quon's
// public headers alone. It prices orders with a rules script:
//
//   quon-embed RULES TABLE [PLUGIN]
//
// It loads the plug-in (by default Qn, "quon-lang") through the host helper
// quon/host.h, binds the setting
// `rate` and the functions `log(text)` and `discount(tier)` for the script,
// compiles and runs RULES, prints the settings the script exported, then
// calls the script's exported `price` once per row of TABLE and prints each
// result. The script may import only files of its own folder (after links
// are resolved), through the same loader as quon-run's (file_loader.h).
// Diagnostics go to standard error, with a caret under the place.
// Exit status: 0 when every row was priced, 1 on diagnostics, 2 when the
// files or the plug-in cannot be had.
#include <quon/host.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "caret.h"
#include "file_loader.h"
#include "table.h"

namespace {

using Shared = Quon::Handle<Quon::Value const>;

// The plug-in folder, found from this program's own place as quon-run finds
// it (PREFIX/lib/quon beside PREFIX/bin when installed).
std::string PluginFolder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  return (folder / QUON_EMBED_PLUGIN_DIR).lexically_normal().string();
}

// What the host offers the script, each bound under its type text so that
// the script's checker knows it before anything runs.
void BindHost(Quon::Environment& environment) {
  auto bind = [&environment](char const* name, Quon::Value const* value) {
    Shared held = Quon::Adopt(value);
    environment.AddValue(Quon::Signature(name, Quon::TypeOf(value), "host"), value);
  };
  bind("rate", new Quon::Number(0.2));
  bind("log",
       Quon::NewFunction("log", [](std::string line) { std::cout << "log: " << line << '\n'; }));
  bind("discount", Quon::NewFunction("discount", [](std::string tier) {
         if (tier == "gold") return 0.1;
         if (tier == "silver") return 0.05;
         if (tier == "none") return 0.0;
         throw std::out_of_range("unknown tier '" + tier + "'");
       }));
}

// Prints each exported value that is not a function, in the language's own
// syntax (the interpreter is the stream's formatter).
void PrintSettings(Quon::Module const& module, Quon::Interpreter const& interpreter) {
  struct Printer : Quon::Environment::Visitor {
    bool Visit(Quon::Signature const& signature, Quon::Value const* value) override {
      if (value && !dynamic_cast<Quon::Function const*>(value)) {
        Substring<char const> name = signature.GetName();
        std::cout << "setting " << std::string(name.begin(), name.end()) << " = " << *value << '\n';
      }
      return true;
    }
  } printer;
  std::cout << Quon::imbue(&interpreter);
  module.GetExports()->Accept(printer);
  std::cout << Quon::imbue(nullptr);
}

std::string Describe(Quon::Value const& value, Quon::Interpreter const& interpreter) {
  std::ostringstream text;
  text << Quon::imbue(&interpreter) << value << Quon::imbue(nullptr);
  return text.str();
}

int Run(std::string const& rules_path, std::string const& table_path, std::string const& plugin) {
  std::ifstream rules_file(rules_path);
  std::ifstream table_file(table_path);
  if (!rules_file || !table_file) {
    std::cerr << "quon-embed: cannot read '" << (rules_file ? table_path : rules_path) << "'\n";
    return 2;
  }
  std::stringstream rules_text;
  rules_text << rules_file.rdbuf();
  std::vector<embed::Row> rows = embed::ReadTable(table_file);

  // The plug-in `plugin` names: libNAME.so in the plug-in folder, or a path
  // with a '/'. Its interpreter is declared after it, so it goes first.
  std::string problem;
  std::string path = Quon::PluginFile(PluginFolder(), plugin, problem);
  std::error_code missing;
  if (path.empty() || !std::filesystem::exists(path, missing)) {
    std::cerr << "quon-embed: cannot load the plug-in '" << plugin << "' ("
              << (path.empty() ? problem : path) << ")\n";
    return 2;
  }
  Quon::Plugin language = Quon::Plugin::Open(path, problem);
  Quon::Library* library = language ? language.GetLibrary(problem) : nullptr;
  if (!library) {
    std::cerr << "quon-embed: " << problem << '\n';
    return 2;
  }
  // Every import of the script comes through the loader, confined to the
  // script's folder; an imported module's errors are shown where they are.
  Quon::Interpreter* compiler = nullptr;
  auto loader = Quon::Adopt(new examples::FileLoader([&](Quon::Module& module, std::string&) {
    using Outcome = examples::FileLoader::Outcome;
    Outcome outcome = Outcome::kRan;
    if (!module.IsCompiled() && !compiler->Compile(module)) {
      outcome = Outcome::kNotCompiled;
    } else if (!compiler->Execute(module)) {
      outcome = Outcome::kNotRun;
    }
    if (outcome != Outcome::kRan) {
      std::cout.flush();
      for (Quon::Error const& error : module.GetErrors()) {
        embed::PrintDiagnostic(std::cerr, error, module);
      }
    }
    return outcome;
  }));
  std::filesystem::path folder = std::filesystem::path(rules_path).parent_path();
  if (!loader->SetRoot(folder.empty() ? "." : folder.string(), problem)) {
    std::cerr << "quon-embed: " << problem << '\n';
    return 2;
  }
  struct Clearer {
    examples::FileLoader& loader;
    ~Clearer() { loader.Clear(); }
  } const clearer{*loader};
  Quon::Handle<Quon::Interpreter> held = Quon::Adopt(Quon::NewInterpreter(*library, loader.get()));
  if (!held) {
    std::cerr << "quon-embed: the plug-in '" << path
              << "' cannot import through its host, so it cannot run the rules confined\n";
    return 2;
  }
  Quon::Interpreter& interpreter = *held;
  compiler = held.get();

  // The interpreter's own bindings (the language's builtins), and the host's.
  auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter.GetEnvironment()));
  BindHost(*environment);
  interpreter.SetEnvironment(environment.get());

  auto rules = Quon::Adopt(new Quon::Module("rules", rules_path));
  rules->SetText(rules_text.str());
  if (!interpreter.Compile(*rules) || !interpreter.Execute(*rules)) {
    std::cout.flush();
    for (Quon::Error const& error : rules->GetErrors()) {
      embed::PrintDiagnostic(std::cerr, error, *rules);
    }
    return 1;
  }
  PrintSettings(*rules, interpreter);

  auto const* price =
      dynamic_cast<Quon::Function const*>(Quon::FindValue(*rules->GetExports(), "price"));
  if (!price) {
    std::cerr << "quon-embed: the rules export no function 'price'\n";
    return 1;
  }
  int status = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<Quon::Value const*> arguments;
    for (Shared const& cell : rows[i]) arguments.push_back(cell.get());
    try {
      Shared result = Quon::Adopt(price->Call(
          Range<Quon::Value const* const>(arguments.data(), arguments.data() + arguments.size())));
      std::cout << "row " << i + 1 << ": " << Describe(*result, interpreter) << '\n';
    } catch (Quon::Error const& error) {
      std::cout.flush();
      std::cerr << "row " << i + 1 << ": ";
      embed::PrintDiagnostic(std::cerr, error, *rules);
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: quon-embed RULES TABLE [PLUGIN]\n";
    return 2;
  }
  return Run(argv[1], argv[2], argc == 4 ? argv[3] : "quon-lang");
}
