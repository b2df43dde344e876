// SPDX-License-Identifier: MIT
// Data for templates, written in place: `R({{"name", S("Chris")}, {"n", N(3)}})`.
#ifndef QUON_TESTS_MUSTACHE_DATA_H
#define QUON_TESTS_MUSTACHE_DATA_H

#include <quon/quon.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace mustache_test {

using Data = Quon::Handle<Quon::Value const>;

// Adopt takes over the reference that comes with `new`, so no extra one is left to release.
inline Data S(std::string const& text) { return Data::Adopt(new Quon::Text(text)); }
inline Data N(double number) { return Data::Adopt(new Quon::Number(number)); }
inline Data B(bool truth) { return Data::Adopt(new Quon::Boolean(truth)); }
inline Data Nil() { return Data::Adopt(new Quon::Nothing); }
// The pointers are borrowed from `items`, whose handles keep the values alive until the list has
// been built.
inline Data L(std::initializer_list<Data> items) {
  std::vector<Quon::Value const*> pointers;
  for (Data const& item : items) pointers.push_back(item.get());
  return Data::Adopt(new Quon::List(
      Range<Quon::Value const* const>(pointers.data(), pointers.data() + pointers.size())));
}
// The fields are handed over in the order written, without sorting or removing repeated keys.
inline Data R(std::initializer_list<std::pair<char const*, Data>> fields) {
  std::vector<Quon::Record::Field> given;
  for (auto const& [key, value] : fields) {
    given.push_back(Quon::Record::Field{Substring<char const>(key), value.get()});
  }
  return Data::Adopt(new Quon::Record(
      Range<Quon::Record::Field const>(given.data(), given.data() + given.size())));
}

// A host function of `arity` parameters that gives `make(arguments)`.
template <class Make>
Data F(unsigned arity, Make make) {
  // A local class, so each type of `make` gets its own function class.
  class Lambda final : public Quon::Function {
   public:
    Lambda(unsigned lambda_arity, Make lambda_make)
        : Quon::Function(Substring<char const>("lambda"), lambda_arity), make_(lambda_make) {}

   protected:
    Quon::Value const* Invoke(Range<Quon::Value const* const> arguments) const override {
      // Passes the handle's reference on to the caller. Returning get() instead would let the
      // handle drop its reference on the way out.
      return make_(arguments).release();
    }

   private:
    // Invoke is const, so `make` must be callable as a const object; a mutable lambda would not
    // compile.
    Make make_;
  };
  return Data::Adopt(new Lambda(arity, make));
}

// The text of a value that is a text; empty otherwise.
inline std::string TextOf(Quon::Value const* value) {
  // The cast gives null both for a null pointer and for a value of another type, so either yields
  // an empty string.
  auto const* text = dynamic_cast<Quon::Text const*>(value);
  return text ? std::string(text->GetValue()) : std::string();
}

}  // namespace mustache_test

#endif  // QUON_TESTS_MUSTACHE_DATA_H
