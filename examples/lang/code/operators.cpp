// SPDX-License-Identifier: MIT
// Messages about operators and calls.
#include "code/operators.h"

#include <cstring>

namespace qn {

// Builds the texts of faults about operands, conditions, arguments and callees; the check phase
// uses some of them, and they take kinds as ready-made words, so they need no knowledge of static
// types. The arity overloads narrow step by step: a call gives its written name, a function object
// its own name and range, and Takes words the counts. A null name stands for a callee without one
// and selects a neutral wording.
std::string OperandMessage(Op op, std::string const& left, std::string const& right) {
  std::string name = "'" + std::string(OpText(op)) + "'";
  // An empty right side marks a prefix operator, so only one kind is named.
  std::string found = right.empty() ? left : left + " and " + right;
  switch (RuleOf(op)) {
    case Rule::kNone:
      return name + " needs " + std::string(TableEntry(op).needs) + ", not " + found;
    case Rule::kLogical:
      return name + " needs two bools, not " + found;
    case Rule::kJoin:
      return name + " adds numbers or joins strings, not " + found;
    case Rule::kOrder:
      return name + " compares two numbers or two strings, not " + found;
    case Rule::kNumbers:
    case Rule::kEquality:
      break;
  }
  return name + " needs two numbers, not " + found;
}

std::string ConditionMessage(std::string const& kind) {
  return "the condition of 'if' must be a bool, not " + kind;
}

namespace {

// " takes 2 arguments, not 3"; a range of arities as "1 or 2", "1 to 3".
std::string Takes(unsigned least, unsigned arity, unsigned given) {
  std::string counts = std::to_string(least);
  if (arity != least) counts += (arity == least + 1 ? " or " : " to ") + std::to_string(arity);
  // The upper bound picks singular or plural: 0 to 1 gives "takes 0 or 1 argument", while exactly
  // 0 gives "0 arguments".
  return " takes " + counts + (arity == 1 ? " argument" : " arguments") + ", not " +
         std::to_string(given);
}

}  // namespace

std::string ArityMessage(char const* callee, unsigned arity, unsigned given) {
  return ArityMessage(callee, arity, arity, given);
}

std::string ArityMessage(char const* callee, unsigned least, unsigned most, unsigned given) {
  std::string who = callee ? std::string("'") + callee + "'" : std::string("this function");
  return who + Takes(least, most, given);
}

std::string ArityMessage(Call const& call, Object const& function, unsigned given) {
  return ArityMessage(CalleeName(call), function, given);
}

std::string ArityMessage(char const* written, Object const& function, unsigned given) {
  char const* name = FunctionName(function);
  // The strcmp is reached only with both names present. When the names differ, as for a variable g
  // that holds the function f, the text gives both: "'g' is 'f', which takes 2 arguments, not 3".
  if (!written || !name || std::strcmp(written, name) == 0) {
    return ArityMessage(name ? name : written, LeastArity(function), Arity(function), given);
  }
  return std::string("'") + written + "' is '" + name + "', which" +
         Takes(LeastArity(function), Arity(function), given);
}

std::string ArgumentMessage(char const* function, std::string const& wanted,
                            std::string const& found) {
  static char const* const kinds[][2] = {
      {"num", "a number"}, {"str", "a string"}, {"bool", "a bool"}};
  // A kind missing from the table keeps the caller's wording, so a phrase with its own article can
  // be passed too.
  std::string article = wanted;
  for (auto const& kind : kinds) {
    if (wanted == kind[0]) article = kind[1];
  }
  std::string who = function ? std::string("'") + function + "'" : std::string("this function");
  return who + " needs " + article + ", not " + found;
}

// A kind's position in the table is its bit, so the order must match the masks: 3 has bits 0 and 1
// set and gives "a number or a string". A mask of 0 gives an empty text.
std::string TakesText(std::uint16_t takes) {
  static char const* const kinds[] = {"a number", "a string", "a bool", "a function",
                                      "a list",   "a record", "nothing"};
  std::string text;
  for (unsigned bit = 0; bit < sizeof kinds / sizeof *kinds; ++bit) {
    if (!(takes & (1u << bit))) continue;
    if (!text.empty()) text += " or ";
    text += kinds[bit];
  }
  return text;
}

// The shape may be null: then any kind counts as accepted and no parameter is named. The shape's
// own needs text replaces the list of kinds for the first parameter only.
std::string ArgumentMessage(Builtin const& builtin, unsigned parameter, std::string const& found) {
  BuiltinShape const* const shape = builtin.shape;
  std::string text = std::string("'") + builtin.name + "' needs " +
                     (shape && parameter == 0 && shape->needs
                          ? std::string(shape->needs)
                          : TakesText(shape ? shape->takes[parameter] : takes::kAny));
  if (builtin.arity > 1 && builtin.shape) {
    text += std::string(" as '") + builtin.shape->parameters[parameter] + "'";
  }
  return text + ", not " + found;
}

std::string CallbackMessage(Builtin const& builtin, unsigned parameter, unsigned arity) {
  // The shape is read without a null test, so the builtin must have one.
  unsigned const calls = builtin.shape->calls[parameter];
  return std::string("'") + builtin.name + "' needs a function of " + std::to_string(calls) +
         (calls == 1 ? " parameter" : " parameters") + " as '" +
         builtin.shape->parameters[parameter] + "', not of " + std::to_string(arity);
}

std::string CalleeMessage(char const* callee, std::string const& kind) {
  if (callee) return std::string("'") + callee + "' is a " + kind + ", not a function";
  return "a " + kind + " is not a function";
}

// Null unless the callee is written as a plain name; the messages above rely on that to choose
// their wording. The pointer is the syntax node's own, not a copy.
char const* CalleeName(Call const& call) {
  if (call.callee->kind != Kind::kName) return nullptr;
  return static_cast<Name const*>(call.callee)->name;
}

}  // namespace qn
