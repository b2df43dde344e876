// SPDX-License-Identifier: MIT
// The loader service's out-of-line destructor, which anchors its type
// information in the library.
#include "quon/modules.h"

namespace Quon {

Loader::~Loader() = default;

}  // namespace Quon
