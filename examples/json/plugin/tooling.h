// SPDX-License-Identifier: MIT
// The JSON plug-in's editor tooling (`Quon::Tooling`, quon/plugin.h): the
// members of a document's top-level object, each with the span of its key
// and value and its value's type text. No name refers to another and none
// is in scope, so definitions and completions are empty.
#ifndef JSON_PLUGIN_TOOLING_H
#define JSON_PLUGIN_TOOLING_H

#include <quon/plugin.h>

namespace json {

// The plug-in's one tooling object, alive until the plug-in is unloaded;
// `Release` never destroys it.
Quon::Tooling& TheTooling();

}  // namespace json

#endif  // JSON_PLUGIN_TOOLING_H
