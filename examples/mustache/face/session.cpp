// SPDX-License-Identifier: MIT
#include "face/session.h"

#include <quon/plugin.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "front/diagnostics.h"
#include "front/parser.h"

namespace mustache {
namespace {

// Compiles templates, finds the partials they name, and keeps the results for rendering. Compile
// parses a text and lets CheckPartials walk the tree, which asks Partial for each fixed name; for
// a partial read from a file, Partial parses and checks it in turn, so the two recurse through
// everything reachable by fixed names. Find answers by way of Partial and the same map while a
// template renders. It hands out plain pointers into templates that `partials_` and `indented_`
// own.
Substring<char const> View(std::string const& text) {
  return Substring<char const>(text.data(), text.data() + text.size());
}

Quon::Tag TagOf(Node const& node) {
  return Quon::Tag(static_cast<unsigned>(node.begin), static_cast<unsigned>(node.end));
}

}  // namespace

std::optional<std::string> PartialFile(std::string const& path, std::string const& name) {
  // A NUL inside the name would end the path early at `c_str()`, so the file examined would not be
  // the one named.
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // Checks the name part by part: for `a/../b` the second round has part 2 and end 4, finds `..`
  // and refuses. A part such as `a..b` is allowed, since only an exact `..` counts.
  for (std::size_t part = 0; part <= name.size();) {
    std::size_t const end = std::min(name.find('/', part), name.size());
    if (name.compare(part, end - part, "..") == 0) return std::nullopt;
    part = end + 1;
  }
  // With path `views/page.mustache` and name `parts/nav` the folder is `views/` and the file
  // `views/parts/nav.mustache`; a path without a slash gives an empty folder.
  std::string const folder =
      path.find('/') == std::string::npos ? std::string() : path.substr(0, path.rfind('/') + 1);
  std::string const file = folder + name + ".mustache";
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file;
}

// The deadline is a point in time counted from this call, so a render has to ask for its own
// limits as it starts. With a time of zero the deadline keeps its default.
Limits Session::LimitsNow() const {
  Limits limits;
  limits.memory = memory;
  if (time.count() > 0) limits.deadline = std::chrono::steady_clock::now() + time;
  return limits;
}

namespace {

// Records an error at every partial and parent of `nodes`, named without
// `*`, that cannot be found. One that is being loaded further out (a
// partial that includes itself) is found once it is loaded.
void CheckPartials(Session& session, Template const& compiled, Nodes const& nodes,
                   std::vector<Quon::Error>& errors) {
  for (Node const& node : nodes) {
    if ((node.kind == Kind::partial || node.kind == Kind::parent) && !node.dynamic) {
      Quon::Error refusal;
      if (!session.Partial(compiled, node.name, refusal) &&
          refusal.GetCode() != Quon::Loader::cycle) {
        // Code 0 comes from a name that leads to no file and is reported like a loader's
        // `not_found`; other refusals keep their own message and are only placed at the tag.
        if (refusal.GetCode() == 0 || refusal.GetCode() == Quon::Loader::not_found) {
          Quon::Error error(kMissingPartial, TagOf(node));
          errors.push_back(error << "missing partial" << node.name);
        } else {
          errors.push_back(Quon::PlaceError(refusal, TagOf(node)));
        }
      }
    }
    // The walk goes on after a failure, so one compile reports every tag whose partial is missing.
    CheckPartials(session, compiled, node.children, errors);
  }
}

}  // namespace

std::shared_ptr<Template const> Session::Compile(std::string text, std::string name,
                                                 std::string path,
                                                 std::vector<Quon::Error>& errors) {
  auto compiled = std::make_shared<Template>();
  compiled->text = std::move(text);
  compiled->name = std::move(name);
  compiled->path = std::move(path);
  Parsed parsed = Parse(compiled->text);
  if (parsed.error) {
    errors.push_back(*parsed.error);
    return nullptr;
  }
  compiled->nodes = std::move(parsed.nodes);
  CheckPartials(*this, *compiled, compiled->nodes, errors);
  // This tests the whole vector, so the caller must pass it in empty or a good template is
  // refused.
  if (!errors.empty()) return nullptr;
  return compiled;
}

std::shared_ptr<Template const> Session::Partial(Template const& from, std::string const& name,
                                                 Quon::Error& refusal) {
  refusal = Quon::Error(0);
  if (loader_) {
    // The loader is told who imports, so one name may lead to different modules from two
    // templates; the key therefore holds the importer's path and name too.
    std::string const key = "\n" + from.path + "\n" + from.name + "\n" + name;
    if (auto found = partials_.find(key); found != partials_.end()) return found->second;
    // The importer as the loader sees it: its name and its path.
    Quon::Module importer(View(from.name), View(from.path));
    auto const module = Quon::Adopt(loader_->Load(importer, View(name + ".mustache"), refusal));
    if (!module) return nullptr;
    std::shared_ptr<Template const> compiled = TemplateOf(*module);
    if (!compiled) {
      refusal = Quon::Error(Quon::Loader::failed);
      refusal << "not a template" << name;
      return nullptr;
    }
    return partials_.emplace(key, std::move(compiled)).first->second;
  }
  std::optional<std::string> const file = PartialFile(from.path, name);
  if (!file) return nullptr;
  if (auto found = partials_.find(*file); found != partials_.end()) return found->second;
  std::ifstream stream(*file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return nullptr;
  auto compiled = std::make_shared<Template>();
  Parsed parsed = Parse(text);
  if (!parsed.error) {
    compiled->nodes = std::move(parsed.nodes);
    compiled->text = std::move(text);
    compiled->name = name;
    compiled->path = *file;
    partials_.emplace(*file, compiled);
    std::vector<Quon::Error> errors;
    CheckPartials(*this, *compiled, compiled->nodes, errors);
    if (errors.empty()) return compiled;
    // Takes back the entry made before the check, so a later request reads the file again instead
    // of finding a partial that failed.
    partials_.erase(*file);
    // Only the first nested error travels on, wrapped in a refusal that names this file; along a
    // chain of partials the messages nest.
    parsed.error = errors.front();
  }
  refusal = Quon::Error(Quon::Loader::failed);
  refusal << "the partial does not compile" << *file + ": " + Quon::MessageOf(*parsed.error);
  return nullptr;
}

// `from` must point to a Template, as the pointers in Found and the one RenderFunction passes to
// the renderer do.
Partials::Found Session::Find(void const* from, std::string const& name,
                              std::string const& indent) {
  Quon::Error refusal;
  std::shared_ptr<Template const> const compiled =
      Partial(*static_cast<Template const*>(from), name, refusal);
  if (!compiled) return Found();
  if (indent.empty()) return Found{&compiled->nodes, compiled.get()};
  auto const key = std::make_pair(compiled.get(), indent);
  auto found = indented_.find(key);
  if (found == indented_.end()) {
    // Indenting the source and parsing it again, rather than indenting the output, leaves line
    // ends inside inserted values without extra blanks.
    Parsed parsed = Parse(Indent(compiled->text, indent));
    if (parsed.error) return Found();
    // The copy takes the indented tree; the tree of `compiled` is never
    // copied (libc++ before 16 loses a vector's storage when copying one of
    // its elements throws).
    auto copy = std::make_unique<Template>();
    copy->nodes = std::move(parsed.nodes);
    copy->text = compiled->text;
    // Partials named inside the copy are looked up from its name and path, so both must equal the
    // original's.
    copy->name = compiled->name;
    copy->path = compiled->path;
    found = indented_.emplace(key, std::move(copy)).first;
  }
  return Found{&found->second->nodes, found->second.get()};
}

}  // namespace mustache
