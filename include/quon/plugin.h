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
/// **Imports.** A host decides where imports come from by handing each
/// interpreter a `Quon::Loader` (`quon/modules.h`). A plug-in that can
/// import through one answers `QueryInterface` for
/// `LoadingLibrary::GetInterfaceID()` with its `LoadingLibrary`, whose
/// `NewInterpreter(loader)` makes an interpreter that holds a reference on
/// the loader and asks it for every module that a module it compiles
/// imports. Such an interpreter reads no file itself, not even to resolve a
/// path: everything it imports comes from the loader, and a refusal becomes
/// an error at the import (`PlaceError`). The module it gets is compiled and
/// executed already, the same object for every import of the same module
/// (identity is the loader's); it keeps its reference on it as long as its
/// code uses it. A cycle of imports is refused by the loader with
/// `Loader::cycle` and reported at the import like any refusal. An
/// interpreter made by the plain `Library::NewInterpreter` imports as the
/// language always did (from files, say). `Quon::NewInterpreter(library,
/// loader)` below asks for the right one, and gives null when the plug-in
/// cannot take a loader, so that a host that confines imports never runs a
/// plug-in that would read files behind its back:
///
///   auto interpreter = Quon::Adopt(Quon::NewInterpreter(*library, loader.get()));
///   if (!interpreter) Refuse("this language cannot import through the host");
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

namespace Quon {

/// The names a host passes to `dlsym`.
///@{
inline constexpr char PluginVersionSymbol[] = "quon_plugin_version";
inline constexpr char PluginLibrarySymbol[] = "quon_plugin_library";
inline constexpr char PluginAboutSymbol[] = "quon_plugin_about";
///@}

/// The types of the entry points, for the results of `dlsym`.
///@{
using PluginVersionFunction = int (*)();
using PluginLibraryFunction = Library* (*)();
using PluginAboutFunction = char const* (*)();
///@}

/// The message a host shows for `error`: its items joined by ": " (empty
/// when it has none). `Quon::Error(7) << "unknown name" << "x"` gives
/// "unknown name: x".
inline std::string MessageOf(Error const& error) { return error.GetDetails(": "); }

/// The optional interface of a plug-in whose interpreters import through a
/// host's `Quon::Loader`: what `QueryInterface` gives for
/// `LoadingLibrary::GetInterfaceID()` (with a reference, given back with
/// `Release`). A plug-in's library object usually derives from both
/// `Library` and `LoadingLibrary` and answers each identifier with the
/// matching base.
class QUON_EXPORT LoadingLibrary : public IUnknown {
 public:
  /// The interface identifier of `LoadingLibrary`: the same object on every
  /// call.
  static _GUID const& GetInterfaceID() noexcept;

  /// A new interpreter with one reference that the caller owns, which takes
  /// a reference on `loader` and imports only through it. May throw
  /// `std::bad_alloc`.
  virtual Interpreter* NewInterpreter(Loader& loader) = 0;

 protected:
  /// For implementations only; assignment copies nothing.
  ///@{
  LoadingLibrary() = default;
  LoadingLibrary(LoadingLibrary const&) = default;
  LoadingLibrary& operator=(LoadingLibrary const&) noexcept { return *this; }
  ~LoadingLibrary() = default;
  ///@}
};

/// A new interpreter of `library` with one reference for the caller: one
/// that imports only through `loader` when it is not null (null when the
/// plug-in has no `LoadingLibrary`), the plain one otherwise. May throw
/// `std::bad_alloc`.
inline Interpreter* NewInterpreter(Library& library, Loader* loader) {
  if (!loader) return library.NewInterpreter();
  void* found = nullptr;
  if (library.QueryInterface(LoadingLibrary::GetInterfaceID(), &found) != S_OK || !found) {
    return nullptr;
  }
  auto* loading = static_cast<LoadingLibrary*>(found);
  struct Releaser {
    LoadingLibrary* held;
    ~Releaser() { held->Release(); }
  } const releaser{loading};
  return loading->NewInterpreter(*loader);
}

/// `error` (its code and items) placed at `at`: how an importing plug-in
/// reports a loader's refusal at the import.
///
///   errors.push_back(Quon::PlaceError(refusal, statement.GetTag()));
inline Error PlaceError(Error const& error, Tag const& at) {
  Error placed(error.GetCode(), at);
  Substring<char const> const details = error.GetDetails();
  char const* item = details.begin();
  for (char const* at_byte = item; at_byte != details.end(); ++at_byte) {
    if (*at_byte != '\t') continue;
    placed.Append(Substring<char const>(item, at_byte));
    item = at_byte + 1;
  }
  return placed;
}

}  // namespace Quon

#endif  // QUON_PLUGIN_H
