// SPDX-License-Identifier: MIT
/// \file
/// The whole public interface of the Quon language framework.
/// Include it as `<quon/quon.h>` and link `Quon::quon` (CMake) or the flags
/// of `pkg-config --cflags --libs quon`. The plug-in contract, for language
/// plug-ins and the hosts that load them, is apart: `<quon/plugin.h>`
/// includes this header and adds it.
#ifndef QUON_QUON_H
#define QUON_QUON_H

#include "quon/diagnostics.h"
#include "quon/modules.h"
#include "quon/object.h"
#include "quon/presentation.h"
#include "quon/runtime.h"
#include "quon/symbols.h"
#include "quon/version.h"

#endif  // QUON_QUON_H
