// SPDX-License-Identifier: MIT
// The plug-in's entry points and its library object: what a host finds with
// dlsym, and the COM-style `Quon::Library` through which it gets a Qn
// interpreter.
#include <quon/plugin.h>

#include "face/interpreter.h"
#include "face/tooling.h"
#include "support/interrupt.h"

namespace qn {

namespace {

// The identifier of IUnknown, which every COM object also answers to.
constexpr IID kUnknownId = {
    0x00000000u, 0x0000u, 0x0000u, {0xC0u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x00u, 0x46u}};

// One library object for the process (its streaming compile too), alive until the plug-in is
// unloaded. `Release` never destroys it; its count says how many references are out.
class Language final : public Quon::Library, public Quon::LoadingLibrary, public Quon::Streaming {
 public:
  // The same object for the identifiers it knows (the loading library's
  // too); for any other, null and
  // E_NOINTERFACE; for a null out pointer, E_POINTER.
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == Quon::Library::GetInterfaceID() || iid == kUnknownId) {
      *object = static_cast<Quon::Library*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == Quon::LoadingLibrary::GetInterfaceID()) {
      *object = static_cast<Quon::LoadingLibrary*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == Quon::Streaming::GetInterfaceID()) {
      *object = static_cast<Quon::Streaming*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == Quon::Tooling::GetInterfaceID()) return TheTooling().QueryInterface(iid, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return count_ > 1 ? --count_ : 1; }

  Quon::Interpreter* NewInterpreter() override { return new Interpreter; }
  Quon::Interpreter* NewInterpreter(Quon::Loader& loader) override {
    return new Interpreter(&loader);
  }
  // A Qn interpreter reads the text in pieces; any other is given it whole.
  bool Compile(Quon::Interpreter& interpreter, Quon::Module& module,
               Quon::TextSource& source) override {
    if (auto* qn = dynamic_cast<Interpreter*>(&interpreter)) return qn->Compile(module, source);
    std::string text;
    source.Rewind();  // or on from where it is
    try {
      TextWindow::ReadRest(source, text);
    } catch (TextWindow::ReadFailed const& failure) {
      Quon::Error error(kTextUnreadable);
      error << failure.problem;
      module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
      return false;
    } catch (TextWindow::TooLong const&) {
      Quon::Error error(kTextTooLarge);
      error << "the text is 4 GiB or more";
      module.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
      return false;
    }
    module.SetText(text);
    return interpreter.Compile(module);
  }

 private:
  ULONG count_ = 1;  // its own, never given back
};

// The library object, with one reference for the caller.
Quon::Library* TheLanguage() {
  static Language language;
  language.AddRef();
  return &language;
}

}  // namespace

}  // namespace qn

QUON_PLUGIN(qn::TheLanguage, "Qn 0.1.0");
QUON_PLUGIN_INTERRUPT(qn::interrupt::Request);
QUON_PLUGIN_LANGUAGES("Qn\t.qn");
