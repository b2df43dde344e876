// SPDX-License-Identifier: MIT
// Modules, their states and phases against plain models. Modules: fields
// of any bytes, copies, assignments (self included) and states installed
// from the shared ready state, failed states built from fuzzed errors and
// staged states of a language; after every step each module's tests,
// errors and dump follow its model and every state's count is the number of
// modules holding it. Phases: compositions of counted phases, the identity,
// null entries and nested compositions apply in order and hold one
// reference per entry.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/check.h"
#include "support/records.h"

namespace {

using quon_fuzz::CountOf;
using quon_fuzz::Require;
using quon_fuzz::RequireEqual;

// Slots run from 0 to 2, so two draws often name the same module; self-copies, self-assignments
// and states shared by several modules come up within a few steps.
constexpr int kModules = 3;

// Staged states constructed and not yet destroyed. It outlives a session, so one state left over
// would also upset the check at the end of later inputs in the same process.
int live_states = 0;

// A language's state: a stage of its choice and no errors.
struct Staged : Quon::Module::State {
  explicit Staged(unsigned int stage) : stage(stage) { ++live_states; }
  ~Staged() override { --live_states; }
  unsigned int GetStage() const override { return stage; }
  unsigned int stage;
};

// Formats through a stream because the text of a pointer, a null one included, is left to the
// standard library; a fixed format here could differ from the module's dump.
std::string Pointer(void const* pointer) {
  std::ostringstream text;
  text << pointer;
  return text.str();
}

// The expected contents of one module slot. The pointers are only compared or printed; the model
// holds no reference to its state.
struct ModuleModel {
  std::string name, path, text;
  void* datum = nullptr;
  Quon::Module::State* state = nullptr;
};

// What a state should report, kept beside the state itself.
struct StateModel {
  unsigned int stage;
  std::vector<std::string> errors;  // each error's dump
};

std::string DumpOf(Quon::Error const& error) {
  std::ostringstream dump;
  dump << error;
  return dump.str();
}

// Drives the real modules and their models through the same steps. Each mutator changes both
// sides, and those that can make a module let go of a state call Forget last; Check may then be
// run after any step.
class Session {
 public:
  Session() {
    ready = Quon::Adopt(Quon::NewState());
    // What the shared ready state counts besides this session's handle. It is taken before any
    // module exists, so later counts can be told as this base, plus 1 for the handle, plus the
    // modules holding the state.
    ready_base = CountOf(ready.get()) - 1;
    // A new module is expected to start in the ready state: stage 0 with a single error of code 1.
    states[ready.get()] = StateModel{0, {DumpOf(Quon::Error(1))}};
    for (int i = 0; i < kModules; ++i) {
      modules[i] = new Quon::Module();
      models[i].state = ready.get();
    }
  }
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;

  // The body runs before the member handle is released, so the ready state must still count its
  // base plus 1 here. The modules go first, as each may hold the last reference to a staged state.
  ~Session() {
    for (auto* module : modules) Require(module->Detach() == 0, "a module's last reference");
    Require(CountOf(ready.get()) == ready_base + 1, "modules give back their ready references");
    Require(live_states == 0, "every staged state is destroyed once");
  }

  void SetField(int slot, int field, std::string const& bytes) {
    // The range is given by its ends, so zero bytes inside it count as data. It points into the
    // caller's string, which may be gone by the time Check reads the field back.
    Substring<char const> const view(bytes.data(), bytes.data() + bytes.size());
    if (field == 0) {
      modules[slot]->SetName(view);
      models[slot].name = bytes;
    } else if (field == 1) {
      modules[slot]->SetPath(view);
      models[slot].path = bytes;
    } else {
      modules[slot]->SetText(view);
      models[slot].text = bytes;
    }
  }

  void SetDatum(int slot, std::uintptr_t datum) {
    // The datum is an arbitrary number dressed as a pointer: it may be stored, compared and
    // printed, but never dereferenced.
    modules[slot]->SetDatum(reinterpret_cast<void*>(datum));
    models[slot].datum = reinterpret_cast<void*>(datum);
  }

  // Takes over one reference to the state from the caller. The model is passed by value, so
  // InstallReady can hand in the very entry that the first line overwrites.
  void Install(int slot, Quon::Module::State* state, StateModel model) {
    states[state] = std::move(model);
    // Installing the state already held adopts nothing: the caller keeps
    // (and gives back) its reference.
    bool const held = modules[slot]->GetState() == state;
    // Whether the state was already held has to be asked before this call, since afterwards the
    // module holds it in either case. A module in the ready state that is given it again leaves
    // one reference over, which the Detach below returns.
    modules[slot]->SetState(state);
    if (held) state->Detach();
    models[slot].state = state;
    // Only now does the slot's model name the new state; called any earlier, this would erase the
    // entry just added.
    Forget();
  }

  void InstallReady(int slot) { Install(slot, Quon::NewState(), states[ready.get()]); }

  // An empty vector is allowed: it gives a state of its own that lists no errors, yet is at stage
  // 0 and so still counts as having errors.
  void InstallFailed(int slot, std::vector<Quon::Error>& errors) {
    StateModel model{0, {}};
    // The dumps are taken before the caller's errors are altered below, so Check compares the
    // state's copies with the original text.
    for (Quon::Error const& error : errors) model.errors.push_back(DumpOf(error));
    Quon::Module::State* const state =
        Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size()));
    Require(CountOf(state) == 1, "a failed state starts with the caller's reference");
    // The state holds copies: changing the caller's errors changes nothing.
    for (Quon::Error& error : errors) error << "changed";
    Install(slot, state, std::move(model));
  }

  void InstallStaged(int slot, unsigned int stage) {
    Install(slot, new Staged(stage), StateModel{stage, {}});
  }

  // Installing the state already held changes nothing.
  void Reinstall(int slot) { modules[slot]->SetState(modules[slot]->GetState()); }

  void Copy(int from, int to) {
    // The copy is made before the old module is detached. With from equal to to, the source is the
    // module about to be destroyed, and the other order would read freed memory.
    auto* const copy = new Quon::Module(*modules[from]);
    modules[to]->Detach();
    modules[to] = copy;
    models[to] = models[from];
    Forget();
  }

  // The target object stays and only its contents change, so its own count remains 1. From and to
  // may be the same slot, which must leave the module and its state's count as they were.
  void Assign(int from, int to) {
    *modules[to] = *modules[from];
    models[to] = models[from];
    Forget();
  }

  // Works in two passes: the first compares each module with its model and tallies who holds which
  // state, the second compares the counts, which is possible only once all slots are tallied.
  void Check() const {
    std::map<Quon::Module::State const*, unsigned int> holders;
    for (int i = 0; i < kModules; ++i) {
      Quon::Module const& module = *modules[i];
      ModuleModel const& model = models[i];
      Require(CountOf(&module) == 1, "a module's own count never changes");
      RequireEqual(std::string(module.GetName()), model.name, "name");
      RequireEqual(std::string(module.GetPath()), model.path, "path");
      RequireEqual(std::string(module.GetText()), model.text, "text");
      Require(module.GetDatum() == model.datum, "datum");
      Require(module.GetState() == model.state, "state");
      Require(module.IsPersistent() == !model.path.empty() &&
                  module.IsTransient() == model.path.empty(),
              "persistent exactly when the path has bytes");
      // Throws if the state has no model, which would mean that Forget dropped one still in use.
      StateModel const& state = states.at(model.state);
      Require(module.IsCompiled() == (state.stage >= 1), "compiled from stage 1");
      // Stages are compared as thresholds, so a staged state of 7 is both compiled and executed,
      // while one of 1 is only compiled.
      Require(module.IsExecuted() == (state.stage >= 2), "executed from stage 2");
      Require(module.HasErrors() == (state.stage == 0), "errors at stage 0");
      Range<Quon::Error const> const errors = module.GetErrors();
      Require(errors.size() == state.errors.size(), "the state's errors");
      for (std::size_t e = 0; e < errors.size(); ++e) {
        RequireEqual(DumpOf(errors.begin()[e]), state.errors[e], "the state's copies of errors");
      }
      Require(module.GetImports() == nullptr && module.GetExports() == nullptr,
              "framework states import and export nothing");
      ++holders[model.state];
    }
    for (int i = 0; i < kModules; ++i) {
      Quon::Module::State const* const state = models[i].state;
      // Two modules sharing a staged state give 2. The ready state held by one module gives 1 +
      // ready_base + 1, the last for the session's handle.
      unsigned int const expected = holders[state] + (state == ready.get() ? ready_base + 1 : 0);
      Require(CountOf(state) == expected, "one reference per module holding the state");
    }
  }

  void Dump(int slot) const {
    ModuleModel const& model = models[slot];
    std::string const expected = " {class {Quon::Module}} {references {1}} {name {" + model.name +
                                 "}} {path {" + model.path + "}} {text {" + model.text +
                                 "}} {datum {" + Pointer(model.datum) +
                                 "}} {state { {class {Quon::Module::State}} {references {" +
                                 std::to_string(CountOf(model.state)) + "}}}}";
    std::ostringstream dump;
    dump << *modules[slot];
    RequireEqual(dump.str(), expected, "dump of the module");
    // The dump does not escape braces, so a field such as "}" would upset the nesting. The exact
    // comparison above holds for any bytes.
    if (quon_fuzz::IsBraceFree(model.name + model.path + model.text)) {
      quon_fuzz::RequireWellFormed(dump.str(), "the module");
    }
  }

 private:
  // Drops the models of states that no module holds any more (gone, or the
  // ready state, which stays).
  void Forget() {
    // The keys may point at states already destroyed, so they are compared and never followed.
    // Erasing them also keeps a later state at a reused address from meeting an old entry.
    for (auto it = states.begin(); it != states.end();) {
      // The ready entry stays even with no module in that state, because InstallReady copies its
      // model from here.
      bool held = it->first == ready.get();
      for (auto const& model : models) held = held || model.state == it->first;
      it = held ? std::next(it) : states.erase(it);
    }
  }

  Quon::Handle<Quon::Module::State> ready;
  unsigned int ready_base;
  // Each pointer owns the one reference its module has; Copy and the destructor give it back by
  // hand.
  std::array<Quon::Module*, kModules> modules{};
  std::array<ModuleModel, kModules> models;
  std::map<Quon::Module::State const*, StateModel> states;
};

// A phase that notes its number in the item it is handed: the item is a
// pointer to the trace of the phases run so far.
struct Marker : Quon::Phase {
  explicit Marker(int number) : number(number) {}
  void* Apply(void* item) override {
    // Numbers 0 to 3 become the letters A to D, so the trace shows both which markers ran and in
    // what order.
    static_cast<std::string*>(item)->push_back(static_cast<char>('A' + number));
    return item;
  }
  int number;
};

// Builds up to three compositions, each able to contain the one before, and predicts the trace
// each must leave. For example, picks 0 and 2 give "AC"; a next level of picks 6, 5 and 1 nests
// that one, adds a null and then marker 1, and gives "ACB".
void Phases(FuzzedDataProvider& input) {
  std::array<Marker*, 4> markers{};
  for (int i = 0; i < 4; ++i) markers[i] = new Marker(i);
  auto const identity = Quon::Adopt(Quon::NewDefaultPhase());
  unsigned int const identity_count = CountOf(identity.get());

  // Up to three levels: each composition's entries are markers, the
  // identity, nulls and the compositions built before it.
  std::vector<Quon::Phase*> built;
  std::vector<std::string> traces;
  std::array<unsigned int, 4> holds{};
  for (int level = 0; level < 3 && input.remaining_bytes() > 0; ++level) {
    std::vector<Quon::Phase*> entries;
    std::string trace;
    auto const count = input.ConsumeIntegralInRange(0, 6);
    for (int e = 0; e < count; ++e) {
      int const pick = input.ConsumeIntegralInRange(0, 6);
      if (pick < 4) {
        entries.push_back(markers[pick]);
        trace += static_cast<char>('A' + pick);
        ++holds[pick];
      } else if (pick == 4) {
        // The identity adds nothing to the trace, and neither does a null entry; both must let the
        // item through unchanged.
        entries.push_back(identity.get());
      } else if (pick == 5 || built.empty()) {
        entries.push_back(nullptr);
      } else {
        // Only the latest composition is nested, but it may be entered several times in one level;
        // each entry repeats its whole trace and holds a reference of its own.
        entries.push_back(built.back());
        trace += traces.back();
      }
    }
    // The composition takes its own references to the entries, so the local vector may go away
    // afterwards. With a count of 0 the range is empty, and the result must still be a separate
    // phase that leaves the trace empty.
    Quon::Phase* const composition = Quon::NewDefaultPhase(
        Range<Quon::Phase* const>(entries.data(), entries.data() + entries.size()));
    Require(CountOf(composition) == 1, "a composition starts with the caller's reference");
    std::string item;
    Require(composition->Apply(&item) == &item, "markers pass the item on");
    RequireEqual(item, trace, "every entry runs once, in order");
    std::ostringstream dump;
    dump << *composition;
    RequireEqual(dump.str(), " {class {Quon::Component}} {references {1}}",
                 "dump of a composition");
    built.push_back(composition);
    traces.push_back(trace);
  }
  // Nested compositions hold their inner ones; detaching ours in reverse
  // order leaves each inner one to its holder.
  for (auto it = built.rbegin(); it != built.rend(); ++it) (*it)->Detach();
  for (int i = 0; i < 4; ++i) {
    // All compositions are gone by now, so what is left is the reference from creating the marker.
    Require(CountOf(markers[i]) == 1, "a composition gives back every reference it took");
    Require(markers[i]->Detach() == 0, "the last reference destroys a phase");
  }
  Require(CountOf(identity.get()) == identity_count, "the identity gets its references back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    Phases(input);
    return 0;
  }
  Session session;
  // Callers draw the first slot into a variable before drawing anything else. The order in which
  // call arguments are evaluated is unspecified, so drawing both inside one call could make the
  // same input mean different steps under different compilers.
  auto const slot = [&input] { return input.ConsumeIntegralInRange(0, kModules - 1); };
  // The cap bounds long inputs. When the bytes run out in the middle of a step, the remaining
  // draws return the low end of their ranges, so the step still completes with valid values.
  for (int steps = 0; input.remaining_bytes() > 0 && steps < 200; ++steps) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0: {
        int const s = slot();
        int const field = input.ConsumeIntegralInRange(0, 2);
        session.SetField(s, field, input.ConsumeRandomLengthString(24));
        break;
      }
      case 1: {
        int const s = slot();
        session.SetDatum(s, input.ConsumeIntegral<std::uintptr_t>());
        break;
      }
      case 2:
        session.InstallReady(slot());
        break;
      case 3: {
        int const s = slot();
        std::vector<Quon::Error> errors;
        auto const count = input.ConsumeIntegralInRange(0, 4);
        for (int e = 0; e < count; ++e) {
          auto const code = input.ConsumeIntegral<unsigned int>();
          Quon::Tag const tag(input.ConsumeIntegral<unsigned int>(),
                              input.ConsumeIntegral<unsigned int>());
          errors.emplace_back(code, tag);
          errors.back() << input.ConsumeRandomLengthString(8);
        }
        session.InstallFailed(s, errors);
        break;
      }
      case 4: {
        int const s = slot();
        // Stage 0 is included: such a state reports errors although its list is empty.
        session.InstallStaged(s, input.ConsumeIntegralInRange(0u, 7u));
        break;
      }
      case 5:
        session.Reinstall(slot());
        break;
      case 6: {
        int const from = slot();
        session.Copy(from, slot());
        break;
      }
      case 7: {
        int const from = slot();
        session.Assign(from, slot());
        break;
      }
      default:
        session.Dump(slot());
        break;
    }
    session.Check();
  }
  return 0;
}
