// SPDX-License-Identifier: MIT
// The example language's lexer, parser and compile phases fed any bytes,
// through what a host sees: the plug-in's library object, a new interpreter
// and `Compile` on a module whose text is the input. Nothing may crash or
// escape as an exception; a module either compiles or reports its errors as
// diagnostics that point into its own text; and its dump keeps the record
// structure.
//
// Imports are turned off (every "import" becomes "imp0rt"), because an
// import reads the file it names.
#include <quon/plugin.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "support/check.h"
#include "support/lang.h"
#include "support/records.h"

namespace {

using quon_fuzz::Require;

// Every diagnostic of a module that did not compile names a code, besides
// what every error has.
void CheckErrors(Quon::Module const& module, std::size_t length) {
  quon_fuzz::RequireErrorsInside(module, length);
  for (Quon::Error const& error : module.GetErrors()) {
    Require(error.GetCode() != 0, "every diagnostic has a code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const text =
      quon_fuzz::WithoutImports(std::string(reinterpret_cast<char const*>(data), size));
  // Errors point at the module by its address: it goes first, before the
  // interpreter that made them.
  auto const interpreter = Quon::Adopt(quon_fuzz::LanguageLibrary().NewInterpreter());
  Require(static_cast<bool>(interpreter), "the library makes interpreters");
  auto const module = Quon::Adopt(new Quon::Module("fuzz"));
  module->SetText(text);
  try {
    bool const compiled = interpreter->Compile(*module);
    Require(compiled == module->IsCompiled(), "Compile says whether the module compiled");
    if (!compiled) CheckErrors(*module, text.size());
    std::ostringstream dump;
    dump << *module;
    if (quon_fuzz::IsBraceFree(text)) quon_fuzz::RequireWellFormed(dump.str(), "the module");
    std::ostringstream printed;
    printed << Quon::imbue(interpreter.get()) << *module;
    Quon::Interpreter::Clear(printed);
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
