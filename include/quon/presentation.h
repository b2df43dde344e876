// SPDX-License-Identifier: MIT
/// \file
/// Presentation and host binding: how objects print, and how a host finds
/// and drives a language.
///
/// Printing: every `stream << object` of the namespace writes the object's
/// brace-list dump through the stream's `Quon::Formatter`, which is the
/// interpreter imbued on the stream, else the current interpreter, when that
/// is also a `Formatter`, and the shared default formatter otherwise. A
/// language that prints its objects its own way derives its interpreter from
/// `Formatter` too and imbues it.
///
/// Running: a plug-in exports a `Quon::Library`, a COM-style object whose
/// `NewInterpreter` gives the host a `Quon::Interpreter`, which compiles and
/// executes modules and holds the global environment that scripts see.
///
/// Binding an interpreter to the process or to a stream takes no reference:
/// clear a stream's binding before its interpreter goes (the destructor
/// clears only the current one). Pointers from the `Fetch` operations are
/// borrowed. A `Library` is released through `Release`, never deleted.
///
///   auto interpreter = Quon::Handle<Quon::Interpreter>::Adopt(library->NewInterpreter());
///   std::cout << Quon::imbue(interpreter.get()) << module;  // prints through it
///   std::cout << Quon::imbue(nullptr);                      // before it goes
#ifndef QUON_PRESENTATION_H
#define QUON_PRESENTATION_H

#include <cstdint>
#include <cstring>
#include <ios>
#include <iosfwd>
#include <string>

#include "quon/diagnostics.h"
#include "quon/modules.h"
#include "quon/object.h"
#include "quon/symbols.h"

#if !defined(_WIN32)
// Stand-ins for the Component Object Model on platforms that lack it, with
// its standard layouts and signatures.

/// A COM result code: negative for failures.
typedef std::int32_t HRESULT;
/// A COM reference count.
typedef std::uint32_t ULONG;

/// A 16-byte globally unique identifier.
struct _GUID {
  /// The identifier's fields, in their standard layout.
  ///@{
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  ///@}
};
/// An identifier, and an interface identifier.
///@{
typedef _GUID GUID;
typedef GUID IID;
///@}

/// Success.
inline constexpr HRESULT S_OK = 0;
/// `QueryInterface` was asked for an interface the object does not have.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
/// A required pointer argument was null.
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

/// True when both identifiers have the same 16 bytes.
inline bool IsEqualGUID(GUID const& a, GUID const& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
/// Identifier comparison, as `IsEqualGUID`.
///@{
inline bool operator==(GUID const& a, GUID const& b) noexcept { return IsEqualGUID(a, b); }
inline bool operator!=(GUID const& a, GUID const& b) noexcept { return !IsEqualGUID(a, b); }
///@}

/// The root of COM interfaces. Such objects are released through `Release`,
/// never deleted through the interface.
struct QUON_EXPORT IUnknown {
  /// When the object has the interface `iid`, stores a pointer to it in
  /// `*object`, takes a reference and returns `S_OK`; otherwise stores null
  /// and returns `E_NOINTERFACE` (`E_POINTER` when `object` is null).
  virtual HRESULT QueryInterface(IID const& iid, void** object) = 0;
  /// Takes a reference; returns the new count.
  virtual ULONG AddRef() = 0;
  /// Gives a reference back, destroying the object at zero; returns the new
  /// count.
  virtual ULONG Release() = 0;

 protected:
  /// For derived interfaces only.
  ///@{
  IUnknown() = default;
  IUnknown(IUnknown const&) = default;
  IUnknown& operator=(IUnknown const&) = default;
  ~IUnknown() = default;
  ///@}
};
#else
#include <unknwn.h>
#endif

namespace Quon {

class Formatter;

/// The service through which a host runs a language. Counted (virtual base
/// `Attachment`, so a class that is also a `Formatter` has one count).
///
/// An interpreter can be made current for the whole process (`Imbue()`) or
/// bound to one stream (`Imbue(stream)`, `stream << imbue(&interpreter)`);
/// printing on a stream then uses it when it is also a `Formatter`. Binding
/// takes no reference: a caller clears the stream slots that point to an
/// interpreter before destroying it; the current one is cleared by the
/// destructor.
class QUON_EXPORT Interpreter : public virtual Attachment {
 public:
  /// The shared environment without bindings of the default
  /// `GetEnvironment`.
  struct empty;

  /// Construction and copying start the count at 1; assignment copies
  /// nothing.
  ///@{
  Interpreter() noexcept = default;
  Interpreter(Interpreter const&) noexcept = default;
  Interpreter& operator=(Interpreter const&) noexcept { return *this; }
  ///@}
  /// When this interpreter is the current one, the current one becomes null.
  ~Interpreter() override;

  /// The modules that `source` depends on, as the language writes them. The
  /// default is empty and leaves `source` untouched.
  virtual std::string GetDependencies(std::streambuf& source);
  /// Compiles `module` and installs the outcome with `Module::SetState`; true
  /// when the module is compiled.
  virtual bool Compile(Module& module) = 0;
  /// Runs a compiled `module`; true when it is executed.
  virtual bool Execute(Module& module) = 0;
  /// The option protocol: true when the interpreter knows `option` and wrote
  /// its value to `value` or read it from `value`. The defaults know none and
  /// touch neither stream.
  ///@{
  virtual bool GetOption(unsigned int option, std::ostream& value) const;
  virtual bool SetOption(unsigned int option, std::istream& value);
  ///@}
  /// The global environment, borrowed. The default is one shared environment
  /// without bindings that refuses every change.
  virtual Environment* GetEnvironment() const;
  /// Installs a global environment; true when accepted (an override that
  /// keeps it takes its own reference). The default refuses.
  virtual bool SetEnvironment(Environment* environment);
  /// Writes ` {class {Quon::Interpreter}} {references {N}}`.
  virtual void Insert(std::ostream& stream) const;

  /// The current interpreter of the process, or null.
  static Interpreter const* Fetch() noexcept;
  /// The interpreter bound to `stream`, else the current one; may be null.
  static Interpreter const* Fetch(std::basic_ios<char> const& stream);
  /// Clears the current interpreter; returns the previous one.
  static Interpreter const* Clear() noexcept;
  /// Clears `stream`'s binding; returns the previous one.
  static Interpreter const* Clear(std::basic_ios<char>& stream);
  /// Makes this the current interpreter; returns the previous one.
  Interpreter const* Imbue() const noexcept;
  /// Binds this interpreter to `stream`; returns the previous binding.
  Interpreter const* Imbue(std::basic_ios<char>& stream) const;
};

/// Stream manipulator that binds an interpreter to a stream (null clears the
/// binding): `std::cout << Quon::imbue(&interpreter)`.
class QUON_EXPORT imbue {
 public:
  /// A manipulator that binds `bound`, or clears the binding when null.
  explicit imbue(Interpreter const* bound) noexcept : interpreter(bound) {}

  /// The interpreter to bind; not owned.
  Interpreter const* interpreter;
};

/// Set `stream`'s binding to the manipulator's interpreter and return
/// `stream`; the previous binding is not reported.
///@{
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, imbue const& manipulator);
QUON_EXPORT std::istream& operator>>(std::istream& stream, imbue const& manipulator);
///@}

/// Turns framework objects into text. Every `stream << object` of the
/// namespace asks `Fetch(stream)` for the formatter and hands it the object.
/// The defaults write the brace-list dumps of `Tag`, `Error` and `Signature`
/// and pass every other object to its own `Insert`. A language changes how
/// objects print by deriving its interpreter from `Formatter` too and
/// imbuing it on a stream; such a class declares
/// `using Formatter::Insert; using Interpreter::Insert;` so that its
/// overrides hide neither base's own dump.
class QUON_EXPORT Formatter : public Component {
 public:
  Formatter() = default;
  ~Formatter() override;

  /// The formatter's own component dump.
  using Component::Insert;

  /// Write the object's own dump: the default calls its `Insert(stream)`.
  /// None of these attaches or detaches what it prints.
  ///@{
  virtual void Insert(std::ostream& stream, Interpreter const& interpreter) const;
  virtual void Insert(std::ostream& stream, Component const& component) const;
  ///@}
  /// Writes `class` ("Quon::Signature"), `name`, `type`, `module`.
  virtual void Insert(std::ostream& stream, Signature const& signature) const;
  /// Write the object's own dump: the default calls its `Insert(stream)` (a
  /// bare `Value` writes nothing).
  ///@{
  virtual void Insert(std::ostream& stream, Value const& value) const;
  virtual void Insert(std::ostream& stream, Token const& token) const;
  ///@}
  /// Writes `class` ("Quon::Error"), `code`, `offset`, `extent`, `handle` and
  /// `details`, each item in its own braces: ` {details {{a} {b c}}}`.
  virtual void Insert(std::ostream& stream, Error const& error) const;
  /// Writes the node's own dump: the default calls its `Insert(stream)`.
  virtual void Insert(std::ostream& stream, Node const& node) const;
  /// Writes `class` ("Quon::Tag"), `offset`, `extent`, `handle`.
  virtual void Insert(std::ostream& stream, Tag const& tag) const;

  /// The formatter for `stream`: the interpreter bound to it (else the current
  /// one) when that is also a `Formatter`, otherwise the shared default
  /// formatter. Never null; borrowed.
  static Formatter const* Fetch(std::basic_ios<char> const& stream);
};

/// Print through `Formatter::Fetch(stream)`; each returns `stream`.
///@{
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Tag const& tag);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Node const& node);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Error const& error);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Token const& token);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Value const& value);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Signature const& signature);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Component const& component);
QUON_EXPORT std::ostream& operator<<(std::ostream& stream, Interpreter const& interpreter);
///@}

/// The interface a language plug-in exports to its host: a COM object
/// identified by `GetInterfaceID()`, whose `NewInterpreter` gives the host the
/// language's interpreter. Released through `Release`, never deleted through
/// the interface.
class QUON_EXPORT Library : public IUnknown {
 public:
  /// The interface identifier of `Library`: the same object on every call.
  static _GUID const& GetInterfaceID() noexcept;

  /// A new interpreter with one reference that the caller owns.
  virtual Interpreter* NewInterpreter() = 0;

 protected:
  /// For implementations only; assignment copies nothing.
  ///@{
  Library() = default;
  Library(Library const&) = default;
  Library& operator=(Library const&) noexcept { return *this; }
  ~Library() = default;
  ///@}
};

}  // namespace Quon

#endif  // QUON_PRESENTATION_H
