// SPDX-License-Identifier: MIT
// What the templates of one interpreter share: its budgets, where partials
// come from (the host's loader, or the folder of the template that names
// them), and every partial found so far, each compiled once. Shared by the
// interpreter and the functions that render its templates, so that a
// function kept past its interpreter still renders with its partials; once
// the interpreter is gone no new partial is taken from its loader.
//
// The session holds templates (trees and texts), never modules or values,
// so that nothing it holds leads back to it.
#ifndef MUSTACHE_FACE_SESSION_H
#define MUSTACHE_FACE_SESSION_H

#include <quon/quon.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "front/template.h"
#include "render/renderer.h"

namespace mustache {

// A compiled template: its tree, its source text (from which an indented
// copy is parsed when it is included standing alone) and where it was
// found.
struct Template {
  Nodes nodes;
  std::string text;
  std::string name;
  std::string path;
};

class Session final : public Partials {
 public:
  // Called by the interpreter as it goes: its loader goes with it.
  void SetLoader(Quon::Loader* loader) { loader_ = loader; }

  std::size_t memory = std::size_t{1} << 30;
  std::chrono::milliseconds time{0};
  Limits LimitsNow() const;

  // `text` compiled as the template `name` at `path`: null with the errors
  // in `errors` when it does not parse or a partial or parent it names by
  // a fixed name cannot be found.
  std::shared_ptr<Template const> Compile(std::string text, std::string name, std::string path,
                                          std::vector<Quon::Error>& errors);

  // The partial `name` of the template `from`; null when there is none,
  // with `refusal` saying why (a loader's refusal, or code 0 for a name
  // that leads to no file).
  std::shared_ptr<Template const> Partial(Template const& from, std::string const& name,
                                          Quon::Error& refusal);

  Found Find(void const* from, std::string const& name, std::string const& indent) override;

 private:
  Quon::Loader* loader_ = nullptr;
  // Partials by the file they were read from, or, from a loader, by the
  // template that names them and the name (after a line end, which no path
  // starts with). A file's entry is made before its own partials are looked
  // for, so that a partial that includes itself finds itself.
  std::map<std::string, std::shared_ptr<Template const>> partials_;
  std::map<std::pair<Template const*, std::string>, std::unique_ptr<Template>> indented_;
};

// The file of the partial `name` beside the template at `path`: the file
// `name`.mustache in that template's folder (or in the current one), when it
// is a regular file. A name may lead into a folder below, never out of it:
// an absolute name, or one with a `..` part, names nothing.
std::optional<std::string> PartialFile(std::string const& path, std::string const& name);

// The template that a module compiled by this plug-in holds; null for any
// other module.
std::shared_ptr<Template const> TemplateOf(Quon::Module const& module);

}  // namespace mustache

#endif  // MUSTACHE_FACE_SESSION_H
