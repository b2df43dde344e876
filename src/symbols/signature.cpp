// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "quon/symbols.h"

namespace Quon {

namespace {

// The largest value a part position can take.
constexpr std::size_t kMaxOffset = 0xFFFF;

std::size_t LengthOf(Substring<char const> part) noexcept { return part.size(); }

// Eight bytes from `at` as a number whose order is that of the bytes read
// one by one as unsigned values: the first byte is the most significant.
inline std::uint64_t WordAt(char const* at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The order of std::string, unsigned bytes first to last and a proper prefix
// first, eight bytes at a time: keys of one environment tend to share long
// prefixes, and a call out to the C library's compare costs more than the
// comparison itself for texts this short.
bool Less(std::string const& a, std::string const& b) noexcept {
  std::size_t const shorter = a.size() < b.size() ? a.size() : b.size();
  char const* const x = a.data();
  char const* const y = b.data();
  std::size_t at = 0;
  for (; at + 8 <= shorter; at += 8) {
    std::uint64_t const u = WordAt(x + at);
    std::uint64_t const v = WordAt(y + at);
    if (u != v) return u < v;
  }
  for (; at < shorter; ++at) {
    auto const u = static_cast<unsigned char>(x[at]);
    auto const v = static_cast<unsigned char>(y[at]);
    if (u != v) return u < v;
  }
  return a.size() < b.size();
}

}  // namespace

Signature::Signature()
    : Signature(Substring<char const>(), Substring<char const>(), Substring<char const>()) {}

Signature::Signature(Substring<char const> name)
    : Signature(name, Substring<char const>(), Substring<char const>()) {}

Signature::Signature(Substring<char const> name, Substring<char const> type)
    : Signature(name, type, Substring<char const>()) {}

Signature::Signature(Substring<char const> name, Substring<char const> type,
                     Substring<char const> module) {
  std::size_t const name_length = LengthOf(name);
  std::size_t const type_length = LengthOf(type);
  // Positions are 16-bit: refuse what would not fit instead of truncating.
  if (name_length + 1 > kMaxOffset || name_length + type_length + 2 > kMaxOffset) {
    throw std::length_error("Quon::Signature: name or type too long");
  }
  type_offset = static_cast<unsigned short>(name_length + 1);
  module_offset = static_cast<unsigned short>(name_length + type_length + 2);
  parts.assign(module_offset + LengthOf(module), '\0');
  if (name_length) std::memcpy(&parts[0], name.first, name_length);
  if (type_length) std::memcpy(&parts[type_offset], type.first, type_length);
  if (!module.empty()) std::memcpy(&parts[module_offset], module.first, module.size());
}

Signature::Signature(Signature const& other) = default;

Signature& Signature::operator=(Signature const& other) {
  // Copy the string first: if that fails, this signature stays whole.
  std::string copy(other.parts);
  parts.swap(copy);
  type_offset = other.type_offset;
  module_offset = other.module_offset;
  return *this;
}

Signature::~Signature() = default;

Substring<char const> Signature::GetName() const noexcept {
  return Substring<char const>(parts.data(), parts.data() + type_offset - 1);
}

Substring<char> Signature::GetName() noexcept {
  return Substring<char>(&parts[0], &parts[0] + type_offset - 1);
}

Substring<char const> Signature::GetType() const noexcept {
  return Substring<char const>(parts.data() + type_offset, parts.data() + module_offset - 1);
}

Substring<char> Signature::GetType() noexcept {
  return Substring<char>(&parts[0] + type_offset, &parts[0] + module_offset - 1);
}

Substring<char const> Signature::GetModule() const noexcept {
  return Substring<char const>(parts.data() + module_offset, parts.data() + parts.size());
}

Substring<char> Signature::GetModule() noexcept {
  return Substring<char>(&parts[0] + module_offset, &parts[0] + parts.size());
}

bool operator<(Signature const& a, Signature const& b) noexcept { return Less(a.parts, b.parts); }

bool operator==(Signature const& a, Signature const& b) noexcept { return a.parts == b.parts; }

}  // namespace Quon
