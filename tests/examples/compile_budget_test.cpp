// SPDX-License-Identifier: MIT
// Compiling is counted against the interpreter's memory budget: syntax
// trees, literal values and tables, code. A program too large for the
// budget ends with error 10 at the place where compiling passed it, and the
// process never holds much more than the budget (measured in a child
// process, whose peak resident size starts afresh).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "record.h"

namespace {

// Whether the process's peak size is the program's own: sanitizers and
// valgrind hold memory of theirs beside it.
bool PeakIsTheProgramsOwn() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  char const* preload = std::getenv("LD_PRELOAD");
  return preload == nullptr || std::strstr(preload, "vgpreload") == nullptr;
}

struct Outcome {
  std::string record;
  long peak_kib = 0;  // the child's peak resident size
};

class CompileBudgetTest : public qn_test::RecordTest {
 protected:
  // The record of `text` compiled and run under a budget of `mib` MiB in a
  // child process, and what the child held at most.
  Outcome InChild(std::string const& text, unsigned mib) {
    memory_budget_ = std::to_string(std::size_t{mib} << 20);
    int channel[2];
    EXPECT_EQ(0, ::pipe(channel));
    pid_t const child = ::fork();
    if (child == 0) {
      ::close(channel[0]);
      std::string record = Record(text);
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      std::string const message = std::to_string(usage.ru_maxrss) + "\n" + record;
      ssize_t written = ::write(channel[1], message.data(), message.size());
      ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
      message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Outcome outcome;
    std::size_t const line = message.find('\n');
    if (line == std::string::npos) return outcome;
    outcome.peak_kib = std::stol(message.substr(0, line));
    outcome.record = message.substr(line + 1);
    return outcome;
  }
};

// One expression of 600,000 terms (1.2 MB of text, a tree of about 50 MB)
// under 4 MiB; 30 string literals of 100 KB (3 MB) under 2 MiB. Each ends
// with error 10 where it passed the budget, holding at most about twice the
// budget beside the text (itself held twice: the test's copy and the
// module's).
TEST_F(CompileBudgetTest, AProgramTooLargeForTheBudgetEndsWithError10AtAPlace) {
  std::string expression = "print 1";
  for (int i = 0; i < 600000; ++i) expression += "+1";
  expression += ";\n";
  std::string literals;
  for (int i = 0; i < 30; ++i) {
    literals += "let s" + std::to_string(i) + " = \"" + std::string(100000, 'a' + i % 26) + "\";\n";
  }
  literals += "print len(s0);\n";
  struct Case {
    std::string const& text;
    unsigned mib;
    char const* place;  // where the record's one error is: a line and column
  };
  // The literal the budget stops at depends on how the standard library
  // grows its strings (the 20th with libstdc++, the 19th with libc++); it is
  // always at a literal's first byte, column 11.
  for (Case const& entry :
       {Case{expression, 4, "^1:[0-9]+: "}, Case{literals, 2, "^[0-9]+:11: "}}) {
    Outcome const outcome = InChild(entry.text, entry.mib);
    std::string const message =
        "error 10: out of memory: compiling would hold more than the budget of " +
        std::to_string(entry.mib) + " MiB\n";
    SCOPED_TRACE(outcome.record);
    ASSERT_GT(outcome.record.size(), message.size());
    EXPECT_EQ(outcome.record.substr(outcome.record.size() - message.size()), message);
    EXPECT_EQ(outcome.record.find('\n'), outcome.record.size() - 1);  // one error
    EXPECT_TRUE(std::regex_search(outcome.record, std::regex(entry.place)));
    // Beside the budget and the text: the code of the program and of the
    // libraries that the child touches.
    long const slack_kib = 16 << 10;
    long const limit_kib =
        2 * (long{entry.mib} << 10) + 2 * static_cast<long>(entry.text.size() >> 10) + slack_kib;
    if (PeakIsTheProgramsOwn()) {
      EXPECT_LT(outcome.peak_kib, limit_kib) << "KiB at most";
    }
  }
}

// A module compiled a statement at a time passes its budget inside any of
// its statements: each budget below ends with error 10 at the statement
// that passed it (its tree is gone by the time the error is made), at the
// token being read when reading passed it, at the line after the last when
// the skim of the names did, or with the module run whole.
TEST_F(CompileBudgetTest, AStreamedModulePassesItsBudgetAtAStatement) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "print " + std::to_string(i) + " % 97;\n";
  std::regex const stopped(
      "^([0-9]+):[17]: error 10: out of memory: compiling would hold more than the budget of "
      "[0-9]+ bytes\n$");
  for (unsigned budget : {30000, 50000, 70000}) {
    memory_budget_ = std::to_string(budget);
    std::string const record = Record(text);
    std::smatch place;
    if (std::regex_match(record, place, stopped)) {
      EXPECT_LE(std::stoul(place[1]), 601u) << budget << " bytes: " << record;
    } else {
      EXPECT_EQ(600, std::count(record.begin(), record.end(), '\n'))
          << budget << " bytes: " << record.substr(0, 200);
    }
  }
}

}  // namespace
