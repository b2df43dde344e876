// SPDX-License-Identifier: MIT
// The diagnostics of the Qn language: its error codes and the collector
// into which the lexer, the parser and the phases report while one module
// compiles (each through its own `OnError` hook).
//
// Every error's details end with the message as its last item; the items
// before it, if any, are context (a token's lexeme and code, as
// `Quon::Token::GetError` puts them), which `Diagnostics::Report` drops, so
// that a module's errors carry their message alone.
#ifndef QN_DIAGNOSTICS_H
#define QN_DIAGNOSTICS_H

#include <quon/plugin.h>

#include <string>
#include <vector>

namespace qn {

// Error codes, by the step that finds them.
enum Code : unsigned {
  // Not an error: a note that follows an error and tells more of it (one
  // call of the trace that led to a run-time fault).
  kNote = 0,
  // `Execute` of a module that was never compiled: the shared ready state's
  // code, with a message of Qn's.
  kNotCompiled = 1,
  // The text ended inside a statement: the code that the plug-in protocol
  // gives it, on which a host continues an interactive entry.
  kUnexpectedEnd = Quon::IncompleteEntryCode,
  kTooManyErrors = 9,
  kOutOfMemory = 10,
  kTextTooLarge = 11,
  kTooManyRegisters = 12,  // a function needs more registers than a frame has
  kTextUnreadable = 13,    // the host's source of the text failed while it was read
  // lexer
  kUnexpectedCharacter = 100,
  kUnterminatedString = 101,
  kBadEscape = 102,
  kBadUtf8 = 103,
  kNumberOutOfRange = 104,
  kNameTooLong = 105,
  // parser
  kExpected = 200,
  kTooDeep = 201,
  kMisplaced = 202,
  // resolve
  kUnknownName = 300,
  kDuplicate = 301,
  kImportFailed = 302,
  kImportCycle = 303,
  kAmbiguous = 304,
  kImportHasErrors = 305,
  kUsedBeforeDefinition = 306,
  // check
  kOperandType = 400,
  kArgumentCount = 401,
  kNotCallable = 402,
  kConditionType = 403,
  kArgumentType = 404,
  // run
  kDivisionByZero = 500,
  kRecursionTooDeep = 501,
  kRuntimeType = 502,
  kRuntimeArgumentCount = 503,
  kUndefinedValue = 504,
  kStringTooLong = 505,
  kImportFailedToRun = 506,
  kModuleGone = 507,
  kTimeLimit = 508,
  kInterrupted = 509,  // the host asked the plug-in to stop (quon_plugin_interrupt)
  // a builtin given a value of the right kind that it cannot use: an index
  // that is no whole number, a text that is no number, ...
  kBadArgument = 520,
  kBadIndex = 510,  // an index or slice bound that is not an integer, or out of range
  kNoField = 511,   // a record read at a key it does not have
};

// The errors of one compilation. It gives up after `kLimit` errors:
// `Report` then adds one "too many errors" error and throws `Overflow`,
// which the interpreter catches to end the compilation.
class Diagnostics {
 public:
  static constexpr std::size_t kLimit = 20;
  struct Overflow {};

  explicit Diagnostics(Quon::Module& module) : module_(module) {}

  void Report(Quon::Error const& error);
  // Copies errors found elsewhere (an imported module's), without limit;
  // they stand just before the next error reported (the import's own).
  void Adopt(Range<Quon::Error const> errors);

  bool empty() const { return errors_.empty(); }
  // The errors by their place in the module, those at one place in the
  // order found; errors without a place come last.
  std::vector<Quon::Error> errors() const;

 private:
  Quon::Module& module_;
  std::vector<Quon::Error> errors_;
  std::vector<unsigned> places_;  // by error: where it sorts
  std::size_t adopted_ = 0;       // how many at the end still wait for a place
  std::size_t reported_ = 0;
};

// An error with `code` at `tag` whose one item is `message`.
Quon::Error MakeError(unsigned code, Quon::Tag const& tag, std::string const& message);

}  // namespace qn

#endif  // QN_DIAGNOSTICS_H
