// SPDX-License-Identifier: MIT
// `file:` URIs and paths.
#include "documents/uri.h"

namespace quon_lsp {

namespace {

// Turns `file:` URIs into paths and back. `PathOfUri` checks scheme and authority, drops query and
// fragment and then decodes the escapes, giving the empty string at each refusal; `UriOfPath`
// escapes byte by byte, so an absolute path without NUL bytes survives the round trip.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string PathOfUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::string();
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = uri[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return std::string();
  }
  std::string_view rest = uri.substr(scheme.size());
  std::size_t const slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view const authority = rest.substr(0, slash);
  if (!authority.empty() && authority != "localhost") return std::string();
  rest = rest.substr(slash);
  // Cut before decoding, so that an escaped '?' (%3F) or '#' (%23) stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size() || HexValue(rest[i + 1]) < 0 || HexValue(rest[i + 2]) < 0) {
      return std::string();
    }
    path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
    i += 2;
  }
  // Looked for after decoding, since %00 is what yields it.
  if (path.find('\0') != std::string::npos) return std::string();
  return path;
}

std::string UriOfPath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // Made unsigned because `char` may be signed, and a negative value shifted would index outside
    // `kDigits`. Byte 0xC3 becomes "%C3".
    auto const byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      uri += c;
    } else {
      uri += '%';
      uri += kDigits[byte >> 4];
      uri += kDigits[byte & 0xF];
    }
  }
  return uri;
}

}  // namespace quon_lsp
