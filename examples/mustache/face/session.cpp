// SPDX-License-Identifier: MIT
#include "face/session.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "face/interpreter.h"
#include "front/parser.h"

namespace mustache {
namespace {

Substring<char const> View(std::string const& text) {
  return Substring<char const>(text.data(), text.data() + text.size());
}

// The file `name`.mustache in the folder of `path` (the current folder for
// a template without one), when it is a regular file.
std::optional<std::string> Beside(std::string const& path, std::string const& name) {
  std::string const folder =
      path.find('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/') + 1);
  std::string const file = folder + name + ".mustache";
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file;
}

}  // namespace

Limits Session::LimitsNow() const {
  Limits limits;
  limits.memory = memory;
  if (time.count() > 0) limits.deadline = std::chrono::steady_clock::now() + time;
  return limits;
}

Quon::Module* Session::Partial(Template const& from, std::string const& name,
                               Quon::Error& refusal) {
  refusal = Quon::Error(0);
  if (!interpreter_) return nullptr;
  if (loader_) {
    auto const key = "\n" + from.path + "\n" + from.name + "\n" + name;
    if (auto found = modules_.find(key); found != modules_.end()) return found->second.get();
    // The importer as the loader sees it: its name and its path.
    Quon::Module importer(View(from.name), View(from.path));
    auto module = Quon::Adopt(loader_->Load(importer, View(name + ".mustache"), refusal));
    if (!module || !TemplateOf(*module)) {
      if (module) refusal = Quon::Error(Quon::Loader::failed);
      refusal << "not a template" << name;
      return nullptr;
    }
    return modules_.emplace(key, std::move(module)).first->second.get();
  }
  std::optional<std::string> const file = Beside(from.path, name);
  if (!file) return nullptr;
  std::string const& key = *file;
  if (auto found = modules_.find(key); found != modules_.end()) return found->second.get();
  std::ifstream stream(*file, std::ios::binary);
  std::string const text((std::istreambuf_iterator<char>(stream)),
                         std::istreambuf_iterator<char>());
  if (!stream.good() && !stream.eof()) return nullptr;
  auto module = Quon::Handle<Quon::Module>::Adopt(new Quon::Module(View(name), View(*file)));
  module->SetText(View(text));
  Quon::Module* held = modules_.emplace(key, module).first->second.get();
  // Held before it compiles, so that a partial that includes itself finds
  // itself; it renders once compiled.
  if (!interpreter_->Compile(*held) || !interpreter_->Execute(*held)) {
    refusal = Quon::Error(Quon::Loader::failed);
    refusal << "the partial does not compile" << name;
    modules_.erase(key);
    return nullptr;
  }
  return held;
}

Partials::Found Session::Find(void const* from, std::string const& name,
                              std::string const& indent) {
  Quon::Error refusal;
  Quon::Module* module = Partial(*static_cast<Template const*>(from), name, refusal);
  if (!module) return Found();
  std::shared_ptr<Template const> const compiled = TemplateOf(*module);
  if (!compiled) return Found();
  if (indent.empty()) return Found{&compiled->nodes, compiled.get()};
  auto const key = std::make_pair(compiled.get(), indent);
  auto found = indented_.find(key);
  if (found == indented_.end()) {
    auto copy = std::make_unique<Template>(*compiled);
    Parsed parsed = Parse(Indent(compiled->text, indent));
    if (parsed.error) return Found();
    copy->nodes = std::move(parsed.nodes);
    found = indented_.emplace(key, std::move(copy)).first;
  }
  return Found{&found->second->nodes, found->second.get()};
}

}  // namespace mustache
