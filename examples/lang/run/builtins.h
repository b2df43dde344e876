// SPDX-License-Identifier: MIT
// The interpreter's own environment: the builtin functions that every Qn
// module can call without importing anything, bound by signatures of the
// module "core": len(s), str(x), floor(x), sqrt(x).
#ifndef QN_BUILTINS_H
#define QN_BUILTINS_H

#include <quon/quon.h>

namespace qn {

// A new environment holding the builtins, with one reference for the caller.
Quon::Environment* NewBuiltins();

}  // namespace qn

#endif  // QN_BUILTINS_H
