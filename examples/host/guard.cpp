// SPDX-License-Identifier: MIT
// What quon-run says when a call into a plug-in throws.
#include "guard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <ostream>
#include <typeinfo>

#include "visible.h"

namespace quon_run {

namespace {

// The readable name of a type, as the compiler's demangler gives it.
std::string TypeName(std::type_info const* type) {
  if (!type) return "an exception of unknown type";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type->name();
}

}  // namespace

void Guard::Raised(Quon::Error const& error, Quon::Module const* module) {
  if (module) {
    reporter_.Print(error, *module);
  } else {
    reporter_.Print(error, plugin_);
  }
  Raise(kDiagnostics);
}

void Guard::Failed(char const* what, Quon::Module const* module) {
  std::string thrown;
  try {
    throw;
  } catch (std::exception const& exception) {
    thrown = TypeName(&typeid(exception)) + " (\"" + Visible(exception.what()) + "\")";
  } catch (...) {
    thrown = TypeName(abi::__cxa_current_exception_type());
  }
  errors_ << "quon-run: plug-in '" << Visible(plugin_) << "' threw " << thrown << " from " << what;
  if (module) errors_ << " of module '" << Visible(reporter_.FileOf(*module)) << "'";
  errors_ << '\n';
  broken_ = true;
  Raise(kFailure);
}

}  // namespace quon_run
