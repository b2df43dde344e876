// SPDX-License-Identifier: MIT
#include "face/state.h"

#include <string>
#include <utility>

#include "render/renderer.h"

namespace mustache {

// Makes a compiled template callable from the host and exports it from its module. TemplateState
// builds the function at once, so the exports are filled before execution and only the stage
// changes later. The function shares the template and holds the session, so it can outlive both
// module and interpreter. Its constructor reads the name for the base class first, while
// `compiled` still holds the template.
RenderFunction::RenderFunction(std::shared_ptr<Template const> compiled,
                               std::shared_ptr<Session> session)
    : Quon::Function(Substring<char const>(compiled->name.data(),
                                           compiled->name.data() + compiled->name.size()),
                     1),
      template_(std::move(compiled)),
      session_(std::move(session)) {}

Quon::Value const* RenderFunction::Invoke(Range<Quon::Value const* const> arguments) const {
  Renderer renderer(session_.get(), session_->LimitsNow());
  // The constructor declares one parameter, and reading the first argument without a check relies
  // on that.
  std::string const text = renderer.Render(template_->nodes, template_.get(), *arguments.begin());
  return new Quon::Text(Substring<char const>(text.data(), text.data() + text.size()));
}

TemplateState::TemplateState(std::shared_ptr<Template const> compiled,
                             std::shared_ptr<Session> session)
    : template_(std::move(compiled)), exports_(Quon::Adopt(Quon::NewDefaultEnvironment())) {
  auto function = Quon::Adopt(new RenderFunction(template_, std::move(session)));
  exports_->AddValue(Quon::Signature("", Quon::FunctionType(1)), function.get());
}

TemplateState::~TemplateState() = default;

std::shared_ptr<Template const> TemplateOf(Quon::Module const& module) {
  auto const* state = dynamic_cast<TemplateState const*>(module.GetState());
  return state ? state->GetTemplate() : nullptr;
}

}  // namespace mustache
