// SPDX-License-Identifier: MIT
// The template language's editor tooling (`Quon::Tooling`, quon/plugin.h):
// the blocks, sections, partials and parents of a template, where a partial
// tag leads (the partial's file beside the template), and the names a
// template uses, for completion. Answers come from a parse of the text; a
// text with errors has none.
#ifndef MUSTACHE_FACE_TOOLING_H
#define MUSTACHE_FACE_TOOLING_H

#include <quon/plugin.h>

namespace mustache {

// The plug-in's one tooling object, alive until the plug-in is unloaded;
// `Release` never destroys it.
Quon::Tooling& TheTooling();

}  // namespace mustache

#endif  // MUSTACHE_FACE_TOOLING_H
