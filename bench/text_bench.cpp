// AllTextsBetween over a 1 MB page with 1,000 pieces, against the bare string_view::find loop that
// does the same extraction (the limit: at most 1.2 times its time).
#include <benchmark/benchmark.h>

#include "times_reporter.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/event_pump.hpp"
#include "support/text.hpp"

namespace {

constexpr std::string_view kStart = "<td class=\"receiver\">";
constexpr std::string_view kEnd = "</td>";

// Built once, on first use. Before each piece the text is padded to at least (piece + 1) * 1040
// bytes, so piece 0 follows byte 1,040 and piece 999 follows byte 1,040,000, spreading the matches
// evenly. The filler has its own td cells and end markers but never the start marker, so it adds
// near misses without changing the count.
const std::string& Page() {
  static const std::string page = [] {
    const std::string filler =
        "<tr><td class=\"id\">2024010112345</td><td>paid</td><td><a href=\"/detail?id=1\">detail</a></td></tr>\r\n";
    std::string text;
    text.reserve(1 << 20);
    for (int piece = 0; piece < 1000; ++piece) {
      while (text.size() < static_cast<size_t>(piece + 1) * 1040) text += filler;
      text += kStart;
      text += "张三,13800000000,浙江省 杭州市 西湖区 文三路 " + std::to_string(piece) + ",310000";
      text += kEnd;
    }
    while (text.size() < (1 << 20)) text += filler;
    return text;
  }();
  return page;
}

void FindLoop(benchmark::State& state) {
  const std::string_view page = Page();
  for (auto _ : state) {
    std::vector<std::string> results;
    size_t pos = 0;
    for (;;) {
      const size_t start = page.find(kStart, pos);
      if (start == std::string_view::npos) break;
      // Moves past the start marker, so that the piece begins here and the next search cannot find
      // the same marker again.
      pos = start + kStart.size();
      const size_t end = page.find(kEnd, pos);
      if (end == std::string_view::npos) break;
      // Copies the piece into an owned string, so the loop pays for allocation as well as
      // searching.
      results.emplace_back(page.substr(pos, end - pos));
    }
    benchmark::DoNotOptimize(results.data());
    if (results.size() != 1000) state.SkipWithError("wrong piece count");
  }
}

void AllTexts(benchmark::State& state) {
  for (auto _ : state) {
    tessaloy::AllTextsBetweenParams params{.source = Page(), .startMarker = kStart, .endMarker = kEnd};
    const int count = tessaloy::AllTextsBetween(params);
    benchmark::DoNotOptimize(params.results.data());
    if (count != 1000) state.SkipWithError("wrong piece count");
  }
}

// As in the program: a pump is installed, so every piece passes the pump's throttle.
void AllTextsWithPump(benchmark::State& state) {
  tessaloy::SetEventPump([](tessaloy::PumpMode) {});
  AllTexts(state);
  // An empty function takes the pump out again, so a benchmark that runs later does not inherit
  // it.
  tessaloy::SetEventPump({});
}

BENCHMARK(FindLoop);
BENCHMARK(AllTexts);
BENCHMARK(AllTextsWithPump);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Indexing the map gives 0 for a benchmark that did not run, for example one left out by a
  // filter; the check below then avoids dividing by zero. The rows use the same default unit, so
  // the ratios need no conversion.
  const double limit = reporter.times["FindLoop"];
  if (limit > 0) {
    std::printf("AllTextsBetween / find loop = %.2f (target at most 1.20)\n", reporter.times["AllTexts"] / limit);
    std::printf("AllTextsBetween with a pump installed / find loop = %.2f\n",
                reporter.times["AllTextsWithPump"] / limit);
  }
  benchmark::Shutdown();
  return 0;
}
