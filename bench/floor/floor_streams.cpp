// SPDX-License-Identifier: MIT
// A C++ program that prints one line through the standard streams, as
// quon-run does: the start of the C++ library's streams and locale on top of
// what the empty program pays.
#include <cmath>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string text(argc > 1 ? argv[1] : "a text too long to fit in the string itself");
  double volatile seed = static_cast<double>(text.size());
  std::cout << std::sqrt(seed) << '\n';
  return 0;
}
