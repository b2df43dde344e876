// SPDX-License-Identifier: MIT
// `Parse`: a template's text to its tree (template.h), or the first error
// in it. Tags are found with the delimiters in force, `{{` and `}}` unless
// the caller starts with others (a lambda's result is parsed with the
// delimiters of its section) or the text changes them (`{{=<% %>=}}`).
// A section, inverted section, comment, partial, parent, block, closing or
// delimiter tag that is alone on its line (only spaces and tabs beside it)
// takes its whole line with it, the line's end (`\n` or `\r\n`) included;
// a partial or parent standing alone keeps the line's indentation.
//
//   mustache::Parsed parsed = mustache::Parse(text);
//   if (parsed.error) Report(*parsed.error);  else Render(parsed.nodes, ...);
#ifndef MUSTACHE_FRONT_PARSER_H
#define MUSTACHE_FRONT_PARSER_H

#include <quon/quon.h>

#include <optional>
#include <string>
#include <string_view>

#include "front/template.h"

namespace mustache {

struct Parsed {
  Nodes nodes;
  // The first fault, at the bytes of the tag that shows it (offsets into
  // the text parsed); the nodes are then incomplete.
  std::optional<Quon::Error> error;
};

// The delimiters in force at the start of a text.
struct Delimiters {
  std::string open = "{{";
  std::string close = "}}";
};

// Parses `text`, whose tags' tags get `handle` (the module whose text it is,
// or null). May throw `std::bad_alloc`.
Parsed Parse(std::string_view text, Delimiters const& delimiters = Delimiters(),
             void* handle = nullptr);

// `text` with `indent` put before each of its lines: at its start and after
// every line end that more text follows. How a partial that stands alone is
// indented before it is parsed.
std::string Indent(std::string_view text, std::string_view indent);

}  // namespace mustache

#endif  // MUSTACHE_FRONT_PARSER_H
