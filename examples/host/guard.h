// SPDX-License-Identifier: MIT
// Every call of quon-run into a plug-in goes through a `Guard`, so that
// nothing a plug-in throws can end the host.
#ifndef QUON_RUN_GUARD_H
#define QUON_RUN_GUARD_H

#include <quon/quon.h>

#include <iosfwd>
#include <string>

#include "report.h"

namespace quon_run {

// The exit statuses of quon-run.
enum Status : int { kSuccess = 0, kDiagnostics = 1, kFailure = 2 };

// Runs calls into one plug-in. A `Quon::Error` that escapes a call is printed
// as a diagnostic of the module at hand (of the plug-in when there is none)
// and raises the status to 1; any other exception is printed as one line
// naming the plug-in, the call and the module, and raises it to 2, after
// which the plug-in is not to be called again except to give back what the
// host holds.
class Guard {
 public:
  Guard(std::string plugin, Reporter& reporter, std::ostream& errors)
      : plugin_(std::move(plugin)), reporter_(reporter), errors_(errors) {}

  // Runs `call()`, a call named `what` (as "Compile") made for `module`
  // (null when none). True when it returned, false when it threw.
  template <class Call>
  bool operator()(char const* what, Quon::Module const* module, Call&& call) {
    try {
      call();
      return true;
    } catch (Quon::Error const& error) {
      Raised(error, module);
    } catch (...) {
      Failed(what, module);
    }
    return false;
  }

  // Raises the status to at least `status`.
  void Raise(int status) {
    if (status > status_) status_ = status;
  }
  int status() const { return status_; }
  // True once a call threw something other than a `Quon::Error`.
  bool broken() const { return broken_; }

 private:
  void Raised(Quon::Error const& error, Quon::Module const* module);
  // Describes the exception being handled.
  void Failed(char const* what, Quon::Module const* module);

  std::string plugin_;
  Reporter& reporter_;
  std::ostream& errors_;
  int status_ = kSuccess;
  bool broken_ = false;
};

}  // namespace quon_run

#endif  // QUON_RUN_GUARD_H
