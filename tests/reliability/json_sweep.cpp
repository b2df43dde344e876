// SPDX-License-Identifier: MIT
// The allocation-failure sweep over the JSON plug-in, reached as a host
// reaches it: the plug-in is loaded with dlopen, and a document with every
// kind of value is compiled through a new interpreter, with allocation 1, 2,
// 3 ... failing. Whatever fails, the plug-in gives back every block and
// every reference, and the failure reaches the host either as std::bad_alloc
// or as the plug-in's out-of-memory diagnostic on the module.
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <new>
#include <string>

#include "reliability/sweep.h"
#include "support/loaded_plugin.h"

namespace {

using quon_test::Sweep;
using quon_test::Unarmed;

// The plug-in's code for "out of memory".
constexpr unsigned int kOutOfMemory = 17;

class JsonSweep : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(plugin.library(), nullptr) << plugin.problem(); }

  // Compiles the document; returns the dump of its value. A failure that
  // the plug-in reported is checked to be the out-of-memory diagnostic and
  // comes out as std::bad_alloc.
  std::string Compile() {
    auto const interpreter = Quon::Adopt(plugin.library()->NewInterpreter());
    auto const module = Quon::Adopt(new Quon::Module("sweep", "sweep.json"));
    module->SetText(source);
    if (!interpreter->Compile(*module)) {
      Unarmed unarmed;
      Range<Quon::Error const> const errors = module->GetErrors();
      EXPECT_FALSE(errors.empty()) << "a module that failed says why";
      for (Quon::Error const& error : errors) {
        EXPECT_EQ(error.GetCode(), kOutOfMemory) << error.GetDetails(": ");
      }
      throw std::bad_alloc();
    }
    return quon_test::PrintOf(*Quon::FindValue(*module->GetExports(), ""));
  }

  // Every kind of value: an object of more than eight keys (indexed), one
  // repeated, long keys and strings (held outside their objects), escapes,
  // numbers of every form, nesting.
  std::string const source =
      "{\"a-key-long-enough-for-the-heap\": [1, -2.5e-3, 123456789012345678901234567890],"
      " \"b\": \"text \\\"with\\\" escapes \\u00e9\\uD83D\\uDE00 and more than fifteen bytes\","
      " \"c\": true, \"d\": false, \"e\": null, \"f\": {}, \"g\": [], \"h\": [[{\"x\": 1}]],"
      " \"i\": 0, \"b\": \"again\", \"j\": {\"k\": [null, true]}}";
  quon_test::LoadedPlugin const plugin{QUON_TEST_JSON_PLUGIN};
};

TEST_F(JsonSweep, CompilingADocumentOfEveryKindOfValue) {
  std::string const expected = Compile();
  ASSERT_NE(expected.find("{b { {class {Quon::Text}} {references {1}} {value {again}}}}"),
            std::string::npos)
      << expected;
  Sweep("compiling a JSON document", [&] {
    std::string const dump = Compile();
    Unarmed unarmed;
    EXPECT_EQ(dump, expected);
  });
}

}  // namespace
