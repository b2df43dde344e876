// SPDX-License-Identifier: MIT
// Sequences of default-environment operations against std::map models:
// adding, setting, looking up, name queries, copying, both assignments,
// merging (from default environments and from a plain walk-only
// environment), early-stopping walks, value-swapping walks and dumps. After
// every step each environment's bindings equal its model, in order, and
// every value's count is its owner's reference plus one per binding that
// holds it. One of the values is itself an environment, so dumps nest.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <algorithm>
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

// Runs random operations on three default environments and mirrors each one in a map, then
// compares the two sides. Session owns the environments, their models and a fixed set of values;
// the entry point draws an operation with its operands from the input, and the Session method
// applies it to both sides. Check follows every step and derives the expected reference counts
// from the models alone. Values are named by index throughout, and ValueOf turns an index into the
// pointer the library sees. When the input ends, Session's destructor confirms that nothing is
// still held.
constexpr int kValues = 6;
// One more value to bind: an environment, itself binding value 0.
constexpr int kNested = kValues;
constexpr int kSlots = 3;
// The index of a binding without a value. It takes part in the draws but has no reference count,
// so code that indexes by value must test for it first.
constexpr int kNull = -1;

// Shared by all inputs of the process, so each Session has to bring it back to 0 or the next one
// fails its checks.
int live_values = 0;

// A bound value that dumps its number, so that dumps show which one is bound.
class Numbered : public Quon::Value {
 public:
  explicit Numbered(int number) : number(number) { ++live_values; }
  ~Numbered() override { --live_values; }
  // DumpOfValue spells out this same text; the two must change together.
  void Insert(std::ostream& stream) const override { stream << " {value {" << number << "}}"; }

 private:
  int number;
};

struct Key {
  std::string name;
  std::string type;
  std::string module;

  Quon::Signature Signature() const {
    return Quon::Signature(Substring<char const>(name), Substring<char const>(type),
                           Substring<char const>(module));
  }
};

// The model's key is the stored string of the signature, which orders the
// same way: name, NUL, type, NUL, module.
std::string Whole(Key const& key) { return key.name + '\0' + key.type + '\0' + key.module; }

// The value is an index, not a pointer. The map compares its string keys bytewise as unsigned
// characters, so a part starting with \xE9 sorts after the ASCII ones, and the NUL after a name
// puts all of "a" before "ab".
struct Binding {
  Key key;
  int value;
};
using Model = std::map<std::string, Binding>;

// An environment that supplies only the walk, over bindings it does not
// count, in the order given (repeats included).
class Walked : public Quon::Environment {
 public:
  using Quon::Environment::Accept;
  // Declaring this overload would hide the inherited ones, hence the using declaration above it.
  void Accept(Visitor& visitor) const override {
    for (auto const& [signature, value] : bindings) {
      if (!visitor.Visit(signature, value)) return;
    }
  }
  std::vector<std::pair<Quon::Signature, Quon::Value const*>> bindings;
};

// Records the bindings a walk shows, stopping after `limit` of them.
struct Recorder : Quon::Environment::Visitor {
  bool Visit(Quon::Signature const& signature, Quon::Value const* value) override {
    seen.emplace_back(Text(signature), value);
    // The binding is recorded before the limit is tested, so a limit of 3 stops on the third
    // visit, and a limit of 0 would still record one.
    return seen.size() < limit;
  }
  // Builds the same layout as Whole, so that a recorded signature can be compared directly with a
  // model key.
  static std::string Text(Quon::Signature const& signature) {
    auto const part = [](Substring<char const> view) { return std::string(view); };
    return part(signature.GetName()) + '\0' + part(signature.GetType()) + '\0' +
           part(signature.GetModule());
  }
  std::size_t limit = ~std::size_t{0};
  std::vector<std::pair<std::string, Quon::Value const*>> seen;
};

// Replaces the value of the binding at position `target` of the walk,
// handing over one reference on the new value and giving back the old one,
// as the environment expects of a swapping visitor.
struct Swapper : Quon::Environment::Visitor {
  bool Alter(Quon::Signature const&, Quon::Value const*& value) override {
    // Returning true moves on to the next binding; the false after the swap ends the walk.
    if (position++ != target) return true;
    // Attaching before detaching keeps the object alive when the old and the new value are the
    // same one.
    if (replacement) replacement->Attach();
    if (value) value->Detach();
    value = replacement;
    return false;
  }
  std::size_t target = 0;
  std::size_t position = 0;
  Quon::Value const* replacement = nullptr;
};

class Session {
 public:
  // Each object created here starts with one reference, which the Session keeps until its
  // destructor. Slot 0 comes from the factory function and the others from the constructor, so
  // both ways of creating an environment are used.
  Session() {
    for (int i = 0; i < kValues; ++i) values[i] = new Numbered(i);
    nested = new Quon::DefaultEnvironment();
    nested->AddValue(Quon::Signature("inner"), values[0]);
    for (int i = 0; i < kSlots; ++i) {
      slots[i] = i == 0 ? static_cast<Quon::DefaultEnvironment*>(Quon::NewDefaultEnvironment())
                        : new Quon::DefaultEnvironment();
    }
  }
  // A copy would own the same bare pointers and give every reference back twice.
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;

  ~Session() {
    // Holders go before what they hold: the slots may bind `nested` and any value, and `nested`
    // binds value 0. Detached earlier, value 0 would still have a reference left and fail its
    // check.
    for (auto* slot : slots) Require(slot->Detach() == 0, "an environment's last reference");
    Require(nested->Detach() == 0, "no binding keeps a nested environment alive");
    for (auto* value : values) Require(value->Detach() == 0, "no binding keeps a value alive");
    Require(live_values == 0, "every value is destroyed once");
  }

  Quon::Value const* ValueOf(int index) const {
    if (index == kNull) return nullptr;
    return index == kNested ? nested : values[index];
  }

  // What a bound value writes inside its binding's group.
  std::string DumpOfValue(int index) const {
    if (index != kNested) return " {value {" + std::to_string(index) + "}}";
    // The count of `nested` changes with its bindings, so it is read at the time of the dump
    // instead of being written as a constant.
    return " {class {Quon::Environment}} {references {" + std::to_string(CountOf(nested)) +
           "}} {bindings { { {class {Quon::Signature}} {name {inner}} {type {}} {module {}}"
           " {value {0}}}}}";
  }

  void Add(int slot, Key const& key, int value, bool one_argument) {
    // The one-argument form binds no value, so the model has to record null whatever was drawn.
    if (one_argument) value = kNull;
    bool const added = one_argument ? slots[slot]->AddValue(key.Signature())
                                    : slots[slot]->AddValue(key.Signature(), ValueOf(value));
    // Like AddValue, emplace leaves an existing entry as it is; the walk in Check would show a
    // value that was overwritten.
    bool const fresh = models[slot].emplace(Whole(key), Binding{key, value}).second;
    Require(added == fresh, "AddValue adds exactly the signatures not yet bound");
  }

  void Set(int slot, Key const& key, int value) {
    bool const set = slots[slot]->SetValue(key.Signature(), ValueOf(value));
    auto found = models[slot].find(Whole(key));
    Require(set == (found != models[slot].end()), "SetValue changes exactly the bound ones");
    if (found != models[slot].end()) found->second.value = value;
  }

  void Get(int slot, Key const& key) const {
    // A known non-null pointer is put in first, because a null there could not be told from a
    // binding that holds null.
    Quon::Value const* const untouched = values[0];
    Quon::Value const* value = untouched;
    bool const bound = slots[slot]->GetValue(key.Signature(), value);
    auto found = models[slot].find(Whole(key));
    Require(bound == (found != models[slot].end()), "GetValue finds exactly the bound ones");
    Require(value == (bound ? ValueOf(found->second.value) : untouched),
            "GetValue yields the bound value and leaves the out-parameter otherwise");
    Require(slots[slot]->GetValue(key.Signature()) == bound, "one-argument GetValue");
  }

  void Names(int slot, std::string const& name, std::size_t prefilled) const {
    // Entries already in the vector show that results are appended: with 2 prefilled and 3
    // matches, the size must be 5 and the matches start at index 2.
    std::vector<Quon::Signature const*> out(prefilled, nullptr);
    unsigned int const appended = slots[slot]->GetSignatures(Substring<char const>(name), out);
    std::vector<std::string> expected;
    for (auto const& [whole, binding] : models[slot]) {
      if (binding.key.name == name) expected.push_back(whole);
    }
    Require(appended == expected.size() && out.size() == prefilled + expected.size(),
            "GetSignatures(name, out) appends one pointer per binding of that name");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      RequireEqual(Recorder::Text(*out[prefilled + i]), expected[i],
                   "GetSignatures(name, out) in ascending order");
    }
    Require(slots[slot]->GetSignatures(Substring<char const>(name)) == expected.size(),
            "GetSignatures(name)");
    Require(slots[slot]->GetSignatures() == models[slot].size(), "GetSignatures()");
  }

  void Copy(int from, int to) {
    // The copy is complete before Replace lets go of the target, so copying a slot onto itself
    // works.
    auto* const copy = new Quon::DefaultEnvironment(*slots[from]);
    Replace(to, copy, models[from]);
  }

  // Construction from any environment: a walk, first binding of a
  // signature wins.
  void Fill(int to) {
    auto* const filled =
        new Quon::DefaultEnvironment(static_cast<Quon::Environment const&>(walked));
    Replace(to, filled, WalkedModel());
  }

  void Assign(int from, int to, bool as_environment) {
    if (as_environment) {
      *slots[to] = static_cast<Quon::Environment const&>(*slots[from]);
    } else {
      *slots[to] = *slots[from];
    }
    // Copies through a temporary, which also covers assigning a slot to itself.
    models[to] = Model(models[from]);
  }

  void AssignWalked(int to) {
    *slots[to] = static_cast<Quon::Environment const&>(walked);
    models[to] = WalkedModel();
  }

  void Merge(int from, int to) {
    *slots[to] += *slots[from];
    // A map may not insert a range of its own iterators, which merging a slot into itself would
    // do, so the source is copied first. Insert skips keys already present: on a clash the target
    // keeps its own value.
    Model const source = models[from];
    models[to].insert(source.begin(), source.end());
  }

  void MergeWalked(int to) {
    *slots[to] += walked;
    Model const source = WalkedModel();
    models[to].insert(source.begin(), source.end());
  }

  void AddWalked(Key const& key, int value) {
    // Returns before either list has changed, so `walked.bindings` and `walked_keys` keep matching
    // entry for entry. The cap of 16 keeps the walks short.
    if (walked.bindings.size() == 16) return;
    walked.bindings.emplace_back(key.Signature(), ValueOf(value));
    walked_keys.push_back(Binding{key, value});
  }

  void Walk(int slot, std::size_t limit, bool mutable_walk) const {
    Recorder recorder;
    // Raised to 1 because Recorder sees one binding even with a limit of 0, and the expected count
    // below would then be wrong.
    recorder.limit = limit == 0 ? 1 : limit;
    // The two branches call different overloads of Accept, and both must show the same bindings.
    if (mutable_walk) {
      slots[slot]->Accept(static_cast<Quon::Environment::Visitor&>(recorder));
    } else {
      static_cast<Quon::Environment const*>(slots[slot])->Accept(recorder);
    }
    std::size_t const expected = std::min(recorder.limit, models[slot].size());
    Require(recorder.seen.size() == expected, "a walk stops at the first false");
    auto it = models[slot].begin();
    for (auto const& [whole, value] : recorder.seen) {
      RequireEqual(whole, it->first, "walks go in ascending signature order");
      Require(value == ValueOf(it->second.value), "walks show the bound values");
      ++it;
    }
  }

  void Swap(int slot, std::size_t target, int value) {
    if (models[slot].empty()) return;
    Swapper swapper;
    // Brings any number into range, so 200 with three bindings picks position 2. The early return
    // above avoids a division by zero.
    swapper.target = target % models[slot].size();
    swapper.replacement = ValueOf(value);
    slots[slot]->Accept(swapper);
    auto it = models[slot].begin();
    // Walk order equals model order, so the same position finds the swapped binding on this side.
    std::advance(it, swapper.target);
    it->second.value = value;
  }

  void Dump(int slot) const {
    std::string expected = " {class {Quon::Environment}} {references {1}} {bindings {";
    bool brace_free = true;
    for (auto const& [whole, binding] : models[slot]) {
      expected += " { {class {Quon::Signature}} {name {" + binding.key.name + "}} {type {" +
                  binding.key.type + "}} {module {" + binding.key.module + "}}";
      // A binding without a value writes no value group at all.
      if (binding.value != kNull) expected += DumpOfValue(binding.value);
      expected += "}";
      brace_free = brace_free && quon_fuzz::IsBraceFree(whole);
    }
    expected += "}}";
    std::ostringstream dump;
    dump << *slots[slot];
    RequireEqual(dump.str(), expected, "dump of the environment");
    // A part such as "}" upsets the nesting of the groups, so the structure is checked only when
    // no key has a brace; the exact comparison above holds either way.
    if (brace_free) quon_fuzz::RequireWellFormed(dump.str(), "the environment");
  }

  // After every step: bindings as modelled, counts as the bindings say.
  void Check() const {
    std::array<unsigned int, kValues + 1> holders{};
    ++holders[0];  // the nested environment's binding
    for (int slot = 0; slot < kSlots; ++slot) {
      Walk(slot, ~std::size_t{0}, false);
      Require(CountOf(slots[slot]) == 1, "an environment's own count never changes");
      for (auto const& entry : models[slot]) {
        if (entry.second.value != kNull) ++holders[entry.second.value];
      }
    }
    for (int i = 0; i <= kValues; ++i) {
      // The 1 is the Session's own reference. Value 0 bound in two slots has holders 1 + 2 = 3,
      // counting the one from `nested`, and so a count of 4.
      Require(CountOf(ValueOf(i)) == 1 + holders[i], "one reference per binding of the value");
    }
    Require(live_values == kValues, "no value is destroyed while held");
  }

 private:
  // Takes over the caller's reference on `fresh`. The model is passed by value, so it may come
  // from the very slot being replaced.
  void Replace(int slot, Quon::DefaultEnvironment* fresh, Model model) {
    slots[slot]->Detach();
    slots[slot] = fresh;
    models[slot] = std::move(model);
  }

  Model WalkedModel() const {
    Model model;
    // Since emplace ignores a key that is already there, the first of several equal signatures
    // wins.
    for (Binding const& binding : walked_keys) model.emplace(Whole(binding.key), binding);
    return model;
  }

  std::array<Quon::Value*, kValues> values{};
  Quon::DefaultEnvironment* nested = nullptr;
  std::array<Quon::DefaultEnvironment*, kSlots> slots{};
  std::array<Model, kSlots> models;
  Walked walked;
  // The model's side of `walked`, in the same order and with repeats kept.
  std::vector<Binding> walked_keys;
};

// Parts from a small alphabet, so that signatures collide and share names.
// No part holds a NUL: with one, the order stops following the parts.
std::string PartFrom(FuzzedDataProvider& input) {
  static char const* const parts[] = {"", "a", "ab", "b", "sin", "x{y}", "\xE9"};
  // Seven draws in eight take a part from the table; a 0 gives free text of up to 6 bytes.
  if (input.ConsumeIntegralInRange(0, 7) != 0) return input.PickValueInArray(parts);
  std::string text = input.ConsumeRandomLengthString(6);
  for (char& c : text) {
    if (c == '\0') c = '0';
  }
  return text;
}

Key KeyFrom(FuzzedDataProvider& input) {
  Key key;
  key.name = PartFrom(input);
  key.type = PartFrom(input);
  key.module = PartFrom(input);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A new Session per input, so the checks in its destructor run at the end of each one.
  Session session;
  auto const slot = [&input] { return input.ConsumeIntegralInRange(0, kSlots - 1); };
  auto const value = [&input] { return input.ConsumeIntegralInRange(kNull, kNested); };
  for (int steps = 0; input.remaining_bytes() > 0 && steps < 400; ++steps) {
    // Adding has two of the sixteen numbers, and 14 and 15 both go to the dump.
    switch (input.ConsumeIntegralInRange(0, 15)) {
      case 0:
      case 1: {
        int const s = slot();
        Key const key = KeyFrom(input);
        session.Add(s, key, value(), input.ConsumeIntegralInRange(0, 5) == 0);
        break;
      }
      case 2: {
        int const s = slot();
        Key const key = KeyFrom(input);
        session.Set(s, key, value());
        break;
      }
      case 3: {
        int const s = slot();
        session.Get(s, KeyFrom(input));
        break;
      }
      case 4: {
        int const s = slot();
        std::string const name = PartFrom(input);
        session.Names(s, name, input.ConsumeIntegralInRange(0, 3));
        break;
      }
      case 5: {
        int const from = slot();
        session.Copy(from, slot());
        break;
      }
      case 6: {
        // Drawn in separate statements because C++ leaves the order of evaluating call arguments
        // open, and swapped slots would change what an input does.
        int const from = slot();
        int const to = slot();
        session.Assign(from, to, input.ConsumeBool());
        break;
      }
      case 7: {
        int const from = slot();
        session.Merge(from, slot());
        break;
      }
      case 8: {
        Key const key = KeyFrom(input);
        session.AddWalked(key, value());
        break;
      }
      case 9:
        session.AssignWalked(slot());
        break;
      case 10:
        session.MergeWalked(slot());
        break;
      case 11:
        session.Fill(slot());
        break;
      case 12: {
        int const s = slot();
        std::size_t const limit = input.ConsumeIntegralInRange(0, 8);
        session.Walk(s, limit, input.ConsumeBool());
        break;
      }
      case 13: {
        int const s = slot();
        std::size_t const target = input.ConsumeIntegral<std::uint8_t>();
        session.Swap(s, target, value());
        break;
      }
      default:
        session.Dump(slot());
        break;
    }
    // Checking after every single step pins a mismatch to the operation that caused it.
    session.Check();
  }
  return 0;
}
