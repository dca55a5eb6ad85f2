#pragma once
// Console reporter that also keeps each benchmark's time per iteration, so a program can print
// its ratio against the limit after the runs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tessaloy::bench {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // in each benchmark's own unit
};

}  // namespace tessaloy::bench
