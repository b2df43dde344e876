/// \file
/// The whole public interface of the Quon language framework.
///
///   #include <quon/quon.h>     // and link Quon::quon, or
///                              // `pkg-config --cflags --libs quon`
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
