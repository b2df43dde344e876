// SPDX-License-Identifier: MIT
// quon-run: compiles and runs programs with a language plug-in.
//
//   quon-run [--plugin PATH] [--dump] FILE...
//
// Each FILE becomes a module (named after the file, with the file's path)
// that the plug-in's interpreter compiles; diagnostics go to standard error.
// The modules that compiled then run, in the order given; with --dump each
// module's brace-list dump is printed at the end, through the interpreter as
// the stream's formatter. Exit status: 0 when all compiled and ran, 1 on
// diagnostics, 2 on usage or loading errors.
#include <quon/quon.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "plugin.h"
#include "report.h"
#include "source_file.h"

namespace {

// Gives back the host's reference on each module when it goes.
class Modules {
 public:
  Modules() = default;
  ~Modules() {
    for (Quon::Module* module : modules_) module->Detach();
  }
  Modules(Modules const&) = delete;
  Modules& operator=(Modules const&) = delete;

  Quon::Module& Add(std::string const& path, std::string const& text) {
    std::string name = std::filesystem::path(path).stem().string();
    auto* module = new Quon::Module(name, path);
    modules_.push_back(module);
    module->SetText(text);
    return *module;
  }
  std::vector<Quon::Module*> const& all() const { return modules_; }

 private:
  std::vector<Quon::Module*> modules_;
};

int Run(quon_run::Options const& options) {
  std::vector<std::string> texts(options.files.size());
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    std::string problem;
    if (!examples::ReadSourceFile(options.files[i], texts[i], problem)) {
      std::cerr << "quon-run: cannot read '" << options.files[i] << "': " << problem << '\n';
      return 2;
    }
  }
  std::string path = options.plugin.empty() ? quon_run::DefaultPluginPath(QUON_RUN_DEFAULT_PLUGIN)
                                            : options.plugin;
  quon_run::Plugin plugin;
  std::string problem;
  if (!plugin.Load(path, problem)) {
    std::cerr << "quon-run: " << problem << '\n';
    return 2;
  }
  Quon::Interpreter& interpreter = *plugin.interpreter();
  int status = 0;
  {
    // Declared after the plug-in, so the modules go before it is unloaded.
    Modules modules;
    quon_run::Reporter reporter(std::cerr);
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      Quon::Module& module = modules.Add(options.files[i], texts[i]);
      std::string().swap(texts[i]);  // the module holds the one copy
      if (!interpreter.Compile(module)) {
        reporter.Print(module);
        status = 1;
      }
    }
    for (Quon::Module* module : modules.all()) {
      if (!module->IsCompiled()) continue;
      if (!interpreter.Execute(*module)) {
        std::cout.flush();
        reporter.Print(*module);
        status = 1;
      }
    }
    if (options.dump) {
      std::cout << Quon::imbue(&interpreter);
      for (Quon::Module* module : modules.all()) std::cout << *module << '\n';
      std::cout << Quon::imbue(nullptr);
    }
    std::cout.flush();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quon_run::Options options;
  if (!quon_run::ParseOptions(arguments, options, std::cerr)) return 2;
  if (options.help) {
    quon_run::PrintUsage(std::cout);
    return 0;
  }
  return Run(options);
}
