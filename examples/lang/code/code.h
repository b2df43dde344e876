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

#include <cstdint>
#include <vector>

#include "values/values.h"

namespace qn {

class Program;

// R[x] is register x of the running frame, K[x] the program's constant x,
// G[x] its global x, E[x] its external value x. "jump" adds a signed offset
// to the position of the instruction that jumps.
enum class Opcode : std::uint8_t {
  kLoadConstant,  // R[a] = K[x]
  kLoadBoolean,   // R[a] = b != 0
  kMove,          // R[a] = R[b]
  kGetGlobal,     // R[a] = G[x]; an empty global is a fault
  kGetExternal,   // R[a] = E[x]; likewise
  kSetGlobal,     // G[x] = R[a]
  kNegate,        // R[a] = -R[b]
  kNot,           // R[a] = not R[b]
  // R[a] = R[b] op R[c], then the same with K[c] as the right operand.
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRemainder,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kAddConstant,
  kSubtractConstant,
  kMultiplyConstant,
  kDivideConstant,
  kRemainderConstant,
  kEqualConstant,
  kNotEqualConstant,
  kLessConstant,
  kLessEqualConstant,
  kGreaterConstant,
  kGreaterEqualConstant,
  // Unless R[b] op R[c] (or K[c]) holds, jump by the offset of the `kJump`
  // that follows; else go past it.
  kJumpUnlessEqual,
  kJumpUnlessNotEqual,
  kJumpUnlessLess,
  kJumpUnlessLessEqual,
  kJumpUnlessGreater,
  kJumpUnlessGreaterEqual,
  kJumpUnlessEqualConstant,
  kJumpUnlessNotEqualConstant,
  kJumpUnlessLessConstant,
  kJumpUnlessLessEqualConstant,
  kJumpUnlessGreaterConstant,
  kJumpUnlessGreaterEqualConstant,
  kJump,          // jump by x
  kJumpIfFalse,   // R[a] must be a bool (the condition of `if`); jump by x when false
  kAndJump,       // R[a] must be a bool (left of `and`); jump by x when false
  kOrJump,        // R[a] must be a bool (left of `or`); jump by x when true
  kLogicalRight,  // R[a] must be a bool (right of `and` or `or`: b is the operator)
  // R[a] must be a function of c parameters, checked before the arguments
  // of its call are evaluated (b != 0 when the callee is written as a name).
  kCheckCall,
  // Calls with c arguments. kCall: the callee is R[a], the arguments follow
  // it, the result replaces the callee; b != 0 when the callee is written
  // as a name. kCallGlobal and kCallExternal: the callee is G[b] or E[b],
  // the arguments start at R[a], and the result replaces the first.
  kCall,
  kCallGlobal,
  kCallExternal,
  kReturn,  // returns R[a]
  kPrint,   // writes R[a] ... R[a + c - 1], then a line break
  kEnd,     // the end of top-level code
};

struct Instruction {
  Opcode op;
  std::uint8_t unused = 0;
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
  // The span of `at`, one of this proto's instructions.
  Span SpanOf(Instruction const& at) const {
    if (spans) return spans[&at - code];
    std::uint32_t const offset = base + at.start;
    return Span{offset, offset + at.length};
  }
};

}  // namespace qn

#endif  // QN_CODE_H
