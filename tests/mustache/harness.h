// SPDX-License-Identifier: MIT
// The Mustache plug-in loaded as a host loads it, and a host's loader that
// serves partials from a table in memory, each compiled once.
//
//   mustache_test::Harness harness;
//   EXPECT_EQ(harness.Render("Hi {{name}}", R({{"name", S("Jo")}}), {}), "Hi Jo");
#ifndef QUON_TESTS_MUSTACHE_HARNESS_H
#define QUON_TESTS_MUSTACHE_HARNESS_H

#include <quon/plugin.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mustache/data.h"
#include "support/loaded_plugin.h"

namespace mustache_test {

using Partials = std::map<std::string, std::string>;

// Partials by file name ("name.mustache"); refuses what it does not hold
// and reports cycles, as a host's loader does.
class TableLoader final : public Quon::Loader {
 public:
  TableLoader(Partials table, Quon::Library& library)
      : table_(std::move(table)), library_(library) {}

  Quon::Module* Load(Quon::Module const&, Substring<char const> import,
                     Quon::Error& refusal) override {
    std::string const name(import);
    if (std::find(loading_.begin(), loading_.end(), name) != loading_.end()) {
      refusal = Quon::Error(cycle);
      refusal << "import cycle" << name;
      return nullptr;
    }
    if (auto const known = modules_.find(name); known != modules_.end()) {
      return Quon::Share(known->second.get()).release();
    }
    std::string const stem = name.substr(0, name.rfind(".mustache"));
    auto const entry = table_.find(stem);
    if (entry == table_.end()) {
      refusal = Quon::Error(not_found);
      refusal << "no such module" << name;
      return nullptr;
    }
    ++compiles;
    auto module = Quon::Adopt(new Quon::Module(stem, name));
    module->SetText(entry->second);
    auto interpreter = Quon::Adopt(Quon::NewInterpreter(library_, this));
    loading_.push_back(name);
    bool const ready = interpreter->Compile(*module) && interpreter->Execute(*module);
    loading_.pop_back();
    if (!ready) {
      refusal = Quon::Error(failed);
      refusal << "cannot import" << name;
      return nullptr;
    }
    modules_[name] = module;
    return module.release();
  }

  int compiles = 0;

 private:
  Partials table_;
  Quon::Library& library_;
  std::vector<std::string> loading_;
  std::map<std::string, Quon::Handle<Quon::Module>> modules_;
};

class Harness {
 public:
  Harness() : plugin_(QUON_TEST_PLUGIN) {}

  Quon::Library& library() { return *plugin_.library(); }
  std::string const& problem() const { return plugin_.problem(); }

  // The first error of `module` as "CODE at BEGIN-END: message".
  static std::string ErrorOf(Quon::Module const& module) {
    Quon::Error const& error = *module.GetErrors().begin();
    return "error " + std::to_string(error.GetCode()) + " at " + std::to_string(error.GetOffset()) +
           "-" + std::to_string(error.GetExtent()) + ": " + Quon::MessageOf(error);
  }

  // Compiles `text` with partials from `partials` and renders it over
  // `data`: the text, or the compile's or render's first error.
  std::string Render(std::string const& text, Data const& data, Partials partials = {},
                     std::map<unsigned, std::string> const& options = {}) {
    auto loader = Quon::Adopt(new TableLoader(std::move(partials), library()));
    auto interpreter = Quon::Adopt(Quon::NewInterpreter(library(), loader.get()));
    for (auto const& [option, value] : options) {
      std::istringstream stream(value);
      if (!interpreter->SetOption(option, stream)) return "option refused";
    }
    Quon::Module page("page", "page.mustache");
    page.SetText(text);
    if (!interpreter->Compile(page)) return ErrorOf(page);
    if (!interpreter->Execute(page)) return ErrorOf(page);
    auto const* render =
        dynamic_cast<Quon::Function const*>(Quon::FindValue(*page.GetExports(), ""));
    if (!render) return "no render function";
    Quon::Value const* const arguments[] = {data.get()};
    try {
      auto result =
          Quon::Adopt(render->Call(Range<Quon::Value const* const>(arguments, arguments + 1)));
      return TextOf(result.get());
    } catch (Quon::Error const& error) {
      return "error " + std::to_string(error.GetCode()) + ": " + Quon::MessageOf(error);
    }
  }

 private:
  quon_test::LoadedPlugin plugin_;
};

}  // namespace mustache_test

#endif  // QUON_TESTS_MUSTACHE_HARNESS_H
