// SPDX-License-Identifier: MIT
// Escaping text for the terminal.
#include "visible.h"

namespace quon_run {

std::size_t Utf8Length(std::string_view text) noexcept {
  // A byte past the end reads as 0, which is no continuation byte, so a sequence cut short is
  // refused without a length check.
  auto at = [text](std::size_t j) -> unsigned {
    return j < text.size() ? static_cast<unsigned char>(text[j]) : 0u;
  };
  auto continues = [&](std::size_t j, unsigned low = 0x80, unsigned high = 0xBF) {
    return at(j) >= low && at(j) <= high;
  };
  if (text.empty()) return 0;
  unsigned lead = at(0);
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // After E0 a lower second byte would be overlong; after ED a higher one would encode a
    // surrogate, U+D800 to U+DFFF.
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // The same for four bytes: the bound after F0 keeps out overlong forms, the one after F4 code
    // points above U+10FFFF.
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

namespace {

void AppendHex(unsigned char byte, std::string& out) {
  char const digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

}  // namespace

std::size_t AppendVisible(std::string_view text, std::string& out) {
  std::size_t const length = Utf8Length(text);
  auto const lead = static_cast<unsigned char>(text[0]);
  if (length == 0) {
    AppendHex(lead, out);
    // Only the lead is taken, and the next byte is judged afresh: E2 82 41 becomes `\xe2\x82A`.
    return 1;
  }
  if (length == 1) {
    if (lead == '\n') {
      out += "\\n";
    } else if (lead == '\r') {
      out += "\\r";
    } else if ((lead < 0x20 && lead != '\t') || lead == 0x7F) {
      AppendHex(lead, out);
    } else {
      out += text[0];
    }
    return 1;
  }
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
    AppendHex(lead, out);
    AppendHex(static_cast<unsigned char>(text[1]), out);
    return 2;
  }
  out.append(text.data(), length);
  return length;
}

std::string Visible(std::string_view text) {
  std::string out;
  // A lower bound, since no character's visible form is shorter than its bytes.
  out.reserve(text.size());
  while (!text.empty()) text.remove_prefix(AppendVisible(text, out));
  return out;
}

}  // namespace quon_run
