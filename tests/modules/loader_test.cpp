// SPDX-License-Identifier: MIT
// The loader vocabulary, used as a host and two plug-ins use it: a toy
// language whose lines are `import NAME`, and a host that serves modules
// from a table in memory.
#include <gtest/gtest.h>
#include <quon/plugin.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/observe.h"

namespace {

using quon_test::CountOf;

// A module of the toy language: compiled, then executed once.
struct Lines final : Quon::Module::State {
  Lines() : exports(Quon::Adopt(Quon::NewDefaultEnvironment())) {}
  unsigned int GetStage() const override { return stage; }
  Quon::Environment* GetExports() const override { return exports.get(); }

  unsigned stage = 1;
  Quon::Handle<Quon::Environment> exports;
  std::vector<Quon::Handle<Quon::Module>> imported;  // held as long as the module
};

// Counts, per module name, how often each language compiled and executed it.
std::map<std::string, std::string> log_of_work;

// The toy language: each line `import NAME` imports NAME through the loader,
// and the module exports, under the empty name, its own name followed by the
// values of what it imports: "main(a(c) b(c))".
class LinesInterpreter final : public Quon::Interpreter {
 public:
  LinesInterpreter(char language, Quon::Loader* loader)
      : language(language), loader(Quon::Share(loader)) {}

  bool Compile(Quon::Module& module) override {
    log_of_work[std::string(module.GetName())] += language;
    auto lines = Quon::Adopt(new Lines);
    std::vector<Quon::Error> errors;
    std::string value = std::string(module.GetName());
    std::string parts;
    Substring<char const> text = module.GetText();
    for (char const* line = text.begin(); line < text.end();) {
      char const* end = std::find(line, text.end(), '\n');
      std::string const statement(line, end);
      Quon::Tag const at(static_cast<unsigned>(line - text.begin()),
                         static_cast<unsigned>(end - text.begin()), &module);
      if (statement.rfind("import ", 0) == 0 && loader) {
        Quon::Error refusal;
        auto imported = Quon::Adopt(loader->Load(module, statement.substr(7), refusal));
        if (imported) {
          auto const* part = dynamic_cast<Quon::Text const*>(
              Quon::FindValue(*imported->GetExports(), Substring<char const>("")));
          if (part) parts += (parts.empty() ? "" : " ") + std::string(part->GetValue());
          lines->imported.push_back(imported);
        } else {
          errors.push_back(Quon::PlaceError(refusal, at));
        }
      }
      line = end + 1;
    }
    if (!errors.empty()) {
      module.SetState(
          Quon::NewState(Range<Quon::Error const>(errors.data(), errors.data() + errors.size())));
      return false;
    }
    if (!parts.empty()) value += "(" + parts + ")";
    auto const text_value = Quon::Adopt(new Quon::Text(value));
    lines->exports->AddValue(Quon::Signature("", "str"), text_value.get());
    module.SetState(lines.release());
    return true;
  }

  bool Execute(Quon::Module& module) override {
    auto* lines = dynamic_cast<Lines*>(module.GetState());
    if (!lines) return false;
    log_of_work[std::string(module.GetName())] += '!';
    lines->stage = 2;
    return true;
  }

 private:
  char language;
  Quon::Handle<Quon::Loader> loader;
};

// The toy plug-in's library object: answers both identifiers when it takes
// loaders, only `Library`'s otherwise.
class LinesLibrary final : public Quon::Library, public Quon::LoadingLibrary {
 public:
  LinesLibrary(char language, bool loading) : language(language), loading(loading) {}

  HRESULT QueryInterface(IID const& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == Quon::Library::GetInterfaceID()) *object = static_cast<Quon::Library*>(this);
    if (loading && iid == Quon::LoadingLibrary::GetInterfaceID()) {
      *object = static_cast<Quon::LoadingLibrary*>(this);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  Quon::Interpreter* NewInterpreter() override { return new LinesInterpreter(language, nullptr); }
  Quon::Interpreter* NewInterpreter(Quon::Loader& loader) override {
    return new LinesInterpreter(language, &loader);
  }

  ULONG count = 1;

 private:
  char language;
  bool loading;
};

// A host's loader over a table of texts: the module's name is its identity,
// and its first letter picks the language ('a' to 'm' the first, the rest
// the second).
class TableLoader final : public Quon::Loader {
 public:
  TableLoader(std::map<std::string, std::string> table, Quon::Library& first, Quon::Library& second)
      : table(std::move(table)), first(first), second(second) {}

  Quon::Module* Load(Quon::Module const&, Substring<char const> import,
                     Quon::Error& refusal) override {
    std::string const name(import);
    if (std::find(loading.begin(), loading.end(), name) != loading.end()) {
      refusal = Quon::Error(cycle);
      std::string chain;
      for (std::string const& outer : loading) chain += outer + " -> ";
      refusal << "import cycle" << chain + name;
      return nullptr;
    }
    auto const known = modules.find(name);
    if (known != modules.end()) return Quon::Share(known->second.get()).release();
    auto const entry = table.find(name);
    if (entry == table.end()) {
      refusal = Quon::Error(not_found);
      refusal << "no such module" << name;
      return nullptr;
    }
    auto module = Quon::Adopt(new Quon::Module(name));
    module->SetText(entry->second);
    auto interpreter = Quon::Adopt(Quon::NewInterpreter(name < "n" ? first : second, this));
    loading.push_back(name);
    bool const ready = interpreter->Compile(*module) && interpreter->Execute(*module);
    loading.pop_back();
    if (!ready) {
      failures.push_back(module);
      refusal = Quon::Error(failed);
      refusal << "cannot import" << name;
      return nullptr;
    }
    modules[name] = module;
    return module.release();
  }

  std::vector<Quon::Handle<Quon::Module>> failures;  // their errors, for the host to show

 private:
  std::map<std::string, std::string> table;
  Quon::Library& first;
  Quon::Library& second;
  std::vector<std::string> loading;
  std::map<std::string, Quon::Handle<Quon::Module>> modules;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { log_of_work.clear(); }

  // Compiles `text` as module "main" of the first language through a
  // loader over `table`; the value it exports, or its first error as
  // "CODE at OFFSET-EXTENT: message".
  std::string Run(std::map<std::string, std::string> table, std::string const& text) {
    auto loader = Quon::Adopt(new TableLoader(std::move(table), first, second));
    auto interpreter = Quon::Adopt(Quon::NewInterpreter(first, loader.get()));
    Quon::Module main("main");
    main.SetText(text);
    if (!interpreter->Compile(main)) {
      Quon::Error const& error = *main.GetErrors().begin();
      std::string nested;
      for (auto const& failure : loader->failures) {
        Quon::Error const& inner = *failure->GetErrors().begin();
        nested += "; in " + std::string(failure->GetName()) + ": " +
                  std::to_string(inner.GetCode()) + " " + Quon::MessageOf(inner);
      }
      return std::to_string(error.GetCode()) + " at " + std::to_string(error.GetOffset()) + "-" +
             std::to_string(error.GetExtent()) + ": " + Quon::MessageOf(error) + nested;
    }
    auto const* value = dynamic_cast<Quon::Text const*>(
        Quon::FindValue(*main.GetExports(), Substring<char const>("")));
    return value ? std::string(value->GetValue()) : "no value";
  }

  LinesLibrary first{'1', true};
  LinesLibrary second{'2', true};
};

TEST_F(LoaderTest, ImportsComeFromTheHostAndRefusalsAreAtTheImport) {
  struct Case {
    std::map<std::string, std::string> table;
    char const* main;
    char const* result;
  };
  Case const cases[] = {
      {{}, "", "main"},
      {{{"a", ""}}, "import a", "main(a)"},
      {{{"a", "import c"}, {"b", "import c"}, {"c", ""}}, "import a\nimport b", "main(a(c) b(c))"},
      {{}, "x\nimport nowhere", "710 at 2-16: no such module: nowhere"},
      {{{"a", "import b"}, {"b", "import a"}},
       "import a",
       "713 at 0-8: cannot import: a; in b: 712 import cycle: a -> b -> a; in a: 713 cannot "
       "import: b"},
      {{{"a", "import a"}},
       "import a",
       "713 at 0-8: cannot import: a; in a: 712 import cycle: a -> a"},
  };
  for (Case const& c : cases) EXPECT_EQ(Run(c.table, c.main), c.result) << c.main;
}

TEST_F(LoaderTest, OneModuleImportedByTwoLanguagesIsCompiledAndRunOnce) {
  // "k" is of the first language and "z" of the second; both import "c".
  EXPECT_EQ(Run({{"k", "import c"}, {"z", "import c"}, {"c", ""}}, "import k\nimport z"),
            "main(k(c) z(c))");
  std::map<std::string, std::string> const expected = {
      {"main", "1"}, {"k", "1!"}, {"z", "2!"}, {"c", "1!"}};
  EXPECT_EQ(log_of_work, expected);
  // Every reference the interpreters and loaders took was given back.
  EXPECT_EQ(first.count, 1u);
  EXPECT_EQ(second.count, 1u);
}

TEST_F(LoaderTest, NewInterpreterGivesNullForAPlugInThatCannotTakeALoader) {
  LinesLibrary plain('p', false);
  TableLoader loader({}, plain, plain);
  EXPECT_EQ(Quon::NewInterpreter(plain, &loader), nullptr);
  auto const unconfined = Quon::Adopt(Quon::NewInterpreter(plain, nullptr));
  EXPECT_NE(unconfined, nullptr);
  {
    auto const confined = Quon::Adopt(Quon::NewInterpreter(first, &loader));
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(CountOf(loader), 2u);  // the interpreter holds the loader
  }
  EXPECT_EQ(CountOf(loader), 1u);
  EXPECT_EQ(plain.count, 1u);
  EXPECT_EQ(first.count, 1u);
}

TEST(PlaceError, KeepsCodeAndItemsAtTheNewPlace) {
  Quon::Error refusal(Quon::Loader::refused);
  refusal << "outside the root"
          << ""
          << "/etc/passwd";
  int module = 0;
  Quon::Error const placed = Quon::PlaceError(refusal, Quon::Tag(3, 9, &module));
  EXPECT_EQ(placed.GetCode(), 711u);
  EXPECT_EQ(placed.GetOffset(), 3u);
  EXPECT_EQ(placed.GetExtent(), 9u);
  EXPECT_EQ(placed.GetHandle(), &module);
  EXPECT_EQ(std::string(placed.GetDetails()), std::string(refusal.GetDetails()));
  EXPECT_EQ(Quon::MessageOf(Quon::PlaceError(Quon::Error(1), Quon::Tag())), "");
}

}  // namespace
