// SPDX-License-Identifier: MIT
// The run of an interpreter: entries, budgets and the machine.
#include "run/run.h"

#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/diagnostics.h"
#include "support/interrupt.h"

namespace qn {

namespace {

// " (in 'f', called from 'g' ...)" for a chain of calls, innermost first.
std::string Chain(std::vector<char const*> const& chain) {
  // For the chain f, g, h the text is " (in 'f', called from 'g', from 'h')". A null name shows as
  // "...", and an empty chain gives an empty string, so the message stays as it was.
  std::string text;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    text += i == 0 ? " (in '" : (i == 1 ? ", called from '" : ", from '");
    text += chain[i] ? chain[i] : "...";
    text += "'";
  }
  return text.empty() ? text : text + ")";
}

// `error` with `suffix` after its message.
Quon::Error Named(Quon::Error const& error, std::string const& suffix) {
  // The details hold items that each end in a tab, so the error is rebuilt item by item: "a", tab,
  // "b", tab becomes "a" and "b" plus the suffix. Text after the last tab would be dropped.
  Quon::Error named(error.GetCode(), error.GetTag());
  std::vector<std::string> items;
  std::string item;
  for (char c : error.GetDetails()) {
    if (c == '\t') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // Without any item, `back()` would be undefined, so an empty one is added to carry the suffix.
  if (items.empty()) items.emplace_back();
  items.back() += suffix;
  for (std::string const& each : items) named << each;
  return named;
}

}  // namespace

namespace {

// The innermost entry's run.
Runner* running = nullptr;

}  // namespace

Runner* Running() noexcept { return running; }

// Entries nest strictly, as locals: each saves the runner it found and puts it back when it goes.
// `entries_` counts per run, so an entry into another run inside this one is outermost for that
// run.
class Run::Entry {
 public:
  explicit Entry(Run& run) : run_(run), outer_(running) {
    running = &run_;
    // A nested entry stops here, so it neither drops a pending interrupt nor starts a fresh time
    // budget.
    if (run_.entries_++ != 0) return;
    interrupt::Clear();  // a request made while nothing ran stops nothing
    scope_.emplace(run_.account(), run_.time_budget_);
  }
  ~Entry() {
    running = outer_;
    // Outer entries still have frames on the stack, so only the last one out frees it; `scope_` is
    // destroyed after this body.
    if (--run_.entries_ == 0) run_.machine_.Free();
  }
  Entry(Entry const&) = delete;
  Entry& operator=(Entry const&) = delete;

  bool outermost() const { return scope_.has_value(); }

 private:
  Run& run_;
  Runner* const outer_;
  std::optional<budget::Scope> scope_;
};

Run::Run(std::ostream& out, Host const& host)
    : host_(host), machine_(out, *account_.account, host.call) {}

Run::~Run() = default;

void Run::Fail(Program& program, Quon::Error error) {
  program.results.errors_.push_back(std::move(error));
  program.results.failed_ = true;
}

// Both handlers are empty on purpose: control falls through to the one out-of-memory error below.
bool Run::Execute(Program& program) {
  Entry const entry(*this);
  try {
    return Enter(program);
  } catch (std::bad_alloc const&) {
  } catch (std::length_error const&) {
  }
  Fail(program,
       MakeError(kOutOfMemory, Quon::Tag(0xFFFFFFFF, 0xFFFFFFFF, program.module), "out of memory"));
  return false;
}

bool Run::Enter(Program& program) {
  ModuleRun& results = program.results;
  if (results.stage_ >= 2) return true;
  // A module that is still running is being imported in a cycle. It returns false with no error of
  // its own; its importer records the failed import.
  if (results.failed_ || results.running_) return false;
  results.running_ = true;
  // Not running any more however this ends.
  struct Running {
    ModuleRun& results;
    ~Running() { results.running_ = false; }
  } const running{results};
  for (std::size_t i = 0; i < program.dependencies.size(); ++i) {
    Program& dependency = *program.dependencies[i];
    if (!Enter(dependency)) {
      // Replaces the list, so the root cause comes first: if A imports B and B imports C, A ends
      // with C's errors, then the failed import of C, then that of B.
      results.errors_ = dependency.results.errors_;
      Fail(program, MakeError(kImportFailedToRun, program.dependency_tags[i],
                              "module '" + dependency.name + "' failed while running"));
      return false;
    }
    for (std::size_t k = 0; k < dependency.exported.size(); ++k) {
      program.imports->SetValue(dependency.exported[k].signature,
                                dependency.results.exported_[k].get());
    }
  }
  // References are counted by hand, so the old cells are released before `assign` overwrites them.
  for (Cell& cell : results.externals_) Release(cell);
  results.externals_.assign(program.externals.size(), Cell());
  for (std::size_t i = 0; i < program.externals.size(); ++i) {
    External const& external = program.externals[i];
    Quon::Value const* value = nullptr;
    external.source->GetValue(external.signature, value);
    // A null `value` fails this cast and the test below, which leaves the cell empty.
    if (auto const* object = dynamic_cast<Object const*>(value)) {
      results.externals_[i] = Cell::Of(*object);
      Retain(results.externals_[i]);
    } else if (value) {
      results.externals_[i] = host_.adopt(value);  // a host's value: Qn's own form of it
    }
  }
  for (Cell& cell : results.globals_) Release(cell);
  results.globals_.assign(program.global_names.size(), Cell());
  try {
    machine_.Run(program);
  } catch (Quon::Error const& error) {
    results.errors_.push_back(error);
    results.errors_.insert(results.errors_.end(), machine_.trace().begin(), machine_.trace().end());
    results.failed_ = true;
    return false;
  }
  // The stage is set last: if `publish` throws, the module does not count as run.
  results.exported_ = host_.publish(program);
  results.stage_ = 2;
  return true;
}

Cell Run::Call(FunctionObject const& function, Cell const* arguments, std::uint32_t count) {
  Entry const entry(*this);
  // Only the outermost call adds the chain; a nested one lets the error pass unchanged, so the
  // message gets one suffix.
  if (!entry.outermost()) return machine_.Apply(function, arguments, count);
  try {
    return machine_.Apply(function, arguments, count);
  } catch (Quon::Error const& error) {
    // The host sees no trace: the functions the fault left go in its message.
    Quon::Error named = Named(error, Chain(machine_.chain()));
    Quon::OnError(named);
    throw named;  // not reached: OnError raises
  }
}

Cell Run::CallValue(Cell const& callee, Cell const* arguments, std::uint32_t count) {
  return machine_.CallValue(callee, arguments, count);
}

Cell Run::CallValueTaking(Cell const& callee, Cell* arguments, std::uint32_t count) {
  return machine_.CallValueTaking(callee, arguments, count);
}

}  // namespace qn
