// SPDX-License-Identifier: MIT
// Signatures against a tuple of three strings: the parts come back as given,
// the constructors with missing parts agree, `operator<` and `operator==`
// follow the whole stored string (and so the tuple's order when no part
// holds a NUL), writes through the views are seen by both, lengths that do
// not fit the 16-bit positions are refused, and the dump is the three parts.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "support/check.h"
#include "support/records.h"

namespace {

using quon_fuzz::Require;
using quon_fuzz::RequireEqual;

struct Parts {
  std::string name;
  std::string type;
  std::string module;

  // What the signature stores: name, NUL, type, NUL, module.
  std::string Whole() const { return name + '\0' + type + '\0' + module; }
  bool HasNul() const { return (name + type + module).find('\0') != std::string::npos; }
  auto Tuple() const { return std::tie(name, type, module); }
};

Substring<char const> View(std::string const& text) {
  return Substring<char const>(text.data(), text.data() + text.size());
}

void CheckParts(Quon::Signature const& signature, Parts const& parts) {
  RequireEqual(std::string(signature.GetName()), parts.name, "name");
  RequireEqual(std::string(signature.GetType()), parts.type, "type");
  RequireEqual(std::string(signature.GetModule()), parts.module, "module");
  std::ostringstream dump;
  dump << signature;
  RequireEqual(dump.str(),
               " {class {Quon::Signature}} {name {" + parts.name + "}} {type {" + parts.type +
                   "}} {module {" + parts.module + "}}",
               "dump of the signature");
  if (quon_fuzz::IsBraceFree(parts.Whole())) {
    quon_fuzz::RequireWellFormed(dump.str(), "the signature");
  }
}

void CheckOrder(Quon::Signature const& a, Parts const& pa, Quon::Signature const& b,
                Parts const& pb) {
  Require((a < b) == (pa.Whole() < pb.Whole()), "order of the stored strings");
  Require((b < a) == (pb.Whole() < pa.Whole()), "order of the stored strings");
  Require((a == b) == (pa.Whole() == pb.Whole()), "equality of the stored strings");
  if (!pa.HasNul() && !pb.HasNul()) {
    Require((a < b) == (pa.Tuple() < pb.Tuple()), "order by name, then type, then module");
    Require((a == b) == (pa.Tuple() == pb.Tuple()), "equality of all three parts");
  }
}

// A part: short bytes most of the time, now and then one whose length sits
// at the edge of the 16-bit positions.
std::string PartFrom(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange(0, 63) == 63) {
    auto const length = input.ConsumeIntegralInRange<std::size_t>(65525, 65540);
    return std::string(length, static_cast<char>(input.ConsumeIntegral<char>()));
  }
  return input.ConsumeRandomLengthString(12);
}

// Builds a signature with 1, 2 or 3 texts; a false result means the lengths
// were refused, which must happen exactly when they do not fit.
bool Build(FuzzedDataProvider& input, Parts& parts, Quon::Signature& out) {
  int const texts = input.ConsumeIntegralInRange(1, 3);
  parts.name = PartFrom(input);
  parts.type = texts >= 2 ? PartFrom(input) : std::string();
  parts.module = texts >= 3 ? PartFrom(input) : std::string();
  bool const fits = parts.name.size() <= 65534 && parts.name.size() + parts.type.size() <= 65533;
  try {
    if (texts == 1) {
      out = Quon::Signature(View(parts.name));
    } else if (texts == 2) {
      out = Quon::Signature(View(parts.name), View(parts.type));
    } else {
      out = Quon::Signature(View(parts.name), View(parts.type), View(parts.module));
    }
  } catch (std::length_error const&) {
    Require(!fits, "only lengths beyond the 16-bit positions are refused");
    return false;
  }
  Require(fits, "lengths beyond the 16-bit positions are refused");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Parts pa, pb;
  Quon::Signature a, b;
  if (!Build(input, pa, a) || !Build(input, pb, b)) return 0;
  CheckParts(a, pa);
  CheckParts(b, pb);
  CheckOrder(a, pa, b, pb);

  // Missing parts count as empty, whichever constructor is used.
  if (pa.module.empty()) {
    Require(a == Quon::Signature(View(pa.name), View(pa.type)), "an empty module is no module");
    if (pa.type.empty()) Require(a == Quon::Signature(View(pa.name)), "an empty type is no type");
  }

  // Writes through the views change what the comparisons see. Long parts
  // are there for the length checks only.
  bool const short_parts = pa.Whole().size() + pb.Whole().size() < 1024;
  while (short_parts && input.remaining_bytes() > 0) {
    bool const first = input.ConsumeBool();
    Quon::Signature& target = first ? a : b;
    Parts& parts = first ? pa : pb;
    int const which = input.ConsumeIntegralInRange(0, 2);
    Substring<char> view = which == 0   ? target.GetName()
                           : which == 1 ? target.GetType()
                                        : target.GetModule();
    std::string& part = which == 0 ? parts.name : which == 1 ? parts.type : parts.module;
    if (part.empty()) continue;
    auto const at = input.ConsumeIntegralInRange<std::size_t>(0, part.size() - 1);
    char const byte = input.ConsumeIntegral<char>();
    view.begin()[at] = byte;
    part[at] = byte;
    CheckParts(target, parts);
    CheckOrder(a, pa, b, pb);
  }

  Quon::Signature const copy(a);
  CheckParts(copy, pa);
  Require(copy == a, "a copy equals its source");
  b = a;
  CheckParts(b, pa);
  return 0;
}
