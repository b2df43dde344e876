// SPDX-License-Identifier: MIT
// The run of an interpreter: entries, budgets and the machine.
#include "run/run.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/interrupt.h"

namespace qn {

namespace {

// " (in 'f', called from 'g' ...)" for a chain of calls, innermost first.
std::string Chain(std::vector<char const*> const& chain) {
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
  if (items.empty()) items.emplace_back();
  items.back() += suffix;
  for (std::string const& each : items) named << each;
  return named;
}

}  // namespace

class Run::Entry {
 public:
  explicit Entry(Run& run) : run_(run) {
    if (run_.entries_++ != 0) return;
    interrupt::Clear();  // a request made while nothing ran stops nothing
    scope_.emplace(run_.account(), run_.time_budget_);
  }
  ~Entry() {
    if (--run_.entries_ == 0) run_.machine_.Free();
  }
  Entry(Entry const&) = delete;
  Entry& operator=(Entry const&) = delete;

  bool outermost() const { return scope_.has_value(); }

 private:
  Run& run_;
  std::optional<budget::Scope> scope_;
};

Run::Run(std::ostream& out, ForeignCall call) : machine_(out, *account_.account, call) {}

Run::~Run() = default;

bool Run::Execute(Program& program) {
  Entry const entry(*this);
  try {
    machine_.Run(program);
  } catch (Quon::Error const& error) {
    program.errors.push_back(error);
    program.errors.insert(program.errors.end(), machine_.trace().begin(), machine_.trace().end());
    return false;
  }
  return true;
}

Cell Run::Call(FunctionObject const& function, Cell const* arguments, std::uint32_t count) {
  Entry const entry(*this);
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

}  // namespace qn
