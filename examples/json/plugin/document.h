// SPDX-License-Identifier: MIT
// The state of a compiled JSON module: its value, exported under the empty
// name.
#ifndef QUON_JSON_PLUGIN_DOCUMENT_H
#define QUON_JSON_PLUGIN_DOCUMENT_H

#include <quon/quon.h>

#include <iosfwd>

namespace json {

// Counted; the module holds it. Stage 1 once compiled, 2 once executed.
class Document final : public Quon::Module::State {
 public:
  // Exports `value` (taking a reference of its own) under the empty name,
  // with its type text and `module` as the signature's module. May throw
  // std::bad_alloc.
  Document(Quon::Value const& value, Substring<char const> module);
  ~Document() override;

  unsigned int GetStage() const override { return stage_; }
  Quon::Environment* GetExports() const override { return exports_.get(); }
  // Writes `class` ("json::Document"), `references`, `stage`, then the
  // exports nested as `exports`.
  void Insert(std::ostream& stream) const override;

  void MarkExecuted() noexcept { stage_ = 2; }

 private:
  unsigned stage_ = 1;
  Quon::Handle<Quon::Environment> exports_;
};

}  // namespace json

#endif  // QUON_JSON_PLUGIN_DOCUMENT_H
