// SPDX-License-Identifier: MIT
/// \file
/// The whole public interface of the Quon language framework, the shared
/// vocabulary of a host and the language plug-ins it loads. Include it as
/// `<quon/quon.h>` and link `Quon::quon` (CMake) or the flags of
/// `pkg-config --cflags --libs quon`. The plug-in contract, for language
/// plug-ins and the hosts that load them, is apart: `<quon/plugin.h>`
/// includes this header and adds it.
///
/// One header per subsystem: `object.h` (counting, `Quon::Handle`, the views
/// `Substring` and `Range`), `diagnostics.h` (spans and errors), `symbols.h`
/// (signatures and environments), `runtime.h` (heap and name table),
/// `modules.h` (modules, states, phases, tokens, nodes, lexer, parser),
/// `presentation.h` (formatter, interpreter, library interface) and
/// `values.h` (values shared by hosts and scripts).
///
/// Rules that hold everywhere: the library and its plug-ins are used from
/// one thread at a time, shared default objects included (see `object.h`);
/// views and borrowed pointers live only as long as what they point into;
/// blocks of the default heap are 4-byte aligned.
#ifndef QUON_QUON_H
#define QUON_QUON_H

#include "quon/diagnostics.h"
#include "quon/modules.h"
#include "quon/object.h"
#include "quon/presentation.h"
#include "quon/runtime.h"
#include "quon/symbols.h"
#include "quon/values.h"
#include "quon/version.h"

#endif  // QUON_QUON_H
