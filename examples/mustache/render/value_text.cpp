// SPDX-License-Identifier: MIT
#include "render/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mustache {
namespace {

// The shortest "%.Ng" text of `number` that reads back as the same double.
void AppendNumber(std::string& out, double number) {
  // Handled before the loop below, as a NaN equals nothing, itself included, and no precision
  // would pass the comparison.
  if (std::isnan(number)) {
    out += "nan";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-inf" : "inf";
    return;
  }
  if (number == 0) {
    out += "0";  // -0 too
    return;
  }
  char buffer[32];
  // 85 gives `8e+01` at precision 1, which reads back as 80, then `85` at precision 2, which
  // matches. Seventeen significant digits identify any double, so the last turn always leaves a
  // usable text. The longest takes 24 characters, well within the buffer.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
    if (std::strtod(buffer, nullptr) == number) break;
  }
  out += buffer;
}

}  // namespace

void AppendText(std::string& out, Quon::Value const* value) {
  // A null value fails all three casts and so adds nothing, which spares callers a check.
  if (auto const* text = dynamic_cast<Quon::Text const*>(value)) {
    Substring<char const> bytes = text->GetValue();
    out.append(bytes.begin(), bytes.end());
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    AppendNumber(out, number->GetValue());
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) {
    out += boolean->GetValue() ? "true" : "false";
  }
}

bool IsFalsy(Quon::Value const* value) {
  if (!value || dynamic_cast<Quon::Nothing const*>(value)) return true;
  if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) return !boolean->GetValue();
  if (auto const* list = dynamic_cast<Quon::List const*>(value)) return list->GetSize() == 0;
  return false;
}

void AppendEscaped(std::string& out, std::string_view text) {
  // Working character by character keeps the `&` of a written entity from being escaped again. An
  // `&lt;` already in the input does become `&amp;lt;`.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
        break;
    }
  }
}

}  // namespace mustache
