// SPDX-License-Identifier: MIT
// The template language fed any bytes, through what a host sees: the
// plug-in's library object, an interpreter that takes its partials from a
// loader over the input itself, `Compile`, and the module's render function
// called over data of every kind (texts, numbers, lists, records, lambdas).
// Nothing may crash, hang or escape but as a `Quon::Error` of the render's
// own codes; a template either compiles or reports errors inside its text.
//
// The input is the template, then, after each byte 0x01, one partial: the
// first is "a", the second "b", and so on.
#include <quon/plugin.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/check.h"

namespace {

using quon_fuzz::Require;

// The static local runs the lambda once, on the first call; later calls reuse the stored pointer.
// The version is checked before the library is asked for, so a mismatched plug-in stops the run
// first.
Quon::Library& TemplateLibrary() {
  static Quon::Library* const library = [] {
    Require(quon_plugin_version() == QUON_VERSION_MAJOR, "the plug-in's major version");
    Quon::Library* const entry = quon_plugin_library();
    Require(entry != nullptr, "the plug-in hands out its library");
    // Gives back the reference the plug-in handed out. The bare pointer stays in use for the rest
    // of the run, so this relies on the library object outliving that reference.
    entry->Release();
    return entry;
  }();
  return *library;
}

// Compiles partials on demand. Each partial gets an interpreter that has this same loader, so its
// own imports recurse into `Load`; `loading_` holds the chain in progress and `modules_` the
// finished results.
class InputLoader final : public Quon::Loader {
 public:
  explicit InputLoader(std::map<std::string, std::string> partials)
      : partials_(std::move(partials)) {}

  // Returns a reference that the caller owns, or null with `refusal` filled in. The chain is
  // searched first, then the finished modules, then the partials' texts.
  Quon::Module* Load(Quon::Module const&, Substring<char const> import,
                     Quon::Error& refusal) override {
    std::string const name(import);
    // If "a.mustache" imports "b.mustache" and that imports "a.mustache" again, the third call
    // finds the name still in the chain and refuses it instead of recursing without end.
    for (std::string const& outer : loading_) {
      if (outer == name) {
        refusal = Quon::Error(cycle);
        refusal << "cycle" << name;
        return nullptr;
      }
    }
    if (auto const known = modules_.find(name); known != modules_.end()) {
      // `Share` makes a further reference for the caller; the map keeps its own.
      return Quon::Share(known->second.get()).release();
    }
    auto const entry = partials_.find(name);
    if (entry == partials_.end()) {
      refusal = Quon::Error(not_found);
      refusal << "no such partial" << name;
      return nullptr;
    }
    auto module = Quon::Adopt(new Quon::Module(name, name));
    module->SetText(entry->second);
    auto interpreter = Quon::Adopt(Quon::NewInterpreter(TemplateLibrary(), this));
    // The name must be in the chain while the partial compiles and executes, as nested calls look
    // for it there. It is popped before the result is examined, so that a later request for a
    // failed partial is not taken for a cycle.
    loading_.push_back(name);
    bool const ready = interpreter->Compile(*module) && interpreter->Execute(*module);
    loading_.pop_back();
    if (!ready) {
      refusal = Quon::Error(failed);
      refusal << "cannot import" << name;
      return nullptr;
    }
    // Only a module that compiled and executed is kept; a failed partial is built anew at each
    // request.
    modules_[name] = module;
    return module.release();
  }

 private:
  std::map<std::string, std::string> partials_;
  std::vector<std::string> loading_;
  std::map<std::string, Quon::Handle<Quon::Module>> modules_;
};

class Echo final : public Quon::Function {
 public:
  explicit Echo(unsigned arity) : Quon::Function(Substring<char const>("echo"), arity) {}

 protected:
  Quon::Value const* Invoke(Range<Quon::Value const* const> arguments) const override {
    // The result holds tags itself, so a render that expands what a lambda returns has more work
    // to do.
    if (arguments.empty()) return new Quon::Text(Substring<char const>("{{name}}<{{.}}>"));
    Quon::Value const* first = *arguments.begin();
    // The argument is only borrowed while the result is owned by the caller, hence the extra
    // reference.
    return first ? (first->Attach(), first) : nullptr;
  }
};

using Data = Quon::Handle<Quon::Value const>;

// One value of every kind, nested a little, with lambdas of both shapes.
Data MakeData() {
  auto const name = Data::Adopt(new Quon::Text(Substring<char const>("<b>&\"x\"")));
  auto const number = Data::Adopt(new Quon::Number(1.21));
  auto const yes = Data::Adopt(new Quon::Boolean(true));
  auto const no = Data::Adopt(new Quon::Boolean(false));
  auto const nothing = Data::Adopt(new Quon::Nothing);
  auto const variable = Data::Adopt(new Echo(0));
  auto const section = Data::Adopt(new Echo(1));
  Quon::Value const* const items[] = {name.get(), number.get(), yes.get(), nothing.get()};
  auto const list = Data::Adopt(new Quon::List(Range<Quon::Value const* const>(items, items + 4)));
  // Inside "a", "name" is the number, while the outer record has a text under the same key, so the
  // scope of a lookup changes the result.
  Quon::Record::Field const inner_fields[] = {{Substring<char const>("name"), number.get()},
                                              {Substring<char const>("list"), list.get()}};
  auto const inner = Data::Adopt(
      new Quon::Record(Range<Quon::Record::Field const>(inner_fields, inner_fields + 2)));
  Quon::Record::Field const fields[] = {{Substring<char const>("name"), name.get()},
                                        {Substring<char const>("n"), number.get()},
                                        {Substring<char const>("yes"), yes.get()},
                                        {Substring<char const>("no"), no.get()},
                                        {Substring<char const>("none"), nothing.get()},
                                        {Substring<char const>("list"), list.get()},
                                        {Substring<char const>("a"), inner.get()},
                                        {Substring<char const>("lambda"), variable.get()},
                                        {Substring<char const>("wrap"), section.get()},
                                        {Substring<char const>("p"), name.get()}};
  // The count is written by hand: a field added to the array needs a larger bound here, or the
  // record leaves it out.
  return Data::Adopt(new Quon::Record(Range<Quon::Record::Field const>(fields, fields + 10)));
}

// The render's own faults, and a lambda called with the wrong number of
// arguments.
bool IsRenderCode(unsigned code) {
  // Both ends are inclusive; a render error with a code outside this set aborts the run.
  return (code >= 801 && code <= 812) || code == Quon::Function::argument_count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string const input(reinterpret_cast<char const*>(data), size);
  // Starts with one empty piece, so `back` and `front` are valid even for empty input. The bytes
  // "x", 0x01, "y", 0x01 give the template "x", the partial "y" and an empty second partial.
  std::vector<std::string> pieces(1);
  for (char c : input) {
    if (c == '\x01') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  std::map<std::string, std::string> partials;
  // Index 1 maps to "a.mustache" and 26 to "z.mustache"; pieces after that are dropped, since the
  // next character is no letter.
  for (std::size_t index = 1; index < pieces.size() && index <= 26; ++index) {
    partials[std::string(1, static_cast<char>('a' + index - 1)) + ".mustache"] = pieces[index];
  }
  // Built once and shared by all inputs.
  static Data const values = MakeData();
  auto loader = Quon::Adopt(new InputLoader(std::move(partials)));
  // The loader is declared first and so is destroyed after the interpreter that was given its
  // pointer.
  auto interpreter = Quon::Adopt(Quon::NewInterpreter(TemplateLibrary(), loader.get()));
  Require(static_cast<bool>(interpreter), "the plug-in takes a loader");
  std::istringstream memory("1000000");
  Require(interpreter->SetOption(2, memory), "the memory budget is an option");
  Quon::Module module("page", "page.mustache");
  module.SetText(pieces.front());
  try {
    if (!interpreter->Compile(module)) {
      Range<Quon::Error const> const errors = module.GetErrors();
      Require(!errors.empty(), "a template that failed lists its errors");
      for (Quon::Error const& error : errors) {
        // The extent is a position, not a length. The no-position tag, 0xFFFFFFFF, lies beyond the
        // text and fails here, so each error needs a real place.
        Require(error.GetOffset() <= error.GetExtent() && error.GetExtent() <= pieces[0].size(),
                "a diagnostic's span lies inside the text");
      }
      return 0;
    }
    Require(interpreter->Execute(module), "a compiled template executes");
    // The cast gives null for a null pointer as well as for a value that is no function, so the
    // one check below covers both.
    auto const* render =
        dynamic_cast<Quon::Function const*>(Quon::FindValue(*module.GetExports(), ""));
    Require(render != nullptr, "a template's value is its render function");
    Quon::Value const* const arguments[] = {values.get()};
    // Only the render may throw a `Quon::Error`. That type does not derive from `std::exception`,
    // so one thrown by `Compile` or `Execute` passes the outer handler too and ends the process. A
    // standard exception from the render reaches the outer handler.
    try {
      auto const text =
          Quon::Adopt(render->Call(Range<Quon::Value const* const>(arguments, arguments + 1)));
      Require(dynamic_cast<Quon::Text const*>(text.get()) != nullptr, "a render gives a text");
    } catch (Quon::Error const& error) {
      Require(IsRenderCode(error.GetCode()), "a render fails only with its own codes");
    }
  } catch (std::exception const& error) {
    std::fprintf(stderr, "the plug-in raised %s\n", error.what());
    std::abort();
  }
  return 0;
}
