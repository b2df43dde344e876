// SPDX-License-Identifier: MIT
/// \file
/// Values shared by hosts and language plug-ins: ready, counted `Quon::Value`
/// classes for nothing, booleans, numbers, texts, lists, records and
/// functions, that
/// either side creates and reads without the other's headers.
///
/// A host binds them in an interpreter's environment and reads them from a
/// module's exports; a plug-in converts its own values to and from them.
/// Every class is counted like any `Value`: `new` gives the creator its first
/// reference, holders attach and detach. All of them are immutable once made,
/// so they can be shared freely (and no list or record can contain itself).
///
/// Type texts. The type part of a `Signature` that binds one of these values
/// says what the value is, so that a language's checker can type a host's
/// binding before anything runs:
///
/// | Value      | Type text |
/// |------------|-----------|
/// | `Nothing`  | "nothing" |
/// | `Boolean`  | "bool"    |
/// | `Number`   | "num"     |
/// | `Text`     | "str"     |
/// | `List`     | "list"    |
/// | `Record`   | "rec"     |
/// | `Function` | "fn(N)" for N parameters (decimal, no spaces); "fn" for any number |
/// | unknown    | "any"     |
///
/// `TypeOf` gives the text for a value; a checker treats any other text as
/// "any".
///
///   auto const rate = Quon::Adopt(new Quon::Number(0.2));
///   environment->AddValue(Quon::Signature("rate", Quon::TypeOf(rate.get())), rate.get());
///   // the environment holds its own reference: `rate` may go
///
/// Reading: `dynamic_cast<Quon::Number const*>(value)` (the classes' type
/// information lives in the library, so the cast works across plug-ins).
#ifndef QUON_VALUES_H
#define QUON_VALUES_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "quon/diagnostics.h"
#include "quon/object.h"
#include "quon/symbols.h"

namespace Quon {

/// The value that stands for no value: what a function without a result
/// gives. Dumps as ` {class {Quon::Nothing}} {references {N}}`.
class QUON_EXPORT Nothing : public Value {
 public:
  Nothing() noexcept = default;
  ~Nothing() override;
  void Insert(std::ostream& stream) const override;
};

/// A truth value. Dumps as `class` ("Quon::Boolean"), `references`, `value`
/// ("true" or "false").
class QUON_EXPORT Boolean : public Value {
 public:
  /// A boolean holding `truth`, with one reference for the caller.
  explicit Boolean(bool truth) noexcept : boolean_value(truth) {}
  ~Boolean() override;
  /// The truth value.
  bool GetValue() const noexcept { return boolean_value; }
  void Insert(std::ostream& stream) const override;

 private:
  bool boolean_value;
};

/// A number (an IEEE double). Dumps as `class` ("Quon::Number"),
/// `references`, `value`: the shortest text that reads back to the same
/// number ("2.5", "1e+100", "-0", "inf", "nan"), whatever the stream's flags.
class QUON_EXPORT Number : public Value {
 public:
  /// A number holding `number`, with one reference for the caller.
  explicit Number(double number) noexcept : number_value(number) {}
  ~Number() override;
  /// The number.
  double GetValue() const noexcept { return number_value; }
  void Insert(std::ostream& stream) const override;

 private:
  double number_value;
};

/// A text: UTF-8 by convention, kept as the bytes given (they are not
/// checked; a NUL is an ordinary byte). Dumps as `class` ("Quon::Text"),
/// `references`, `value` with the bytes as they are.
class QUON_EXPORT Text : public Value {
 public:
  /// Copies `value`. May throw `std::bad_alloc`.
  explicit Text(Substring<char const> value);
  ~Text() override;
  /// A view of the bytes, valid while the text lives.
  Substring<char const> GetValue() const noexcept {
    return Substring<char const>(text_value.data(), text_value.data() + text_value.size());
  }
  void Insert(std::ostream& stream) const override;

 private:
  std::string text_value;
};

/// An immutable sequence of values, holding one reference on each non-null
/// item. A null item is allowed and means no value, as in an environment.
/// Dumps as `class` ("Quon::List"), `references`, then ` {items {` with one
/// ` {` item `}` group per item (the item through the stream's formatter, a
/// null item as nothing), then `}}`; a list nested inside 512 lists and
/// records dumps its items as ` {...}` alone, so that a dump never runs out
/// of native stack. Destroying a list of any depth takes a flat native stack.
///
///   Quon::Value const* items[] = {one, two};
///   auto* list = new Quon::List(Range<Quon::Value const* const>(items, items + 2));
class QUON_EXPORT List : public Value {
 public:
  /// The empty list.
  List() noexcept = default;
  /// Takes a reference on each non-null item. May throw `std::bad_alloc`,
  /// and then holds nothing.
  explicit List(Range<Value const* const> items);
  /// Gives back the reference on each item.
  ~List() override;
  List(List const&) = delete;
  List& operator=(List const&) = delete;

  /// The items, borrowed; valid while the list lives.
  Range<Value const* const> GetItems() const noexcept {
    return Range<Value const* const>(list_items.data(), list_items.data() + list_items.size());
  }
  /// The number of items.
  std::size_t GetSize() const noexcept { return list_items.size(); }
  void Insert(std::ostream& stream) const override;

 private:
  std::vector<Value const*> list_items;
};

/// An immutable map from text keys to values, in the order in which the keys
/// were given, holding one reference on each non-null value. A null value is
/// allowed and means no value, as in a list. Keys are bytes, compared byte
/// for byte (UTF-8 by convention, not checked). Made from a range of fields:
/// when a key is given more than once, the later value wins and the field
/// stays at the first key's place, so `{a: 1, b: 2, a: 3}` is `{a: 3, b: 2}`.
/// `Find` takes logarithmic time in the number of fields.
///
/// Dumps as `class` ("Quon::Record"), `references`, then ` {fields {` with
/// one ` {KEY {` value `}}` group per field in order (the key's bytes as they
/// are, the value through the stream's formatter, a null value as nothing),
/// then `}}`; like a list, a record nested inside 512 lists and records dumps
/// its fields as ` {...}` alone. Destroying a record of any depth takes a
/// flat native stack.
///
///   Quon::Record::Field const fields[] = {{"name", name}, {"age", age}};
///   auto* person = new Quon::Record(Range<Quon::Record::Field const>(fields, fields + 2));
///   Quon::Value const* found = person->GetValue(person->Find("age"));
class QUON_EXPORT Record : public Value {
 public:
  /// One key and its value, as a host gives them: both borrowed.
  struct Field {
    /// The key's bytes.
    Substring<char const> key;
    /// The value, possibly null.
    Value const* value;
  };

  /// The empty record.
  Record() noexcept = default;
  /// Copies the keys and takes a reference on each non-null value that the
  /// record keeps (a value overridden by a later one of the same key is not
  /// kept). May throw `std::bad_alloc` (`std::length_error` for more than
  /// 4294967295 fields), and then holds nothing.
  explicit Record(Range<Field const> fields);
  /// Gives back the reference on each value.
  ~Record() override;
  Record(Record const&) = delete;
  Record& operator=(Record const&) = delete;

  /// The number of fields: of distinct keys.
  std::size_t GetSize() const noexcept { return record_entries.size(); }
  /// The key of field `index` (below `GetSize()`), borrowed; valid while
  /// the record lives.
  Substring<char const> GetKey(std::size_t index) const noexcept {
    return Substring<char const>(
        record_entries[index].key.data(),
        record_entries[index].key.data() + record_entries[index].key.size());
  }
  /// The value of field `index` (below `GetSize()`), borrowed, possibly
  /// null; valid while the record lives.
  Value const* GetValue(std::size_t index) const noexcept { return record_entries[index].value; }
  /// The index of the field whose key is `key`, or `GetSize()` when there is
  /// none.
  std::size_t Find(Substring<char const> key) const noexcept;
  /// The value under `key`, borrowed; null when there is no such field (or
  /// its value is null: `Find` tells the two apart).
  Value const* Lookup(Substring<char const> key) const noexcept;
  void Insert(std::ostream& stream) const override;

 private:
  struct Entry {
    std::string key;
    Value const* value;
  };
  // The fields in order, and, for records of more than a few fields, their
  // indices in the order of their keys, which `Find` searches.
  std::vector<Entry> record_entries;
  std::vector<std::uint32_t> record_order;
};

/// A function that a host or a language offers to the other side: called
/// with a range of argument values, it gives a new value.
///
/// A derived class supplies `Invoke`; callers use `Call`, which checks the
/// number of arguments first and turns what `Invoke` throws into a
/// `Quon::Error`. Dumps as `class` ("Quon::Function"), `references`, `name`,
/// `type` (the type text, "fn(2)").
///
/// A host makes one from any C++ callable with `NewFunction` (below).
class QUON_EXPORT Function : public Value {
 public:
  /// The arity of a function that takes any number of arguments.
  static constexpr unsigned variadic = 0xFFFFFFFFu;

  /// Codes of the errors that `Call` and the argument conversions raise.
  /// Their tag has no position: the language that made the call knows where
  /// it was.
  enum Code : unsigned {
    argument_count = 700,  ///< called with the wrong number of arguments
    argument_type = 701,   ///< an argument of the wrong kind
    failed = 702,          ///< the function threw a standard exception
  };

  /// `name` is copied; it names the function in dumps and messages. May
  /// throw `std::bad_alloc`.
  Function(Substring<char const> name, unsigned arity);
  ~Function() override;
  Function(Function const&) = delete;
  Function& operator=(Function const&) = delete;

  /// The name given at construction, borrowed; valid while the function lives.
  Substring<char const> GetName() const noexcept {
    return Substring<char const>(function_name.data(), function_name.data() + function_name.size());
  }
  /// The number of parameters, or `variadic`.
  unsigned GetArity() const noexcept { return function_arity; }

  /// Calls the function. Returns a new value with one reference for the
  /// caller, never null (a null result of `Invoke` becomes a new `Nothing`).
  /// Raises a `Quon::Error` through `OnError`: code `argument_count` when the
  /// number of arguments is not the arity, the errors `Invoke` raises as they
  /// are, and code `failed` (message "NAME: WHAT") for a `std::exception`
  /// that `Invoke` throws; `std::bad_alloc` leaves as itself, as do
  /// exceptions of other types. The errors `Call` raises itself have one item,
  /// the whole message (`MessageOf` in `quon/plugin.h`).
  Value const* Call(Range<Value const* const> arguments) const;

  void Insert(std::ostream& stream) const override;

  /// Raises the error `argument_type` for argument `index` (from 0) of this
  /// function, which should have been of type `wanted` (a type text):
  /// "'NAME' needs a num as argument 1, not str". Never returns.
  [[noreturn]] void RaiseArgumentType(unsigned index, char const* wanted, Value const* given) const;

 protected:
  /// The function's work: `arguments` has exactly `GetArity()` items (any
  /// number when variadic), each borrowed and possibly null. Returns a new
  /// value with one reference for the caller (null stands for nothing), or
  /// raises a `Quon::Error` through `OnError`.
  virtual Value const* Invoke(Range<Value const* const> arguments) const = 0;

 private:
  std::string function_name;
  unsigned function_arity;
};

/// The type text of `value` (see the table at the top of this file); "any"
/// for null and for values of other classes. May throw `std::bad_alloc`.
QUON_EXPORT std::string TypeOf(Value const* value);

/// The type text of a function of `arity` parameters: "fn(2)", or "fn" for
/// `Function::variadic`.
QUON_EXPORT std::string FunctionType(unsigned arity);

/// The value of the one binding of `environment` named `name`, whatever its
/// type and module: how a host reads a module's exports without spelling
/// their signatures. Null when no binding or more than one has that name,
/// or when it is bound to null. Borrowed: no reference is taken.
///
///   auto const* price = dynamic_cast<Quon::Function const*>(
///       Quon::FindValue(*module->GetExports(), "price"));
QUON_EXPORT Value const* FindValue(Environment const& environment, Substring<char const> name);

/// \cond QUON_DETAIL
namespace detail {

// How a host callable's parameters are read from argument values and its
// result made into a value. Parameters: `double`, `bool`, `std::string`
// (and `Substring<char const>`, valid during the call), `Value const*`
// (borrowed, possibly null). Results: those, any other arithmetic type (a
// number), `char const*` (a text), `void` (nothing), or a pointer to a value
// (a new reference, adopted).
template <class T>
struct Parameter {
  static_assert(sizeof(T) == 0,
                "a host function's parameters are double, bool, std::string, "
                "Substring<char const> or Quon::Value const*");
};
template <>
struct Parameter<double> {
  static double Read(Function const& function, unsigned index, Value const* value) {
    if (auto const* number = dynamic_cast<Number const*>(value)) return number->GetValue();
    function.RaiseArgumentType(index, "num", value);
  }
};
template <>
struct Parameter<bool> {
  static bool Read(Function const& function, unsigned index, Value const* value) {
    if (auto const* boolean = dynamic_cast<Boolean const*>(value)) return boolean->GetValue();
    function.RaiseArgumentType(index, "bool", value);
  }
};
template <>
struct Parameter<Substring<char const>> {
  static Substring<char const> Read(Function const& function, unsigned index, Value const* value) {
    if (auto const* text = dynamic_cast<Text const*>(value)) return text->GetValue();
    function.RaiseArgumentType(index, "str", value);
  }
};
template <>
struct Parameter<std::string> {
  static std::string Read(Function const& function, unsigned index, Value const* value) {
    Substring<char const> text = Parameter<Substring<char const>>::Read(function, index, value);
    return std::string(text.begin(), text.end());
  }
};
template <>
struct Parameter<Value const*> {
  static Value const* Read(Function const&, unsigned, Value const* value) { return value; }
};

inline Value const* MakeResult(double value) { return new Number(value); }
template <class T, std::enable_if_t<std::is_arithmetic<T>::value && !std::is_same<T, bool>::value &&
                                        !std::is_same<T, double>::value,
                                    int> = 0>
Value const* MakeResult(T value) {
  return new Number(static_cast<double>(value));
}
inline Value const* MakeResult(bool value) { return new Boolean(value); }
inline Value const* MakeResult(std::string const& value) { return new Text(value); }
inline Value const* MakeResult(Substring<char const> value) { return new Text(value); }
inline Value const* MakeResult(char const* value) { return new Text(value); }
inline Value const* MakeResult(Value const* value) { return value; }

// The parameter list of a callable with one `operator()` or of a function
// pointer.
template <class F>
struct Callable : Callable<decltype(&F::operator())> {};
template <class R, class... A>
struct Callable<R (*)(A...)> {
  using Result = R;
  using Parameters = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...)> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) noexcept> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const noexcept> : Callable<R (*)(A...)> {};

// A function whose work is a host callable with typed parameters.
template <class F>
class HostFunction final : public Function {
  using Parameters = typename Callable<F>::Parameters;
  using Result = typename Callable<F>::Result;
  static constexpr std::size_t count = std::tuple_size<Parameters>::value;

 public:
  HostFunction(Substring<char const> label, F work)
      : Function(label, static_cast<unsigned>(count)), body(std::move(work)) {}

 protected:
  Value const* Invoke(Range<Value const* const> arguments) const override {
    return Apply(arguments, std::make_index_sequence<count>());
  }

 private:
  template <std::size_t... I>
  Value const* Apply(Range<Value const* const> arguments, std::index_sequence<I...>) const {
    // Braced initialisation reads the arguments in order, first to last.
    Parameters values{Parameter<std::tuple_element_t<I, Parameters>>::Read(
        *this, static_cast<unsigned>(I), arguments.first[I])...};
    (void)values;
    if constexpr (std::is_void<Result>::value) {
      body(std::get<I>(std::move(values))...);
      return nullptr;
    } else {
      return MakeResult(body(std::get<I>(std::move(values))...));
    }
  }

  mutable F body;
};

// A function whose work takes the arguments as they are.
template <class F>
class RawFunction final : public Function {
 public:
  RawFunction(Substring<char const> label, unsigned parameters, F work)
      : Function(label, parameters), body(std::move(work)) {}

 protected:
  Value const* Invoke(Range<Value const* const> arguments) const override {
    return body(arguments);
  }

 private:
  mutable F body;
};

}  // namespace detail
/// \endcond

/// A new function named `name` whose work is `body`, a function pointer or
/// an object with one non-template `operator()`; one reference for the
/// caller. The arity is the number of `body`'s parameters, each `double`,
/// `bool`, `std::string`, `Substring<char const>` or `Value const*`; an
/// argument of another kind raises `Function::argument_type`. `body` returns
/// `void` (nothing), one of those types, or a new `Value const*`. May throw
/// `std::bad_alloc`.
///
///   auto* scale = Quon::NewFunction("scale", [](double x, double k) { return x * k; });
template <class F>
Function* NewFunction(Substring<char const> name, F body) {
  return new detail::HostFunction<std::decay_t<F>>(name, std::move(body));
}

/// A new function that takes its arguments as they are: `body` is called as
/// `Value const* body(Range<Value const* const> arguments)` with `arity`
/// arguments (any number for `Function::variadic`), and returns a new
/// reference (null for nothing) or raises a `Quon::Error`.
template <class F>
Function* NewFunction(Substring<char const> name, unsigned arity, F body) {
  return new detail::RawFunction<std::decay_t<F>>(name, arity, std::move(body));
}

}  // namespace Quon

#endif  // QUON_VALUES_H
