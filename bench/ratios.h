// SPDX-License-Identifier: MIT
// Shared by the benchmark programs: runs every case several times, shows the
// statistics of the repetitions, and then prints how the library's figures
// compare with those of its peers. Every comparison is a ratio of Quon's time
// over the peer's (below 1: Quon is faster), taken from the fastest
// repetitions (on a shared machine, noise only ever adds time), and every
// family of comparisons ends with the geometric mean of its ratios.
//
//   quon_bench::Family family("name table");
//   family.Add("intern", ours_seconds, peer_seconds, 1.2);
//   family.PrintMean();
#ifndef QUON_BENCH_RATIOS_H
#define QUON_BENCH_RATIOS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quon_bench {

// The geometric mean of positive ratios; 0 for none.
inline double GeometricMean(std::vector<double> const& ratios) {
  if (ratios.empty()) return 0;
  double logs = 0;
  for (double ratio : ratios) logs += std::log(ratio);
  return std::exp(logs / static_cast<double>(ratios.size()));
}

// One family of comparisons, printed as they are added: each line is the
// ratio of Quon's time over the peer's and, when a target is given (the
// largest ratio wanted), whether it is met. `PrintMean` ends the family with
// the geometric mean of its ratios. Skipped comparisons (a peer the machine
// lacks) are printed with their reason and left out of the mean.
class Family {
 public:
  explicit Family(std::string title) : title_(std::move(title)) {
    std::printf("\n%s (Quon time / peer time, below 1 = Quon faster):\n", title_.c_str());
  }

  // Adds the comparison `label` of Quon's `ours` with the peer's `theirs`,
  // both in the same unit; `target` 0 means none.
  void Add(std::string const& label, double ours, double theirs, double target = 0) {
    if (!(ours > 0) || !(theirs > 0)) {
      Skip(label, "not measured");
      return;
    }
    double const ratio = ours / theirs;
    ratios_.push_back(ratio);
    std::printf("  %6.3f  %s", ratio, label.c_str());
    if (target > 0) {
      bool const met = ratio <= target;
      all_met_ = all_met_ && met;
      std::printf("  (target <= %.2f: %s)", target, met ? "met" : "MISSED");
    }
    std::printf("\n");
  }

  void Skip(std::string const& label, std::string const& why) {
    std::printf("   skip   %s: %s\n", label.c_str(), why.c_str());
  }

  double Mean() const { return GeometricMean(ratios_); }
  bool AllMet() const { return all_met_; }

  void PrintMean() const {
    if (ratios_.empty()) {
      std::printf("  geometric mean of %s: nothing measured\n", title_.c_str());
      return;
    }
    std::printf("  %6.3f  geometric mean of %s over %zu ratios%s\n", Mean(), title_.c_str(),
                ratios_.size(), all_met_ ? "" : " (some targets missed)");
  }

 private:
  std::string title_;
  std::vector<double> ratios_;
  bool all_met_ = true;
};

// Registers a case for comparison: 5 repetitions, shown as their statistics
// plus the fastest ("min"), which the ratios use.
//
//   BENCHMARK(BM_Mine)->Apply(quon_bench::Compared);
inline void Compared(benchmark::internal::Benchmark* bench) {
  bench->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics(
      "min", [](std::vector<double> const& values) {
        return *std::min_element(values.begin(), values.end());
      });
}

// The console reporter, keeping the fastest time per iteration of every case
// for the comparisons printed at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool const fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (!single && !fastest) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      times_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of the case called `name`; 0 if it did not run.
  double Seconds(std::string const& name) const {
    auto const known = times_.find(name);
    return known == times_.end() ? 0 : known->second;
  }

  // Adds to `family` the ratio of case `ours` over case `peer`.
  void Compare(Family& family, std::string const& ours, std::string const& peer,
               double target = 0) const {
    family.Add(ours + " / " + peer, Seconds(ours), Seconds(peer), target);
  }

 private:
  std::map<std::string, double> times_;
};

// Initialises Google Benchmark from the command line, with the repetitions of
// all cases interleaved at random unless the command line says otherwise, so
// that a slow spell of the machine does not favour one. False when the
// command line holds an argument the library does not know (reported).
inline bool InitializeInterleaved(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  char const* const flag = "--benchmark_enable_random_interleaving";
  if (std::none_of(arguments.begin(), arguments.end(),
                   [&](char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; })) {
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
  }
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

// Runs the registered cases with the collector, then `summary`.
inline int Main(int argc, char** argv, std::function<void(Collector const&)> const& summary) {
  if (!InitializeInterleaved(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  summary(collector);
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quon_bench

#endif  // QUON_BENCH_RATIOS_H
