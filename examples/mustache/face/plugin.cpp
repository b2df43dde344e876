// SPDX-License-Identifier: MIT
// The plug-in's face: its library object, which makes template interpreters
// (plain ones, which read partials from the folder of the template that
// names them, and, through `LoadingLibrary`, ones that take every partial
// from the host's loader), and its entry points.
#include <quon/plugin.h>

#include "face/interpreter.h"
#include "face/tooling.h"
#include "render/interrupt.h"

namespace {

struct Library final : Quon::Library, Quon::LoadingLibrary {
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == Quon::Library::GetInterfaceID()) *object = static_cast<Quon::Library*>(this);
    if (iid == Quon::LoadingLibrary::GetInterfaceID()) {
      *object = static_cast<Quon::LoadingLibrary*>(this);
    }
    if (iid == Quon::Tooling::GetInterfaceID()) {
      return mustache::TheTooling().QueryInterface(iid, object);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return count > 0 ? --count : 0; }
  Quon::Interpreter* NewInterpreter() override { return new mustache::Interpreter; }
  Quon::Interpreter* NewInterpreter(Quon::Loader& loader) override {
    return new mustache::Interpreter(&loader);
  }
  ULONG count = 0;
};

Quon::Library* NewLibrary() {
  static Library library;
  library.AddRef();
  return &library;
}

}  // namespace

QUON_PLUGIN(NewLibrary, "Mustache 0.1.0");
QUON_PLUGIN_LANGUAGES("Mustache\t.mustache");
QUON_PLUGIN_INTERRUPT(mustache::RequestInterrupt);
