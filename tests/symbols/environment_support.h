// SPDX-License-Identifier: MIT
// Test doubles shared by the environment tests: a counted value that records
// its destruction, a count observer, and an environment that supplies only
// the walk over a list of borrowed bindings.
#ifndef QUON_TESTS_SYMBOLS_ENVIRONMENT_SUPPORT_H
#define QUON_TESTS_SYMBOLS_ENVIRONMENT_SUPPORT_H

#include <quon/symbols.h>

#include <string>
#include <utility>
#include <vector>

#include "support/observe.h"

namespace quon_test {

// "name/type/module" of a signature, for traces and walk logs.
inline std::string Describe(Quon::Signature const& signature) {
  auto text = [](Substring<char const> part) { return std::string(part); };
  return text(signature.GetName()) + "/" + text(signature.GetType()) + "/" +
         text(signature.GetModule());
}

// A value that appends its name to a log owned by the test when destroyed.
class Probe : public Quon::Value {
 public:
  Probe(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  ~Probe() override { log->push_back(name); }

 private:
  std::vector<std::string>* log;
  std::string name;
};

// A binding table that supplies only the const walk, over bindings it does
// not count. `visits` tells how many bindings the last walks saw.
class ListEnvironment : public Quon::Environment {
 public:
  using Binding = std::pair<Quon::Signature, Quon::Value const*>;

  ListEnvironment() = default;
  explicit ListEnvironment(std::vector<Binding> bindings) : bindings(std::move(bindings)) {}

  using Quon::Environment::Accept;
  void Accept(Visitor& visitor) const override {
    for (Binding const& binding : bindings) {
      ++visits;
      if (!visitor.Visit(binding.first, binding.second)) return;
    }
  }

  std::vector<Binding> bindings;
  mutable int visits = 0;
};

}  // namespace quon_test

#endif  // QUON_TESTS_SYMBOLS_ENVIRONMENT_SUPPORT_H
