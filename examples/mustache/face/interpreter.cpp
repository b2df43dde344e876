// SPDX-License-Identifier: MIT
#include "face/interpreter.h"

#include <quon/plugin.h>

#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "face/state.h"
#include "front/diagnostics.h"
#include "front/parser.h"

namespace mustache {
namespace {

std::string TextOf(Substring<char const> text) { return std::string(text.begin(), text.end()); }

Quon::Tag TagOf(Node const& node) {
  return Quon::Tag(static_cast<unsigned>(node.begin), static_cast<unsigned>(node.end));
}

// Looks for every partial and parent of `nodes` named without `*`, and
// records an error at each one that cannot be found. A partial that is
// being compiled further out (one that includes itself) is found once it
// is compiled.
void CheckPartials(Session& session, Template const& compiled, Nodes const& nodes,
                   std::vector<Quon::Error>& errors) {
  for (Node const& node : nodes) {
    if ((node.kind == Kind::partial || node.kind == Kind::parent) && !node.dynamic) {
      Quon::Error refusal;
      auto const* found = session.Partial(compiled, node.name, refusal);
      if (!found && refusal.GetCode() != Quon::Loader::cycle) {
        if (refusal.GetCode() == 0 || refusal.GetCode() == Quon::Loader::not_found) {
          Quon::Error error(kMissingPartial, TagOf(node));
          errors.push_back(error << "missing partial" << node.name);
        } else {
          errors.push_back(Quon::PlaceError(refusal, TagOf(node)));
        }
      }
    }
    CheckPartials(session, compiled, node.children, errors);
  }
}

}  // namespace

Interpreter::Interpreter(Quon::Loader* loader)
    : loader_(Quon::Share(loader)), session_(std::make_shared<Session>(*this)) {
  session_->SetLoader(loader);
}

Interpreter::~Interpreter() { session_->Detach(); }

bool Interpreter::Compile(Quon::Module& module) {
  auto compiled = std::make_shared<Template>();
  compiled->text = TextOf(module.GetText());
  compiled->name = TextOf(module.GetName());
  compiled->path = TextOf(module.GetPath());
  Parsed parsed = Parse(compiled->text);
  std::vector<Quon::Error> errors;
  if (parsed.error) {
    errors.push_back(*parsed.error);
  } else {
    compiled->nodes = std::move(parsed.nodes);
    CheckPartials(*session_, *compiled, compiled->nodes, errors);
  }
  if (!errors.empty()) {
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
