// SPDX-License-Identifier: MIT
/// \file
/// Symbols and environments: the tables that bind names to values, through
/// which a language's modules import and export and a host hands values to
/// scripts.
///
/// A `Quon::Signature` is the key of a binding: name, type and module. A
/// `Quon::Environment` is the abstract table from signatures to borrowed
/// `Value const*`; its one pure operation is the walk `Accept`, so a
/// language that keeps bindings its own way implements that and inherits
/// every query. Reach for `Quon::DefaultEnvironment` (or
/// `NewDefaultEnvironment`) for a ready, writable table: it keeps bindings in
/// signature order and holds one reference on every bound value.
///
/// Lookups lend what they find: a value or signature address is valid while
/// its binding exists, and no reference is taken for the caller. The views
/// that `Signature::GetName`, `GetType` and `GetModule` return point into
/// the signature and go with it. A signature's name and type are limited to
/// 16-bit positions (see `Signature`).
///
///   auto globals = Quon::Adopt(Quon::NewDefaultEnvironment());
///   globals->AddValue(Quon::Signature("pi", "num"), pi);  // takes its own reference
///   Quon::Value const* found = nullptr;
///   globals->GetValue(Quon::Signature("pi", "num"), found);  // found == pi, borrowed
#ifndef QUON_SYMBOLS_H
#define QUON_SYMBOLS_H

#include <map>
#include <string>
#include <vector>

#include "quon/object.h"

namespace Quon {

/// The key of a binding: a name, a type and a module, held in one string as
/// name, NUL, type, NUL, module, with the two positions where type and module
/// begin. A plain value; copying costs one string allocation.
///
/// Signatures order by their whole string (bytes as unsigned values), so all
/// signatures of one name are adjacent and `Signature(name)` is the least.
///
///   Quon::Signature sin("sin", "f", "math");
///   std::string name(sin.GetName().begin(), sin.GetName().end());  // "sin"
class QUON_EXPORT Signature {
 public:
  /// Name, type and module all empty.
  Signature();
  /// A missing type or module counts as empty, so `Signature("x")`,
  /// `Signature("x", "")` and `Signature("x", "", "")` are equal.
  /// Throws `std::length_error` when the name has 65535 bytes or more, or name
  /// and type together 65534 or more (the positions are 16-bit); the module
  /// has no limit.
  ///@{
  explicit Signature(Substring<char const> name);
  Signature(Substring<char const> name, Substring<char const> type);
  Signature(Substring<char const> name, Substring<char const> type, Substring<char const> module);
  ///@}
  /// Copies the three parts.
  Signature(Signature const& other);
  /// All or nothing: a failed copy leaves this signature whole.
  Signature& operator=(Signature const& other);
  ~Signature();

  /// Views into the signature's own string, valid until it is assigned to or
  /// destroyed. The writable forms change characters in place; the positions
  /// never change. None allocates.
  ///@{
  Substring<char const> GetName() const noexcept;
  Substring<char> GetName() noexcept;
  Substring<char const> GetType() const noexcept;
  Substring<char> GetType() noexcept;
  Substring<char const> GetModule() const noexcept;
  Substring<char> GetModule() noexcept;
  ///@}

  friend QUON_EXPORT bool operator<(Signature const& a, Signature const& b) noexcept;
  friend QUON_EXPORT bool operator==(Signature const& a, Signature const& b) noexcept;

 private:
  unsigned short type_offset;
  unsigned short module_offset;
  std::string parts;
};

/// Orders by the whole stored string: by name, then type, then module when the
/// parts hold no NUL. The positions take no part.
QUON_EXPORT bool operator<(Signature const& a, Signature const& b) noexcept;
/// True when name, type and module are all equal.
QUON_EXPORT bool operator==(Signature const& a, Signature const& b) noexcept;

/// The abstract table of bindings from `Signature` to `Value const*` (the
/// pointer may be null). Its one pure operation is the walk
/// `Accept(Visitor&) const`; every query has a default built on that walk and
/// the writing operations default to refusing. Counted like every `Value`;
/// an environment can itself be bound as a value.
///
/// Lookups hand out borrowed pointers: no reference is taken.
class QUON_EXPORT Environment : public Value {
 public:
  /// The callback of a walk. `Visit` and `Alter` return true to go on with the
  /// next binding and false to stop. A visitor is made by the caller of the
  /// walk, usually on its stack, as this class (which stops every walk at its
  /// first binding) or one derived from it; it is never deleted through a
  /// `Visitor*`, so its destructor is public and not virtual.
  ///
  ///   struct Counter : Quon::Environment::Visitor {
  ///     bool Visit(Quon::Signature const&, Quon::Value const*) override { ++n; return true; }
  ///     unsigned n = 0;
  ///   } counter;
  ///   environment.Accept(counter);  // counter.n == environment.GetSignatures()
#if defined(__GNUC__)
#pragma GCC diagnostic push
// The slot layout has no destructor, so none can be virtual here.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
  struct QUON_EXPORT Visitor {
    /// A visitor base has nothing to initialise or copy.
    ///@{
    Visitor() = default;
    Visitor(Visitor const&) = default;
    Visitor& operator=(Visitor const&) = default;
    ~Visitor() = default;
    ///@}

    /// Sees one binding. The default returns false.
    virtual bool Visit(Signature const& signature, Value const* value);
    /// Sees one binding of a walk that may change values: whatever the
    /// visitor leaves in `value` becomes the binding's value. The default
    /// returns `Visit(signature, value)`.
    virtual bool Alter(Signature const& signature, Value const*& value);
  };
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

  /// Construction and copying start the count at 1; assignment changes
  /// nothing.
  ///@{
  Environment() noexcept = default;
  Environment(Environment const&) noexcept = default;
  Environment& operator=(Environment const&) noexcept = default;
  ///@}
  ~Environment() override;

  /// Writes the `class` ("Quon::Environment") and `references` records, then
  /// ` {bindings {` with one ` {` signature value `}` group per binding in
  /// walk order, then `}}`. Signatures and values print through the stream's
  /// formatter (`Formatter::Fetch`); a null value prints nothing.
  void Insert(std::ostream& stream) const override;

  /// The walk in which a visitor may change values (through `Alter`). The
  /// default runs the const walk, so only `Visit` is called.
  virtual void Accept(Visitor& visitor);
  /// Calls `visitor.Visit` once per binding, in the environment's own order,
  /// with references to the signatures the environment holds; stops at the
  /// first false.
  virtual void Accept(Visitor& visitor) const = 0;

  /// Appends to `out` the addresses of the held signatures whose name equals
  /// `name`, whatever their type and module, and returns how many it
  /// appended. `out` is not cleared first. The addresses stay valid while
  /// those bindings exist. A name too long for any signature matches nothing.
  /// May throw `std::bad_alloc`; what was appended stays.
  virtual unsigned int GetSignatures(Substring<char const> name,
                                     std::vector<Signature const*>& out) const;
  /// The number of bindings whose name equals `name`.
  virtual unsigned int GetSignatures(Substring<char const> name) const;
  /// The number of bindings.
  virtual unsigned int GetSignatures() const;

  /// When `signature` is bound, stores its value (possibly null, borrowed) in
  /// `value` and returns true; otherwise returns false and leaves `value`.
  virtual bool GetValue(Signature const& signature, Value const*& value) const;
  /// Whether `signature` is bound, to any value including null.
  virtual bool GetValue(Signature const& signature) const;
  /// Replaces the value of an existing binding; true when done. The default
  /// refuses (false).
  virtual bool SetValue(Signature const& signature, Value const* value);
  /// Adds a binding to a null value: `AddValue(signature, nullptr)`.
  virtual bool AddValue(Signature const& signature);
  /// Adds a new binding; true when done. The default refuses (false).
  virtual bool AddValue(Signature const& signature, Value const* value);
};

/// The ready-made writable environment: bindings kept in ascending signature
/// order, one reference held on every non-null bound value (taken when the
/// value is stored, given back when it is replaced, cleared or the
/// environment goes). Dumps as "Quon::Environment".
///
///   Quon::DefaultEnvironment exports;
///   exports.AddValue(Quon::Signature("pi", "num", "math"), pi);  // pi +1
///   unsigned n = exports.GetSignatures("pi");                  // 1
class QUON_EXPORT DefaultEnvironment : public Environment,
                                       protected std::map<Signature, Value const*> {
 public:
  using Environment::Accept;
  using Environment::AddValue;
  using Environment::GetSignatures;
  using Environment::GetValue;

  DefaultEnvironment() = default;
  /// The same bindings, with a reference taken on each non-null value. If
  /// copying fails, the references taken are given back and the exception
  /// leaves.
  DefaultEnvironment(DefaultEnvironment const& other);
  /// Adds every binding of `other`'s walk through `AddValue` (first binding of
  /// a signature wins). If filling fails, the references taken are given back
  /// and the exception leaves.
  explicit DefaultEnvironment(Environment const& other);
  /// Replace every binding with those of `other`. Assigning an environment to
  /// itself changes nothing. The new bindings and their references are taken
  /// before the old references are given back, so `other` may live only
  /// through a binding of this environment. The count stays as it was.
  ///@{
  DefaultEnvironment& operator=(DefaultEnvironment const& other);
  DefaultEnvironment& operator=(Environment const& other);
  ///@}
  /// Adds each binding of `other` whose signature is not bound here yet;
  /// bindings already here keep their values.
  DefaultEnvironment& operator+=(Environment const& other);
  /// Gives back the reference on every bound value.
  ~DefaultEnvironment() override;

  void Accept(Visitor& visitor) override;
  void Accept(Visitor& visitor) const override;
  unsigned int GetSignatures(Substring<char const> name,
                             std::vector<Signature const*>& out) const override;
  unsigned int GetSignatures(Substring<char const> name) const override;
  unsigned int GetSignatures() const override;
  bool GetValue(Signature const& signature, Value const*& value) const override;
  /// Attaches `value` before detaching the old one, so setting the value
  /// already bound changes no count. Never adds a binding.
  bool SetValue(Signature const& signature, Value const* value) override;
  /// Never replaces a binding; on false no reference is taken on `value`.
  /// Throws `std::bad_alloc` when the binding cannot be stored; the table and
  /// the count of `value` are then as they were.
  bool AddValue(Signature const& signature, Value const* value) override;

 protected:
  /// Removes all bindings, then gives back the reference on every non-null
  /// value in ascending signature order; a value destroyed meanwhile finds
  /// this environment already empty.
  void clear();
};

/// A new, empty `DefaultEnvironment` with a count of 1 that the caller owns.
QUON_EXPORT Environment* NewDefaultEnvironment();

}  // namespace Quon

#endif  // QUON_SYMBOLS_H
