// SPDX-License-Identifier: MIT
// The runtime values of the Qn language: numbers, strings, booleans and
// functions, each a counted `Quon::Value` so that environments can bind them,
// and `Ref`, the owning handle through which the evaluator holds them.
#ifndef QN_VALUES_H
#define QN_VALUES_H

#include <quon/quon.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

namespace qn {

class Program;
struct Definition;
struct Syntax;

// Root of every value of the language. Counted: whoever creates one holds its
// first reference; environments and `Ref`s take their own.
class Object : public Quon::Value {
 public:
  enum class Kind : std::uint8_t { kNumber, kText, kBoolean, kFunction, kBuiltin, kForeign };

  Kind kind() const { return kind_; }
  bool callable() const {
    return kind_ == Kind::kFunction || kind_ == Kind::kBuiltin ||
           (kind_ == Kind::kForeign && ForeignCallable());
  }

 protected:
  explicit Object(Kind kind) : kind_(kind) {}

 private:
  bool ForeignCallable() const;

  Kind kind_;
};

// An owning handle on one reference of an `Object` (or none).
class Ref {
 public:
  Ref() noexcept = default;
  // Adopts the caller's reference on `object`.
  explicit Ref(Object const* object) noexcept : object_(object) {}
  // Takes a reference of its own on `object`.
  static Ref Share(Object const* object) noexcept {
    if (object) object->Attach();
    return Ref(object);
  }
  Ref(Ref const& other) noexcept : object_(other.object_) {
    if (object_) object_->Attach();
  }
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) object_->Detach();
  }

  Object const* get() const noexcept { return object_; }
  Object const* operator->() const noexcept { return object_; }
  Object const& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference over to the caller.
  Object const* release() noexcept { return std::exchange(object_, nullptr); }

 private:
  Object const* object_ = nullptr;
};

class Number final : public Object {
 public:
  explicit Number(double value) : Object(Kind::kNumber), value(value) {}
  // Writes `class` ("qn::Number"), `references` and `value`.
  void Insert(std::ostream& stream) const override;

  double const value;
};

class Text final : public Object {
 public:
  explicit Text(std::string value) : Object(Kind::kText), value(std::move(value)) {}
  // Writes `class` ("qn::Text"), `references` and `value` (the bytes as they are).
  void Insert(std::ostream& stream) const override;

  std::string const value;
};

// The two booleans are process-wide objects that keep one reference of their
// own for ever, so holders attach and detach them like any other value.
class Boolean final : public Object {
 public:
  static Boolean const& Of(bool value);
  // Writes `class` ("qn::Boolean"), `references` and `value`.
  void Insert(std::ostream& stream) const override;

  bool const value;

 private:
  explicit Boolean(bool value) : Object(Kind::kBoolean), value(value) {}
};

// A function declared with `fn`. It points at its definition in the syntax
// tree and at the program whose globals its body reads; neither is owned:
// whoever can reach the function also holds that program (a module's
// imports keep the imported programs alive).
class Function final : public Object {
 public:
  Function(Definition const& definition, Program& program)
      : Object(Kind::kFunction), definition(definition), program(program) {}
  // Writes `class` ("qn::Function"), `references` and `name`.
  void Insert(std::ostream& stream) const override;

  Definition const& definition;
  Program& program;
};

// A function of the interpreter's own environment (`len`, `str`, ...).
// `call` receives exactly `arity` arguments and the call site, for errors.
class Builtin final : public Object {
 public:
  using Body = Ref (*)(Object const* const* arguments, Syntax const& site);
  Builtin(char const* name, unsigned arity, Body call)
      : Object(Kind::kBuiltin), name(name), arity(arity), call(call) {}
  // Writes `class` ("qn::Builtin"), `references` and `name`.
  void Insert(std::ostream& stream) const override;

  char const* const name;
  unsigned const arity;
  Body const call;
};

// A value that a host gave and that Qn has no kind of its own for: a list,
// nothing, a host function (callable, see bridge.h). Holds one reference on
// the shared value.
class Foreign final : public Object {
 public:
  // Takes a reference on `value`, which is not null.
  explicit Foreign(Quon::Value const& value) : Object(Kind::kForeign), value(value) {
    value.Attach();
  }
  ~Foreign() override { value.Detach(); }
  Foreign(Foreign const&) = delete;
  Foreign& operator=(Foreign const&) = delete;
  // Writes `class` ("qn::Foreign"), `references`, then the value's own dump
  // as `value`.
  void Insert(std::ostream& stream) const override;

  // The host function it is, or null.
  Quon::Function const* function() const { return dynamic_cast<Quon::Function const*>(&value); }

  Quon::Value const& value;
};

// A new number or string with one reference for the caller.
inline Ref MakeNumber(double value) { return Ref(new Number(value)); }
inline Ref MakeText(std::string value) { return Ref(new Text(std::move(value))); }
inline Ref MakeBoolean(bool value) { return Ref::Share(&Boolean::Of(value)); }

// The number as Qn writes it: integers up to 2^53 in plain digits, others in
// the shortest form that reads back to the same number; "inf", "-inf", "nan".
std::string NumberText(double value);

// Writes `value` in Qn's syntax. With `literal` strings are quoted and
// escaped as in source (as `--dump` shows them); without it they are written
// as they are (as `print` shows them).
void Write(std::ostream& stream, Object const& value, bool literal);
// Writes a shared value (bridge.h) the same way: a list as `[1, "a"]`,
// nothing as `nothing`, a host function as `fn NAME(...)`, a function a Qn
// module exported as that function; any other value as its own dump.
void WriteShared(std::ostream& stream, Quon::Value const& value, bool literal);

// The name of a value's kind in messages: "num", "str", "bool", "fn", and
// for a foreign value "list", "nothing" or "any".
char const* KindName(Object const& value);

// The arity of a function or builtin (`Quon::Function::variadic` for a host
// function that takes any number); 0 for other values.
unsigned Arity(Object const& value);

}  // namespace qn

#endif  // QN_VALUES_H
