// SPDX-License-Identifier: MIT
// Tells the tests whether AddressSanitizer is built in: its runtime owns
// malloc and free, and it is what reports an access past a block.
#ifndef QUON_TESTS_SUPPORT_SANITIZERS_H
#define QUON_TESTS_SUPPORT_SANITIZERS_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUON_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUON_TEST_ADDRESS_SANITIZER)
#define QUON_TEST_ADDRESS_SANITIZER 1
#endif

namespace quon_test {

#if defined(QUON_TEST_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace quon_test

#endif  // QUON_TESTS_SUPPORT_SANITIZERS_H
