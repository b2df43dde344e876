// SPDX-License-Identifier: MIT
// DefaultEnvironment against a std::map<std::string, void*> keyed by the
// same three parts joined with NUL bytes, over 100,000 bindings (25,000 names
// with four signatures each, in random order): AddValue, GetValue and the
// name query GetSignatures(name). The two sides run in alternating passes;
// the program ends by printing the ratio of the median passes of each
// operation, the environment's time over the map's (target: at most 1.05),
// and their geometric mean.
#include <benchmark/benchmark.h>
#include <quon/symbols.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ratios.h"

namespace {

constexpr int kBindings = 100000;
constexpr int kPerName = 4;  // bindings that share one name
constexpr int kNames = kBindings / kPerName;

struct Inputs {
  std::vector<std::string> names;           // kNames distinct names
  std::vector<Quon::Signature> signatures;  // kBindings, shuffled
  std::vector<std::string> keys;            // the same bindings as joined keys
};

Inputs const& GetInputs() {
  static Inputs const inputs = [] {
    Inputs built;
    std::mt19937 random(12345);
    for (int i = 0; i < kNames; ++i) {
      built.names.push_back("identifier_" + std::to_string(random() % 1000000) + "_" +
                            std::to_string(i));
    }
    char const* const types[kPerName] = {"f", "(num)num", "num", "list"};
    char const* const modules[kPerName] = {"math", "math", "core", "collections"};
    for (std::string const& name : built.names) {
      for (int j = 0; j < kPerName; ++j) {
        built.signatures.emplace_back(name, types[j], modules[j]);
        built.keys.push_back(name + '\0' + types[j] + '\0' + modules[j]);
      }
    }
    std::vector<int> order(kBindings);
    for (int i = 0; i < kBindings; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    Inputs shuffled;
    shuffled.names = built.names;
    std::shuffle(shuffled.names.begin(), shuffled.names.end(), random);
    for (int i : order) {
      shuffled.signatures.push_back(built.signatures[i]);
      shuffled.keys.push_back(built.keys[i]);
    }
    return shuffled;
  }();
  return inputs;
}

Quon::Value const* SharedValue() {
  static Quon::Value const value;
  return &value;
}

using Peer = std::map<std::string, void*>;

void Fill(Quon::DefaultEnvironment& environment) {
  for (Quon::Signature const& signature : GetInputs().signatures) {
    environment.AddValue(signature, SharedValue());
  }
}

void Fill(Peer& peer) {
  void* const value = const_cast<Quon::Value*>(SharedValue());
  for (std::string const& key : GetInputs().keys) peer.emplace(key, value);
}

// The operations, each over all inputs once.
void LookUpAll(Quon::DefaultEnvironment const& environment) {
  for (Quon::Signature const& signature : GetInputs().signatures) {
    Quon::Value const* value = nullptr;
    benchmark::DoNotOptimize(environment.GetValue(signature, value));
    benchmark::DoNotOptimize(value);
  }
}

void LookUpAll(Peer const& peer) {
  for (std::string const& key : GetInputs().keys) {
    auto const found = peer.find(key);
    void* value = nullptr;
    bool const bound = found != peer.end();
    if (bound) value = found->second;
    benchmark::DoNotOptimize(bound);
    benchmark::DoNotOptimize(value);
  }
}

void CountAllNames(Quon::DefaultEnvironment const& environment) {
  for (std::string const& name : GetInputs().names) {
    benchmark::DoNotOptimize(environment.GetSignatures(name));
  }
}

// The same search on the peer: the least key of a name is the name followed
// by two NULs, and the keys of one name are those that begin with the name
// and one NUL.
void CountAllNames(Peer const& peer) {
  for (std::string const& name : GetInputs().names) {
    std::string probe(name);
    probe.append(2, '\0');
    unsigned int count = 0;
    for (auto it = peer.lower_bound(probe); it != peer.end(); ++it) {
      std::string const& key = it->first;
      if (key.size() <= name.size() || key[name.size()] != '\0' ||
          key.compare(0, name.size(), name) != 0) {
        break;
      }
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
}

template <class Operation>
double SecondsOf(Operation&& operation) {
  auto const start = std::chrono::steady_clock::now();
  operation();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// Each iteration runs one pass of the environment and then one pass of the
// map, each returning the seconds of its measured part, so that whatever else
// the machine does falls on both alike; the counters are the median passes
// (in ms) and their ratio.
template <class Mine, class Theirs>
void Compare(benchmark::State& state, Mine&& mine, Theirs&& theirs, std::size_t items) {
  std::vector<double> mine_times, their_times;
  for (auto _ : state) {
    mine_times.push_back(mine());
    their_times.push_back(theirs());
  }
  double const mine_median = Median(mine_times);
  double const their_median = Median(their_times);
  state.counters["environment_ms"] = mine_median * 1e3;
  state.counters["map_ms"] = their_median * 1e3;
  state.counters["ratio"] = mine_median / their_median;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
}

// Filling an empty table; emptying it again is not measured.
void AddValue(benchmark::State& state) {
  Compare(
      state,
      [] {
        Quon::DefaultEnvironment environment;
        return SecondsOf([&] { Fill(environment); });
      },
      [] {
        Peer peer;
        return SecondsOf([&] { Fill(peer); });
      },
      kBindings);
}

void GetValue(benchmark::State& state) {
  Quon::DefaultEnvironment environment;
  Fill(environment);
  Peer peer;
  Fill(peer);
  Compare(
      state, [&] { return SecondsOf([&] { LookUpAll(environment); }); },
      [&] { return SecondsOf([&] { LookUpAll(peer); }); }, kBindings);
}

void GetSignatures(benchmark::State& state) {
  Quon::DefaultEnvironment environment;
  Fill(environment);
  Peer peer;
  Fill(peer);
  Compare(
      state, [&] { return SecondsOf([&] { CountAllNames(environment); }); },
      [&] { return SecondsOf([&] { CountAllNames(peer); }); }, kNames);
}

BENCHMARK(AddValue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(GetValue)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(GetSignatures)->Unit(benchmark::kMillisecond)->MinTime(3);

// Keeps the median passes of every case next to the console output.
class PassReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (Run const& run : runs) {
      auto const mine = run.counters.find("environment_ms");
      auto const theirs = run.counters.find("map_ms");
      if (run.error_occurred || mine == run.counters.end() || theirs == run.counters.end()) {
        continue;
      }
      passes[run.run_name.function_name] = {mine->second.value, theirs->second.value};
    }
  }

  std::map<std::string, std::pair<double, double>> passes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PassReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  quon_bench::Family family(
      "DefaultEnvironment against std::map<std::string, void*>, median passes");
  for (char const* operation : {"AddValue", "GetValue", "GetSignatures"}) {
    auto const found = reporter.passes.find(operation);
    if (found == reporter.passes.end()) {
      family.Skip(operation, "filtered out");
      continue;
    }
    family.Add(operation, found->second.first, found->second.second, 1.05);
  }
  family.PrintMean();
  benchmark::Shutdown();
  return 0;
}
