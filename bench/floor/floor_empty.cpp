// SPDX-License-Identifier: MIT
// The least a C++ program on this machine pays to start: it links the C++
// and math libraries as quon-run and every plug-in do, allocates one string
// and takes one square root (so neither library is dropped), and prints
// nothing through the standard streams.
#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string text(argc > 1 ? argv[1] : "a text too long to fit in the string itself");
  double volatile seed = static_cast<double>(text.size());
  return std::sqrt(seed) > 0 ? 0 : 1;
}
