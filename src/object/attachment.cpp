// SPDX-License-Identifier: MIT
#include "quon/object.h"

Attachment::~Attachment() = default;

// Needs an object made with `new`; nothing may touch it afterwards.
void Attachment::Destroy() { delete this; }
