// SPDX-License-Identifier: MIT
// A shared object that says on standard error that it was loaded, and is
// no plug-in: a host that loads it, even only to ask what it is, shows.
#include <cstdio>

namespace {

struct Announce {
  Announce() { std::fputs("announcer: loaded\n", stderr); }
} const announce;

}  // namespace
