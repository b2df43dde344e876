// SPDX-License-Identifier: MIT
// The Qn plug-in under a host's loader: a host that serves imports from a
// table in memory (Qn sources, and a document module of its own making),
// and the example hosts' file loader with its root.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../examples/common/file_loader.h"

namespace {

namespace fs = std::filesystem;

// A module the host made itself: executed, its value a record under the
// empty name.
struct Document final : Quon::Module::State {
  explicit Document(Quon::Value const& value)
      : exports(Quon::Adopt(Quon::NewDefaultEnvironment())) {
    exports->AddValue(Quon::Signature(""), &value);
  }
  unsigned int GetStage() const override { return 2; }
  Quon::Environment* GetExports() const override { return exports.get(); }
  Quon::Handle<Quon::Environment> exports;
};

// Serves the modules of `sources` by name, compiled and run by the Qn
// interpreter it is given; "config" is a document of the host's.
class TableLoader final : public Quon::Loader {
 public:
  std::map<std::string, std::string> sources;
  std::map<std::string, Quon::Handle<Quon::Module>> made;
  std::vector<std::string> loading;
  std::vector<std::string> asked;  // every import's text, in order
  Quon::Interpreter* interpreter = nullptr;

  Quon::Module* Load(Quon::Module const&, Substring<char const> import,
                     Quon::Error& refusal) override {
    std::string const name(import.begin(), import.end());
    asked.push_back(name);
    if (std::find(loading.begin(), loading.end(), name) != loading.end()) {
      refusal = Quon::Error(cycle);
      refusal << "import cycle through '" + name + "'";
      return nullptr;
    }
    if (auto found = made.find(name); found != made.end()) {
      return Quon::Share(found->second.get()).release();
    }
    auto module = Quon::Adopt(new Quon::Module(name));  // in memory: no path
    if (name == "config") {
      auto price = Quon::Adopt(new Quon::Number(2.5));
      Quon::Record::Field const inner[] = {{"tea", price.get()}};
      auto prices =
          Quon::Adopt(new Quon::Record(Range<Quon::Record::Field const>(inner, inner + 1)));
      Quon::Record::Field const outer[] = {{"prices", prices.get()}};
      auto config =
          Quon::Adopt(new Quon::Record(Range<Quon::Record::Field const>(outer, outer + 1)));
      module->SetState(new Document(*config));
    } else if (auto source = sources.find(name); source != sources.end()) {
      module->SetText(source->second);
      loading.push_back(name);
      bool const ran = interpreter->Compile(*module) && interpreter->Execute(*module);
      loading.pop_back();
      if (!ran) {
        refusal = Quon::Error(failed);
        refusal << "module '" + name + "' has errors";
        return nullptr;
      }
    } else {
      refusal = Quon::Error(not_found);
      refusal << "no module '" + name + "' in the table";
      return nullptr;
    }
    made.emplace(name, module);
    return module.release();
  }
};

class QnLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(QUON_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto entry =
        reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle, Quon::PluginLibrarySymbol));
    ASSERT_NE(nullptr, entry);
    library = entry();
    ASSERT_NE(nullptr, library);
    loader = Quon::Adopt(new TableLoader);
    interpreter = Quon::Adopt(Quon::NewInterpreter(*library, loader.get()));
    ASSERT_NE(nullptr, interpreter);
    loader->interpreter = interpreter.get();
  }

  void TearDown() override {
    modules.clear();
    if (loader) loader->made.clear();
    interpreter.reset();
    loader.reset();
    if (library) library->Release();
    if (handle) dlclose(handle);
  }

  Quon::Module& Make(std::string const& text, std::string const& path = "") {
    modules.push_back(Quon::Adopt(new Quon::Module("main", path)));
    modules.back()->SetText(text);
    return *modules.back();
  }

  // Each error as "CODE @OFFSET: message".
  static std::string Errors(Quon::Module const& module) {
    std::string all;
    for (Quon::Error const& error : module.GetErrors()) {
      all += std::to_string(error.GetCode()) + " @" + std::to_string(error.GetTag().GetOffset()) +
             ": " + error.GetDetails(": ") + "\n";
    }
    return all;
  }

  static std::string Export(Quon::Module const& module, char const* name) {
    std::ostringstream text;
    Quon::Value const* value = nullptr;
    Quon::Environment* exports = module.GetExports();
    if (exports) value = Quon::FindValue(*exports, name);
    if (value) text << *value;
    return text.str();
  }

  void* handle = nullptr;
  Quon::Library* library = nullptr;
  Quon::Handle<TableLoader> loader;
  Quon::Handle<Quon::Interpreter> interpreter;
  std::vector<Quon::Handle<Quon::Module>> modules;
};

TEST_F(QnLoaderTest, ScriptImportsFromTheHostsTableOnly) {
  loader->sources["shapes"] = "export let sides = 4;\nexport fn area(side) = side * side;\n";
  loader->sources["uses_shapes"] =
      "import \"shapes\" as shapes;\nexport let nine = shapes.area(3);\n";
  // The path names no file: with a loader, none is read.
  Quon::Module& main = Make(
      "import \"shapes\";\n"
      "import \"uses_shapes\" as other;\n"
      "import \"config\" as config;\n"
      "import \"shapes\" as lib;\n"
      "export let result = lib.area(2) + sides + other.nine + config.prices.tea;\n",
      "/nowhere/main.qn");

  ASSERT_TRUE(interpreter->Compile(main)) << Errors(main);
  ASSERT_TRUE(interpreter->Execute(main)) << Errors(main);

  EXPECT_NE(std::string::npos, Export(main, "result").find("{value {19.5}}"))
      << Export(main, "result");
  // "shapes" is compiled and run once, for three imports from two modules.
  EXPECT_EQ((std::vector<std::string>{"shapes", "uses_shapes", "shapes", "config", "shapes"}),
            loader->asked);
  EXPECT_EQ(3u, loader->made.size());
}

TEST_F(QnLoaderTest, RefusalsAndCyclesArePlacedAtTheImport) {
  loader->sources["a"] = "import \"b\";\nexport let x = 1;\n";
  loader->sources["b"] = "import \"a\";\n";
  loader->sources["c"] = "export let y = 2;\n";
  Quon::Module& cycle = Make("import \"c\";\nimport \"a\";\n");
  Quon::Module& field = Make("import \"c\" as c;\nprint c.z;\n");

  EXPECT_FALSE(interpreter->Compile(cycle));
  EXPECT_FALSE(interpreter->Compile(field));

  // A loader's refusals show under the codes Qn gives the same faults.
  EXPECT_EQ("305 @12: module 'a' has errors\n", Errors(cycle));
  EXPECT_EQ("300 @23: 'c' has no field 'z'\n", Errors(field));
}

TEST_F(QnLoaderTest, ImportTheLoaderCannotServeIsRefusedUnderQnsCode) {
  Quon::Module& main = Make("import \"absent\" as absent;\n");
  EXPECT_FALSE(interpreter->Compile(main));
  EXPECT_EQ("302 @0: no module 'absent' in the table\n", Errors(main));
}

// The file loader of the example hosts, with the Qn plug-in compiling.
TEST_F(QnLoaderTest, FileLoaderKeepsImportsInsideItsRootAfterLinks) {
  fs::path const base = fs::temp_directory_path() / ("quon-loader-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "root");
  fs::create_directories(base / "outside");
  std::ofstream(base / "root" / "lib.qn") << "export let inside = 1;\n";
  std::ofstream(base / "outside" / "secret.qn") << "export let secret = 2;\n";
  fs::create_symlink(base / "outside" / "secret.qn", base / "root" / "link.qn");
  fs::create_directory_symlink(base / "outside", base / "root" / "door");

  Quon::Interpreter* qn = nullptr;
  auto files = Quon::Adopt(new examples::FileLoader([&](Quon::Module& module, std::string&) {
    using Outcome = examples::FileLoader::Outcome;
    if (!module.IsCompiled() && !qn->Compile(module)) return Outcome::kNotCompiled;
    return qn->Execute(module) ? Outcome::kRan : Outcome::kNotRun;
  }));
  std::string problem;
  ASSERT_TRUE(files->SetRoot((base / "root").string(), problem)) << problem;
  auto confined = Quon::Adopt(Quon::NewInterpreter(*library, files.get()));
  qn = confined.get();
  std::string const root = (base / "root").string();
  Quon::Module& main = Make(
      "import \"lib\";\nimport \"link\";\nimport \"door/secret.qn\";\nimport "
      "\"../outside/secret\";\n",
      root + "/main.qn");

  EXPECT_FALSE(qn->Compile(main));
  std::string const outside = " is outside the import root " + root + "\n";
  EXPECT_EQ("711 @14: cannot import 'link': '" + root + "/link.qn'" + outside +
                "711 @29: cannot import 'door/secret.qn': '" + root + "/door/secret.qn'" + outside +
                "711 @54: cannot import '../outside/secret': '" + root + "/../outside/secret.qn'" +
                outside,
            Errors(main));
  modules.clear();
  files->Clear();
  confined.reset();
  fs::remove_all(base);
}

// With `ReadInPieces`, the file loader opens a long file without reading it
// and hands it to `Build` (which reads it in pieces through Qn's streaming
// compile), reads a short one whole, and keeps its root: a long file behind
// a link out of the root is refused before it is opened. A file that
// changes once opened fails its compile with error 13.
TEST_F(QnLoaderTest, FileLoaderHandsALongFileToBuildOpened) {
  fs::path const base = fs::temp_directory_path() / ("quon-pieces-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "root");
  fs::create_directories(base / "outside");
  std::string padding;
  while (padding.size() < (std::size_t{100} << 10)) padding += "# padding of a long module\n";
  std::ofstream(base / "root" / "long.qn") << "export let far = 1;\n" << padding;
  std::ofstream(base / "root" / "short.qn") << "export let near = 2;\n";
  std::ofstream(base / "root" / "changing.qn") << "export let other = 4;\n" << padding;
  std::ofstream(base / "outside" / "secret.qn") << "export let secret = 3;\n" << padding;
  fs::create_symlink(base / "outside" / "secret.qn", base / "root" / "link.qn");

  void* found = nullptr;
  ASSERT_EQ(S_OK, library->QueryInterface(Quon::Streaming::GetInterfaceID(), &found));
  // Given back at the end, with the reference that `QueryInterface` added.
  struct Release {
    Quon::Streaming* streaming;
    ~Release() { streaming->Release(); }
  } const owned{static_cast<Quon::Streaming*>(found)};
  Quon::Streaming* const streaming = owned.streaming;
  Quon::Interpreter* qn = nullptr;
  examples::FileLoader* loader = nullptr;
  std::string built;  // each module built: its name, and how its text came
  auto files = Quon::Adopt(new examples::FileLoader([&](Quon::Module& module, std::string&) {
    using Outcome = examples::FileLoader::Outcome;
    Substring<char const> const name = module.GetName();
    std::shared_ptr<examples::FileSource> const file = loader->SourceOf(module);
    built += std::string(name.begin(), name.end()) + (file ? " opened, " : " read, ") +
             std::to_string(module.GetText().size()) + " bytes held\n";
    // A file that changes once opened is not read as it was looked at.
    if (std::string(name.begin(), name.end()) == "changing") {
      std::ofstream(base / "root" / "changing.qn", std::ios::app) << "print 5;\n";
    }
    bool const compiled = file ? streaming->Compile(*qn, module, *file) : qn->Compile(module);
    if (!compiled) {
      built += Errors(module);
      return Outcome::kNotCompiled;
    }
    return qn->Execute(module) ? Outcome::kRan : Outcome::kNotRun;
  }));
  loader = files.get();
  files->ReadInPieces(std::uintmax_t{64} << 10);
  std::string problem;
  ASSERT_TRUE(files->SetRoot((base / "root").string(), problem)) << problem;
  auto confined = Quon::Adopt(Quon::NewInterpreter(*library, files.get()));
  qn = confined.get();
  std::string const root = (base / "root").string();
  Quon::Module& main = Make(
      "import \"long\";\nimport \"short\";\nimport \"link\";\nimport \"changing\";\n"
      "export let sum = far + near;\n",
      root + "/main.qn");

  EXPECT_FALSE(qn->Compile(main));
  EXPECT_EQ(
      "long opened, 0 bytes held\nshort read, 21 bytes held\nchanging opened, 0 bytes held\n"
      "13 @4294967295: cannot read '" +
          root + "/changing.qn': the file changed while it was read\n",
      built);
  EXPECT_EQ("711 @31: cannot import 'link': '" + root + "/link.qn' is outside the import root " +
                root + "\n305 @46: module 'changing' has errors\n",
            Errors(main));
  modules.clear();
  files->Clear();
  confined.reset();
  fs::remove_all(base);
}

}  // namespace

namespace {

// Without a loader, `import ... as` reads the file as the plain form does,
// and runs it at once: its value is bound when the importer compiles.
TEST_F(QnLoaderTest, WithoutALoaderImportAsReadsTheFileAndRunsItFirst) {
  fs::path const base = fs::temp_directory_path() / ("quon-as-" + std::to_string(getpid()));
  fs::create_directories(base);
  std::ofstream(base / "lib.qn") << "export fn area(side) = side * side;\n";
  std::ofstream(base / "crash.qn") << "export let bad = 1 / 0;\n";
  auto plain = Quon::Adopt(library->NewInterpreter());
  Quon::Module& main =
      Make("import \"lib\" as lib;\nexport let four = lib.area(2);\n", (base / "main.qn").string());
  Quon::Module& crash = Make("import \"crash\" as crash;\n", (base / "user.qn").string());

  ASSERT_TRUE(plain->Compile(main)) << Errors(main);
  ASSERT_TRUE(plain->Execute(main)) << Errors(main);
  EXPECT_FALSE(plain->Compile(crash));

  EXPECT_NE(std::string::npos, Export(main, "four").find("{value {4}}")) << Export(main, "four");
  EXPECT_EQ("500 @17: division by zero\n506 @0: module 'crash' failed while running\n",
            Errors(crash));
  modules.clear();
  plain.reset();
  fs::remove_all(base);
}

}  // namespace
