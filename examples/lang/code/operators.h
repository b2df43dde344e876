// SPDX-License-Identifier: MIT
// What the check phase and the machine say about operators, so that a
// fault found before the run and the same fault found during it read alike.
#ifndef QN_OPERATORS_H
#define QN_OPERATORS_H

#include <cstdint>
#include <string>

#include "front/syntax.h"
#include "values/values.h"

namespace qn {

// Why `op` refuses operands of the kinds `left` and `right` ("num", "str",
// ...); `right` is empty for the unary operators.
std::string OperandMessage(Op op, std::string const& left, std::string const& right);

// Why a condition of the kind `kind` is refused.
std::string ConditionMessage(std::string const& kind);

// Why a call with `given` arguments is refused by a function of `arity`
// parameters; `callee` names it when it is a plain name, else is null.
std::string ArityMessage(char const* callee, unsigned arity, unsigned given);
// The same for a function that takes `least` to `most` arguments.
std::string ArityMessage(char const* callee, unsigned least, unsigned most, unsigned given);

// Why a call of `function` whose callee is `callee` is refused with `given`
// arguments: names the function that the callee turned out to be when the
// call names it otherwise ("'f' is 'len', which takes 1 argument, not 2").
std::string ArityMessage(Call const& call, Object const& function, unsigned given);
// The same for a callee written as the name `written` (null: not a name).
std::string ArityMessage(char const* written, Object const& function, unsigned given);

// Why the builtin `function` refuses an argument of the kind `found`; it
// needs one of the kind `wanted`.
std::string ArgumentMessage(char const* function, std::string const& wanted,
                            std::string const& found);

// What a builtin's argument must be when it may be of the kinds `takes`
// (`takes` bits, values.h): "a string", "a list or a record".
std::string TakesText(std::uint16_t takes);

// Why `builtin` refuses an argument of the kind `found` as its parameter
// number `parameter`: "'len' needs a string, not num", and for a builtin of
// more than one parameter "'find' needs a string as 'part', not num".
std::string ArgumentMessage(Builtin const& builtin, unsigned parameter, std::string const& found);

// Why `builtin` refuses a function of `arity` parameters as its parameter
// number `parameter`, which it calls with another number of arguments:
// "'map' needs a function of 1 parameter as 'f', not of 2".
std::string CallbackMessage(Builtin const& builtin, unsigned parameter, unsigned arity);

// Why a value of the kind `kind` cannot be called.
std::string CalleeMessage(char const* callee, std::string const& kind);

// The callee's name when it is a plain name, else null.
char const* CalleeName(Call const& call);

}  // namespace qn

#endif  // QN_OPERATORS_H
