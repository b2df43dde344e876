// SPDX-License-Identifier: MIT
// The compiled form of a Qn module: register code. Every function, and the
// module's own top-level code, is a `Proto`: a run of `Instruction`s over a
// frame of registers (cells). A frame holds the parameters first, then the
// block locals (the slots that the resolve phase gave them), then the
// temporaries of expressions. Constants, globals and external values are
// the program's and are named by index.
//
// Each instruction carries the span of the expression it came from, so a
// run-time fault points at the failing expression and a trace can point at
// every call on the way to it. To keep instructions at 12 bytes, a span is
// held as where it starts from its proto's `base` and how long it is, in 16
// bits each; a proto with a span that does not fit keeps all of its spans
// whole beside its code.
#ifndef QN_CODE_H
#define QN_CODE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "front/operator_table.h"
#include "values/values.h"

namespace qn {

class Program;

// R[x] is register x of the running frame, K[x] the program's constant x,
// G[x] its global x, E[x] its external value x. "jump" adds a signed offset
// to the position of the instruction that jumps.
// Every opcode is listed once, in `QN_OPCODES` below: the enum and the
// machine's handler table are both made from it, and the operators' opcodes
// from the operator table.
//   LoadConstant    R[a + i] = K[x + i] for each i from 0 to flags
//   LoadBoolean     R[a] = b != 0
//   Move            R[a] = R[b]
//   GetGlobal       R[a] = G[x]; an empty global is a fault
//   GetExternal     R[a] = E[x]; likewise
//   SetGlobal       G[x] = R[a]
//   MakeList        R[a] = a new list of R[b] ... R[b + c - 1]
//   Extend          appends R[b] ... R[b + c - 1] to the new list in R[a]
//   MakeRecord      R[a] = a new record of the c fields R[b]: R[b + 1], ... (keys are strs)
//   With            R[a] = R[a] with the c fields R[b]: R[b + 1], ... set; in place when
//                   R[a] holds the one reference on its record
//   Index           R[a] = R[b][R[c]]: a list's item, a string's character, a record's field
//   Slice           R[a] = R[b][R[c] : R[c + 1]]; the low bit of the flags says there is
//                   no start, the next one no end
//   GetField        R[a] = the field K[c] of the record R[b]
//   In              R[a] = R[b] in R[c]
//   Take            R[a + i] = R[b + i], and R[b + i] is left empty, for each i from 0
//                   to c in turn: the last uses of locals
//   ForStart        R[a] must be a list; R[a + 1] = 0, the index of the next item;
//                   with flags 1, room is made in the new list R[a - 1] for as many
//                   items (RangeStart likewise)
//   ForEach         when R[a + 1] is below the size of the list R[a]: R[b] = its item
//                   there, R[a + 1] + 1, and go past the `Jump` that follows; else take it
//   Loop            jump back by x; the deadline and an interrupt are looked at
//   Append          appends R[b] to the new list in R[a]
//   RangeStart      the loop of a comprehension over range(R[a]) or range(R[a], R[a + 1])
//                   (c arguments): when E[b] is the builtin `range` and they are whole
//                   numbers, R[a] = the first number, R[a + 1] = the end, and go past
//                   the two instructions that follow (the call of E[b] and its ForStart);
//                   a number in R[a] makes ForEach count from R[a] up to R[a + 1]
//   AddItem         R[a] = R[b] + [R[c]]; in place when R[a] is R[b] and holds the
//                   one reference on its list
//   Drop            R[a] is left empty: a local read for the last time already
//   Length          R[a] = len(R[a]) when E[b] is the builtin `len` and R[a] a
//                   list or a record; otherwise as Floor does. With flags 1, of
//                   R[c], a local, and then going past the two instructions that
//                   follow (which pass R[c] to the call)
//   <prefix op>     R[a] = op R[b]                  (Negate, Not)
//   <op>            R[a] = R[b] op R[c]             (Add ... GreaterEqual)
//   <op>Constant    R[a] = R[b] op K[c]; for `%`, flags 1 says K[c] is a whole
//                   number from 1 to 2^32 - 1
//   JumpUnless<op>  unless R[b] op R[c] holds, jump by the offset of the
//                   `Jump` that follows; else go past it (comparisons only)
//   JumpUnless<op>Constant  the same with K[c]
//   Jump            jump by x
//   JumpIfFalse     R[a] must be a bool (the condition of `if`); jump by x when false
//   AndJump         R[a] must be a bool (left of `and`); jump by x when false
//   OrJump          R[a] must be a bool (left of `or`); jump by x when true
//   LogicalRight    R[a] must be a bool (right of `and` or `or`: b is the operator)
//   Floor, SquareRoot  R[a] = floor(R[a]) or sqrt(R[a]) when E[b] is that
//                   builtin and R[a] a number; otherwise the call CallExternal
//                   makes with the same operands (c = 1)
//   CheckCall       R[a] must be a function of c parameters, checked before the
//                   arguments of its call are evaluated (b != 0 when the callee
//                   is written as a name)
//   Call, CallGlobal, CallExternal  calls with c arguments. Call: the callee
//                   is R[a], the arguments follow it, the result replaces the
//                   callee; b != 0 when the callee is written as a name.
//                   CallGlobal and CallExternal: the callee is G[b] or E[b],
//                   the arguments start at R[a], and the result replaces the first.
//                   CallGlobal's callee is a `fn` of the module, which the
//                   compiler checked the call against
//   Closure         R[a] = a new function of the program's closure x, holding
//                   copies of the registers its proto's `sources` name
//   TailCall, TailCallGlobal, TailCallExternal  the calls in tail position,
//                   operands as above: a Qn function takes over the frame
//                   of the function that calls it (its arguments move down
//                   to R[0]), so the call adds no record to the stack; any
//                   other callee is called as by Call, and the `Return` that
//                   always follows returns its result
//   TailSelf        a function's call of itself in tail position, with its c
//                   arguments moved to R[0] ... already (by a `Take`): the
//                   registers from b up to below c that may hold a counted
//                   value are given back, and its code starts again in the
//                   same frame
//   Return          returns R[a], moved out first; the registers from b up to
//                   below c are all the others of the frame that may hold a
//                   counted value on the way to it
//   Print           writes R[a] ... R[a + c - 1], then a line break
//   End             the end of top-level code
//
// `QN_OPCODES(X)` calls X(Operator, Name, Form) for each opcode, in order:
// the `Op` it carries out (None for the others), its name, and its `Form`.
#define QN_OPCODES(X)                             \
  X(None, LoadConstant, kOther)                   \
  X(None, LoadBoolean, kOther)                    \
  X(None, Move, kOther)                           \
  X(None, GetGlobal, kOther)                      \
  X(None, GetExternal, kOther)                    \
  X(None, SetGlobal, kOther)                      \
  X(None, MakeList, kOther)                       \
  X(None, Extend, kOther)                         \
  X(None, MakeRecord, kOther)                     \
  X(None, With, kOther)                           \
  X(None, Index, kOther)                          \
  X(None, Slice, kOther)                          \
  X(None, GetField, kOther)                       \
  X(None, In, kOther)                             \
  X(None, Take, kOther)                           \
  X(None, ForStart, kOther)                       \
  X(None, ForEach, kOther)                        \
  X(None, Loop, kOther)                           \
  X(None, Append, kOther)                         \
  X(None, Length, kOther)                         \
  X(None, Drop, kOther)                           \
  X(None, RangeStart, kOther)                     \
  X(Add, AddItem, kOther)                         \
  QN_UNARY_OPERATORS(QN_PREFIX_FORM_, X)          \
  QN_BINARY_OPERATORS(QN_VALUE_FORM_, X)          \
  QN_BINARY_OPERATORS(QN_VALUE_CONSTANT_FORM_, X) \
  QN_BINARY_OPERATORS(QN_JUMP_FORM_, X)           \
  QN_BINARY_OPERATORS(QN_JUMP_CONSTANT_FORM_, X)  \
  X(None, Jump, kOther)                           \
  X(None, JumpIfFalse, kOther)                    \
  X(None, AndJump, kOther)                        \
  X(None, OrJump, kOther)                         \
  X(None, LogicalRight, kOther)                   \
  X(None, Floor, kOther)                          \
  X(None, SquareRoot, kOther)                     \
  X(None, CheckCall, kOther)                      \
  X(None, Call, kOther)                           \
  X(None, CallGlobal, kOther)                     \
  X(None, CallExternal, kOther)                   \
  X(None, Closure, kOther)                        \
  X(None, TailCall, kOther)                       \
  X(None, TailCallGlobal, kOther)                 \
  X(None, TailCallExternal, kOther)               \
  X(None, TailSelf, kOther)                       \
  X(None, Return, kOther)                         \
  X(None, Print, kOther)                          \
  X(None, End, kOther)

#define QN_PREFIX_FORM_(Name, spelling, needs, X) X(Name, Name, kPrefix)
#define QN_VALUE_FORM_(Name, spelling, level, rule, X) QN_VALUE_##rule(X, Name, Name, kValue)
#define QN_VALUE_CONSTANT_FORM_(Name, spelling, level, rule, X) \
  QN_VALUE_##rule(X, Name, Name##Constant, kValueConstant)
#define QN_JUMP_FORM_(Name, spelling, level, rule, X) \
  QN_COMPARISON_##rule(X, Name, JumpUnless##Name, kJump)
#define QN_JUMP_CONSTANT_FORM_(Name, spelling, level, rule, X) \
  QN_COMPARISON_##rule(X, Name, JumpUnless##Name##Constant, kJumpConstant)

// The shapes of opcodes that carry out an operator.
enum Form : std::uint8_t {
  kOther,          // no operator's
  kPrefix,         // R[a] = op R[b]
  kValue,          // R[a] = R[b] op R[c]
  kValueConstant,  // R[a] = R[b] op K[c]
  kJump,           // jump unless R[b] op R[c]
  kJumpConstant,   // jump unless R[b] op K[c]
  kForms,
};

enum class Opcode : std::uint8_t {
#define QN_OPCODE_(op, Name, form) k##Name,
  QN_OPCODES(QN_OPCODE_)
#undef QN_OPCODE_
};

inline constexpr std::size_t kOpcodeCount = 0
#define QN_COUNT_(op, Name, form) +1
    QN_OPCODES(QN_COUNT_)
#undef QN_COUNT_
    ;

// Each opcode's operator and form, by opcode.
struct OpcodeInfo {
  Op op;
  Form form;
};
inline constexpr OpcodeInfo kOpcodes[] = {
#define QN_INFO_(op, Name, form) {Op::k##op, form},
    QN_OPCODES(QN_INFO_)
#undef QN_INFO_
};

// The operator that `code` carries out, or `Op::kNone`.
constexpr Op OperatorOf(Opcode code) { return kOpcodes[static_cast<std::size_t>(code)].op; }

// The opcodes of each operator by form; `Opcode::kEnd` where it has none.
struct OpcodeForms {
  Opcode of[kForms][std::size(kOperators) + 1] = {};
};
constexpr OpcodeForms MakeForms() {
  OpcodeForms forms;
  for (auto& row : forms.of) {
    for (Opcode& code : row) code = Opcode::kEnd;
  }
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    forms.of[kOpcodes[i].form][static_cast<std::size_t>(kOpcodes[i].op)] = static_cast<Opcode>(i);
  }
  return forms;
}
inline constexpr OpcodeForms kOpcodeForms = MakeForms();

// The opcode of `op` in `form`.
constexpr Opcode OpcodeOf(Op op, Form form) {
  return kOpcodeForms.of[form][static_cast<std::size_t>(op)];
}

// What the compiler and the machine rely on: every operator has the opcodes
// of its rule, and every opcode of one form comes before every opcode of the
// next (the machine tells a constant form from the others by that).
constexpr bool FormsComplete() {
  for (Operator const& entry : kOperators) {
    bool const value = entry.rule != Rule::kNone && entry.rule != Rule::kLogical;
    bool const prefix = entry.rule == Rule::kNone;
    bool const compares = IsComparison(entry.op);
    if ((OpcodeOf(entry.op, kPrefix) != Opcode::kEnd) != prefix) return false;
    if ((OpcodeOf(entry.op, kValue) != Opcode::kEnd) != value) return false;
    if ((OpcodeOf(entry.op, kValueConstant) != Opcode::kEnd) != value) return false;
    if ((OpcodeOf(entry.op, kJump) != Opcode::kEnd) != compares) return false;
    if ((OpcodeOf(entry.op, kJumpConstant) != Opcode::kEnd) != compares) return false;
  }
  Form last = kOther;
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    Form const form = kOpcodes[i].form;
    if (form != kOther && form < last) return false;
    if (form != kOther) last = form;
  }
  return true;
}
static_assert(FormsComplete(), "the opcodes of each operator, grouped by form in order");

// Whether what `code` writes to R[a] is never a counted value (a number or
// a bool), or it writes no register: then a function's `Return` need not
// look at that register for what it holds. Any opcode not named here may
// leave a counted value in R[a]. (An opcode that writes a counted value to
// another register, as `ForEach` does to R[b], is told so where the
// compiler emits code, in `Emit`.)
constexpr bool WritesNothingCounted(Opcode code) {
  switch (kOpcodes[static_cast<std::size_t>(code)].form) {
    case kPrefix:  // `-` gives a number, `not` a bool
    case kJump:
    case kJumpConstant:
      return true;
    case kValue:
    case kValueConstant:
      switch (RuleOf(OperatorOf(code))) {
        case Rule::kNumbers:
        case Rule::kEquality:
        case Rule::kOrder:
          return true;
        case Rule::kJoin:  // a string, with a string
        case Rule::kLogical:
        case Rule::kNone:
          return false;
      }
      return false;
    case kOther:
    case kForms:
      break;
  }
  switch (code) {
    case Opcode::kLoadBoolean:
    case Opcode::kSetGlobal:
    case Opcode::kJump:
    case Opcode::kJumpIfFalse:
    case Opcode::kAndJump:
    case Opcode::kOrJump:
    case Opcode::kLogicalRight:
    case Opcode::kCheckCall:
    case Opcode::kTailSelf:
    case Opcode::kReturn:
    case Opcode::kPrint:
    case Opcode::kEnd:
      return true;
    default:
      return false;
  }
}
static_assert(kOpcodeCount <= 256, "opcodes fit a byte");

struct Instruction {
  Opcode op;
  std::uint8_t flags = 0;  // what some opcodes say beside their operands
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
  // The span of the expression, unless the proto keeps its spans whole: its
  // first byte from the proto's `base`, and its length.
  std::uint16_t start = 0;
  std::uint16_t length = 0;

  // The wide operand, b and c together.
  std::uint32_t x() const { return b | static_cast<std::uint32_t>(c) << 16; }
  std::int32_t jump() const { return static_cast<std::int32_t>(x()); }
  void set_x(std::uint32_t value) {
    b = static_cast<std::uint16_t>(value);
    c = static_cast<std::uint16_t>(value >> 16);
  }
};

static_assert(sizeof(Instruction) == 12, "instructions are the bulk of a program's memory");

// A span of the module's text: the first byte and one past the last.
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t extent = 0;
};

// Writes the span of each of the `count` instructions of `code`, from
// `spans`, into the instruction as where it starts from `base` (the first
// byte of the earliest span; 0 when there are none) and how long it is,
// and returns true, when every span fits so; otherwise returns false and
// leaves the instructions as they are (their proto keeps `spans` whole).
inline bool FitSpans(Instruction* code, Span const* spans, std::size_t count, std::uint32_t& base) {
  std::uint32_t first = 0xFFFFFFFF;
  for (std::size_t i = 0; i < count; ++i) first = std::min(first, spans[i].offset);
  base = count == 0 ? 0 : first;
  for (std::size_t i = 0; i < count; ++i) {
    Span const& span = spans[i];
    if (span.offset - first > 0xFFFF || span.extent < span.offset ||
        span.extent - span.offset > 0xFFFF) {
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    code[i].start = static_cast<std::uint16_t>(spans[i].offset - first);
    code[i].length = static_cast<std::uint16_t>(spans[i].extent - spans[i].offset);
  }
  return true;
}

// The most registers one frame may have (they are named by 16 bits).
inline constexpr std::uint32_t kMaxRegisters = 0xFFFF;

// One function, or one piece of a module's top-level code. The code lives
// in the program's code store; the parameter names are interned. Its name,
// parameters and arity are the header that values see (values.h).
struct Proto : FunctionHeader {
  Instruction const* code = nullptr;
  Span const* spans = nullptr;  // by instruction, when they do not fit the instructions
  Program* program = nullptr;
  std::uint32_t base = 0;   // where the spans that fit start from
  std::uint16_t frame = 0;  // registers of one call, temporaries included
  // An anonymous function's captures: `captured` values, copied into its
  // frame from register `captured_at` on at each call, and taken when it is
  // made from the registers `sources` of the frame that makes it.
  std::uint16_t captured_at = 0;
  std::uint16_t captured = 0;
  std::uint16_t const* sources = nullptr;
  // The registers below it are all those of a call that may hold a counted
  // value (none of its `Return`s looks past it).
  std::uint16_t scan = 0;
  // The span of `at`, one of this proto's instructions.
  Span SpanOf(Instruction const& at) const {
    if (spans) return spans[&at - code];
    std::uint32_t const offset = base + at.start;
    return Span{offset, offset + at.length};
  }
};

}  // namespace qn

#endif  // QN_CODE_H
