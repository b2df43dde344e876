// SPDX-License-Identifier: MIT
// How tests look at an object without changing it: its reference count, read
// the way a holder would (attach, then take what Detach says is left), and
// its own dump, written by its Insert rather than by a stream's formatter,
// and an address as dumps write it.
#ifndef QUON_TESTS_SUPPORT_OBSERVE_H
#define QUON_TESTS_SUPPORT_OBSERVE_H

#include <quon/object.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace quon_test {

inline unsigned int CountOf(Attachment const& object) {
  object.Attach();
  return object.Detach();
}

inline unsigned int CountOf(Attachment const* object) { return CountOf(*object); }

template <class T>
std::string DumpOf(T const& object) {
  std::ostringstream out;
  object.Insert(out);
  return out.str();
}

// An address as every dump writes it, whatever the standard library and the
// stream's flags: "0" for null, else "0x" and lowercase hexadecimal digits.
inline std::string AddressText(void const* address) {
  if (address == nullptr) return "0";
  std::ostringstream out;
  out << std::hex << reinterpret_cast<std::uintptr_t>(address);
  return "0x" + out.str();
}

}  // namespace quon_test

#endif  // QUON_TESTS_SUPPORT_OBSERVE_H
