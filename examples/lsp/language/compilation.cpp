// SPDX-License-Identifier: MIT
// Compiling a document and asking its plug-in's tooling about it.
#include "language/compilation.h"

#include <filesystem>
#include <sstream>

namespace quon_lsp {

namespace {

std::string Copy(Substring<char const> text) { return std::string(text.begin(), text.end()); }

bool NoPosition(Quon::Error const& error) {
  return error.GetOffset() == 0xFFFFFFFFu && error.GetExtent() == 0xFFFFFFFFu;
}

}  // namespace

Compilation::Compilation(Plugin& plugin, std::string const& path, std::string const& text,
                         Budget const& budget)
    : plugin_(plugin) {
  std::string problem;
  if (!plugin_.Call("NewInterpreter", problem,
                    [&] { interpreter_ = Quon::Adopt(plugin_.library().NewInterpreter()); })) {
    Fail(problem);
    return;
  }
  if (!interpreter_) {
    Fail("the plug-in " + plugin_.name() + " gave no interpreter");
    return;
  }
  // The budgets of a plug-in that takes them; one that takes none compiles
  // without.
  plugin_.Call("SetOption", problem, [&] {
    std::istringstream memory(budget.memory);
    interpreter_->SetOption(Budget::kMemoryOption, memory);
    std::istringstream time(budget.time);
    interpreter_->SetOption(Budget::kTimeOption, time);
  });
  std::string const name = std::filesystem::path(path).stem().string();
  module_ = Quon::Adopt(new Quon::Module(path.empty() ? "document" : name, path));
  module_->SetText(text);
  bool compiled = false;
  if (!plugin_.Call("Compile", problem, [&] { compiled = interpreter_->Compile(*module_); })) {
    Fail(problem);
    return;
  }
  if (!plugin_.Call("GetErrors", problem, [&] {
        if (!compiled) Collect();
      })) {
    diagnostics_.clear();
    Fail(problem);
  }
}

Compilation::~Compilation() {
  // Whatever the plug-in throws while it gives back the module's state is
  // no longer anyone's business.
  std::string ignored;
  plugin_.Call("Detach", ignored, [&] { module_.reset(); });
  plugin_.Call("Detach", ignored, [&] { interpreter_.reset(); });
}

void Compilation::Fail(std::string const& message) {
  Diagnostic diagnostic;
  diagnostic.whole = true;
  diagnostic.message = message.empty() ? "the compile failed and said nothing" : message;
  diagnostics_.push_back(std::move(diagnostic));
}

void Compilation::Collect() {
  Quon::Module* const module = module_.get();
  std::vector<Diagnostic::Related> elsewhere;  // waits for the next own error
  for (Quon::Error const& error : module->GetErrors()) {
    auto const* source = static_cast<Quon::Module const*>(error.GetHandle());
    bool const own = !source || source == module;
    std::string const message = Quon::MessageOf(error);
    if (own && error.GetCode() != 0) {
      Diagnostic diagnostic;
      diagnostic.whole = NoPosition(error);
      diagnostic.offset = diagnostic.whole ? 0 : error.GetOffset();
      diagnostic.extent = diagnostic.whole ? 0 : error.GetExtent();
      diagnostic.code = error.GetCode();
      diagnostic.message = message;
      diagnostic.related = std::move(elsewhere);
      elsewhere.clear();
      diagnostics_.push_back(std::move(diagnostic));
      continue;
    }
    Diagnostic::Related related;
    related.place.whole = NoPosition(error);
    related.place.offset = related.place.whole ? 0 : error.GetOffset();
    related.place.extent = related.place.whole ? 0 : error.GetExtent();
    if (!own) {
      related.place.path = Copy(source->GetPath());
      related.place.text = Copy(source->GetText());
    }
    if (error.GetCode() == 0) {
      related.message = message;
      // A note tells more of the error before it.
      if (!diagnostics_.empty() && elsewhere.empty()) {
        diagnostics_.back().related.push_back(std::move(related));
        continue;
      }
    } else {
      related.message = "error " + std::to_string(error.GetCode()) + ": " + message;
    }
    elsewhere.push_back(std::move(related));
  }
  if (!elsewhere.empty()) {
    if (diagnostics_.empty()) Fail("the module's imports have errors");
    for (auto& related : elsewhere) diagnostics_.back().related.push_back(std::move(related));
  }
  if (diagnostics_.empty()) Fail("the plug-in could not compile the module and reported no error");
}

bool Compilation::Symbols(std::vector<Quon::Tooling::Symbol>& symbols) {
  Quon::Tooling* const tooling = plugin_.tooling();
  if (!tooling || !interpreter_) return false;
  bool answered = false;
  std::string problem;
  return plugin_.Call("GetSymbols", problem, [&] {
    answered = tooling->GetSymbols(*interpreter_, *module_, symbols);
  }) && answered;
}

bool Compilation::Resolve(std::size_t offset, Quon::Tag& use, Quon::Tooling::Symbol& symbol) {
  Quon::Tooling* const tooling = plugin_.tooling();
  if (!tooling || !interpreter_ || offset > 0xFFFFFFFEu) return false;
  bool answered = false;
  std::string problem;
  return plugin_.Call("Resolve", problem, [&] {
    answered =
        tooling->Resolve(*interpreter_, *module_, static_cast<unsigned>(offset), use, symbol);
  }) && answered;
}

bool Compilation::Completions(std::size_t offset, std::vector<Quon::Tooling::Symbol>& completions) {
  Quon::Tooling* const tooling = plugin_.tooling();
  if (!tooling || !interpreter_ || offset > 0xFFFFFFFEu) return false;
  bool answered = false;
  std::string problem;
  return plugin_.Call("GetCompletions", problem, [&] {
    answered = tooling->GetCompletions(*interpreter_, *module_, static_cast<unsigned>(offset),
                                       completions);
  }) && answered;
}

}  // namespace quon_lsp
