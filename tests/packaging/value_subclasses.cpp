// SPDX-License-Identifier: MIT
// Classes a user derives from the value classes, with constructor parameters
// named as the interface names them. The header check compiles this file
// alone with every warning as an error: a private member of a value class
// must never clash with the names a subclass is likely to choose.
#include <quon/values.h>

namespace user {

class Constant : public Quon::Function {
 public:
  Constant(Substring<char const> name, unsigned arity, Quon::Value const* value)
      : Quon::Function(name, arity), result(value) {}

 protected:
  Quon::Value const* Invoke(Quon::Range<Quon::Value const* const>) const override {
    result->Attach();
    return result;
  }

 private:
  Quon::Value const* result;
};

struct Flag : Quon::Boolean {
  explicit Flag(bool value) : Quon::Boolean(value) {}
};

struct Measure : Quon::Number {
  explicit Measure(double value) : Quon::Number(value) {}
};

struct Label : Quon::Text {
  explicit Label(Substring<char const> value) : Quon::Text(value) {}
};

struct Row : Quon::List {
  explicit Row(Quon::Range<Quon::Value const* const> items) : Quon::List(items) {}
};

struct Person : Quon::Record {
  explicit Person(Quon::Range<Quon::Record::Field const> fields) : Quon::Record(fields) {}
};

}  // namespace user
