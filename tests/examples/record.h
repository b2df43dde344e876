// SPDX-License-Identifier: MIT
// A fixture that runs Qn programs through the plug-in, as a host does, and
// gives back their record: what the program printed, then each diagnostic
// of its compilation or its run as "line:column: error CODE: message"
// (columns count bytes; a diagnostic of another module starts with that
// module's name, one without a position with "-").
#ifndef QN_TEST_RECORD_H
#define QN_TEST_RECORD_H

#include <gtest/gtest.h>
#include <quon/quon.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/loaded_plugin.h"

namespace qn_test {

inline std::string Place(Quon::Module const& module, unsigned offset) {
  Substring<char const> text = module.GetText();
  if (offset == 0xFFFFFFFFu) return "-";
  unsigned line = 1;
  unsigned column = 1;
  for (char const* p = text.begin(); p < text.end() && p < text.begin() + offset; ++p) {
    if (*p == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

inline std::string Message(Quon::Error const& error) {
  std::string items = error.GetDetails("\n");
  return items.substr(items.rfind('\n') + 1);
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = plugin_.library();
    ASSERT_NE(nullptr, library_) << plugin_.problem();
  }

  // Compiles and runs `text` as the module at `path` in a fresh interpreter
  // (with `memory_budget_` as its memory budget, unless that is empty) and
  // returns its record.
  //
  // Every program also gives back all it held: once a module that no
  // interpreter keeps (one without a path) is gone, the interpreter's memory
  // account is back where it started, so a register or string that a
  // return or a fault leaves held fails the test that ran it.
  std::string Record(std::string const& text, std::string const& path = "") {
    auto const interpreter = Quon::Adopt(library_->NewInterpreter());
    if (!memory_budget_.empty()) {
      std::istringstream budget(memory_budget_);
      EXPECT_TRUE(interpreter->SetOption(2, budget)) << memory_budget_;
    }
    std::size_t const start = Held(*interpreter);
    std::string record = Run(*interpreter, text, path);
    if (path.empty()) {
      EXPECT_EQ(start, Held(*interpreter)) << "the account holds more after: " << text;
    }
    return record;
  }

  // The bytes `interpreter`'s memory account holds now.
  static std::size_t Held(Quon::Interpreter const& interpreter) {
    std::ostringstream text;
    if (!interpreter.GetOption(kMemoryUsedOption, text)) return 0;
    return std::stoull(text.str());
  }

  // The option that reads an interpreter's account (docs/qn.md).
  static constexpr unsigned kMemoryUsedOption = 5;

 private:
  std::string Run(Quon::Interpreter& interpreter, std::string const& text,
                  std::string const& path) {
    auto const module = Quon::Adopt(new Quon::Module("main", path));
    module->SetText(text);
    std::ostringstream out;
    if (interpreter.Compile(*module)) {
      std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
      interpreter.Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    for (Quon::Error const& error : module->GetErrors()) {
      auto const* where = static_cast<Quon::Module const*>(error.GetHandle());
      if (where && where != module.get()) {
        Substring<char const> name = where->GetName();
        record += std::string(name.begin(), name.end()) + " ";
      }
      // A note (code 0) follows the run-time fault it tells more of: the
      // calls that led there.
      std::string kind =
          error.GetCode() == 0 ? std::string("note") : "error " + std::to_string(error.GetCode());
      record += (where ? Place(*where, error.GetOffset()) : std::string("-")) + ": " + kind + ": " +
                Message(error) + "\n";
    }
    return record;
  }

 protected:
  // Loaded before, and unloaded after, everything a test made with it.
  quon_test::LoadedPlugin plugin_{QUON_TEST_PLUGIN};
  Quon::Library* library_ = nullptr;  // borrowed from `plugin_`
  std::string memory_budget_;         // in bytes, as decimal text
};

// One program and the record it must give.
struct Case {
  std::string program;
  std::string record;
};

// A RecordTest that checks tables of cases: each program runs alone in a
// fresh interpreter, and a record that differs names its program.
class TableTest : public RecordTest {
 protected:
  void Expect(std::vector<Case> const& cases) {
    for (Case const& entry : cases) {
      EXPECT_EQ(entry.record, Record(entry.program)) << "program: " << entry.program;
    }
  }
};

}  // namespace qn_test

#endif  // QN_TEST_RECORD_H
