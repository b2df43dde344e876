// SPDX-License-Identifier: MIT
// Shared by the benchmark programs: runs every case several times, shows the
// statistics of the repetitions, and then prints how the library's figures
// compare with those of its peers, as ratios of the fastest repetitions (on
// a shared machine, noise only ever adds time).
#ifndef QUON_BENCH_RATIOS_H
#define QUON_BENCH_RATIOS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quon_bench {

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
// for the comparison printed at the end.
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

  // Prints how many times as fast `ours` ran as `peer`, and whether that
  // meets `target` (a ratio; 0 for none).
  void Compare(std::string const& ours, std::string const& peer, double target = 0) const {
    double const mine = Seconds(ours);
    double const theirs = Seconds(peer);
    if (mine == 0 || theirs == 0) {
      std::printf("  not measured  %s vs %s\n", ours.c_str(), peer.c_str());
      return;
    }
    double const ratio = theirs / mine;
    std::printf("  %7.2fx  %s vs %s", ratio, ours.c_str(), peer.c_str());
    if (target > 0) std::printf("  (target %.2fx: %s)", target, ratio >= target ? "met" : "MISSED");
    std::printf("\n");
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the registered cases with the collector, then `summary`. The
// repetitions of all cases are interleaved at random unless the command line
// says otherwise, so that a slow spell of the machine does not favour one.
inline int Main(int argc, char** argv, std::function<void(Collector const&)> const& summary) {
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
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nHow many times as fast (fastest time per iteration of the peer / ours):\n");
  summary(collector);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quon_bench

#endif  // QUON_BENCH_RATIOS_H
