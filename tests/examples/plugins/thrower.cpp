// SPDX-License-Identifier: MIT
// A plug-in that misbehaves at one point of the contract, chosen by the
// environment variable QUON_TEST_THROW as POINT:WHAT. POINT is version,
// library, query, release, interpreter, compile, execute or dump; WHAT is
// `error` (a Quon::Error, raised through the library's default channels),
// `std` (a std::runtime_error) or `other` (an int). `compile:no-errors`,
// `compile:no-state` and `execute:no-errors` fail without saying why;
// `compile:not-compiled` reports success and leaves the module uncompiled.
// Otherwise a module compiles, and running it prints "ran NAME".
#include <quon/plugin.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

std::string Mode() {
  char const* mode = std::getenv("QUON_TEST_THROW");
  return mode ? mode : "";
}

// Misbehaves as asked when the mode is `point:` followed by a kind of throw.
void At(char const* point, Quon::Tag const& tag = Quon::Tag()) {
  std::string mode = Mode();
  std::string prefix = std::string(point) + ":";
  if (mode.rfind(prefix, 0) != 0) return;
  std::string what = mode.substr(prefix.size());
  if (what == "error") {
    Quon::Error error(900, tag);
    error << "raised in" << point;
    Quon::Component().OnError(error);  // the default hook raises it
  }
  if (what == "std") throw std::runtime_error(std::string("thrown in ") + point);
  if (what == "other") throw 42;
}

struct Stage final : Quon::Module::State {
  explicit Stage(unsigned int value) : stage(value) {}
  unsigned int GetStage() const override { return stage; }
  void Insert(std::ostream& stream) const override {
    At("dump");
    Quon::Module::State::Insert(stream);
  }
  unsigned int stage;
};

struct Interpreter final : Quon::Interpreter {
  bool Compile(Quon::Module& module) override {
    At("compile", Quon::Tag(0, 5));
    if (Mode() == "compile:no-errors") return false;
    if (Mode() == "compile:no-state") {
      module.SetState(nullptr);
      return false;
    }
    if (Mode() == "compile:not-compiled") return true;
    module.SetState(new Stage(1));
    return true;
  }
  bool Execute(Quon::Module& module) override {
    if (Mode() == "execute:error") {
      Quon::Error error(901, Quon::Tag(2, 4, &module));
      error << "raised by"
            << "Quon::OnError";
      Quon::OnError(error);
    }
    At("execute");
    if (Mode() == "execute:no-errors") return false;
    Substring<char const> name = module.GetName();
    std::cout << "ran " << std::string(name.begin(), name.end()) << '\n';
    module.SetState(new Stage(2));
    return true;
  }
};

struct Library final : Quon::Library {
  HRESULT QueryInterface(IID const& iid, void** object) override {
    At("query");
    if (!object) return E_POINTER;
    *object = iid == GetInterfaceID() ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override {
    At("release");
    return 1;
  }
  Quon::Interpreter* NewInterpreter() override {
    At("interpreter");
    return new Interpreter;
  }
};

}  // namespace

extern "C" QUON_PLUGIN_EXPORT int quon_plugin_version(void) {
  At("version");
  return QUON_VERSION_MAJOR;
}

extern "C" QUON_PLUGIN_EXPORT Quon::Library* quon_plugin_library(void) {
  At("library");
  static Library library;
  return &library;
}
