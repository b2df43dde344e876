// SPDX-License-Identifier: MIT
// The name table against the sets a plug-in would pick instead, on every
// identifier of the C++ standard library headers that come with the
// compiler: interned in token order with `copy` true as a lexer would, then
// looked up again on the full table. Target: faster than
// std::unordered_set<std::string> on both passes; llvm::StringSet<> is the
// bar after that. Also prints how long the table's chains get on this
// corpus.
//
// The headers are found at run time: the first directory on the include
// path of `$CXX` (or `c++`) that holds <vector>, else the newest
// /usr/include/c++/<N>. Its files are read in sorted path order.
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
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ratios.h"

#if defined(QUON_HAVE_LLVM)
#include <llvm/ADT/StringSet.h>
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

struct Corpus {
  fs::path directory;
  std::size_t files = 0;
  std::vector<std::string> tokens;    // every identifier, in token order
  std::vector<std::string> distinct;  // each identifier once
};

Corpus const& GetCorpus() {
  static Corpus const corpus = [] {
    Corpus built;
    built.directory = StandardHeaders();
    if (built.directory.empty()) return built;
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(built.directory)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    built.files = files.size();
    for (fs::path const& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string const text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      Identifiers(text, built.tokens);
    }
    std::unordered_set<std::string> seen(built.tokens.begin(), built.tokens.end());
    built.distinct.assign(seen.begin(), seen.end());
    std::sort(built.distinct.begin(), built.distinct.end());
    return built;
  }();
  return corpus;
}

// Skips the benchmark when there is no corpus; otherwise its tokens.
std::vector<std::string> const* Tokens(benchmark::State& state) {
  Corpus const& corpus = GetCorpus();
  if (corpus.tokens.empty()) {
    state.SkipWithError("no C++ standard library headers found");
    return nullptr;
  }
  return &corpus.tokens;
}

void Count(benchmark::State& state, std::vector<std::string> const& tokens) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tokens.size()));
}

void BM_InternQuonNames(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  for (auto _ : state) {
    Quon::Names* names = Quon::NewDefaultNames();
    for (std::string const& token : *tokens)
      benchmark::DoNotOptimize(names->GetName(token.c_str(), true));
    names->Detach();
  }
  Count(state, *tokens);
}
BENCHMARK(BM_InternQuonNames)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

void BM_InternUnorderedSet(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  for (auto _ : state) {
    std::unordered_set<std::string> names;
    for (std::string const& token : *tokens) {
      benchmark::DoNotOptimize(names.insert(token).first->c_str());
    }
  }
  Count(state, *tokens);
}
BENCHMARK(BM_InternUnorderedSet)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

#if defined(QUON_HAVE_LLVM)
void BM_InternStringSet(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  for (auto _ : state) {
    llvm::StringSet<> names;
    for (std::string const& token : *tokens) {
      benchmark::DoNotOptimize(names.insert(token).first->getKeyData());
    }
  }
  Count(state, *tokens);
}
BENCHMARK(BM_InternStringSet)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);
#endif

void BM_LookupQuonNames(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  Quon::Names* names = Quon::NewDefaultNames();
  for (std::string const& token : *tokens) names->GetName(token.c_str(), true);
  for (auto _ : state) {
    for (std::string const& token : *tokens)
      benchmark::DoNotOptimize(names->GetName(token.c_str(), true));
  }
  names->Detach();
  Count(state, *tokens);
}
BENCHMARK(BM_LookupQuonNames)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

void BM_LookupUnorderedSet(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  std::unordered_set<std::string> names(tokens->begin(), tokens->end());
  for (auto _ : state) {
    for (std::string const& token : *tokens) benchmark::DoNotOptimize(names.find(token)->c_str());
  }
  Count(state, *tokens);
}
BENCHMARK(BM_LookupUnorderedSet)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);

#if defined(QUON_HAVE_LLVM)
void BM_LookupStringSet(benchmark::State& state) {
  auto const* tokens = Tokens(state);
  if (tokens == nullptr) return;
  llvm::StringSet<> names;
  for (std::string const& token : *tokens) names.insert(token);
  for (auto _ : state) {
    for (std::string const& token : *tokens) {
      benchmark::DoNotOptimize(names.find(token)->getKeyData());
    }
  }
  Count(state, *tokens);
}
BENCHMARK(BM_LookupStringSet)->Unit(benchmark::kMillisecond)->Apply(quon_bench::Compared);
#endif

// The chains of the table once it holds the corpus. The table starts with
// 1,024 buckets and doubles them while it holds more than 4 names a bucket;
// it picks a bucket by the high bits of the text hash times 0x9E3779B9. The
// same figures for the low bits of the plain hash show why it mixes.
void PrintChains(Corpus const& corpus) {
  Quon::DefaultNames::hash const hash;
  std::size_t const size = corpus.distinct.size();
  unsigned int bits = 10;
  while ((std::size_t{1} << bits) * Quon::DefaultNames::hash::bucket_size < size) ++bits;
  std::size_t const count = std::size_t{1} << bits;
  auto const report = [&](char const* how, auto bucket_of) {
    std::vector<std::size_t> chains(count);
    for (std::string const& name : corpus.distinct) ++chains[bucket_of(hash(name.c_str()))];
    std::size_t used = 0;
    std::size_t longest = 0;
    double probes = 0;  // chain length met by a lookup of a present name
    for (std::size_t chain : chains) {
      used += chain != 0;
      longest = std::max(longest, chain);
      probes += static_cast<double>(chain) * static_cast<double>(chain);
    }
    std::printf(
        "  %-28s mean chain %.2f (non-empty buckets), %.2f (seen by a lookup), longest %zu\n", how,
        static_cast<double>(size) / static_cast<double>(used), probes / static_cast<double>(size),
        longest);
  };
  std::printf("\nCorpus: %zu files under %s, %zu identifiers, %zu distinct\n", corpus.files,
              corpus.directory.c_str(), corpus.tokens.size(), size);
  std::printf("Chains over %zu buckets (%.2f names a bucket):\n", count,
              static_cast<double>(size) / static_cast<double>(count));
  report("high bits of the mix:",
         [bits](std::uint32_t h) { return (h * 0x9E3779B9u) >> (32 - bits); });
  report("low bits of the plain hash:", [count](std::uint32_t h) { return h & (count - 1); });
}

}  // namespace

int main(int argc, char** argv) {
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& times) {
    times.Compare("BM_InternQuonNames", "BM_InternUnorderedSet", 1.0);
    times.Compare("BM_LookupQuonNames", "BM_LookupUnorderedSet", 1.0);
#if defined(QUON_HAVE_LLVM)
    times.Compare("BM_InternQuonNames", "BM_InternStringSet");
    times.Compare("BM_LookupQuonNames", "BM_LookupStringSet");
#else
    std::printf("  llvm::StringSet<>: skipped, LLVM was not found\n");
#endif
    Corpus const& corpus = GetCorpus();
    if (corpus.tokens.empty()) {
      std::printf("No C++ standard library headers found: nothing measured\n");
    } else {
      PrintChains(corpus);
    }
  });
}
