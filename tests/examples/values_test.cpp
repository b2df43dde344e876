// SPDX-License-Identifier: MIT
// Values between a host and Qn, through the public headers alone: the host
// reads a module's exports as shared values, calls its functions, and binds
// its own values and functions in the interpreter's environment.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "record.h"

namespace {

using Shared = Quon::Handle<Quon::Value const>;
using Items = Range<Quon::Value const* const>;

// Gives each test an interpreter and short steps around it. `Bind` has to come before the `Run`
// whose text uses the bound names, since names are resolved at compile time. `Run` adds a module,
// and `Export` and `Call` look only at the newest one, so both need an earlier `Run`.
class ValuesTest : public qn_test::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    interpreter = Quon::Adopt(library_->NewInterpreter());
    ASSERT_NE(nullptr, interpreter);
  }

  // Binds the builtins and `bindings` (name, value: adopted) for the modules
  // compiled from now on.
  void Bind(std::vector<std::pair<char const*, Quon::Value const*>> const& bindings) {
    // Starts from the environment the interpreter has now, so the builtins stay visible beside the
    // new names.
    auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter->GetEnvironment()));
    for (auto const& [name, value] : bindings) {
      // The handle drops the caller's reference at the end of each pass; from then on the value
      // lives by the reference the environment holds.
      Shared const adopted = Shared::Adopt(value);
      // The signature carries the type of the value, which is what lets a compile refuse `rate(1)`
      // when `rate` is a number.
      environment->AddValue(Quon::Signature(name, Quon::TypeOf(value), "host"), value);
    }
    ASSERT_TRUE(interpreter->SetEnvironment(environment.get()));
  }

  // Compiles and runs `text`; its errors as "CODE line:column message".
  std::string Run(std::string const& text) {
    auto module = Quon::Adopt(new Quon::Module("rules", ""));
    module->SetText(text);
    // Kept even when the compile fails, so that `Export` never answers from an older module.
    // Earlier modules stay loaded too, because their functions refuse to run once their module is
    // gone.
    modules.push_back(module);
    // A fault during the run lands in the module's errors as compile errors do, so the loop below
    // reads both kinds.
    if (interpreter->Compile(*module)) interpreter->Execute(*module);
    std::string errors;
    for (Quon::Error const& error : module->GetErrors()) errors += Describe(error) + "\n";
    return errors;
  }

  // The value the last module exported as `name`.
  Quon::Value const* Export(char const* name) {
    // The pointer returned is borrowed from the module; a test that needs the value for longer
    // takes its own reference with `Shared::Share`.
    Quon::Environment* exports = modules.back()->GetExports();
    return exports ? Quon::FindValue(*exports, name) : nullptr;
  }

  // `value` in Qn syntax, through the interpreter as the stream's formatter.
  std::string Qn(Quon::Value const& value) {
    std::ostringstream out;
    out << Quon::imbue(interpreter.get()) << value << Quon::imbue(nullptr);
    return out.str();
  }

  // Calls the exported function `name`; its result in Qn syntax, or the
  // error it raised.
  std::string Call(char const* name, std::vector<Shared> const& arguments) {
    // The cast gives null both for a missing export and for one that is not a function.
    auto const* function = dynamic_cast<Quon::Function const*>(Export(name));
    if (!function) return "no function";
    // These pointers are borrowed from `arguments`, whose handles keep the values alive during the
    // call.
    std::vector<Quon::Value const*> raw;
    for (Shared const& argument : arguments) raw.push_back(argument.get());
    try {
      // `Call` returns a reference that belongs to the caller, so it is adopted, not shared.
      Shared result = Quon::Adopt(function->Call(Items(raw.data(), raw.data() + raw.size())));
      return Qn(*result);
    } catch (Quon::Error const& error) {
      return Describe(error);
    }
  }

  // Writes "CODE line:column message", with "-" as the place when the error names no module, as in
  // "700 - 'score' takes 1 argument, not 2". A module that is named must still be loaded, since
  // the place is worked out from it.
  static std::string Describe(Quon::Error const& error) {
    auto const* module = static_cast<Quon::Module const*>(error.GetHandle());
    std::string place = module ? qn_test::Place(*module, error.GetOffset()) : "-";
    return std::to_string(error.GetCode()) + " " + place + " " + qn_test::Message(error);
  }

  // The explicit template argument makes the handle a `Shared`, so numbers, texts and functions
  // fit in one argument list.
  static Shared Number(double value) {
    return Quon::Adopt<Quon::Value const>(new Quon::Number(value));
  }
  static Shared Text(char const* value) {
    return Quon::Adopt<Quon::Value const>(new Quon::Text(value));
  }

  // Declared before `modules` because members are destroyed in reverse order: the modules go
  // first, while their interpreter still exists.
  Quon::Handle<Quon::Interpreter> interpreter;
  std::vector<Quon::Handle<Quon::Module>> modules;  // given back before the interpreter
};

TEST_F(ValuesTest, ExportsAreSharedValues) {
  ASSERT_EQ("", Run("export let n = 1.5; export let s = \"h\xC3\xA9\"; export let b = 1 < 2;\n"
                    "export fn f(x) = x;\n"));
  auto const* n = dynamic_cast<Quon::Number const*>(Export("n"));
  auto const* s = dynamic_cast<Quon::Text const*>(Export("s"));
  auto const* b = dynamic_cast<Quon::Boolean const*>(Export("b"));
  auto const* f = dynamic_cast<Quon::Function const*>(Export("f"));
  // Each cast gives null for a missing export or another type, so all four are checked before they
  // are used.
  ASSERT_TRUE(n && s && b && f);
  EXPECT_EQ(1.5, n->GetValue());
  EXPECT_EQ("h\xC3\xA9", std::string(s->GetValue().begin(), s->GetValue().end()));
  EXPECT_TRUE(b->GetValue());
  EXPECT_EQ(1u, f->GetArity());
  EXPECT_EQ("fn f(x)", Qn(*f));
}

// One call and the text `Call` should give for it, either a result in Qn syntax or a described
// error.
struct CallCase {
  char const* function;
  std::vector<Shared> arguments;
  char const* outcome;
};

TEST_F(ValuesTest, CallsIntoExportedFunctions) {
  ASSERT_EQ("", Run("fn ratio(a, b) = a / b;\n"
                    "export fn score(x) = 1 + ratio(x, x - 2);\n"
                    "export fn greet(name) = \"hi \" + name;\n"
                    "export fn twice(g, x) = g(g(x));\n"
                    "export fn inc(x) = x + 1;\n"
                    "export let also = len;\n"));
  // `score(4)` is 1 + 4 / (4 - 2) = 3, and `score(2)` divides by 0 inside `ratio`. `len` counts
  // two characters in a text of three bytes. In `twice(1, 1)` column 25 is the outer `g`, not the
  // inner one at 27, so the callee is refused before its argument is evaluated. The errors with
  // "-" arise in the call from the host itself, where no Qn text can be pointed at.
  CallCase const cases[] = {
      {"score", {Number(4)}, "3"},
      {"greet", {Text("ann")}, "\"hi ann\""},
      {"also", {Text("h\xC3\xA9")}, "2"},
      // A Qn function handed back in is the same function again.
      {"twice", {Shared::Share(Export("inc")), Number(1)}, "3"},
      {"score", {Number(2)}, "500 1:18 division by zero (in 'ratio', called from 'score')"},
      {"inc", {Text("a")}, "\"a1\""},
      {"twice", {Number(1), Number(1)}, "502 4:25 'g' is a num, not a function (in 'twice')"},
      {"score", {Number(1), Number(2)}, "700 - 'score' takes 1 argument, not 2"},
      {"also", {Number(1)}, "502 - 'len' needs a string, not num"},
  };
  for (CallCase const& c : cases) {
    EXPECT_EQ(c.outcome, Call(c.function, c.arguments)) << c.function;
  }
}

// An anonymous function reaches a host as a function like any other, and
// runs on the interpreter's run with what it captured.
TEST_F(ValuesTest, HostsCallAnonymousFunctions) {
  ASSERT_EQ("", Run("fn adder(n) = fn (x) => x + n;\n"
                    "export let add2 = adder(2);\n"
                    "export let ratio = { let top = 10; fn (x) => top / x };\n"
                    "export fn make(n) = adder(n);\n"
                    "export fn apply(f, x) = f(x);\n"));
  EXPECT_EQ("fn(x)", Qn(*Export("add2")));
  // `ratio` still sees `top` after its block has ended: 10 / 4 = 2.5. Having no name, the function
  // appears in messages as 'fn(x)'.
  CallCase const cases[] = {
      {"add2", {Number(40)}, "42"},
      {"ratio", {Number(4)}, "2.5"},
      {"ratio", {Number(0)}, "500 3:46 division by zero (in 'fn(x)')"},
      {"add2", {Number(1), Number(2)}, "700 - 'fn(x)' takes 1 argument, not 2"},
      {"apply", {Shared::Share(Export("add2")), Number(1)}, "3"},
  };
  for (CallCase const& c : cases) {
    EXPECT_EQ(c.outcome, Call(c.function, c.arguments)) << c.function;
  }
  // A function made by a host's call, called by the host later.
  auto const* make = dynamic_cast<Quon::Function const*>(Export("make"));
  ASSERT_NE(nullptr, make);
  Shared const seven = Number(7);
  Shared const one = Number(1);
  // One array serves two calls: its first item makes the function `adder(7)`, its second is the
  // argument to that function, giving 1 + 7 = 8.
  Quon::Value const* arguments[] = {seven.get(), one.get()};
  Shared const add7 = Quon::Adopt(make->Call(Items(arguments, arguments + 1)));
  // Borrowed from `add7`, which has to stay in scope while `made` is used.
  auto const* made = dynamic_cast<Quon::Function const*>(add7.get());
  ASSERT_NE(nullptr, made);
  EXPECT_EQ("8", Qn(*Quon::Adopt(made->Call(Items(arguments + 1, arguments + 2)))));
}

TEST_F(ValuesTest, HostBindingsAreTypedAtCompileTime) {
  Bind({{"rate", new Quon::Number(0.25)},
        {"log", Quon::NewFunction("log", [](std::string) {})},
        {"pick",
         Quon::NewFunction("pick", Quon::Function::variadic, [](Items items) -> Quon::Value const* {
           if (items.empty()) return nullptr;
           // The items are only lent to the function, while its result must carry a reference for
           // the caller. Without this the item would be released once too often.
           items.first[0]->Attach();
           return items.first[0];
         })}});
  struct Case {
    char const* program;
    char const* errors;
  };
  // Each program is a new module compiled against the same bindings. The wrong ones fail before
  // anything runs, so `log` is not called by `log(1, 2)`.
  Case const cases[] = {
      {"export let r = rate * 4 + len(\"ab\"); log(\"x\"); export let p = pick(7, 8);\n", ""},
      {"log(1, 2);\n", "401 1:1 'log' takes 1 argument, not 2\n"},
      {"rate(1);\n", "402 1:1 'rate' is a num, not a function\n"},
      {"let x = -log;\n", "400 1:9 '-' needs a number, not fn\n"},
      {"print nope;\n", "300 1:7 unknown name 'nope'\n"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.errors, Run(c.program)) << c.program;
}

TEST_F(ValuesTest, HostFunctionsRunInsideQn) {
  // Captured by reference below, so it must outlive every call of the bound `log`.
  std::string log;
  // `Bind` takes over the one reference that `new` gives; `row` stays usable below because the
  // environment keeps the list.
  auto* row = [] {
    Shared const items[] = {Number(1), Text("a")};
    Quon::Value const* const parts[] = {items[0].get(), items[1].get()};
    return new Quon::List(Items(parts, parts + 2));
  }();  // the list keeps its own references on the items
  Bind({{"log", Quon::NewFunction("log", [&log](std::string line) { log += line + ";"; })},
        {"fail", Quon::NewFunction(
                     "fail", [](double) -> double { throw std::runtime_error("disk full"); })},
        {"half", Quon::NewFunction("half", [](double x) { return x / 2; })},
        {"row", row}});
  // `half("x")` compiles without an error: the type of an argument to a host function is checked
  // when the call runs, unlike the number of arguments.
  ASSERT_EQ("", Run("log(\"start\" + str(half(3)));\nexport let same = row;\n"
                    "export fn shown() = str(row);\n"
                    "export fn risky(x) = x + fail(x);\n"
                    "export fn wrong() = half(\"x\");\n"));
  EXPECT_EQ("start1.5;", log);
  EXPECT_EQ(row, Export("same"));  // a foreign value comes back as itself
  EXPECT_EQ("[1, \"a\"]", Qn(*row));
  // `str` already gives the list in Qn syntax, and `Qn` then quotes that text once more, hence the
  // doubled escapes.
  EXPECT_EQ("\"[1, \\\"a\\\"]\"", Call("shown", {}));
  // An exception from a host function becomes error 702, with the function's name before its
  // message and the place of the call in the script.
  EXPECT_EQ("702 4:26 fail: disk full (in 'risky')", Call("risky", {Number(1)}));
  EXPECT_EQ("701 5:21 'half' needs a num as argument 1, not str (in 'wrong')", Call("wrong", {}));
}

// A host builds a record and a list, calls an exported Qn function with
// them, and reads the record that the script built, field by field.
TEST_F(ValuesTest, ListsAndRecordsCrossBothWaysAsThemselves) {
  ASSERT_EQ("", Run("export fn invoice(customer, lines) = {\n"
                    "  name: customer.name,\n"
                    "  total: lines[0].price + lines[1].price,\n"
                    "  items: [line.item for line in lines],\n"
                    "  first: lines[0],\n"
                    "  customer: customer with {seen: true}\n"
                    "};\n"
                    "export fn same(x) = x;\n"
                    "export fn grown(xs) = xs + [nothing_else()];\n"
                    "fn nothing_else() = 0;\n"));
  // The two handles are released when the lambda returns, so the record has to hold its own
  // references to its fields.
  auto line = [](char const* item, double price) {
    Shared const text = Text(item);
    Shared const number = Number(price);
    Quon::Record::Field const fields[] = {{"item", text.get()}, {"price", number.get()}};
    return Quon::Adopt<Quon::Value const>(
        new Quon::Record(Range<Quon::Record::Field const>(fields, fields + 2)));
  };
  Shared const name = Text("Ada");
  Quon::Record::Field const who[] = {{"name", name.get()}};
  Shared const customer = Quon::Adopt<Quon::Value const>(
      new Quon::Record(Range<Quon::Record::Field const>(who, who + 1)));
  Shared const tea = line("tea", 2.5);
  Shared const cake = line("cake", 4);
  Quon::Value const* const parts[] = {tea.get(), cake.get()};
  Shared const lines = Quon::Adopt<Quon::Value const>(new Quon::List(Items(parts, parts + 2)));

  auto const* invoice = dynamic_cast<Quon::Function const*>(Export("invoice"));
  ASSERT_NE(nullptr, invoice);
  Quon::Value const* const arguments[] = {customer.get(), lines.get()};
  Shared const result = Quon::Adopt(invoice->Call(Items(arguments, arguments + 2)));
  auto const* record = dynamic_cast<Quon::Record const*>(result.get());
  ASSERT_NE(nullptr, record);
  // Fields appear in the order the script wrote them, and `with` puts the new field last. The
  // total is 2.5 + 4 = 6.5.
  EXPECT_EQ(
      "{\"name\": \"Ada\", \"total\": 6.5, \"items\": [\"tea\", \"cake\"], "
      "\"first\": {\"item\": \"tea\", \"price\": 2.5}, "
      "\"customer\": {\"name\": \"Ada\", \"seen\": true}}",
      Qn(*record));
  // `Lookup` lends a pointer into the record, so it is not adopted; `result` keeps it valid.
  auto const* total = dynamic_cast<Quon::Number const*>(record->Lookup("total"));
  ASSERT_NE(nullptr, total);
  EXPECT_EQ(6.5, total->GetValue());
  auto const* items = dynamic_cast<Quon::List const*>(record->Lookup("items"));
  ASSERT_NE(nullptr, items);
  EXPECT_EQ(2u, items->GetSize());
  // What the script passed on unchanged is the host's own value; what it
  // changed is new, and the host's value is as it was.
  EXPECT_EQ(tea.get(), record->Lookup("first"));
  EXPECT_NE(customer.get(), record->Lookup("customer"));
  EXPECT_EQ(1u, dynamic_cast<Quon::Record const&>(*customer).GetSize());
  EXPECT_EQ("[{\"item\": \"tea\", \"price\": 2.5}, {\"item\": \"cake\", \"price\": 4}]",
            Call("same", {lines}));
  Shared const empty = Quon::Adopt<Quon::Value const>(new Quon::List());
  // `+` builds a new list, [] + [0] = [0], and the check after it shows the host's list still
  // empty.
  EXPECT_EQ("[0]", Call("grown", {empty}));
  EXPECT_EQ(0u, dynamic_cast<Quon::List const&>(*empty).GetSize());
}

TEST_F(ValuesTest, AFunctionOutlivingItsModuleRefusesToRun) {
  ASSERT_EQ("", Run("export fn one() = 1;\n"));
  // `Export` only lends the pointer, so a reference is taken here; otherwise clearing the modules
  // could free the function before the call.
  Shared one = Shared::Share(Export("one"));
  modules.clear();
  try {
    Shared const result = Quon::Adopt(dynamic_cast<Quon::Function const&>(*one).Call(Items()));
    FAIL() << "the call ran";
  } catch (Quon::Error const& error) {
    // The error names no module, so `Describe` prints "-" and does not touch the one that is gone.
    EXPECT_EQ("507 - 'one' belongs to a module that is no longer loaded", Describe(error));
  }
}

}  // namespace
