// SPDX-License-Identifier: MIT
// What the fuzz targets of the example language share: its library object,
// taken as a host takes it, inputs without imports, and the check of the
// errors a module lists.
#ifndef QUON_FUZZ_SUPPORT_LANG_H
#define QUON_FUZZ_SUPPORT_LANG_H

#include <quon/plugin.h>

#include <cstddef>
#include <string>

#include "support/check.h"

namespace quon_fuzz {

// The plug-in's library object, checked once the way a host checks it.
inline Quon::Library& LanguageLibrary() {
  static Quon::Library* const library = [] {
    Require(quon_plugin_version() == QUON_VERSION_MAJOR, "the plug-in's major version");
    Quon::Library* const entry = quon_plugin_library();
    Require(entry != nullptr, "the plug-in hands out its library");
    void* found = nullptr;
    Require(
        entry->QueryInterface(Quon::Library::GetInterfaceID(), &found) == S_OK && found == entry,
        "the library answers to its interface identifier");
    entry->Release();
    return entry;
  }();
  return *library;
}

// `text` with every "import" turned into "imp0rt": an import reads the file
// it names.
inline std::string WithoutImports(std::string text) {
  for (std::size_t at = text.find("import"); at != std::string::npos;
       at = text.find("import", at)) {
    text[at + 3] = '0';
  }
  return text;
}

// Every error of `module` (whose text is `length` bytes) has a message and a
// span inside the module's text, or no position at all; and there is one.
inline void RequireErrorsInside(Quon::Module const& module, std::size_t length) {
  Range<Quon::Error const> const errors = module.GetErrors();
  Require(!errors.empty(), "a module that failed lists its errors");
  for (Quon::Error const& error : errors) {
    Require(!error.GetDetails().empty(), "every diagnostic has a message");
    bool const nowhere = error.GetOffset() == 0xFFFFFFFF && error.GetExtent() == 0xFFFFFFFF;
    if (nowhere) continue;
    Require(error.GetHandle() == &module, "a diagnostic's tag names its module");
    Require(error.GetOffset() <= error.GetExtent() && error.GetExtent() <= length,
            "a diagnostic's span lies inside the text");
  }
}

}  // namespace quon_fuzz

#endif  // QUON_FUZZ_SUPPORT_LANG_H
