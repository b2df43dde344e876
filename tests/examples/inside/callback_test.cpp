// SPDX-License-Identifier: MIT
// Native code that Qn's run called calls Qn back: builtins of the test's
// own, bound in the interpreter's environment, call the values they are
// given through the run in progress, as the library's builtins do. The
// language is linked in whole, so the test can make its own builtins.
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "code/runner.h"
#include "values/cell.h"
#include "values/values.h"

namespace {

using qn::Cell;

// "line:column" of `offset` in `module`'s text, "-" for no position.
std::string Place(Quon::Module const& module, unsigned offset) {
  if (offset == 0xFFFFFFFFu) return "-";
  Substring<char const> text = module.GetText();
  unsigned line = 1;
  unsigned column = 1;
  for (char const* p = text.begin(); p < text.end() && p < text.begin() + offset; ++p) {
    column = *p == '\n' ? 1 : column + 1;
    line += *p == '\n';
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// each(f, n): the sum of f(0) ... f(n - 1), the numbers among them.
void Each(Cell const* arguments, Cell& result) {
  Cell const callee = arguments[0];
  double const count = arguments[1].kind == Cell::kNumber ? arguments[1].number : 0;
  double sum = 0;
  for (double i = 0; i < count; ++i) {
    Cell const item = Cell::Number(i);
    Cell value = qn::Running()->CallValue(callee, &item, 1);
    if (value.kind == Cell::kNumber) sum += value.number;
    qn::Release(value);
  }
  result = Cell::Number(sum);
}

// call(f, x): f(x).
void CallOne(Cell const* arguments, Cell& result) {
  result = qn::Running()->CallValue(arguments[0], arguments + 1, 1);
}

class CallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = quon_plugin_library();
    ASSERT_NE(nullptr, library_);
  }
  void TearDown() override { library_->Release(); }

  // Runs `text` with `each` and `call` bound, and `options` set; what it
  // printed, then its diagnostics as "line:column: error CODE: message".
  std::string Record(std::string const& text,
                     std::vector<std::pair<unsigned, char const*>> const& options = {}) {
    auto const interpreter = Quon::Adopt(library_->NewInterpreter());
    for (auto const& [option, value] : options) {
      std::istringstream stream(value);
      EXPECT_TRUE(interpreter->SetOption(option, stream));
    }
    auto environment = Quon::Adopt(new Quon::DefaultEnvironment(*interpreter->GetEnvironment()));
    auto const each = Quon::Adopt(new qn::Builtin("each", 2, Each));
    auto const call = Quon::Adopt(new qn::Builtin("call", 2, CallOne));
    environment->AddValue(Quon::Signature("each", "fn(2)", "test"), each.get());
    environment->AddValue(Quon::Signature("call", "fn(2)", "test"), call.get());
    EXPECT_TRUE(interpreter->SetEnvironment(environment.get()));
    auto const module = Quon::Adopt(new Quon::Module("main", ""));
    module->SetText(text);
    std::ostringstream out;
    if (interpreter->Compile(*module)) {
      std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
      interpreter->Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    for (Quon::Error const& error : module->GetErrors()) {
      std::string kind =
          error.GetCode() == 0 ? std::string("note") : "error " + std::to_string(error.GetCode());
      std::string const items = error.GetDetails("\n");
      record += Place(*module, error.GetOffset()) + ": " + kind + ": " +
                items.substr(items.rfind('\n') + 1) + "\n";
    }
    return record;
  }

  Quon::Library* library_ = nullptr;
};

struct Case {
  char const* program;
  char const* record;
};

TEST_F(CallbackTest, BuiltinsCallAnyCallableValueBack) {
  Case const cases[] = {
      {"print each(fn (x) => x * 2, 4), call(len, \"abc\");", "12 3\n"},
      {"let k = 10; print { let j = 1; each(fn (x) => x + j + k, 3) };", "36\n"},
      // Callbacks nest, and a callback's own calls run as usual.
      {"print call(fn (x) => call(fn (y) => y + x, 1), 2);", "3\n"},
      {"fn sum(n) = if n == 0 then 0 else n + sum(n - 1); print each(fn (x) => sum(x), 5);",
       "20\n"},
      {"fn show(x) = { print \"at\", x; x }; print each(show, 2);", "at 0\nat 1\n1\n"},
      // What the callee refuses is placed at the call of the builtin.
      {"print call(1, 2);", "1:7: error 502: a num is not a function\n"},
      {"print call(fn (a, b) => a, 1);", "1:7: error 503: 'fn(a, b)' takes 2 arguments, not 1\n"},
      // A fault inside the callee is traced through that call.
      {"fn f(x) = call(fn (y) => y / 0, x);\nprint f(1);",
       "1:26: error 500: division by zero\n1:11: note: called from here\n"
       "2:7: note: called from here\n"},
      {"print call(str, call(len, 1));", "1:17: error 502: 'len' needs a string, not num\n"},
      // Each callback nests on the native stack: at most 200 deep.
      {"fn r(n) = if n == 0 then 0 else call(fn (m) => 1 + r(m), n - 1); print r(150);", "150\n"},
      {"fn r(n) = if n == 0 then 0 else call(fn (m) => 1 + r(m), n - 1); print r(300);",
       "1:33: error 501: recursion is too deep\n"
       "1:52: note: called from here\n1:33: note: called from here\n"
       "1:52: note: called from here\n1:33: note: called from here\n"
       "1:52: note: called from here\n1:33: note: called from here\n"
       "1:52: note: called from here\n1:33: note: called from here\n"
       "-: note: ... 387 more calls ...\n"
       "1:33: note: called from here\n1:52: note: called from here\n"
       "1:33: note: called from here\n1:72: note: called from here\n"},
  };
  for (Case const& entry : cases) {
    EXPECT_EQ(entry.record, Record(entry.program)) << entry.program;
  }
}

TEST_F(CallbackTest, CallbacksKeepTheTimeBudget) {
  EXPECT_EQ("1:7: error 508: the run took longer than its time budget\n",
            Record("print each(fn (x) => x, 1e12);", {{3, "20"}}));
}

}  // namespace
