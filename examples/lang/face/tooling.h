// SPDX-License-Identifier: MIT
// Qn's editor tooling (`Quon::Tooling`, quon/plugin.h): the top-level
// definitions of a module, what a name or import at a place refers to, and
// the names that may be written there. Answers come from a parse of the
// module's text with Qn's own front end, so that a text with errors still
// has answers; the types are those the check phase infers once the text
// parses, and an imported name's those of its exported signature.
#ifndef QN_TOOLING_H
#define QN_TOOLING_H

#include <quon/plugin.h>

namespace qn {

// The plug-in's one tooling object, alive until the plug-in is unloaded;
// `Release` never destroys it.
Quon::Tooling& TheTooling();

}  // namespace qn

#endif  // QN_TOOLING_H
