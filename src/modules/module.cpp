// SPDX-License-Identifier: MIT
#include <ostream>
#include <string>

#include "object/dumping.h"
#include "object/record.h"
#include "quon/modules.h"

namespace Quon {

namespace {

Substring<char const> ViewOf(std::string const& field) noexcept {
  return Substring<char const>(field.data(), field.data() + field.size());
}

std::string CopyOf(Substring<char const> bytes) { return std::string(bytes.first, bytes.last); }

}  // namespace

// NewState hands back a state already attached for the caller, so the module stores it without
// another Attach, and the destructor's Detach gives that reference back.
Module::Module(Substring<char const> name, Substring<char const> path)
    : name(CopyOf(name)), path(CopyOf(path)), state(NewState()) {}

// Both modules share one state afterwards, so the copy needs a reference of its own for its
// destructor to release.
Module::Module(Module const& other)
    : Value(other),
      name(other.name),
      path(other.path),
      text(other.text),
      datum(other.datum),
      state(other.state) {
  if (state) state->Attach();
}

// The Value base is left unassigned. The strings, whose copying can throw, come before the state,
// so a failure there leaves the state and its reference count untouched.
Module& Module::operator=(Module const& other) {
  name = other.name;
  path = other.path;
  text = other.text;
  datum = other.datum;
  // Attach first: when both share one state, detaching first could destroy it.
  State* const adopted = other.state;
  if (adopted) adopted->Attach();
  if (state) state->Detach();
  state = adopted;
  return *this;
}

Module::~Module() {
  if (state) state->Detach();
}

void Module::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Module", references);
  record::Write(stream, "name", name);
  record::Write(stream, "path", path);
  record::Write(stream, "text", text);
  record::WriteAddress(stream, "datum", datum);
  record::Open(stream, "state");
  // A module that its own state's dump leads back to: the state is being
  // written further out already.
  record::Dumping const dumping(this);
  if (dumping.Again()) {
    stream << record::kElided;
  } else if (state) {
    state->Insert(stream);
  }
  record::Close(stream);
}

// A view into the module's own string, not a copy: SetName, assignment or destruction can leave it
// dangling. The path and text views behave alike.
Substring<char const> Module::GetName() const noexcept { return ViewOf(name); }
Substring<char const> Module::GetPath() const noexcept { return ViewOf(path); }
Substring<char const> Module::GetText() const noexcept { return ViewOf(text); }

// Without a state this yields a default range, although HasErrors then reports true, so the two
// need not agree.
Range<Error const> Module::GetErrors() const {
  return state ? state->GetErrors() : Range<Error const>();
}

Environment* Module::GetImports() const { return state ? state->GetImports() : nullptr; }
Environment* Module::GetExports() const { return state ? state->GetExports() : nullptr; }

// A missing state counts as stage 0: not compiled, so failed.
bool Module::IsCompiled() const { return state && state->GetStage() >= 1; }
// Stages are cumulative: stage 2 counts as both compiled and executed, stage 1 as compiled only.
bool Module::IsExecuted() const { return state && state->GetStage() >= 2; }
bool Module::HasErrors() const { return !state || state->GetStage() == 0; }

void Module::SetName(Substring<char const> value) { name.assign(value.first, value.last); }
void Module::SetPath(Substring<char const> value) { path.assign(value.first, value.last); }
void Module::SetText(Substring<char const> value) { text.assign(value.first, value.last); }

// Adopts the caller's reference: unlike assignment it makes no Attach, so the caller must already
// hold one to give away. Null is accepted and leaves the module without a state.
void Module::SetState(State* value) {
  // Otherwise the Detach below could destroy the very state about to be stored.
  if (value == state) return;
  if (state) state->Detach();
  state = value;
}

}  // namespace Quon
