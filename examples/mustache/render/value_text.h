// SPDX-License-Identifier: MIT
// How the shared values (`quon/values.h`) read in a template: the text an
// interpolation writes, and whether a section shows.
#ifndef MUSTACHE_RENDER_VALUE_TEXT_H
#define MUSTACHE_RENDER_VALUE_TEXT_H

#include <quon/quon.h>

#include <string>
#include <string_view>

namespace mustache {

// Appends what `{{name}}` writes of `value` before escaping: a text as it
// is, a number as the shortest text that reads back as the same double
// ("85", "1.21", "1e+21"), a boolean as "true" or "false"; nothing, a
// missing value (null), a list, a record and a function as the empty text.
void AppendText(std::string& out, Quon::Value const* value);

// Whether a section over `value` is skipped (and its inverted section
// shown): missing, nothing, false, and the empty list. Everything else,
// 0 and the empty text included, shows.
bool IsFalsy(Quon::Value const* value);

// Appends `text` with `&`, `<`, `>` and `"` written as HTML entities.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace mustache

#endif  // MUSTACHE_RENDER_VALUE_TEXT_H
