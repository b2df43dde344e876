// SPDX-License-Identifier: MIT
// A plug-in of the right major version whose library object answers to an
// interface identifier of its own only, not to Quon::Library's.
#include <quon/plugin.h>

namespace {

constexpr IID kOtherId = {
    0x12345678u, 0x1234u, 0x1234u, {0x12u, 0x34u, 0x56u, 0x78u, 0x9Au, 0xBCu, 0xDEu, 0xF0u}};

class Other final : public Quon::Library {
 public:
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid != kOtherId) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  Quon::Interpreter* NewInterpreter() override { return nullptr; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int quon_plugin_version(void) {
  return QUON_VERSION_MAJOR;
}

extern "C" __attribute__((visibility("default"))) Quon::Library* quon_plugin_library(void) {
  static Other other;
  return &other;
}
