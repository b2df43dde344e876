// SPDX-License-Identifier: MIT
// The interface identifiers of `Library` and `LoadingLibrary`.
#include "quon/plugin.h"
#include "quon/presentation.h"

namespace Quon {

_GUID const& Library::GetInterfaceID() noexcept {
  // {a3d3ebf2-fdc2-11f1-a877-02fc00000001}: time-based (version 1), made
  // once for this library and never changed.
  static _GUID const id = {
      0xa3d3ebf2u, 0xfdc2u, 0x11f1u, {0xa8u, 0x77u, 0x02u, 0xfcu, 0x00u, 0x00u, 0x00u, 0x01u}};
  return id;
}

_GUID const& LoadingLibrary::GetInterfaceID() noexcept {
  // {a3d3ebf2-fdc2-11f1-a877-02fc00000002}: the next one of the same series,
  // never changed.
  static _GUID const id = {
      0xa3d3ebf2u, 0xfdc2u, 0x11f1u, {0xa8u, 0x77u, 0x02u, 0xfcu, 0x00u, 0x00u, 0x00u, 0x02u}};
  return id;
}

}  // namespace Quon
