// Hostile pages must stay linear: six families at 256 KB and 1 MB.
//  - Load: the page loaded and a field after the hostile markup found (targets: the worst 1 MB under 1 s,
//    growth 256 KB -> 1 MB at most 4.5 times).
//  - Selectors: the load plus five selectors that together use every combinator (targets: the worst 1 MB
//    under 200 ms; growth 256 KB -> 1 MB at most 4.5 times by instruction count, counted by callgrind in
//    a child run of this program, the rounds' median time growth shown beside it).
//  - Any selector: each of the five, three groups of about a hundred compounds, a chain and a run of a
//    hundred descendants, alone on a freshly loaded 1 MB page (target: the slowest under 100 ms, the load
//    left out).
// Medians of rounds run interleaved at random. A realistic 1 MB shop page loads and answers 104 look-ups
// by field name. "--no-instructions" leaves out the callgrind rows.
#include <benchmark/benchmark.h>

#include "times_reporter.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HTML_BENCH_CALLGRIND 1
#endif

#include "support/html_document.hpp"

namespace {

struct Family {
  const char* name;
  std::string head;    // written once
  std::string repeat;  // repeated up to the size
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"Misnested", "", "<b><div></b>"},
      {"SvgTitle", "<svg><title>", "<div>"},
      {"ShortComment", "<!-->", "<div>"},
      {"NestedDivs", "", "<div>"},
      {"UnclosedB", "", "<b>"},
      {"TableFormSoup", "", "<table><form><tr><td><input name=s><form></td></table><select><option>"},
  };
  return families;
}

constexpr std::string_view kField = "<input name='x' value='found'>";

// Five selectors that together use every combinator, positions from the start, the end and by type,
// negation and a group.
constexpr const char* kSelectors[] = {
    "div.x table tbody tr td a",
    "tr:not(.hidden) td:first-child ~ td",
    "body > div > b + div",
    "b ~ div > input[type=hidden], li:nth-child(2n+1) a",
    ":root b:nth-of-type(3n) div:last-child + *",
};

// Selectors of every size the grammar allows: the five above, then groups of about a hundred compounds
// (every combinator and pseudo-class; each with its own numbers and names; attributes), a chain of a hundred
// children and a hundred descendants.
const std::vector<std::string>& AnySelectors() {
  static const std::vector<std::string> selectors = [] {
    std::vector<std::string> all(std::begin(kSelectors), std::end(kSelectors));
    const char* patterns[] = {"b b", "div > b", "b + div", "div ~ b", "b:nth-child(2n+1) > div", "*:not(.x) b",
                              ":root b", "b:first-child div", "div:last-child ~ *", "b:nth-of-type(3n) b"};
    std::string mixed, numbered, attributes, chain = "body", descendants = "*";
    for (int k = 0; k < 100; ++k) {
      const std::string n = std::to_string(k);
      const std::string comma = k == 0 ? "" : ", ";
      mixed += comma + patterns[k % std::size(patterns)];
      numbered += comma + (k % 2 != 0 ? "b:nth-child(" + n + "n+" + std::to_string(k - 1) + ") div"
                                       : "div:not(#i" + n + ") > b");
      if (k < 34) attributes += comma + "[name=f" + n + "] ~ td, .c" + n + " b, #d" + n;
      if (k > 0) {
        chain += " > b";
        descendants += " *";
      }
    }
    for (std::string* group : {&mixed, &numbered, &attributes, &chain, &descendants}) all.push_back(*group);
    return all;
  }();
  return selectors;
}

// The family's head, then its piece repeated up to the size, then the field.
std::string HostilePage(const Family& family, size_t size) {
  std::string page = family.head;
  page.reserve(size + kField.size() + 64);
  while (page.size() + family.repeat.size() + kField.size() <= size) page += family.repeat;
  page += kField;
  return page;
}

bool FieldFound(const tessaloy::HtmlDocument& document) {
  return document.QuerySelectorAll("[name='x']").ItemAt(1).GetAttribute("value") == "found";
}

void LoadFamily(benchmark::State& state, const Family& family, size_t size) {
  const std::string page = HostilePage(family, size);
  for (auto _ : state) {
    tessaloy::HtmlDocument document;
    document.Load(page);
    if (!FieldFound(document)) state.SkipWithError("the field after the hostile markup was lost");
  }
}

// The load and the five selectors; the number of elements found, -1 when the field was lost.
long SelectorsOnce(const std::string& page) {
  tessaloy::HtmlDocument document;
  document.Load(page);
  long found = 0;
  for (const char* selector : kSelectors) found += document.QuerySelectorAll(selector).Length();
  return FieldFound(document) ? found : -1;
}

void SelectorsOnFamily(benchmark::State& state, const Family& family, size_t size) {
  const std::string page = HostilePage(family, size);
  for (auto _ : state) {
    const long found = SelectorsOnce(page);
    if (found < 0) state.SkipWithError("the field after the hostile markup was lost");
    benchmark::DoNotOptimize(found);
  }
}

// Each selector on its own freshly loaded page (the first query of a page makes its index); the time of
// the slowest, its index kept for the report.
std::string RowName(const char* kind, const Family& family, size_t size);
std::map<std::string, std::vector<size_t>> slowestSelector;  // per row, per round

void AnySelectorOnFamily(benchmark::State& state, const Family& family, size_t size) {
  const std::string page = HostilePage(family, size);
  for (auto _ : state) {
    double slowest = 0;
    size_t which = 0;
    for (size_t k = 0; k < AnySelectors().size(); ++k) {
      tessaloy::HtmlDocument document;
      document.Load(page);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(document.QuerySelectorAll(AnySelectors()[k]).Length());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > slowest) {
        slowest = seconds;
        which = k;
      }
      if (k + 1 == AnySelectors().size() && !FieldFound(document)) {
        state.SkipWithError("the field after the hostile markup was lost");
      }
    }
    state.SetIterationTime(slowest);
    slowestSelector[RowName("AnySelector", family, size)].push_back(which);
  }
}

const std::string& ShopPage() {
  static const std::string page = [] {
    std::string text =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>卖家中心 - 发货</title>"
        "<style>.row{margin:0}.col{padding:2px}</style><script>var config = {a: 1, b: '<div>'};</script>"
        "</head><body><div id=\"page\"><div class=\"header\"><ul class=\"nav\">";
    for (int k = 0; k < 40; ++k) text += "<li class=\"nav-item\"><a href=\"/nav/" + std::to_string(k) + "\">菜单</a></li>";
    text += "</ul></div><form id=\"consignForm\" method=\"post\" action=\"/trade/consign.htm\">";
    const size_t target = 1 << 20;
    for (int field = 0; field < 104; ++field) {
      const size_t until = (field + 1) * (target - 4096) / 104;
      while (text.size() < until) {
        text +=
            "<div class=\"row\"><table class=\"order\"><tr><td class=\"col\"><span class=\"label\">收货人</span>"
            "<b>张三</b></td><td class=\"col\"><a href=\"/detail.htm?id=2024010112345\">详情</a></td>"
            "<td><img src=\"/i.png\" alt=\"\"><br></td></tr></table><p>浙江省 杭州市 西湖区 文三路 100 号</p>"
            "<!-- row --></div>\n";
      }
      text += "<label>字段</label><input type=\"hidden\" name=\"field" + std::to_string(field) + "\" value=\"v" +
              std::to_string(field) + "\">";
    }
    text += "</form><script>document.write('<p>');</script></div></body></html>";
    return text;
  }();
  return page;
}

void ShopPageLookUps(benchmark::State& state) {
  const std::string& page = ShopPage();
  for (auto _ : state) {
    tessaloy::HtmlDocument document;
    document.Load(page);
    for (int field = 0; field < 104; ++field) {
      const std::string name = "field" + std::to_string(field);
      const std::string value = document.QuerySelectorAll("[name='" + name + "']").ItemAt(1).GetAttribute("value");
      if (value != "v" + std::to_string(field)) {
        state.SkipWithError("a field of the shop page was not found");
        break;
      }
    }
  }
}

// Keeps every round's time, so that the medians can be printed after the interleaved runs.
class RoundsReporter : public tessaloy::bench::TimesReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        rounds[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      }
    }
    TimesReporter::ReportRuns(runs);
  }
  double MedianOf(const std::string& name) const {
    const auto found = rounds.find(name);
    return found == rounds.end() ? 0 : tessaloy::bench::Median(found->second);
  }
  std::map<std::string, std::vector<double>> rounds;
};

constexpr size_t kSmall = 256 << 10;
constexpr size_t kLarge = 1 << 20;
constexpr int kRounds = 5;

std::string RowName(const char* kind, const Family& family, size_t size) {
  return std::string(kind) + "/" + family.name + "/" + std::to_string(size >> 10) + "KB";
}

// ---- instruction counts -------------------------------------------------------------------------------

// "--instructions-of=<family>/<size>": the selectors' work on that page with callgrind collecting only
// around it (the page is made outside).
int CountedRun(std::string_view which) {
  const size_t slash = which.find('/');
  if (slash == std::string_view::npos) return 2;
  const size_t family = std::strtoul(std::string(which.substr(0, slash)).c_str(), nullptr, 10);
  const size_t size = std::strtoul(std::string(which.substr(slash + 1)).c_str(), nullptr, 10);
  if (family >= Families().size()) return 2;
  const std::string page = HostilePage(Families()[family], size);
#ifdef HTML_BENCH_CALLGRIND
  CALLGRIND_TOGGLE_COLLECT;
#endif
  const long found = SelectorsOnce(page);
#ifdef HTML_BENCH_CALLGRIND
  CALLGRIND_TOGGLE_COLLECT;
#endif
  return found < 0 ? 1 : 0;
}

// The instructions of one counted run under callgrind; 0 when it could not be counted.
unsigned long long Instructions(size_t family, size_t size, int slot) {
  const std::string out = "/tmp/html_bench." + std::to_string(getpid()) + "." + std::to_string(slot) + ".callgrind";
  const std::string command = "valgrind -q --tool=callgrind --collect-atstart=no --callgrind-out-file=" + out +
                              " /proc/" + std::to_string(getpid()) + "/exe --instructions-of=" +
                              std::to_string(family) + "/" + std::to_string(size) + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  unsigned long long instructions = 0;
  std::ifstream file(out);
  for (std::string line; status == 0 && std::getline(file, line);) {
    if (line.starts_with("summary: ") || line.starts_with("totals: ")) {
      instructions = std::strtoull(line.c_str() + line.find(' ') + 1, nullptr, 10);
    }
  }
  std::remove(out.c_str());
  return instructions;
}

bool HaveCallgrind() {
#ifdef HTML_BENCH_CALLGRIND
  return std::system("valgrind --version >/dev/null 2>&1") == 0;
#else
  return false;
#endif
}

// Per family, the instructions at 256 KB and 1 MB; counted four at a time.
std::vector<std::pair<unsigned long long, unsigned long long>> CountAll() {
  const size_t families = Families().size();
  std::vector<unsigned long long> counts(2 * families, 0);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (size_t k; (k = next++) < counts.size();) counts[k] = Instructions(k / 2, k % 2 == 0 ? kSmall : kLarge, w);
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<std::pair<unsigned long long, unsigned long long>> pairs;
  for (size_t f = 0; f < families; ++f) pairs.emplace_back(counts[2 * f], counts[2 * f + 1]);
  return pairs;
}

}  // namespace

// "--shapes": every family at 256 KB and the shapes of the fuzzing campaign, loaded and queried once
// each, for a run under valgrind.
int LoadShapes() {
  std::vector<std::string> pages;
  for (const Family& family : Families()) pages.push_back(HostilePage(family, kSmall));
  const auto repeated = [](std::string_view piece, size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    return text + std::string(kField);
  };
  pages.push_back(repeated("<div><!-- a --!><div>", kSmall));
  // An unclosed <style> inside <svg> stays raw text to the end here (a browser would read on).
  pages.push_back("<svg><style>p{}</style>" + repeated("<div>", kSmall));
  pages.push_back(repeated("<b><i></b></i><a><p></a>", kSmall));
  pages.push_back(repeated(std::string("<p a=\"\0\">\0x</p>", 15), kSmall));
  int lost = 0;
  for (const std::string& page : pages) {
    tessaloy::HtmlDocument document;
    document.Load(page);
    if (!FieldFound(document)) {
      ++lost;
      std::printf("lost: %s...\n", page.substr(0, 24).c_str());
    }
    for (const char* selector : {"td>a", "div+div", "b~i", "div>div>div", "p:nth-child(2n+1)", "\xff>\xfe", "a\xc3"}) {
      document.QuerySelectorAll(selector).Length();
    }
    for (const char* selector : kSelectors) document.QuerySelectorAll(selector).Length();
    document.Body().InnerText();
  }
  std::printf("%zu shapes loaded, %d lost their field\n", pages.size(), lost);
  return lost == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--shapes") return LoadShapes();
  if (argc > 1 && std::string_view(argv[1]).starts_with("--instructions-of=")) {
    return CountedRun(std::string_view(argv[1]).substr(18));
  }
  bool instructions = true;
  std::vector<char*> args;
  for (int k = 0; k < argc; ++k) {
    if (std::string_view(argv[k]) == "--no-instructions") instructions = false;
    else args.push_back(argv[k]);
  }
  for (const Family& family : Families()) {
    for (const size_t size : {kSmall, kLarge}) {
      benchmark::RegisterBenchmark(RowName("Load", family, size).c_str(), [&family, size](benchmark::State& state) {
        LoadFamily(state, family, size);
      })->Unit(benchmark::kMillisecond)->Repetitions(kRounds);
      benchmark::RegisterBenchmark(RowName("Selectors", family, size).c_str(),
                                   [&family, size](benchmark::State& state) {
                                     SelectorsOnFamily(state, family, size);
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(kRounds);
    }
  }
  for (const Family& family : Families()) {
    benchmark::RegisterBenchmark(RowName("AnySelector", family, kLarge).c_str(), [&family](benchmark::State& state) {
      AnySelectorOnFamily(state, family, kLarge);
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(kRounds);
  }
  benchmark::RegisterBenchmark("ShopPage/1MB/104LookUps", ShopPageLookUps)->Unit(benchmark::kMillisecond)->Repetitions(kRounds);
  RoundsReporter reporter;
  tessaloy::bench::RunInterleaved(static_cast<int>(args.size()), args.data(), &reporter);

  std::printf("\nmedians of %d interleaved rounds (ms):\n", kRounds);
  std::printf("%-14s %10s %10s %8s %10s %10s %8s\n", "family", "load 256K", "load 1M", "growth", "sel 256K",
              "sel 1M", "growth");
  double worstLoad = 0, worstLoadGrowth = 0, worstSelectors = 0, worstSelectorsGrowth = 0;
  std::string worstLoadName, worstLoadGrowthName, worstSelectorsName, worstSelectorsGrowthName;
  const auto keepWorst = [](double value, const char* name, double& worst, std::string& worstName) {
    if (value > worst) {
      worst = value;
      worstName = name;
    }
  };
  for (const Family& family : Families()) {
    const double loadSmall = reporter.MedianOf(RowName("Load", family, kSmall));
    const double loadLarge = reporter.MedianOf(RowName("Load", family, kLarge));
    const double selSmall = reporter.MedianOf(RowName("Selectors", family, kSmall));
    const double selLarge = reporter.MedianOf(RowName("Selectors", family, kLarge));
    const double loadGrowth = loadSmall > 0 ? loadLarge / loadSmall : 0;
    const double selGrowth = selSmall > 0 ? selLarge / selSmall : 0;
    std::printf("%-14s %10.1f %10.1f %7.2fx %10.1f %10.1f %7.2fx\n", family.name, loadSmall, loadLarge, loadGrowth,
                selSmall, selLarge, selGrowth);
    keepWorst(loadLarge, family.name, worstLoad, worstLoadName);
    keepWorst(loadGrowth, family.name, worstLoadGrowth, worstLoadGrowthName);
    keepWorst(selLarge, family.name, worstSelectors, worstSelectorsName);
    keepWorst(selGrowth, family.name, worstSelectorsGrowth, worstSelectorsGrowthName);
  }
  std::printf("load, worst 1 MB = %.1f ms (%s): %.2f of the target of 1000 ms\n", worstLoad, worstLoadName.c_str(),
              worstLoad / 1000);
  std::printf("load, worst growth 256 KB -> 1 MB = %.2fx (%s): %.2f of the target of 4.50x\n", worstLoadGrowth,
              worstLoadGrowthName.c_str(), worstLoadGrowth / 4.5);
  std::printf("load + 5 selectors, worst 1 MB = %.1f ms (%s): %.2f of the target of 200 ms\n", worstSelectors,
              worstSelectorsName.c_str(), worstSelectors / 200);
  std::printf("load + 5 selectors, worst growth 256 KB -> 1 MB by time = %.2fx (%s; instructions decide)\n",
              worstSelectorsGrowth, worstSelectorsGrowthName.c_str());
  double worstAny = 0, worstAnySpread = 0;
  std::string worstAnyName;
  for (const Family& family : Families()) {
    const std::string row = RowName("AnySelector", family, kLarge);
    const auto found = reporter.rounds.find(row);
    if (found == reporter.rounds.end() || found->second.empty()) continue;
    const double median = reporter.MedianOf(row);
    const auto [low, high] = std::minmax_element(found->second.begin(), found->second.end());
    std::map<size_t, int> votes;
    for (const size_t pick : slowestSelector[row]) ++votes[pick];
    size_t slowest = 0;
    for (const auto& [pick, count] : votes) {
      if (count > votes[slowest]) slowest = pick;
    }
    std::printf("any selector, %-14s slowest query %.1f ms (rounds %.1f..%.1f), mostly \"%.40s\"\n", family.name,
                median, *low, *high, AnySelectors()[slowest].c_str());
    if (median > worstAny) {
      worstAny = median;
      worstAnySpread = *high - *low;
      worstAnyName = family.name;
    }
  }
  if (worstAny > 0) {
    std::printf("any selector (%zu, groups of 100 compounds among them), worst 1 MB = %.1f ms (%s, spread %.1f ms): "
                "%.2f of the target of 100 ms\n",
                AnySelectors().size(), worstAny, worstAnyName.c_str(), worstAnySpread, worstAny / 100);
  }
  const double shop = reporter.MedianOf("ShopPage/1MB/104LookUps");
  if (shop > 0) std::printf("shop page 1 MB, load and 104 look-ups = %.1f ms\n", shop);

  if (!instructions) return 0;
  if (!HaveCallgrind()) {
    std::printf("load + 5 selectors by instruction count: skipped (valgrind is not installed)\n");
    return 0;
  }
  std::printf("\nload + 5 selectors, instructions (callgrind):\n");
  double worstGrowth = 0;
  std::string worstName;
  const auto counts = CountAll();
  for (size_t f = 0; f < Families().size(); ++f) {
    const auto [small, large] = counts[f];
    const double growth = small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0;
    std::printf("%-14s %14llu %14llu %7.2fx\n", Families()[f].name, small, large, growth);
    if (small == 0 || large == 0) std::printf("  (a counted run failed)\n");
    keepWorst(growth, Families()[f].name, worstGrowth, worstName);
  }
  std::printf("load + 5 selectors, worst growth 256 KB -> 1 MB by instructions = %.2fx (%s): %.2f of the target "
              "of 4.50x\n",
              worstGrowth, worstName.c_str(), worstGrowth / 4.5);
  return 0;
}
