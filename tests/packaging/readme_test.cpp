// SPDX-License-Identifier: MIT
// The README shows some files, and what quon-run prints for the samples, in
// full; each block must be what the tree holds, so that a reader who copies
// it gets a working file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Read(std::string const& path) {
  std::ifstream file(std::string(QUON_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The fenced block that follows the README line `intro` (after one blank
// line), without its fences; empty when there is none.
std::string BlockAfter(std::string const& readme, std::string const& intro) {
  std::size_t at = readme.find("\n" + intro + "\n\n```");
  if (at == std::string::npos) return std::string();
  std::size_t start = readme.find('\n', at + intro.size() + 3) + 1;
  std::size_t stop = readme.find("\n```\n", start - 1);
  return stop == std::string::npos ? std::string() : readme.substr(start, stop + 1 - start);
}

// One part of a golden record of tests/examples: "stdout" or "stderr".
std::string Part(std::string const& record, std::string const& part) {
  std::size_t start = record.find("--- " + part + "\n");
  if (start == std::string::npos) return std::string();
  start += part.size() + 5;
  std::size_t stop = record.find("--- ", start);
  return record.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

struct Shown {
  char const* intro;  // the README line before the block
  char const* file;   // what it shows
  char const* part;   // of a golden record, or null for the whole file
};

TEST(Readme, ShowsTheFilesAndOutputsOfTheTree) {
  Shown const shown[] = {
      {"`examples/samples/hello.qn`:", "examples/samples/hello.qn", nullptr},
      {"with `examples/samples/geometry.qn`:", "examples/samples/geometry.qn", nullptr},
      {"prints:", "tests/examples/golden/hello.txt", "stdout"},
      {"`examples/samples/error.qn` does not compile:", "examples/samples/error.qn", nullptr},
      {"diagnostics:", "tests/examples/golden/error.txt", "stderr"},
      {"diagnostics mark a term that is not a number and a line past the budget.",
       "examples/plugin-minimal/sums.cpp", nullptr},
      {"`examples/plugin-minimal/CMakeLists.txt`:", "examples/plugin-minimal/CMakeLists.txt",
       nullptr},
      {"runs it; `tests/packaging/consumer/host.cpp`:", "tests/packaging/consumer/host.cpp",
       nullptr},
      {"function, with data from a JSON file; `tests/examples/programs/polyglot/invoice.qn`:",
       "tests/examples/programs/polyglot/invoice.qn", nullptr},
      {"`quon-run tests/examples/programs/polyglot/invoice.qn` prints:",
       "tests/examples/golden/import_template.txt", "stdout"},
  };
  std::string const readme = Read("README.md");
  for (Shown const& item : shown) {
    std::string const expected = item.part ? Part(Read(item.file), item.part) : Read(item.file);
    EXPECT_FALSE(expected.empty()) << item.file;
    EXPECT_EQ(expected, BlockAfter(readme, item.intro))
        << "the block after \"" << item.intro << '"';
  }
}

// The text of the line that starts with `start` in `text`, after `start`;
// empty when there is none.
std::string LineAfter(std::string const& text, std::string const& start) {
  std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return std::string();
  at += start.size() + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// The Quick start's package line is what scripts/install-deps.sh installs
// by default, so that the script and the README name the same packages.
TEST(Readme, NamesThePackagesThatInstallDepsInstalls) {
  std::string const line = LineAfter(Read("README.md"), "sudo apt-get install ");
  std::string const list = LineAfter(Read("scripts/install-deps.sh"), "packages=(");
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line + ")", list);
}

}  // namespace
