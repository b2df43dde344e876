// SPDX-License-Identifier: MIT
// quon-demo: a tour of the framework's objects, printed on standard output.
#include <iostream>

#include "demo.h"

int main() {
  demo::ShowObjects(std::cout);
  demo::ShowPrinting(std::cout);
  demo::ShowModules(std::cout);
  return 0;
}
