// SPDX-License-Identifier: MIT
// What a run may use, on every road into Qn code: a program run by
// `Execute`, a host's call of an exported function, and a Qn function called
// back from inside a host function. Each keeps the call limit, the memory
// budget, the time budget and the output stream of its interpreter, and
// no host function, whatever it throws, leaves the module stuck.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "record.h"

namespace {

using Shared = Quon::Handle<Quon::Value const>;
using Items = Range<Quon::Value const* const>;

// Option numbers of the Qn interpreter (docs/qn.md); the fixture has the
// one that reads the account.
constexpr unsigned kMemoryOption = 2;
constexpr unsigned kTimeOption = 3;

// A host function whose body throws what `Throw` does.
template <class Throw>
class Thrower final : public Quon::Function {
 public:
  Thrower(char const* name, Throw body) : Quon::Function(name, 1), body_(std::move(body)) {}

 protected:
  Value const* Invoke(Items) const override {
    body_();
    return nullptr;
  }

 private:
  Throw body_;
};

template <class Throw>
Quon::Value const* NewThrower(char const* name, Throw body) {
  return new Thrower<Throw>(name, std::move(body));
}

// `apply(f, x)`: calls `f` back with `x`, as every map- or each-style host
// function does.
Quon::Value const* NewApply() {
  return Quon::NewFunction("apply", 2, [](Items items) -> Quon::Value const* {
    auto const* function = dynamic_cast<Quon::Function const*>(items.first[0]);
    if (!function) throw std::runtime_error("not a function");
    return function->Call(Items(items.first + 1, items.first + 2));
  });
}

// A list of `depth` levels whose items at each level are the same list of
// the level below, twice: small to hold, huge to write out.
Shared SharedSublists(int depth) {
  Shared list = Quon::Adopt<Quon::Value const>(new Quon::Number(1));
  for (int level = 0; level < depth; ++level) {
    Quon::Value const* const items[] = {list.get(), list.get()};
    list = Quon::Adopt<Quon::Value const>(new Quon::List(Items(items, items + 2)));
  }
  return list;
}

// A list nested `depth` levels deep, one item per level.
Shared Nested(int depth) {
  Shared list = Quon::Adopt<Quon::Value const>(new Quon::List());
  for (int level = 0; level < depth; ++level) {
    Quon::Value const* const items[] = {list.get()};
    list = Quon::Adopt<Quon::Value const>(new Quon::List(Items(items, items + 1)));
  }
  return list;
}

class RunTest : public qn_test::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    interpreter = NewInterpreter();
  }

  Quon::Handle<Quon::Interpreter> NewInterpreter() {
    auto made = Quon::Adopt(library_->NewInterpreter());
    EXPECT_NE(nullptr, made);
    return made;
  }

  static void Set(Quon::Interpreter& to, unsigned option, std::string const& value) {
    std::istringstream text(value);
    ASSERT_TRUE(to.SetOption(option, text)) << option << " " << value;
  }

  static std::size_t Used(Quon::Interpreter& of) {
    std::ostringstream text;
    EXPECT_TRUE(of.GetOption(kMemoryUsedOption, text));
    return std::stoull(text.str());
  }

  // Binds the builtins and `bindings` (name, value: adopted) for the modules
  // compiled from now on.
  void Bind(std::vector<std::pair<char const*, Quon::Value const*>> const& bindings) {
    auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter->GetEnvironment()));
    for (auto const& [name, value] : bindings) {
      Shared const adopted = Shared::Adopt(value);
      environment->AddValue(Quon::Signature(name, Quon::TypeOf(value), "host"), value);
    }
    ASSERT_TRUE(interpreter->SetEnvironment(environment.get()));
  }

  // Binds `stop()` as `Bind` does: a host function that asks the plug-in,
  // through the interrupt function it exports, to stop the run under way.
  void BindStop() {
    void* const loaded = dlopen(QUON_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, loaded);
    auto const interrupt =
        reinterpret_cast<Quon::PluginInterruptFunction>(dlsym(loaded, Quon::PluginInterruptSymbol));
    dlclose(loaded);  // `plugin_` keeps it loaded
    ASSERT_NE(nullptr, interrupt);
    Bind({{"stop", Quon::NewFunction("stop", [interrupt] {
             interrupt();
             return true;
           })}});
  }

  // Compiles and runs `text` in `in`; what it printed, then its errors as
  // "CODE line:column message".
  std::string Run(std::string const& text, Quon::Interpreter* in = nullptr) {
    Quon::Interpreter& into = in ? *in : *interpreter;
    auto module = Quon::Adopt(new Quon::Module("main", ""));
    module->SetText(text);
    modules.push_back(module);
    std::ostringstream out;
    if (into.Compile(*module)) {
      std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
      into.Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    for (Quon::Error const& error : module->GetErrors()) record += Describe(error) + "\n";
    return record;
  }

  // Calls the function the last module exported as `name`; what it printed,
  // then its result in Qn syntax or the error it raised.
  std::string Call(char const* name, std::vector<Shared> const& arguments) {
    Quon::Environment* exports = modules.back()->GetExports();
    auto const* function = dynamic_cast<Quon::Function const*>(Quon::FindValue(*exports, name));
    if (!function) return "no function";
    std::vector<Quon::Value const*> raw;
    for (Shared const& argument : arguments) raw.push_back(argument.get());
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    std::string outcome;
    try {
      Shared result = Quon::Adopt(function->Call(Items(raw.data(), raw.data() + raw.size())));
      outcome = std::to_string(dynamic_cast<Quon::Text const*>(result.get())
                                   ? dynamic_cast<Quon::Text const&>(*result).GetValue().size()
                                   : 0) +
                " bytes";
    } catch (Quon::Error const& error) {
      outcome = Describe(error);
    }
    std::cout.rdbuf(saved);
    return out.str() + outcome;
  }

  static std::string Describe(Quon::Error const& error) {
    auto const* module = static_cast<Quon::Module const*>(error.GetHandle());
    std::string place = module ? qn_test::Place(*module, error.GetOffset()) : "-";
    std::string kind = error.GetCode() == 0 ? "note" : std::to_string(error.GetCode());
    return kind + " " + place + " " + qn_test::Message(error);
  }

  Quon::Handle<Quon::Interpreter> interpreter;
  std::vector<Quon::Handle<Quon::Module>> modules;  // given back before the interpreters
};

// Doubles "x" `n` times: a string of 2^n bytes, made by n calls.
constexpr char kDouble[] = "fn double(s, n) = if n == 0 then s else double(s + s, n - 1);\n";

TEST_F(RunTest, CallsBackFromHostFunctionsContinueOnTheSameCallStack) {
  Bind({{"apply", NewApply()}});
  EXPECT_EQ("10\n", Run("fn down(n) = if n <= 0 then 0 else apply(down, n - 1) + 1;\n"
                        "print down(10);\n"));
  // Past the depth that host frames may nest to: the recursion fault, with
  // the trace of calls through the host, not a crash.
  std::string const deep =
      Run("fn down(n) = if n <= 0 then 0 else apply(down, n - 1) + 1;\n"
          "print down(5000);\n");
  EXPECT_EQ(0u, deep.find("501 1:36 recursion is too deep\nnote 1:36 called from here")) << deep;
  // The module is not stuck: a later one runs.
  EXPECT_EQ("3\n", Run("print apply(len, \"abc\");\n"));
}

TEST_F(RunTest, AHostsCallOfAnExportedFunctionKeepsTheInterpretersBudgets) {
  Set(*interpreter, kMemoryOption, "4194304");
  ASSERT_EQ("", Run(std::string(kDouble) + "export fn big(n) = double(\"x\", n);\n"
                                           "export fn say(s) = { print s; s };\n"
                                           "fn f(n) = if n == 0 then 0 else f(n - 1) + f(n - 1);\n"
                                           "export fn spin(n) = f(n);\n"));
  auto number = [](double value) {
    return Quon::Adopt<Quon::Value const>(new Quon::Number(value));
  };
  EXPECT_EQ("1048576 bytes", Call("big", {number(20)}));
  // Past the budget, in the call that would make 4 MiB, 22 calls deep
  // (each call in tail position gave back the string of the one before),
  // all of them named, though none left a frame.
  std::string chain = " (in 'double', called from 'double'";
  for (int i = 0; i < 20; ++i) chain += ", from 'double'";
  EXPECT_EQ("10 1:48 out of memory: the run would hold more than its budget of 4 MiB" + chain +
                ", from 'big')",
            Call("big", {number(23)}));
  // Its prints go to the interpreter's output stream.
  EXPECT_EQ("hi\n2 bytes", Call("say", {Quon::Adopt<Quon::Value const>(new Quon::Text("hi"))}));
  // 2^40 calls would take hours: the time budget of each call stops it.
  Set(*interpreter, kTimeOption, "1");
  std::string const spun = Call("spin", {number(40)});
  EXPECT_EQ(0u, spun.find("508 4:")) << spun;  // at one of the calls in 'f'
  EXPECT_NE(std::string::npos, spun.find("the run took longer than its time budget (in 'f'"));
}

TEST_F(RunTest, StraightLineStringWorkMeetsTheDeadlineAndTheInterrupt) {
  // Each statement copies about 8 GB; the budget stops the first.
  std::string sum = "a";
  for (int i = 0; i < 511; ++i) sum += " + a";
  std::string program = std::string(kDouble) + "let a = double(\"x\", 16);\n";
  for (int i = 0; i < 8; ++i) program += "print len(" + sum + ");\n";
  Set(*interpreter, kTimeOption, "1");
  std::string const record = Run(program);
  EXPECT_EQ(0u, record.find("508 3:")) << record.substr(0, 200);

  // An interrupt request, made from a host function just before, stops the
  // same work with no time budget.
  ASSERT_NO_FATAL_FAILURE(BindStop());
  Set(*interpreter, kTimeOption, "0");
  std::string const stopped = Run(std::string(kDouble) + "let a = double(\"x\", 16);\n" +
                                  "let s = stop();\nprint len(" + sum + ");\n");
  EXPECT_EQ(0u, stopped.find("509 4:11 interrupted\n")) << stopped.substr(0, 200);
  // So does the work of each builtin that goes through a whole text.
  for (char const* work :
       {"slice(a, 1, -1)", "find(a, \"y\")", "replace(a, \"x\", \"y\")", "upper(a)", "lower(a)",
        "num(a)", "split(a, \"y\")", "chars(a)", "reverse(a)"}) {
    std::string const worked = Run(std::string(kDouble) + "let a = double(\"x\", 21);\n" +
                                   "let s = stop();\nprint " + work + ";\n");
    EXPECT_EQ(0u, worked.find("509 4:7 interrupted\n")) << work << ": " << worked.substr(0, 200);
  }
  // And functions that builtins call back, at most 4,096 calls later.
  std::string const folded =
      Run("let xs = range(100000);\nlet s = stop();\n"
          "print fold(xs, 0, fn (total, x) => total + x);\n");
  EXPECT_EQ(0u, folded.find("509 3:7 interrupted\n")) << folded.substr(0, 200);
}

// Doubles a list `n` times: 2^n items.
constexpr char kGrow[] = "fn grow(xs, n) = if n == 0 then xs else grow(xs + xs, n - 1);\n";

TEST_F(RunTest, ListsAndLoopsMeetTheBudgetsAndTheInterrupt) {
  Set(*interpreter, kMemoryOption, "4194304");
  EXPECT_EQ("4096\n", Run(std::string(kGrow) + "print len(grow([1], 12));\n"));
  std::string const budget = "out of memory: the run would hold more than its budget of 4 MiB\n";
  // At the join that passes it, with the calls that led there (the
  // recursion is in tail position: its run is told once, with its count).
  std::string const joined = Run(std::string(kGrow) + "print len(grow([1], 30));\n");
  EXPECT_EQ(0u, joined.find("10 1:46 " + budget + "note 1:41 called from here (")) << joined;
  EXPECT_NE(std::string::npos, joined.find(" times in a row)\nnote 2:11 called from here\n"))
      << joined;
  // At the item of a comprehension that passes it.
  EXPECT_EQ("10 2:12 " + budget,
            Run(std::string(kGrow) + "print len([[x, x] for x in grow([1], 16)]);\n"));

  // 2^36 turns of a loop that makes nothing: the deadline stops it.
  std::string const loops = std::string(kGrow) +
                            "let xs = grow([1], 12);\n"
                            "print len([1 for a in xs for b in xs for c in xs if false]);\n";
  Set(*interpreter, kTimeOption, "1");
  EXPECT_EQ("508 3:11 the run took longer than its time budget\n", Run(loops));

  // An interrupt request, made from a host function just before, stops the
  // same loop with no time budget.
  ASSERT_NO_FATAL_FAILURE(BindStop());
  Set(*interpreter, kTimeOption, "0");
  EXPECT_EQ("509 4:11 interrupted\n",
            Run(std::string(kGrow) + "let xs = grow([1], 12);\nlet s = stop();\n" +
                "print len([1 for a in xs for b in xs for c in xs if false]);\n"));
}

// A host may call a builtin that calls functions back, outside any run.
TEST_F(RunTest, AHostsCallOfABuiltinCallsQnFunctionsBack) {
  ASSERT_EQ("", Run("export let mapper = map;\nexport let folder = fold;\n"
                    "export fn shout(s) = upper(s) + \"!\";\n"
                    "export fn longer(a, s) = if len(s) > len(a) then s else a;\n"));
  Quon::Environment* exports = modules.back()->GetExports();
  auto call = [&](char const* name, std::vector<Quon::Value const*> const& arguments) {
    auto const* function = dynamic_cast<Quon::Function const*>(Quon::FindValue(*exports, name));
    if (!function) return std::string("no function");
    try {
      Shared result =
          Quon::Adopt(function->Call(Items(arguments.data(), arguments.data() + arguments.size())));
      std::ostringstream text;
      text << Quon::imbue(interpreter.get()) << *result << Quon::imbue(nullptr);
      return text.str();
    } catch (Quon::Error const& error) {
      return Describe(error);
    }
  };
  Shared const a = Shared::Adopt(new Quon::Text("a"));
  Shared const bee = Shared::Adopt(new Quon::Text("bee"));
  Quon::Value const* items[] = {a.get(), bee.get()};
  Shared const words = Shared::Adopt(new Quon::List(Items(items, items + 2)));
  Quon::Value const* shout = Quon::FindValue(*exports, "shout");
  Quon::Value const* longer = Quon::FindValue(*exports, "longer");
  EXPECT_EQ("[\"A!\", \"BEE!\"]", call("mapper", {words.get(), shout}));
  EXPECT_EQ("\"bee\"", call("folder", {words.get(), a.get(), longer}));
  EXPECT_EQ("502 - 'map' needs a function of 1 parameter as 'f', not of 2",
            call("mapper", {words.get(), longer}));
}

TEST_F(RunTest, EachInterpreterHasItsOwnMemoryAccount) {
  ASSERT_EQ("", Run(std::string(kDouble) + "export let held = double(\"x\", 22);\n"));
  auto other = NewInterpreter();
  Set(*other, kMemoryOption, "2097152");
  EXPECT_EQ("abcdef\n", Run("let a = \"abc\"; print a + \"def\";\n", other.get()));
  EXPECT_LT(Used(*other), std::size_t{1} << 20);
  EXPECT_GE(Used(*interpreter), std::size_t{1} << 22);
}

TEST_F(RunTest, WritingAValueStopsAtTheMemoryBudget) {
  Bind({{"wide", SharedSublists(40).release()}, {"deep", Nested(100000).release()}});
  Set(*interpreter, kMemoryOption, "1048576");
  std::string const budget = "out of memory: the run would hold more than its budget of 1 MiB\n";
  EXPECT_EQ("10 1:11 " + budget, Run("print len(str(wide));\n"));
  EXPECT_EQ("10 1:1 " + budget, Run("print wide;\n"));
  // A deep list is written without a deep native stack. Read by Qn, it is a
  // Qn list of as many levels, which the account counts: a larger budget.
  Set(*interpreter, kMemoryOption, "67108864");
  std::string const deep = Run("print len(str(deep));\n");
  EXPECT_EQ("200002\n", deep);
}

TEST_F(RunTest, HostFunctionsThatThrowAreContained) {
  Bind({{"number", NewThrower("number", [] { throw 42; })},
        {"failure", NewThrower("failure", [] { throw std::runtime_error("disk full"); })},
        {"memory", NewThrower("memory", [] { throw std::bad_alloc(); })},
        {"error", NewThrower("error", [] {
           Quon::Error error(702);
           error << "error: refused";
           throw error;
         })}});
  struct Case {
    char const* program;
    char const* record;
  };
  Case const cases[] = {
      {"fn f(x) = number(x); print f(1);",
       "702 1:11 'number' failed: it threw something that is not an exception\n"
       "note 1:28 called from here\n"},
      {"print failure(1);", "702 1:7 failure: disk full\n"},
      {"print memory(1);", "10 1:7 out of memory\n"},
      {"print error(1);", "702 1:7 error: refused\n"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.record, Run(c.program)) << c.program;
    // The module is never left stuck.
    EXPECT_EQ("2\n", Run("print 1 + 1;")) << c.program;
  }
}

// A function's registers are given back as it returns, not only when the
// run ends: `held()` reads the account while the program runs.
TEST_F(RunTest, EveryReturnGivesBackItsRegisters) {
  Quon::Interpreter* const reading = interpreter.get();
  Bind({{"held",
         Quon::NewFunction("held", [reading] { return static_cast<double>(Used(*reading)); })}});
  std::string const prelude = std::string(kDouble) + "let big = 1048576;\n";
  char const* const shapes[] = {
      "fn g(n, s) = len(s) * n; fn f() = g(0, double(\"x\", 20));",
      "fn g(n) = len(double(\"x\", 20) + \"z\") * n; fn f() = g(0);",
      "fn g(n) = { let s = double(\"x\", 20); let t = s + s; len(t) * n }; fn f() = g(0);",
      "fn g(n, s) = if n == 0 then 0 else len(s); fn f() = g(0, double(\"x\", 20));",
      ("fn g(n, s) = { let t = s + \"!\"; if len(t) > n then 0 else 1 }; "
       "fn f() = g(0, double(\"x\", 20));"),
      // Both branches return what the condition left in its registers.
      "fn g(n, s) = if len(s + \"!\") > n then 0 else 1; fn f() = g(0, double(\"x\", 20));",
      "fn g(n, s) = if len(s + \"!\") < n then 1 else 0; fn f() = g(0, double(\"x\", 20));",
      // A call in tail position gives back the frame it takes over.
      "fn h(n) = n; fn g(n, s) = { let t = s + \"!\"; h(len(t) * n) }; fn f() = g(0, double(\"x\", "
      "20));",
      // What anonymous functions capture goes with them.
      ("fn g(n) = { let s = double(\"x\", 20); let k = fn () => len(s); k() * n }; "
       "fn f() = g(0);"),
      "fn g(n) = { let s = double(\"x\", 20); (fn (m) => m * len(s))(n) }; fn f() = g(0);",
      // Arguments, of a function and of the builtins and functions inside them.
      ("fn h(a, b) = a; fn g(n) = h(len(double(\"x\", 20) + \"y\") * n, double(\"z\", 20));"
       " fn f() = { let r = g(0); r };"),
      ("fn h(k, n) = { let r = k(n); r };"
       " fn g() = h(fn (m) => { let s = double(\"x\", 20); len(s) * m }, 0);"
       " fn f() = { let r = g(); r };"),
      "fn g(n) = (find(\"x\", double(\"x\", 20)) + 1) * n; fn f() = g(0);",
      // So does the variable of a comprehension.
      "fn g(n) = len([0 for s in [double(\"x\", 20)]]) * n; fn f() = g(0);",
      // A parameter moved out only on some paths is still given back on
      // the others (behind one moved out on every path): a branch not
      // taken, the right of `and` not reached, the length of a list read
      // in place.
      ("fn g(a, s, n) = len(a + \"\") * len(if n > 0 then s + \"!\" else \"y\") * n;"
       " fn f() = g(\"a\", double(\"x\", 20), 0);"),
      ("fn g(a, s, n) = if len(a + \"\") > n then len(s + \"!\") else n * 0;"
       " fn f() = g(\"\", double(\"x\", 20), 1);"),
      ("fn g(a, s, n) = if len(a + \"\") > n and len(s + \"!\") > 0 then n else 0;"
       " fn f() = g(\"\", double(\"x\", 20), 0);"),
      "fn g(a, s, n) = len(a + \"\") * len(s) * n; fn f() = g(\"a\", [double(\"x\", 20)], 0);",
      // Those moved out on every path are not the last ones it gives back.
      ("fn h(a, b) = len(a) * b; fn g(s, t, n) = h(s, n) + len(t + \"\") * n;"
       " fn f() = g(\"a\", double(\"x\", 20), 0);"),
      // A function that calls itself in tail position keeps its frame,
      // and gives back what each way to the call left in it.
      ("fn g(a, s, n) = if n == 0 then len(a) * 0 else g(a, s + \"\", n - 1);"
       " fn f() = g(\"a\", double(\"x\", 20), 3);"),
      ("fn g(s, n) = if n == 0 then 0 else if n % 2 == 0 then g(s, n - 1)"
       " else { let t = s + \"!\"; if t == \"\" then 1 else g(s, n - 1) };"
       " fn f() = g(double(\"x\", 20), 3);"),
  };
  for (char const* shape : shapes) {
    EXPECT_EQ("0\n", Run(prelude + shape +
                         "\nlet before = held(); let r = f();\n"
                         "let d = held() - before; print if d < big then r else d;\n"))
        << shape;
  }
}

TEST_F(RunTest, TheAccountReturnsToItsStartOnceAProgramIsGone) {
  std::size_t const start = Used(*interpreter);
  Bind({{"apply", NewApply()}});
  std::string const programs[] = {
      std::string(kDouble) + "let a = double(\"ab\", 10); print len(a + a);",
      "fn f(n) = if n == 0 then \"x\" else f(n - 1) + \"y\"; print len(f(1000));",
      "fn g(s) = s + s; print len(apply(g, \"abc\"));",
      "fn h(n) = if n == 0 then 1 / 0 else h(n - 1) + \"s\"; print h(20);",
      // Lists and records, grown in place and copied, kept and failing.
      std::string(kGrow) + "export let xs = grow([\"a\", [1]], 10); print len(xs + xs);",
      "fn up(acc, i) = if i == 0 then acc else up(acc + [{k: i}], i - 1);\n"
      "let r = {a: up([], 100)} with {b: [x for x in up([], 50) if x.k > 2]}; print len(r.b);",
      "let r = {a: [1, 2]}; print [r.a[i] for i in range(3)];",
  };
  for (std::string const& program : programs) {
    Run(program);
    modules.clear();
    EXPECT_EQ(start, Used(*interpreter)) << program;
  }
}

}  // namespace
