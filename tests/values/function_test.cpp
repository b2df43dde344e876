// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/observe.h"
#include "support/slots.h"

namespace {

using quon_test::CountOf;
using quon_test::DumpOf;
using Items = Range<Quon::Value const* const>;

// The result's dump, or the raised error as `code: message`.
std::string Outcome(Quon::Function const& function, Items arguments) {
  try {
    auto const result = Quon::Adopt(function.Call(arguments));
    // The handle's own reference is part of the count in the dump: a new result reads 1, and one
    // that is also held elsewhere reads more.
    return DumpOf(*result);
  } catch (Quon::Error const& error) {
    // Checked for errors that the call itself raises and for those the callable raises, such as
    // code 42.
    EXPECT_EQ(error.GetOffset(), 0xFFFFFFFFu);
    // The separator makes the split between details visible: "context" and "own words" come out as
    // "context|own words".
    return std::to_string(error.GetCode()) + ": " + error.GetDetails("|");
  }
}

// One call and what must come of it, either a dump or "code: message". The function and the
// arguments are raw pointers that each bring one reference, which the test loop takes over. An
// argument may be null.
struct CallCase {
  char const* what;
  Quon::Function* function;
  std::vector<Quon::Value const*> arguments;
  char const* outcome;
};

TEST(Function, CallsConvertArgumentsAndResults) {
  std::string log;
  Quon::Value const* shared = new Quon::Number(7);
  auto number = [](double x) -> Quon::Value const* { return new Quon::Number(x); };
  CallCase const cases[] = {
      {"numbers",
       Quon::NewFunction("scale", [](double x, double k) { return x * k; }),
       {number(3), number(0.5)},
       " {class {Quon::Number}} {references {1}} {value {1.5}}"},
      {"an int result is a number",
       Quon::NewFunction("count", [](std::string s) { return static_cast<int>(s.size()); }),
       {new Quon::Text("abc")},
       " {class {Quon::Number}} {references {1}} {value {3}}"},
      {"texts in and out",
       Quon::NewFunction("greet",
                         [](Substring<char const> name, bool loud) {
                           std::string text = "hi " + std::string(name.begin(), name.end());
                           return loud ? text + "!" : text;
                         }),
       {new Quon::Text("ann"), new Quon::Boolean(true)},
       " {class {Quon::Text}} {references {1}} {value {hi ann!}}"},
      {"void gives nothing",
       Quon::NewFunction("log", [&log](std::string line) { log += line; }),
       {new Quon::Text("seen")},
       " {class {Quon::Nothing}} {references {1}}"},
      {"a value result is adopted",
       Quon::NewFunction("same",
                         [](Quon::Value const* value) {
                           // The caller releases the result, so a callable that returns an object
                           // it does not own must add a reference first. Here the count goes from
                           // 1 to 2; without this step the argument's handle and the result's
                           // handle would both release the same reference.
                           value->Attach();
                           return value;
                         }),
       {shared},
       " {class {Quon::Number}} {references {2}} {value {7}}"},
      {"too few arguments",
       Quon::NewFunction("scale", [](double x, double k) { return x * k; }),
       {number(3)},
       "700: 'scale' takes 2 arguments, not 1"},
      {"too many arguments",
       Quon::NewFunction("neg", [](double x) { return -x; }),
       {number(3), number(4)},
       "700: 'neg' takes 1 argument, not 2"},
      {"a text for a number",
       Quon::NewFunction("scale", [](double x, double k) { return x * k; }),
       {number(1), new Quon::Text("2")},
       "701: 'scale' needs a num as argument 2, not str"},
      {"nothing for a boolean",
       Quon::NewFunction("not", [](bool b) { return !b; }),
       {new Quon::Nothing},
       "701: 'not' needs a bool as argument 1, not nothing"},
      {"a standard exception",
       Quon::NewFunction("fail", [](double) -> double { throw std::runtime_error("disk full"); }),
       {number(1)},
       "702: fail: disk full"},
      {"a raised error passes as it is",
       Quon::NewFunction("raise",
                         []() -> double {
                           Quon::Error error(42);
                           error << "context"
                                 << "own words";
                           // OnError leaves by throwing, so no return follows. The code and both
                           // details arrive unchanged, whereas the std::runtime_error above
                           // becomes code 702 with the function's name in front.
                           Quon::OnError(error);
                         }),
       {},
       "42: context|own words"},
      {"variadic takes any number",
       Quon::NewFunction("size", Quon::Function::variadic,
                         [](Items items) -> Quon::Value const* {
                           // Null arguments count too: the case passes three, the middle one null,
                           // and expects 3.
                           return new Quon::Number(static_cast<double>(items.size()));
                         }),
       {number(1), nullptr, number(3)},
       " {class {Quon::Number}} {references {1}} {value {3}}"},
      {"a null result is nothing",
       Quon::NewFunction("none", 0, [](Items) -> Quon::Value const* { return nullptr; }),
       {},
       " {class {Quon::Nothing}} {references {1}}"},
  };
  for (CallCase const& c : cases) {
    auto const function = Quon::Adopt(c.function);
    std::vector<Quon::Handle<Quon::Value const>> owned;
    // The handles keep the arguments alive during the call, which gets only the raw pointers in
    // c.arguments, and release them at the end of each case.
    for (Quon::Value const* argument : c.arguments) owned.push_back(Quon::Adopt(argument));
    EXPECT_EQ(
        Outcome(*function, Items(c.arguments.data(), c.arguments.data() + c.arguments.size())),
        c.outcome)
        << c.what;
  }
  // The dump of a void call says only Nothing, so the log is what shows that the callable ran and
  // received its text.
  EXPECT_EQ(log, "seen");
}

TEST(Function, BadAllocLeavesAsItself) {
  auto const hungry =
      Quon::Adopt(Quon::NewFunction("hungry", []() -> double { throw std::bad_alloc(); }));
  // std::bad_alloc is a standard exception as well, yet it must not be turned into an error with
  // code 702.
  EXPECT_THROW(hungry->Call(Items()), std::bad_alloc);
}

TEST(Function, KeepsStateOfMutableAndStandardCallables) {
  // The counter lives in the callable that the function stores, so two calls give 1 and then 2;
  // running a fresh copy for each call would give 1 twice.
  auto* counter = Quon::NewFunction("next", [n = 0]() mutable { return ++n; });
  std::function<double(double)> twice = [](double x) { return 2 * x; };
  auto* wrapped = Quon::NewFunction("twice", twice);
  Quon::Number four(4);
  Quon::Value const* argument = &four;
  for (int i = 1; i <= 2; ++i) {
    Quon::Value const* result = counter->Call(Items());
    // Casting to a reference throws std::bad_cast if the result is not a Number.
    EXPECT_EQ(dynamic_cast<Quon::Number const&>(*result).GetValue(), i);
    result->Detach();
  }
  Quon::Value const* result = wrapped->Call(Items(&argument, &argument + 1));
  EXPECT_EQ(dynamic_cast<Quon::Number const&>(*result).GetValue(), 8);
  // The caller holds the only reference to the result, so the Detach that follows gives up the
  // last one.
  EXPECT_EQ(CountOf(result), 1u);
  result->Detach();
  counter->Detach();
  wrapped->Detach();
}

// A function defined by deriving, as a language plug-in does.
struct Doubler : Quon::Function {
  Doubler() : Quon::Function("double", 1) {}
  Quon::Value const* Invoke(Items arguments) const override {
    // Reads the first argument without checking the size of the range, so it relies on the count
    // of 1 given to the constructor being respected.
    return new Quon::Number(2 * dynamic_cast<Quon::Number const&>(*arguments.first[0]).GetValue());
  }
};

TEST(Function, InvokeIsTheSlotAfterInsert) {
  EXPECT_TRUE(quon_test::Consecutive(
      {quon_test::SlotOf(&Quon::Value::Insert), quon_test::SlotOf(&Doubler::Invoke)}));
  // Call is expected to have no slot: Doubler supplies only Invoke, and Call is not something a
  // derived class overrides.
  EXPECT_EQ(quon_test::SlotOf(&Quon::Function::Call), -1);
}

}  // namespace
