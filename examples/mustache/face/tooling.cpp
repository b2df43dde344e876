// SPDX-License-Identifier: MIT
#include "face/tooling.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "face/session.h"
#include "front/parser.h"

namespace mustache {
namespace {

using Symbol = Quon::Tooling::Symbol;
using Kind = Quon::Tooling::Kind;

Quon::Tag TagOf(std::size_t begin, std::size_t end) {
  return Quon::Tag(static_cast<unsigned>(begin), static_cast<unsigned>(end));
}

// The span of `node`'s name inside its tag, or the no-position tag.
Quon::Tag NameSpan(std::string_view text, Node const& node) {
  // For `{{> nav }}` at 10..20 the name is found at 4, which gives the span 14..17. An empty name
  // would be found at 0, so it is tested for separately.
  std::size_t const at = text.substr(node.begin, node.end - node.begin).find(node.name);
  if (at == std::string_view::npos || node.name.empty()) return Quon::Tag();
  return TagOf(node.begin + at, node.begin + at + node.name.size());
}

// What `node` is, as a symbol: blocks define, partials and parents import,
// sections are the names a template is shaped by.
bool SymbolOf(std::string_view text, Node const& node, Symbol& symbol) {
  switch (node.kind) {
    case mustache::Kind::block:
      symbol.kind = Kind::kFunction;
      break;
    case mustache::Kind::partial:
    case mustache::Kind::parent:
      symbol.kind = Kind::kModule;
      break;
    case mustache::Kind::section:
    case mustache::Kind::inverted:
      symbol.kind = Kind::kValue;
      break;
    // Text and variables are no symbols; `symbol` is left untouched for them.
    default:
      return false;
  }
  symbol.name = node.name;
  // A node's range is its opening tag alone: for `{{#a}}x{{/a}}` at the start of the text the span
  // is 0..6, without body or closing tag.
  symbol.span = TagOf(node.begin, node.end);
  symbol.name_span = NameSpan(text, node);
  return true;
}

// A node is added before its children, so the symbols come in the order of their opening tags.
void Collect(std::string_view text, Nodes const& nodes, std::vector<Symbol>& symbols) {
  for (Node const& node : nodes) {
    Symbol symbol;
    if (SymbolOf(text, node, symbol)) symbols.push_back(std::move(symbol));
    Collect(text, node.children, symbols);
  }
}

// The innermost node whose tag holds `offset`.
Node const* At(Nodes const& nodes, unsigned offset) {
  for (Node const& node : nodes) {
    // The parser gives text nodes no position, so their range must not be compared with the
    // offset.
    if (node.kind != mustache::Kind::text && node.begin <= offset && offset < node.end) {
      return &node;
    }
    // An offset in a section's body lies outside the section's own range, so the children are
    // searched even though the node did not match. Closing tags leave no node, and an offset on
    // one finds nothing.
    if (Node const* inner = At(node.children, offset)) return inner;
  }
  return nullptr;
}

void Names(Nodes const& nodes, std::set<std::string>& names) {
  for (Node const& node : nodes) {
    // Only these four kinds look a name up in the data; names of partials, parents and blocks are
    // not offered.
    bool const named = node.kind == mustache::Kind::escaped || node.kind == mustache::Kind::raw ||
                       node.kind == mustache::Kind::section ||
                       node.kind == mustache::Kind::inverted;
    // `.` means the current value itself and is no key to complete. A dotted name such as `a.b` is
    // kept whole.
    if (named && node.name != ".") names.insert(node.name);
    Names(node.children, names);
  }
}

// A view into the module's own text, not a copy, so it must not be used after the module or its
// text is gone.
std::string_view TextOf(Quon::Module const& module) {
  Substring<char const> const text = module.GetText();
  return std::string_view(text.begin(), static_cast<std::size_t>(text.end() - text.begin()));
}

// Each request parses the module's text anew and nothing is kept between calls, so there is no
// cache to refresh when the text changes. The interpreter argument is ignored, which means that
// Resolve looks for files beside the template even when the interpreter takes its partials from a
// loader.
class TemplateTooling final : public Quon::Tooling {
 public:
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == GetInterfaceID() ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  // The count stops at 1 however often the host releases, as the object is a function's static and
  // must never be deleted.
  ULONG Release() override { return count_ > 1 ? --count_ : 1; }

  bool GetSymbols(Quon::Interpreter&, Quon::Module& module, std::vector<Symbol>& symbols) override {
    std::string_view const text = TextOf(module);
    Parsed const parsed = Parse(text);
    // Returns before anything is collected, so `symbols` stays as the caller passed it.
    if (parsed.error) return false;
    Collect(text, parsed.nodes, symbols);
    return true;
  }

  // A partial or parent named by a fixed name leads to its file beside the
  // template, when there is one.
  bool Resolve(Quon::Interpreter&, Quon::Module& module, unsigned offset, Quon::Tag& use,
               Symbol& symbol) override {
    std::string_view const text = TextOf(module);
    Parsed const parsed = Parse(text);
    if (parsed.error) return false;
    Node const* node = At(parsed.nodes, offset);
    // A dynamic name is known only from the data of a render, so there is no file to lead to.
    if (!node || node->dynamic ||
        (node->kind != mustache::Kind::partial && node->kind != mustache::Kind::parent)) {
      return false;
    }
    Substring<char const> const path = module.GetPath();
    std::optional<std::string> const file =
        PartialFile(std::string(path.begin(), path.end()), node->name);
    if (!file) return false;
    // The offset may be anywhere in the tag, its delimiters included, but `use` marks just the
    // name.
    use = NameSpan(text, *node);
    symbol = Symbol();
    symbol.name = node->name;
    symbol.kind = Kind::kModule;
    symbol.path = *file;
    return true;
  }

  // The names the template uses already, each once.
  bool GetCompletions(Quon::Interpreter&, Quon::Module& module, unsigned,
                      std::vector<Symbol>& completions) override {
    // After a parse error the tree is empty, so the answer is then an empty list and still true.
    // The position is ignored: the list is the same everywhere in the text, in the sorted order of
    // the set.
    Parsed const parsed = Parse(TextOf(module));
    std::set<std::string> names;
    Names(parsed.nodes, names);
    for (std::string const& name : names) {
      Symbol symbol;
      symbol.name = name;
      completions.push_back(std::move(symbol));
    }
    return true;
  }

 private:
  ULONG count_ = 1;  // its own, never given back
};

}  // namespace

Quon::Tooling& TheTooling() {
  static TemplateTooling tooling;
  return tooling;
}

}  // namespace mustache
