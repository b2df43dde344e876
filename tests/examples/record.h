// SPDX-License-Identifier: MIT
// A fixture that runs Qn programs through the plug-in, as a host does, and
// gives back their record: what the program printed, then each diagnostic
// of its compilation or its run as "line:column: error CODE: message"
// (columns count bytes; a diagnostic of another module starts with that
// module's name, one without a position with "-").
#ifndef QN_TEST_RECORD_H
#define QN_TEST_RECORD_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <iostream>
#include <sstream>
#include <string>

namespace qn_test {

inline std::string Place(Quon::Module const& module, unsigned offset) {
  Substring<char const> text = module.GetText();
  if (offset == 0xFFFFFFFFu) return "-";
  unsigned line = 1;
  unsigned column = 1;
  for (char const* p = text.begin(); p < text.end() && p < text.begin() + offset; ++p) {
    if (*p == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

inline std::string Message(Quon::Error const& error) {
  std::string items = error.GetDetails("\n");
  return items.substr(items.rfind('\n') + 1);
}

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(QUON_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle_) << dlerror();
    auto entry =
        reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
    ASSERT_NE(nullptr, entry);
    library_ = entry();
    ASSERT_NE(nullptr, library_);
  }

  void TearDown() override {
    if (library_) library_->Release();
    if (handle_) dlclose(handle_);
  }

  // Compiles and runs `text` as the module at `path` in a fresh interpreter
  // and returns its record.
  std::string Record(std::string const& text, std::string const& path = "") {
    Quon::Interpreter* interpreter = library_->NewInterpreter();
    auto* module = new Quon::Module("main", path);
    module->SetText(text);
    std::ostringstream out;
    if (interpreter->Compile(*module)) {
      std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
      interpreter->Execute(*module);
      std::cout.rdbuf(saved);
    }
    std::string record = out.str();
    for (Quon::Error const& error : module->GetErrors()) {
      auto const* where = static_cast<Quon::Module const*>(error.GetHandle());
      if (where && where != module) {
        Substring<char const> name = where->GetName();
        record += std::string(name.begin(), name.end()) + " ";
      }
      // A note (code 0) follows the run-time fault it tells more of: the
      // calls that led there.
      std::string kind =
          error.GetCode() == 0 ? std::string("note") : "error " + std::to_string(error.GetCode());
      record += (where ? Place(*where, error.GetOffset()) : std::string("-")) + ": " + kind + ": " +
                Message(error) + "\n";
    }
    module->Detach();
    interpreter->Detach();
    return record;
  }

  void* handle_ = nullptr;
  Quon::Library* library_ = nullptr;
};

}  // namespace qn_test

#endif  // QN_TEST_RECORD_H
