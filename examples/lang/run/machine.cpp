// SPDX-License-Identifier: MIT
// The machine: one loop over the register code. The common cases (numbers,
// booleans, calls of functions) are handled inline; everything else, and
// every fault, goes through the out-of-line helpers above the loop.
#include "run/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>

#include "code/arithmetic.h"
#include "code/operators.h"
#include "front/diagnostics.h"
#include "run/builtins.h"
#include "support/budget.h"
#include "support/counted_text.h"
#include "support/interrupt.h"
#include "values/closure.h"
#include "values/compound.h"

namespace qn {

namespace {

// The longest trace kept: this many calls nearest to the fault, and
// `kTraceTail` nearest to the top-level code.
constexpr std::size_t kTraceHead = 8;
constexpr std::size_t kTraceTail = 4;
// The most functions named in a chain.
constexpr std::size_t kChain = 64;

// Where a call made by `Machine::Apply` returns to: the call's result goes
// to register 0 of a frame of no registers, and the code ends.
Instruction const kReturnToHost[] = {{Opcode::kCall}, {Opcode::kEnd}};

bool Order(Op op, int order) {
  switch (op) {
    case Op::kLess:
      return order < 0;
    case Op::kLessEqual:
      return order <= 0;
    case Op::kGreater:
      return order > 0;
    default:
      return order >= 0;
  }
}

bool Order(Op op, double x, double y) {
  switch (op) {
    case Op::kLess:
      return x < y;
    case Op::kLessEqual:
      return x <= y;
    case Op::kGreater:
      return x > y;
    default:
      return x >= y;
  }
}

// The name that the call at `offset` writes its callee with.
std::string NameAt(Program const& program, std::uint32_t offset) {
  auto const& names = program.callee_names;
  auto const found = std::lower_bound(names.begin(), names.end(), offset,
                                      [](std::pair<std::uint32_t, char const*> const& entry,
                                         std::uint32_t at) { return entry.first < at; });
  if (found == names.end() || found->first != offset) return std::string();
  return found->second;
}

}  // namespace

void Machine::Fail(Instruction const* at, Proto const& proto, unsigned code,
                   std::string const& message) {
  Trace(proto);
  Span const span = proto.SpanOf(*at);
  Quon::Error error =
      MakeError(code, Quon::Tag(span.offset, span.extent, proto.program->module), message);
  traced_ = true;
  Quon::OnError(error);
  throw error;  // not reached: OnError raises
}

void Machine::OutOfMemory(Instruction const* at, Proto const& proto) {
  Fail(at, proto, kOutOfMemory,
       "out of memory: the run would hold more than its budget of " +
           budget::SizeText(budget::Memory()));
}

void Machine::TimeUp(Instruction const* at, Proto const& proto) {
  if (interrupt::Requested()) Fail(at, proto, kInterrupted, "interrupted");
  Fail(at, proto, kTimeLimit, "the run took longer than its time budget");
}

void Machine::StackFull(Instruction const* at, Proto const& proto) {
  if (stack_.over_budget()) OutOfMemory(at, proto);
  Fail(at, proto, kRecursionTooDeep, "recursion is too deep");
}

void Machine::CheckTime(Instruction const& at, Proto const& proto) {
  countdown_ = kCallsPerCheck;
  if (interrupt::Requested()) Fail(&at, proto, kInterrupted, "interrupted");
  budget::Clock::time_point const deadline = budget::Deadline();
  if (deadline != budget::Clock::time_point::max() && budget::Clock::now() >= deadline) {
    TimeUp(&at, proto);
  }
}

void Machine::CallFault(Instruction const* at, Proto const& proto, Cell const& callee) {
  Program const& program = *proto.program;
  std::string name;
  if (at->op == Opcode::kCallGlobal) name = program.global_names[at->b];
  if (at->op == Opcode::kCallExternal || at->op == Opcode::kFloor ||
      at->op == Opcode::kSquareRoot || at->op == Opcode::kLength) {
    name = program.externals[at->b].name;
  }
  if ((at->op == Opcode::kCall || at->op == Opcode::kCheckCall) && at->b) {
    name = NameAt(program, proto.SpanOf(*at).offset);
  }
  char const* written = name.empty() ? nullptr : name.c_str();
  if (!callee.callable()) Fail(at, proto, kRuntimeType, CalleeMessage(written, KindName(callee)));
  Fail(at, proto, kRuntimeArgumentCount, ArityMessage(written, *callee.object, at->c));
}

void Machine::Trace(Proto const& proto) {
  chain_.clear();
  if (proto.name) chain_.push_back(proto.name);
  // The functions that calls in tail position left, by the call at `depth`.
  std::size_t chained = stack_.tails.size();
  auto tailed = [this, &chained](std::size_t depth) {
    Stack::Tails const* found = stack_.TailsAt(depth, chained);
    if (!found) return;
    --chained;
    Stack::Tails const& made = *found;
    for (Stack::Tails::Run const& run : {made.last, made.before}) {
      for (std::size_t k = 0; k < run.times && chain_.size() < kChain; ++k) {
        if (run.proto->name) chain_.push_back(run.proto->name);
      }
    }
    if (made.more && chain_.size() < kChain) chain_.push_back(nullptr);
  };
  tailed(stack_.frames.size());
  for (std::size_t i = stack_.frames.size(); i-- > 0 && chain_.size() < kChain;) {
    if (stack_.frames[i].proto->name) chain_.push_back(stack_.frames[i].proto->name);
    tailed(i);
  }
  struct Site {
    Instruction const* call;
    Proto const* proto;
    std::size_t times;
  };
  std::vector<Site> sites;
  auto add = [&sites](Instruction const* call, Proto const* caller, std::size_t times) {
    if (!sites.empty() && call && sites.back().call == call) {
      sites.back().times += times;
    } else {
      sites.push_back(Site{call, caller, times});
    }
  };
  // The calls in tail position that the call at `depth` made, if any: the
  // latest two runs of them from one place each, then how many more came
  // before those (a site of no call).
  auto const& tails = stack_.tails;
  std::size_t next_tail = tails.size();
  auto tail = [&](std::size_t depth) {
    Stack::Tails const* found = stack_.TailsAt(depth, next_tail);
    if (!found) return;
    --next_tail;
    Stack::Tails const& made = *found;
    add(made.last.site, made.last.proto, made.last.times);
    if (made.before.times) add(made.before.site, made.before.proto, made.before.times);
    if (made.more) add(nullptr, made.last.proto, made.more);
  };
  auto const& frames = stack_.frames;
  tail(frames.size());
  for (std::size_t i = frames.size(); i-- > 0;) {
    Instruction const* call = frames[i].resume - 1;
    Proto const* caller = frames[i].proto;
    if (!caller->code) {
      // A host's call: told at the call that reached the host, if any.
      auto host = std::find_if(hosts_.begin(), hosts_.end(),
                               [i](HostCall const& entry) { return entry.record == i; });
      if (host != hosts_.end() && host->site) add(host->site, host->proto, 1);
    } else {
      add(call, caller, 1);
    }
    tail(i);
  }
  auto note = [this](Site const& site) {
    if (!site.call) {
      trace_.push_back(MakeError(kNote,
                                 Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, site.proto->program->module),
                                 "... " + std::to_string(site.times) + " more calls ..."));
      return;
    }
    std::string message = "called from here";
    if (site.times > 1) message += " (" + std::to_string(site.times) + " times in a row)";
    Span const span = site.proto->SpanOf(*site.call);
    trace_.push_back(MakeError(
        kNote, Quon::Tag(span.offset, span.extent, site.proto->program->module), message));
  };
  trace_.clear();
  if (sites.size() <= kTraceHead + kTraceTail + 1) {
    for (Site const& site : sites) note(site);
    return;
  }
  for (std::size_t i = 0; i < kTraceHead; ++i) note(sites[i]);
  std::size_t hidden = 0;
  for (std::size_t i = kTraceHead; i < sites.size() - kTraceTail; ++i) hidden += sites[i].times;
  Quon::Module* module = sites[kTraceHead].proto->program->module;
  trace_.push_back(MakeError(kNote, Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, module),
                             "... " + std::to_string(hidden) + " more calls ..."));
  for (std::size_t i = sites.size() - kTraceTail; i < sites.size(); ++i) note(sites[i]);
}

void Machine::Arithmetic(Instruction const& at, Proto const& proto, Cell& target, Cell const& x,
                         Cell const& y) {
  Op op = OperatorOf(at.op);
  if (op == Op::kAdd && (x.kind == Cell::kText || y.kind == Cell::kText)) {
    std::string left;
    std::string right;
    std::string_view first;
    std::string_view second;
    try {
      if (x.kind == Cell::kText) {
        first = x.text().view();
      } else {
        AppendDisplay(left, x);
        first = left;
      }
      if (y.kind == Cell::kText) {
        second = y.text().view();
      } else {
        AppendDisplay(right, y);
        second = right;
      }
    } catch (std::bad_alloc const&) {
      OutOfMemory(&at, proto);
    } catch (OverTime const&) {
      TimeUp(&at, proto);
    }
    if (first.size() + second.size() > kMaxString) {
      Fail(&at, proto, kStringTooLong,
           "the string would be longer than " + std::to_string(kMaxString >> 20) + " MiB");
    }
    Cell joined;
    joined.kind = Cell::kText;
    try {
      joined.object = TextObject::Join(first, second);
    } catch (OverBudget const&) {
      OutOfMemory(&at, proto);
    } catch (OverTime const&) {
      TimeUp(&at, proto);
    }
    Adopt(target, joined);
    return;
  }
  if (op == Op::kAdd && x.kind == Cell::kList && y.kind == Cell::kList) {
    JoinLists(at, proto, target, x, y);
    return;
  }
  if (x.kind != Cell::kNumber || y.kind != Cell::kNumber) {
    Fail(&at, proto, kRuntimeType, OperandMessage(op, KindName(x), KindName(y)));
  }
  // Two numbers come here only for a division by zero.
  Fail(&at, proto, kDivisionByZero,
       op == Op::kDivide ? "division by zero" : "remainder of a division by zero");
}

bool Machine::Compare(Instruction const& at, Proto const& proto, Cell const& x, Cell const& y) {
  Op op = OperatorOf(at.op);
  if (op == Op::kEqual) return Same(at, proto, x, y);
  if (op == Op::kNotEqual) return !Same(at, proto, x, y);
  if (x.kind == Cell::kNumber && y.kind == Cell::kNumber) return Order(op, x.number, y.number);
  if (x.kind == Cell::kText && y.kind == Cell::kText) {
    std::string_view const first = x.text().view();
    std::string_view const second = y.text().view();
    try {
      budget::Spend(std::min(first.size(), second.size()));
    } catch (OverTime const&) {
      TimeUp(&at, proto);
    }
    return Order(op, first.compare(second));
  }
  Fail(&at, proto, kRuntimeType, OperandMessage(op, KindName(x), KindName(y)));
}

bool Machine::Same(Instruction const& at, Proto const& proto, Cell const& x, Cell const& y) {
  if (x.kind == Cell::kText && y.kind == Cell::kText && x.object != y.object) {
    std::size_t const size = x.text().size();
    if (size == y.text().size()) {
      try {
        budget::Spend(size);
      } catch (OverTime const&) {
        TimeUp(&at, proto);
      }
    }
  }
  try {
    return Equal(x, y);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

void Machine::Print(Instruction const& at, Proto const& proto, Cell const* values) {
  try {
    for (std::uint32_t i = 0; i < at.c; ++i) {
      if (i) out_ << ' ';
      Cell const& value = values[i];
      if (value.kind == Cell::kText) {
        budget::Spend(value.text().size());
        Write(out_, value);
      } else if (value.kind == Cell::kForeign || value.kind == Cell::kList ||
                 value.kind == Cell::kRecord) {
        // A list, a record or a host's value may write out far larger than
        // it is: its text is counted while it is made.
        CountedText text(budget::Current());
        std::ostream stream(&text);
        stream.exceptions(std::ios::badbit);
        Write(stream, value);
        out_ << text.text();
      } else {
        Write(out_, value);
      }
    }
    out_ << '\n';
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

class Machine::NativeSite {
 public:
  NativeSite(Machine& machine, Instruction const& at, Proto const& proto, std::size_t base)
      : machine_(machine), top_(machine.top_), site_(machine.site_), proto_(machine.site_proto_) {
    machine.top_ = base + proto.frame;
    machine.site_ = &at;
    machine.site_proto_ = &proto;
  }
  NativeSite(NativeSite const&) = delete;
  NativeSite& operator=(NativeSite const&) = delete;
  ~NativeSite() {
    machine_.top_ = top_;
    machine_.site_ = site_;
    machine_.site_proto_ = proto_;
  }

 private:
  Machine& machine_;
  std::size_t const top_;
  Instruction const* const site_;
  Proto const* const proto_;
};

void Machine::CallHost(Instruction const& at, Proto const& proto, std::size_t base,
                       std::uint32_t first, Cell const& callee, Cell& result) {
  Quon::Function const& host = *static_cast<Foreign const&>(*callee.object).function();
  // A host function may call Qn back: that goes on above this frame.
  NativeSite const site(*this, at, proto, base);
  traced_ = false;
  Program const& program = *proto.program;
  try {
    Span const span = proto.SpanOf(at);
    call_(host, stack_.cells() + base + first, at.c,
          Quon::Tag(span.offset, span.extent, program.module), result);
  } catch (Quon::Error const&) {
    // A fault of a Qn function it called back has its trace already.
    if (!traced_) Trace(proto);
    throw;
  } catch (OverBudget const&) {
    OutOfMemory(&at, proto);
  } catch (std::bad_alloc const&) {
    Fail(&at, proto, kOutOfMemory, "out of memory");
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

std::size_t Machine::Enter(Proto const& proto) {
  if (depth_ >= kMaxHostDepth) {
    if (site_) Fail(site_, *site_proto_, kRecursionTooDeep, "recursion is too deep");
    Fail(proto.code, proto, kRecursionTooDeep, "recursion is too deep");
  }
  return top_;
}

void Machine::MakeClosure(Instruction const& at, Proto const& proto, Cell* r) {
  Proto const& target = *proto.program->closures[at.x()];
  Closure* made = nullptr;
  try {
    made = Closure::Make(target, *proto.program, target.captured);
  } catch (OverBudget const&) {
    OutOfMemory(&at, proto);
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  }
  Cell* cells = made->cells();
  for (std::uint32_t i = 0; i < target.captured; ++i) Assign(cells[i], r[target.sources[i]]);
  Adopt(r[at.a], Cell::Of(*made));
}

void Machine::Bind(FunctionObject const& function, Cell* frame) {
  Proto const& target = function.proto;
  Cell* to = frame + target.captured_at;
  for (std::uint32_t i = 0; i < target.captured; ++i) Assign(to[i], function.captures[i]);
}

bool Machine::NotBoolean(Instruction const& at, Proto const& proto, Cell const& x, Op op,
                         char const* left) {
  if (op == Op::kNone) Fail(&at, proto, kRuntimeType, ConditionMessage(KindName(x)));
  if (left) Fail(&at, proto, kRuntimeType, OperandMessage(op, left, KindName(x)));
  Fail(&at, proto, kRuntimeType, OperandMessage(op, KindName(x), ""));
}

void Machine::Run(Program& program) {
  for (auto const& [slot, proto] : program.functions) {
    auto* function = new FunctionObject(*proto, program);
    Adopt(program.results.globals_[slot], Cell::Of(*function));
  }
  std::size_t const calls = stack_.frames.size();
  // Each piece of top-level code is unpacked right before it runs, into the
  // machine's buffer, or for a run inside a run into one of its own; made
  // large enough for every piece before the first runs.
  UnpackedPiece inner;
  UnpackedPiece& unpacked = depth_ == 0 ? pieces_ : inner;
  std::uint32_t largest = 0;
  for (PackedPiece const& piece : program.pieces) largest = std::max(largest, piece.count);
  unpacked.Reserve(largest);
  std::size_t const count = program.pieces.size();
  Proto const* piece = count == 0 ? nullptr : &unpacked.Load(program.pieces.front(), &program);
  std::size_t const base = piece ? Enter(*piece) : top_;
  ++depth_;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) piece = &unpacked.Load(program.pieces[i], &program);
      if (!stack_.Reserve(base + piece->frame)) StackFull(piece->code, *piece);
      Execute(*piece, base);
    }
  } catch (...) {
    --depth_;
    out_.flush();
    stack_.Unwind(base, calls);
    throw;
  }
  --depth_;
  out_.flush();
}

Cell Machine::Apply(FunctionObject const& function, Cell const* arguments, std::uint32_t count,
                    Cell* taken) {
  Proto const& target = function.proto;
  chain_.clear();
  if (count != target.arity) {
    Quon::Error error = MakeError(kRuntimeArgumentCount, Quon::Tag(),
                                  ArityMessage(target.name, target.arity, count));
    Quon::OnError(error);
  }
  // The callee returns to its program's host record (no code, no
  // registers), and its result goes to the cell below its frame.
  std::size_t const base = depth_ < kMaxHostDepth ? top_ : Enter(target);
  std::size_t const calls = stack_.frames.size();
  // Arguments in registers (a builtin's, passed on) move with them.
  std::size_t const moving = stack_.Holds(arguments) ? arguments - stack_.cells() : 0;
  if (!stack_.Reserve(base + 1 + target.frame)) StackFull(target.code, target);
  if (moving) arguments = stack_.cells() + moving;
  Cell* cells = stack_.cells() + base;
  if (taken) {
    // `taken` is `arguments`, as they stand now.
    Cell* const from = const_cast<Cell*>(arguments);
    for (std::uint32_t i = 0; i < count; ++i) {
      Adopt(cells[1 + i], from[i]);
      from[i].kind = Cell::kEmpty;
    }
  } else {
    for (std::uint32_t i = 0; i < count; ++i) Assign(cells[1 + i], arguments[i]);
  }
  if (target.captured) Bind(function, cells + 1);
  if (hosts_.size() == hosts_.capacity()) hosts_.reserve(hosts_.size() + 16);
  if (!stack_.Push(kReturnToHost + 1, &function.program.host, base)) {
    stack_.Unwind(base, calls);
    StackFull(target.code, target);
  }
  // Written field by field where it stays: a record built beside it and
  // copied in would be read back before its parts are stored.
  HostCall& host_call = hosts_.emplace_back();
  host_call.record = calls;
  host_call.site = site_;
  host_call.proto = site_proto_;
  ++depth_;
  try {
    Execute(target, base + 1);
  } catch (...) {
    --depth_;
    hosts_.pop_back();
    stack_.Unwind(base, calls);
    throw;
  }
  --depth_;
  hosts_.pop_back();
  Cell result = stack_.cells()[base];
  stack_.cells()[base].kind = Cell::kEmpty;
  return result;
}

Cell Machine::CallValue(Cell const& callee, Cell const* arguments, std::uint32_t count) {
  // The common case first: a Qn function given as many arguments as it takes.
  if (callee.kind == Cell::kFunction && callee.function().header.arity == count) {
    if (--countdown_ == 0 && site_) CheckTime(*site_, *site_proto_);
    return Apply(callee.function(), arguments, count);
  }
  if (!callee.callable()) throw Fault{kRuntimeType, CalleeMessage(nullptr, KindName(callee))};
  if (!TakesCount(*callee.object, count)) {
    throw Fault{kRuntimeArgumentCount, ArityMessage(nullptr, *callee.object, count)};
  }
  // A call like any other for the time budget and the interrupt.
  if (--countdown_ == 0 && site_) CheckTime(*site_, *site_proto_);
  Cell result;
  switch (callee.kind) {
    case Cell::kFunction:
      return Apply(callee.function(), arguments, count);
    case Cell::kBuiltin:
      InvokeBuiltin(callee.builtin(), arguments, count, result);
      return result;
    default: {
      Quon::Tag site;
      if (site_) {
        Span const span = site_proto_->SpanOf(*site_);
        site = Quon::Tag(span.offset, span.extent, site_proto_->program->module);
      }
      call_(*static_cast<Foreign const&>(*callee.object).function(), arguments, count, site,
            result);
      return result;
    }
  }
}

Cell Machine::CallValueTaking(Cell const& callee, Cell* arguments, std::uint32_t count) {
  // What the callee did not take is given back, however the call ends.
  struct Drop {
    Cell* cells;
    std::uint32_t count;
    ~Drop() {
      for (std::uint32_t i = 0; i < count; ++i) Release(cells[i]);
    }
  } const drop{arguments, count};
  if (callee.kind != Cell::kFunction || !TakesCount(*callee.object, count)) {
    return CallValue(callee, arguments, count);
  }
  if (--countdown_ == 0 && site_) CheckTime(*site_, *site_proto_);
  return Apply(callee.function(), arguments, count, arguments);
}

void Machine::CallBuiltin(Instruction const& at, Proto const& proto, std::size_t base,
                          std::uint32_t first, Builtin const& builtin, Cell& result) {
  // The builtin may call back (`CallValue`): that goes on above this frame,
  // and may move the registers, so the builtin reads its arguments from a
  // copy (the registers keep their references).
  NativeSite const site(*this, at, proto, base);
  constexpr std::uint32_t kFew = 8;
  // Raw room for the copies, which are all copied in: cells made there
  // first would cost a clearing of the whole room at every call.
  alignas(Cell) unsigned char few[kFew * sizeof(Cell)];
  std::vector<Cell> many;
  Cell* arguments = reinterpret_cast<Cell*>(few);
  if (at.c > kFew) {
    many.resize(at.c);
    arguments = many.data();
  }
  std::uninitialized_copy(stack_.cells() + base + first, stack_.cells() + base + first + at.c,
                          arguments);
  try {
    InvokeBuiltin(builtin, arguments, at.c, result);
  } catch (Fault const& fault) {
    Fail(&at, proto, fault.code, fault.message);
  } catch (OverBudget const&) {
    OutOfMemory(&at, proto);
  } catch (std::bad_alloc const&) {
    OutOfMemory(&at, proto);
  } catch (OverTime const&) {
    TimeUp(&at, proto);
  }
}

namespace {

// Moves the value of `from` to `to` and leaves `from` empty; what `to`
// held is given back first, so that the value is read only after that
// (not kept aside across the release).
inline void MoveCell(Cell& to, Cell& from) {
  if (to.counted()) to.object->Detach();
  to = from;
  from.kind = Cell::kEmpty;
}

// For a call in tail position: moves the `count` arguments from register
// `first` of the frame `r` down to its first registers, and gives back what
// else its registers below `scan` held (the arguments' old registers are
// left empty).
inline void MoveDown(Cell* r, std::uint32_t first, std::uint32_t count, std::uint32_t scan) {
  Cell* to = r;
  if (first != 0) {
    for (Cell *from = r + first, *end = from + count; from != end; ++from, ++to) {
      MoveCell(*to, *from);
    }
  } else {
    to += count;
  }
  for (Cell* const end = r + scan; to < end; ++to) {
    if (to->counted()) Release(*to);
  }
}

}  // namespace

// What the loop's handlers expect not to happen: the compilers then lay
// out the common path straight, without a jump taken on the way.
#define QN_RARELY(condition) __builtin_expect(static_cast<bool>(condition), 0)

// Jumps through a table of handler addresses, a GNU extension that g++ and
// clang++ both have.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
void Machine::Execute(Proto const& start, std::size_t base) {
  Proto const* proto = &start;
  Program* program = proto->program;
  Cell const* constants = program->constants.data();
  Cell* globals = program->results.globals_.data();
  Cell* externals = program->results.externals_.data();
  Cell* r = stack_.cells() + base;
  Instruction const* pc = proto->code;

  Cell const* callee = nullptr;
  std::uint32_t first = 0;
  // Threaded dispatch: every handler ends with a jump of its own to the
  // next one, which the processor predicts far better than one shared jump.
  // The table follows the order of `Opcode`: both are made from `QN_OPCODES`.
  static void* const kHandlers[] = {
#define QN_HANDLER_(op, Name, form) &&op_##Name,
      QN_OPCODES(QN_HANDLER_)
#undef QN_HANDLER_
  };
  static_assert(sizeof kHandlers / sizeof kHandlers[0] == kOpcodeCount, "one handler per opcode");
  Instruction const* at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];

op_LoadConstant : {
  Cell const* from = constants + at->x();
  Cell* to = r + at->a;
  Assign(*to, *from);
  if (at->flags != 0) {
    // The loads that joined it, in turn.
    Cell const* const last = from + at->flags;
    do {
      ++from;
      ++to;
      Assign(*to, *from);
    } while (from != last);
  }
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_LoadBoolean:
  SetBoolean(r[at->a], at->b != 0);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Move:
  Assign(r[at->a], r[at->b]);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_GetGlobal : {
  Cell const& value = globals[at->x()];
  if (value.kind == Cell::kEmpty) {
    Fail(at, *proto, kUndefinedValue,
         "'" + std::string(program->global_names[at->x()]) + "' has no value yet");
  }
  Assign(r[at->a], value);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_GetExternal : {
  Cell const& value = externals[at->x()];
  if (value.kind == Cell::kEmpty) {
    Fail(at, *proto, kUndefinedValue,
         "'" + std::string(program->externals[at->x()].name) + "' has no value yet");
  }
  Assign(r[at->a], value);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_SetGlobal:
  Assign(globals[at->x()], r[at->a]);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_MakeList:
op_Extend:
op_MakeRecord:
op_With:
op_Slice:
op_GetField:
op_In:
op_ForStart:
  Compound(*at, *proto, r, constants);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Index : {
  Cell const& value = r[at->b];
  Cell const& index = r[at->c];
  if (value.kind == Cell::kList && index.kind == Cell::kNumber && index.number >= 0 &&
      index.number < static_cast<double>(value.list().size()) &&
      index.number == static_cast<double>(static_cast<std::size_t>(index.number))) {
    Assign(r[at->a], value.list()[static_cast<std::size_t>(index.number)]);
  } else {
    Compound(*at, *proto, r, constants);
  }
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_RangeStart : {
  Cell* bounds = r + at->a;
  bool const two = at->c == 2;
  auto whole = [](Cell const& x) {
    return x.kind == Cell::kNumber && x.number == std::floor(x.number) &&
           std::fabs(x.number) <= 9007199254740992.0;
  };
  if (IsBuiltinNamed(externals[at->b], "range") && whole(bounds[0]) && (!two || whole(bounds[1]))) {
    if (!two) {
      bounds[1] = bounds[0];
      bounds[0].number = 0;
    }
    if (at->flags && bounds[1].number > bounds[0].number) {
      // Room in the new list below for every number.
      try {
        Unshared(r[at->a - 1].list())
            .Reserve(static_cast<std::size_t>(bounds[1].number - bounds[0].number));
      } catch (std::bad_alloc const&) {
        OutOfMemory(at, *proto);
      }
    }
    pc += 3;
  } else {
    ++pc;
  }
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_AddItem:
  AddItem(*at, *proto, r);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Drop:
  Release(r[at->a]);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Take : {
  Cell* from = r + at->b;
  Cell* to = r + at->a;
  MoveCell(*to, *from);
  if (at->c != 0) {
    // The moves that joined it, in turn.
    Cell const* const last = from + at->c;
    do {
      ++from;
      ++to;
      MoveCell(*to, *from);
    } while (from != last);
  }
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_ForEach : {
  if (r[at->a].kind == Cell::kNumber) {
    // Over a range: from R[a] up to R[a + 1].
    double const next = r[at->a].number;
    if (next < r[at->a + 1].number) {
      SetNumber(r[at->b], next);
      r[at->a].number = next + 1;
      pc += 2;
    } else {
      ++pc;
    }
    at = pc;
    goto* kHandlers[static_cast<std::size_t>(at->op)];
  }
  ListObject const& list = r[at->a].list();
  double const next = r[at->a + 1].number;
  if (next < static_cast<double>(list.size())) {
    Assign(r[at->b], list[static_cast<std::size_t>(next)]);
    r[at->a + 1].number = next + 1;
    pc += 2;
  } else {
    ++pc;
  }
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_Loop:
  // A loop can make a run long, as calls can.
  if (--countdown_ == 0) CheckTime(*at, *proto);
  pc += at->jump();
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Append:
  try {
    Unshared(r[at->a].list()).Append(r[at->b]);
  } catch (std::bad_alloc const&) {
    OutOfMemory(at, *proto);
  }
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Negate : {
  Cell const& x = r[at->b];
  if (x.kind != Cell::kNumber) {
    Fail(at, *proto, kRuntimeType, OperandMessage(Op::kNegate, KindName(x), ""));
  }
  SetNumber(r[at->a], -x.number);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_Not : {
  Cell const& x = r[at->b];
  if (x.kind != Cell::kBoolean) {
    Fail(at, *proto, kRuntimeType, OperandMessage(Op::kNot, KindName(x), ""));
  }
  SetBoolean(r[at->a], !x.boolean);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}

// The arithmetic of two numbers inline; anything else, and a division or
// remainder by zero, through `Arithmetic`.
#define QN_NEXT_ \
  ++pc;          \
  at = pc;       \
  goto* kHandlers[static_cast<std::size_t>(at->op)]
#define QN_ARITHMETIC_(Name, operand, zero, value)                            \
  op_##Name : {                                                               \
    Cell const& x = r[at->b];                                                 \
    Cell const& y = operand;                                                  \
    if (QN_RARELY(x.kind != Cell::kNumber || y.kind != Cell::kNumber zero)) { \
      Arithmetic(*at, *proto, r[at->a], x, y);                                \
    } else {                                                                  \
      SetNumber(r[at->a], value);                                             \
    }                                                                         \
    QN_NEXT_;                                                                 \
  }
  QN_ARITHMETIC_(Add, r[at->c], , x.number + y.number)
  QN_ARITHMETIC_(AddConstant, constants[at->c], , x.number + y.number)
  QN_ARITHMETIC_(Subtract, r[at->c], , x.number - y.number)
  QN_ARITHMETIC_(SubtractConstant, constants[at->c], , x.number - y.number)
  QN_ARITHMETIC_(Multiply, r[at->c], , x.number * y.number)
  QN_ARITHMETIC_(MultiplyConstant, constants[at->c], , x.number * y.number)
  QN_ARITHMETIC_(Divide, r[at->c], || y.number == 0, x.number / y.number)
  QN_ARITHMETIC_(DivideConstant, constants[at->c], || y.number == 0, x.number / y.number)
  QN_ARITHMETIC_(Remainder, r[at->c], || y.number == 0, Remainder(x.number, y.number))
op_RemainderConstant : {
  Cell const& x = r[at->b];
  Cell const& y = constants[at->c];
  if (at->flags && x.kind == Cell::kNumber) {
    SetNumber(r[at->a], RemainderByWhole(x.number, y.number));
    QN_NEXT_;
  }
  if (QN_RARELY(x.kind != Cell::kNumber || y.kind != Cell::kNumber || y.number == 0)) {
    Arithmetic(*at, *proto, r[at->a], x, y);
  } else {
    SetNumber(r[at->a], Remainder(x.number, y.number));
  }
  QN_NEXT_;
}
#undef QN_ARITHMETIC_
op_Equal:
op_NotEqual:
op_EqualConstant:
op_NotEqualConstant : {
  Cell const& x = r[at->b];
  bool constant = at->op == Opcode::kEqualConstant || at->op == Opcode::kNotEqualConstant;
  Cell const& y = constant ? constants[at->c] : r[at->c];
  bool same = x.kind == Cell::kNumber && y.kind == Cell::kNumber ? x.number == y.number
                                                                 : Same(*at, *proto, x, y);
  SetBoolean(r[at->a], same == (at->op == Opcode::kEqual || at->op == Opcode::kEqualConstant));
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
// The comparisons: two numbers inline, anything else through `Compare`.
#define QN_HOLDS_(Name, operand)                                                   \
  Cell const& x = r[at->b];                                                        \
  Cell const& y = operand;                                                         \
  bool const holds = QN_RARELY(x.kind != Cell::kNumber || y.kind != Cell::kNumber) \
                         ? Compare(*at, *proto, x, y)                              \
                         : Holds<OperatorOf(Opcode::k##Name)>(x.number, y.number)
#define QN_ORDER_VALUE_(Name, operand) \
  op_##Name : {                        \
    QN_HOLDS_(Name, operand);          \
    SetBoolean(r[at->a], holds);       \
    QN_NEXT_;                          \
  }
#define QN_JUMP_UNLESS_(Name, operand)                 \
  op_##Name : {                                        \
    QN_HOLDS_(Name, operand);                          \
    pc += holds ? 2 : 1 + pc[1].jump();                \
    at = pc;                                           \
    goto* kHandlers[static_cast<std::size_t>(at->op)]; \
  }
  QN_ORDER_VALUE_(Less, r[at->c])
  QN_ORDER_VALUE_(LessEqual, r[at->c])
  QN_ORDER_VALUE_(Greater, r[at->c])
  QN_ORDER_VALUE_(GreaterEqual, r[at->c])
  QN_ORDER_VALUE_(LessConstant, constants[at->c])
  QN_ORDER_VALUE_(LessEqualConstant, constants[at->c])
  QN_ORDER_VALUE_(GreaterConstant, constants[at->c])
  QN_ORDER_VALUE_(GreaterEqualConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessEqual, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessNotEqual, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessLess, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessLessEqual, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessGreater, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessGreaterEqual, r[at->c])
  QN_JUMP_UNLESS_(JumpUnlessEqualConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessNotEqualConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessLessConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessLessEqualConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessGreaterConstant, constants[at->c])
  QN_JUMP_UNLESS_(JumpUnlessGreaterEqualConstant, constants[at->c])
#undef QN_JUMP_UNLESS_
#undef QN_ORDER_VALUE_
#undef QN_HOLDS_

op_Jump:
  pc += at->jump();
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_JumpIfFalse:
  pc += Truth(*at, *proto, r[at->a], Op::kNone, nullptr) ? 1 : at->jump();
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_AndJump:
  pc += Truth(*at, *proto, r[at->a], Op::kAnd, nullptr) ? 1 : at->jump();
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_OrJump:
  pc += Truth(*at, *proto, r[at->a], Op::kOr, nullptr) ? at->jump() : 1;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_LogicalRight:
  Truth(*at, *proto, r[at->a], static_cast<Op>(at->b), "bool");
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];

// The builtins `floor` and `sqrt` called by their names: done here while
// the name still holds that builtin and the argument is a number, else
// called as any external (which also raises their faults).
op_Floor : {
  Cell const& function = externals[at->b];
  Cell& x = r[at->a];
  if (x.kind == Cell::kNumber && IsBuiltinNamed(function, "floor")) {
    x.number = std::floor(x.number);
    QN_NEXT_;
  }
  callee = &function;
  first = at->a;
  goto invoke;
}
op_SquareRoot : {
  Cell const& function = externals[at->b];
  Cell& x = r[at->a];
  if (x.kind == Cell::kNumber && IsBuiltinNamed(function, "sqrt")) {
    x.number = std::sqrt(x.number);
    QN_NEXT_;
  }
  callee = &function;
  first = at->a;
  goto invoke;
}
// `len` of a list or a record, likewise.
op_Length : {
  Cell const& function = externals[at->b];
  if (at->flags) {
    // Of the local R[c], into R[a]; otherwise on to the call after it.
    Cell const& x = r[at->c];
    if ((x.kind == Cell::kList || x.kind == Cell::kRecord) && IsBuiltinNamed(function, "len")) {
      std::size_t const size = x.kind == Cell::kList ? x.list().size() : x.record().size();
      SetNumber(r[at->a], static_cast<double>(size));
      pc += 3;
    } else {
      ++pc;
    }
    at = pc;
    goto* kHandlers[static_cast<std::size_t>(at->op)];
  }
  Cell& x = r[at->a];
  if ((x.kind == Cell::kList || x.kind == Cell::kRecord) && IsBuiltinNamed(function, "len")) {
    std::size_t const size = x.kind == Cell::kList ? x.list().size() : x.record().size();
    SetNumber(x, static_cast<double>(size));
    QN_NEXT_;
  }
  callee = &function;
  first = at->a;
  goto invoke;
}
#undef QN_NEXT_

op_CheckCall : {
  Cell const& value = r[at->a];
  bool callable = value.callable();
  if (!callable || !TakesCount(*value.object, at->c)) CallFault(at, *proto, value);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_Call:
  callee = &r[at->a];
  first = at->a + 1u;
  goto invoke;
op_CallGlobal : {
  // The module's own function, bound before any of its code ran: of as
  // many parameters as the call has arguments (the compiler checked),
  // of this program, capturing nothing. Only the room for its frame can
  // be missing.
  Cell const& value = globals[at->b];
  callee = &value;
  first = at->a;
  if (QN_RARELY(value.kind != Cell::kFunction)) goto invoke;
  Proto const& target = value.function().proto;
  Cell* const next = r + at->a;
  if (QN_RARELY(next + target.frame > stack_.end())) goto invoke;
  if (QN_RARELY(--countdown_ == 0)) CheckTime(*at, *proto);
  if (QN_RARELY(!stack_.Push(pc + 1, proto, base))) StackFull(at, *proto);
  proto = &target;
  base += at->a;
  r = next;
  pc = target.code;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_CallExternal:
  callee = &externals[at->b];
  first = at->a;
invoke : {
  if (callee->kind == Cell::kFunction) {
    FunctionObject const& function = callee->function();
    Proto const& target = function.proto;
    Cell* next = r + first;
    if (QN_RARELY(target.arity != at->c || next + target.frame > stack_.end())) {
      if (target.arity != at->c) CallFault(at, *proto, *callee);
      if (!stack_.Reserve(base + first + target.frame)) StackFull(at, *proto);
      next = stack_.cells() + base + first;
    }
    // Only calls can make a run long: Qn has no loops.
    if (QN_RARELY(--countdown_ == 0)) CheckTime(*at, *proto);
    if (QN_RARELY(!stack_.Push(pc + 1, proto, base))) StackFull(at, *proto);
    proto = &target;
    base += first;
    r = next;
    if (QN_RARELY(proto->program != program)) {
      program = proto->program;
      constants = program->constants.data();
      globals = program->results.globals_.data();
      externals = program->results.externals_.data();
    }
    if (QN_RARELY(target.captured)) Bind(function, r);
    pc = target.code;
    at = pc;
    goto* kHandlers[static_cast<std::size_t>(at->op)];
  }
  if (!callee->callable()) CallFault(at, *proto, *callee);
  if (!TakesCount(*callee->object, at->c)) CallFault(at, *proto, *callee);
  Cell result;
  if (callee->kind == Cell::kForeign) {
    CallHost(*at, *proto, base, first, *callee, result);
    r = stack_.cells() + base;  // a call back may have moved the registers
    Adopt(r[at->a], result);
    ++pc;
    at = pc;
    goto* kHandlers[static_cast<std::size_t>(at->op)];
  }
  CallBuiltin(*at, *proto, base, first, callee->builtin(), result);
  r = stack_.cells() + base;  // a call back may have moved the registers
  Adopt(r[at->a], result);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_TailCall:
  callee = &r[at->a];
  first = at->a + 1u;
  goto tail;
op_TailCallGlobal:
  callee = &globals[at->b];
  first = at->a;
  goto tail;
op_TailCallExternal:
  callee = &externals[at->b];
  first = at->a;
tail : {
  if (callee->kind != Cell::kFunction) goto invoke;
  FunctionObject const& function = callee->function();
  Proto const& target = function.proto;
  if (QN_RARELY(target.arity != at->c)) CallFault(at, *proto, *callee);
  if (&target == proto && target.captured == 0) {
    // A function that calls itself: its frame stays as it is, with the
    // arguments moved down, and its code starts again.
    if (QN_RARELY(!stack_.NoteTail(at, proto))) StackFull(at, *proto);
    if (QN_RARELY(--countdown_ == 0)) CheckTime(*at, *proto);
    MoveDown(r, first, at->c, proto->scan);
    pc = proto->code;
    at = pc;
    goto* kHandlers[static_cast<std::size_t>(at->op)];
  }
  // The arguments are registers of this frame, which has its room already.
  if (!stack_.Reserve(base + target.frame) || !stack_.NoteTail(at, proto)) {
    StackFull(at, *proto);
  }
  if (--countdown_ == 0) CheckTime(*at, *proto);
  // A callee in a register may be held only by the frame it takes over;
  // a global or external one is held by its program.
  bool const held = at->op == Opcode::kTailCall;
  if (held) function.Attach();
  r = stack_.cells() + base;
  MoveDown(r, first, at->c, proto->scan);
  proto = &target;
  if (proto->program != program) {
    program = proto->program;
    constants = program->constants.data();
    globals = program->results.globals_.data();
    externals = program->results.externals_.data();
  }
  if (target.captured) Bind(function, r);
  if (held) function.Detach();
  pc = target.code;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_TailSelf:
  if (QN_RARELY(!stack_.NoteTail(at, proto))) StackFull(at, *proto);
  if (QN_RARELY(--countdown_ == 0)) CheckTime(*at, *proto);
  for (Cell *cell = r + at->b, *end = r + at->c; cell < end; ++cell) {
    if (cell->counted()) Release(*cell);
  }
  pc = proto->code;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Closure:
  MakeClosure(*at, *proto, r);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_Return : {
  Cell result = r[at->a];
  r[at->a].kind = Cell::kEmpty;  // moved to the caller
  // The registers from b up to c are the ones that may hold a counted value.
  for (Cell *cell = r + at->b, *end = r + at->c; cell != end; ++cell) {
    if (cell->counted()) Release(*cell);
  }
  stack_.Returned();
  Stack::Frame const& caller = stack_.frames.back();
  r = stack_.cells() + caller.base;
  pc = caller.resume;
  proto = caller.proto;
  base = caller.base;
  stack_.frames.pop_back();
  Adopt(r[pc[-1].a], result);
  if (QN_RARELY(proto->program != program)) {
    program = proto->program;
    constants = program->constants.data();
    globals = program->results.globals_.data();
    externals = program->results.externals_.data();
  }
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
}
op_Print:
  Print(*at, *proto, r + at->a);
  ++pc;
  at = pc;
  goto* kHandlers[static_cast<std::size_t>(at->op)];
op_End:
  for (std::uint32_t i = 0; i < proto->frame; ++i) Release(r[i]);
  return;
}

#pragma GCC diagnostic pop

#undef QN_RARELY

}  // namespace qn
