// SPDX-License-Identifier: MIT
// What the templates of one interpreter share: its budgets, where partials
// come from (the host's loader, or the folder of the template that names
// them), and every partial found so far, each compiled once. Owned by the
// interpreter through a shared pointer; the functions that render its
// templates hold weak ones, so that a function kept past its interpreter
// still renders, with the default budgets and without its partials.
#ifndef MUSTACHE_FACE_SESSION_H
#define MUSTACHE_FACE_SESSION_H

#include <quon/quon.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "front/template.h"
#include "render/renderer.h"

namespace mustache {

// A compiled template: its tree, its source text (from which an indented
// copy is parsed when it is included standing alone) and where it was
// found. Shared by the module's state and the function that renders it.
struct Template {
  Nodes nodes;
  std::string text;
  std::string name;
  std::string path;
};

class Interpreter;

class Session : public Partials {
 public:
  explicit Session(Interpreter& interpreter) : interpreter_(&interpreter) {}

  // Called by the interpreter as it goes: no more partials are found.
  void Detach() {
    interpreter_ = nullptr;
    loader_ = nullptr;
  }
  void SetLoader(Quon::Loader* loader) { loader_ = loader; }
  Quon::Loader* GetLoader() const { return loader_; }

  std::size_t memory = std::size_t{1} << 30;
  std::chrono::milliseconds time{0};
  Limits LimitsNow() const;

  // The module of the partial `name` of the template `from`, compiled; null
  // when there is none, with `refusal` saying why (a loader's refusal, or
  // code 0 for a file that is not there).
  Quon::Module* Partial(Template const& from, std::string const& name, Quon::Error& refusal);

  Found Find(void const* from, std::string const& name, std::string const& indent) override;

 private:
  Interpreter* interpreter_;
  Quon::Loader* loader_ = nullptr;
  // Partials by the file they were read from, or, from a loader, by the
  // template that names them and the name (after a line end, which no path
  // starts with).
  std::map<std::string, Quon::Handle<Quon::Module>> modules_;
  std::map<std::pair<Template const*, std::string>, std::unique_ptr<Template>> indented_;
};

// The template that a module compiled by this plug-in holds; null for any
// other module.
std::shared_ptr<Template const> TemplateOf(Quon::Module const& module);

}  // namespace mustache

#endif  // MUSTACHE_FACE_SESSION_H
