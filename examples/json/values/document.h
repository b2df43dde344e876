// SPDX-License-Identifier: MIT
// A JSON text read into its value.
#ifndef QUON_JSON_VALUES_DOCUMENT_H
#define QUON_JSON_VALUES_DOCUMENT_H

#include <quon/quon.h>

#include <cstddef>
#include <string_view>

#include "front/reader.h"

namespace json {

// What reading a document may use: arrays and objects nested at most
// `max_depth` deep, and `memory` bytes for its values and the work.
struct Limits {
  std::size_t max_depth;
  std::size_t memory;
};

// The value of the JSON text `text`, with one reference for the caller; or
// null with `problem` set when the text is not JSON or reading it would
// pass `limits` (`Code::kOutOfMemory` at the byte being read, also when the
// heap itself runs out). Nothing is left held either way.
Quon::Value const* ReadDocument(std::string_view text, Limits const& limits, Problem& problem);

}  // namespace json

#endif  // QUON_JSON_VALUES_DOCUMENT_H
