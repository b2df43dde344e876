// SPDX-License-Identifier: MIT
/// \file
/// The plug-in contract: how a host finds a language in a shared object, who
/// owns what it hands out, what may be thrown from where, and how a host
/// turns a plug-in's errors into messages. Not included by `quon/quon.h`;
/// plug-ins and hosts include `<quon/plugin.h>`, which includes it.
///
/// A plug-in is a shared object (a CMake `MODULE` library) that exports two
/// functions with C linkage and default visibility, and should keep every
/// other symbol hidden (`quon_add_plugin` of the CMake package and the
/// `quon-plugin` pkg-config module build it so):
///
///   extern "C" int quon_plugin_version(void);
///   extern "C" Quon::Library* quon_plugin_library(void);
///
/// and may export a third, `extern "C" char const* quon_plugin_about(void)`,
/// giving its name and version for a host's `--version`, and a fourth,
/// `extern "C" char const* quon_plugin_languages(void)`, naming the
/// languages it compiles and their file extensions (see **Languages**), and
/// a fifth, `extern "C" void quon_plugin_interrupt(void)`, which asks a run
/// in progress to stop (see **Interrupts**). `QUON_PLUGIN` defines the first
/// three, `QUON_PLUGIN_LANGUAGES` the fourth, `QUON_PLUGIN_INTERRUPT` the
/// fifth:
///
///   Quon::Library* NewLanguage();          // one reference for the caller
///   QUON_PLUGIN(NewLanguage, "sums 1.0");  // at namespace scope, once
///   QUON_PLUGIN_LANGUAGES("sums\t.sums");  // optional, once
///
/// `quon/host.h` is the host's side of all of this, ready to include.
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
/// - a module's errors may repeat those of a module it imports (with that
///   module's handle), so that each importer says why it failed; a host that
///   shows the errors of several modules shows each error once.
///
/// **Modules.** A host makes one `Quon::Module` per input and gives a module
/// read from a file that file's path, and one that lives in memory
/// (standard input, a text) an empty path. An interpreter without a loader
/// (see **Imports**) may use the path to find the module's imports (relative
/// to its folder; to the current directory without a path), and any may use
/// it to compile a file named twice only once.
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
/// **States after a failure.** A `Compile` that fails returns false and
/// installs a new state of stage 0 whose `GetErrors` lists every problem
/// (`Quon::NewState(errors)`); a host that finds the state it had before,
/// or no error, says the plug-in failed without saying why. A `Compile` that
/// returns true leaves the module compiled (`IsCompiled`); a host trusts the
/// stage, not the result. An `Execute` that fails returns false and leaves
/// the module compiled but not executed, the run's errors added to the state
/// it keeps; whether a second `Execute` of it runs again is the language's
/// choice (Qn's does not). `Execute` of a module that is not compiled
/// returns false and should say so: the shared ready state's error 1 has no
/// message, so a plug-in installs one of its own (Qn's says "not compiled").
/// Either way the interpreter stays usable for other modules.
///
/// **Languages.** `quon_plugin_languages` returns, in static storage and
/// never null, one line per language the plug-in compiles, lines separated
/// by '\n' (a last '\n' is allowed): the language's name, a tab, then its
/// file extensions, each a '.' and at least one more character without
/// '/', space or tab, separated by single spaces; a name without a tab has
/// no extension. Qn declares "Qn\t.qn", a plug-in of two languages
/// "Markdown\t.md .markdown\nText\t.txt". A host that registers the plug-ins
/// of a folder (`Quon::PluginRegistry`) compiles a file with the plug-in that
/// declares the file's extension; a plug-in without this entry point, or
/// whose text breaks these rules, is used only when named.
///
/// **Interpreter options.** A host sets options with `SetOption(number,
/// stream)`, the value written as text, and reads them with `GetOption`. An
/// interpreter that knows an option and takes the value returns true; one
/// that does not know it, or refuses the value, returns false and changes
/// nothing. The numbers and their texts (`InteractiveOption` and the others
/// below):
/// - 1, interactive entries, "1" or "0": with "1" every module compiled
///   afterwards is an entry of an interactive session. It exports every
///   top-level binding it makes (so that later entries see them), an entry
///   that ends with an expression exports that value under the empty name
///   (`Quon::FindValue(*module.GetExports(), "")`, a name no program can
///   bind), and its last separator may be left out. `quon-run -i` sets it
///   before the first entry and ignores a refusal: each entry still runs,
///   and only what the interpreter exports carries over.
/// - 2, the memory budget of each `Compile` and `Execute`, in bytes as
///   decimal digits (no sign, no suffix, not 0). A run that would hold more
///   fails with a diagnostic instead of exhausting the process. `quon-run
///   --memory SIZE` sets it; when the interpreter refuses it, `quon-run`
///   says so and exits with status 2 before compiling anything.
/// - 3, the time budget of each `Execute`, in milliseconds as decimal
///   digits, "0" for none: a run that takes longer fails with a diagnostic.
///   No option of `quon-run` sets it yet; an embedding host may.
///
/// **Exports.** A module that ran exports its bindings through its state
/// (`Module::GetExports`), as shared values (`quon/values.h`) that the host
/// and other languages read and call. The empty name is reserved for the
/// module's own value: an interactive entry's result (option 1 above), or
/// the whole of a module that is one value, such as a document. A host reads
/// it with `Quon::FindValue(*module.GetExports(), "")` and carries it over
/// to no later module.
///
/// **Sessions and environments.** A host hands values to scripts by
/// binding them in an environment and installing it with
/// `SetEnvironment(environment)` before a `Compile`: every module compiled
/// from then on sees its bindings, by name and type text (`quon/values.h`),
/// and the interpreter keeps its own reference. An interactive host starts
/// from a copy of `GetEnvironment()` (the language's builtins), and after
/// each entry that ran installs a new environment holding the entry's
/// exports over the earlier bindings, minus the empty name; that is how an
/// earlier entry's `let` reaches a later one, and how the exports of files
/// run before a session become visible in it. An interpreter that refuses
/// `SetEnvironment` (the default does) runs each module with its own
/// bindings only.
///
/// **Printing values.** A host prints a value in the language's own syntax
/// through the interpreter: `stream << Quon::imbue(&interpreter) << value`.
/// An interpreter that is also a `Quon::Formatter` writes the value its
/// way; any other prints the value's brace-list dump. `quon-run` echoes an
/// entry's value and writes `--dump` this way; a host clears the binding
/// (`Quon::imbue(nullptr)`) before the interpreter goes.
///
/// **The incomplete-entry error of interactive sessions.** An interactive
/// host (`quon-run -i`) compiles each entry as a module of its own, with an
/// interpreter that took option 1 (one that refused it may give the code
/// another meaning, and its entries never go on). Whether an entry is
/// complete is the plug-in's answer, not the host's: when the text ended
/// before what it began did (an open bracket, a trailing operator,
/// `let x =`), the plug-in reports an error of code `IncompleteEntryCode`
/// placed at the end of the text (an empty span after its last token, where
/// only space and comments follow), whose message says "unexpected end of
/// input". When every error of a compile is of that code (notes aside), the
/// host shows no diagnostic, reads the next line, appends it after a line
/// break and compiles the whole text again as a new module, as a person goes
/// on typing after an open bracket; at the end of input it reports those
/// errors as they are. An entry with any other error, alone or beside them,
/// is reported as it stands. Text that no later line can complete (a string
/// that must close on its line) is such another error. A plug-in may report
/// the code outside sessions too, for a file that ends early; there it is an
/// error like any other.
///
/// **Dependencies.** `GetDependencies(source)` reads the module's text
/// from `source` and returns the modules it imports, one per line as the
/// program writes them (the text of each import, not a resolved path), in
/// the order they appear; the empty string when there are none or the
/// interpreter does not say (the default). A host may use them to prepare
/// the imports first; none needs to, since `Compile` finds its imports
/// itself.
///
/// **What a plug-in may refuse.** Everything optional: the about and
/// languages entry points (a host then shows no name, and uses the plug-in
/// only when named), any option (see above), `SetEnvironment` (the default
/// refuses; a host then cannot hand over bindings), `GetDependencies`
/// (empty), being a `Formatter` (dumps are printed instead), and every
/// interface of `QueryInterface` but `Library::GetInterfaceID()`. A plug-in
/// that gives no library object, no library interface or no interpreter
/// cannot be used: a host says so and calls nothing else of it.
///
/// **Tooling.** A plug-in may also offer `Quon::Tooling`, what an editor
/// asks of a program beyond its diagnostics (its definitions, what a name
/// at a place stands for, the names that fit there), through the same
/// `QueryInterface` with `Tooling::GetInterfaceID()`; a host that gets
/// `E_NOINTERFACE` offers diagnostics alone.
///
/// **Texts read in pieces.** A plug-in may also compile a module whose text
/// the host does not hold, read from a `Quon::TextSource` a piece at a time,
/// through `Quon::Streaming` (`QueryInterface` with
/// `Streaming::GetInterfaceID()`). The module then keeps no text unless the
/// plug-in needed it whole; a host that shows the module's diagnostics,
/// dumps it or asks its `Tooling` about it gives it its text first
/// (`Module::SetText`), since every tag is a byte offset into the source's
/// text as usual.
#ifndef QUON_PLUGIN_H
#define QUON_PLUGIN_H

#include <cstddef>
#include <string>
#include <vector>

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
/// Optional: the languages the plug-in compiles and their file extensions,
/// such as "Qn\t.qn" (see **Languages**); static storage, never null.
char const* quon_plugin_languages(void);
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

/// \def QUON_PLUGIN_LANGUAGES(languages)
/// Defines the optional entry point `quon_plugin_languages`, once, at
/// namespace scope, beside `QUON_PLUGIN`: it returns the string literal
/// `languages`, such as "Qn\t.qn".
#define QUON_PLUGIN_LANGUAGES(languages)                                                      \
  extern "C" QUON_PLUGIN_EXPORT char const* quon_plugin_languages(void) { return languages; } \
  static_assert(true, "QUON_PLUGIN_LANGUAGES(...) is followed by a semicolon")

namespace Quon {

/// The names a host passes to `dlsym`.
///@{
inline constexpr char PluginVersionSymbol[] = "quon_plugin_version";
inline constexpr char PluginLibrarySymbol[] = "quon_plugin_library";
inline constexpr char PluginAboutSymbol[] = "quon_plugin_about";
inline constexpr char PluginInterruptSymbol[] = "quon_plugin_interrupt";
inline constexpr char PluginLanguagesSymbol[] = "quon_plugin_languages";
///@}

/// The types of the entry points, for the results of `dlsym`.
///@{
using PluginVersionFunction = int (*)();
using PluginLibraryFunction = Library* (*)();
using PluginAboutFunction = char const* (*)();
using PluginInterruptFunction = void (*)();
using PluginLanguagesFunction = char const* (*)();
///@}

/// The interpreter options that hosts use (`Interpreter::SetOption` and
/// `GetOption`; see **Interpreter options** for their texts).
///@{
/// "1" while the modules compiled are entries of an interactive session.
inline constexpr unsigned int InteractiveOption = 1;
/// The memory budget of each compile and run, in bytes.
inline constexpr unsigned int MemoryBudgetOption = 2;
/// The time budget of each run, in milliseconds; "0" for none.
inline constexpr unsigned int TimeBudgetOption = 3;
///@}

/// The error code that says that the text ended before an entry did (see
/// **Interactive entries**): the entry goes on on the next line.
inline constexpr unsigned IncompleteEntryCode = 8;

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

/// The editor tooling that a language may offer, reached from its library
/// object by `QueryInterface(Tooling::GetInterfaceID(), &object)`, which
/// adds a reference that the host gives back with `Release`; the object
/// lives at least until then and the plug-in stays loaded.
///
/// Every operation is asked about a `module` that `interpreter` (one of the
/// same plug-in's) has just compiled, whether the compile succeeded or not,
/// and answers from the module's text and what the compile left; offsets
/// and tags are byte offsets into a module's text, as in diagnostics. They
/// may throw `std::bad_alloc` and `Quon::Error`, and a host guards them as
/// it guards `Compile`. An operation that has no answer returns false and
/// leaves its results as they were.
///
///   Quon::Tooling* tooling = nullptr;
///   library->QueryInterface(Quon::Tooling::GetInterfaceID(), reinterpret_cast<void**>(&tooling));
///   if (tooling && tooling->GetSymbols(*interpreter, module, symbols)) Show(symbols);
class Tooling : public IUnknown {
 public:
  /// What a symbol names.
  enum class Kind : unsigned {
    kValue,     ///< a binding of a value (Qn: `let`)
    kFunction,  ///< a function (Qn: `fn`)
    kModule,    ///< an imported module
    kBuiltin,   ///< a name of the interpreter's environment
    kKeyword,   ///< a word of the language, for completion
  };

  /// One named thing, as a language knows it.
  struct Symbol {
    /// Its name (for an import, the text that names the module).
    std::string name;
    /// The type text of its signature; empty when the language knows none.
    std::string type;
    /// What it is.
    Kind kind = Kind::kValue;
    /// The span of its whole definition; the no-position tag for what has
    /// no text (a builtin) or is a whole file (an imported module).
    Tag span;
    /// The span of its name in that definition, or the no-position tag.
    Tag name_span;
    /// The file whose text the spans are in; empty for the module asked
    /// about.
    std::string path;
  };

  /// The interface identifier of `Tooling`.
  static IID const& GetInterfaceID() noexcept {
    static constexpr IID id = {
        0x5f1c2a40u, 0x8e3bu, 0x11f0u, {0x9au, 0x4du, 0x2bu, 0x6eu, 0x1cu, 0x7fu, 0x30u, 0x51u}};
    return id;
  }

  /// Appends the module's top-level definitions (its imports among them),
  /// in the order of the text. True when it could read them; a text with
  /// errors still gives those it could.
  virtual bool GetSymbols(Interpreter& interpreter, Module& module,
                          std::vector<Symbol>& symbols) = 0;
  /// What the name (or import) at `offset` refers to: `use` becomes the span
  /// of the name in the module's text and `symbol` its definition, with the
  /// path of another file when it is defined there (an imported name, or an
  /// import itself, whose spans are then those of the whole file: the
  /// no-position tag). False when there is nothing there that refers.
  virtual bool Resolve(Interpreter& interpreter, Module& module, unsigned offset, Tag& use,
                       Symbol& symbol) = 0;
  /// Appends what may be written at `offset`: the names in scope there, the
  /// builtins, the names of imported modules and the language's keywords,
  /// each once, the innermost of a name first.
  virtual bool GetCompletions(Interpreter& interpreter, Module& module, unsigned offset,
                              std::vector<Symbol>& completions) = 0;

 protected:
  /// For implementations only; assignment copies nothing.
  ///@{
  Tooling() = default;
  Tooling(Tooling const&) = default;
  Tooling& operator=(Tooling const&) noexcept { return *this; }
  ~Tooling() = default;
  ///@}
};

/// A module's text as a host hands it out a piece at a time (a file it
/// keeps open, say), for `Streaming::Compile`. Owned by the host, which keeps
/// it alive for the call; the plug-in keeps no reference on it afterwards.
/// The text is the bytes `Read` gives from the first one to the end.
///
///   std::size_t count = source.Read(buffer, sizeof buffer);  // 0: the end
///   if (count == 0 && !source.GetProblem().empty()) Fail(source.GetProblem());
class TextSource {
 public:
  /// Copies the next bytes of the text, at least 1 and at most `size` (not
  /// 0), into `buffer` and returns how many; 0 once the text has ended or
  /// when the source cannot read on (then `GetProblem` says why). Throws
  /// nothing but `std::bad_alloc`.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  /// Starts the text again from its first byte: true when the next `Read`
  /// gives it. False when the source cannot go back (a pipe); it then reads
  /// on from where it was.
  virtual bool Rewind() = 0;
  /// Why the last `Read` gave 0 before the text ended, as a message for the
  /// user ("cannot read 'a.qn': Input/output error"); empty when it did end.
  virtual std::string GetProblem() const = 0;

 protected:
  /// For implementations only; assignment copies nothing.
  ///@{
  TextSource() = default;
  TextSource(TextSource const&) = default;
  TextSource& operator=(TextSource const&) noexcept { return *this; }
  ~TextSource() = default;
  ///@}
};

/// Compiling a module whose text comes from a `TextSource` rather than the
/// module, so that a long text need never be held whole: what a plug-in may
/// offer beside its library, reached by `QueryInterface(
/// Streaming::GetInterfaceID(), &object)`, which adds a reference that the
/// host gives back with `Release`.
///
///   Quon::Streaming* streaming = nullptr;
///   library->QueryInterface(Quon::Streaming::GetInterfaceID(),
///   reinterpret_cast<void**>(&streaming)); bool compiled = streaming ?
///   streaming->Compile(*interpreter, module, file) : false;
class Streaming : public IUnknown {
 public:
  /// The interface identifier of `Streaming`.
  static IID const& GetInterfaceID() noexcept {
    static constexpr IID id = {
        0x3b7e9d12u, 0x4c6au, 0x11f1u, {0x8bu, 0x2eu, 0x6du, 0x1fu, 0x0au, 0x93u, 0x57u, 0xc4u}};
    return id;
  }

  /// Compiles `module`, whose text is `source`'s, with `interpreter` (one
  /// of the same plug-in's): the same result, state, diagnostics, budgets,
  /// limits and interrupts as `interpreter.Compile(module)` after
  /// `module.SetText(text)`, every tag a byte offset into that text. The
  /// module's own text is not read; on return it is empty, or the whole
  /// text when the plug-in needed it whole (a source that cannot rewind, a
  /// text with errors). A source that fails fails the compile with an
  /// error that gives the source's problem. Throws what `Compile` may.
  virtual bool Compile(Interpreter& interpreter, Module& module, TextSource& source) = 0;

 protected:
  /// For implementations only; assignment copies nothing.
  ///@{
  Streaming() = default;
  Streaming(Streaming const&) = default;
  Streaming& operator=(Streaming const&) noexcept { return *this; }
  ~Streaming() = default;
  ///@}
};

}  // namespace Quon

#endif  // QUON_PLUGIN_H
