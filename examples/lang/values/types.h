// SPDX-License-Identifier: MIT
// The static types that the check phase infers and that exported signatures
// carry as their type text: "num", "str", "bool", "fn(N)" for a function of
// N parameters, and "any" where nothing is known before the program runs.
#ifndef QN_TYPES_H
#define QN_TYPES_H

#include <quon/quon.h>

#include <cstdint>
#include <string>

namespace qn {

struct Type {
  enum Base : std::uint8_t { kAny, kNum, kStr, kBool, kFn };

  static Type Any() { return {kAny, 0}; }
  static Type Num() { return {kNum, 0}; }
  static Type Str() { return {kStr, 0}; }
  static Type Bool() { return {kBool, 0}; }
  static Type Fn(std::uint32_t arity) { return {kFn, arity}; }

  // Reads a signature's type text; anything unknown is "any".
  static Type Parse(Substring<char const> text);

  // The type text: "num", "fn(2)", ...
  std::string Text() const;

  bool known() const { return base != kAny; }
  bool is(Base other) const { return base == other; }
  // Known, and not `other`: a value of this type can never be an `other`.
  bool isnt(Base other) const { return base != kAny && base != other; }
  bool operator==(Type const& other) const { return base == other.base && arity == other.arity; }

  Base base;
  std::uint32_t arity;
};

}  // namespace qn

#endif  // QN_TYPES_H
