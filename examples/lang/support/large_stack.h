// SPDX-License-Identifier: MIT
// Running work on a thread with a large stack, so that its depth of native
// recursion (parsing and compiling nested expressions) is bounded by that
// stack rather than by whatever stack the host's thread was given.
#ifndef QN_LARGE_STACK_H
#define QN_LARGE_STACK_H

#include <cstddef>
#include <exception>
#include <utility>

namespace qn {

// The stack of the thread that `OnLargeStack` starts: reserved, and only
// committed as it is used. Every nesting limit of the language fits in it
// many times over.
extern std::size_t const kLargeStack;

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
