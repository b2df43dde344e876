// SPDX-License-Identifier: MIT
// The Qn plug-in as a host sees it: its entry points, its library object's
// COM rules, and its interpreter's modules, environments and printing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <quon/plugin.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads the shared object named by QUON_TEST_PLUGIN for each test, looks up its entry points, and
// takes one library object and one interpreter from it. Tests put source text into modules through
// Make, hand them to the interpreter's Compile and then Execute, and read back the errors, exports
// or shared state. Options and environments set on the interpreter last until changed, so they
// carry over between modules of one test. Modules, interpreter and library object must be given
// up, in that order, before the shared object is closed.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined functions at load, so an unresolved one fails here and not in
    // the middle of a test; RTLD_LOCAL keeps the plug-in's symbols out of later lookups by other
    // objects.
    handle = dlopen(QUON_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown checks
    // the pointers before it uses them.
    ASSERT_NE(nullptr, handle) << dlerror();
    version =
        reinterpret_cast<Quon::PluginVersionFunction>(dlsym(handle, Quon::PluginVersionSymbol));
    entry = reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle, Quon::PluginLibrarySymbol));
    ASSERT_NE(nullptr, version);
    ASSERT_NE(nullptr, entry);
    library = entry();
    ASSERT_NE(nullptr, library);
    interpreter = Quon::Adopt(library->NewInterpreter());
    ASSERT_NE(nullptr, interpreter);
  }

  void TearDown() override {
    // Before the library object and the code they live in.
    modules.clear();
    interpreter.reset();
    if (library) library->Release();
    if (handle) dlclose(handle);
  }

  // A new module with `text`, given back at the end of the test.
  Quon::Module& Make(std::string const& text, std::string const& path = "") {
    // The vector owns the module through a handle, so the reference returned below stays good when
    // a later Make grows the vector; it ends when that handle is popped or cleared.
    modules.push_back(Quon::Adopt(new Quon::Module("sample", path)));
    modules.back()->SetText(text);
    return *modules.back();
  }

  // Gives the text after the last newline of the joined details: "a\nb" gives "b". With no
  // newline, rfind returns npos, and adding 1 wraps to 0, so the whole string comes back.
  static std::string LastItem(Quon::Error const& error) {
    std::string items = error.GetDetails("\n");
    return items.substr(items.rfind('\n') + 1);
  }

  void* handle = nullptr;
  Quon::PluginVersionFunction version = nullptr;
  Quon::PluginLibraryFunction entry = nullptr;
  Quon::Library* library = nullptr;
  Quon::Handle<Quon::Interpreter> interpreter;
  std::vector<Quon::Handle<Quon::Module>> modules;
};

TEST_F(PluginTest, LibraryFollowsTheInterfaceRules) {
  EXPECT_EQ(QUON_VERSION_MAJOR, version());
  IID const unknown_id = {
      0x00000000u, 0x0000u, 0x0000u, {0xC0u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x46u}};
  IID const other_id = {0x01020304u, 0x0506u, 0x0708u, {1, 2, 3, 4, 5, 6, 7, 8}};

  void* first = nullptr;
  void* second = nullptr;
  void* root = nullptr;
  // Starts `refused` at a non-null address, so finding it null afterwards proves that the failed
  // query cleared it.
  int sentinel = 0;
  void* refused = &sentinel;
  EXPECT_EQ(S_OK, library->QueryInterface(Quon::Library::GetInterfaceID(), &first));
  EXPECT_EQ(S_OK, library->QueryInterface(Quon::Library::GetInterfaceID(), &second));
  EXPECT_EQ(S_OK, library->QueryInterface(unknown_id, &root));
  EXPECT_EQ(E_NOINTERFACE, library->QueryInterface(other_id, &refused));
  EXPECT_EQ(E_POINTER, library->QueryInterface(Quon::Library::GetInterfaceID(), nullptr));

  EXPECT_EQ(static_cast<void*>(library), first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, root);
  EXPECT_EQ(nullptr, refused);
  EXPECT_EQ(entry(), library);  // one object for the process
  // Gives back the references from the three successful queries and from the second entry() call.
  // The one taken in SetUp remains for TearDown.
  for (int i = 0; i < 4; ++i) library->Release();
}

TEST_F(PluginTest, ModuleCompilesThenRunsAndExportsBySignature) {
  Quon::Module& module = Make(
      "export let greeting = \"hi\\n\";\n"
      "export fn twice(x) = 2 * x;\n"
      "export let answer = twice(21);\n"
      "let hidden = 1;\n");
  ASSERT_TRUE(interpreter->Compile(module));
  Quon::Environment* exports = module.GetExports();
  ASSERT_NE(nullptr, exports);
  // Set to a non-null pointer first, so the null check below shows that GetValue wrote to it.
  Quon::Value const* before = exports;
  bool bound = exports->GetValue(Quon::Signature("greeting", "str", "sample"), before);

  ASSERT_TRUE(interpreter->Execute(module));
  std::ostringstream qn;
  // With the interpreter imbued as formatter, values print in Qn's own form, such as 42 or "hi\n";
  // the plain stream below gets the full object dump instead.
  qn << Quon::imbue(interpreter.get()) << *exports;
  std::ostringstream plain;
  plain << *exports;

  EXPECT_TRUE(bound);
  EXPECT_EQ(nullptr, before);  // bound at compile time, valued by the run
  // Counts greeting, twice and answer; `hidden` has no export and must not appear.
  EXPECT_EQ(3u, exports->GetSignatures());
  EXPECT_TRUE(module.IsExecuted());
  EXPECT_NE(nullptr, dynamic_cast<Quon::Formatter const*>(interpreter.get()));
  // The bindings come out sorted by name, not in the order the program declares them.
  EXPECT_EQ(
      " {class {Quon::Environment}} {references {1}} {bindings {"
      " { {class {Quon::Signature}} {name {answer}} {type {any}} {module {sample}}42}"
      " { {class {Quon::Signature}} {name {greeting}} {type {str}} {module {sample}}\"hi\\n\"}"
      " { {class {Quon::Signature}} {name {twice}} {type {fn(1)}} {module {sample}}fn twice(x)}"
      "}}",
      qn.str());
  EXPECT_NE(std::string::npos,
            plain.str().find(" {module {sample}} {class {Quon::Number}} {references {1}}"
                             " {value {42}}}"))
      << plain.str();
}

TEST_F(PluginTest, CompileErrorsPointIntoTheModule) {
  Quon::Module& module = Make("print 1 +;\nprint nope;\n");

  EXPECT_FALSE(interpreter->Compile(module));
  EXPECT_TRUE(module.HasErrors());
  // The unknown name in the second statement adds no error of its own once the first statement
  // fails to parse.
  ASSERT_EQ(1u, module.GetErrors().size());
  Quon::Error const& error = *module.GetErrors().begin();
  EXPECT_EQ(200u, error.GetCode());
  // Offsets count from 0 and the extent is the end of the range, not its length: in "print 1 +;"
  // the ';' is byte 9, so the range is 9 to 10.
  EXPECT_EQ(9u, error.GetOffset());
  EXPECT_EQ(10u, error.GetExtent());
  EXPECT_EQ(static_cast<void*>(&module), error.GetHandle());
  // Built by Token::GetError, but reported with its message alone: a host
  // shows every item.
  EXPECT_EQ("expected an expression, found ';'", error.GetDetails("|"));
}

TEST_F(PluginTest, ExecuteRefusesAModuleThatIsNotCompiledAndSaysWhy) {
  // Never compiled: the one error says so.
  Quon::Module& fresh = Make("print 1;\n");
  EXPECT_FALSE(interpreter->Execute(fresh));
  EXPECT_FALSE(fresh.IsCompiled());
  ASSERT_EQ(1u, fresh.GetErrors().size());
  EXPECT_EQ(1u, fresh.GetErrors().begin()->GetCode());
  EXPECT_EQ("not compiled", fresh.GetErrors().begin()->GetDetails(": "));

  // Failed to compile: its diagnostics stay as they were.
  Quon::Module& broken = Make("print 1 +;\n");
  EXPECT_FALSE(interpreter->Compile(broken));
  EXPECT_FALSE(interpreter->Execute(broken));
  ASSERT_EQ(1u, broken.GetErrors().size());
  EXPECT_EQ(200u, broken.GetErrors().begin()->GetCode());
}

TEST_F(PluginTest, AnEntryThatEndsEarlyHasOnlyTheIncompleteErrorAfterItsLastToken) {
  // Each call changes the option on the one interpreter, so the loop sets it for every row. The
  // assertion inside returns from the lambda only.
  auto interactive = [this](char const* on) {
    std::istringstream value(on);
    ASSERT_TRUE(interpreter->SetOption(Quon::InteractiveOption, value));
  };
  struct Case {
    char const* text;
    bool entry;         // compiled as an entry of a session
    char const* codes;  // of its errors; the early end's with its offset, "8@7"
  };
  // The early end is placed right after the last token, before trailing blanks and comments: "fn
  // f(a) = a +\n" ends its '+' at 13, and the "# doubled" row ends its 2 at 23. "let = 1; print
  // (2" shows that parsing goes on after a first error and still reports the early end.
  Case const cases[] = {
      {"let x =", true, "8@7"},
      {"fn f(a) = a +\n", true, "8@13"},
      {"print len(\n  \"ab\"", true, "8@17"},
      {"fn twice(x) = {\n  x * 2 # doubled\n", true, "8@23"},
      {"export", true, "8@6"},
      {"let x = 1", true, ""},  // an entry's last ';' may be left out
      {"print \"abc", true, "101"},
      {"print 1 @", true, "100"},
      {"let = 1; print (2", true, "200 8@17"},
      {"print (1 +", false, "8@10"},
      {"print 1\n", false, "8@7"},
  };
  for (Case const& c : cases) {
    interactive(c.entry ? "1" : "0");
    Quon::Module& module = Make(c.text);
    // A row that lists codes must fail to compile; the row with an empty list is judged by the
    // comparison of codes below.
    EXPECT_FALSE(interpreter->Compile(module) && c.codes[0]) << c.text;
    std::string codes;
    for (Quon::Error const& error : module.GetErrors()) {
      if (!codes.empty()) codes += ' ';
      codes += std::to_string(error.GetCode());
      if (error.GetCode() == Quon::IncompleteEntryCode) {
        codes += "@" + std::to_string(error.GetOffset());
        // The range is empty, since there is no token at the end to cover.
        EXPECT_EQ(error.GetOffset(), error.GetExtent());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(0u, LastItem(error).rfind("unexpected end of input", 0)) << LastItem(error);
      }
    }
    EXPECT_EQ(c.codes, codes) << c.text;
  }
}

TEST_F(PluginTest, FaultWhileRunningLeavesTheModuleCompiled) {
  Quon::Module& module = Make("let x = 1;\nlet y = x / 0;\n");
  ASSERT_TRUE(interpreter->Compile(module));

  EXPECT_FALSE(interpreter->Execute(module));
  EXPECT_TRUE(module.IsCompiled());
  EXPECT_FALSE(module.IsExecuted());
  ASSERT_EQ(1u, module.GetErrors().size());
  EXPECT_EQ(500u, module.GetErrors().begin()->GetCode());
  // The first line takes bytes 0 to 10, so 19 is the x that begins "x / 0" in the second.
  EXPECT_EQ(19u, module.GetErrors().begin()->GetOffset());
  EXPECT_EQ("division by zero", LastItem(*module.GetErrors().begin()));
  EXPECT_FALSE(interpreter->Execute(module));  // a failed run is not repeated
}

TEST_F(PluginTest, BudgetsAreOptionsAndPassingThemIsAFaultWhereItHappens) {
  enum : unsigned { kMemory = 2, kTime = 3 };
  auto get = [this](unsigned option) {
    std::ostringstream value;
    EXPECT_TRUE(interpreter->GetOption(option, value));
    return value.str();
  };
  // Builds a new stream for each call, so a refused text leaves no failed state or unread
  // characters for the next one.
  auto set = [this](unsigned option, char const* text) {
    std::istringstream value(text);
    return interpreter->SetOption(option, value);
  };
  EXPECT_EQ(get(kMemory), "1073741824");  // 1 GiB
  EXPECT_EQ(get(kTime), "0");             // none
  for (char const* refused : {"", "0", "abc", "12x", " 5", "-1", "99999999999999999999"}) {
    EXPECT_FALSE(set(kMemory, refused)) << refused;
  }
  // Zero is a valid time budget, meaning no limit, though it is refused for memory.
  EXPECT_FALSE(set(kTime, "-1"));
  EXPECT_EQ(get(kMemory), "1073741824");

  struct Case {
    char const* what;
    unsigned option;
    char const* budget;
    char const* text;
    char const* site;  // where the fault is
    unsigned code;
    char const* message;
  };
  // The programs overrun their budgets by a wide margin. The string lengths alone add up to more
  // than 1048576 after about 1,450 of the 200,000 calls, and fib(60) needs about five trillion
  // calls.
  for (Case const& c : std::vector<Case>{
           {"ever longer strings", kMemory, "1048576",
            "fn g(s, n) = if n == 0 then 0 else g(s + \"y\", n - 1) + len(s) * 0;\n"
            "print g(\"x\", 200000);\n",
            "s + \"y\"", 10, "out of memory: the run would hold more than its budget of 1 MiB"},
           {"deep recursion", kMemory, "65536",
            "fn f(n) = if n == 0 then 0 else 1 + f(n - 1);\nprint f(100000);\n", "f(n - 1)", 10,
            "out of memory: the run would hold more than its budget of 64 KiB"},
           {"a long run", kTime, "20",
            "fn fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2);\nprint fib(60);\n",
            "fib(n - ", 508, "the run took longer than its time budget"},
       }) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(set(c.option, c.budget));
    // Twice: what a failed run held is given back, so once the first module
    // is gone, the second run fails where the first did.
    std::vector<std::string> runs;
    for (int run = 0; run < 2; ++run) {
      Quon::Module& module = Make(c.text);
      ASSERT_TRUE(interpreter->Compile(module));
      EXPECT_FALSE(interpreter->Execute(module));
      ASSERT_FALSE(module.GetErrors().empty());
      Quon::Error const& fault = *module.GetErrors().begin();
      EXPECT_EQ(fault.GetCode(), c.code);
      EXPECT_EQ(fault.GetHandle(), &module);
      std::string const text(c.text);
      // Compares only as much of the program as the site is long. "fib(n - " fits both recursive
      // calls, as the clock may run out in either.
      EXPECT_EQ(text.compare(fault.GetOffset(), std::string(c.site).size(), c.site), 0)
          << text.substr(fault.GetOffset());
      EXPECT_EQ(LastItem(fault), c.message);
      // Copies the diagnostics into a string because `module` and `fault` refer to an object that
      // pop_back destroys.
      std::string all;
      for (Quon::Error const& error : module.GetErrors()) all += error.GetDetails("|") + "\n";
      runs.push_back(all);
      modules.pop_back();  // its code and constants, counted too, go with it
    }
    // Where a time budget runs out varies from run to run, so only the memory runs must match
    // exactly, call trace included.
    if (c.option == kMemory) {
      EXPECT_EQ(runs[0], runs[1]);
    }
    // Restores the default, so that one row's budget does not limit the next.
    ASSERT_TRUE(set(c.option, c.option == kMemory ? "1073741824" : "0"));
  }
}

TEST_F(PluginTest, BuiltinsComeFromTheInterpreterEnvironment) {
  Quon::Environment* builtins = interpreter->GetEnvironment();
  ASSERT_NE(nullptr, builtins);
  EXPECT_TRUE(builtins->GetValue(Quon::Signature("len", "fn(1)", "core")));
  EXPECT_FALSE(interpreter->SetEnvironment(nullptr));

  {
    auto const none = Quon::Adopt(Quon::NewDefaultEnvironment());
    EXPECT_TRUE(interpreter->SetEnvironment(none.get()));
  }  // the interpreter keeps its own reference
  Quon::Module& module = Make("print len(\"x\");\n");

  // Names are resolved by Compile, so the environment must be in place before it; the unknown
  // `len` is reported without running anything.
  EXPECT_FALSE(interpreter->Compile(module));
  ASSERT_EQ(1u, module.GetErrors().size());
  EXPECT_EQ("unknown name 'len'", LastItem(*module.GetErrors().begin()));
}

TEST_F(PluginTest, ModulesOfOneFileShareTheirCompiledState) {
  Quon::Module& first = Make("export let one = 1;\n", "no-such-dir/shared.qn");
  // Both paths name the same file once the ".." is folded. The second text is not a valid program,
  // so its successful Compile shows that the first module's state was used.
  Quon::Module& second = Make("this text is not read", "no-such-dir/../no-such-dir/shared.qn");

  ASSERT_TRUE(interpreter->Compile(first));
  ASSERT_TRUE(interpreter->Compile(second));
  EXPECT_EQ(first.GetState(), second.GetState());
  ASSERT_TRUE(interpreter->Execute(second));
  EXPECT_TRUE(first.IsExecuted());
}

TEST_F(PluginTest, InterruptStopsTheRunningCodeAndIsDroppedBeforeTheNextRun) {
  auto interrupt =
      reinterpret_cast<Quon::PluginInterruptFunction>(dlsym(handle, Quon::PluginInterruptSymbol));
  ASSERT_NE(nullptr, interrupt);
  // The request comes while the program runs, as from a signal handler.
  auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter->GetEnvironment()));
  {
    // Raises the request from inside the run, then returns true so that go() enters fib(40), where
    // there are plenty of calls left to stop.
    auto const stop = Quon::Adopt<Quon::Value const>(Quon::NewFunction("stop", [interrupt] {
      interrupt();
      return true;
    }));
    environment->AddValue(Quon::Signature("stop", Quon::TypeOf(stop.get()), "host"), stop.get());
  }
  ASSERT_TRUE(interpreter->SetEnvironment(environment.get()));
  std::string const text =
      "fn fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2);\n"
      "fn go() = if stop() then fib(40) else 0;\n"
      "print go();\n";
  Quon::Module& module = Make(text);
  ASSERT_TRUE(interpreter->Compile(module));

  EXPECT_FALSE(interpreter->Execute(module));
  // At least the fault itself and two notes of the call trace, the innermost first.
  ASSERT_LE(3u, module.GetErrors().size());
  Quon::Error const& fault = *module.GetErrors().begin();
  EXPECT_EQ(509u, fault.GetCode());
  EXPECT_EQ("interrupted", LastItem(fault));
  EXPECT_EQ(0, text.compare(fault.GetOffset(), 8, "fib(n - "));
  Quon::Error const& outermost = *(module.GetErrors().end() - 1);
  EXPECT_EQ(0u, outermost.GetCode());  // the call trace, down to the top level
  // The last note points at the call in "print go();", the outermost one.
  EXPECT_EQ(0, text.compare(outermost.GetOffset(), 4, "go()"));

  // A request made while nothing runs stops nothing.
  interrupt();
  Quon::Module& next = Make(
      "fn fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2);\n"
      "export let x = fib(20);\n");
  ASSERT_TRUE(interpreter->Compile(next));
  // A request left over from before the run would make this fail, as fib(20) makes over 20,000
  // calls in which it could take effect.
  EXPECT_TRUE(interpreter->Execute(next));
}

}  // namespace
