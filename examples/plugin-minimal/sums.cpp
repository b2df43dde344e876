// SPDX-License-Identifier: MIT
// A complete language plug-in: each line of a module is a sum of numbers
// such as `1 + 2 + 39`, and running the module prints each line's total.
// Numbers are unsigned 64-bit and totals wrap around. Its one diagnostic,
// code 1, marks a term that is not such a number: "not a number: x".
#include <quon/plugin.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A compiled module: the totals of its lines; stage 1, then 2 once it ran.
struct Sums final : Quon::Module::State {
  unsigned int GetStage() const override { return stage; }
  std::vector<unsigned long long> totals;
  unsigned int stage = 1;
};

struct Interpreter final : Quon::Interpreter {
  bool Compile(Quon::Module& module) override {
    auto sums = Quon::Adopt(new Sums);  // detached unless given to the module
    std::vector<Quon::Error> errors;
    Substring<char const> text = module.GetText();
    auto offset = [&text](char const* at) { return static_cast<unsigned>(at - text.begin()); };
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '+'; };
    for (char const* line = text.begin(); line != text.end();) {
      char const* end = std::find(line, text.end(), '\n');
      bool any = false;
      unsigned long long total = 0;
      for (char const* at = std::find_if_not(line, end, blank); at != end;) {
        char const* stop = std::find_if(at, end, blank);
        unsigned long long value = 0;
        auto [last, problem] = std::from_chars(at, stop, value);
        if (problem != std::errc() || last != stop) {
          Quon::Error error(1, Quon::Tag(offset(at), offset(stop)));
          errors.push_back(error << "not a number" << std::string(at, stop));
        }
        total += value;
        any = true;
        at = std::find_if_not(stop, end, blank);
      }
      if (any) sums->totals.push_back(total);
      line = end == text.end() ? end : end + 1;
    }
    if (errors.empty()) {
      module.SetState(sums.release());  // the module adopts the reference
      return true;
    }
    module.SetState(
        Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
    return false;
  }

  bool Execute(Quon::Module& module) override {
    auto* sums = dynamic_cast<Sums*>(module.GetState());
    if (!sums) return false;
    for (unsigned long long total : sums->totals) std::cout << total << '\n';
    sums->stage = 2;
    return true;
  }
};

// The plug-in's one library object; it lives as long as the plug-in.
struct Library final : Quon::Library {
  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == GetInterfaceID() ? this : nullptr;
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return count > 0 ? --count : 0; }
  Quon::Interpreter* NewInterpreter() override { return new Interpreter; }
  ULONG count = 0;
};

Quon::Library* NewLibrary() {
  static Library library;
  library.AddRef();
  return &library;
}

}  // namespace

QUON_PLUGIN(NewLibrary, "sums 1.0");
