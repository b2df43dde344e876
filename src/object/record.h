// SPDX-License-Identifier: MIT
// Writers of the brace-list dump: records ` {key {value}}` back to back.
// Internal to the library.
#ifndef QUON_SRC_OBJECT_RECORD_H
#define QUON_SRC_OBJECT_RECORD_H

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "quon/object.h"

namespace Quon {
namespace record {

// Writes ` {key {`: the openers through the formatted inserter (so a field
// width set by the caller pads the first one only), the key unformatted.
inline void Open(std::ostream& stream, char const* key) {
  stream << " {";
  stream.write(key, static_cast<std::streamsize>(std::strlen(key)));
  stream << " {";
}

// Writes `}}`.
inline void Close(std::ostream& stream) { stream << "}}"; }

// A record whose value is written by the stream's formatted inserter:
// numbers, standard strings and class names (addresses: `WriteAddress`).
template <class T>
void Write(std::ostream& stream, char const* key, T const& value) {
  Open(stream, key);
  stream << value;
  Close(stream);
}

// A record whose value is a character range, written unformatted.
inline void WriteText(std::ostream& stream, char const* key, Substring<char const> text) {
  Open(stream, key);
  stream.write(text.first, static_cast<std::streamsize>(text.size()));
  Close(stream);
}

// A record whose value is an address: "0" for null, else "0x" and its
// lowercase hexadecimal digits, whatever the stream's flags (standard
// libraries write pointers each their own way).
inline void WriteAddress(std::ostream& stream, char const* key, void const* address) {
  char text[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
  auto const value = reinterpret_cast<std::uintptr_t>(address);
  char* const end = std::to_chars(text + 2, text + sizeof text, value, 16).ptr;
  Open(stream, key);
  if (value == 0) {
    stream.write("0", 1);
  } else {
    stream.write(text, end - text);
  }
  Close(stream);
}

// The header of every counted object's dump: `class`, then `references`.
inline void WriteHeader(std::ostream& stream, char const* name, unsigned int references) {
  Write(stream, "class", name);
  Write(stream, "references", references);
}

}  // namespace record
}  // namespace Quon

#endif  // QUON_SRC_OBJECT_RECORD_H
