// SPDX-License-Identifier: MIT
// Running work on a thread with a large stack, so that its depth of native
// recursion (parsing and compiling nested expressions) is bounded by that
// stack rather than by whatever stack the host's thread was given.
#ifndef QN_LARGE_STACK_H
#define QN_LARGE_STACK_H

#include <cstddef>
#include <exception>
#include <string_view>
#include <utility>

namespace qn {

// The stack of the thread that `OnLargeStack` starts: reserved, and only
// committed as it is used. Every nesting limit of the language fits in it
// many times over.
extern std::size_t const kLargeStack;

// Whether compiling the Qn text `text` may nest natively deeper than the
// thread of any host can be assumed to allow, so that it must run on the
// large stack. False only for texts of a few dozen levels at most.
//
// The rule: a compilation recurses once per level of expression nesting
// (parsing, then each phase), and every level is opened by a byte of the
// text: '(' (a parenthesis, or a call and its argument: two levels), '{',
// '-', `not` or `if`. So twice the '(' plus the others bounds the depth,
// whatever the text holds between them (strings, comments and names that
// hold "not" or "if" only count too many). A text of at most `kSmallNesting`
// such levels (and at most `kSmallText` bytes, so that the count is quick)
// is compiled on the calling thread: measured, a level takes about 0.8 KiB
// of native stack in an optimised build (two to three times that under the
// sanitizers), so such a text needs some 40 KiB beside what the host
// itself uses, less than the smallest thread stacks of common systems (128
// KiB). A deeper one goes to the large stack. Each import is asked again,
// by its own text, unless its importer is on the large stack already.
bool NeedsLargeStack(std::string_view text);

// The bounds of that rule.
inline constexpr std::size_t kSmallNesting = 48;
inline constexpr std::size_t kSmallText = 4096;

namespace detail {
// Runs `body(context)` on a new thread with a stack of `kLargeStack` bytes
// and waits for it. False when no such thread could be started; `body`
// then has not run.
bool RunOnLargeStack(void (*body)(void*), void* context);
}  // namespace detail

// Runs `work()` on a thread of its own with a stack of `kLargeStack` bytes
// while the caller waits, so that the library is still used by one thread
// at a time. What `work` throws is thrown here. False, with `work` not run,
// when the thread cannot be had.
//
//   if (!OnLargeStack([&] { Build(module); })) Fail(module, "no thread");
template <class Work>
bool OnLargeStack(Work&& work) {
  struct Job {
    Work* work;
    std::exception_ptr failure;
  } job{&work, nullptr};
  auto body = [](void* context) {
    auto& job = *static_cast<Job*>(context);
    try {
      (*job.work)();
    } catch (...) {
      job.failure = std::current_exception();
    }
  };
  if (!detail::RunOnLargeStack(body, &job)) return false;
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

}  // namespace qn

#endif  // QN_LARGE_STACK_H
