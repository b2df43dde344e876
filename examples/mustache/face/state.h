// SPDX-License-Identifier: MIT
// The state of a compiled template module, and its value: a function of
// one argument, the data, that gives the rendered text. The module exports
// it under the empty name, as a value a host finds with
// `FindValue(exports, "")` and a script imports with `as`.
#ifndef MUSTACHE_FACE_STATE_H
#define MUSTACHE_FACE_STATE_H

#include <quon/quon.h>

#include <memory>

#include "face/session.h"

namespace mustache {

// Renders its template over the one argument it is called with.
class RenderFunction final : public Quon::Function {
 public:
  RenderFunction(std::shared_ptr<Template const> compiled, std::shared_ptr<Session> session);

 protected:
  Quon::Value const* Invoke(Range<Quon::Value const* const> arguments) const override;

 private:
  std::shared_ptr<Template const> template_;
  std::shared_ptr<Session> session_;
};

// Stage 1 once compiled, 2 once executed; exports the render function.
class TemplateState final : public Quon::Module::State {
 public:
  TemplateState(std::shared_ptr<Template const> compiled, std::shared_ptr<Session> session);
  ~TemplateState() override;

  unsigned int GetStage() const override { return stage_; }
  Quon::Environment* GetExports() const override { return exports_.get(); }
  void SetExecuted() { stage_ = 2; }
  std::shared_ptr<Template const> const& GetTemplate() const { return template_; }

 private:
  std::shared_ptr<Template const> template_;
  Quon::Handle<Quon::Environment> exports_;
  unsigned stage_ = 1;
};

}  // namespace mustache

#endif  // MUSTACHE_FACE_STATE_H
