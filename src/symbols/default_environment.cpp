// SPDX-License-Identifier: MIT
// The ordered, value-owning environment. Every non-null bound value carries
// one reference of the environment's own; whenever bindings are replaced, the
// new references are taken before the old ones are given back, so a source
// that lives only through a binding of the target outlives the operation.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "quon/symbols.h"

namespace Quon {

namespace {

using Table = std::map<Signature, Value const*>;

void TakeReferences(Table const& table) noexcept {
  for (auto const& binding : table) {
    if (binding.second) binding.second->Attach();
  }
}

// Gives back the references of `table` in ascending signature order; the
// table itself is left as it is.
void GiveBackReferences(Table const& table) {
  for (auto const& binding : table) {
    if (binding.second) binding.second->Detach();
  }
}

// Owns bindings taken out of an environment and gives their references back
// when it goes, on success and on failure alike.
struct Released {
  ~Released() { GiveBackReferences(table); }

  Table table;
};

// Adds every binding of `source`'s walk to `target` through its (virtual)
// `AddValue`, so the first binding of a signature wins.
void Fill(DefaultEnvironment& target, Environment const& source) {
  struct visitor : Environment::Visitor {
    explicit visitor(DefaultEnvironment* target) : target(target) {}

    bool Visit(Signature const& signature, Value const* value) override {
      target->AddValue(signature, value);
      return true;
    }

    DefaultEnvironment* target;
  };

  visitor filler(&target);
  source.Accept(filler);
}

}  // namespace

// The table is copied before any reference is taken, so a failed copy has
// nothing to give back.
DefaultEnvironment::DefaultEnvironment(DefaultEnvironment const& other)
    : Environment(), Table(static_cast<Table const&>(other)) {
  TakeReferences(*this);
}

DefaultEnvironment::DefaultEnvironment(Environment const& other) : Environment(), Table() {
  try {
    Fill(*this, other);
  } catch (...) {
    // No destructor will run for a constructor that fails.
    clear();
    throw;
  }
}

DefaultEnvironment& DefaultEnvironment::operator=(DefaultEnvironment const& other) {
  if (&other == this) return *this;
  Released old;
  Table copy(static_cast<Table const&>(other));
  TakeReferences(copy);
  old.table.swap(*this);
  Table::swap(copy);
  return *this;
}

DefaultEnvironment& DefaultEnvironment::operator=(Environment const& other) {
  if (&other == this) return *this;
  // The old bindings keep their references until the walk is over: `other`
  // or its values may live only through them.
  Released old;
  old.table.swap(*this);
  Fill(*this, other);
  return *this;
}

DefaultEnvironment& DefaultEnvironment::operator+=(Environment const& other) {
  Fill(*this, other);
  return *this;
}

DefaultEnvironment::~DefaultEnvironment() { clear(); }

void DefaultEnvironment::clear() {
  // Emptied first, so a value destroyed here never sees its own binding.
  Released old;
  old.table.swap(*this);
}

void DefaultEnvironment::Accept(Visitor& visitor) {
  for (auto& binding : static_cast<Table&>(*this)) {
    if (!visitor.Alter(binding.first, binding.second)) return;
  }
}

void DefaultEnvironment::Accept(Visitor& visitor) const {
  for (auto const& binding : static_cast<Table const&>(*this)) {
    if (!visitor.Visit(binding.first, binding.second)) return;
  }
}

namespace {

#if defined(__GLIBCXX__)
// Offsets in a node of the table: its child links come after the colour and
// the parent; its signature follows the node's links, and the size of the
// signature's text ends 24 bytes into it (two positions, then the text's
// pointer and size).
constexpr std::size_t kFirstRead = offsetof(std::_Rb_tree_node_base, _M_left);
constexpr std::size_t kLastRead = sizeof(std::_Rb_tree_node_base) + 24 - 1;
static_assert(sizeof(Signature) == 40, "a signature is two positions and a string");
#endif

// The first binding not below `key`: what `table.lower_bound(key)` gives,
// faster for a large table. A search is a chain of misses to memory, two at
// every level: the node, and the text of its signature, which lies elsewhere.
// The tree of the standard library this is built with can be walked by hand,
// so both children of each node are fetched while its text is compared, and
// only the texts are waited for. Fetching is only a hint: it never faults.
Table::const_iterator LowerBound(Table const& table, Signature const& key) noexcept {
#if defined(__GLIBCXX__)
  using Link = std::_Rb_tree_node_base const*;
  using Node = std::_Rb_tree_node<Table::value_type> const*;
  Link bound = table.end()._M_node;  // the tree's header, whose parent is the root
  for (Link node = bound->_M_parent; node != nullptr;) {
    // What the next step reads of a child, from its links (past the colour
    // and the parent) to the size of its signature's text, spans less than a
    // cache line: the lines of its first and last byte are all it touches.
    // The addresses are computed as numbers, since a child may be null.
    for (Link child : {node->_M_left, node->_M_right}) {
      auto const at = reinterpret_cast<std::uintptr_t>(child);
      __builtin_prefetch(reinterpret_cast<void const*>(at + kFirstRead));
      __builtin_prefetch(reinterpret_cast<void const*>(at + kLastRead));
    }
    if (static_cast<Node>(node)->_M_valptr()->first < key) {
      node = node->_M_right;
    } else {
      bound = node;
      node = node->_M_left;
    }
  }
  return Table::const_iterator(bound);
#else
  return table.lower_bound(key);
#endif
}

// The binding of `key`, or the end: what `table.find(key)` gives.
Table::const_iterator Find(Table const& table, Signature const& key) noexcept {
  auto const bound = LowerBound(table, key);
  return bound == table.end() || key < bound->first ? table.end() : bound;
}

// True when `signature`'s name is `name`, byte for byte.
bool HasName(Signature const& signature, Substring<char const> name) noexcept {
  Substring<char const> const own = signature.GetName();
  return own.size() == name.size() &&
         std::char_traits<char>::compare(own.first, name.first, name.size()) == 0;
}

// The first binding of `name`: all signatures of one name are adjacent and
// the one with empty type and module is the least of them. A name too long
// for any signature has no bindings.
Table::const_iterator FirstOfName(Table const& table, Substring<char const> name) {
  try {
    return LowerBound(table, Signature(name));
  } catch (std::length_error const&) {
    return table.end();
  }
}

}  // namespace

unsigned int DefaultEnvironment::GetSignatures(Substring<char const> name,
                                               std::vector<Signature const*>& out) const {
  Table const& table = *this;
  unsigned int count = 0;
  for (auto it = FirstOfName(table, name); it != table.end() && HasName(it->first, name); ++it) {
    out.push_back(&it->first);
    ++count;
  }
  return count;
}

unsigned int DefaultEnvironment::GetSignatures(Substring<char const> name) const {
  Table const& table = *this;
  unsigned int count = 0;
  for (auto it = FirstOfName(table, name); it != table.end() && HasName(it->first, name); ++it) {
    ++count;
  }
  return count;
}

unsigned int DefaultEnvironment::GetSignatures() const {
  return static_cast<unsigned int>(Table::size());
}

bool DefaultEnvironment::GetValue(Signature const& signature, Value const*& value) const {
  auto const found = Find(*this, signature);
  if (found == Table::end()) return false;
  value = found->second;
  return true;
}

bool DefaultEnvironment::SetValue(Signature const& signature, Value const* value) {
  auto const found = Table::find(signature);
  if (found == Table::end()) return false;
  if (value) value->Attach();
  Value const* const old = std::exchange(found->second, value);
  if (old) old->Detach();
  return true;
}

bool DefaultEnvironment::AddValue(Signature const& signature, Value const* value) {
  // The reference is taken only once the binding is in: a failed insertion
  // leaves the table and the count as they were.
  auto const bound = LowerBound(*this, signature);
  if (bound != Table::end() && !(signature < bound->first)) return false;
  Table::emplace_hint(bound, signature, value);
  if (value) value->Attach();
  return true;
}

Environment* NewDefaultEnvironment() { return new DefaultEnvironment(); }

}  // namespace Quon
