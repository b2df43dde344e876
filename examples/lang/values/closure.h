// SPDX-License-Identifier: MIT
// `Closure`: an anonymous function made while a program runs. It is a
// `FunctionObject` (its cells' kind is `Cell::kFunction`, so it is called,
// compared and shared like any function) that also owns copies of the
// values it captured, kept in the same block as the object. Closures are
// counted in the account in force when they are made (budget.h), and given
// back to it when they go.
//
//   Closure* made = Closure::Make(proto, program, count);  // one reference
//   for (i...) Assign(made->cells()[i], value);
#ifndef QN_CLOSURE_H
#define QN_CLOSURE_H

#include <cstdint>
#include <new>

#include "support/budget.h"
#include "values/cell.h"
#include "values/values.h"

namespace qn {

class Closure final : public FunctionObject {
 public:
  // A new function of `proto` (a `Proto`, whose header it shows) in
  // `program`, with room for `count` captured values, each holding no value
  // yet; one reference for the caller. Throws `OverBudget` past the budget.
  template <class Code>
  static Closure* Make(Code const& proto, Program& program, std::uint32_t count) {
    void* block = Allocate(count);
    return new (block) Closure(proto, program, count);
  }

  // The captured values; the closure owns a reference on each.
  Cell* cells() { return reinterpret_cast<Cell*>(this + 1); }

  // Gives back the captured values and the block.
  void Destroy() override;

 private:
  template <class Code>
  Closure(Code const& proto, Program& program, std::uint32_t count)
      : FunctionObject(proto, program), count_(count), account_(budget::Current()) {
    for (std::uint32_t i = 0; i < count; ++i) new (cells() + i) Cell();
    captures = cells();
    account_.Attach();
  }
  // A block for a closure of `count` captures, counted in the account in
  // force.
  static void* Allocate(std::uint32_t count);
  static std::size_t Size(std::uint32_t count) { return sizeof(Closure) + count * sizeof(Cell); }

  std::uint32_t const count_;
  budget::Account& account_;  // that counts the closure; one reference on it
};

static_assert(sizeof(Closure) % alignof(Cell) == 0, "the captured cells follow the object");

}  // namespace qn

#endif  // QN_CLOSURE_H
