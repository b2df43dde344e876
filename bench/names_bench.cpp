// SPDX-License-Identifier: MIT
// The name table against the sets a plug-in would pick instead, on three
// corpora of identifiers: every identifier of the C++ standard library
// headers that come with the compiler; those of a script of about 1.2 million
// identifier tokens in a language that is not C++, generated here with a
// fixed seed; and the names of a generated program of 1,000,000 lines with
// 750,000 distinct names. Each corpus is interned in token order into a fresh
// table with `copy` true, as a lexer would, then looked up again on the full
// table. The table is called through `Quon::Names*`, as a plug-in calls it.
// Targets (Quon time / peer time): at most 1.2 against
// llvm::StringSet<llvm::BumpPtrAllocator>, below 1 against
// std::unordered_set<std::string>.
//
// The headers are found at run time: the first directory on the include
// path of `$CXX` (or `c++`) that holds <vector>, else the newest
// /usr/include/c++/<N>. Its files are read in sorted path order. Without
// them that corpus is skipped with a message.
#include <benchmark/benchmark.h>
#include <quon/runtime.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ratios.h"

#if defined(QUON_HAVE_LLVM)
#include <llvm/ADT/StringSet.h>
#include <llvm/Support/Allocator.h>
#endif

namespace {

namespace fs = std::filesystem;

bool HoldsVector(fs::path const& directory) {
  std::error_code error;
  return fs::is_regular_file(directory / "vector", error);
}

// The directories that `compiler -v` lists as its <...> include path.
std::vector<fs::path> IncludePath(std::string const& compiler) {
  std::vector<fs::path> path;
  std::string const command = compiler + " -E -x c++ - -v </dev/null 2>&1";
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return path;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(output);
  bool listing = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#include <...>", 0) == 0) {
      listing = true;
    } else if (line.rfind("End of search list", 0) == 0) {
      break;
    } else if (listing) {
      auto const first = line.find_first_not_of(' ');
      if (first != std::string::npos) path.emplace_back(line.substr(first));
    }
  }
  return path;
}

// The directory of the compiler's C++ standard library headers, or empty.
fs::path StandardHeaders() {
  char const* const cxx = std::getenv("CXX");
  for (fs::path const& directory : IncludePath(cxx != nullptr && *cxx ? cxx : "c++")) {
    if (HoldsVector(directory)) return directory;
  }
  fs::path newest;
  long newest_version = -1;
  std::error_code error;
  for (fs::directory_iterator it("/usr/include/c++", error), end; !error && it != end;
       it.increment(error)) {
    std::string const name = it->path().filename().string();
    long const version = std::strtol(name.c_str(), nullptr, 10);
    if (HoldsVector(it->path()) && version > newest_version) {
      newest = it->path();
      newest_version = version;
    }
  }
  return newest;
}

// Appends the identifiers of `text` in order, skipping comments, string and
// character literals and numbers, as a lexer would.
void Identifiers(std::string const& text, std::vector<std::string>& out) {
  auto const word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::size_t i = 0;
  std::size_t const n = text.size();
  while (i < n) {
    char const c = text[i];
    char const after = i + 1 < n ? text[i + 1] : '\0';
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t const start = i;
      while (i < n && word(text[i])) ++i;
      out.emplace_back(text, start, i - start);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < n && (word(text[i]) || text[i] == '.' || text[i] == '\'')) ++i;
    } else if (c == '/' && after == '/') {
      i = text.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (c == '/' && after == '*') {
      i = text.find("*/", i + 2);
      i = i == std::string::npos ? n : i + 2;
    } else if (c == '"' || c == '\'') {
      for (++i; i < n && text[i] != c && text[i] != '\n'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else {
      ++i;
    }
  }
}

// Every identifier of a corpus in token order, each as a NUL-terminated
// text in one buffer, so that all sets read their input alike.
struct Corpus {
  std::string title;
  std::string source;  // where the identifiers came from
  std::string texts;   // the identifiers, each followed by a NUL
  std::vector<std::uint32_t> starts;
  std::size_t distinct = 0;

  std::size_t size() const { return starts.size(); }
  char const* text(std::size_t i) const { return texts.data() + starts[i]; }
  std::size_t length(std::size_t i) const {
    std::size_t const end = i + 1 < starts.size() ? starts[i + 1] : texts.size();
    return end - starts[i] - 1;
  }
};

Corpus Collect(std::string title, std::string source, std::vector<std::string> const& tokens) {
  Corpus corpus{std::move(title), std::move(source), {}, {}, 0};
  for (std::string const& token : tokens) {
    corpus.starts.push_back(static_cast<std::uint32_t>(corpus.texts.size()));
    corpus.texts += token;
    corpus.texts += '\0';
  }
  corpus.distinct = std::unordered_set<std::string>(tokens.begin(), tokens.end()).size();
  return corpus;
}

Corpus HeaderCorpus() {
  fs::path const directory = StandardHeaders();
  std::vector<std::string> tokens;
  if (directory.empty())
    return Collect("C++ headers", "no C++ standard library headers found", tokens);
  std::vector<fs::path> files;
  for (auto const& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (fs::path const& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Identifiers(text, tokens);
  }
  return Collect("C++ headers", std::to_string(files.size()) + " files under " + directory.string(),
                 tokens);
}

// A script in a small dynamic language (indented blocks, `def`, `class`,
// `import`), generated with a fixed seed: about 1.2 million identifier
// tokens over some 45,000 distinct names of the usual shapes (snake_case,
// camelCase, capitalised class names, numbered temporaries), drawn with a
// Zipf-like skew, as identifiers of real code are.
Corpus ScriptCorpus() {
  std::mt19937 random(16);
  auto pick = [&random](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  char const* const consonants[] = {"b",  "c",  "d",  "f",  "g",  "h",  "k", "l", "m",
                                    "n",  "p",  "r",  "s",  "t",  "v",  "w", "z", "st",
                                    "tr", "ch", "sh", "th", "pr", "gr", "bl"};
  char const* const vowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou"};
  std::vector<std::string> words;
  std::unordered_set<std::string> seen_words;
  while (words.size() < 2500) {
    std::string word;
    for (std::size_t syllables = 1 + pick(3); syllables > 0; --syllables) {
      word += consonants[pick(std::size(consonants))];
      word += vowels[pick(std::size(vowels))];
    }
    if (pick(3) == 0) word += consonants[pick(13)];
    if (seen_words.insert(word).second) words.push_back(word);
  }
  auto capital = [](std::string word) {
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
  };
  std::vector<std::string> names;
  std::unordered_set<std::string> seen_names;
  while (names.size() < 60000) {
    std::string const& a = words[pick(words.size())];
    std::string const& b = words[pick(words.size())];
    std::string name;
    switch (pick(8)) {
      case 0:
        name = a;
        break;
      case 1:
      case 2:
        name = a + "_" + b;
        break;
      case 3:
        name = a + "_" + b + "_" + words[pick(words.size())];
        break;
      case 4:
        name = a + capital(b);
        break;
      case 5:
        name = capital(a) + capital(b);
        break;
      case 6:
        name = a + std::to_string(pick(100));
        break;
      default:
        name = "get_" + a;
        break;
    }
    if (seen_names.insert(name).second) names.push_back(name);
  }
  // Rank r is drawn with weight 1 / (r + 1).
  std::vector<double> weights(names.size());
  for (std::size_t r = 0; r < weights.size(); ++r) weights[r] = 1.0 / static_cast<double>(r + 1);
  std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
  auto name = [&]() -> std::string const& { return names[zipf(random)]; };
  char const* const locals[] = {"self", "i", "x", "n", "key", "value", "result", "args"};
  auto local = [&]() -> std::string { return locals[pick(std::size(locals))]; };

  std::string text;
  std::vector<std::string> tokens;
  while (tokens.size() < 1200000) {
    switch (pick(10)) {
      case 0:
        text += "from " + name() + " import " + name() + ", " + name() + "\n";
        break;
      case 1:
        text += "class " + capital(name()) + "(" + capital(name()) + "):\n";
        break;
      case 2:
        text += "def " + name() + "(self, " + name() + ", " + local() + "=None):\n";
        break;
      case 3:
        text += "    " + name() + " = " + local() + "." + name() + "(" + name() + ", " +
                std::to_string(pick(1000)) + ")\n";
        break;
      case 4:
        text += "    if " + name() + " and not " + local() + ": return " + name() + "\n";
        break;
      case 5:
        text += "    for " + local() + " in " + name() + "." + name() + "():\n        " + name() +
                "(" + local() + ", \"" + name() + " done\")\n";
        break;
      case 6:
        text += "    while " + local() + " < " + name() + ": " + local() + " += 1\n";
        break;
      default:
        text += "    return " + name() + "(" + local() + ") + " + local() + "." + name() + "\n";
        break;
    }
    if (text.size() > 1 << 16) {
      Identifiers(text, tokens);
      text.clear();
    }
  }
  Identifiers(text, tokens);
  return Collect("generated script", "seed 16", tokens);
}

// The names of a program of 1,000,000 lines in four-line groups, as the
// example language's benchmark compiles: per group a function, a binding
// that calls it, a string and a print, so 750,000 distinct names
// (f<i>, v<i>, s<i>) besides the keywords and the locals.
Corpus ProgramCorpus() {
  constexpr int kGroups = 250000;
  std::vector<std::string> tokens;
  tokens.reserve(kGroups * 22);
  for (int i = 0; i < kGroups; ++i) {
    std::string const n = std::to_string(i);
    std::string const f = "f" + n, v = "v" + n, s = "s" + n;
    tokens.insert(tokens.end(),
                  {"fn", f, "x", "if", "x", "then", "x", "else", "let", "y", "x", "y", "y"});
    tokens.insert(tokens.end(), {"let", v, f});
    if (i) tokens.push_back("v" + std::to_string(i - 1));
    tokens.insert(tokens.end(), {"let", s, "str", v, "print", s, v});
  }
  return Collect("750,000 names", "1,000,000 generated lines", tokens);
}

std::vector<Corpus> const& Corpora() {
  static std::vector<Corpus> const corpora = [] {
    std::vector<Corpus> made;
    made.push_back(HeaderCorpus());
    made.push_back(ScriptCorpus());
    made.push_back(ProgramCorpus());
    return made;
  }();
  return corpora;
}

void Count(benchmark::State& state, Corpus const& corpus) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}

// The sets under comparison, each with the same two operations: `Intern`
// returns the canonical text of a token, adding a copy when it is new;
// `Find` returns that of a token known to be present.
class QuonNames {
 public:
  QuonNames() : names_(Quon::Adopt(Quon::NewDefaultNames())) {}
  QuonNames(QuonNames const&) = delete;
  QuonNames& operator=(QuonNames const&) = delete;
  char const* Intern(char const* text, std::size_t) { return names_->GetName(text, true); }
  char const* Find(char const* text, std::size_t) { return names_->GetName(text, true); }

 private:
  Quon::Handle<Quon::Names> names_;
};

class UnorderedSet {
 public:
  char const* Intern(char const* text, std::size_t length) {
    key_.assign(text, length);
    return set_.insert(key_).first->c_str();
  }
  char const* Find(char const* text, std::size_t length) {
    key_.assign(text, length);
    return set_.find(key_)->c_str();
  }

 private:
  std::unordered_set<std::string> set_;
  std::string key_;  // reused, as a caller with a text and a length would
};

#if defined(QUON_HAVE_LLVM)
class StringSet {
 public:
  char const* Intern(char const* text, std::size_t length) {
    return set_.insert(llvm::StringRef(text, length)).first->getKeyData();
  }
  char const* Find(char const* text, std::size_t length) {
    return set_.find(llvm::StringRef(text, length))->getKeyData();
  }

 private:
  llvm::StringSet<llvm::BumpPtrAllocator> set_;
};
#endif

template <class Set>
void Intern(benchmark::State& state, Corpus const* corpus) {
  if (corpus->size() == 0) {
    state.SkipWithError(corpus->source.c_str());
    return;
  }
  for (auto _ : state) {
    Set set;
    for (std::size_t i = 0; i < corpus->size(); ++i) {
      benchmark::DoNotOptimize(set.Intern(corpus->text(i), corpus->length(i)));
    }
  }
  Count(state, *corpus);
}

template <class Set>
void Find(benchmark::State& state, Corpus const* corpus) {
  if (corpus->size() == 0) {
    state.SkipWithError(corpus->source.c_str());
    return;
  }
  Set set;
  for (std::size_t i = 0; i < corpus->size(); ++i) set.Intern(corpus->text(i), corpus->length(i));
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus->size(); ++i) {
      benchmark::DoNotOptimize(set.Find(corpus->text(i), corpus->length(i)));
    }
  }
  Count(state, *corpus);
}

struct Case {
  char const* name;
  void (*run)(benchmark::State&, Corpus const*);
};

std::vector<Case> const& Cases() {
  static std::vector<Case> const cases = {
    {"InternQuonNames", Intern<QuonNames>},
    {"InternUnorderedSet", Intern<UnorderedSet>},
#if defined(QUON_HAVE_LLVM)
    {"InternStringSet", Intern<StringSet>},
#endif
    {"LookupQuonNames", Find<QuonNames>},
    {"LookupUnorderedSet", Find<UnorderedSet>},
#if defined(QUON_HAVE_LLVM)
    {"LookupStringSet", Find<StringSet>},
#endif
  };
  return cases;
}

// The case name of `c` on corpus number `k`.
std::string CaseName(char const* c, std::size_t k) {
  return "BM_" + std::string(c) + "/corpus:" + std::to_string(k);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Corpus> const& corpora = Corpora();
  for (std::size_t k = 0; k < corpora.size(); ++k) {
    for (Case const& c : Cases()) {
      benchmark::RegisterBenchmark(CaseName(c.name, k).c_str(), c.run, &corpora[k])
          ->Unit(benchmark::kMillisecond)
          ->Apply(quon_bench::Compared);
    }
  }
  return quon_bench::Main(argc, argv, [&corpora](quon_bench::Collector const& times) {
    std::printf("\nCorpora:\n");
    Quon::DefaultNames::hash const hash;
    for (std::size_t k = 0; k < corpora.size(); ++k) {
      Corpus const& corpus = corpora[k];
      std::unordered_set<unsigned int> hashes;
      std::unordered_set<std::string> texts;
      for (std::size_t i = 0; i < corpus.size(); ++i) {
        if (texts.insert(corpus.text(i)).second) hashes.insert(hash(corpus.text(i)));
      }
      std::printf("  corpus:%zu %s (%s): %zu identifiers, %zu distinct, %zu distinct text hashes\n",
                  k, corpus.title.c_str(), corpus.source.c_str(), corpus.size(), corpus.distinct,
                  hashes.size());
    }
    for (char const* operation : {"Intern", "Lookup"}) {
      quon_bench::Family family(std::string("name table, ") + (operation[0] == 'I'
                                                                   ? "interning into a fresh table"
                                                                   : "lookup in the full table"));
      for (std::size_t k = 0; k < corpora.size(); ++k) {
        std::string const ours = CaseName((std::string(operation) + "QuonNames").c_str(), k);
#if defined(QUON_HAVE_LLVM)
        times.Compare(family, ours, CaseName((std::string(operation) + "StringSet").c_str(), k),
                      1.2);
#else
        family.Skip(ours + " / llvm::StringSet", "LLVM was not found");
#endif
        times.Compare(family, ours, CaseName((std::string(operation) + "UnorderedSet").c_str(), k),
                      1.0);
      }
      family.PrintMean();
    }
  });
}
