// SPDX-License-Identifier: MIT
// The JSON plug-in against the parsers users would pick instead:
// nlohmann::json::parse and RapidJSON's DOM (each when the machine has it;
// scripts/install-deps.sh --bench installs both). Two workloads, both made
// here from a fixed seed: one 50 MB document of mixed records, lists,
// numbers and strings, and 20,000 small documents of the same kinds, each
// parsed into a value of its own, all kept alive together.
//
// Time is what compiling takes up to the module's value (for the peers:
// parsing into their DOM); giving the values back is not timed. Memory is
// the peak a compile adds to the process: the largest resident size while
// the values are made and live, minus the resident size before, with the
// text already in memory (once) on every side. Every measurement runs in a fresh child
// process, the three parsers one after another, round by round, and each
// figure is the best of its rounds. Ratios are Quon's figure over the
// peer's: below 1, Quon does better.
//
//   build-release/bench/quon_json_bench [ROUNDS]
#include <dlfcn.h>
#include <quon/plugin.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ratios.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define QUON_HAVE_NLOHMANN 1
#endif
#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#define QUON_HAVE_RAPIDJSON 1
#endif

namespace {

// The same numbers on every run.
class Random {
 public:
  std::uint64_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_ >> 33;
  }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

// One record of the kinds a service exchanges: numbers of every form,
// short and longer strings (some with escapes and non-ASCII text), a list
// of strings, a list of numbers, a nested record, booleans and null.
void AppendRecord(std::string& out, Random& random, std::uint64_t id) {
  static char const* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                                      "zeta",  "eta",  "theta", "iota",  "kappa"};
  char number[64];
  out += "{\"id\":";
  out += std::to_string(id);
  out += ",\"name\":\"user-";
  out += std::to_string(random.Below(1000000));
  out += "\",\"email\":\"someone";
  out += std::to_string(random.Below(100000));
  out += "@example.com\",\"score\":";
  std::snprintf(number, sizeof number, "%.3f",
                static_cast<double>(random.Below(2000000)) / 1000.0 - 1000.0);
  out += number;
  out += ",\"ratio\":";
  std::snprintf(number, sizeof number, "%.17g", static_cast<double>(random.Next()) / 1e12);
  out += number;
  out += ",\"active\":";
  out += random.Below(2) ? "true" : "false";
  out += ",\"tags\":[";
  for (std::uint64_t i = 0, n = 1 + random.Below(4); i < n; ++i) {
    if (i) out += ',';
    out += '"';
    out += words[random.Below(10)];
    out += '"';
  }
  out += "],\"point\":{\"x\":";
  out += std::to_string(random.Below(10000));
  out += ",\"y\":-";
  out += std::to_string(random.Below(10000));
  out += ".5,\"label\":\"";
  out += words[random.Below(10)];
  out += "\"},\"history\":[";
  for (std::uint64_t i = 0, n = random.Below(8); i < n; ++i) {
    if (i) out += ',';
    std::snprintf(number, sizeof number, "%" PRIu64 ".%02" PRIu64 "e%d", random.Below(100),
                  random.Below(100), static_cast<int>(random.Below(20)) - 10);
    out += number;
  }
  out += "],\"note\":null,\"text\":\"";
  for (std::uint64_t i = 0, n = 2 + random.Below(10); i < n; ++i) {
    out += words[random.Below(10)];
    out += i % 4 == 3 ? "\\n" : " ";
  }
  out += random.Below(4) == 0 ? "caf\\u00e9 \\\"quoted\\\"\"}" : "caf\xC3\xA9 na\xC3\xAFve\"}";
}

// The 50 MB document: a record of metadata and a list of records.
std::string LargeDocument() {
  constexpr std::size_t kSize = 50u << 20;
  std::string out;
  out.reserve(kSize + 4096);
  Random random;
  out += "{\"version\":2,\"source\":\"generated\",\"items\":[";
  for (std::uint64_t id = 0; out.size() < kSize; ++id) {
    if (id) out += ",\n";
    AppendRecord(out, random, id);
  }
  out += "]}";
  return out;
}

constexpr std::size_t kSmallCount = 20000;

std::vector<std::string> SmallDocuments() {
  std::vector<std::string> out(kSmallCount);
  Random random;
  for (std::size_t i = 0; i < kSmallCount; ++i) AppendRecord(out[i], random, i);
  return out;
}

// The resident size now, in bytes (Linux).
double ResidentNow() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Forgets the largest resident size so far, so that the next `ResidentPeak`
// counts from now (Linux 4.0 and later).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The largest resident size since the last `ResetPeak`, in bytes.
double ResidentPeak() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib * 1024.0;
    }
  }
  return 0;
}

struct Figures {
  bool ok = false;
  double seconds = 0;     // the fastest parse
  double peak_bytes = 0;  // what the values added to the resident size
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A parser under test: `prepare` takes the texts in (and may drop the
// caller's copy), `parse` builds every value and keeps it, `release` gives
// the values back.
struct Side {
  std::function<void(std::vector<std::string>&)> prepare;
  std::function<bool()> parse;
  std::function<void()> release;
};

// Measures `side` on `texts` in this process: the first parse for memory,
// then `repeats` more for time.
Figures Measure(Side& side, std::vector<std::string> texts, int repeats) {
  Figures figures;
  side.prepare(texts);
  texts.clear();
  ResetPeak();
  double const before = ResidentNow();
  double start = Now();
  if (!side.parse()) return figures;
  double best = Now() - start;
  figures.peak_bytes = std::max(ResidentNow(), ResidentPeak()) - before;
  side.release();
  for (int i = 0; i < repeats; ++i) {
    start = Now();
    if (!side.parse()) return figures;
    best = std::min(best, Now() - start);
    side.release();
  }
  figures.ok = true;
  figures.seconds = best;
  return figures;
}

// Runs `measure` in a child process and brings its figures back.
Figures InChild(std::function<Figures()> const& measure) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  std::fflush(stdout);
  pid_t const child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(channel[0]);
    Figures const figures = measure();
    ssize_t const written = write(channel[1], &figures, sizeof figures);
    _exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
  }
  close(channel[1]);
  Figures figures;
  ssize_t const got = read(channel[0], &figures, sizeof figures);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof figures) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  return figures;
}

// The JSON plug-in, loaded as a host loads it.
class Plugin {
 public:
  explicit Plugin(char const* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    auto const entry =
        reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
    if (entry) library_ = entry();
  }
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;
  ~Plugin() {
    if (library_) library_->Release();
    if (handle_) dlclose(handle_);
  }
  Quon::Library* library() const { return library_; }

 private:
  void* handle_;
  Quon::Library* library_ = nullptr;
};

Side QuonSide(Plugin& plugin) {
  auto interpreter = Quon::Adopt(plugin.library()->NewInterpreter());
  auto modules = std::make_shared<std::vector<Quon::Handle<Quon::Module>>>();
  Side side;
  side.prepare = [modules](std::vector<std::string>& texts) {
    for (std::string& text : texts) {
      modules->push_back(Quon::Adopt(new Quon::Module("bench")));
      modules->back()->SetText(text);
      std::string().swap(text);
    }
  };
  side.parse = [modules, interpreter] {
    for (auto const& module : *modules) {
      if (!interpreter->Compile(*module)) return false;
      if (!Quon::FindValue(*module->GetExports(), "")) return false;
    }
    return true;
  };
  side.release = [modules] {
    for (auto const& module : *modules) module->SetState(Quon::NewState());
  };
  return side;
}

#if QUON_HAVE_NLOHMANN
Side NlohmannSide() {
  auto texts = std::make_shared<std::vector<std::string>>();
  auto values = std::make_shared<std::vector<nlohmann::json>>();
  Side side;
  side.prepare = [texts, values](std::vector<std::string>& given) {
    texts->swap(given);
    values->reserve(texts->size());
  };
  side.parse = [texts, values] {
    for (std::string const& text : *texts) values->push_back(nlohmann::json::parse(text));
    return true;
  };
  side.release = [values] { values->clear(); };
  return side;
}
#endif

#if QUON_HAVE_RAPIDJSON
Side RapidSide() {
  auto texts = std::make_shared<std::vector<std::string>>();
  auto values = std::make_shared<std::vector<rapidjson::Document>>();
  Side side;
  side.prepare = [texts, values](std::vector<std::string>& given) {
    texts->swap(given);
    values->reserve(texts->size());
  };
  side.parse = [texts, values] {
    for (std::string const& text : *texts) {
      values->emplace_back();
      values->back().Parse(text.data(), text.size());
      if (values->back().HasParseError()) return false;
    }
    return true;
  };
  side.release = [values] { values->clear(); };
  return side;
}
#endif

struct Workload {
  char const* name;
  std::function<std::vector<std::string>()> texts;
  int repeats;
};

}  // namespace

int main(int argc, char** argv) {
  int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  Plugin plugin(QUON_BENCH_JSON_PLUGIN);
  if (!plugin.library()) {
    std::fprintf(stderr, "json_bench: cannot load %s\n", QUON_BENCH_JSON_PLUGIN);
    return 1;
  }
  Workload const workloads[] = {
      {"one 50 MB document", [] { return std::vector<std::string>{LargeDocument()}; }, 2},
      {"20,000 small documents", SmallDocuments, 4},
  };
  struct Peer {
    char const* name;
    std::function<Side()> side;
    char const* missing;
  };
  std::vector<Peer> peers;
#if QUON_HAVE_NLOHMANN
  peers.push_back({"nlohmann::json::parse", NlohmannSide, nullptr});
#else
  peers.push_back({"nlohmann::json::parse", nullptr,
                   "nlohmann/json.hpp not found (Debian: nlohmann-json3-dev)"});
#endif
#if QUON_HAVE_RAPIDJSON
  peers.push_back({"RapidJSON DOM", RapidSide, nullptr});
#else
  peers.push_back(
      {"RapidJSON DOM", nullptr, "rapidjson/document.h not found (Debian: rapidjson-dev)"});
#endif

  for (Workload const& workload : workloads) {
    std::size_t bytes = 0;
    for (std::string const& text : workload.texts()) bytes += text.size();
    std::printf("\n%s (%.1f MB of text), best of %d rounds:\n", workload.name,
                static_cast<double>(bytes) / 1e6, rounds);
    Figures ours;
    std::vector<Figures> theirs(peers.size());
    auto keep_best = [](Figures& best, Figures const& now) {
      if (!now.ok) return;
      if (!best.ok) {
        best = now;
        return;
      }
      best.seconds = std::min(best.seconds, now.seconds);
      best.peak_bytes = std::min(best.peak_bytes, now.peak_bytes);
    };
    for (int round = 0; round < rounds; ++round) {
      keep_best(ours, InChild([&] {
                  Side side = QuonSide(plugin);
                  return Measure(side, workload.texts(), workload.repeats);
                }));
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].side) continue;
        keep_best(theirs[i], InChild([&] {
                    Side side = peers[i].side();
                    return Measure(side, workload.texts(), workload.repeats);
                  }));
      }
    }
    auto show = [](char const* name, Figures const& figures) {
      if (!figures.ok) {
        std::printf("  %-24s failed\n", name);
        return;
      }
      std::printf("  %-24s %8.1f ms  %8.1f MiB added\n", name, figures.seconds * 1e3,
                  figures.peak_bytes / (1 << 20));
    };
    show("Quon JSON plug-in", ours);
    for (std::size_t i = 0; i < peers.size(); ++i) {
      if (peers[i].side) show(peers[i].name, theirs[i]);
    }
    quon_bench::Family family(std::string("JSON, ") + workload.name);
    for (std::size_t i = 0; i < peers.size(); ++i) {
      bool const target = i == 0;  // the targets are against nlohmann's parse
      std::string const time_label = std::string("compile time / ") + peers[i].name;
      std::string const memory_label = std::string("peak memory / ") + peers[i].name;
      if (!peers[i].side) {
        family.Skip(time_label, peers[i].missing);
        family.Skip(memory_label, peers[i].missing);
        continue;
      }
      if (!ours.ok || !theirs[i].ok) {
        family.Skip(time_label, "a parse failed");
        continue;
      }
      family.Add(time_label, ours.seconds, theirs[i].seconds, target ? 1.0 : 0);
      family.Add(memory_label, ours.peak_bytes, theirs[i].peak_bytes, target ? 1.0 : 0);
    }
    family.PrintMean();
  }
  return 0;
}
