// SPDX-License-Identifier: MIT
// A shared object that is not a Quon plug-in: it loads, but it exports
// neither entry point.
extern "C" __attribute__((visibility("default"))) int quon_test_unrelated(void) { return 42; }
