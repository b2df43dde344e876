// SPDX-License-Identifier: MIT
// The text hash of the name table: its values are part of the interface, so
// it is fixed. Internal to the library.
#ifndef QUON_SRC_RUNTIME_TEXT_HASH_H
#define QUON_SRC_RUNTIME_TEXT_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quon {
namespace text_hash {

inline std::uint32_t RotateLeft5(std::uint32_t value) noexcept {
  return (value << 5) | (value >> 27);
}

// The 4 bytes at `bytes` as a little-endian word, whatever the machine's
// byte order.
inline std::uint32_t LittleEndianWord(char const* bytes) noexcept {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap32(word);
#endif
  return word;
}

// The 0 to 3 bytes past the last whole 4-byte group of a text of `length`
// bytes, as a little-endian word whose missing high bytes are zero. The
// text must end in a NUL: a missing byte is read as the NUL at
// `text + length`, which spares a branch on the length.
inline std::uint32_t TailWord(char const* text, std::size_t length) noexcept {
  std::size_t const left = length & 3;
  char const* const tail = text + (length - left);
  auto const byte = [tail](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(tail[i])};
  };
  return byte(0) | byte(left > 1 ? 1 : left) << 8 | byte(left > 2 ? 2 : left) << 16;
}

// The hash of the `length` bytes at `text`, which end in a NUL: h = length;
// then h = rotl(h, 5) ^ w for every whole 4-byte little-endian group w and
// once more for the 0 to 3 bytes left over, zero-padded. Reads no byte past
// the NUL.
inline std::uint32_t Of(char const* text, std::size_t length) noexcept {
  std::uint32_t hash = static_cast<std::uint32_t>(length);
  char const* const whole = text + (length & ~std::size_t{3});
  for (char const* word = text; word != whole; word += 4) {
    hash = RotateLeft5(hash) ^ LittleEndianWord(word);
  }
  return RotateLeft5(hash) ^ TailWord(text, length);
}

}  // namespace text_hash
}  // namespace Quon

#endif  // QUON_SRC_RUNTIME_TEXT_HASH_H
