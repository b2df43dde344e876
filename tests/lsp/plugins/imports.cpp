// SPDX-License-Identifier: MIT
// A language that only imports, through its host's loader: each line of a
// module is blank or `import NAME`, and NAME is asked of the loader (a
// refusal is an error at the line). Any other line is error 1, "expected
// an import". Made to test how a host serves imports; an interpreter made
// without a loader refuses every import (error 2). Running a module prints
// "ran NAME" on standard output, as a program may.
#include <quon/plugin.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Imports final : Quon::Module::State {
  unsigned int GetStage() const override { return stage; }
  std::vector<Quon::Handle<Quon::Module>> imported;
  unsigned int stage = 1;
};

struct Interpreter final : Quon::Interpreter {
  explicit Interpreter(Quon::Loader* loader) : loader(loader ? Quon::Share(loader) : nullptr) {}

  bool Compile(Quon::Module& module) override {
    auto state = Quon::Adopt(new Imports);
    std::vector<Quon::Error> errors;
    Substring<char const> text = module.GetText();
    auto offset = [&text](char const* at) { return static_cast<unsigned>(at - text.begin()); };
    for (char const* line = text.begin(); line != text.end();) {
      char const* end = std::find(line, text.end(), '\n');
      std::string const content(line, end);
      Quon::Tag const tag(offset(line), offset(end));
      if (content.rfind("import ", 0) == 0) {
        std::string const name = content.substr(7);
        Quon::Error refusal;
        Quon::Module* found = nullptr;
        if (!loader) {
          refusal = Quon::Error(2);
          refusal << "imports need a host's loader";
        } else {
          found = loader->Load(
              module, Substring<char const>(name.data(), name.data() + name.size()), refusal);
        }
        if (found) {
          state->imported.push_back(Quon::Adopt(found));
        } else {
          errors.push_back(Quon::PlaceError(refusal, tag));
        }
      } else if (content.find_first_not_of(" \r\t") != std::string::npos) {
        Quon::Error error(1, tag);
        errors.push_back(error << "expected an import");
      }
      line = end == text.end() ? end : end + 1;
    }
    if (errors.empty()) {
      module.SetState(state.release());
      return true;
    }
    module.SetState(
        Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
    return false;
  }

  bool Execute(Quon::Module& module) override {
    auto* state = dynamic_cast<Imports*>(module.GetState());
    if (!state) return false;
    Substring<char const> const name = module.GetName();
    std::cout << "ran " << std::string(name.begin(), name.end()) << std::endl;
    std::printf("ran %s\n", std::string(name.begin(), name.end()).c_str());
    std::fflush(stdout);
    state->stage = 2;
    return true;
  }

  Quon::Handle<Quon::Loader> loader;
};

struct Library final : Quon::Library, Quon::LoadingLibrary {
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == Quon::Library::GetInterfaceID()) *object = static_cast<Quon::Library*>(this);
    if (iid == Quon::LoadingLibrary::GetInterfaceID()) {
      *object = static_cast<Quon::LoadingLibrary*>(this);
    }
    if (!*object) return E_NOINTERFACE;
    ++count;
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return count > 0 ? --count : 0; }
  Quon::Interpreter* NewInterpreter() override { return new Interpreter(nullptr); }
  Quon::Interpreter* NewInterpreter(Quon::Loader& loader) override {
    return new Interpreter(&loader);
  }
  ULONG count = 0;
};

Quon::Library* NewLibrary() {
  static Library library;
  library.AddRef();
  return &library;
}

}  // namespace

QUON_PLUGIN(NewLibrary, "imports 1.0");
