// SPDX-License-Identifier: MIT
// The evaluator.
#include "evaluate.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <sstream>

#include "bridge.h"
#include "diagnostics.h"
#include "operators.h"

namespace qn {

namespace {

// Room kept free below the deepest call: enough for the walk of one body
// (trees are at most kMaxHeight deep) and for raising the fault.
constexpr std::uintptr_t kMargin = 1u << 20;
// The most stack a run may use when the thread's size is not known.
constexpr std::uintptr_t kFallback = 4u << 20;

// Whether this is built with AddressSanitizer, which expects stacks of at
// most 64 MiB when an exception unwinds them.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// The address is that of this frame or, once inlined, of its caller; the difference is tiny beside
// `kMargin`.
std::uintptr_t Here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// The lowest stack address that calls may reach on this thread.
std::uintptr_t StackGuard() {
  // Stacks grow down here, so the guard lies below `here`. This first guess allows `kFallback`
  // more bytes and stops at 0 rather than wrapping round.
  std::uintptr_t here = Here();
  std::uintptr_t guard = here > kFallback ? here - kFallback : 0;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    // The system's figures replace the guess only when the stack is larger than 2 MiB, so that the
    // margin takes less than half of it.
    if (pthread_attr_getstack(&attributes, &low, &size) == 0 && size > 2 * kMargin) {
      guard = reinterpret_cast<std::uintptr_t>(low) + kMargin;
    }
    pthread_attr_destroy(&attributes);
  }
  // The guard is never above the present frame, even when the caller has already used up the stack
  // down to the margin.
  return std::min(guard, here);
}

// Text gives its own characters; other kinds are written with the same arguments as `Print` uses,
// so a joined value reads as a printed one.
std::string Display(Object const& value) {
  if (value.kind() == Object::Kind::kText) return static_cast<Text const&>(value).value;
  std::ostringstream text;
  Write(text, value, false);
  return text.str();
}

// Values of different kinds are unequal, not a fault: 1 == "1" is false. Numbers compare as
// doubles, so a NaN differs even from itself.
bool Equal(Object const& a, Object const& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Object::Kind::kNumber:
      return static_cast<Number const&>(a).value == static_cast<Number const&>(b).value;
    case Object::Kind::kText:
      return static_cast<Text const&>(a).value == static_cast<Text const&>(b).value;
    case Object::Kind::kBoolean:
      return static_cast<Boolean const&>(a).value == static_cast<Boolean const&>(b).value;
    default:
      // The remaining kinds, functions among them, are equal only when they are the same object.
      return &a == &b;
  }
}

// This cast and the one in `Truth` are unchecked: call them only after `IsNumber` or `IsBoolean`
// has said yes.
double NumberOf(Object const& value) { return static_cast<Number const&>(value).value; }

bool IsNumber(Object const& value) { return value.kind() == Object::Kind::kNumber; }
bool IsText(Object const& value) { return value.kind() == Object::Kind::kText; }
bool IsBoolean(Object const& value) { return value.kind() == Object::Kind::kBoolean; }
bool Truth(Object const& value) { return static_cast<Boolean const&>(value).value; }

}  // namespace

// 60 MiB stays under the sanitizer's limit of 64 MiB; other builds reserve 256 MiB.
const std::size_t Machine::kStack = (kAddressSanitizer ? std::size_t{60} : std::size_t{256}) << 20;

void Raise(Syntax const& site, unsigned code, std::string const& message) {
  Quon::Error error = site.Fault(code, message);
  Quon::OnError(error);
}

Machine::Machine(std::ostream& out) : out_(out) {}

Machine::~Machine() { Pop(0); }

// Gives up the references held by the slots from `size` up. Null slots are locals that got no
// value. `size` must not exceed the present size, or the stack would grow instead.
void Machine::Pop(std::size_t size) {
  for (std::size_t i = size; i < stack_.size(); ++i) {
    if (stack_[i]) stack_[i]->Detach();
  }
  stack_.resize(size);
}

namespace {

// Lives on the stack of `Run`, which joins the thread before it returns, so the thread may use it
// by plain pointer.
struct Job {
  Machine* machine;
  Program* program;
  std::exception_ptr failure;
};

}  // namespace

// An exception that left a thread's start function would end the process, so it is stored in the
// job and thrown again by `Run`.
void* Machine::RunThread(void* argument) {
  auto& job = *static_cast<Job*>(argument);
  try {
    job.machine->RunHere(*job.program);
  } catch (...) {
    job.failure = std::current_exception();
  }
  return nullptr;
}

void Machine::Run(Program& program) {
  Job job{this, &program, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kStack) == 0 &&
              pthread_create(&thread, &attributes, &Machine::RunThread, &job) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (started) {
    pthread_join(thread, nullptr);
  } else {
    // Going through `RunThread` here too gives a fault the same way out as on the other path.
    RunThread(&job);
  }
  if (job.failure) std::rethrow_exception(job.failure);
}

void Machine::RunHere(Program& program) {
  // Measured here and not in `Run`, because the guard must describe the thread that does the
  // walking.
  guard_ = StackGuard();
  program_ = &program;
  base_ = 0;
  Root const& root = *program.root;
  // Top-level `let`s live in the program's globals; these slots are for the `let`s of blocks
  // inside top-level statements.
  stack_.assign(root.frame, nullptr);
  // Functions first, so that any statement may call any function.
  for (std::uint32_t i = 0; i < root.count; ++i) {
    if (root.statements[i]->kind != Kind::kDefinition) continue;
    auto const& definition = static_cast<Definition const&>(*root.statements[i]);
    program.globals[definition.slot] = new Function(definition, program);
  }
  for (std::uint32_t i = 0; i < root.count; ++i) {
    Syntax const& statement = *root.statements[i];
    switch (statement.kind) {
      case Kind::kLet: {
        auto const& let = static_cast<Let const&>(statement);
        Object const*& global = program.globals[let.slot];
        // The value is computed before the global is set, so a function called from the
        // initialiser that reads this global too early finds null and faults in `Name`.
        Object const* value = Evaluate(*let.init).release();
        if (global) global->Detach();
        global = value;
        break;
      }
      case Kind::kDefinition:
      case Kind::kImport:
        break;
      default:
        Perform(statement);
        break;
    }
  }
  out_.flush();
}

void Machine::Perform(Syntax const& statement) {
  switch (statement.kind) {
    case Kind::kLet: {
      auto const& let = static_cast<Let const&>(statement);
      Object const* value = Evaluate(*let.init).release();
      // Taken only after `Evaluate`: a call inside the initialiser pushes on `stack_` and may move
      // its storage, which would leave an earlier reference dangling.
      Object const*& slot = stack_[base_ + let.slot];
      if (slot) slot->Detach();
      slot = value;
      break;
    }
    case Kind::kPrint:
      Print(static_cast<qn::Print const&>(statement));
      break;
    case Kind::kEvaluation:
      Evaluate(*static_cast<Evaluation const&>(statement).expression);
      break;
    default:
      break;
  }
}

Ref Machine::Evaluate(Syntax const& node) {
  switch (node.kind) {
    case Kind::kLiteral:
      return Ref::Share(static_cast<Literal const&>(node).value);
    case Kind::kName:
      return Name(static_cast<qn::Name const&>(node));
    case Kind::kUnary:
      return Unary(static_cast<qn::Unary const&>(node));
    case Kind::kBinary: {
      auto const& binary = static_cast<qn::Binary const&>(node);
      // These two go their own way because `Binary` evaluates both operands, while they may have
      // to skip the right one.
      if (binary.op == Op::kAnd || binary.op == Op::kOr) return Logical(binary);
      return Binary(binary);
    }
    case Kind::kConditional: {
      auto const& conditional = static_cast<Conditional const&>(node);
      Ref condition = Evaluate(*conditional.condition);
      if (!IsBoolean(*condition)) {
        Raise(*conditional.condition, kRuntimeType, ConditionMessage(KindName(*condition)));
      }
      return Evaluate(Truth(*condition) ? *conditional.then : *conditional.otherwise);
    }
    case Kind::kCall:
      return Call(static_cast<qn::Call const&>(node));
    case Kind::kBlock:
      return Block(static_cast<qn::Block const&>(node));
    default:
      break;
  }
  Raise(node, kRuntimeType, "this is not an expression");
}

// Finds the value by scope and slot, and returns a new reference while the slot keeps its own. A
// null slot means that the `let` has not run yet; an unresolved name ends in the same fault.
Ref Machine::Name(qn::Name const& name) {
  Object const* value = nullptr;
  switch (name.scope) {
    case Scope::kLocal:
      // Slots count from the running frame: with `base_` 5, slot 2 is `stack_[7]`.
      value = stack_[base_ + name.slot];
      break;
    case Scope::kGlobal:
      value = program_->globals[name.slot];
      break;
    case Scope::kExternal:
      value = program_->external_values[name.slot];
      break;
    case Scope::kUnresolved:
      break;
  }
  if (!value) {
    Raise(name, kUndefinedValue, "'" + std::string(name.name) + "' has no value yet");
  }
  return Ref::Share(value);
}

Ref Machine::Unary(qn::Unary const& node) {
  Ref operand = Evaluate(*node.operand);
  if (node.op == Op::kNot) {
    if (!IsBoolean(*operand)) {
      Raise(node, kRuntimeType, OperandMessage(node.op, KindName(*operand), ""));
    }
    return MakeBoolean(!Truth(*operand));
  }
  // Every operator but `not` is taken as negation.
  if (!IsNumber(*operand)) {
    Raise(node, kRuntimeType, OperandMessage(node.op, KindName(*operand), ""));
  }
  return MakeNumber(-NumberOf(*operand));
}

Ref Machine::Logical(qn::Binary const& node) {
  // A chain of operators of any length recurses down its left spine.
  if (node.left->kind == Kind::kBinary) CheckStack(node);
  Ref left = Evaluate(*node.left);
  if (!IsBoolean(*left)) {
    Raise(node, kRuntimeType, OperandMessage(node.op, KindName(*left), ""));
  }
  // The left value decides when it is true for `or` or false for `and`. With `false and x`, false
  // == false holds, so left is returned and x never runs; with `false or x`, false == true fails
  // and x decides.
  if (Truth(*left) == (node.op == Op::kOr)) return left;
  Ref right = Evaluate(*node.right);
  if (!IsBoolean(*right)) {
    Raise(node, kRuntimeType, OperandMessage(node.op, KindName(*left), KindName(*right)));
  }
  return right;
}

Ref Machine::Binary(qn::Binary const& node) {
  // A chain of operators of any length recurses down its left spine.
  if (node.left->kind == Kind::kBinary) CheckStack(node);
  // Both operands are evaluated, left first, before any kind is checked, so their effects happen
  // even when the operator then faults. The two `Ref`s keep `a` and `b` alive to the end.
  Ref left = Evaluate(*node.left);
  Ref right = Evaluate(*node.right);
  Object const& a = *left;
  Object const& b = *right;
  switch (node.op) {
    case Op::kEqual:
      return MakeBoolean(Equal(a, b));
    case Op::kNotEqual:
      return MakeBoolean(!Equal(a, b));
    case Op::kAdd:
      // One text operand is enough: the other is turned into text and joined.
      if (IsText(a) || IsText(b)) {
        std::string joined = Display(a);
        std::string tail = Display(b);
        // Checked before joining, so the oversized string is never built. Exactly `kMaxString`
        // bytes still pass.
        if (joined.size() + tail.size() > kMaxString) {
          Raise(node, kStringTooLong,
                "the string would be longer than " + std::to_string(kMaxString >> 20) + " MiB");
        }
        joined += tail;
        return MakeText(std::move(joined));
      }
      break;
    case Op::kLess:
    case Op::kLessEqual:
    case Op::kGreater:
    case Op::kGreaterEqual:
      if (IsText(a) && IsText(b)) {
        // Compared byte by byte, with no regard to language; a prefix comes first, so "ab" <
        // "abc".
        int order = static_cast<Text const&>(a).value.compare(static_cast<Text const&>(b).value);
        switch (node.op) {
          case Op::kLess:
            return MakeBoolean(order < 0);
          case Op::kLessEqual:
            return MakeBoolean(order <= 0);
          case Op::kGreater:
            return MakeBoolean(order > 0);
          default:
            return MakeBoolean(order >= 0);
        }
      }
      break;
    default:
      break;
  }
  // What gets here needs two numbers: arithmetic, `+` without text, and comparisons that are not
  // between two texts, so 1 < "2" faults.
  if (!IsNumber(a) || !IsNumber(b)) {
    Raise(node, kRuntimeType, OperandMessage(node.op, KindName(a), KindName(b)));
  }
  double x = NumberOf(a);
  double y = NumberOf(b);
  switch (node.op) {
    case Op::kAdd:
      return MakeNumber(x + y);
    case Op::kSubtract:
      return MakeNumber(x - y);
    case Op::kMultiply:
      return MakeNumber(x * y);
    case Op::kDivide:
      // True for negative zero as well, so no division yields an infinity from a zero divisor.
      if (y == 0) Raise(node, kDivisionByZero, "division by zero");
      return MakeNumber(x / y);
    case Op::kRemainder:
      if (y == 0) Raise(node, kDivisionByZero, "remainder of a division by zero");
      // The result takes the sign of `x`: -7 and 3 give -1, not 2.
      return MakeNumber(std::fmod(x, y));
    case Op::kLess:
      return MakeBoolean(x < y);
    case Op::kLessEqual:
      return MakeBoolean(x <= y);
    case Op::kGreater:
      return MakeBoolean(x > y);
    case Op::kGreaterEqual:
      return MakeBoolean(x >= y);
    default:
      break;
  }
  Raise(node, kRuntimeType, "unknown operator");
}

void Machine::CheckStack(Syntax const& site) const {
  if (Here() < guard_) Raise(site, kRecursionTooDeep, "recursion is too deep");
}

// The callee, its argument count and the stack are checked before any argument is evaluated, so a
// refused call has no effects from its arguments.
Ref Machine::Call(qn::Call const& call) {
  Ref callee = Evaluate(*call.callee);
  if (!callee->callable()) {
    Raise(call, kRuntimeType, CalleeMessage(CalleeName(call), KindName(*callee)));
  }
  unsigned arity = Arity(*callee);
  if (arity != call.count && arity != Quon::Function::variadic) {
    Raise(call, kRuntimeArgumentCount, ArityMessage(call, *callee, call.count));
  }
  CheckStack(call);
  // Argument i ends up at `base + i`: a call nested in an argument pushes above and pops back to
  // where it began. `base_` stays the caller's meanwhile, since the arguments read the caller's
  // locals.
  std::size_t base = stack_.size();
  for (std::uint32_t i = 0; i < call.count; ++i) {
    Ref argument = Evaluate(*call.arguments[i]);
    stack_.push_back(argument.release());
  }
  if (callee->kind() == Object::Kind::kBuiltin) {
    auto const& builtin = static_cast<Builtin const&>(*callee);
    // The pointer into `stack_` is formed after the last push, as a push may move the storage.
    Ref result = builtin.call(stack_.data() + base, call);
    Pop(base);
    return result;
  }
  if (callee->kind() == Object::Kind::kForeign) {
    Quon::Function const& host = *static_cast<Foreign const&>(*callee).function();
    Ref result = CallForeign(host, stack_.data() + base, call.count, call);
    Pop(base);
    return result;
  }
  auto const& function = static_cast<Function const&>(*callee);
  Definition const& definition = function.definition;
  // The parameters are the first slots of the frame and the other locals start as null. With
  // `base` 10, two arguments and a frame of 5, slots 10 and 11 hold the arguments and 12 to 14 are
  // null.
  stack_.resize(base + definition.frame, nullptr);
  std::size_t outer_base = base_;
  Program* outer_program = program_;
  base_ = base;
  // The body reads the globals of the program that defined the function, which may be an imported
  // one and not the caller's.
  program_ = &function.program;
  Ref result;
  try {
    result = Evaluate(*definition.body);
  } catch (Quon::Error const&) {
    // Each level adds its name as the fault passes outward, which puts the innermost first. The
    // frames stay on `stack_` until `Apply` or the destructor pops them.
    chain_.push_back(definition.name);
    throw;
  }
  base_ = outer_base;
  program_ = outer_program;
  // `result` holds a reference of its own, so it outlives the frame even when it is one of the
  // arguments.
  Pop(base);
  return result;
}

// Starts afresh: the guard is measured for the calling thread, and frames and names left by an
// earlier fault are dropped. For that reason it must not be entered while this machine has a call
// in progress.
Ref Machine::Apply(Function const& function, std::vector<Ref> const& arguments) {
  guard_ = StackGuard();
  program_ = &function.program;
  base_ = 0;
  chain_.clear();
  Pop(0);
  Definition const& definition = function.definition;
  // The copy's reference goes to the stack and the caller keeps its own.
  for (Ref const& argument : arguments) stack_.push_back(Ref(argument).release());
  stack_.resize(definition.frame, nullptr);
  Ref result;
  try {
    result = Evaluate(*definition.body);
  } catch (Quon::Error const&) {
    chain_.push_back(definition.name);
    throw;
  }
  Pop(0);
  return result;
}

// Values bound by the block stay in their slots when it ends; they are released when the slot is
// set again or the frame is popped.
Ref Machine::Block(qn::Block const& block) {
  for (std::uint32_t i = 0; i < block.count; ++i) Perform(*block.statements[i]);
  return Evaluate(*block.result);
}

void Machine::Print(qn::Print const& print) {
  std::vector<Ref> values;
  values.reserve(print.count);
  // All arguments are evaluated before anything is written, so a fault leaves no partial line and
  // a `print` inside a called function puts its line before this one.
  for (std::uint32_t i = 0; i < print.count; ++i) values.push_back(Evaluate(*print.arguments[i]));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out_ << ' ';
    Write(out_, *values[i], false);
  }
  out_ << '\n';
}

}  // namespace qn
