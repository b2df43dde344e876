// SPDX-License-Identifier: MIT
// Giving back the references that a container value holds on its items, on
// a flat native stack however deeply containers nest: a container whose
// last reference goes while another container's items are being given back
// hands its items to that one's loop instead of recursing. A container type
// calls `ReleaseItems` from its destructor.
#ifndef QUON_VALUES_RELEASE_H
#define QUON_VALUES_RELEASE_H

#include <vector>

#include "quon/values.h"

namespace Quon {

// Detaches every non-null item of `items` and leaves `items` empty. The
// native stack it takes does not grow with how deep the items nest (only
// where memory runs out while items are handed on does it detach them in
// place).
void ReleaseItems(std::vector<Value const*>& items) noexcept;

}  // namespace Quon

#endif  // QUON_VALUES_RELEASE_H
