// SPDX-License-Identifier: MIT
// The objects of the Qn language: numbers, strings, booleans and functions,
// each a counted `Quon::Value` so that environments can bind them. While a
// program runs, numbers and booleans live unboxed in cells (see cell.h);
// only strings and functions are objects there. Numbers become objects only
// where they leave the program: literals in the syntax tree and the values
// that a module exports.
#ifndef QN_VALUES_H
#define QN_VALUES_H

#include <quon/quon.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "support/budget.h"
#include "values/types.h"

namespace qn {

class Program;
struct Proto;

// What values need to know of a function's code (code.h): its name (null
// for top-level code), its parameters' interned names and their number.
struct FunctionHeader {
  char const* name = nullptr;
  char const* const* parameters = nullptr;
  std::uint16_t arity = 0;  // at most the frame
  // Written `fn (a, b) => ...`: then `name` is how it prints, "fn(a, b)".
  bool anonymous = false;
};

// The longest string a program may build, in bytes.
inline constexpr std::size_t kMaxString = std::size_t{64} << 20;

// Each kind that the library also has a value class for is `...Object`
// here (`NumberObject` beside `Quon::Number`); dumps name it as the
// language's kind ("qn::Number"), as they always have.
//
// Root of every value of the language. Counted: whoever creates one holds its
// first reference; environments and cells take their own.
class Object : public Quon::Value {
 public:
  enum class Kind : std::uint8_t {
    kNumber,
    kText,
    kBoolean,
    kFunction,
    kBuiltin,
    kForeign,
    kList,    // ListObject (compound.h)
    kRecord,  // RecordObject (compound.h)
  };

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

class NumberObject final : public Object {
 public:
  explicit NumberObject(double value) : Object(Kind::kNumber), value(value) {}
  // Writes `class` ("qn::Number"), `references` and `value`.
  void Insert(std::ostream& stream) const override;

  double const value;
};

// A string, its bytes kept in the same block as the object: one allocation
// per string. Made only by `Make` and `Join`, which count it in the account
// in force (budget.h) and throw `OverBudget` past its budget (`Join`, work
// that grows with the input, also `OverTime` past the deadline); it is given
// back to the same account when it goes, wherever that happens.
class TextObject final : public Object {
 public:
  // A new string with one reference for the caller.
  static TextObject* Make(std::string_view bytes);
  // A new string of `first` followed by `second`, one reference for the caller.
  static TextObject* Join(std::string_view first, std::string_view second);
  // A new string of `size` bytes, which `write(char* bytes)` fills; one
  // reference for the caller. What `write` throws leaves with nothing held.
  template <class Write>
  static TextObject* Build(std::size_t size, Write&& write) {
    TextObject* text = Allocate(size);
    try {
      write(text->bytes());
    } catch (...) {
      text->Destroy();
      throw;
    }
    return text;
  }

  std::string_view view() const { return std::string_view(bytes(), size_); }
  std::size_t size() const { return size_; }

  // Writes `class` ("qn::Text"), `references` and `value` (the bytes as they are).
  void Insert(std::ostream& stream) const override;
  // Frees the block that `Make` or `Join` allocated.
  void Destroy() override;

 private:
  TextObject(std::size_t size, budget::Account& account)
      : Object(Kind::kText), size_(size), account_(account) {}
  static TextObject* Allocate(std::size_t size);
  char* bytes() const { return const_cast<char*>(reinterpret_cast<char const*>(this + 1)); }

  std::size_t const size_;
  budget::Account& account_;  // that counts the string; one reference on it
};

// The two booleans are process-wide objects that keep one reference of their
// own for ever, so holders attach and detach them like any other value.
class BooleanObject final : public Object {
 public:
  static BooleanObject const& Of(bool value);
  // Writes `class` ("qn::Boolean"), `references` and `value`.
  void Insert(std::ostream& stream) const override;

  bool const value;

 private:
  explicit BooleanObject(bool value) : Object(Kind::kBoolean), value(value) {}
};

struct Cell;

// A function declared with `fn`: its compiled code and the program whose
// globals that code reads. Neither is owned: the program owns the code, and
// whoever can reach the function also holds that program (a module's
// imports keep the imported programs alive). An anonymous function is a
// `Closure` (closure.h), which also holds what it captured.
class FunctionObject : public Object {
 public:
  // `Code` is `Proto`, whose header is `header`: a template, so that this
  // layer need not know what else a proto holds.
  template <class Code>
  FunctionObject(Code const& proto, Program& program)
      : Object(Kind::kFunction), proto(proto), header(proto), program(program) {}
  // Writes `class` ("qn::Function"), `references` and `name`.
  void Insert(std::ostream& stream) const override;

  Proto const& proto;
  FunctionHeader const& header;  // of `proto`
  Program& program;
  // The values an anonymous function captured, as many as its proto says
  // (owned by the closure); null for a function that captured none.
  Cell const* captures = nullptr;
};

// The kinds of value a builtin's argument may be, as bits: an argument
// is taken when the bit of its kind is set.
namespace takes {
inline constexpr std::uint16_t kNum = 1;
inline constexpr std::uint16_t kStr = 2;
inline constexpr std::uint16_t kBool = 4;
inline constexpr std::uint16_t kFn = 8;
inline constexpr std::uint16_t kList = 16;
inline constexpr std::uint16_t kRecord = 32;
inline constexpr std::uint16_t kOther = 64;  // nothing, a host's value of no kind of Qn's
inline constexpr std::uint16_t kAny = 127;
}  // namespace takes

// What a builtin takes and gives. The check phase reads it before the run
// and the machine while running, so that both refuse the same calls with
// the same messages.
struct BuiltinShape {
  static constexpr unsigned kMost = 3;  // arguments of any builtin
  std::uint8_t least;                   // the arguments it needs
  std::uint8_t most;                    // and takes; those past `least` are optional
  char const* parameters[kMost];        // their names, for messages
  std::uint16_t takes[kMost];           // by argument, the `takes` bits of its kinds
  Type::Base gives;                     // the kind of its result, kAny when it varies
  // By argument, for a function that the builtin calls back: the number of
  // arguments it gives it; 0 for the others.
  std::uint8_t calls[kMost] = {};
  // What a refusal of the first argument says the builtin needs, where that
  // is not the names of its kinds ("a string" for `len`, whose message
  // predates its lists and records); null for the names.
  char const* needs = nullptr;
};

// A function of the interpreter's own environment (`len`, `str`, ...).
// `call` receives `arity` arguments, each of a kind its shape takes, those
// not given empty, and sets `result` (which holds no value on entry); a
// fault leaves as a thrown `Fault`. Without a shape it takes exactly
// `arity` arguments of any kind.
class Builtin final : public Object {
 public:
  using Body = void (*)(Cell const* arguments, Cell& result);
  Builtin(char const* name, unsigned arity, Body call)
      : Object(Kind::kBuiltin), name(name), arity(arity), call(call) {}
  // `shape` must outlive the builtin (the table's entries live for ever).
  Builtin(char const* name, BuiltinShape const& shape, Body call)
      : Object(Kind::kBuiltin), name(name), arity(shape.most), call(call), shape(&shape) {}
  // Writes `class` ("qn::Builtin"), `references` and `name`.
  void Insert(std::ostream& stream) const override;

  // The fewest arguments it takes.
  unsigned least() const { return shape ? shape->least : arity; }

  char const* const name;
  unsigned const arity;  // the most arguments it takes
  Body const call;
  BuiltinShape const* const shape = nullptr;
};

// A value that a host gave and that Qn has no kind of its own for: a list,
// nothing, a host function (callable, see bridge.h). Holds one reference on
// the shared value.
class Foreign final : public Object {
 public:
  // Takes a reference on `value`.
  explicit Foreign(Quon::Value const& value) : Object(Kind::kForeign), value(Quon::Share(&value)) {}
  Foreign(Foreign const&) = delete;
  Foreign& operator=(Foreign const&) = delete;
  // Writes `class` ("qn::Foreign"), `references`, then the value's own dump
  // as `value`.
  void Insert(std::ostream& stream) const override;

  // The host function it is, or null.
  Quon::Function const* function() const {
    return dynamic_cast<Quon::Function const*>(value.get());
  }

  Quon::Handle<Quon::Value const> const value;  // never null
};

// A run-time fault found where no position is known (in a builtin); the
// machine adds the position of the call and the trace.
struct Fault {
  unsigned code;
  std::string message;
};

// The number as Qn writes it: integers up to 2^53 in plain digits, others in
// the shortest form that reads back to the same number; "inf", "-inf", "nan".
// Writes into `buffer` (at least kNumberText bytes) and returns the length.
inline constexpr std::size_t kNumberText = 32;
std::size_t NumberText(double value, char* buffer);
std::string NumberText(double value);

// Writes `value` in Qn's syntax. With `literal` strings are quoted and
// escaped as in source (as `--dump` shows them); without it they are written
// as they are (as `print` shows them).
void Write(std::ostream& stream, Object const& value, bool literal);
// Writes a shared value (bridge.h) the same way: a list as `[1, "a"]`,
// nothing as `nothing`, a host function as `fn NAME(...)`, a function a Qn
// module exported as that function; any other value as its own dump.
void WriteShared(std::ostream& stream, Quon::Value const& value, bool literal);

struct Cell;
// Writes a Qn value the same way (a list or record with everything it holds).
void WriteNested(std::ostream& stream, Cell const& value, bool literal);

// The name of a value's kind in messages: "num", "str", "bool", "fn",
// "list", "rec", and for a foreign value "list", "rec", "nothing" or "any".
char const* KindName(Object const& value);

// The arity of a function or builtin (`Quon::Function::variadic` for a host
// function that takes any number); 0 for other values.
unsigned Arity(Object const& value);

// The fewest arguments a function or builtin takes: its arity, or less for a
// builtin with optional arguments.
unsigned LeastArity(Object const& value);

// Whether a call of `function` (callable) may give it `count` arguments.
bool TakesCount(Object const& function, unsigned count);

// The name of a function or builtin as declared; null for other values.
char const* FunctionName(Object const& value);

// "fn name(a, b)", or "fn(a, b)" for an anonymous one: how a function
// value prints.
void WriteFunction(std::ostream& stream, FunctionHeader const& header);
void AppendFunction(std::string& out, FunctionHeader const& header);

// A value of the layers above (a host's view of a Qn function) that stands
// for one of Qn's own objects: values print as that object.
class Unwrappable {
 public:
  // The object, or null once it may no longer be used.
  virtual Object const* Own() const = 0;

 protected:
  ~Unwrappable() = default;
};

}  // namespace qn

#endif  // QN_VALUES_H
