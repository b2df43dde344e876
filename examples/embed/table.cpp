// SPDX-License-Identifier: MIT
// Reading the input table.
#include "table.h"

#include <cstdlib>
#include <string>

namespace embed {

namespace {

// Reads the table line by line, cuts each line at its commas, and turns each trimmed piece into a
// boolean, number or text value. There is no quoting, so a comma always separates cells, and rows
// may differ in length.
std::string Trim(std::string const& text) {
  std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

Quon::Handle<Quon::Value const> Cell(std::string const& text) {
  if (text == "true" || text == "false") {
    return Quon::Adopt<Quon::Value const>(new Quon::Boolean(text == "true"));
  }
  char* end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  // `strtod` must consume the whole cell: "12x" stays text, while "1e3" is a number. An empty cell
  // would also satisfy the end test, hence the first check.
  if (!text.empty() && end == text.c_str() + text.size()) {
    return Quon::Adopt<Quon::Value const>(new Quon::Number(number));
  }
  return Quon::Adopt<Quon::Value const>(new Quon::Text(text));
}

}  // namespace

std::vector<Row> ReadTable(std::istream& in) {
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::string content = Trim(line);
    if (content.empty() || content[0] == '#') continue;
    Row row;
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = content.find(',', start);
      // On the last cell `comma` is npos, and `substr` clamps the huge count. "a,,2," gives four
      // cells, the second and last being empty texts.
      row.push_back(Cell(Trim(content.substr(start, comma - start))));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace embed
