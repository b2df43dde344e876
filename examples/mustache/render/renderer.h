// SPDX-License-Identifier: MIT
// `Renderer`: a template's tree (front/template.h) and a data value to the
// text they make. Names are looked up in a stack of contexts, the data at
// its bottom and each section's value pushed above it: a name is the first
// record field of that name from the top down, a dotted name `a.b.c` looks
// up `a` so and the rest inside it (and is missing when any part is), and
// `.` is the top of the stack itself. A function in the data is a lambda:
// `{{name}}` calls it with no argument and renders the text it gives (with
// the default delimiters); `{{#name}}` calls it with the section's source
// text and renders what it gives with the section's delimiters; a function
// of no parameters in a section gives the section's value instead.
//
// Partials and parents come from a `Partials` source. Blocks take the
// content given for them by the outermost parent tag that names them, and
// their own content otherwise. What a render may use is bounded: its text by
// a memory budget, its time by a deadline, its nesting by `kMaxDepth`; a
// render that passes one stops with the matching error.
//
//   mustache::Renderer renderer(partials, limits);
//   std::string page = renderer.Render(tree, template_key, data);
#ifndef MUSTACHE_RENDER_RENDERER_H
#define MUSTACHE_RENDER_RENDERER_H

#include <quon/quon.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "front/template.h"

namespace mustache {

// Where partials come from. `from` is the key of the template that names
// the partial (the one `Render` was given, or one that `Find` returned), so
// that a source can find partials beside it. The tree it returns is the
// partial's, indented by `indent` (see `Indent` in front/parser.h), and must
// live as long as the source.
class Partials {
 public:
  struct Found {
    Nodes const* nodes = nullptr;  // null: no such partial
    void const* key = nullptr;
  };
  virtual Found Find(void const* from, std::string const& name, std::string const& indent) = 0;

 protected:
  ~Partials() = default;
};

struct Limits {
  std::size_t memory = std::size_t{1} << 30;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

class Renderer {
 public:
  // `partials` may be null: then every partial is missing.
  Renderer(Partials* partials, Limits limits) : partials_(partials), limits_(limits) {}

  // The text of `nodes` over `data` (borrowed, possibly null). Raises a
  // `Quon::Error` for a fault of the render, passes on the errors of the
  // lambdas it calls, and may throw `std::bad_alloc`.
  std::string Render(Nodes const& nodes, void const* key, Quon::Value const* data);

 private:
  using Overrides = std::vector<std::pair<std::string const*, Node const*>>;

  void RenderNodes(Nodes const& nodes, void const* key, Overrides const& overrides);
  void RenderNode(Node const& node, void const* key, Overrides const& overrides);
  void Interpolate(Node const& node, void const* key, Overrides const& overrides);
  void Section(Node const& node, void const* key, Overrides const& overrides);
  void Include(Node const& node, void const* key, Overrides const& overrides);
  // Renders `text`, parsed with `open`/`close`, on the current stack, into
  // a text of its own.
  std::string Expand(std::string const& text, std::string const& open, std::string const& close,
                     void const* key, Overrides const& overrides);
  Quon::Value const* Lookup(std::string const& name) const;
  void Append(std::string_view text, bool escaped);
  void Check();

  Partials* partials_;
  Limits limits_;
  std::vector<Quon::Value const*> contexts_;
  // Values made while rendering (lambdas' results), kept until the end.
  std::vector<Quon::Handle<Quon::Value const>> made_;
  std::string out_;
  std::size_t held_ = 0;  // bytes of texts being expanded below `out_`
  unsigned depth_ = 0;
  unsigned steps_ = 0;
};

}  // namespace mustache

#endif  // MUSTACHE_RENDER_RENDERER_H
