// SPDX-License-Identifier: MIT
// The allocation-failure sweep over the example language, reached as a host
// reaches it: the Qn plug-in is loaded with dlopen, and a program that
// imports a sample module is compiled and run through a new interpreter, with
// allocation 1, 2, 3 ... failing. Whatever fails, the plug-in gives back
// every block and every reference, and the failure reaches the host either
// as std::bad_alloc or as the language's out-of-memory diagnostic on the
// module. A run may also succeed through a fallback (a run on the caller's
// thread when no thread of its own could be started); it then printed
// exactly what an unfailing run prints.
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "reliability/sweep.h"
#include "support/loaded_plugin.h"

namespace {

using quon_test::Sweep;
using quon_test::Unarmed;

// The language's code for "out of memory".
constexpr unsigned int kOutOfMemory = 10;

// Sends std::cout, where Qn's print writes, to a string for as long as it
// lives, and restores the stream whole.
class Captured {
 public:
  Captured() : previous(std::cout.rdbuf(text.rdbuf())) {}
  Captured(Captured const&) = delete;
  Captured& operator=(Captured const&) = delete;
  ~Captured() {
    std::cout.rdbuf(previous);
    std::cout.clear();
  }

  // What was printed. A buffer that could not grow loses text without a
  // word, so a stream gone bad is an allocation failure.
  std::string Text() {
    if (!std::cout) throw std::bad_alloc();
    return text.str();
  }

 private:
  std::ostringstream text;
  std::streambuf* previous;
};

class LangSweep : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(plugin.library(), nullptr) << plugin.problem(); }

  // Compiles and runs the sample; returns what it printed. A failure that
  // the language reported is checked to be the out-of-memory diagnostic and
  // comes out as std::bad_alloc.
  std::string CompileAndRun() {
    Captured printed;
    auto const interpreter = Quon::Adopt(plugin.library()->NewInterpreter());
    auto const module = Quon::Adopt(new Quon::Module("sweep", path));
    module->SetText(source);
    bool const done = interpreter->Compile(*module) && interpreter->Execute(*module);
    if (!done) {
      Unarmed unarmed;
      Range<Quon::Error const> const errors = module->GetErrors();
      EXPECT_FALSE(errors.empty()) << "a module that failed says why";
      for (Quon::Error const& error : errors) {
        EXPECT_EQ(error.GetCode(), kOutOfMemory) << error.GetDetails(": ");
      }
      throw std::bad_alloc();
    }
    return printed.Text();
  }

  // Beside the samples, so that the import finds geometry.qn.
  std::string const path = QUON_TEST_SAMPLES "/sweep.qn";
  // A little of everything that compiling and running involve: an import,
  // functions with recursion, blocks, strings, numbers, builtins (those that
  // call functions back too), printing, lists, records and a comprehension.
  std::string const source =
      "import \"geometry.qn\";\n"
      "fn factorial(n) = if n <= 1 then 1 else n * factorial(n - 1);\n"
      "let greeting = \"Hello\";\n"
      "print greeting + \", world!\", factorial(4);\n"
      "print floor(circle_area(2) * 100) / 100, { let side = 2.5; str(square(side)) };\n"
      "print len(\"h\u00e9llo\"), 7 % 2, 2 < 3 and not (1 == 2);\n"
      "print [x * 2 for x in [1, 2, 3] if x > 1], {a: [1, \"b\"]} with {c: true}, [1, 2][1:],\n"
      "  \"b\" in {b: 1}, [1] + [2] == [1, 2];\n"
      "print join(sort(split(\"b a c\", \" \")), \",\"), fold(map(range(3), fn (x) => x * x), 0,\n"
      "  fn (a, x) => a + x), set({a: 1}, \"b\", [2]), upper(slice(\"h\u00e9llo\", 1)), "
      "fixed(2.5, 1);\n";
  quon_test::LoadedPlugin const plugin{QUON_TEST_PLUGIN};
};

TEST_F(LangSweep, CompilingAndRunningASampleThatImports) {
  std::string const expected = CompileAndRun();
  ASSERT_EQ(expected,
            "Hello, world! 24\n12.56 6.25\n5 1 true\n"
            "[4, 6] {\"a\": [1, \"b\"], \"c\": true} [2] true true\n"
            "a,b,c 5 {\"a\": 1, \"b\": [2]} \u00e9LLO 2.5\n");
  Sweep(
      "compiling and running a Qn sample",
      [&] {
        std::string const printed = CompileAndRun();
        Unarmed unarmed;
        EXPECT_EQ(printed, expected);
      },
      [] {}, quon_test::Fallbacks::kAllowed);
}

}  // namespace
