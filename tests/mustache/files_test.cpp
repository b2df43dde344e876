// SPDX-License-Identifier: MIT
// Partials read from the folder of the template that names them, by an
// interpreter that has no loader; a render function that outlives its
// interpreter; an interrupt asked for by the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mustache/harness.h"

namespace {

using mustache_test::R;
using mustache_test::S;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(&harness.library(), nullptr) << harness.problem();
    char pattern[] = "/tmp/quon-mustache-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, and `folder`
    // takes it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // Made up front, because opening a file for writing does not create missing folders.
    std::filesystem::create_directories(folder / "parts");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  void Write(std::string const& name, std::string const& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // template is compiled. Binary mode keeps the bytes as given.
    std::ofstream(folder / name, std::ios::binary) << text;
  }

  // Compiles the file `name` with a plain interpreter: its render function,
  // or null with the first error in `problem`.
  Quon::Handle<Quon::Value const> Compile(std::string const& name, std::string& problem) {
    std::ifstream stream(folder / name, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    // Local to this call, so the test's reference to the interpreter is gone by the time the
    // caller uses the function.
    auto interpreter = Quon::Adopt(harness.library().NewInterpreter());
    // The module is given its full path besides its name; partials are looked up from the folder
    // of the template.
    Quon::Module module(name, (folder / name).string());
    module.SetText(text);
    // Execute runs only after a successful Compile, and a failure of either is reported from the
    // module's errors.
    if (!interpreter->Compile(module) || !interpreter->Execute(module)) {
      problem = mustache_test::Harness::ErrorOf(module);
      return nullptr;
    }
    // Share adds a reference, because the value found belongs to the module's exports and the
    // module ends with this call. Adopt would take a reference that is not ours.
    return Quon::Share(Quon::FindValue(*module.GetExports(), ""));
  }

  static std::string Call(Quon::Value const* function, mustache_test::Data const& data) {
    Quon::Value const* const arguments[] = {data.get()};
    // The cast to a reference throws if the value is not a function, so a wrong export fails the
    // test instead of being called. The result's reference is adopted and released on return.
    auto result = Quon::Adopt(dynamic_cast<Quon::Function const&>(*function).Call(
        Range<Quon::Value const* const>(arguments, arguments + 1)));
    return mustache_test::TextOf(result.get());
  }

  mustache_test::Harness harness;
  std::filesystem::path folder;
};

TEST_F(FilesTest, PartialsComeFromTheFolderOfTheTemplateThatNamesThem) {
  Write("page.mustache", "<{{> parts/row}}|{{> tree}}>");
  // "cell" exists in parts and not beside the page, so it is found only if the lookup starts from
  // the folder of row.mustache.
  Write("parts/row.mustache", "row {{name}} {{> cell}}");
  Write("parts/cell.mustache", "cell");
  // The partial names itself, and the recursion ends where "kids" is empty.
  Write("tree.mustache", "{{#kids}}({{> tree}}){{/kids}}");
  std::string problem;
  auto const render = Compile("page.mustache", problem);
  ASSERT_TRUE(render) << problem;
  // The leaf needs an empty list of its own: a missing key would be looked up in the enclosing
  // records, and the recursion would not end.
  auto const leaf = R({{"kids", mustache_test::L({})}});
  // The outer record has one kid, which holds the leaf. Each of these two levels writes one pair
  // of parentheses and the leaf writes nothing, hence (()).
  EXPECT_EQ(Call(render.get(),
                 R({{"name", S("a")},
                    {"kids", mustache_test::L({R({{"kids", mustache_test::L({leaf})}})})}})),
            "<row a cell|(())>");
}

TEST_F(FilesTest, NamesLeadingOutOfTheFolderNameNothing) {
  // The file does exist, so the failures below come from the form of the name.
  Write("secret.mustache", "secret");
  Write("parts/page.mustache", "{{> ../secret}}");
  Write("abs.mustache", "{{> " + (folder / "secret").string() + "}}");
  std::string problem;
  EXPECT_FALSE(Compile("parts/page.mustache", problem));
  // The tag is 15 bytes long: 2 for each pair of braces, the sign, a space and 9 for the name.
  EXPECT_EQ(problem, "error 807 at 0-15: missing partial: ../secret");
  EXPECT_FALSE(Compile("abs.mustache", problem));
  // The tag is the path plus 6 bytes. With a two-digit end, the compared text has 15 + 2 + 17 = 34
  // characters, which leaves out the path that follows.
  EXPECT_EQ(problem.substr(0, 34), "error 807 at 0-" +
                                       std::to_string(6 + (folder / "secret").string().size()) +
                                       ": missing partial");
}

TEST_F(FilesTest, ARenderFunctionOutlivesItsInterpreter) {
  Write("page.mustache", "Hello, {{name}}!");
  std::string problem;
  auto const render = Compile("page.mustache", problem);  // its interpreter is gone
  ASSERT_TRUE(render) << problem;
  EXPECT_EQ(Call(render.get(), R({{"name", S("world")}})), "Hello, world!");
}

TEST_F(FilesTest, AnInterruptStopsTheRenderInProgress) {
  // RTLD_NOLOAD gives a handle only if the plugin is already loaded, so the function found below
  // acts on the copy that the harness uses. It still adds a reference, which dlclose gives back.
  void* self = dlopen(QUON_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  auto const interrupt =
      reinterpret_cast<Quon::PluginInterruptFunction>(dlsym(self, Quon::PluginInterruptSymbol));
  ASSERT_NE(interrupt, nullptr);
  interrupt();  // made while nothing runs: dropped
  // Calls the interrupt from inside a render, the one point where the test can be sure that
  // something is running.
  auto const lambda = mustache_test::F(0, [interrupt](Range<Quon::Value const* const>) {
    interrupt();
    return S("x");
  });
  // An ordinary render succeeds, so the earlier interrupt was not kept for the next run.
  EXPECT_EQ(harness.Render("a", R({})), "a");
  // {{stop}} calls the function, and the section after it gives the render further work in which
  // to notice the request. The error replaces the text, so neither "x" nor "." comes out.
  EXPECT_EQ(harness.Render("{{stop}}{{#items}}.{{/items}}",
                           R({{"stop", lambda}, {"items", mustache_test::L({R({})})}})),
            "error 812: interrupted");
  dlclose(self);
}

}  // namespace
