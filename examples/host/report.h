// SPDX-License-Identifier: MIT
// Printing diagnostics as `file:line:column: error CODE: message`, followed
// by the source line and a caret line under the span. An error of code 0 is
// a note that tells more of the error before it (such as one call of the
// trace that led to a run-time fault): it prints as `note: message`, and
// only when that error printed.
//
// As the plug-in contract (quon/plugin.h) says: the tags are byte offsets
// into the text of the module named by the tag's handle (a `Quon::Module`,
// the module at hand when null), and the message is the error's items joined
// by ": ". Lines and columns count from 1; columns count characters (UTF-8
// code points, an invalid byte counting as one). Paths, messages and source
// lines are written as `Visible` shows them (visible.h), so that a program
// cannot forge a diagnostic or take over the terminal through them.
#ifndef QUON_RUN_REPORT_H
#define QUON_RUN_REPORT_H

#include <quon/quon.h>

#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace quon_run {

// Where `offset` lies in `text`: 1-based line, 1-based column, and the
// offsets of that line's start and end (without its line break). `walked`
// is where the count of columns stopped: the first character start at or
// after `offset`.
struct Place {
  unsigned line = 1;
  unsigned column = 1;
  std::size_t line_start = 0;
  std::size_t line_end = 0;
  std::size_t walked = 0;
};
// Counts from the start of `text`, or on from `from` (an earlier result for
// the same text) when `offset` is not before `from.walked`, so that errors
// in order along a long line cost one walk of it in all.
Place Locate(std::string_view text, std::size_t offset, Place const& from = Place());

// Prints errors, each once: an imported module's errors come back with
// every module that imports it.
class Reporter {
 public:
  explicit Reporter(std::ostream& out) : out_(out) {}

  // The name that stands for the file of `module`, which has no path (such
  // as "<stdin>"). The module must outlive the reporter.
  void Name(Quon::Module const& module, std::string const& name);
  // The path of `module`, else its name, else "<input>".
  std::string FileOf(Quon::Module const& module) const;

  // Prints every error of `module`; a tag without a handle means `module`.
  void Print(Quon::Module const& module);
  // Prints one error; a tag without a handle means `module`. False when it
  // was printed before and so was not printed again (notes always print).
  bool Print(Quon::Error const& error, Quon::Module const& module);
  // Prints an error that belongs to no module as `file: error CODE: message`.
  void Print(Quon::Error const& error, std::string const& file);
  // Prints `file: error: message`, for a problem of `module` that the
  // plug-in gave no error for.
  void Problem(Quon::Module const& module, std::string const& message);
  // Says that `module` was compiled without its text, which `read` gives
  // (false when it cannot): the first error shown with a place in it gives
  // the module its text first, so that it shows as it would have. The
  // module must outlive the reporter.
  void Defer(Quon::Module& module, std::function<bool(std::string&)> read);

 private:
  std::ostream& out_;
  // The text of `module`: its own, or the one read for it when it was
  // deferred (kept here, so that it is held once).
  std::string_view Supply(Quon::Module const& module);

  std::map<Quon::Module const*, std::string> names_;
  std::map<Quon::Module const*, std::pair<Quon::Module*, std::function<bool(std::string&)>>>
      deferred_;
  std::map<Quon::Module const*, std::string> texts_;  // read for deferred modules
  std::set<std::tuple<void const*, unsigned, unsigned, unsigned, std::string>> printed_;
  // The module of the last error printed with a position, and that place.
  Quon::Module const* located_ = nullptr;
  Place place_;
};

}  // namespace quon_run

#endif  // QUON_RUN_REPORT_H
