// SPDX-License-Identifier: MIT
#include "render/renderer.h"

#include <quon/plugin.h>

#include "front/diagnostics.h"
#include "front/parser.h"
#include "render/interrupt.h"
#include "render/value_text.h"

namespace mustache {
namespace {

Quon::Error Fault(unsigned code) { return Quon::Error(code); }

// Counts one level of nesting for as long as it lives.
class Nesting {
 public:
  explicit Nesting(unsigned& depth) : depth_(depth) {
    // The limit itself is allowed, one level more is not. The count is taken back before the error
    // is raised because a constructor that throws gets no destructor call, so `depth_` would
    // otherwise stay one too high.
    if (++depth_ > kMaxDepth) {
      --depth_;
      Quon::Error error = Fault(kTooDeep);
      Quon::OnError(error << "nested too deeply");
    }
  }
  ~Nesting() { --depth_; }
  Nesting(Nesting const&) = delete;
  Nesting& operator=(Nesting const&) = delete;

 private:
  unsigned& depth_;
};

std::string TextOf(Substring<char const> text) { return std::string(text.begin(), text.end()); }

}  // namespace

std::string Renderer::Render(Nodes const& nodes, void const* key, Quon::Value const* data) {
  // A request made while no render ran is dropped; one made during an outer
  // render (a lambda that renders a template of its own) still stands.
  static unsigned renders = 0;
  // `renders` counts the renders in progress across all renderers, so only the outermost one
  // clears the flag. An inner render that cleared it would lose a request meant for the outer one.
  if (renders == 0) interrupt_requested.store(false);
  // A guard object rather than a plain increment, so that the count also falls when an error
  // leaves the render. A count stuck above zero would stop later renders from dropping stale
  // requests.
  struct Active {
    Active() { ++renders; }
    ~Active() { --renders; }
    Active(Active const&) = delete;
    Active& operator=(Active const&) = delete;
  } const active;
  // `assign` rather than a push: a render that ended in an error leaves its contexts on the stack,
  // since the sections don't pop them while an exception passes.
  contexts_.assign(1, data);
  out_.clear();
  RenderNodes(nodes, key, Overrides());
  return std::move(out_);
}

void Renderer::Check() {
  // `held_` counts the outer texts that `Expand` has set aside. With a budget of 1000, 600 bytes
  // held and 500 in `out_` make 1100 and stop the render, though neither passes alone. Exactly
  // 1000 is still allowed.
  if (out_.size() + held_ > limits_.memory) {
    Quon::Error error = Fault(kOutOfMemory);
    Quon::OnError(error << "out of memory"
                        << "the rendered text passes the budget");
  }
  if (interrupt_requested.load()) {
    // The request is used up here, so one request stops one render.
    interrupt_requested.store(false);
    Quon::Error error = Fault(kInterrupted);
    Quon::OnError(error << "interrupted");
  }
  // The clock is read at every 256th check only, to keep short appends cheap. `steps_` may wrap
  // around without upsetting this, as its range is a multiple of 256.
  if ((++steps_ & 255u) == 0 && std::chrono::steady_clock::now() > limits_.deadline) {
    Quon::Error error = Fault(kOutOfTime);
    Quon::OnError(error << "out of time");
  }
}

// The check comes after the text is added, so the budget is measured on what was really written,
// entities included. An empty text still counts as a step and still notices an interrupt.
void Renderer::Append(std::string_view text, bool escaped) {
  if (escaped) {
    AppendEscaped(out_, text);
  } else {
    out_.append(text);
  }
  Check();
}

void Renderer::RenderNodes(Nodes const& nodes, void const* key, Overrides const& overrides) {
  for (Node const& node : nodes) RenderNode(node, key, overrides);
}

void Renderer::RenderNode(Node const& node, void const* key, Overrides const& overrides) {
  switch (node.kind) {
    case Kind::text:
      Append(node.name, false);
      return;
    case Kind::escaped:
    case Kind::raw:
      Interpolate(node, key, overrides);
      return;
    case Kind::section:
    case Kind::inverted:
      Section(node, key, overrides);
      return;
    case Kind::partial:
    case Kind::parent:
      Include(node, key, overrides);
      return;
    case Kind::block: {
      Nesting nesting(depth_);
      // The names in `overrides` are distinct, because `Include` adds a name only once, so the
      // first match is the only one. The replacing content gets the same overrides, so blocks
      // inside it can be replaced too.
      for (auto const& [name, given] : overrides) {
        if (*name == node.name) return RenderNodes(given->children, key, overrides);
      }
      RenderNodes(node.children, key, overrides);
      return;
    }
  }
}

Quon::Value const* Renderer::Lookup(std::string const& name) const {
  if (name == ".") return contexts_.back();
  std::string_view rest = name;
  std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  Quon::Value const* found = nullptr;
  bool any = false;
  // Only the first part of a dotted name is searched for down the stack. For `a.b`, the topmost
  // record with a field `a` settles it: if that `a` has no `b`, the name is missing, even when a
  // lower context has an `a` with one. Contexts that are null or not records are passed over.
  for (auto context = contexts_.rbegin(); context != contexts_.rend() && !any; ++context) {
    auto const* record = dynamic_cast<Quon::Record const*>(*context);
    if (!record) continue;
    Substring<char const> const wanted(part.data(), part.data() + part.size());
    std::size_t const index = record->Find(wanted);
    if (index == record->GetSize()) continue;
    found = record->GetValue(index);
    any = true;
  }
  if (!any) return nullptr;
  // Each turn drops the part just resolved and its dot. `a.b.c` leaves `b.c` and looks up `b`,
  // then leaves `c`, where no dot is found, so `part` is all of the rest and the loop ends.
  while (dot != std::string_view::npos) {
    rest.remove_prefix(dot + 1);
    dot = rest.find('.');
    part = rest.substr(0, dot);
    auto const* record = dynamic_cast<Quon::Record const*>(found);
    if (!record) return nullptr;
    found = record->Lookup(Substring<char const>(part.data(), part.data() + part.size()));
  }
  return found;
}

std::string Renderer::Expand(std::string const& text, std::string const& open,
                             std::string const& close, void const* key,
                             Overrides const& overrides) {
  Delimiters delimiters;
  delimiters.open = open;
  delimiters.close = close;
  // Parsing comes before `out_` is touched, so a text that doesn't parse raises its error with
  // nothing to restore. `parsed` must outlive the rendering below, since overrides may point into
  // its nodes.
  Parsed parsed = Parse(text, delimiters);
  if (parsed.error) {
    Quon::Error error = Fault(kLambdaFailed);
    Quon::OnError(error << "a lambda's text is not a template" << Quon::MessageOf(*parsed.error));
  }
  // The text made so far waits below while the lambda's text is rendered.
  std::string outer = std::move(out_);
  held_ += outer.size();
  out_.clear();
  try {
    RenderNodes(parsed.nodes, key, overrides);
  } catch (...) {
    // Both members go back to what they were before the error travels on, so `held_` doesn't keep
    // counting a text that is no longer set aside.
    held_ -= outer.size();
    out_ = std::move(outer);
    throw;
  }
  held_ -= outer.size();
  std::string expanded = std::move(out_);
  out_ = std::move(outer);
  return expanded;
}

void Renderer::Interpolate(Node const& node, void const* key, Overrides const& overrides) {
  Quon::Value const* value = Lookup(node.name);
  bool const escaped = node.kind == Kind::escaped;
  if (auto const* lambda = dynamic_cast<Quon::Function const*>(value)) {
    // Only the lambda case can recurse, so only it counts as a level: a lambda whose text names
    // the lambda again ends at the depth limit.
    Nesting nesting(depth_);
    auto result = Quon::Adopt(lambda->Call(Range<Quon::Value const* const>()));
    if (auto const* text = dynamic_cast<Quon::Text const*>(result.get())) {
      // The expansion comes back as a separate string because escaping applies to the finished
      // text, not to the template source the lambda gave.
      Append(Expand(TextOf(text->GetValue()), "{{", "}}", key, overrides), escaped);
      return;
    }
    value = result.get();
    std::string written;
    AppendText(written, value);
    Append(written, escaped);
    return;
  }
  std::string written;
  AppendText(written, value);
  Append(written, escaped);
}

void Renderer::Section(Node const& node, void const* key, Overrides const& overrides) {
  Nesting nesting(depth_);
  Quon::Value const* value = Lookup(node.name);
  if (auto const* lambda = dynamic_cast<Quon::Function const*>(value)) {
    // Returning here means an inverted section never calls the lambda, whatever its arity.
    if (node.kind == Kind::inverted) return;  // a lambda is truthy
    if (lambda->GetArity() != 0) {
      auto body = Quon::Adopt(new Quon::Text(
          Substring<char const>(node.body.data(), node.body.data() + node.body.size())));
      Quon::Value const* const arguments[] = {body.get()};
      auto result =
          Quon::Adopt(lambda->Call(Range<Quon::Value const* const>(arguments, arguments + 1)));
      std::string written;
      if (auto const* text = dynamic_cast<Quon::Text const*>(result.get())) {
        written = Expand(TextOf(text->GetValue()), node.open, node.close, key, overrides);
      } else {
        AppendText(written, result.get());
      }
      // Not escaped here: the tags in the expanded text have already applied their own escaping,
      // and its literal text is template source.
      Append(written, false);
      return;
    }
    // `contexts_` holds plain pointers, so the result needs an owner that outlasts the section's
    // body. Growth of `made_` moves the handles, not the values they refer to.
    made_.push_back(Quon::Adopt(lambda->Call(Range<Quon::Value const* const>())));
    value = made_.back().get();
  }
  bool const falsy = IsFalsy(value);
  if (node.kind == Kind::inverted) {
    if (falsy) RenderNodes(node.children, key, overrides);
    return;
  }
  if (falsy) return;
  if (auto const* list = dynamic_cast<Quon::List const*>(value)) {
    for (Quon::Value const* item : list->GetItems()) {
      // Each item becomes the top of the stack in turn, so `.` is the item and its fields hide
      // those of outer contexts. A list of three renders the body three times.
      contexts_.push_back(item);
      RenderNodes(node.children, key, overrides);
      contexts_.pop_back();
    }
    return;
  }
  contexts_.push_back(value);
  RenderNodes(node.children, key, overrides);
  contexts_.pop_back();
}

void Renderer::Include(Node const& node, void const* key, Overrides const& overrides) {
  Nesting nesting(depth_);
  std::string name = node.name;
  if (node.dynamic) {
    auto const* text = dynamic_cast<Quon::Text const*>(Lookup(node.name));
    // A dynamic name that is missing or isn't a text renders nothing, just like a partial that
    // isn't found.
    if (!text) return;
    name = TextOf(text->GetValue());
  }
  Partials::Found const found =
      partials_ ? partials_->Find(key, name, node.indent) : Partials::Found();
  if (!found.nodes) return;
  // The found key replaces the current one, so partials named inside this one are looked up from
  // its own place. The overrides pass through unchanged.
  if (node.kind == Kind::partial) return RenderNodes(*found.nodes, found.key, overrides);
  // A parent: its blocks override those of the template it names, unless a
  // parent further out overrode them already.
  Overrides given = overrides;
  // Entries already in `given` win. If an outer parent gives `title` and this one gives `title`
  // and `body`, only `body` is added; of two blocks with one name in the same parent, the first
  // counts. The entries point into the node tree, which must stay alive and unchanged while they
  // are in use.
  for (Node const& child : node.children) {
    if (child.kind != Kind::block) continue;
    bool taken = false;
    for (auto const& entry : given) taken = taken || *entry.first == child.name;
    if (!taken) given.emplace_back(&child.name, &child);
  }
  RenderNodes(*found.nodes, found.key, given);
}

}  // namespace mustache
