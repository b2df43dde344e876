// SPDX-License-Identifier: MIT
// The exports of a JSON module: one binding, of the empty name to the
// document's value, that no one can change.
#ifndef QUON_JSON_PLUGIN_EXPORTS_H
#define QUON_JSON_PLUGIN_EXPORTS_H

#include <quon/quon.h>

namespace json {

// Counted; the module's state holds it. Holds one reference on the value.
// Every writing operation refuses (the defaults of `Quon::Environment`),
// and every lookup walks its one binding. Dumps as "Quon::Environment".
class Exports final : public Quon::Environment {
 public:
  // Binds `value` under the empty name, with its type text and `module` as
  // the signature's module. May throw std::bad_alloc.
  Exports(Quon::Value const& value, Substring<char const> module);
  ~Exports() override;

  using Quon::Environment::Accept;
  void Accept(Visitor& visitor) const override;

 private:
  Quon::Signature signature_;
  Quon::Handle<Quon::Value const> value_;
};

}  // namespace json

#endif  // QUON_JSON_PLUGIN_EXPORTS_H
