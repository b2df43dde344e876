// SPDX-License-Identifier: MIT
// Every example program of the language reference (docs/qn.md) does what
// the reference says. A program is a block fenced with "```qn"; what it
// prints and reports is the "```output" block that follows it before the
// next program (none: the program prints and reports nothing), as a record
// (see record.h). A program whose first line is "# file: NAME" is also kept
// as the file NAME, so that later programs can import it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  unsigned line;  // of the opening fence
  std::string program;
  std::string output;
};

std::vector<Example> Examples(std::istream& reference) {
  std::vector<Example> examples;
  std::string line;
  std::string* block = nullptr;  // the fenced block being read
  for (unsigned number = 1; std::getline(reference, line); ++number) {
    if (block) {
      if (line == "```") {
        block = nullptr;
      } else {
        *block += line + "\n";
      }
    } else if (line == "```qn") {
      examples.push_back(Example{number, "", ""});
      block = &examples.back().program;
    } else if (line == "```output" && !examples.empty()) {
      block = &examples.back().output;
    }
  }
  return examples;
}

class ReferenceTest : public qn_test::RecordTest {};

TEST_F(ReferenceTest, EveryExampleDoesWhatTheReferenceSays) {
  std::ifstream reference(QN_REFERENCE);
  ASSERT_TRUE(reference) << "cannot read " << QN_REFERENCE;
  std::vector<Example> examples = Examples(reference);
  ASSERT_FALSE(examples.empty());

  fs::path directory = fs::temp_directory_path() / ("qn-reference-" + std::to_string(::getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  std::string const file = "# file: ";
  for (Example const& example : examples) {
    std::string name = "example-" + std::to_string(example.line) + ".qn";
    if (example.program.compare(0, file.size(), file) == 0) {
      name = example.program.substr(file.size(), example.program.find('\n') - file.size());
      std::ofstream(directory / name) << example.program;
    }
    EXPECT_EQ(example.output, Record(example.program, (directory / name).string()))
        << "the example at docs/qn.md:" << example.line;
  }
  fs::remove_all(directory);
}

}  // namespace
