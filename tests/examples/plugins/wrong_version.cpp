// SPDX-License-Identifier: MIT
// A plug-in built for another major version. The host must refuse it before
// it touches any of its objects: its library entry point aborts if called.
#include <quon/plugin.h>

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int quon_plugin_version(void) {
  return QUON_VERSION_MAJOR + 1;
}

extern "C" __attribute__((visibility("default"))) Quon::Library* quon_plugin_library(void) {
  std::abort();
}
