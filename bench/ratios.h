// Shared by the benchmark programs: prints the usual console table and then
// how the library's figures compare with those of its peers, as ratios.
#ifndef QUON_BENCH_RATIOS_H
#define QUON_BENCH_RATIOS_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quon_bench {

// The console reporter, keeping the time per iteration of every benchmark
// (the best of its repetitions) for the comparison printed at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      double const seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto const known = times_.find(run.benchmark_name());
      if (known == times_.end() || seconds < known->second) times_[run.benchmark_name()] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of the benchmark called `name`; 0 if it did not run.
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
      std::printf("  %-34s vs %-34s not measured\n", ours.c_str(), peer.c_str());
      return;
    }
    double const ratio = theirs / mine;
    std::printf("  %-34s vs %-34s %7.2fx as fast", ours.c_str(), peer.c_str(), ratio);
    if (target > 0) std::printf("  (target %.2fx: %s)", target, ratio >= target ? "met" : "MISSED");
    std::printf("\n");
  }

 private:
  std::map<std::string, double> times_;
};

// Runs the registered benchmarks with the collector, then `summary`.
inline int Main(int argc, char** argv, std::function<void(Collector const&)> const& summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\nComparison (time per iteration, peer / ours):\n");
  summary(collector);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quon_bench

#endif  // QUON_BENCH_RATIOS_H
