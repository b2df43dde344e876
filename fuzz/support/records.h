// SPDX-License-Identifier: MIT
// The shape of a brace-list dump, checked without knowing the classes that
// wrote it.
#ifndef QUON_FUZZ_SUPPORT_RECORDS_H
#define QUON_FUZZ_SUPPORT_RECORDS_H

#include <string>

namespace quon_fuzz {

// True when `dump` is a run of records ` {key {value}}`: the key lower-case
// letters; the value empty, brace-free text, a nested dump, a `bindings`
// list of ` {records}` groups or a `details` list `{item} {item}`. Only
// meaningful for dumps whose texts hold no braces.
bool IsWellFormedDump(std::string const& dump);

// Aborts with the dump when it is not well formed.
void RequireWellFormed(std::string const& dump, char const* what);

// True when `text` holds no brace, so that a dump of it has a checkable
// shape.
bool IsBraceFree(std::string const& text);

}  // namespace quon_fuzz

#endif  // QUON_FUZZ_SUPPORT_RECORDS_H
