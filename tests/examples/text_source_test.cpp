// SPDX-License-Identifier: MIT
// A module whose text a host hands over in pieces (`Quon::Streaming`) must
// compile and run exactly as the same text held by the module: the same
// output, diagnostics and traces, whatever the pieces, while the plug-in
// holds only a window of the text. These tests give Qn the text through
// sources that cut it at every byte, that cannot rewind and that fail.
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/loaded_plugin.h"

namespace {

namespace fs = std::filesystem;

// Gives `text` at most `piece` bytes a read. It can be made to refuse to
// rewind, or to fail once `fail_at` bytes were given since the start.
class PieceSource final : public Quon::TextSource {
 public:
  PieceSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    if (!problem_.empty()) return 0;
    std::size_t const end = std::min(text_.size(), fail_at_);
    if (at_ >= end && fail_at_ <= text_.size() && passes_ >= fail_pass_) {
      problem_ = "cannot read: the disk went away";
      return 0;
    }
    std::size_t const count = std::min({size, piece_, text_.size() - at_});
    std::copy_n(text_.data() + at_, count, buffer);
    at_ += count;
    return count;
  }
  bool Rewind() override {
    if (!rewinds_) return false;
    at_ = 0;
    ++passes_;
    return true;
  }
  std::string GetProblem() const override { return problem_; }

  // Fails on reaching `at` bytes in the pass numbered `pass` (the first
  // rewind starts pass 1) or later.
  void FailAt(std::size_t at, unsigned pass) {
    fail_at_ = at;
    fail_pass_ = pass;
  }
  void NoRewind() { rewinds_ = false; }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
  std::size_t fail_at_ = std::string::npos;
  unsigned fail_pass_ = 0;
  unsigned passes_ = 0;
  bool rewinds_ = true;
  std::string problem_;
};

// "line:column" of `offset` in `text`, "-" for the no-position tag.
std::string Place(std::string const& text, unsigned offset) {
  if (offset == 0xFFFFFFFFu) return "-";
  unsigned line = 1;
  unsigned column = 1;
  for (std::size_t i = 0; i < text.size() && i < offset; ++i) {
    column = text[i] == '\n' ? 1 : column + 1;
    line += text[i] == '\n';
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

class TextSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = plugin_.library();
    ASSERT_NE(nullptr, library_) << plugin_.problem();
    void* found = nullptr;
    ASSERT_EQ(S_OK, library_->QueryInterface(Quon::Streaming::GetInterfaceID(), &found));
    streaming_ = static_cast<Quon::Streaming*>(found);
  }
  void TearDown() override {
    if (streaming_) streaming_->Release();
  }

  // What running `text` gives: its output, then each diagnostic as
  // "line:column: error CODE: message" (a note's kind is "note"), placed in
  // `text`, and "text held" when the module kept its text. Compiled from
  // `source` when there is one, from the module's own text otherwise.
  std::string Record(std::string const& text, PieceSource* source, std::string const& path = "",
                     std::size_t* text_peak = nullptr) {
    auto const interpreter = Quon::Adopt(library_->NewInterpreter());
    for (auto const& [option, value] : options_) {
      std::istringstream given(value);
      EXPECT_TRUE(interpreter->SetOption(option, given)) << option;
    }
    auto const module = Quon::Adopt(new Quon::Module("main", path));
    if (!source) module->SetText(text);
    std::ostringstream out;
    bool const compiled = source ? streaming_->Compile(*interpreter, *module, *source)
                                 : interpreter->Compile(*module);
    if (text_peak) {
      std::ostringstream value;
      EXPECT_TRUE(interpreter->GetOption(kTextPeakOption, value));
      *text_peak = std::stoul(value.str());
    }
    if (compiled) {
      std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
      interpreter->Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    for (Quon::Error const& error : module->GetErrors()) {
      auto const* where = static_cast<Quon::Module const*>(error.GetHandle());
      EXPECT_TRUE(where == nullptr || where == module.get()) << Quon::MessageOf(error);
      std::string const kind =
          error.GetCode() == 0 ? std::string("note") : "error " + std::to_string(error.GetCode());
      record += (where ? Place(text, error.GetOffset()) : std::string("-")) + ": " + kind + ": " +
                Quon::MessageOf(error) + "\n";
    }
    if (source && !module->GetText().empty()) {
      Substring<char const> const held = module->GetText();
      EXPECT_EQ(text, std::string(held.begin(), held.end()));
      record += "text held\n";
    }
    return record;
  }

  static constexpr unsigned kTextPeakOption = 6;
  // Set on every interpreter that `Record` makes.
  std::vector<std::pair<unsigned, std::string>> options_;

  quon_test::LoadedPlugin plugin_{QUON_TEST_PLUGIN};
  Quon::Library* library_ = nullptr;  // borrowed from `plugin_`
  Quon::Streaming* streaming_ = nullptr;
};

// A text of many statements, some over several lines, with strings,
// comments, records and lambdas, longer than the window's pieces, so that
// its statements and tokens fall across every boundary somewhere.
std::string LongProgram() {
  std::string text = "fn twice(x) = 2 * x;\nlet total = 0;\n";
  for (int i = 0; i < 1800; ++i) {
    std::string const n = std::to_string(i);
    switch (i % 5) {
      case 0:
        text += "print twice(" + n + ") + later(" + n + ");\n";
        break;
      case 1:
        text += "print {\n  a: " + n + ",  # a comment with ; and {\n  \"b c\": \"x;}" + n +
                "\"\n}.a;\n";
        break;
      case 2:
        text += "let f" + n + " = fn (y) =>\n  y + " + n + ";\nprint f" + n + "(1);\n";
        break;
      case 3:
        text += "print \"" + std::string(static_cast<std::size_t>(i % 300), 'w') + "\";\n";
        break;
      default:
        text += "print { let s = " + n + "; s\n  * 3 };\n";
    }
  }
  return text + "fn later(x) = x - 1;\n";
}

// Every program of this table gives the same record read whole and read in
// pieces of 1 byte, 7 bytes and 4 KiB (a long one, in pieces of 7); only a
// text with compile errors is compiled whole, and so held by the module.
TEST_F(TextSourceTest, PiecesGiveWhatTheWholeTextGives) {
  struct Program {
    std::string text;
    bool held;
  };
  std::vector<Program> const programs = {
      // Output, calls of functions further down, records and blocks after
      // '{', lambdas after `fn`.
      {"print twice(half(8));\nfn twice(x) = 2 * x;\nfn half(x) = x / 2;\n"
       "let r = {  # a record\n  name: \"q\", n: 2 };\nprint r.name, { 1 + 2 };\n"
       "let g = fn\n  (x) => x * 3;\nprint g(2), {}, { \"k\" : 1 };\n",
       false},
      // Run-time faults and the calls that led to them, through callees
      // named by locals.
      {"fn f(n, k) = if n == 0 then k(0) else f(n - 1, k);\n"
       "fn g(x) = { let r = f(3, fn (y) => 1 / y); r };\nprint g(1);\n",
       false},
      {"fn apply(h) = h(1, 2);\nprint apply(fn (x) => x);\n", false},
      {"fn call(h) = h(2);\nprint 1;\nprint call(3);\n", false},
      // Compile errors.
      {"print 1 +;\nprint 2;\nlet = 3;\n", true},
      {"print \"abc;\nprint 1 @ 2;\n", true},
      {"fn f() = 1;\nlet f = 2;\n", true},
      {"print (1 +", true},
      // A byte order mark, no last line break, only comments, nothing.
      {"\xEF\xBB\xBFprint 1;", false},
      {"# nothing but a comment", false},
      {"", false},
      // A line longer than the pieces that the window reads.
      {"print \"" + std::string(70000, 'x') + "\";\nprint 2;\n", false},
      {LongProgram(), false},
  };
  for (Program const& program : programs) {
    std::string const whole = Record(program.text, nullptr) + (program.held ? "text held\n" : "");
    for (std::size_t const piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      // A long text is compiled on a thread of its own, which valgrind
      // makes slow to start: once, in pieces that cut it everywhere.
      if (piece != 7 && program.text.size() > 4096) continue;
      PieceSource source(program.text, piece);
      EXPECT_EQ(whole, Record(program.text, &source))
          << "pieces of " << piece << ": " << program.text.substr(0, 200);
    }
  }
}

// A source that cannot go back is read once, whole, into the module.
TEST_F(TextSourceTest, ASourceThatCannotRewindIsReadWhole) {
  std::string const program = "print twice(4);\nfn twice(x) = 2 * x;\nprint 1 / 0;\n";
  PieceSource source(program, 5);
  source.NoRewind();
  EXPECT_EQ(Record(program, nullptr) + "text held\n", Record(program, &source));
}

// A source that fails, in the skim, in the compile after the rewind or in
// the whole compile of a text with errors, fails the compile with its
// problem, and leaves the module no text.
TEST_F(TextSourceTest, ASourceThatFailsFailsTheCompile) {
  std::string const good = LongProgram();
  std::string const bad = good + "print 1 +;\n";
  ASSERT_GT(good.size(), std::size_t{100000});
  struct Failure {
    std::string const& text;
    std::size_t at;
    unsigned pass;
  };
  // Pass 1 is the skim, 2 the compile of the statements, 3 the whole
  // compile of a text with errors.
  std::vector<Failure> const failures = {
      {good, 0, 1}, {good, 70000, 1}, {good, 0, 2}, {good, 100000, 2}, {bad, bad.size() - 3, 3},
  };
  for (Failure const& failure : failures) {
    PieceSource source(failure.text, 4096);
    source.FailAt(failure.at, failure.pass);
    EXPECT_EQ("-: error 13: cannot read: the disk went away\n", Record(failure.text, &source))
        << "at " << failure.at << " in pass " << failure.pass;
  }
}

// An import is found next to the module's path, and runs, as it does for a
// module that holds its text.
TEST_F(TextSourceTest, ImportsStillWork) {
  fs::path const folder =
      fs::temp_directory_path() / ("qn-text-source-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "lib.qn") << "print \"lib runs\";\nexport fn inc(x) = x + 1;\n";
  std::string const program = "import \"lib\";\nprint inc(41);\nprint inc(1) / 0;\n";
  std::string const path = (folder / "main.qn").string();
  PieceSource source(program, 3);
  std::string const streamed = Record(program, &source, path);
  std::string const whole = Record(program, nullptr, path);
  fs::remove_all(folder);
  EXPECT_EQ(whole, streamed);
  EXPECT_NE(std::string::npos, streamed.find("lib runs\n42\n")) << streamed;
}

// Read in pieces, a long text is held a window at a time: a few pieces,
// far from the whole, and a short one in one piece; a module that holds its
// text holds all of it.
TEST_F(TextSourceTest, TheTextIsNeverHeldWhole) {
  std::string program;
  std::string output;
  while (program.size() < (std::size_t{600} << 10)) {
    program += "print 123 % 97 + 6 * 2;\n";
    output += "38\n";
  }
  std::size_t streamed = 0;
  PieceSource source(program, 1 << 16);
  EXPECT_EQ(output, Record(program, &source, "", &streamed));
  EXPECT_LT(streamed, std::size_t{200} << 10);
  // A short text is read into the room of one piece.
  std::size_t short_text = 0;
  PieceSource short_source("print 1;\n", 1 << 16);
  EXPECT_EQ("1\n", Record("print 1;\n", &short_source, "", &short_text));
  EXPECT_LE(short_text, std::size_t{64} << 10);
  std::size_t whole = 0;
  Record("print 1;\n", nullptr, "", &whole);
  EXPECT_EQ(9u, whole);
}

// A compile from a source keeps the interpreter's budgets and limits: a
// memory budget too small for the module stops the compile at the statement
// where the whole text stops, nesting past the limit is refused as it is in
// the whole text, and a time budget stops the run of a module read in
// pieces as it stops the other.
TEST_F(TextSourceTest, BudgetsHoldForATextReadInPieces) {
  struct Case {
    unsigned option;
    std::string value;
    std::string text;
    std::string expected;  // a part of the record
    bool as_whole;         // the record is the whole text's, byte for byte
  };
  std::string const endless = "fn spin(n) = spin(n + 1);\nprint 1;\nprint spin(0);\n";
  std::vector<Case> const cases = {
      {Quon::MemoryBudgetOption, "60000", LongProgram(), "error 10: out of memory", true},
      // Nesting past the limit is refused, on whatever stack the compile ran.
      // (Its errors are reported from the whole text, which the module
      // then holds.)
      {Quon::MemoryBudgetOption, "1073741824",
       "print " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";\n",
       "1:1007: error 201: expression is nested too deeply (more than 1000 levels)\ntext held\n",
       false},
      // How many calls the trace counts depends on the machine's speed.
      {Quon::TimeBudgetOption, "50", endless,
       "1\n1:14: error 508: the run took longer than its time budget\n", false},
  };
  for (Case const& c : cases) {
    options_ = {{c.option, c.value}};
    PieceSource source(c.text, 7);
    std::string const streamed = Record(c.text, &source);
    if (c.as_whole) {
      EXPECT_EQ(Record(c.text, nullptr), streamed) << c.value;
    }
    EXPECT_NE(std::string::npos, streamed.find(c.expected)) << streamed.substr(0, 400);
  }
}

}  // namespace

// An imported file over 64 KiB is read in pieces too, never held whole, and
// gives what the same module read whole gives: its output, the places of
// its run-time faults and of the calls through it, and its compile errors,
// for which it is compiled whole and so holds its text. Each module here is
// a short head, then (for the long form) definitions that change nothing,
// so that every place in the head is the same in both forms.
class LongImportTest : public TextSourceTest {
 protected:
  void SetUp() override {
    TextSourceTest::SetUp();
    folder_ = fs::temp_directory_path() / ("qn-long-import-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    TextSourceTest::TearDown();
  }

  // Some 300 KiB of comments that open nothing, and a definition now and
  // then.
  static std::string Filler() {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{300} << 10); ++i) {
      text += i % 100 == 0 ? "fn unused" + std::to_string(i) + "(x) = { let y = x; y + 1 };\n"
                           : "# a comment line of padding; { ( \" that opens nothing\n";
    }
    return text;
  }

  // What compiling and running `main` gives when it imports "lib", whose
  // text is `lib`: the output, each diagnostic as "file:line:column: kind:
  // message" placed in its file's text as read from the disk. `held` says
  // whether the imported module that a diagnostic names kept its text;
  // `text_peak` is option 6.
  std::string Record(std::string const& main, std::string const& lib, bool& held,
                     std::size_t& text_peak, bool main_in_pieces = true) {
    std::ofstream(folder_ / "lib.qn", std::ios::binary | std::ios::trunc) << lib;
    auto const interpreter = Quon::Adopt(library_->NewInterpreter());
    auto const module = Quon::Adopt(new Quon::Module("main", (folder_ / "main.qn").string()));
    PieceSource source(main, 5);
    if (!main_in_pieces) module->SetText(main);
    std::ostringstream out;
    bool const compiled = main_in_pieces ? streaming_->Compile(*interpreter, *module, source)
                                         : interpreter->Compile(*module);
    std::ostringstream value;
    EXPECT_TRUE(interpreter->GetOption(kTextPeakOption, value));
    text_peak = std::stoul(value.str());
    if (compiled) {
      std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
      interpreter->Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    held = false;
    for (Quon::Error const& error : module->GetErrors()) {
      auto const* where = static_cast<Quon::Module const*>(error.GetHandle());
      if (!where) where = module.get();
      Substring<char const> const name = where->GetName();
      bool const imported = where != module.get();
      held = held || (imported && !where->GetText().empty());
      std::string const kind =
          error.GetCode() == 0 ? std::string("note") : "error " + std::to_string(error.GetCode());
      record += std::string(name.begin(), name.end()) + ":" +
                Place(imported ? lib : main, error.GetOffset()) + ": " + kind + ": " +
                Quon::MessageOf(error) + "\n";
    }
    return record;
  }

  fs::path folder_;
};

TEST_F(LongImportTest, ALongImportReadsInPiecesAsItReadsWhole) {
  struct Case {
    std::string main;
    std::string head;  // the imported module's text before the filler
    bool held;         // compiled whole (it has errors), so holding its text
  };
  std::vector<Case> const cases = {
      // Output from the import, and a fault in it, traced through its
      // calls back to the main module.
      {"import \"lib\";\nprint twice(21);\nprint outer(0);\n",
       "print \"lib runs\";\nexport fn twice(x) = 2 * x;\nfn inner(x) = 10 / x;\n"
       "export fn outer(x) = { let r = inner(x); r };\n",
       false},
      // A fault while the import runs.
      {"import \"lib\";\nprint 2;\n", "print 1;\nprint [1, 2][5];\n", false},
      // Compile errors in the import.
      {"import \"lib\";\nprint 3;\n", "print 1 +;\nlet = 2;\nexport fn f() = g();\n", true},
  };
  // Each long import is compiled on a thread of its own, which valgrind
  // makes slow to start: a few cases only.
  std::string const filler = Filler();
  for (Case const& c : cases) {
    bool held = false;
    std::size_t whole_peak = 0;
    std::size_t streamed_peak = 0;
    std::string const whole = Record(c.main, c.head, held, whole_peak, false);
    std::string const streamed = Record(c.main, c.head + filler, held, streamed_peak);
    EXPECT_EQ(whole, streamed) << c.head;
    EXPECT_EQ(c.held, held) << c.head;
    // Read in pieces, the long module is held a window at a time; compiled
    // whole, all of it.
    if (c.held) {
      EXPECT_EQ(c.head.size() + filler.size(), streamed_peak) << c.head;
    } else {
      EXPECT_LT(streamed_peak, std::size_t{160} << 10) << c.head;
    }
    EXPECT_EQ(c.head.size(), whole_peak) << c.head;
    // A host that gave its own module whole may show places in an imported
    // one from its text: the import is read whole then.
    std::size_t given_whole_peak = 0;
    std::string const given_whole = Record(c.main, c.head + filler, held, given_whole_peak, false);
    EXPECT_EQ(whole, given_whole) << c.head;
    EXPECT_EQ(c.head.size() + filler.size(), given_whole_peak) << c.head;
  }
}
