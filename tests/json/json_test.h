// SPDX-License-Identifier: MIT
// What the JSON plug-in's tests share: the plug-in loaded once as a host
// loads it, and a module compiled with it, told as the canonical text of
// its value or as its first diagnostic.
#ifndef QUON_TESTS_JSON_JSON_TEST_H
#define QUON_TESTS_JSON_JSON_TEST_H

#include <quon/plugin.h>

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

#include "support/loaded_plugin.h"

namespace quon_test {

inline LoadedPlugin const& JsonPlugin() {
  static LoadedPlugin const plugin(QUON_TEST_PLUGIN);
  return plugin;
}

// `value` as compact JSON: keys in order, numbers in their shortest form
// ("-0", "1e+100"), strings with only '"', '\' and the control characters
// escaped, other bytes as they are.
inline void WriteJson(std::string& out, Quon::Value const* value) {
  if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    char digits[32];
    auto const end = std::to_chars(digits, digits + sizeof digits, number->GetValue()).ptr;
    out.append(digits, end);
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(value)) {
    out += '"';
    for (char c : std::string_view(text->GetValue())) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char const hex[] = "0123456789abcdef";
        out += "\\u00";
        out += hex[(c >> 4) & 15];
        out += hex[c & 15];
      } else {
        out += c;
      }
    }
    out += '"';
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) {
    out += boolean->GetValue() ? "true" : "false";
  } else if (dynamic_cast<Quon::Nothing const*>(value)) {
    out += "null";
  } else if (auto const* list = dynamic_cast<Quon::List const*>(value)) {
    out += '[';
    for (Quon::Value const* item : list->GetItems()) {
      if (out.back() != '[') out += ',';
      WriteJson(out, item);
    }
    out += ']';
  } else if (auto const* record = dynamic_cast<Quon::Record const*>(value)) {
    out += '{';
    for (std::size_t i = 0; i < record->GetSize(); ++i) {
      if (i > 0) out += ',';
      Quon::Text const key(record->GetKey(i));
      WriteJson(out, &key);
      out += ':';
      WriteJson(out, record->GetValue(i));
    }
    out += '}';
  } else {
    out += "?";
  }
}

// The outcome of compiling `text` with `interpreter`: the value's compact
// JSON, or "error CODE at OFFSET-EXTENT: MESSAGE", followed by
// "; note at OFFSET: MESSAGE" for each note.
inline std::string Outcome(Quon::Interpreter& interpreter, std::string_view text) {
  Quon::Module module("doc", "doc.json");
  module.SetText(text);
  if (!interpreter.Compile(module)) {
    std::string out;
    for (Quon::Error const& error : module.GetErrors()) {
      if (error.GetHandle() != &module) return "a diagnostic that names another module";
      if (error.GetCode() == 0) {
        out += "; note at " + std::to_string(error.GetOffset()) + ": " + Quon::MessageOf(error);
      } else {
        out += "error " + std::to_string(error.GetCode()) + " at " +
               std::to_string(error.GetOffset()) + "-" + std::to_string(error.GetExtent()) + ": " +
               Quon::MessageOf(error);
      }
    }
    return out;
  }
  if (!interpreter.Execute(module) || !module.IsExecuted()) return "not executed";
  std::string out;
  WriteJson(out, Quon::FindValue(*module.GetExports(), ""));
  return out;
}

}  // namespace quon_test

#endif  // QUON_TESTS_JSON_JSON_TEST_H
