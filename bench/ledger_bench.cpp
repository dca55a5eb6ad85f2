// Looking up the 1,500 order numbers of a fetch in a purchase ledger of 100,000 lines (target under 20 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "orders/purchase_ledger.hpp"
#include "times_reporter.hpp"

namespace {

using namespace tessaloy;

constexpr int kRows = 100000;
constexpr int kAsked = 1500;
// Order numbers are offsets from this base; FillLedger and AskedOrders must share it for the
// expected hits to come out.
constexpr long long kFirstOrder = 3871254490128863LL;

std::string ledgerPath;

// All the lines go into one Purchase and are stored by a single Record call.
void FillLedger() {
  PurchaseLedger ledger;
  if (!ledger.Open(ledgerPath).ok()) return;
  Purchase purchase{.gift = "钥匙扣", .answeredAt = "2026-12-31 09:15:22"};
  for (int i = 0; i < kRows; ++i) {
    const std::string order = std::to_string(kFirstOrder + 2 * i);  // every other number was bought
    purchase.lines.push_back({order, "收货人" + std::to_string(i) + ",138" + std::to_string(10000000 + i) +
                                         ",浙江省 杭州市 西湖区 文三路" + std::to_string(i) + "号," + order});
  }
  ledger.Record(purchase);
}

std::vector<std::string> AskedOrders() {
  std::vector<std::string> asked;
  // Even i gives an even offset, which was bought; odd i gives an odd one, which was not. So i = 2
  // asks for offset 262, row 131, while i = 1 asks for 131 and misses. The last offset, 131 * 1499
  // = 196369, stays below the ledger's last, 199998, so exactly 750 are found.
  for (int i = 0; i < kAsked; ++i) asked.push_back(std::to_string(kFirstOrder + 131 * i));  // half of them bought
  return asked;
}

void BoughtOrders(benchmark::State& state) {
  PurchaseLedger ledger;
  if (!ledger.Open(ledgerPath).ok()) state.SkipWithError("ledger not opened");
  const std::vector<std::string> asked = AskedOrders();
  std::unordered_set<std::string> bought;
  for (auto _ : state) {
    // The set is reused between passes and must hold exactly 750 numbers after each one.
    if (!ledger.BoughtOrders(asked, bought).ok() || bought.size() != kAsked / 2) state.SkipWithError("wrong lookup");
  }
}

void FindEarlier(benchmark::State& state) {
  PurchaseLedger ledger;
  if (!ledger.Open(ledgerPath).ok()) state.SkipWithError("ledger not opened");
  std::vector<LedgerLine> lines;
  // Only the order number is filled in; the other two fields stay blank.
  for (const std::string& order : AskedOrders()) lines.push_back({order, "", ""});
  std::vector<EarlierPurchase> earlier;
  for (auto _ : state) {
    // The vector is reused too, so results piling up from pass to pass would fail this count.
    if (!ledger.FindEarlier(lines, earlier).ok() || earlier.size() != kAsked / 2) state.SkipWithError("wrong lookup");
  }
}

BENCHMARK(BoughtOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(FindEarlier)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string folder = (std::filesystem::temp_directory_path() / "tessaloy-ledger-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, hence the writable buffer. The path must
  // be set and the ledger filled before the benchmarks open it.
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  ledgerPath = folder + "/ledger.sqlite";
  FillLedger();
  tessaloy::bench::TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Checked first because a filter can leave the row out, and operator[] would then insert a zero.
  if (reporter.times.count("BoughtOrders")) {
    std::printf("ledger of %d lines, %d order numbers looked up: %.2f ms (target under 20 ms)\n", kRows, kAsked,
                reporter.times["BoughtOrders"]);
  }
  if (reporter.times.count("FindEarlier")) {
    std::printf("ledger of %d lines, %d lines' earlier purchases found: %.2f ms (target under 20 ms)\n", kRows, kAsked,
                reporter.times["FindEarlier"]);
  }
  std::filesystem::remove_all(folder);
  benchmark::Shutdown();
  return 0;
}
