// SPDX-License-Identifier: MIT
/// \file
/// The plug-in contract: how a host finds a language in a shared object, who
/// owns what it hands out, what may be thrown from where, and how a host
/// turns a plug-in's errors into messages. Not included by `quon/quon.h`;
/// plug-ins and hosts include `<quon/plugin.h>`, which includes it.
///
/// A plug-in is a shared object (a CMake `MODULE` library) that exports two
/// functions with C linkage and default visibility, and should keep every
/// other symbol hidden (`-fvisibility=hidden`):
///
///   extern "C" int quon_plugin_version(void);
///   extern "C" Quon::Library* quon_plugin_library(void);
///
/// and may export a third, `extern "C" char const* quon_plugin_about(void)`,
/// giving its name and version for a host's `--version`. `QUON_PLUGIN`
/// defines all three:
///
///   Quon::Library* NewLanguage();         // one reference for the caller
///   QUON_PLUGIN(NewLanguage, "sums 1.0")  // at namespace scope, once
///
/// and may export a fourth, `extern "C" void quon_plugin_interrupt(void)`,
/// which `QUON_PLUGIN_INTERRUPT` defines (see **Interrupts** below).
///
/// **Handshake.** The host loads the object (`dlopen`), finds both entry
/// points (`dlsym` with `PluginVersionSymbol` and `PluginLibrarySymbol`) and
/// calls `quon_plugin_version` first: it returns the `QUON_VERSION_MAJOR`
/// that the plug-in was compiled with, and a host refuses a plug-in of
/// another major version without calling anything else of it. Loading has
/// run code of the object already: `dlopen` runs its static constructors,
/// and those of the libraries it needs, before any entry point is found, so
/// the check guards against a mismatched interface, never against the code
/// of the object. A host loads only plug-ins it trusts, from absolute paths
/// (a relative one is resolved against the current directory).
/// `quon_plugin_library` then returns the plug-in's `Library` object with one
/// reference that the caller gives back with `Release` (or null when the
/// plug-in cannot work). The host asks that object for
/// `Library::GetInterfaceID()` with `QueryInterface`, which adds a reference
/// of its own, and gets each interpreter from `NewInterpreter` with one
/// reference, given back with `Detach`. Everything an interpreter made
/// (modules' states, values, the interpreter itself) is given back before the
/// last `Release` of the library and before the object is unloaded.
///
/// **Exceptions.** The entry points, `QueryInterface`, `AddRef`, `Release`
/// and every destructor throw nothing. `NewInterpreter` may throw
/// `std::bad_alloc`. `Compile` and `Execute` report a program's problems as
/// errors of the module's state and return false; besides `std::bad_alloc`
/// the only exception they may let out is a `Quon::Error` (the default
/// `Component::OnError` and `Quon::OnError` raise one), which a host shows as
/// a diagnostic of the module. Dumps (`Insert`) record stream failures in the
/// stream and throw only `std::bad_alloc`. A host guards every call anyway:
/// `quon-run` turns any exception that escapes into a message and an exit
/// status instead of aborting.
///
/// **Diagnostics.** A failed compile or run leaves its errors in the module's
/// state (`Module::GetErrors`). A host shows an error as
/// `file:line:column: error CODE: message` where
/// - the message is `MessageOf(error)`: the error's items joined by ": ", so
///   `error << "unknown name" << name` shows `unknown name: x`. Every item is
///   for the user. `Token::GetError` starts an error with two items of
///   context for the plug-in (the lexeme and the token's code in decimal):
///   before reporting such an error, a plug-in starts it again without them,
///   `Quon::Error(error.GetCode(), error.GetTag())`, or builds it as
///   `Quon::Error(code, token.GetTag())` in the first place. `Node::GetError`
///   adds no items.
/// - the tag's offset and extent are byte offsets into the module's text, of
///   the first byte of the span and one past its last; the no-position tag
///   means the whole module.
/// - the tag's handle is null (the module being compiled or run) or points to
///   the `Quon::Module` whose text the offsets refer to, which lives at least
///   as long as the interpreter (an imported module, for instance).
/// - an error of code 0 is a note that tells more of the error before it
///   (one call of the trace that led to a run-time fault, say); a host shows
///   it as `file:line:column: note: message`, and only when it showed that
///   error.
///
/// **Interrupts.** A plug-in that can stop a run on request exports
/// `quon_plugin_interrupt` (`PluginInterruptSymbol`). A host calls it from a
/// signal handler (SIGINT, when the user presses Ctrl-C) or from another
/// thread, at any moment; it must be async-signal-safe, so it only stores to
/// a lock-free `std::atomic<bool>` of the plug-in and returns. The request is
/// for the whole plug-in: whatever its interpreters run then (an `Execute`, a
/// host's call of one of its functions) stops soon after, failing with an
/// error of the plug-in's own that says it was interrupted, and the call
/// returns as after any other fault. A request made while nothing runs is
/// dropped when the next run starts. A host whose plug-in has no such entry
/// point leaves SIGINT to its default action.
///
/// **Interactive entries.** A host that reads a session entry by entry
/// (`quon-run -i`) sets the interpreter's option 1 to "1" and compiles each
/// entry as a module of its own. Whether an entry is complete is the
/// plug-in's answer, not the host's: when the text ended before what it
/// began did (an open bracket, a trailing operator, `let x =`), the plug-in
/// reports an error of code `IncompleteEntryCode` placed at the end of the
/// text (an empty span after its last token, where only space and comments
/// follow), whose message says "unexpected end of input". When every error of a compile is of that code
/// (notes aside), the host reads another line, appends it after a line
/// break and compiles the whole text again as a new module; at the end of
/// input it reports those errors as they are. Any other error, alone or
/// beside them, is reported at once: the entry is finished, however wrong.
/// Text that no later line can complete (a string that must close on its
/// line) is such another error. A plug-in may report the code outside
/// sessions too, for a file that ends early; there it is an error like any
/// other.
#ifndef QUON_PLUGIN_H
#define QUON_PLUGIN_H

#include <string>

#include "quon/quon.h"

/// \def QUON_PLUGIN_EXPORT
/// Gives an entry point default visibility in a plug-in built with hidden
/// visibility.
#if defined(_WIN32)
#define QUON_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QUON_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/// The entry points a host looks up in a plug-in.
extern "C" {
/// The `QUON_VERSION_MAJOR` the plug-in was compiled with. Called first.
int quon_plugin_version(void);
/// The plug-in's library object with one reference for the caller (given
/// back with `Release`), or null.
Quon::Library* quon_plugin_library(void);
/// Optional: the plug-in's name and version as one line of text, such as
/// "Qn 0.1.0"; static storage, never null.
char const* quon_plugin_about(void);
/// Optional: asks what the plug-in runs now to stop (see **Interrupts**).
/// Async-signal-safe; may be called from any thread.
void quon_plugin_interrupt(void);
}

/// \def QUON_PLUGIN(library, about)
/// Defines the plug-in's entry points, once, at namespace scope:
/// `quon_plugin_version` returns `QUON_VERSION_MAJOR`, `quon_plugin_library`
/// returns `library()`, a call of a function (or function object) that
/// returns a `Quon::Library*` with one reference for the caller, and
/// `quon_plugin_about` returns the string literal `about`.
#define QUON_PLUGIN(library, about)                                                                \
  extern "C" QUON_PLUGIN_EXPORT int quon_plugin_version(void) { return QUON_VERSION_MAJOR; }       \
  extern "C" QUON_PLUGIN_EXPORT ::Quon::Library* quon_plugin_library(void) { return (library)(); } \
  extern "C" QUON_PLUGIN_EXPORT char const* quon_plugin_about(void) { return about; }              \
  static_assert(true, "QUON_PLUGIN(...) is followed by a semicolon")

/// \def QUON_PLUGIN_INTERRUPT(function)
/// Defines the optional entry point `quon_plugin_interrupt`, once, at
/// namespace scope, as a call of `function()`, which must be
/// async-signal-safe (it stores to a lock-free atomic flag and returns):
///
///   void RequestStop() noexcept { stop.store(true); }
///   QUON_PLUGIN_INTERRUPT(RequestStop);
#define QUON_PLUGIN_INTERRUPT(function)                                            \
  extern "C" QUON_PLUGIN_EXPORT void quon_plugin_interrupt(void) { (function)(); } \
  static_assert(true, "QUON_PLUGIN_INTERRUPT(...) is followed by a semicolon")

namespace Quon {

/// The names a host passes to `dlsym`.
///@{
inline constexpr char PluginVersionSymbol[] = "quon_plugin_version";
inline constexpr char PluginLibrarySymbol[] = "quon_plugin_library";
inline constexpr char PluginAboutSymbol[] = "quon_plugin_about";
inline constexpr char PluginInterruptSymbol[] = "quon_plugin_interrupt";
///@}

/// The types of the entry points, for the results of `dlsym`.
///@{
using PluginVersionFunction = int (*)();
using PluginLibraryFunction = Library* (*)();
using PluginAboutFunction = char const* (*)();
using PluginInterruptFunction = void (*)();
///@}

/// The error code that says that the text ended before an entry did (see
/// **Interactive entries**): the entry goes on on the next line.
inline constexpr unsigned IncompleteEntryCode = 8;

/// The message a host shows for `error`: its items joined by ": " (empty
/// when it has none). `Quon::Error(7) << "unknown name" << "x"` gives
/// "unknown name: x".
inline std::string MessageOf(Error const& error) { return error.GetDetails(": "); }

}  // namespace Quon

#endif  // QUON_PLUGIN_H
