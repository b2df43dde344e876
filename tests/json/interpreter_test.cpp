// SPDX-License-Identifier: MIT
// The JSON interpreter as a host drives it: the module's value under the
// empty name, its options (memory budget, nesting depth), documents nested
// far deeper than a native stack could follow, and interpreters made for a
// host's loader.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "json/json_test.h"
#include "support/observe.h"

namespace {

// The plug-in's option of the nesting limit.
constexpr unsigned kDepth = 100;

// GoogleTest builds this fixture afresh for each test, so an option set in one test does not reach
// the next; only the loaded plug-in is shared.
class JsonInterpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(library(), nullptr) << quon_test::JsonPlugin().problem();
    interpreter = Quon::Adopt(library()->NewInterpreter());
  }
  // For tests that need a second interpreter beside the fixture's, such as one that still has its
  // default options.
  static Quon::Library* library() { return quon_test::JsonPlugin().library(); }

  // Hands the text to the interpreter unparsed, so blanks, signs and trailing letters reach its
  // own checks. The result tells whether the value was taken.
  bool Set(unsigned option, std::string const& text) {
    std::istringstream value(text);
    return interpreter->SetOption(option, value);
  }
  // An option the interpreter does not know reads as "unknown", which cannot be mistaken for a
  // number.
  std::string Get(unsigned option) {
    std::ostringstream value;
    if (!interpreter->GetOption(option, value)) return "unknown";
    return value.str();
  }

  Quon::Handle<Quon::Interpreter> interpreter;
};

TEST_F(JsonInterpreter, ExportsTheDocumentUnderTheEmptyName) {
  Quon::Module module("prices", "prices.json");
  module.SetText(R"({"tea": 2.5, "cake": [3, 4]})");
  ASSERT_TRUE(interpreter->Compile(module));
  // Compiling leaves the state at stage 1; Execute moves it to 2, as the dump below shows.
  EXPECT_EQ(module.GetState()->GetStage(), 1u);
  // A borrowed pointer into the module's state, valid only as long as that state lives. The dump's
  // counts of 1 show that looking values up took no reference.
  auto const* prices = dynamic_cast<Quon::Record const*>(Quon::FindValue(*module.GetExports(), ""));
  ASSERT_NE(prices, nullptr);
  EXPECT_EQ(module.GetExports()->GetSignatures(), 1u);
  auto const* tea = dynamic_cast<Quon::Number const*>(prices->Lookup("tea"));
  ASSERT_NE(tea, nullptr);
  EXPECT_EQ(tea->GetValue(), 2.5);
  EXPECT_TRUE(interpreter->Execute(module));
  EXPECT_TRUE(module.IsExecuted());
  EXPECT_EQ(quon_test::DumpOf(*module.GetState()),
            " {class {json::Document}} {references {1}} {stage {2}} {exports {"
            " {class {Quon::Environment}} {references {1}} {bindings {"
            " { {class {Quon::Signature}} {name {}} {type {rec}} {module {prices}}"
            " {class {Quon::Record}} {references {1}} {fields {"
            " {tea { {class {Quon::Number}} {references {1}} {value {2.5}}}}"
            " {cake { {class {Quon::List}} {references {1}} {items {"
            " { {class {Quon::Number}} {references {1}} {value {3}}}"
            " { {class {Quon::Number}} {references {1}} {value {4}}}}}}}}}}}}}}");
  // Nothing to run in a module that did not compile.
  Quon::Module broken("broken");
  broken.SetText("[");
  EXPECT_FALSE(interpreter->Compile(broken));
  EXPECT_FALSE(interpreter->Execute(broken));
}

TEST_F(JsonInterpreter, Options) {
  EXPECT_EQ(Get(2), "1073741824");
  EXPECT_EQ(Get(kDepth), "1000");
  EXPECT_EQ(Get(1), "unknown");
  EXPECT_EQ(Get(3), "unknown");
  EXPECT_EQ(Get(4), "unknown");
  // Empty, zero, negative, trailing letters, a leading blank, and a number too large for 64 bits.
  for (char const* refused : {"", "0", "-1", "12x", " 5", "99999999999999999999999"}) {
    EXPECT_FALSE(Set(2, refused)) << refused;
    EXPECT_FALSE(Set(kDepth, refused)) << refused;
  }
  // A refused value leaves the earlier one in force.
  EXPECT_EQ(Get(2), "1073741824");
  EXPECT_TRUE(Set(2, "4096"));
  EXPECT_TRUE(Set(kDepth, "3"));
  EXPECT_EQ(Get(2), "4096");
  EXPECT_EQ(Get(kDepth), "3");
  EXPECT_FALSE(Set(3, "1"));
}

// Arrays and objects count alike. In [[{"a":[]}]] the brackets at 0, 1, 2 and 7 make exactly 4
// levels and pass; the second text opens a fifth at offset 8.
TEST_F(JsonInterpreter, NestingDeeperThanTheLimitIsRefusedAtTheFirstLevelTooMany) {
  ASSERT_TRUE(Set(kDepth, "4"));
  EXPECT_EQ(quon_test::Outcome(*interpreter, "[[{\"a\":[]}]]"), "[[{\"a\":[]}]]");
  EXPECT_EQ(quon_test::Outcome(*interpreter, "[[{\"a\":[[]]}]]"),
            "error 16 at 8-9: arrays and objects are nested too deep: more than 4 levels");
  // The default limit, 1000, against a document 100,000 deep.
  auto const fresh = Quon::Adopt(library()->NewInterpreter());
  // Offsets 0 to 999 open the 1000 levels allowed, so the bracket at offset 1000 is the first too
  // many.
  EXPECT_EQ(quon_test::Outcome(*fresh, std::string(100000, '[') + std::string(100000, ']')),
            "error 16 at 1000-1001: arrays and objects are nested too deep: more than 1000 levels");
}

// Reading and giving back a document 100,000 deep takes no native stack
// frame per level.
TEST_F(JsonInterpreter, AHundredThousandLevelsWithTheLimitRaised) {
  // Here kDepth is still the option's number, 100. The local constant declared next hides it with
  // the depth of the document, so this call has to come first.
  ASSERT_TRUE(Set(kDepth, "100000"));
  constexpr int kDepth = 100000;
  std::string text;
  // Even levels open an object and odd ones an array. The closing loop counts down with the same
  // test of parity, so each bracket meets its partner.
  for (int i = 0; i < kDepth; ++i) text += i % 2 ? "[" : "{\"a\":";
  text += "null";
  for (int i = kDepth - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
  auto module = Quon::Adopt(new Quon::Module("deep"));
  module->SetText(text);
  ASSERT_TRUE(interpreter->Compile(*module));
  int depth = 0;
  // The walk is a loop because WriteJson, and so Outcome, calls itself once per level. A null
  // pointer fails both casts as well and ends in the last branch, so the loop stops on a wrong
  // value too.
  for (Quon::Value const* at = Quon::FindValue(*module->GetExports(), "");;) {
    if (auto const* record = dynamic_cast<Quon::Record const*>(at)) {
      at = record->Lookup("a");
    } else if (auto const* list = dynamic_cast<Quon::List const*>(at)) {
      at = list->GetItems().first[0];
    } else {
      EXPECT_NE(dynamic_cast<Quon::Nothing const*>(at), nullptr);
      break;
    }
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  // Gives the module back inside the test, so that a release which recursed through the levels
  // would fail here.
  module.reset();
}

// The 1000 strings hold 40,000 characters between them, which fits a budget of 1,000,000 but not
// one of 20,000. The second Set shows that a new budget applies to the next compile of the same
// interpreter.
TEST_F(JsonInterpreter, TheMemoryBudgetBoundsTheValuesOfACompile) {
  std::string text = "[";
  for (int i = 0; i < 1000; ++i) text += (i ? ",\"" : "\"") + std::string(40, 'x') + "\"";
  text += "]";
  ASSERT_TRUE(Set(2, "1000000"));
  EXPECT_EQ(quon_test::Outcome(*interpreter, text).substr(0, 1), "[");
  ASSERT_TRUE(Set(2, "20000"));
  std::string const outcome = quon_test::Outcome(*interpreter, text);
  // Only the code and the end of the message are compared, since the offset depends on how much
  // memory each value takes.
  EXPECT_EQ(outcome.substr(0, 9), "error 17 ") << outcome;
  EXPECT_EQ(outcome.substr(outcome.size() - 15), ": out of memory") << outcome;
}

// A host's loader: the plug-in offers interpreters for one, which hold it
// and, a document importing nothing, never call it.
struct NoImports final : Quon::Loader {
  Quon::Module* Load(Quon::Module const&, Substring<char const>, Quon::Error& refusal) override {
    ++calls;
    refusal = Quon::Error(refused);
    return nullptr;
  }
  int calls = 0;
};

// The loader is declared outside the block, so it outlives the interpreter that refers to it. The
// count is 2 while the interpreter holds its reference and 1 once the block has ended, which shows
// that the reference is given back.
TEST_F(JsonInterpreter, TakesAHostsLoader) {
  NoImports loader;
  {
    auto const confined = Quon::Adopt(Quon::NewInterpreter(*library(), &loader));
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(quon_test::CountOf(loader), 2u);
    EXPECT_EQ(quon_test::Outcome(*confined, R"({"a":[1]})"), R"({"a":[1]})");
  }
  EXPECT_EQ(quon_test::CountOf(loader), 1u);
  EXPECT_EQ(loader.calls, 0);
}

}  // namespace
