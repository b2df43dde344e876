// SPDX-License-Identifier: MIT
#include "plugin/tooling.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace json {
namespace {

using Symbol = Quon::Tooling::Symbol;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the document's top-level object member by member without building
// it: strings are skipped by their escapes, nested values by their brackets.
// A text that is not JSON stops the walk where it goes wrong, keeping the
// members read so far.
class Members {
 public:
  explicit Members(std::string_view text) : text_(text) {}

  void Read(std::vector<Symbol>& symbols) {
    Space();
    if (!Take('{')) return;
    for (;;) {
      Space();
      std::size_t const key_begin = at_;
      if (!String()) return;
      std::size_t const key_end = at_;
      Space();
      if (!Take(':')) return;
      Space();
      std::string type = TypeAt();
      if (!Value()) return;
      Symbol symbol;
      symbol.name = std::string(text_.substr(key_begin + 1, key_end - key_begin - 2));
      symbol.type = std::move(type);
      symbol.span = Span(key_begin, at_);
      symbol.name_span = Span(key_begin, key_end);
      symbols.push_back(std::move(symbol));
      Space();
      if (!Take(',')) return;
    }
  }

 private:
  static Quon::Tag Span(std::size_t begin, std::size_t end) {
    return Quon::Tag(static_cast<unsigned>(begin), static_cast<unsigned>(end));
  }

  void Space() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // The type text of the value that starts here, as the shared values give it.
  std::string TypeAt() const {
    if (at_ >= text_.size()) return std::string();
    switch (text_[at_]) {
      case '{':
        return "rec";
      case '[':
        return "list";
      case '"':
        return "str";
      case 't':
      case 'f':
        return "bool";
      case 'n':
        return "nothing";
      default:
        return "num";
    }
  }
  bool String() {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      char const c = text_[at_++];
      if (c == '"') return true;
      if (c == '\\') ++at_;
    }
    return false;
  }
  // One value, nested ones counted by their brackets, without recursion.
  bool Value() {
    std::size_t depth = 0;
    do {
      if (at_ >= text_.size()) return false;
      char const c = text_[at_];
      if (c == '"') {
        if (!String()) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at_;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return false;
        --depth;
        ++at_;
      } else if (depth == 0 && (c == ',' || IsSpace(c))) {
        return true;
      } else {
        ++at_;
      }
    } while (depth > 0 || (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' &&
                           !IsSpace(text_[at_])));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

class DocumentTooling final : public Quon::Tooling {
 public:
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == GetInterfaceID() ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return count_ > 1 ? --count_ : 1; }

  bool GetSymbols(Quon::Interpreter&, Quon::Module& module, std::vector<Symbol>& symbols) override {
    Substring<char const> const text = module.GetText();
    Members(std::string_view(text.begin(), static_cast<std::size_t>(text.end() - text.begin())))
        .Read(symbols);
    return true;
  }
  bool Resolve(Quon::Interpreter&, Quon::Module&, unsigned, Quon::Tag&, Symbol&) override {
    return false;
  }
  bool GetCompletions(Quon::Interpreter&, Quon::Module&, unsigned, std::vector<Symbol>&) override {
    return true;
  }

 private:
  ULONG count_ = 1;  // its own, never given back
};

}  // namespace

Quon::Tooling& TheTooling() {
  static DocumentTooling tooling;
  return tooling;
}

}  // namespace json
