// SPDX-License-Identifier: MIT
// Functions: the checked call around a derived class's work.
#include <exception>
#include <new>
#include <string>

#include "object/record.h"
#include "quon/values.h"

namespace Quon {

namespace {

// Must not return: Call would otherwise go on to Invoke with the wrong number of arguments.
[[noreturn]] void Raise(unsigned code, std::string const& message) {
  Error error(code);
  error << message;
  OnError(error);
}

std::string Quoted(Substring<char const> name) {
  return "'" + std::string(name.begin(), name.end()) + "'";
}

std::string Arguments(unsigned count) {
  return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

}  // namespace

Function::Function(Substring<char const> name, unsigned arity)
    : function_name(name.begin(), name.end()), function_arity(arity) {}

Function::~Function() = default;

Value const* Function::Call(Range<Value const* const> arguments) const {
  // Checked before Invoke, so work of fixed arity can rely on its argument count. Arity 2 given
  // one argument reads: 'f' takes 2 arguments, not 1.
  if (function_arity != variadic && arguments.size() != function_arity) {
    Raise(argument_count, Quoted(GetName()) + " takes " + Arguments(function_arity) + ", not " +
                              std::to_string(arguments.size()));
  }
  Value const* result = nullptr;
  try {
    result = Invoke(arguments);
  } catch (Error const&) {
    // Rethrown unchanged; the bad_alloc handler must likewise stay ahead of the std::exception
    // one, which would turn it into a failed error.
    throw;
  } catch (std::bad_alloc const&) {
    throw;
  } catch (std::exception const& exception) {
    Raise(failed, function_name + ": " + exception.what());
  }
  // A null from Invoke becomes a new Nothing, so the caller never receives null.
  return result ? result : new Nothing;
}

// The index counts from zero, the message from one: index 0 is reported as argument 1.
void Function::RaiseArgumentType(unsigned index, char const* wanted, Value const* given) const {
  Raise(argument_type, Quoted(GetName()) + " needs a " + wanted + " as argument " +
                           std::to_string(index + 1) + ", not " + TypeOf(given));
}

void Function::Insert(std::ostream& stream) const {
  record::WriteHeader(stream, "Quon::Function", references);
  record::WriteText(stream, "name", GetName());
  record::Write(stream, "type", FunctionType(function_arity));
}

}  // namespace Quon
