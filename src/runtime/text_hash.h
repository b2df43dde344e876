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

// The hash of `length` bytes at `text`: h = length; then h = rotl(h, 5) ^ w
// for every whole 4-byte little-endian group w and once more for the 0 to 3
// bytes left over, zero-padded. Reads no byte past `text + length`.
inline std::uint32_t Of(char const* text, std::size_t length) noexcept {
  std::uint32_t hash = static_cast<std::uint32_t>(length);
  char const* const whole = text + (length & ~std::size_t{3});
  for (; text != whole; text += 4) hash = RotateLeft5(hash) ^ LittleEndianWord(text);
  auto const byte = [text](int i) { return std::uint32_t{static_cast<unsigned char>(text[i])}; };
  std::uint32_t tail = 0;
  switch (length & 3) {
    case 3:
      tail = byte(2) << 16;
      [[fallthrough]];
    case 2:
      tail |= byte(1) << 8;
      [[fallthrough]];
    case 1:
      tail |= byte(0);
      break;
    default:
      break;
  }
  return RotateLeft5(hash) ^ tail;
}

}  // namespace text_hash
}  // namespace Quon

#endif  // QUON_SRC_RUNTIME_TEXT_HASH_H
