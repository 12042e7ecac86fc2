#pragma once
// What the frame benchmarks on Google Benchmark share: the reporter that keeps each case's
// fastest run, and the command line with the smoke run and the interleaved repetitions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench_frames {

class FastestRuns : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns_per_frame;  // the fastest run of each case
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      if (!ns_per_frame.contains(name) || t < ns_per_frame[name]) ns_per_frame[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// "--smoke" becomes a very short run; otherwise short runs of the cases are shuffled together
// `repetitions` times, so a burst of other work on the machine lands on every case alike.
// Flags given on the command line come after these and win.
inline std::vector<char*> benchmark_args(int argc, char** argv, const char* repetitions) {
  std::vector<char*> args(argv, argv + argc);
  static char smoke_flag[] = "--benchmark_min_time=0.01";
  static char run_time[] = "--benchmark_min_time=0.15";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static std::string repeat;
  repeat = std::string("--benchmark_repetitions=") + repetitions;
  bool smoke = false;
  for (auto& a : args)
    if (std::strcmp(a, "--smoke") == 0) {
      a = smoke_flag;
      smoke = true;
    }
  if (!smoke) args.insert(args.begin() + 1, {repeat.data(), run_time, interleave});
  return args;
}

}  // namespace bench_frames
