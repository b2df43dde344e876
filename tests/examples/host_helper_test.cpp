// SPDX-License-Identifier: MIT
// The host helper (quon/host.h) on the plug-ins of the build tree: the
// languages text, plug-in files, the handshake's refusals, the counted
// handle that unloads with its last copy, the guard's calls, and the
// registry of a plug-in folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <quon/host.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The languages as one text: "Name: .a .b; Other:".
std::string Show(std::vector<Quon::PluginLanguage> const& languages) {
  std::string text;
  for (Quon::PluginLanguage const& language : languages) {
    // An empty text marks the first language, so "; " goes only between two of them. A language
    // with no extensions shows as its name and the colon alone, as in "Bare:".
    if (!text.empty()) text += "; ";
    text += language.name + ":";
    for (std::string const& extension : language.extensions) text += " " + extension;
  }
  return text;
}

TEST(HostHelper, ReadsTheLanguagesTextByItsRules) {
  struct Case {
    char const* text;
    char const* shown;  // null: refused
  } const cases[] = {
      {"Qn\t.qn", "Qn: .qn"},
      {"Markdown\t.md .markdown\nText\t.txt\n", "Markdown: .md .markdown; Text: .txt"},
      {"Bare", "Bare:"},
      {"Archive\t.tar.gz", "Archive: .tar.gz"},
      {"", nullptr},
      {"\n", nullptr},
      {"\t.qn", nullptr},
      {"Qn\tqn", nullptr},
      {"Qn\t.", nullptr},
      {"Qn\t", nullptr},
      {"Qn\t.a  .b", nullptr},
      {"Qn\t.a .b ", nullptr},
      {"Qn\t.a/b", nullptr},
      {"Qn\t.a\tb", nullptr},
      {"Qn\t.qn\n\nOther\t.o", nullptr},
  };
  for (Case const& item : cases) {
    // Starting with one language in the list tests two rules at once: a text that reads is added
    // after what is there, and a refused text adds nothing. "Qn\t.qn\n\nOther\t.o" has a good
    // first line, yet the list must still show just "Kept: .k".
    std::vector<Quon::PluginLanguage> languages{{"Kept", {".k"}}};
    bool const read = Quon::ParsePluginLanguages(item.text, languages);
    EXPECT_EQ(item.shown != nullptr, read) << '"' << item.text << '"';
    EXPECT_EQ(item.shown ? std::string("Kept: .k; ") + item.shown : "Kept: .k", Show(languages))
        << '"' << item.text << '"';
  }
}

TEST(HostHelper, NamesPluginFilesAbsolutely) {
  std::string problem;
  std::string const here = fs::current_path().string();
  EXPECT_EQ("/plugins/libquon-lang.so", Quon::PluginFile("/plugins", "quon-lang", problem));
  // A name that already ends in ".so" is used as it stands, with no "lib" put before it, and the
  // folder's trailing slash is not doubled.
  EXPECT_EQ("/plugins/other.so", Quon::PluginFile("/plugins/", "other.so", problem));
  // A name with a slash in it is a path of its own: it is resolved against the current directory,
  // and the folder plays no part.
  EXPECT_EQ(here + "/libx.so", Quon::PluginFile("/plugins", "./libx.so", problem));
  // An absolute path also ignores the folder, and "b/.." cancels out.
  EXPECT_EQ("/a/c/lib.so", Quon::PluginFile("/plugins", "/a/b/../c/lib.so", problem));
  EXPECT_EQ(here + "/rel/libquon-lang.so", Quon::PluginFile("rel", "quon-lang", problem));
  // The five calls share `problem`, and none of them may leave a message in it.
  EXPECT_EQ("", problem);
}

TEST(HostHelper, OpenRefusesWhatIsNoPluginOfThisVersion) {
  struct Case {
    std::string path;
    std::string problem;
  } const cases[] = {
      {"/nowhere/libx.so",
       "cannot load plug-in: /nowhere/libx.so: cannot open shared object "
       "file: No such file or directory"},
      {QUON_TEST_NO_ENTRY,
       "'" QUON_TEST_NO_ENTRY "' is not a Quon plug-in: it has no quon_plugin_version entry point"},
      {QUON_TEST_WRONG_VERSION, "plug-in '" QUON_TEST_WRONG_VERSION
                                "' was built for Quon major version 1, but this host uses major "
                                "version 0"},
  };
  for (Case const& item : cases) {
    std::string problem;
    Quon::Plugin plugin = Quon::Plugin::Open(item.path, problem);
    EXPECT_FALSE(plugin);
    // This must come before GetLibrary below, which replaces the message with its own.
    EXPECT_EQ(item.problem, problem);
    // A refused Open gives an empty handle that can still be asked: its path is empty and its
    // library null.
    EXPECT_EQ("", plugin.GetPath());
    EXPECT_EQ(nullptr, plugin.GetLibrary(problem));
    EXPECT_EQ("no plug-in is loaded", problem);
  }
  std::string problem;
  // Here a bare name is looked up in the folder, "nosuch" as "libnosuch.so", and the message names
  // the file looked for instead of giving the loader's own words.
  EXPECT_FALSE(Quon::Plugin::OpenNamed(QUON_TEST_PLUGIN_FOLDER, "nosuch", problem));
  EXPECT_EQ("no plug-in 'nosuch' in the plug-in folder (there is no '" QUON_TEST_PLUGIN_FOLDER
            "/libnosuch.so')",
            problem);
}

// Whether the shared object at `path` is loaded in this process now.
bool Loaded(std::string const& path) {
  // RTLD_NOLOAD loads nothing: it gives a handle only if the object is already in the process.
  // That handle counts as one more use, so without the dlclose below, asking would itself keep the
  // object loaded and the later checks for unloading would fail.
  void* object = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (object) dlclose(object);
  return object != nullptr;
}

TEST(HostHelper, CopiesShareOnePluginThatGoesWithTheLast) {
  // The thrower behaves unless asked to throw, and has no symbols that
  // would keep it loaded for ever (as libstdc++'s unique ones keep sums).
  std::string const path = fs::canonical(QUON_TEST_THROWER).string();
  // If something else already held the object, it would stay loaded after the Reset below, and the
  // test could not tell whether the last copy unloads it.
  ASSERT_FALSE(Loaded(path));
  std::string problem;
  Quon::Plugin plugin = Quon::Plugin::Open(path, problem);
  ASSERT_TRUE(plugin) << problem;
  EXPECT_EQ(path, plugin.GetPath());
  EXPECT_EQ(QUON_VERSION_MAJOR, plugin.GetMajor());
  EXPECT_EQ("", plugin.GetAbout());  // it gives none
  std::vector<Quon::PluginLanguage> languages;
  EXPECT_TRUE(plugin.GetLanguages(languages, problem));
  EXPECT_TRUE(languages.empty());
  {
    // The objects made after `copy` in this block are destroyed before it, in reverse order, so
    // the interpreter goes while the plug-in is still loaded; the outer handle holds it as well.
    Quon::Plugin copy = plugin;
    EXPECT_EQ(2, plugin.GetUsers());
    Quon::Library* library = copy.GetLibrary(problem);
    ASSERT_NE(nullptr, library) << problem;
    EXPECT_EQ(library, plugin.GetLibrary(problem));
    Quon::Handle<Quon::Interpreter> interpreter = copy.NewInterpreter(problem);
    ASSERT_NE(nullptr, interpreter) << problem;
    auto module = Quon::Adopt(new Quon::Module("sums", ""));
    module->SetText("1 + 2\n");
    EXPECT_TRUE(interpreter->Compile(*module));
  }
  EXPECT_EQ(1, plugin.GetUsers());
  EXPECT_TRUE(Loaded(path));
  // This was the last user, so the handle turns empty and the object leaves the process at once.
  plugin.Reset();
  EXPECT_FALSE(plugin);
  EXPECT_FALSE(Loaded(path));

  // A handshake that fails unloads what it loaded.
  std::string const old = fs::canonical(QUON_TEST_WRONG_VERSION).string();
  EXPECT_FALSE(Quon::Plugin::Open(old, problem));
  EXPECT_FALSE(Loaded(old));
}

TEST(HostHelper, MakesEachCallThroughTheGuard) {
  std::vector<std::string> calls;
  // A guard gets the name of the call and the call itself, must make it, and returns true when it
  // came back without a throw.
  auto guard = [&calls](char const* what, auto&& call) {
    calls.emplace_back(what);
    call();
    return true;
  };
  std::string problem;
  Quon::Plugin plugin = Quon::Plugin::Open(QUON_TEST_SUMS, problem, guard);
  plugin.GetAbout(guard);
  std::vector<Quon::PluginLanguage> languages;
  plugin.GetLanguages(languages, problem, guard);
  plugin.NewInterpreter(problem, guard);
  plugin.NewInterpreter(problem, guard);  // the library object is asked for once
  plugin.Reset(guard);
  // The list is compared in order, so an added, dropped or swapped call fails the test.
  // "quon_plugin_library" stands once although two interpreters are made.
  std::vector<std::string> const expected = {
      "quon_plugin_version", "quon_plugin_about", "quon_plugin_languages",
      "quon_plugin_library", "QueryInterface",    "Release",
      "NewInterpreter",      "NewInterpreter",    "Release"};
  EXPECT_EQ(expected, calls);
  EXPECT_EQ("", problem);

  // A guard that reports a throw (returns false) stops the operation, and
  // leaves the problem to the guard.
  calls.clear();
  // This guard never makes the call it is given; it just notes the name. One recorded name
  // therefore shows that Open tried nothing further.
  auto refuse = [&calls](char const* what, auto&&) {
    calls.emplace_back(what);
    return false;
  };
  EXPECT_FALSE(Quon::Plugin::Open(QUON_TEST_SUMS, problem, refuse));
  EXPECT_EQ(std::vector<std::string>{"quon_plugin_version"}, calls);
  EXPECT_EQ("", problem);
}

// A folder of links to plug-ins, made for one test.
class Folder {
 public:
  explicit Folder(std::string const& name) : path_(fs::path(QUON_TEST_WORK) / name) {
    // Links left by a run that was cut short would make create_symlink throw on a name that
    // exists, so the folder starts empty. Whatever was under this name is deleted, so no two tests
    // running together may share one.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  // The destructor deletes the folder, so a copy would take it away from under the other object.
  Folder(Folder const&) = delete;
  Folder& operator=(Folder const&) = delete;
  void Link(std::string const& target, std::string const& name) const {
    // The target need not exist, which lets a test make a dangling link.
    fs::create_symlink(target, path_ / name);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

TEST(HostHelper, RegistryPicksThePluginOfAnExtension) {
  Quon::PluginRegistry registry;
  std::string problem;
  ASSERT_TRUE(registry.Scan(QUON_TEST_PLUGIN_FOLDER, problem)) << problem;
  std::vector<std::string> files;
  for (auto const& entry : registry.GetEntries()) {
    files.push_back(fs::path(entry.path).filename().string());
    EXPECT_TRUE(entry.plugin) << entry.problem;
  }
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
  // The extension is taken from the file's own name, and its case counts: "main.QN" finds nothing,
  // ".qn" is a name without an extension, and the dot in "dir.qn/file" belongs to the directory.
  struct Case {
    char const* file;
    char const* about;  // null: no plug-in
  } const cases[] = {
      {"dir/main.qn", "Qn 0.1.0"},
      {"main.qn", "Qn 0.1.0"},
      {"x/totals.sums", "sums 1.0"},
      {"main.QN", nullptr},
      {"notes.txt", nullptr},
      {"qn", nullptr},
      {".qn", nullptr},
      {"dir.qn/file", nullptr},
  };
  for (Case const& item : cases) {
    auto const* entry = registry.FindFile(item.file);
    EXPECT_EQ(item.about != nullptr, entry != nullptr) << item.file;
    // A mismatch is already reported above; this keeps the comparison from reading through a null
    // pointer.
    if (entry && item.about) {
      EXPECT_EQ(item.about, entry->about) << item.file;
    }
  }
  ASSERT_NE(nullptr, registry.FindExtension(".qn"));
  EXPECT_EQ("Qn: .qn", Show(registry.FindExtension(".qn")->languages));
  // Qn stops a run on request; sums has no such entry point.
  EXPECT_NE(nullptr, registry.FindExtension(".qn")->plugin.GetInterrupt());
  EXPECT_EQ(nullptr, registry.FindExtension(".sums")->plugin.GetInterrupt());
}

TEST(HostHelper, RegistryKeepsWhatFailedWithItsProblem) {
  // The links are made in another order than the one expected below, where the entries stand
  // sorted by file name: libnot, libold, libsums.
  Folder folder("registry");
  folder.Link(QUON_TEST_WRONG_VERSION, "libold.so");
  folder.Link(QUON_TEST_NO_ENTRY, "libnot.so");
  folder.Link(QUON_TEST_SUMS, "libsums.so");
  folder.Link(QUON_TEST_SUMS, "notes.txt");      // not a plug-in's name: skipped
  folder.Link("/nowhere/lib.so", "libgone.so");  // a dangling link: skipped
  Quon::PluginRegistry registry;
  std::string problem;
  ASSERT_TRUE(registry.Scan(folder.path(), problem)) << problem;
  std::ostringstream shown;
  for (auto const& entry : registry.GetEntries()) {
    shown << fs::path(entry.path).filename().string() << " [" << entry.about << "] ["
          << Show(entry.languages) << "] " << (entry.plugin ? "open" : "closed") << " "
          << entry.problem << '\n';
  }
  std::string const base = folder.path() + "/";
  // A plug-in that failed keeps its entry, with its problem but no about text or languages. The
  // problem names the link in this folder, not the file it points to. The line of libsums.so ends
  // in a space because its problem is empty.
  EXPECT_EQ("libnot.so [] [] closed '" + base +
                "libnot.so' is not a Quon plug-in: it has no quon_plugin_version entry point\n"
                "libold.so [] [] closed plug-in '" +
                base +
                "libold.so' was built for Quon major version 1, but this host uses major "
                "version 0\n"
                "libsums.so [sums 1.0] [sums: .sums] open \n",
            shown.str());
  EXPECT_EQ(base + "libsums.so", registry.FindFile("a.sums")->path);

  // A scan that fails also drops the three entries of the scan before it.
  EXPECT_FALSE(registry.Scan(base + "nowhere", problem));
  EXPECT_EQ("cannot read the plug-in folder '" + base + "nowhere' (No such file or directory)",
            problem);
  EXPECT_TRUE(registry.GetEntries().empty());
}

}  // namespace
