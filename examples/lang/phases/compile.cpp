// SPDX-License-Identifier: MIT
// The compile phase: syntax tree to register code.
//
// Registers: a frame's first registers are the slots of its parameters and
// block locals (as the resolve phase numbered them); temporaries are taken
// above them as a stack, `Push` taking the next and each construct giving
// back what it took. An expression is compiled `Into` a register chosen by
// its user; `Read` gives a register that holds the value, without a copy
// when the expression is a local's name. Locals never change once bound,
// and a block's locals take slots above every local visible around it, so
// reading a local's slot directly is safe while other code runs.
#include "phases/compile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "code/arithmetic.h"
#include "code/code.h"
#include "front/walk.h"
#include "phases/last_use.h"
#include "phases/phase.h"

namespace qn {

namespace {

// Top-level code is cut into pieces of about this many instructions, so
// that no single block of code grows with the length of the module.
constexpr std::size_t kPiece = 4096;
// The room made for a piece's code as it is compiled: a piece ends after
// the statement that reaches `kPiece`, so its last statement and its end
// fit unless that statement is long, and the buffers need not double for
// the few instructions past `kPiece` of nearly every piece.
constexpr std::size_t kPieceRoom = kPiece + 256;

// Whether evaluating `node` binds block locals (and so writes slots that a
// `let` of the enclosing block has not taken yet).
bool HasBlock(Syntax const& node) {
  Syntax const* at = &node;
  for (;;) {
    switch (at->kind) {
      case Kind::kUnary:
        at = static_cast<Unary const*>(at)->operand;
        continue;
      case Kind::kBinary: {
        auto const* binary = static_cast<Binary const*>(at);
        if (HasBlock(*binary->right)) return true;
        at = binary->left;
        continue;
      }
      case Kind::kConditional: {
        auto const* conditional = static_cast<Conditional const*>(at);
        return HasBlock(*conditional->condition) || HasBlock(*conditional->then) ||
               HasBlock(*conditional->otherwise);
      }
      case Kind::kCall: {
        auto const* call = static_cast<Call const*>(at);
        for (std::uint32_t i = 0; i < call->count; ++i) {
          if (HasBlock(*call->arguments[i])) return true;
        }
        at = call->callee;
        continue;
      }
      case Kind::kBlock:
      case Kind::kComprehension:
        return true;
      case Kind::kField:
        at = static_cast<Field const*>(at)->target;
        continue;
      default:
        if (HasParts(at->kind)) {
          return AnyPart(static_cast<Parts const&>(*at), HasBlock);
        }
        return false;
    }
  }
}

// The builtins that the machine runs as instructions of their own when a
// call names them (a call of one argument, through the external's slot).
struct DirectBuiltin {
  char const* name;
  Opcode op;
};
constexpr DirectBuiltin kDirectBuiltins[] = {
    {"floor", Opcode::kFloor},
    {"sqrt", Opcode::kSquareRoot},
    {"len", Opcode::kLength},
};

// The instruction for a call of `external` with one argument: one of
// `kDirectBuiltins` when the name is bound, in the interpreter's own
// environment, to that builtin; `Opcode::kCallExternal` otherwise. The
// machine checks again that the name still holds the builtin when it runs.
Opcode CallOf(Program const& program, External const& external) {
  if (external.source != program.environment.get()) return Opcode::kCallExternal;
  Quon::Value const* value = nullptr;
  if (!external.source->GetValue(external.signature, value)) return Opcode::kCallExternal;
  auto const* builtin = dynamic_cast<Builtin const*>(value);
  if (!builtin) return Opcode::kCallExternal;
  for (DirectBuiltin const& entry : kDirectBuiltins) {
    if (std::strcmp(entry.name, builtin->name) == 0) return entry.op;
  }
  return Opcode::kCallExternal;
}

// Whether `op` is one of the operators of two numbers that a constant
// operand can be computed with before the run.
bool Folds(Op op) {
  return op == Op::kAdd || op == Op::kSubtract || op == Op::kMultiply || op == Op::kDivide ||
         op == Op::kRemainder;
}
// The most items or fields that one instruction puts in a new list or
// record; larger literals are built in steps.
constexpr std::uint32_t kChunk = 256;

// Code on its way to a proto: the instructions and the span of each.
struct Draft {
  CountedVector<Instruction> code;
  CountedVector<Span> spans;
  // Where a jump lands last: the instruction there starts a run of its
  // own, so it never joins the one before it.
  std::size_t landing = 0;

  bool empty() const { return code.empty(); }
  std::size_t size() const { return code.size(); }
  void clear() {
    code.clear();
    spans.clear();
    landing = 0;
  }
  void reserve(std::size_t count) {
    code.reserve(count);
    spans.reserve(count);
  }
  void swap(Draft& other) {
    code.swap(other.code);
    spans.swap(other.spans);
    std::swap(landing, other.landing);
  }
  Instruction& operator[](std::size_t at) { return code[at]; }
};

// The span of `node`.
Span SpanOf(Syntax const& node) { return Span{node.offset, node.extent}; }

class Compiler final : public PhaseState {
 public:
  Compiler(UnitPhase const& phase, Unit& unit)
      : phase_(phase), unit_(unit), program_(unit.program) {}

  // The top-level code starts with the locals of the top-level blocks
  // resolved so far (compiled whole: all of them), and makes room for more
  // as statements with blocks come.
  bool Start() {
    Begin(unit_.root->frame);
    std::size_t functions = 0;
    for (Global const& global : unit_.globals) functions += global.kind == Kind::kDefinition;
    program_.functions.reserve(functions);
    return true;
  }

  void Next(Syntax& statement) {
    if (statement.kind == Kind::kDefinition) {
      auto& definition = static_cast<Definition&>(statement);
      MarkLastUses(statement, definition.frame);
    } else if (statement.kind != Kind::kImport) {
      MarkLastUses(statement, unit_.root->frame);
    }
    std::uint32_t const frame = unit_.root->frame;
    if (frame > frame_) {
      frame_ = top_ = frame;
      high_ = std::max(high_, frame);
      overflow_ = overflow_ || frame > kMaxRegisters;
    }
    Top(statement);
  }

  // Whole, every statement has the module's whole frame under its
  // temporaries: if that would not fit a streamed unit, only the whole way
  // can say where.
  void Finish() {
    Root const& root = *unit_.root;
    if (!code_.empty()) FinishPiece(last_);
    if (std::uint64_t{root.frame} + temporaries_ > kMaxRegisters) unit_.retry = true;
  }

 private:
  void Top(Syntax const& statement) {
    if (statement.kind != Kind::kDefinition) {
      // A piece's spans start at its first statement and fit 16 bits from
      // there.
      if (!code_.empty() && statement.extent - piece_start_ > 0xFFFF) FinishPiece(last_);
      if (code_.empty()) piece_start_ = statement.offset;
      // Half a piece on, room for a whole one; a small module keeps a
      // small buffer.
      if (code_.size() >= kPiece / 2 && code_.code.capacity() < kPieceRoom) {
        code_.reserve(kPieceRoom);
      }
    }
    switch (statement.kind) {
      case Kind::kDefinition:
        Function(static_cast<Definition const&>(statement));
        break;
      case Kind::kImport:
        break;
      case Kind::kLet: {
        auto const& let = static_cast<Let const&>(statement);
        std::uint32_t value = Read(*let.init);
        Emit(Opcode::kSetGlobal, value, 0, 0, statement).set_x(let.slot);
        Check(statement);
        break;
      }
      default:
        Statement(statement);
        Check(statement);
        break;
    }
    top_ = frame_;
    if (statement.kind != Kind::kDefinition) last_ = SpanOf(statement);
    if (code_.size() >= kPiece) FinishPiece(last_);
  }

  void Begin(std::uint32_t frame) {
    code_.clear();
    frame_ = top_ = high_ = frame;
    overflow_ = frame > kMaxRegisters;
  }

  // Ends the piece of top-level code with an `kEnd` at `site` (the last
  // statement's span).
  void FinishPiece(Span site) {
    Emit(Opcode::kEnd, 0, 0, 0, site);
    program_.StorePiece(code_.code.data(), code_.spans.data(), code_.size(),
                        static_cast<std::uint16_t>(high_));
    Begin(frame_);
  }

  void Function(Definition const& definition) {
    code_.swap(spare_);  // the top-level code waits in `spare_`
    std::uint32_t outer_frame = frame_;
    std::uint32_t outer_high = high_;
    Begin(definition.frame);
    in_function_ = true;
    scan_ = path_scan_ = definition.arity;
    arity_ = definition.arity;
    emptied_ = 0;
    self_ = definition.slot;
    Return(*definition.body);
    in_function_ = false;
    arity_ = 0;
    self_ = kNoSelf;
    Check(definition);
    Proto& proto = program_.NewProto();
    Scan(proto);
    proto.name = definition.name;
    proto.parameters = program_.StoreNames(definition.parameters, definition.arity);
    proto.arity = static_cast<std::uint16_t>(definition.arity);
    proto.frame = static_cast<std::uint16_t>(high_);
    program_.Store(code_.code.data(), code_.spans.data(), code_.size(), proto);
    program_.functions.emplace_back(definition.slot, &proto);
    code_.swap(spare_);  // `spare_` keeps its room for the next function
    frame_ = top_ = outer_frame;
    high_ = outer_high;
    overflow_ = false;
  }

  // Tells `proto` which registers of a call may hold a counted value:
  // those below `scan_`.
  void Scan(Proto& proto) {
    proto.scan = static_cast<std::uint16_t>(std::min<std::uint32_t>(scan_, kMaxRegisters));
  }

  // A `Return` of R[`value`], which tells the registers that may hold a
  // counted value on the way to it: those below `path_scan_`, but for the
  // first parameters when they were moved out, and for R[`value`] itself
  // when it is the last (the return moves it out first).
  void EmitReturn(std::uint32_t value, Syntax const& node) {
    std::uint32_t high = std::min<std::uint32_t>(path_scan_, kMaxRegisters);
    if (value + 1 == high) high = value;
    std::uint32_t low = 0;
    while (low < high && low < arity_ && low < kTracked && (emptied_ >> low & 1)) ++low;
    Emit(Opcode::kReturn, value, low, high, node);
  }

  // Reports, once per function or statement, a frame that outgrew its registers.
  void Check(Syntax const& site) {
    if (!overflow_) return;
    phase_.Report(site.GetTag(), kTooManyRegisters,
                  "this needs more than " + std::to_string(kMaxRegisters) +
                      " registers at once; split it into smaller functions");
    overflow_ = false;
  }

  Instruction& Emit(Opcode op, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                    Syntax const& node) {
    return Emit(op, a, b, c, SpanOf(node));
  }

  Instruction& Emit(Opcode op, std::uint32_t a, std::uint32_t b, std::uint32_t c, Span span) {
    // A parameter written, or named at all, may hold a value again; one
    // moved out on every path from the function's start is left empty.
    Form const form = kOpcodes[static_cast<std::size_t>(op)].form;
    if (a < kTracked && op != Opcode::kJump && op != Opcode::kLoop && form != kJump &&
        form != kJumpConstant) {
      emptied_ &= ~(std::uint64_t{1} << a);
    }
    if (op == Opcode::kForEach && b < kTracked) emptied_ &= ~(std::uint64_t{1} << b);
    for (std::uint32_t i = 1; op == Opcode::kTake && i <= c && a + i < kTracked; ++i) {
      emptied_ &= ~(std::uint64_t{1} << (a + i));  // the moves that come with the first
    }
    if (op == Opcode::kTake && b < arity_ && b < kTracked && branching_ == 0) {
      emptied_ |= std::uint64_t{1} << b;
    }
    // A constant is counted only when it is a string: its user says so.
    if (!WritesNothingCounted(op) && op != Opcode::kLoadConstant) MayCount(a);
    if (op == Opcode::kForEach) MayCount(b);  // the item it takes
    if (op == Opcode::kTake && c == 0 && !code_.empty() && Here() != code_.landing) {
      // A move from the register after the last one a `Take` just before
      // moved, to the register after its last target, joins it.
      Instruction& last = code_.code.back();
      if (last.op == Opcode::kTake && last.c < kMaxRegisters - 1 && last.a + last.c + 1u == a &&
          last.b + last.c + 1u == b) {
        ++last.c;
        return last;
      }
    }
    // A failed push ends the compilation, so the two need not stay in step
    // after one.
    code_.spans.push_back(span);
    Instruction& instruction = code_.code.emplace_back();
    instruction.op = op;
    instruction.a = static_cast<std::uint16_t>(a);
    instruction.b = static_cast<std::uint16_t>(b);
    instruction.c = static_cast<std::uint16_t>(c);
    return instruction;
  }

  // R[target] = K[index]. A load of the constant after the last one that
  // the `LoadConstant` just before loads, into the register after its last
  // target, joins it.
  void LoadConstant(std::uint32_t target, std::uint32_t index, Syntax const& node) {
    if (!code_.empty() && Here() != code_.landing) {
      Instruction& last = code_.code.back();
      if (last.op == Opcode::kLoadConstant && last.flags < 0xFF &&
          last.a + last.flags + 1u == target && last.x() + last.flags + 1u == index) {
        if (target < kTracked) emptied_ &= ~(std::uint64_t{1} << target);
        ++last.flags;
        return;
      }
    }
    Emit(Opcode::kLoadConstant, target, 0, 0, node).set_x(index);
  }

  // Register `r` may hold a counted value from here on.
  void MayCount(std::uint32_t r) {
    if (r >= quiet_.first && r < quiet_.second) return;
    scan_ = std::max(scan_, r + 1);
    path_scan_ = std::max(path_scan_, r + 1);
  }

  std::size_t Here() const { return code_.size(); }

  // Makes the jump at `at` land here.
  void Patch(std::size_t at) {
    code_[at].set_x(static_cast<std::uint32_t>(static_cast<std::int32_t>(Here() - at)));
    code_.landing = Here();
  }

  std::uint32_t Push() {
    std::uint32_t r = top_++;
    if (top_ > kMaxRegisters) {
      overflow_ = true;
      top_ = kMaxRegisters;
      r = kMaxRegisters - 1;
    }
    high_ = std::max(high_, top_);
    if (!in_function_) temporaries_ = std::max(temporaries_, top_ - frame_);
    return r;
  }

  // A register that holds the value of `node`.
  std::uint32_t Read(Syntax const& node) {
    if (node.kind == Kind::kName) {
      auto const& name = static_cast<Name const&>(node);
      if (name.scope == Scope::kLocal) return name.slot;
      if (name.scope == Scope::kCaptured) return captured_at_ + name.slot;
    }
    std::uint32_t r = Push();
    Into(node, r);
    return r;
  }

  // The value of `node` when it is made of number literals, unary `-` and
  // the arithmetic operators alone: the value the machine would compute,
  // with no fault possible on the way. False for anything else, and for a
  // division or remainder by zero anywhere in it, which stays a fault of
  // the run. A chain of operators is walked down its left operands without
  // recursion (its nodes on `folds_`); right operands recurse as deep as
  // the text nests.
  bool Folded(Syntax const& node, double& value) {
    switch (node.kind) {
      case Kind::kLiteral: {
        Object const& literal = *static_cast<Literal const&>(node).value;
        if (literal.kind() != Object::Kind::kNumber) return false;
        value = static_cast<NumberObject const&>(literal).value;
        return true;
      }
      case Kind::kUnary: {
        auto const& unary = static_cast<Unary const&>(node);
        if (unary.op != Op::kNegate || !Folded(*unary.operand, value)) return false;
        value = -value;
        return true;
      }
      case Kind::kBinary:
        break;
      default:
        return false;
    }
    std::size_t const start = folds_.size();
    struct Drop {
      CountedVector<Binary const*>& folds;
      std::size_t start;
      ~Drop() { folds.resize(start); }
    } const drop{folds_, start};
    Syntax const* left = &node;
    while (left->kind == Kind::kBinary) {
      auto const* binary = static_cast<Binary const*>(left);
      if (!Folds(binary->op)) return false;
      folds_.push_back(binary);
      left = binary->left;
    }
    if (!Folded(*left, value)) return false;
    for (std::size_t i = folds_.size(); i-- > start;) {
      Binary const& binary = *folds_[i];
      double right = 0;
      if (!Folded(*binary.right, right)) return false;
      if ((binary.op == Op::kDivide || binary.op == Op::kRemainder) && right == 0) return false;
      value = Calculate(binary.op, value, right);
    }
    return true;
  }

  // The constant index of the number `value`, computed before the run.
  std::uint32_t FoldedIndex(double value) {
    return program_.ConstantIndex(*unit_.literals.Number(value));
  }

  // The constant index of a number or string literal that an instruction
  // can name in c, or -1.
  long Operand(Syntax const& node) {
    double folded = 0;
    if (node.kind != Kind::kLiteral) {
      if (!Folded(node, folded)) return -1;
      std::uint32_t index = FoldedIndex(folded);
      return index <= 0xFFFF ? static_cast<long>(index) : -1;
    }
    Object const& value = *static_cast<Literal const&>(node).value;
    if (value.kind() == Object::Kind::kBoolean) return -1;
    std::uint32_t index = program_.ConstantIndex(value);
    return index <= 0xFFFF ? static_cast<long>(index) : -1;
  }

  void Statement(Syntax const& statement) {
    std::uint32_t saved = top_;
    switch (statement.kind) {
      case Kind::kLet: {
        auto const& let = static_cast<Let const&>(statement);
        if (HasBlock(*let.init)) {
          std::uint32_t value = Push();
          Into(*let.init, value);
          Emit(Opcode::kMove, let.slot, value, 0, statement);
        } else {
          Into(*let.init, let.slot);
        }
        break;
      }
      case Kind::kPrint: {
        auto const& print = static_cast<Print const&>(statement);
        std::uint32_t first = top_;
        for (std::uint32_t i = 0; i < print.count; ++i) Into(*print.arguments[i], Push());
        Emit(Opcode::kPrint, first, 0, print.count, statement);
        break;
      }
      case Kind::kEvaluation:
        Into(*static_cast<Evaluation const&>(statement).expression, Push());
        break;
      default:
        break;
    }
    top_ = saved;
  }

  // Code that returns the value of `node` (a function's body).
  void Return(Syntax const& node) {
    switch (node.kind) {
      case Kind::kConditional: {
        auto const& conditional = static_cast<Conditional const&>(node);
        std::size_t otherwise = Condition(*conditional.condition);
        // The code of `then` returns: none of it runs on the way to `else`.
        std::uint32_t const before = path_scan_;
        std::uint64_t const emptied = emptied_;
        Return(*conditional.then);
        path_scan_ = before;
        emptied_ = emptied;
        Patch(otherwise);
        Return(*conditional.otherwise);
        return;
      }
      case Kind::kBlock: {
        auto const& block = static_cast<Block const&>(node);
        for (std::uint32_t i = 0; i < block.count; ++i) Statement(*block.statements[i]);
        Return(*block.result);
        return;
      }
      case Kind::kCall: {
        // A call in tail position takes over the frame of the function
        // that makes it; the `Return` after it returns what a builtin or a
        // host's function gave.
        std::uint32_t saved = top_;
        std::uint32_t result = Push();
        CallInto(static_cast<Call const&>(node), result, true);
        EmitReturn(result, node);
        top_ = saved;
        return;
      }
      default: {
        std::uint32_t saved = top_;
        EmitReturn(Read(node), node);
        top_ = saved;
        return;
      }
    }
  }

  // Code that goes on when `condition` is true and jumps when it is false;
  // returns the jump to patch.
  std::size_t Condition(Syntax const& condition) {
    std::uint32_t saved = top_;
    std::size_t jump;
    if (condition.kind == Kind::kBinary && IsComparison(condition.op)) {
      auto const& binary = static_cast<Binary const&>(condition);
      std::uint32_t left = Read(*binary.left);
      long constant = Operand(*binary.right);
      if (constant >= 0) {
        Emit(OpcodeOf(binary.op, kJumpConstant), 0, left, static_cast<std::uint32_t>(constant),
             condition);
      } else {
        std::uint32_t right = Read(*binary.right);
        Emit(OpcodeOf(binary.op, kJump), 0, left, right, condition);
      }
      jump = Here();
      Emit(Opcode::kJump, 0, 0, 0, condition);
    } else {
      std::uint32_t value = Read(condition);
      jump = Here();
      Emit(Opcode::kJumpIfFalse, value, 0, 0, condition);
    }
    top_ = saved;
    return jump;
  }

  void Into(Syntax const& node, std::uint32_t target) {
    std::uint32_t saved = top_;
    switch (node.kind) {
      case Kind::kLiteral: {
        Object const& value = *static_cast<Literal const&>(node).value;
        if (value.kind() == Object::Kind::kBoolean) {
          Emit(Opcode::kLoadBoolean, target, static_cast<BooleanObject const&>(value).value, 0,
               node);
        } else {
          LoadConstant(target, program_.ConstantIndex(value), node);
          if (value.kind() != Object::Kind::kNumber) MayCount(target);
        }
        break;
      }
      case Kind::kName: {
        auto const& name = static_cast<Name const&>(node);
        switch (name.scope) {
          case Scope::kLocal:
            if (name.slot != target) {
              Emit(name.last ? Opcode::kTake : Opcode::kMove, target, name.slot, 0, node);
            }
            break;
          case Scope::kCaptured:
            if (captured_at_ + name.slot != target) {
              Emit(Opcode::kMove, target, captured_at_ + name.slot, 0, node);
            }
            break;
          case Scope::kGlobal:
            Emit(Opcode::kGetGlobal, target, 0, 0, node).set_x(name.slot);
            break;
          case Scope::kExternal:
            Emit(Opcode::kGetExternal, target, 0, 0, node).set_x(name.slot);
            break;
          case Scope::kUnresolved:
            break;
        }
        break;
      }
      case Kind::kUnary: {
        auto const& unary = static_cast<Unary const&>(node);
        double folded = 0;
        if (Folded(node, folded)) {
          LoadConstant(target, FoldedIndex(folded), node);
          break;
        }
        std::uint32_t operand = Read(*unary.operand);
        Emit(OpcodeOf(unary.op, kPrefix), target, operand, 0, node);
        break;
      }
      case Kind::kBinary: {
        double folded = 0;
        if (Folded(node, folded)) {
          LoadConstant(target, FoldedIndex(folded), node);
          break;
        }
        BinaryInto(static_cast<Binary const&>(node), target);
        break;
      }
      case Kind::kConditional: {
        auto const& conditional = static_cast<Conditional const&>(node);
        std::size_t otherwise = Condition(*conditional.condition);
        ++branching_;
        Into(*conditional.then, target);
        std::size_t end = Here();
        Emit(Opcode::kJump, 0, 0, 0, node);
        Patch(otherwise);
        Into(*conditional.otherwise, target);
        Patch(end);
        --branching_;
        break;
      }
      case Kind::kCall:
        CallInto(static_cast<Call const&>(node), target);
        break;
      case Kind::kLambda:
        LambdaInto(static_cast<Lambda const&>(node), target);
        break;
      case Kind::kBlock: {
        auto const& block = static_cast<Block const&>(node);
        for (std::uint32_t i = 0; i < block.count; ++i) Statement(*block.statements[i]);
        Into(*block.result, target);
        break;
      }
      case Kind::kList:
        ListInto(static_cast<Parts const&>(node), target);
        break;
      case Kind::kRecord:
        FieldsInto(static_cast<Parts const&>(node), 0, Opcode::kMakeRecord, target);
        break;
      case Kind::kUpdate: {
        auto const& parts = static_cast<Parts const&>(node);
        Into(*parts.parts[0], target);
        // A local that nothing reads later lets go of its record once the
        // values are made (they may read it), so that the update works in
        // place.
        std::uint32_t drop = kNoDrop;
        if (parts.last && parts.count <= 1 + 2 * kChunk) {
          drop = static_cast<Name const&>(*parts.parts[0]).slot;
        }
        FieldsInto(parts, 1, Opcode::kWith, target, drop);
        break;
      }
      case Kind::kIndex:
      case Kind::kMember: {
        auto const& parts = static_cast<Parts const&>(node);
        std::uint32_t const left = Read(*parts.parts[0]);
        std::uint32_t const right = Read(*parts.parts[1]);
        Emit(node.kind == Kind::kIndex ? Opcode::kIndex : Opcode::kIn, target, left, right, node);
        break;
      }
      case Kind::kSlice: {
        auto const& parts = static_cast<Parts const&>(node);
        std::uint32_t const value = Read(*parts.parts[0]);
        std::uint32_t const bounds = Push();
        Push();
        std::uint8_t flags = 0;
        if (parts.parts[1]) {
          Into(*parts.parts[1], bounds);
        } else {
          flags |= 1;
        }
        if (parts.parts[2]) {
          Into(*parts.parts[2], bounds + 1);
        } else {
          flags |= 2;
        }
        Emit(Opcode::kSlice, target, value, bounds, node).flags = flags;
        break;
      }
      case Kind::kField: {
        auto const& field = static_cast<Field const&>(node);
        if (field.folded) {
          Into(*field.whole, target);
          break;
        }
        std::uint32_t const value = Read(*field.target);
        std::uint32_t const key = program_.ConstantIndex(*field.key->value);
        if (key <= 0xFFFF) {
          Emit(Opcode::kGetField, target, value, key, node);
        } else {
          std::uint32_t const text = Push();
          LoadConstant(text, key, node);
          Emit(Opcode::kIndex, target, value, text, node);
        }
        break;
      }
      case Kind::kComprehension:
        // Its loops run their code any number of times.
        ++branching_;
        ComprehensionInto(static_cast<Comprehension const&>(node), target);
        --branching_;
        break;
      default:
        break;
    }
    top_ = saved;
  }

  // A list literal: its items in steps of `kChunk` registers.
  void ListInto(Parts const& list, std::uint32_t target) {
    std::uint32_t const result = Push();
    std::uint32_t const first = top_;
    std::uint32_t done = 0;
    do {
      std::uint32_t const count = std::min(kChunk, list.count - done);
      for (std::uint32_t i = 0; i < count; ++i) Into(*list.parts[done + i], Push());
      Emit(done ? Opcode::kExtend : Opcode::kMakeList, result, first, count, list);
      done += count;
      top_ = first;
    } while (done < list.count);
    Emit(Opcode::kTake, target, result, 0, list);
  }

  // The key and value pairs of `parts` from `start` on, as a new record
  // (`kMakeRecord`) or set in the record that `target` holds (`kWith`), in
  // steps of `kChunk` fields.
  static constexpr std::uint32_t kNoDrop = 0xFFFFFFFF;

  void FieldsInto(Parts const& parts, std::uint32_t start, Opcode op, std::uint32_t target,
                  std::uint32_t drop = kNoDrop) {
    std::uint32_t const first = top_;
    std::uint32_t const fields = (parts.count - start) / 2;
    std::uint32_t done = 0;
    do {
      std::uint32_t const count = std::min(kChunk, fields - done);
      for (std::uint32_t i = 0; i < 2 * count; ++i) {
        Into(*parts.parts[start + 2 * done + i], Push());
      }
      if (drop != kNoDrop && drop != target) Emit(Opcode::kDrop, drop, 0, 0, parts);
      Emit(op, target, first, count, parts);
      op = Opcode::kWith;
      done += count;
      top_ = first;
    } while (done < fields);
  }

  static constexpr std::uint32_t kNoRange = 0xFFFFFFFF;

  // The external slot of `range` when `node` calls it with one or two
  // arguments and the name holds the interpreter's builtin; else kNoRange.
  std::uint32_t RangeOf(Syntax const& node) const {
    if (node.kind != Kind::kCall) return kNoRange;
    auto const& call = static_cast<Call const&>(node);
    if (call.count < 1 || call.count > 2 || call.callee->kind != Kind::kName) return kNoRange;
    auto const& name = static_cast<Name const&>(*call.callee);
    if (name.scope != Scope::kExternal || name.slot > 0xFFFF) return kNoRange;
    External const& external = program_.externals[name.slot];
    if (external.source != program_.environment.get()) return kNoRange;
    Quon::Value const* value = nullptr;
    if (!external.source->GetValue(external.signature, value)) return kNoRange;
    auto const* builtin = dynamic_cast<Builtin const*>(value);
    if (!builtin || std::strcmp(builtin->name, "range") != 0) return kNoRange;
    return name.slot;
  }

  // `[result for name in source if condition ...]`: a loop per clause, the
  // later ones inside the earlier, each item appended to a new list.
  void ComprehensionInto(Comprehension const& node, std::uint32_t target) {
    std::uint32_t const result = Push();
    Emit(Opcode::kMakeList, result, 0, 0, node);
    struct Open {
      std::size_t head;
      std::size_t exit;
      std::size_t skip;  // the jump past the item when the condition fails, or 0
    };
    CountedVector<Open> loops;
    for (std::uint32_t i = 0; i < node.count; ++i) {
      Clause const& clause = node.clauses[i];
      std::uint32_t const source = Push();
      Push();  // the index of the next item
      if (std::uint32_t const range = RangeOf(*clause.source); range != kNoRange) {
        // Counted without making the list, while `range` is the builtin.
        auto const& call = static_cast<Call const&>(*clause.source);
        for (std::uint32_t j = 0; j < call.count; ++j) Into(*call.arguments[j], source + j);
        // The first clause, alone and without a condition, says how many
        // items the result will have: room is made for them.
        Emit(Opcode::kRangeStart, source, range, call.count, call).flags =
            i == 0 && node.count == 1 && !clause.condition;
        Emit(Opcode::kCallExternal, source, range, call.count, call);
      } else {
        Into(*clause.source, source);
      }
      Emit(Opcode::kForStart, source, 0, 0, *clause.source).flags =
          i == 0 && node.count == 1 && !clause.condition;
      Open loop{Here(), 0, 0};
      code_.landing = Here();
      Emit(Opcode::kForEach, source, clause.slot, 0, node);
      loop.exit = Here();
      Emit(Opcode::kJump, 0, 0, 0, node);
      if (clause.condition) loop.skip = Condition(*clause.condition);
      loops.push_back(loop);
    }
    std::uint32_t const saved = top_;
    std::uint32_t const item = Read(*node.result);
    Emit(Opcode::kAppend, result, item, 0, *node.result);
    top_ = saved;
    for (std::size_t i = loops.size(); i-- > 0;) {
      if (loops[i].skip) Patch(loops[i].skip);
      std::size_t const back = Here();
      Emit(Opcode::kLoop, 0, 0, 0, node)
          .set_x(static_cast<std::uint32_t>(static_cast<std::int32_t>(loops[i].head) -
                                            static_cast<std::int32_t>(back)));
      Patch(loops[i].exit);
    }
    Emit(Opcode::kTake, target, result, 0, node);
  }

  // A chain of binary operators is walked down its left operands without
  // recursion, so that chains of any length compile.
  void BinaryInto(Binary const& node, std::uint32_t target) {
    // The chain's nodes go on `chain_` above those of the chains around it.
    std::size_t start = chain_.size();
    Syntax const* left = &node;
    while (left->kind == Kind::kBinary) {
      chain_.push_back(static_cast<Binary const*>(left));
      left = static_cast<Binary const*>(left)->left;
    }
    // A local on the left is read where it is (it never changes), without
    // a copy into `target` first.
    // A local read for the last time is moved there instead, so that the
    // operator may change the value that nothing else holds (`xs + [x]`).
    std::uint32_t from = target;
    if (InPlace(*left) && RuleOf(chain_.back()->op) != Rule::kLogical &&
        !(static_cast<Name const&>(*left).last && MayChangeLeft(*chain_.back()))) {
      from = Read(*left);
    } else {
      Into(*left, target);
    }
    for (std::size_t i = chain_.size(); i-- > start;) {
      Apply(*chain_[i], target, from);
      from = target;
    }
    chain_.resize(start);
  }

  // Whether `node` may change the value of its left operand in place when
  // nothing else holds it: only `+` may (a list it adds to), and not with a
  // number on its right.
  static bool MayChangeLeft(Binary const& node) {
    if (RuleOf(node.op) != Rule::kJoin) return false;
    if (node.right->kind != Kind::kLiteral) return true;
    return static_cast<Literal const&>(*node.right).value->kind() != Object::Kind::kNumber;
  }

  // Whether `node` is a name whose register `Read` gives without code.
  static bool InPlace(Syntax const& node) {
    if (node.kind != Kind::kName) return false;
    Scope const scope = static_cast<Name const&>(node).scope;
    return scope == Scope::kLocal || scope == Scope::kCaptured;
  }

  // `left` holds the left operand of `node` (it is `target` for `and` and
  // `or`); makes `target` hold the result.
  void Apply(Binary const& node, std::uint32_t target, std::uint32_t left) {
    std::uint32_t saved = top_;
    if (RuleOf(node.op) == Rule::kLogical) {
      std::size_t skip = Here();
      Emit(node.op == Op::kAnd ? Opcode::kAndJump : Opcode::kOrJump, target, 0, 0, node);
      ++branching_;
      Into(*node.right, target);
      --branching_;
      Emit(Opcode::kLogicalRight, target, static_cast<std::uint32_t>(node.op), 0, node);
      Patch(skip);
      return;
    }
    if (node.op == Op::kAdd && node.right->kind == Kind::kList &&
        static_cast<Parts const&>(*node.right).count == 1) {
      // `xs + [x]`: the item added without a list of its own.
      std::uint32_t const item = Read(*static_cast<Parts const&>(*node.right).parts[0]);
      Emit(Opcode::kAddItem, target, left, item, node);
      top_ = saved;
      return;
    }
    long constant = Operand(*node.right);
    if (constant >= 0) {
      Instruction& made = Emit(OpcodeOf(node.op, kValueConstant), target, left,
                               static_cast<std::uint32_t>(constant), node);
      // A remainder by a whole number that a 32-bit division takes.
      Cell const& divisor = program_.constants[static_cast<std::size_t>(constant)];
      if (node.op == Op::kRemainder && divisor.kind == Cell::kNumber &&
          IsWholeDivisor(divisor.number)) {
        made.flags = 1;
      }
    } else {
      std::uint32_t right = Read(*node.right);
      Emit(OpcodeOf(node.op, kValue), target, left, right, node);
    }
    top_ = saved;
  }

  // An anonymous function: its body becomes a proto of its own, whose
  // frame holds its parameters, its block locals, then what it captures;
  // here, the code that makes it from the registers it captures.
  void LambdaInto(Lambda const& lambda, std::uint32_t target) {
    CountedVector<std::uint16_t> sources;
    sources.reserve(lambda.captured);
    for (std::uint32_t i = 0; i < lambda.captured; ++i) {
      Capture const& capture = lambda.captures[i];
      sources.push_back(static_cast<std::uint16_t>(capture.captured ? captured_at_ + capture.slot
                                                                    : capture.slot));
    }
    Draft outer;
    outer.swap(code_);
    std::uint32_t const outer_frame = frame_;
    std::uint32_t const outer_top = top_;
    std::uint32_t const outer_high = high_;
    std::uint32_t const outer_captured_at = captured_at_;
    bool const outer_overflow = overflow_;
    bool const outer_in_function = in_function_;
    std::uint32_t const outer_scan = scan_;
    std::uint32_t const outer_path_scan = path_scan_;
    auto const outer_quiet = quiet_;  // registers of the code around it
    quiet_ = {0, 0};
    std::uint32_t const outer_arity = arity_;
    std::uint64_t const outer_emptied = emptied_;
    unsigned const outer_branching = branching_;
    std::uint32_t const outer_self = self_;
    arity_ = lambda.arity;
    emptied_ = 0;
    branching_ = 0;
    self_ = kNoSelf;
    Begin(lambda.frame + lambda.captured);
    captured_at_ = lambda.frame;
    in_function_ = true;
    scan_ = path_scan_ = std::max(lambda.arity, lambda.frame + lambda.captured);
    Return(*lambda.body);
    Check(lambda);
    Proto& proto = program_.NewProto();
    Scan(proto);
    scan_ = outer_scan;
    path_scan_ = outer_path_scan;
    quiet_ = outer_quiet;
    arity_ = outer_arity;
    emptied_ = outer_emptied;
    branching_ = outer_branching;
    self_ = outer_self;
    std::string label = "fn(";
    for (std::uint32_t i = 0; i < lambda.arity; ++i) {
      if (i) label += ", ";
      label += lambda.parameters[i];
    }
    label += ')';
    proto.name = program_.names->GetName(label.c_str(), true);
    proto.anonymous = true;
    proto.parameters = program_.StoreNames(lambda.parameters, lambda.arity);
    proto.arity = static_cast<std::uint16_t>(lambda.arity);
    proto.frame = static_cast<std::uint16_t>(high_);
    proto.sources = program_.StoreRegisters(sources.data(), lambda.captured);
    proto.captured_at = static_cast<std::uint16_t>(lambda.frame);
    proto.captured = static_cast<std::uint16_t>(lambda.captured);
    program_.Store(code_.code.data(), code_.spans.data(), code_.size(), proto);
    auto const index = static_cast<std::uint32_t>(program_.closures.size());
    program_.closures.push_back(&proto);
    code_.swap(outer);
    frame_ = outer_frame;
    top_ = outer_top;
    high_ = outer_high;
    captured_at_ = outer_captured_at;
    overflow_ = outer_overflow;
    in_function_ = outer_in_function;
    Emit(Opcode::kClosure, target, 0, 0, lambda).set_x(index);
  }

  // A call through a global `fn` or an external of a known function type
  // names its callee in the instruction; any other callee is checked before
  // the arguments are evaluated.
  void CallInto(Call const& call, std::uint32_t target, bool tail = false) {
    Opcode op = Opcode::kCall;
    std::uint32_t callee = 0;
    if (call.callee->kind == Kind::kName) {
      auto const& name = static_cast<Name const&>(*call.callee);
      if (name.scope == Scope::kGlobal && name.slot <= 0xFFFF &&
          unit_.globals[name.slot].kind == Kind::kDefinition) {
        op = Opcode::kCallGlobal;
        callee = name.slot;
      } else if (name.scope == Scope::kExternal && name.slot <= 0xFFFF) {
        Type type = program_.externals[name.slot].type;
        if (type.is(Type::kFn) && type.arity == call.count) {
          op = call.count == 1 ? CallOf(program_, program_.externals[name.slot])
                               : Opcode::kCallExternal;
          callee = name.slot;
        }
      }
    }
    // The call works in place when the target is the newest temporary.
    std::uint32_t base = target + 1 == top_ && target >= frame_ ? target : Push();
    std::uint32_t next = base;
    if (op == Opcode::kCall) {
      Into(*call.callee, next++);
      callee = call.callee->kind == Kind::kName;
      if (callee && call.callee->offset == call.offset) {
        NoteCallee(call.offset, static_cast<Name const&>(*call.callee).name);
      }
      Emit(Opcode::kCheckCall, base, callee, call.count, call);
    }
    bool const skipped = op == Opcode::kLength && call.arguments[0]->kind == Kind::kName &&
                         static_cast<Name const&>(*call.arguments[0]).scope == Scope::kLocal;
    if (skipped) {
      // The length of a local's list is read where the local is; only
      // another value goes through the call below.
      Emit(Opcode::kLength, base, callee, static_cast<Name const&>(*call.arguments[0]).slot, call)
          .flags = 1;
      ++branching_;
    }
    // The arguments of a module's own function are its parameters, which it
    // gives back itself however it returns (a builtin's are not): what is
    // written to their registers on the way is never left there.
    std::pair<std::uint32_t, std::uint32_t> const outer_quiet = quiet_;
    if (op == Opcode::kCallGlobal) quiet_ = {base, base + call.count};
    // A function calling itself in tail position computes its last
    // argument straight into that parameter's register where nothing reads
    // the parameter once the register is written.
    bool const self = tail && op == Opcode::kCallGlobal && callee == self_;
    std::uint32_t const last = call.count - 1;
    bool const direct = self && call.count != 0 && IntoItself(*call.arguments[last], last);
    for (std::uint32_t i = 0; i < call.count; ++i) {
      std::uint32_t r = next++;
      if (direct && i == last) {
        Into(*call.arguments[i], last);
        break;
      }
      if (r >= top_) Push();
      Into(*call.arguments[i], r);
    }
    quiet_ = outer_quiet;
    if (skipped) --branching_;
    if (self) {
      // The function calls itself (the compiler checked the arguments, and
      // the binding never changes): the arguments move down to its
      // parameters, above which the registers written on the way are
      // given back, and its code starts again.
      std::uint32_t const moved = direct ? last : call.count;
      if (moved != 0) Emit(Opcode::kTake, 0, base, moved - 1, call);
      Emit(Opcode::kTailSelf, 0, call.count, std::min<std::uint32_t>(path_scan_, kMaxRegisters),
           call);
      return;
    }
    if (tail) op = TailOf(op);
    Emit(op, base, callee, call.count, call);
    if (base != target) Emit(Opcode::kMove, target, base, 0, call);
  }

  // Whether `node` can be compiled into the register of the local `slot`
  // itself without reading that local after the register is written: it
  // does not read the local, or it is the local, or it is a chain of
  // operators whose leftmost operand is the local and whose other operands
  // do not read it (each operator writes its target once its operands are
  // read).
  static bool IntoItself(Syntax const& node, std::uint32_t slot) {
    if (!ReadsLocal(node, slot)) return true;
    Syntax const* left = &node;
    while (left->kind == Kind::kBinary) {
      auto const& binary = static_cast<Binary const&>(*left);
      if (RuleOf(binary.op) == Rule::kLogical || ReadsLocal(*binary.right, slot)) return false;
      left = binary.left;
    }
    if (left->kind != Kind::kName) return false;
    auto const& name = static_cast<Name const&>(*left);
    return name.scope == Scope::kLocal && name.slot == slot;
  }

  // Keeps the name a call at `offset` is written with, in offset order.
  void NoteCallee(std::uint32_t offset, char const* name) {
    auto& names = program_.callee_names;
    auto at = names.end();
    while (at != names.begin() && std::prev(at)->first > offset) --at;
    if (at != names.begin() && std::prev(at)->first == offset) return;
    names.insert(at, {offset, name});
  }

  // The call's form in tail position; a builtin done inline stays as it is.
  static Opcode TailOf(Opcode call) {
    switch (call) {
      case Opcode::kCall:
        return Opcode::kTailCall;
      case Opcode::kCallGlobal:
        return Opcode::kTailCallGlobal;
      case Opcode::kCallExternal:
        return Opcode::kTailCallExternal;
      default:
        return call;
    }
  }

  UnitPhase const& phase_;
  Unit& unit_;
  Program& program_;
  Draft code_;
  Draft spare_;
  Span last_;                           // the last top-level statement compiled
  std::uint32_t piece_start_ = 0;       // where the piece being compiled starts
  CountedVector<Binary const*> chain_;  // the operators of the chains being compiled
  CountedVector<Binary const*> folds_;  // those of the chains being computed (`Folded`)
  std::uint32_t frame_ = 0;             // the slots of parameters and locals
  std::uint32_t top_ = 0;               // the first free register
  std::uint32_t high_ = 0;              // the registers that the code uses
  std::uint32_t temporaries_ = 0;       // the most that top-level code took at once
  std::uint32_t captured_at_ = 0;       // the first register of what the function captured
  std::uint32_t scan_ = 0;              // the function's registers that may hold a counted value
  std::uint32_t path_scan_ = 0;         // those of them written on the way to the code being made
  // The arguments' registers of the call being made, when its callee gives
  // them back: writes there do not count for `scan_`.
  std::pair<std::uint32_t, std::uint32_t> quiet_{0, 0};
  // The parameters of the function being made (`arity_` of them) that are
  // followed one by one (the first `kTracked`), and of those the ones that
  // a `Take` left empty on every path to the code being made: while
  // `branching_` is above 0, the code being made may not run, or may run
  // again, so what it moves out does not count.
  static constexpr std::uint32_t kTracked = 64;
  // The global slot of the `fn` being made, if it is one.
  static constexpr std::uint32_t kNoSelf = 0xFFFFFFFF;
  std::uint32_t self_ = kNoSelf;
  std::uint32_t arity_ = 0;
  std::uint64_t emptied_ = 0;
  unsigned branching_ = 0;
  bool overflow_ = false;
  bool in_function_ = false;
};

class CompilePhase final : public UnitPhase {
 protected:
  void Run(Unit& unit) override { TakeStep<Compiler>(*this, unit, unit.compiling); }
};

}  // namespace

Quon::Phase* NewCompilePhase() { return new CompilePhase; }

}  // namespace qn
