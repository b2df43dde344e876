// SPDX-License-Identifier: MIT
// The JSON plug-in fed any bytes, through what a host sees: the plug-in's
// library object, a new interpreter and `Compile` on a module whose text is
// the input. Nothing may crash or escape as an exception; a module either
// compiles, to a value exported under the empty name, or lists its errors
// inside its own text; and a value written back as JSON compiles to the
// same value (the same text written again).
#include <quon/plugin.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "support/check.h"
#include "support/lang.h"

namespace {

using quon_fuzz::Require;

// `value` as JSON: keys in order, numbers in their shortest form, strings
// with '"', '\' and the control characters escaped. Recursive: documents
// nest at most the interpreter's limit, 1000 levels.
void Write(std::string& out, Quon::Value const* value) {
  if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number->GetValue()).ptr);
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
    for (std::size_t i = 0; i < list->GetSize(); ++i) {
      if (i > 0) out += ',';
      Write(out, list->GetItems().first[i]);
    }
    out += ']';
  } else if (auto const* record = dynamic_cast<Quon::Record const*>(value)) {
    out += '{';
    for (std::size_t i = 0; i < record->GetSize(); ++i) {
      if (i > 0) out += ',';
      Quon::Text const key(record->GetKey(i));
      Write(out, &key);
      out += ':';
      Write(out, record->GetValue(i));
    }
    out += '}';
  } else {
    Require(false, "a document holds only the shared value classes");
  }
}

// Compiles `text`; the value written as JSON, or empty when it did not
// compile (its errors checked).
std::string CompileAndWrite(Quon::Interpreter& interpreter, std::string const& text) {
  auto const module = Quon::Adopt(new Quon::Module("fuzz"));
  module->SetText(text);
  bool const compiled = interpreter.Compile(*module);
  Require(compiled == module->IsCompiled(), "Compile says whether the module compiled");
  if (!compiled) {
    quon_fuzz::RequireErrorsInside(*module, text.size());
    Require(module->GetErrors().begin()->GetCode() != 0, "the first diagnostic has a code");
    return std::string();
  }
  Quon::Value const* value = Quon::FindValue(*module->GetExports(), "");
  Require(value != nullptr, "a compiled document exports its value under the empty name");
  std::string written;
  Write(written, value);
  Require(interpreter.Execute(*module) && module->IsExecuted(), "a compiled document executes");
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  auto const interpreter = Quon::Adopt(quon_fuzz::LanguageLibrary().NewInterpreter());
  Require(static_cast<bool>(interpreter), "the library makes interpreters");
  try {
    std::string const written = CompileAndWrite(*interpreter, text);
    if (!written.empty()) {
      std::string const again = CompileAndWrite(*interpreter, written);
      quon_fuzz::RequireEqual(again, written, "a document written back reads as itself");
    }
  } catch (Quon::Error const& error) {
    std::fprintf(stderr, "Compile raised a Quon::Error (code %u): %s\n", error.GetCode(),
                 error.GetDetails(" | ").c_str());
    std::abort();
  } catch (std::exception const& error) {
    std::fprintf(stderr, "Compile raised %s\n", error.what());
    std::abort();
  }
  return 0;
}
