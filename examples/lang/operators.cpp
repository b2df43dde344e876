// SPDX-License-Identifier: MIT
// Messages about operators and calls.
#include "operators.h"

namespace qn {

// Builds the texts of errors about operators, conditions and calls as plain strings, keeping no
// state and reporting nothing itself. The check phase passes in type names already turned to text,
// and hands what `CalleeName` returns to the two call messages, which both accept null.
char const* OpText(Op op) {
  switch (op) {
    case Op::kNone:
      return "";
    case Op::kNegate:
      return "-";
    case Op::kNot:
      return "not";
    case Op::kAdd:
      return "+";
    case Op::kSubtract:
      return "-";
    case Op::kMultiply:
      return "*";
    case Op::kDivide:
      return "/";
    case Op::kRemainder:
      return "%";
    case Op::kEqual:
      return "==";
    case Op::kNotEqual:
      return "!=";
    case Op::kLess:
      return "<";
    case Op::kLessEqual:
      return "<=";
    case Op::kGreater:
      return ">";
    case Op::kGreaterEqual:
      return ">=";
    case Op::kAnd:
      return "and";
    case Op::kOr:
      return "or";
  }
  return "";
}

std::string OperandMessage(Op op, std::string const& left, std::string const& right) {
  std::string name = std::string("'") + OpText(op) + "'";
  // An empty `right` marks a unary operator, so "a" and "" give "a", while "a" and "b" give "a and
  // b".
  std::string found = right.empty() ? left : left + " and " + right;
  switch (op) {
    case Op::kNegate:
      return name + " needs a number, not " + found;
    case Op::kNot:
      return name + " needs a bool, not " + found;
    case Op::kAnd:
    case Op::kOr:
      return name + " needs two bools, not " + found;
    case Op::kAdd:
      return name + " adds numbers or joins strings, not " + found;
    case Op::kLess:
    case Op::kLessEqual:
    case Op::kGreater:
    case Op::kGreaterEqual:
      return name + " compares two numbers or two strings, not " + found;
    // Subtract, multiply, divide and remainder end here; an operator with another rule needs its
    // own case above.
    default:
      return name + " needs two numbers, not " + found;
  }
}

std::string ConditionMessage(std::string const& kind) {
  return "the condition of 'if' must be a bool, not " + kind;
}

std::string ArityMessage(char const* callee, unsigned arity, unsigned given) {
  std::string who = callee ? std::string("'") + callee + "'" : std::string("this function");
  // Only an arity of exactly 1 is singular: "f", 1, 3 gives "'f' takes 1 argument, not 3", and 0
  // takes the plural.
  return who + " takes " + std::to_string(arity) + (arity == 1 ? " argument" : " arguments") +
         ", not " + std::to_string(given);
}

std::string CalleeMessage(char const* callee, std::string const& kind) {
  if (callee) return std::string("'") + callee + "' is a " + kind + ", not a function";
  return "a " + kind + " is not a function";
}

char const* CalleeName(Call const& call) {
  // The cast below is valid only for a name node; a callee such as a lambda gives null. The
  // pointer returned is the node's own, not a copy.
  if (call.callee->kind != Kind::kName) return nullptr;
  return static_cast<Name const*>(call.callee)->name;
}

}  // namespace qn
