// SPDX-License-Identifier: MIT
// The large-stack thread.
#include "support/large_stack.h"

#include <pthread.h>

namespace qn {

namespace {

// Whether this is built with AddressSanitizer, which expects stacks of at
// most 64 MiB when an exception unwinds them.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Carries the body and its context through the single pointer that a pthread entry point receives.
struct Start {
  void (*body)(void*);
  void* context;
};

void* Enter(void* argument) {
  auto const& start = *static_cast<Start const*>(argument);
  start.body(start.context);
  return nullptr;
}

}  // namespace

// Under AddressSanitizer 60 << 20 is 62,914,560 bytes, just below the 64 MiB limit; other builds
// get 256 MiB.
std::size_t const kLargeStack = (kAddressSanitizer ? std::size_t{60} : std::size_t{256}) << 20;

bool NeedsLargeStack(std::string_view text) {
  if (text.size() > kSmallText) return true;
  // An upper bound on the nesting, never lowered by closing brackets: "-(not x)" counts 1 + 2 + 1
  // = 4.
  std::size_t levels = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '(':
        levels += 2;
        break;
      case '{':
      case '-':
        ++levels;
        break;
      case 'n':
        // The comparison adds 0 or 1. `substr` clamps at the end of the text, so a final 'n' is
        // read within bounds.
        levels += text.substr(i, 3) == "not";
        break;
      case 'i':
        levels += text.substr(i, 2) == "if";
        break;
      default:
        // This byte added no level, so the limit need not be tested again.
        continue;
    }
    if (levels > kSmallNesting) return true;
  }
  return false;
}

namespace detail {

bool RunOnLargeStack(void (*body)(void*), void* context) {
  Start start{body, context};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool const started = pthread_attr_setstacksize(&attributes, kLargeStack) == 0 &&
                       pthread_create(&thread, &attributes, &Enter, &start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // `start` lives in this frame and the new thread reads it, so returning before the join would
  // leave that thread a dangling pointer.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace detail

}  // namespace qn
