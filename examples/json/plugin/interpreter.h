// SPDX-License-Identifier: MIT
// The JSON interpreter: compiles a module whose text is one JSON document
// into that document's value, which the module exports under the empty
// name, so that a host reads it with `Quon::FindValue(*module.GetExports(),
// "")`. There is nothing to run: executing a compiled module only marks it
// executed. docs/json.md is the reference.
#ifndef QUON_JSON_PLUGIN_INTERPRETER_H
#define QUON_JSON_PLUGIN_INTERPRETER_H

#include <quon/plugin.h>

#include <cstddef>
#include <iosfwd>

namespace json {

// The interpreter's options, as hosts know them (`SetOption` and
// `GetOption`, the value as decimal text).
//   2 (`Quon::MemoryBudgetOption`): the memory budget of each compile, in
//      bytes (1 GiB unless set); a document whose values would need more is
//      refused with "out of memory".
//   100: how deep arrays and objects may nest (1000 unless set). The
//      plug-in's own options start at 100, leaving the small numbers to
//      the ones every plug-in shares.
inline constexpr unsigned kMemoryOption = Quon::MemoryBudgetOption;
inline constexpr unsigned kDepthOption = 100;
inline constexpr std::size_t kDefaultMemory = std::size_t{1} << 30;
inline constexpr std::size_t kDefaultDepth = 1000;

// Counted; `Library::NewInterpreter` hands out new ones with one reference.
// One made for a host's loader holds a reference on it; a document imports
// nothing, so it never asks it for anything, and no interpreter of this
// plug-in reads a file.
class Interpreter final : public Quon::Interpreter {
 public:
  explicit Interpreter(Quon::Loader* loader = nullptr);
  ~Interpreter() override;
  Interpreter(Interpreter const&) = delete;
  Interpreter& operator=(Interpreter const&) = delete;

  // Installs the document's value (stage 1), or a failed state holding the
  // first problem of the text (and, for a string that is not closed, a note
  // where it opened). True when it compiled. Throws only std::bad_alloc.
  bool Compile(Quon::Module& module) override;
  // Marks a compiled module executed; false for one that is not compiled.
  bool Execute(Quon::Module& module) override;
  bool GetOption(unsigned int option, std::ostream& value) const override;
  bool SetOption(unsigned int option, std::istream& value) override;

 private:
  Quon::Handle<Quon::Loader> loader_;
  std::size_t memory_ = kDefaultMemory;
  std::size_t depth_ = kDefaultDepth;
};

}  // namespace json

#endif  // QUON_JSON_PLUGIN_INTERPRETER_H
