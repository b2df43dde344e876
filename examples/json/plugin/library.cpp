// SPDX-License-Identifier: MIT
// The plug-in's entry points and its library object: what a host finds with
// dlsym, and the COM-style objects through which it gets a JSON
// interpreter, with or without a loader of its own.
#include <quon/plugin.h>

#include "plugin/interpreter.h"
#include "plugin/tooling.h"

namespace json {

namespace {

// The identifier of IUnknown, which every COM object also answers to.
constexpr IID kUnknownId = {
    0x00000000u, 0x0000u, 0x0000u, {0xC0u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x46u}};

// One library object for the process, alive until the plug-in is unloaded.
// `Release` never destroys it; its count says how many references are out.
class Language final : public Quon::Library, public Quon::LoadingLibrary {
 public:
  // `Library` for its own identifier and IUnknown's, `LoadingLibrary` for
  // its own; for any other, null and E_NOINTERFACE; for a null out pointer,
  // E_POINTER.
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == Quon::Library::GetInterfaceID() || iid == kUnknownId) {
      *object = static_cast<Quon::Library*>(this);
    } else if (iid == Quon::LoadingLibrary::GetInterfaceID()) {
      *object = static_cast<Quon::LoadingLibrary*>(this);
    } else if (iid == Quon::Tooling::GetInterfaceID()) {
      return TheTooling().QueryInterface(iid, object);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return count_ > 1 ? --count_ : 1; }

  Quon::Interpreter* NewInterpreter() override { return new Interpreter; }
  Quon::Interpreter* NewInterpreter(Quon::Loader& loader) override {
    return new Interpreter(&loader);
  }

 private:
  ULONG count_ = 1;  // its own, never given back
};

// The library object, with one reference for the caller.
Quon::Library* TheLanguage() {
  static Language language;
  language.AddRef();
  return static_cast<Quon::Library*>(&language);
}

}  // namespace

}  // namespace json

QUON_PLUGIN(json::TheLanguage, "JSON 1.0 (RFC 8259)");
QUON_PLUGIN_LANGUAGES("JSON\t.json");
