#pragma once
// What the benchmark programs share: a console reporter that also keeps each benchmark's time per
// iteration, so a program can print its ratio against the limit after the runs; interleaved runs; the
// median of rounds; the write callback of the bare libcurl loops; instruction counts of one round of each
// side under callgrind.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <cstddef>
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

// Runs the registered benchmarks with their repetitions interleaved at random, so that a busy machine
// weighs on the program's side and on the limit's side alike.
inline void RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (reporter) benchmark::RunSpecifiedBenchmarks(reporter);
  else benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// The median of rounds; 0 for none.
inline double Median(std::vector<double> rounds) {
  if (rounds.empty()) return 0;
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

// libcurl's write callback of the bare loops: appends to the std::string given as user data.
inline size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Wall time on a shared machine is noisy; instructions repeat exactly. The program runs itself again under
// callgrind with "--instruction-round=<round>" (which runs that one round and exits), counting only inside
// the function named by the pattern, on the thread that calls it (not the loopback server's). Nothing
// when valgrind cannot run.
inline std::optional<unsigned long long> RoundInstructions(const char* self, const std::string& round,
                                                           const std::string& functionPattern) {
  char folder[] = "/tmp/tessaloy_callgrind_XXXXXX";
  if (::mkdtemp(folder) == nullptr) return std::nullopt;
  const std::string out = std::string(folder) + "/callgrind.out";
  const std::string command = "valgrind --tool=callgrind --collect-atstart=no --toggle-collect='" + functionPattern +
                              "' --callgrind-out-file=" + out + " " + self + " --instruction-round=" + round +
                              " > /dev/null 2>&1";
  std::optional<unsigned long long> total;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(out);
    for (std::string line; std::getline(file, line);) {
      if (line.starts_with("totals: ") || line.starts_with("summary: ")) total = std::stoull(line.substr(line.find(' ') + 1));
    }
  }
  std::remove(out.c_str());
  ::rmdir(folder);
  return total;
}

// The round asked for by "--instruction-round=<round>", or "".
inline std::string InstructionRound(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--instruction-round=")) return argument.substr(20);
  }
  return "";
}

}  // namespace tessaloy::bench
