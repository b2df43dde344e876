// SPDX-License-Identifier: MIT
// The input table: one row of values per line.
#ifndef QUON_EMBED_TABLE_H
#define QUON_EMBED_TABLE_H

#include <quon/quon.h>

#include <istream>
#include <vector>

namespace embed {

using Row = std::vector<Quon::Handle<Quon::Value const>>;

// Reads comma-separated rows: a cell that reads fully as a number is a
// `Quon::Number`, `true` and `false` are booleans, any other cell is a text
// (spaces around cells are dropped). Blank lines and lines that start with
// '#' are skipped.
std::vector<Row> ReadTable(std::istream& in);

}  // namespace embed

#endif  // QUON_EMBED_TABLE_H
