// SPDX-License-Identifier: MIT
// Text search and replace-all used to expand an error's details. Internal.
#ifndef QUON_SRC_DIAGNOSTICS_SEARCH_H
#define QUON_SRC_DIAGNOSTICS_SEARCH_H

#include <cstddef>
#include <string>

#include "quon/object.h"

namespace Quon {
namespace search {

// The position of the first occurrence of `pattern` in `text` (a Rabin-Karp
// scan with a rolling sum of doubled signed bytes), or `npos` when there is
// none. An empty pattern is found at position 0.
std::size_t Find(Substring<char const> text, Substring<char const> pattern) noexcept;

// `source` with every occurrence of `pattern` (not empty) replaced by
// `replacement`, left to right and without overlaps.
std::string ReplaceAll(Substring<char const> source, Substring<char const> pattern,
                       Substring<char const> replacement);

constexpr std::size_t npos = static_cast<std::size_t>(-1);

}  // namespace search
}  // namespace Quon

#endif  // QUON_SRC_DIAGNOSTICS_SEARCH_H
