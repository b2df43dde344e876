// SPDX-License-Identifier: MIT
// Writers of the brace-list dump records (` {key {value}}`) that the
// language's own objects add to the framework's dumps.
#ifndef QN_DUMP_H
#define QN_DUMP_H

#include <cstdint>
#include <ostream>
#include <string>

namespace qn::record {

// ` {key {` ... then the caller writes the value ... `}}` with `Close`.
inline void Open(std::ostream& stream, char const* key) { stream << " {" << key << " {"; }
inline void Close(std::ostream& stream) { stream << "}}"; }

// ` {key {text}}`, the text written as it is.
inline void Text(std::ostream& stream, char const* key, std::string const& text) {
  Open(stream, key);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  Close(stream);
}

inline void Number(std::ostream& stream, char const* key, unsigned value) {
  Open(stream, key);
  stream << value;
  Close(stream);
}

// The `class` and `references` records that begin every counted dump.
inline void Header(std::ostream& stream, char const* name, std::uint32_t references) {
  Open(stream, "class");
  stream << name;
  Close(stream);
  Number(stream, "references", references);
}

}  // namespace qn::record

#endif  // QN_DUMP_H
