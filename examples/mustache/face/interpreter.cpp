// SPDX-License-Identifier: MIT
#include "face/interpreter.h"

#include <quon/plugin.h>

#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "face/state.h"

namespace mustache {
namespace {

// Connects the host's compile, execute and option calls to one session, which the templates
// compiled here share. Compile leaves either a template state or a state with the errors on the
// module, and Execute moves a template state on to its second stage. The budgets live in the
// session and are read when a render begins, so a changed option also reaches functions made
// earlier.
std::string TextOf(Substring<char const> text) { return std::string(text.begin(), text.end()); }

}  // namespace

Interpreter::Interpreter(Quon::Loader* loader)
    : loader_(Quon::Share(loader)), session_(std::make_shared<Session>()) {
  session_->SetLoader(loader);
}

// Render functions may keep the session alive, so its raw loader pointer is cleared before
// `loader_` gives up the reference.
Interpreter::~Interpreter() { session_->SetLoader(nullptr); }

bool Interpreter::Compile(Quon::Module& module) {
  std::vector<Quon::Error> errors;
  std::shared_ptr<Template const> compiled = session_->Compile(
      TextOf(module.GetText()), TextOf(module.GetName()), TextOf(module.GetPath()), errors);
  if (!compiled) {
    module.SetState(
        Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
    return false;
  }
  module.SetState(new TemplateState(std::move(compiled), session_));
  return true;
}

bool Interpreter::Execute(Quon::Module& module) {
  auto* state = dynamic_cast<TemplateState*>(module.GetState());
  if (!state) {
    // The comparison is by identity: a module that holds some other state, such as the errors of a
    // failed Compile, keeps it.
    auto const ready = Quon::Adopt(Quon::NewState());
    if (module.GetState() == ready.get()) {
      Quon::Error error(1);
      error << "not compiled";
      module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
    }
    return false;
  }
  state->SetExecuted();
  return true;
}

bool Interpreter::GetOption(unsigned int option, std::ostream& value) const {
  switch (option) {
    case kMemoryOption:
      value << session_->memory;
      return true;
    case kTimeOption:
      value << session_->time.count();
      return true;
    default:
      return false;
  }
}

bool Interpreter::SetOption(unsigned int option, std::istream& value) {
  std::string text;
  std::getline(value, text, '\0');
  // At most 19 digits give 9999999999999999999, which fits in 64 unsigned bits, so the sum below
  // cannot wrap.
  if (text.empty() || text.size() > 19) return false;
  unsigned long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  switch (option) {
    case kMemoryOption:
      if (number == 0 || number > std::numeric_limits<std::size_t>::max()) return false;
      session_->memory = static_cast<std::size_t>(number);
      return true;
    case kTimeOption:
      session_->time = std::chrono::milliseconds(number);
      return true;
    default:
      return false;
  }
}

}  // namespace mustache
