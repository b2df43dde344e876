// SPDX-License-Identifier: MIT
// The one table of Qn's operators. Everything that lists operators is made
// from it: the syntax tree's `Op`, the operator tokens and their spellings
// (spellings.h), the opcodes of each operator (code/code.h), the machine's
// handler table, what the check phase allows, and the messages of both.
// A new binary operator is one line here and the machine's handlers of its
// opcodes.
//
// `QN_UNARY_OPERATORS(X, ...)` calls X(Name, spelling, needs, ...) and
// `QN_BINARY_OPERATORS(X, ...)` calls X(Name, spelling, level, rule, ...) for
// each operator, in order; the trailing arguments are passed on, so that a
// table made from this one can forward its own X (give `_` when there is
// nothing to pass: a variadic macro needs one argument).
#ifndef QN_OPERATOR_TABLE_H
#define QN_OPERATOR_TABLE_H

#include <cstdint>
#include <string_view>

// The prefix operators: `needs` completes "'-' needs ...".
#define QN_UNARY_OPERATORS(X, ...)        \
  X(Negate, "-", "a number", __VA_ARGS__) \
  X(Not, "not", "a bool", __VA_ARGS__)

// The binary operators: how tightly each binds, and the rule of its operands.
#define QN_BINARY_OPERATORS(X, ...)                         \
  X(Add, "+", kSumLevel, kJoin, __VA_ARGS__)                \
  X(Subtract, "-", kSumLevel, kNumbers, __VA_ARGS__)        \
  X(Multiply, "*", kProductLevel, kNumbers, __VA_ARGS__)    \
  X(Divide, "/", kProductLevel, kNumbers, __VA_ARGS__)      \
  X(Remainder, "%", kProductLevel, kNumbers, __VA_ARGS__)   \
  X(Equal, "==", kCompareLevel, kEquality, __VA_ARGS__)     \
  X(NotEqual, "!=", kCompareLevel, kEquality, __VA_ARGS__)  \
  X(Less, "<", kCompareLevel, kOrder, __VA_ARGS__)          \
  X(LessEqual, "<=", kCompareLevel, kOrder, __VA_ARGS__)    \
  X(Greater, ">", kCompareLevel, kOrder, __VA_ARGS__)       \
  X(GreaterEqual, ">=", kCompareLevel, kOrder, __VA_ARGS__) \
  X(And, "and", kAndLevel, kLogical, __VA_ARGS__)           \
  X(Or, "or", kOrLevel, kLogical, __VA_ARGS__)

// `QN_VALUE_##rule(X, ...)` calls X(...) for the rules whose operator makes
// a value from its operands in one instruction (every rule but `kLogical`,
// whose right operand is evaluated only when needed); `QN_COMPARISON_##rule`
// for the comparisons (`kEquality` and `kOrder`), which also jump.
#define QN_VALUE_kJoin(X, ...) X(__VA_ARGS__)
#define QN_VALUE_kNumbers(X, ...) X(__VA_ARGS__)
#define QN_VALUE_kEquality(X, ...) X(__VA_ARGS__)
#define QN_VALUE_kOrder(X, ...) X(__VA_ARGS__)
#define QN_VALUE_kLogical(X, ...)
#define QN_COMPARISON_kJoin(X, ...)
#define QN_COMPARISON_kNumbers(X, ...)
#define QN_COMPARISON_kEquality(X, ...) X(__VA_ARGS__)
#define QN_COMPARISON_kOrder(X, ...) X(__VA_ARGS__)
#define QN_COMPARISON_kLogical(X, ...)

namespace qn {

// How tightly a binary operator binds, loosest first; `kNoInfix` for a token
// that is not a binary operator. `not` binds between `and` and comparisons.
enum Precedence : unsigned char {
  kNoInfix,
  kOrLevel,
  kAndLevel,
  kCompareLevel,  // at most one comparison: they do not chain
  kSumLevel,
  kProductLevel,
};

// What a binary operator takes and gives.
enum class Rule : std::uint8_t {
  kNone,      // not a binary operator
  kJoin,      // two numbers (their sum) or anything with a string (joined): `+`
  kNumbers,   // two numbers, giving a number
  kEquality,  // any two values, giving a bool
  kOrder,     // two numbers or two strings, giving a bool
  kLogical,   // two bools, the right one evaluated only when needed
};

enum class Op : std::uint8_t {
  kNone,
#define QN_OP_(Name, ...) k##Name,
  QN_UNARY_OPERATORS(QN_OP_, _) QN_BINARY_OPERATORS(QN_OP_, _)
#undef QN_OP_
};

// What the table says of one operator.
struct Operator {
  Op op;
  std::string_view text;   // as written in source
  Precedence level;        // kNoInfix for the prefix operators
  Rule rule;               // kNone for the prefix operators
  std::string_view needs;  // for the prefix operators: what the operand must be
};

// Every operator, in the order of `Op` (from its first operator on).
inline constexpr Operator kOperators[] = {
#define QN_UNARY_(Name, spelling, needs, ...) {Op::k##Name, spelling, kNoInfix, Rule::kNone, needs},
#define QN_BINARY_(Name, spelling, level, rule, ...) {Op::k##Name, spelling, level, Rule::rule, {}},
    QN_UNARY_OPERATORS(QN_UNARY_, _) QN_BINARY_OPERATORS(QN_BINARY_, _)
#undef QN_BINARY_
#undef QN_UNARY_
};

constexpr bool InOpOrder() {
  unsigned next = static_cast<unsigned>(Op::kNone) + 1;
  for (Operator const& entry : kOperators) {
    if (static_cast<unsigned>(entry.op) != next++) return false;
    if ((entry.level == kNoInfix) != (entry.rule == Rule::kNone)) return false;
  }
  return true;
}
static_assert(InOpOrder(), "one entry for each operator, in the order of Op");

// The table's entry of `op` (not `Op::kNone`).
constexpr Operator const& TableEntry(Op op) { return kOperators[static_cast<unsigned>(op) - 1]; }

// The operator as written in source; "" for `Op::kNone`.
constexpr std::string_view OpText(Op op) {
  return op == Op::kNone ? std::string_view() : TableEntry(op).text;
}

constexpr Rule RuleOf(Op op) { return op == Op::kNone ? Rule::kNone : TableEntry(op).rule; }

// Whether `op` compares its operands (and so has jumps of its own).
constexpr bool IsComparison(Op op) {
  return RuleOf(op) == Rule::kEquality || RuleOf(op) == Rule::kOrder;
}

// The prefix operator spelled `text`, or `Op::kNone`.
constexpr Op PrefixSpelled(std::string_view text) {
  for (Operator const& entry : kOperators) {
    if (entry.rule == Rule::kNone && entry.text == text) return entry.op;
  }
  return Op::kNone;
}

}  // namespace qn

#endif  // QN_OPERATOR_TABLE_H
