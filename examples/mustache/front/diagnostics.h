// SPDX-License-Identifier: MIT
// The error codes of templates: one per kind of malformed template, and the
// run-time faults of rendering. Each is placed at the tag that shows it.
#ifndef MUSTACHE_FRONT_DIAGNOSTICS_H
#define MUSTACHE_FRONT_DIAGNOSTICS_H

namespace mustache {

enum Code : unsigned {
  kUnclosedTag = 801,      // "unclosed tag": no closing delimiter
  kUnclosedSection = 802,  // "unclosed section": no {{/name}} before the end
  kMismatchedClose = 803,  // "mismatched closing tag": {{/b}} closes {{#a}}
  kUnopenedClose = 804,    // "closing tag without a section"
  kBadDelimiters = 805,    // "bad delimiter change"
  kEmptyName = 806,        // "tag without a name"
  kMissingPartial = 807,   // "missing partial"
  kTooDeep = 808,          // "nested too deeply"
  kOutOfMemory = 809,      // "out of memory": the render passed the budget
  kOutOfTime = 810,        // "out of time": the render passed the deadline
  kLambdaFailed = 811,     // a lambda's text is no template; the message says why
  kInterrupted = 812,      // "interrupted": the host asked the render to stop
};

// A tree deeper than this, in the source or while rendering partials and
// parents, is refused, so that neither parsing nor rendering can run the
// native stack out.
inline constexpr unsigned kMaxDepth = 400;

}  // namespace mustache

#endif  // MUSTACHE_FRONT_DIAGNOSTICS_H
