// SPDX-License-Identifier: MIT
// A complete language plug-in: each line of a module is a sum of numbers
// such as `1 + 2 + 39`, and running the module prints each line's total.
// Numbers are unsigned 64-bit and totals wrap around. Its diagnostics: code
// 1 marks a term that is not such a number ("not a number: x"), code 2 the
// line whose total no longer fits in the memory budget.
// It takes the host options of quon/plugin.h: in an interactive session
// (option 1) running an entry prints nothing and exports the total of its
// last line under the empty name, which the host prints through the
// interpreter, a Formatter; option 2 is the memory budget for the totals a
// module keeps, in bytes.
#include <quon/plugin.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A total, as a value the host can hold and print.
struct Total final : Quon::Value {
  explicit Total(unsigned long long number) : value(number) {}
  unsigned long long value;
};

// A compiled module: the totals of its lines; stage 1, then 2 once it ran.
struct Sums final : Quon::Module::State {
  unsigned int GetStage() const override { return stage; }
  Quon::Environment* GetExports() const override { return exports.get(); }
  std::vector<unsigned long long> totals;
  Quon::Handle<Quon::Environment> exports;  // an entry's, once it ran
  unsigned int stage = 1;
};

struct Interpreter final : Quon::Interpreter, Quon::Formatter {
  using Quon::Formatter::Insert;
  using Quon::Interpreter::Insert;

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
      if (any && sums->totals.size() == budget / sizeof total) {  // the first past it
        Quon::Error error(2, Quon::Tag(offset(line), offset(end)));
        errors.push_back(error << "over the memory budget of " + std::to_string(budget) + " bytes");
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
    if (!interactive) {
      for (unsigned long long total : sums->totals) std::cout << total << '\n';
    } else if (!sums->totals.empty()) {
      sums->exports = Quon::Adopt(Quon::NewDefaultEnvironment());
      auto total = Quon::Adopt<Quon::Value const>(new Total(sums->totals.back()));
      sums->exports->AddValue(Quon::Signature(""), total.get());  // takes its own reference
    }
    sums->stage = 2;
    return true;
  }

  // Options 1 and 2, their values as decimal digits.
  bool GetOption(unsigned int option, std::ostream& value) const override {
    if (option == Quon::InteractiveOption) value << (interactive ? 1 : 0);
    if (option == Quon::MemoryBudgetOption) value << budget;
    return option == Quon::InteractiveOption || option == Quon::MemoryBudgetOption;
  }
  bool SetOption(unsigned int option, std::istream& value) override {
    if (option != Quon::InteractiveOption && option != Quon::MemoryBudgetOption) return false;
    std::string text;
    std::getline(value, text, '\0');
    unsigned long long number = 0;
    auto [last, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (problem != std::errc() || last != text.data() + text.size()) return false;
    if (option == Quon::InteractiveOption && number > 1) return false;
    if (option == Quon::MemoryBudgetOption && number == 0) return false;
    if (option == Quon::InteractiveOption) interactive = number == 1;
    if (option == Quon::MemoryBudgetOption) budget = number;
    return true;
  }

  // Totals print as their digits; everything else as its dump.
  void Insert(std::ostream& stream, Quon::Value const& value) const override {
    if (auto const* total = dynamic_cast<Total const*>(&value)) {
      stream << total->value;
    } else {
      Quon::Formatter::Insert(stream, value);
    }
  }

  bool interactive = false;
  unsigned long long budget = ~0ull;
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
QUON_PLUGIN_LANGUAGES("sums\t.sums");
