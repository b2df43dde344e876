// SPDX-License-Identifier: MIT
// Counted components, errors with details and signatures.
#include <quon/quon.h>

#include <ostream>
#include <string>
#include <string_view>

#include "demo.h"

namespace demo {

// Walks through three kinds of object on the given stream: a counted component, an error with
// details, and signatures. The sections share nothing but the stream, so each can be read alone.
void ShowObjects(std::ostream& out) {
  out << "== counted components ==\n";
  Quon::Component* component = new Quon::Component;
  component->Insert(out);
  out << '\n';
  component->Attach();
  component->Insert(out);
  out << '\n';
  // These two calls balance the reference from `new` and the one from `Attach`, so `component`
  // must not be used afterwards. C++17 evaluates chained `<<` operands left to right, so the first
  // result printed is the first detach.
  out << "detach -> " << component->Detach() << ", detach -> " << component->Detach() << '\n';

  out << "== errors ==\n";
  Quon::Error error(7, Quon::Tag(3, 5));
  error << "unknown name" << std::string("x") << 'y';
  out << "code " << error.GetCode() << " at " << error.GetOffset() << ".." << error.GetExtent()
      << ": " << error.GetDetails(", ") << '\n';
  try {
    Quon::OnError(error);
  } catch (Quon::Error const& raised) {
    out << "raised: " << raised.GetDetails(" / ") << '\n';
  }

  out << "== signatures ==\n";
  Quon::Signature sin("sin", "f", "math");
  // A view prints as the standard string view it converts to.
  out << "name " << std::string_view(sin.GetName()) << ", type " << std::string_view(sin.GetType())
      << ", module " << std::string_view(sin.GetModule()) << '\n';
  Quon::Signature alone("sin");
  // `std::boolalpha` stays set on the caller's stream after this function returns.
  out << "sin alone < sin/f/math: " << std::boolalpha << (alone < sin) << '\n';
}

}  // namespace demo
