// SPDX-License-Identifier: MIT
// The ordered, value-owning environment. Every non-null bound value carries
// one reference of the environment's own; whenever bindings are replaced, the
// new references are taken before the old ones are given back, so a source
// that lives only through a binding of the target outlives the operation.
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

// Every search of the table goes through here: the first binding not below
// `key`, for a const or a writable table alike.
template <class Map>
auto LowerBound(Map& table, Signature const& key) noexcept -> decltype(table.begin()) {
  return table.lower_bound(key);
}

// The binding of `key`, or the end.
template <class Map>
auto Find(Map& table, Signature const& key) noexcept -> decltype(table.begin()) {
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
  auto const found = Find(static_cast<Table const&>(*this), signature);
  if (found == Table::end()) return false;
  value = found->second;
  return true;
}

bool DefaultEnvironment::SetValue(Signature const& signature, Value const* value) {
  auto const found = Find(static_cast<Table&>(*this), signature);
  if (found == Table::end()) return false;
  if (value) value->Attach();
  Value const* const old = std::exchange(found->second, value);
  if (old) old->Detach();
  return true;
}

bool DefaultEnvironment::AddValue(Signature const& signature, Value const* value) {
  // The reference is taken only once the binding is in: a failed insertion
  // leaves the table and the count as they were.
  auto const bound = LowerBound(static_cast<Table&>(*this), signature);
  if (bound != Table::end() && !(signature < bound->first)) return false;
  Table::emplace_hint(bound, signature, value);
  if (value) value->Attach();
  return true;
}

Environment* NewDefaultEnvironment() { return new DefaultEnvironment(); }

}  // namespace Quon
