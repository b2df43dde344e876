// SPDX-License-Identifier: MIT
// The parser interface's out-of-line destructor, which anchors its type
// information in the library.
#include "quon/modules.h"

namespace Quon {

Parser::~Parser() = default;

}  // namespace Quon
