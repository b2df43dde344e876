// SPDX-License-Identifier: MIT
// Loading the line editor's object, from its place relative to quon-run.
#include "editor.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quon_run {

Editor const* LoadEditor() {
#if defined(QUON_RUN_EDITOR_FILE)
  static Editor const* const editor = []() -> Editor const* {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute()) return nullptr;
    std::string const file =
        (self.parent_path() / QUON_RUN_EDITOR_FILE).lexically_normal().string();
    // Kept loaded for the rest of the process.
    void* object = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!object) return nullptr;
    auto entry = reinterpret_cast<EditorFunction>(dlsym(object, kEditorSymbol));
    return entry ? entry() : nullptr;
  }();
  return editor;
#else
  return nullptr;
#endif
}

}  // namespace quon_run
