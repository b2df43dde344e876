// SPDX-License-Identifier: MIT
// Error items against a plain model: the raw details are each item followed
// by a TAB, `GetDetails` with any separator is the plain join of the items,
// copies and the exception raised by `OnError` carry their own details, and
// the dump is the error's records with every item in its own braces.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/check.h"
#include "support/records.h"

namespace {

using quon_fuzz::Require;
using quon_fuzz::RequireEqual;

// The items joined by `separator`: the raw details with every TAB but the
// last replaced.
std::string Join(std::string const& raw, std::string const& separator) {
  std::string joined;
  for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
    if (raw[i] == '\t') {
      joined += separator;
    } else {
      joined += raw[i];
    }
  }
  return joined;
}

std::string Pointer(void const* pointer) {
  std::ostringstream text;
  text << pointer;
  return text.str();
}

std::string Dump(Quon::Error const& error) {
  std::ostringstream dump;
  dump << error;
  return dump.str();
}

void CheckError(Quon::Error const& error, unsigned int code, Quon::Tag const& tag,
                std::string const& raw) {
  Require(error.GetCode() == code, "code");
  Require(error.GetOffset() == tag.GetOffset() && error.GetExtent() == tag.GetExtent() &&
              error.GetHandle() == tag.GetHandle(),
          "tag");
  Substring<char const> const details = error.GetDetails();
  RequireEqual(std::string(details.begin(), details.end()), raw, "raw details");
  std::string const dump = Dump(error);
  RequireEqual(dump,
               " {class {Quon::Error}} {code {" + std::to_string(code) + "}} {offset {" +
                   std::to_string(tag.GetOffset()) + "}} {extent {" +
                   std::to_string(tag.GetExtent()) + "}} {handle {" + Pointer(tag.GetHandle()) +
                   "}} {details {{" + Join(raw, "} {") + "}}}",
               "dump of the error");
  if (quon_fuzz::IsBraceFree(raw)) quon_fuzz::RequireWellFormed(dump, "the error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  auto const code = input.ConsumeIntegral<unsigned int>();
  Quon::Tag tag(input.ConsumeIntegral<unsigned int>(), input.ConsumeIntegral<unsigned int>(),
                reinterpret_cast<void*>(input.ConsumeIntegral<std::uintptr_t>()));
  bool const tagged = input.ConsumeBool();
  Quon::Error error = tagged ? Quon::Error(code, tag) : Quon::Error(code);
  if (!tagged) tag = Quon::Tag();
  std::string raw;

  while (input.remaining_bytes() > 0) {
    std::string item = input.ConsumeRandomLengthString(32);
    switch (input.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        char const single = item.empty() ? '\0' : item[0];
        error << single;
        raw += single;
        break;
      }
      case 1:
        // A C string ends at its first NUL.
        error << item.c_str();
        raw += item.substr(0, item.find('\0'));
        break;
      case 2:
        error << Substring<char const>(item.data(), item.data() + item.size());
        raw += item;
        break;
      case 3:
        error << Substring<char>(&item[0], &item[0] + item.size());
        raw += item;
        break;
      case 4:
        error << item;
        raw += item;
        break;
      case 5:
        error.Append(Substring<char const>(item.data(), item.data() + item.size()));
        raw += item;
        break;
      case 6: {
        // A copy goes its own way: items added to it leave the error alone.
        Quon::Error copy(error);
        copy << item;
        CheckError(copy, code, tag, raw + item + "\t");
        CheckError(error, code, tag, raw);
        Quon::Error assigned;
        assigned = copy;
        CheckError(assigned, code, tag, raw + item + "\t");
        continue;
      }
      case 7:
        // An item or a separator may view the error's own details.
        if (raw.size() < 4096) {
          RequireEqual(error.GetDetails(error.GetDetails()), Join(raw, raw),
                       "details joined by a view of themselves");
          error << error.GetDetails();
          raw += raw;
          break;
        }
        continue;
      default:
        RequireEqual(error.GetDetails(Substring<char const>(item)), Join(raw, item),
                     "details joined by a separator");
        continue;
    }
    raw += '\t';
  }

  CheckError(error, code, tag, raw);
  for (std::string const separator : {"", "/", ", ", "\t", "\t\t", "} {"}) {
    RequireEqual(error.GetDetails(Substring<char const>(separator)), Join(raw, separator),
                 "details joined by a separator");
  }
  bool raised = false;
  try {
    Quon::OnError(error);
  } catch (Quon::Error const& thrown) {
    raised = true;
    CheckError(thrown, code, tag, raw);
  }
  Require(raised, "OnError raises a Quon::Error");
  CheckError(error, code, tag, raw);
  return 0;
}
