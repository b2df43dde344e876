// SPDX-License-Identifier: MIT
// The tree of a parsed template. A template is a list of nodes; sections,
// inverted sections, parents and blocks hold lists of their own. Standalone
// lines are already removed by the parser, and the text of every node is
// copied out of the source, so a tree lives on its own.
#ifndef MUSTACHE_FRONT_TEMPLATE_H
#define MUSTACHE_FRONT_TEMPLATE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace mustache {

enum class Kind {
  text,      // literal text
  escaped,   // {{name}}: the value's text, HTML-escaped
  raw,       // {{{name}}} and {{& name}}: the value's text as it is
  section,   // {{#name}}...{{/name}}
  inverted,  // {{^name}}...{{/name}}
  partial,   // {{> name}}, {{> *name}}
  parent,    // {{< name}}...{{/name}}, {{< *name}}...{{/name}}
  block,     // {{$ name}}...{{/name}}
};

// One node. `name` is the text of a literal node, else the tag's name
// (trimmed); `dynamic` marks a partial or parent whose name is looked up in
// the data (`*name`). `begin`/`end` are the tag's bytes in the source, for
// diagnostics. A section keeps its body's source text (`body`) and the
// delimiters in force at its start, which a lambda's result is parsed with.
// A partial or parent that stands alone on its line keeps the line's
// indentation (`indent`), which every line of what it expands to receives.
struct Node {
  Kind kind = Kind::text;
  std::string name;
  bool dynamic = false;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<Node> children;
  std::string body;
  std::string open;
  std::string close;
  std::string indent;
  bool standalone = false;
};

using Nodes = std::vector<Node>;

}  // namespace mustache

#endif  // MUSTACHE_FRONT_TEMPLATE_H
