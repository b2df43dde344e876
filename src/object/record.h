// SPDX-License-Identifier: MIT
// Writers of the brace-list dump: records ` {key {value}}` back to back.
// Internal to the library.
#ifndef QUON_SRC_OBJECT_RECORD_H
#define QUON_SRC_OBJECT_RECORD_H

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
// numbers, pointers, standard strings and class names.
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

// The header of every counted object's dump: `class`, then `references`.
inline void WriteHeader(std::ostream& stream, char const* name, unsigned int references) {
  Write(stream, "class", name);
  Write(stream, "references", references);
}

}  // namespace record
}  // namespace Quon

#endif  // QUON_SRC_OBJECT_RECORD_H
