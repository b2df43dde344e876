// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/modules.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "support/observe.h"

namespace {

using Quon::Error;
using Quon::Module;
using quon_test::CountOf;
using quon_test::DumpOf;

// Copies by the range's bounds, so NUL bytes inside the text survive the comparison.
std::string TextOf(Substring<char const> bytes) { return std::string(bytes); }

std::string PointerText(void const* pointer) { return quon_test::AddressText(pointer); }

// A language's state at a chosen stage that lists one error whatever its
// stage and reports the environments it was given. Records its destruction.
struct Staged : Module::State {
  // The environments are plain pointers without a reference: whoever creates the state keeps them
  // alive. `destroyed` must outlive the state too, since the destructor writes through it.
  Staged(unsigned int stage, bool* destroyed, Quon::Environment* imports = nullptr,
         Quon::Environment* exports = nullptr)
      : stage(stage), destroyed(destroyed), imports(imports), exports(exports) {}
  ~Staged() override { *destroyed = true; }

  unsigned int GetStage() const override { return stage; }
  // A range of one over the member `error`, valid only while the state lives.
  Range<Error const> GetErrors() const override { return Range<Error const>(&error, &error + 1); }
  Quon::Environment* GetImports() const override { return imports; }
  Quon::Environment* GetExports() const override { return exports; }

  unsigned int stage;
  bool* destroyed;
  Quon::Environment* imports;
  Quon::Environment* exports;
  Error error{9u};
};

// Tests compare only the address of such an environment, so it has nothing to visit.
struct NoBindings : Quon::Environment {
  void Accept(Visitor&) const override {}
};

// Holds a reference on the shared ready state for the length of a test, so
// that the test can follow what modules add to its count.
class ModuleTest : public ::testing::Test {
 protected:
  // NewState() without arguments gives the same shared object that a new module starts with. The
  // reference held here keeps it alive when no module uses it, so its count can still be read at
  // the end of a test.
  Quon::Handle<Module::State> const held = Quon::Adopt(Quon::NewState());
  Module::State* const ready = held.get();
};

TEST_F(ModuleTest, StartsEmptyWithTheReadyState) {
  Module module;
  EXPECT_EQ(TextOf(module.GetName()), "");
  EXPECT_EQ(TextOf(module.GetPath()), "");
  EXPECT_EQ(TextOf(module.GetText()), "");
  EXPECT_EQ(module.GetDatum(), nullptr);
  EXPECT_EQ(module.GetState(), ready);
  EXPECT_TRUE(module.IsTransient());
  EXPECT_FALSE(module.IsPersistent());
  EXPECT_FALSE(module.IsCompiled());
  EXPECT_FALSE(module.IsExecuted());
  // A new module counts as failed: the ready state is at stage 0 and lists one error, of code 1.
  EXPECT_TRUE(module.HasErrors());
  Range<Error const> errors = module.GetErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.first->GetCode(), 1u);
  EXPECT_EQ(module.GetImports(), nullptr);
  EXPECT_EQ(module.GetExports(), nullptr);
  EXPECT_EQ(CountOf(module), 1u);
}

TEST_F(ModuleTest, FieldsHoldTheirBytes) {
  // The length is given because construction from the literal alone would stop at the NUL and keep
  // just "ma".
  std::string const name("ma\0in", 5);
  Module module(name, "lib/main.qn");
  EXPECT_EQ(TextOf(module.GetName()), name);
  EXPECT_EQ(TextOf(module.GetPath()), "lib/main.qn");
  EXPECT_TRUE(module.IsPersistent());

  module.SetText(std::string("a{\0}\n", 5));
  module.SetName("other");
  int datum = 0;
  module.SetDatum(&datum);
  EXPECT_EQ(TextOf(module.GetText()), std::string("a{\0}\n", 5));
  EXPECT_EQ(TextOf(module.GetName()), "other");
  EXPECT_EQ(module.GetDatum(), &datum);

  // A path of one NUL byte is still a path.
  char const nul = '\0';
  module.SetPath(Substring<char const>(&nul, &nul + 1));
  EXPECT_TRUE(module.IsPersistent());
  EXPECT_FALSE(module.IsTransient());
  module.SetPath("");
  EXPECT_TRUE(module.IsTransient());
}

TEST_F(ModuleTest, ConstructionAndCopiesTakeOneReferenceEach) {
  unsigned int const before = CountOf(*ready);
  {
    Module first("a");
    EXPECT_EQ(CountOf(*ready), before + 1);
    first.SetText("text");
    first.Attach();
    // The copy shares the state, adding one reference to it, but starts its own count at 1
    // although `first` stands at 2 after Attach.
    Module copy(first);
    EXPECT_EQ(CountOf(*ready), before + 2);
    EXPECT_EQ(CountOf(copy), 1u);
    EXPECT_EQ(copy.GetState(), ready);
    EXPECT_EQ(TextOf(copy.GetName()), "a");
    EXPECT_EQ(TextOf(copy.GetText()), "text");
    // Undoes the Attach above, so that `first` is back at its initial count when the scope ends.
    first.Detach();
  }
  EXPECT_EQ(CountOf(*ready), before);
}

TEST_F(ModuleTest, AssignmentSharesTheStateAndKeepsTheCount) {
  unsigned int const before = CountOf(*ready);
  bool destroyed = false;
  Module source("src", "src.qn");
  source.SetText("body");
  int datum = 0;
  source.SetDatum(&datum);
  // The new state starts with one reference, which SetState takes over; nothing here has to
  // release it.
  Staged* staged = new Staged(1, &destroyed);
  source.SetState(staged);

  // The module holds the state's only reference, so detaching first would
  // destroy it.
  Module const& same = source;
  source = same;
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(CountOf(*staged), 1u);
  EXPECT_EQ(source.GetState(), staged);
  EXPECT_EQ(TextOf(source.GetName()), "src");
  EXPECT_EQ(TextOf(source.GetText()), "body");
  EXPECT_EQ(source.GetDatum(), &datum);

  Module target("target");
  target.Attach();
  target.Attach();
  // The one extra reference is that of `target`: `source` gave its own up when it received
  // `staged`.
  EXPECT_EQ(CountOf(*ready), before + 1);
  target = source;
  EXPECT_EQ(CountOf(*ready), before);
  EXPECT_EQ(CountOf(*staged), 2u);
  // One initial reference and two from Attach: assignment copies the fields but leaves the
  // target's own count alone, because its holders have not changed.
  EXPECT_EQ(CountOf(target), 3u);
  EXPECT_EQ(CountOf(source), 1u);
  EXPECT_EQ(target.GetState(), staged);
  EXPECT_EQ(TextOf(target.GetName()), "src");
  EXPECT_EQ(TextOf(target.GetPath()), "src.qn");
  EXPECT_EQ(TextOf(target.GetText()), "body");
  EXPECT_EQ(target.GetDatum(), &datum);

  // Giving the last holder a different state destroys the old one.
  source = Module();
  // `target` still holds the state, so it must survive the loss of its first holder.
  EXPECT_FALSE(destroyed);
  target = Module();
  EXPECT_TRUE(destroyed);
  // Both modules are back on the ready state, and the temporaries they were assigned from have
  // released theirs.
  EXPECT_EQ(CountOf(*ready), before + 2);
  target.Detach();
  target.Detach();
}

TEST_F(ModuleTest, SetStateAdoptsTheCallersReference) {
  unsigned int const before = CountOf(*ready);
  bool destroyed = false;
  Staged* staged = new Staged(1, &destroyed);
  {
    Module module;
    module.SetState(staged);
    // Installing `staged` gives up the reference to the ready state that the constructor took.
    EXPECT_EQ(CountOf(*ready), before);
    EXPECT_EQ(CountOf(*staged), 1u);
    // Installing the state already in place must neither add a reference nor drop the only one,
    // which would destroy it.
    module.SetState(staged);
    EXPECT_EQ(CountOf(*staged), 1u);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST_F(ModuleTest, TestsFollowTheStageAlone) {
  struct Case {
    unsigned int stage;
    bool compiled;
    bool executed;
    bool errors;
  };
  // Stage 0 is failed, 1 is compiled, and 2 or more is executed as well, up to the largest
  // unsigned value. Staged lists an error at every stage, so a HasErrors that looked at the list
  // would fail from stage 1 on.
  Case const cases[] = {
      {0, false, false, true}, {1, true, false, false},          {2, true, true, false},
      {7, true, true, false},  {0xFFFFFFFFu, true, true, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.stage);
    // Declared before the module, so it still exists when the module's destructor destroys the
    // state, which sets it.
    bool destroyed = false;
    Module module;
    module.SetState(new Staged(c.stage, &destroyed));
    EXPECT_EQ(module.IsCompiled(), c.compiled);
    EXPECT_EQ(module.IsExecuted(), c.executed);
    EXPECT_EQ(module.HasErrors(), c.errors);
    EXPECT_EQ(module.GetErrors().size(), 1u);
  }
}

TEST_F(ModuleTest, AnswersFromTheInstalledState) {
  // The handles own the environments, since Staged holds bare pointers. Standing before the
  // module, they are released after it.
  auto const imports = Quon::Adopt(new NoBindings);
  auto const exports = Quon::Adopt(new NoBindings);
  bool destroyed = false;
  Module module;
  module.SetState(new Staged(2, &destroyed, imports.get(), exports.get()));
  EXPECT_EQ(module.GetImports(), imports.get());
  EXPECT_EQ(module.GetExports(), exports.get());
  EXPECT_EQ(module.GetErrors().first->GetCode(), 9u);

  // A failed state with no errors still counts as failed.
  module.SetState(Quon::NewState(Range<Error const>()));
  // Replacing the state drops its last reference at once, without waiting for the module's end.
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(module.HasErrors());
  EXPECT_TRUE(module.GetErrors().empty());
}

TEST_F(ModuleTest, WithoutAStateItCountsAsNotCompiled) {
  unsigned int const before = CountOf(*ready);
  Module module("m");
  module.SetState(nullptr);
  // Setting null still gives up the ready state's reference, so the count is back to where it was
  // before the module.
  EXPECT_EQ(CountOf(*ready), before);
  EXPECT_EQ(module.GetState(), nullptr);
  EXPECT_FALSE(module.IsCompiled());
  EXPECT_FALSE(module.IsExecuted());
  EXPECT_TRUE(module.HasErrors());
  EXPECT_TRUE(module.GetErrors().empty());
  EXPECT_EQ(module.GetImports(), nullptr);
  EXPECT_EQ(module.GetExports(), nullptr);
  EXPECT_EQ(DumpOf(module),
            " {class {Quon::Module}} {references {1}} {name {m}} {path {}} {text {}}"
            " {datum {" +
                PointerText(nullptr) + "}} {state {}}");

  // Copying and assigning must cope with a null state: there is no count to raise, and `other` has
  // to release the ready state it began with.
  Module copy(module);
  EXPECT_EQ(copy.GetState(), nullptr);
  Module other;
  other = module;
  EXPECT_EQ(other.GetState(), nullptr);
  EXPECT_EQ(CountOf(*ready), before);
  module = Module();
  EXPECT_EQ(module.GetState(), ready);
  // Only `module` adds a reference here: `copy` and `other` have no state, and the temporary is
  // gone.
  EXPECT_EQ(CountOf(*ready), before + 1);
}

TEST_F(ModuleTest, DumpsEveryFieldAndNestsTheState) {
  int datum = 0;
  // Six bytes, with braces, a line end and a NUL. The dump must write them as they are, without
  // escaping.
  std::string const text("x{\n}\0y", 6);
  Module module("main", "a.qn");
  module.SetText(text);
  module.SetDatum(&datum);
  // This failed state is the module's own, so its dump shows a count of 1; the count of the shared
  // ready state depends on its other holders.
  module.SetState(Quon::NewState(Range<Error const>()));
  EXPECT_EQ(DumpOf(module),
            " {class {Quon::Module}} {references {1}} {name {main}} {path {a.qn}}"
            " {text {" +
                text + "}} {datum {" + PointerText(&datum) +
                "}} {state { {class {Quon::Module::State}} {references {1}}}}");
}

TEST_F(ModuleTest, DumpFollowsTheStreamsFlags) {
  Module module("n");
  // Nine more references make ten, which the hexadecimal stream prints as "a".
  for (int i = 0; i < 9; ++i) module.Attach();
  module.SetState(Quon::NewState(Range<Error const>()));
  module.GetState()->Attach();
  std::ostringstream out;
  // The width applies to the first write alone: the dump opens with three spaces instead of one,
  // so that its first brace is the fourth character, and later fields are not padded.
  out << std::hex << std::setw(4);
  module.Insert(out);
  EXPECT_EQ(out.str(),
            "   {class {Quon::Module}} {references {a}} {name {n}} {path {}} {text {}}"
            " {datum {" +
                PointerText(nullptr) +
                "}} {state { {class {Quon::Module::State}} {references {2}}}}");
  // Takes back the additional references, leaving the state to the module alone and the module at
  // its initial count.
  module.GetState()->Detach();
  for (int i = 0; i < 9; ++i) module.Detach();
}

TEST_F(ModuleTest, DumpOfTheReadyStateShowsItsCount) {
  Module module;
  // The expected count is read from the live object, because the fixture's handle counts as well
  // as the module.
  EXPECT_EQ(DumpOf(module),
            " {class {Quon::Module}} {references {1}} {name {}} {path {}} {text {}}"
            " {datum {" +
                PointerText(nullptr) + "}} {state { {class {Quon::Module::State}} {references {" +
                std::to_string(CountOf(*ready)) + "}}}}");
}

// A language's state whose dump leads back to the module that holds it.
struct Pointing : Module::State {
  unsigned int GetStage() const override { return 1; }
  // Writes the base part, then the whole module again, which would in turn dump this state:
  // without a stop in Module::Insert the two would call each other forever.
  void Insert(std::ostream& stream) const override {
    Module::State::Insert(stream);
    module->Insert(stream);
  }

  // Not a counted reference: the module owns this state, and a reference back would form a cycle.
  // It must be set before the first dump.
  Module const* module = nullptr;
};

TEST_F(ModuleTest, DumpOfAModuleMetAgainElidesItsState) {
  Module module("m");
  Pointing* const state = new Pointing;
  state->module = &module;
  module.SetState(state);
  // The part both dumps share, up to the opening of the state field; it is used once for the outer
  // module and once for the nested one.
  std::string const fields =
      " {class {Quon::Module}} {references {1}} {name {m}} {path {}}"
      " {text {}} {datum {" +
      PointerText(nullptr) + "}} {state {";
  // The outer state is written in full, and the module inside it shows "..." for its state. Of the
  // closing braces, the first two end the nested state field and the last two the outer one.
  EXPECT_EQ(DumpOf(module),
            fields + " {class {Quon::Module::State}} {references {1}}" + fields + "...}}}}");
}

}  // namespace
