// SPDX-License-Identifier: MIT
// The example language compiled and run on any bytes, through what a host
// sees (the plug-in's library object, a new interpreter, `Compile` and
// `Execute`), each input within a memory budget of 64 MiB and a time budget
// of 200 ms set through the interpreter's options. Nothing may crash or
// escape as an exception; a run either ends or reports its fault as errors
// that point into the module's text (or nowhere), with a code of a run-time
// fault or of running out of a budget, followed by notes; and once the
// module is gone, the memory it held is all given back to the
// interpreter's account.
//
// Imports are turned off (every "import" becomes "imp0rt"), because an
// import reads the file it names; what programs print is thrown away.
#include <quon/plugin.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "front/diagnostics.h"
#include "support/budget.h"
#include "support/check.h"
#include "support/lang.h"

namespace {

using quon_fuzz::Require;

// Takes every character and keeps none.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(char const*, std::streamsize count) override { return count; }
};

void SetOption(Quon::Interpreter& interpreter, unsigned option, char const* value) {
  std::istringstream text(value);
  Require(interpreter.SetOption(option, text), "the interpreter takes its budgets");
}

// The errors of a run that failed: a fault of running (or of a budget)
// first, then its notes.
void CheckFault(Quon::Module const& module, std::size_t length) {
  quon_fuzz::RequireErrorsInside(module, length);
  unsigned const code = module.GetErrors().begin()->GetCode();
  Require(code == qn::kOutOfMemory || (code >= qn::kDivisionByZero && code < 600),
          "a run fails with a fault of running or of a budget");
  for (Quon::Error const& error : module.GetErrors()) {
    Require(&error == module.GetErrors().begin() || error.GetCode() == qn::kNote,
            "the fault's notes follow it");
  }
}

// The bytes `interpreter`'s memory account holds now.
std::size_t Held(Quon::Interpreter const& interpreter) {
  std::ostringstream value;
  Require(interpreter.GetOption(qn::budget::kMemoryUsedOption, value),
          "the interpreter tells what its account holds");
  return static_cast<std::size_t>(std::stoull(value.str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const text =
      quon_fuzz::WithoutImports(std::string(reinterpret_cast<char const*>(data), size));
  Discard discard;
  std::streambuf* const out = std::cout.rdbuf(&discard);
  try {
    auto const interpreter = Quon::Adopt(quon_fuzz::LanguageLibrary().NewInterpreter());
    Require(static_cast<bool>(interpreter), "the library makes interpreters");
    SetOption(*interpreter, qn::budget::kMemoryOption, "67108864");
    SetOption(*interpreter, qn::budget::kTimeOption, "200");
    std::size_t const held = Held(*interpreter);
    {
      // Errors point at the module by its address: it goes first, before
      // the interpreter that made them.
      auto const module = Quon::Adopt(new Quon::Module("fuzz"));
      module->SetText(text);
      if (interpreter->Compile(*module)) {
        bool const ran = interpreter->Execute(*module);
        Require(ran == module->IsExecuted(), "Execute says whether the module ran");
        if (!ran) CheckFault(*module, text.size());
      }
    }
    Require(Held(*interpreter) == held, "the memory a run held is given back");
  } catch (Quon::Error const& error) {
    std::fprintf(stderr, "a Quon::Error escaped (code %u): %s\n", error.GetCode(),
                 error.GetDetails(" | ").c_str());
    std::abort();
  } catch (std::exception const& error) {
    std::fprintf(stderr, "an exception escaped: %s\n", error.what());
    std::abort();
  }
  std::cout.rdbuf(out);
  return 0;
}
